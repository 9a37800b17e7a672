/*
 * Keeps images as plain RGB pixels in memory, reads and writes them as BMP bytes, and carries out
 * canvas drawing. The public canvas calls turn pen, brush and font into plain values and pass them
 * to virtual Do methods. A bitmap canvas answers those by writing pixels, a control canvas by
 * appending shifted steps to a list. Bitmaps may share one pixel buffer, so pixel writes go
 * through OwnPixels, which detaches it first. Fonts, brushes, pens and bitmaps announce changes
 * through Changed, but SetPixel does not, so code that draws pixel by pixel has to notify by
 * itself if listeners are to know.
 */
#include "platform/vcl/Graphics.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/rtl/SysUtils.h"
#include "platform/vcl/WidgetSet.h"

// Size has no field of its own: it reads and writes FHeight, so of Height and Size the one set
// last holds.
KR_PUBLISH(TFont, KR_PROP(TFont, Charset), KR_PROP(TFont, Color), KR_PROP(TFont, Height),
           KR_PROP(TFont, Name), KR_PROP(TFont, Size), KR_PROP(TFont, Style));
KR_PUBLISH(TBrush, KR_PROP(TBrush, Color), KR_PROP(TBrush, Style));
KR_PUBLISH(TPen, KR_PROP(TPen, Color), KR_PROP(TPen, Width), KR_PROP(TPen, Style));
KR_PUBLISH(TBitmap, KR_PROP(TBitmap, Width), KR_PROP(TBitmap, Height), KR_PROP(TBitmap, Transparent),
           KR_PROP(TBitmap, TransparentColor), KR_PROP(TBitmap, TransparentMode));

// Rectangles that merely share an edge count as not meeting, because Right and Bottom are
// exclusive.
TRect IntersectRect(const TRect& a, const TRect& b) {
    TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
            std::min(a.Bottom, b.Bottom)};
    // Without this, {0,0,10,10} and {20,0,30,10} would give Left 20 and Right 10, a rectangle of
    // negative width; the caller gets all zeros instead.
    return r.Empty() ? TRect{} : r;
}

TRect OffsetRect(const TRect& r, int dx, int dy) {
    return TRect{r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy};
}

// Negative amounts shrink. The result is not normalised: a rectangle one pixel wide shrunk by 1
// ends with Right below Left, which Empty() reports as empty.
TRect InflateRect(const TRect& r, int dx, int dy) {
    return TRect{r.Left - dx, r.Top - dy, r.Right + dx, r.Bottom + dy};
}

// Rounds by working on magnitudes: half the divisor is added before the truncating division and
// the sign is put back last. MulDiv(-11, 72, 96) has the product -792, (792 + 48) / 96 is 8, so
// the result is -8.
int MulDiv(int a, int b, int c) {
    if (c == 0) return -1;
    // The product is formed in 64 bits because two ints can overflow 32 bits before the division
    // brings the value back down.
    long long p = static_cast<long long>(a) * b;
    long long q = (std::llabs(p) + std::llabs(c) / 2) / std::llabs(c);
    return static_cast<int>((p < 0) != (c < 0) ? -q : q);
}

// ---- Colours ------------------------------------------------------------------------------

const std::vector<TIdentMapEntry>& ColorIdents() {
    // clLtGray and clDkGray carry the same values as clSilver and clGray, so two names stand for
    // one number in each pair.
    static const std::vector<TIdentMapEntry> idents = {
        {clBlack, "clBlack"},
        {clMaroon, "clMaroon"},
        {clGreen, "clGreen"},
        {clOlive, "clOlive"},
        {clNavy, "clNavy"},
        {clPurple, "clPurple"},
        {clTeal, "clTeal"},
        {clGray, "clGray"},
        {clSilver, "clSilver"},
        {clRed, "clRed"},
        {clLime, "clLime"},
        {clYellow, "clYellow"},
        {clBlue, "clBlue"},
        {clFuchsia, "clFuchsia"},
        {clAqua, "clAqua"},
        {clWhite, "clWhite"},
        {clNone, "clNone"},
        {clDefault, "clDefault"},
        {clScrollBar, "clScrollBar"},
        {clBackground, "clBackground"},
        {clActiveCaption, "clActiveCaption"},
        {clInactiveCaption, "clInactiveCaption"},
        {clMenu, "clMenu"},
        {clWindow, "clWindow"},
        {clWindowFrame, "clWindowFrame"},
        {clMenuText, "clMenuText"},
        {clWindowText, "clWindowText"},
        {clCaptionText, "clCaptionText"},
        {clActiveBorder, "clActiveBorder"},
        {clInactiveBorder, "clInactiveBorder"},
        {clAppWorkSpace, "clAppWorkSpace"},
        {clHighlight, "clHighlight"},
        {clHighlightText, "clHighlightText"},
        {clBtnFace, "clBtnFace"},
        {clBtnShadow, "clBtnShadow"},
        {clGrayText, "clGrayText"},
        {clBtnText, "clBtnText"},
        {clInactiveCaptionText, "clInactiveCaptionText"},
        {clBtnHighlight, "clBtnHighlight"},
        {cl3DDkShadow, "cl3DDkShadow"},
        {cl3DLight, "cl3DLight"},
        {clInfoText, "clInfoText"},
        {clInfoBk, "clInfoBk"},
        {clLtGray, "clLtGray"},
        {clDkGray, "clDkGray"},
    };
    return idents;
}

