/*
 * Translates the model's fonts, colours, bitmaps and recorded drawing into Qt. A face name goes
 * through ToQFont, which first makes sure Qt has a substitute for a missing face: MatchFontFamily
 * asks fontconfig, guided by the language CharsetLanguage finds for the character set.
 * QtTextExtent and the text painting both build their font this way, so measured and painted sizes
 * agree. PaintDisplayList replays a list operation by operation, with helpers for lines, texts and
 * focus rectangles. The substitutions live in Qt's application-wide table and last beyond the font
 * that caused them.
 */
#include "platform/qt/QtGraphics.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <cmath>
#include <fontconfig/fontconfig.h>
#include <memory>
#include <set>

#include "platform/qt/QtCodePage.h"
#include "platform/win/CodePage.h"

// ---- Fonts ----------------------------------------------------------------------------------

namespace {

// Lets unique_ptr release a fontconfig pattern on every way out of MatchFontFamily, early returns
// included.
struct PatternDeleter {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;

// The pointer looks into s and dies with it. A temporary lasts to the end of the full expression,
// long enough for FcPatternAddString, which keeps its own copy.
const FcChar8* FcText(const std::string& s) {
    return reinterpret_cast<const FcChar8*>(s.c_str());
}

// Registers the substitute of a missing face once per face and language; Qt tries a face's
// substitutes in the order they were added.
void EnsureSubstitute(const AnsiString& name, TFontCharset charset, const QString& family) {
    // Keyed by language, not by character set: two character sets with the same language share one
    // entry, and those without a language share the empty one.
    static std::set<std::pair<AnsiString, std::string>> done;
    const char* lang = CharsetLanguage(charset);
    // The insertion comes first, so an installed family is recorded too and later calls cost one
    // set lookup. A face installed or removed afterwards is therefore not noticed.
    if (!done.insert({name, lang ? lang : ""}).second || QFontDatabase::hasFamily(family)) return;
    QString substitute = MatchFontFamily(name, charset);
    if (!substitute.isEmpty() && substitute != family) QFont::insertSubstitution(family, substitute);
}

} // namespace

const char* CharsetLanguage(TFontCharset charset) {
    static const unsigned acp = GetACP();
    unsigned codePage = CharsetCodePage(charset);
    // CP_ACP is no real code page but a reference to the system's, so it is replaced before the
    // choice: with an ANSI code page of 936 such a character set yields "zh-cn".
    switch (codePage == CP_ACP ? acp : codePage) {
    case 936:
        return "zh-cn";
    case 950:
        return "zh-tw";
    default:
        return nullptr;
    }
}

QString MatchFontFamily(const AnsiString& name, TFontCharset charset) {
    Pattern pattern(FcPatternCreate());
    FcPatternAddString(pattern.get(), FC_FAMILY, FcText(AnsiToUtf8(name)));
    if (const char* lang = CharsetLanguage(charset)) FcPatternAddString(pattern.get(), FC_LANG, FcText(lang));
    // fontconfig expects this order: the configuration's rules, then the defaults for whatever is
    // still unset, then the match.
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    Pattern match(FcFontMatch(nullptr, pattern.get(), &result));
    FcChar8* family = nullptr;
    // An empty result tells EnsureSubstitute to register nothing. On success family points into
    // match, so it is copied to a QString before match is destroyed.
    if (!match || FcPatternGetString(match.get(), FC_FAMILY, 0, &family) != FcResultMatch) return QString();
    return QString::fromUtf8(reinterpret_cast<const char*>(family));
}

QFont ToQFont(const AnsiString& name, int height, TFontCharset charset, TFontStyles style) {
    QString family = ToQString(name);
    // Has to precede the font's first use, because Qt consults the substitution table when it
    // resolves the family.
    EnsureSubstitute(name, charset, family);
    QFont font(family);
    font.setBold(style.Contains(fsBold));
    font.setItalic(style.Contains(fsItalic));
    font.setUnderline(style.Contains(fsUnderline));
    font.setStrikeOut(style.Contains(fsStrikeOut));
    if (height < 0) {
        font.setPixelSize(-height);
    } else if (height > 0) {
        // Qt takes only em sizes, so the cell height is measured at a large probe size and scaled
        // down. If the cell is 1170 high at 1000 pixels, a height of 16 gives 16 * 1000 / 1170 =
        // 13.7, rounded to 14. The lower bound of 1 is there because Qt rejects a pixel size of 0.
        constexpr int probe = 1000;
        font.setPixelSize(probe);
        QFontMetricsF metrics(font);
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(height * probe / metrics.height()))));
    }
    return font;
}

