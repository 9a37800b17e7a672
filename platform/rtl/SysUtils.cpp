#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/rtl/AnsiCodePage.h"

// ---- Text --------------------------------------------------------------------------------

namespace {

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }
char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

// Maps ASCII letters, stepping over the second byte of every double-byte character.
AnsiString MapAnsi(const AnsiString& s, char (*map)(char)) {
    AnsiString result = s;
    for (size_t i = 0; i < result.size(); ++i) {
        if (IsAnsiLeadByte(static_cast<unsigned char>(result[i])) && i + 1 < result.size())
            ++i;
        else
            result[i] = map(result[i]);
    }
    return result;
}

int Sign(int c) { return (c > 0) - (c < 0); }

int CompareMapped(const AnsiString& a, const AnsiString& b, bool ansi) {
    const AnsiString x = ansi ? MapAnsi(a, UpperAscii) : UpperCase(a);
    const AnsiString y = ansi ? MapAnsi(b, UpperAscii) : UpperCase(b);
    return Sign(x.compare(y));
}

} // namespace

AnsiString TrimLeft(const AnsiString& s) {
    size_t i = 0;
    while (i < s.size() && IsBlank(s[i]))
        ++i;
    return s.substr(i);
}

AnsiString TrimRight(const AnsiString& s) {
    size_t n = s.size();
    while (n > 0 && IsBlank(s[n - 1]))
        --n;
    return s.substr(0, n);
}

AnsiString Trim(const AnsiString& s) { return TrimLeft(TrimRight(s)); }

AnsiString UpperCase(const AnsiString& s) {
    AnsiString result = s;
    for (char& c : result)
        c = UpperAscii(c);
    return result;
}

AnsiString LowerCase(const AnsiString& s) {
    AnsiString result = s;
    for (char& c : result)
        c = LowerAscii(c);
    return result;
}

AnsiString AnsiUpperCase(const AnsiString& s) { return MapAnsi(s, UpperAscii); }
AnsiString AnsiLowerCase(const AnsiString& s) { return MapAnsi(s, LowerAscii); }

int CompareStr(const AnsiString& a, const AnsiString& b) { return Sign(a.compare(b)); }
int CompareText(const AnsiString& a, const AnsiString& b) { return CompareMapped(a, b, false); }
bool SameText(const AnsiString& a, const AnsiString& b) { return CompareText(a, b) == 0; }
int AnsiCompareStr(const AnsiString& a, const AnsiString& b) { return CompareStr(a, b); }
int AnsiCompareText(const AnsiString& a, const AnsiString& b) { return CompareMapped(a, b, true); }
bool AnsiSameText(const AnsiString& a, const AnsiString& b) { return AnsiCompareText(a, b) == 0; }

int Pos(const AnsiString& sub, const AnsiString& s) {
    if (sub.empty()) return 0;
    size_t p = s.find(sub);
    return p == AnsiString::npos ? 0 : int(p) + 1;
}

AnsiString Copy(const AnsiString& s, int index, int count) {
    const long long size = static_cast<long long>(s.size());
    long long from = index < 1 ? 0 : static_cast<long long>(index) - 1;
    if (from >= size || count <= 0) return AnsiString();
    return s.substr(size_t(from), size_t(std::min<long long>(count, size - from)));
}

void Delete(AnsiString& s, int index, int count) {
    if (index < 1 || size_t(index) > s.size() || count <= 0) return;
    s.erase(size_t(index) - 1, size_t(count));
}

void Insert(const AnsiString& sub, AnsiString& s, int index) {
    size_t at = index < 1 ? 0 : std::min(size_t(index) - 1, s.size());
    s.insert(at, sub);
}

AnsiString StringOfChar(char c, int count) { return count > 0 ? AnsiString(size_t(count), c) : AnsiString(); }

