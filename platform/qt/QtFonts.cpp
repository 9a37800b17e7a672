/*
 * Turns the model's fonts into Qt fonts and measures text with them. ToQFont first sees to it that
 * a missing face gets a substitute, which fontconfig picks by face name and by the language
 * CharsetLanguage derives from the charset, and then sets style and size. QtTextExtent goes
 * through the same ToQFont, so its result reflects both the substitute and the size conversion.
 */
#include "platform/qt/QtFonts.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <cmath>
#include <fontconfig/fontconfig.h>
#include <memory>
#include <set>

#include "platform/qt/QtText.h"
#include "platform/win/CodePage.h"

namespace {

struct PatternDeleter {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;

const FcChar8* FcText(const std::string& s) {
    return reinterpret_cast<const FcChar8*>(s.c_str());
}

// Registers the substitute of a missing face once per face and language; Qt tries a face's
// substitutes in the order they were added.
void EnsureSubstitute(const AnsiString& name, TFontCharset charset, const QString& family) {
    static std::set<std::pair<AnsiString, std::string>> done;
    const char* lang = CharsetLanguage(charset);
    // The key is recorded even when the face is installed, so each pair of face and language is
    // looked up once.
    if (!done.insert({name, lang ? lang : ""}).second || QFontDatabase::hasFamily(family)) return;
    QString substitute = MatchFontFamily(name, charset);
    if (!substitute.isEmpty() && substitute != family) QFont::insertSubstitution(family, substitute);
}

} // namespace

const char* CharsetLanguage(TFontCharset charset) {
    static const unsigned acp = GetACP();
    unsigned codePage = CharsetCodePage(charset);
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
    // Both substitution steps must come before FcFontMatch, which expects a pattern completed by
    // the configuration and the defaults.
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    Pattern match(FcFontMatch(nullptr, pattern.get(), &result));
    FcChar8* family = nullptr;
    if (!match || FcPatternGetString(match.get(), FC_FAMILY, 0, &family) != FcResultMatch) return QString();
    // The family string belongs to match, so it is copied into a QString before match is
    // destroyed.
    return QString::fromUtf8(reinterpret_cast<const char*>(family));
}

QFont ToQFont(const AnsiString& name, int height, TFontCharset charset, TFontStyles style) {
    QString family = ToQString(name);
    EnsureSubstitute(name, charset, family);
    QFont font(family);
    font.setBold(style.Contains(fsBold));
    font.setItalic(style.Contains(fsItalic));
    font.setUnderline(style.Contains(fsUnderline));
    font.setStrikeOut(style.Contains(fsStrikeOut));
    if (height < 0) {
        font.setPixelSize(-height);
    } else if (height > 0) {
        // A positive height is that of the whole text cell, so the ratio is measured at a large
        // size and scaled: if 1000 pixels give a cell of 1250, a height of 20 becomes 16. A height
        // of 0 keeps Qt's default size.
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

TSize QtTextExtent(const TFont& font, const AnsiString& text) {
    QFontMetrics metrics(ToQFont(font));
    return TSize{metrics.horizontalAdvance(ToQString(text, font.Charset())), metrics.height()};
}
