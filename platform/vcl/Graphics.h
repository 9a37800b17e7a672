#pragma once
// Colours, fonts, brushes, pens, bitmaps with real 24-bit pixels, and canvases: a bitmap's
// canvas changes pixels; a control's canvas records a display list the widget set replays.
#include <memory>
#include <span>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/vcl/TypInfo.h"

KR_EXCEPTION(EInvalidGraphic, Exception)

struct TPoint {
    int X = 0;
    int Y = 0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
};
struct TSize {
    int cx = 0;
    int cy = 0;
    friend bool operator==(const TSize&, const TSize&) = default;
};
struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool Empty() const { return Right <= Left || Bottom <= Top; }
    bool Contains(TPoint p) const { return p.X >= Left && p.X < Right && p.Y >= Top && p.Y < Bottom; }
    friend bool operator==(const TRect&, const TRect&) = default;
};
inline TPoint Point(int x, int y) {
    return TPoint{x, y};
}
inline TRect Rect(int left, int top, int right, int bottom) {
    return TRect{left, top, right, bottom};
}
inline TRect Bounds(int left, int top, int width, int height) {
    return TRect{left, top, left + width, top + height};
}
TRect IntersectRect(const TRect& a, const TRect& b); // an empty rectangle when they do not meet
TRect OffsetRect(const TRect& r, int dx, int dy);
TRect InflateRect(const TRect& r, int dx, int dy);
// a * b / c rounded half away from zero, as Windows' MulDiv (c == 0 gives -1).
int MulDiv(int a, int b, int c);

// 0x00BBGGRR, or a system colour 0x800000nn (nn the Windows COLOR_ index).
enum TColor : int {
    clBlack = 0x000000,
    clMaroon = 0x000080,
    clGreen = 0x008000,
    clOlive = 0x008080,
    clNavy = 0x800000,
    clPurple = 0x800080,
    clTeal = 0x808000,
    clGray = 0x808080,
    clSilver = 0xC0C0C0,
    clRed = 0x0000FF,
    clLime = 0x00FF00,
    clYellow = 0x00FFFF,
    clBlue = 0xFF0000,
    clFuchsia = 0xFF00FF,
    clAqua = 0xFFFF00,
    clLtGray = 0xC0C0C0,
    clDkGray = 0x808080,
    clWhite = 0xFFFFFF,
    clNone = 0x1FFFFFFF,
    clDefault = 0x20000000,
    clScrollBar = int(0x80000000),
    clBackground = int(0x80000001),
    clActiveCaption = int(0x80000002),
    clInactiveCaption = int(0x80000003),
    clMenu = int(0x80000004),
    clWindow = int(0x80000005),
    clWindowFrame = int(0x80000006),
    clMenuText = int(0x80000007),
    clWindowText = int(0x80000008),
    clCaptionText = int(0x80000009),
    clActiveBorder = int(0x8000000A),
    clInactiveBorder = int(0x8000000B),
    clAppWorkSpace = int(0x8000000C),
    clHighlight = int(0x8000000D),
    clHighlightText = int(0x8000000E),
    clBtnFace = int(0x8000000F),
    clBtnShadow = int(0x80000010),
    clGrayText = int(0x80000011),
    clBtnText = int(0x80000012),
    clInactiveCaptionText = int(0x80000013),
    clBtnHighlight = int(0x80000014),
    cl3DDkShadow = int(0x80000015),
    cl3DLight = int(0x80000016),
    clInfoText = int(0x80000017),
    clInfoBk = int(0x80000018),
};
const std::vector<TIdentMapEntry>& ColorIdents();
KR_INT_INFO(TColor, ColorIdents())
// System colours as the classic Windows scheme gives them; other colours unchanged.
TColor ColorToRGB(TColor color);
AnsiString ColorToString(TColor color);       // "clBtnFace" or "$00C0C0C0"
TColor StringToColor(const AnsiString& text); // raises EConvertError
inline Byte GetRValue(TColor c) {
    return Byte(c & 0xFF);
}
inline Byte GetGValue(TColor c) {
    return Byte((c >> 8) & 0xFF);
}
inline Byte GetBValue(TColor c) {
    return Byte((c >> 16) & 0xFF);
}
inline TColor RGB(Byte r, Byte g, Byte b) {
    return TColor(r | (g << 8) | (b << 16));
}

