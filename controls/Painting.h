#pragma once
// Small drawing steps the controls of this folder share.
#include "platform/vcl/Graphics.h"

// A caption as it is drawn: "&&" becomes "&", a single "&" (the accelerator mark) disappears.
AnsiString CaptionText(const AnsiString& caption);
// One line of text, vertically centred in rect (and horizontally when centred), clipped to it,
// over what is there already.
void DrawTextLine(TCanvas* canvas, const TRect& rect, const AnsiString& text, bool centred);
// Image index of a strip of images imageWidth wide, drawn at (x, y) leaving out the strip's
// transparent colour.
void DrawStripImage(TCanvas* canvas, int x, int y, TBitmap* strip, int index, int imageWidth);
