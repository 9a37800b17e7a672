// The first run of each cycle kind and the date rules applied to a job's conditions.
#include <gtest/gtest.h>

#include "jobs/DateRules.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Kind 0 is the daily cycle. The interval is passed as text, so a value that is not a number can
// reach FirstRunOf.
Variant Daily(const char* n) {
    return VarArrayOf({0, n});
}
// Kind 1 is the weekly cycle: the number of weeks, then the weekday counted from Sunday as 0, so 3
// is Wednesday and 6 is Saturday.
Variant Weekly(const char* n, int weekday) {
    return VarArrayOf({1, VarArrayOf({n, weekday})});
}
// Kind 2 is the monthly cycle, and its leading 0 selects a fixed day of the month. A day the month
// lacks falls back to its last one: day 31 in April 2024 gives 20240430.
Variant OnDay(const char* months, const char* day) {
    return VarArrayOf({2, VarArrayOf({0, months, day})});
}
// The leading 1 selects the k-th weekday of the month. k counts from 0, and 4 means the last one,
// not the fifth: February 2024 has four Saturdays, and k = 4 gives the 24th.
Variant OnWeekday(const char* months, int k, int weekday) {
    return VarArrayOf({2, VarArrayOf({1, months, k, weekday})});
}

TEST(FirstRun, EachCycleKindFindsItsFirstRun) {
    struct TCase {
        const char* What;
        const char* Start;
        Variant Cycle;
        const char* First;
    };
    // With an interval above 1 the first run already skips ahead. Two weeks on Wednesday from
    // Friday 20240503 passes over the 8th and gives the 15th. Every 3 months on the 15th from
    // 20241110 looks in January, not in November, and gives 20250115. A match on the start day
    // itself counts.
    const std::vector<TCase> cases = {
        {"daily is the start", "20240506", Daily("5"), "20240506"},
        {"2 weeks on Wednesday from a Monday", "20240506", Weekly("2", 3), "20240515"},
        {"2 weeks on Wednesday from a Friday", "20240503", Weekly("2", 3), "20240515"},
        {"1 week on Wednesday from a Friday", "20240503", Weekly("1", 3), "20240508"},
        {"1 week on the start's weekday", "20240508", Weekly("1", 3), "20240508"},
        {"weekly across the year end", "20241230", Weekly("1", 6), "20250104"},
        {"day 31 in a month of 30", "20240410", OnDay("1", "31"), "20240430"},
        {"day 29 of a leap February", "20240210", OnDay("1", "29"), "20240229"},
        {"day 29 of a common February", "20230210", OnDay("1", "29"), "20230228"},
        {"a day already past goes to the next month", "20240510", OnDay("1", "5"), "20240605"},
        {"every 3 months across the year end", "20241110", OnDay("3", "15"), "20250115"},
        {"the start day itself", "20240510", OnDay("1", "10"), "20240510"},
        {"last Friday after this month's", "20240427", OnWeekday("1", 4, 5), "20240531"},
        {"last Friday still ahead", "20240420", OnWeekday("1", 4, 5), "20240426"},
        {"first Monday", "20240501", OnWeekday("1", 0, 1), "20240506"},
        {"second Sunday of a month starting Saturday", "20240601", OnWeekday("1", 1, 0), "20240609"},
        {"last Saturday of a leap February", "20240201", OnWeekday("1", 4, 6), "20240224"},
        {"fourth Thursday", "20241101", OnWeekday("1", 3, 4), "20241128"},
        {"first Monday every 2 months", "20240515", OnWeekday("2", 0, 1), "20240603"},
        {"last day-of-week on the month's last day", "20240830", OnWeekday("1", 4, 6), "20240831"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(FirstRunOf(c.Start, c.Cycle), c.First);
    }
    // A kind outside 0 to 2 has no computed first run and gives an empty text, whereas an empty
    // start or an interval that is not a number raises.
    EXPECT_EQ(FirstRunOf("20240506", VarArrayOf({3, 1.5})), "");
    EXPECT_THROW(FirstRunOf("", Daily("1")), Exception);
    EXPECT_THROW(FirstRunOf("20240506", Weekly("x", 3)), Exception);
}

// Offset counts weeks when Unit is 0 and months when it is 1. Mode then picks the first (1) or
// last (2) day of that week or month, and Days is added as plain days.
TEST(DateRules, ARuleMovesTheRunDate) {
    struct TCase {
        const char* What;
        const char* Base;
        const char *Offset, *Unit, *Mode, *Days;
        const char* Moved;
    };
    // Weeks run from Sunday to Saturday: 20240508 is a Wednesday, one week back is 20240501, and
    // the last day of that week is 20240504. A month step keeps within the target month, so
    // 20240131 plus one month is 20240229. A base of six digits comes back as six digits.
    const std::vector<TCase> cases = {
        {"nothing to move", "20240508", "0", "0", "0", "0", "20240508"},
        {"days only", "20240508", "0", "0", "0", "-8", "20240430"},
        {"days across the year end", "20241231", "0", "0", "0", "1", "20250101"},
        {"weeks and days", "20240508", "2", "0", "0", "1", "20240523"},
        {"first day of the week", "20240508", "0", "0", "1", "0", "20240505"},
        {"first day of the month", "20240508", "0", "1", "1", "0", "20240501"},
        {"last day of the week before", "20240508", "-1", "0", "2", "0", "20240504"},
        {"last day of next month, leap year", "20240131", "1", "1", "2", "0", "20240229"},
        {"a month back across the year end", "20240115", "-1", "1", "0", "0", "20231215"},
        {"a month on from a 31st", "20240131", "1", "1", "0", "0", "20240229"},
        {"month kind back one", "202405", "-1", "1", "0", "0", "202404"},
        {"month kind across the year end", "202401", "-1", "0", "0", "0", "202312"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(MoveByRule(c.Base, c.Offset, c.Unit, c.Mode, c.Days), c.Moved);
    }
    EXPECT_THROW(MoveByRule("20240508", "x", "0", "0", "0"), Exception);
}

AnsiString Line(std::initializer_list<const char*> fields) {
    std::vector<AnsiString> f(fields.begin(), fields.end());
    return JoinRuleFields(f);
}

TEST(DateRules, TheJobsConditionsMoveToTheFirstRun) {
    // The second value is a range: a kind letter, then its two ends at indexes 1 and 2.
    const Variant values = VarArrayOf({"20230101", VarArrayOf({"D", "20230102", "20230103"}), "202301", "x"});
    // bounds 1..4 as a job's condition values have
    Variant job = VarArrayCreate({1, 4}, varVariant);
    for (int i = 1; i <= 4; ++i) job[i] = values[i - 1];
    // The first element is the number of lines. The last field of a line is the position of the
    // value in the job, from 1. A single value carries one group of flag, offset, unit, mode and
    // days; the range line, which starts with "0", carries two, one for each end.
    const Variant rules = VarArrayOf({3, Line({"1", "edFrom", "Y", "0", "1", "1", "0", "D", "1"}),
                                      Line({"0", "spRange", "N", "0", "0", "0", "0", "Y", "0", "0", "0", "-1", "D", "2"}),
                                      Line({"1", "edMonth", "Y", "-1", "1", "0", "0", "M", "3"})});
    // Rules start from the first run, not from the value entered: 20230101 becomes 20240501, the
    // first day of the run's month. The "M" line works on 202405 and goes one month back to
    // 202404. The fourth value has no rule and stays.
    const Variant moved = ApplyDateRules(job, rules, "20240508");
    EXPECT_EQ(VarToStr(moved[1]), "20240501");
    EXPECT_EQ(VarToStr(moved[2][1]), "20230102"); // "N" keeps what the user entered
    EXPECT_EQ(VarToStr(moved[2][2]), "20240507");
    EXPECT_EQ(VarToStr(moved[3]), "202404");
    EXPECT_EQ(VarToStr(moved[4]), "x");
    // A line without its position, or with a field that is not a number, fails as a whole.
    EXPECT_THROW(ApplyDateRules(job, VarArrayOf({1, Line({"1", "edFrom", "Y", "0", "1", "1", "0", "D"})}), "20240508"),
                 Exception);
    EXPECT_THROW(
        ApplyDateRules(job, VarArrayOf({1, Line({"1", "edFrom", "Y", "a", "1", "1", "0", "D", "1"})}), "20240508"),
        Exception);
}
} // namespace
