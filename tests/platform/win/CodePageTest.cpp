/*
 * Checks conversion between code page bytes and UTF-16 or UTF-8, both in single calls and through
 * a reader kept over many texts, along with lead bytes, unknown code pages and the order of
 * interface texts. Tables of TextCase rows pair bytes with wide text and are shared by several
 * tests. The ANSI code page is state of the whole process: tests that change it derive from
 * AcpTest, write a registry file and call GetACP before they convert, and the fixture puts the
 * default back.
 */
#include "platform/win/CodePage.h"
#include "platform/win/Collation.h"

#include <fstream>
#include <map>
#include <memory>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

#include "platform/rtl/AnsiCodePage.h"
#include "platform/win/System.h"
#include "tests/platform/win/EnvGuard.h"

namespace {

// One pair of bytes and UTF-16 text. Which side is the input depends on the table: RoundTrips is
// used both ways, InvalidBytes only from bytes and Unmappable only from wide text.
struct TextCase {
    unsigned CodePage;
    std::string Bytes;
    std::u16string Wide;
};

// Each row must survive both directions unchanged, so characters that would be replaced do not
// belong here. The literal before "b1" is split because b and 1 are hex digits and would otherwise
// extend the \xD0 escape.
const TextCase RoundTrips[] = {
    {936, "\xBC\xF2\xCC\xE5\xD6\xD0\xCE\xC4", u"简体中文"},
    {950, "\xC2\xB2\xC5\xE9\xA4\xA4\xA4\xE5", u"簡體中文"},
    {936,
     "A\xD6\xD0"
     "b1",
     u"A中b1"},
    {936, "\x80", u"\u20AC"},
    {437, "\x82\xC4", u"é─"},
    {CP_UTF8, "\xE4\xB8\xAD\xF0\x9F\x98\x80", u"中\U0001F600"},
    {936, "", u""},
};

TEST(CodePageTest, ConvertsBothWays) {
    for (const TextCase& c : RoundTrips) {
        EXPECT_EQ(MultiByteToWideChar(c.CodePage, c.Bytes), c.Wide) << c.CodePage << " " << c.Bytes;
        EXPECT_EQ(WideCharToMultiByte(c.CodePage, c.Wide), c.Bytes) << c.CodePage << " " << c.Bytes;
    }
}

TEST(CodePageTest, BuiltInTextsAreGb2312) {
    // Compares the compiled bytes themselves: this file must be built with GB2312 as the character
    // set of narrow literals, or the Chinese texts would hold other bytes.
    EXPECT_EQ(std::string("简体中文"), "\xBC\xF2\xCC\xE5\xD6\xD0\xCE\xC4");
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, "简体中文"), u"简体中文");
}

// The wide side holds the replacement: "?" for the double-byte pages, U+FFFD for UTF-8. A lead
// byte without a valid trail byte is replaced alone and the next byte is read afresh, so in "A\x81
// B" the space survives.
const TextCase InvalidBytes[] = {
    {936, "ab\x81", u"ab?"},   // a lead byte cut off at the end
    {936, "A\x81 B", u"A? B"}, // a lead byte without a trail byte
    {936,
     "\xFF"
     "x",
     u"?x"},                           // never a valid byte
    {936, "\xA2\xA0\xD6\xD0", u"?中"}, // an unassigned cell is one character
    {950, "\xA4\xA4\xFF", u"中?"},
    {CP_UTF8,
     "a\xFF"
     "b",
     u"a\uFFFDb"},
    {CP_UTF8, "\xE4\xB8", u"\uFFFD"},
};

TEST(CodePageTest, InvalidSequencesBecomeTheDefaultCharacter) {
    for (const TextCase& c : InvalidBytes)
        EXPECT_EQ(MultiByteToWideChar(c.CodePage, c.Bytes), c.Wide) << c.CodePage << " " << c.Bytes;
}

