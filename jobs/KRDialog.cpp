/*
 * Gives dialogs shared keyboard handling: Enter moves to the next control, and F2 to F4 are
 * offered to a control as key messages. The keys arrive through FormKeyDown or as lookup messages
 * in WndProc, and both paths end in OfferKey. The FOffering flag stops an offered key from being
 * handled again by the form.
 */
#include "jobs/KRDialog.h"

#include "Edition.h"
#include "platform/db/wwDBComb.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/vcl/Grids.h"

// The 7.0 edition has no such dialog.
KR_PUBLISH_IF(KrEdition90, TfrmKRDialog, KR_METHOD(TfrmKRDialog, FormCreate),
              KR_METHOD(TfrmKRDialog, FormShow), KR_METHOD(TfrmKRDialog, FormKeyDown),
              KR_METHOD(TfrmKRDialog, FormKeyPress));

void TfrmKRDialog::FormCreate(TObject* sender) {
    TKRForm::FormCreate(sender);
    ConvertForm();
    // An owner that is not a form leaves the dialog's caption as it is.
    if (auto* owner = dynamic_cast<TCustomForm*>(Owner())) SetCaption(owner->Caption());
}

void TfrmKRDialog::FormShow(TObject* sender) {
    TKRForm::FormShow(sender);
    if (UIKind() == 0 && DBKind() == 0) return;
    // A converted combo shows only the shown part of its item.
    for (int i = 0; i < ComponentCount(); ++i) {
        auto* combo = dynamic_cast<TwwDBCustomComboBox*>(Components(i));
        // Without a selected item there is no text to cut down, and index -1 must not reach
        // Strings.
        if (!combo || !combo->DataSource() || !combo->DataSource()->DataSet() || combo->DataField().empty() ||
            combo->ItemIndex() < 0)
            continue;
        combo->SetText(TwwDBCustomComboBox::DisplayPart(combo->Items()->Strings(combo->ItemIndex())));
    }
}

// These controls use Enter themselves, for a new line or within the grid; a null control gives
// false.
bool TfrmKRDialog::KeepsEnter(TWinControl* control) {
    return dynamic_cast<TMemo*>(control) || dynamic_cast<TCustomGrid*>(control);
}

void TfrmKRDialog::FormKeyDown(TObject*, Word& key, TShiftState) {
    // OfferKey's message can come back here through the form's key preview; without this test it
    // would be offered again endlessly.
    if (FOffering) return;
    TWinControl* control = ActiveControl();
    switch (key) {
    case VK_RETURN:
        if (KeepsEnter(control)) return;
        SelectNext(control, true, true);
        key = 0;
        break;
    case VK_F2:
        HandleF2(key, control);
        break;
    case VK_F3:
        HandleF3(key, control);
        break;
    case VK_F4:
        HandleF4(key, control);
        break;
    }
}

void TfrmKRDialog::FormKeyPress(TObject*, char& key) {
    // The Enter that moved on makes no character (and no beep).
    if (key == '\r' && !KeepsEnter(ActiveControl())) key = 0;
}

void TfrmKRDialog::WndProc(TMessage& message) {
    if (message.Msg >= WM_F2LOOKUP && message.Msg <= WM_F4LOOKUP) {
        // Relies on the three messages being numbered in key order: WM_F3LOOKUP is one above
        // WM_F2LOOKUP and gives VK_F3.
        Word key = static_cast<Word>(VK_F2 + (message.Msg - WM_F2LOOKUP));
        auto* control = reinterpret_cast<TWinControl*>(message.LParam);
        if (message.Msg == WM_F2LOOKUP)
            HandleF2(key, control);
        else if (message.Msg == WM_F3LOOKUP)
            HandleF3(key, control);
        else
            HandleF4(key, control);
        return;
    }
    TKRForm::WndProc(message);
}

void TfrmKRDialog::HandleF2(Word& key, TWinControl* control) {
    OfferKey(key, control);
}

void TfrmKRDialog::HandleF3(Word& key, TWinControl* control) {
    OfferKey(key, control);
}

void TfrmKRDialog::HandleF4(Word& key, TWinControl* control) {
    OfferKey(key, control);
}

void TfrmKRDialog::OfferKey(Word& key, TWinControl* control) {
    if (!control || key == 0) return;
    bool used;
    {
        FOffering = true;
        // Clears the flag even when the control's handler raises; otherwise the form would ignore
        // keys from then on.
        TScopeExit restore([&] { FOffering = false; });
        used = control->Perform(WM_KEYDOWN, key, 0) != 0;
    }
    // Handling the key may have moved the focus, so a control that used it gets it back if it can
    // still take it.
    if (used && control->CanFocus()) control->SetFocus();
}
