// Disabled glyph images computed on real pixels.
#include <gtest/gtest.h>

#include <functional>

#include "framework/Glyphs.h"

namespace {
// Pictures as rows of letters: T the transparent colour (olive), K black, W white, G a grey whose
// components add up to 384 (not dark), D one that adds up to 383 (dark). The disabled image:
// F button face, S button shadow, H button highlight.
TColor PixelOf(char c) {
    switch (c) {
    case 'T':
        return clOlive;
    case 'K':
        return clBlack;
    case 'W':
        return clWhite;
    case 'G':
        return RGB(128, 128, 128);
    case 'D':
        return RGB(127, 128, 128);
    case 'F':
        return ColorToRGB(clBtnFace);
    case 'S':
        return ColorToRGB(clBtnShadow);
    case 'H':
        return ColorToRGB(clBtnHighlight);
    }
    ADD_FAILURE() << "no colour for " << c;
    return clNone;
}

std::unique_ptr<TBitmap> Picture(const std::vector<std::string>& rows) {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetSize(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
    for (int y = 0; y < bitmap->Height(); ++y)
        for (int x = 0; x < bitmap->Width(); ++x)
            bitmap->SetPixel(x, y, PixelOf(rows[y][x]));
    return bitmap;
}

std::vector<std::string> Letters(const TBitmap& bitmap) {
    std::vector<std::string> rows;
    for (int y = 0; y < bitmap.Height(); ++y) {
        std::string row;
        for (int x = 0; x < bitmap.Width(); ++x) {
            char letter = '?';
            for (char c : {'F', 'S', 'H'})
                if (bitmap.Pixel(x, y) == PixelOf(c)) letter = c;
            row += letter;
        }
        rows.push_back(row);
    }
    return rows;
}

struct TGlyphCase {
    const char* Name;
    std::vector<std::string> Glyph;
    std::vector<std::string> Disabled;
};

class DisabledGlyphTest : public ::testing::TestWithParam<TGlyphCase> {};

TEST_P(DisabledGlyphTest, EmbossesTheMarkedPixels) {
    auto glyph = Picture(GetParam().Glyph);
    auto disabled = MakeDisabledGlyph(glyph.get());
    EXPECT_EQ(disabled->Width(), glyph->Width());
    EXPECT_EQ(disabled->Height(), glyph->Height());
    EXPECT_EQ(Letters(*disabled), GetParam().Disabled);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DisabledGlyphTest,
    ::testing::Values(TGlyphCase{"OnlyTransparent", {"TTT", "TTT"}, {"FFF", "FFF"}},
                      // The highlight copy lies one pixel right and down, under the shadow.
                      TGlyphCase{"DarkPixel", {"TTT", "TKT", "TTT"}, {"FFF", "FSF", "FFH"}},
                      // Bright pixels count only next to the transparent colour; edges are clamped.
                      TGlyphCase{
                          "BrightBesideTransparent", {"TWWW", "TWWW", "TWWW"}, {"FSFF", "FSHF", "FSHF"}},
                      TGlyphCase{"DarkStartsBelow384",
                                 {"WWWWW", "WGWDW", "WWWWW", "TWWWW"},
                                 {"FFFFF", "FFFSF", "SFFFH", "FSFFF"}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(DisabledGlyph, FixedTransparentColourAndMonochromeSource) {
    auto glyph = Picture({"WWW", "WKW", "WWW"});
    glyph->SetTransparentColor(clWhite);
    glyph->SetPixelFormat(pf1bit);
    auto disabled = MakeDisabledGlyph(glyph.get());
    EXPECT_EQ(glyph->PixelFormat(), pf24bit) << "the glyph is made 24 bits per pixel";
    EXPECT_EQ(Letters(*disabled), (std::vector<std::string>{"FFF", "FSF", "FFH"}));
}

TEST(DoubledGlyph, PutsTheDisabledImageRightOfTheGlyph) {
    auto glyph = Picture({"TTT", "TKT", "TTT"});
    auto strip = DoubledGlyph(glyph.get());
    ASSERT_TRUE(strip);
    ASSERT_EQ(strip->Width(), 6);
    ASSERT_EQ(strip->Height(), 3);
    auto disabled = MakeDisabledGlyph(glyph.get());
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(strip->Pixel(x, y), glyph->Pixel(x, y));
            EXPECT_EQ(strip->Pixel(x + 3, y), disabled->Pixel(x, y));
        }
    EXPECT_EQ(strip->TransparentColor(), clOlive);
}

// The strip as it was made before strips were kept: the glyph, widened, with its disabled image
// copied into the right half.
std::unique_ptr<TBitmap> StripMadeAnew(TBitmap* glyph) {
    auto disabled = MakeDisabledGlyph(glyph);
    auto strip = std::make_unique<TBitmap>();
    strip->Assign(glyph);
    strip->SetWidth(2 * glyph->Width());
    BitBlt(strip->Canvas(), glyph->Width(), 0, glyph->Width(), glyph->Height(), disabled->Canvas(), 0, 0, SRCCOPY);
    return strip;
}

void ExpectSameBitmap(TBitmap& actual, TBitmap& expected, const std::string& what) {
    ASSERT_EQ(actual.Width(), expected.Width()) << what;
    ASSERT_EQ(actual.Height(), expected.Height()) << what;
    EXPECT_EQ(actual.PixelFormat(), expected.PixelFormat()) << what;
    EXPECT_EQ(actual.Transparent(), expected.Transparent()) << what;
    EXPECT_EQ(actual.TransparentMode(), expected.TransparentMode()) << what;
    EXPECT_EQ(actual.TransparentColor(), expected.TransparentColor()) << what;
    for (int y = 0; y < actual.Height(); ++y)
        for (int x = 0; x < actual.Width(); ++x)
            ASSERT_EQ(actual.Pixel(x, y), expected.Pixel(x, y)) << what << " at " << x << "," << y;
    // The transparent colour given before the mode went back to automatic shows once it is fixed.
    actual.SetTransparentMode(tmFixed);
    expected.SetTransparentMode(tmFixed);
    EXPECT_EQ(actual.TransparentColor(), expected.TransparentColor()) << what;
}

struct TStripCase {
    const char* Name;
    std::vector<std::string> Glyph;
    std::function<void(TBitmap&)> Setup;
};

class DoubledStripTest : public ::testing::TestWithParam<TStripCase> {
protected:
    std::unique_ptr<TBitmap> Glyph() const {
        auto glyph = Picture(GetParam().Glyph);
        if (GetParam().Setup) GetParam().Setup(*glyph);
        return glyph;
    }
};

// Made first, made again, made from another bitmap of the same pixels and from a copy sharing
// them: always the strip made anew, with the glyph's own transparency settings.
TEST_P(DoubledStripTest, EqualsTheStripMadeAnew) {
    auto reference = Glyph();
    auto expected = StripMadeAnew(reference.get());
    for (int round = 0; round < 2; ++round) {
        auto glyph = Glyph();
        auto strip = DoubledGlyph(glyph.get());
        ASSERT_TRUE(strip);
        ExpectSameBitmap(*strip, *expected, "round " + std::to_string(round));
        expected = StripMadeAnew(reference.get());

        TBitmap copy;
        copy.Assign(glyph.get());
        strip = DoubledGlyph(&copy);
        ExpectSameBitmap(*strip, *expected, "a copy, round " + std::to_string(round));
        expected = StripMadeAnew(reference.get());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DoubledStripTest,
    ::testing::Values(
        TStripCase{"Plain", {"TTTT", "TKDT", "TWGT", "TTTT"}, nullptr},
        TStripCase{"TransparentAndFixedColour",
                   {"WWW", "WKW", "WWW"},
                   [](TBitmap& b) {
                       b.SetTransparent(true);
                       b.SetTransparentColor(clWhite);
                   }},
        TStripCase{"MonochromeSource", {"WWWW", "WKKW", "WWWW"}, [](TBitmap& b) { b.SetPixelFormat(pf1bit); }},
        TStripCase{"AutomaticAgainAfterAFixedColour",
                   {"TTT", "TKT", "TTT"},
                   [](TBitmap& b) {
                       b.SetTransparentColor(clRed);
                       b.SetTransparentMode(tmAuto);
                   }},
        TStripCase{"NotSquare", {"TTTTTT", "TKKWWT"}, [](TBitmap& b) { b.SetPixelFormat(pf32bit); }}),
    [](const auto& info) { return std::string(info.param.Name); });

// Pixels and transparent colour decide the strip: glyphs that share pixels but are told another
// transparent colour, and a glyph drawn on after its strip was made, each get their own.
TEST(DoubledGlyph, ChangedPixelsOrTransparentColourGiveANewStrip) {
    auto glyph = Picture({"TTT", "TKT", "TTT"});
    auto first = DoubledGlyph(glyph.get());
    TBitmap sameFixed;
    sameFixed.Assign(glyph.get());
    sameFixed.SetTransparentColor(clBlack);
    ExpectSameBitmap(*DoubledGlyph(&sameFixed), *StripMadeAnew(&sameFixed), "told black");

    glyph->SetPixel(0, 0, clBlack);
    auto drawn = DoubledGlyph(glyph.get());
    ExpectSameBitmap(*drawn, *StripMadeAnew(glyph.get()), "drawn on");
    EXPECT_NE(drawn->Pixel(3, 0), first->Pixel(3, 0)) << "the disabled image shows the new pixel";

    glyph->Canvas()->Brush()->SetColor(clOlive);
    glyph->Canvas()->FillRect(Rect(0, 0, 3, 3));
    ExpectSameBitmap(*DoubledGlyph(glyph.get()), *StripMadeAnew(glyph.get()), "filled");
}

// More distinct glyphs than are kept: the earliest are made again, still right.
TEST(DoubledGlyph, ManyDistinctGlyphs) {
    std::vector<std::unique_ptr<TBitmap>> glyphs;
    for (int i = 0; i < 700; ++i) {
        auto glyph = Picture({"TTTT", "TTTT"});
        glyph->SetPixel(i % 4, i / 4 % 2, RGB(i % 256, i / 256, 9));
        glyphs.push_back(std::move(glyph));
    }
    for (int round = 0; round < 2; ++round)
        for (size_t i = 0; i < glyphs.size(); i += round ? 7 : 1) {
            auto strip = DoubledGlyph(glyphs[i].get());
            ExpectSameBitmap(*strip, *StripMadeAnew(glyphs[i].get()), "glyph " + std::to_string(i));
        }
}

TEST(DoubledGlyph, NothingForAnEmptyGlyph) {
    TBitmap empty;
    EXPECT_FALSE(DoubledGlyph(&empty));
    EXPECT_FALSE(DoubledGlyph(nullptr));
}
} // namespace
