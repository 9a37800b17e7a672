#pragma once
// TKrBtnDBCombo: the maker's lookup combo box, a combo box with a button at its right that
// follows the box (parent, place, enabled state, visibility). A click on the button calls OnDialog.
#include "platform/vcl/Buttons.h"

class TKrBtnDBCombo : public TComboBox {
    KR_CLASS(TKrBtnDBCombo, TComboBox)
public:
    explicit TKrBtnDBCombo(TComponent* owner);

    TSpeedButton* Button() const { return FButton; }
    int ButtonSpacing() const { return FButtonSpacing; }
    void SetButtonSpacing(int value);
    const TNotifyEvent& OnDialog() const { return FOnDialog; }
    void SetOnDialog(const TNotifyEvent& e) { FOnDialog = e; }

    void SetParent(TWinControl* parent) override;

protected:
    void BoundsChanged() override;
    void EnabledChanged() override;
    void VisibleChanged() override;
    void Notification(TComponent* component, TOperation operation) override;

private:
    void FollowBox();
    void ButtonClick(TObject*) { FOnDialog(this); }
    TSpeedButton* FButton;
    int FButtonSpacing = 2;
    TNotifyEvent FOnDialog;
};
