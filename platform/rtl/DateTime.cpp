/*
 * Converts dates and times to day-count numbers and back, formats them by pattern and reads them
 * from text. A TDateTime counts days from 1899-12-30, with the time of day as its fraction;
 * decoding goes through ToStamp and CivilFromDays, while encoding does its own day arithmetic.
 * FormatDateTime hands the pattern to AppendFormatted, and the text readers pass a scan function
 * to ScanWhole. Both directions consult ShortDateFormat and the separator variables at call time,
 * so changing one alters what is written and what is accepted.
 */
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <ctime>

#include "platform/rtl/AnsiCodePage.h"
#include "platform/rtl/SysUtils.h"

// Also decides how typed dates are read: DateOrder takes the first y, m or d found here.
AnsiString ShortDateFormat = "yyyy/mm/dd";
char DateSeparator = '/';
AnsiString LongDateFormat = "yyyy'年'm'月'd'日'";
AnsiString ShortTimeFormat = "hh:nn";
AnsiString LongTimeFormat = "hh:nn:ss";
char TimeSeparator = ':';

namespace {

constexpr long long MSecsPerDay = 86400000;
constexpr int DaysTo1970 = 25569; // 1970-01-01 as a TDateTime
// The range DecodeDate answers: 0001-01-01 up to 9999-12-31.
constexpr double MinDate = -693593, MaxDate = 2958466;

const char* const ShortMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const LongMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                      "July",    "August",   "September", "October", "November", "December"};
const char* const ShortDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const LongDayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                    "Thursday", "Friday", "Saturday"};

// Whole days (toward zero) and the milliseconds of the time of day, rounded to the millisecond.
struct TStamp {
    long long Days;
    long long MSecs;
};

bool ToStamp(TDateTime value, TStamp& stamp) {
    // Negated so that NaN fails too, and done before llround, whose result is unspecified when it
    // does not fit. The limits are a day wider than the calendar because -693593.5 is noon of the
    // first day; callers that need a date check Days again.
    if (!(value >= MinDate - 1 && value < MaxDate + 1)) return false;
    const long long total = std::llround(value * MSecsPerDay);
    // Rounding before the split carries 1.9999999999 over to day 2 at midnight. A negative value's
    // fraction still counts forward from midnight: -1.25 gives Days -1 and MSecs 21600000, which
    // is 06:00 on 1899-12-29.
    stamp = {total / MSecsPerDay, std::llabs(total % MSecsPerDay)};
    return true;
}

// Proleptic Gregorian calendar from days since 1970-01-01.
void CivilFromDays(long long z, int& year, int& month, int& day) {
    // Years are counted from 1 March, so the leap day comes last, within eras of 400 years or
    // 146097 days. Day 0 becomes 719468: era 4, day 135080 of it, year 369, day 306 of that year,
    // mp 10, hence January 1 of 1600 + 369 + 1 = 1970.
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    day = int(doy - (153 * mp + 2) / 5 + 1);
    month = int(mp < 10 ? mp + 3 : mp - 9);
    year = int(yoe + era * 400 + (month <= 2));
}

// As Format("%.*d"): at least digits digits, the sign before them.
AnsiString Number(int value, int digits) {
    const long long magnitude = value < 0 ? -static_cast<long long>(value) : value;
    AnsiString text = std::to_string(magnitude);
    if (static_cast<int>(text.size()) < digits) text.insert(0, digits - text.size(), '0');
    if (value < 0) text.insert(0, 1, '-');
    return text;
}

// 12-hour clock when the pattern holds an am/pm marker.
bool UsesTwelveHours(const AnsiString& format) {
    const AnsiString f = LowerCase(format);
    return f.find("am/pm") != AnsiString::npos || f.find("a/p") != AnsiString::npos ||
           f.find("ampm") != AnsiString::npos;
}

bool StartsWithText(const AnsiString& s, size_t i, const char* word) {
    return SameText(s.substr(i, std::strlen(word)), word);
}

