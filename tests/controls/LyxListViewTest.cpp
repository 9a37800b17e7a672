// The selection list's order (the interface language's collation of its columns, through keys
// made once per row), the row kept of duplicates, and column widths as rows go.
#include <algorithm>
#include <random>

#include "controls/SelectPanel.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win/CodePage.h"
#include "platform/win/Collation.h"
#include "tests/FormTest.h"

namespace {

// Compares lists filled by AddRows in one call with lists filled by AddRow row by row; both ways
// must end in the same rows and column widths. The panels come from NewPanel, already sorting and
// outside range mode, so duplicates go as the rows arrive.
class LyxListViewTest : public TControlsTest {
protected:
    void TearDown() override {
        // A test here ends with code page 950 set; without this the tests that follow would
        // collate by it.
        SetInterfaceCodePage(CP_ACP);
        TControlsTest::TearDown();
    }
    TSelectPanel* NewPanel(TCheckDuplicate duplicates) {
        auto* panel = Make<TSelectPanel>();
        // Set before the duplicate mode, because in range mode duplicates are left in the list.
        panel->SetStyle(sp_Discrete);
        // Needed for cd_None, which does not turn sorting on by itself as the other modes do.
        panel->SetSortListBox(true);
        panel->SetCheckDuplicate(duplicates);
        return panel;
    }
    static std::vector<int> Widths(const TSelectPanel* panel) {
        std::vector<int> widths;
        for (int k = 0; k < panel->Columns()->Count(); ++k)
            widths.push_back(panel->Columns()->Items(k)->Width());
        return widths;
    }
    // Sorts by column, then by column 0 and column 1, in the given direction.
    static void SortBy(TSelectPanel* panel, int column, bool ascending) {
        TLyxListView* list = panel->ListView();
        // SortByColumn on a new column starts ascending, and on the current one it turns the order
        // round. Column 1 descending from a fresh panel therefore takes both calls, while column 0
        // ascending takes none.
        if (list->SortColumn() != column) list->SortByColumn(column);
        if (list->SortAscending() != ascending) list->SortByColumn(column);
    }
};

TEST_F(LyxListViewTest, RowsGoInTheCollatorsOrderOfTheirColumns) {
    // Characters that both Chinese code pages hold; letters differing in case only; empty texts.
    const std::vector<std::vector<std::u16string>> table = {
        {u"一", u"x", u"1"},   {u"丈", u"", u"2"},     {u"Zoo", u"1", u"3"}, {u"zoo", u"1", u"3"},
        {u"apple", u"b", u""}, {u"Apple", u"a", u""},  {u"app", u"", u"9"},  {u"", u"z", u""},
        {u"a1", u"", u""},     {u"A1", u"c", u""},     {u"王", u"2", u"三"}, {u"乂", u"x", u"中"},
        {u"王", u"1", u""},    {u"大人", u"文", u"b"}, {u"大", u"文", u"a"}, {u"ZOO", u"0", u"3"},
    };
    // The same characters have different bytes in the two code pages, so the table is encoded anew
    // for each and the order expected is worked out under that setting.
    for (unsigned codePage : {936u, 950u}) {
        SetInterfaceCodePage(codePage);
        std::vector<TRowValues> rows;
        for (const auto& values : table) {
            TRowValues row;
            for (const auto& text : values)
                row.push_back(WideCharToMultiByte(codePage, text));
            rows.push_back(row);
        }
        for (int column : {0, 1, 2}) {
            for (bool ascending : {true, false}) {
                SCOPED_TRACE(std::to_string(codePage) + " column " + std::to_string(column) +
                             (ascending ? " ascending" : " descending"));
                std::vector<int> columns = {column};
                // Appends the columns that break ties: column 2 gives 2, 0, 1, column 1 gives 1, 0
                // and column 0 gives 0, 1.
                for (int other : {0, 1})
                    if (other != column) columns.push_back(other);
                std::vector<TRowValues> expected = rows;
                // Descending turns the comparison round instead of reversing the result. Rows
                // equal in all compared columns return false either way, so the stable sort leaves
                // them in table order in both directions, and the list must do the same.
                std::stable_sort(expected.begin(), expected.end(), [&](const TRowValues& a, const TRowValues& b) {
                    for (int k : columns)
                        if (int c = CompareInterfaceText(a[k], b[k])) return ascending ? c < 0 : c > 0;
                    return false;
                });

                TSelectPanel* atOnce = NewPanel(cd_None);
                ASSERT_TRUE(atOnce->AddRows(rows));
                SortBy(atOnce, column, ascending);
                EXPECT_EQ(atOnce->Rows(), expected) << "sorted after the rows came";

                TSelectPanel* oneByOne = NewPanel(cd_None);
                // The order is chosen while the list is empty, so AddRow has to find the right
                // place for each row; the panel above gets its rows first and is sorted as a
                // whole.
                SortBy(oneByOne, column, ascending);
                for (const TRowValues& row : rows)
                    ASSERT_TRUE(oneByOne->AddRow(row));
                EXPECT_EQ(oneByOne->Rows(), expected) << "each row placed as it came";
                atOnce->Free();
                oneByOne->Free();
            }
        }
    }
}

// All three spellings of "abc" tie in the first column, so the second decides and "0" puts the
// third row in front; ignoring case, it is the one that stays. With cd_CheckCase "first" and
// "fourth" have equal captions but "ABC" stands between them, and since neighbours alone are
// compared both remain.
TEST_F(LyxListViewTest, OfDuplicatesTheFirstInOrderStays) {
    const std::vector<TRowValues> rows = {
        {"abc", "1", "first"}, {"ABC", "1", "second"}, {"Abc", "0", "third"}, {"b", "", ""}, {"abc", "1", "fourth"}};
    struct {
        TCheckDuplicate Mode;
        std::vector<TRowValues> Left;
    } cases[] = {
        {cd_CaseInsensitive, {{"Abc", "0", "third"}, {"b", "", ""}}},
        {cd_CheckCase,
         {{"Abc", "0", "third"}, {"abc", "1", "first"}, {"ABC", "1", "second"}, {"abc", "1", "fourth"}, {"b", "", ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Mode);
        TSelectPanel* atOnce = NewPanel(c.Mode);
        ASSERT_TRUE(atOnce->AddRows(rows));
        EXPECT_EQ(atOnce->Rows(), c.Left);
        TSelectPanel* oneByOne = NewPanel(c.Mode);
        for (const TRowValues& row : rows)
            ASSERT_TRUE(oneByOne->AddRow(row));
        EXPECT_EQ(oneByOne->Rows(), c.Left);
    }
}

TEST_F(LyxListViewTest, ColumnsFitTheRowsThatStay) {
    // The longest texts come with rows that go: the new row, or the neighbour it sorts before.
    const std::vector<TRowValues> rows = {
        {"k", "1"}, {"K", "1", "a note longer than any other text"}, {"z", "2", "another long, long note"},
        {"Z", "1"}, {"m", "a name longer than the others"}, {"M", ""}};
    // Ignoring case, "K" ties with "k" and came later, so the new row goes with its long note. "Z"
    // sorts before "z" because "1" comes before "2", and "M" before "m" because an empty text
    // comes first; there the older row goes. Widths grown for the lost texts must shrink again.
    const std::vector<TRowValues> left = {{"k", "1", ""}, {"M", "", ""}, {"Z", "1", ""}};
    TSelectPanel* oneByOne = NewPanel(cd_CaseInsensitive);
    for (const TRowValues& row : rows)
        ASSERT_TRUE(oneByOne->AddRow(row));
    TSelectPanel* atOnce = NewPanel(cd_CaseInsensitive);
    ASSERT_TRUE(atOnce->AddRows(rows));
    TSelectPanel* onlyThese = NewPanel(cd_CaseInsensitive);
    // Titles the columns Data1 to Data3, as a panel titles those it adds itself, so any difference
    // in width can come from the rows alone.
    for (int k = 0; k < 3; ++k)
        onlyThese->Columns()->Add()->SetCaption("Data" + IntToStr(k + 1));
    ASSERT_TRUE(onlyThese->AddRows(left));

    for (TSelectPanel* panel : {oneByOne, atOnce}) {
        EXPECT_EQ(panel->Rows(), left);
        EXPECT_EQ(Widths(panel), Widths(onlyThese));
        // Taken before AutoSizeColumns() measures everything again: the widths kept up to date row
        // by row must already be the final ones.
        const std::vector<int> widths = Widths(panel);
        panel->AutoSizeColumns();
        EXPECT_EQ(Widths(panel), widths) << "what a count from scratch gives";
    }
}

TEST_F(LyxListViewTest, ManyRowsOneByOneEndAsAllAtOnce) {
    // A fixed seed gives the same rows on each run, so a failure can be repeated.
    std::mt19937 random(5);
    std::vector<TRowValues> rows;
    for (int i = 0; i < 3000; ++i) {
        // 3000 rows share at most 1200 codes, so at least 1800 repeat an earlier one, and about
        // half are put in capitals to make ties that differ in case.
        AnsiString code = "c" + IntToStr(static_cast<int>(random() % 1200));
        if (random() % 2) code = UpperCase(code);
        // The second text has 0 to 39 letters and decides which duplicate stays, so rows holding a
        // column's longest text come and go. The braces also fix the order of the random calls,
        // left to right.
        rows.push_back({code, AnsiString(random() % 40, 'n'), random() % 9 ? "" : "extra"});
    }
    TSelectPanel* oneByOne = NewPanel(cd_CaseInsensitive);
    for (const TRowValues& row : rows)
        ASSERT_TRUE(oneByOne->AddRow(row));
    TSelectPanel* atOnce = NewPanel(cd_CaseInsensitive);
    ASSERT_TRUE(atOnce->AddRows(rows));
    EXPECT_EQ(oneByOne->Rows(), atOnce->Rows());
    EXPECT_EQ(Widths(oneByOne), Widths(atOnce));
    const std::vector<int> widths = Widths(oneByOne);
    oneByOne->AutoSizeColumns();
    EXPECT_EQ(Widths(oneByOne), widths);
}

} // namespace
