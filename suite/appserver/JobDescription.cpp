// The checks of a job description: the shape the option windows build (environment, condition
// captions and values, and for a periodic job the schedule and the date-rule list).
#include "platform/rtl/SysUtils.h"
#include "platform/win/CodePage.h"
#include "suite/appserver/dmReportCounter.h"

namespace {

// Carries the text of the first failed check up to CheckJobDescription, which has a handler of its
// own for it.
struct TBad {
    AnsiString Text;
};

// Never returns, so the code after a failed test may rely on what was tested. Many later lines
// index arrays on the strength of an earlier Bad.
[[noreturn]] void Bad(const AnsiString& text) {
    throw TBad{text};
}

AnsiString Range(const Variant& a) {
    return IntToStr(a.LowBound()) + ".." + IntToStr(a.HighBound());
}

// The array test comes first so that the dimension count is asked of arrays only.
bool IsOneDim(const Variant& v) {
    return v.IsArray() && v.DimCount() == 1;
}

// Accepts both narrow and wide texts, since a caller may send either.
bool IsText(const Variant& v) {
    const TVarType t = v.VarType();
    return t == varOleStr || t == varString;
}

// Doubles and Booleans do not count as integers here, even when their value is whole.
bool IsInteger(const Variant& v) {
    const TVarType t = v.VarType();
    return t == varInteger || t == varSmallint || t == varByte;
}

AnsiString Text(const Variant& v) {
    return v.AsString();
}

// A whole number written as text (spin edits travel as their texts).
bool NumberText(const Variant& v, int low, int high, int* out = nullptr) {
    if (!IsText(v)) return false;
    const AnsiString s = Trim(Text(v));
    if (s.empty()) return false;
    // Only a minus sign is allowed in front; a leading plus fails the digit test below.
    size_t i = s[0] == '-' ? 1 : 0;
    // Refuses a lone minus sign. At most nine characters keeps the value, 999999999 at the
    // largest, within an int.
    if (i == s.size() || s.size() > 9) return false;
    for (; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    // The default lies just below the range, so a failed conversion also fails the range test.
    const int n = StrToIntDef(s, low - 1);
    // Stored before the range test, so the caller may use it only when the result is true.
    if (out) *out = n;
    return n >= low && n <= high;
}

// The type is tested before the value is read, so a text such as "5" is refused rather than
// converted.
bool IntegerIn(const Variant& v, int low, int high) {
    if (!IsInteger(v)) return false;
    const int n = v.AsInteger();
    return n >= low && n <= high;
}

// A plain double is accepted as a date serial number. Both bounds are exclusive: the upper one is
// the day after the last, so 9999-12-31 passes with any time of day. A NaN fails both comparisons.
bool IsDate(const Variant& v) {
    if (v.VarType() != varDate && v.VarType() != varDouble) return false;
    const double d = v.AsDouble();
    return d > -693594.0 && d < 2958466.0; // 0001-01-01 .. 9999-12-31
}

// "YYYYMMDD" of a real day.
bool DayText(const AnsiString& s) {
    if (s.size() != 8) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    // The size and digit tests above guarantee that these conversions cannot throw.
    const int y = std::stoi(s.substr(0, 4)), m = std::stoi(s.substr(4, 2)), d = std::stoi(s.substr(6, 2));
    if (y < 1 || m < 1 || m > 12 || d < 1) return false;
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    // 20240229 passes, as 2024 is a leap year and February gets 28 + 1 days; 19000229 fails,
    // because 1900 divides by 100 but not by 400.
    return d <= days[m - 1] + (m == 2 && leap ? 1 : 0);
}

// Expects the caller to have checked the captions already, since conditions is their upper bound.
// Submit later reads these entries by number without testing them again.
void CheckEnvironment(const Variant& env, int conditions, bool periodic) {
    if (!IsOneDim(env) || env.LowBound() != 1)
        Bad("the environment (element 0) must be an array with bounds 1..EnvCount");
    const int count = env.HighBound();
    // With this minimum, entries 1 to 12 can be read below without further bounds tests; 13 and 14
    // are optional and tested against count.
    if (count < 12) Bad("the environment (element 0) has bounds " + Range(env) + "; it needs at least 1..12");
    // With required set, a text of blanks counts as empty; otherwise only the type matters.
    auto text = [&](int i, const char* what, bool required) {
        if (!IsText(env[i])) Bad("environment entry " + IntToStr(i) + " (" + what + ") must be a text");
        if (required && Trim(Text(env[i])).empty())
            Bad("environment entry " + IntToStr(i) + " (" + what + ") is empty");
    };
    text(1, "program code", true);
    if (!IntegerIn(env[2], 1, 1000) || env[2].AsInteger() != count)
        Bad("environment entry 2 (EnvCount) must be " + IntToStr(count) + ", the environment's upper bound");
    // The lower limit of 1 means that a job without any condition is refused.
    if (!IntegerIn(env[3], 1, 100000) || env[3].AsInteger() != conditions)
        Bad("environment entry 3 (CondCount) must be " + IntToStr(conditions) + ", the number of conditions");
    text(4, "company", false);
    text(5, "user", true);
    text(6, "database", false);
    if (!IsDate(env[7])) Bad("environment entry 7 (submission time) must be a date and time");
    text(8, "server program", false);
    text(9, "program kind", true);
    if (!IntegerIn(env[10], 0, 2)) Bad("environment entry 10 (generation mode) must be 0, 1 or 2");
    if (!IsDate(env[11])) Bad("environment entry 11 (run time) must be a date and time");
    // 9.0 sends the recipient list; 7.0 its notice kind, 1 to 4.
    if (!IsText(env[12]) && !IntegerIn(env[12], 1, 4))
        Bad("environment entry 12 (recipients) must be a text, or a notice kind 1..4");
    // The range 0..7 covers each combination of the three flags, for example 5 for 1 and 4
    // together.
    if (count >= 13 && !IntegerIn(env[13], 0, 7)) Bad("environment entry 13 (outputs) must be a set of 1, 2 and 4");
    if (count >= 14) text(14, "report variant", false);
    const AnsiString kind = Text(env[9]);
    // The letter case of the program kind must agree with the shape of the job. A kind without
    // letters passes both tests. Mode 2 is compulsory for a periodic job but remains open to the
    // others.
    if (periodic) {
        if (env[10].AsInteger() != 2) Bad("a periodic job must have generation mode 2");
        if (kind != LowerCase(kind)) Bad("a periodic job has its program kind (environment entry 9) in lower case");
    } else if (kind != UpperCase(kind)) {
        Bad("the program kind (environment entry 9) of a job that is not periodic is in upper case");
    }
}

// Element 0 selects the kind and element 1 holds its parameters, whose shape depends on that kind:
// a single text, an array or a number. Submit flattens them by the same distinction.
void CheckCycle(const Variant& cycle) {
    if (!IsOneDim(cycle) || cycle.LowBound() != 0 || cycle.HighBound() != 1)
        Bad("the cycle (schedule element 2) must be an array with bounds 0..1");
    if (!IntegerIn(cycle[0], 0, 3)) Bad("the cycle kind must be 0, 1, 2 or 3");
    const Variant& p = cycle[1];
    switch (cycle[0].AsInteger()) {
    case 0:
        if (!NumberText(p, 1, 999)) Bad("a daily cycle needs its number of days (1..999) as text");
        break;
    case 1:
        if (!IsOneDim(p) || p.LowBound() != 0 || p.HighBound() != 1) Bad("a weekly cycle needs [weeks, weekday]");
        if (!NumberText(p[0], 1, 99)) Bad("a weekly cycle needs its number of weeks (1..99) as text");
        if (!IntegerIn(p[1], 0, 6)) Bad("a weekly cycle needs a weekday 0..6");
        break;
    case 2:
        // The first parameter is tested before it is used to choose between the two monthly forms,
        // which differ in length.
        if (!IsOneDim(p) || p.LowBound() != 0 || !IntegerIn(p[0], 0, 1))
            Bad("a monthly cycle needs [0, months, day] or [1, months, week, weekday]");
        // Day form: [0, "1", "15"] passes. The weekday form has one more element, and its week and
        // weekday are integers, not texts.
        if (p[0].AsInteger() == 0) {
            if (p.HighBound() != 2 || !NumberText(p[1], 1, 99) || !NumberText(p[2], 1, 31))
                Bad("a monthly cycle on a day needs [0, months 1..99, day 1..31]");
        } else if (p.HighBound() != 3 || !NumberText(p[1], 1, 99) || !IntegerIn(p[2], 0, 4) || !IntegerIn(p[3], 0, 6)) {
            Bad("a monthly cycle on a weekday needs [1, months 1..99, week 0..4, weekday 0..6]");
        }
        break;
    case 3: {
        const TVarType t = p.VarType();
        // Hours travel as a number, unlike the texts of the other kinds, and may be fractional.
        // The negated comparison also refuses a NaN. The limit of 999999 is the largest whole
        // number that Submit's six-digit format prints without an exponent.
        if ((t != varDouble && !IsInteger(p)) || !(p.AsDouble() > 0) || p.AsDouble() > 999999)
            Bad("an hourly cycle needs its number of hours, above 0");
        break;
    }
    }
}

void CheckSchedule(const Variant& schedule) {
    if (!IsOneDim(schedule) || schedule.LowBound() != 0 || schedule.HighBound() != 3)
        Bad("the schedule (element 3) must be an array with bounds 0..3");
    if (!IsText(schedule[0]) || Text(schedule[0]) != "Y") Bad("schedule element 0 must be \"Y\"");
    // A value that is not a text becomes empty here and fails the size test on the next line.
    const AnsiString time = IsText(schedule[1]) ? Text(schedule[1]) : AnsiString();
    // The size is tested first, so the colon and both halves can be read. "07:30" splits into 07
    // and 30.
    if (time.size() != 5 || time[2] != ':' || !NumberText(Variant(time.substr(0, 2)), 0, 23) ||
        !NumberText(Variant(time.substr(3, 2)), 0, 59))
        Bad("schedule element 1 (run time of day) must read \"hh:nn\"");
    CheckCycle(schedule[2]);
    const Variant& range = schedule[3];
    if (!IsOneDim(range) || range.LowBound() != 0 || range.HighBound() < 1)
        Bad("the cycle range (schedule element 3) must be an array (start, kind, ...)");
    if (!IsText(range[0]) || !DayText(Text(range[0]))) Bad("the cycle range must start on a date \"YYYYMMDD\"");
    if (!IntegerIn(range[1], 0, 2)) Bad("the cycle range kind must be 0, 1 or 2");
    // Each kind demands an exact upper bound, so surplus elements are refused as well as missing
    // ones.
    switch (range[1].AsInteger()) {
    case 0:
        if (range.HighBound() != 1) Bad("a cycle range without an end has two elements");
        break;
    case 1:
        if (range.HighBound() != 2 || !NumberText(range[2], 1, 999))
            Bad("a cycle range of N runs needs N (1..999) as text");
        break;
    case 2:
        if (range.HighBound() != 2 || !IsText(range[2]) || !DayText(Text(range[2])))
            Bad("a cycle range until a date needs the end date \"YYYYMMDD\"");
        // Both texts are eight digits with the year first, so comparing them as texts compares the
        // dates. An end on the start day is allowed.
        if (Text(range[2]) < Text(range[0])) Bad("the cycle range ends before it starts");
        break;
    }
}

// Checks the five fields from first on: switch, offset, unit, mode and days. It does no bounds
// test, so the caller must have verified the field count. The other four fields must be valid even
// when the switch is "N".
void CheckRule(const std::vector<AnsiString>& f, size_t first, const AnsiString& where) {
    const bool on = f[first] == "Y";
    if (!on && f[first] != "N") Bad(where + ": the rule switch must be \"Y\" or \"N\"");
    if (!NumberText(Variant(f[first + 1]), -99, 99)) Bad(where + ": the offset must be a number -99..99");
    if (f[first + 2] != "0" && f[first + 2] != "1") Bad(where + ": the unit must be \"0\" or \"1\"");
    if (f[first + 3] != "0" && f[first + 3] != "1" && f[first + 3] != "2") Bad(where + ": the mode must be 0, 1 or 2");
    if (!NumberText(Variant(f[first + 4]), -999, 999)) Bad(where + ": the days must be a number -999..999");
}

// Needs the caption pairs checked beforehand, because it reads a control name out of them. A list
// without rules is valid and holds just the count 0.
void CheckDateRules(const Variant& rules, const Variant& captions, const Variant& values) {
    if (!IsOneDim(rules) || rules.LowBound() != 0) Bad("the date-rule list (element 4) must be an array with bounds 0..k");
    const int k = rules.HighBound();
    if (!IntegerIn(rules[0], 0, 100000) || rules[0].AsInteger() != k)
        Bad("date-rule list element 0 must be " + IntToStr(k) + ", its number of lines");
    for (int i = 1; i <= k; ++i) {
        const AnsiString where = "date rule " + IntToStr(i);
        if (!IsText(rules[i])) Bad(where + " must be a text");
        const auto f = SplitString(Text(rules[i]), "\x03");
        const bool range = !f.empty() && f[0] == "0";
        if (f.empty() || (f[0] != "0" && f[0] != "1")) Bad(where + ": field 1 must be \"0\" (range) or \"1\" (date)");
        // Both forms begin with type and control name and end with date kind and position. Between
        // them stands one rule of five fields for a date (2 + 5 + 2 = 9) or two for a range (2 +
        // 10 + 2 = 14).
        const size_t want = range ? 14 : 9;
        if (f.size() != want)
            Bad(where + " has " + IntToStr(f.size()) + " fields; a " + (range ? "range" : "date") + " rule has " +
                IntToStr(want) + " with its position");
        if (Trim(f[1]).empty()) Bad(where + " names no control");
        CheckRule(f, 2, where);
        if (range) CheckRule(f, 7, where + " (end)");
        const AnsiString kind = f[want - 2];
        if (kind != "D" && kind != "M") Bad(where + ": the date kind must be \"D\" or \"M\"");
        int position = 0;
        // Fills position only as a valid index into captions, and thereby into values, which has
        // the same bounds.
        if (!NumberText(Variant(f[want - 1]), captions.LowBound(), captions.HighBound(), &position))
            Bad(where + ": its position is not one of the conditions 1.." + IntToStr(captions.HighBound()));
        // The control name is the second item of the caption pair, whatever the pair's low bound.
        // The comparison is exact, including letter case and blanks.
        if (Text(captions[position][captions[position].LowBound() + 1]) != f[1])
            Bad(where + " names " + f[1] + " but condition " + IntToStr(position) + " is another control");
        if (range) {
            const Variant& v = values[position];
            // Indexes 1 and 2 must both exist: bounds 1..2 and 0..2 pass, 0..1 does not.
            if (!IsOneDim(v) || v.LowBound() > 1 || v.HighBound() < 2)
                Bad(where + ": condition " + IntToStr(position) + " is not a range with a begin and an end");
        }
    }
}

// Walks the whole tree, whatever its shape, so it can run before the structure is known. The depth
// limit bounds the recursion on input that comes from a client.
void CheckTexts(const Variant& v, int depth, unsigned codePage) {
    if (depth > 32) Bad("the job description is nested too deeply");
    if (v.IsArray()) {
        const int n = VarArrayElementCount(v);
        for (int i = 0; i < n; ++i) CheckTexts(VarArrayElement(v, i), depth + 1, codePage);
        return;
    }
    if (v.VarType() == varString) {
        const AnsiString s = v.AsString();
        bool ascii = true;
        for (unsigned char c : s) ascii = ascii && c < 0x80;
        // A narrow text is valid when converting it to UTF-16 and back returns the same bytes.
        // Pure ASCII skips the conversion.
        if (!ascii && WideCharToMultiByte(codePage, MultiByteToWideChar(codePage, s)) != s)
            Bad("a text is not valid in code page " + IntToStr(codePage));
    } else if (v.VarType() == varOleStr) {
        const WideString w = v.AsWideString();
        for (size_t i = 0; i < w.size(); ++i) {
            const bool high = w[i] >= 0xD800 && w[i] <= 0xDBFF, low = w[i] >= 0xDC00 && w[i] <= 0xDFFF;
            // Refuses a low surrogate on its own and a high one without a low one after it: D83D
            // DE00 passes, D83D 0041 does not.
            if (low || (high && (i + 1 == w.size() || w[i + 1] < 0xDC00 || w[i + 1] > 0xDFFF)))
                Bad("a text holds a broken UTF-16 surrogate pair");
            // Steps over the low half, which would otherwise be taken for a stray one in the next
            // round.
            if (high) ++i;
        }
    }
    // Lists the permitted leaf types; a type missing here is refused wherever it stands in the
    // tree.
    switch (v.VarType()) {
    case varEmpty:
    case varNull:
    case varBoolean:
    case varByte:
    case varSmallint:
    case varInteger:
    case varDouble:
    case varDate:
    case varString:
    case varOleStr: break;
    default: Bad("the job description holds a value of type " + VarTypeAsText(v.VarType()));
    }
}

} // namespace

// Returns an empty text for a valid description and otherwise the first problem found. The order
// of the checks matters: each one reads only elements whose shape an earlier one has confirmed.
AnsiString CheckJobDescription(const Variant& job, unsigned codePage) {
    try {
        const Variant& d = job.Deref();
        if (!IsOneDim(d) || d.LowBound() != 0 || (d.HighBound() != 2 && d.HighBound() != 4))
            Bad(d.IsArray() ? "the job description has bounds " + Range(d) + "; it must be 0..2, or 0..4 for a periodic job"
                            : AnsiString("the job description is not an array"));
        // Runs first so that the later checks and their messages meet only permitted types and
        // convertible texts.
        CheckTexts(d, 0, codePage);
        // From here on the bounds alone tell the two shapes apart: 0..4 is periodic, 0..2 is not.
        const bool periodic = d.HighBound() == 4;
        const Variant& captions = d[1];
        const Variant& values = d[2];
        if (!IsOneDim(captions) || captions.LowBound() != 1)
            Bad("the condition captions (element 1) must be an array with bounds 1..CondCount");
        // Equal bounds let one index serve captions and values alike, here and in CheckDateRules.
        if (!IsOneDim(values) || values.LowBound() != 1 || values.HighBound() != captions.HighBound())
            Bad("the condition values (element 2) must be an array with the bounds of the captions, 1.." +
                IntToStr(captions.HighBound()));
        CheckEnvironment(d[0], captions.HighBound(), periodic);
        for (int i = 1; i <= captions.HighBound(); ++i) {
            const Variant& c = captions[i];
            // A pair may start at any low bound, so its items are addressed relative to it.
            if (!IsOneDim(c) || c.HighBound() - c.LowBound() != 1 || !IsText(c[c.LowBound()]) || !IsText(c[c.LowBound() + 1]))
                Bad("condition caption " + IntToStr(i) + " must be a pair (caption, control name)");
            if (values[i].IsEmpty() || values[i].IsNull()) Bad("condition value " + IntToStr(i) + " is empty");
        }
        if (periodic) {
            CheckSchedule(d[3]);
            CheckDateRules(d[4], captions, values);
        }
        return {};
    } catch (const TBad& bad) {
        return "Job description: " + bad.Text;
    } catch (const Exception& e) {
        return "Job description: " + e.Message();
    }
}
