/*
 * Turns captions into the text that is shown, and draws single text lines and images cut from a
 * strip on a canvas the caller supplies; nothing is kept between calls.
 */
#include "controls/Painting.h"

AnsiString CaptionText(const AnsiString& caption) {
    AnsiString text;
    for (size_t i = 0; i < caption.size(); ++i) {
        // The character after the mark is copied unread, so "a&&b" gives "a&b" and a "&" at the
        // very end stays.
        if (caption[i] == '&' && i + 1 < caption.size()) ++i;
        text += caption[i];
    }
    return text;
}

void DrawTextLine(TCanvas* canvas, const TRect& rect, const AnsiString& text, bool centred) {
    TSize size = canvas->TextExtent(text);
    int x = centred ? rect.Left + (rect.Width() - size.cx) / 2 : rect.Left;
    int y = rect.Top + (rect.Height() - size.cy) / 2;
    canvas->Brush()->SetStyle(bsClear);
    canvas->TextRect(rect, x, y, text);
}

void DrawStripImage(TCanvas* canvas, int x, int y, TBitmap* strip, int index, int imageWidth) {
    if (!strip || strip->Empty() || imageWidth <= 0) return;
    TBitmap image;
    image.SetSize(imageWidth, strip->Height());
    // Index 2 at a width of 16 copies strip columns 32 to 47.
    for (int j = 0; j < strip->Height(); ++j)
        for (int i = 0; i < imageWidth; ++i)
            image.SetPixel(i, j, strip->Pixel(index * imageWidth + i, j));
    image.SetTransparentColor(strip->TransparentColor());
    image.SetTransparent(true);
    canvas->Draw(x, y, &image);
}
