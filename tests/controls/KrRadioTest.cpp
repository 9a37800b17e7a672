/*
 * Checks a radio button that paints its own caption and a group that builds such buttons from its
 * items. Painting is tested by reading the operations PaintWindow() returns, so no form has to be
 * shown for it; clicks, accelerators and keys need Form->Show() first. Clicks collects the senders
 * of click events in order, which shows both who reported and that unchecking, or clicking a
 * checked button, reports nothing.
 */
#include "controls/KrRadio.h"

#include "platform/vcl/UserInput.h"
#include "tests/FormTest.h"

namespace {

TEST(KrRadioButtonOffsetTest, TheCaptionOffsetFollowsTheFontSize) {
    // Pairs of font size and caption offset, mostly taken at both ends of a step so that a shifted
    // limit shows: 15 still gives 19 and 16 gives 20, 60 gives 31 and 61 gives 39. Sizes of 0 and
    // below get 44, the same as 81.
    const int cases[][2] = {{1, 17},  {8, 17},  {9, 19},  {15, 19}, {16, 20}, {17, 20}, {18, 21}, {23, 21},
                            {24, 23}, {29, 23}, {30, 25}, {35, 25}, {36, 27}, {41, 27}, {42, 29}, {43, 29},
                            {44, 31}, {60, 31}, {61, 39}, {80, 39}, {81, 44}, {0, 44},  {-3, 44}};
    for (const auto& c : cases)
        EXPECT_EQ(TKrRadioButton::CaptionOffset(c[0]), c[1]) << c[0];
}

class KrRadioTest : public TControlsTest {
protected:
    void Log(TObject* sender) { Clicks.push_back(sender); }
    // The pointer to Log is formed inside the class, which is why Log can stay protected; a
    // derived test class could not name it through this base.
    TNotifyEvent Logger() { return TNotifyEvent::Bind<&KrRadioTest::Log>(this); }
    std::vector<TObject*> Clicks;
};

TEST_F(KrRadioTest, ANinePointFontPutsTheCaptionNineteenPixelsIn) {
    auto* button = Make<TKrRadioButton>();
    button->SetCaption("&Daily");
    button->Font()->SetSize(9);
    TDisplayList list = button->PaintWindow();
    std::vector<TDrawOp> fills = OpsOf(list, dkFill);
    ASSERT_FALSE(fills.empty());
    // The fill lies one pixel inside the outline on every side: 15 + 1, -4 + 1, 117 - 1 and 21 -
    // 1.
    EXPECT_EQ(fills[0].Rect, Rect(16, -3, 116, 20)) << "inside the pen's outline from (15, -4) to (117, 21)";
    EXPECT_EQ(fills[0].Color, clBtnFace);
    std::vector<TDrawOp> texts = TextsOf(list, "Daily");
    ASSERT_EQ(texts.size(), 1u);
    // Centred over a height of 17 with text 12 high; integer division makes (17 - 12) / 2 come to
    // 2.
    EXPECT_EQ(texts[0].From, Point(19, (17 - 12) / 2));
    // At 96 dots per inch 9 points are 9 * 96 / 72 = 12 pixels, and the minus sign marks a
    // character height.
    EXPECT_EQ(texts[0].FontHeight, -12);
    EXPECT_EQ(texts[0].Color, clWindowText);
    button->Font()->SetColor(clNavy);
    button->SetEnabled(false);
    texts = TextsOf(button->PaintWindow(), "Daily");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].Color, clNavy) << "painted over in the button's font, enabled or not";
}

TEST_F(KrRadioTest, WhatIsSetOnTheCanvasBeforeTheFirstPaintIsPainted) {
    auto* button = Make<TKrRadioButton>();
    button->SetCaption("Daily");
    TCanvas* canvas = button->Canvas();
    ASSERT_NE(canvas, nullptr);
    canvas->Pen()->SetWidth(3);
    TDisplayList list = button->PaintWindow();
    // Painting must go on with the same canvas object; a new one would lose the pen width and
    // leave earlier callers with an old pointer.
    EXPECT_EQ(button->Canvas(), canvas);
    std::vector<TDrawOp> lines = OpsOf(list, dkLine);
    ASSERT_EQ(lines.size(), 4u) << "the outline";
    for (const TDrawOp& line : lines)
        EXPECT_EQ(line.PenWidth, 3);
}

// A plain radio button leaves the painted ones alone too; and widget sets give the painted one a
// painted window, not their native radio button.
TEST_F(KrRadioTest, PlainAndPaintedRadioButtonsAreSeparateGroups) {
    auto* painted = Make<TKrRadioButton>();
    auto* plain = Make<TRadioButton>();
    auto* other = Make<TRadioButton>();
    painted->SetChecked(true);
    // The painted button is checked first, so a plain button that unchecked all its siblings would
    // clear it. Checking plain afterwards does clear other, as both are plain.
    other->SetChecked(true);
    plain->SetChecked(true);
    EXPECT_TRUE(painted->Checked());
    EXPECT_FALSE(other->Checked());
    EXPECT_TRUE(plain->Checked());
    EXPECT_EQ(RegisteredPeerClass(TKrRadioButton::StaticClass()), TWinControl::StaticClass());
}

