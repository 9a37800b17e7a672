/*
 * Checks a panel that takes its selection either as a range, typed into two edits, or as rows of a
 * list, with a style in which a check box switches between the two. SetUp makes one panel of a
 * fixed size on the test form, and the layout figures follow from that size. Handlers on the
 * fixture write short texts to Log as events arrive, so a single comparison covers which events
 * came, in what order and what the panel looked like then. Actions that need focus or clicks come
 * after Form->Show().
 */
#include "controls/SelectPanel.h"

#include "platform/rtl/SysUtils.h"
#include "platform/vcl/UserInput.h"
#include "tests/FormTest.h"

namespace {

class SelectPanelTest : public TControlsTest {
public:
    // These handlers are public because the derived test classes bind them by pointer, which the
    // language forbids for a protected member named through the base.
    void StyleChanging(TObject*, TSelectStyle now, TSelectStyle next, bool& accept) {
        Log.push_back("changing " + std::to_string(now) + ">" + std::to_string(next));
        // Lets a test refuse the change by setting Accept to false beforehand.
        accept = Accept;
    }
    void StyleChange(TObject*, TSelectStyle old, TSelectStyle next) {
        // The style read from the panel at this moment goes into the text: "change 0>1 at 0" means
        // the old style was still in force when the event came.
        Log.push_back("change " + std::to_string(old) + ">" + std::to_string(next) + " at " +
                      std::to_string(Panel->Style()));
    }
    void TypeClick(TObject* sender) { Log.push_back(sender == Panel ? "type" : "type?"); }
    void OpenWin(TSelectPanel* panel, TWinControl* target) {
        // Writes plain "open" when the event names this panel, the target already has the focus
        // and the form has been asked for a lookup; otherwise "open?" makes the comparison fail.
        // On a test's first click this also proves that the form was asked before the event.
        Log.push_back(panel == Panel && target->Focused() && !Form->Lookups.empty() ? "open" : "open?");
        Targets.push_back(target);
    }
    void DeleteClick(TObject*, bool& accept) {
        Log.push_back("delete");
        accept = Accept;
    }
    void ClearClick(TObject* sender) {
        // The count at this moment shows whether the rows were already gone, and a question mark
        // is added if the sender is not the clear button.
        Log.push_back("clear " + std::to_string(Panel->Items()->Count()) +
                      (sender == Panel->ClearButton() ? "" : "?"));
    }
    void PanelExit(TObject* sender) {
        // Records both texts as the handler finds them, so a swap made before the event is visible
        // in the entry.
        Log.push_back("exit " + Panel->BeginEdit()->Text() + "-" + Panel->EndEdit()->Text());
    }
    void MouseDown(TObject* sender, TMouseButton, TShiftState, int x, int y) {
        // Names the sender because the coordinates depend on it: each point is given relative to
        // the control that reports it.
        Log.push_back((sender == Panel               ? "panel "
                       : sender == Panel->ListView() ? "list "
                                                     : "other ") +
                      std::to_string(x) + "," + std::to_string(y));
    }
    void KeyDown(TObject* sender, Word& key, TShiftState) { Senders.push_back(sender); }
    void ItemSelect(TObject* sender, TListItem* item, int index, bool selected) {
        Log.push_back("select " + item->Caption() + " " + std::to_string(index) +
                      (selected ? " on" : " off"));
    }

protected:
    void SetUp() override {
        TControlsTest::SetUp();
        Panel = Make<TSelectPanel>();
        // The layout tests take their numbers from this place and size, so changing them means
        // working those out again.
        Panel->SetBounds(10, 10, 353, 45);
    }
    // Inside the class this name hides the global function of the same name, which is why the
    // tests write ::Bounds when they mean a rectangle.
    std::vector<TRect> Bounds(std::initializer_list<TControl*> controls) {
        std::vector<TRect> r;
        for (TControl* c : controls)
            r.push_back(c->BoundsRect());
        return r;
    }
    void Rows(std::initializer_list<TRowValues> rows) {
        // A failed ASSERT in a helper returns from the helper alone; the test goes on with the
        // rows added so far.
        for (const TRowValues& row : rows)
            ASSERT_TRUE(Panel->AddRow(row));
    }
    std::vector<AnsiString> Captions() {
        std::vector<AnsiString> c;
        for (int i = 0; i < Panel->Items()->Count(); ++i)
            c.push_back(Panel->Items()->Item(i)->Caption());
        return c;
    }

