/*
 * Converts text between code-page bytes and Qt's UTF-16 strings. Both directions take the code
 * page from CharsetCodePage, so a round trip needs the same charset each way.
 */
#include "platform/qt/QtCodePage.h"

#include "platform/win/CodePage.h"

unsigned CharsetCodePage(TFontCharset charset) {
    switch (charset) {
    case GB2312_CHARSET:
        return 936;
    case CHINESEBIG5_CHARSET:
        return 950;
    default:
        return CP_ACP;
    }
}

QString ToQString(const AnsiString& bytes, TFontCharset charset) {
    WideString wide = MultiByteToWideChar(CharsetCodePage(charset), bytes);
    return QString::fromUtf16(wide.data(), static_cast<qsizetype>(wide.size()));
}

AnsiString FromQString(const QString& text, TFontCharset charset) {
    return WideCharToMultiByte(
        CharsetCodePage(charset),
        std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), text.size()));
}
