/*
 * Runs the client and server configuration readers against a made-up registry and ini files in a
 * scratch folder. A test first installs the registry, then writes SchedraC.ini or SchedraS.ini
 * below app, and then constructs a reader, which loads its settings while it is being constructed.
 * The order matters, because the getters are queried straight afterwards. Base holds the installed
 * folder, and the expected paths are built on it.
 */
#include "runtime/SchedraIni.h"

#include "platform/rtl/SysUtils.h"
#include "platform/win/System.h"
#include "Edition.h"
#include "runtime/Paths.h"
#include "runtime/SqlPassword.h"
#include "tests/ScratchTest.h"

namespace {

const char* const CodePageKey = "SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage";

class SchedraIniTest : public TScratchTest {
protected:
    // The registry with the ANSI code page and the service key; an empty base path leaves the
    // value out, a null one the whole key.
    void Install(const char* clientPath, const char* acp = "936", const std::string& extra = "") {
        std::string body = Key(CodePageKey, Value("ACP", acp));
        if (clientPath) {
            std::string values = extra;
            // Client and server get the same folder, so one installation serves both readers and
            // their ini files lie side by side.
            if (*clientPath) values += Value("ClientPath", clientPath) + Value("ServerPath", clientPath);
            body += Key("Software\\KRV\\Schedra", values);
        }
        SetRegistry(body);
    }
    void InstallHere(const std::string& extra = "", const char* acp = "936") {
        // Base is set before the call because Install receives a pointer to its characters, and
        // the tests later compare paths with it. It already ends in a slash, so it can be joined
        // directly with a file name.
        Base = Path("app/");
        Install(Base.c_str(), acp, extra);
    }
    void ClientFile(const std::string& content) { WriteFile(Folder / "app" / "SchedraC.ini", content); }
    void ServerFile(const std::string& content) { WriteFile(Folder / "app" / "SchedraS.ini", content); }

