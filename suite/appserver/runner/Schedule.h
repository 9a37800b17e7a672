#pragma once
// Periodic jobs on the server: when each run of a schedule falls, and the condition values of each
// run with the job's date rules applied to that run's date.
//
// Runs are numbered from 0. Every run of the schedule happens, in order, each with its own moved
// dates: a runner that was stopped catches up the runs it missed rather than skipping them.
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/Variant.h"

enum class TCycleKind { Daily = 0, Weekly = 1, Monthly = 2, Hourly = 3 };
enum class TRangeKind { None = 0, Count = 1, EndDate = 2 };

struct TCycle {
    TCycleKind Kind = TCycleKind::Daily;
    int Every = 1;         // N days, N weeks or M months
    int Weekday = 0;       // weekly, and monthly by weekday: 0 Sunday .. 6 Saturday
    bool ByWeekday = false; // monthly: the Nth weekday instead of a day of the month
    int Day = 1;           // monthly by day: 1..31 (a shorter month takes its last day)
    int Nth = 0;           // monthly by weekday: 0..3 the first to fourth, 4 the last ("最后")
    double Hours = 0;      // hourly
};

struct TSchedule {
    int Hour = 0, Minute = 0; // time of day of every run but hourly ones
    TCycle Cycle;
    std::string Start;        // "YYYYMMDD"
    TRangeKind Range = TRangeKind::None;
    int Count = 0;            // TRangeKind::Count: how many runs in all
    std::string End;          // TRangeKind::EndDate: "YYYYMMDD", the last day a run may fall on

    // The schedule element of a job description: ["Y", "hh:mm", cycle, range]. Raises
    // std::runtime_error (UTF-8 text) naming what cannot be read.
    static TSchedule Read(const Variant& schedule);
};

// Date "YYYYMMDD" of the first run of a non-hourly cycle from its start date; empty for hourly.
std::string FirstRunDate(const std::string& start, const TCycle& cycle);

// The moment of run `index`, or nothing when the schedule has ended before it (so nothing for
// run 0 means a schedule that never runs). submitted is the job's run time (for hourly cycles the
// moment it was submitted). Raises std::runtime_error when the start date is not a date.
std::optional<TDateTime> ScheduledRun(const TSchedule& schedule, int index, TDateTime submitted);

// The condition values of one run: each date-rule line of rules ([k, line 1..k]) moves its
// condition from the run's date "YYYYMMDD". Raises std::runtime_error when a line cannot be read.
Variant ApplyRunDateRules(const Variant& values, const Variant& rules, const std::string& runDate);

// "YYYYMMDD" of a moment.
std::string DateText(TDateTime moment);
// "YYYY-MM-DD hh:nn" of a moment.
std::string MomentText(TDateTime moment);
