#pragma once
// Texts between the model's code-page bytes and Qt: a font's character set names the code page
// its texts are written in.
#include <QString>

#include "platform/vcl/Graphics.h"

// GB2312_CHARSET: 936, CHINESEBIG5_CHARSET: 950, any other: CP_ACP, the ANSI code page.
unsigned CharsetCodePage(TFontCharset charset);
QString ToQString(const AnsiString& bytes, TFontCharset charset = DEFAULT_CHARSET);
// A character the code page lacks becomes "?".
AnsiString FromQString(const QString& text, TFontCharset charset = DEFAULT_CHARSET);
