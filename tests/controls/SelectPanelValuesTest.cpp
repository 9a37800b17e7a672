/*
 * Tests how a select panel turns its two bound edits and its row list into saved text and a
 * condition array, and how it takes saved text and lookup answers back in. In saved text the style
 * name comes first, \3 separates fields, \1 separates the cells of a row and \4 ends a row. The
 * tests build panels through one fixture helper and compare list content through another that
 * flattens it into vectors of strings. Most cases fill a panel, save or convert it, and check the
 * result either as literal text or after loading it into a second panel.
 */
#include "controls/SelectPanel.h"

#include "tests/FormTest.h"

namespace {

class SelectPanelValuesTest : public TControlsTest {
protected:
    TSelectPanel* NewPanel(TSelectStyle style) {
        auto* panel = Make<TSelectPanel>();
        panel->SetStyle(style);
        return panel;
    }
    // Flattens the list so that a whole panel compares with one literal: the caption is cell 0 and
    // the subitems follow. Each row keeps its own length, so padding shows: {"B", ""} and {"B"}
    // are different results.
    static std::vector<TRowValues> RowsOf(TSelectPanel* panel) {
        std::vector<TRowValues> rows;
        for (int i = 0; i < panel->Items()->Count(); ++i) {
            TListItem* item = panel->Items()->Item(i);
            TRowValues row{item->Caption()};
            for (int s = 0; s < item->SubItems()->Count(); ++s)
                row.push_back(item->SubItems()->Strings(s));
            rows.push_back(row);
        }
        return rows;
    }
};

TEST_F(SelectPanelValuesTest, AListPanelSavesItsPaddedRowsAndLoadsThemBack) {
    TSelectPanel* panel = NewPanel(sp_Discrete);
    panel->AddRow({"A", "x"});
    panel->AddRow({"B"});
    // The widest row sets the column count. B has one cell against two for A, so it is saved as B,
    // \1, an empty cell and \4.
    EXPECT_EQ(panel->SavedValue(), "sp_Discrete\3A\1x\4B\1\4");
    TSelectPanel* other = NewPanel(sp_Discrete);
    // This row must be gone after the load, which shows that loading replaces the list and does
    // not append to it.
    other->AddRow({"old"});
    EXPECT_TRUE(other->LoadSavedValue(panel->SavedValue()));
    EXPECT_EQ(RowsOf(other), (std::vector<TRowValues>{{"A", "x"}, {"B", ""}}));
    // A style name with no rows after it is a valid value: the load succeeds and clears the list.
    EXPECT_TRUE(other->LoadSavedValue("sp_Discrete\3"));
    EXPECT_EQ(other->Items()->Count(), 0);
}

TEST_F(SelectPanelValuesTest, EachStyleHasItsSavedForm) {
    TSelectPanel* range = NewPanel(sp_Range);
    range->BeginEdit()->SetText("A01");
    range->EndEdit()->SetText("Z99");
    EXPECT_EQ(range->SavedValue(), "sp_Range\3A01\3Z99");

    TSelectPanel* choice = NewPanel(sp_UserChoice);
    choice->SetUserChoice(true);
    choice->BeginEdit()->SetText("b");
    choice->EndEdit()->SetText("e");
    EXPECT_EQ(choice->SavedValue(), "sp_UserChoice\3True\3b\3e");
    // Switching to list entry changes which half is saved. The bounds b and e were typed earlier,
    // yet only False and the rows reach the text.
    choice->SetUserChoice(false);
    choice->AddRow({"r1", "s"});
    EXPECT_EQ(choice->SavedValue(), "sp_UserChoice\3False\3r1\1s\4");
    EXPECT_EQ(NewPanel(sp_Discrete)->SavedValue(), "sp_Discrete\3");
}

TEST_F(SelectPanelValuesTest, AUserChoicePanelComesBackInTheEntryItWasSavedIn) {
    // A fresh panel shows the list; then the range is chosen.
    for (bool range : {false, true}) {
        TSelectPanel* panel = NewPanel(sp_UserChoice);
        if (range) panel->SetUserChoice(true);
        EXPECT_EQ(panel->IsRangeMode(), range);
        // Both the list and the bounds are filled in either mode, so the saved text proves that
        // only the active entry is written.
        panel->AddRow({"A", "x"});
        panel->BeginEdit()->SetText("from");
        panel->EndEdit()->SetText("to");
        AnsiString saved = panel->SavedValue();
        EXPECT_EQ(saved, range ? "sp_UserChoice\3True\3from\3to" : "sp_UserChoice\3False\3A\1x\4");
        TSelectPanel* other = NewPanel(sp_UserChoice);
        // The target starts in the opposite entry, because a fresh panel is already in list mode.
        // The load therefore has to switch it, and a load that ignored the stored flag would fail
        // here.
        if (!range) other->SetUserChoice(true);
        ASSERT_TRUE(other->LoadSavedValue(saved));
        EXPECT_EQ(other->IsRangeMode(), range) << saved;
        EXPECT_EQ(other->UserChoice(), range) << saved;
        if (range) {
            EXPECT_EQ(other->BeginEdit()->Text(), "from");
            EXPECT_EQ(other->EndEdit()->Text(), "to");
        } else {
            EXPECT_EQ(RowsOf(other), (std::vector<TRowValues>{{"A", "x"}}));
        }
        EXPECT_EQ(other->SavedValue(), saved);
    }
}

TEST_F(SelectPanelValuesTest, TheStoredStyleOnlySaysHowToReadTheRest) {
    TSelectPanel* choice = NewPanel(sp_UserChoice);
    choice->SetUserChoice(false);
    // The stored style picks the parser only. The bounds are filled from the range text, while the
    // panel keeps its own style and its current entry mode.
    EXPECT_TRUE(choice->LoadSavedValue("sp_Range\3a\3z"));
    EXPECT_EQ(choice->BeginEdit()->Text(), "a");
    EXPECT_EQ(choice->EndEdit()->Text(), "z");
    EXPECT_EQ(choice->Style(), sp_UserChoice);
    EXPECT_FALSE(choice->IsRangeMode()) << "still in list entry";

    EXPECT_TRUE(choice->LoadSavedValue("sp_UserChoice\3True\3from\3to"));
    EXPECT_TRUE(choice->UserChoice());
    EXPECT_TRUE(choice->IsRangeMode());
    EXPECT_EQ(choice->BeginEdit()->Text(), "from");
    EXPECT_TRUE(choice->LoadSavedValue("sp_UserChoice\3False\3r\1s\4"));
    EXPECT_FALSE(choice->IsRangeMode());
    EXPECT_EQ(RowsOf(choice), (std::vector<TRowValues>{{"r", "s"}}));
    EXPECT_TRUE(choice->LoadSavedValue("sp_UserChoice\3true\3low\3high")) << "a Boolean name in any case";
    EXPECT_EQ(choice->EndEdit()->Text(), "high");
    // A flag that is not a Boolean name reads as False, so the remainder is parsed as rows. The
    // result is {"q"} with a single cell: the two-column width of the earlier load does not carry
    // over.
    EXPECT_TRUE(choice->LoadSavedValue("sp_UserChoice\3maybe\3q\4"));
    EXPECT_FALSE(choice->UserChoice());
    EXPECT_EQ(RowsOf(choice), (std::vector<TRowValues>{{"q"}}));

    TSelectPanel* range = NewPanel(sp_Range);
    EXPECT_TRUE(range->LoadSavedValue("sp_UserChoice\3True\3from\3to"));
    EXPECT_EQ(range->Style(), sp_Range);
    EXPECT_EQ(range->EndEdit()->Text(), "to");
}

TEST_F(SelectPanelValuesTest, ALastRowWithoutItsRowEndIsStillARow) {
    for (TSelectStyle style : {sp_Discrete, sp_UserChoice}) {
        TSelectPanel* panel = NewPanel(style);
        // B lacks its closing \4 and still becomes a row, padded to the two columns set by A.
        AnsiString saved = style == sp_Discrete ? "sp_Discrete\3A\1x\4B" : "sp_UserChoice\3False\3A\1x\4B";
        EXPECT_TRUE(panel->LoadSavedValue(saved));
        EXPECT_EQ(RowsOf(panel), (std::vector<TRowValues>{{"A", "x"}, {"B", ""}})) << style;
    }
}

// A list is broken when one of its rows cannot be added; only the list style reports it.
TEST_F(SelectPanelValuesTest, ARowThatCannotBeAddedFailsTheListStyleOnly) {
    // Stands in for a list that rejects a row, by throwing from the change event once an item has
    // the caption B.
    struct TRefuser {
        void Change(TObject*, TListItem* item, TItemChange) {
            if (item->Caption() == "B") throw Exception("refused");
        }
    } refuser;
    struct {
        const char* Saved;
        const char* Error;
    } cases[] = {
        {"sp_Discrete\3A\4B\4C\4", "parse spSaveValue error"},
        {"sp_UserChoice\3False\3A\4B\4C\4", ""},
    };
    for (const auto& c : cases) {
        // The panel has the same style in both cases, so the differing outcome comes from the
        // style named in the saved text.
        TSelectPanel* panel = NewPanel(sp_UserChoice);
        panel->SetOnItemChange(TLVChangeEvent::Bind<&TRefuser::Change>(&refuser));
        AnsiString error;
        try {
            EXPECT_TRUE(panel->LoadSavedValue(c.Saved));
        } catch (const Exception& e) {
            error = e.Message();
        }
        EXPECT_EQ(error, c.Error) << c.Saved;
        std::vector<TRowValues> rows = RowsOf(panel);
        // Only a minimum is checked, so the test does not fix whether the refused row leaves an
        // item behind. Finding C last shows that loading goes on past the failure, even when an
        // error is raised at the end.
        ASSERT_GE(rows.size(), 2u) << "the other rows are kept";
        EXPECT_EQ(rows.front()[0], "A");
        EXPECT_EQ(rows.back()[0], "C");
        EXPECT_FALSE(panel->RebuildRows("B"));
    }
}

TEST_F(SelectPanelValuesTest, AnUnknownSavedValueIsIgnored) {
    TSelectPanel* panel = NewPanel(sp_Range);
    panel->BeginEdit()->SetText("kept");
    // The style name is matched with its case, unlike the Boolean flag, and must stand before the
    // first \3. A rejected value leaves the edits untouched.
    for (const char* saved : {"", "sp_range\3a\3b", "garbage", "\3sp_Range"}) {
        EXPECT_FALSE(panel->LoadSavedValue(saved)) << saved;
        EXPECT_EQ(panel->BeginEdit()->Text(), "kept");
    }
}

TEST_F(SelectPanelValuesTest, TheConditionValueOfARangeAndOfAList) {
    Variant conditions = VarArrayCreate({0, 3}, varVariant);
    TSelectPanel* range = NewPanel(sp_Range);
    range->BeginEdit()->SetText("A");
    range->EndEdit()->SetText("Z");
    range->ConditionValue(conditions, 2);
    const Variant& value = conditions[2];
    ASSERT_TRUE(value.IsArray());
    EXPECT_EQ(value.LowBound(), 0);
    EXPECT_EQ(value.HighBound(), 2);
    // Element 0 tells the two forms apart: \4 leads a range and \5 leads a list. The bounds or
    // rows start at index 1.
    EXPECT_EQ(value[0].AsString(), "\4");
    EXPECT_EQ(value[1].AsString(), "A");
    EXPECT_EQ(value[2].AsString(), "Z");

    TSelectPanel* list = NewPanel(sp_Discrete);
    list->AddRow({"A", "x"});
    list->AddRow({"B"});
    list->ConditionValue(conditions, 3);
    const Variant& rows = conditions[3];
    ASSERT_EQ(rows.HighBound(), 2);
    EXPECT_EQ(rows[0].AsString(), "\5");
    EXPECT_EQ(rows[1].HighBound(), 1);
    EXPECT_EQ(rows[1][0].AsString(), "A");
    EXPECT_EQ(rows[1][1].AsString(), "x");
    EXPECT_EQ(rows[2][1].AsString(), "");

    // Without rows the array holds just element 0, so its high bound is 0.
    NewPanel(sp_Discrete)->ConditionValue(conditions, 0);
    EXPECT_EQ(conditions[0].HighBound(), 0);
    // The outer array was created with bounds 0 to 3, so index 4 is the first one past its end.
    EXPECT_THROW(list->ConditionValue(conditions, 4), EVariantBadIndexError);
}

TEST_F(SelectPanelValuesTest, EmptyMeansABlankBoundOrNoRows) {
    TSelectPanel* range = NewPanel(sp_Range);
    range->SetEditMask("!9999/99/99;1;_");
    EXPECT_TRUE(range->IsEmpty());
    range->BeginEdit()->SetText("2004/01/01");
    // One blank bound is enough to make the range count as empty; here only the end is still
    // blank.
    EXPECT_TRUE(range->IsEmpty()) << "one bound is enough";
    range->EndEdit()->SetText("2004/12/31");
    EXPECT_FALSE(range->IsEmpty());

    TSelectPanel* list = NewPanel(sp_Discrete);
    EXPECT_TRUE(list->IsEmpty());
    list->AddRow({"A"});
    EXPECT_FALSE(list->IsEmpty());
}

TEST_F(SelectPanelValuesTest, LookupRowsGoIntoTheList) {
    // Mixes a five-cell row, a plain string and a one-cell row, to cover cutting, skipping and
    // padding.
    Variant answer = VarArrayOf({VarArrayOf({"A01", "Name", "c", "d", "e"}), "skipped", VarArrayOf({"B02"})});
    // Without discard, rows are cut to four columns unless all are asked for, short rows are
    // padded and the plain string is dropped. With discard, the first four cells are joined into
    // one, giving A01-Name-c-d, and the plain string becomes a row of its own.
    struct {
        bool UseDiscard;
        bool AllColumns;
        std::vector<TRowValues> Rows;
    } cases[] = {
        {false, false, {{"A01", "Name", "c", "d"}, {"B02", "", "", ""}}},
        {false, true, {{"A01", "Name", "c", "d", "e"}, {"B02", "", "", "", ""}}},
        {true, false, {{"A01-Name-c-d"}, {"skipped"}, {"B02"}}},
    };
    for (const auto& c : cases) {
        TSelectPanel* panel = NewPanel(sp_Discrete);
        panel->SetUseDiscard(c.UseDiscard);
        panel->SetDiscard("-");
        panel->PutLookupResult(panel->ListView(), answer, c.AllColumns);
        EXPECT_EQ(RowsOf(panel), c.Rows) << c.UseDiscard << c.AllColumns;
        panel->PutLookupResult(panel->ListView(), Variant(), false);
        panel->PutLookupResult(panel->ListView(), Variant::Null(), false);
        EXPECT_EQ(RowsOf(panel), c.Rows);
    }
}

TEST_F(SelectPanelValuesTest, AnEmptyOrNullAnswerChangesNothing) {
    // The last answer is an array with high bound -1, which has no elements and so no first row to
    // read.
    const Variant answers[] = {Variant(), Variant::Null(), VarArrayCreate({0, -1}, varVariant)};
    for (bool useDiscard : {false, true}) {
        TSelectPanel* panel = NewPanel(sp_UserChoice);
        panel->SetUseDiscard(useDiscard);
        panel->SetDiscard("-");
        panel->AddRow({"A", "x"});
        panel->BeginEdit()->SetText("from");
        panel->EndEdit()->SetText("to");
        for (const Variant& answer : answers)
            for (TWinControl* target :
                 std::initializer_list<TWinControl*>{panel->BeginEdit(), panel->EndEdit(), panel->ListView()})
                panel->PutLookupResult(target, answer, false);
        EXPECT_EQ(panel->BeginEdit()->Text(), "from") << useDiscard;
        EXPECT_EQ(panel->EndEdit()->Text(), "to") << useDiscard;
        EXPECT_EQ(RowsOf(panel), (std::vector<TRowValues>{{"A", "x"}})) << useDiscard;
    }
}

TEST_F(SelectPanelValuesTest, ALookupChoiceGoesIntoABoundEdit) {
    TSelectPanel* panel = NewPanel(sp_Range);
    TLyxMaskEdit* edit = panel->EndEdit();
    // Without discard, an edit takes the first cell of the first row, so Name is dropped.
    panel->PutLookupResult(edit, VarArrayOf({VarArrayOf({"A01", "Name"})}), false);
    EXPECT_EQ(edit->Text(), "A01");
    panel->PutLookupResult(edit, "plain", false);
    EXPECT_EQ(edit->Text(), "plain");
    panel->PutLookupResult(edit, Variant::Null(), false);
    EXPECT_EQ(edit->Text(), "plain");
    panel->SetUseDiscard(true);
    panel->SetDiscard("/");
    // With discard, the cells are joined and blank ones are left out together with their
    // separator, giving 2004/05 and not /2004/05.
    panel->PutLookupResult(edit, VarArrayOf({VarArrayOf({"", "2004", "05"})}), false);
    EXPECT_EQ(edit->Text(), "2004/05");
    EXPECT_EQ(panel->BeginEdit()->Text(), "");
}

} // namespace
