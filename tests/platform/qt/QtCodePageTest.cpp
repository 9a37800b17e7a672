#include "platform/qt/QtCodePage.h"

#include <gtest/gtest.h>

#include "platform/win/CodePage.h"

namespace {

struct TDecodeCase {
    TFontCharset Charset;
    AnsiString Bytes;
    std::u16string Text;
};

// The machine's ANSI code page is 936 (no registry in the tests).
const TDecodeCase DecodeCases[] = {
    {GB2312_CHARSET, "\xB7\xBD\xB0\xB8", u"方案"},  {CHINESEBIG5_CHARSET, "\xA4\xE8\xAE\xD7", u"方案"},
    {DEFAULT_CHARSET, "\xB7\xBD\xB0\xB8", u"方案"}, {ANSI_CHARSET, "\xB7\xBD\xB0\xB8", u"方案"},
    {GB2312_CHARSET, "OK(&O)", u"OK(&O)"},          {GB2312_CHARSET, "", u""},
};

QString Q(const std::u16string& s) {
    return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}

TEST(QtText, CharsetsNameTheirCodePages) {
    EXPECT_EQ(CharsetCodePage(GB2312_CHARSET), 936u);
    EXPECT_EQ(CharsetCodePage(CHINESEBIG5_CHARSET), 950u);
    EXPECT_EQ(CharsetCodePage(DEFAULT_CHARSET), CP_ACP);
    EXPECT_EQ(CharsetCodePage(SHIFTJIS_CHARSET), CP_ACP);
}

TEST(QtText, BytesAreReadByTheFontsCharset) {
    for (const TDecodeCase& c : DecodeCases) {
        SCOPED_TRACE(c.Bytes);
        EXPECT_EQ(ToQString(c.Bytes, c.Charset), Q(c.Text));
        EXPECT_EQ(FromQString(Q(c.Text), c.Charset), c.Bytes);
    }
}

TEST(QtText, TheSameBytesDifferByCharset) {
    // GB2312 bytes read as Big5 are other characters, not the same ones.
    EXPECT_NE(ToQString("\xB7\xBD\xB0\xB8", CHINESEBIG5_CHARSET), Q(u"方案"));
}

TEST(QtText, BrokenAndUnmappableTextBecomesQuestionMarks) {
    EXPECT_EQ(ToQString("a\xB7", GB2312_CHARSET), Q(u"a?"));     // a lead byte without its trail byte
    EXPECT_EQ(FromQString(Q(u"a\u0E01"), GB2312_CHARSET), "a?"); // Thai is not in GB2312
}

} // namespace
