/*
 * Checks how registry files are found, decoded and parsed, and how TRegistry opens keys, reads
 * values, lists names and reports errors. A test usually writes a file of its own, to which
 * KRV_REGISTRY points, and reads it back through the fixture's FReg. Encode turns the same GB2312
 * text into an ANSI, UTF-8 or UTF-16 file, so formats can be compared. FReg keeps a root and an
 * open key between calls: paths with a leading "\" start at the root, others at the open key.
 */
#include "platform/win/Registry.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iconv.h>

#include "platform/rtl/FileStamp.h"
#include "platform/win/CodePage.h"
#include "platform/win/System.h"
#include "tests/platform/win/EnvGuard.h"

namespace {

// AsWritten keeps the bytes as they are, for ANSI files and for deliberately odd bytes. Utf8 has
// no byte order mark, while Utf16 is little endian and has one.
enum class Encoding { AsWritten, Utf8, Utf8Bom, Utf16 };

// Bytes from one encoding into another, through iconv itself rather than the code under test.
std::string Iconv(const std::string& bytes, const char* from, const char* to) {
    // iconv_open takes the target first, the reverse of this function's parameters.
    iconv_t cd = iconv_open(to, from);
    // Four bytes for each input byte is enough for the encodings used here, so a single call to
    // iconv converts everything.
    std::string out(bytes.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char* outPtr = out.data();
    size_t outLeft = out.size();
    // A sequence iconv cannot convert fails the test, so broken test data does not go unnoticed.
    EXPECT_NE(iconv(cd, &in, &inLeft, &outPtr, &outLeft), static_cast<size_t>(-1));
    iconv_close(cd);
    // outLeft is the part iconv did not fill; without the cut the result would end in zero bytes.
    out.resize(out.size() - outLeft);
    return out;
}

// GB2312 text (narrow literals are GB2312 at run time) in the file's encoding.
std::string Encode(const std::string& gbText, Encoding encoding) {
    if (encoding == Encoding::AsWritten) return gbText;
    const std::string out = Iconv(gbText, "CP936", encoding == Encoding::Utf16 ? "UTF-16LE" : "UTF-8");
    // Naming the byte order in "UTF-16LE" makes iconv leave out the mark, so it is added here.
    if (encoding == Encoding::Utf16) return "\xFF\xFE" + out;
    if (encoding == Encoding::Utf8Bom) return "\xEF\xBB\xBF" + out;
    return out;
}

// Each test writes its own registry file and points KRV_REGISTRY at it.
class RegistryTest : public ::testing::Test {
protected:
    void Write(const std::string& bytes) {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // a registry call reads it.
        std::ofstream(FPath, std::ios::binary | std::ios::trunc) << bytes;
    }
    void WriteText(const std::string& gbText, Encoding encoding = Encoding::Utf8) {
        Write(Encode(gbText, encoding));
    }

    static std::string FileName() {
        // The test's name and the process id keep tests that run side by side from sharing a file.
        // Names of parameterized tests contain "/", which would mean a folder, so whatever is not
        // a letter or digit becomes "_".
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return (std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid()) + ".reg")).string();
    }
    ~RegistryTest() override { std::filesystem::remove(FPath); }

    // The order of these members matters: FEnv takes the path's c_str(), and FReg is built once
    // the variable is set.
    std::string FPath = FileName();
    EnvGuard FEnv{"KRV_REGISTRY", FPath.c_str()};
    TRegistry FReg;
};

// One file and the text a value in it must give. File is written here in GB2312 and stored as Enc
// says; Key lies under HKEY_LOCAL_MACHINE, and an empty Value asks for the key's default value.
struct StringCase {
    const char* Name;
    Encoding Enc;
    const char* File;
    const char* Key;
    const char* Value;
    const char* Expected;
};

