/*
 * Checks the Variant helpers and the conversion between Unicode and 8-bit texts of a given code
 * page. VarToCodePage and VarFromCodePage apply that conversion to single values and arrays, going
 * down into arrays nested in one-dimensional ones. Values that are not text pass through with
 * their type unchanged. The tests therefore look at VarType as well as at the content, because an
 * unconverted text could otherwise go unnoticed.
 */
#include "runtime/Common.h"

#include <gtest/gtest.h>

namespace {

// Written as bytes because the 8-bit literals of this source are in code page 936; two bytes make
// one character.
const AnsiString Big5Traditional = "\xC2\xB2\xC5\xE9\xA4\xA4\xA4\xE5"; // 簡體中文
const AnsiString Big5Zhongwen = "\xA4\xA4\xA4\xE5";                    // 中文

TEST(CommonVariantTest, IIfAndVarIsBlank) {
    // The two choices may differ in type, as the result is a Variant.
    EXPECT_EQ(IIf(true, 1, "b").AsInteger(), 1);
    EXPECT_EQ(IIf(false, 1, "b").AsString(), "b");
    // Blank means Empty or Null alone. An empty text, 0 and an array without elements are values.
    const struct {
        Variant Value;
        bool Blank;
    } cases[] = {
        {Variant(), true}, {Variant::Null(), true}, {"", false}, {0, false}, {VarArrayOf({}), false}};
    for (const auto& c : cases)
        EXPECT_EQ(VarIsBlank(c.Value), c.Blank) << VarType(c.Value);
}

TEST(CommonVariantTest, CodePageConversions) {
    EXPECT_EQ(WideToCodePage(u"簡體中文", 950), Big5Traditional);
    EXPECT_EQ(WideToCodePage(u"简体中文", 936), "简体中文");
    EXPECT_EQ(CodePageToWide(Big5Traditional, 950), u"簡體中文");
    EXPECT_EQ(CodePageToWide("简体中文", 936), u"简体中文");
    EXPECT_EQ(WideToCodePage(u"", 950), "");
    EXPECT_EQ(CodePageToWide("", 950), u"");
    // Code page 437 has no Chinese characters, so each of the two becomes "?".
    EXPECT_EQ(WideToCodePage(u"简体", 437), "??");
}

TEST(CommonVariantTest, UnknownCodePageFallsBackToTheSystemCodePage) {
    // No registry in this test program: the ANSI code page is 936.
    EXPECT_EQ(WideToCodePage(u"简体中文", 12345), "简体中文");
    EXPECT_EQ(CodePageToWide("简体中文", 12345), u"简体中文");
}

// A single 8-bit text is taken to be in the system code page 936 and converted to 950 as well, so
// both notations of 中文 give the same bytes. Inside an array an 8-bit text stays as it is, which
// the next test checks.
TEST(CommonVariantTest, VarToCodePageOfSingleValues) {
    const struct {
        Variant Value;
        Variant Expected;
    } cases[] = {
        {u"中文", Big5Zhongwen},
        {"中文", Big5Zhongwen},
        {Variant(), Variant()},
        {Variant::Null(), Variant::Null()},
        {12, 12},
        {true, true},
    };
    for (const auto& c : cases) {
        const Variant result = VarToCodePage(c.Value, 950);
        EXPECT_EQ(VarType(result), VarType(c.Expected));
        // For Empty and Null the type checked above says it all.
        if (!VarIsBlank(result)) EXPECT_TRUE(result == c.Expected) << VarToStr(result);
    }
}

TEST(CommonVariantTest, VarToCodePageOfArrays) {
    const Variant value = VarArrayOf({u"中文", "中文", 7, VarArrayOf({u"簡體中文", VarArrayOf({u"中文"})})});
    const Variant result = VarToCodePage(value, 950);
    EXPECT_EQ(VarType(result[0]), varString);
    EXPECT_EQ(result[0].AsString(), Big5Zhongwen);
    EXPECT_EQ(result[1].AsString(), "中文"); // 8-bit elements stay as they are
    EXPECT_EQ(result[2].AsInteger(), 7);
    EXPECT_EQ(result[3][0].AsString(), Big5Traditional);
    EXPECT_EQ(VarType(result[3][1][0]), varString);
    EXPECT_EQ(result[3][1][0].AsString(), Big5Zhongwen);
    EXPECT_EQ(value[0].AsWideString(), u"中文"); // the argument is not touched

    // The bounds differ in their lower ends, 1 and 0, and must be the same in the result. The
    // elements of a grid are converted, but an array held in one of them is not entered.
    Variant grid = VarArrayCreate({1, 2, 0, 1}, varVariant);
    grid.At({1, 0}) = u"中文";
    grid.At({1, 1}) = "中文";
    grid.At({2, 0}) = VarArrayOf({u"中文"}); // two dimensions: no nesting
    grid.At({2, 1}) = 3.5;
    const Variant converted = VarToCodePage(grid, 950);
    EXPECT_EQ(converted.At({1, 0}).AsString(), Big5Zhongwen);
    EXPECT_EQ(converted.At({1, 1}).AsString(), "中文");
    EXPECT_EQ(VarType(converted.At({2, 0})[0]), varOleStr);
    EXPECT_EQ(converted.At({2, 1}).AsDouble(), 3.5);

    // An array of three dimensions comes back with its texts unconverted.
    Variant cube = VarArrayCreate({0, 0, 0, 0, 0, 0}, varVariant);
    cube.At({0, 0, 0}) = u"中文";
    EXPECT_EQ(VarType(VarToCodePage(cube, 950).At({0, 0, 0})), varOleStr);
}

TEST(CommonVariantTest, VarFromCodePage) {
    EXPECT_EQ(VarFromCodePage(Variant(Big5Traditional), 950).AsWideString(), u"簡體中文");
    EXPECT_EQ(VarType(VarFromCodePage(Variant(Big5Traditional), 950)), varOleStr);
    EXPECT_EQ(VarFromCodePage(Variant("简体中文"), 936).AsWideString(), u"简体中文");
    EXPECT_TRUE(VarIsNull(VarFromCodePage(Variant::Null(), 950)));
    EXPECT_EQ(VarFromCodePage(5, 950).AsInteger(), 5);

    // A job description: 8-bit texts at any depth become Unicode texts.
    const Variant job = VarArrayOf({"中文", VarArrayOf({"简体", 1, VarArrayOf({"文"})}), Variant()});
    // Here 8-bit elements are converted too, unlike in VarToCodePage: the caller has named the
    // code page they are in.
    const Variant wide = VarFromCodePage(job, 936);
    EXPECT_EQ(VarType(wide[0]), varOleStr);
    EXPECT_EQ(wide[0].AsWideString(), u"中文");
    EXPECT_EQ(wide[1][0].AsWideString(), u"简体");
    EXPECT_EQ(wide[1][1].AsInteger(), 1);
    EXPECT_EQ(wide[1][2][0].AsWideString(), u"文");
    // Empty must not turn into Null on the way.
    EXPECT_TRUE(VarIsEmpty(wide[2]));
    // and back
    const Variant narrow = VarToCodePage(wide, 936);
    EXPECT_EQ(VarType(narrow[1][2][0]), varString);
    EXPECT_EQ(narrow[1][2][0].AsString(), "文");

    // Grids work in this direction as well; the number beside the text stays a number.
    Variant grid = VarArrayCreate({0, 0, 0, 1}, varVariant);
    grid.At({0, 0}) = Big5Zhongwen;
    grid.At({0, 1}) = 9;
    const Variant converted = VarFromCodePage(grid, 950);
    EXPECT_EQ(converted.At({0, 0}).AsWideString(), u"中文");
    EXPECT_EQ(converted.At({0, 1}).AsInteger(), 9);
}

} // namespace