    TSelectPanel* Panel = nullptr;
    bool Accept = true;
    std::vector<std::string> Log;
    std::vector<TWinControl*> Targets;
    std::vector<TObject*> Senders;
};

TEST_F(SelectPanelTest, ChildrenAndPropertiesStartAsDesigned) {
    EXPECT_EQ(Panel->Style(), sp_Range);
    EXPECT_FALSE(Panel->UserChoiceBox()->Checked()) << "checked at creation only while designing";
    EXPECT_FALSE(Panel->UserChoice()) << "it mirrors the box";
    EXPECT_EQ(Panel->HintWord(), "区间选择");
    EXPECT_EQ(Panel->BeginWords()->Text(), "起\r\n起\r\n");
    EXPECT_EQ(Panel->FinalWords()->Text(), "止\r\n止\r\n");
    EXPECT_EQ(Panel->ChildHints()->Count(), 9);
    EXPECT_EQ(Panel->GlyphIndex(), 8);
    EXPECT_EQ(Panel->OtherWidth(), 200);
    EXPECT_EQ(Panel->OtherHeight(), 105);
    EXPECT_EQ(Panel->DateSign(), "/");
    EXPECT_TRUE(Panel->AutoChangeDateSite());
    EXPECT_TRUE(Panel->ColumnsAutoSize());
    EXPECT_FALSE(Panel->SortListBox());
    // The type is spelled out because pointers to different classes in bare braces have no common
    // type to deduce.
    for (TControl* child :
         std::initializer_list<TControl*>{Panel->BeginEdit(), Panel->ListView(), Panel->BeginButton(),
                                          Panel->ClearButton(), Panel->UserChoiceBox()})
        EXPECT_EQ(child->Owner(), Panel);
    EXPECT_EQ(Panel->BeginButton()->GlyphIndex(), 8);
    EXPECT_TRUE(Panel->BeginButton()->AutoAlign());
    EXPECT_FALSE(Panel->ListButton()->AutoAlign());
    EXPECT_EQ(Panel->DeleteButton()->GlyphIndex(), 47);
    EXPECT_EQ(Panel->ClearButton()->NumGlyphs(), 2);
    EXPECT_EQ(Panel->ListView()->ViewStyle(), vsReport);
    EXPECT_TRUE(Panel->ListView()->MultiSelect());
    EXPECT_EQ(Panel->ListView()->Cursor(), crHandPoint);
    EXPECT_EQ(Panel->BeginEdit()->Hint(), "区间选择-起始信息");
    EXPECT_EQ(Panel->ClearButton()->Hint(), "多选-删除己选信息");
    EXPECT_EQ(GetClass("TSelectPanel"), TSelectPanel::StaticClass());
    EXPECT_EQ(GetPropInfo(Panel, "Style")->PropType->Name, "TSelectStyle");
    EXPECT_EQ(GetEnumProp(Panel, "CheckDuplicate"), "cd_None");
    EXPECT_EQ(GetPropInfo(Panel, "BeginWords")->PropType->Name, "TStrings");
}

TEST_F(SelectPanelTest, TheHorizontalRangeLayout) {
    // Panel 353 x 45, 11-pixel font: the range panel at (2, 14) is 348 x 28; "起" is 11 wide.
    EXPECT_EQ(Panel->RangePanel()->BoundsRect(), ::Bounds(2, 14, 348, 28));
    // Range and list panel share one place, so the style decides which of the two is visible.
    EXPECT_TRUE(Panel->RangePanel()->Visible());
    EXPECT_FALSE(Panel->ListPanel()->Visible());
    EXPECT_FALSE(Panel->UserChoiceBox()->Visible());
    EXPECT_EQ(Panel->ListPanel()->BoundsRect(), Panel->RangePanel()->BoundsRect());
    // Across the row: the label ends at 2 + 11 = 13 and the edit runs from 14 to 149, the button
    // from 151 to 174. The second half starts at 176 with its label, then the edit from 189 to 324
    // and the button from 326 to 349.
    EXPECT_EQ(
        Bounds({Panel->BeginLabel(), Panel->BeginEdit(), Panel->BeginButton(), Panel->EndLabel(),
                Panel->EndEdit(), Panel->EndButton()}),
        (std::vector<TRect>{::Bounds(2, 2, 11, 11), ::Bounds(14, 2, 135, 24), ::Bounds(151, 2, 23, 23),
                            ::Bounds(176, 2, 11, 11), ::Bounds(189, 2, 135, 24), ::Bounds(326, 2, 23, 23)}));
    // Without a button each edit gains the button's 23 pixels and the gap of 2: 135 + 25 = 160.
    // The second label moves on to 178 accordingly.
    Panel->SetCanOpenWin(false);
    EXPECT_FALSE(Panel->BeginButton()->Visible());
    EXPECT_EQ(
        Bounds({Panel->BeginEdit(), Panel->EndLabel(), Panel->EndEdit()}),
        (std::vector<TRect>{::Bounds(14, 2, 160, 24), ::Bounds(178, 2, 11, 11), ::Bounds(191, 2, 160, 24)}));
}

TEST_F(SelectPanelTest, TheVerticalRangeLayoutTradesSizes) {
    Panel->BeginWords()->SetText("From\nDate from\n");
    // Turning trades the panel's size with OtherWidth and OtherHeight, so the 200 x 105 kept there
    // becomes the size and 353 x 45 is kept in its place. Turning back trades them again.
    Panel->SetUseVertical(true);
    EXPECT_EQ(Panel->BoundsRect(), ::Bounds(10, 10, 200, 105));
    EXPECT_EQ(Panel->OtherWidth(), 353);
    EXPECT_EQ(Panel->OtherHeight(), 45);
    // Range panel 195 x 88; gap (88 - 48) / 3 = 13; "Date from" is 54 wide.
    EXPECT_EQ(Panel->BeginLabel()->Caption(), "Date from");
    EXPECT_EQ(Panel->EndLabel()->Caption(), "止");
    // Comes to 112. Both edits start at 2 + 54 + 2 = 58, behind the wider of the two labels, so
    // they line up; the second row stands at 13 + 24 + 13 = 50.
    int width = 195 - 2 - 54 - 23 - 4;
    EXPECT_EQ(Bounds({Panel->BeginLabel(), Panel->BeginEdit(), Panel->BeginButton(), Panel->EndLabel(),
                      Panel->EndEdit(), Panel->EndButton()}),
              (std::vector<TRect>{::Bounds(2, 13, 54, 11), ::Bounds(58, 13, width, 24),
                                  ::Bounds(58 + width + 1, 13, 23, 23), ::Bounds(2, 50, 11, 11),
                                  ::Bounds(58, 50, width, 24), ::Bounds(58 + width + 1, 50, 23, 23)}));
    Panel->SetUseVertical(false);
    EXPECT_EQ(Panel->BoundsRect(), ::Bounds(10, 10, 353, 45));
    // The first word serves the horizontal layout and the second the vertical one.
    EXPECT_EQ(Panel->BeginLabel()->Caption(), "From");
}

TEST_F(SelectPanelTest, TheListLayout) {
    Panel->SetStyle(sp_Discrete);
    // Leaving the horizontal range trades the sizes just as turning it does.
    EXPECT_EQ(Panel->BoundsRect(), ::Bounds(10, 10, 200, 105));
    EXPECT_TRUE(Panel->ListPanel()->Visible());
    EXPECT_FALSE(Panel->RangePanel()->Visible());
    EXPECT_EQ(Panel->ListPanel()->BoundsRect(), ::Bounds(2, 14, 195, 88));
    // The list leaves 26 of the 195 pixels free for the buttons, which stand 23 high without gaps,
    // at 0, 23 and 46.
    EXPECT_EQ(Bounds({Panel->ListView(), Panel->ListButton(), Panel->DeleteButton(), Panel->ClearButton()}),
              (std::vector<TRect>{::Bounds(0, 0, 169, 88), ::Bounds(171, 0, 23, 23),
                                  ::Bounds(171, 23, 23, 23), ::Bounds(171, 46, 23, 23)}));
    Panel->SetUseVertical(true);
    EXPECT_FALSE(Panel->UseVertical()) << "only a range can stand vertically";
    EXPECT_EQ(Panel->Width(), 200);
}

TEST_F(SelectPanelTest, TheUserChoiceLayoutShowsTheBoxAndBothParts) {
    Panel->SetStyle(sp_Discrete);
    Panel->SetStyle(sp_UserChoice);
    EXPECT_EQ(Panel->BoundsRect(), ::Bounds(10, 10, 200, 105)) << "no exchange between the two other styles";
    EXPECT_TRUE(Panel->UserChoiceBox()->Visible());
    EXPECT_EQ(Panel->UserChoiceBox()->BoundsRect(), ::Bounds(16, 12, 44 + 24, 13));
    EXPECT_FALSE(Panel->RangePanel()->Visible()) << "the box starts unchecked";
    EXPECT_TRUE(Panel->ListPanel()->Visible());
    // The panels begin under the check box, at 12 + 13 = 25, and end 2 pixels inside the right and
    // lower edges: 2 + 196 = 198 and 25 + 78 = 103.
    EXPECT_EQ(Panel->RangePanel()->BoundsRect(), ::Bounds(2, 25, 196, 78));
    EXPECT_EQ(Panel->ListPanel()->BoundsRect(), ::Bounds(2, 25, 196, 78));
    // Range mode stacks its two rows here as in the vertical layout. The gap is (78 - 48) / 3 =
    // 10, so the second row stands at 10 + 24 + 10 = 44, and the edits are 196 - 2 - 11 - 23 - 4 =
    // 156 wide.
    EXPECT_EQ(Panel->BeginLabel()->BoundsRect(), ::Bounds(2, 10, 11, 11));
    EXPECT_EQ(Panel->BeginEdit()->BoundsRect(), ::Bounds(15, 10, 156, 24));
    EXPECT_EQ(Panel->EndLabel()->BoundsRect(), ::Bounds(2, 44, 11, 11));
    EXPECT_EQ(Panel->EndEdit()->BoundsRect(), ::Bounds(15, 44, 156, 24));
    EXPECT_EQ(Panel->ListView()->BoundsRect(), ::Bounds(0, 0, 170, 78));
}

TEST_F(SelectPanelTest, StyleChangesAskFirstAndReportBeforeTheyAreStored) {
    Panel->SetOnStyleChanging(TStyleChangingEvent::Bind<&SelectPanelTest::StyleChanging>(this));
    Panel->SetOnStyleChange(TStyleChangeEvent::Bind<&SelectPanelTest::StyleChange>(this));
    Accept = false;
    Panel->SetStyle(sp_Discrete);
    EXPECT_EQ(Panel->Style(), sp_Range);
    // A refused change must also leave the size alone, not just the style.
    EXPECT_EQ(Panel->Width(), 353);
    Accept = true;
    Panel->SetStyle(sp_Discrete);
    EXPECT_EQ(Panel->Style(), sp_Discrete);
    // The first "changing" belongs to the refused attempt, which no "change" follows. The accepted
    // one logs both.
    EXPECT_EQ(Log, (std::vector<std::string>{"changing 0>1", "changing 0>1", "change 0>1 at 0"}));
}

TEST_F(SelectPanelTest, TheUserChoiceBoxSwitchesBetweenRangeAndList) {
    Panel->SetOnTypeClick(TNotifyEvent::Bind<&SelectPanelTest::TypeClick>(this));
    // Called while the style is still sp_Range, so it must neither switch anything nor report.
    Panel->SetUserChoice(false);
    EXPECT_TRUE(Log.empty()) << "no effect outside sp_UserChoice";
    Panel->SetStyle(sp_UserChoice);
    Form->Show();
    UserInput::Click(Panel->UserChoiceBox());
    EXPECT_TRUE(Panel->UserChoice());
    EXPECT_TRUE(Panel->IsRangeMode());
    EXPECT_TRUE(Panel->RangePanel()->Visible());
    EXPECT_FALSE(Panel->ListPanel()->Visible());
    // Setting the property has the same effect as a click, event included, which accounts for the
    // second "type" in the log.
    Panel->SetUserChoice(false);
    EXPECT_FALSE(Panel->UserChoiceBox()->Checked());
    EXPECT_FALSE(Panel->IsRangeMode());
    EXPECT_TRUE(Panel->ListPanel()->Visible());
    EXPECT_EQ(Log, (std::vector<std::string>{"type", "type"}));
}

TEST_F(SelectPanelTest, WordListsKeepTwoEntries) {
    // Entries past the second are cut off, and the label follows the list at once without the list
    // being assigned anew.
    Panel->BeginWords()->SetText("a\nb\nc\nd\n");
    EXPECT_EQ(Panel->BeginWords()->Count(), 2);
    EXPECT_EQ(Panel->BeginLabel()->Caption(), "a");
    Panel->FinalWords()->SetText("only\n");
    EXPECT_EQ(Panel->EndLabel()->Caption(), "only");
    // The first hint belongs to the check box, the second to the begin edit and the third to the
    // end edit. With two given, the end edit keeps the hint it had.
    Panel->ChildHints()->SetText("box\nfirst\n");
    EXPECT_EQ(Panel->BeginEdit()->Hint(), "first");
    EXPECT_EQ(Panel->EndEdit()->Hint(), "区间选择-截止信息") << "hints beyond the list stay";
}

TEST_F(SelectPanelTest, ABadGlyphLeavesTheLookupButtonsOnPictureZero) {
    Panel->SetGlyphIndex(81);
    EXPECT_EQ(Panel->GlyphIndex(), 81);
    EXPECT_EQ(Panel->ListButton()->GlyphIndex(), 81);
    // 81 is the highest picture installed, so 500 cannot be loaded. The property keeps its last
    // good number while the three lookup buttons fall back to 0 with an empty glyph; the two
    // therefore differ from here on.
    Panel->SetGlyphIndex(500);
    EXPECT_EQ(Panel->GlyphIndex(), 81);
    for (TF2Button* b : {Panel->BeginButton(), Panel->EndButton(), Panel->ListButton()}) {
        EXPECT_EQ(b->GlyphIndex(), 0);
        EXPECT_TRUE(b->Glyph()->Empty());
    }
}

// One pair of bounds as typed, with the settings that decide how they compare, and the texts
// expected in the edits after the check. Where no swap or rewriting is due, the new texts repeat
// the old ones.
struct TExitCase {
    TValueType Type;
    TDateType Date;
    // With false, dates stay as typed: the last case keeps "2004/12/31" in front of "2004/01/01".
    bool AutoChange;
    const char* Begin;
    const char* End;
    const char* NewBegin;
    const char* NewEnd;
};

class SelectPanelExitTest : public SelectPanelTest, public testing::WithParamInterface<TExitCase> {};

TEST_P(SelectPanelExitTest, LeavingThePanelPutsTheBoundsInOrder) {
    const TExitCase& c = GetParam();
    Panel->SetValueType(c.Type);
    Panel->SetDateType(c.Date);
    Panel->SetAutoChangeDateSite(c.AutoChange);
    Panel->BeginEdit()->SetText(c.Begin);
    Panel->EndEdit()->SetText(c.End);
    // Runs the check directly, so that these cases need neither a shown form nor a change of
    // focus.
    Panel->CheckBounds();
    EXPECT_EQ(Panel->BeginEdit()->Text(), c.NewBegin) << c.Begin << " " << c.End;
    EXPECT_EQ(Panel->EndEdit()->Text(), c.NewEnd) << c.Begin << " " << c.End;
}

// The type decides the comparison: as numbers "12" and "9" change places, as text "B" goes before
// "a" and a blank end leaves "Z" where it is. Text that is no number or date ranks lowest, so "5"
// and "abc" swap while "abc" and "5" stay. Floats may be rewritten without a swap, "10" beside
// "2.5" becoming "10.0", yet "1e3", which is 1000, moves unchanged. A string swap also trims: " b
// " and " a" end as "a" and "b". vt_OtherMask compares nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, SelectPanelExitTest,
    testing::Values(
        TExitCase{vt_String, dt_NoneCare, true, "Z", "A", "A", "Z"},
        TExitCase{vt_String, dt_NoneCare, true, " b ", " a", "a", "b"},
        TExitCase{vt_String, dt_NoneCare, true, "a", "b", "a", "b"},
        TExitCase{vt_String, dt_NoneCare, true, "a", "B", "B", "a"},
        TExitCase{vt_String, dt_NoneCare, true, "Z", "", "Z", ""},
        TExitCase{vt_Number, dt_NoneCare, true, "12", "9", "9", "12"},
        TExitCase{vt_Number, dt_NoneCare, true, "abc", "5", "abc", "5"},
        TExitCase{vt_Number, dt_NoneCare, true, "5", "abc", "abc", "5"},
        TExitCase{vt_Float, dt_NoneCare, true, "10.50", "2.25", "2.25", "10.50"},
        TExitCase{vt_Float, dt_NoneCare, true, "2.5", "10", "2.5", "10.0"},
        TExitCase{vt_Float, dt_NoneCare, true, "1e3", "2.5", "2.5", "1e3"},
        TExitCase{vt_Time, dt_NoneCare, true, "23:00", "08:00", "08:00", "23:00"},
        TExitCase{vt_OtherMask, dt_NoneCare, true, "Z", "A", "Z", "A"},
        TExitCase{vt_Date, dt_YYYYMMDD, true, "2004/12/31", "2004/01/01", "2004/01/01", "2004/12/31"},
        TExitCase{vt_Date, dt_YYMMDD, true, "93/05/01", "92/01", "92/01", "93/05/01"},
        TExitCase{vt_Date, dt_YYYYMMDD, true, "2004/01/01", "2004/12/31", "2004/01/01", "2004/12/31"},
        TExitCase{vt_Date, dt_YYYYMMDD, true, "garbage", "2004/01/01", "garbage", "2004/01/01"},
        TExitCase{vt_Date, dt_YYYYMMDD, true, "2004/01/01", "garbage", "garbage", "2004/01/01"},
        TExitCase{vt_Date, dt_NoneCare, true, "b", "a", "a", "b"},
        TExitCase{vt_Date, dt_YYYYMMDD, false, "2004/12/31", "2004/01/01", "2004/12/31", "2004/01/01"}));

