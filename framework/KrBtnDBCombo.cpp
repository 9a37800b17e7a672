/*
 * Keeps a flat button beside a combo box: each change of the box runs the inherited step first,
 * and FollowBox then gives the button the box's new parent, state and place.
 */
#include "framework/KrBtnDBCombo.h"

#include "Edition.h"

// The maker's control package stands behind the 9.0 edition only.
KR_PUBLISH_IF(KrEdition90, TKrBtnDBCombo, KR_PROP(TKrBtnDBCombo, ButtonSpacing), KR_PROP(TKrBtnDBCombo, OnDialog));

TKrBtnDBCombo::TKrBtnDBCombo(TComponent* owner)
    : TComboBox(owner), FButton(NewComponent<TSpeedButton>(this)) {
    FButton->SetName("Button");
    FButton->SetFlat(true);
    FButton->SetOnClick(TNotifyEvent::Bind<&TKrBtnDBCombo::ButtonClick>(this));
    FollowBox();
}

void TKrBtnDBCombo::SetButtonSpacing(int value) {
    FButtonSpacing = value;
    FollowBox();
}

void TKrBtnDBCombo::SetParent(TWinControl* parent) {
    TComboBox::SetParent(parent);
    FollowBox();
}

void TKrBtnDBCombo::BoundsChanged() {
    TComboBox::BoundsChanged();
    FollowBox();
}

void TKrBtnDBCombo::EnabledChanged() {
    TComboBox::EnabledChanged();
    FollowBox();
}

void TKrBtnDBCombo::VisibleChanged() {
    TComboBox::VisibleChanged();
    FollowBox();
}

void TKrBtnDBCombo::Notification(TComponent* component, TOperation operation) {
    TComboBox::Notification(component, operation);
    // The button can be freed before the box; clearing the pointer keeps FollowBox from touching
    // it afterwards.
    if (operation == opRemove && component == FButton) FButton = nullptr;
}

void TKrBtnDBCombo::FollowBox() {
    if (!FButton) return;
    FButton->SetParent(Parent());
    FButton->SetEnabled(Enabled());
    FButton->SetVisible(Visible());
    // A square as high as the box: Left 10, Width 100 and spacing 2 put it at 112.
    FButton->SetBounds(Left() + Width() + FButtonSpacing, Top(), Height(), Height());
}
