/*
 * Exercises a masked edit and a spin edit on a test form, by setting properties and by simulated
 * typing and key presses. Most tests run a table of cases: some make a new control for every row,
 * while the spin edit's table of steps keeps one control and carries its value from row to row.
 * The masked edit is checked through two views of its content, the text handed to the program and
 * the text shown to the user. The spin edit is checked for which characters it takes and when its
 * limits are applied.
 */
#include "platform/vcl/Mask.h"
#include "platform/vcl/Spin.h"
#include "platform/vcl/UserInput.h"
#include "tests/FormTest.h"

namespace {

using MaskEdit = TFormTest;

// A mask has three parts split by semicolons: the pattern, whether Text keeps the literals (1) or
// drops them (0), and the character shown for an empty place. So "2004" under "9999/99/99;0;_"
// reads back as "2004" but shows "2004/__/__", while with 1 the Text has literals and spaces for
// the empty places.
TEST_F(MaskEdit, TextsOfAMask) {
    struct Case {
        const char* Mask;
        const char* Given; // set as Text
        const char* Text;
        const char* EditText;
    } cases[] = {
        {"!9999/99/99;1;_", "", "    /  /  ", "____/__/__"},
        {"9999/99/99;1; ", "", "    /  /  ", "    /  /  "},
        {"9999/99/99;1; ", "2004/12/31", "2004/12/31", "2004/12/31"},
        {"9999/99/99;1; ", "20041231", "2004/12/31", "2004/12/31"}, // missing literals are put in
        {"9999/99/99;1;_", "2004/1", "2004/1 /  ", "2004/1_/__"},
        {"9999/99/99;0;_", "", "", "____/__/__"},
        {"9999/99/99;0;_", "20041231", "20041231", "2004/12/31"},
        {"9999/99/99;0;_", "2004", "2004", "2004/__/__"},
        {"99:99;1;_", "12:3", "12:3 ", "12:3_"},
        {"999;1;_", "1x3", "1 3", "1_3"}, // a character that does not fit leaves its place empty
        {">LL-00;1;_", "ab-12", "AB-12", "AB-12"},
        {"<ll>ll<>ll;1;_", "AbCdEf", "abCDEf", "abCDEf"},
        {"\\A99;1;_", "A12", "A12", "A12"},
        {"99_99;1;*", "1234", "12 34", "12 34"}, // _ is a blank literal
        {"", "free text", "free text", "free text"},
    };
    for (const Case& c : cases) {
        auto* e = Make<TMaskEdit>();
        // The mask is set before the text, so the text is fitted to it on assignment. The next
        // test covers the opposite order.
        e->SetEditMask(c.Mask);
        e->SetText(c.Given);
        EXPECT_EQ(e->Text(), c.Text) << c.Mask << " <- " << c.Given;
        EXPECT_EQ(e->EditText(), c.EditText) << c.Mask << " <- " << c.Given;
        EXPECT_EQ(e->IsMasked(), c.Mask[0] != 0);
        e->Free();
    }
}

TEST_F(MaskEdit, ApplyingAMaskFormatsTheText) {
    auto* e = Make<TMaskEdit>();
    e->SetText("20040101");
    // Setting a mask fits the text already there: the eight digits fill the places and the slashes
    // are put between them.
    e->SetEditMask("9999/99/99;1;_");
    EXPECT_EQ(e->Text(), "2004/01/01");
    // The empty text of a mask, as the selection panel finds it.
    e->SetText("");
    EXPECT_EQ(e->Text(), "    /  /  ");
    e->SetEditMask("");
    EXPECT_EQ(e->Text(), "    /  /  "); // a plain edit keeps what it shows
    EXPECT_FALSE(e->IsMasked());
}

TEST_F(MaskEdit, TypingFillsPositionsAndSkipsLiterals) {
    struct Case {
        const char* Mask;
        const char* Typed;
        const char* Text;
    } cases[] = {
        {"9999/99/99;1;_", "20041231", "2004/12/31"},
        {"9999/99/99;1;_", "2004x", "2004/  /  "},      // typing stops at a character that does not fit
        {"9999/99/99;1;_", "2004123199", "2004/12/31"}, // nothing beyond the last position
        {"9999/99/99;0;_", "200412", "200412"},
        {">LL;1;_", "ab", "AB"},
        {"#99;1;_", "-12", "-12"},
    };
    for (const Case& c : cases) {
        auto* e = Make<TMaskEdit>();
        e->SetEditMask(c.Mask);
        int changes = 0;
        // A local struct cannot reach the loop's variables, so it gets a pointer to the count. It
        // is bound after the mask is set, so that only changes from typing are counted.
        struct Counter {
            int* N;
            void Change(TObject*) { ++*N; }
        } counter{&changes};
        e->SetOnChange(TNotifyEvent::Bind<&Counter::Change>(&counter));
        TypeInto(e, c.Typed);
        EXPECT_EQ(e->Text(), c.Text) << c.Mask << " typed " << c.Typed;
        // Asks only for at least one change, since the number of events depends on what was typed.
        EXPECT_GT(changes, 0);
        EXPECT_TRUE(e->Modified());
        e->Free();
    }
}

TEST_F(MaskEdit, TypingOverASelectionAndBackspace) {
    auto* e = Make<TMaskEdit>();
    e->SetEditMask("9999/99/99;1;_");
    e->SetText("2004/12/31");
    TypeInto(e, "1999"); // entering selects everything: typing starts afresh
    EXPECT_EQ(e->Text(), "1999/  /  ");
    // The caret has passed the slash after the year, so Backspace goes back over it and empties
    // the fourth digit.
    UserInput::PressKey(VK_BACK);
    EXPECT_EQ(e->Text(), "199 /  /  ");
    // The 8 fills the emptied year place, and the 0 skips the slash to the first place of the
    // month.
    UserInput::Type("80");
    EXPECT_EQ(e->Text(), "1998/0 /  ");
    UserInput::PressKey(VK_BACK);
    UserInput::PressKey(VK_BACK); // over the literal to the year
    EXPECT_EQ(e->Text(), "199 /  /  ");
    e->SetReadOnly(true);
    // A read-only edit refuses the deletion and says so by returning false.
    EXPECT_FALSE(e->UserBackspace());
}

TEST_F(MaskEdit, PublishedEditMask) {
    auto* e = Make<TMaskEdit>();
    SetStrProp(e, "EditMask", "99;1;_");
    // The mask set by name is already in force, so "7" reads back with a space for its empty
    // second place.
    SetStrProp(e, "Text", "7");
    EXPECT_EQ(GetStrProp(e, "Text"), "7 ");
    EXPECT_EQ(GetPropInfo(e, "EditMask")->PropType->Name, "String");
    EXPECT_EQ(GetClass("TMaskEdit"), TMaskEdit::StaticClass());
}

using SpinEdit = TFormTest;

TEST_F(SpinEdit, TypingTakesDigitsAndSigns) {
    struct Case {
        const char* Typed;
        const char* Text;
    } cases[] = {{"12", "12"}, {"1a2", "12"}, {"-5", "-5"}, {"+3", "+3"}, {"12+", "12+"}, {"x.y", ""}};
    for (const Case& c : cases) {
        auto* s = Make<TSpinEdit>();
        // A new spin edit holds "0", which would otherwise be part of what the typing meets.
        s->SetText("");
        // Characters are filtered one at a time, not as a whole number: "1a2" loses its letter,
        // yet "12+" stays although it is no number.
        TypeInto(s, c.Typed);
        EXPECT_EQ(s->Text(), c.Text) << c.Typed;
        s->Free();
    }
}

TEST_F(SpinEdit, ValueLimitsAndSteps) {
    auto* s = Make<TSpinEdit>();
    EXPECT_EQ(s->Text(), "0");
    s->SetMinValue(1);
    s->SetMaxValue(10);
    s->SetIncrement(3);
    // Each step starts from the value the one before it left: 5 goes up by 3 to 8, then to 10
    // instead of 11. The last step needs the focus that the step before it set. Value can differ
    // from Text, as with "abc", where the text stays and the value is 1.
    struct Case {
        std::function<void()> Do;
        int Value;
        const char* Text;
    } cases[] = {
        {[&] { s->SetValue(5); }, 5, "5"},
        {[&] { s->UpClick(); }, 8, "8"},
        {[&] { s->UpClick(); }, 10, "10"}, // kept at MaxValue
        {[&] { s->SetValue(-4); }, 1, "1"},
        {[&] { s->SetText("abc"); }, 1, "abc"}, // not a number: MinValue
        {[&] { s->SetText(" 7 "); }, 7, " 7 "},
        {[&] {
             s->SetFocus();
             UserInput::PressKey(VK_DOWN);
         },
         4, "4"},
        {[&] { UserInput::PressKey(VK_UP); }, 7, "7"},
    };
    for (const Case& c : cases) {
        c.Do();
        EXPECT_EQ(s->Value(), c.Value);
        EXPECT_EQ(s->Text(), c.Text);
    }
    s->SetReadOnly(true);
    // The increment would take 7 to 10, still within the limits, so the unchanged 7 comes from the
    // read-only state.
    s->UpClick();
    EXPECT_EQ(s->Value(), 7);
}

TEST_F(SpinEdit, LeavingBringsTheValueIntoRange) {
    auto* s = Make<TSpinEdit>();
    auto* other = Make<TEdit>();
    s->SetMaxValue(100);
    s->SetFocus();
    // Text set directly may exceed the limit for now; it is brought down to 100 when the focus
    // moves to the other edit.
    s->SetText("250");
    other->SetFocus();
    EXPECT_EQ(s->Text(), "100");
    s->SetMaxValue(0); // equal limits: no limits
    // With limits of 0 and 0 taken as a real range this would become 0, so -30 shows that they are
    // ignored.
    s->SetValue(-30);
    EXPECT_EQ(s->Value(), -30);
}

TEST_F(SpinEdit, PublishedProperties) {
    auto* s = Make<TSpinEdit>();
    // The limit is set first, so that the 12 assigned next is cut to 9.
    SetOrdProp(s, "MaxValue", 9);
    SetOrdProp(s, "Value", 12);
    EXPECT_EQ(GetOrdProp(s, "Value"), 9);
    EXPECT_EQ(GetPropInfo(s, "Increment")->PropType->Name, "Integer");
    EXPECT_NE(GetPropInfo(s, "OnChange"), nullptr);
}

} // namespace