TEST_F(SelectPanelTest, ABlankBoundOrTheDiscardTextLeavesTheOrderAlone) {
    // With "!" the bounds are compared as they stand, without it after trimming; either way a
    // bound showing only the mask's literals is blank.
    struct {
        const char* Mask;
        TDateType Order;
        const char* Date;
    } masks[] = {
        {"!9999/99/99;1;_", dt_YYYYMMDD, "2004/12/31"},
        {"9999/99/99;1; ", dt_YYYYMMDD, "2004/12/31"},
        {"99/99/9999;1; ", dt_MMDDYYYY, "12/31/2004"},
    };
    for (const auto& m : masks) {
        Panel->SetEditMask(m.Mask);
        Panel->SetDateType(m.Order);
        ASSERT_EQ(Trim(Panel->BlankText()), "/  /") << m.Mask;
        // For each of these types an empty end taken as a value would rank below the date and swap
        // the two, so the unchanged order shows that it was recognised as blank.
        for (TValueType type : {vt_String, vt_Time, vt_Date}) {
            Panel->SetValueType(type);
            Panel->BeginEdit()->SetText(m.Date);
            Panel->EndEdit()->SetText("");
            Panel->CheckBounds();
            EXPECT_EQ(Panel->BeginEdit()->Text(), m.Date) << m.Mask << " " << type;
            // Under a mask the edit does not give back "" but the mask's literals with blanks
            // between, which is the text the check has to recognise.
            EXPECT_EQ(Panel->EndEdit()->Text(), Panel->BlankText()) << m.Mask << " " << type;
        }
    }
    // The mask has to go first, as it would not take "Z" or the discard text.
    Panel->SetEditMask("");
    Panel->SetValueType(vt_String);
    Panel->SetUseDiscard(true);
    Panel->SetDiscard("*");
    Panel->BeginEdit()->SetText("Z");
    // The spaces around the star do not keep it from matching the discard text. Compared as a
    // string, "*" would come before "Z" and the two would swap.
    Panel->EndEdit()->SetText(" * ");
    Panel->CheckBounds();
    EXPECT_EQ(Panel->BeginEdit()->Text(), "Z");
}

