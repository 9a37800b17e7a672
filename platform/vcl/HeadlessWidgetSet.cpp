/*
 * Stands in for a display by counting windows, remembering the focused handle, measuring text by
 * arithmetic and answering modal windows itself. RunModal is the main path: it lets pending
 * messages run, has Describe take a picture of the form, picks an answer, gives it to the form and
 * records the outcome, until the form is finished. One shared instance holds the script and the
 * records, and Reset clears both between uses.
 */
#include "platform/vcl/HeadlessWidgetSet.h"

#include <cstdlib>

#include "platform/rtl/SysUtils.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/CodePage.h"
#include "platform/win/Shell.h"

THeadlessWidgetSet* HeadlessWidgetSet() {
    // Built on the first call, so a static initialiser in another source file can already use it.
    static THeadlessWidgetSet headless;
    return &headless;
}

// The shell's properties dialog until a widget set with windows installs its own.
int ShowHeadlessProperties(const AnsiString& file) {
    HeadlessWidgetSet()->FPropertiesShown.push_back(file);
    return 33;
}

namespace {
// The comma expression installs the hook during static initialisation; the constant exists to make
// that call happen.
const bool PropertiesHooked = (SetShellPropertiesHook(&ShowHeadlessProperties), true);
} // namespace

void THeadlessWidgetSet::CreateWindow(TWinControl*) {
    ++FWindowCount;
}

void THeadlessWidgetSet::DestroyWindow(TWinControl* control) {
    --FWindowCount;
    if (FFocused == control->Handle()) FFocused = 0;
}

void THeadlessWidgetSet::SetFocus(TWinControl* control) {
    FFocused = control->Handle();
}

TSize THeadlessWidgetSet::TextExtent(const TFont& font, const AnsiString& text) {
    int h = std::abs(font.Height());
    unsigned codePage;
    switch (font.Charset()) {
    case GB2312_CHARSET:
        codePage = 936;
        break;
    case CHINESEBIG5_CHARSET:
        codePage = 950;
        break;
    case SHIFTJIS_CHARSET:
        codePage = 932;
        break;
    case DEFAULT_CHARSET:
        codePage = CP_ACP; // the code page GetACP last read: measuring must not read the registry
        break;
    default:
        codePage = 1252;
    }
    int width = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // A lead byte at the very end has no partner and counts as a single-byte character. With a
        // height of -13, one double-byte character and one letter measure 13 + 7 = 20.
        if (IsDBCSLeadByteEx(codePage, static_cast<Byte>(text[i])) && i + 1 < text.size()) {
            width += h;
            ++i;
        } else
            width += (h + 1) / 2;
    }
    return TSize{width, h};
}

TShownModal THeadlessWidgetSet::Describe(TCustomForm& form) {
    TShownModal shown;
    shown.ClassName = form.ClassName();
    shown.Name = form.Name();
    shown.Caption = form.Caption();
    if (auto* dialog = ClassCast<TMessageForm>(&form)) {
        shown.IsMessageDialog = true;
        shown.DlgType = dialog->DlgType();
        if (auto* message = ClassCast<TLabel>(form.FindComponent("Message")))
            shown.Text = message->Caption();
    }
    for (int i = 0; i < form.ComponentCount(); ++i)
        if (auto* button = ClassCast<TButton>(form.Components(i)))
            shown.Buttons.push_back(TShownButton{button->Name(), button->Caption(), button->ModalResult()});
    shown.FontName = form.Font()->Name();
    shown.FontHeight = form.Font()->Height();
    shown.FontCharset = form.Font()->Charset();
    return shown;
}

void THeadlessWidgetSet::RunModal(TCustomForm* form) {
    for (int refused = 0;; ++refused) {
        Application->ProcessMessages();
        if (form->ModalFinished()) return;
        // Reached on the seventeenth turn, after 16 recorded answers and one last chance for
        // messages to finish the form.
        if (refused == 16)
            throw EInvalidOperation(Format("The modal window %s does not close", {form->Caption()}));
        // Taken before the responder runs, since the responder may change the form.
        TShownModal shown = Describe(*form);
        TModalResult answer = mrCancel;
        shown.Scripted = true;
        if (FResponder)
            answer = FResponder(*form);
        else if (!FAnswers.empty()) {
            answer = FAnswers.front();
            FAnswers.pop_front();
        } else {
            shown.Scripted = false;
            for (int i = 0; i < form->ComponentCount(); ++i)
                if (auto* button = ClassCast<TButton>(form->Components(i)); button && button->Cancel())
                    answer = button->ModalResult();
        }
        // A result the responder set on the form itself wins over the one it returned.
        if (form->ModalResult() == mrNone) form->SetModalResult(answer);
        shown.Result = form->ModalResult();
        FShown.push_back(shown);
    }
}

void THeadlessWidgetSet::Reset() {
    // Window count, focus and the change and invalidate counts are left as they are.
    FResponder = nullptr;
    FAnswers.clear();
    FShown.clear();
    FPoppedUp.clear();
    FUpdatedWindows.clear();
    FForegroundWindows.clear();
    FPropertiesShown.clear();
}

