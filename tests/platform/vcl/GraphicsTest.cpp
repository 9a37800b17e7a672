/*
 * Checks fonts, colours, bitmaps and canvases by drawing very small pictures and reading single
 * pixels back. Many tests start from Filled, which sizes a bitmap and paints it one colour, then
 * change a few pixels and compare with values worked out by hand. Bitmap files come either from
 * the bitmap's own saving code or from PalettedBmp, which assembles them byte by byte so that
 * formats and damage can be chosen freely. Colours are held as BGR, so 0x0000FF is red. The last
 * test uses a canvas that records operations in a list.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/rtl/SysUtils.h"
#include "tests/platform/vcl/VclTest.h"

namespace {

// Size is the negated height times 72/96, rounded to the nearest point: -13 gives 9.75 and so 10,
// -11 gives 8.25 and so 8.
TEST(Graphics, FontSizeFollowsHeightAt96Dpi) {
    const std::pair<int, int> cases[] = {{-13, 10}, {-12, 9}, {-11, 8}, {-16, 12}, {-15, 11}, {-21, 16}};
    for (auto [height, size] : cases) {
        TFont font;
        font.SetHeight(height);
        EXPECT_EQ(font.Size(), size) << height;
        // Going through the height and back must not drift: 10 points are 13.33 pixels, kept as
        // 13, which reads as 10 again.
        font.SetSize(size);
        EXPECT_EQ(font.Size(), size);
    }
    TFont font;
    font.SetSize(9);
    EXPECT_EQ(font.Height(), -12);
}

TEST(Graphics, FontAssignCopiesAndAnnouncesOnce) {
    TFont a, b;
    int changes = 0;
    struct TCounter {
        int* Count;
        void Changed(TObject*) { ++*Count; }
    } counter{&changes};
    b.SetOnChange(TNotifyEvent::Bind<&TCounter::Changed>(&counter));
    a.SetName("宋体");
    a.SetHeight(-13);
    a.SetCharset(GB2312_CHARSET);
    a.SetStyle({fsBold});
    // Several properties change in this one call, yet listeners must hear of it once, not once per
    // property.
    b.Assign(&a);
    EXPECT_TRUE(b.SameAs(a));
    EXPECT_EQ(changes, 1);
    // The fonts are equal by now, so this assignment must stay silent.
    b.Assign(&a);
    EXPECT_EQ(changes, 1);
}

TEST(Graphics, SystemColoursHaveFixedRgbValues) {
    // Expected values are in BGR order: 0xE1FFFF is red FF, green FF, blue E1. A plain colour such
    // as 0x123456 comes back unchanged.
    const std::pair<TColor, int> cases[] = {
        {clBtnFace, 0xC0C0C0},    {clBtnHighlight, 0xFFFFFF},   {clBtnShadow, 0x808080}, {clWindow, 0xFFFFFF},
        {clWindowText, 0x000000}, {clHighlight, 0x800000},      {clGrayText, 0x808080},  {clInfoBk, 0xE1FFFF},
        {clRed, 0x0000FF},        {TColor(0x123456), 0x123456},
    };
    for (auto [color, rgb] : cases)
        EXPECT_EQ(ColorToRGB(color), rgb) << ColorToString(color);
    // A system colour is an index with the top bit set, here index 15, which sets it apart from a
    // plain RGB value.
    EXPECT_EQ(int(clBtnFace), int(0x8000000F));
}

// The size is set first because the fill has to cover the new area. The brush keeps the given
// colour afterwards, so a test that paints with another colour must set it again. The returned
// pointer is the caller's own bitmap.
TBitmap* Filled(TBitmap& b, int w, int h, TColor color) {
    b.SetSize(w, h);
    b.Canvas()->Brush()->SetColor(color);
    b.Canvas()->FillRect(Rect(0, 0, w, h));
    return &b;
}

TEST(Graphics, BitmapsKeepRealPixelsThroughBmpFiles) {
    TBitmap b;
    Filled(b, 5, 3, clBtnFace); // system colours are stored as RGB
    b.Canvas()->SetPixels(1, 2, clRed);
    b.Canvas()->SetPixels(4, 0, TColor(0x123456));
    EXPECT_EQ(b.Pixel(0, 0), TColor(0xC0C0C0));
    // The process id in the name keeps test runs going on at the same time from overwriting each
    // other's file.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("glyph-" + std::to_string(getpid()) + ".bmp");
    b.SaveToFile(file.string());
    TBitmap c;
    c.LoadFromFile(file.string());
    std::filesystem::remove(file);
    ASSERT_EQ(c.Width(), 5);
    ASSERT_EQ(c.Height(), 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(c.Pixel(x, y), b.Pixel(x, y)) << x << "," << y;
    // Column 5 is one past the last of a 5 pixel wide bitmap; reading there yields clNone.
    EXPECT_EQ(c.Pixel(5, 0), clNone);

    // The background colour is still white, and neither grey nor red matches it, so both turn
    // black in the conversion.
    b.SetMonochrome(true);
    std::vector<Byte> mono = b.SaveToBytes();
    TBitmap d;
    d.LoadFromBytes(mono);
    EXPECT_TRUE(d.Monochrome());
    EXPECT_EQ(d.Pixel(1, 2), clBlack);
    EXPECT_EQ(d.Pixel(0, 0), clBlack); // not the background colour (white)
}

// Builds a one-row BMP file: a 14 byte file header, a 40 byte info header, 4 bytes per palette
// entry, then the pixel bytes as given. The caller must pad the row to a multiple of 4 bytes, so
// three 8-bit pixels need a fourth byte. With two colours the pixels start at 14 + 40 + 8 = 62 and
// the file has 66 bytes.
std::vector<Byte> PalettedBmp(int bits, int width, const std::vector<int>& palette,
                              const std::vector<Byte>& rows) {
    std::vector<Byte> d = {'B', 'M'};
    // Appends the low n bytes of v, lowest first, so le(62, 4) writes 3E 00 00 00.
    auto le = [&](unsigned v, int n) {
        for (int i = 0; i < n; ++i)
            d.push_back(Byte(v >> (8 * i)));
    };
    unsigned off = 14 + 40 + 4 * static_cast<unsigned>(palette.size());
    le(off + static_cast<unsigned>(rows.size()), 4);
    le(0, 4);
    le(off, 4);
    le(40, 4);
    le(width, 4);
    le(static_cast<unsigned>(-1), 4); // one row, top-down
    le(1, 2);
    le(bits, 2);
    le(0, 4);
    le(static_cast<unsigned>(rows.size()), 4);
    le(0, 4);
    le(0, 4);
    // The number of palette entries in use, which lets a loader tell that a pixel index lies
    // beyond the palette.
    le(static_cast<unsigned>(palette.size()), 4);
    le(0, 4);
    for (int rgb : palette)
        le(static_cast<unsigned>(rgb), 4); // stored as B, G, R, 0
    d.insert(d.end(), rows.begin(), rows.end());
    return d;
}

// A copy shares its pixels until either side changes them; the other side keeps what it had.
TEST(Graphics, CopiedBitmapsKeepTheirOwnPixels) {
    struct TChange {
        const char* Name;
        std::function<void(TBitmap&)> Apply;
    };
    TBitmap blue;
    Filled(blue, 3, 2, clBlue);
    // Same 3 by 2 size as the bitmaps under test, so loading it changes the colours but not the
    // dimensions.
    const std::vector<Byte> blueFile = blue.SaveToBytes();
    const TChange changes[] = {
        {"SetPixel", [](TBitmap& b) { b.SetPixel(1, 1, clLime); }},
        {"FillRect", [](TBitmap& b) { b.Canvas()->FillRect(Rect(0, 0, 1, 1)); }},
        {"BitBltBrush", [&blue](TBitmap& b) { BitBlt(b.Canvas(), 0, 0, 3, 2, blue.Canvas(), 0, 0, PATCOPY); }},
        {"BitBltFrom", [&blue](TBitmap& b) { BitBlt(b.Canvas(), 0, 0, 2, 2, blue.Canvas(), 0, 0, SRCCOPY); }},
        {"SetSize", [](TBitmap& b) { b.SetSize(2, 1); }},
        {"SetMonochrome", [](TBitmap& b) { b.SetPixelFormat(pf1bit); }},
        {"LoadFromBytes", [&blueFile](TBitmap& b) { b.LoadFromBytes(blueFile); }},
    };
    // Copies the values into a vector of their own, so a later write to shared pixels cannot alter
    // the snapshot as well.
    auto pixels = [](const TBitmap& b) { return std::vector<TColor>(b.PixelData().begin(), b.PixelData().end()); };
    for (const TChange& change : changes)
        for (bool changeCopy : {true, false}) {
            // A fresh pair for each change and each direction, because sharing ends with the first
            // write.
            TBitmap original;
            Filled(original, 3, 2, clRed);
            original.SetPixel(2, 0, clYellow);
            TBitmap copy;
            copy.Assign(&original);
            EXPECT_EQ(copy.PixelsId(), original.PixelsId()) << "a copy shares the pixels";
            TBitmap& changed = changeCopy ? copy : original;
            const TBitmap& kept = changeCopy ? original : copy;
            // A third holder of the same pixels, so the change is applied while more than two
            // bitmaps share them.
            TBitmap before;
            before.Assign(const_cast<TBitmap*>(&kept));
            const std::vector<TColor> keptPixels = pixels(kept);
            // Green differs from the red and yellow already there, so the changes that paint with
            // the brush have a visible effect.
            changed.Canvas()->Brush()->SetColor(clGreen);
            change.Apply(changed);
            EXPECT_EQ(pixels(kept), keptPixels) << change.Name << (changeCopy ? " on the copy" : " on the original");
            EXPECT_EQ(kept.Width(), 3) << change.Name;
            EXPECT_EQ(kept.Height(), 2) << change.Name;
            EXPECT_EQ(kept.PixelFormat(), pf24bit) << change.Name;
            // Without this, a change that did nothing would pass the checks above.
            EXPECT_NE(pixels(changed), keptPixels) << change.Name << ": the change took";
        }
}

TEST(Graphics, AssignImageTakesPixelsAndKeepsTransparency) {
    TBitmap source, target;
    Filled(source, 4, 2, clRed);
    source.SetPixel(0, 1, clBlue);
    // Red and blue both differ from the white background colour, so the whole source becomes
    // black.
    source.SetPixelFormat(pf1bit);
    // The opposite of the target's setting, so transparency copied over by mistake would show up
    // below.
    source.SetTransparent(false);
    Filled(target, 1, 1, clWhite);
    target.SetTransparent(true);
    target.SetTransparentColor(clLime);
    int changes = 0;
    target.SetOnChange(TNotifyEvent([](void* count, TObject*) { ++*static_cast<int*>(count); }, &changes));
    target.AssignImage(source);
    EXPECT_EQ(changes, 1);
    // Equal ids mean the pixels are shared rather than copied; the write at the end has to
    // separate them.
    EXPECT_EQ(target.PixelsId(), source.PixelsId());
    EXPECT_EQ(target.Width(), 4);
    EXPECT_EQ(target.Height(), 2);
    EXPECT_EQ(target.PixelFormat(), pf1bit);
    EXPECT_EQ(target.Pixel(0, 1), clBlack);
    EXPECT_EQ(target.Pixel(3, 1), clBlack);
    EXPECT_TRUE(target.Transparent());
    EXPECT_EQ(target.TransparentMode(), tmFixed);
    EXPECT_EQ(target.TransparentColor(), clLime);
    target.SetPixel(0, 0, clWhite);
    EXPECT_EQ(source.Pixel(0, 0), clBlack) << "drawing on the target leaves the source";
}

TEST(Graphics, PalettedBitmapsLoad) {
    TBitmap b;
    // The row holds the palette indices 2, 0, 1 and one padding byte.
    b.LoadFromBytes(PalettedBmp(8, 3, {0xFF0000, 0x00FF00, 0x0000FF}, {2, 0, 1, 0}));
    EXPECT_EQ(b.Pixel(0, 0), clBlue); // palette RGB 0x0000FF is blue: TColor keeps BGR
    EXPECT_EQ(b.Pixel(1, 0), clRed);
    EXPECT_EQ(b.Pixel(2, 0), clLime);
    // Two pixels per byte, high half first: 0x10 gives index 1 then 0, and the next 0x10 gives
    // index 1 for the third pixel.
    b.LoadFromBytes(PalettedBmp(4, 3, {0x000000, 0xFFFFFF}, {0x10, 0x10, 0, 0}));
    EXPECT_EQ(b.Pixel(0, 0), clWhite);
    EXPECT_EQ(b.Pixel(1, 0), clBlack);
    EXPECT_EQ(b.Pixel(2, 0), clWhite);
    // Eight pixels per byte, highest bit first: 0xA0 is 10100000, so the row starts white, black,
    // white.
    b.LoadFromBytes(PalettedBmp(1, 3, {0x000000, 0xFFFFFF}, {0xA0, 0, 0, 0}));
    EXPECT_TRUE(b.Monochrome());
    EXPECT_EQ(b.Pixel(0, 0), clWhite);
    EXPECT_EQ(b.Pixel(1, 0), clBlack);
}

TEST(Graphics, BrokenBitmapFilesAreRefused) {
    // A valid file; several cases below damage one byte of a copy, so that byte alone can be the
    // reason for the refusal.
    std::vector<Byte> good = PalettedBmp(8, 3, {0, 0xFFFFFF}, {1, 0, 1, 0});
    struct TBroken {
        const char* What;
        std::vector<Byte> Data;
    };
    std::vector<TBroken> cases = {
        {"empty", {}},
        {"not BM",
         [&] {
             auto d = good;
             d[0] = 'X';
             return d;
         }()},
        {"truncated pixels", std::vector<Byte>(good.begin(), good.end() - 2)},
        {"compressed",
         [&] {
             auto d = good;
             // Offset 30 is the compression field: 14 bytes of file header plus 16 into the info
             // header.
             d[30] = 1;
             return d;
         }()},
        {"16 bits",
         [&] {
             auto d = good;
             // Offset 28 holds the bits per pixel.
             d[28] = 16;
             return d;
         }()},
        {"zero width",
         [&] {
             auto d = good;
             // The width starts at offset 18, lowest byte first; it is 3, so clearing this byte
             // makes it 0.
             d[18] = 0;
             return d;
         }()},
        {"index beyond palette", PalettedBmp(8, 3, {0, 0xFFFFFF}, {1, 5, 1, 0})},
        {"header too short", std::vector<Byte>(good.begin(), good.begin() + 30)},
    };
    for (const TBroken& c : cases) {
        SCOPED_TRACE(c.What);
        TBitmap b;
        EXPECT_THROW(b.LoadFromBytes(c.Data), EInvalidGraphic);
    }
    TBitmap b;
    // A missing file raises a different exception from one whose content is bad.
    EXPECT_THROW(b.LoadFromFile("no-such.bmp"), EFOpenError);
}

TEST(Graphics, TransparentColourDefaultsToTheBottomLeftPixel) {
    TBitmap b;
    // An empty bitmap has no corner pixel to take the colour from.
    EXPECT_EQ(b.TransparentColor(), clDefault);
    Filled(b, 4, 4, clOlive);
    // The top left corner must not count; in a bitmap 4 high the deciding pixel is (0, 3).
    b.SetPixel(0, 0, clRed);
    EXPECT_EQ(b.TransparentColor(), clOlive);
    b.SetPixel(0, 3, clTeal);
    EXPECT_EQ(b.TransparentColor(), clTeal);
    b.SetTransparentColor(clRed);
    EXPECT_EQ(b.TransparentMode(), tmFixed);
    EXPECT_EQ(b.TransparentColor(), clRed);

    TBitmap glyph, target;
    // With one row the bottom left pixel is (0, 0), so olive is transparent and the white target
    // shows through there.
    Filled(glyph, 2, 1, clOlive);
    glyph.SetPixel(1, 0, clNavy);
    glyph.SetTransparent(true);
    Filled(target, 2, 1, clWhite);
    target.Canvas()->Draw(0, 0, &glyph);
    EXPECT_EQ(target.Pixel(0, 0), clWhite);
    EXPECT_EQ(target.Pixel(1, 0), clNavy);
}

// The monochrome mask of a disabled glyph: black where the image is.
void MakeMask(TBitmap& mask) {
    Filled(mask, 3, 3, clWhite);
    mask.SetPixel(1, 1, clBlack);
    mask.SetPixel(2, 1, clBlack);
    // Converted last, while the background colour is white, so white pixels stay white and the two
    // marks stay black.
    mask.SetMonochrome(true);
}

TEST(Graphics, RasterOperationPaintsTheBrushThroughAMask) {
    TBitmap mask, face;
    MakeMask(mask);
    Filled(face, 4, 4, clBtnFace);
    TCanvas* c = face.Canvas();
    c->Brush()->SetColor(clBtnHighlight);
    // As for a disabled glyph: black mask pixels become the text colour (white) and so take
    // the brush; white ones the background colour (black) and keep the destination.
    SetTextColor(c->Handle(), clWhite);
    SetBkColor(c->Handle(), clBlack);
    // The operation computes D xor (S and (P xor D)): a source of all ones yields the brush, a
    // source of all zeros keeps the destination.
    ASSERT_TRUE(BitBlt(c->Handle(), 1, 1, 3, 3, mask.Canvas()->Handle(), 0, 0, ROP_DSPDxax));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // The mask is placed at (1, 1), so its black pixels (1, 1) and (2, 1) land on (2, 2)
            // and (3, 2).
            bool marked = (x == 2 && y == 2) || (x == 3 && y == 2);
            EXPECT_EQ(face.Pixel(x, y), marked ? clWhite : TColor(0xC0C0C0)) << x << "," << y;
        }

    // With the default colours (text black, background white) the brush lands where the mask is white.
    TBitmap plain;
    Filled(plain, 3, 3, clBtnFace);
    plain.Canvas()->Brush()->SetColor(clBtnShadow);
    BitBlt(plain.Canvas(), 0, 0, 3, 3, mask.Canvas(), 0, 0, 0x00E20746);
    EXPECT_EQ(plain.Pixel(1, 1), TColor(0xC0C0C0));
    EXPECT_EQ(plain.Pixel(0, 0), TColor(0x808080));
}

TEST(Graphics, CommonRasterOperations) {
    struct TRopCase {
        const char* Name;
        LongWord Rop;
        int Expected; // destination 0x00F0F0, source 0x0F0F00, brush 0x3C3C3C
    };
    // Destination and source share no set bits, so AND gives 0 while OR and XOR both give
    // 0x0FFFF0.
    const TRopCase cases[] = {
        {"SRCCOPY", SRCCOPY, 0x0F0F00},       {"SRCAND", SRCAND, 0x000000},
        {"SRCPAINT", SRCPAINT, 0x0FFFF0},     {"SRCINVERT", SRCINVERT, 0x0FFFF0},
        {"NOTSRCCOPY", NOTSRCCOPY, 0xF0F0FF}, {"PATCOPY", PATCOPY, 0x3C3C3C},
        {"DSTINVERT", DSTINVERT, 0xFF0F0F},   {"BLACKNESS", BLACKNESS, 0x000000},
        {"WHITENESS", WHITENESS, 0xFFFFFF},
    };
    for (const TRopCase& r : cases) {
        TBitmap dest, src;
        Filled(dest, 1, 1, TColor(0x00F0F0));
        Filled(src, 1, 1, TColor(0x0F0F00));
        dest.Canvas()->Brush()->SetColor(TColor(0x3C3C3C));
        BitBlt(dest.Canvas(), 0, 0, 1, 1, src.Canvas(), 0, 0, r.Rop);
        EXPECT_EQ(dest.Pixel(0, 0), TColor(r.Expected)) << r.Name;
    }
}

TEST(Graphics, MonochromeConversionWhitensTheBackgroundColour) {
    TBitmap b;
    Filled(b, 2, 1, clOlive);
    b.SetPixel(1, 0, clBlack);
    // Must come before the conversion, which compares each pixel with the background colour: olive
    // becomes white although it is not white itself.
    b.Canvas()->SetBkColor(clOlive);
    b.SetMonochrome(true);
    EXPECT_EQ(b.Pixel(0, 0), clWhite);
    EXPECT_EQ(b.Pixel(1, 0), clBlack);
    EXPECT_EQ(b.PixelFormat(), pf1bit);
}

TEST(Graphics, ControlCanvasesRecordWhatIsDrawn) {
    TDisplayList list;
    TControlCanvas canvas;
    // The point is added to all coordinates drawn, so the fill at (0, 0, 5, 5) is recorded as (10,
    // 20, 15, 25).
    canvas.SetTarget(&list, Point(10, 20));
    canvas.Font()->SetName("宋体");
    canvas.Font()->SetHeight(-12);
    canvas.Brush()->SetColor(clBtnFace);
    canvas.FillRect(Rect(0, 0, 5, 5));
    canvas.Brush()->SetStyle(bsClear);
    canvas.TextOut(1, 2, "字");
    canvas.DrawFocusRect(Rect(0, 0, 3, 3));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].Kind, dkFill);
    EXPECT_EQ(list[0].Rect, Rect(10, 20, 15, 25));
    // The list keeps the system colour itself, not its RGB value.
    EXPECT_EQ(list[0].Color, clBtnFace);
    EXPECT_EQ(list[1].Kind, dkText);
    EXPECT_EQ(list[1].From, Point(11, 22));
    EXPECT_EQ(list[1].Text, "字");
    EXPECT_EQ(list[1].FontName, "宋体");
    EXPECT_EQ(list[1].FontHeight, -12);
    EXPECT_EQ(list[2].Kind, dkFocusRect);
    // At height 12 the Chinese character is 12 wide and the Latin letter half of that.
    EXPECT_EQ(canvas.TextExtent("字a"), (TSize{12 + 6, 12}));
}

} // namespace
