/*
 * Checks the mapping to Qt fonts and then the painting of display lists. The paint tests build
 * TDrawOp values with small helpers, run them through PaintDisplayList on a white image by way of
 * Painted, and look at single pixels. Edge pixels are picked just inside and just outside each
 * shape, so a shift by one pixel fails.
 */
#include "platform/qt/QtGraphics.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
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
        EXPECT_EQ(family, MatchFontFamily(c.Name, c.Charset));
        // The raw font is a single physical face for the Chinese script, so its name and glyphs
        // tell whether the chosen family can draw the text alone.
        QRawFont raw = QRawFont::fromFont(font, QFontDatabase::SimplifiedChinese);
        ASSERT_TRUE(raw.isValid());
        EXPECT_EQ(raw.familyName(), family); // the face itself draws them: no fallback, no boxes
        for (QChar ch : FourCharacters)
            EXPECT_TRUE(raw.supportsCharacter(ch));
        // At height -13 each Chinese character is 13 pixels wide, so four take 52.
        EXPECT_EQ(QFontMetrics(font).horizontalAdvance(FourCharacters), 52);
    }
}

TEST(QtFonts, LanguagesFollowTheCharset) {
    EXPECT_STREQ(CharsetLanguage(GB2312_CHARSET), "zh-cn");
    EXPECT_STREQ(CharsetLanguage(CHINESEBIG5_CHARSET), "zh-tw");
    EXPECT_STREQ(CharsetLanguage(DEFAULT_CHARSET), "zh-cn"); // the ANSI code page 936
}

TEST(QtFonts, HeightsAreCharacterOrCellHeights) {
    // A negative height gives the character size in pixels directly, without the cell's extra
    // space.
    EXPECT_EQ(ToQFont("宋体", -13, GB2312_CHARSET, {}).pixelSize(), 13);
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
    // Taken from the same font, so the expected height holds for whichever face was matched.
    int lineHeight = QFontMetrics(ToQFont(font)).height();
    EXPECT_EQ(QtTextExtent(font, "方案名称"), (TSize{52, lineHeight}));
    EXPECT_EQ(WidgetSet()->TextExtent(font, "方案名称"), (TSize{52, lineHeight})); // the installed set
    EXPECT_EQ(QtTextExtent(font, ""), (TSize{0, lineHeight}));
    // Changing the charset changes both the font and how the bytes are decoded.
    font.SetCharset(CHINESEBIG5_CHARSET);
    EXPECT_EQ(QtTextExtent(font, "\xA4\xE8\xAE\xD7").cx, 26); // two Big5 characters
    EXPECT_EQ(QtTextExtent(font, "AB").cx, QFontMetrics(ToQFont(font)).horizontalAdvance("AB"));
}

} // namespace

// ---- Painting ------------------------------------------------------------------------------

namespace {

// The braces clear the whole operation first, so fields that a kind does not set keep their empty
// values.
TDrawOp Op(TDrawKind kind, TColor color = clBlack) {
    TDrawOp op{};
    op.Kind = kind;
    op.Color = color;
    return op;
}
TDrawOp Fill(TRect r, TColor c) {
    TDrawOp op = Op(dkFill, c);
    op.Rect = r;
    return op;
}
TDrawOp Line(TPoint from, TPoint to) {
    TDrawOp op = Op(dkLine);
    op.From = from;
    op.To = to;
    return op;
}
TDrawOp Text(int x, int y, const AnsiString& text, TRect clip = {}) {
    // Without a clip argument the rectangle stays empty, which has to mean no clipping: the first
    // text test expects both characters to appear.
    TDrawOp op = Op(dkText);
    op.From = Point(x, y);
    op.Rect = clip;
    op.Text = text;
    op.FontName = "宋体";
    op.FontHeight = -13;
    op.FontCharset = GB2312_CHARSET;
    return op;
}

// The list painted on a white image.
QImage Painted(const TDisplayList& list, int width = 40, int height = 30) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    PaintDisplayList(painter, list);
    // The painter has to finish before the image is handed back, or it would still be active on
    // it.
    painter.end();
    return image;
}

bool White(const QImage& image, int x, int y) {
    // Only pure white counts, so even the faint edge of a smoothed glyph is ink.
    return image.pixel(x, y) == qRgb(255, 255, 255);
}

// Columns holding a pixel that is not white.
std::pair<int, int> InkColumns(const QImage& image) {
    // A blank image leaves the start values, {width, -1}, where first is greater than last.
    int first = image.width(), last = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (!White(image, x, y)) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    return {first, last};
}

TEST(QtPaint, ColoursResolveSystemColours) {
    EXPECT_EQ(ToQColor(clRed), QColor(255, 0, 0));
    // clBtnFace stands for a system colour and holds no red, green and blue of its own; ColorToRGB
    // looks them up, and ToQColor must agree.
    TColor face = ColorToRGB(clBtnFace);
    EXPECT_EQ(ToQColor(clBtnFace), QColor(GetRValue(face), GetGValue(face), GetBValue(face)));
}

TEST(QtPaint, FillsCoverTheirRectangleOnly) {
    // Right and bottom are exclusive: Rect(2, 3, 10, 8) covers columns 2 to 9 and rows 3 to 7. So
    // (9, 7) is red, while (10, 7) and (9, 8) stay white.
    QImage image = Painted({Fill(Rect(2, 3, 10, 8), clRed), Fill(Rect(20, 20, 22, 22), clBtnFace)});
    EXPECT_EQ(image.pixel(2, 3), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(9, 7), qRgb(255, 0, 0));
    EXPECT_TRUE(White(image, 10, 7));
    EXPECT_TRUE(White(image, 9, 8));
    EXPECT_TRUE(White(image, 1, 3));
    EXPECT_EQ(QColor(image.pixel(21, 21)), ToQColor(clBtnFace));
}

