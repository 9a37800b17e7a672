/*
 * Expands a format string against a list of Variants. One short-lived formatter walks the string
 * from left to right, copies literal runs and hands each '%' to the specifier parser, which moves
 * the same cursor past what it reads. A second cursor, into the arguments, is shared by '*' sizes,
 * values and "index:" prefixes, so the order of reading decides which argument goes where. A
 * misfit raises EConvertError, and no partial text comes back.
 */
#include <algorithm>
#include <cctype>
#include <string_view>

#include "platform/rtl/SysUtils.h"

namespace {

// Delphi names the format in its messages, cut to 31 bytes without splitting a character.
[[noreturn]] void FormatError(const char* message, const AnsiString& format) {
    int length = std::min<int>(int(format.size()), 31);
    // ByteType is 1-based, so this looks at the last byte kept: a lead byte there has lost its
    // second half and is dropped too.
    if (length > 0 && ByteType(format, length) == mbLeadByte) --length;
    throw EConvertError(::Format(message, {format.substr(0, size_t(length))}));
}

// Goes by the stored type without converting: a string "12" does not fit %d, nor does an integer
// fit %f.
bool IsIntegerType(TVarType t) {
    return t == varByte || t == varSmallint || t == varInteger;
}
bool IsFloatType(TVarType t) {
    return t == varDouble || t == varDate;
}

class TFormatter {
public:
    TFormatter(const AnsiString& format, const std::vector<Variant>& args) : FFormat(format), FArgs(args) {}

    AnsiString Run() {
        AnsiString out;
        size_t i = 0;
        while (i < FFormat.size()) {
            size_t percent = FFormat.find('%', i);
            if (percent == AnsiString::npos) percent = FFormat.size();
            out.append(FFormat, i, percent - i);
            if (percent == FFormat.size()) break;
            i = percent + 1;
            if (i < FFormat.size() && FFormat[i] == '%') {
                out += '%';
                ++i;
                continue;
            }
            out += Specifier(i);
        }
        return out;
    }

private:
    [[noreturn]] void Invalid() const {
        FormatError("Format '%s' invalid or incompatible with argument", FFormat);
    }

    const Variant& NextArg() {
        // An index prefix is stored unchecked, so this test is also what stops "%9:d" with too few
        // arguments.
        if (FNext >= FArgs.size()) FormatError("No argument for format '%s'", FFormat);
        return FArgs[FNext++].Deref();
    }

    // Digits or "*" (an integer argument); -1 when neither is there. Absurd sizes are refused
    // rather than allocated.
    int Number(size_t& i) {
        if (i < FFormat.size() && FFormat[i] == '*') {
            ++i;
            const Variant& arg = NextArg();
            if (!IsIntegerType(arg.VarType()) || arg.AsInteger() > MaxSize) Invalid();
            return arg.AsInteger();
        }
        if (i >= FFormat.size() || !std::isdigit(static_cast<unsigned char>(FFormat[i]))) return -1;
        long long n = 0;
        // Tested after each digit, so n stays far from overflow however long the run of digits is.
        while (i < FFormat.size() && std::isdigit(static_cast<unsigned char>(FFormat[i])))
            if ((n = n * 10 + (FFormat[i++] - '0')) > MaxSize) Invalid();
        return int(n);
    }

    AnsiString Specifier(size_t& i) {
        // This number may be an index or a width; only a following ':' tells. "%1:5d" sets FNext
        // to 1 and then reads width 5, while "%5d" keeps n as the width. Later specifiers go on
        // from the new FNext.
        int n = Number(i);
        if (i < FFormat.size() && FFormat[i] == ':') {
            if (n < 0) Invalid();
            FNext = size_t(n);
            ++i;
            n = -1;
        }
        bool left = false;
        if (n < 0 && i < FFormat.size() && FFormat[i] == '-') {
            left = true;
            ++i;
        }
        int width = n >= 0 ? n : Number(i);
        int precision = -1;
        if (i < FFormat.size() && FFormat[i] == '.') {
            ++i;
            // A point without digits gives 0, not the default: "%.f" prints no decimals, "%f" two.
            precision = std::max(Number(i), 0);
        }
        if (i >= FFormat.size()) Invalid();
        const char type = char(std::tolower(static_cast<unsigned char>(FFormat[i++])));
        AnsiString text = Convert(type, precision);
        if (width > int(text.size())) {
            const AnsiString pad(size_t(width) - text.size(), ' ');
            text = left ? text + pad : pad + text;
        }
        return text;
    }

    AnsiString Convert(char type, int precision) {
        if (type == 0 || std::string_view("duxsfgen").find(type) == std::string_view::npos) Invalid();
        const Variant& arg = NextArg();
        const TVarType t = arg.VarType();
        switch (type) {
        case 's': {
            if (arg.IsArray() || t == varDispatch) Invalid();
            AnsiString s = VarToStr(arg);
            return precision >= 0 && size_t(precision) < s.size() ? s.substr(0, size_t(precision)) : s;
        }
        case 'd':
        case 'u':
        case 'x': {
            if (!IsIntegerType(t)) Invalid();
            const int v = arg.AsInteger();
            // -1 gives FFFFFFFF for x and 4294967295 for u. For d the value is widened before
            // negation, since the lowest int has no positive int counterpart; the sign goes on
            // after the zeros, so "%.5d" of -42 gives "-00042".
            AnsiString digits = type == 'x'   ? IntToHex(v, 0)
                                : type == 'u' ? IntToStr(static_cast<unsigned>(v))
                                              : IntToStr(v < 0 ? -static_cast<long long>(v) : v);
            if (precision > int(digits.size())) digits.insert(0, size_t(precision) - digits.size(), '0');
            return type == 'd' && v < 0 ? "-" + digits : digits;
        }
        default: {
            if (!IsFloatType(t)) Invalid();
            const double v = arg.AsDouble();
            switch (type) {
            case 'f':
                return FloatToStrF(v, ffFixed, 18, precision < 0 ? 2 : precision);
            case 'n':
                return FloatToStrF(v, ffNumber, 18, precision < 0 ? 2 : precision);
            case 'e':
                // Precision counts significant digits here, not decimals: "%.3e" of 1234.5 gives
                // "1.23E+003".
                return FloatToStrF(v, ffExponent, precision < 0 ? 15 : precision, 3);
            default:
                return FloatToStrF(v, ffGeneral, precision < 0 ? 15 : precision, 3);
            }
        }
        }
    }

    static constexpr int MaxSize = 1 << 20;
    const AnsiString& FFormat;
    const std::vector<Variant>& FArgs;
    size_t FNext = 0;
};

} // namespace

AnsiString Format(const AnsiString& format, const std::vector<Variant>& args) {
    return TFormatter(format, args).Run();
}
