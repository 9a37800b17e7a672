#pragma once
// Replays the model's display lists with a QPainter.
#include <QColor>
#include <QImage>

#include "platform/vcl/Graphics.h"

class QPainter;

// System colours resolved as ColorToRGB does.
QColor ToQColor(TColor color);
// A transparent bitmap leaves its transparent colour out (alpha 0).
QImage ToQImage(const TBitmap& bitmap);
// Draws the list in order in the painter's coordinates, as GDI would: lines leave out their
// end point, texts are placed by the top of their cell.
void PaintDisplayList(QPainter& painter, const TDisplayList& list);