// In the version 5.00 file the hex(2) bytes are UTF-16LE: 25 00, 54 00, 4D 00, 50 00, 25 00 spell
// %TMP% and 00 00 ends the text. The variable is returned as written, not expanded. In REGEDIT4
// each character here is one byte, so 41 42 00 gives AB.
const StringCase StringCases[] = {
    {"utf16 export", Encoding::Utf16,
     "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\KRV\\Schedra]\r\n"
     "\"ClientPath\"=\"D:\\\\App\\\\\"\r\n",
     "Software\\KRV\\Schedra", "ClientPath", "D:\\App\\"},
    {"utf8 without mark", Encoding::Utf8,
     "Windows Registry Editor Version 5.00\n[HKLM\\A]\n\"t\"=\"简体中文\"\n", "A", "t", "简体中文"},
    {"utf8 with mark", Encoding::Utf8Bom, "Windows Registry Editor Version 5.00\n[HKLM\\A]\n\"t\"=\"中文\"\n",
     "A", "t", "中文"},
    {"utf16 chinese names", Encoding::Utf16,
     "Windows Registry Editor Version 5.00\n[HKLM\\软件\\方案]\n\"名称\"=\"值\"\n", "软件\\方案", "名称",
     "值"},
    {"regedit4 ansi", Encoding::AsWritten, "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\A]\n\"t\"=\"简体\"\n", "A", "t",
     "简体"},
    {"escapes", Encoding::Utf8, "REGEDIT4\n[HKLM\\A]\n\"say \\\"x\\\"\"=\"a\\\"b\\\\c\\\\\"\n", "A",
     "say \"x\"", "a\"b\\c\\"},
    {"default value", Encoding::Utf8, "REGEDIT4\n[HKLM\\A]\n@=\"dflt\"\n", "A", "", "dflt"},
    {"names without regard to case", Encoding::Utf8,
     "Windows Registry Editor Version 5.00\n[hkey_local_machine\\SOFTWARE\\krv]\n\"ClientPath\"=\"x\"\n",
     "software\\KRV", "CLIENTPATH", "x"},
    {"later line wins", Encoding::Utf8, "REGEDIT4\n[HKLM\\A]\n\"v\"=\"1\"\n[HKLM\\a]\n\"V\"=\"2\"\n", "A",
     "v", "2"},
    {"comments and blanks", Encoding::Utf8, "REGEDIT4\n; note\n\n  [HKLM\\A]  \n\t\"v\" = \"1\"\n", "A", "v",
     "1"},
    {"expand string continued", Encoding::Utf16,
     "Windows Registry Editor Version 5.00\r\n[HKLM\\A]\r\n\"p\"=hex(2):25,00,54,00,\\\r\n  "
     "4d,00,50,00,\\\r\n"
     "  25,00,00,00\r\n",
     "A", "p", "%TMP%"},
    {"expand string regedit4", Encoding::AsWritten, "REGEDIT4\n[HKLM\\A]\n\"p\"=hex(2):41,42,00\n", "A", "p",
     "AB"},
    {"character outside the code page", Encoding::AsWritten, // U+1F600 in UTF-8
     "Windows Registry Editor Version 5.00\n[HKLM\\A]\n\"e\"=\"a\xF0\x9F\x98\x80"
     "b\"\n",
     "A", "e", "a?b"},
    {"missing value", Encoding::Utf8, "REGEDIT4\n[HKLM\\A]\n", "A", "nothing", ""},
};

class RegistryStringTest : public RegistryTest, public ::testing::WithParamInterface<StringCase> {};

TEST_P(RegistryStringTest, ReadsTheValue) {
    const StringCase& c = GetParam();
    WriteText(c.File, c.Enc);
    FReg.SetRootKey(HKEY_LOCAL_MACHINE);
    // Stops the test here, so an unreadable file is reported with its reason and not as a wrong
    // value.
    ASSERT_TRUE(FReg.OpenKeyReadOnly(c.Key)) << GetLastErrorText();
    EXPECT_EQ(FReg.ReadString(c.Value), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Files, RegistryStringTest, ::testing::ValuesIn(StringCases), [](const auto& info) {
    std::string name = info.param.Name;
    // GoogleTest does not accept spaces in test names.
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
});

// ---- Key paths in double-byte code pages

std::string InCodePage(const std::u16string& text, const char* codePage) {
    // Takes the UTF-16 units as pairs of bytes, which is UTF-16LE on a little-endian machine.
    return Iconv(std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2), "UTF-16LE",
                 codePage);
}