// Walks the pattern one run of equal letters at a time, ignoring case. level is the nesting depth:
// "c", "t" and long "d" runs expand the global formats by recursion, and at level 2 they add
// nothing, which ends the recursion when a global format contains such a code itself.
void AppendFormatted(AnsiString& out, const AnsiString& format, TDateTime value, int level) {
    int year = 0, month = 0, day = 0, hour = 0, min = 0, sec = 0, msec = 0;
    DecodeDate(value, year, month, day);
    DecodeTime(value, hour, min, sec, msec);
    // Decided for this pattern alone: a nested "t" or "c" goes by the marker in its own time
    // format.
    const bool twelve = UsesTwelveHours(format);
    char lastToken = ' ';
    size_t i = 0;
    while (i < format.size()) {
        const char c = format[i];
        // Two-byte characters are copied as a pair, since the second byte may equal a letter and
        // would be taken as a format code.
        if (IsAnsiLeadByte(static_cast<unsigned char>(c)) && i + 1 < format.size()) {
            out.append(format, i, 2);
            i += 2;
            continue;
        }
        char token = char(std::toupper(static_cast<unsigned char>(c)));
        if (token >= 'A' && token <= 'Z') {
            // An "m" whose last preceding letter code was "h" means minutes, as in "hh:mm".
            // Separators, quoted text and two-byte characters leave lastToken as it was.
            if (token == 'M' && lastToken == 'H') token = 'N';
            lastToken = token;
        }
        size_t count = 1;
        while (i + count < format.size() && std::toupper(static_cast<unsigned char>(format[i + count])) ==
                                                std::toupper(static_cast<unsigned char>(c)))
            ++count;
        switch (token) {
        case 'Y':
            out += count <= 2 ? Number(year % 100, 2) : Number(year, 4);
            break;
        case 'M':
            // DecodeDate answers month 0 for a value out of range, which would index the name
            // tables at -1.
            if (month < 1) break;
            out += count <= 2   ? Number(month, int(count))
                   : count == 3 ? ShortMonthNames[month - 1]
                                : LongMonthNames[month - 1];
            break;
        case 'D':
            // DayOfWeek counts Sunday as 1, hence the -1 below. Five letters expand
            // ShortDateFormat, six or more LongDateFormat.
            if (count <= 2)
                out += Number(day, int(count));
            else if (count == 3)
                out += ShortDayNames[DayOfWeek(value) - 1];
            else if (count == 4)
                out += LongDayNames[DayOfWeek(value) - 1];
            else if (level < 2)
                AppendFormatted(out, count == 5 ? ShortDateFormat : LongDateFormat, value, level + 1);
            break;
        case 'H': {
            int h = hour;
            if (twelve) h = h % 12 == 0 ? 12 : h % 12;
            out += Number(h, count > 2 ? 2 : int(count));
            break;
        }
        case 'N':
            out += Number(min, count > 2 ? 2 : int(count));
            break;
        case 'S':
            out += Number(sec, count > 2 ? 2 : int(count));
            break;
        case 'Z':
            // The letter count is a minimum width: 5 ms is "5" for "z" and "005" for "zzz", while
            // 250 ms stays "250" for "z".
            out += Number(msec, count > 3 ? 3 : int(count));
            break;
        case 'T':
            if (level < 2)
                AppendFormatted(out, count == 1 ? ShortTimeFormat : LongTimeFormat, value, level + 1);
            break;
        case 'C':
            count = 1;
            if (level < 2) {
                AppendFormatted(out, ShortDateFormat, value, level + 1);
                if (hour || min || sec || msec) {
                    out += ' ';
                    AppendFormatted(out, LongTimeFormat, value, level + 1);
                }
            }
            break;
        case 'A':
            // The marker's own letters are copied, so "am/pm" gives "pm" and "AM/PM" gives "PM";
            // from noon on, the offset 3 skips "am/". An "a" that starts no marker is literal
            // text.
            count = 1;
            if (StartsWithText(format, i, "am/pm")) {
                out += format.substr(i + (hour >= 12 ? 3 : 0), 2);
                count = 5;
            } else if (StartsWithText(format, i, "a/p")) {
                out += format[i + (hour >= 12 ? 2 : 0)];
                count = 3;
            } else if (StartsWithText(format, i, "ampm")) {
                out += hour >= 12 ? "PM" : "AM";
                count = 4;
            } else {
                out += c;
            }
            break;
        case '"':
        case '\'': {
            // The closing quote replaces the run length, so two adjacent quotes yield nothing.
            // Without one the rest of the pattern is literal, and min keeps i from passing the
            // end.
            size_t close = format.find(c, i + 1);
            if (close == AnsiString::npos) close = format.size();
            out.append(format, i + 1, close - i - 1);
            count = std::min(close + 1, format.size()) - i;
            break;
        }
        case '/':
            count = 1;
            out += DateSeparator;
            break;
        case ':':
            count = 1;
            out += TimeSeparator;
            break;
        default:
            count = 1;
            out += c;
        }
        i += count;
    }
}

