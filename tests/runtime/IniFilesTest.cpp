/*
 * Pins down how TIniFile reads sections, keys and values, including files that are missing or
 * malformed. Load writes a text to test.ini in the scratch folder and opens it, and the tests then
 * query the object. The last test builds the object from a text in memory and compares it with the
 * file reader, so both ways in are held to the same rules.
 */
#include "runtime/IniFiles.h"

#include "platform/rtl/Classes.h"
#include "tests/ScratchTest.h"

namespace {

class IniFileTest : public TScratchTest {
protected:
    TIniFile Load(const std::string& content) {
        WriteFile(Folder / "test.ini", content);
        return TIniFile(Path("test.ini"));
    }
};

TEST_F(IniFileTest, ReadsStringsByWindowsProfileRules) {
    // The pair Inner ends in a bare LF while the other lines end in CRLF, so both line endings
    // have to work in one file.
    const TIniFile ini = Load("; comment\r\n"
                              "Orphan=before any section\r\n"
                              "[Server Information]\r\n"
                              "  ComputerName =  srv1;srv2  \r\n"
                              "Quoted=\"  spaced  \"\r\n"
                              "Single='x'\r\n"
                              "Unbalanced=\"x\r\n"
                              "Empty=\r\n"
                              "computername=second wins nothing\r\n"
                              "Inner=a=b\n"
                              "[server information]\r\n"
                              "Late=from a repeated section\r\n"
                              "[Other]\r\n"
                              "Gb=中文\r\n");
    // The first of two equal keys wins, ignoring case, and a repeated heading does not extend the
    // section, so Late gives the default. Empty is present, so it gives an empty text and not the
    // default. Quotes go as a pair: Unbalanced keeps its single one.
    const struct {
        const char* Section;
        const char* Key;
        const char* Expected;
    } cases[] = {
        {"Server Information", "ComputerName", "srv1;srv2"},
        {"SERVER INFORMATION", "COMPUTERNAME", "srv1;srv2"},
        {"Server Information", "Quoted", "  spaced  "},
        {"Server Information", "Single", "x"},
        {"Server Information", "Unbalanced", "\"x"},
        {"Server Information", "Empty", ""},
        {"Server Information", "Inner", "a=b"},
        {"Server Information", "Late", "default"},
        {"Server Information", "Missing", "default"},
        {"Nowhere", "ComputerName", "default"},
        {"", "Orphan", "default"},
        {"Other", "Gb", "中文"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ini.ReadString(c.Section, c.Key, "default"), c.Expected) << c.Section << "/" << c.Key;
    EXPECT_TRUE(ini.SectionExists("other"));
    EXPECT_FALSE(ini.SectionExists("Nowhere"));
}

TEST_F(IniFileTest, IntegersAndBooleansFallBackToTheirDefaults) {
    const TIniFile ini =
        Load("[N]\nPlain=212\nHex=$10\nSpaced=  7 \nWord=abc\nMixed=12abc\nEmpty=\nZero=0\n");
    // A number has to use up the whole value: 12abc gives the default -1, not 12. The dollar sign
    // marks hexadecimal, so $10 is 16.
    const struct {
        const char* Key;
        int Expected;
    } cases[] = {{"Plain", 212}, {"Hex", 16},   {"Spaced", 7}, {"Word", -1},
                 {"Mixed", -1},  {"Empty", -1}, {"Zero", 0},   {"Missing", -1}};
    for (const auto& c : cases)
        EXPECT_EQ(ini.ReadInteger("N", c.Key, -1), c.Expected) << c.Key;
    // In the first two calls the default is the opposite of the expected result, so a fallback
    // would show. Word is no number and does fall back.
    EXPECT_TRUE(ini.ReadBool("N", "Plain", false));
    EXPECT_FALSE(ini.ReadBool("N", "Zero", true));
    EXPECT_TRUE(ini.ReadBool("N", "Word", true));
}

TEST_F(IniFileTest, ListsASectionInFileOrderWithoutRepeatedKeys) {
    const TIniFile ini = Load("[WorkDLLPath]\nB=\\Lib\\\nA=E:\\X\nb=again\nBare\n[Next]\nC=1\n");
    TStringList keys, values;
    // The stale entry shows that ReadSection empties the list before filling it.
    keys.Add("stale");
    ini.ReadSection("workdllpath", &keys);
    ini.ReadSectionValues("WORKDLLPATH", &values);
    EXPECT_EQ(keys.CommaText(), "B,A,Bare");
    ASSERT_EQ(values.Count(), 3);
    EXPECT_EQ(values[0], "B=\\Lib\\");
    EXPECT_EQ(values[1], "A=E:\\X");
    EXPECT_EQ(values[2], "Bare=");
    ini.ReadSectionValues("Missing", &values);
    EXPECT_EQ(values.Count(), 0);
}

TEST_F(IniFileTest, MissingOrUnreadableFileReadsAsEmpty) {
    // A directory of that name exists but cannot be read as a file, which must give the defaults
    // just as an absent file does.
    std::filesystem::create_directories(Folder / "folder.ini");
    for (const AnsiString& name : {Path("absent.ini"), Path("folder.ini")}) {
        const TIniFile ini(name);
        EXPECT_EQ(ini.ReadString("A", "B", "d"), "d") << name;
        EXPECT_EQ(ini.ReadInteger("A", "B", 5), 5) << name;
        EXPECT_FALSE(ini.SectionExists("A")) << name;
    }
}

TEST_F(IniFileTest, ToleratesBrokenLines) {
    // The array holds a NUL byte, so the length is passed explicitly; sizeof raw - 1 drops just
    // the terminator. Built from the bare pointer, the string would stop after K=a.
    const char raw[] = "[Open\nKey=1\n[]\n=novalue\n[Bin]\nK=a\0b\n\n\n[Last]";
    const TIniFile ini = Load(std::string(raw, sizeof raw - 1));
    EXPECT_EQ(ini.ReadString("Open", "Key", ""), "1");
    EXPECT_EQ(ini.ReadString("", "", "d"), "novalue");
    EXPECT_TRUE(ini.SectionExists("Last"));
    EXPECT_EQ(ini.ReadString("Bin", "K", "").size(), 3u);
}

} // namespace

namespace {

// A text in memory reads exactly as the same bytes in a file.
TEST_F(IniFileTest, TextInMemoryReadsAsTheFile) {
    const char* texts[] = {
        "[A]\r\nk = \"v\"\r\nK=second\r\n[a]\r\nlate=1\r\n",
        "orphan=1\n[B]\n;c=1\n=empty key\nnoequal\n[C\nx=y\n",
        "",
    };
    for (const char* text : texts) {
        const TIniFile file = Load(text);
        const TIniFile memory("memory.ini", text);
        for (const char* section : {"A", "B", "C", ""}) {
            TStringList fromFile, fromMemory;
            file.ReadSectionValues(section, &fromFile);
            memory.ReadSectionValues(section, &fromMemory);
            EXPECT_EQ(fromMemory.Text(), fromFile.Text()) << text << " [" << section << "]";
            EXPECT_EQ(memory.SectionExists(section), file.SectionExists(section)) << text;
        }
    }
    EXPECT_EQ(TIniFile("memory.ini", "[S]\nv=1\n").ReadInteger("S", "v", 0), 1);
}

} // namespace
