#include "runtime/Common.h"

namespace {

// "yyyymmdd"; empty outside the years 1..9999.
AnsiString YMDText(TDateTime date) {
    static const TDateTime first = EncodeDate(1, 1, 1), last = EncodeDate(9999, 12, 31) + 1;
    return date >= first && date < last ? FormatDateTime("yyyymmdd", date) : "";
}

// Day 1 of the month plus day - 1; 0 for an invalid year or month.
TDateTime MonthDayOffset(int year, int month, int day) {
    TDateTime first;
    return TryEncodeDate(year, month, 1, first) ? first + day - 1 : 0;
}

AnsiString AddMonths(int year, int month, int day, int n) {
    const int total = year * 12 + month + n;
    int newYear = total / 12, newMonth = total % 12;
    if (newMonth == 0) {
        newMonth = 12;
        --newYear;
    }
    TDateTime result;
    while (day > 1 && !TryEncodeDate(newYear, newMonth, day, result))
        --day;
    return TryEncodeDate(newYear, newMonth, day, result) ? YMDText(result) : "";
}

AnsiString FormatStyled(int style, const AnsiString& separator, TDateTime date, bool withDay) {
    if (date == 0) return "";
    int year, month, day;
    DecodeDate(date, year, month, day);
    const AnsiString sep = separator.substr(0, 1);
    const int roc = year - 1911;
    switch (style) {
    case 1:
        return withDay ? Format("%.4d%s%.2d%s%.2d", {year, sep, month, sep, day})
                       : Format("%.4d%s%.2d", {year, sep, month});
    case 2:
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
    if (text.size() != 8) return 0;
    const int year = StrToIntDef(text.substr(0, 4), 0);
    const int month = StrToIntDef(text.substr(4, 2), 0);
    const int day = StrToIntDef(text.substr(6, 2), 0);
    TDateTime date;
    if (year == 0 || month == 0 || day == 0 || !TryEncodeDate(year, month, day, date)) return 0;
    return date;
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
    TDateTime date = 0;
    try {
        const TVarType type = VarType(value);
        if (type == varString || type == varOleStr)
            date = YMDToDate(VarToStr(value));
        else if (type == varDate)
            date = value.AsDate();
    } catch (const Exception&) {
        return "";
    }
    if (date == 0) return "";
    int year, month, day;
    DecodeDate(date, year, month, day);
    const AnsiString u = UpperCase(unit);
    if (u == "D") return YMDText(date + n);
    if (u == "M") return AddMonths(year, month, day, n);
    if (u == "Y") {
        TDateTime result;
        return YMDText(TryEncodeDate(year + n, month, day, result) ? result : date);
    }
    return "";
}

AnsiString DateRuleShift(const AnsiString& base, int offset, const AnsiString& unit, int days,
                         const AnsiString& mode) {
    if (base.size() < 7) return Copy(DateAdd(base + "01", "M", offset), 1, 6);
    if (unit != "0") {
        const AnsiString target = DateAdd(base, "M", offset);
        if (target.empty()) return "";
        if (mode == "0") return DateAdd(target, "D", days);
        int year, month, day;
        DecodeDate(YMDToDate(target), year, month, day);
        if (mode == "1") return target.substr(0, 6) + "01";
        if (mode == "2") return target.substr(0, 6) + IntToStr(DaysInMonth(year, month));
        return "";
    }
    if (mode == "0") return DateAdd(base, "D", 7 * offset + days);
    const TDateTime target = YMDToDate(DateAdd(base, "D", 7 * offset));
    if (target == 0) return "";
    if (mode == "1") return DateAdd(Variant::FromDate(target), "D", 1 - DayOfWeek(target));
    if (mode == "2") return DateAdd(Variant::FromDate(target), "D", 7 - DayOfWeek(target));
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
        return MonthDayOffset(p1 + 1911, p2, p3);
    }
}