TEST_F(SelectPanelTest, SettingTheMaskKeepsTheTextAndFiresNoChange) {
    int changes = 0;
    struct TCounter {
        int* Count;
        void Changed(TObject*) { ++*Count; }
    } counter{&changes};
    Panel->BeginEdit()->SetOnChange(TNotifyEvent::Bind<&TCounter::Changed>(&counter));
    Panel->BeginEdit()->SetText("2004/05/06");
    // Setting the text just above counts as a change; from here on the counter sees the mask
    // alone.
    changes = 0;
    Panel->SetEditMask("!9999/99/99;1;_");
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(Panel->BeginEdit()->Text(), "2004/05/06");
    EXPECT_EQ(Panel->EndEdit()->EditMask(), "!9999/99/99;1;_");
    EXPECT_EQ(Panel->EditMask(), "!9999/99/99;1;_");
}

TEST_F(SelectPanelTest, TheFocusLeavingThePanelRunsTheCheckThenOnExit) {
    auto* other = Make<TEdit>();
    // Moved below the panel, which ends at 10 + 45 = 55, so the two do not overlap.
    other->SetTop(200);
    Panel->SetOnExit(TNotifyEvent::Bind<&SelectPanelTest::PanelExit>(this));
    Form->Show();
    Panel->BeginEdit()->SetFocus();
    Panel->BeginEdit()->SetText("Z");
    Panel->EndEdit()->SetFocus();
    EXPECT_TRUE(Log.empty()) << "moving inside the panel is no exit";
    Panel->EndEdit()->SetText("A");
    other->SetFocus();
    // The edits held "Z" and "A" when the focus left, so "A-Z" shows that the swap came before the
    // handler.
    EXPECT_EQ(Log, std::vector<std::string>{"exit A-Z"});
}