// ---- reading -----------------------------------------------------------------------------

class TScanner {
public:
    // Keeps a pointer, so the text must outlive the scanner; a copy serves as a bookmark that can
    // be assigned back.
    explicit TScanner(const AnsiString& s) : FText(&s) {}

    void Blanks() {
        while (FPos < FText->size() && (*FText)[FPos] == ' ')
            ++FPos;
    }
    bool AtEnd() {
        Blanks();
        return FPos >= FText->size();
    }
    // Up to four digits, as Delphi reads date parts; digits tells how many were read.
    bool Number(int& value, int& digits) {
        Blanks();
        value = digits = 0;
        // Stops once value reaches 1000, so it cannot exceed 9999: "20240105" yields 2024 and
        // leaves "0105". digits counts leading zeros too, which lets ScanDate tell "0024" from
        // "24".
        while (FPos < FText->size() && std::isdigit(static_cast<unsigned char>((*FText)[FPos])) &&
               value < 1000) {
            value = value * 10 + ((*FText)[FPos++] - '0');
            ++digits;
        }
        return digits > 0;
    }
    bool Char(char c) {
        Blanks();
        if (FPos < FText->size() && (*FText)[FPos] == c) return ++FPos, true;
        return false;
    }
    bool Word(const char* word) {
        Blanks();
        if (!StartsWithText(*FText, FPos, word)) return false;
        FPos += std::strlen(word);
        return true;
    }

private:
    const AnsiString* FText;
    size_t FPos = 0;
};

enum TDateOrder { doMDY, doDMY, doYMD };

TDateOrder DateOrder() {
    for (char c : ShortDateFormat) {
        switch (std::toupper(static_cast<unsigned char>(c))) {
        case 'Y':
            return doYMD;
        case 'M':
            return doMDY;
        case 'D':
            return doDMY;
        }
    }
    return doMDY;
}

int CurrentYear() {
    int y, m, d;
    DecodeDate(Date(), y, m, d);
    return y;
}

// Reads two or three numbers joined by DateSeparator. Without a year the current one is used, and
// only a day-first order swaps the pair, since year-first still puts month before day.
bool ScanDate(TScanner& scan, TDateTime& date) {
    int n1, n2, n3 = 0, l1, l2, l3 = 0;
    if (!scan.Number(n1, l1) || !scan.Char(DateSeparator) || !scan.Number(n2, l2)) return false;
    const bool hasYear = scan.Char(DateSeparator);
    if (hasYear && !scan.Number(n3, l3)) return false;
    int year, month, day, yearDigits;
    const TDateOrder order = DateOrder();
    if (!hasYear) {
        year = CurrentYear();
        yearDigits = 4;
        month = order == doDMY ? n2 : n1;
        day = order == doDMY ? n1 : n2;
    } else if (order == doYMD) {
        year = n1, yearDigits = l1, month = n2, day = n3;
    } else {
        year = n3, yearDigits = l3;
        month = order == doMDY ? n1 : n2;
        day = order == doMDY ? n2 : n1;
    }
    if (yearDigits <= 2) {
        // Short years land in the hundred years starting 50 before the current one. In 2024 base
        // is 1974: 80 becomes 1980, while 30 becomes 1930, lies below base and moves to 2030.
        const int base = CurrentYear() - 50;
        year += base / 100 * 100;
        if (year < base) year += 100;
    }
    return TryEncodeDate(year, month, day, date);
}