// A reader held over many texts reads each as a single call would, an invalid one between valid
// ones included (the converter's state is reset from text to text).
TEST(CodePageTest, ReaderReadsManyTextsAsSingleCallsDo) {
    // One reader per code page, kept through both rounds, so a text can follow one that ended in
    // the middle of a character.
    std::map<unsigned, std::unique_ptr<TWideReader>> readers;
    for (int round = 0; round < 2; ++round)
        for (const TextCase& c : InvalidBytes) {
            auto& reader = readers[c.CodePage];
            if (!reader) reader = std::make_unique<TWideReader>(c.CodePage);
            EXPECT_EQ(reader->Read(c.Bytes), c.Wide) << c.CodePage << " " << c.Bytes;
            // A lead byte remembered from the text before would pair with the first \xA4 and shift
            // the result. For UTF-8 these bytes are invalid, so the expected text comes from a
            // single call instead of a constant.
            EXPECT_EQ(reader->Read("\xA4\xA4"), MultiByteToWideChar(c.CodePage, "\xA4\xA4")) << c.CodePage;
        }
    // Cleared first, so that an older error cannot satisfy the check below. An unknown code page
    // shows when the reader reads: the text is empty and the error is set.
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(TWideReader(12345).Read("abc"), u"");
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// Past its first texts a reader of a double-byte code page reads through a table: every single
// byte and every pair, alone and within longer texts, still reads as a single call reads it.
TEST(CodePageTest, ReaderPastItsTableReadsEveryCharacterAsSingleCallsDo) {
    for (unsigned codePage : {932u, 936u, 949u, 950u}) {
        TWideReader reader(codePage);
        // These 131072 letters are there to carry the reader past its first texts. With too short
        // a warm-up the loops below would not test the table at all.
        const std::string warmUp(128 * 1024, 'a');
        ASSERT_EQ(reader.Read(warmUp), std::u16string(warmUp.size(), u'a'));
        // Counted and checked once per code page: a full run has up to 65536 pairs with three
        // texts each, too many to report one by one.
        int differences = 0;
        for (int lead = 0; lead < 256; ++lead)
            for (int trail = 0; trail < 256; ++trail) {
                const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
                // The pair alone, the pair between letters and its first byte alone. The "y" shows
                // whether the reader is back in step after the pair; a single lead byte is a
                // character cut off at the end.
                for (const std::string& text : {pair, "x" + pair + "y", pair.substr(0, 1)})
                    differences += reader.Read(text) != MultiByteToWideChar(codePage, text);
                // After a byte that does not lead, the second byte is a character of its own, so
                // one pass is enough. The break follows the comparison, so such a byte is still
                // tested once.
                if (IsDBCSLeadByteEx(codePage, static_cast<Byte>(lead)) == false) break;
            }
        EXPECT_EQ(differences, 0) << codePage;
        for (const TextCase& c : InvalidBytes)
            if (c.CodePage == codePage) EXPECT_EQ(reader.Read(c.Bytes), c.Wide) << codePage << " " << c.Bytes;
    }
}

// One mark stands for one character, not one UTF-16 unit: the emoji takes two units and gives a
// single "?". UTF-8 can hold every real character, so its row uses a lone surrogate, which becomes
// the three bytes of U+FFFD.
const TextCase Unmappable[] = {
    {936, "a?b", u"a\U0001F600b"},
    {936, "??", u"한글"},
    {950, "?\xC5\xE9", u"简體"},
    {437, "x?", u"x中"},
    {936, "?x", u"\xD800x"}, // a lone surrogate
    {CP_UTF8, "\xEF\xBF\xBDx", u"\xDC00x"},
};

TEST(CodePageTest, UnmappableCharactersBecomeQuestionMarks) {
    for (const TextCase& c : Unmappable)
        EXPECT_EQ(WideCharToMultiByte(c.CodePage, c.Wide), c.Bytes) << c.CodePage << " " << c.Bytes;
}

TEST(CodePageTest, UnknownCodePageFailsSoCallersCanFallBack) {
    for (unsigned codePage : {12345u, 1u, 99999u}) {
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(IsValidCodePage(codePage));
        // An empty result alone does not prove a failure, since an empty text converts to one too.
        // The error code tells the two apart.
        EXPECT_EQ(MultiByteToWideChar(codePage, "abc"), u"");
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(WideCharToMultiByte(codePage, u"abc"), "");
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
        EXPECT_EQ(AnsiToUtf8("abc", codePage), "");
    }
    for (unsigned codePage : {936u, 950u, 437u, 1252u, CP_UTF8})
        EXPECT_TRUE(IsValidCodePage(codePage)) << codePage;
}

TEST(CodePageTest, Utf8Helpers) {
    // Without a second argument the helpers use the ANSI code page, here 936, where D6 D0 is the
    // character that UTF-8 writes as E4 B8 AD.
    EXPECT_EQ(AnsiToUtf8("A\xD6\xD0"), "A\xE4\xB8\xAD");
    EXPECT_EQ(Utf8ToAnsi("A\xE4\xB8\xAD"), "A\xD6\xD0");
    EXPECT_EQ(AnsiToUtf8("\xA4\xA4", 950), "\xE4\xB8\xAD");
    EXPECT_EQ(Utf8ToAnsi("\xE7\xAE\x80", 950), "?"); // 简 is not in Big5
    EXPECT_EQ(Utf8ToAnsi("a\xFF"
                         "b"),
              "a?b");
    // Four bytes, but one character, so one mark.
    EXPECT_EQ(Utf8ToAnsi("\xF0\x9F\x98\x80!"), "?!");
}

TEST(CodePageTest, LongTextsGrowTheBuffer) {
    // Each of these bytes becomes three in the result.
    EXPECT_EQ(AnsiToUtf8(std::string(5000, '\xC4'), 437).size(), 15000u);
    const std::string replaced = AnsiToUtf8(std::string(5000, '\xFF'), CP_UTF8);
    ASSERT_EQ(replaced.size(), 15000u);
    // The last replacement starts at 15000 - 3 = 14997. A result of the right size with an
    // unfinished end would fail here.
    EXPECT_EQ(replaced.substr(14997), "\xEF\xBF\xBD");
}

// The values sit at the edges of the ranges: in 936 the bytes 0x81 and 0xFE lead, their neighbours
// 0x80 and 0xFF do not. 0xE4 begins a longer character in UTF-8 and still does not count as a lead
// byte.
TEST(CodePageTest, LeadBytes) {
    struct Case {
        unsigned CodePage;
        Byte Value;
        bool Lead;
    } const cases[] = {
        {936, 0x81, true},  {936, 0xFE, true},  {936, 0xD6, true},      {936, 0x80, false},
        {936, 0xFF, false}, {936, 'A', false},  {950, 0xA4, true},      {950, 0x81, true},
        {950, 0x7F, false}, {437, 0xA4, false}, {CP_UTF8, 0xE4, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsDBCSLeadByteEx(c.CodePage, c.Value), c.Lead) << c.CodePage << " " << int(c.Value);
    EXPECT_TRUE(IsDBCSLeadByte(0xD6));
}

TEST(CodePageTest, ThreadsConvertIndependently) {
    std::vector<std::thread> threads;
    // Each thread adds to its own element and the vector keeps its size, so no lock is needed; the
    // counts are read after the joins. Threads 0 and 2 convert in 936, threads 1 and 3 in 950.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &failures] {
            const TextCase& c = RoundTrips[t % 2];
            for (int i = 0; i < 500; ++i)
                failures[t] += MultiByteToWideChar(c.CodePage, c.Bytes) != c.Wide ||
                               WideCharToMultiByte(c.CodePage, c.Wide) != c.Bytes;
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

TEST(CodePageTest, RtlConvertsThroughTheAnsiCodePage) {
    EXPECT_EQ(AnsiToWide("\xD6\xD0"), u"中");
    EXPECT_EQ(WideToAnsi(u"中€"), "\xD6\xD0\x80");
    EXPECT_TRUE(IsAnsiLeadByte(0xD6));
    EXPECT_FALSE(IsAnsiLeadByte('z'));
}

// The ANSI code page comes from the registry; each test writes its own and restores the default.
class AcpTest : public ::testing::Test {
protected:
    ~AcpTest() override {
        // The guard must go first: it puts the earlier KRV_REGISTRY back, and only then can GetACP
        // pick up the default for later tests.
        FEnv.reset();
        GetACP();
    }
    // The data is written as given, so it must bring its own quotes or type, as in "950" with
    // quotes or dword:000003b6.
    void WriteAcp(const std::string& data) {
        std::ofstream(FPath, std::ios::trunc)
            << "REGEDIT4\n[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage]\n\"ACP\"="
            << data << "\n";
    }
    // Must stay above FEnv, whose initializer takes its c_str(). FEnv is optional so that the
    // destructor can end the guard early.
    std::string FPath = "acp.reg";
    std::optional<EnvGuard> FEnv{std::in_place, "KRV_REGISTRY", FPath.c_str()};
};

TEST_F(AcpTest, DefaultIs936) {
    EnvGuard none("KRV_REGISTRY", "no-such-registry.reg");
    EXPECT_EQ(GetACP(), 936u);
}

// Text that is no number, zero, an unknown code page and binary data all fall back to 936. A dword
// is accepted like a text: 0x3b6 is 950.
TEST_F(AcpTest, ReadsTheRegistry) {
    struct Case {
        const char* Data;
        unsigned Acp;
    } const cases[] = {
        {"\"950\"", 950},     {"\"437\"", 437},        {"\"1252\"", 1252}, {"\"936\"", 936},
        {"\"abc\"", 936},     {"\"\"", 936},           {"\"12345\"", 936}, {"\"0\"", 936},
        {"\"65001\"", 65001}, {"dword:000003b6", 950}, {"hex:01", 936},
    };
    for (const Case& c : cases) {
        WriteAcp(c.Data);
        EXPECT_EQ(GetACP(), c.Acp) << c.Data;
    }
}

TEST_F(AcpTest, AnsiConversionsFollowTheCodePage) {
    WriteAcp("\"950\"");
    ASSERT_EQ(GetACP(), 950u);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, "\xC2\xB2\xC5\xE9"), u"簡體");
    EXPECT_EQ(Utf8ToAnsi("\xE4\xB8\xAD"), "\xA4\xA4");
    EXPECT_EQ(AnsiToWide("\xA4\xA4"), u"中");
    WriteAcp("\"437\"");
    ASSERT_EQ(GetACP(), 437u);
    EXPECT_FALSE(IsDBCSLeadByte(0xD6));
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, u"é中"), "\x82?");
}