const std::vector<TIdentMapEntry>& CharsetIdents() {
// Builds each entry from a single token, so the text and the value cannot drift apart.
#define KR_CHARSET(name)                                                                                     \
    { name, #name }
    static const std::vector<TIdentMapEntry> idents = {
        KR_CHARSET(ANSI_CHARSET),    KR_CHARSET(DEFAULT_CHARSET),  KR_CHARSET(SYMBOL_CHARSET),
        KR_CHARSET(MAC_CHARSET),     KR_CHARSET(SHIFTJIS_CHARSET), KR_CHARSET(HANGEUL_CHARSET),
        KR_CHARSET(JOHAB_CHARSET),   KR_CHARSET(GB2312_CHARSET),   KR_CHARSET(CHINESEBIG5_CHARSET),
        KR_CHARSET(GREEK_CHARSET),   KR_CHARSET(TURKISH_CHARSET),  KR_CHARSET(VIETNAMESE_CHARSET),
        KR_CHARSET(HEBREW_CHARSET),  KR_CHARSET(ARABIC_CHARSET),   KR_CHARSET(BALTIC_CHARSET),
        KR_CHARSET(RUSSIAN_CHARSET), KR_CHARSET(THAI_CHARSET),     KR_CHARSET(EASTEUROPE_CHARSET),
        KR_CHARSET(OEM_CHARSET),
    };
#undef KR_CHARSET
    return idents;
}

TColor ColorToRGB(TColor color) {
    // The classic Windows scheme, by COLOR_ index.
    static const int system[] = {
        0xC0C0C0, 0x808000, 0x800000, 0x808080, 0xC0C0C0, 0xFFFFFF, 0x000000, 0x000000, 0x000000,
        0xFFFFFF, 0xC0C0C0, 0xC0C0C0, 0x808080, 0x800000, 0xFFFFFF, 0xC0C0C0, 0x808080, 0x808080,
        0x000000, 0xC0C0C0, 0xFFFFFF, 0x000000, 0xC0C0C0, 0x000000, 0xE1FFFF,
    };
    // System colours have the top bit set and are therefore negative as int. clNone and clDefault
    // are positive and pass through unchanged, so callers that need a real RGB value must mask or
    // test for them.
    if (color >= 0) return color;
    // The low byte is the index: clBtnFace is 0x8000000F, so entry 15, which is 0xC0C0C0. An index
    // past the table gives black.
    unsigned index = static_cast<unsigned>(color) & 0xFF;
    return TColor(index < std::size(system) ? system[index] : 0);
}

AnsiString ColorToString(TColor color) {
    AnsiString ident;
    if (IntToIdent(TypeInfo<TColor>(), color, ident)) return ident;
    // The cast to unsigned makes a negative value print as its bit pattern instead of with a minus
    // sign.
    return "$" + IntToHex(static_cast<unsigned>(color), 8);
}

// Names are tried first. Text that matches none goes to StrToInt, which also reads the "$"
// hexadecimal form that ColorToString writes for colours without a name.
TColor StringToColor(const AnsiString& text) {
    int value = 0;
    if (IdentToInt(TypeInfo<TColor>(), Trim(text), value)) return TColor(value);
    return TColor(StrToInt(text));
}

// ---- Fonts, brushes, pens -----------------------------------------------------------------

void TFont::Assign(TPersistent* source) {
    auto* f = ClassCast<TFont>(source);
    if (!f) {
        TPersistent::Assign(source);
        return;
    }
    // Equal attributes end here, so assigning an identical font, or the font to itself, does not
    // fire OnChange.
    if (SameAs(*f)) return;
    FName = f->FName;
    FHeight = f->FHeight;
    FCharset = f->FCharset;
    FColor = f->FColor;
    FStyle = f->FStyle;
    Changed();
}

bool TFont::SameAs(const TFont& o) const {
    return FName == o.FName && FHeight == o.FHeight && FCharset == o.FCharset && FColor == o.FColor &&
           FStyle == o.FStyle;
}

// Like the other attribute setters of fonts, brushes and pens, this notifies only if
// AssignIfChanged returns true. SetSize gets the same treatment by going through SetHeight.
void TFont::SetName(const AnsiString& value) {
    if (AssignIfChanged(FName, value)) Changed();
}

void TFont::SetHeight(int value) {
    if (AssignIfChanged(FHeight, value)) Changed();
}

void TFont::SetCharset(TFontCharset value) {
    if (AssignIfChanged(FCharset, value)) Changed();
}

void TFont::SetColor(TColor value) {
    if (AssignIfChanged(FColor, value)) Changed();
}

void TFont::SetStyle(TFontStyles value) {
    if (AssignIfChanged(FStyle, value)) Changed();
}

void TBrush::SetColor(TColor value) {
    if (AssignIfChanged(FColor, value)) Changed();
}

void TBrush::SetStyle(TBrushStyle value) {
    if (AssignIfChanged(FStyle, value)) Changed();
}

void TPen::SetColor(TColor value) {
    if (AssignIfChanged(FColor, value)) Changed();
}

void TPen::SetWidth(int value) {
    if (AssignIfChanged(FWidth, value)) Changed();
}

void TPen::SetStyle(TPenStyle value) {
    if (AssignIfChanged(FStyle, value)) Changed();
}

// The minus sign turns the usual negative height into a positive size: the default height -11
// gives 792 / 96 = 8.25, so 8.
int TFont::Size() const {
    return -MulDiv(FHeight, 72, 96);
}

// Rounding can lose the exact size but common ones survive: 10 gives 960 / 72 = 13.33, stored as
// -13, and Size() reads 936 / 96 = 9.75 back as 10.
void TFont::SetSize(int size) {
    SetHeight(-MulDiv(size, 96, 72));
}

// Unlike TFont::Assign, this has no equality test and notifies even when nothing differs;
// TPen::Assign does the same.
void TBrush::Assign(TPersistent* source) {
    auto* b = ClassCast<TBrush>(source);
    if (!b) {
        TPersistent::Assign(source);
        return;
    }
    FColor = b->FColor;
    FStyle = b->FStyle;
    Changed();
}

void TPen::Assign(TPersistent* source) {
    auto* p = ClassCast<TPen>(source);
    if (!p) {
        TPersistent::Assign(source);
        return;
    }
    FColor = p->FColor;
    FWidth = p->FWidth;
    FStyle = p->FStyle;
    Changed();
}

// ---- Bitmaps ------------------------------------------------------------------------------

namespace {
// One empty buffer serves all new bitmaps, so FPixels is never null and PixelData needs no check.
// The static holds a reference of its own, which keeps the count above 1 for any bitmap using it,
// so OwnPixels copies it and does not write into it.
const std::shared_ptr<std::vector<TColor>>& NoPixels() {
    static const auto none = std::make_shared<std::vector<TColor>>();
    return none;
}
} // namespace

// Constructor and destructor are defined here because the header only forward-declares
// TBitmapCanvas where FCanvas is declared, and unique_ptr needs the complete type to destroy it.
TBitmap::TBitmap() : FPixels(NoPixels()) {}
TBitmap::~TBitmap() = default;

// Copy on write: a buffer that others also hold is cloned before the caller may change it. Writing
// through FPixels directly would alter every bitmap that shares it.
std::vector<TColor>& TBitmap::OwnPixels() {
    if (FPixels.use_count() > 1) FPixels = std::make_shared<std::vector<TColor>>(*FPixels);
    return *FPixels;
}

void TBitmap::AssignImage(const TBitmap& source) {
    if (&source == this) return;
    FWidth = source.FWidth;
    FHeight = source.FHeight;
    // Only the pointer is copied, so the cost does not depend on the image size. An existing
    // canvas stays valid, since it points to the bitmap and not to the buffer.
    FPixels = source.FPixels;
    FPixelFormat = source.FPixelFormat;
    Changed();
}

void TBitmap::Assign(TPersistent* source) {
    auto* b = ClassCast<TBitmap>(source);
    if (!b) {
        // A null source empties the bitmap. The pixel format and transparency settings stay, and
        // SetSize does not notify if the bitmap was 0 x 0 already.
        if (!source) {
            SetSize(0, 0);
            return;
        }
        TPersistent::Assign(source);
        return;
    }
    if (b == this) return;
    FWidth = b->FWidth;
    FHeight = b->FHeight;
    FPixels = b->FPixels;
    FPixelFormat = b->FPixelFormat;
    FTransparent = b->FTransparent;
    FTransparentColor = b->FTransparentColor;
    FTransparentMode = b->FTransparentMode;
    Changed();
}

void TBitmap::SetWidth(int width) {
    SetSize(width, FHeight);
}
void TBitmap::SetHeight(int height) {
    SetSize(FWidth, height);
}

// Negative sizes count as zero, and an unchanged size returns without a notification. Content is
// anchored at the top left: going from 3 x 2 to 5 x 1 keeps the three pixels of the first row and
// adds two white ones.
void TBitmap::SetSize(int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == FWidth && height == FHeight) return;
    // A fresh buffer is filled even when shrinking, so bitmaps that share the old one keep their
    // pixels. The cast comes before the multiplication so that it is done in size_t.
    auto pixels = std::make_shared<std::vector<TColor>>(static_cast<size_t>(width) * height, clWhite);
    const std::vector<TColor>& kept = *FPixels;
    // Source rows are found with the old FWidth and target rows with the new width, so the fields
    // and FPixels may be replaced only after this loop.
    for (int y = 0; y < std::min(height, FHeight); ++y)
        std::copy_n(kept.begin() + static_cast<ptrdiff_t>(y) * FWidth, std::min(width, FWidth),
                    pixels->begin() + static_cast<ptrdiff_t>(y) * width);
    FPixels = std::move(pixels);
    FWidth = width;
    FHeight = height;
    Changed();
}