TEST_F(SelectPanelTest, AddRowPadsRowsAndAppendsDataColumns) {
    // An empty row is refused and leaves nothing behind, as the count of rows and columns below
    // confirms.
    EXPECT_FALSE(Panel->AddRow({}));
    // The widest row sets the number of columns. "b" brings it to three, so "a", already in the
    // list, is padded afterwards and "c" as it comes; each row then has its caption and 2
    // sub-items.
    Rows({{"a"}, {"b", "1", "2"}, {"c", "3"}});
    ASSERT_EQ(Panel->Columns()->Count(), 3);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(Panel->Columns()->Items(k)->Caption(), "Data" + std::to_string(k + 1));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Panel->Items()->Item(i)->SubItems()->Count(), 2) << i;
    EXPECT_EQ(Panel->Items()->Item(2)->SubItems()->Strings(0), "3");
    EXPECT_EQ(Panel->Items()->Item(2)->SubItems()->Strings(1), "");
    EXPECT_EQ(Captions(), (std::vector<AnsiString>{"a", "b", "c"})) << "unsorted: in the order added";
}

TEST_F(SelectPanelTest, ColumnsAreSizedByTheLongestText) {
    // "W" is 6 pixels wide in the list's font.
    TStringList captions;
    captions.SetText("Code\nName\n");
    Panel->SetColumnCaptions(&captions);
    // With no rows yet the title counts: the 4 letters of "Code" give 24 pixels.
    EXPECT_EQ(Panel->Columns()->Items(0)->Width(), 6 * 4);
    Rows({{"A01", "Long name here"}, {"A0002", "x"}});
    // The 5 characters of "A0002" are now the longest in the first column, and the 14 of "Long
    // name here" in the second.
    EXPECT_EQ(Panel->Columns()->Items(0)->Width(), 6 * 5);
    EXPECT_EQ(Panel->Columns()->Items(1)->Width(), 6 * 14);
    EXPECT_EQ(Panel->ColumnCaptions()->Text(), "Code\r\nName\r\n");
    Panel->SetColumnsAutoSize(false);
    Rows({{"A000000003", "x"}});
    // With automatic sizing off the 10 characters just added do not widen the column;
    // AutoSizeColumns() below still does so when called.
    EXPECT_EQ(Panel->Columns()->Items(0)->Width(), 6 * 5);
    Panel->AutoSizeColumns();
    EXPECT_EQ(Panel->Columns()->Items(0)->Width(), 6 * 10);
}

