/*
 * Prepares a window when it is created and loads its language packages when it is shown.
 * FormCreate walks the components once, clearing input method names, setting the English font and
 * doubling button glyphs, with per-class caches that live only for that walk. FormShow then goes
 * through ApplyLanguage to ApplyPackages, which loads a package file for each class that has one.
 * ConvertForm stands apart and is guarded by FormConverted. KrConverter and LangController must be
 * set before these methods use them.
 */
#include "framework/KRForm.h"

#include <algorithm>
#include <vector>

#include "controls/KrEdits.h"
#include "controls/SelectPanel.h"
#include "framework/Glyphs.h"
#include "framework/KrBtnDBCombo.h"
#include "framework/PublishedClasses.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Buttons.h"
#include "Edition.h"

KR_PUBLISH(TKRForm, KR_FIELD(TKRForm, KrConverter), KR_FIELD(TKRForm, LangController),
           KR_METHOD(TKRForm, FormCreate), KR_METHOD(TKRForm, FormShow));

namespace {
void ClearImeName(TComponent* component, TPublishedClasses& withImeName) {
    const TPropInfo* imeName = withImeName.Find(component);
    if (!imeName) return;
    if (imeName->PropType->Kind == tkString)
        SetPropInfoValue(component, imeName, AnsiString());
    else
        SetStrProp(component, "ImeName", ""); // raises as for any property of another kind
}

// An English interface shows every font as Tahoma with the GB2312 character set.
void ApplyEnglishFont(TComponent* component) {
    if (!IsPublishedProp(component, "Font")) return;
    if (auto* font = ClassCast<TFont>(GetObjectProp(component, "Font"))) {
        font->SetCharset(GB2312_CHARSET);
        font->SetName("Tahoma");
    }
}

// Distinct bits, so that a class can carry several and the cache can store 0 for a class with no
// button glyph.
enum { Edit = 1, Combo = 2, Speed = 4, Bit = 8, Panel = 16 };
using TGlyphKinds = std::vector<std::pair<TClass, int>>; // per class met; a form has a few dozen

// The first class that matches decides which buttons get a disabled image.
void DoubleGlyphs(TComponent* component, TGlyphKinds& seen) {
    // One walk up the class chain instead of a dynamic_cast for each class, once per class.
    static const std::pair<TClass, int> kinds[] = {
        {TKrBtnDBEdit::StaticClass(), Edit}, {TKrBtnDBCombo::StaticClass(), Combo},
        {TSpeedButton::StaticClass(), Speed}, {TBitBtn::StaticClass(), Bit},
        {TSelectPanel::StaticClass(), Panel}};
    const TClass own = component->ClassType();
    const auto known = std::find_if(seen.begin(), seen.end(), [own](const auto& s) { return s.first == own; });
    int found = 0;
    if (known != seen.end())
        found = known->second;
    else {
        // The whole chain is walked, so a class derived from TBitBtn gets 8 just as TBitBtn does.
        // When several bits are set, the order of the tests below decides, not the nearest
        // ancestor.
        for (TClass cls = own; cls; cls = cls->Parent)
            for (const auto& [kind, flag] : kinds)
                if (cls == kind) found |= flag;
        seen.emplace_back(own, found);
    }
    if (found & Edit)
        DoubleButtonGlyph(static_cast<TKrBtnDBEdit*>(component)->F2Button());
    else if (found & Combo)
        DoubleButtonGlyph(static_cast<TKrBtnDBCombo*>(component)->Button());
    else if (found & Speed)
        DoubleButtonGlyph(static_cast<TSpeedButton*>(component));
    else if (found & Bit)
        DoubleButtonGlyph(static_cast<TBitBtn*>(component));
    else if (found & Panel) {
        auto* panel = static_cast<TSelectPanel*>(component);
        DoubleButtonGlyph(panel->ListButton());
        DoubleButtonGlyph(panel->DeleteButton());
        DoubleButtonGlyph(panel->ClearButton());
    }
}
} // namespace

void TKRForm::FormCreate(TObject*) {
    FormConverted = false;
    // Set on each creation, so a window that wants no language on show must clear it after this
    // handler has run.
    LanguageOnShow = true;
    const bool english = UICodePage() == "437";
    TPublishedClasses withImeName("ImeName");
    TGlyphKinds glyphKinds;
    for (int i = 0; i < ComponentCount(); ++i) {
        TComponent* component = Components(i);
        ClearImeName(component, withImeName);
        if (english) ApplyEnglishFont(component);
        if constexpr (!KrEdition70) DoubleGlyphs(component, glyphKinds);
    }
}

void TKRForm::FormShow(TObject*) {
    if (LanguageOnShow) ApplyLanguage(true);
}

void TKRForm::ApplyLanguage(bool withAncestors) {
    ApplyLangPackages(this, withAncestors);
}

void TKRForm::ApplyLangPackages(TForm* form, bool withAncestors) {
    ApplyPackages(form, withAncestors, TForm::StaticClass());
}

void TKRForm::ApplyOwnLangPackages(TForm* form, bool withAncestors) {
    ApplyPackages(form, withAncestors, TKRForm::StaticClass());
}

// For a class TMine derived directly from TKRForm, stopping at TForm gives TKRForm, TMine;
// stopping at TKRForm gives TMine alone. Each name goes in at the front while the walk climbs, so
// the derived class is loaded last and its texts replace those of its ancestors. Without ancestors
// stopAt has no effect.
void TKRForm::ApplyPackages(TForm* form, bool withAncestors, TClass stopAt) {
    std::vector<AnsiString> names; // the most basic class first
    if (withAncestors) {
        for (TClass cls = form->ClassType(); cls && cls != TForm::StaticClass() && cls != stopAt;
             cls = cls->Parent)
            names.insert(names.begin(), cls->Name);
    } else
        names.push_back(form->ClassName());
    const AnsiString folder = GetLangFolder(LangController->DesignType());
    for (const AnsiString& name : names) {
        // The file checked next is that of the name set here, so the name comes first; the reader
        // is used only after the controller is made active.
        LangController->SetLangPackageNameIn(folder, name);
        if (!FileExists(LangController->PackageFile())) continue;
        LangController->SetActive(true);
        LangController->Reader()->LoadComponent(form);
    }
}

void TKRForm::GetResString(const AnsiString& className, const AnsiString& key, const AnsiString& defaultText,
                           bool convertDefault, AnsiString& text) {
    AnsiString shown = convertDefault ? VarToStr(KrConverter->NativeToUI(defaultText)) : defaultText;
    text = ::GetLangString(LangController->DesignType(), className, key, shown);
}

void TKRForm::ConvertForm() {
    // A second pass would convert text that is already converted. The flag is set only after
    // success, so a conversion that raised can be tried again.
    if (FormConverted) return;
    KrConverter->ConvertForm(this);
    FormConverted = true;
}

TModalResult TKRForm::ShowMessageDlg(const AnsiString& text, TMsgDlgType dlgType, TMsgDlgButtons buttons) {
    return KrConverter->ShowMessageDlg(text, dlgType, buttons);
}
