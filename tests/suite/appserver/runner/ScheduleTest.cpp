// Run dates of periodic schedules and the moved condition dates of each run, against dates
// worked out by hand from the calendar.
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/rtl/SysUtils.h"
#include "suite/appserver/runner/Schedule.h"

namespace {

// Builds schedules and date rules in their stored form, nested Variant arrays and delimited text
// lines, and feeds them to the schedule code. A schedule goes through TSchedule::Read, then
// ScheduledRun gives the moment of run 0, 1, 2 and so on, which is compared as text. A rule line
// goes with a run date and the job's condition values into ApplyRunDateRules, which returns moved
// values. The two halves meet in EachRunGetsItsOwnDates, where the day of each scheduled run
// drives the rules. The small builders keep the array layouts in one place, so the case tables
// read as plain parameters.
Variant Cycle(int kind, const Variant& params) { return VarArrayOf({kind, params}); }
Variant Daily(const char* n) { return Cycle(0, n); }
// Weekdays count from 0 for Sunday to 6 for Saturday, so Wednesday is 3 and 7 is refused. The
// interval and the weekday sit in an inner array, while a daily cycle carries its interval
// directly.
Variant Weekly(const char* n, int weekday) { return Cycle(1, VarArrayOf({n, weekday})); }
// The leading 0 selects a fixed day of the month and the 1 in the next builder selects a weekday
// within the month; both share cycle kind 2, so this flag decides how the rest is read.
Variant MonthlyDay(const char* m, const char* day) { return Cycle(2, VarArrayOf({0, m, day})); }
// nth counts from 0, so 1 is the second such weekday. The value 4 means the last one, not the
// fifth: July 2024 has four Fridays and gives the 26th, August has five and gives the 30th.
Variant MonthlyWeekday(const char* m, int nth, int weekday) { return Cycle(2, VarArrayOf({1, m, nth, weekday})); }
// The interval is a double so that parts of an hour work, as in the 1.5 hour case.
Variant Hourly(double hours) { return Cycle(3, hours); }

// The second element tells how the range ends: 0 without end, 1 after a number of runs, 2 on a
// date. The last two need a third element, and the end date itself still counts as a run day.
Variant NoEnd(const char* start) { return VarArrayOf({start, 0}); }
Variant EndAfter(const char* start, const char* count) { return VarArrayOf({start, 1, count}); }
Variant EndOn(const char* start, const char* end) { return VarArrayOf({start, 2, end}); }

Variant Schedule(const char* time, const Variant& cycle, const Variant& range) {
    return VarArrayOf({"Y", time, cycle, range});
}

// A TDateTime counts in days, so the time becomes a fraction of 1440 minutes: 10:30 is 630 / 1440
// = 0.4375.
TDateTime At(int y, int m, int d, int hh = 0, int mm = 0) { return EncodeDate(y, m, d) + (hh * 60 + mm) / 1440.0; }

// Submitted matters to the hourly cases, which may start from that moment. The other cycles take
// their moments from the schedule, even before submission: EveryThreeDaysOverNewYear is submitted
// on 2024-01-01 and still has its run 0 on 2023-12-30.
struct TScheduleCase {
    const char* Name;
    Variant Description;
    TDateTime Submitted;
    std::vector<std::string> Runs; // every run, "YYYY-MM-DD hh:nn"; the schedule ends after them unless Open
    bool Open = false;             // more runs follow the ones listed
};

class ScheduleRuns : public ::testing::TestWithParam<TScheduleCase> {};

// Asks for each run by its index, without stepping from the run before, so a run's moment must
// follow from the schedule, the index and the submission moment.
TEST_P(ScheduleRuns, FallOnTheHandCheckedMoments) {
    const TScheduleCase& c = GetParam();
    TSchedule s = TSchedule::Read(c.Description);
    for (size_t i = 0; i < c.Runs.size(); ++i) {
        auto run = ScheduledRun(s, int(i), c.Submitted);
        // Has to be an ASSERT, because the next line dereferences the result and a schedule that
        // has ended returns none.
        ASSERT_TRUE(run) << "run " << i;
        EXPECT_EQ(MomentText(*run), c.Runs[i]) << "run " << i;
    }
    // Probes one index past the list. EndAfterTwoRuns asks for run 2 and must get nothing, while
    // an open schedule must still answer. With an empty list the loop is skipped and this line,
    // asking for run 0, is the whole test.
    EXPECT_EQ(ScheduledRun(s, int(c.Runs.size()), c.Submitted).has_value(), c.Open);
}

const TDateTime anyTime = At(2024, 1, 1);

// Weekly and monthly cycles find the first matching day on or after the start, then go N - 1
// periods further for run 0. SecondTuesdayEveryThreeMonths starts from 9 January and moves two
// months on to 12 March. Daily cycles begin on the start date itself. A day the month lacks
// becomes its last day without sticking: day 31 gives 30 April, then 31 May. Hourly cycles count
// from the submission when it falls on the start day (22:15, then 04:15), but from the schedule's
// time on a later start day (09:30).
INSTANTIATE_TEST_SUITE_P(
    Cycles, ScheduleRuns,
    ::testing::Values(
        TScheduleCase{"DailyOverLeapDay", Schedule("10:30", Daily("1"), NoEnd("20240227")), anyTime,
                      {"2024-02-27 10:30", "2024-02-28 10:30", "2024-02-29 10:30", "2024-03-01 10:30"}, true},
        TScheduleCase{"EveryThreeDaysOverNewYear", Schedule("00:00", Daily("3"), NoEnd("20231230")), anyTime,
                      {"2023-12-30 00:00", "2024-01-02 00:00", "2024-01-05 00:00"}, true},
        // N = 2 on Wednesday: the first Wednesday on or after the start, one week on.
        TScheduleCase{"TwoWeeksWednesdayFromMonday", Schedule("08:05", Weekly("2", 3), NoEnd("20240506")), anyTime,
                      {"2024-05-15 08:05", "2024-05-29 08:05", "2024-06-12 08:05"}, true},
        TScheduleCase{"TwoWeeksWednesdayFromFriday", Schedule("08:05", Weekly("2", 3), NoEnd("20240503")), anyTime,
                      {"2024-05-15 08:05", "2024-05-29 08:05"}, true},
        TScheduleCase{"WeeklyWednesdayFromFriday", Schedule("23:59", Weekly("1", 3), NoEnd("20240503")), anyTime,
                      {"2024-05-08 23:59", "2024-05-15 23:59"}, true},
        TScheduleCase{"Day31InShortMonths", Schedule("06:00", MonthlyDay("1", "31"), NoEnd("20240410")), anyTime,
                      {"2024-04-30 06:00", "2024-05-31 06:00", "2024-06-30 06:00", "2024-07-31 06:00"}, true},
        TScheduleCase{"Day31OverLeapFebruary", Schedule("06:00", MonthlyDay("1", "31"), NoEnd("20240131")), anyTime,
                      {"2024-01-31 06:00", "2024-02-29 06:00", "2024-03-31 06:00", "2024-04-30 06:00"}, true},
        TScheduleCase{"Day29EveryTwelveMonths", Schedule("12:00", MonthlyDay("12", "29"), NoEnd("20230301")), anyTime,
                      {"2024-02-29 12:00", "2025-02-28 12:00", "2026-02-28 12:00"}, true},
        TScheduleCase{"DayBeforeStartEveryTwoMonths", Schedule("12:00", MonthlyDay("2", "5"), NoEnd("20240310")),
                      anyTime, {"2024-05-05 12:00", "2024-07-05 12:00"}, true},
        TScheduleCase{"LastFridayOnTheStartDay", Schedule("18:00", MonthlyWeekday("1", 4, 5), NoEnd("20240531")),
                      anyTime, {"2024-05-31 18:00", "2024-06-28 18:00"}, true},
        TScheduleCase{"LastFridayAfterTheStartMonths", Schedule("18:00", MonthlyWeekday("1", 4, 5), NoEnd("20240629")),
                      anyTime, {"2024-07-26 18:00", "2024-08-30 18:00", "2024-09-27 18:00"}, true},
        TScheduleCase{"SecondTuesdayEveryThreeMonths",
                      Schedule("09:00", MonthlyWeekday("3", 1, 2), NoEnd("20240101")), anyTime,
                      {"2024-03-12 09:00", "2024-06-11 09:00", "2024-09-10 09:00"}, true},
        TScheduleCase{"FirstSundayAfterItPassed", Schedule("07:00", MonthlyWeekday("1", 0, 0), NoEnd("20240902")),
                      anyTime, {"2024-10-06 07:00", "2024-11-03 07:00", "2024-12-01 07:00"}, true},
        TScheduleCase{"EverySixHoursFromSubmission", Schedule("00:00", Hourly(6), NoEnd("20240310")),
                      At(2024, 3, 10, 22, 15), {"2024-03-10 22:15", "2024-03-11 04:15", "2024-03-11 10:15"}, true},
        TScheduleCase{"HourAndAHalfOverNewYear", Schedule("00:00", Hourly(1.5), NoEnd("20241231")),
                      At(2024, 12, 31, 23, 0), {"2024-12-31 23:00", "2025-01-01 00:30", "2025-01-01 02:00"}, true},
        TScheduleCase{"HourlyStartingLaterAtItsTime", Schedule("09:30", Hourly(2), NoEnd("20240405")),
                      At(2024, 4, 1, 14, 0), {"2024-04-05 09:30", "2024-04-05 11:30"}, true},
        TScheduleCase{"EndAfterTwoRuns", Schedule("10:00", Daily("1"), EndAfter("20240110", "2")), anyTime,
                      {"2024-01-10 10:00", "2024-01-11 10:00"}},
        TScheduleCase{"EndOnADateThatIsARunDay", Schedule("10:00", Weekly("1", 1), EndOn("20240201", "20240219")),
                      anyTime, {"2024-02-05 10:00", "2024-02-12 10:00", "2024-02-19 10:00"}},
        TScheduleCase{"HourlyEndingOnItsFirstDay", Schedule("00:00", Hourly(12), EndOn("20240101", "20240101")),
                      At(2024, 1, 1, 8, 0), {"2024-01-01 08:00", "2024-01-01 20:00"}},
        TScheduleCase{"EndBeforeTheFirstRun", Schedule("10:00", Daily("1"), EndOn("20240310", "20240309")), anyTime,
                      {}},
        TScheduleCase{"LastFridayEndingBeforeIt", Schedule("10:00", MonthlyWeekday("1", 4, 5),
                                                           EndOn("20240601", "20240627")),
                      anyTime, {}}),
    [](const auto& info) { return std::string(info.param.Name); });

// Both starts lead to the same date: from Monday 6 May and from Friday 3 May the first Wednesday
// is 8 May, and N = 2 adds one week to reach the 15th. A daily cycle of 7 keeps the start date.
TEST(FirstRunDate, FollowsTheClientsRule) {
    TCycle weekly{TCycleKind::Weekly, 2, 3};
    EXPECT_EQ(FirstRunDate("20240506", weekly), "20240515");
    EXPECT_EQ(FirstRunDate("20240503", weekly), "20240515");
    TCycle daily{TCycleKind::Daily, 7};
    EXPECT_EQ(FirstRunDate("20240503", daily), "20240503");
    TCycle hourly{TCycleKind::Hourly};
    // Hourly cycles keep their interval in Hours rather than in Every, hence the separate
    // assignment.
    hourly.Hours = 3;
    EXPECT_EQ(FirstRunDate("20240503", hourly), "");
}

TEST(ScheduleRead, RefusesWhatCannotRun) {
    // Several entries sit one step past a limit: weekday 7 after 6, day 32 after 31, nth 5 after
    // 4. The last two have the wrong shape, an array that stops after the time and a plain text in
    // place of an array.
    const Variant bad[] = {
        Schedule("10:00", Daily("0"), NoEnd("20240101")),           // every 0 days
        Schedule("10:00", Daily("x"), NoEnd("20240101")),           // not a number
        Schedule("10:00", Weekly("1", 7), NoEnd("20240101")),       // no such weekday
        Schedule("10:00", MonthlyDay("1", "32"), NoEnd("20240101")),
        Schedule("10:00", MonthlyWeekday("1", 5, 1), NoEnd("20240101")),
        Schedule("10:00", Hourly(0), NoEnd("20240101")),            // would never move on
        Schedule("10:00", Cycle(9, "1"), NoEnd("20240101")),
        Schedule("25:00", Daily("1"), NoEnd("20240101")),
        Schedule("10:00", Daily("1"), NoEnd("")),                   // no start date
        Schedule("10:00", Daily("1"), EndOn("20240101", "")),
        VarArrayOf({"Y", "10:00"}),
        Variant("Y"),
    };
    for (const Variant& s : bad) EXPECT_THROW(TSchedule::Read(s), std::runtime_error);
}

// The same fields arrive here in other types than the builders use: wide texts, plain integers for
// the interval and weekday, and a count with blanks around it that must still read as 3.
TEST(ScheduleRead, TakesCountsAsTextsOrNumbers) {
    TSchedule s = TSchedule::Read(VarArrayOf({"Y", WideString(u"07:45"), Cycle(1, VarArrayOf({2, 6})),
                                              VarArrayOf({WideString(u"20240101"), 1, WideString(u" 3 ")})}));
    EXPECT_EQ(s.Hour, 7);
    EXPECT_EQ(s.Minute, 45);
    EXPECT_EQ(s.Cycle.Every, 2);
    EXPECT_EQ(s.Cycle.Weekday, 6);
    EXPECT_EQ(s.Range, TRangeKind::Count);
    EXPECT_EQ(s.Count, 3);
}

// ---- date rules ------------------------------------------------------------------------------

std::string Line(std::initializer_list<const char*> fields) {
    std::string line;
    // Puts the \3 separator before each field except the first. The test is whether the line is
    // still empty, so the first field must hold text, as the kind digit does in every rule here.
    for (const char* f : fields) line += (line.empty() ? "" : "\3") + std::string(f);
    return line;
}

// Condition values: 1 a range of dates, 2 a single date, 3 a month, 4 something else.
Variant Values() {
    // Element 0 is a filler that OneBased drops, which makes the index equal to the condition
    // position that rule lines name. The range is itself an array: a marker, the begin and the
    // end.
    return VarArrayOf({Variant(), VarArrayOf({"\4", "20000101", "20000131"}), "20000101", "200001", "keep"});
}

Variant Rules(std::initializer_list<std::string> lines) {
    // The stored form opens with the number of lines, followed by the lines themselves. The braces
    // matter: they make one element holding the count, where parentheses would create that many
    // empty elements.
    std::vector<Variant> v{int(lines.size())};
    for (const std::string& l : lines) v.push_back(AnsiString(l));
    return VarArrayOf(v);
}

// Fixes the values' low bound at 1, as the job description has it.
Variant OneBased(const Variant& zeroBased) {
    // Bounds run from 1 to the old high bound, so the five elements of Values become positions 1
    // to 4.
    Variant v = VarArrayCreate({1, zeroBased.HighBound()}, varVariant);
    for (int i = 1; i <= zeroBased.HighBound(); ++i) v[i] = zeroBased[i];
    return v;
}

// Position is the condition the rule names in its last field. The size of Expected chooses the
// check: two texts for a range, one for a plain value.
struct TRuleCase {
    const char* Name;
    std::string Rule;
    const char* RunDate;
    int Position;
    std::vector<std::string> Expected; // the value, or a range's begin and end
};

class DateRules : public ::testing::TestWithParam<TRuleCase> {};

TEST_P(DateRules, MoveTheConditionFromTheRunDate) {
    const TRuleCase& c = GetParam();
    Variant out = ApplyRunDateRules(OneBased(Values()), Rules({c.Rule}), c.RunDate);
    const Variant& v = out[c.Position];
    if (c.Expected.size() == 2) {
        EXPECT_EQ(v[1].AsString(), c.Expected[0]);
        EXPECT_EQ(v[2].AsString(), c.Expected[1]);
        // The range's marker must survive, or the value would no longer have the shape of a range.
        EXPECT_EQ(v[0].AsString(), "\4");
    } else {
        EXPECT_EQ(v.AsString(), c.Expected[0]);
    }
    // No rule in the table names position 4, so this shows that the other conditions pass through
    // untouched.
    EXPECT_EQ(out[4].AsString(), "keep");
}

// After the Y or N switch come an amount, a unit (0 weeks, 1 months), an edge (0 none, 1 first
// day, 2 last day) and extra days. A range line has two such groups, for begin and end.
// SaturdayOfTheWeekBefore goes from Wednesday 15 May back to the 8th, then to that week's last
// day, the 11th, as weeks run from Sunday to Saturday. AWeekOnLessTwoDays goes from 28 February to
// 6 March, then back to the 4th. The closing fields give the form, D for a full date or M for year
// and month, and the position.
INSTANTIATE_TEST_SUITE_P(
    Lines, DateRules,
    ::testing::Values(
        // the month before the run: first day to last day (leap and common Februaries)
        TRuleCase{"PreviousMonthLeap", Line({"0", "sp01", "Y", "-1", "1", "1", "0", "Y", "-1", "1", "2", "0", "D", "1"}),
                  "20240315", 1, {"20240201", "20240229"}},
        TRuleCase{"PreviousMonthCommon",
                  Line({"0", "sp01", "Y", "-1", "1", "1", "0", "Y", "-1", "1", "2", "0", "D", "1"}), "20250315", 1,
                  {"20250201", "20250228"}},
        // begin moved, end left as entered
        TRuleCase{"OnlyTheBegin", Line({"0", "sp01", "Y", "0", "0", "0", "-3", "N", "0", "0", "0", "0", "D", "1"}),
                  "20240301", 1, {"20240227", "20000131"}},
        TRuleCase{"RunDateItself", Line({"1", "edDay", "Y", "0", "0", "0", "0", "D", "2"}), "20240515", 2,
                  {"20240515"}},
        TRuleCase{"FirstDayOfTheRunWeek", Line({"1", "edDay", "Y", "0", "0", "1", "0", "D", "2"}), "20240515", 2,
                  {"20240512"}},
        TRuleCase{"FirstDayOfTheRunMonth", Line({"1", "edDay", "Y", "0", "1", "1", "0", "D", "2"}), "20240515", 2,
                  {"20240501"}},
        TRuleCase{"SaturdayOfTheWeekBefore", Line({"1", "edDay", "Y", "-1", "0", "2", "0", "D", "2"}), "20240515", 2,
                  {"20240511"}},
        TRuleCase{"AWeekOnLessTwoDays", Line({"1", "edDay", "Y", "1", "0", "0", "-2", "D", "2"}), "20240228", 2,
                  {"20240304"}},
        TRuleCase{"MonthBeforeAsYearMonth", Line({"1", "edMonth", "Y", "-1", "1", "0", "0", "M", "3"}), "20240115", 3,
                  {"202312"}},
        TRuleCase{"RuleOff", Line({"1", "edDay", "N", "5", "0", "0", "0", "D", "2"}), "20240515", 2, {"20000101"}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(DateRulesApply, EachRunGetsItsOwnDates) {
    // Day 31 from 10 January falls on 31 January, 29 February and 31 March, so the three runs lie
    // in months of different lengths.
    TSchedule s = TSchedule::Read(Schedule("10:00", MonthlyDay("1", "31"), NoEnd("20240110")));
    Variant rules = Rules({Line({"0", "sp01", "Y", "0", "1", "1", "0", "Y", "0", "1", "2", "0", "D", "1"})});
    const char* expected[][2] = {{"20240101", "20240131"}, {"20240201", "20240229"}, {"20240301", "20240331"}};
    Variant values = OneBased(Values());
    for (int i = 0; i < 3; ++i) {
        // The schedule has no end, so each of the three runs exists and can be dereferenced.
        // DateText gives the yyyymmdd form that the rules take as run date.
        std::string day = DateText(*ScheduledRun(s, i, anyTime));
        // Each run starts from the job's stored values, not from the previous run's.
        Variant run = ApplyRunDateRules(values, rules, day);
        EXPECT_EQ(run[1][1].AsString(), expected[i][0]) << day;
        EXPECT_EQ(run[1][2].AsString(), expected[i][1]) << day;
    }
    // The stored values must come out of the loop unchanged; ApplyRunDateRules hands its result
    // back in a separate array.
    EXPECT_EQ(values[1][1].AsString(), "20000101");
}

// The moved date has to keep the string type of the value it replaces, here a wide string. One day
// after 29 February 2024 also crosses the month end.
TEST(DateRulesApply, KeepWideTextsWide) {
    Variant values = OneBased(VarArrayOf({Variant(), WideString(u"20000101")}));
    Variant out = ApplyRunDateRules(values, Rules({Line({"1", "ed", "Y", "0", "0", "0", "1", "D", "1"})}), "20240229");
    EXPECT_EQ(out[1].VarType(), varOleStr);
    EXPECT_EQ(out[1].AsString(), "20240301");
}

// A job without rules may hold a list with count 0 or no list at all; both must return the values
// as they were.
TEST(DateRulesApply, NoRulesLeaveTheValues) {
    Variant values = OneBased(Values());
    EXPECT_EQ(ApplyRunDateRules(values, Rules({}), "20240101")[2].AsString(), "20000101");
    EXPECT_EQ(ApplyRunDateRules(values, Variant(), "20240101")[2].AsString(), "20000101");
}

TEST(DateRulesApply, RefuseLinesTheyCannotRead) {
    const std::string bad[] = {
        Line({"1", "edDay", "Y", "0", "0", "0", "0", "D"}),         // no condition position
        Line({"1", "edDay", "Y", "x", "0", "0", "0", "D", "2"}),    // offset not a number
        Line({"1", "edDay", "Y", "0", "0", "0", "0", "D", "9"}),    // no such condition
        Line({"1", "edDay", "Y", "0", "0", "0", "0", "Q", "2"}),    // unknown date kind
        Line({"0", "sp01", "Y", "0", "0", "0", "0", "N", "0", "0", "0", "0", "D", "2"}), // not a range
        Line({"7", "x", "Y"}),
    };
    // Each line goes in alone with fresh values, so one refusal cannot hide another, and the line
    // is printed when its check fails.
    for (const std::string& l : bad)
        EXPECT_THROW(ApplyRunDateRules(OneBased(Values()), Rules({l}), "20240101"), std::runtime_error) << l;
    // The count promises three lines but only one follows, so the list itself is refused.
    EXPECT_THROW(ApplyRunDateRules(OneBased(Values()), VarArrayOf({3, "a"}), "20240101"), std::runtime_error);
}

} // namespace