// Interface texts sort as their language does: pinyin on a GB interface (亍 chù before 再 zài,
// although GBK has 亍 among the later characters), stroke order on a Big5 one (乂 with two strokes
// before 丈 with three, although Big5 has 乂 in its second level), case ignored.
TEST_F(AcpTest, InterfaceTextsSortInTheirLanguagesOrder) {
    const struct {
        const char* Acp;
        unsigned Interface;
        const char16_t* A;
        const char16_t* B;
        int Expected;
    } cases[] = {
        {"\"936\"", 936, u"亍", u"再", -1},     {"\"936\"", 936, u"再", u"亍", 1},
        {"\"936\"", 936, u"Abc", u"aBC", 0},   {"\"936\"", 936, u"apple", u"Banana", -1},
        {"\"936\"", CP_ACP, u"亍", u"再", -1},  {"\"950\"", 950, u"乂", u"丈", -1},
        {"\"936\"", 950, u"乂", u"丈", -1},     {"\"950\"", CP_ACP, u"乂", u"丈", -1},
        {"\"950\"", 936, u"亍", u"再", -1},     {"\"1252\"", 437, u"été", u"f", -1},
        {"\"1252\"", CP_ACP, u"Zebra", u"apple", 1},
    };
    // Only the sign of a comparison has a meaning, so results are reduced to -1, 0 or 1.
    const auto sign = [](int n) { return n < 0 ? -1 : n > 0 ? 1 : 0; };
    for (const auto& c : cases) {
        WriteAcp(c.Acp);
        // Called for its effect: the new registry value must be in force before the texts are
        // encoded and compared.
        GetACP();
        SetInterfaceCodePage(c.Interface);
        // Texts are encoded in the interface's own page for 936 and 950, otherwise in the ANSI
        // page. The row with "1252" and 437 is therefore encoded in 1252.
        const unsigned textCodePage = c.Interface == 936 || c.Interface == 950 ? c.Interface : GetACP();
        const AnsiString a = WideCharToMultiByte(textCodePage, c.A), b = WideCharToMultiByte(textCodePage, c.B);
        SCOPED_TRACE(std::string(c.Acp) + " " + std::to_string(c.Interface) + " " + a + " " + b);
        EXPECT_EQ(sign(CompareInterfaceText(a, b)), c.Expected);
        // Keys compared as plain strings must give the same order as the direct comparison, or
        // lists sorted by key would differ from lists sorted by comparing.
        EXPECT_EQ(sign(InterfaceSortKey(a).compare(InterfaceSortKey(b))), c.Expected);
    }
    // The fixture does not restore this setting, so the test does it itself.
    SetInterfaceCodePage(CP_ACP);
}

} // namespace
