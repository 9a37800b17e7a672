#pragma once
// The model's graphics in Qt: fonts, colours, bitmaps and display lists.
#include <QColor>
#include <QFont>
#include <QImage>

#include "platform/vcl/Graphics.h"

class QPainter;

// ---- Fonts: a face name this machine lacks (宋体, SimSun, Tahoma) is substituted by the face
// fontconfig picks for it in the language of the font's character set, so Chinese texts get an
// installed CJK face; sizes are in pixels at 96 dpi.

// GB2312_CHARSET: "zh-cn", CHINESEBIG5_CHARSET: "zh-tw", any other that of the ANSI code page
// (936 and 950 as above); nullptr when the code page has none of these.
const char* CharsetLanguage(TFontCharset charset);
// The installed family fontconfig matches to name (ANSI bytes) for the character set's language.
QString MatchFontFamily(const AnsiString& name, TFontCharset charset);
// Height < 0: the character height in pixels (the em size); > 0: the cell height
// (ascent + descent); 0: Qt's default size.
QFont ToQFont(const AnsiString& name, int height, TFontCharset charset, TFontStyles style);
QFont ToQFont(const TFont& font);
// The width and line height Qt gives the text (its bytes read by the font's character set).
TSize QtTextExtent(const TFont& font, const AnsiString& text);

// ---- Painting: the model's display lists replayed with a QPainter.

// System colours resolved as ColorToRGB does.
QColor ToQColor(TColor color);
// A transparent bitmap leaves its transparent colour out (alpha 0).
QImage ToQImage(const TBitmap& bitmap);
// Draws the list in order in the painter's coordinates, as GDI would: lines leave out their
// end point, texts are placed by the top of their cell.
void PaintDisplayList(QPainter& painter, const TDisplayList& list);
