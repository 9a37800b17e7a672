#pragma once
// TfrmKRDialog: the base of the small modal dialogs. A dialog frame with key preview: Enter moves
// to the next control, and F2-F4 (or the lookup messages a button sends) go to three virtual
// operations with the control they are meant for.
#include "controls/GlyphButtons.h"
#include "framework/KRForm.h"

// WM_F2LOOKUP (WM_USER + 10) is the message of the lookup buttons; these two follow it.
constexpr UINT WM_F3LOOKUP = WM_USER + 11;
constexpr UINT WM_F4LOOKUP = WM_USER + 12;

class TfrmKRDialog : public TKRForm {
    KR_CLASS(TfrmKRDialog, TKRForm)
public:
    using TKRForm::TKRForm;

    // The key (VK_F2, VK_F3, VK_F4) meant for control; the base offers the key to the control and
    // gives it the focus when the control uses it.
    virtual void HandleF2(Word& key, TWinControl* control);
    virtual void HandleF3(Word& key, TWinControl* control);
    virtual void HandleF4(Word& key, TWinControl* control);

    void FormCreate(TObject* sender);
    void FormShow(TObject* sender);
    void FormKeyDown(TObject* sender, Word& key, TShiftState shift);
    void FormKeyPress(TObject* sender, char& key);

    void WndProc(TMessage& message) override;

private:
    void OfferKey(Word& key, TWinControl* control);
    // The control that has the focus in this dialog, a grid's or memo's own keys included.
    static bool KeepsEnter(TWinControl* control);
    bool FOffering = false; // the key offered to a control comes back through the preview
};