    AnsiString Base;
};

TEST_F(SchedraIniTest, MissingRegistryKeyGivesE000015AndTheDefaults) {
    // Without the service key the reader still has to be usable: the getters return built-in
    // defaults, and the code page, which sits under another key, is still evaluated.
    Install(nullptr, "1252");
    TSchedraIniC client;
    EXPECT_EQ(client.ErrorCode(), "E;000015");
    EXPECT_FALSE(client.LoadConfig());
    EXPECT_EQ(client.ClientPath(), "");
    EXPECT_EQ(client.ProfileType(), "0");
    EXPECT_EQ(client.UserName(), "Default");
    EXPECT_EQ(client.SystemCodePage(), "437");
    EXPECT_EQ(client.UICodePage(), "437");
    EXPECT_EQ(client.DBCodePage(), "936");
    EXPECT_EQ(client.UIKind(), 0);
    EXPECT_EQ(client.DBKind(), 0);
    // After this failure Servers is an empty Variant, not an array without columns, so callers
    // must test for that before asking for its bounds.
    EXPECT_TRUE(VarIsEmpty(client.Servers()));
    EXPECT_EQ(client.WorkDLLPaths()->Count(), 0);
    const TSchedraIniS server;
    EXPECT_EQ(server.ErrorCode(), "E;000015");
}

TEST_F(SchedraIniTest, EmptyBasePathFailsWithoutErrorCode) {
    Install("");
    TSchedraIniC client;
    // LoadConfig reports the failure while ErrorCode stays empty, so an empty code alone does not
    // prove that the configuration was loaded.
    EXPECT_FALSE(client.LoadConfig());
    EXPECT_EQ(client.ErrorCode(), "");
    EXPECT_EQ(client.IniFileName(), "");
}

// One row of the code page table: the registry's ANSI code page, the text written to both ini
// files, and then the three pages and two kinds expected from them.
struct TCodePageCase {
    const char* Acp;
    const char* File;
    const char* System;
    const char* UI;
    const char* DB;
    int UIKind;
    int DBKind;
};

class CodePageTest : public SchedraIniTest, public ::testing::WithParamInterface<TCodePageCase> {};

TEST_P(CodePageTest, KindsFollowTheCodePages) {
    const TCodePageCase& c = GetParam();
    InstallHere("", c.Acp);
    ClientFile(c.File);
    ServerFile(c.File);
    const TSchedraIniC client;
    const TSchedraIniS server;
    // Both readers got the same file text and must agree. The casts give the list elements one
    // common pointer type, without which the type of the braced list could not be deduced.
    for (const TSchedraIni* ini :
         {static_cast<const TSchedraIni*>(&client), static_cast<const TSchedraIni*>(&server)}) {
        EXPECT_EQ(ini->SystemCodePage(), c.System) << ini->ClassName();
        EXPECT_EQ(ini->UICodePage(), c.UI) << ini->ClassName();
        EXPECT_EQ(ini->DBCodePage(), c.DB) << ini->ClassName();
        EXPECT_EQ(ini->UIKind(), c.UIKind) << ini->ClassName();
        EXPECT_EQ(ini->DBKind(), c.DBKind) << ini->ClassName();
    }
}

// Without a file the UI page follows the system page and the DB page is 936; an ANSI page of 1252
// is turned into 437. In these rows UIKind is 2 for a UI page of 950, 4 for 936 on a 950 system,
// and otherwise 0. DBKind compares UI with DB: 936 with 950 gives 1, 950 with 936 gives 2, and
// equal pages or a UI page of 437 give 0.
INSTANTIATE_TEST_SUITE_P(
    Table, CodePageTest,
    ::testing::Values(
        TCodePageCase{"1252", "", "437", "437", "936", 0, 0},
        TCodePageCase{"950", "", "950", "950", "936", 2, 2},
        TCodePageCase{"950", "[CodePage]\nUICodePage=936\nDBCodePage=950\n", "950", "936", "950", 4, 1},
        TCodePageCase{"936", "[CodePage]\nUICodePage=936\nDBCodePage=950\n", "936", "936", "950", 0, 1},
        TCodePageCase{"936", "[CodePage]\nUICodePage=950\n", "936", "950", "936", 2, 2},
        TCodePageCase{"936", "[CodePage]\nUICodePage=950\nDBCodePage=950\n", "936", "950", "950", 2, 0},
        TCodePageCase{"936", "[codepage]\nuicodepage=437\n", "936", "437", "936", 0, 0}));

// The keys the 7.0 edition does not read: CreateGifBeforeSendEF, AutoCheckNewMsg, CheckInterval,
// PopupMsg, LoginCheck.
void ExpectNineOnlyKeys(const TSchedraIniC& client, const std::vector<AnsiString>& expected90) {
    const std::vector<AnsiString> actual = {client.CreateGifBeforeSendEF(), client.AutoCheckNewMsg(),
                                            client.CheckInterval(), client.PopupMsg(), client.LoginCheck()};
    // In the other edition the expectation is five empty strings, whatever the file holds, so
    // these keys must not fall back to the defaults of the 9.0 edition.
    EXPECT_EQ(actual, KrEdition90 ? expected90 : std::vector<AnsiString>(5));
}

TEST_F(SchedraIniTest, ClientDefaultsWithoutAFile) {
    InstallHere();
    const TSchedraIniC client;
    // A missing ini file is no error; the reader works on with its defaults.
    EXPECT_EQ(client.ErrorCode(), "");
    EXPECT_EQ(client.ClientPath(), Base);
    EXPECT_EQ(client.ProfilePath(), Base);
    EXPECT_EQ(client.IniFileName(), Base + "SchedraC.ini");
    EXPECT_EQ(client.LangType(), "ENG");
    EXPECT_EQ(client.ProductVersion(), "");
    EXPECT_FALSE(client.SupportCallBack());
    // Servers is a two-dimensional array with the names in row 0, the ports in row 1 and one
    // column per server. A high bound of 0 in the second dimension therefore means one server.
    ASSERT_EQ(VarArrayDimCount(client.Servers()), 2);
    EXPECT_EQ(VarArrayHighBound(client.Servers(), 2), 0);
    EXPECT_EQ(client.Servers().At({0, 0}).AsString(), "127.0.0.1");
    EXPECT_EQ(client.Servers().At({1, 0}).AsInteger(), 211);
    ASSERT_EQ(client.WorkDLLPaths()->Count(), 1);
    EXPECT_EQ(client.WorkDLLPaths()->Strings(0), Base + "C_PKG/");
    ExpectNineOnlyKeys(client, {"Y", "1", "1", "1", "0"});
}

TEST_F(SchedraIniTest, ClientReadsEveryKey) {
    InstallHere();
    ClientFile("[Client Components]\nLangType=CHT\n[ProductVersion]\nVersion=9.0.1\n"
               "[UserDefine]\nCreateGifBeforeSendEF=N\n[Server Information]\nSupportCallBack=yes\n"
               "ComputerName=srv1;srv2;\nServerPort=212\n"
               "[TaskMessageCenter Setting]\nAutoCheckNewMsg=0\nCheckInterval=5\nPopupMsg=0\nLoginCheck=1\n");
    const TSchedraIniC client;
    EXPECT_EQ(client.LangType(), "CHT");
    EXPECT_EQ(client.ProductVersion(), "9.0.1");
    EXPECT_TRUE(client.SupportCallBack());
    // The semicolon after srv2 ends that name and does not start a third, so the highest column is
    // 1. The single ServerPort is repeated for both servers.
    ASSERT_EQ(VarArrayHighBound(client.Servers(), 2), 1);
    EXPECT_EQ(client.Servers().At({0, 0}).AsString(), "srv1");
    EXPECT_EQ(client.Servers().At({0, 1}).AsString(), "srv2");
    EXPECT_EQ(client.Servers().At({1, 0}).AsInteger(), 212);
    EXPECT_EQ(client.Servers().At({1, 1}).AsInteger(), 212);
    ExpectNineOnlyKeys(client, {"N", "0", "5", "0", "1"});
}

TEST_F(SchedraIniTest, ServerNamesAreCutButNotTrimmed) {
    // Reading the ini value strips the outer blanks and quotes, but the cut at the semicolons
    // leaves inner blanks alone: "  srv1 ; srv2  " becomes "srv1 " and " srv2". An empty name
    // between or after others is kept, so "one;;" gives two names, while one closing semicolon
    // adds none. A port that is no number becomes 211.
    const struct {
        const char* Line;
        std::vector<AnsiString> Names;
        int Port;
    } cases[] = {
        {"ComputerName=a;;b\nServerPort=x", {"a", "", "b"}, 211},
        {"ComputerName=  srv1 ; srv2  ", {"srv1 ", " srv2"}, 211},
        {"ComputerName=\"only;\"\nServerPort=1024", {"only"}, 1024},
        {"ComputerName=one;;", {"one", ""}, 211},
    };
    for (const auto& c : cases) {
        InstallHere();
        ClientFile(std::string("[Server Information]\n") + c.Line + "\n");
        const TSchedraIniC client;
        SCOPED_TRACE(c.Line);
        // The high bound is inclusive, hence the 1 added to get a count. The assertion ends the
        // test on a mismatch, before the loop can index a column that does not exist.
        ASSERT_EQ(VarArrayHighBound(client.Servers(), 2) + 1, static_cast<int>(c.Names.size()));
        for (int i = 0; i < static_cast<int>(c.Names.size()); ++i) {
            EXPECT_EQ(client.Servers().At({0, i}).AsString(), c.Names[i]);
            EXPECT_EQ(client.Servers().At({1, i}).AsInteger(), c.Port);
        }
    }
}

TEST_F(SchedraIniTest, BlankServerNameGivesE000016) {
    // A lone semicolon counts as blank too, although an empty name next to a real one is accepted.
    for (const char* line : {"ComputerName=", "ComputerName=   ", "ComputerName= ; "}) {
        InstallHere();
        ClientFile(std::string("[Server Information]\n") + line + "\n[WorkDLLPath]\nP1=\\Lib\n");
        TSchedraIniC client;
        SCOPED_TRACE(line);
        EXPECT_EQ(client.ErrorCode(), "E;000016");
        EXPECT_TRUE(VarIsEmpty(client.Servers()));
        ASSERT_EQ(client.WorkDLLPaths()->Count(), 1);
        // The entry is still the raw line P1=\Lib, not an absolute folder as after a successful
        // load. Code that uses this list must therefore check the error code first.
        EXPECT_EQ(client.WorkDLLPaths()->Strings(0), "P1=\\Lib");
        EXPECT_FALSE(client.LoadConfig());
    }
}

TEST_F(SchedraIniTest, ConnectionTimeOutsAreReadWithTheirDefaults) {
    const int connect = TSchedraIniC::DefaultConnectTimeoutMs, call = TSchedraIniC::DefaultCallTimeoutMs;
    // A time-out is taken when it is a positive number; zero, negative, empty and non-numeric
    // values give the default, and so does a key in another section. The two are judged
    // separately: in the third row CallTimeout is 1 while ConnectTimeout keeps its default.
    const struct {
        std::string File;
        int Connect, Call;
    } cases[] = {
        {"", connect, call},
        {"[Server Information]\nConnectTimeout=2500\nCallTimeout=700\n", 2500, 700},
        {"[server information]\ncalltimeout= 1 \n", connect, 1},
        {"[Server Information]\nConnectTimeout=0\nCallTimeout=-5\n", connect, call},
        {"[Server Information]\nConnectTimeout=soon\nCallTimeout=\n", connect, call},
        {"[DBPasswordCtrl]\nConnectTimeout=2500\n", connect, call},
    };
    for (const auto& c : cases) {
        InstallHere();
        ClientFile(c.File);
        SCOPED_TRACE(c.File);
        TSchedraIniC client;
        EXPECT_EQ(client.ConnectTimeoutMs(), c.Connect);
        EXPECT_EQ(client.CallTimeoutMs(), c.Call);
    }
}

TEST_F(SchedraIniTest, SharedTokenIsDecodedAndEmptyWhenAbsent) {
    // The token is stored encoded and is looked up in DBPasswordCtrl alone. The encoded form
    // consists of hexadecimal digits, so a token containing a semicolon or an equals sign passes
    // through the ini syntax unharmed. An encoded empty token decodes to an empty text, the same
    // result as an absent one.
    const struct {
        std::string File;
        AnsiString Expected;
    } cases[] = {
        {"", ""},
        {"[Server Information]\nComputerName=srv\n", ""},
        {"[DBPasswordCtrl]\nSharedToken=\n", ""},
        {"[DBPasswordCtrl]\nSharedToken=" + EncodeSQLSa("s3cret") + "\n", "s3cret"},
        {"[dbpasswordctrl]\nsharedtoken=  " + EncodeSQLSa("\xB9\xA6\xC4\xDC;=x") + "  \n",
         "\xB9\xA6\xC4\xDC;=x"},
        {"[DBPasswordCtrl]\nSharedToken=" + EncodeSQLSa("") + "\n", ""},
        {"[Server Information]\nSharedToken=" + EncodeSQLSa("elsewhere") + "\n", ""},
        // Not as krencode writes it: never the raw text, and never quoted in a log.
        {"[DBPasswordCtrl]\nSharedToken=plain-secret\n", PasswordErrorMarker},
        // Read even when the server names are missing.
        {"[Server Information]\nComputerName=\n[DBPasswordCtrl]\nSharedToken=" + EncodeSQLSa("t") + "\n",
         "t"},
    };
    for (const auto& c : cases) {
        InstallHere();
        ClientFile(c.File);
        SCOPED_TRACE(c.File);
        TSchedraIniC client;
        EXPECT_EQ(client.SharedToken(), c.Expected);
        // The expected result is derived from the file text: loading fails when ComputerName is
        // directly followed by the line end. "ComputerName=srv" does not match this search, so
        // that row must load.
        EXPECT_EQ(client.LoadConfig(), c.File.find("ComputerName=\n") == std::string::npos);
    }
    InstallHere();
    ClientFile("[DBPasswordCtrl]\nSharedToken=plain-secret\n");
    TSchedraIniC client;
    // The client above has already tried to decode the bad token. The decoder's error message
    // quotes the failing digit pair after a dollar sign, so "$pl" in a file would mean that the
    // start of the token had been written there.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(Folder)) {
        if (entry.is_regular_file() && entry.path().filename() != "SchedraC.ini") // the decoder's quote
            EXPECT_EQ(ReadFile(entry.path()).find("$pl"), std::string::npos) << entry.path();
    }
}