// A quoted name or text as regedit writes it: every "\" and '"' byte escaped.
std::string Quote(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        // Goes by bytes, not characters, so the second byte of a Big5 character is escaped as
        // well: 功 is A5 5C in code page 950 and is written A5 5C 5C.
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

// Key names with Traditional characters whose second byte in code page 950 is 0x5C, the byte of
// "\": at the start, inside and at the end of a name.
struct TBig5KeyCase {
    const char* Name;
    // Child is the key below Parent. Parent also names a value whose text is Child, so names and
    // data are tested with the same characters.
    std::u16string Parent, Child;
};

const TBig5KeyCase Big5KeyCases[] = {
    {"two words", u"功能", u"許可"},       {"one character each", u"功", u"蓋"},
    {"at the end", u"流淚", u"成功"},      {"among letters", u"A功b", u"x許"},
    {"several", u"功許蓋淚", u"淚蓋許功"},
};

// GoogleTest finds this function by its name and prints the case's name in messages instead of the
// raw bytes of the struct.
void PrintTo(const TBig5KeyCase& c, std::ostream* os) {
    *os << c.Name;
}

class Big5KeyTest : public RegistryTest,
                    public ::testing::WithParamInterface<std::tuple<TBig5KeyCase, bool>> {
protected:
    void TearDown() override {
        // A file without an ACP entry leads back to the default. It can be written here because
        // TearDown runs before the fixture's destructor removes the file and the variable.
        Write("REGEDIT4\n");
        GetACP(); // later tests convert in the default code page again
    }
};

TEST_P(Big5KeyTest, KeysSplitOnlyAtSingleBytes) {
    const auto& [c, unicode] = GetParam();
    // What the registry must give back in either format: names in the ANSI code page, 950.
    const std::string parent = InCodePage(c.Parent, "CP950"), child = InCodePage(c.Child, "CP950");
    // Written in the file's own encoding: Big5 bytes in a REGEDIT4 file, UTF-16 in a Unicode one.
    const auto inFile = [&](const std::u16string& text) {
        // For the Unicode file the names are first put in UTF-8, and the whole text becomes UTF-16
        // when it is written. Quote then doubles no byte inside a character, since UTF-8 uses only
        // bytes from 0x80 up for these.
        return unicode ? InCodePage(text, "UTF-8") : InCodePage(text, "CP950");
    };
    // The ACP entry is in the same file as the keys, so the file itself says in which code page
    // its names are to be read.
    const std::string file = std::string(unicode ? "Windows Registry Editor Version 5.00" : "REGEDIT4") +
                             "\r\n\r\n[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage]"
                             "\r\n\"ACP\"=\"950\"\r\n\r\n"
                             "[HKEY_LOCAL_MACHINE\\Software\\" +
                             inFile(c.Parent) + "]\r\n" + Quote(inFile(c.Parent)) + "=" +
                             Quote(inFile(c.Child)) + "\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\" +
                             inFile(c.Parent) + "\\" + inFile(c.Child) + "]\r\n\"v\"=\"1\"\r\n";
    Write(unicode ? "\xFF\xFE" + Iconv(file, "UTF-8", "UTF-16LE") : file);
    // Brings the code page 950 into force before a path is passed in or a name is read.
    ASSERT_EQ(GetACP(), 950u);
    FReg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(FReg.OpenKeyReadOnly("Software")) << GetLastErrorText();
    TStringList names;
    FReg.GetKeyNames(names);
    // A name broken at its 0x5C byte would be listed here in a shortened form.
    ASSERT_EQ(names.Count(), 1);
    EXPECT_EQ(names[0], parent);

    // The leading "\" is needed because "Software" is open and a plain path would be looked up
    // below it.
    ASSERT_TRUE(FReg.OpenKeyReadOnly("\\Software\\" + parent)) << GetLastErrorText();
    EXPECT_EQ(FReg.CurrentPath(), "Software\\" + parent);
    EXPECT_EQ(FReg.ReadString(parent), child);
    FReg.GetValueNames(names);
    ASSERT_EQ(names.Count(), 1);
    EXPECT_EQ(names[0], parent);
    FReg.GetKeyNames(names);
    ASSERT_EQ(names.Count(), 1);
    EXPECT_EQ(names[0], child);
    EXPECT_TRUE(FReg.KeyExists(child));

    ASSERT_TRUE(FReg.OpenKeyReadOnly(child)) << GetLastErrorText(); // relative to the open key
    EXPECT_EQ(FReg.CurrentPath(), "Software\\" + parent + "\\" + child);
    EXPECT_EQ(FReg.ReadString("v"), "1");
    FReg.GetKeyNames(names);
    EXPECT_EQ(names.Count(), 0);
    EXPECT_TRUE(FReg.KeyExists("\\Software\\" + parent + "\\" + child));
    // The last byte is missing, so no such key may be found. For 流淚 this leaves the lead byte of 淚
    // at the end, which is just the name that a split at 0x5C would have produced.
    EXPECT_FALSE(FReg.KeyExists("\\Software\\" + parent.substr(0, parent.size() - 1)));
}

// Five names in two file formats give ten tests.
INSTANTIATE_TEST_SUITE_P(Names, Big5KeyTest,
                         ::testing::Combine(::testing::ValuesIn(Big5KeyCases), ::testing::Bool()),
                         [](const auto& info) {
                             std::string name = std::get<0>(info.param).Name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             // Both formats share the case's name, so the suffix keeps the test
                             // names distinct.
                             return name + (std::get<1>(info.param) ? "_unicode" : "_regedit4");
                         });

// The file's code page decides which bytes lead: none in code page 1252, where "\xE9" is "é".
TEST_F(RegistryTest, ARegedit4FileIsReadInTheCodePageItNames) {
    const struct {
        const char* Acp;
        std::vector<std::string> Keys; // under Software, as GetKeyNames lists them, sorted
    } cases[] = {
        // "é", then "Sub" below it; two spellings of one name
        {"dword:000004e4", {"Caf\xE9", "Caf\xE9\x41"}},
        // a double-byte character in each name, whose second byte is no letter to fold
        {"\"936\"", {"Caf\xE9\x41", "Caf\xE9\\Sub", "caf\xE9\x61"}},
    };
    // Both rounds read the same three key lines; only ACP differs. In 1252 (hex 4E4) E9 is a
    // letter: the "\" after it separates Sub, and the endings 41 and 61 are "A" and "a", one key
    // in two spellings. In 936 E9 leads: E9 5C is one character, so nothing is split, and E9 41
    // and E9 61 are two different characters, which makes three keys.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Acp);
        Write(std::string("REGEDIT4\n[HKLM\\SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage]\n\"ACP\"=") +
              c.Acp +
              "\n[HKLM\\Software\\Caf\xE9\\Sub]\n[HKLM\\Software\\Caf\xE9\x41]\n[HKLM\\Software\\caf\xE9\x61]"
              "\n");
        FReg.SetRootKey(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(FReg.OpenKeyReadOnly("\\Software")) << GetLastErrorText();
        TStringList names;
        FReg.GetKeyNames(names);
        std::vector<std::string> listed;
        for (int i = 0; i < names.Count(); ++i)
            listed.push_back(names[i]);
        // Sorted by bytes here, so the test does not depend on the order GetKeyNames uses.
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, c.Keys);
    }
}