// The canvas is made on first use and owned by the bitmap it points back to, so a caller must not
// keep the pointer beyond the bitmap's life.
TCanvas* TBitmap::Canvas() {
    if (!FCanvas) FCanvas = std::make_unique<TBitmapCanvas>(this);
    return FCanvas.get();
}

void TBitmap::SetPixelFormat(TPixelFormat format) {
    // Going to one bit has to rewrite the pixels, hence the detour. The other formats are just
    // stored: no pixel is converted and OnChange does not fire.
    if (format == pf1bit) {
        SetMonochrome(true);
        return;
    }
    FPixelFormat = format;
}

// The reduction is one way: switching back changes the format, but the pixels stay black and
// white.
void TBitmap::SetMonochrome(bool value) {
    if (value == Monochrome()) return;
    if (value) {
        // Canvas() creates the canvas if there is none yet, which gives the default white
        // background. With SetBkColor(clRed) red pixels would turn white and white ones black.
        TColor white = ColorToRGB(Canvas()->BkColor());
        // OwnPixels is evaluated once for the loop and detaches the buffer, so bitmaps sharing it
        // keep their colours.
        for (TColor& p : OwnPixels())
            p = p == white ? clWhite : clBlack;
        FPixelFormat = pf1bit;
    } else
        FPixelFormat = pf24bit;
    Changed();
}

