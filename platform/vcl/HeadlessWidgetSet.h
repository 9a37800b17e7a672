#pragma once
// The widget set without a display: fixed-pitch text metrics (a double-byte character is
// |Font.Height| wide, a single-byte one (|Font.Height| + 1) / 2, a line |Font.Height| high)
// and a responder that answers every modal window, recording what was shown.
#include <deque>
#include <functional>

#include "platform/vcl/Dialogs.h"

struct TShownButton {
    AnsiString Name;
    AnsiString Caption;
    TModalResult ModalResult = mrNone;
};

// A modal window as it stood when the responder was asked.
struct TShownModal {
    AnsiString ClassName;
    AnsiString Name;
    AnsiString Caption;
    AnsiString Text; // a message dialog's message
    bool IsMessageDialog = false;
    TMsgDlgType DlgType = mtCustom;
    std::vector<TShownButton> Buttons; // the form's TButton components in creation order
    AnsiString FontName;
    int FontHeight = 0;
    TFontCharset FontCharset = DEFAULT_CHARSET;
    TModalResult Result = mrNone;
    bool Scripted = false; // false: nobody answered and the default answer was taken
};

// Answers a modal window: may change the form (type, click), returns the modal result wanted
// when the form's own ModalResult is still mrNone.
using TModalResponder = std::function<TModalResult(TCustomForm& form)>;

class THeadlessWidgetSet : public TWidgetSet {
public:
    void CreateWindow(TWinControl* control) override;
    void DestroyWindow(TWinControl* control) override;
    void Changed(TWinControl* control, TWidgetChange what) override { ++FChangeCount; }
    void Invalidate(TControl* control) override { ++FInvalidateCount; }
    void SetFocus(TWinControl* control) override;
    void ScreenCursorChanged() override {}
    TSize TextExtent(const TFont& font, const AnsiString& text) override;
    // Asks the responder (else the next scripted answer, else the default: the Cancel button's
    // result, or mrCancel) until the form closes; a form that refuses 16 answers in a row
    // raises EInvalidOperation rather than hang.
    void RunModal(TCustomForm* form) override;
    // Answered as any modal window, recorded as a message dialog.
    void RunMessageDialog(TMessageForm* dialog) override { RunModal(dialog); }
    // Recorded; nobody chooses.
    TMenuItem* PopupMenu(TPopupMenu* menu, int x, int y) override {
        FPoppedUp.push_back(menu);
        return nullptr;
    }
    void UpdateWindow(HWND handle) override { FUpdatedWindows.push_back(handle); }
    void SetForegroundWindow(HWND handle) override { FForegroundWindows.push_back(handle); }
    TSize ScreenSize() override { return TSize{1024, 768}; }
    bool ProcessEvents(bool wait) override { return false; }

    void SetResponder(TModalResponder responder) { FResponder = std::move(responder); }
    void PushAnswer(TModalResult answer) { FAnswers.push_back(answer); }
    const std::vector<TShownModal>& Shown() const { return FShown; }
    // Forgets the record, the script and the responder.
    void Reset();

    HWND FocusedWindow() const { return FFocused; }
    int WindowCount() const { return FWindowCount; }
    const std::vector<HWND>& UpdatedWindows() const { return FUpdatedWindows; }
    const std::vector<HWND>& ForegroundWindows() const { return FForegroundWindows; }
    int InvalidateCount() const { return FInvalidateCount; }
    // The menus popped up (compared, never followed).
    const std::vector<TPopupMenu*>& PoppedUp() const { return FPoppedUp; }
    // Files whose properties dialog ShellExecute("properties") asked for.
    const std::vector<AnsiString>& PropertiesShown() const { return FPropertiesShown; }

    static TShownModal Describe(TCustomForm& form);

private:
    friend int ShowHeadlessProperties(const AnsiString& file);
    TModalResponder FResponder;
    std::deque<TModalResult> FAnswers;
    std::vector<TShownModal> FShown;
    std::vector<HWND> FUpdatedWindows, FForegroundWindows;
    std::vector<AnsiString> FPropertiesShown;
    std::vector<TPopupMenu*> FPoppedUp;
    HWND FFocused = 0;
    int FWindowCount = 0;
    int FChangeCount = 0;
    int FInvalidateCount = 0;
};

// The default widget set (installed until another one is).
THeadlessWidgetSet* HeadlessWidgetSet();