TEST_F(RegistryTest, ReadsDwordsAndRefusesOtherTypes) {
    // hex(4) is a dword given as bytes, lowest first: 01,01,00,00 is 1 + 256 = 257. FFFFFFFF reads
    // as -1 because the result is signed, and dword:7 shows that fewer than eight digits are
    // accepted.
    WriteText("REGEDIT4\n[HKLM\\A]\n\"n\"=dword:0000001f\n\"neg\"=dword:FFFFFFFF\n\"short\"=dword:7\n"
              "\"h4\"=hex(4):01,01,00,00\n\"s\"=\"12\"\n\"bin\"=hex:01,02\n\"empty\"=hex:\n");
    FReg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(FReg.OpenKeyReadOnly("A"));
    EXPECT_EQ(FReg.ReadInteger("n"), 31);
    EXPECT_EQ(FReg.ReadInteger("neg"), -1);
    EXPECT_EQ(FReg.ReadInteger("short"), 7);
    EXPECT_EQ(FReg.ReadInteger("h4"), 257);
    EXPECT_EQ(FReg.GetDataType("n"), rdInteger);
    EXPECT_EQ(FReg.GetDataType("s"), rdString);
    EXPECT_EQ(FReg.GetDataType("bin"), rdBinary);
    // A value with no bytes still has a type, unlike the missing value below, which is rdUnknown.
    EXPECT_EQ(FReg.GetDataType("empty"), rdBinary);
    EXPECT_EQ(FReg.GetDataType("none"), rdUnknown);
    for (const char* name : {"s", "bin", "none"}) {
        // Caught by hand because the message is checked too; ADD_FAILURE is reached only if
        // nothing is thrown.
        try {
            FReg.ReadInteger(name);
            ADD_FAILURE() << name << " read as an integer";
        } catch (const ERegistryException& e) {
            EXPECT_EQ(e.Message(), std::string("Invalid data type for '") + name + "'");
        }
    }
    // A number or binary data is refused, not turned into text.
    EXPECT_THROW(FReg.ReadString("n"), ERegistryException);
    EXPECT_THROW(FReg.ReadString("bin"), ERegistryException);
}

