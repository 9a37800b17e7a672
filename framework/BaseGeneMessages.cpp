// The job form's coded messages: texts from the suite's catalogue behind the manager, the
// dialog they are shown in, and the two message logs.
#include "framework/BaseGene.h"
#include "framework/Outside.h"

#include "platform/com/ComObj.h"
#include "runtime/Common.h"

namespace {
// ShowCodedMessage pads its arguments to this number, so a text with more placeholders than the
// code has arguments can still be formatted.
constexpr int MaxMessageArguments = 10;

// The letters are matched in upper case only, and one not listed, such as "R", gives the custom
// kind.
TMsgDlgType KindOf(const AnsiString& letter) {
    if (letter == "C" || letter == "D" || letter == "W") return mtWarning;
    if (letter == "E") return mtError;
    if (letter == "I") return mtInformation;
    if (letter == "Q") return mtConfirmation;
    return mtCustom;
}

TMsgDlgButtons DefaultButtons(const AnsiString& letter) {
    if (letter == "C" || letter == "Q" || letter == "W") return {mbOK, mbCancel};
    // "D" shares its warning kind with "C" and "W" but asks a yes or no question.
    if (letter == "D") return {mbYes, mbNo, mbCancel};
    return {mbOK};
}

void AppendOnce(AnsiString& log, const AnsiString& text) {
    // The search is for a substring, so after "Bad date; " a text "Bad" is not added either.
    if (Pos(text, log) == 0) log += text + "; ";
}
} // namespace

void TfrmBaseGene::GetMessageText(const AnsiString& typeLetter, const AnsiString& number, AnsiString& text) {
    if (FManager.IsEmpty())
        text = Format("Can not Get Message\rType= %s, ID= %s ", {typeLetter, number});
    else
        text = Outside::Manager(FManager).GetMessage(typeLetter, number);
    // Converted on both paths; the result still holds its placeholders for the caller to fill.
    text = VarToStr(ConvertServerText(text));
}

TModalResult TfrmBaseGene::ShowMessageByID(const AnsiString& typeLetter, const AnsiString& number,
                                           const std::vector<Variant>& args, TMsgDlgButtons buttons) {
    AnsiString text;
    GetMessageText(typeLetter, number, text);
    // There is no fallback here as in ShowCodedMessage, so args have to fit the placeholders of
    // the text.
    text = Format(text, args);
    return ShowDialog(text, KindOf(typeLetter), buttons.Empty() ? DefaultButtons(typeLetter) : buttons);
}

void TfrmBaseGene::ShowCodedMessage(const AnsiString& code) {
    // The user is leaving through Cancel: checks that fire on the way stay silent.
    if constexpr (KrEdition90)
        if (btnCancel && ActiveControl() == btnCancel) return;
    // An empty code means a check has passed and starts both logs afresh.
    if (code.empty()) {
        FMessageCodes.clear();
        FMessageTexts.clear();
        return;
    }
    FMessageCodes += code + "; ";
    // A code is letter, number, then arguments: "E;000123;A;B" is error 000123 with the arguments
    // A and B.
    const AnsiString letter = GetField(code, ";", 1);
    AnsiString number = GetField(code, ";", 2);
    std::vector<Variant> args;
    const int fields = FieldCount(code, ";");
    for (int i = 3; i <= fields; ++i)
        args.push_back(GetField(code, ";", i));
    const bool tooMany = static_cast<int>(args.size()) > MaxMessageArguments;
    if (tooMany) {
        FMessageCodes += "E;-1; ";
        AppendOnce(FMessageTexts, "More than ten message arguments: " + code);
    }
    int n;
    if (!TryStrToInt(number, n)) n = 0;
    // A number below 1 marks a message that is logged without a dialog. Its first character is
    // dropped for the lookup: "-000037" gives n = -37 and looks up "000037".
    if (n < 1) number.erase(0, 1);
    AnsiString looked, text;
    try {
        GetMessageText(letter, number, looked);
        // Raised after the lookup, so the handler below already has the message text to put the
        // arguments behind.
        if (tooMany) throw EConvertError("More than ten message arguments");
        std::vector<Variant> slots(args);
        slots.resize(MaxMessageArguments);
        text = Format(looked, slots);
    } catch (const Exception&) {
        // When the lookup or the formatting fails, the arguments are listed raw after whatever
        // text was found, so they still reach the log.
        text = looked + "\r";
        for (const Variant& arg : args)
            text += VarToStr(arg) + ";";
    }
    AppendOnce(FMessageTexts, text);
    if (n > 0) ShowDialog(text, KindOf(letter), {mbOK});
}

void TfrmBaseGene::RecordError(const AnsiString& text) {
    if constexpr (KrEdition90)
        if (btnCancel && ActiveControl() == btnCancel) return;
    const AnsiString trimmed = Trim(text);
    // Blank text clears both logs, as an empty code does in ShowCodedMessage. Any other text is
    // only logged, never shown.
    if (trimmed.empty()) {
        FMessageCodes.clear();
        FMessageTexts.clear();
        return;
    }
    FMessageCodes += "E;-1; ";
    AppendOnce(FMessageTexts, trimmed);
}

TModalResult TfrmBaseGene::ShowDialog(const AnsiString& text, TMsgDlgType kind, TMsgDlgButtons buttons) {
    // While a page exit is being checked only errors appear. Other kinds return 0, which is no
    // button's answer, so callers must not read it as a confirmation.
    if (FCheckingPageExit && kind != mtError) return 0;
    std::unique_ptr<TForm, void (*)(TForm*)> dialog(CreateMessageDialog(text, kind, buttons),
                                                    [](TForm* form) { form->Free(); });
    dialog->SetCaption(Caption());
    if (UICodePage() != "437")
        for (int i = 0; i < dialog->ComponentCount(); ++i)
            if (auto* button = dynamic_cast<TButton*>(dialog->Components(i)))
                button->SetCaption(VarToStr(ConvertUIText(ButtonCaption(button->Name()))));
    KrConverter->SetKindFont(KrConverter->UIKind(), dialog->Font());
    const TModalResult result = dialog->ShowModal();
    // The dialog is destroyed before the focus is looked at. The message below is posted, so the
    // control handles it after this call returns; HandleAllocated keeps Handle from creating a
    // window just for that.
    dialog.reset();
    if (TWinControl* focused = ActiveControl(); focused && focused->HandleAllocated())
        PostMessage(focused->Handle(), WM_LBUTTONUP, 0, 0);
    if (kind == mtError) FocusWhenPossible(FLastFocused);
    return result;
}
