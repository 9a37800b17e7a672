/*
 * Checks date and time encoding, decoding, formatting and parsing, with a TDateTime counting days
 * from 1899-12-30 and holding the time of day as its fraction. Most tests walk a table of inputs
 * with expected results, and failing input must either throw EConvertError or make a Try function
 * return false. Formatting and parsing read process-wide settings, so the tests that assign those
 * settings run on a fixture that saves them before the body and puts them back afterwards. The
 * other tests rely on the defaults being in force.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "platform/rtl/AnsiCodePage.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Restores the process-wide date settings a test changes.
class DateSettings : public testing::Test {
protected:
    // Runs after a failed expectation as well, so a changed separator or pattern does not leak
    // into the next test of the same process.
    void TearDown() override {
        ShortDateFormat = FShort;
        DateSeparator = FDateSep;
        LongTimeFormat = FLong;
        TimeSeparator = FTimeSep;
    }

private:
    // The initializers copy the settings while the fixture is constructed, before the test body
    // can assign them. GoogleTest builds a new fixture for each test.
    AnsiString FShort = ShortDateFormat, FLong = LongTimeFormat;
    char FDateSep = DateSeparator, FTimeSep = TimeSeparator;
};

TEST(Dates, EncodeAndDecode) {
    // Weekdays count from Sunday as 1, so Wednesday 2024-05-01 is 4. Serials below zero are days
    // before 1899-12-30, and the rows include both ends of the calendar, years 1 and 9999.
    struct {
        int Y, M, D;
        double Serial;
        int Weekday;
    } cases[] = {{1899, 12, 30, 0, 7},       {1899, 12, 29, -1, 6},  {1900, 1, 1, 2, 2},
                 {2000, 2, 29, 36585, 3},    {2024, 5, 1, 45413, 4}, {1, 1, 1, -693593, 2},
                 {9999, 12, 31, 2958465, 6}, {1970, 1, 1, 25569, 5}};
    for (auto& c : cases) {
        EXPECT_DOUBLE_EQ(EncodeDate(c.Y, c.M, c.D), c.Serial) << c.Y << "-" << c.M << "-" << c.D;
        int y, m, d;
        // The fraction points away from zero: serial -1 becomes -1.75, which still belongs to day
        // -1, while adding 0.75 would give -0.25, a time on day 0.
        DecodeDate(c.Serial + (c.Serial < 0 ? -0.75 : 0.75), y, m, d); // the time never moves the day
        EXPECT_EQ(y * 10000 + m * 100 + d, c.Y * 10000 + c.M * 100 + c.D) << c.Serial;
        EXPECT_EQ(DayOfWeek(c.Serial), c.Weekday) << c.Serial;
    }
    // 1900 is divisible by 100 but not by 400, so it has no February 29. The other rows step just
    // outside the limits of day, month and year.
    struct {
        int Y, M, D;
    } invalid[] = {{2023, 2, 29}, {1900, 2, 29}, {2024, 13, 1}, {2024, 0, 1},
                   {2024, 4, 31}, {0, 1, 1},     {10000, 1, 1}, {2024, 1, 0}};
    for (auto& c : invalid) {
        // The value 123 is a marker: a refused date must leave the caller's variable as it was.
        TDateTime date = 123;
        EXPECT_FALSE(TryEncodeDate(c.Y, c.M, c.D, date));
        EXPECT_EQ(date, 123);
        try {
            EncodeDate(c.Y, c.M, c.D);
            // Reached only if EncodeDate returns. ADD_FAILURE records the failure without
            // throwing, so the remaining rows still run.
            ADD_FAILURE() << c.Y << "-" << c.M << "-" << c.D;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), "Invalid argument to date encode");
        }
    }
    int y, m, d;
    DecodeDate(-0.25, y, m, d); // 06:00 on 1899-12-30, not a time of the day before
    EXPECT_EQ(y * 10000 + m * 100 + d, 18991230);
    DecodeDate(1e300, y, m, d); // out of range: no crash, no date
    EXPECT_EQ(y + m + d, 0);
    DecodeDate(NAN, y, m, d);
    EXPECT_EQ(y + m + d, 0);
}

TEST(Dates, Times) {
    EXPECT_DOUBLE_EQ(EncodeTime(6, 0, 0, 0), 0.25);
    // Hour 24 is refused although it would amount to exactly one whole day, 1.0.
    EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
    EXPECT_THROW(EncodeTime(1, 60, 0, 0), EConvertError);
    EXPECT_THROW(EncodeTime(1, 0, 0, 1000), EConvertError);
    int h, n, s, z;
    DecodeTime(EncodeDate(2024, 5, 1) + EncodeTime(13, 45, 30, 123), h, n, s, z);
    EXPECT_EQ(std::vector<int>({h, n, s, z}), std::vector<int>({13, 45, 30, 123}));
    // Here 0.25 of a day is 6 hours, counted forward from the start of day -1 in spite of the
    // minus sign.
    DecodeTime(-1.25, h, n, s, z); // the time of a date before 1899-12-30 is its fraction's size
    EXPECT_EQ(h, 6);
    // The value lies less than a microsecond before midnight, so rounding gives 86400000 ms, a
    // full day, which must wrap to 00:00:00.000 and not come out as hour 24.
    DecodeTime(0.99999999999, h, n, s, z); // rounds to the millisecond
    EXPECT_EQ(h + n + s + z, 0);
}

TEST(Dates, LeapYearsAndMonths) {
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_TRUE(IsLeapYear(2024));
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_FALSE(IsLeapYear(2023));
    EXPECT_EQ(MonthDays(1900, 2), 28);
    EXPECT_EQ(MonthDays(2000, 2), 29);
    EXPECT_EQ(MonthDays(2024, 4), 30);
    // A month outside 1 to 12 gives 0 days instead of an exception, so a caller can use the result
    // as a validity check.
    EXPECT_EQ(MonthDays(2024, 13), 0);
    EXPECT_EQ(MonthDays(2024, 0), 0);
}

TEST(Dates, IncMonth) {
    // The day is cut to the length of the target month: 13 months back from 2024-03-31 is February
    // 2023, so 31 becomes 28. The time fraction is carried over unchanged, as the last row shows.
    struct {
        TDateTime From;
        int Months;
        TDateTime To;
    } cases[] = {{EncodeDate(2024, 1, 31), 1, EncodeDate(2024, 2, 29)},
                 {EncodeDate(2023, 1, 31), 1, EncodeDate(2023, 2, 28)},
                 {EncodeDate(2024, 1, 15), -1, EncodeDate(2023, 12, 15)},
                 {EncodeDate(2024, 3, 31), -13, EncodeDate(2023, 2, 28)},
                 {EncodeDate(2024, 11, 30), 14, EncodeDate(2026, 1, 30)},
                 {EncodeDate(2024, 5, 1) + 0.5, 1, EncodeDate(2024, 6, 1) + 0.5}};
    for (auto& c : cases)
        EXPECT_DOUBLE_EQ(IncMonth(c.From, c.Months), c.To) << FormatDateTime("yyyymmdd", c.From);
    EXPECT_THROW(IncMonth(EncodeDate(9999, 12, 1), 1), EConvertError);
    // Adding this to a month count such as 2024 * 12 would overflow an int, so the range has to be
    // checked without relying on that sum.
    EXPECT_THROW(IncMonth(EncodeDate(2024, 1, 1), 2147483647), EConvertError);
    // The lowest int is written as a subtraction because 2147483648 does not fit an int literal
    // before the minus sign is applied.
    EXPECT_THROW(IncMonth(EncodeDate(2024, 1, 1), -2147483647 - 1), EConvertError);
    EXPECT_THROW(IncMonth(1e300, 1), EConvertError);
}

// A value outside the calendar is refused, never converted to a day number.
TEST(Dates, OutOfRangeDates) {
    // The upper end is the last millisecond of 9999-12-31, not its midnight, so times during the
    // final day still count as inside.
    const TDateTime first = EncodeDate(1, 1, 1), last = EncodeDate(9999, 12, 31) + EncodeTime(23, 59, 59, 999);
    // Adding 0.001 of a day is 86.4 seconds, enough to pass into year 10000. NAN compares false
    // with every number, so a test for "below first or above last" alone would let it through.
    const struct {
        TDateTime Value;
        bool InRange;
    } cases[] = {{first, true}, {last, true}, {0, true},         {first - 1, false},
                 {last + 0.001, false}, {1e300, false}, {-1e300, false}, {NAN, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(IsDateInRange(c.Value), c.InRange) << c.Value;
        if (c.InRange) {
            // DayOfWeek and FormatDateTime must accept and refuse the same values as
            // IsDateInRange.
            EXPECT_NO_THROW(DayOfWeek(c.Value)) << c.Value;
            EXPECT_NO_THROW(FormatDateTime("yyyy ddd", c.Value)) << c.Value;
        } else {
            EXPECT_THROW(DayOfWeek(c.Value), EConvertError) << c.Value;
            EXPECT_THROW(FormatDateTime("yyyy ddd", c.Value), EConvertError) << c.Value;
        }
    }
}

TEST(Dates, NowIsToday) {
    const TDateTime now = Now();
    EXPECT_GT(now, EncodeDate(2020, 1, 1));
    EXPECT_LE(Date(), now);
    EXPECT_LT(now - Date(), 1.0);
    EXPECT_GE(Time(), 0.0);
    EXPECT_LT(Time(), 1.0);
}

TEST(DateTexts, FormatDateTimePatterns) {
    // Single-digit parts and 45 milliseconds make padding visible: z gives 45, zzz gives 045.
    const TDateTime t = EncodeDate(2024, 5, 7) + EncodeTime(9, 5, 3, 45);
    // Letters count in either case, and the length of a run picks the form: d gives 7, dd 07, ddd
    // Tue, dddd Tuesday and ddddd the short date format. Quoted text and characters without a
    // meaning are copied, and an unclosed quote runs to the end.
    struct {
        const char* Pattern;
        const char* Expected;
    } cases[] = {{"YYYY/MM/DD hh:nn:ss:zzz", "2024/05/07 09:05:03:045"},
                 {"YYYYMMDDHHNNSS", "20240507090503"},
                 {"yyyymmdd", "20240507"},
                 {"hh:nn", "09:05"},
                 {"yyyymm", "202405"},
                 {"yy-m-d h:n:s.z", "24-5-7 9:5:3.45"},
                 {"hh:mm", "09:05"},           // m after h is minutes
                 {"hh yyyy mm", "09 2024 05"}, // but not once another letter came between
                 {"mmm mmmm ddd dddd", "May May Tue Tuesday"},
                 {"'yyyy' \"mm\" dd", "yyyy mm 07"},
                 {"h:nn am/pm", "9:05 am"},
                 {"h:nn AM/PM", "9:05 AM"},
                 {"h:nn a/p", "9:05 a"},
                 {"hh ampm", "09 AM"},
                 {"ddddd", "2024/05/07"},
                 {"c", "2024/05/07 09:05:03"},
                 {"tt", "09:05:03"},
                 {"'unclosed", "unclosed"},
                 {"x#-", "x#-"}};
    for (auto& c : cases)
        EXPECT_EQ(FormatDateTime(c.Pattern, t), c.Expected) << c.Pattern;
    // In the 12-hour clock hour 0 shows as 12 and hour 13 as 1.
    EXPECT_EQ(FormatDateTime("h am/pm", EncodeTime(0, 0, 0, 0)), "12 am");
    EXPECT_EQ(FormatDateTime("h am/pm", EncodeTime(13, 0, 0, 0)), "1 pm");
    // An empty pattern gives the same text as "c", and both leave out the time when it is exactly
    // midnight.
    EXPECT_EQ(FormatDateTime("", EncodeDate(2024, 5, 7)), "2024/05/07");
    EXPECT_EQ(FormatDateTime("c", EncodeDate(2024, 5, 7)), "2024/05/07");
}

TEST_F(DateSettings, SeparatorsAndRecursionGuard) {
    const TDateTime t = EncodeDate(2024, 5, 7) + EncodeTime(9, 5, 3, 0);
    // In a pattern '/' and ':' stand for the current separators and are not literal text, so the
    // pattern below yields '-' and '.'.
    DateSeparator = '-';
    TimeSeparator = '.';
    EXPECT_EQ(FormatDateTime("yyyy/mm/dd hh:nn", t), "2024-05-07 09.05");
    EXPECT_EQ(DateToStr(t), "2024-05-07");
    EXPECT_EQ(TimeToStr(t), "09.05.03");
    EXPECT_EQ(DateTimeToStr(t), "2024-05-07 09.05.03");
    ShortDateFormat = "ddddd";
    EXPECT_EQ(DateToStr(t), ""); // a pattern naming itself stops instead of recursing forever
}

TEST_F(DateSettings, DoubleByteLiteralsAreCopiedWhole) {
    // With GBK lead bytes installed a trail byte that looks like 'd' is not a pattern letter.
    SetAnsiConverters({}, {}, [](unsigned char b) { return b >= 0x81 && b <= 0xFE; });
    // Byte 0x64 is 'd'. Read on its own it would turn into the day, 7, and split the character
    // that starts with 0x81.
    EXPECT_EQ(FormatDateTime("yyyy\x81\x64", EncodeDate(2024, 5, 7)), "2024\x81\x64");
    // TearDown does not restore the converters, so they are reset here. The next pattern needs
    // this too: in UTF-8 年 ends in 0xB4, which the lead-byte rule above would pair with the
    // following 'm'.
    SetAnsiConverters({}, {});
    EXPECT_EQ(FormatDateTime("yyyy年mm月dd日", EncodeDate(2024, 5, 7)), "2024年05月07日");
}

TEST_F(DateSettings, StrToDateReadsTheShortDateOrder) {
    int year, m, d;
    // Texts without a year, such as "5/1", take the current one, so the expected dates are built
    // from today's year.
    DecodeDate(Date(), year, m, d);
    struct {
        const char* Format;
        char Separator;
        const char* Text;
        // Zero can mark an invalid row only because no row expects 1899-12-30, whose serial is 0.
        TDateTime Expected; // 0: invalid
    } cases[] = {
        {"yyyy/mm/dd", '/', "2024/05/01", EncodeDate(2024, 5, 1)},
        {"yyyy/mm/dd", '/', " 2024 / 5 / 1 ", EncodeDate(2024, 5, 1)},
        {"yyyy/mm/dd", '/', "5/1", EncodeDate(year, 5, 1)},
        {"yyyy/mm/dd", '/', "2024/02/30", 0},
        {"yyyy/mm/dd", '/', "2024/13/01", 0},
        {"yyyy/mm/dd", '/', "2024-05-01", 0},
        {"yyyy/mm/dd", '/', "2024/05/01x", 0},
        {"yyyy/mm/dd", '/', "2024/05/", 0},
        {"yyyy/mm/dd", '/', "20240/05/01", 0},
        {"yyyy/mm/dd", '/', "", 0},
        {"yyyy/mm/dd", '/', "abc", 0},
        {"yyyy/mm/dd", '/', "/", 0},
        {"mm/dd/yyyy", '/', "12/31/1999", EncodeDate(1999, 12, 31)},
        {"dd/mm/yyyy", '-', "31-12-1999", EncodeDate(1999, 12, 31)},
        {"dd/mm/yyyy", '-', "31-12", EncodeDate(year, 12, 31)},
        {"yyyy/mm/dd", '.', "0001.01.01", EncodeDate(1, 1, 1)},
    };
    for (auto& c : cases) {
        // The order of the parts comes from ShortDateFormat and the accepted separator from
        // DateSeparator, so both are set for each row before parsing.
        ShortDateFormat = c.Format;
        DateSeparator = c.Separator;
        TDateTime date = -7;
        EXPECT_EQ(TryStrToDate(c.Text, date), c.Expected != 0) << c.Text;
        if (c.Expected != 0) {
            EXPECT_DOUBLE_EQ(date, c.Expected) << c.Text;
            EXPECT_DOUBLE_EQ(StrToDate(c.Text), c.Expected);
        } else {
            EXPECT_EQ(date, -7) << c.Text;
            try {
                StrToDate(c.Text);
                ADD_FAILURE() << c.Text;
            } catch (const EConvertError& e) {
                EXPECT_EQ(e.Message(), "'" + AnsiString(c.Text) + "' is not a valid date");
            }
        }
    }
}

TEST_F(DateSettings, TwoDigitYearsStayWithinFiftyYears) {
    int year, m, d;
    DecodeDate(Date(), year, m, d);
    // With 2025 as the current year these are 35 and 85, which must be read as 2035 and 1985: 60
    // years ahead is out of reach, so the century before is chosen.
    const int soon = (year + 10) % 100, long_ago = (year + 60) % 100;
    int y;
    // The precision keeps a leading zero, so year 5 is passed as "05" and has two digits.
    DecodeDate(StrToDate(Format("%.2d/01/01", {soon})), y, m, d);
    EXPECT_EQ(y, year + 10);
    DecodeDate(StrToDate(Format("%.2d/01/01", {long_ago})), y, m, d);
    EXPECT_EQ(y, year - 40);
}

TEST_F(DateSettings, TimesAndDateTimes) {
    // An hour alone is accepted only with am or pm: "7 pm" is 19:00, but "13" is refused. With pm
    // the hour must fit the 12-hour clock, so "13 PM" fails, and "12:00 am" is 0.
    struct {
        const char* Text;
        bool Ok;
        TDateTime Expected;
    } times[] = {{"13:45", true, EncodeTime(13, 45, 0, 0)},
                 {"13:45:30", true, EncodeTime(13, 45, 30, 0)},
                 {"13:45:30.250", true, EncodeTime(13, 45, 30, 250)},
                 {"1:05 PM", true, EncodeTime(13, 5, 0, 0)},
                 {"12:00 am", true, 0},
                 {"7 pm", true, EncodeTime(19, 0, 0, 0)},
                 {"24:00", false, 0},
                 {"13 PM", false, 0},
                 {"13", false, 0},
                 {"13:", false, 0},
                 {"1:2:3:4", false, 0},
                 {"", false, 0}};
    for (auto& c : times) {
        TDateTime t = -1;
        EXPECT_EQ(TryStrToTime(c.Text, t), c.Ok) << c.Text;
        if (c.Ok)
            EXPECT_DOUBLE_EQ(t, c.Expected) << c.Text;
        else
            EXPECT_THROW(StrToTime(c.Text), EConvertError) << c.Text;
    }
    EXPECT_DOUBLE_EQ(StrToDateTime("2024/05/01 10:30:00"), EncodeDate(2024, 5, 1) + EncodeTime(10, 30, 0, 0));
    EXPECT_DOUBLE_EQ(StrToDateTime("2024/05/01"), EncodeDate(2024, 5, 1));
    // A time without a date falls on day 0, so the result is the bare fraction.
    EXPECT_DOUBLE_EQ(StrToDateTime("10:30"), EncodeTime(10, 30, 0, 0));
    TDateTime v;
    // The hour rule holds after a date as well: "10" without minutes is no time, and the valid
    // date before it does not rescue the text.
    for (const char* bad : {"2024/05/01 10", "2024/05/01 10:30 junk", "2024/05/01 25:00", "junk", ""})
        EXPECT_FALSE(TryStrToDateTime(bad, v)) << bad;
    try {
        StrToDateTime("x");
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'x' is not a valid date and time");
    }
    // A text form read back gives the same value.
    const TDateTime t = EncodeDate(2031, 12, 24) + EncodeTime(23, 59, 58, 0);
    // The value has no milliseconds because the text form shows whole seconds and would lose them.
    EXPECT_DOUBLE_EQ(StrToDateTime(DateTimeToStr(t)), t);
    EXPECT_DOUBLE_EQ(StrToDate(DateToStr(t)), std::trunc(t));
}

} // namespace