QFont ToQFont(const TFont& font) {
    return ToQFont(font.Name(), font.Height(), font.Charset(), font.Style());
}

// The height comes from the font alone, so an empty text has width 0 but a full line's height.
TSize QtTextExtent(const TFont& font, const AnsiString& text) {
    QFontMetrics metrics(ToQFont(font));
    return TSize{metrics.horizontalAdvance(ToQString(text, font.Charset())), metrics.height()};
}

// ---- Painting -------------------------------------------------------------------------------

namespace {

// Built from origin and size, since QRect's two-corner constructor would count the right and
// bottom edges in.
QRect ToQRect(const TRect& r) {
    return QRect(r.Left, r.Top, r.Width(), r.Height());
}

void DrawLine(QPainter& painter, const TDrawOp& op) {
    int dx = op.To.X - op.From.X, dy = op.To.Y - op.From.Y;
    // The longer axis gives the number of pixel steps. From (0,0) to (10,5) there are 10, and the
    // end becomes (9, 4), as 5 * 9 / 10 rounds down to 4. With one step the end equals the start
    // and a single dot is drawn.
    int steps = std::max(std::abs(dx), std::abs(dy));
    if (steps == 0) return;
    // GDI leaves the end point out: stop one step before it.
    QPoint end(op.From.X + dx * (steps - 1) / steps, op.From.Y + dy * (steps - 1) / steps);
    painter.setPen(QPen(ToQColor(op.Color), std::max(op.PenWidth, 1), Qt::SolidLine, Qt::SquareCap));
    painter.drawLine(QPoint(op.From.X, op.From.Y), end);
}

void DrawText(QPainter& painter, const TDrawOp& op) {
    QFont font = ToQFont(op.FontName, op.FontHeight, op.FontCharset, op.FontStyle);
    painter.save();
    // Intersecting keeps the clip already set on the painter, such as that of a paint event. An
    // empty rectangle means no clip of its own.
    if (!op.Rect.Empty()) painter.setClipRect(ToQRect(op.Rect), Qt::IntersectClip);
    painter.setFont(font);
    painter.setPen(ToQColor(op.Color));
    // Qt places text by its baseline, the model by the top of the cell, hence the ascent.
    painter.drawText(QPoint(op.From.X, op.From.Y + QFontMetrics(font).ascent()),
                     ToQString(op.Text, op.FontCharset));
    painter.restore();
}

void DrawFocusRect(QPainter& painter, const TRect& r) {
    if (r.Empty()) return;
    // Every other pixel of the outline inverted, as DrawFocusRect does: drawn twice, it is gone.
    painter.save();
    // XOR with white flips every colour bit of the pixel.
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    // The parity of x + y makes the dots alternate around the corners too. Odd negative sums leave
    // -1, not 0, and are skipped like the positive ones.
    auto dot = [&](int x, int y) {
        if ((x + y) % 2 == 0) painter.fillRect(QRect(x, y, 1, 1), Qt::white);
    };
    // The rows own the corners and the side loops below leave them out, because a pixel inverted
    // twice would vanish. The checks on Bottom and Right do the same for a rectangle one pixel
    // high or wide.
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
    TColor rgb = ColorToRGB(color);
    return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

QImage ToQImage(const TBitmap& bitmap) {
    QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_ARGB32);
    // clNone stands for "no transparent colour", which leaves the pixels of an ordinary bitmap
    // opaque.
    TColor transparent = bitmap.Transparent() ? bitmap.TransparentColor() : clNone;
    for (int y = 0; y < bitmap.Height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < bitmap.Width(); ++x) {
            TColor c = bitmap.Pixel(x, y);
            line[x] = qRgba(GetRValue(c), GetGValue(c), GetBValue(c), c == transparent ? 0 : 255);
        }
    }
    return image;
}

void PaintDisplayList(QPainter& painter, const TDisplayList& list) {
    // Without this, edges could blend with their neighbours instead of filling whole pixels. The
    // hint stays set on the painter afterwards.
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (const TDrawOp& op : list) {
        switch (op.Kind) {
        case dkFill:
            painter.fillRect(ToQRect(op.Rect), ToQColor(op.Color));
            break;
        // Four one-pixel strips just inside the rectangle. The corners are filled twice, which
        // does not show because the colour is opaque.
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
            // The image is stretched to the rectangle when their sizes differ, and converted anew
            // on each paint.
            if (op.Bitmap && !op.Bitmap->Empty()) painter.drawImage(ToQRect(op.Rect), ToQImage(*op.Bitmap));
            break;
        case dkPixel:
            painter.fillRect(QRect(op.From.X, op.From.Y, 1, 1), ToQColor(op.Color));
            break;
        }
    }
}
