/*
 * Checks the date routines that work on texts such as "20240131", on Variants and on dates written
 * in one of five numbered styles. The tests are tables of input and expected result, and a failing
 * row prints its input. Two conventions run through them: a routine returning TDateTime answers
 * bad input with 0, one returning text answers it with the empty text. Since 0 is also the
 * TDateTime of 30 December 1899, some rows use that very day to show that it is not mistaken for a
 * failure when a text names it.
 */
#include "runtime/Common.h"

#include <gtest/gtest.h>

namespace {

TDateTime D(int y, int m, int d) {
    return EncodeDate(y, m, d);
}

TEST(CommonDateTest, YMDToDate) {
    // Just eight digits that name a real day are taken. Seven or nine digits, letters and blanks
    // give 0, and so does 20230229, which is not carried over to 1 March as ParseDateStyle would
    // do.
    const struct {
        const char* Text;
        TDateTime Expected;
    } cases[] = {
        {"20240229", D(2024, 2, 29)},
        {"17530101", D(1753, 1, 1)},
        {"00010101", D(1, 1, 1)},
        {"20230229", 0},
        {"20241301", 0},
        {"20240100", 0},
        {"00000101", 0},
        {"2024011", 0},
        {"202401011", 0},
        {"2024ab01", 0},
        {"", 0},
        {"        ", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(YMDToDate(c.Text), c.Expected) << c.Text;
}

TEST(CommonDateTest, DaysInMonth) {
    // The century years show the full leap rule: 1900 and 2100 have 28 days in February, 2000 has
    // 29. A month outside 1..12 has 0 days.
    const struct {
        int Year, Month, Expected;
    } cases[] = {{1900, 2, 28}, {2000, 2, 29}, {2024, 2, 29}, {2023, 2, 28},  {2024, 13, 0},
                 {2024, 0, 0},  {2024, 1, 31}, {2024, 4, 30}, {2024, 12, 31}, {2100, 2, 28}};
    for (const auto& c : cases)
        EXPECT_EQ(DaysInMonth(c.Year, c.Month), c.Expected) << c.Year << "-" << c.Month;
}

TEST(CommonDateTest, DateAdd) {
    const struct {
        // A Variant, because the kind of value decides: 8-bit and Unicode texts and dates are
        // accepted, while numbers, Empty and Null give the empty text. A date value of 0 counts as
        // no date, though the text "18991230" for the same day is valid.
        Variant Value;
        // D, M or Y in either case; another letter such as "W" gives the empty text.
        const char* Unit;
        // Adding months keeps the day where it can and otherwise takes the month's last one: 31
        // May 2024 plus 13 months is June 2025, which has 30 days, hence 20250630. The lower limit
        // for months follows from 2023 * 12 = 24276, which leads from January 2024 to January of
        // year 1; one more leaves the calendar.
        int N;
        const char* Expected;
    } cases[] = {
        {"20240131", "M", 1, "20240229"},
        {"20240229", "Y", 1, "20240229"}, // no 29 February in 2025: the date before the addition
        {"20240229", "y", 4, "20280229"},
        {"20240301", "D", -1, "20240229"},
        {"20241231", "d", 1, "20250101"},
        {"20241215", "M", 1, "20250115"},
        {"20240115", "M", -1, "20231215"},
        {"20240331", "M", -1, "20240229"},
        {"20240531", "m", 13, "20250630"},
        {"20241130", "M", 0, "20241130"},
        {Variant::FromDate(EncodeDate(2024, 1, 31) + 0.5), "M", 1, "20240229"},
        {u"20240131", "D", 1, "20240201"},
        {"20240131", "W", 1, ""},
        {"20240132", "D", 1, ""},
        {"", "D", 1, ""},
        {Variant::FromDate(0), "D", 1, ""},
        {20240131, "D", 1, ""}, // a number is neither a date text nor a date
        {Variant(), "D", 1, ""},
        {Variant::Null(), "D", 1, ""},
        {"99991231", "D", 1, ""},
        // 1899-12-30 is a date like any other when a text names it
        {"18991230", "D", 1, "18991231"},
        {"18991231", "D", -1, "18991230"},
        {"18991230", "M", 1, "19000130"},
        {"18991230", "Y", 0, "18991230"},
        // offsets of any size stay inside the years 1..9999 or give the empty text
        {"20240101", "Y", 7975, "99990101"},
        {"20240101", "Y", 7976, ""},
        {"20240101", "Y", -2023, "00010101"},
        {"20240101", "Y", -2024, ""},
        {"20240101", "M", -24276, "00010101"},
        {"20240101", "M", -24277, ""},
        {"20240101", "Y", 2147483647, ""},
        {"20240101", "Y", -2147483647 - 1, ""},
        {"20240101", "M", 2147483647, ""},
        {"20240101", "M", -2147483647 - 1, ""},
        {"20240101", "D", 2147483647, ""},
        {"20240101", "D", -2147483647 - 1, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DateAdd(c.Value, c.Unit, c.N), c.Expected)
            << VarToStr(c.Value) << " " << c.Unit << " " << c.N;
}

TEST(CommonDateTest, DateRuleShift) {
    const struct {
        // Eight digits name a day and six a month. A month gives a month back, and Unit, Days and
        // Mode have no effect on it.
        const char* Base;
        // Must be multiplied in more than 32 bits: 613566757 weeks are 4294967299 days, which
        // would wrap round to 3 and pass for a small valid shift.
        int Offset;
        // "1" counts the offset in months, "0" in weeks.
        const char* Unit;
        // Added after the shift: 20240131 plus one month is 20240229, and two days more make
        // 20240302.
        int Days;
        // "0" keeps the day reached, "1" goes back to the start of its month or week and "2"
        // forward to the end. Weeks run from Sunday to Saturday. Another mode gives the empty
        // text.
        const char* Mode;
        const char* Expected;
    } cases[] = {
        {"202401", 1, "1", 5, "2", "202402"}, // a month: only the offset counts
        {"202401", -1, "0", 0, "0", "202312"},
        {"20240131", 1, "1", 0, "0", "20240229"}, // months, plus days
        {"20240131", 1, "1", 2, "0", "20240302"},
        {"20240215", 1, "1", 0, "1", "20240301"}, // first of the month
        {"20240115", 1, "1", 0, "2", "20240229"}, // last of the month
        {"20240415", 0, "1", 0, "2", "20240430"},
        {"20240306", 1, "0", 1, "0", "20240314"}, // weeks: 7 * 1 + 1 days
        {"20240306", -2, "0", 0, "0", "20240221"},
        {"20240306", 0, "0", 0, "1", "20240303"}, // Wednesday: Sunday before
        {"20240306", 0, "0", 0, "2", "20240309"}, // and Saturday after
        {"20240303", 1, "0", 0, "1", "20240310"}, // a Sunday is its own week's start
        {"20240309", 0, "0", 0, "2", "20240309"},
        {"20240306", 0, "0", 0, "9", ""},
        {"2024013x", 0, "0", 0, "0", ""},
        {"", 0, "0", 0, "0", ""},
        // shifts that start from or land on 1899-12-30, a Saturday
        {"18991230", 0, "0", 0, "0", "18991230"},
        {"18991230", 1, "0", 0, "1", "18991231"},
        {"19000106", -1, "0", 0, "2", "18991230"},
        {"19000106", -1, "0", 0, "1", "18991224"},
        {"19000130", -1, "1", 0, "0", "18991230"},
        {"19000101", 0, "1", -2, "0", "18991230"},
        {"18991230", 1, "1", 0, "1", "19000101"},
        {"189912", 1, "0", 0, "0", "190001"},
        // offsets whose days or months leave the calendar
        {"20240101", 613566757, "0", 0, "0", ""},
        {"20240101", 613566757, "0", 0, "1", ""},
        {"20240101", -2147483647 - 1, "0", 0, "2", ""},
        {"20240101", 2147483647, "0", 2147483647, "0", ""},
        {"20240101", 2147483647, "1", 0, "0", ""},
        {"20240101", -2147483647 - 1, "1", 0, "1", ""},
        {"202401", 2147483647, "0", 0, "0", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DateRuleShift(c.Base, c.Offset, c.Unit, c.Days, c.Mode), c.Expected)
            << c.Base << " " << c.Offset << " " << c.Unit << " " << c.Days << " " << c.Mode;
}

TEST(CommonDateTest, FormatDateStyle) {
    const TDateTime may1 = D(2024, 5, 1);
    const struct {
        // Style 1 puts the year first, 2 the month and 3 the day. Styles 4 and 5 count years from
        // 1911, so 2024 becomes 113; they differ in padding, as 1920 is "09" in style 4 and "009"
        // in style 5.
        int Style;
        // Only the first character is used: "-/" separates with "-". An empty separator runs the
        // parts together.
        const char* Separator;
        TDateTime Date;
        const char* Day;
        const char* Month;
    } cases[] = {
        {1, "/", may1, "2024/05/01", "2024/05"},
        {2, "-", may1, "05-01-2024", "05-2024"},
        {3, ".", may1, "01.05.2024", "05.2024"},
        {4, "/", may1, "113/05/01", "113/05"},
        {5, "/", may1, "113/05/01", "113/05"},
        {4, "/", D(1920, 1, 2), "09/01/02", "09/01"},
        {5, "/", D(1920, 1, 2), "009/01/02", "009/01"},
        {1, "", may1, "20240501", "202405"},
        {1, "-/", may1, "2024-05-01", "2024-05"},
        {1, "/", 0, "", ""},
        {6, "/", may1, "", ""},
        {0, "/", may1, "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatDateStyle(c.Style, c.Separator, c.Date), c.Day) << c.Style << " " << c.Separator;
        EXPECT_EQ(FormatYearMonthStyle(c.Style, c.Separator, c.Date), c.Month)
            << c.Style << " " << c.Separator;
    }
}

TEST(CommonDateTest, ParseDateStyle) {
    // The parts are read in the order of the style, with blanks around them ignored. The day is
    // counted on from the first of the month, so 2024/02/31 is 1 February plus 30 days, 2 March;
    // the month gets no such leeway and must be 1..12.
    const struct {
        const char* Text;
        int Style;
        // Formatting accepts an empty separator, but parsing cannot split the text without one and
        // gives 0.
        const char* Separator;
        // A year of 2147483647 in style 4 must give 0; adding 1911 to it does not fit into an int.
        TDateTime Expected;
    } cases[] = {
        {"2024/02/31", 1, "/", D(2024, 3, 2)}, // the day is an offset
        {"2023/02/31", 1, "/", D(2023, 3, 3)},
        {"113.05.01", 5, ".", D(2024, 5, 1)},
        {"13/05/01", 4, "/", D(1924, 5, 1)},
        {"05-01-2024", 2, "-", D(2024, 5, 1)},
        {"01-05-2024", 3, "-", D(2024, 5, 1)},
        {" 2024 / 5 / 1 ", 1, "/", D(2024, 5, 1)},
        {"2024/13/01", 1, "/", 0},
        {"2024/00/01", 1, "/", 0},
        {"2024/05", 1, "/", 0},
        {"2024/05/x", 1, "/", 0},
        {"2024/-5/01", 1, "/", 0},
        {"2024/05/01", 6, "/", 0},
        {"2024/05/01", 0, "/", 0},
        {"2147483647/05/01", 4, "/", 0},
        {"9999/12/31", 1, "/", D(9999, 12, 31)},
        {"   ", 1, "/", 0},
        {"20240501", 1, "", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseDateStyle(c.Text, c.Style, c.Separator), c.Expected) << c.Text;
}

} // namespace