TEST_F(RegistryTest, DeletesKeysAndValuesWrittenEarlier) {
    // The lines take effect in file order. "GONE"=- removes "gone" whatever its case, and the
    // value after the deleted key C must not bring C back. Deleting a key that does not exist must
    // not create its parents. Deleting X removes Y with it, and the last line makes X again, now
    // empty.
    WriteText("REGEDIT4\n[HKLM\\A\\B\\C]\n\"v\"=\"1\"\n[HKLM\\A\\B]\n\"keep\"=\"k\"\n\"gone\"=\"g\"\n"
              "\"GONE\"=-\n[-HKLM\\A\\B\\C]\n\"ignored\"=\"i\"\n[-HKLM\\A\\NotThere\\X]\n"
              "[HKLM\\X\\Y]\n\"v\"=\"old\"\n[-HKLM\\X]\n[HKLM\\X]\n");
    FReg.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_FALSE(FReg.KeyExists("A\\B\\C"));
    EXPECT_FALSE(FReg.KeyExists("A\\NotThere"));
    EXPECT_FALSE(FReg.KeyExists("X\\Y"));
    EXPECT_TRUE(FReg.KeyExists("X"));
    ASSERT_TRUE(FReg.OpenKeyReadOnly("A\\B"));
    EXPECT_TRUE(FReg.ValueExists("keep"));
    EXPECT_FALSE(FReg.ValueExists("gone"));
}

TEST_F(RegistryTest, OpensRelativeAndAbsoluteKeysUnderTheRoot) {
    WriteText("REGEDIT4\n[HKCU\\Software\\KRV]\n\"u\"=\"user\"\n[HKEY_LOCAL_MACHINE\\Software\\KRV]\n\"m\"="
              "\"machine\"\n");
    // The starting root, before any SetRootKey. The same path exists under both roots with
    // different values, so "u" and "m" show which root was read.
    EXPECT_EQ(FReg.RootKey(), HKEY_CURRENT_USER);
    ASSERT_TRUE(FReg.OpenKey("Software", false));
    ASSERT_TRUE(FReg.OpenKey("krv", false));
    // The path keeps the spelling passed to OpenKey, not the "KRV" of the file.
    EXPECT_EQ(FReg.CurrentPath(), "Software\\krv");
    EXPECT_EQ(FReg.ReadString("u"), "user");
    EXPECT_TRUE(FReg.KeyExists("\\Software"));
    EXPECT_FALSE(FReg.KeyExists("Software"));    // relative to Software\krv
    EXPECT_FALSE(FReg.OpenKey("Missing", true)); // nothing is created
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(FReg.CurrentPath(), "Software\\krv"); // a failed open keeps the open key
    FReg.SetRootKey(HKEY_LOCAL_MACHINE);
    // Changing the root closes the open key, so the path is empty and "u" reads as empty.
    EXPECT_EQ(FReg.CurrentPath(), "");
    EXPECT_EQ(FReg.ReadString("u"), "");
    ASSERT_TRUE(FReg.OpenKeyReadOnly("\\Software\\KRV"));
    EXPECT_EQ(FReg.ReadString("m"), "machine");
    EXPECT_FALSE(FReg.ValueExists("u"));
    FReg.CloseKey();
    EXPECT_FALSE(FReg.ValueExists("m"));
}