TEST_F(SelectPanelTest, DuplicatesGoByCaptionAsTheModeSays) {
    // Sorted without regard to case, so with cd_CheckCase equal captions need not be neighbours.
    struct {
        TCheckDuplicate Mode;
        std::vector<AnsiString> Left;
    } cases[] = {
        {cd_CaseInsensitive, {"ABC", "b"}},
        {cd_CheckCase, {"ABC", "abc", "ABC", "b"}},
        {cd_None, {"ABC", "b", "abc", "ABC"}},
    };
    Panel->SetStyle(sp_Discrete);
    for (const auto& c : cases) {
        // Emptied first, so that changing the settings has no old rows to work on. Sorting is then
        // switched off because the mode before may have switched it on, and the cd_None case
        // expects the order of arrival.
        Panel->ClearRows();
        Panel->SetSortListBox(false);
        Panel->SetCheckDuplicate(c.Mode);
        // Looking for duplicates turns sorting on, since it relies on equal captions standing next
        // to each other.
        EXPECT_EQ(Panel->SortListBox(), c.Mode != cd_None);
        Rows({{"ABC"}, {"b"}, {"abc"}, {"ABC"}});
        // Sorted, the list reads "ABC", "abc", "ABC", "b". Ignoring case the first of the three
        // stays; minding case no two neighbours are equal, so all four remain.
        EXPECT_EQ(Captions(), c.Left) << c.Mode;
    }
    Panel->ClearRows();
    Panel->SetCheckDuplicate(cd_CheckCase);
    Rows({{"x", "first"}, {"x", "first"}});
    EXPECT_EQ(Captions(), std::vector<AnsiString>{"x"});
}

TEST_F(SelectPanelTest, SettingCheckDuplicateOutsideRangeModeDropsThemAtOnce) {
    Rows({{"x"}, {"y"}, {"x"}});
    Panel->SetCheckDuplicate(cd_CheckCase);
    // The mode has turned sorting on, hence the two "x" side by side, but neither is removed yet.
    EXPECT_EQ(Captions(), (std::vector<AnsiString>{"x", "x", "y"})) << "in range mode they wait";
    // Back to cd_None before the style changes, so that the removal seen at the end comes from
    // setting the mode outside range mode and not from the new style.
    Panel->SetCheckDuplicate(cd_None);
    Panel->SetStyle(sp_Discrete);
    Panel->SetCheckDuplicate(cd_CheckCase);
    EXPECT_EQ(Captions(), (std::vector<AnsiString>{"x", "y"}));
}

