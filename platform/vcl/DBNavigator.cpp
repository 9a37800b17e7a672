/*
 * Publishes the hint list and sets the navigator up as a 241 by 25 panel without an outer bevel.
 */
#include "platform/vcl/DBNavigator.h"

KR_PUBLISH(TDBNavigator, KR_PROP(TDBNavigator, Hints));

TDBNavigator::TDBNavigator(TComponent* owner) : TCustomPanel(owner), FHints(std::make_unique<TStringList>()) {
    SetBounds(0, 0, 241, 25);
    SetBevelOuter(bvNone);
}

TDBNavigator::~TDBNavigator() = default;
