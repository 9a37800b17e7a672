#pragma once
// TKRForm: the base of every window of the plug-in. It gives the window a code converter,
// adapts fonts, input methods and button glyphs when the window is created, and offers the
// small services all windows use.
#include "lang/CodeConverter.h"
#include "platform/vcl/Dialogs.h"

class TKRForm : public TForm {
    KR_CLASS(TKRForm, TForm)
public:
    using TForm::TForm;

    TCodeConverter* KrConverter = nullptr;
    bool FormConverted = false;
    bool LanguageOnShow = true;

    void FormCreate(TObject* sender);

    // Converts every text of the form for display, once.
    void ConvertForm();
    // A standard message dialog through the converter: captioned like this form, with the font
    // of UIKind; returns its modal result.
    TModalResult ShowMessageDlg(const AnsiString& text, TMsgDlgType dlgType, TMsgDlgButtons buttons);

    const AnsiString& SystemCodePage() const { return KrConverter->SystemCodePage(); }
    const AnsiString& UICodePage() const { return KrConverter->UICodePage(); }
    Byte UIKind() const { return KrConverter->UIKind(); }
    Byte DBKind() const { return KrConverter->DBKind(); }
};
