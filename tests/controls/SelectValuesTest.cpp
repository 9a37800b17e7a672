#include "controls/SelectValues.h"

#include <gtest/gtest.h>

#include "platform/rtl/SysUtils.h"

namespace {

struct BoundDateCase {
    const char* Text;
    TDateType Type;
    const char* Sign;
    int Year, Month, Day; // 0: no date
};

class ParseBoundDateTest : public testing::TestWithParam<BoundDateCase> {};

TEST_P(ParseBoundDateTest, ReadsTheDateOrGivesZero) {
    const BoundDateCase& c = GetParam();
    TDateTime expected = c.Year ? EncodeDate(c.Year, c.Month, c.Day) : 0;
    EXPECT_EQ(ParseBoundDate(c.Text, c.Type, c.Sign, "    /  /  "), expected) << c.Text;
}

INSTANTIATE_TEST_SUITE_P(Cases, ParseBoundDateTest,
                         testing::Values(BoundDateCase{"2004/12/31", dt_YYYYMMDD, "/", 2004, 12, 31},
                                         BoundDateCase{" 2004 / 1 / 2 ", dt_YYYYMMDD, "/", 2004, 1, 2},
                                         BoundDateCase{"2004/05", dt_YYYYMMDD, "/", 2004, 5, 1},
                                         BoundDateCase{"12/31/2004", dt_MMDDYYYY, "/", 2004, 12, 31},
                                         BoundDateCase{"05/2004", dt_MMDDYYYY, "/", 2004, 5, 1},
                                         BoundDateCase{"31-12-2004", dt_DDMMYYYY, "-", 2004, 12, 31},
                                         BoundDateCase{"12-2004", dt_DDMMYYYY, "-", 2004, 12, 1},
                                         BoundDateCase{"93/05/01", dt_YYMMDD, "/", 2004, 5, 1},
                                         BoundDateCase{"92/01", dt_YYMMDD, "/", 2003, 1, 1},
                                         BoundDateCase{"093.05.01", dt_YYYMMDD, ".", 2004, 5, 1},
                                         BoundDateCase{"2004/02/30", dt_YYYYMMDD, "/", 0, 0, 0},
                                         BoundDateCase{"2004", dt_YYYYMMDD, "/", 0, 0, 0},
                                         BoundDateCase{"2004/1/2/3", dt_YYYYMMDD, "/", 0, 0, 0},
                                         BoundDateCase{"2004/ab/01", dt_YYYYMMDD, "/", 0, 0, 0},
                                         BoundDateCase{"2147483647/05/01", dt_YYMMDD, "/", 0, 0, 0},
                                         BoundDateCase{"2004//01", dt_YYYYMMDD, "/", 0, 0, 0},
                                         BoundDateCase{"   ", dt_YYYYMMDD, "/", 0, 0, 0},
                                         BoundDateCase{"    /  /  ", dt_YYYYMMDD, "/", 0, 0, 0},
                                         BoundDateCase{"2004/12/31", dt_YYYYMMDD, "-", 0, 0, 0},
                                         BoundDateCase{"2004/12/31", dt_YYYYMMDD, "", 0, 0, 0}));

TEST(NormalFloatBoundTest, KeepsTheValueOfNumbersAndZeroesTheRest) {
    struct {
        const char* Text;
        const char* Normal;
    } cases[] = {{"12.50", "12.50"},       {" 12 ", "12.0"},   {"12.05", "12.05"}, {"-3.5", "-3.5"},
                 {"-.5", "-0.5"},          {"abc", "0.0"},     {"x.25", "0.25"},   {"7.y", "7.0"},
                 {"1.2.3", "1.0"},         {"+4. 5 ", "+4.5"}, {"", "0.0"},        {"1e3", "1e3"},
                 {" -1.5E+3 ", "-1.5E+3"}, {"2.e-1", "2.e-1"}, {"1e", "0.0"},      {"e3", "0.0"}};
    for (const auto& c : cases) {
        AnsiString normal = NormalFloatBound(c.Text);
        EXPECT_EQ(normal, c.Normal) << c.Text;
        double before, after;
        if (TryStrToFloat(c.Text, before)) {
            ASSERT_TRUE(TryStrToFloat(normal, after)) << normal;
            EXPECT_DOUBLE_EQ(before, after) << c.Text;
        }
    }
}

TEST(SavedRowsTest, RowsRoundTripThroughTheirText) {
    std::vector<TRowValues> rows = {{"A", "x"}, {"B", ""}, {"", "", "z"}};
    AnsiString text = RowsToSavedText(rows);
    EXPECT_EQ(text, "A\1x\4B\1\4\1\1z\4");
    EXPECT_EQ(SavedTextToRows(text), rows);
}

TEST(SavedRowsTest, EveryNonEmptyPieceIsARowWithOrWithoutItsRowEnd) {
    struct {
        const char* Text;
        std::vector<TRowValues> Rows;
    } cases[] = {
        {"", {}},
        {"\4\4A\4\4", {{"A"}}},
        {"A\1x\4B", {{"A", "x"}, {"B"}}},
        {"A\1x\4B\1y", {{"A", "x"}, {"B", "y"}}},
        {"B", {{"B"}}},
        {"\1", {{"", ""}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SavedTextToRows(c.Text), c.Rows) << c.Text;
}

TEST(SavedFieldTest, CountsFieldsFromOne) {
    AnsiString saved = "sp_UserChoice\3True\3a\3";
    EXPECT_EQ(SavedField(saved, 1), "sp_UserChoice");
    EXPECT_EQ(SavedField(saved, 3), "a");
    EXPECT_EQ(SavedField(saved, 4), "");
    EXPECT_EQ(SavedField(saved, 5), "");
    EXPECT_EQ(SavedField(saved, 0), "");
}

TEST(LookupValuesTest, TakesValuesUpToIndexThreeUnlessAllAreWanted) {
    Variant row = VarArrayOf({"A01", Variant::Null(), 5, "d", "e"});
    EXPECT_EQ(LookupRowValues(row, false), (TRowValues{"A01", "", "5", "d"}));
    EXPECT_EQ(LookupRowValues(row, true), (TRowValues{"A01", "", "5", "d", "e"}));
}

TEST(LookupValuesTest, JoinsWithTheDiscardTextBetweenValues) {
    EXPECT_EQ(JoinLookupValues({"A", "B", "C"}, "-"), "A-B-C");
    EXPECT_EQ(JoinLookupValues({"", "", "B", "", "C"}, "-"), "B--C");
    EXPECT_EQ(JoinLookupValues({}, "-"), "");
}

} // namespace