TColor TBitmap::TransparentColor() const {
    if (FTransparentMode == tmFixed) return FTransparentColor;
    // Read afresh on each call, so in automatic mode painting over the bottom-left pixel changes
    // the transparent colour. Rows are stored from the top, which makes FHeight - 1 the bottom
    // one.
    return Empty() ? clDefault : Pixel(0, FHeight - 1);
}

void TBitmap::SetTransparentColor(TColor color) {
    FTransparentColor = color;
    // Passing clDefault is the way back to automatic mode.
    FTransparentMode = color == clDefault ? tmAuto : tmFixed;
}

TColor TBitmap::Pixel(int x, int y) const {
    // clNone lies outside the 24-bit range of stored pixels, so callers can tell it from any real
    // colour and use it as the mark for "no pixel here".
    if (x < 0 || y < 0 || x >= FWidth || y >= FHeight) return clNone;
    return (*FPixels)[static_cast<size_t>(y) * FWidth + x];
}

void TBitmap::SetPixel(int x, int y, TColor color) {
    if (x < 0 || y < 0 || x >= FWidth || y >= FHeight) return;
    // Resolving and masking keep the buffer to 24-bit RGB. The mask turns clNone, 0x1FFFFFFF, into
    // 0xFFFFFF, so it is stored as white; code that must leave such pixels alone has to test for
    // clNone first.
    TColor rgb = TColor(ColorToRGB(color) & 0xFFFFFF);
    // Keeps the two-colour rule of a monochrome bitmap: anything but pure white becomes black,
    // whatever the canvas's background colour is.
    if (Monochrome()) rgb = rgb == clWhite ? clWhite : clBlack;
    OwnPixels()[static_cast<size_t>(y) * FWidth + x] = rgb;
}

namespace {

// Goes from the last byte to the first, so the lowest address ends up in the low bits: 36 00 in
// hexadecimal reads as 54. The range is not checked here; the caller must have compared it with
// the size.
unsigned ReadLE(const std::vector<Byte>& d, size_t at, int bytes) {
    unsigned v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | d[at + i];
    return v;
}

void WriteLE(std::vector<Byte>& d, unsigned v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        d.push_back(Byte(v >> (8 * i)));
}

[[noreturn]] void InvalidBitmap() {
    throw EInvalidGraphic("Bitmap image is not valid");
}

} // namespace

