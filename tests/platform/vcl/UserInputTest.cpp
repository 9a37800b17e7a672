// The simulated user's contract. This file is built into the headless tests and into the Qt
// widget set's tests: the same script must give the same model state with either set.
#include "platform/vcl/UserInput.h"

#include "platform/vcl/StdCtrls.h"
#include "tests/FormTest.h"

namespace {

class UserInputTest : public TFormTest {
protected:
    void SetUp() override {
        TFormTest::SetUp();
        First = Make<TEdit>();
        First->SetBounds(8, 8, 120, 21);
        First->SetOnChange(TNotifyEvent::Bind<&UserInputTest::Changed>(this));
        Second = Make<TEdit>();
        Second->SetBounds(8, 40, 120, 21);
        Box = Make<TCheckBox>();
        Box->SetBounds(8, 72, 120, 17);
        Box->SetCaption("All");
        Go = Make<TButton>();
        Go->SetName("btnGo");
        Go->SetBounds(8, 100, 75, 25);
        Go->SetOnClick(TNotifyEvent::Bind<&UserInputTest::Clicked>(this));
        Form->SetKeyPreview(true);
        Form->SetOnKeyDown(TKeyEvent::Bind<&UserInputTest::FormKeyDown>(this));
        Settle();
    }
    // Lets the installed widget set deliver what it has queued.
    static void Settle() {
        for (int i = 0; i < 3; ++i) {
            WidgetSet()->ProcessEvents(false);
            Application->ProcessMessages();
        }
    }
    void Changed(TObject*) { ++Changes; }
    void Clicked(TObject*) { ++Clicks; }
    void FormKeyDown(TObject*, Word& key, TShiftState) {
        if (key == VK_F2) key = 0; // the form takes F2 for itself
    }

    TEdit* First = nullptr;
    TEdit* Second = nullptr;
    TCheckBox* Box = nullptr;
    TButton* Go = nullptr;
    int Changes = 0;
    int Clicks = 0;
};

TEST_F(UserInputTest, AClickFocusesAndTypingEditsTheFocusedControl) {
    UserInput::Click(First);
    EXPECT_EQ(UserInput::FocusedControl(), First);
    UserInput::Type("ab中");
    EXPECT_EQ(First->Text(), "ab中");
    EXPECT_EQ(Changes, 3); // one per character, a double-byte one included
    EXPECT_FALSE(UserInput::PressKey(VK_BACK));
    EXPECT_EQ(First->Text(), "ab");
    EXPECT_EQ(Second->Text(), "");
}

TEST_F(UserInputTest, TabMovesOnAndTheFormSeesKeysFirst) {
    UserInput::Click(First);
    UserInput::PressKey(VK_TAB);
    EXPECT_EQ(UserInput::FocusedControl(), Second);
    UserInput::Type("x");
    EXPECT_EQ(Second->Text(), "x");
    EXPECT_TRUE(UserInput::PressKey(VK_F2)); // used by the form's preview
    EXPECT_FALSE(UserInput::PressKey(VK_F3));
}

TEST_F(UserInputTest, ClicksToggleAndPressButtonsByName) {
    UserInput::Click(Box);
    EXPECT_TRUE(Box->Checked());
    EXPECT_EQ(UserInput::FocusedControl(), Box);
    UserInput::PressKey(VK_SPACE);
    EXPECT_FALSE(Box->Checked());
    EXPECT_TRUE(UserInput::ClickButton(*Form, "btnGo"));
    EXPECT_EQ(Clicks, 1);
    EXPECT_FALSE(UserInput::ClickButton(*Form, "btnNone"));
    UserInput::Click(Go);
    EXPECT_EQ(Clicks, 2);
}

TEST_F(UserInputTest, WithoutAnActiveFormNothingIsTyped) {
    Form->Hide();
    Settle();
    EXPECT_EQ(UserInput::FocusedControl(), nullptr);
    EXPECT_FALSE(UserInput::PressKey('A'));
    UserInput::Type("a");
    EXPECT_EQ(First->Text(), "");
}

} // namespace