TEST_F(SchedraIniTest, SupportCallBackRule) {
    const struct {
        const char* Value;
        bool Expected;
    } cases[] = {{"yes", true}, {"YES", true}, {"y", true},  {"1", true}, {"True", true},
                 {"on", false}, {"0", false},  {"2", false}, {"", false}, {"no", false}};
    for (const auto& c : cases) {
        InstallHere();
        ClientFile(std::string("[Server Information]\nSupportCallBack=") + c.Value + "\n");
        // The two readers look in different sections: the client in Server Information, the server
        // in DBPasswordCtrl.
        ServerFile(std::string("[DBPasswordCtrl]\nSupportCallBack=") + c.Value + "\n");
        EXPECT_EQ(TSchedraIniC().SupportCallBack(), c.Expected) << c.Value;
        EXPECT_EQ(TSchedraIniS().SupportCallBack(), c.Expected) << c.Value;
    }
}

TEST_F(SchedraIniTest, PerUserProfileFolder) {
    AnsiString user;
    ASSERT_TRUE(GetUserName(user));
    // ProfileType 1 switches to settings per user, with the file expected in Profile/<user>/ below
    // the base folder.
    InstallHere(Value("ProfileType", "1"));
    ClientFile("[Client Components]\nLangType=BASE\n");
    {
        // As long as the user has no file of their own, path and settings come from the base
        // folder, although ProfileType and UserName already show the per-user mode. The reported
        // name is cut to 32 characters.
        const TSchedraIniC client;
        EXPECT_EQ(client.ProfileType(), "1");
        EXPECT_EQ(client.UserName(), user.substr(0, 32));
        EXPECT_EQ(client.ProfilePath(), Base);
        EXPECT_EQ(client.IniFileName(), Base + "SchedraC.ini");
        EXPECT_EQ(client.LangType(), "BASE");
    }
    // Once this file exists, a newly constructed reader takes it in place of the shared one, and
    // LangType changes from BASE to MINE.
    WriteFile(Folder / "app" / "Profile" / user / "SchedraC.ini", "[Client Components]\nLangType=MINE\n");
    const TSchedraIniC client;
    EXPECT_EQ(client.ProfilePath(), Base + "Profile/" + user + "/");
    EXPECT_EQ(client.IniFileName(), Base + "Profile/" + user + "/SchedraC.ini");
    EXPECT_EQ(client.LangType(), "MINE");
    // The default package folder stays below the base folder and does not move to the profile.
    EXPECT_EQ(client.WorkDLLPaths()->Strings(0), Base + "C_PKG/");
}

