/*
 * Turns the schedule element of a job into a TSchedule, works out the moment of the run with a
 * given index, and moves condition values to a run's date. Read checks the ranges that the later
 * date arithmetic builds on. ScheduledRun takes the first date from FirstRunDate and computes run
 * n straight from it, so no state is kept between runs and earlier runs need not be visited.
 * ApplyRunDateRules needs no TSchedule, only the run date as text. Settings that cannot be read
 * raise std::runtime_error through Fail.
 */
#include "suite/appserver/runner/Schedule.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "platform/rtl/SysUtils.h"
#include "runtime/Common.h"
#include "suite/appserver/runner/Texts.h"

namespace {

[[noreturn]] void Fail(const std::string& text) { throw std::runtime_error(text); }

std::string Trimmed(const Variant& v) {
    std::string s = Utf8(v);
    size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// A whole number from a text or a number; raises with what it is.
int Number(const Variant& v, const char8_t* what) {
    const Variant& d = v.Deref();
    TVarType t = d.VarType() & varTypeMask;
    if (t == varInteger || t == varSmallint || t == varByte) return d.AsInteger();
    // Only whole doubles pass: 3.0 gives 3, while 2.5 goes on to the text branch, where stoi stops
    // after the 2 and the unused rest makes it fail.
    if (t == varDouble && std::floor(d.AsDouble()) == d.AsDouble()) return int(d.AsDouble());
    std::string s = Trimmed(d);
    int value = 0;
    size_t used = 0;
    try {
        value = std::stoi(s, &used);
    } catch (...) {
        used = 0;
    }
    if (s.empty() || used != s.size()) Fail(U8(u8"周期设定无法读取: ") + U8(what) + " \"" + s + "\"");
    return value;
}

// The offset counts from the array's own low bound, so arrays starting at 0 or at 1 read alike.
// With bounds 1..3, offset 2 is the last one accepted and yields element 3.
const Variant& At(const Variant& array, int offset, const char8_t* what) {
    const Variant& a = array.Deref();
    if (!a.IsArray() || a.DimCount() != 1 || a.HighBound() - a.LowBound() < offset)
        Fail(U8(u8"周期设定无法读取: ") + U8(what));
    return a[a.LowBound() + offset];
}

TDateTime DateOf(const std::string& ymd) { return YMDToDate(ymd); }

int Year(TDateTime d) {
    int y, m, dd;
    DecodeDate(d, y, m, dd);
    return y;
}

// Day 1 of the month `months` after the month of d.
TDateTime FirstOfMonth(TDateTime d, int months) {
    int y, m, dd;
    DecodeDate(d, y, m, dd);
    // Months are counted through from year 0 so that the year carries by itself. November 2024
    // plus 3 is 2024 * 12 + 10 + 3 = 24301, which divides into year 2025 and remainder 1,
    // February.
    int total = y * 12 + (m - 1) + months;
    return EncodeDate(total / 12, total % 12 + 1, 1);
}

TDateTime LastOfMonth(TDateTime firstOfMonth) {
    int y, m, d;
    DecodeDate(firstOfMonth, y, m, d);
    return EncodeDate(y, m, DaysInMonth(y, m));
}

TDateTime DayOfMonth(TDateTime firstOfMonth, int day) {
    int y, m, d;
    DecodeDate(firstOfMonth, y, m, d);
    return EncodeDate(y, m, std::min(day, DaysInMonth(y, m)));
}

// The Nth (0..3) or last (4) weekday w (0 Sunday) of the month beginning at f.
TDateTime NthWeekday(TDateTime f, int nth, int w) {
    // DayOfWeek counts from 1 for Sunday, hence w + 1. For the last Friday of a month ending on a
    // Wednesday, g is 4 - 6 = -2, and l + 2 - 7 lands five days before the end.
    if (nth == 4) {
        TDateTime l = LastOfMonth(f);
        int g = DayOfWeek(l) - (w + 1);
        return g < 0 ? l - g - 7 : l - g;
    }
    // d is the distance from the first of the month to the weekday within the same week. With the
    // first on a Wednesday, the first Monday has d = 2 - 4 = -2, so a week is added and it falls
    // on the 6th; the first Friday has d = 2 and falls on the 3rd.
    int d = (w + 1) - DayOfWeek(f);
    return d < 0 ? f + d + 7 * (nth + 1) : f + d + 7 * nth;
}

} // namespace

// The fixed width makes the order of the texts the order of the dates, which ScheduledRun uses for
// its end date.
std::string DateText(TDateTime moment) {
    int y, m, d;
    DecodeDate(moment, y, m, d);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", y, m, d);
    return buf;
}

std::string MomentText(TDateTime moment) {
    int y, m, d;
    DecodeDate(moment, y, m, d);
    // Rounded to the minute, so that sums of hours do not show as 09:59.
    long minutes = std::lround((moment - std::floor(moment)) * 24 * 60);
    // Rounding can reach the full day: 23:59:40 gives 1440 minutes and must show as 00:00 of the
    // next day.
    if (minutes >= 24 * 60) {
        DecodeDate(std::floor(moment) + 1, y, m, d);
        minutes = 0;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02ld:%02ld", y, m, d, minutes / 60, minutes % 60);
    return buf;
}

TSchedule TSchedule::Read(const Variant& schedule) {
    TSchedule s;
    std::string time = Trimmed(At(schedule, 1, u8"运行时间"));
    int hh = 0, mm = 0;
    char colon = 0;
    if (std::sscanf(time.c_str(), "%d%c%d", &hh, &colon, &mm) != 3 || colon != ':' || hh < 0 || hh > 23 || mm < 0 ||
        mm > 59)
        Fail(U8(u8"周期设定无法读取: 运行时间 \"") + time + "\"");
    s.Hour = hh;
    s.Minute = mm;
    const Variant& cycle = At(schedule, 2, u8"循环模式");
    int kind = Number(At(cycle, 0, u8"循环模式"), u8"循环模式");
    // The shape of the parameter depends on the kind: a plain number of days, [weeks, weekday],
    // [mode, months, day] or with mode 1 [mode, months, nth, weekday], and a plain number of
    // hours.
    const Variant& p = At(cycle, 1, u8"循环参数");
    TCycle& c = s.Cycle;
    switch (kind) {
    case 0:
        c.Kind = TCycleKind::Daily;
        c.Every = Number(p, u8"天数");
        break;
    case 1:
        c.Kind = TCycleKind::Weekly;
        c.Every = Number(At(p, 0, u8"周数"), u8"周数");
        c.Weekday = Number(At(p, 1, u8"星期"), u8"星期");
        break;
    case 2:
        c.Kind = TCycleKind::Monthly;
        c.ByWeekday = Number(At(p, 0, u8"每月方式"), u8"每月方式") == 1;
        c.Every = Number(At(p, 1, u8"月数"), u8"月数");
        if (c.ByWeekday) {
            c.Nth = Number(At(p, 2, u8"第几个"), u8"第几个");
            c.Weekday = Number(At(p, 3, u8"星期"), u8"星期");
        } else {
            c.Day = Number(At(p, 2, u8"日"), u8"日");
        }
        break;
    case 3: {
        c.Kind = TCycleKind::Hourly;
        const Variant& h = p.Deref();
        try {
            c.Hours = (h.VarType() & varTypeMask) == varDouble ? h.AsDouble() : std::stod(Trimmed(h));
        } catch (...) {
            Fail(U8(u8"周期设定无法读取: 小时数"));
        }
        break;
    }
    default: Fail(U8(u8"周期设定无法读取: 循环模式 ") + std::to_string(kind));
    }
    // These checks run for every kind. Fields that a kind does not read keep their defaults, which
    // pass.
    if (c.Every < 1) Fail(U8(u8"周期设定无法读取: 间隔必须大于 0"));
    if (c.Weekday < 0 || c.Weekday > 6) Fail(U8(u8"周期设定无法读取: 星期 ") + std::to_string(c.Weekday));
    if (c.Day < 1 || c.Day > 31) Fail(U8(u8"周期设定无法读取: 日 ") + std::to_string(c.Day));
    if (c.Nth < 0 || c.Nth > 4) Fail(U8(u8"周期设定无法读取: 第几个 ") + std::to_string(c.Nth));
    // Written as a negation so that a NaN from stod is refused as well, since each comparison with
    // it is false.
    if (c.Kind == TCycleKind::Hourly && !(c.Hours > 0 && c.Hours < 1e6))
        Fail(U8(u8"周期设定无法读取: 每隔的小时数必须大于 0"));
    const Variant& range = At(schedule, 3, u8"循环范围");
    s.Start = Trimmed(At(range, 0, u8"开始日期"));
    int rk = Number(At(range, 1, u8"循环范围"), u8"循环范围");
    if (rk == 1) {
        s.Range = TRangeKind::Count;
        // A count of zero or less is accepted here and makes ScheduledRun answer nothing even for
        // run 0.
        s.Count = Number(At(range, 2, u8"反复次数"), u8"反复次数");
    } else if (rk == 2) {
        s.Range = TRangeKind::EndDate;
        s.End = Trimmed(At(range, 2, u8"退出日期"));
        // DateOf answers 0 for a text that is not a date.
        if (DateOf(s.End) == 0) Fail(U8(u8"周期设定无法读取: 退出日期 \"") + s.End + "\"");
    } else if (rk != 0) {
        Fail(U8(u8"周期设定无法读取: 循环范围 ") + std::to_string(rk));
    }
    if (DateOf(s.Start) == 0) Fail(U8(u8"周期设定无法读取: 开始日期 \"") + s.Start + "\"");
    return s;
}

// The first run falls in the last week or month of the first interval, which is why Every - 1
// appears below; with Every 1 that is the week or month of the start date itself. If the day there
// would lie before the start date, the count moves on by one week or month.
std::string FirstRunDate(const std::string& start, const TCycle& c) {
    TDateTime s = DateOf(start);
    if (s == 0) Fail(U8(u8"周期设定无法读取: 开始日期 \"") + start + "\"");
    switch (c.Kind) {
    case TCycleKind::Daily: return DateText(s);
    case TCycleKind::Weekly: {
        int b = DayOfWeek(s), w = c.Weekday + 1;
        // Weeks begin on Sunday. From a Wednesday start (b = 4) with Every 1, Friday (w = 6) comes
        // 2 days later, whereas Monday (w = 2) has passed and comes 7 - 2 = 5 days later. With
        // Every 2 that Friday is 9 days away.
        int d = w < b ? c.Every : c.Every - 1;
        return DateText(s + 7 * d + (w - b));
    }
    case TCycleKind::Monthly: {
        int y, m, e;
        DecodeDate(s, y, m, e);
        if (!c.ByWeekday) {
            // Starting on the 15th with Every 1, day 20 falls in the same month and day 10 in the
            // next.
            int months = c.Day >= e ? c.Every - 1 : c.Every;
            return DateText(DayOfMonth(FirstOfMonth(s, months), c.Day));
        }
        TDateTime r = NthWeekday(FirstOfMonth(s, c.Every - 1), c.Nth, c.Weekday);
        // Only possible when Every is 1: from 15 May 2024 the first Monday is 6 May, already past,
        // so the run moves to 3 June.
        if (r < s) r = NthWeekday(FirstOfMonth(s, c.Every), c.Nth, c.Weekday);
        return DateText(r);
    }
    case TCycleKind::Hourly: return {};
    }
    return {};
}

std::optional<TDateTime> ScheduledRun(const TSchedule& s, int index, TDateTime submitted) {
    if (index < 0) return std::nullopt;
    // Runs count from 0, so a count of 3 allows the indexes 0, 1 and 2.
    if (s.Range == TRangeKind::Count && index >= s.Count) return std::nullopt;
    const TCycle& c = s.Cycle;
    TDateTime moment;
    if (c.Kind == TCycleKind::Hourly) {
        TDateTime start = DateOf(s.Start);
        if (start == 0) Fail(U8(u8"周期设定无法读取: 开始日期 \"") + s.Start + "\"");
        // An hourly cycle whose start day has come counts from the moment of submission; one that
        // starts later begins on that day at the set time. Run 3 of a 1.5-hour cycle is then 4.5
        // hours after the first.
        TDateTime first = start <= std::floor(submitted) ? submitted : start + (s.Hour * 60 + s.Minute) / 1440.0;
        moment = first + index * c.Hours / 24.0;
    } else {
        TDateTime first = DateOf(FirstRunDate(s.Start, c));
        TDateTime day;
        // Days and weeks are multiplied as doubles, so a large index does not overflow an int.
        if (c.Kind == TCycleKind::Daily)
            day = first + double(index) * c.Every;
        else if (c.Kind == TCycleKind::Weekly)
            day = first + 7.0 * c.Every * index;
        else {
            // Each run is derived from the month of the first one and the day is chosen anew. A
            // cycle on day 31 that begins on 30 April therefore goes on to 31 May instead of
            // staying on the 30th.
            TDateTime month = FirstOfMonth(first, index * c.Every);
            day = c.ByWeekday ? NthWeekday(month, c.Nth, c.Weekday) : DayOfMonth(month, c.Day);
        }
        // The date texts have four digits for the year, so the schedule ends there.
        if (Year(day) > 9999) return std::nullopt;
        moment = day + (s.Hour * 60 + s.Minute) / 1440.0;
    }
    // Only the day is compared, so a run at any time on the end date still takes place.
    if (s.Range == TRangeKind::EndDate && DateText(moment) > s.End) return std::nullopt;
    return moment;
}

namespace {

struct TRuleLine {
    std::vector<std::string> F; // F[1].. as in the line; F[0] unused
    // A field beyond the end reads as empty, so a short line ends in Field's error naming the
    // column instead of an access outside the vector. The static string keeps the returned
    // reference valid.
    const std::string& operator[](size_t i) const {
        static const std::string none;
        return i < F.size() ? F[i] : none;
    }
};

TRuleLine Split(const std::string& line) {
    // The leading empty entry makes the first field index 1, so a line of "0" and "A" parted by
    // the separator gives F[1] = "0" and F[2] = "A".
    TRuleLine r{{std::string()}};
    size_t start = 0;
    for (;;) {
        size_t p = line.find('\3', start);
        r.F.push_back(line.substr(start, p == std::string::npos ? std::string::npos : p - start));
        if (p == std::string::npos) break;
        start = p + 1;
    }
    return r;
}

int Field(const TRuleLine& l, size_t i) {
    const std::string& s = l[i];
    size_t used = 0;
    int v = 0;
    try {
        v = std::stoi(s, &used);
    } catch (...) {
        used = 0;
    }
    if (s.empty() || used != s.size())
        Fail(U8(u8"日期规则无法读取: 第 ") + std::to_string(i) + U8(u8" 栏 \"") + s + "\"");
    return v;
}

// B itself when offset, mode and days are all 0, else the shift.
std::string Moved(const std::string& base, const TRuleLine& l, size_t offset, size_t unit, size_t mode, size_t days) {
    int n = Field(l, offset), m = Field(l, mode), d = Field(l, days);
    // The number is not needed, since the shift gets the unit as text; the call only refuses a
    // unit that is not a number, even when nothing is to be moved.
    Field(l, unit);
    if (n == 0 && m == 0 && d == 0) return base;
    std::string r = DateRuleShift(base, n, l[unit], d, l[mode]);
    if (r.empty()) Fail(U8(u8"日期规则无法套用于 ") + base);
    return r;
}

// The new date, in the kind of text the old one was.
void Put(Variant& target, const std::string& date) {
    // Copying character by character into wide text is right only for plain ASCII such as digits.
    if ((target.Deref().VarType() & varTypeMask) == varOleStr)
        target.Deref() = WideString(date.begin(), date.end());
    else
        target.Deref() = AnsiString(date);
}

} // namespace

Variant ApplyRunDateRules(const Variant& values, const Variant& rules, const std::string& runDate) {
    Variant out = values.Deref();
    const Variant& list = rules.Deref();
    if (list.IsEmpty() || list.IsNull()) return out;
    if (!list.IsArray() || list.DimCount() != 1) Fail(U8(u8"日期规则无法读取"));
    int low = list.LowBound();
    int k = Number(list[low], u8"日期规则数");
    // Element 0 holds the count, so HighBound - low is the number of lines that follow it; more
    // elements than k are allowed.
    if (k < 0 || list.HighBound() - low < k) Fail(U8(u8"日期规则无法读取: 规则数 ") + std::to_string(k));
    for (int i = 1; i <= k; ++i) {
        TRuleLine l = Split(Utf8(list[low + i]));
        // Kind "0" moves the two ends of a range, with switches in fields 3 and 8 and shifts in
        // 4..7 and 9..12. Kind "1" moves a single value with the switch in 3 and the shift in
        // 4..7.
        bool range = l[1] == "0";
        if (!range && l[1] != "1") Fail(U8(u8"日期规则无法读取: 种类 \"") + l[1] + "\"");
        size_t kindField = range ? 13 : 8;
        // The size includes the unused F[0]. A single-value line needs at least nine fields, size
        // 10: the date kind in field 8 and the condition's position, which is always the last
        // field.
        if (l.F.size() < kindField + 2) Fail(U8(u8"日期规则无法读取: 缺少条件位置"));
        int p = Field(l, l.F.size() - 1);
        const std::string& kind = l[kindField];
        // The shift starts from the run date and not from the value stored so far, so two lines
        // for one position do not add up; the later one wins. Kind M uses the month alone:
        // "20240515" becomes "202405".
        std::string base = kind == "M" ? runDate.substr(0, 6) : runDate;
        if (kind != "M" && kind != "D") Fail(U8(u8"日期规则无法读取: 日期种类 \"") + kind + "\"");
        if (!out.IsArray() || p < out.LowBound() || p > out.HighBound())
            Fail(U8(u8"日期规则无法读取: 条件位置 ") + std::to_string(p));
        Variant& target = out[p];
        if (!range) {
            if (l[3] == "Y") Put(target, Moved(base, l, 4, 5, 6, 7));
            continue;
        }
        Variant& value = target.Deref();
        // A range needs three elements; the first stays as it is, and the second and third are the
        // ends that get moved.
        if (!value.IsArray() || value.HighBound() - value.LowBound() < 2)
            Fail(U8(u8"日期规则无法读取: 条件 ") + std::to_string(p) + U8(u8" 不是区间"));
        int vl = value.LowBound();
        if (l[3] == "Y") Put(value[vl + 1], Moved(base, l, 4, 5, 6, 7));
        if (l[8] == "Y") Put(value[vl + 2], Moved(base, l, 9, 10, 11, 12));
    }
    return out;
}