enum TFontCharset : Byte {
    ANSI_CHARSET = 0,
    DEFAULT_CHARSET = 1,
    SYMBOL_CHARSET = 2,
    MAC_CHARSET = 77,
    SHIFTJIS_CHARSET = 128,
    HANGEUL_CHARSET = 129,
    JOHAB_CHARSET = 130,
    GB2312_CHARSET = 134,
    CHINESEBIG5_CHARSET = 136,
    GREEK_CHARSET = 161,
    TURKISH_CHARSET = 162,
    VIETNAMESE_CHARSET = 163,
    HEBREW_CHARSET = 177,
    ARABIC_CHARSET = 178,
    BALTIC_CHARSET = 186,
    RUSSIAN_CHARSET = 204,
    THAI_CHARSET = 222,
    EASTEUROPE_CHARSET = 238,
    OEM_CHARSET = 255,
};
// Descriptions name character sets as Delphi writes them (GB2312_CHARSET) or by number.
const std::vector<TIdentMapEntry>& CharsetIdents();
KR_INT_INFO(TFontCharset, CharsetIdents())

KR_ENUM(TFontStyle, fsBold, fsItalic, fsUnderline, fsStrikeOut)
using TFontStyles = SetOf<TFontStyle>;
KR_SET_INFO(TFontStyles)
KR_ENUM(TBrushStyle, bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross,
        bsDiagCross)
KR_ENUM(TPenStyle, psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame)
KR_ENUM(TPixelFormat, pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit)
KR_ENUM(TTransparentMode, tmAuto, tmFixed)

// Base of fonts, brushes and pens: OnChange after every change.
class TGraphicsObject : public TPersistent {
    KR_CLASS(TGraphicsObject, TPersistent)
public:
    const TNotifyEvent& OnChange() const { return FOnChange; }
    void SetOnChange(const TNotifyEvent& event) { FOnChange = event; }

protected:
    void Changed() { FOnChange(this); }

private:
    TNotifyEvent FOnChange;
};

// Sizes are at 96 pixels per inch: Size = -Height * 72 / 96 rounded.
class TFont : public TGraphicsObject {
    KR_CLASS(TFont, TGraphicsObject)
public:
    TFont() = default;
    void Assign(TPersistent* source) override;

    const AnsiString& Name() const { return FName; }
    void SetName(const AnsiString& name);
    int Height() const { return FHeight; }
    void SetHeight(int height);
    int Size() const;
    void SetSize(int size);
    TFontCharset Charset() const { return FCharset; }
    void SetCharset(TFontCharset charset);
    TColor Color() const { return FColor; }
    void SetColor(TColor color);
    TFontStyles Style() const { return FStyle; }
    void SetStyle(TFontStyles style);
    bool SameAs(const TFont& other) const;

private:
    AnsiString FName = "MS Sans Serif";
    int FHeight = -11;
    TFontCharset FCharset = DEFAULT_CHARSET;
    TColor FColor = clWindowText;
    TFontStyles FStyle;
};

class TBrush : public TGraphicsObject {
    KR_CLASS(TBrush, TGraphicsObject)
public:
    void Assign(TPersistent* source) override;
    TColor Color() const { return FColor; }
    void SetColor(TColor color);
    TBrushStyle Style() const { return FStyle; }
    void SetStyle(TBrushStyle style);

private:
    TColor FColor = clWhite;
    TBrushStyle FStyle = bsSolid;
};

