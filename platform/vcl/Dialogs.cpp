/*
 * Builds and runs the standard message dialog. MessageDlg has CreateMessageDialog lay out a form,
 * shows it modally, frees it and returns the modal result; ShowMessage takes the same path with a
 * lone OK button. The layout places icon and label first, then the button row, which depends on
 * the label's measured size, and sets the client size last.
 */
#include "platform/vcl/Dialogs.h"

#include <algorithm>

#include "platform/rtl/ScopeGuard.h"
#include "platform/vcl/StdCtrls.h"

KR_PUBLISH(TMessageForm);

TMessageForm::TMessageForm(TComponent* owner) : TForm(owner) {}

void TMessageForm::RunModal() {
    WidgetSet()->RunMessageDialog(this);
}

TForm* CreateMessageDialog(const AnsiString& message, TMsgDlgType type, TMsgDlgButtons buttons) {
    struct TButtonKind {
        TMsgDlgBtn Button;
        const char* Name;
        const char* Caption;
        TModalResult Result;
    };
    // The button row follows the order of this table, whatever order the caller names the buttons
    // in.
    static const TButtonKind kinds[] = {
        {mbYes, "Yes", "&Yes", mrYes},
        {mbNo, "No", "&No", mrNo},
        {mbOK, "OK", "OK", mrOk},
        {mbCancel, "Cancel", "Cancel", mrCancel},
        {mbAbort, "Abort", "&Abort", mrAbort},
        {mbRetry, "Retry", "&Retry", mrRetry},
        {mbIgnore, "Ignore", "&Ignore", mrIgnore},
        {mbAll, "All", "&All", mrAll},
        {mbNoToAll, "NoToAll", "N&o to All", mrNoToAll},
        {mbYesToAll, "YesToAll", "Yes to &All", mrYesToAll},
        {mbHelp, "Help", "&Help", mrNone},
    };
    // Indexed by TMsgDlgType, so the order must match that enum.
    static const char* const captions[] = {"Warning", "Error", "Information", "Confirm", ""};

    // Yes, No and Cancel together give Yes as default and Cancel as cancel button; a lone OK takes
    // both roles.
    TMsgDlgBtn defaultButton = buttons.Contains(mbOK) ? mbOK : buttons.Contains(mbYes) ? mbYes : mbRetry;
    TMsgDlgBtn cancelButton = buttons.Contains(mbCancel) ? mbCancel : buttons.Contains(mbNo) ? mbNo : mbOK;

    auto* form = NewComponent<TMessageForm>(Application);
    // Frees the half-built form when a later step throws; on a normal return it passes to the
    // caller.
    TScopeFail undo([&] { form->Free(); });
    form->FDlgType = type;
    form->SetName("MessageDlg");
    form->SetBorderStyle(bsDialog);
    form->SetBorderIcons({biSystemMenu});
    form->SetPosition(poScreenCenter);
    form->SetCaption(type == mtCustom ? Application->Title() : AnsiString(captions[type]));

    const int margin = 16, iconSize = 32;
    if (type != mtCustom) form->FIconRect = Bounds(margin, margin, iconSize, iconSize);
    auto* label = NewComponent<TLabel>(form);
    label->SetName("Message");
    label->SetParent(form);
    label->SetCaption(message); // sizes itself to the lines of the message
    label->SetLeft(type != mtCustom ? form->FIconRect.Right + margin : margin);
    label->SetTop(margin);

    const int buttonWidth = 75, buttonHeight = 25, spacing = 8;
    int count = 0;
    for (const TButtonKind& k : kinds)
        count += buttons.Contains(k.Button);
    int rowWidth = count * buttonWidth + std::max(count - 1, 0) * spacing;
    // The label needs its caption by now, as its size counts here. Yes, No and Cancel make a row
    // of 3 * 75 + 2 * 8 = 241; beside an icon, a label 100 wide needs 64 + 100 - 16 = 148, so the
    // client width is 241 + 32 = 273 and the row starts at 16.
    int clientWidth = std::max(label->Left() + label->Width() - margin, rowWidth) + 2 * margin;
    int top = std::max(label->Top() + label->Height(), form->FIconRect.Bottom) + margin;
    int left = (clientWidth - rowWidth) / 2;
    bool first = true;
    for (const TButtonKind& k : kinds) {
        if (!buttons.Contains(k.Button)) continue;
        auto* button = NewComponent<TButton>(form);
        button->SetName(k.Name);
        button->SetParent(form);
        button->SetCaption(k.Caption);
        button->SetModalResult(k.Result);
        button->SetDefault(k.Button == defaultButton);
        button->SetCancel(k.Button == cancelButton);
        button->SetBounds(left, top, buttonWidth, buttonHeight);
        if (first) button->SetTabOrder(0);
        first = false;
        left += buttonWidth + spacing;
    }
    form->SetClientWidth(clientWidth);
    form->SetClientHeight(top + buttonHeight + margin);
    return form;
}

TModalResult MessageDlg(const AnsiString& message, TMsgDlgType type, TMsgDlgButtons buttons, int) {
    TForm* dialog = CreateMessageDialog(message, type, buttons);
    TModalResult result;
    {
        // Frees the dialog even when ShowModal throws; result is declared outside the block so
        // that it outlives the form.
        TScopeExit restore([&] { dialog->Free(); });
        result = dialog->ShowModal();
    }
    return result;
}

void ShowMessage(const AnsiString& message) {
    MessageDlg(message, mtCustom, {mbOK});
}