AnsiString StringReplace(const AnsiString& s, const AnsiString& oldPattern, const AnsiString& newPattern,
                         TReplaceFlags flags) {
    if (oldPattern.empty()) return s;
    const bool ignoreCase = flags & rfIgnoreCase;
    const AnsiString haystack = ignoreCase ? AnsiUpperCase(s) : s;
    const AnsiString needle = ignoreCase ? AnsiUpperCase(oldPattern) : oldPattern;
    AnsiString result;
    size_t from = 0;
    for (;;) {
        size_t at = haystack.find(needle, from);
        if (at == AnsiString::npos) break;
        result.append(s, from, at - from).append(newPattern);
        from = at + needle.size();
        if (!(flags & rfReplaceAll)) break;
    }
    return result.append(s, from, AnsiString::npos);
}

AnsiString AnsiQuotedStr(const AnsiString& s, char quote) {
    AnsiString result(1, quote);
    for (char c : s) {
        result += c;
        if (c == quote) result += quote;
    }
    return result += quote;
}

AnsiString QuotedStr(const AnsiString& s) { return AnsiQuotedStr(s, '\''); }

AnsiString AnsiDequotedStr(const AnsiString& s, char quote) {
    if (s.empty() || s[0] != quote) return s;
    AnsiString result;
    for (size_t i = 1; i < s.size(); ++i) {
        if (s[i] == quote) {
            if (i + 1 < s.size() && s[i + 1] == quote)
                ++i;
            else
                break;
        }
        result += s[i];
    }
    return result;
}

TMbcsByteType ByteType(const AnsiString& s, int index) {
    TMbcsByteType type = mbSingleByte;
    for (size_t i = 0; i < size_t(std::max(index, 0)) && i < s.size(); ++i)
        type = type == mbLeadByte                                 ? mbTrailByte
               : IsAnsiLeadByte(static_cast<unsigned char>(s[i])) ? mbLeadByte
                                                                  : mbSingleByte;
    return type;
}

bool IsDelimiter(const AnsiString& delimiters, const AnsiString& s, int index) {
    if (index < 1 || size_t(index) > s.size() || ByteType(s, index) != mbSingleByte) return false;
    return delimiters.find(s[size_t(index) - 1]) != AnsiString::npos;
}

int LastDelimiter(const AnsiString& delimiters, const AnsiString& s) {
    int last = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (IsAnsiLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size())
            ++i;
        else if (delimiters.find(s[i]) != AnsiString::npos)
            last = int(i) + 1;
    }
    return last;
}

// ---- Numbers -----------------------------------------------------------------------------

AnsiString IntToStr(long long value) { return std::to_string(value); }

AnsiString IntToHex(long long value, int digits) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%0*llX", std::max(0, std::min(digits, 16)), value);
    return buffer;
}

bool TryStrToInt(const AnsiString& s, int& value) {
    size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    int base = 10;
    if (i < s.size() && s[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i == s.size()) return false;
    unsigned long long magnitude = 0;
    auto [end, ec] = std::from_chars(s.data() + i, s.data() + s.size(), magnitude, base);
    if (ec != std::errc() || end != s.data() + s.size()) return false;
    // Hexadecimal texts may spell the bit pattern of a negative number ($FFFFFFFF is -1).
    const unsigned long long limit = base == 16 ? 0xFFFFFFFFull : negative ? 2147483648ull : 2147483647ull;
    if (magnitude > limit) return false;
    long long v = base == 16 ? static_cast<int>(static_cast<unsigned>(magnitude)) : static_cast<long long>(magnitude);
    value = static_cast<int>(negative ? -v : v);
    return true;
}

int StrToInt(const AnsiString& s) {
    int value;
    if (!TryStrToInt(s, value)) throw EConvertError(Format("'%s' is not a valid integer value", {s}));
    return value;
}

int StrToIntDef(const AnsiString& s, int defaultValue) {
    int value;
    return TryStrToInt(s, value) ? value : defaultValue;
}

bool TryStrToFloat(const AnsiString& s, double& value) {
    const AnsiString t = Trim(s);
    // Only what Delphi reads: sign, digits with one '.', an exponent; no "inf", "nan" or hex.
    size_t i = 0, digits = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    for (; i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])); ++i)
        ++digits;
    if (i < t.size() && t[i] == '.')
        for (++i; i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])); ++i)
            ++digits;
    if (digits == 0) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        size_t expDigits = 0;
        for (; i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])); ++i)
            ++expDigits;
        if (expDigits == 0) return false;
    }
    if (i != t.size()) return false;
    const char* begin = t.data() + (t[0] == '+' ? 1 : 0);
    double d;
    auto [end, ec] = std::from_chars(begin, t.data() + t.size(), d);
    if (ec != std::errc() || end != t.data() + t.size()) return false;
    value = d;
    return true;
}