TEST_F(SchedraIniTest, ProfileTypeZeroOrEmptySharesOneFile) {
    for (const char* type : {"0", ""}) {
        InstallHere(Value("ProfileType", type));
        const TSchedraIniC client;
        // The value is reported as stored: an empty ProfileType is not turned into "0", though
        // both mean the shared file.
        EXPECT_EQ(client.ProfileType(), type);
        EXPECT_EQ(client.UserName(), "Default");
        EXPECT_EQ(client.ProfilePath(), Base);
    }
}

TEST_F(SchedraIniTest, BasePathGetsATrailingDelimiter) {
    // InstallHere would supply a path that already ends in a slash, so this test installs the bare
    // folder itself.
    const AnsiString bare = Path("app");
    Install(bare.c_str());
    const TSchedraIniC client;
    EXPECT_EQ(client.ClientPath(), bare + "/");
    EXPECT_EQ(client.WorkDLLPaths()->Strings(0), bare + "/C_PKG/");
}

TEST_F(SchedraIniTest, WorkDLLPathsAreMadeAbsoluteInFileOrder) {
    InstallHere();
    const std::string section =
        "[WorkDLLPath]\nFirst=\\Lib\\\nSecond=E:\\X\nThird=rel\\sub\nFourth=/opt/krv/lib\n"
        "Fifth=\\\\share\\pkg\n";
    ClientFile(section);
    ServerFile(section);
    const std::vector<AnsiString> expected = {Base + "Lib/", "E:/X/", Base + "rel/sub/", "/opt/krv/lib/",
                                              "//share/pkg/"};
    const TSchedraIniC client;
    const TSchedraIniS server;
    TStringList paths;
    // The stale entry must be gone afterwards: GetWorkDLLPaths replaces the caller's list and does
    // not append to it.
    paths.Add("stale");
    server.GetWorkDLLPaths(&paths);
    for (const TStrings* list :
         {static_cast<const TStrings*>(client.WorkDLLPaths()),
          static_cast<const TStrings*>(server.WorkDLLPaths()), static_cast<const TStrings*>(&paths)}) {
        ASSERT_EQ(list->Count(), static_cast<int>(expected.size()));
        for (int i = 0; i < list->Count(); ++i)
            EXPECT_EQ(list->Strings(i), expected[i]);
    }
}