TEST_F(KrRadioTest, CheckingOneUnchecksItsSiblings) {
    TKrRadioButton* buttons[3];
    for (auto*& b : buttons) {
        b = Make<TKrRadioButton>();
        b->SetOnClick(Logger());
    }
    auto* plain = Make<TRadioButton>();
    // Checked before the painted ones, so that it would lose its check if they counted it as a
    // sibling.
    plain->SetChecked(true);
    buttons[0]->SetChecked(true);
    buttons[2]->SetChecked(true);
    EXPECT_FALSE(buttons[0]->Checked());
    EXPECT_TRUE(buttons[2]->Checked());
    EXPECT_TRUE(plain->Checked()) << "only TKrRadioButtons take part";
    // Two entries for two checks: buttons[0] losing its check to buttons[2] adds none.
    EXPECT_EQ(Clicks, (std::vector<TObject*>{buttons[0], buttons[2]}));
    // The tab stop moves with the check, so the Tab key reaches the group at its checked button.
    EXPECT_TRUE(buttons[2]->TabStop());
    EXPECT_FALSE(buttons[0]->TabStop());
    buttons[2]->SetChecked(false);
    EXPECT_EQ(Clicks.size(), 2u) << "unchecking fires nothing";
}

TEST_F(KrRadioTest, AClickChecksAndTheAcceleratorOnlyFocuses) {
    auto* first = Make<TKrRadioButton>();
    auto* second = Make<TKrRadioButton>();
    second->SetCaption("&Weekly");
    second->SetTop(30);
    second->SetOnClick(Logger());
    Form->Show();
    first->SetFocus();
    EXPECT_TRUE(UserInput::PressKey('W', {ssAlt}));
    EXPECT_TRUE(second->Focused());
    EXPECT_FALSE(second->Checked());
    UserInput::Click(second);
    EXPECT_TRUE(second->Checked());
    UserInput::Click(second);
    // The accelerator logged nothing and the second click found the button checked, which leaves
    // the first click's entry.
    EXPECT_EQ(Clicks.size(), 1u) << "clicking a checked button changes nothing";
}

TEST_F(KrRadioTest, TheGroupLaysItsButtonsOutInColumns) {
    struct {
        int Items, Columns, Width, Height;
        int Button;
        TRect Bounds;
    } cases[] = {
        // Font height 11: usable height = height - 11 - 5.
        {5, 2, 185, 105, 4, Bounds(95, 42, 87, 29)},
        {5, 2, 185, 105, 2, Bounds(8, 71, 87, 29)},
        {3, 1, 185, 105, 0, Bounds(8, 13, 175, 29)},
        {4, 20, 250, 60, 3, Bounds(8 + 3 * 15, 12, 15, 44)},
    };
    // Buttons fill a column before the next one starts. Five items in 2 columns make 3 rows: (105
    // - 16) / 3 = 29 high and (185 - 10) / 2 = 87 wide. The 2 pixels left over put the first top
    // at 12 + 2 / 2 = 13, so button 4, second in the second column, stands at (8 + 87, 13 + 29).
    // In the last case 20 columns count as 16, since (250 - 10) / 16 = 15.
    for (const auto& c : cases) {
        auto* group = Make<TKrRadioGroup>();
        group->SetBounds(0, 0, c.Width, c.Height);
        group->SetColumns(c.Columns);
        for (int i = 0; i < c.Items; ++i)
            group->Items()->Add("item " + std::to_string(i));
        ASSERT_EQ(group->ButtonCount(), c.Items);
        EXPECT_EQ(group->Buttons(c.Button)->BoundsRect(), c.Bounds) << c.Items << "/" << c.Columns;
        EXPECT_EQ(group->Buttons(c.Button)->Caption(), "item " + std::to_string(c.Button));
        group->Free();
    }
}

TEST_F(KrRadioTest, ButtonClicksSetTheItemIndexAndReachTheGroup) {
    auto* group = Make<TKrRadioGroup>();
    group->SetOnClick(Logger());
    group->Items()->SetText("day\nweek\nmonth\n");
    EXPECT_EQ(group->ItemIndex(), -1);
    Form->Show();
    UserInput::Click(group->Buttons(1));
    EXPECT_EQ(group->ItemIndex(), 1);
    EXPECT_EQ(Clicks, std::vector<TObject*>{group});

    struct {
        // An index past the end goes to the last item, 7 to 2, and one below -1 goes to -1, which
        // leaves every button unchecked.
        int Set, Expected;
    } indexes[] = {{2, 2}, {7, 2}, {-5, -1}, {0, 0}};
    for (const auto& c : indexes) {
        group->SetItemIndex(c.Set);
        EXPECT_EQ(group->ItemIndex(), c.Expected) << c.Set;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(group->Buttons(i)->Checked(), i == c.Expected) << c.Set << " " << i;
    }

    // Fewer items: the buttons follow and the index stays inside.
    group->SetItemIndex(2);
    // Item 2 was the chosen one. Its removal moves the choice to the new last item, 1, instead of
    // clearing it.
    group->Items()->Delete(2);
    EXPECT_EQ(group->ButtonCount(), 2);
    EXPECT_EQ(group->ItemIndex(), 1);
    EXPECT_TRUE(group->Buttons(1)->Checked());
}

TEST_F(KrRadioTest, KeysOnAButtonReachTheGroup) {
    auto* group = Make<TKrRadioGroup>();
    group->Items()->Add("one");
    std::vector<Word> keys;
    struct TCatcher {
        std::vector<Word>* Keys;
        void Down(TObject*, Word& key, TShiftState) { Keys->push_back(key); }
    } catcher{&keys};
    // The event keeps the address of catcher, which in turn points at keys, so both have to live
    // while keys can be pressed.
    group->SetOnKeyDown(TKeyEvent::Bind<&TCatcher::Down>(&catcher));
    Form->Show();
    // The focus is on the button, yet the handler set on the group must get the key.
    group->Buttons(0)->SetFocus();
    UserInput::PressKey(VK_F2);
    EXPECT_EQ(keys, std::vector<Word>{VK_F2});
}

} // namespace
