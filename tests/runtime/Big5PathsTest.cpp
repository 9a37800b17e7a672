// On a code page 950 machine the second byte of many Traditional characters is 0x5C, the byte of "\":
// folders named with them must work for the configuration, the alert logs and the download.
#include <zip.h>

#include "platform/rtl/SysUtils.h"
#include "platform/win/CodePage.h"
#include "runtime/AlertLog.h"
#include "runtime/Common.h"
#include "runtime/DownLoad.h"
#include "runtime/SchedraIni.h"
#include "tests/ScratchTest.h"

namespace {

// Every character of code page 950 whose second byte is 0x5C, followed by "能".
std::vector<AnsiString> BackslashFolderNames() {
    // The closing "能" keeps 0x5C off the end of a name, so in these folders it stands in the
    // middle, where code that scans byte by byte would take it for a delimiter.
    std::vector<AnsiString> names;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        const AnsiString bytes{char(lead), '\x5C'};
        const WideString wide = CodePageToWide(bytes, 950);
        // A pair counts if it decodes to one UTF-16 unit other than the substitute "?" and encodes
        // back to the same two bytes. Without the way back, a name could turn into another
        // folder's name once it is converted.
        if (wide.size() == 1 && wide != u"?" && WideToCodePage(wide, 950) == bytes)
            names.push_back(bytes + WideToCodePage(u"能", 950));
    }
    return names;
}

class Big5PathsTest : public TScratchTest {
protected:
    void SetUp() override {
        TScratchTest::SetUp();
        SetLogClock([] { return EncodeDate(2024, 3, 5); });
    }
    void TearDown() override {
        SetLogClock({});
        TScratchTest::TearDown();
        GetACP(); // texts converted by later tests use the default code page again
    }
    // A Big5 machine whose client is installed in base.
    void Install(const AnsiString& base) {
        // SetRegistry replaces what was set before, so the three keys go in as one text. ACP makes
        // 950 the ANSI code page, ClientPath leads to the folder under test and GoAhead lets the
        // download test update its file.
        SetRegistry(Key("SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage", Value("ACP", "950")) +
                    Key("Software\\KRV\\Schedra", Value("ClientPath", base)) +
                    Key("Software\\TOBR\\Wexbrook", Value("GoAhead", "1")));
    }
};

TEST_F(Big5PathsTest, TheCharactersExist) {
    const std::vector<AnsiString> names = BackslashFolderNames();
    // The next test loops over this list and would pass without checking a thing if the list were
    // empty.
    EXPECT_GE(names.size(), 89u);
    EXPECT_NE(std::find(names.begin(), names.end(), WideToCodePage(u"功能", 950)), names.end());
}

TEST_F(Big5PathsTest, ConfigurationAndLogsInSuchAFolder) {
    for (const AnsiString& name : BackslashFolderNames()) {
        SCOPED_TRACE(IntToHex(Byte(name[0]), 2));
        const AnsiString base = Path(name);
        Install(base);
        WriteFile(base + "/SchedraC.ini", "[Client Components]\r\nLangType=CHT\r\n[Server Information]\r\n"
                                          "ComputerName=10.1.2.3\r\n[WorkDLLPath]\r\nPkg=" + name + "\r\n");
        const TSchedraIniC client;
        // The path is registered without a closing delimiter and comes back with one.
        EXPECT_EQ(client.ClientPath(), base + "/");
        EXPECT_EQ(client.LangType(), "CHT");
        EXPECT_EQ(client.Servers().At({0, 0}).AsString(), "10.1.2.3");
        ASSERT_EQ(client.WorkDLLPaths()->Count(), 1);
        // The relative Pkg entry is resolved against the client folder, so the name occurs twice
        // in a row in the result.
        EXPECT_EQ(client.WorkDLLPaths()->Strings(0), base + "/" + name + "/");

        EXPECT_TRUE(WriteAlertLog("libstrs", "line", 'D'));
        EXPECT_EQ(ReadFile(base + "/Log/Alert_libstrs_20240305.log"), "[2024/03/05 00:00:00:000] line\r\n");
    }
}

TEST_F(Big5PathsTest, DownloadFromAndIntoSuchFolders) {
    for (const char16_t* wide : {u"功能", u"許可", u"蓋章", u"淚水"}) {
        const AnsiString name = WideToCodePage(wide, 950);
        SCOPED_TRACE(IntToHex(Byte(name[0]), 2));
        const AnsiString base = Path("client" + name);
        Install(base);
        const AnsiString server = Path("server/" + name);
        std::filesystem::create_directories(server.c_str());
        int error = 0;
        zip_t* archive = zip_open((server + "/lib.dll.zip").c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        ASSERT_NE(archive, nullptr);
        // The last argument of zip_source_buffer is 0: libzip does not free the bytes, and they
        // must last until zip_close reads them. A literal does.
        ASSERT_GE(zip_file_add(archive, "Lib.dll", zip_source_buffer(archive, "new", 3, 0), 0), 0);
        ASSERT_EQ(zip_close(archive), 0);
        const AnsiString local = base + "/" + name + "/Lib.dll";
        WriteFile(local, "old");

        // The server names the file with Windows delimiters.
        const AnsiString windowsServer = StringReplace(server, "/", "\\", rfReplaceAll);
        // The cut must fall at the delimiter before Lib.dll, and the 0x5C inside the characters
        // must come through unchanged.
        EXPECT_EQ(ParseFileInfo("<Path>" + windowsServer + "\\Lib.dll</Path>").Folder, windowsServer + "\\");
        AnsiString errorText;
        // The zip is found only if the delimiters are told apart from the 0x5C bytes within the
        // names. The stamp in 2099 makes the update due.
        EXPECT_TRUE(UpdateFromFileInfo("<Modify>20990101000000</Modify><Path>" + windowsServer +
                                           "\\Lib.dll</Path>",
                                       local, false, errorText))
            << errorText;
        EXPECT_EQ(ReadFile(local), "new");
    }
}

} // namespace