TEST_F(RegistryTest, ListsValueNamesInFileOrderAndKeysSorted) {
    // Neither order is right by chance: zeta stands before Alpha, so keys in file order would
    // fail, and the default value comes second, so sorted value names would fail.
    WriteText("Windows Registry Editor Version "
              "5.00\n[HKLM\\A\\zeta]\n[HKLM\\A\\Alpha]\n[HKLM\\A\\名称]\n[HKLM\\A]\n"
              "\"second\"=\"\"\n@=\"d\"\n\"中文\"=dword:1\n",
              Encoding::Utf16);
    FReg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(FReg.OpenKeyReadOnly("A"));
    TStringList names;
    // The list must be replaced, not extended: with "stale" kept, the count would be 4.
    names.Add("stale");
    FReg.GetValueNames(names);
    ASSERT_EQ(names.Count(), 3);
    EXPECT_EQ(names[0], "second");
    // The default value is listed under an empty name.
    EXPECT_EQ(names[1], "");
    EXPECT_EQ(names[2], "中文");
    FReg.GetKeyNames(names);
    ASSERT_EQ(names.Count(), 3);
    EXPECT_EQ(names[0], "Alpha");
    EXPECT_EQ(names[1], "zeta");
    EXPECT_EQ(names[2], "名称");
    FReg.CloseKey();
    // With no key open the list is emptied too, not left with the three names from before.
    FReg.GetKeyNames(names);
    EXPECT_EQ(names.Count(), 0);
}

TEST_F(RegistryTest, ReadsTheFileAgainWhenItChanges) {
    WriteText("REGEDIT4\n[HKLM\\A]\n\"v\"=\"1\"\n");
    FReg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(FReg.OpenKeyReadOnly("A"));
    EXPECT_EQ(FReg.ReadString("v"), "1");
    WriteText("REGEDIT4\n[HKLM\\A]\n\"v\"=\"2\"\n"); // same size, likely the same file time
    EXPECT_EQ(FReg.ReadString("v"), "1");            // an open key keeps the file as it was read
    // Only opening a key looks at the file again. The path is absolute because "A" is still the
    // open key.
    ASSERT_TRUE(FReg.OpenKeyReadOnly("\\A"));
    EXPECT_EQ(FReg.ReadString("v"), "2");
    std::remove(FPath.c_str());
    EXPECT_FALSE(FReg.KeyExists("\\A"));
}

// A file written just now is read on every call outside a batch, once within one; the next batch
// reads it again.
TEST_F(RegistryTest, WithinABatchAFreshFileIsReadOnce) {
    WriteText("REGEDIT4\n[HKLM\\A]\n\"v\"=\"1\"\n");
    FReg.SetRootKey(HKEY_LOCAL_MACHINE);
    {
        // The batch lasts as long as this object, so the braces mark where it ends.
        const TStampBatch batch;
        const auto first = RegistrySnapshot();
        ASSERT_TRUE(FReg.OpenKeyReadOnly("A"));
        EXPECT_EQ(FReg.ReadString("v"), "1");
        // Opening and reading in between did not replace the snapshot.
        EXPECT_EQ(RegistrySnapshot(), first);
        // One byte longer than before, so the change would show even by the file's size; the batch
        // must hide it all the same.
        WriteText("REGEDIT4\n[HKLM\\A]\n\"v\"=\"22\"\n");
        ASSERT_TRUE(FReg.OpenKeyReadOnly("\\A"));
        EXPECT_EQ(FReg.ReadString("v"), "1") << "changed within the batch";
    }
    {
        const TStampBatch next;
        ASSERT_TRUE(FReg.OpenKeyReadOnly("\\A"));
        EXPECT_EQ(FReg.ReadString("v"), "22");
    }
    // Two calls in a row give different snapshots here, because without a batch the fresh file is
    // read each time.
    const auto outside = RegistrySnapshot();
    EXPECT_NE(RegistrySnapshot(), outside);
}