// Minutes may be left out only with AM or PM: "3 PM" is a time, a bare "3" is not.
bool ScanTime(TScanner& scan, TDateTime& time) {
    int hour, min = 0, sec = 0, msec = 0, digits;
    if (!scan.Number(hour, digits)) return false;
    const bool hasMinutes = scan.Char(TimeSeparator);
    if (hasMinutes) {
        if (!scan.Number(min, digits)) return false;
        if (scan.Char(TimeSeparator)) {
            if (!scan.Number(sec, digits)) return false;
            if (scan.Char('.') && !scan.Number(msec, digits)) return false;
        }
    }
    const bool am = scan.Word("AM"), pm = !am && scan.Word("PM");
    if (!hasMinutes && !am && !pm) return false;
    if (am || pm) {
        // With a marker the hour must be 1 to 12; the remainder turns 12 AM into 0 and 12 PM into
        // 12.
        if (hour < 1 || hour > 12) return false;
        hour = hour % 12 + (pm ? 12 : 0);
    }
    return TryEncodeTime(hour, min, sec, msec, time);
}

TDateTime Combine(TDateTime date, TDateTime time) {
    return date >= 0 ? date + time : date - time;
}

// A date, optionally followed by a time; or a time alone.
bool ScanDateTime(TScanner& scan, TDateTime& value) {
    const TScanner start = scan;
    TDateTime date, time = 0;
    // A failed date may already have consumed a number, so "12:30" is rescanned from the start as
    // a time.
    if (!ScanDate(scan, date)) {
        scan = start;
        return ScanTime(scan, value);
    }
    if (!scan.AtEnd() && !ScanTime(scan, time)) return false;
    value = Combine(date, time);
    return true;
}

using TScanFunction = bool (*)(TScanner&, TDateTime&);

// The whole text must be read; value is set only then.
bool ScanWhole(const AnsiString& s, TScanFunction scanFunction, TDateTime& value) {
    TScanner scan(s);
    TDateTime result;
    if (!scanFunction(scan, result) || !scan.AtEnd()) return false;
    value = result;
    return true;
}

TDateTime ScanOrRaise(const AnsiString& s, TScanFunction scanFunction, const char* message) {
    TDateTime value;
    if (!ScanWhole(s, scanFunction, value)) throw EConvertError(Format(message, {s}));
    return value;
}

} // namespace

bool IsLeapYear(int year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// Answers 0 for a month outside 1 to 12; TryEncodeDate relies on this to reject such months, as no
// day is then small enough.
int MonthDays(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& date) {
    if (year < 1 || year > 9999 || day < 1 || day > MonthDays(year, month)) return false;
    for (int m = 1; m < month; ++m)
        day += MonthDays(year, m);
    // Days of the full years before this one, plus the day of the year. For 1970-01-01, y = 1969
    // gives 718685 + 492 - 19 + 4 + 1 - 693594 = 25569, the same as DaysTo1970.
    const long long y = year - 1;
    date = double(y * 365 + y / 4 - y / 100 + y / 400 + day - 693594);
    return true;
}

TDateTime EncodeDate(int year, int month, int day) {
    TDateTime date;
    if (!TryEncodeDate(year, month, day, date)) throw EConvertError("Invalid argument to date encode");
    return date;
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& time) {
    if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59 || msec < 0 || msec > 999)
        return false;
    time = double(((hour * 60 + min) * 60 + sec) * 1000LL + msec) / MSecsPerDay;
    return true;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec) {
    TDateTime time;
    if (!TryEncodeTime(hour, min, sec, msec, time)) throw EConvertError("Invalid argument to time encode");
    return time;
}

void DecodeDate(TDateTime date, int& year, int& month, int& day) {
    TStamp stamp;
    // Out-of-range values answer zeros instead of raising. Days is checked again because ToStamp
    // admits an extra day at each end and rounding can reach MaxDate.
    if (!ToStamp(date, stamp) || stamp.Days < MinDate || stamp.Days >= MaxDate) {
        year = month = day = 0;
        return;
    }
    CivilFromDays(stamp.Days - DaysTo1970, year, month, day);
}

