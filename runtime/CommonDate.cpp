/*
 * Does date arithmetic on eight-digit texts and date values, and converts between dates and styled
 * texts. For a shift, a text passes through TryYMD into a TDateTime, is moved by ShiftDate, and
 * leaves through YMDText, which refuses years outside 1 to 9999. An unusable value travels as
 * empty text or 0, so steps can be chained: ShiftText on an empty text gives an empty text again.
 */
#include "runtime/Common.h"

#include "Edition.h"

namespace {

// "yyyymmdd"; empty outside the years 1..9999.
AnsiString YMDText(TDateTime date) {
    // last is exclusive, the first moment after the year 9999, so a time of day on 31 December
    // 9999 still passes.
    static const TDateTime first = EncodeDate(1, 1, 1), last = EncodeDate(9999, 12, 31) + 1;
    return date >= first && date < last ? FormatDateTime("yyyymmdd", date) : "";
}

// Day 1 of the month plus day - 1; 0 for an invalid year or month.
TDateTime MonthDayOffset(long long year, int month, int day) {
    TDateTime first;
    return year >= 1 && year <= 9999 && TryEncodeDate(int(year), month, 1, first) ? first + day - 1 : 0;
}

// "yyyymmdd" text to a date; false when the text does not read as a date.
bool TryYMD(const AnsiString& text, TDateTime& date) {
    if (text.size() != 8) return false;
    const int year = StrToIntDef(text.substr(0, 4), 0);
    const int month = StrToIntDef(text.substr(4, 2), 0);
    const int day = StrToIntDef(text.substr(6, 2), 0);
    return year != 0 && month != 0 && day != 0 && TryEncodeDate(year, month, day, date);
}

AnsiString AddMonths(int year, int month, int day, long long n) {
    // Months are counted as one number in which December leaves remainder 0: 2023-11 plus 1 is
    // 24288, which divides to 2024 remainder 0 and is corrected to month 12 of 2023.
    const long long total = year * 12LL + month + n;
    long long newYear = total / 12;
    int newMonth = int(total % 12);
    if (newMonth == 0) {
        newMonth = 12;
        --newYear;
    }
    if (newYear < 1 || newYear > 9999) return "";
    TDateTime result;
    // Steps back to the last day the month has: 31 January 2023 plus one month tries 31, 30 and 29
    // before 28 fits.
    while (day > 1 && !TryEncodeDate(int(newYear), newMonth, day, result))
        --day;
    return TryEncodeDate(int(newYear), newMonth, day, result) ? YMDText(result) : "";
}

// DateAdd on a date that is known to be one (0 is 1899-12-30 here), with n of any size.
AnsiString ShiftDate(TDateTime date, const AnsiString& unit, long long n) {
    int year, month, day;
    DecodeDate(date, year, month, day);
    const AnsiString u = UpperCase(unit);
    if (u == "D") return YMDText(date + double(n));
    if (u == "M") return AddMonths(year, month, day, n);
    if (u == "Y") {
        const long long newYear = year + n;
        if (newYear < 1 || newYear > 9999) return "";
        TDateTime result;
        // 29 February 2024 plus one year has no match, so the original 20240229 comes back.
        return YMDText(TryEncodeDate(int(newYear), month, day, result) ? result : date);
    }
    return "";
}

AnsiString ShiftText(const AnsiString& text, const AnsiString& unit, long long n) {
    TDateTime date;
    return TryYMD(text, date) ? ShiftDate(date, unit, n) : "";
}

AnsiString FormatStyled(int style, const AnsiString& separator, TDateTime date, bool withDay) {
    if (date == 0) return "";
    int year, month, day;
    DecodeDate(date, year, month, day);
    const AnsiString sep = separator.substr(0, 1);
    // 2024 becomes 113. Style 4 pads to two digits and style 5 to three, so 2010 is 99 or 099.
    const int roc = year - 1911;
    switch (style) {
    case 1:
        return withDay ? Format("%.4d%s%.2d%s%.2d", {year, sep, month, sep, day})
                       : Format("%.4d%s%.2d", {year, sep, month});
    case 2:
        // Without a day, styles 2 and 3 are both month then year, so style 2 can share the branch
        // below.
        if (withDay) return Format("%.2d%s%.2d%s%.4d", {month, sep, day, sep, year});
        [[fallthrough]];
    case 3:
        return withDay ? Format("%.2d%s%.2d%s%.4d", {day, sep, month, sep, year})
                       : Format("%.2d%s%.4d", {month, sep, year});
    case 4:
        return withDay ? Format("%.2d%s%.2d%s%.2d", {roc, sep, month, sep, day})
                       : Format("%.2d%s%.2d", {roc, sep, month});
    case 5:
        return withDay ? Format("%.3d%s%.2d%s%.2d", {roc, sep, month, sep, day})
                       : Format("%.3d%s%.2d", {roc, sep, month});
    }
    return "";
}

} // namespace