// The rule depends on nothing but its two arguments, so the test needs neither registry nor
// scratch folder. An empty folder yields the base itself, with its backslashes turned round.
TEST(ExpandToBaseTest, FolderRule) {
    const struct {
        const char* Folder;
        const char* Expected;
    } cases[] = {
        {"\\Lib\\", "D:/App/Lib/"},       {"E:\\X\\", "E:/X/"},       {"Lib\\", "D:/App/Lib/"},
        {"\\\\srv\\pkg\\", "//srv/pkg/"}, {"/opt/pkg/", "/opt/pkg/"}, {"", "D:/App/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExpandToBase(c.Folder, "D:\\App\\"), c.Expected) << c.Folder;
}

TEST_F(SchedraIniTest, ServerDefaultsWithoutAFile) {
    InstallHere();
    const TSchedraIniS server;
    EXPECT_EQ(server.ErrorCode(), "");
    EXPECT_EQ(server.ServerPath(), Base);
    EXPECT_EQ(server.IniFileName(), Base + "SchedraS.ini");
    // DBSettings has four rows of eight columns, both counted from 0. Row 0 describes the main
    // database, row 1 the temporary one, row 2 the server name, the two ports and the code order,
    // and row 3 the Ect login.
    const Variant& db = server.DBSettings();
    ASSERT_EQ(VarArrayDimCount(db), 2);
    EXPECT_EQ(VarArrayHighBound(db, 1), 3);
    EXPECT_EQ(VarArrayHighBound(db, 2), 7);
    const struct {
        int Row, Column;
        Variant Expected;
    } cells[] = {
        {0, 0, "Vexa"},     {0, 1, "sa"},         {0, 2, ""},   {0, 3, "MSSQL"},
        {0, 4, ""},         {0, 5, ""},           {0, 6, 300},  {0, 7, 3000},
        {1, 0, "VexaTemp"}, {1, 1, "sa"},         {1, 2, ""},   {1, 3, "PARADOX"},
        {1, 4, ""},         {1, 5, "PostgreSQL"}, {1, 6, 300},  {1, 7, 3000},
        {2, 0, ""},         {2, 1, 211},          {2, 2, 1024}, {2, 3, "Chinese_Taiwan_Stroke_BIN"},
        {3, 0, "EDIDATA"},  {3, 1, "sa"},         {3, 2, ""},
    };
    for (const auto& c : cells) {
        const Variant& cell = db.At({c.Row, c.Column});
        // The types are compared as well, because VarToStr alone would not tell the number 300
        // from the text "300".
        EXPECT_EQ(VarType(cell), VarType(c.Expected)) << c.Row << "," << c.Column;
        EXPECT_EQ(VarToStr(cell), VarToStr(c.Expected)) << c.Row << "," << c.Column;
    }
    // Rows 2 and 3 are shorter than the database rows, and their last four columns stay
    // unassigned.
    for (int column = 4; column <= 7; ++column) {
        EXPECT_TRUE(VarIsEmpty(db.At({2, column})));
        EXPECT_TRUE(VarIsEmpty(db.At({3, column})));
    }
    EXPECT_EQ(server.MainDBKind(), 0);
    EXPECT_EQ(server.SystemControlAddress(), "");
    EXPECT_EQ(server.OtherSystemControlAddress(), "");
    ASSERT_EQ(server.WorkDLLPaths()->Count(), 1);
    EXPECT_EQ(server.WorkDLLPaths()->Strings(0), Base + "S_PKG/");
}

TEST_F(SchedraIniTest, ServerReadsEveryKey) {
    InstallHere();
    // The main password is stored under XXXXXX, and it and TempPassword are decoded, while
    // EctPassword arrives exactly as written. MainCommandTimeOut=bad is no number and gives the
    // default 3000.
    ServerFile(
        "[ProductVersion]\nVersion=9\n[DBE Setting]\nMainUserName=main\nXXXXXX=" + EncodeSQLSa("mainpw") +
        "\nMainAlias=MA\nMainDBType=oracle\nMainDBName=MDB\nMainServerName=msrv\n"
        "SystemControlAddress=ctl\nOtherSystemControlAddress= \nMainConnectionTimeOut=30\n"
        "MainCommandTimeOut=bad\nTempAlias=TA\nTempUserName=temp\nTempPassword=" +
        EncodeSQLSa("") +
        "\nTempDBType=MSSQL\nTempDBName=TDB\nTempDriverName=SQLOLEDB\nTempConnectionTimeOut=31\n"
        "TempCommandTimeOut=32\nDataBaseCodeOrder=Chinese_PRC_BIN\nEctAlias=EA\nEctUserName=ect\n"
        "EctPassword=plain\n[DBPasswordCtrl]\nComputerName=  host  "
        "\nServerPort=212\nClientSocketPort=2048\n");
    const TSchedraIniS server;
    const Variant& db = server.DBSettings();
    const struct {
        int Row, Column;
        Variant Expected;
    } cells[] = {
        {0, 0, "MA"},   {0, 1, "main"},  {0, 2, "mainpw"}, {0, 3, "oracle"},   {0, 4, "MDB"},
        {0, 5, "msrv"}, {0, 6, 30},      {0, 7, 3000},     {1, 0, "TA"},       {1, 1, "temp"},
        {1, 2, ""},     {1, 3, "MSSQL"}, {1, 4, "TDB"},    {1, 5, "SQLOLEDB"}, {1, 6, 31},
        {1, 7, 32},     {2, 0, "host"},  {2, 1, 212},      {2, 2, 2048},       {2, 3, "Chinese_PRC_BIN"},
        {3, 0, "EA"},   {3, 1, "ect"},   {3, 2, "plain"},
    };
    for (const auto& c : cells)
        EXPECT_EQ(VarToStr(db.At({c.Row, c.Column})), VarToStr(c.Expected)) << c.Row << "," << c.Column;
    EXPECT_EQ(server.ProductVersion(), "9");
    EXPECT_EQ(server.MainDBKind(), 1);
    EXPECT_EQ(server.SystemControlAddress(), KrEdition90 ? "ctl" : "");
    // OtherSystemControlAddress is blank in the file, so the 9.0 edition falls back to
    // MainServerName, here msrv; the other edition leaves both addresses empty.
    EXPECT_EQ(server.OtherSystemControlAddress(), KrEdition90 ? "msrv" : "");
}

TEST_F(SchedraIniTest, MainDBKindByType) {
    const struct {
        const char* Type;
        // The type is compared as a whole word without regard to case, so DB2X does not count as
        // DB2. Unknown types give 0, the same as MSSQL.
        int Kind;
    } cases[] = {{"ORACLE", 1}, {"Oracle", 1}, {"db2", 2}, {"DB2", 2}, {"MSSQL", 0}, {"DB2X", 0}, {"", 0}};
    for (const auto& c : cases) {
        InstallHere();
        ServerFile(std::string("[DBE Setting]\nMainDBType=") + c.Type + "\n");
        EXPECT_EQ(TSchedraIniS().MainDBKind(), c.Kind) << c.Type;
    }
}

} // namespace