TEST_F(RegistryTest, MissingFileIsAnEmptyRegistry) {
    // No file has been written, so KRV_REGISTRY names a path where nothing exists.
    FReg.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_FALSE(FReg.OpenKeyReadOnly("SYSTEM"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(FReg.ReadString("x"), "");
    // A missing text reads as empty, but a missing number throws.
    EXPECT_THROW(FReg.ReadInteger("x"), ERegistryException);
}

// Each file has a sound key before its fault: the fault must make the whole file unreadable.
struct MalformedCase {
    const char* File;
    const char* Reason;
};
const MalformedCase Malformed[] = {
    {"", "line 1: not a registry file"},
    {"\x7F"
     "ELF\x02\x01\x01garbage\n[HKLM\\A]\n",
     "line 1: not a registry file"},
    {"Windows Registry Editor Version 4.00\n[HKLM\\A]\n", "line 1: not a registry file"},
    {"REGEDIT4\n[HKLM\\A]\n\"v\"=\"not closed\n", "line 3: quoted text not closed"},
    {"REGEDIT4\n[HKLM\\A]\n\"v\"=\"C:\\Temp\"\n", "line 3: bad escape in quoted text"},
    {"REGEDIT4\n[HKLM\\A]\n\"v\"=\"x\" trailing\n", "line 3: text after the closing quote"},
    {"REGEDIT4\n[HKLM\\A]\n\"v\"=dword:xyz\n", "line 3: bad dword"},
    {"REGEDIT4\n[HKLM\\A]\n\"v\"=dword:123456789\n", "line 3: bad dword"},
    {"REGEDIT4\n[HKLM\\A]\n\"v\"=dword:\n", "line 3: bad dword"},
    {"REGEDIT4\n[HKLM\\A]\n\"v\"=hex:4g\n", "line 3: bad hex byte"},
    {"REGEDIT4\n[HKLM\\A]\n\"v\"=hex:41,,42\n", "line 3: bad hex byte"},
    {"REGEDIT4\n[HKLM\\A]\n\"v\"=hex(2:41\n", "line 3: bad hex type"},
    {"REGEDIT4\n[HKLM\\A]\n\"v\"=hex:41,\\\n", "line 4: file ends inside a continued line"},
    {"REGEDIT4\n[HKLM\\A]\n\"v\"=text\n", "line 3: unknown value data"},
    {"REGEDIT4\n[HKLM\\A]\n\"v\"\n", "line 3: value without \"=\""},
    {"REGEDIT4\n[HKLM\\A]\n\"x\"=\n", "line 3: no data after \"=\""},
    {"REGEDIT4\n[HKLM\\A]\n\"x\"=  \n", "line 3: no data after \"=\""},
    {"REGEDIT4\n[HKLM\\A]\n@=", "line 3: no data after \"=\""},
    {"REGEDIT4\n[HKLM\\A]\n[HKLM\\B\n", "line 3: key without closing \"]\""},
    {"REGEDIT4\n[HKLM\\A]\n[]\n", "line 3: empty key"},
    {"REGEDIT4\n[HKLM\\A]\n[HKEY_NOWHERE\\B]\n", "line 3: unknown root key \"HKEY_NOWHERE\""},
    {"REGEDIT4\n[HKLM\\A]\n[HKLM\\B\\\\C]\n", "line 3: empty key name"},
    {"REGEDIT4\n[HKLM\\A]\n[-HKLM]\n", "line 3: a root key cannot be deleted"},
    {"REGEDIT4\n\"v\"=\"before any key\"\n[HKLM\\A]\n", "line 2: value before the first key"},
    {"REGEDIT4\n[HKLM\\A]\nstray words\n", "line 3: unexpected text"},
    {"Windows Registry Editor Version 5.00\n[HKLM\\A]\n\"v\"=hex(2):41,00,42\n",
     "line 3: odd number of bytes in a Unicode text"},
};

TEST_F(RegistryTest, MalformedFileMakesEveryOpenFail) {
    FReg.SetRootKey(HKEY_LOCAL_MACHINE);
    for (const MalformedCase& c : Malformed) {
        WriteText(c.File, Encoding::AsWritten);
        EXPECT_FALSE(FReg.OpenKeyReadOnly("\\A")) << c.File;
        // Read straight after the failed open, before another registry call can set a new error.
        EXPECT_EQ(GetLastError(), ERROR_BADDB) << c.File;
        EXPECT_EQ(GetLastErrorText(), FPath + ": " + c.Reason);
        EXPECT_FALSE(FReg.KeyExists("\\A")) << c.File;
    }
}

TEST_F(RegistryTest, TruncatedUnicodeFileFails) {
    // The text ends in the quote, "\r" and "\n", six bytes, with the two bytes of 文 before them.
    // Taking away 7 bytes leaves half of 文; taking away 8 leaves whole characters but no closing
    // quote.
    const std::string sound =
        Encode("Windows Registry Editor Version 5.00\r\n[HKLM\\A]\r\n\"v\"=\"中文\"\r\n", Encoding::Utf16);
    FReg.SetRootKey(HKEY_LOCAL_MACHINE);
    Write(sound);
    // The whole file opens, so the failures below come from the cuts alone.
    ASSERT_TRUE(FReg.OpenKeyReadOnly("\\A"));
    Write(sound.substr(0, sound.size() - 7)); // cut inside a character of the closing quote's line
    EXPECT_FALSE(FReg.OpenKeyReadOnly("\\A"));
    EXPECT_EQ(GetLastError(), ERROR_BADDB);
    Write(sound.substr(0, sound.size() - 8)); // cut at a character: the text is not closed
    EXPECT_FALSE(FReg.OpenKeyReadOnly("\\A"));
}

TEST_F(RegistryTest, FindsTheFileInTheUsersConfigurationThenInEtc) {
    const std::string home = std::filesystem::current_path().string() + "/home-of-registry-test";
    // Points HOME at a folder of the test's own, so the real user's configuration is neither read
    // nor changed.
    EnvGuard homeEnv("HOME", home.c_str());
    // Takes away the name the fixture set, since the other places would otherwise not be searched.
    // As a local it ends before the fixture's guard, so the values come back in the right order.
    EnvGuard unnamed("KRV_REGISTRY", nullptr);
    std::filesystem::create_directories(home + "/.config/krv");
    const std::string user = home + "/.config/krv/registry.reg";
    std::ofstream(user, std::ios::trunc) << "REGEDIT4\n[HKLM\\UserFile]\n";
    FReg.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_TRUE(FReg.KeyExists("UserFile"));
    std::remove(user.c_str());
    EXPECT_FALSE(FReg.KeyExists("UserFile")); // /etc/krv/registry.reg, which has no such key
}

} // namespace

namespace {

// Text held in memory stands for the file, parsed as the file is, until it is cleared.
TEST_F(RegistryTest, TextInMemoryStandsForTheFile) {
    WriteText("REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"v\"=\"from the file\"\n");
    // The text in memory belongs to the whole process and would otherwise hide the files of later
    // tests.
    struct Cleared {
        ~Cleared() { ClearRegistryText(); }
    } cleared; // also when an assertion ends the test early
    // Passed as the bytes of a UTF-16 file, mark included, while the file on disk is REGEDIT4 and
    // holds another text.
    SetRegistryText(Encode("Windows Registry Editor Version 5.00\r\n[HKEY_CURRENT_USER\\A]\r\n\"v\"=\"中文\"\r\n",
                           Encoding::Utf16));
    ASSERT_TRUE(FReg.OpenKeyReadOnly("\\A"));
    EXPECT_EQ(FReg.ReadString("v"), "中文");
    SetRegistryText("REGEDIT4\n\"v\"=\"1\"\n");
    EXPECT_FALSE(FReg.OpenKeyReadOnly("\\A"));
    EXPECT_EQ(GetLastError(), ERROR_BADDB);
    // The message begins with "registry text" where the error of a file has its path.
    EXPECT_EQ(GetLastErrorText(), "registry text: line 2: value before the first key");
    ClearRegistryText();
    // The file was not touched in between; clearing the text is enough to bring it back at the
    // next open.
    ASSERT_TRUE(FReg.OpenKeyReadOnly("\\A"));
    EXPECT_EQ(FReg.ReadString("v"), "from the file");
}

} // namespace
