#pragma once
// The standard message dialog: a form whose buttons are TButton components named Yes, No,
// OK, Cancel, Abort, Retry, Ignore, All, NoToAll, YesToAll and Help (callers may re-caption
// them before showing it) and whose text is the TLabel named Message.
#include "platform/vcl/Forms.h"

KR_ENUM(TMsgDlgType, mtWarning, mtError, mtInformation, mtConfirmation, mtCustom)
KR_ENUM(TMsgDlgBtn, mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll,
        mbHelp)
using TMsgDlgButtons = SetOf<TMsgDlgBtn>;
KR_SET_INFO(TMsgDlgButtons)

// The dialog form CreateMessageDialog makes.
class TMessageForm : public TForm {
    KR_CLASS(TMessageForm, TForm)
public:
    explicit TMessageForm(TComponent* owner);
    TMsgDlgType DlgType() const { return FDlgType; }
    // Where the icon of the kind stands, left of the message; empty for mtCustom, which has none.
    const TRect& IconRect() const { return FIconRect; }

protected:
    void RunModal() override;

private:
    friend TForm* CreateMessageDialog(const AnsiString&, TMsgDlgType, TMsgDlgButtons);
    TMsgDlgType FDlgType = mtCustom;
    TRect FIconRect;
};

// Caption "Warning", "Error", "Information", "Confirm", or Application's title for mtCustom.
// The buttons appear in the order of TMsgDlgBtn; OK (else Yes, else Retry) is the default
// button and Cancel (else No, else OK) the cancel button. The caller frees the form.
TForm* CreateMessageDialog(const AnsiString& message, TMsgDlgType type, TMsgDlgButtons buttons);
TModalResult MessageDlg(const AnsiString& message, TMsgDlgType type, TMsgDlgButtons buttons,
                        int helpContext = 0);
void ShowMessage(const AnsiString& message);