void DecodeTime(TDateTime time, int& hour, int& min, int& sec, int& msec) {
    TStamp stamp;
    if (!ToStamp(time, stamp)) stamp.MSecs = 0;
    long long ms = stamp.MSecs;
    msec = int(ms % 1000), ms /= 1000;
    sec = int(ms % 60), ms /= 60;
    min = int(ms % 60);
    hour = int(ms / 60);
}

bool IsDateInRange(TDateTime value) {
    TStamp stamp;
    return ToStamp(value, stamp) && stamp.Days >= MinDate && stamp.Days < MaxDate;
}

namespace {

void CheckDateInRange(TDateTime value) {
    if (!IsDateInRange(value)) throw EConvertError(Format("'%s' is not a valid date", {FloatToStr(value)}));
}

} // namespace

int DayOfWeek(TDateTime date) {
    CheckDateInRange(date);
    const long long days = static_cast<long long>(std::trunc(date)) + 693594; // 0001-01-01 is 1, a Monday
    // 1970-01-01 is 25569 + 693594 = 719163, remainder 4, so the answer is 5, a Thursday.
    return int((days % 7 + 7) % 7) + 1;
}

// Counts months from year 0, so that the carry across years is plain division, then clips the day
// to the target month: 2024-01-31 plus 1 gives total 24289, year 2024, month 2, day 29. The time
// of day is kept.
TDateTime IncMonth(TDateTime date, int months) {
    int year, month, day;
    CheckDateInRange(date);
    DecodeDate(date, year, month, day);
    const long long total = year * 12LL + (month - 1) + months;
    // 12 is January of year 1 and 120000 January of year 10000, the limits EncodeDate also keeps.
    if (total < 12 || total >= 10000 * 12LL) throw EConvertError("Invalid argument to date encode");
    year = int(total / 12);
    month = int(total % 12) + 1;
    day = std::min(day, MonthDays(year, month));
    const double time = std::fabs(date - std::trunc(date));
    return Combine(EncodeDate(year, month, day), time);
}

TDateTime Now() {
    // <chrono> cannot be compiled with a GBK execution character set.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    const int ms = int(now.tv_nsec / 1000000);
    // tm_sec can be 60 in a leap second, which EncodeTime would refuse.
    return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
           EncodeTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59), ms);
}

TDateTime Date() {
    return std::trunc(Now());
}
TDateTime Time() {
    // One reading serves both terms; two calls to Now could straddle midnight.
    const TDateTime now = Now();
    return now - std::trunc(now);
}

AnsiString FormatDateTime(const AnsiString& format, TDateTime value) {
    CheckDateInRange(value);
    AnsiString out;
    AppendFormatted(out, format.empty() ? AnsiString("c") : format, value, 0);
    return out;
}

AnsiString DateToStr(TDateTime date) {
    return FormatDateTime(ShortDateFormat, date);
}
AnsiString TimeToStr(TDateTime time) {
    return FormatDateTime(LongTimeFormat, time);
}
AnsiString DateTimeToStr(TDateTime value) {
    return FormatDateTime("c", value);
}

// On failure date keeps its old value, because ScanWhole assigns it last.
bool TryStrToDate(const AnsiString& s, TDateTime& date) {
    return ScanWhole(s, ScanDate, date);
}
bool TryStrToTime(const AnsiString& s, TDateTime& time) {
    return ScanWhole(s, ScanTime, time);
}
bool TryStrToDateTime(const AnsiString& s, TDateTime& value) {
    return ScanWhole(s, ScanDateTime, value);
}

TDateTime StrToDate(const AnsiString& s) {
    return ScanOrRaise(s, ScanDate, "'%s' is not a valid date");
}
TDateTime StrToTime(const AnsiString& s) {
    return ScanOrRaise(s, ScanTime, "'%s' is not a valid time");
}
TDateTime StrToDateTime(const AnsiString& s) {
    return ScanOrRaise(s, ScanDateTime, "'%s' is not a valid date and time");
}