class TPen : public TGraphicsObject {
    KR_CLASS(TPen, TGraphicsObject)
public:
    void Assign(TPersistent* source) override;
    TColor Color() const { return FColor; }
    void SetColor(TColor color);
    int Width() const { return FWidth; }
    void SetWidth(int width);
    TPenStyle Style() const { return FStyle; }
    void SetStyle(TPenStyle style);

private:
    TColor FColor = clBlack;
    int FWidth = 1;
    TPenStyle FStyle = psSolid;
};

class TCanvas;
class TBitmapCanvas;
using HDC = TCanvas*;

// Pixels are RGB colours (TColor without system colours). A monochrome bitmap holds only
// black and white. Copies made by Assign share their pixels until one of them changes.
class TBitmap : public TPersistent {
    KR_CLASS(TBitmap, TPersistent)
public:
    TBitmap();
    ~TBitmap() override;
    void Assign(TPersistent* source) override;

    int Width() const { return FWidth; }
    void SetWidth(int width);
    int Height() const { return FHeight; }
    void SetHeight(int height);
    void SetSize(int width, int height); // new pixels are white; kept pixels stay
    bool Empty() const { return FWidth == 0 || FHeight == 0; }
    TCanvas* Canvas();

    TPixelFormat PixelFormat() const { return FPixelFormat; }
    // pf1bit makes the bitmap monochrome; other formats hold colour pixels.
    void SetPixelFormat(TPixelFormat format);
    bool Monochrome() const { return FPixelFormat == pf1bit; }
    // As GDI turns colour into monochrome: a pixel of the canvas's background colour
    // (SetBkColor, white unless changed) becomes white, every other pixel black.
    void SetMonochrome(bool value);

    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool value) { FTransparent = value; }
    // tmAuto: the bottom-left pixel (clDefault for an empty bitmap); setting one makes it fixed.
    TColor TransparentColor() const;
    void SetTransparentColor(TColor color);
    TTransparentMode TransparentMode() const { return FTransparentMode; }
    void SetTransparentMode(TTransparentMode mode) { FTransparentMode = mode; }

    TColor Pixel(int x, int y) const; // clNone outside the bitmap
    void SetPixel(int x, int y, TColor color);
    // Every pixel, row by row from the top.
    std::span<const TColor> PixelData() const { return *FPixels; }
    // Bitmaps that share their pixels have the same id; pixels stay as they are while shared.
    const void* PixelsId() const { return FPixels.get(); }
    // Takes source's size, pixels (shared) and pixel format, keeping this bitmap's transparency.
    void AssignImage(const TBitmap& source);

    // Windows BMP files: BI_RGB with 1, 4, 8, 24 or 32 bits per pixel, bottom-up or top-down.
    // Raise EInvalidGraphic "Bitmap image is not valid" for anything else or a short file.
    void LoadFromBytes(const std::vector<Byte>& data);
    std::vector<Byte> SaveToBytes() const; // 24 bits, or 1 bit when monochrome
    void LoadFromFile(const AnsiString& fileName);
    void SaveToFile(const AnsiString& fileName) const;

    const TNotifyEvent& OnChange() const { return FOnChange; }
    void SetOnChange(const TNotifyEvent& event) { FOnChange = event; }
    void Changed() { FOnChange(this); }

private:
    int FWidth = 0;
    int FHeight = 0;
    std::vector<TColor>& OwnPixels(); // unshared, for writing
    std::shared_ptr<std::vector<TColor>> FPixels;
    TPixelFormat FPixelFormat = pf24bit;
    bool FTransparent = false;
    TColor FTransparentColor = clDefault;
    TTransparentMode FTransparentMode = tmAuto;
    std::unique_ptr<TBitmapCanvas> FCanvas;
    TNotifyEvent FOnChange;
};

// ---- Display lists ------------------------------------------------------------------------

enum TDrawKind { dkFill, dkFrame, dkLine, dkText, dkFocusRect, dkBitmap, dkPixel };