// Everything is decoded into locals and the fields are set only at the end, so a rejected file
// leaves the bitmap as it was and sends no notification.
void TBitmap::LoadFromBytes(const std::vector<Byte>& d) {
    // 54 bytes are the 14-byte file header plus the smallest accepted info header of 40. This test
    // covers all the fixed header reads below, the last of which ends at byte 50.
    if (d.size() < 54 || d[0] != 'B' || d[1] != 'M') InvalidBitmap();
    size_t offBits = ReadLE(d, 10, 4);
    size_t infoSize = ReadLE(d, 14, 4);
    if (infoSize < 40 || 14 + infoSize > d.size()) InvalidBitmap();
    int width = static_cast<int>(ReadLE(d, 18, 4));
    int height = static_cast<int>(ReadLE(d, 22, 4));
    int bits = static_cast<int>(ReadLE(d, 28, 2));
    unsigned compression = ReadLE(d, 30, 4);
    unsigned colorsUsed = ReadLE(d, 46, 4);
    // A negative height marks rows stored from the top down; the sign is noted before it is
    // dropped.
    bool topDown = height < 0;
    height = std::abs(height);
    if (compression != 0 || width <= 0 || width > 32767 || height > 32767 ||
        (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32))
        InvalidBitmap();
    std::vector<TColor> palette;
    if (bits <= 8) {
        // A count of zero stands for the full table, for example 16 entries at 4 bits.
        size_t count = colorsUsed ? colorsUsed : (1u << bits);
        if (count > (1u << bits)) InvalidBitmap();
        // The palette follows the info header at its stated size, so headers longer than 40 bytes
        // work too.
        size_t at = 14 + infoSize;
        if (at + count * 4 > d.size()) InvalidBitmap();
        // Entries take four bytes, blue first; the fourth is ignored.
        for (size_t i = 0; i < count; ++i)
            palette.push_back(RGB(d[at + i * 4 + 2], d[at + i * 4 + 1], d[at + i * 4]));
    }
    // Rows are padded to whole 32-bit words: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 is 3
    // words, so 12 bytes for 9 bytes of data.
    size_t stride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
    // The offset is compared first because the unsigned subtraction after it would wrap around if
    // offBits were larger than the size.
    if (offBits > d.size() || d.size() - offBits < stride * height) InvalidBitmap();
    std::vector<TColor> pixels(static_cast<size_t>(width) * height);
    for (int row = 0; row < height; ++row) {
        const Byte* line = &d[offBits + stride * row];
        // Maps the file row to a row counted from the top: with a height of 2, the first row of a
        // bottom-up file becomes y = 1.
        int y = topDown ? row : height - 1 - row;
        for (int x = 0; x < width; ++x) {
            TColor c;
            if (bits == 24 || bits == 32) {
                const Byte* p = line + x * (bits / 8);
                c = RGB(p[2], p[1], p[0]);
            } else {
                int per = 8 / bits;
                // Pixels are packed from the high bits down. At 4 bits there are two per byte, so
                // x = 2 takes the upper half of byte 1 with a shift of 4, and x = 3 the lower half
                // with a shift of 0.
                unsigned index = (line[x / per] >> ((per - 1 - x % per) * bits)) & ((1u << bits) - 1);
                // The palette may hold fewer entries than the bits can address, so an index has to
                // be checked against its real size.
                if (index >= palette.size()) InvalidBitmap();
                c = palette[index];
            }
            pixels[static_cast<size_t>(y) * width + x] = c;
        }
    }
    FWidth = width;
    FHeight = height;
    FPixels = std::make_shared<std::vector<TColor>>(std::move(pixels));
    // A one-bit file counts as monochrome only if its palette is black and white, in either order.
    // With other colours, say red and white, it is kept as a colour bitmap so that they survive.
    bool mono = bits == 1 && palette.size() == 2 && std::all_of(palette.begin(), palette.end(), [](TColor c) {
                    return c == clBlack || c == clWhite;
                });
    FPixelFormat = mono ? pf1bit : pf24bit;
    Changed();
}

// A 2 x 2 colour bitmap has rows of 6 bytes padded to 8, pixel data from offset 54 and a total of
// 54 + 16 = 70 bytes. A monochrome one starts its pixels at 62, after two palette entries.
std::vector<Byte> TBitmap::SaveToBytes() const {
    int bits = Monochrome() ? 1 : 24;
    size_t stride = ((static_cast<size_t>(FWidth) * bits + 31) / 32) * 4;
    size_t paletteSize = bits == 1 ? 8 : 0;
    size_t offBits = 14 + 40 + paletteSize;
    std::vector<Byte> d = {'B', 'M'};
    WriteLE(d, static_cast<unsigned>(offBits + stride * FHeight), 4);
    WriteLE(d, 0, 4);
    WriteLE(d, static_cast<unsigned>(offBits), 4);
    WriteLE(d, 40, 4);
    WriteLE(d, FWidth, 4);
    // A positive height declares bottom-up order, which is why the row loop below runs from the
    // last row to the first.
    WriteLE(d, FHeight, 4);
    WriteLE(d, 1, 2);
    WriteLE(d, bits, 2);
    WriteLE(d, 0, 4);
    WriteLE(d, static_cast<unsigned>(stride * FHeight), 4);
    WriteLE(d, 3780, 4); // 96 dpi
    WriteLE(d, 3780, 4);
    WriteLE(d, bits == 1 ? 2 : 0, 4);
    WriteLE(d, 0, 4);
    if (bits == 1) {
        // Black is entry 0 and white entry 1, so a set bit means white in the packing below.
        WriteLE(d, 0x000000, 4);
        WriteLE(d, 0xFFFFFF, 4);
    }
    for (int row = FHeight - 1; row >= 0; --row) {
        // Starting from zeros takes care of the padding and, at one bit, of the black pixels.
        std::vector<Byte> line(stride, 0);
        for (int x = 0; x < FWidth; ++x) {
            TColor c = Pixel(x, row);
            if (bits == 1) {
                // The leftmost pixel sits in the highest bit: x = 10 goes to byte 1 with the mask
                // 0x20.
                if (c == clWhite) line[x / 8] |= Byte(0x80 >> (x % 8));
            } else {
                line[x * 3] = GetBValue(c);
                line[x * 3 + 1] = GetGValue(c);
                line[x * 3 + 2] = GetRValue(c);
            }
        }
        d.insert(d.end(), line.begin(), line.end());
    }
    return d;
}

void TBitmap::LoadFromFile(const AnsiString& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in) throw EFOpenError(Format("Cannot open file \"%s\"", {fileName}));
    LoadFromBytes(std::vector<Byte>(std::istreambuf_iterator<char>(in), {}));
}

void TBitmap::SaveToFile(const AnsiString& fileName) const {
    std::ofstream out(fileName, std::ios::binary);
    std::vector<Byte> d = SaveToBytes();
    if (!out || !out.write(reinterpret_cast<const char*>(d.data()), static_cast<std::streamsize>(d.size())))
        throw EFCreateError(Format("Cannot create file \"%s\"", {fileName}));
}

