/*
 * Checks how a face name, height, charset and style set become a QFont, and how text in the
 * charset's bytes is measured with it. Expected widths rest on Chinese characters being as wide as
 * the character height, while line heights are taken from Qt's own metrics, so they do not depend
 * on which face is installed.
 */
#include "platform/qt/QtGraphics.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QRawFont>
#include <gtest/gtest.h>

#include "platform/vcl/WidgetSet.h"

namespace {

struct TFaceCase {
    AnsiString Name;
    TFontCharset Charset;
};

// The faces the forms ask for; none of them is installed here.
const TFaceCase Faces[] = {
    {"宋体", GB2312_CHARSET},   {"SimSun", GB2312_CHARSET},         {"SimSun", CHINESEBIG5_CHARSET},
    {"Tahoma", GB2312_CHARSET}, {"MS Sans Serif", DEFAULT_CHARSET},
};

const QString FourCharacters = QString::fromUtf16(u"方案名称");

TEST(QtFonts, FacesMapToAnInstalledFaceWithTheChineseGlyphs) {
    for (const TFaceCase& c : Faces) {
        SCOPED_TRACE(c.Name);
        QFont font = ToQFont(c.Name, -13, c.Charset, {});
        QString family = QFontInfo(font).family();
        // The family Qt really resolved must be the one MatchFontFamily chose; a difference would
        // mean that Qt substituted another.
        EXPECT_EQ(family, MatchFontFamily(c.Name, c.Charset));
        QRawFont raw = QRawFont::fromFont(font, QFontDatabase::SimplifiedChinese);
        ASSERT_TRUE(raw.isValid());
        EXPECT_EQ(raw.familyName(), family); // the face itself draws them: no fallback, no boxes
        for (QChar ch : FourCharacters)
            EXPECT_TRUE(raw.supportsCharacter(ch));
        // Four characters of 13 pixels each.
        EXPECT_EQ(QFontMetrics(font).horizontalAdvance(FourCharacters), 52);
    }
}

TEST(QtFonts, LanguagesFollowTheCharset) {
    EXPECT_STREQ(CharsetLanguage(GB2312_CHARSET), "zh-cn");
    EXPECT_STREQ(CharsetLanguage(CHINESEBIG5_CHARSET), "zh-tw");
    EXPECT_STREQ(CharsetLanguage(DEFAULT_CHARSET), "zh-cn"); // the ANSI code page 936
}

TEST(QtFonts, HeightsAreCharacterOrCellHeights) {
    EXPECT_EQ(ToQFont("宋体", -13, GB2312_CHARSET, {}).pixelSize(), 13);
    // A positive height is that of the whole cell, so it is compared with the line height; one
    // pixel is allowed for rounding.
    for (int cell : {13, 17, 24}) {
        QFontMetrics metrics(ToQFont("宋体", cell, GB2312_CHARSET, {}));
        EXPECT_NEAR(metrics.height(), cell, 1) << cell;
    }
}

TEST(QtFonts, StylesCarryOver) {
    QFont font = ToQFont("SimSun", -12, GB2312_CHARSET, {fsBold, fsItalic, fsUnderline, fsStrikeOut});
    EXPECT_TRUE(font.bold());
    EXPECT_TRUE(font.italic());
    EXPECT_TRUE(font.underline());
    EXPECT_TRUE(font.strikeOut());
    QFont plain = ToQFont("SimSun", -12, GB2312_CHARSET, {});
    EXPECT_FALSE(plain.bold() || plain.italic() || plain.underline() || plain.strikeOut());
}

TEST(QtFonts, TextIsMeasuredByQtAfterDecodingByCharset) {
    TFont font;
    font.SetName("宋体");
    font.SetHeight(-13);
    font.SetCharset(GB2312_CHARSET);
    int lineHeight = QFontMetrics(ToQFont(font)).height();
    EXPECT_EQ(QtTextExtent(font, "方案名称"), (TSize{52, lineHeight}));
    EXPECT_EQ(WidgetSet()->TextExtent(font, "方案名称"), (TSize{52, lineHeight})); // the installed set
    // Empty text has no width but still a full line's height.
    EXPECT_EQ(QtTextExtent(font, ""), (TSize{0, lineHeight}));
    font.SetCharset(CHINESEBIG5_CHARSET);
    // Four bytes decode to two characters, 2 * 13 = 26; counting bytes would give 52.
    EXPECT_EQ(QtTextExtent(font, "\xA4\xE8\xAE\xD7").cx, 26); // two Big5 characters
    EXPECT_EQ(QtTextExtent(font, "AB").cx, QFontMetrics(ToQFont(font)).horizontalAdvance("AB"));
}

} // namespace
