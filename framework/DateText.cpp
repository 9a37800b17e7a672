/*
 * Builds edit masks and blank texts for dates and year-months, and turns typed text into compact
 * digits with the year first. A code from 1 to 5 selects the order of parts and the year width,
 * and s is the separator. The blank texts mirror the masks, which is how the normalising functions
 * recognise an untouched field. Text they can't convert comes back trimmed, and an unknown code
 * gives an empty string.
 */
#include "framework/DateText.h"

#include <limits>

#include "runtime/Common.h"

namespace {
// Codes 2 and 3 put the year last; the others put it first.
bool DayFirst(int code) {
    return code == 2 || code == 3;
}

AnsiString YearMask(int code) {
    switch (code) {
    case 1:
    case 2:
    case 3:
        return "9999";
    case 4:
        return "99";
    case 5:
        return "999";
    default:
        return "";
    }
}

// Takes its width from YearMask, so blank and mask can't drift apart.
AnsiString YearBlank(int code) {
    return StringOfChar(' ', static_cast<int>(YearMask(code).size()));
}

// A part trimmed and read as a number; -1 when it is none.
long long PartValue(const AnsiString& text, const AnsiString& separator, int n) {
    const AnsiString part = Trim(GetField(text, separator, n));
    int value;
    return TryStrToInt(part, value) ? value : -1;
}

// "%d" for the year, "%.2d" for the others; false when the year leaves the integers.
bool Compose(long long year, const std::vector<long long>& rest, AnsiString& result) {
    // The sum year + 1911 can exceed an int, hence the wide type and this test before the cast.
    if (year > std::numeric_limits<int>::max() || year < std::numeric_limits<int>::min()) return false;
    std::vector<Variant> args{static_cast<int>(year)};
    AnsiString format = "%d";
    for (long long part : rest) {
        args.push_back(static_cast<int>(part));
        format += "%.2d";
    }
    result = Format(format, args);
    return true;
}
} // namespace

// Code 2 with "/" gives "99/99/9999;1; ".
AnsiString DateMaskOf(int code, const AnsiString& s) {
    const AnsiString y = YearMask(code);
    return (DayFirst(code) ? "99" + s + "99" + s + y : y + s + "99" + s + "99") + ";1; ";
}

AnsiString YearMonthMaskOf(int code, const AnsiString& s) {
    const AnsiString y = YearMask(code);
    return (DayFirst(code) ? "99" + s + y : y + s + "99") + ";1; ";
}

AnsiString BlankDateOf(int code, const AnsiString& s) {
    const AnsiString b = YearBlank(code);
    return DayFirst(code) ? "  " + s + "  " + s + b : b + s + "  " + s + "  ";
}

AnsiString BlankYearMonthOf(int code, const AnsiString& s) {
    const AnsiString b = YearBlank(code);
    return DayFirst(code) ? "  " + s + b : b + s + "  ";
}

AnsiString NormaliseDateText(const AnsiString& text, int code, const AnsiString& s) {
    const AnsiString t = Trim(text);
    // Both sides are trimmed because outer blanks vanish: for code 1 an untouched "    /  /  "
    // becomes "/  /".
    if (t.empty() || t == Trim(BlankDateOf(code, s))) return "";
    const long long p1 = PartValue(t, s, 1), p2 = PartValue(t, s, 2), p3 = PartValue(t, s, 3);
    if (p1 == -1 || p2 == -1 || p3 == -1) return t;
    AnsiString result;
    bool made;
    switch (code) {
    case 1:
        made = Compose(p1, {p2, p3}, result);
        break;
    case 2:
        made = Compose(p3, {p1, p2}, result);
        break;
    case 3:
        // Code 3 turns "05/03/2024" into "20240305"; code 2 keeps the first two parts in their
        // typed order.
        made = Compose(p3, {p2, p1}, result);
        break;
    case 4:
    case 5:
        // For code 5, "113/3/5" becomes 2024, 03 and 05, so "20240305".
        made = Compose(p1 + 1911, {p2, p3}, result);
        break;
    default:
        return "";
    }
    return made ? result : t;
}

AnsiString NormaliseYearMonthText(const AnsiString& text, int code, const AnsiString& s) {
    const AnsiString t = Trim(text);
    if (t.empty() || t == Trim(BlankYearMonthOf(code, s))) return "";
    const long long p1 = PartValue(t, s, 1), p2 = PartValue(t, s, 2);
    if (p1 == 0 || p2 == 0) return t;
    AnsiString result;
    bool made;
    switch (code) {
    case 1:
        made = Compose(p1, {p2}, result);
        break;
    case 2:
    case 3:
        made = Compose(p2, {p1}, result);
        break;
    case 4:
    case 5:
        // "113/3" gives "202403".
        made = Compose(p1 + 1911, {p2}, result);
        break;
    default:
        return "";
    }
    return made ? result : t;
}
