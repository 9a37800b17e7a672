/*
 * Runs Format over two tables, one of formats with the text they must give and one of formats that
 * must raise EConvertError with an exact message. The arguments travel as Variants, so a row also
 * fixes which kinds of value a conversion letter takes. The single tests after the tables cover
 * the double-byte cut of the quoted format and absurd widths. The first of them installs a
 * lead-byte hook that the code under test reads, and empties it again before it ends.
 */
#include <gtest/gtest.h>

#include "platform/rtl/AnsiCodePage.h"
#include "platform/rtl/SysUtils.h"

namespace {

struct FormatCase {
    const char* Format;
    std::vector<Variant> Args;
    const char* Expected;
};

class FormatOk : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatOk, Formats) {
    const FormatCase& c = GetParam();
    EXPECT_EQ(Format(c.Format, c.Args), c.Expected) << c.Format;
}

// An index also moves the running argument position: in '%1:s %0:s %s' the last item follows index
// 0 and so takes argument 1, giving 'b a b'. A star reads its width from the argument list first,
// so {4, 7} prints 7 in four places. Exact halves round away from zero (0.125 gives 0.13), and a
// value that rounds to zero loses its minus sign (-0.001 gives 0.00).
INSTANTIATE_TEST_SUITE_P(
    Table, FormatOk,
    testing::Values(FormatCase{"plain", {}, "plain"}, FormatCase{"100%%", {}, "100%"},
                    FormatCase{"%s-%d", {"a", 1}, "a-1"}, FormatCase{"%d", {-42}, "-42"},
                    FormatCase{"%.2d", {5}, "05"}, FormatCase{"%.3d", {-5}, "-005"},
                    FormatCase{"%.4d%s%.2d", {2024, "/", 5}, "2024/05"}, FormatCase{"%5d|", {42}, "   42|"},
                    FormatCase{"%-5d|", {42}, "42   |"}, FormatCase{"%*d", {4, 7}, "   7"},
                    FormatCase{"%-10s|", {"ab"}, "ab        |"}, FormatCase{"%.2s", {"abcdef"}, "ab"},
                    FormatCase{"%u", {-1}, "4294967295"}, FormatCase{"%x", {255}, "FF"},
                    FormatCase{"%.4x", {255}, "00FF"}, FormatCase{"%x", {-1}, "FFFFFFFF"},
                    FormatCase{"%1:s %0:s %s", {"a", "b"}, "b a b"}, FormatCase{"%D %S", {3, "x"}, "3 x"},
                    FormatCase{"%f", {1.0}, "1.00"}, FormatCase{"%.2f", {2.345}, "2.35"},
                    FormatCase{"%.2f", {0.125}, "0.13"}, FormatCase{"%.0f", {2.5}, "3"},
                    FormatCase{"%.2f", {-0.001}, "0.00"}, FormatCase{"%.3f", {-1.5}, "-1.500"},
                    FormatCase{"%n", {1234567.891}, "1,234,567.89"}, FormatCase{"%.0n", {-1234.0}, "-1,234"},
                    FormatCase{"%.1n", {999.0}, "999.0"}, FormatCase{"%e", {1234.5}, "1.23450000000000E+003"},
                    FormatCase{"%.3e", {-0.00012}, "-1.20E-004"}, FormatCase{"%g", {0.5}, "0.5"},
                    FormatCase{"%g", {1e20}, "1E020"}, FormatCase{"%.3g", {1234.5}, "1.23E003"},
                    FormatCase{"%s", {1.5}, "1.5"}, FormatCase{"%s", {Variant()}, ""},
                    FormatCase{"%s|%s", {Variant::Null(), true}, "|True"},
                    FormatCase{"%s", {Variant(u"wide")}, "wide"}, FormatCase{"%d", {Variant(Byte(9))}, "9"},
                    FormatCase{"%s%s", {"方案", "名"}, "方案名"},
                    FormatCase{"Can not Get Message\rType= %s, ID= %s ",
                               {"E", "000038"},
                               "Can not Get Message\rType= E, ID= 000038 "}));

struct BadCase {
    const char* Format;
    std::vector<Variant> Args;
    const char* Message;
};

class FormatBad : public testing::TestWithParam<BadCase> {};

TEST_P(FormatBad, RaisesDelphisError) {
    const BadCase& c = GetParam();
    try {
        Format(c.Format, c.Args);
        FAIL() << c.Format;
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), c.Message);
    }
}

// Arguments are not converted to fit a letter: the text '12' is refused by %d and the integer 1 by
// %f. A format that ends before its letter ('%5') counts as invalid, while an index or item past
// the end of the list gets the other message. The quoted format is cut after 31 bytes, which ends
// the last row's quote at 'th'.
INSTANTIATE_TEST_SUITE_P(
    Table, FormatBad,
    testing::Values(BadCase{"%d", {"12"}, "Format '%d' invalid or incompatible with argument"},
                    BadCase{"%d", {1.5}, "Format '%d' invalid or incompatible with argument"},
                    BadCase{"%f", {1}, "Format '%f' invalid or incompatible with argument"},
                    BadCase{"%x", {"a"}, "Format '%x' invalid or incompatible with argument"},
                    BadCase{"%s", {VarArrayOf({1})}, "Format '%s' invalid or incompatible with argument"},
                    BadCase{"%q", {1}, "Format '%q' invalid or incompatible with argument"},
                    BadCase{"abc%", {}, "Format 'abc%' invalid or incompatible with argument"},
                    BadCase{"%5", {1}, "Format '%5' invalid or incompatible with argument"},
                    BadCase{"%*d", {"w", 1}, "Format '%*d' invalid or incompatible with argument"},
                    BadCase{"%s %s", {"a"}, "No argument for format '%s %s'"},
                    BadCase{"%d", {}, "No argument for format '%d'"},
                    BadCase{"%5:s", {"a"}, "No argument for format '%5:s'"},
                    BadCase{
                        "%d this format is far longer than thirty-one bytes",
                        {"x"},
                        "Format '%d this format is far longer th' invalid or incompatible with argument"}));

TEST(Format, MessageDoesNotSplitACharacter) {
    SetAnsiConverters({}, {}, [](unsigned char b) { return b >= 0x81 && b <= 0xFE; });
    // '%d ' and the 27 digits make 30 bytes, so a plain cut at 31 would keep the lead byte without
    // its trail byte; the message has to stop at 30.
    try {
        Format("%d 123456789012345678901234567\x81\x40", {"x"}); // byte 31 starts a character
        // FAIL would return here and skip the reset of the hooks below.
        ADD_FAILURE();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(),
                  "Format '%d 123456789012345678901234567' invalid or incompatible with argument");
    }
    SetAnsiConverters({}, {});
}

TEST(Format, AbsurdWidthIsRefused) {
    // A width from a broken catalogue text must not exhaust memory.
    EXPECT_THROW(Format("%99999999999d", {1}), EConvertError);
    EXPECT_THROW(Format("%*d", {2000000000, 1}), EConvertError);
    // A negative width taken from an argument pads nothing; it is not read as left alignment,
    // which would give two trailing blanks.
    EXPECT_EQ(Format("%*d", {-3, 1}), "1");
}

} // namespace