double StrToFloat(const AnsiString& s) {
    double value;
    if (!TryStrToFloat(s, value)) throw EConvertError(Format("'%s' is not a valid floating point value", {s}));
    return value;
}

namespace {

// The decimal digits of value rounded to `precision` significant digits, without trailing
// zeros unless keepZeros, and the decimal exponent of the first digit.
struct TDecimal {
    bool Negative;
    AnsiString Digits;
    int Exponent;
};

TDecimal Decompose(double value, int precision, bool keepZeros) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%.*e", precision - 1, value);
    const AnsiString text = buffer;
    TDecimal d{text[0] == '-', {}, 0};
    const size_t ePos = text.find('e');
    d.Exponent = std::atoi(text.c_str() + ePos + 1);
    for (size_t i = d.Negative ? 1 : 0; i < ePos; ++i)
        if (text[i] != '.') d.Digits += text[i];
    if (!keepZeros)
        while (d.Digits.size() > 1 && d.Digits.back() == '0')
            d.Digits.pop_back();
    return d;
}

AnsiString Scientific(const TDecimal& d, int expDigits, bool plusSign) {
    AnsiString result = d.Negative ? "-" : "";
    result += d.Digits[0];
    if (d.Digits.size() > 1) result += "." + d.Digits.substr(1);
    result += 'E';
    if (d.Exponent < 0 || plusSign) result += d.Exponent < 0 ? '-' : '+';
    const AnsiString e = std::to_string(std::abs(d.Exponent));
    return result + AnsiString(e.size() < size_t(expDigits) ? expDigits - e.size() : 0, '0') + e;
}

AnsiString Fixed(double value, int decimals) {
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    AnsiString text = buffer;
    // A value that rounds to zero has no sign.
    if (text[0] == '-' && text.find_first_not_of("0.", 1) == AnsiString::npos) text.erase(0, 1);
    return text;
}

} // namespace

AnsiString FloatToStrF(double value, TFloatFormat format, int precision, int digits) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
    precision = std::clamp(precision, 1, 18);
    digits = std::clamp(digits, 0, format == ffExponent || format == ffGeneral ? 4 : 18);
    const TDecimal d = Decompose(value, precision, format == ffExponent);
    switch (format) {
    case ffExponent: return Scientific(d, digits, true);
    case ffGeneral: {
        if (value == 0) return "0";
        if (d.Exponent >= precision || d.Exponent < -5) return Scientific(d, digits, false);
        AnsiString result = d.Negative ? "-" : "";
        if (d.Exponent < 0) return result + "0." + AnsiString(size_t(-d.Exponent - 1), '0') + d.Digits;
        const size_t whole = size_t(d.Exponent) + 1;
        if (d.Digits.size() <= whole) return result + d.Digits + AnsiString(whole - d.Digits.size(), '0');
        return result + d.Digits.substr(0, whole) + "." + d.Digits.substr(whole);
    }
    case ffFixed:
    case ffNumber: {
        if (value != 0 && d.Exponent >= precision) return Scientific(Decompose(value, precision, true), 3, true);
        AnsiString text = Fixed(value, digits);
        if (format == ffNumber) {
            const size_t start = text[0] == '-' ? 1 : 0;
            size_t point = text.find('.');
            if (point == AnsiString::npos) point = text.size();
            for (size_t i = point; i > start + 3; i -= 3)
                text.insert(i - 3, 1, ',');
        }
        return text;
    }
    }
    return AnsiString();
}

AnsiString FloatToStr(double value) { return FloatToStrF(value, ffGeneral, 15, 0); }