// One drawing step in the control's client coordinates. Colours are as given (system
// colours unresolved); texts carry the font they were drawn with.
struct TDrawOp {
    TDrawKind Kind = dkFill;
    TRect Rect;      // fill, frame, focus rectangle, text clip (empty: none), bitmap place
    TPoint From, To; // line ends; text and pixel position in From
    TColor Color = clBlack;
    int PenWidth = 1;
    AnsiString Text;
    AnsiString FontName;
    int FontHeight = 0;
    TFontCharset FontCharset = DEFAULT_CHARSET;
    TFontStyles FontStyle;
    std::shared_ptr<const TBitmap> Bitmap; // a copy of what was drawn
};
using TDisplayList = std::vector<TDrawOp>;

// ---- Canvases -----------------------------------------------------------------------------

constexpr LongWord SRCCOPY = 0x00CC0020, SRCPAINT = 0x00EE0086, SRCAND = 0x008800C6, SRCINVERT = 0x00660046,
                   SRCERASE = 0x00440328, NOTSRCCOPY = 0x00330008, NOTSRCERASE = 0x001100A6,
                   MERGECOPY = 0x00C000CA, MERGEPAINT = 0x00BB0226, PATCOPY = 0x00F00021,
                   PATPAINT = 0x00FB0A09, PATINVERT = 0x005A0049, DSTINVERT = 0x00550009,
                   BLACKNESS = 0x00000042, WHITENESS = 0x00FF0062;
// D ^ (S & (P ^ D)): the brush where the source is white (1), the destination where it is
// black (0). From a monochrome source, black pixels become the destination's text colour and
// white ones its background colour first, so with SetTextColor(white) and SetBkColor(black)
// the brush lands where the monochrome source is black.
constexpr LongWord ROP_DSPDxax = 0x00E20746;

class TCanvas : public TPersistent {
    KR_CLASS(TCanvas, TPersistent)
public:
    TCanvas();
    ~TCanvas() override;

    HDC Handle() { return this; }
    TFont* Font() const { return FFont.get(); }
    void SetFont(TFont* font) { FFont->Assign(font); }
    TBrush* Brush() const { return FBrush.get(); }
    void SetBrush(TBrush* brush) { FBrush->Assign(brush); }
    TPen* Pen() const { return FPen.get(); }
    void SetPen(TPen* pen) { FPen->Assign(pen); }
    TPoint PenPos() const { return FPenPos; }
    LongWord CopyMode() const { return FCopyMode; }
    void SetCopyMode(LongWord rop) { FCopyMode = rop; }
    TColor TextColor() const { return FTextColor; }
    void SetTextColor(TColor color) { FTextColor = color; }
    TColor BkColor() const { return FBkColor; }
    void SetBkColor(TColor color) { FBkColor = color; }

    void FillRect(const TRect& rect);  // with the brush (nothing for bsClear)
    void FrameRect(const TRect& rect); // one pixel wide, brush colour
    void Rectangle(const TRect& rect); // pen outline, brush inside
    void MoveTo(int x, int y);
    void LineTo(int x, int y); // pen colour; the end point is not drawn, as on Windows
    void TextOut(int x, int y, const AnsiString& text);
    void TextRect(const TRect& rect, int x, int y, const AnsiString& text);
    void DrawFocusRect(const TRect& rect);
    // Draws the bitmap at (x, y); a transparent bitmap leaves its transparent colour out.
    void Draw(int x, int y, TBitmap* bitmap);
    void StretchDraw(const TRect& rect, TBitmap* bitmap);
    // Copies source's rectangle (scaled to dest) with CopyMode.
    void CopyRect(const TRect& dest, TCanvas* source, const TRect& src);
    // Copies src of bitmap to dest, drawing pixels of colour in the brush colour instead.
    void BrushCopy(const TRect& dest, TBitmap* bitmap, const TRect& src, TColor color);

    TColor Pixels(int x, int y) const;
    void SetPixels(int x, int y, TColor color);

    int TextWidth(const AnsiString& text) const { return TextExtent(text).cx; }
    int TextHeight(const AnsiString& text) const { return TextExtent(text).cy; }
    TSize TextExtent(const AnsiString& text) const; // measured by the widget set

