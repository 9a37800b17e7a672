/*
 * Checks how a converter derives its conversion kinds from the configured code pages and how it
 * then converts texts, fonts and Variants between simplified Chinese in GB and traditional Chinese
 * in Big5. The tests set the configuration first and create the converter afterwards, because the
 * kinds follow from it. The early tests look at the kinds and at what happens with or without a
 * translator. The value tests share one converter for a Big5 interface, made anew for each test,
 * and go through single values, arrays and the direction of each conversion.
 */
#include "lang/CodeConverter.h"

#include "Edition.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/lang/LangTest.h"

namespace {

// The same four characters in both scripts. Converting one to the other has to replace characters,
// not only recode them, so a mere change of encoding would fail the comparisons.
const char16_t* const Jianti = u"简体中文";
const char16_t* const Fanti = u"簡體中文";

// ---- Kinds ------------------------------------------------------------------------------------

struct TKindCase {
    const char* Acp;
    const char* UI;
    const char* DB;
    const char* System;
    const char* UICodePage;
    int UIKind;
    int DBKind;
    bool Translator;
};

class ConverterKinds : public TLangTest, public ::testing::WithParamInterface<TKindCase> {};

TEST_P(ConverterKinds, FollowTheClientConfiguration) {
    const TKindCase& c = GetParam();
    Configure(c.Acp, c.UI, c.DB);
    TOwned<TCodeConverter> converter(NewComponent<TCodeConverter>(nullptr));
    EXPECT_EQ(converter->SystemCodePage(), c.System);
    EXPECT_EQ(converter->UICodePage(), c.UICodePage);
    EXPECT_EQ(converter->DBCodePage(), c.DB);
    EXPECT_EQ(converter->UIKind(), c.UIKind);
    EXPECT_EQ(converter->DBKind(), c.DBKind);
    EXPECT_EQ(converter->HasTranslator(), c.Translator);
    EXPECT_EQ(converter->DesignType(), dtClient);
}

// UIKind is 2 for a Big5 interface, 4 for a GB interface on Big5 Windows and 0 otherwise; a
// translator exists only where it is not 0. DBKind compares database and interface: 1 is Big5 to
// GB, 2 is GB to Big5. Without an interface setting the system's code page is used, and Windows
// page 1252 is reported as 437, for which even a GB database gives kind 0.
INSTANTIATE_TEST_SUITE_P(Table, ConverterKinds,
                         ::testing::Values(TKindCase{"936", "936", "950", "936", "936", 0, 1, false},
                                           TKindCase{"950", "936", "950", "950", "936", 4, 1, true},
                                           TKindCase{"936", "950", "936", "936", "950", 2, 2, true},
                                           TKindCase{"950", nullptr, "950", "950", "950", 2, 0, true},
                                           TKindCase{"1252", nullptr, "936", "437", "437", 0, 0, false}));

TEST_F(TLangTest, WithoutTranslatorDatabaseTextsStayAlthoughDBKindIsSet) {
    Configure("936", "936", "950");
    TOwned<TCodeConverter> converter(NewComponent<TCodeConverter>(nullptr));
    // Makes sure the texts stay because there is no translator and not because the kind is 0.
    ASSERT_EQ(converter->DBKind(), ckBig5ToGB);
    EXPECT_EQ(converter->DBToUI(Big5(Fanti)).AsString(), Big5(Fanti));
    EXPECT_EQ(converter->UIToDB(GB(Jianti)).AsString(), GB(Jianti));
    EXPECT_EQ(converter->GBToBig5Text(GB(Jianti)), GB(Jianti));
    EXPECT_EQ(converter->Big5ToGBText(Big5(Fanti)), Big5(Fanti));
}

TEST_F(TLangTest, GBInterfaceOnBig5WindowsConvertsDatabaseTexts) {
    Configure("950", "936", "950");
    TOwned<TCodeConverter> converter(NewComponent<TCodeConverter>(nullptr));
    // Kind 4 concerns the interface only; the database texts are converted by DBKind, which is 1
    // here because the database is Big5 and the interface GB.
    ASSERT_EQ(converter->UIKind(), ckGBOnBig5);
    EXPECT_EQ(converter->DBToUI(Big5(Fanti)).AsString(), GB(Jianti));
    EXPECT_EQ(converter->UIToDB(GB(Jianti)).AsString(), Big5(Fanti));
    // Built-in texts stay GB: only the window title is turned to Big5 (see the form tests).
    EXPECT_EQ(converter->NativeToUI(GB(Jianti)).AsString(), GB(Jianti));
}

// ---- Fonts ------------------------------------------------------------------------------------

TEST_F(TLangTest, SetKindFontByKind) {
    // Kinds 0, 1 and 4 give the GB character set and 2 the Big5 one, both with SimSun; any other
    // kind leaves the font alone. The kind passed in decides, not the configuration, which is GB
    // throughout.
    const struct {
        int Kind;
        const char* Name;
        TFontCharset Charset;
    } cases[] = {{0, "SimSun", GB2312_CHARSET},      {1, "SimSun", GB2312_CHARSET},
                 {2, "SimSun", CHINESEBIG5_CHARSET}, {4, "SimSun", GB2312_CHARSET},
                 {3, "Arial", ANSI_CHARSET},         {5, "Arial", ANSI_CHARSET},
                 {255, "Arial", ANSI_CHARSET}};
    Configure("936", "936");
    TOwned<TCodeConverter> converter(NewComponent<TCodeConverter>(nullptr));
    for (const auto& c : cases) {
        // A new Arial font for each case, so that a kind which changes nothing can be told from
        // one that sets SimSun.
        TFont font;
        font.SetName("Arial");
        font.SetCharset(ANSI_CHARSET);
        converter->SetKindFont(static_cast<TConvertKind>(c.Kind), &font);
        EXPECT_EQ(font.Name(), c.Name) << c.Kind;
        EXPECT_EQ(font.Charset(), c.Charset) << c.Kind;
    }
}

// ---- Values -----------------------------------------------------------------------------------

class ConvertValueTest : public TLangTest {
protected:
    void SetUp() override {
        TLangTest::SetUp();
        ConfigureBig5Interface();
        Converter.reset(NewComponent<TCodeConverter>(nullptr));
        // Without a translator each conversion would return its input, and the tests below would
        // fail for a misleading reason.
        ASSERT_TRUE(Converter->HasTranslator());
    }
    // Takes a plain number so that the tables can also pass kinds the converter does not know,
    // such as 3.
    Variant Convert(int kind, const Variant& value) const {
        return Converter->ConvertValue(static_cast<TConvertKind>(kind), value);
    }
    TOwned<TCodeConverter> Converter;
};

TEST_F(ConvertValueTest, SingleValues) {
    const struct {
        const char* Name;
        int Kind;
        Variant Value;
        Variant Expected;
    } cases[] = {
        {"GB text to Big5", 2, GB(Jianti), Big5(Fanti)},
        {"Big5 text to GB", 1, Big5(Fanti), GB(Jianti)},
        {"wide text comes back 8-bit", 2, WideString(u"中文"), Big5(u"中文")},
        {"a number comes back as its text", 2, 5, "5"},
        {"a Boolean as its text", 1, true, "True"},
        {"kind 4 leaves texts", 4, GB(Jianti), GB(Jianti)},
        {"kind 4 leaves numbers", 4, 5, 5},
        {"kind 0 leaves texts", 0, GB(Jianti), GB(Jianti)},
        {"an unknown kind leaves texts", 3, GB(Jianti), GB(Jianti)},
        {"empty text", 2, "", ""},
    };
    for (const auto& c : cases) {
        const Variant result = Convert(c.Kind, c.Value);
        // The type is compared as well, because Variants of different types can be equal by value:
        // the number 5 and the text "5" would pass the next check alone.
        EXPECT_EQ(VarType(result), VarType(c.Expected)) << c.Name;
        EXPECT_TRUE(result == c.Expected) << c.Name << ": " << VarToStr(result);
    }
    // Null and Empty stay what they are and stay distinct; neither becomes an empty text as a
    // number becomes its digits.
    EXPECT_TRUE(VarIsNull(Convert(2, Variant::Null())));
    EXPECT_TRUE(VarIsEmpty(Convert(2, Variant())));
}

TEST_F(ConvertValueTest, OneDimensionWithNestedArrays) {
    // Starts at 1 to show that the result keeps the bounds of the argument and is not rebuilt from
    // 0.
    Variant value = VarArrayCreate({1, 4}, varVariant);
    value[1] = GB(u"中文");
    value[2] = 7;
    value[3] = Variant::Null();
    // Two levels of nesting, so the conversion has to call itself for elements that are arrays.
    value[4] = VarArrayOf({GB(u"简体"), VarArrayOf({GB(u"报表")})});
    const Variant result = Convert(2, value);
    ASSERT_EQ(result.LowBound(), 1);
    ASSERT_EQ(result.HighBound(), 4);
    EXPECT_EQ(result[1].AsString(), Big5(u"中文"));
    EXPECT_EQ(VarType(result[2]), varString);
    EXPECT_EQ(result[2].AsString(), "7");
    EXPECT_TRUE(VarIsNull(result[3]));
    EXPECT_EQ(result[4][0].AsString(), Big5(u"簡體"));
    EXPECT_EQ(result[4][1][0].AsString(), Big5(u"報表"));
    EXPECT_EQ(value[1].AsString(), GB(u"中文")) << "the argument is a copy";
}

TEST_F(ConvertValueTest, TwoDimensionsEveryElement) {
    // The bounds come in pairs, 0 to 1 and 2 to 3, which is why the second index is j + 2. A loop
    // that assumed a start at 0 would miss elements.
    Variant value = VarArrayCreate({0, 1, 2, 3}, varVariant);
    const char16_t* gb[2][2] = {{u"简体", u"报表"}, {u"条件", u"中文"}};
    const char16_t* big5[2][2] = {{u"簡體", u"報表"}, {u"條件", u"中文"}};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            value.At({i, j + 2}) = GB(gb[i][j]);
    const Variant result = Convert(2, value);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            EXPECT_EQ(result.At({i, j + 2}).AsString(), Big5(big5[i][j])) << i << "," << j;
}

TEST_F(ConvertValueTest, ThreeDimensionsUnchanged) {
    Variant value = VarArrayCreate({0, 1, 0, 0, 0, 1}, varVariant);
    value.At({0, 0, 0}) = GB(Jianti);
    value.At({1, 0, 1}) = 3;
    const Variant result = Convert(2, value);
    EXPECT_EQ(result.At({0, 0, 0}).AsString(), GB(Jianti));
    // In an array of one dimension this number would have come back as text; here it keeps its
    // type, which shows that the elements were not visited.
    EXPECT_EQ(VarType(result.At({1, 0, 1})), varInteger);
}

TEST_F(ConvertValueTest, DirectionsOfDBAndUIKinds) {
    // The database is GB under a Big5 interface, so DBToUI applies this kind and UIToDB has to
    // apply its reverse.
    ASSERT_EQ(Converter->DBKind(), ckGBToBig5);
    EXPECT_EQ(Converter->DBToUI(GB(Jianti)).AsString(), Big5(Fanti));
    EXPECT_EQ(Converter->UIToDB(Big5(Fanti)).AsString(), GB(Jianti));
    EXPECT_EQ(Converter->NativeToUI(GB(Jianti)).AsString(), Big5(Fanti));
    EXPECT_EQ(Converter->GBToBig5Text(GB(Jianti)), Big5(Fanti));
    EXPECT_EQ(Converter->Big5ToGBText(Big5(Fanti)), GB(Jianti));
    EXPECT_EQ(Converter->GBToBig5Text(""), "");
}

TEST_F(ConvertValueTest, UIToDBNeverRaises) {
    // An object cannot be turned into text.
    const Variant value = VarArrayOf({Big5(Fanti), Variant(static_cast<IDispatch*>(nullptr))});
    EXPECT_THROW(Converter->DBToUI(value), EVariantError);
    const Variant back = Converter->UIToDB(value);
    // The first element could have been converted but comes back in Big5: after a failure the
    // whole argument is returned, not a half-converted array. DBToUI raises for the same value.
    EXPECT_EQ(back[0].AsString(), Big5(Fanti));
    EXPECT_EQ(VarType(back[1]), varDispatch);
}

// The 7.0 edition has no UIToNative: a call does not compile there.
template <class C>
concept HasUIToNative = requires(const C& c) {
    c.UIToNative(Variant());
};
// Ties the presence of the method to the edition in both directions, so adding it to 7.0 or
// dropping it from 9.0 stops the build.
static_assert(HasUIToNative<TCodeConverter> == KrEdition90);

// A template, because the branch that if constexpr discards in an ordinary function is still
// compiled. There only the call to this function is checked, and its body, which needs UIToNative,
// is not instantiated.
template <class C> void ExpectUIToNative(const C& converter) {
    EXPECT_EQ(converter.UIToNative(Big5(Fanti)).AsString(), GB(Jianti));
    // As with UIToDB, a value that cannot be converted comes back unchanged instead of raising.
    const Variant bad = VarArrayOf({Variant(static_cast<IDispatch*>(nullptr))});
    EXPECT_EQ(VarType(converter.UIToNative(bad)[0]), varDispatch);
}

TEST_F(ConvertValueTest, UIToNativeReversesUIKind) {
    if constexpr (KrEdition90)
        ExpectUIToNative(*Converter);
    else
        GTEST_SKIP() << "not in the 7.0 edition";
}

} // namespace
