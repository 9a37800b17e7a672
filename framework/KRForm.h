#pragma once
// TKRForm: the base of every window of the plug-in. It gives the window a code converter,
// adapts fonts, input methods and button glyphs when the window is created, and offers the
// small services all windows use.
#include "lang/CodeConverter.h"
#include "lang/LangController.h"
#include "platform/vcl/Dialogs.h"

class TKRForm : public TForm {
    KR_CLASS(TKRForm, TForm)
public:
    using TForm::TForm;

    TCodeConverter* KrConverter = nullptr;
    TKrLangController* LangController = nullptr;
    bool FormConverted = false;
    bool LanguageOnShow = true;

    // Applies the language package of each class of form from the most basic one (TKRForm) to its
    // own, or of its own class only; a missing package is skipped. Errors of an existing package
    // propagate.
    virtual void ApplyLangPackages(TForm* form, bool withAncestors);
    // The same without TKRForm's own package.
    virtual void ApplyOwnLangPackages(TForm* form, bool withAncestors);

    void FormCreate(TObject* sender);
    void FormShow(TObject* sender);

    // Converts every text of the form for display, once.
    void ConvertForm();
    // A standard message dialog through the converter: captioned like this form, with the font
    // of UIKind; returns its modal result.
    TModalResult ShowMessageDlg(const AnsiString& text, TMsgDlgType dlgType, TMsgDlgButtons buttons);

    // The language packages of this form's class chain.
    void ApplyLanguage(bool withAncestors);
    // The package text of (className, key) for LangController's design type, else defaultText,
    // which is first converted for display when convertDefault is true.
    void GetResString(const AnsiString& className, const AnsiString& key, const AnsiString& defaultText,
                      bool convertDefault, AnsiString& text);

    const AnsiString& SystemCodePage() const { return KrConverter->SystemCodePage(); }
    const AnsiString& UICodePage() const { return KrConverter->UICodePage(); }
    Byte UIKind() const { return KrConverter->UIKind(); }
    Byte DBKind() const { return KrConverter->DBKind(); }

private:
    void ApplyPackages(TForm* form, bool withAncestors, TClass stopAt);
};