// ---- Canvases -----------------------------------------------------------------------------

TCanvas::TCanvas()
    : FFont(std::make_unique<TFont>()), FBrush(std::make_unique<TBrush>()), FPen(std::make_unique<TPen>()) {}
TCanvas::~TCanvas() = default;

void TCanvas::FillRect(const TRect& rect) {
    // Only bsClear is told apart; the hatched styles reach DoFill as a plain fill in the brush
    // colour.
    if (FBrush->Style() != bsClear) DoFill(rect, FBrush->Color());
}

// Calls DoFill directly, so the frame appears even with a clear brush. Right and Bottom are
// exclusive, hence the - 1 for the far edges.
void TCanvas::FrameRect(const TRect& r) {
    if (r.Empty()) return;
    TColor c = FBrush->Color();
    DoFill(TRect{r.Left, r.Top, r.Right, r.Top + 1}, c);
    DoFill(TRect{r.Left, r.Bottom - 1, r.Right, r.Bottom}, c);
    DoFill(TRect{r.Left, r.Top, r.Left + 1, r.Bottom}, c);
    DoFill(TRect{r.Right - 1, r.Top, r.Right, r.Bottom}, c);
}

void TCanvas::Rectangle(const TRect& r) {
    FillRect(InflateRect(r, -1, -1));
    if (FPen->Style() == psClear) return;
    // LineTo leaves out its end point, but the next segment starts there, so the closed path
    // covers all four corners. For {0,0,4,3} they are (0,0), (3,0), (3,2) and (0,2). The pen
    // position ends at the top left.
    MoveTo(r.Left, r.Top);
    LineTo(r.Right - 1, r.Top);
    LineTo(r.Right - 1, r.Bottom - 1);
    LineTo(r.Left, r.Bottom - 1);
    LineTo(r.Left, r.Top);
}

void TCanvas::MoveTo(int x, int y) {
    FPenPos = Point(x, y);
}

void TCanvas::LineTo(int x, int y) {
    if (FPen->Style() != psClear) DoLine(FPenPos, Point(x, y), FPen->Color(), FPen->Width());
    // The position moves even when a clear pen draws nothing, so the following segments still
    // start in the right place.
    FPenPos = Point(x, y);
}

void TCanvas::TextOut(int x, int y, const AnsiString& text) {
    if (FBrush->Style() != bsClear) {
        TSize size = TextExtent(text);
        DoFill(Bounds(x, y, size.cx, size.cy), FBrush->Color());
    }
    // The empty rectangle means no clipping.
    DoText(x, y, TRect{}, text);
}

void TCanvas::TextRect(const TRect& rect, int x, int y, const AnsiString& text) {
    FillRect(rect);
    DoText(x, y, rect, text);
}

void TCanvas::DrawFocusRect(const TRect& rect) {
    DoFocusRect(rect);
}

void TCanvas::Draw(int x, int y, TBitmap* bitmap) {
    if (!bitmap || bitmap->Empty()) return;
    DoBitmap(Bounds(x, y, bitmap->Width(), bitmap->Height()), *bitmap, bitmap->Transparent());
}

namespace {
// The src rectangle of bitmap scaled (nearest pixel) to width x height.
std::unique_ptr<TBitmap> Scaled(const TBitmap& bitmap, const TRect& src, int width, int height) {
    auto out = std::make_unique<TBitmap>();
    out->SetSize(width, height);
    // Integer division picks the source pixel: scaling a width of 2 to 4 reads columns 0, 0, 1, 1.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out->SetPixel(
                x, y, bitmap.Pixel(src.Left + x * src.Width() / width, src.Top + y * src.Height() / height));
    // Carries over the colour the original resolves to. The corner pixel may be a different one
    // after scaling or cutting, so automatic mode on the result could choose another colour.
    out->SetTransparentColor(bitmap.TransparentColor());
    return out;
}
} // namespace

void TCanvas::StretchDraw(const TRect& rect, TBitmap* bitmap) {
    if (!bitmap || bitmap->Empty() || rect.Empty()) return;
    auto scaled = Scaled(*bitmap, Rect(0, 0, bitmap->Width(), bitmap->Height()), rect.Width(), rect.Height());
    // Transparency is taken from the original because Scaled passes on the colour but not the
    // flag.
    DoBitmap(rect, *scaled, bitmap->Transparent());
}

void TCanvas::CopyRect(const TRect& dest, TCanvas* source, const TRect& src) {
    TBitmap* pixels = source ? source->PixelTarget() : nullptr;
    if (!pixels || dest.Empty() || src.Empty()) return;
    if (dest.Width() == src.Width() && dest.Height() == src.Height()) {
        BitBlt(this, dest.Left, dest.Top, dest.Width(), dest.Height(), source, src.Left, src.Top, FCopyMode);
        return;
    }
    // Scaling first gives the raster operation one source pixel for each destination pixel.
    auto scaled = Scaled(*pixels, src, dest.Width(), dest.Height());
    BitBlt(this, dest.Left, dest.Top, dest.Width(), dest.Height(), scaled->Canvas(), 0, 0, FCopyMode);
}

