#pragma once
// The form and control fixture of the tests: a form to put controls on, driven through the
// headless widget set (or whichever set the test program installs), and look-ups in the display
// lists that controls paint.
//
// Fixture naming: a fixture shared by several test files is a class T<What>Test declared in a
// header <What>Test.h (the ones every layer uses here at the top of tests/: this one and
// ScratchTest.h; a layer's own beside its tests); a test file's own fixture is <Subject>Test,
// derived from a shared one where one fits.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/vcl/Forms.h"
#include "platform/vcl/HeadlessWidgetSet.h"
#include "platform/vcl/UserInput.h"

// A component (form, converter, controller) freed as components are.
struct TFreeComponent {
    void operator()(TComponent* component) const { component->Free(); }
};
template <class T> using TOwned = std::unique_ptr<T, TFreeComponent>;

// A form of class F owned by Application, Width x Height, shown when the test starts unless told
// otherwise. Every form left at the end is freed after the posted messages ran.
template <class F> class TFormTestOf : public ::testing::Test {
protected:
    explicit TFormTestOf(int width = 400, int height = 300, bool shown = true)
        : FWidth(width), FHeight(height), FShown(shown) {}
    void SetUp() override {
        HeadlessWidgetSet()->Reset();
        Form = NewComponent<F>(Application);
        Form->SetBounds(0, 0, FWidth, FHeight);
        if (FShown) Form->Show();
    }
    void TearDown() override {
        Application->ProcessMessages();
        while (Screen->FormCount() > 0)
            Screen->Forms(Screen->FormCount() - 1)->Free();
        Form = nullptr;
        HeadlessWidgetSet()->Reset();
    }
    static THeadlessWidgetSet& Headless() { return *HeadlessWidgetSet(); }

    // A new control of class T owned by the form, on parent (the form when none is given).
    template <class T> T* Make(TWinControl* parent = nullptr) {
        T* control = NewComponent<T>(Form);
        control->SetParent(parent ? parent : Form);
        return control;
    }
    // Focuses control and types text into it as the user does.
    static void TypeInto(TWinControl* control, const AnsiString& text) {
        control->SetFocus();
        UserInput::Type(text);
    }
    // The display list a windowed control paints (its own drawing and its graphic children's).
    static TDisplayList Picture(TWinControl* control) { return TWidgetInput::Paint(control); }

    F* Form = nullptr;

private:
    int FWidth, FHeight;
    bool FShown;
};

// A shown 400 x 300 form.
class TFormTest : public TFormTestOf<TForm> {};

// A form that records the lookup requests (WM_F2LOOKUP: WM_USER + 10) it receives.
class TLookupForm : public TForm {
    KR_CLASS(TLookupForm, TForm)
public:
    using TForm::TForm;
    std::vector<TObject*> Lookups; // the LParam of each request
    void WndProc(TMessage& message) override {
        if (message.Msg == WM_USER + 10)
            Lookups.push_back(reinterpret_cast<TObject*>(message.LParam));
        else
            TForm::WndProc(message);
    }
};

// A hidden 640 x 480 lookup form: the controls' tests show it when they need to.
class TControlsTest : public TFormTestOf<TLookupForm> {
protected:
    TControlsTest() : TFormTestOf(640, 480, false) {}
};

inline std::vector<TDrawOp> OpsOf(const TDisplayList& list, TDrawKind kind) {
    std::vector<TDrawOp> ops;
    for (const TDrawOp& op : list)
        if (op.Kind == kind) ops.push_back(op);
    return ops;
}

// The text drawing steps that drew text, in order.
inline std::vector<TDrawOp> TextsOf(const TDisplayList& list, const AnsiString& text) {
    std::vector<TDrawOp> ops;
    for (const TDrawOp& op : OpsOf(list, dkText))
        if (op.Text == text) ops.push_back(op);
    return ops;
}

// Runs the posted messages and tells whether they freed form's window (one that closes itself
// through a posted close request); form then lets go of it, else it keeps owning the window.
template <class F> bool FreedByPostedMessages(TOwned<F>& form) {
    F* watched = form.release();
    Application->ProcessMessages();
    for (int i = 0; i < Screen->FormCount(); ++i)
        if (Screen->Forms(i) == watched) {
            form.reset(watched);
            return false;
        }
    return true;
}

// The message dialogs the headless widget set has shown, in order.
inline std::vector<TShownModal> ShownMessageDialogs() {
    std::vector<TShownModal> dialogs;
    for (const TShownModal& shown : HeadlessWidgetSet()->Shown())
        if (shown.IsMessageDialog) dialogs.push_back(shown);
    return dialogs;
}
