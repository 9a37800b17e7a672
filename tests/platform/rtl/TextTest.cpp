/*
 * Pins down the text and number routines by example: trimming, case, search, cutting, quoting, and
 * the conversions between numbers and text. Positions are byte positions counted from 1, and 0
 * means not found. The routines that know double-byte characters depend on a lead-byte hook shared
 * by the whole process, so their tests use a fixture that installs it and takes it away again.
 * Tests outside the fixture expect the hooks to be empty.
 */
#include <gtest/gtest.h>

#include "platform/rtl/AnsiCodePage.h"
#include "platform/rtl/SysUtils.h"

namespace {

// GBK's lead bytes, as platform/win installs them for code page 936.
class GbkLeadBytes : public testing::Test {
protected:
    void SetUp() override {
        SetAnsiConverters({}, {}, [](unsigned char b) { return b >= 0x81 && b <= 0xFE; });
    }
    // Without this reset, later tests would still see bytes from 0x81 up as the start of a
    // double-byte character.
    void TearDown() override { SetAnsiConverters({}, {}); }
};

TEST(Text, Trim) {
    // Control characters go together with blanks: anything up to and including ' ' is trimmed, so
    // \x01 here and \x1f below vanish, while the blank between a and b stays.
    EXPECT_EQ(Trim(" \t\r\na b\x01 "), "a b");
    EXPECT_EQ(TrimLeft("  a "), "a ");
    EXPECT_EQ(TrimRight("  a \x1f"), "  a");
    EXPECT_EQ(Trim("   "), "");
    EXPECT_EQ(Trim(""), "");
    EXPECT_EQ(Trim("\xa1\xa1x"), "\xa1\xa1x"); // bytes above ' ' stay
}

TEST(Text, CaseAndComparison) {
    EXPECT_EQ(UpperCase("abcXYZ1\xe9"), "ABCXYZ1\xe9");
    EXPECT_EQ(LowerCase("ABCxyz"), "abcxyz");
    EXPECT_TRUE(SameText("Hello", "hELLO"));
    EXPECT_FALSE(SameText("Hello", "Hell"));
    // Ignoring case, 'a' comes before 'B'. CompareStr below compares the raw bytes, where 'a' (97)
    // is greater than 'B' (66), so the same pair gives the opposite sign.
    EXPECT_EQ(CompareText("a", "B"), -1);
    EXPECT_EQ(CompareText("b", "A"), 1);
    EXPECT_EQ(CompareStr("a", "B"), 1);
    EXPECT_EQ(CompareStr("abc", "abc"), 0);
    EXPECT_EQ(CompareStr("ab", "abc"), -1);
    EXPECT_EQ(AnsiCompareText("ABC", "abc"), 0);
    EXPECT_TRUE(AnsiSameText("x", "X"));
}

TEST_F(GbkLeadBytes, AnsiCaseLeavesTrailBytesAlone) {
    // "\x81\x61" is a double-byte character whose trail byte is 'a'.
    const AnsiString s = "a\x81\x61z\xb7\xbd";
    EXPECT_EQ(AnsiUpperCase(s), "A\x81\x61Z\xb7\xbd");
    EXPECT_EQ(UpperCase(s), "A\x81\x41Z\xb7\xbd"); // the ASCII-only routine does not know
    EXPECT_EQ(AnsiLowerCase("\x81\x41Q"), "\x81\x41q");
    EXPECT_NE(AnsiCompareText("\x81\x61", "\x81\x41"), 0);
    EXPECT_EQ(AnsiCompareText("\x81\x61Q", "\x81\x61q"), 0);
    const AnsiString trailA = "\x81\x61";
    // The search ignores case and would match the trail byte 'a' if it went byte by byte; only the
    // separate 'a' at the end may be replaced.
    EXPECT_EQ(StringReplace(trailA + "a", "A", "-", rfReplaceAll | rfIgnoreCase), trailA + "-");
}

TEST_F(GbkLeadBytes, SearchesMatchWholeCharacters) {
    const AnsiString s = "\x81\x5c\\x"; // the first character's second byte is a backslash
    // The bytes are 81 5C 5C 78. Pos stops at the trail byte in position 2, AnsiPos steps over the
    // whole character and finds the real backslash. Its answer 3 is still a byte position, not the
    // character's number, which would be 2.
    EXPECT_EQ(Pos("\\", s), 2);
    EXPECT_EQ(AnsiPos("\\", s), 3);
    EXPECT_EQ(AnsiPos("\x81\x5c", s), 1);
    EXPECT_EQ(AnsiPos("y", s), 0);
    EXPECT_EQ(StringReplace(s, "\\", "/", rfReplaceAll), "\x81\x5c/x");
    // The pattern does occur at bytes 2 and 3, but there it joins the end of one character to the
    // start of the next, so nothing may be replaced.
    EXPECT_EQ(StringReplace("\x81\x5c\x81\x5c", "\x5c\x81", "!", rfReplaceAll), "\x81\x5c\x81\x5c");
    // Comparison without regard to case keeps second bytes apart ('a' and 'A' after a lead byte).
    EXPECT_LT(AnsiCompareText("\x81\x41", "\x81\x61"), 0);
    EXPECT_EQ(AnsiCompareText("\201Ab", "\201AB"), 0); // octal: a hex escape would swallow the b
    EXPECT_EQ(CompareText("\x81\x41", "\x81\x61"), 0); // the ASCII routine does not know
}

TEST_F(GbkLeadBytes, DelimitersAreNeverTrailBytes) {
    const AnsiString s = "\x81\x7c|x"; // the trail byte is '|'
    EXPECT_EQ(ByteType(s, 1), mbLeadByte);
    EXPECT_EQ(ByteType(s, 2), mbTrailByte);
    EXPECT_EQ(ByteType(s, 3), mbSingleByte);
    EXPECT_FALSE(IsDelimiter("|", s, 2));
    EXPECT_TRUE(IsDelimiter("|", s, 3));
    // The text is a single double-byte character ending in the byte of '|', so no delimiter is
    // found at all.
    EXPECT_EQ(LastDelimiter("|", "\x81\x7c"), 0);
    EXPECT_EQ(LastDelimiter("|", s), 3);
}

TEST(Text, PosCopyDeleteInsert) {
    EXPECT_EQ(Pos("b", "abcb"), 2);
    EXPECT_EQ(Pos("x", "abc"), 0);
    // An empty pattern counts as not found rather than as found at position 1.
    EXPECT_EQ(Pos("", "abc"), 0);
    EXPECT_EQ(Pos("abcd", "abc"), 0);
    // An index below 1 is taken as 1 and leaves the count whole: {0, 2} gives 'ab', not 'a'. The
    // largest count must not overflow when it is added to the index, and a negative count gives an
    // empty text.
    struct {
        int Index, Count;
        const char* Expected;
    } copies[] = {{1, 2, "ab"}, {2, 100, "bcd"}, {0, 2, "ab"}, {-5, 1, "a"},           {4, 1, "d"},
                  {5, 1, ""},   {2, 0, ""},      {2, -1, ""},  {1, 2147483647, "abcd"}};
    for (auto& c : copies)
        EXPECT_EQ(Copy("abcd", c.Index, c.Count), c.Expected) << c.Index << "," << c.Count;
    // Unlike Copy, Delete does nothing for an index below 1. A count past the end removes what is
    // left from the index on.
    struct {
        int Index, Count;
        const char* Expected;
    } deletes[] = {{2, 2, "ad"},   {1, 100, ""},  {0, 1, "abcd"},
                   {5, 1, "abcd"}, {4, 1, "abc"}, {2, -1, "abcd"}};
    for (auto& c : deletes) {
        AnsiString s = "abcd";
        Delete(s, c.Index, c.Count);
        EXPECT_EQ(s, c.Expected) << c.Index << "," << c.Count;
    }
    // Insert clamps at both ends: an index below 1 puts the text in front, one past the end
    // appends it.
    struct {
        int Index;
        const char* Expected;
    } inserts[] = {{1, "XYab"}, {2, "aXYb"}, {3, "abXY"}, {99, "abXY"}, {0, "XYab"}, {-3, "XYab"}};
    for (auto& c : inserts) {
        AnsiString s = "ab";
        Insert("XY", s, c.Index);
        EXPECT_EQ(s, c.Expected) << c.Index;
    }
}

TEST(Text, SplitString) {
    using Pieces = std::vector<AnsiString>;
    // stExact keeps empty pieces, so an empty text still gives one piece and ',' gives two.
    // stTrimmed trims the pieces and drops those left empty, so an empty text gives none. The
    // separator matches as a whole ('||' does not split at a single '|'), and an empty one splits
    // nothing.
    const struct {
        const char* Text;
        const char* Separator;
        TSplitMode Mode;
        Pieces Expected;
    } cases[] = {
        {"a,,b", ",", stExact, {"a", "", "b"}},
        {"", ",", stExact, {""}},
        {",", ",", stExact, {"", ""}},
        {"a||b|c", "||", stExact, {"a", "b|c"}},
        {"abc", "", stExact, {"abc"}},
        {" a , ,b ,", ",", stTrimmed, {"a", "b"}},
        {"", ",", stTrimmed, {}},
        {" x ", ";", stTrimmed, {"x"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitString(c.Text, c.Separator, c.Mode), c.Expected) << '"' << c.Text << '"';
}

TEST(Text, StringReplace) {
    // Without rfReplaceAll the work stops after the first match.
    EXPECT_EQ(StringReplace("a-b-c", "-", "+", 0), "a+b-c");
    EXPECT_EQ(StringReplace("a-b-c", "-", "+", rfReplaceAll), "a+b+c");
    EXPECT_EQ(StringReplace("aXbxc", "x", "", rfReplaceAll), "aXbc");
    EXPECT_EQ(StringReplace("aXbxc", "x", "", rfReplaceAll | rfIgnoreCase), "abc");
    EXPECT_EQ(StringReplace("aaa", "a", "aa", rfReplaceAll), "aaaaaa"); // no rescanning
    // An empty pattern matches nowhere, so the text comes back unchanged.
    EXPECT_EQ(StringReplace("abc", "", "x", rfReplaceAll), "abc");
    EXPECT_EQ(StringReplace("", "a", "x", rfReplaceAll), "");
}

TEST(Text, QuotesAndChars) {
    EXPECT_EQ(QuotedStr("it's"), "'it''s'");
    EXPECT_EQ(QuotedStr(""), "''");
    EXPECT_EQ(AnsiQuotedStr("a\"b", '"'), "\"a\"\"b\"");
    // Reading stops at the closing quote and drops the tail after it. A missing closing quote is
    // tolerated, and a text that does not begin with the quote is returned as it is.
    EXPECT_EQ(AnsiDequotedStr("'it''s' tail", '\''), "it's");
    EXPECT_EQ(AnsiDequotedStr("'open", '\''), "open");
    EXPECT_EQ(AnsiDequotedStr("bare", '\''), "bare");
    EXPECT_EQ(StringOfChar('-', 3), "---");
    EXPECT_EQ(StringOfChar('-', -1), "");
    EXPECT_TRUE(IsDelimiter(",;", "a;b", 2));
    EXPECT_FALSE(IsDelimiter(",;", "a;b", 1));
    // Positions 0 and 4 lie outside the three bytes and give false instead of raising.
    EXPECT_FALSE(IsDelimiter(",;", "a;b", 0));
    EXPECT_FALSE(IsDelimiter(",;", "a;b", 4));
    // The first argument is a set of characters: the '.' at 4 lies after the '/' at 2 and wins.
    EXPECT_EQ(LastDelimiter("/.", "a/b.c"), 4);
    EXPECT_EQ(LastDelimiter("/", "abc"), 0);
}

TEST(Numbers, IntegerTexts) {
    // Blanks may come before the number but not after it. Hexadecimal texts fill the 32 bits, so
    // $FFFFFFFF is -1, while the decimal 2147483648 is refused. The smallest int is written as a
    // subtraction because 2147483648 itself does not fit an int.
    struct {
        const char* Text;
        bool Ok;
        int Value;
    } cases[] = {{"0", true, 0},
                 {"-12", true, -12},
                 {"+7", true, 7},
                 {"  42", true, 42},
                 {"$FF", true, 255},
                 {"0x1f", true, 31},
                 {"$FFFFFFFF", true, -1},
                 {"2147483647", true, 2147483647},
                 {"-2147483648", true, -2147483647 - 1},
                 {"2147483648", false, 0},
                 {"42 ", false, 0},
                 {"", false, 0},
                 {" ", false, 0},
                 {"-", false, 0},
                 {"1.5", false, 0},
                 {"abc", false, 0},
                 {"$", false, 0},
                 {"0x", false, 0},
                 {"$1FFFFFFFF", false, 0},
                 {"12abc", false, 0},
                 {"--1", false, 0}};
    for (auto& c : cases) {
        // No row expects 12345, so a success that forgot to store its result would show.
        int value = 12345;
        EXPECT_EQ(TryStrToInt(c.Text, value), c.Ok) << c.Text;
        if (c.Ok) {
            EXPECT_EQ(value, c.Value) << c.Text;
            EXPECT_EQ(StrToInt(c.Text), c.Value);
        } else {
            EXPECT_EQ(StrToIntDef(c.Text, -99), -99) << c.Text;
            EXPECT_THROW(StrToInt(c.Text), EConvertError) << c.Text;
        }
    }
    try {
        StrToInt("x1");
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'x1' is not a valid integer value");
    }
    EXPECT_EQ(IntToStr(-5), "-5");
    EXPECT_EQ(IntToHex(255, 4), "00FF");
    EXPECT_EQ(IntToHex(0xABCDE, 2), "ABCDE");
    // The digit count is a minimum and does not cut. A negative number shows all the bits of its
    // type: eight digits for an int, sixteen for a long long.
    EXPECT_EQ(IntToHex(-1, 4), "FFFFFFFF");
    EXPECT_EQ(IntToHex(-1LL, 4), "FFFFFFFFFFFFFFFF");
}

TEST(Numbers, FloatTexts) {
    // Here blanks are allowed on both sides, unlike for integers. Forms that the C library's
    // strtod would take, such as inf, nan and 0x10, are refused, and so is a number too large for
    // a double.
    struct {
        const char* Text;
        bool Ok;
        double Value;
    } cases[] = {{"1.5", true, 1.5},      {" -2.25 ", true, -2.25}, {"+3", true, 3},     {"1e3", true, 1000},
                 {"1.5E-2", true, 0.015}, {".5", true, 0.5},        {"5.", true, 5},     {"", false, 0},
                 {".", false, 0},         {"1e", false, 0},         {"1,5", false, 0},   {"inf", false, 0},
                 {"nan", false, 0},       {"0x10", false, 0},       {"1.2.3", false, 0}, {"- 1", false, 0},
                 {"1e99999", false, 0}};
    for (auto& c : cases) {
        double value = 12345;
        EXPECT_EQ(TryStrToFloat(c.Text, value), c.Ok) << c.Text;
        if (c.Ok)
            EXPECT_DOUBLE_EQ(value, c.Value) << c.Text;
        else
            EXPECT_THROW(StrToFloat(c.Text), EConvertError) << c.Text;
    }
    try {
        StrToFloat("x");
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'x' is not a valid floating point value");
    }
}

TEST(Numbers, FloatToStrAsDelphi) {
    // Fifteen significant digits are kept, which hides the binary error of 0.1 + 0.2. Exponent
    // form begins at 1E15 on the large side and between 0.00001 and 0.000001 on the small one.
    struct {
        double Value;
        const char* Text;
    } cases[] = {{0, "0"},
                 {1, "1"},
                 {-1.5, "-1.5"},
                 {0.1, "0.1"},
                 {1.0 / 3, "0.333333333333333"},
                 {2.0 / 3, "0.666666666666667"},
                 {123456789012345.0, "123456789012345"},
                 {1e15, "1E15"},
                 {1.5e20, "1.5E20"},
                 {0.00001, "0.00001"},
                 {0.000001, "1E-6"},
                 {-1.25e-7, "-1.25E-7"},
                 {100, "100"},
                 {99.99, "99.99"},
                 {0.1 + 0.2, "0.3"}};
    for (auto& c : cases)
        EXPECT_EQ(FloatToStr(c.Value), c.Text);
    EXPECT_EQ(FloatToStrF(1234.5, ffFixed, 15, 1), "1234.5");
    EXPECT_EQ(FloatToStrF(1234.5, ffNumber, 15, 0), "1,235"); // an exact half rounds away from zero
    EXPECT_EQ(FloatToStrF(-0.125, ffFixed, 15, 2), "-0.13");
    EXPECT_EQ(FloatToStrF(0.004, ffFixed, 15, 2), "0.00");
    EXPECT_EQ(FloatToStrF(0.6, ffFixed, 15, 0), "1");
    EXPECT_EQ(FloatToStrF(9.995, ffFixed, 15, 2), "9.99"); // 9.99499999... in binary
    EXPECT_EQ(FloatToStrF(99.96, ffFixed, 15, 1), "100.0");
    // Rounding 9.96 to two digits carries to 10, so the mantissa must go back to 1.0 and the
    // exponent up to 1. The last argument is the least number of exponent digits, two here and one
    // below.
    EXPECT_EQ(FloatToStrF(9.96, ffExponent, 2, 2), "1.0E+01");
    EXPECT_EQ(FloatToStrF(0, ffExponent, 3, 1), "0.00E+0");
    // Twenty-one digits before the point exceed the precision of 15, so fixed form gives way to an
    // exponent with 15 significant digits.
    EXPECT_EQ(FloatToStrF(1e20, ffFixed, 15, 2), "1.00000000000000E+020");
}

} // namespace