void TCanvas::BrushCopy(const TRect& dest, TBitmap* bitmap, const TRect& src, TColor color) {
    if (!bitmap || dest.Empty() || src.Empty()) return;
    auto copy = Scaled(*bitmap, src, dest.Width(), dest.Height());
    // Stored pixels are plain RGB, so a system colour has to be resolved before it can match any
    // of them. The replacement happens in the scaled copy, leaving the caller's bitmap untouched.
    TColor from = ColorToRGB(color), to = ColorToRGB(FBrush->Color());
    for (int y = 0; y < copy->Height(); ++y)
        for (int x = 0; x < copy->Width(); ++x)
            if (copy->Pixel(x, y) == from) copy->SetPixel(x, y, to);
    DoBitmap(dest, *copy, false);
}

TColor TCanvas::Pixels(int x, int y) const {
    return DoGetPixel(x, y);
}
void TCanvas::SetPixels(int x, int y, TColor color) {
    DoSetPixel(x, y, color);
}

TSize TCanvas::TextExtent(const AnsiString& text) const {
    return WidgetSet()->TextExtent(*FFont, text);
}

void TBitmapCanvas::DoFill(const TRect& rect, TColor color) {
    // Clipping before the loops keeps a huge rectangle from costing more than the bitmap's own
    // area.
    TRect r = IntersectRect(rect, Rect(0, 0, FBitmap->Width(), FBitmap->Height()));
    for (int y = r.Top; y < r.Bottom; ++y)
        for (int x = r.Left; x < r.Right; ++x)
            FBitmap->SetPixel(x, y, color);
}