TEST_F(SelectPanelTest, ColumnClicksSortAndReverse) {
    Rows({{"b", "2", "x"}, {"A", "3", "y"}, {"c", "1", "x"}, {"a", "3", "x"}});
    TLyxListView* list = Panel->ListView();
    list->SortByColumn(0); // already the sort column: the order turns round
    EXPECT_FALSE(list->SortAscending());
    EXPECT_EQ(Captions(), (std::vector<AnsiString>{"c", "b", "A", "a"}))
        << "A and a tie and keep their order";
    list->SortByColumn(0);
    EXPECT_EQ(Captions(), (std::vector<AnsiString>{"A", "a", "b", "c"}));
    // Column 1 holds 1 for "c", 2 for "b" and 3 for both "A" and "a". Those two also tie in column
    // 0 and so keep the order they had.
    list->SortByColumn(1);
    EXPECT_TRUE(list->SortAscending());
    EXPECT_EQ(Captions(), (std::vector<AnsiString>{"c", "b", "A", "a"}))
        << "3 and 3 tie; then column 0, then 1";
    list->SortByColumn(2);
    // "A" has "y" in column 2 and goes last; the three rows with "x" are ordered by column 0.
    EXPECT_EQ(Captions(), (std::vector<AnsiString>{"a", "b", "c", "A"}));
    list->UserColumnClick(2);
    EXPECT_FALSE(list->SortAscending());
    // The direction holds for the columns that break ties as well: after "A" with its "y", the "x"
    // rows run "c", "b", "a".
    EXPECT_EQ(Captions(), (std::vector<AnsiString>{"A", "c", "b", "a"}));
}

// A GB interface sorts by pinyin, not by the GBK bytes (亍 is among GBK's later characters).
TEST_F(SelectPanelTest, ChineseRowsSortByPinyin) {
    Panel->SetSortListBox(true);
    Rows({{"再"}, {"亍"}, {"Zoo"}, {"啊"}, {"apple"}});
    // By sound the three are a, chu and zai, which puts 亍 in the middle; by its bytes it would
    // come last of them. "apple" stands before "Zoo" because case does not lead the order.
    EXPECT_EQ(Captions(), (std::vector<AnsiString>{"啊", "亍", "再", "apple", "Zoo"})) << "Chinese first";
}

TEST_F(SelectPanelTest, ASortedListKeepsNewRowsInPlace) {
    Panel->SetSortListBox(true);
    Rows({{"m"}, {"c"}, {"x"}, {"C", "2"}});
    // "c" and "C" tie in the first column. The second is padded to an empty text for "c", which
    // comes before "2".
    EXPECT_EQ(Captions(), (std::vector<AnsiString>{"c", "C", "m", "x"}));
}

TEST_F(SelectPanelTest, ManyRowsAtOnceEndAsRowsOneByOne) {
    std::vector<TRowValues> rows;
    // 101 is prime, so the captions run through 101 different numbers before repeating, and 300
    // rows give each of them two or three times. The running number in the second column decides
    // which duplicate sorts first and stays; every seventh row has a long third text, so widths
    // change as rows go.
    for (int i = 0; i < 300; ++i)
        rows.push_back(
            {"K" + std::to_string((i * 37) % 101), std::to_string(i), i % 7 ? "" : "long extra text"});
    rows.push_back({"last"});
    auto* single = Make<TSelectPanel>();
    for (TSelectPanel* p : {Panel, single}) {
        p->SetStyle(sp_Discrete);
        // Also turns sorting on, and with the style already sp_Discrete duplicates go as rows
        // arrive.
        p->SetCheckDuplicate(cd_CaseInsensitive);
    }
    ASSERT_TRUE(Panel->AddRows(rows));
    for (const TRowValues& row : rows)
        ASSERT_TRUE(single->AddRow(row));
    // The 101 captions and "last".
    ASSERT_EQ(Panel->Items()->Count(), 102);
    ASSERT_EQ(single->Items()->Count(), 102);
    for (int i = 0; i < 102; ++i) {
        EXPECT_EQ(Panel->Items()->Item(i)->Caption(), single->Items()->Item(i)->Caption()) << i;
        EXPECT_EQ(Panel->Items()->Item(i)->SubItems()->Text(), single->Items()->Item(i)->SubItems()->Text())
            << i;
    }
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(Panel->Columns()->Items(k)->Width(), single->Columns()->Items(k)->Width());
}

TEST_F(SelectPanelTest, RowsAddedElsewhereArePaddedAndCheckedOnTheNextAddRow) {
    Panel->SetStyle(sp_Discrete);
    Panel->SetCheckDuplicate(cd_CheckCase);
    Rows({{"a", "1"}, {"b", "2"}, {"c", "3"}});
    // Changing an item directly triggers no check; the two equal captions stay until the next
    // AddRow.
    Panel->Items()->Item(1)->SetCaption("a"); // now two equal neighbours
    TListItem* bare = Panel->Items()->Add();
    bare->SetCaption("z");
    Rows({{"m", "4"}});
    // The one call removed the second "a", put "m" in its place in the order and kept "z" behind
    // it.
    EXPECT_EQ(Captions(), (std::vector<AnsiString>{"a", "c", "m", "z"}));
    // This is "z", added without sub-items and now padded to the two columns of the list.
    EXPECT_EQ(Panel->Items()->Item(3)->SubItems()->Count(), 1);
}

