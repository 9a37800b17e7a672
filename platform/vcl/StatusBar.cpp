/*
 * Stores the texts and settings of a status bar and tells its widget when one of them really
 * changes. A panel setter reports to its collection through Changed, the collection's Update
 * passes that on to the bar, and the bar answers with WidgetChanged. The bar's own setters call
 * WidgetChanged directly.
 */
#include "platform/vcl/StatusBar.h"

#include <algorithm>

KR_PUBLISH(TStatusPanel, KR_PROP(TStatusPanel, Text), KR_PROP(TStatusPanel, Width),
           KR_PROP(TStatusPanel, Alignment));
KR_PUBLISH(TStatusPanels);
KR_PUBLISH(TStatusBar, KR_PROP(TStatusBar, Panels), KR_PROP(TStatusBar, SimplePanel),
           KR_PROP(TStatusBar, SimpleText), KR_PROP(TStatusBar, SizeGrip));

void TStatusPanel::Assign(TPersistent* source) {
    auto* other = ClassCast<TStatusPanel>(source);
    // A source of another class is left to the base class, and the fields here stay as they were.
    if (!other) return TCollectionItem::Assign(source);
    FText = other->FText;
    FWidth = other->FWidth;
    FAlignment = other->FAlignment;
    Changed(false);
}

void TStatusPanel::SetText(const AnsiString& value) {
    if (!AssignIfChanged(FText, value)) return;
    Changed(false);
}

void TStatusPanel::SetWidth(int value) {
    if (!AssignIfChanged(FWidth, value)) return;
    Changed(false);
}

void TStatusPanel::SetAlignment(TAlignment value) {
    if (!AssignIfChanged(FAlignment, value)) return;
    Changed(false);
}

TStatusPanels::TStatusPanels(TStatusBar* owner)
    : TCollection(TStatusPanel::StaticClass(), CollectionItemFactory<TStatusPanel>()), FOwner(owner) {}

// The changed item is ignored, because the widget is told about the items as a whole.
void TStatusPanels::Update(TCollectionItem*) {
    FOwner->WidgetChanged(wcItems);
}

TStatusBar::TStatusBar(TComponent* owner)
    : TWinControl(owner), FPanels(std::make_unique<TStatusPanels>(this)) {
    SetBounds(0, 0, 150, 19);
    SetColor(clBtnFace);
    SetAlign(alBottom);
}

TStatusBar::~TStatusBar() = default;

void TStatusBar::SetSimplePanel(bool value) {
    if (!AssignIfChanged(FSimplePanel, value)) return;
    WidgetChanged(wcItems);
}

void TStatusBar::SetSimpleText(const AnsiString& value) {
    if (!AssignIfChanged(FSimpleText, value)) return;
    WidgetChanged(wcItems);
}

void TStatusBar::SetSizeGrip(bool value) {
    if (!AssignIfChanged(FSizeGrip, value)) return;
    WidgetChanged(wcStyle);
}

TRect TStatusBar::PanelRect(int index) const {
    int left = 0;
    for (int i = 0; i < index; ++i)
        left += FPanels->Items(i)->Width();
    // Widths 50 and 80 in a bar 300 wide give 0..50 and 50..300: the last panel's own width is not
    // used. If the bar is narrower than the panels before it, the max below yields an empty
    // rectangle instead of an inverted one.
    int right = index == FPanels->Count() - 1 ? ClientWidth() : left + FPanels->Items(index)->Width();
    return Rect(left, 0, std::max(right, left), ClientHeight());
}