    // The pixels behind the canvas (nullptr for a control's canvas).
    virtual TBitmap* PixelTarget() { return nullptr; }

protected:
    virtual void DoFill(const TRect& rect, TColor color) = 0;
    virtual void DoLine(TPoint from, TPoint to, TColor color, int width) = 0;
    virtual void DoText(int x, int y, const TRect& clip, const AnsiString& text) = 0;
    virtual void DoFocusRect(const TRect& rect) = 0;
    // bitmap's pixels placed at dest (already scaled to its size), transparency applied.
    virtual void DoBitmap(const TRect& dest, const TBitmap& bitmap, bool transparent) = 0;
    virtual TColor DoGetPixel(int x, int y) const = 0;
    virtual void DoSetPixel(int x, int y, TColor color) = 0;

private:
    std::unique_ptr<TFont> FFont;
    std::unique_ptr<TBrush> FBrush;
    std::unique_ptr<TPen> FPen;
    TPoint FPenPos;
    LongWord FCopyMode = SRCCOPY;
    TColor FTextColor = clBlack;
    TColor FBkColor = clWhite;
};

class TBitmapCanvas : public TCanvas {
    KR_CLASS(TBitmapCanvas, TCanvas)
public:
    explicit TBitmapCanvas(TBitmap* bitmap) : FBitmap(bitmap) {}
    TBitmap* PixelTarget() override { return FBitmap; }

protected:
    void DoFill(const TRect& rect, TColor color) override;
    void DoLine(TPoint from, TPoint to, TColor color, int width) override;
    void DoText(int x, int y, const TRect& clip, const AnsiString& text) override {} // no glyph rasteriser
    void DoFocusRect(const TRect& rect) override;
    void DoBitmap(const TRect& dest, const TBitmap& bitmap, bool transparent) override;
    TColor DoGetPixel(int x, int y) const override { return FBitmap->Pixel(x, y); }
    void DoSetPixel(int x, int y, TColor color) override { FBitmap->SetPixel(x, y, color); }

private:
    TBitmap* FBitmap;
};

// Records into a display list; Origin moves what is drawn (a graphic control paints in its
// own coordinates into its parent's list).
class TControlCanvas : public TCanvas {
    KR_CLASS(TControlCanvas, TCanvas)
public:
    void SetTarget(TDisplayList* list, TPoint origin) {
        FList = list;
        FOrigin = origin;
    }
    TDisplayList* Target() const { return FList; }

protected:
    void DoFill(const TRect& rect, TColor color) override;
    void DoLine(TPoint from, TPoint to, TColor color, int width) override;
    void DoText(int x, int y, const TRect& clip, const AnsiString& text) override;
    void DoFocusRect(const TRect& rect) override;
    void DoBitmap(const TRect& dest, const TBitmap& bitmap, bool transparent) override;
    TColor DoGetPixel(int x, int y) const override { return clNone; }
    void DoSetPixel(int x, int y, TColor color) override;

private:
    TDrawOp& Add(TDrawKind kind);
    TDisplayList* FList = nullptr;
    TPoint FOrigin;
};

// A control's canvas, made when first asked for or painted: most controls of a form never are.
class TLazyControlCanvas {
public:
    TControlCanvas* Get() const {
        if (!FCanvas) FCanvas = std::make_unique<TControlCanvas>();
        return FCanvas.get();
    }

private:
    mutable std::unique_ptr<TControlCanvas> FCanvas;
};

// Windows-style calls on a canvas handle.
TColor SetTextColor(HDC dc, TColor color); // returns the previous colour
TColor SetBkColor(HDC dc, TColor color);
// A ternary raster operation from src (a bitmap canvas) onto dest. On a bitmap canvas every
// pixel gets the operation's result of brush (P), source (S) and destination (D); a control
// canvas records the source pixels (SRCCOPY). False when src has no pixels.
bool BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, LongWord rop);
