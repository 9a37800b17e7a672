/*
 * Checks the edits that bring a bound label, and in one class a button too, along with the spin
 * edit's handling of signs. A control is made on the test form, placed or given text, and its
 * companions are then compared with pixel positions worked out from the edit's bounds. Input that
 * depends on focus is sent through UserInput after Form->Show(), and lookups that the button
 * passes to the form are read back from Form->Lookups.
 */
#include "controls/KrEdits.h"

#include "Edition.h"
#include "platform/db/DBClient.h"
#include "platform/vcl/UserInput.h"
#include "tests/FormTest.h"

namespace {

class KrEditsTest : public TControlsTest {
public:
    // The handlers are public because a test class derived from this one may not form a pointer
    // such as &KrEditsTest::Dialog to a protected member of its base.
    void Dialog(TObject* sender) { Dialogs.push_back(sender); }
    void Changed(TObject*) { ++Changes; }

protected:
    std::vector<TObject*> Dialogs;
    int Changes = 0;
};

TEST_F(KrEditsTest, TheLabelStandsOnItsSideOfTheEdit) {
    // The label "Code" is 24 x 11 in the form's font.
    struct {
        TLabelPosition Position;
        int Spacing;
        TPoint Place;
    } cases[] = {
        {lpAbove, 4, Point(100, 35)}, {lpBelow, 4, Point(100, 75)}, {lpLeft, 4, Point(72, 55)},
        {lpRight, 4, Point(225, 55)}, {lpLeft, 0, Point(76, 55)},   {lpLeft, -3, Point(72, 55)},
    };
    // The edit covers (100, 50) to (221, 71). Above gives 50 - 11 - 4 = 35, below 71 + 4 = 75,
    // left 100 - 24 - 4 = 72 and right 221 + 4 = 225; beside the edit the label is centred at 50 +
    // (21 - 11) / 2 = 55. A spacing of -3 ends at 72, the place that 4 gives.
    for (const auto& c : cases) {
        auto* edit = Make<TKrEdit>();
        edit->SetBounds(100, 50, 121, 21);
        edit->SetCaption("Code");
        edit->SetLabelPosition(c.Position);
        edit->SetLabelSpacing(c.Spacing);
        TBoundLabel* label = edit->EditLabel();
        EXPECT_EQ(label->Name(), "EditLabel");
        EXPECT_EQ(label->FocusControl(), edit);
        EXPECT_EQ(label->Parent(), Form);
        EXPECT_EQ(Point(label->Left(), label->Top()), c.Place) << c.Position << " " << c.Spacing;
        edit->Free();
    }
}

TEST_F(KrEditsTest, TheLabelFollowsTheEdit) {
    auto* panel = Make<TPanel>();
    auto* edit = Make<TKrEdit>();
    edit->SetCaption("Code");
    edit->SetBounds(100, 50, 121, 21);
    TBoundLabel* label = edit->EditLabel();
    edit->SetBounds(200, 10, 80, 25);
    // No position or spacing was set, so this rests on the defaults, left with 4 pixels: 200 - 24
    // - 4 = 172 across and 10 + (25 - 11) / 2 = 17 down.
    EXPECT_EQ(Point(label->Left(), label->Top()), Point(172, 17));
    edit->SetCaption("Longer code");
    EXPECT_EQ(label->Left(), 200 - 66 - 4);
    edit->SetParent(panel);
    EXPECT_EQ(label->Parent(), panel);
    edit->SetEnabled(false);
    edit->SetVisible(false);
    EXPECT_FALSE(label->Enabled());
    EXPECT_FALSE(label->Visible());
    EXPECT_EQ(edit->Text(), "") << "the caption is the label's, not the edit's text";
    edit->SetText("abc");
    EXPECT_EQ(edit->Caption(), "Longer code");
}

TEST_F(KrEditsTest, TheButtonStandsSquareAtTheRightAndFollowsToo) {
    auto* edit = Make<TKrBtnDBEdit>();
    edit->SetBounds(50, 20, 100, 21);
    TGSpeedButton* button = edit->F2Button();
    EXPECT_EQ(button->Name(), "F2Button");
    EXPECT_TRUE(button->Flat());
    EXPECT_EQ(edit->GlyphIndex(), 8);
    EXPECT_EQ(button->Glyph()->Width(), 16);
    // The button starts 2 pixels past the edit's right end, 50 + 100 + 2 = 152, and takes the
    // edit's height of 21 for both sides.
    EXPECT_EQ(button->BoundsRect(), Bounds(152, 20, 21, 21));
    edit->SetButtonSpacing(5);
    EXPECT_EQ(button->Left(), 155);
    edit->SetEnabled(false);
    EXPECT_FALSE(button->Enabled());
    edit->SetButtonHint("look up");
    EXPECT_EQ(button->Hint(), "look up");
}

TEST_F(KrEditsTest, TheButtonAsksTheOwnerForTheLookupUnlessOnDialogIsSet) {
    auto* other = Make<TEdit>();
    auto* edit = Make<TKrBtnDBEdit>();
    edit->SetTop(40);
    Form->Show();
    other->SetFocus();
    UserInput::Click(edit->F2Button());
    EXPECT_TRUE(edit->Focused());
    // The form is told of the edit, not of the button that was pressed, and the edit has the focus
    // by then.
    EXPECT_EQ(Form->Lookups, std::vector<TObject*>{edit});

    edit->SetOnDialog(TNotifyEvent::Bind<&KrEditsTest::Dialog>(this));
    other->SetFocus();
    UserInput::Click(edit->F2Button());
    EXPECT_EQ(Dialogs, std::vector<TObject*>{edit});
    // With a handler set the form is not asked again, so its list keeps the one entry of the first
    // click, and the focus stays where it was.
    EXPECT_EQ(Form->Lookups.size(), 1u);
    EXPECT_TRUE(other->Focused());
}

TEST_F(KrEditsTest, ADataAwareEditShowsAndWritesItsField) {
    auto* data = NewComponent<TClientDataSet>(Form);
    data->FieldDefs()->Add("NOTE", ftString, 20);
    data->CreateDataSet();
    data->Append();
    data->FieldByName("NOTE")->SetAsString("first");
    data->Post();
    auto* source = NewComponent<TDataSource>(Form);
    source->SetDataSet(data);
    auto* other = Make<TEdit>();
    auto* edit = Make<TKrDBEdit>();
    edit->SetDataSource(source);
    edit->SetDataField("NOTE");
    EXPECT_EQ(edit->Text(), "first");
    Form->Show();
    edit->SetFocus();
    // Without the selection the typed text would join "first" instead of replacing it.
    edit->SelectAll();
    UserInput::Type("second");
    // Leaving the edit is what hands the typed text to the field.
    other->SetFocus();
    EXPECT_EQ(data->FieldByName("NOTE")->AsString(), "second");

    // Without a data source it takes nothing typed.
    edit->SetDataSource(nullptr);
    EXPECT_EQ(edit->Text(), "");
    edit->SetFocus();
    UserInput::Type("x");
    EXPECT_EQ(edit->Text(), "");
}

TEST_F(KrEditsTest, OnlyThe90EditionHasLabelledEdits) {
    for (const char* name : {"TKrEdit", "TKrDBEdit", "TKrBtnDBEdit"})
        EXPECT_EQ(GetClass(name) != nullptr, KrEdition90) << name;
    // This is no template, so the branch must compile in either edition; the condition just
    // decides whether it runs.
    if constexpr (KrEdition90) {
        EXPECT_TRUE(IsPublishedProp(Make<TKrBtnDBEdit>(), "LabelPosition"));
        EXPECT_EQ(GetPropInfo(TKrEdit::StaticClass(), "LabelPosition")->PropType->Name, "TLabelPosition");
    }
    EXPECT_EQ(GetClass("TKrSpinEdit"), TKrSpinEdit::StaticClass());
}

// A sign stays as the first character and goes anywhere later: "+5" is kept, "12+" becomes "12",
// and "5+-" loses both signs and becomes "5". Text of blanks alone is shown as given but reports
// no change.
TEST_F(KrEditsTest, ASpinEditDropsASignAfterTheFirstCharacter) {
    struct {
        const char* Text;
        const char* Shown;
        bool Reported;
    } cases[] = {
        {"12+", "12", true}, {"1-", "1", true},  {"+5", "+5", true},
        {"-5", "-5", true},  {"5+-", "5", true}, {"   ", "   ", false},
    };
    auto* spin = Make<TKrSpinEdit>();
    spin->SetOnChange(TNotifyEvent::Bind<&KrEditsTest::Changed>(this));
    for (const auto& c : cases) {
        spin->SetText("0");
        // Reset after the starting text, since setting "0" may itself call the handler.
        Changes = 0;
        spin->SetText(c.Text);
        EXPECT_EQ(spin->Text(), c.Shown) << c.Text;
        EXPECT_EQ(Changes > 0, c.Reported) << c.Text;
    }
}

TEST_F(KrEditsTest, ATypedPlusLeavesTwelve) {
    auto* spin = Make<TKrSpinEdit>();
    spin->SetText("12");
    Form->Show();
    spin->SetFocus();
    // Puts the caret behind "12", so the plus arrives as a third character and not as a leading
    // sign.
    spin->SetSelStart(2);
    UserInput::Type("+");
    EXPECT_EQ(spin->Text(), "12");
}

} // namespace