TEST(QtPaint, LinesLeaveTheirEndPointOut) {
    // One line runs right, one up and one diagonally, since the end point must be left out in each
    // direction. The upward one from y = 10 to y = 4 ends at y = 5.
    struct TLineCase {
        TPoint From, To;
        TPoint LastDrawn, NotDrawn;
    } cases[] = {
        {{0, 0}, {5, 0}, {4, 0}, {5, 0}},
        {{3, 10}, {3, 4}, {3, 5}, {3, 4}},
        {{10, 10}, {15, 15}, {14, 14}, {15, 15}},
    };
    for (const TLineCase& c : cases) {
        QImage image = Painted({Line(c.From, c.To)});
        EXPECT_FALSE(White(image, c.From.X, c.From.Y)) << c.To.X << "," << c.To.Y;
        EXPECT_FALSE(White(image, c.LastDrawn.X, c.LastDrawn.Y)) << c.To.X << "," << c.To.Y;
        EXPECT_TRUE(White(image, c.NotDrawn.X, c.NotDrawn.Y)) << c.To.X << "," << c.To.Y;
    }
    // The shortest line that still shows: one step long, one pixel drawn.
    QImage one = Painted({Line({7, 7}, {8, 7})});
    EXPECT_FALSE(White(one, 7, 7));
    EXPECT_TRUE(White(one, 8, 7));
}

TEST(QtPaint, TextsAreDrawnFromTheTopOfTheirCellAndClipped) {
    // From is the top left of the text cell, not the baseline, so the five rows above y = 5 stay
    // white. Two characters of 13 pixels span columns 5 to 31, and ink beyond 18 can only come
    // from the second.
    QImage image = Painted({Text(5, 5, "方案")});
    auto [first, last] = InkColumns(image);
    EXPECT_GE(first, 5);
    EXPECT_LE(last, 5 + 26);
    EXPECT_GT(last, 5 + 13); // the second character is there too
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < 5; ++y)
            EXPECT_TRUE(White(image, x, y)) << x << "," << y;

    // The clip ends at 18 = 5 + 13, just where the second character would begin.
    QImage clipped = Painted({Text(5, 5, "方案", Rect(0, 0, 18, 30))});
    EXPECT_LT(InkColumns(clipped).second, 18);
}

TEST(QtPaint, BitmapsKeepTheirPixelsAndLeaveTheTransparentColourOut) {
    auto bitmap = std::make_shared<TBitmap>();
    bitmap->SetSize(2, 2);
    bitmap->SetPixel(0, 0, clRed);
    bitmap->SetPixel(1, 0, clLime);
    bitmap->SetPixel(0, 1, clBlue);
    bitmap->SetPixel(1, 1, clFuchsia);
    TDrawOp op = Op(dkBitmap);
    // As large as the bitmap, so nothing is scaled and pixel (x, y) lands at (4 + x, 4 + y).
    op.Rect = Rect(4, 4, 6, 6);
    op.Bitmap = bitmap;
    QImage image = Painted({op});
    EXPECT_EQ(image.pixel(4, 4), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(5, 4), qRgb(0, 255, 0));
    EXPECT_EQ(image.pixel(4, 5), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(5, 5), qRgb(255, 0, 255));

    // The same pixels, now with fuchsia as the transparent colour: the white ground must show
    // through at (5, 5) while the red pixel is still drawn.
    auto transparent = std::make_shared<TBitmap>();
    transparent->Assign(bitmap.get());
    transparent->SetTransparent(true);
    transparent->SetTransparentColor(clFuchsia);
    op.Bitmap = transparent;
    QImage masked = Painted({op});
    EXPECT_EQ(masked.pixel(4, 4), qRgb(255, 0, 0));
    EXPECT_TRUE(White(masked, 5, 5));
}

TEST(QtPaint, AFocusRectangleDrawnTwiceIsGone) {
    // Drawing the rectangle a second time must restore what was beneath, which is how focus marks
    // are removed without repainting. The silver ground makes both the changed dots and the
    // restored pixels measurable.
    TDrawOp focus = Op(dkFocusRect);
    focus.Rect = Rect(2, 2, 20, 12);
    QImage once = Painted({Fill(Rect(0, 0, 40, 30), clSilver), focus});
    QImage twice = Painted({Fill(Rect(0, 0, 40, 30), clSilver), focus, focus});
    EXPECT_NE(once, twice);
    EXPECT_EQ(twice, Painted({Fill(Rect(0, 0, 40, 30), clSilver)}));
    EXPECT_NE(QColor(once.pixel(2, 2)), QColor(192, 192, 192)); // dotted: every other pixel
    EXPECT_EQ(QColor(once.pixel(3, 2)), QColor(192, 192, 192));
    EXPECT_EQ(QColor(once.pixel(5, 5)), QColor(192, 192, 192)); // inside
}

TEST(QtPaint, PixelsAreSetOneByOne) {
    TDrawOp pixel = Op(dkPixel, clBlue);
    // A pixel operation uses From alone; the neighbours to the right and below must stay white.
    pixel.From = Point(3, 4);
    QImage image = Painted({pixel});
    EXPECT_EQ(image.pixel(3, 4), qRgb(0, 0, 255));
    EXPECT_TRUE(White(image, 4, 4));
    EXPECT_TRUE(White(image, 3, 5));
}

} // namespace
