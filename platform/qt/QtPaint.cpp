/*
 * Replays the model's display lists on a QPainter and converts its colours and bitmaps on the way.
 * PaintDisplayList walks the list once, so later operations cover earlier ones, and hands lines,
 * texts and focus rectangles to their helpers. Text and focus drawing save and restore the
 * painter, while a line leaves its pen behind; the other operations do not depend on that pen.
 */
#include "platform/qt/QtPaint.h"

#include <QFontMetrics>
#include <QPainter>

#include "platform/qt/QtFonts.h"
#include "platform/qt/QtText.h"

namespace {

// The model's Right and Bottom lie one past the last pixel, while QRect's corners are inclusive;
// passing the size avoids the difference.
QRect ToQRect(const TRect& r) {
    return QRect(r.Left, r.Top, r.Width(), r.Height());
}

void DrawLine(QPainter& painter, const TDrawOp& op) {
    int dx = op.To.X - op.From.X, dy = op.To.Y - op.From.Y;
    // Counts pixel steps along the longer axis, so the shortened end stays near the true line:
    // (0,0) to (4,2) has 4 steps and ends at (3, 1). Zero steps would divide by zero below, and
    // there is nothing to draw.
    int steps = std::max(std::abs(dx), std::abs(dy));
    if (steps == 0) return;
    // GDI leaves the end point out: stop one step before it.
    QPoint end(op.From.X + dx * (steps - 1) / steps, op.From.Y + dy * (steps - 1) / steps);
    // A width of 0 or less is drawn as 1.
    painter.setPen(QPen(ToQColor(op.Color), std::max(op.PenWidth, 1), Qt::SolidLine, Qt::SquareCap));
    painter.drawLine(QPoint(op.From.X, op.From.Y), end);
}

void DrawText(QPainter& painter, const TDrawOp& op) {
    QFont font = ToQFont(op.FontName, op.FontHeight, op.FontCharset, op.FontStyle);
    painter.save();
    // Narrows the clip in force rather than replacing it, and only when the operation brings a
    // rectangle. The restore below gives the old clip back to the next operation.
    if (!op.Rect.Empty()) painter.setClipRect(ToQRect(op.Rect), Qt::IntersectClip);
    painter.setFont(font);
    painter.setPen(ToQColor(op.Color));
    // drawText expects the baseline: a cell top at 10 with an ascent of 12 gives y = 22.
    painter.drawText(QPoint(op.From.X, op.From.Y + QFontMetrics(font).ascent()),
                     ToQString(op.Text, op.FontCharset));
    painter.restore();
}

void DrawFocusRect(QPainter& painter, const TRect& r) {
    if (r.Empty()) return;
    // Every other pixel of the outline inverted, as DrawFocusRect does: drawn twice, it is gone.
    painter.save();
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    auto dot = [&](int x, int y) {
        if ((x + y) % 2 == 0) painter.fillRect(QRect(x, y, 1, 1), Qt::white);
    };
    // Top and bottom rows include the corners; the columns run strictly between them, so no pixel
    // is flipped back by a second XOR.
    for (int x = r.Left; x < r.Right; ++x) {
        dot(x, r.Top);
        if (r.Bottom - 1 > r.Top) dot(x, r.Bottom - 1);
    }
    for (int y = r.Top + 1; y < r.Bottom - 1; ++y) {
        dot(r.Left, y);
        if (r.Right - 1 > r.Left) dot(r.Right - 1, y);
    }
    painter.restore();
}

} // namespace

QColor ToQColor(TColor color) {
    // System colours must become plain RGB first, as the channel macros just pick bytes out of the
    // value.
    TColor rgb = ColorToRGB(color);
    return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

QImage ToQImage(const TBitmap& bitmap) {
    QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_ARGB32);
    TColor transparent = bitmap.Transparent() ? bitmap.TransparentColor() : clNone;
    for (int y = 0; y < bitmap.Height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < bitmap.Width(); ++x) {
            TColor c = bitmap.Pixel(x, y);
            // The transparent colour is matched exactly, so a pixel that differs in one channel
            // stays opaque.
            line[x] = qRgba(GetRValue(c), GetGValue(c), GetBValue(c), c == transparent ? 0 : 255);
        }
    }
    return image;
}

void PaintDisplayList(QPainter& painter, const TDisplayList& list) {
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (const TDrawOp& op : list) {
        switch (op.Kind) {
        case dkFill:
            painter.fillRect(ToQRect(op.Rect), ToQColor(op.Color));
            break;
        case dkFrame: {
            const TRect& r = op.Rect;
            QColor c = ToQColor(op.Color);
            painter.fillRect(QRect(r.Left, r.Top, r.Width(), 1), c);
            painter.fillRect(QRect(r.Left, r.Bottom - 1, r.Width(), 1), c);
            painter.fillRect(QRect(r.Left, r.Top, 1, r.Height()), c);
            painter.fillRect(QRect(r.Right - 1, r.Top, 1, r.Height()), c);
            break;
        }
        case dkLine:
            DrawLine(painter, op);
            break;
        case dkText:
            DrawText(painter, op);
            break;
        case dkFocusRect:
            DrawFocusRect(painter, op.Rect);
            break;
        case dkBitmap:
            // A missing or empty bitmap is passed over, and the rest of the list is still drawn.
            if (op.Bitmap && !op.Bitmap->Empty()) painter.drawImage(ToQRect(op.Rect), ToQImage(*op.Bitmap));
            break;
        case dkPixel:
            painter.fillRect(QRect(op.From.X, op.From.Y, 1, 1), ToQColor(op.Color));
            break;
        }
    }
}