TEST_F(SelectPanelTest, TheDeleteAndClearButtons) {
    Panel->SetStyle(sp_Discrete);
    Panel->SetOnDeleteClick(TDeleteClickEvent::Bind<&SelectPanelTest::DeleteClick>(this));
    Panel->SetOnClearClick(TNotifyEvent::Bind<&SelectPanelTest::ClearClick>(this));
    Rows({{"a"}, {"b"}, {"c"}});
    Panel->Items()->Item(0)->SetSelected(true);
    Panel->Items()->Item(2)->SetSelected(true);
    Form->Show();
    // With the answer no the selected rows stay, and they stay selected, so the second click needs
    // no new selection.
    Accept = false;
    UserInput::Click(Panel->DeleteButton());
    EXPECT_EQ(Panel->Items()->Count(), 3);
    Accept = true;
    UserInput::Click(Panel->DeleteButton());
    // Both selected rows go in one click, although removing the first shifts the index of the
    // other.
    EXPECT_EQ(Captions(), std::vector<AnsiString>{"b"});
    UserInput::Click(Panel->ClearButton());
    EXPECT_EQ(Panel->Items()->Count(), 0);
    EXPECT_TRUE(Panel->ListView()->Focused());
    // The refused click is logged too, and "clear 0" shows that the rows were gone before the
    // event.
    EXPECT_EQ(Log, (std::vector<std::string>{"delete", "delete", "clear 0"}));
}

TEST_F(SelectPanelTest, LookupButtonsAskTheOwningFormForTheirTarget) {
    Panel->SetOnOpenWinClick(TOpenWinClickEvent::Bind<&SelectPanelTest::OpenWin>(this));
    Form->Show();
    UserInput::Click(Panel->EndButton());
    UserInput::Click(Panel->BeginButton());
    Panel->SetStyle(sp_Discrete);
    UserInput::Click(Panel->ListButton());
    // Each button stands for its target: the form is given the edit or the list, not the button.
    std::vector<TObject*> expected{Panel->EndEdit(), Panel->BeginEdit(), Panel->ListView()};
    EXPECT_EQ(Form->Lookups, expected);
    EXPECT_EQ(Targets, (std::vector<TWinControl*>{Panel->EndEdit(), Panel->BeginEdit(), Panel->ListView()}));
    EXPECT_EQ(Log, (std::vector<std::string>{"open", "open", "open"}));
}

TEST_F(SelectPanelTest, FocusGoesToTheListOutsideRangeModeAndEnablingReachesEveryChild) {
    Form->Show();
    Panel->SetFocus();
    // In range mode the list is hidden and must not be handed the panel's focus.
    EXPECT_FALSE(Panel->ListView()->Focused());
    Panel->SetStyle(sp_Discrete);
    Panel->SetFocus();
    EXPECT_TRUE(Panel->ListView()->Focused());
    Panel->SetEnabled(false);
    // Includes children nested in the inner panels and ones the present style hides, so that a
    // later change of style shows none still enabled.
    for (TControl* c : std::initializer_list<TControl*>{
             Panel->RangePanel(), Panel->BeginEdit(), Panel->BeginLabel(), Panel->EndButton(),
             Panel->ListView(), Panel->ClearButton(), Panel->UserChoiceBox()})
        EXPECT_FALSE(c->Enabled());
    Panel->SetEnabled(true);
    EXPECT_TRUE(Panel->ListView()->Enabled());
    EXPECT_TRUE(Panel->DeleteButton()->Enabled());
}

TEST_F(SelectPanelTest, ChildEventsReachThePanelsHandlers) {
    Panel->SetOnMouseDown(TMouseEvent::Bind<&SelectPanelTest::MouseDown>(this));
    Panel->SetOnKeyDown(TKeyEvent::Bind<&SelectPanelTest::KeyDown>(this));
    Panel->SetOnItemSelect(TItemSelectEvent::Bind<&SelectPanelTest::ItemSelect>(this));
    Form->Show();
    // The begin label at (2, 2) of the range panel at (2, 14): its point (1, 1) is (5, 17) in the panel.
    TWidgetInput::MouseDown(Panel->BeginLabel(), mbLeft, {ssLeft}, 1, 1);
    // The edit reports the point in its own coordinates under its own name, hence "other 3,4",
    // whereas the label and the button beside it report as the panel.
    TWidgetInput::MouseDown(Panel->BeginEdit(), mbLeft, {ssLeft}, 3, 4);
    // The end button at (326, 2) of the range panel: its point (1, 1) is (329, 17) in the panel.
    TWidgetInput::MouseDown(Panel->EndButton(), mbLeft, {ssLeft}, 1, 1);
    Panel->BeginEdit()->SetFocus();
    UserInput::PressKey(VK_F2);
    // The handler is the panel's, but the sender stays the edit that had the key.
    EXPECT_EQ(Senders, std::vector<TObject*>{Panel->BeginEdit()});
    Panel->SetStyle(sp_Discrete);
    Rows({{"a"}, {"b"}});
    TWidgetInput::MouseDown(Panel->ListView(), mbLeft, {ssLeft}, 7, 8);
    EXPECT_TRUE(Panel->ListView()->Focused()) << "a press focuses the list";
    // Selecting in code raises the event as well; "b" is at index 1 because the list is unsorted.
    Panel->Items()->Item(1)->SetSelected(true);
    EXPECT_EQ(Log, (std::vector<std::string>{"panel 5,17", "other 3,4", "panel 329,17", "list 7,8",
                                             "select b 1 on"}));
}

} // namespace
