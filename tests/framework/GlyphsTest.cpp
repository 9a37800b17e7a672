// Disabled glyph images computed on real pixels.
#include <gtest/gtest.h>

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

TEST(DoubledGlyph, NothingForAnEmptyGlyph) {
    TBitmap empty;
    EXPECT_FALSE(DoubledGlyph(&empty));
    EXPECT_FALSE(DoubledGlyph(nullptr));
}
} // namespace
