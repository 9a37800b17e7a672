/*
 * Implements text and number routines on byte strings, with 1-based positions at the interface and
 * 0-based ones inside. The double-byte aware functions step character by character, since a trail
 * byte can have the value of an ASCII character; the plain ones go byte by byte. Number parsing
 * sits in the Try functions, which write their output only on success and which the throwing and
 * default forms wrap. Floating-point output takes one path: split the value into decimal digits,
 * round those, then lay them out as fixed or scientific text.
 */
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/rtl/AnsiCodePage.h"

// ---- Text --------------------------------------------------------------------------------

namespace {

bool IsBlank(char c) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would be
    // trimmed as blanks.
    return static_cast<unsigned char>(c) <= ' ';
}
char UpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 32) : c;
}
char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? char(c + 32) : c;
}

// A lead byte that ends the string counts as one byte, so stepping by this length never passes the
// end.
size_t CharLength(const AnsiString& s, size_t i) {
    return IsAnsiLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
}

// Maps ASCII letters, stepping over the second byte of every double-byte character.
AnsiString MapAnsi(const AnsiString& s, char (*map)(char)) {
    AnsiString result = s;
    for (size_t i = 0; i < result.size(); i += CharLength(result, i))
        result[i] = map(result[i]);
    return result;
}

int Sign(int c) {
    return (c > 0) - (c < 0);
}

// ASCII letters without regard to case; with ansi, second bytes of characters as they are.
int CompareFolded(const AnsiString& a, const AnsiString& b, bool ansi) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        // After equal lead bytes the trail bytes are compared unfolded, because 'a' and 'A' in
        // that place belong to different characters. If the shorter text ends right after the lead
        // byte, the loop ends and the lengths decide.
        if (ansi && x == y && IsAnsiLeadByte(x)) {
            if (++i < n && a[i] != b[i])
                return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
            continue;
        }
        // Folding to upper case also settles where the characters between 'Z' and 'a' sort: "a_"
        // comes after "ab", since '_' is 95 and 'B' is 66.
        x = static_cast<unsigned char>(UpperAscii(char(x)));
        y = static_cast<unsigned char>(UpperAscii(char(y)));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// The first occurrence of sub that starts on a character, from the character at `from`.