// Bresenham's algorithm for all directions, with dy kept negative so that one error term serves
// both axes. From (0,0) to (3,1) err starts at 2 and the pixels are (0,0), (1,0) and (2,1). The
// loop stops on reaching the end point without drawing it, so equal points draw nothing.
void TBitmapCanvas::DoLine(TPoint from, TPoint to, TColor color, int width) {
    int dx = std::abs(to.X - from.X), dy = -std::abs(to.Y - from.Y);
    int sx = from.X < to.X ? 1 : -1, sy = from.Y < to.Y ? 1 : -1;
    int err = dx + dy, x = from.X, y = from.Y;
    while (x != to.X || y != to.Y) {
        FBitmap->SetPixel(x, y, color);
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

void TBitmapCanvas::DoFocusRect(const TRect& r) {
    // Dotted, inverting, as DrawFocusRect does.
    auto invert = [&](int x, int y) {
        TColor c = FBitmap->Pixel(x, y);
        // Flipping all 24 bits is its own inverse, so drawing the same rectangle again restores
        // the pixels.
        if (c != clNone) FBitmap->SetPixel(x, y, TColor(~c & 0xFFFFFF));
    };
    for (int x = r.Left; x < r.Right; x += 2) {
        invert(x, r.Top);
        invert(x, r.Bottom - 1);
    }
    // Starts at Top + 2 and stops before the bottom row because the corners belong to the loop
    // above; inverting a pixel a second time would erase its dot.
    for (int y = r.Top + 2; y < r.Bottom - 1; y += 2) {
        invert(r.Left, y);
        invert(r.Right - 1, y);
    }
}

void TBitmapCanvas::DoBitmap(const TRect& dest, const TBitmap& bitmap, bool transparent) {
    // The transparent colour may have been set as a system colour, which would never equal a
    // stored pixel unless resolved.
    TColor skip = ColorToRGB(bitmap.TransparentColor());
    for (int y = 0; y < dest.Height(); ++y)
        for (int x = 0; x < dest.Width(); ++x) {
            TColor c = bitmap.Pixel(x, y);
            // Places where dest reaches beyond the bitmap read as clNone and are skipped; SetPixel
            // would store them as white.
            if (c == clNone || (transparent && c == skip)) continue;
            FBitmap->SetPixel(dest.Left + x, dest.Top + y, c);
        }
}

// Returns a place to fill in, so the recording methods need no test for a missing list. The
// reference is good only until the next Add, since push_back may move the elements.
TDrawOp& TControlCanvas::Add(TDrawKind kind) {
    static TDrawOp discarded; // drawing outside a paint request goes nowhere
    TDrawOp op;
    op.Kind = kind;
    if (!FList) return discarded = op;
    FList->push_back(op);
    return FList->back();
}

void TControlCanvas::DoFill(const TRect& rect, TColor color) {
    TDrawOp& op = Add(dkFill);
    op.Rect = OffsetRect(rect, FOrigin.X, FOrigin.Y);
    op.Color = color;
}

void TControlCanvas::DoLine(TPoint from, TPoint to, TColor color, int width) {
    TDrawOp& op = Add(dkLine);
    op.From = Point(from.X + FOrigin.X, from.Y + FOrigin.Y);
    op.To = Point(to.X + FOrigin.X, to.Y + FOrigin.Y);
    op.Color = color;
    op.PenWidth = width;
}

void TControlCanvas::DoText(int x, int y, const TRect& clip, const AnsiString& text) {
    TDrawOp& op = Add(dkText);
    op.From = Point(x + FOrigin.X, y + FOrigin.Y);
    // An empty clip stays all zeros and is not shifted, as an empty rectangle is the sign for no
    // clipping.
    op.Rect = clip.Empty() ? TRect{} : OffsetRect(clip, FOrigin.X, FOrigin.Y);
    op.Text = text;
    // The font is recorded by value, so changing it later does not affect steps already in the
    // list.
    op.Color = Font()->Color();
    op.FontName = Font()->Name();
    op.FontHeight = Font()->Height();
    op.FontCharset = Font()->Charset();
    op.FontStyle = Font()->Style();
}

void TControlCanvas::DoFocusRect(const TRect& rect) {
    Add(dkFocusRect).Rect = OffsetRect(rect, FOrigin.X, FOrigin.Y);
}

void TControlCanvas::DoBitmap(const TRect& dest, const TBitmap& bitmap, bool transparent) {
    TDrawOp& op = Add(dkBitmap);
    op.Rect = OffsetRect(dest, FOrigin.X, FOrigin.Y);
    auto copy = std::make_shared<TBitmap>();
    // The copy shares its pixels with the original until one of them is written to, which makes
    // the record cheap yet fixed. Assign takes a non-const pointer but does not change its source,
    // hence the cast.
    copy->Assign(const_cast<TBitmap*>(&bitmap));
    // The caller's choice overrides the flag that Assign brought along; BrushCopy, for one, passes
    // false.
    copy->SetTransparent(transparent);
    op.Bitmap = std::move(copy);
}

void TControlCanvas::DoSetPixel(int x, int y, TColor color) {
    TDrawOp& op = Add(dkPixel);
    op.From = Point(x + FOrigin.X, y + FOrigin.Y);
    op.Color = color;
}

TColor SetTextColor(HDC dc, TColor color) {
    TColor old = dc->TextColor();
    dc->SetTextColor(color);
    return old;
}

TColor SetBkColor(HDC dc, TColor color) {
    TColor old = dc->BkColor();
    dc->SetBkColor(color);
    return old;
}

bool BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, LongWord rop) {
    TBitmap* from = src ? src->PixelTarget() : nullptr;
    if (!dest || !from || width <= 0 || height <= 0) return false;
    TBitmap* to = dest->PixelTarget();
    if (!to) {
        TBitmap part;
        part.SetSize(width, height);
        for (int j = 0; j < height; ++j)
            for (int i = 0; i < width; ++i)
                part.SetPixel(i, j, from->Pixel(srcX + i, srcY + j));
        dest->CopyRect(Bounds(x, y, width, height), part.Canvas(), Rect(0, 0, width, height));
        return true;
    }
    // These eight bits are a truth table, indexed by pattern * 4 + source * 2 + destination. For
    // SRCCOPY it is 0xCC, with bits 2, 3, 6 and 7 set: exactly the cases where the source bit is
    // 1.
    unsigned table = (rop >> 16) & 0xFF;
    unsigned fromBk = ColorToRGB(src->BkColor()) & 0xFFFFFF;
    unsigned text = ColorToRGB(dest->TextColor()) & 0xFFFFFF, bk = ColorToRGB(dest->BkColor()) & 0xFFFFFF;
    unsigned pattern = dest->Brush()->Style() == bsClear ? 0 : ColorToRGB(dest->Brush()->Color()) & 0xFFFFFF;
    bool toMono = to->Monochrome();
    // A monochrome target needs a pattern of all ones or all zeros; otherwise the result could be
    // a colour that is neither black nor white.
    if (toMono) pattern = pattern == 0xFFFFFF ? 0xFFFFFF : 0;
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i) {
            TColor sc = from->Pixel(srcX + i, srcY + j);
            TColor dc = to->Pixel(x + i, y + j);
            // Pixels that fall outside either bitmap are left as they are.
            if (sc == clNone || dc == clNone) continue;
            unsigned s = static_cast<unsigned>(sc), d = static_cast<unsigned>(dc);
            // One-bit sources take their colours from the destination canvas: white becomes its
            // background colour, black its text colour.
            if (from->Monochrome() && !toMono) s = s == 0xFFFFFF ? bk : text;
            // The opposite direction uses the source canvas: its background colour becomes white
            // and everything else black.
            if (!from->Monochrome() && toMono) s = s == fromBk ? 0xFFFFFF : 0;
            unsigned result = 0;
            // Adds up the table's set cases, working on all 24 bits at once. With 0xE2, a bit with
            // pattern 1, source 1 and destination 0 is case 6, which is set and gives 1; with
            // source 0 it is case 4, which is clear and gives 0.
            for (unsigned index = 0; index < 8; ++index) {
                if (!(table & (1u << index))) continue;
                unsigned p = index & 4 ? pattern : ~pattern;
                unsigned q = index & 2 ? s : ~s;
                unsigned r = index & 1 ? d : ~d;
                result |= p & q & r;
            }
            // The inversions above also set bits beyond the 24 colour bits, so they are cut off
            // here.
            to->SetPixel(x + i, y + j, TColor(result & 0xFFFFFF));
        }
    // SetPixel sends no notification, so listeners hear once about the whole copy.
    to->Changed();
    return true;
}