TDateTime YMDToDate(const AnsiString& text) {
    TDateTime date;
    return TryYMD(text, date) ? date : 0;
}

bool IsValidYMD(const AnsiString& text) {
    if (text.empty()) return true;
    TDateTime date;
    int year, month, day;
    if (!TryStrToInt(Copy(text, 1, 4), year) || !TryStrToInt(Copy(text, 5, 2), month) ||
        !TryStrToInt(Copy(text, 7, 2), day) || !TryEncodeDate(year, month, day, date))
        return false;
    if constexpr (KrEdition90) return text >= "17530101" && text <= "99991231";
    return true;
}

int DaysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

AnsiString DateAdd(const Variant& value, const AnsiString& unit, int n) {
    try {
        const TVarType type = VarType(value);
        if (type == varString || type == varOleStr) return ShiftText(VarToStr(value), unit, n);
        // A date value of 0 is "no date"; a text names its date even when that is 1899-12-30.
        if (type == varDate && value.AsDate() != 0) return ShiftDate(value.AsDate(), unit, n);
    } catch (const Exception&) {
    }
    return "";
}

AnsiString DateRuleShift(const AnsiString& base, int offset, const AnsiString& unit, int days,
                         const AnsiString& mode) {
    // A text under seven characters is taken as a month: 202312 with offset 1 becomes 20231201,
    // then 20240101, and is cut to 202401. Unit, days and mode play no part here.
    if (base.size() < 7) return Copy(ShiftText(base + "01", "M", offset), 1, 6);
    if (unit != "0") {
        // The month moves before the days: 20240131 with offset 1 and days 1 goes to 20240229,
        // then 20240301.
        const AnsiString target = ShiftText(base, "M", offset);
        if (target.empty()) return "";
        if (mode == "0") return ShiftText(target, "D", days);
        int year, month, day;
        DecodeDate(YMDToDate(target), year, month, day);
        if (mode == "1") return target.substr(0, 6) + "01";
        if (mode == "2") return target.substr(0, 6) + IntToStr(DaysInMonth(year, month));
        return "";
    }
    // Widened before multiplying, so a large offset cannot overflow int.
    const long long weekDays = 7LL * offset;
    if (mode == "0") return ShiftText(base, "D", weekDays + days);
    TDateTime target;
    if (!TryYMD(ShiftText(base, "D", weekDays), target)) return "";
    // DayOfWeek counts from Sunday as 1: Wednesday 20240515 is 4, so mode 1 moves back 3 days to
    // 20240512 and mode 2 forward 3 to 20240518.
    if (mode == "1") return ShiftDate(target, "D", 1 - DayOfWeek(target));
    if (mode == "2") return ShiftDate(target, "D", 7 - DayOfWeek(target));
    return "";
}

AnsiString FormatDateStyle(int style, const AnsiString& separator, TDateTime date) {
    return FormatStyled(style, separator, date, true);
}

AnsiString FormatYearMonthStyle(int style, const AnsiString& separator, TDateTime date) {
    return FormatStyled(style, separator, date, false);
}

TDateTime ParseDateStyle(const AnsiString& text, int style, const AnsiString& separator) {
    if (Trim(text).empty() || style < 1 || style > 5) return 0;
    AnsiString rest = text;
    int parts[3];
    for (int& part : parts) {
        // The default -1 makes an unreadable or missing part fail the same test as zero or a
        // negative number.
        part = StrToIntDef(Trim(SplitFirst(rest, separator)), -1);
        if (part <= 0) return 0;
    }
    const auto [p1, p2, p3] = parts;
    switch (style) {
    case 1:
        return MonthDayOffset(p1, p2, p3);
    case 2:
        return MonthDayOffset(p3, p1, p2);
    case 3:
        return MonthDayOffset(p3, p2, p1);
    default:
        // Year 113 becomes 2024. The long long constant keeps a huge year from overflowing before
        // MonthDayOffset rejects it.
        return MonthDayOffset(p1 + 1911LL, p2, p3);
    }
}
