#pragma once
// A shown form to put the controls under test on, driven through the headless widget set.
#include <gtest/gtest.h>

#include "platform/vcl/Forms.h"
#include "platform/vcl/HeadlessWidgetSet.h"
#include "platform/vcl/UserInput.h"

class CtlTest : public ::testing::Test {
protected:
    TForm* Form = nullptr;
    void SetUp() override {
        HeadlessWidgetSet()->Reset();
        Form = NewComponent<TForm>(Application);
        Form->SetBounds(0, 0, 400, 300);
        Form->Show();
    }
    void TearDown() override {
        Application->ProcessMessages();
        while (Screen->FormCount() > 0)
            Screen->Forms(Screen->FormCount() - 1)->Free();
        HeadlessWidgetSet()->Reset();
    }
    // A new control of class T on the form.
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
};
