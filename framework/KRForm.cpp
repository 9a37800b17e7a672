#include "framework/KRForm.h"

#include "framework/Glyphs.h"
#include "platform/vcl/Buttons.h"
#include "runtime/Edition.h"

KR_PUBLISH(TKRForm, KR_FIELD(TKRForm, KrConverter), KR_METHOD(TKRForm, FormCreate));

namespace {
void ClearImeName(TComponent* component) {
    if (IsPublishedProp(component, "ImeName")) SetStrProp(component, "ImeName", "");
}

// An English interface shows every font as Tahoma with the GB2312 character set.
void ApplyEnglishFont(TComponent* component) {
    if (!IsPublishedProp(component, "Font")) return;
    if (auto* font = dynamic_cast<TFont*>(GetObjectProp(component, "Font"))) {
        font->SetCharset(GB2312_CHARSET);
        font->SetName("Tahoma");
    }
}

// The first class that matches decides which buttons get a disabled image.
void DoubleGlyphs(TComponent* component) {
    if (auto* button = dynamic_cast<TSpeedButton*>(component))
        DoubleButtonGlyph(button);
    else if (auto* button = dynamic_cast<TBitBtn*>(component))
        DoubleButtonGlyph(button);
}
} // namespace

void TKRForm::FormCreate(TObject*) {
    FormConverted = false;
    LanguageOnShow = true;
    const bool english = UICodePage() == "437";
    for (int i = 0; i < ComponentCount(); ++i) {
        TComponent* component = Components(i);
        ClearImeName(component);
        if (english) ApplyEnglishFont(component);
        if constexpr (!KrEdition70) DoubleGlyphs(component);
    }
}

void TKRForm::ConvertForm() {
    if (FormConverted) return;
    KrConverter->ConvertForm(this);
    FormConverted = true;
}

TModalResult TKRForm::ShowMessageDlg(const AnsiString& text, TMsgDlgType dlgType, TMsgDlgButtons buttons) {
    return KrConverter->ShowMessageDlg(text, dlgType, buttons);
}
