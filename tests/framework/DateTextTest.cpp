// The user's date styles: masks and empty texts of the five orders, and typed dates turned into
// "yyyymmdd" and "yyyymm", Republic of China years included.
#include <gtest/gtest.h>

#include "framework/DateText.h"

namespace {
struct TStyleCase {
    int Code;
    const char* Separator;
    const char* DateMask;
    const char* YearMonthMask;
    const char* BlankDate;
    const char* BlankYearMonth;
};

class DateStyleTest : public ::testing::TestWithParam<TStyleCase> {};

TEST_P(DateStyleTest, MasksAndEmptyTexts) {
    const TStyleCase& c = GetParam();
    EXPECT_EQ(DateMaskOf(c.Code, c.Separator), c.DateMask);
    EXPECT_EQ(YearMonthMaskOf(c.Code, c.Separator), c.YearMonthMask);
    EXPECT_EQ(BlankDateOf(c.Code, c.Separator), c.BlankDate);
    EXPECT_EQ(BlankYearMonthOf(c.Code, c.Separator), c.BlankYearMonth);
}

INSTANTIATE_TEST_SUITE_P(
    Orders, DateStyleTest,
    ::testing::Values(TStyleCase{1, "/", "9999/99/99;1; ", "9999/99;1; ", "    /  /  ", "    /  "},
                      TStyleCase{2, "/", "99/99/9999;1; ", "99/9999;1; ", "  /  /    ", "  /    "},
                      TStyleCase{3, "-", "99-99-9999;1; ", "99-9999;1; ", "  -  -    ", "  -    "},
                      TStyleCase{4, ".", "99.99.99;1; ", "99.99;1; ", "  .  .  ", "  .  "},
                      TStyleCase{5, "/", "999/99/99;1; ", "999/99;1; ", "   /  /  ", "   /  "},
                      // An unknown order has no year part.
                      TStyleCase{7, "/", "/99/99;1; ", "/99;1; ", "/  /  ", "/  "}));

struct TNormaliseCase {
    int Code;
    const char* Separator;
    const char* Typed;
    const char* Date; // what NormaliseDateText gives
};

class NormaliseDateTest : public ::testing::TestWithParam<TNormaliseCase> {};

TEST_P(NormaliseDateTest, TypedDateToItsInternalForm) {
    const TNormaliseCase& c = GetParam();
    EXPECT_EQ(NormaliseDateText(c.Typed, c.Code, c.Separator), c.Date) << c.Typed;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NormaliseDateTest,
    ::testing::Values(TNormaliseCase{1, "/", "2024/01/31", "20240131"}, TNormaliseCase{2, "/", "01/31/2024", "20240131"},
                      TNormaliseCase{3, "/", "31/01/2024", "20240131"}, TNormaliseCase{4, "/", "13/01/31", "19240131"},
                      TNormaliseCase{5, "/", "113/01/31", "20240131"}, TNormaliseCase{5, "/", " 99/12/ 1 ", "20101201"},
                      TNormaliseCase{1, "-", "2024-1-5", "20240105"},
                      // Blank, or only the empty text of the style: nothing.
                      TNormaliseCase{1, "/", "", ""}, TNormaliseCase{1, "/", "    /  /  ", ""},
                      TNormaliseCase{2, "/", "  /  /    ", ""},
                      // Not every part a number: the text as typed, trimmed.
                      TNormaliseCase{1, "/", "20a4/01/01", "20a4/01/01"}, TNormaliseCase{1, "/", " 2024/01 ", "2024/01"},
                      TNormaliseCase{1, "/", "2024/  /01", "2024/  /01"}, TNormaliseCase{1, "/", "2024-01-31", "2024-01-31"},
                      // Parts after the third are ignored.
                      TNormaliseCase{1, "/", "2024/01/31/77", "20240131"},
                      // Numbers that make no date still make a text, which the checks refuse.
                      TNormaliseCase{1, "/", "0/01/01", "00101"}, TNormaliseCase{1, "/", "10000/01/01", "100000101"},
                      TNormaliseCase{1, "/", "2024/13/45", "20241345"},
                      // A year that leaves the integers: the text unchanged.
                      TNormaliseCase{4, "/", "2147483647/01/01", "2147483647/01/01"},
                      // An unknown order gives nothing.
                      TNormaliseCase{6, "/", "2024/01/31", ""}));

struct TYearMonthCase {
    int Code;
    const char* Typed;
    const char* YearMonth;
};

class NormaliseYearMonthTest : public ::testing::TestWithParam<TYearMonthCase> {};

TEST_P(NormaliseYearMonthTest, TypedYearMonthToItsInternalForm) {
    EXPECT_EQ(NormaliseYearMonthText(GetParam().Typed, GetParam().Code, "/"), GetParam().YearMonth)
        << GetParam().Typed;
}

INSTANTIATE_TEST_SUITE_P(Cases, NormaliseYearMonthTest,
                         ::testing::Values(TYearMonthCase{1, "2024/03", "202403"}, TYearMonthCase{2, "03/2024", "202403"},
                                           TYearMonthCase{3, "3/2024", "202403"}, TYearMonthCase{4, "13/03", "192403"},
                                           TYearMonthCase{5, "113/03", "202403"}, TYearMonthCase{1, "    /  ", ""},
                                           TYearMonthCase{1, "", ""},
                                           // A zero part leaves the text as it is.
                                           TYearMonthCase{1, "2024/0", "2024/0"}, TYearMonthCase{1, "0/03", "0/03"},
                                           TYearMonthCase{9, "2024/03", ""}));
} // namespace
