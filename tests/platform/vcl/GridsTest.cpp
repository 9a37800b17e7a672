/*
 * Drives string grids the way a form and its user would, and checks cells, geometry, movement,
 * editing and painting. Each test makes its own grid through the form fixture, sets it up, then
 * sends keys, clicks or user-style calls and looks at both the grid's state and what its event
 * handlers logged. The handlers are members of small local structs bound to the events, so refused
 * actions can be recognised by a missing log entry. Cells are addressed column first, then row.
 */
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/AlignGrid.h"
#include "platform/vcl/UserInput.h"
#include "tests/FormTest.h"

namespace {

using Grids = TFormTest;

TEST_F(Grids, CellsColsAndRows) {
    auto* g = Make<TStringGrid>();
    g->SetColCount(3);
    g->SetRowCount(4);
    // Rows and Cols give string lists that work directly on the grid's cells, so writing here
    // shows up in Cells.
    g->Rows(0)->SetCommaText("收件人,姓名,类型");
    g->SetCells(1, 2, "x");
    EXPECT_EQ(g->Cells(2, 0), "类型");
    EXPECT_EQ(g->Cols(1)->Strings(2), "x");
    EXPECT_EQ(g->Cols(1)->Count(), 4);
    EXPECT_EQ(g->Rows(2)->Count(), 3);
    EXPECT_EQ(g->Cells(5, 5), ""); // reading outside gives nothing
    EXPECT_THROW(g->SetCells(3, 0, "no"), EInvalidOperation);
    EXPECT_THROW(g->Cols(3), EInvalidOperation);

    TStrings* col = g->Cols(2);
    // The list has a fixed length of one entry per row: inserting pushes the last cell out,
    // deleting moves the rest up and leaves an empty cell at the end.
    col->Insert(1, "ins");
    EXPECT_EQ(col->CommaText(), "类型,ins,,");
    col->Delete(0);
    EXPECT_EQ(col->CommaText(), "ins,,,");
    EXPECT_EQ(col->Add("a"), 1); // the first empty cell
    col->Clear();
    EXPECT_EQ(col->Add("b"), 0);
    TStringList five;
    five.SetCommaText("1,2,3,4,5");
    g->Rows(3)->Assign(&five); // what does not fit is dropped
    EXPECT_EQ(g->Rows(3)->CommaText(), "1,2,3");
    TObject marker;
    g->SetObjects(0, 1, &marker);
    EXPECT_EQ(g->Rows(1)->Objects(0), &marker);

    g->SetRowCount(6); // growing keeps the cells
    EXPECT_EQ(g->Cells(1, 2), "x");
    EXPECT_EQ(g->Cells(1, 5), "");
    // Row 0 holds three texts by now; narrowing the grid cuts off the third.
    g->SetColCount(2);
    EXPECT_EQ(g->Rows(0)->CommaText(), "收件人,姓名");
}

TEST_F(Grids, FixedCellsAndSizes) {
    auto* g = Make<TStringGrid>();
    // The grid starts with 5 columns, and at least one must stay free to hold the current cell.
    EXPECT_THROW(g->SetFixedCols(5), EInvalidOperation);
    // Freeing column 0 does not move the current cell; it stays at 1 until set.
    g->SetFixedCols(0);
    EXPECT_EQ(g->Col(), 1);
    g->SetCol(0);
    EXPECT_EQ(g->Col(), 0);
    g->SetDefaultRowHeight(18);
    EXPECT_EQ(g->RowHeights(3), 18);
    g->SetColWidths(1, 47);
    EXPECT_EQ(g->ColWidths(1), 47);
    EXPECT_THROW(g->ColWidths(9), EListError);
    g->SetColCount(1); // fixed columns never take every column
    EXPECT_EQ(g->FixedCols(), 0);
    // The single row left cannot be fixed, and the current row has to be 0, the one valid index.
    g->SetRowCount(1);
    EXPECT_EQ(g->FixedRows(), 0);
    EXPECT_EQ(g->Row(), 0);
}

TEST_F(Grids, CellRectsAndMouse) {
    auto* g = Make<TStringGrid>();
    g->SetDefaultColWidth(40);
    g->SetDefaultRowHeight(20);
    g->SetColWidths(0, 30);
    EXPECT_EQ(g->CellRect(0, 0), Bounds(0, 0, 30, 20));
    // Column 0 takes 30 pixels plus a line, column 1 takes 40 plus a line, so column 2 starts at
    // 31 + 41 = 72.
    EXPECT_EQ(g->CellRect(2, 1), Bounds(31 + 41, 21, 40, 20)); // one-pixel lines between cells
    int col = 0, row = 0;
    // x 75 lies in column 2, which covers 72 to 111, and y 30 in row 1, which covers 21 to 40.
    ASSERT_TRUE(g->MouseToCell(75, 30, col, row));
    EXPECT_EQ(col, 2);
    EXPECT_EQ(row, 1);
    EXPECT_FALSE(g->MouseToCell(5000, 5, col, row));
    EXPECT_EQ(col, -1);
    // Column 2 moves up against the fixed column, whose 30 pixels and line put it at 31.
    g->SetLeftCol(2); // column 1 scrolled out
    EXPECT_TRUE(g->CellRect(1, 1).Empty());
    EXPECT_EQ(g->CellRect(2, 1).Left, 31);
}

TEST_F(Grids, MovingTheCurrentCell) {
    auto* g = Make<TStringGrid>();
    struct Guard {
        std::vector<AnsiString> Asked;
        bool DownHandled = false;
        void SelectCell(TObject*, int c, int r, bool& can) {
            // Logged before deciding, so a refused cell is in the list too.
            Asked.push_back(IntToStr(c) + "," + IntToStr(r));
            can = !(c == 3 && r == 3);
        }
        void KeyDown(TObject*, Word& key, TShiftState) {
            if (key == VK_DOWN && DownHandled) key = 0; // the form's handler takes it
        }
    } guard;
    g->SetOnSelectCell(TSelectCellEvent::Bind<&Guard::SelectCell>(&guard));
    g->SetOnKeyDown(TKeyEvent::Bind<&Guard::KeyDown>(&guard));
    g->SetFocus();
    // Each step starts where the one before ended, beginning at cell (1, 1), so the order matters.
    struct Step {
        Word Key;
        int Col, Row;
    } steps[] = {{VK_RIGHT, 2, 1}, {VK_DOWN, 2, 2}, {VK_LEFT, 1, 2}, {VK_LEFT, 1, 2} /* fixed column */,
                 {VK_END, 4, 2},   {VK_NEXT, 4, 4}, {VK_UP, 4, 3},   {VK_LEFT, 4, 3} /* refused */};
    for (const Step& s : steps) {
        UserInput::PressKey(s.Key);
        EXPECT_EQ(g->Col(), s.Col) << s.Key;
        EXPECT_EQ(g->Row(), s.Row) << s.Key;
    }
    // The handler now sets the key to 0, so the grid must not act on it: the row stays 3 and the
    // last cell asked about is still the refused 3,3.
    guard.DownHandled = true;
    UserInput::PressKey(VK_DOWN);
    EXPECT_EQ(g->Row(), 3);
    EXPECT_EQ(guard.Asked.back(), "3,3");

    // A click picks the cell under the mouse.
    TRect r = g->CellRect(2, 4);
    // Three pixels in from the corner is well inside the cell and off the grid lines.
    TWidgetInput::MouseDown(g, mbLeft, {ssLeft}, r.Left + 3, r.Top + 3);
    EXPECT_EQ(g->Col(), 2);
    EXPECT_EQ(g->Row(), 4);
    // Row selection runs from the first free column, 1, to the last, 4, and leaves out the fixed
    // one.
    g->SetOptions(g->Options() + TGridOptions{goRowSelect});
    EXPECT_EQ(g->Selection(), (TGridRect{1, 4, 4, 4}));
}

TEST_F(Grids, EditingGoesThroughSetEditText) {
    auto* g = Make<TStringGrid>();
    struct Probe {
        std::vector<AnsiString> Set;
        void SetEdit(TObject*, int c, int r, const AnsiString& v) { Set.push_back(v); }
        void GetEdit(TObject*, int c, int r, AnsiString& v) { v = "[" + v + "]"; }
    } probe;
    g->SetOnSetEditText(TSetEditEvent::Bind<&Probe::SetEdit>(&probe));
    EXPECT_FALSE(g->UserEditCell(1, 1, "no")); // without goEditing
    // With the second option the editor opens at once, without a key or click.
    g->SetOptions(g->Options() + TGridOptions{goEditing, goAlwaysShowEditor});
    EXPECT_TRUE(g->EditorMode());
    EXPECT_TRUE(g->UserEditCell(1, 1, "yes"));
    EXPECT_FALSE(g->UserEditCell(0, 1, "fixed"));
    EXPECT_EQ(g->Cells(1, 1), "yes");
    // One entry: the two refused edits did not raise the event.
    EXPECT_EQ(probe.Set, std::vector<AnsiString>{"yes"});
    EXPECT_EQ(GetPropInfo(g, "OnSetEditText")->PropType->Name, "TSetEditEvent");
    // The names follow the order of the set's elements and include the options the grid already
    // had.
    EXPECT_EQ(GetSetProp(g, "Options"), "goFixedVertLine,goFixedHorzLine,goVertLine,goHorzLine,goRangeSelect,"
                                        "goEditing,goAlwaysShowEditor");
}

TEST_F(Grids, PaintsCellsWithTheirAlignment) {
    auto* g = Make<TStringAlignGrid>();
    g->Font()->SetHeight(-12);
    g->SetDefaultColWidth(60);
    g->SetDefaultRowHeight(20);
    g->SetCells(0, 0, "head");
    g->SetCells(1, 1, "ab");
    g->SetCells(2, 1, "cd");
    g->SetAlignCol(2, taRightJustify);
    TDisplayList list = Picture(g);
    // The pointer returned leads into list, so it is good only while list exists unchanged.
    auto textAt = [&](const char* text) -> const TDrawOp* {
        for (const TDrawOp& op : list)
            if (op.Kind == dkText && op.Text == text) return &op;
        return nullptr;
    };
    ASSERT_TRUE(textAt("head") && textAt("ab") && textAt("cd"));
    // Column 1 starts at 60 + 1 and row 1 at 20 + 1; the text keeps 2 pixels from the cell's
    // edges.
    EXPECT_EQ(textAt("ab")->From, Point(61 + 2, 21 + 2));
    EXPECT_EQ(textAt("cd")->From.X, 122 + 60 - 12 - 2); // right-justified: 2 characters of 6 pixels
    bool fixedFill = false;
    for (const TDrawOp& op : list)
        fixedFill |= op.Kind == dkFill && op.Rect == Bounds(0, 0, 60, 20) && op.Color == clBtnFace;
    EXPECT_TRUE(fixedFill);
}

TEST_F(Grids, AlignGridAlignmentFontsListsAndHints) {
    auto* g = Make<TStringAlignGrid>();
    // Alignment is set at four levels, and the cases show who wins: the grid's value is the
    // fallback, a row or column overrides it, and a single cell overrides both.
    g->SetAlignment(taCenter);
    g->SetAlignRow(1, taRightJustify);
    g->SetAlignCol(2, taLeftJustify);
    g->SetAlignCell(2, 1, taRightJustify);
    struct Case {
        int Col, Row;
        TAlignment Align;
    } cases[] = {{1, 2, taCenter}, {1, 1, taRightJustify}, {2, 2, taLeftJustify}, {2, 1, taRightJustify}};
    for (const Case& c : cases)
        EXPECT_EQ(g->AlignCell(c.Col, c.Row), c.Align) << c.Col << "," << c.Row;

    TFont bold, fixed, cell;
    bold.SetStyle({fsBold});
    fixed.SetName("SimSun");
    cell.SetHeight(-20);
    g->SetFontCol(1, &bold);
    g->SetFixFontCol(1, &fixed);
    g->SetFontCell(1, 2, &cell);
    // FontCell reports just what was set for that one cell, while CellFont works out the font in
    // effect, here the column's.
    EXPECT_EQ(g->FontCell(1, 3), nullptr);
    EXPECT_TRUE(g->CellFont(1, 3).Style().Contains(fsBold));
    EXPECT_EQ(g->CellFont(1, 0).Name(), "SimSun"); // a fixed cell of the column
    EXPECT_EQ(g->CellFont(1, 2).Height(), -20);
    // With nothing set for cell or column, the grid's own font object is returned, hence the
    // comparison of addresses.
    EXPECT_EQ(&g->CellFont(3, 3), g->Font());
    g->SetFontCol(1, nullptr);
    EXPECT_EQ(g->FontCol(1), nullptr);

    TStringList types, own;
    types.Add("5.Portal用户");
    own.Add("only here");
    g->SetListCol(4, &types);
    // A cell's own list takes precedence over the column's, which still serves the other rows.
    g->SetListCell(4, 2, &own);
    EXPECT_EQ(g->CellList(4, 1)->Strings(0), "5.Portal用户");
    EXPECT_EQ(g->CellList(4, 2)->Strings(0), "only here");
    EXPECT_EQ(g->CellList(3, 1), nullptr);

    struct Hints {
        void Show(TObject*, int c, int r, AnsiString& hint) {
            if (c == 0) hint = "[F2]系统用户开窗";
        }
    } hints;
    g->SetHintCell(1, 1, "own");
    EXPECT_EQ(g->CellHint(1, 1), "own");
    // The handler receives the cell's own hint and may replace it; it leaves column 1 alone, so
    // "own" survives.
    g->SetOnShowHintCell(TShowHintCellEvent::Bind<&Hints::Show>(&hints));
    EXPECT_EQ(g->CellHint(0, 3), "[F2]系统用户开窗");
    EXPECT_EQ(g->CellHint(1, 1), "own");
}

TEST_F(Grids, AlignGridCellEditors) {
    // The recipients' grid: 8 columns, a header row, no fixed column, editing always on.
    auto* g = Make<TStringAlignGrid>();
    g->SetColCount(8);
    g->SetFixedCols(0);
    g->SetDefaultRowHeight(18);
    g->SetOptions(g->Options() + TGridOptions{goEditing, goAlwaysShowEditor, goColSizing});
    g->SetEditorCol(0, ceEditButton);
    g->SetEditorCol(4, cePickList);
    for (int c = 5; c < 8; ++c)
        g->SetEditorCol(c, ceTwoState);
    TStringList types;
    types.Add("1.系统用户");
    g->SetListCol(4, &types);
    // Both events write to one log, so their order is checked as well as their content.
    struct Probe {
        TStringAlignGrid* Grid;
        std::vector<AnsiString> Log;
        void Button(TObject*) {
            Log.push_back("button " + IntToStr(Grid->Col()) + "," + IntToStr(Grid->Row()));
        }
        void SetEdit(TObject*, int c, int r, const AnsiString& v) { Log.push_back(IntToStr(c) + ":" + v); }
    } probe{g};
    g->SetOnEditButtonClick(TNotifyEvent::Bind<&Probe::Button>(&probe));
    g->SetOnSetEditText(TSetEditEvent::Bind<&Probe::SetEdit>(&probe));

    // The handler logs the grid's current cell, so "button 0,2" also proves that the click moved
    // there first.
    EXPECT_TRUE(g->UserEditButtonClick(0, 2));
    EXPECT_FALSE(g->UserEditButtonClick(1, 2)); // a plain text column
    EXPECT_TRUE(g->UserPickItem(4, 2, 0));
    // The list has one item, so index 1 is refused and nothing is logged.
    EXPECT_FALSE(g->UserPickItem(4, 2, 1));
    EXPECT_TRUE(g->UserToggle(5, 2)); // empty counts as N
    // The second toggle turns the Y of the first into N, and each one raises the edit event.
    EXPECT_TRUE(g->UserToggle(5, 2));
    EXPECT_FALSE(g->UserToggle(4, 2));
    EXPECT_FALSE(g->UserToggle(5, 0)); // the header row
    EXPECT_EQ(probe.Log, (std::vector<AnsiString>{"button 0,2", "4:1.系统用户", "5:Y", "5:N"}));
    EXPECT_EQ(g->Cells(4, 2), "1.系统用户");
    // The class can be found by name at run time, and its RowCount property is visible with its
    // type.
    EXPECT_EQ(GetClass("TStringAlignGrid"), TStringAlignGrid::StaticClass());
    EXPECT_EQ(GetPropInfo(g, "RowCount")->PropType->Name, "Integer");
}

} // namespace