size_t AnsiFind(const AnsiString& s, const AnsiString& sub, size_t from) {
    // The start must be the first byte of a character, or the steps fall out of phase. Adding on
    // the left avoids the unsigned wrap that s.size() - sub.size() would give for a longer sub.
    for (size_t i = from; i + sub.size() <= s.size(); i += CharLength(s, i))
        if (s.compare(i, sub.size(), sub) == 0) return i;
    return AnsiString::npos;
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

AnsiString Trim(const AnsiString& s) {
    return TrimLeft(TrimRight(s));
}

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

AnsiString AnsiUpperCase(const AnsiString& s) {
    return MapAnsi(s, UpperAscii);
}
AnsiString AnsiLowerCase(const AnsiString& s) {
    return MapAnsi(s, LowerAscii);
}

int CompareStr(const AnsiString& a, const AnsiString& b) {
    return Sign(a.compare(b));
}
int CompareText(const AnsiString& a, const AnsiString& b) {
    return CompareFolded(a, b, false);
}
bool SameText(const AnsiString& a, const AnsiString& b) {
    return CompareText(a, b) == 0;
}
int AnsiCompareStr(const AnsiString& a, const AnsiString& b) {
    return CompareStr(a, b);
}
int AnsiCompareText(const AnsiString& a, const AnsiString& b) {
    return CompareFolded(a, b, true);
}
bool AnsiSameText(const AnsiString& a, const AnsiString& b) {
    return AnsiCompareText(a, b) == 0;
}

int Pos(const AnsiString& sub, const AnsiString& s) {
    if (sub.empty()) return 0;
    size_t p = s.find(sub);
    return p == AnsiString::npos ? 0 : int(p) + 1;
}

int AnsiPos(const AnsiString& sub, const AnsiString& s) {
    if (sub.empty()) return 0;
    size_t p = AnsiFind(s, sub, 0);
    return p == AnsiString::npos ? 0 : int(p) + 1;
}

AnsiString Copy(const AnsiString& s, int index, int count) {
    const long long size = static_cast<long long>(s.size());
    // An index below 1 counts as 1 and does not shorten count: Copy("hello", 0, 2) gives "he".
    long long from = index < 1 ? 0 : static_cast<long long>(index) - 1;
    if (from >= size || count <= 0) return AnsiString();
    return s.substr(size_t(from), size_t(std::min<long long>(count, size - from)));
}

void Delete(AnsiString& s, int index, int count) {
    // Unlike in Copy, an index below 1 is not moved to 1: the string stays as it is.
    if (index < 1 || size_t(index) > s.size() || count <= 0) return;
    s.erase(size_t(index) - 1, size_t(count));
}

void Insert(const AnsiString& sub, AnsiString& s, int index) {
    // Positions out of range go to the nearer end: 0 inserts in front, one past the end appends.
    size_t at = index < 1 ? 0 : std::min(size_t(index) - 1, s.size());
    s.insert(at, sub);
}

AnsiString StringOfChar(char c, int count) {
    return count > 0 ? AnsiString(size_t(count), c) : AnsiString();
}

std::vector<AnsiString> SplitString(const AnsiString& text, const AnsiString& separator, TSplitMode mode) {
    std::vector<AnsiString> pieces;
    auto add = [&](AnsiString piece) {
        if (mode == stTrimmed) piece = Trim(piece);
        if (mode == stExact || !piece.empty()) pieces.push_back(std::move(piece));
    };
    size_t start = 0;
    // An empty separator would be found at the same place forever, so it skips the loop. The piece
    // after the last separator is added below, hence "a," gives "a" and "".
    if (!separator.empty())
        for (size_t at; (at = text.find(separator, start)) != AnsiString::npos; start = at + separator.size())
            add(text.substr(start, at - start));
    add(text.substr(start));
    return pieces;
}

AnsiString StringReplace(const AnsiString& s, const AnsiString& oldPattern, const AnsiString& newPattern,
                         TReplaceFlags flags) {
    if (oldPattern.empty()) return s;
    const bool ignoreCase = flags & rfIgnoreCase;
    // Upper-casing keeps the length, so positions found in haystack hold in s too; the result is
    // copied from s and keeps its case.
    const AnsiString haystack = ignoreCase ? AnsiUpperCase(s) : s;
    const AnsiString needle = ignoreCase ? AnsiUpperCase(oldPattern) : oldPattern;
    AnsiString result;
    size_t from = 0;
    for (;;) {
        size_t at = AnsiFind(haystack, needle, from);
        if (at == AnsiString::npos) break;
        result.append(s, from, at - from).append(newPattern);
        // The search goes on behind the match in the source, so inserted text is never searched:
        // replacing each "a" of "aa" with "aa" gives "aaaa".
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

AnsiString QuotedStr(const AnsiString& s) {
    return AnsiQuotedStr(s, '\'');
}

AnsiString AnsiDequotedStr(const AnsiString& s, char quote) {
    if (s.empty() || s[0] != quote) return s;
    AnsiString result;
    for (size_t i = 1; i < s.size(); ++i) {
        // Of a doubled quote one is copied; a single one ends the text, and whatever follows it is
        // ignored.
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
    // A byte's role depends on those before it, so the scan starts at the first byte and costs
    // time in proportion to index. An index below 1 gives mbSingleByte, one past the end gives the
    // kind of the last byte.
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
    // Runs forward and keeps the latest hit, because character boundaries cannot be found reliably
    // from the end.
    for (size_t i = 0; i < s.size(); i += CharLength(s, i))
        if (CharLength(s, i) == 1 && delimiters.find(s[i]) != AnsiString::npos) last = int(i) + 1;
    return last;
}

// ---- Numbers -----------------------------------------------------------------------------

AnsiString IntToStr(long long value) {
    return std::to_string(value);
}

AnsiString IntToHex(int value, int digits) {
    // Going through unsigned keeps the widening from extending the sign: -1 gives FFFFFFFF, not
    // sixteen F's.
    return IntToHex(static_cast<unsigned>(value), digits);
}

AnsiString IntToHex(unsigned value, int digits) {
    return IntToHex(static_cast<long long>(value), digits);
}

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
    // The unsigned target makes from_chars refuse a second sign, as in "--5"; the end test refuses
    // trailing text, blanks included.
    if (ec != std::errc() || end != s.data() + s.size()) return false;
    // Hexadecimal texts may spell the bit pattern of a negative number ($FFFFFFFF is -1).
    const unsigned long long limit = base == 16 ? 0xFFFFFFFFull : negative ? 2147483648ull : 2147483647ull;
    if (magnitude > limit) return false;
    // The wider type holds 2147483648 until it is negated, which lets "-2147483648" through.
    long long v =
        base == 16 ? static_cast<int>(static_cast<unsigned>(magnitude)) : static_cast<long long>(magnitude);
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
    // Refuses "", "-" and "." but lets ".5" and "5." pass. It also guarantees that t[0] exists
    // below.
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
    // from_chars accepts a leading minus but not a plus.
    const char* begin = t.data() + (t[0] == '+' ? 1 : 0);
    double d;
    auto [end, ec] = std::from_chars(begin, t.data() + t.size(), d);
    if (ec != std::errc() || end != t.data() + t.size()) return false;
    value = d;
    return true;
}

double StrToFloat(const AnsiString& s) {
    double value;
    if (!TryStrToFloat(s, value))
        throw EConvertError(Format("'%s' is not a valid floating point value", {s}));
    return value;
}

namespace {

// A number as decimal digits: 0.d1d2d3... times 10^(Exponent + 1).
struct TDecimal {
    bool Negative;
    // 1234.5 is held as "12345" and zeros with Exponent 3. Rounding can leave this empty, which
    // FixedText reads as zero but Scientific cannot take.
    AnsiString Digits;
    int Exponent; // of the first digit
};

// Eighteen significant digits, as Delphi takes from a floating-point value before rounding.
TDecimal Decompose(double value) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%.17e", value);
    const AnsiString text = buffer;
    TDecimal d{text[0] == '-', {}, 0};
    const size_t ePos = text.find('e');
    d.Exponent = std::atoi(text.c_str() + ePos + 1);
    for (size_t i = d.Negative ? 1 : 0; i < ePos; ++i)
        if (text[i] != '.') d.Digits += text[i];
    return d;
}

// Keeps `keep` significant digits, rounding halves away from zero as Delphi does.
void RoundDigits(TDecimal& d, int keep) {
    // The first digit lies more than one place below the last one kept, so the value rounds to
    // zero.
    if (keep < 0) {
        d.Digits.clear();
        return;
    }
    if (size_t(keep) >= d.Digits.size()) return;
    const bool up = d.Digits[size_t(keep)] >= '5';
    d.Digits.resize(size_t(keep));
    if (!up) return;
    int i = keep - 1;
    while (i >= 0 && d.Digits[size_t(i)] == '9')
        d.Digits[size_t(i--)] = '0';
    if (i >= 0) {
        ++d.Digits[size_t(i)];
        return;
    }
    // Every kept digit was 9, or none was kept. 9.996 to three digits becomes "100" with Exponent
    // 1, that is 10.0; 0.7 to no digits becomes "1" with Exponent 0.
    d.Digits.insert(0, 1, '1');
    ++d.Exponent;
    if (d.Digits.size() > size_t(std::max(keep, 1))) d.Digits.pop_back();
}

void StripZeros(TDecimal& d) {
    // One digit always stays, since Scientific reads the first.
    while (d.Digits.size() > 1 && d.Digits.back() == '0')
        d.Digits.pop_back();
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

AnsiString FixedText(const TDecimal& d, int decimals) {
    // Maps a power of ten to its digit, with '0' on either side of those held: in 123.4 (Exponent
    // 2) power 0 is index 2, the '3'.
    auto digitAt = [&](int power) {
        const int k = d.Exponent - power;
        return k >= 0 && size_t(k) < d.Digits.size() ? d.Digits[size_t(k)] : '0';
    };
    AnsiString text;
    for (int p = std::max(d.Exponent, 0); p >= 0; --p)
        text += digitAt(p);
    if (decimals > 0) text += '.';
    for (int p = -1; p >= -decimals; --p)
        text += digitAt(p);
    // A value that rounds to zero has no sign.
    if (d.Negative && text.find_first_not_of("0.") != AnsiString::npos) text.insert(0, 1, '-');
    return text;
}

} // namespace

AnsiString FloatToStrF(double value, TFloatFormat format, int precision, int digits) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
    precision = std::clamp(precision, 1, 18);
    digits = std::clamp(digits, 0, format == ffExponent || format == ffGeneral ? 4 : 18);
    TDecimal d = Decompose(value);
    if (value == 0) d.Exponent = 0;
    switch (format) {
    case ffExponent:
        RoundDigits(d, precision);
        return Scientific(d, digits, true);
    case ffGeneral: {
        if (value == 0) return "0";
        // Rounds before choosing the layout, as a carry can raise the exponent: 999.9 at precision
        // 3 becomes 1E3.
        RoundDigits(d, precision);
        StripZeros(d);
        if (d.Exponent >= precision || d.Exponent < -5) return Scientific(d, digits, false);
        // Just enough decimals for the digits left: 1234.5 has 5 digits and Exponent 3, so 5 - 1 -
        // 3 = 1.
        return FixedText(d, std::max(0, int(d.Digits.size()) - 1 - d.Exponent));
    }
    case ffFixed:
    case ffNumber: {
        if (value != 0 && d.Exponent >= precision) {
            RoundDigits(d, precision);
            return Scientific(d, 3, true);
        }
        // Whole digits plus decimals: 1234.567 with 2 decimals keeps 3 + 1 + 2 = 6 digits, giving
        // 1234.57. Below 1 the sum can be zero or negative.
        RoundDigits(d, d.Exponent + 1 + digits);
        AnsiString text = FixedText(d, digits);
        if (format == ffNumber) {
            const size_t start = text[0] == '-' ? 1 : 0;
            size_t point = text.find('.');
            if (point == AnsiString::npos) point = text.size();
            // Works leftwards from the point, so an insertion does not shift the places still to
            // come; the bound prevents a comma right after the sign or at the front.
            for (size_t i = point; i > start + 3; i -= 3)
                text.insert(i - 3, 1, ',');
        }
        return text;
    }
    }
    return AnsiString();
}

AnsiString FloatToStr(double value) {
    // Fifteen digits hide the binary remainder: 0.1 is 0.100000000000000006 at eighteen digits but
    // prints as "0.1".
    return FloatToStrF(value, ffGeneral, 15, 0);
}
