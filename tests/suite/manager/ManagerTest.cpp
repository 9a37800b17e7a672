/*
 * Calls the manager by late binding, as a client would, and compares its answers with the demo
 * data. Most tests share one demo installation per suite and get a new manager each, from which
 * they take the counter and validator objects. The tests on code pages and on a locked or missing
 * database lay out a folder of their own, adjust it, point KRV_REGISTRY at it and then create the
 * manager, in that order. Refusals are expected as EOleException, while failed lookups are
 * expected as false, empty or unassigned values.
 */
#include <openssl/sha.h>
#include <sys/stat.h>

#include "lang/CodeConverter.h"
#include "runtime/DownLoad.h"
#include "platform/win/CodePage.h"
#include "tests/suite/manager/ManagerTest.h"

namespace {

// UTF-8 texts; plain literals of this file are GB2312 bytes.
std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// A file that cannot be opened gives an empty string, not an error, so callers comparing contents
// rely on the file being there.
std::string FileBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// ---- Manager ---------------------------------------------------------------------------------

TEST_F(TManagerTest, GetMessageAnswersTheCatalogueTextInTheDatabaseCodePage) {
    // The last case asks with a small "e", so the kind of message is matched without regard to
    // case. Places such as %s come back unfilled; putting in the values is left to the caller.
    const std::pair<const char*, const char*> cases[] = {
        {"E", "000038"}, {"I", "000004"}, {"R", "200235"}, {"W", "000003"}, {"e", "000001"}};
    const char* texts[] = {"启动参数不完整, 本程序无法执行!", "作业已提交, 作业编号: %s", "条件方案读取失败, 资料已损坏!",
                           "%s没有设定完整: 共 %s 个, 第 %s 个为空白!", "%s不存在, 请重新输入!"};
    // The count comes from cases alone and texts is read by the same index, so a new case needs
    // its text at the same position or the loop reads past the end.
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(VarToStr(OleCall(Manager, "GetMessage", {cases[i].first, cases[i].second})), texts[i])
            << cases[i].first << cases[i].second;
}

TEST_F(TManagerTest, AnUnknownCodeAnswersATextNamingItWithoutFormatPlaces) {
    // "12%s4" is the hard case: the number itself looks like a format place. After Format with no
    // arguments the text must still show 12%s4, so the manager has to escape the percent sign in
    // its answer.
    for (const char* number : {"999999", "12%s4"}) {
        const AnsiString text = VarToStr(OleCall(Manager, "GetMessage", {"E", number}));
        EXPECT_NE(text.find(AnsiString("E")), AnsiString::npos);
        // Formatted as the plug-in formats it, the text shows the code as it was asked for.
        EXPECT_NE(Format(text, {}).find(number), AnsiString::npos) << text;
    }
}

TEST_F(TManagerTest, VersionAndProductComeFromTheInstallation) {
    EXPECT_FALSE(VarToStr(OleGet(Manager, "VersionType")).empty());
    EXPECT_EQ(OleGet(Manager, "ProductID").AsInteger(), 3);
}

TEST_F(TManagerTest, EachServiceObjectIsOneObjectPerManager) {
    for (const char* member : {"Com_Counter", "Com_Validator", "Com_F2Window"}) {
        // The first reference is held while the property is read again, so equal pointers mean one
        // object and not a reused address. Clients depend on this: a property set on the validator
        // must still be there when it is fetched the next time.
        const Variant first = OleGet(Manager, member);
        ASSERT_EQ(first.VarType(), varDispatch) << member;
        EXPECT_EQ(first.AsDispatch(), OleGet(Manager, member).AsDispatch()) << member;
    }
}

TEST_F(TManagerTest, GetFileListDescribesAFileOfThePackageFolder) {
    // The file is written in capitals and asked for in small letters below, so the lookup has to
    // ignore case even on a file system that does not.
    const std::string file = *Folder + "/Server/S_PKG/MERX53S.DLL"; // not one of the linked libraries
    WriteText(file, "abc");
    const AnsiString info = VarToStr(OleCall(Manager, "GetFileList", {VarArrayOf({"merx53s.dll"})}));
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    char stamp[16];
    std::tm parts{};
    // The stamp is in UTC, not local time. It has fourteen digits, so 5 January 2024 at noon would
    // read 20240105120000, and fits the sixteen bytes with its closing zero.
    gmtime_r(&st.st_mtime, &parts);
    std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &parts);
    EXPECT_NE(info.find(std::string("<Modify>") + stamp + "</Modify>"), AnsiString::npos) << info;
    EXPECT_NE(info.find("<Path>" + std::filesystem::canonical(file).string() + "</Path>"), AnsiString::npos) << info;
    // The well-known SHA-256 digest of the three bytes "abc". A newline added by WriteText would
    // change it.
    EXPECT_NE(info.find("<SHA256>ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad</SHA256>"),
              AnsiString::npos)
        << info;
}

TEST_F(TManagerTest, TheDownloadReadsTheAnswerForTheProgramsServerLibrary) {
    // The installation links the built MERX52S.DLL into the package folder.
    const AnsiString info = VarToStr(OleCall(Manager, "GetFileList", {VarArrayOf({"merx52s.dll"})}));
    const TFileInfo parsed = ParseFileInfo(info);
    // The folder reported is the package folder, with its closing slash, and not the bin folder
    // the library is linked from.
    EXPECT_EQ(parsed.Folder, *Folder + "/Server/S_PKG/");
    EXPECT_EQ(parsed.Stamp.size(), 14u);
    unsigned char digest[SHA256_DIGEST_LENGTH];
    // The expected digest is taken from the built library itself, so the answer must describe the
    // content behind the link.
    const std::string bytes = FileBytes(std::string(KR_BINARY_DIR) + "/bin/MERX52S.DLL");
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    // Two digits for each of the 32 bytes and a closing zero make 65 characters. Each snprintf may
    // write three, and its zero is overwritten by the next pair.
    char hex[2 * SHA256_DIGEST_LENGTH + 1];
    for (int i = 0; i < SHA256_DIGEST_LENGTH; ++i)
        std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    EXPECT_EQ(parsed.Sha256, hex);
}

TEST_F(TManagerTest, GetFileListOfAMissingOrOutsideFileIsEmpty) {
    // This file really exists one level above the package folder. The empty answer for
    // "../SchedraS.copy" therefore shows that the path was turned down, not that nothing was
    // found.
    WriteText(*Folder + "/Server/SchedraS.copy", "x");
    for (const char* name : {"none.dll", "../SchedraS.copy", "", ".."})
        EXPECT_EQ(VarToStr(OleCall(Manager, "GetFileList", {VarArrayOf({name})})), "") << name;
}

TEST_F(TManagerTest, CallHelpOpensTheProgramsPageOrSaysItIsMissing) {
    // /bin/true ends at once with success, so the call can open the page without a viewer
    // appearing on the test machine.
    setenv("KRV_OPENER", "/bin/true", 1);
    WriteText(*Folder + "/Client/Help/1520000.htm", "<html></html>");
    OleCall(Manager, "CallHelp", {VarArrayOf({"MER", "1520000"})});
    EXPECT_TRUE(HeadlessWidgetSet()->Shown().empty());
    for (const char* code : {"1529999", "../Server/SchedraS"}) {
        // Clears the messages of the turn before; otherwise the second code would find two of them
        // and the count of one would fail.
        HeadlessWidgetSet()->Reset();
        OleCall(Manager, "CallHelp", {VarArrayOf({"MER", code})});
        ASSERT_EQ(HeadlessWidgetSet()->Shown().size(), 1u) << code;
        EXPECT_EQ(HeadlessWidgetSet()->Shown()[0].DlgType, mtInformation);
        EXPECT_NE(HeadlessWidgetSet()->Shown()[0].Text.find("本程序的说明页不存在"), AnsiString::npos);
    }
    // A bare string instead of the array of two values is an error for the caller, not a message
    // on the screen.
    EXPECT_THROW(OleCall(Manager, "CallHelp", {"MER"}), EOleException);
}

// ---- Counter ---------------------------------------------------------------------------------

TEST_F(TManagerTest, GetSysInfoAnswersNamesAndValuesOfTheCompany) {
    const Variant counter = OleGet(Manager, "Com_Counter");
    Variant company = "KRV";
    const Variant info = OleCall(counter, "GetSysInfo", {Variant::ByRef(company)});
    ASSERT_EQ(info.DimCount(), 2);
    EXPECT_EQ(info.LowBound(1), 0);
    EXPECT_EQ(info.HighBound(1), 1);
    // Collected by name so that the checks do not depend on the order of the entries.
    std::map<AnsiString, AnsiString> values;
    for (int i = info.LowBound(2); i <= info.HighBound(2); ++i)
        values[VarToStr(info.At({0, i}))] = VarToStr(info.At({1, i}));
    EXPECT_EQ(values["KRV002"], "华新示范科技股份有限公司");
    EXPECT_EQ(values["Sys001"], "1");
    EXPECT_EQ(values["Sys002"], "/");
    EXPECT_EQ(values["SYS181"], "Y");
    EXPECT_EQ(values.count("SYS010"), 1u);

    Variant other = "NONE";
    const Variant none = OleCall(counter, "GetSysInfo", {Variant::ByRef(other)});
    // An unknown company gives an array without entries rather than an error. A loop from 0 to -1
    // makes no turn, so callers can walk it as usual.
    EXPECT_EQ(none.HighBound(2), -1);
}

class SimpleSqlTest : public TManagerTest {
protected:
    // The column must be one that the statement returns. The default suits the statements that
    // read MA003; the others pass an empty text or a name of their own.
    Variant Query(const AnsiString& statement, const AnsiString& column = "MA003") {
        Variant params = VarArrayOf({statement, column});
        return OleCall(OleGet(Manager, "Com_Counter"), "GetCounter",
                       {"SIMPLESQL", Variant::ByRef(params), VarArrayOf({"KRV", "KRV"})});
    }
};

TEST_F(SimpleSqlTest, AnswersTheRowsOfTheStatement) {
    const Variant portal = Query("SELECT MA003 FROM KRVINTMA WHERE MA001='StartupPortal' ");
    ASSERT_TRUE(portal.IsArray());
    // Equal bounds mean exactly one row. The result is indexed by row first and then by column.
    ASSERT_EQ(portal.HighBound() - portal.LowBound(), 0);
    EXPECT_EQ(VarToStr(portal[portal.LowBound()][0]), "Y");
    EXPECT_EQ(VarToStr(Query("SELECT MA003 FROM KRVINTMA WHERE MA001='Portal WS' ")[0][0]),
              "http://127.0.0.1:8090/PortalWS");
    // No matching row gives an unassigned value and not an array of length zero, so a caller has
    // to test for that before indexing.
    EXPECT_TRUE(Query("SELECT MA003 FROM KRVINTMA WHERE MA001='none'").IsEmpty());
    // With an empty column name both selected columns come back. KRVINTMA holds two rows, so
    // two[1][1] is MA003 of StartupPortal, the second in order.
    const Variant two = Query("SELECT MA001, MA003 FROM KRVINTMA ORDER BY MA001", "");
    ASSERT_EQ(two.HighBound(), 1);
    EXPECT_EQ(VarToStr(two[0][0]), "Portal WS");
    EXPECT_EQ(VarToStr(two[1][1]), "Y");
    // MA009 is not among the columns of the statement, and that is an error rather than an empty
    // answer.
    EXPECT_THROW(Query("SELECT MA003 FROM KRVINTMA", "MA009"), EOleException);
}

TEST_F(SimpleSqlTest, RefusesAnythingButOneReadingSelectOverTheAllowedTablesAndChangesNothing) {
    const std::string db = *Folder + "/Server/suite.db";
    // The whole database file is compared byte by byte, which also catches changes to the schema
    // or to tables that no query here looks at.
    const std::string before = FileBytes(db);
    for (const char* statement : RefusedStatements) {
        try {
            Query(statement, "");
            ADD_FAILURE() << "not refused: " << statement;
        } catch (const EOleException& e) {
            EXPECT_FALSE(e.Message().empty());
        }
    }
    EXPECT_EQ(FileBytes(db), before);
    // A refusal must not leave the counter unusable, so an ordinary read has to work after the
    // whole list.
    EXPECT_EQ(VarToStr(Query("SELECT MA003 FROM KRVINTMA WHERE MA001='StartupPortal' ")[0][0]), "Y");
}

TEST_F(SimpleSqlTest, AnUnknownCounterNameAnswersUnassigned) {
    Variant params = VarArrayOf({"x"});
    EXPECT_TRUE(OleCall(OleGet(Manager, "Com_Counter"), "GetCounter",
                        {"NEXTNUMBER", Variant::ByRef(params), VarArrayOf({"KRV", "KRV"})})
                    .IsEmpty());
}

// ---- Validator -------------------------------------------------------------------------------

class ValidatorTest : public TManagerTest {
protected:
    void SetUp() override {
        // The base class has to run first: it creates the manager that the validator is taken
        // from.
        TManagerTest::SetUp();
        Validator = OleGet(Manager, "Com_Validator");
    }
    // CheckValue and QueryData take the same five arguments, so the member's name is passed in.
    // The record or rows arrive in result, and the return value tells whether something was found.
    bool Call(const char* member, const char* table, const char* key, const Variant& params, Variant& result) {
        Variant db = "KRV";
        Variant p = params;
        return OleCall(Validator, member,
                       {table, key, Variant::ByRef(db), Variant::ByRef(p), Variant::ByRef(result)})
            .AsBoolean();
    }
    Variant Validator;
};

TEST_F(ValidatorTest, CheckValueAnswersTheElementsTheProgramsRead) {
    // Index is the zero-based place in the returned record, where the programs expect the value.
    // The last case gives the table in small letters and a bare string instead of an array, and
    // both are accepted for a check with one parameter.
    struct Case {
        const char* Table;
        const char* Key;
        Variant Params;
        int Index;
        const char* Expected;
    } cases[] = {
        {"ADMMB", "01", VarArrayOf({"MERX52"}), 0, "单据性质信息表"},
        {"ADMMB", "01", VarArrayOf({"merx52"}), 4, "Y"},
        {"ADMMB", "01", VarArrayOf({"MERX52"}), 7, "Document Type List"},
        {"ADMMB", "11", VarArrayOf({"MERX52"}), 3, "N"},
        {"ADMMB", "11", VarArrayOf({"MERX51"}), 3, "Y"},
        {"CMSMT", "01", VarArrayOf({"MERX52"}), 0, "01"},
        {"CMSMT", "01", VarArrayOf({"MERX52"}), 1, "Y"},
        {"CMSMT", "01", VarArrayOf({"MERX52"}), 3, "本报表仅供内部参考"},
        {"CMSMT", "01", VarArrayOf({"MERX52"}), 6, "01"},
        {"CMSMT", "01", VarArrayOf({"MERX51"}), 1, "N"},
        {"CMSMT", "01", VarArrayOf({"MERX52"}), 11, "核准:"},
        {"CMSMS", "01", VarArrayOf({"1", "02"}), 1, "机密文件 请勿外流"},
        {"CMSMS", "01", VarArrayOf({"2", "02"}), 2, "主管:"},
        {"CMSMA", "02", VarArrayOf({""}), 0, "http://127.0.0.1:8080/WebReport/"},
        {"CMSMQ", "01", VarArrayOf({"9010"}), 1, "会计凭证"},
        {"KRVMA", "01", VarArrayOf({"801"}), 3, "lin@example.com"},
        {"GENES", "01", VarArrayOf({"month end", "796", "MERX52"}), 0, "month end"},
        {"admmb", "01", "MERX52", 0, "单据性质信息表"},
    };
    for (const Case& c : cases) {
        Variant result;
        // Stops the test here, because indexing a result that is not an array would only hide the
        // first failure behind a second one.
        ASSERT_TRUE(Call("CheckValue", c.Table, c.Key, c.Params, result)) << c.Table << " " << c.Key;
        ASSERT_TRUE(result.IsArray());
        EXPECT_EQ(VarToStr(result[c.Index]), c.Expected) << c.Table << " " << c.Key << " " << c.Index;
    }
}

TEST_F(ValidatorTest, NotFoundUnknownOrMalformedIsFalseWithAnEmptyResult) {
    // Three groups: records that do not exist, tables or keys that are not known, and parameters
    // that are too few, empty, null or nested. "Month End" fails because the scheme's name is
    // compared with case, although program codes are not.
    struct Case {
        const char* Table;
        const char* Key;
        Variant Params;
    } cases[] = {
        {"ADMMB", "01", VarArrayOf({"NONE"})},
        {"CMSMS", "01", VarArrayOf({"1", "99"})},
        {"CMSMS", "01", VarArrayOf({"3", "01"})},
        {"CMSMS", "01", VarArrayOf({"1"})},
        {"CMSMA", "02", VarArrayOf({"OTHER"})},
        {"GENES", "01", VarArrayOf({"month end", "801", "MERX52"})},
        {"GENES", "01", VarArrayOf({"Month End", "796", "MERX52"})},
        {"NOSUCH", "01", VarArrayOf({"x"})},
        {"ADMMB", "99", VarArrayOf({"MERX52"})},
        {"ADMMB", "01", Variant()},
        {"ADMMB", "01", Variant::Null()},
        {"ADMMB", "01", VarArrayOf({VarArrayOf({"MERX52"})})},
    };
    for (const Case& c : cases) {
        // Starts with a value so that the check below proves the validator clears it. A caller
        // that reuses the variable must not see an earlier record.
        Variant result = "left over";
        EXPECT_FALSE(Call("CheckValue", c.Table, c.Key, c.Params, result)) << c.Table << " " << c.Key;
        EXPECT_TRUE(result.IsEmpty());
    }
}

TEST_F(ValidatorTest, TheProductDecidesWhetherAProgramExists) {
    Variant result;
    // The same two codes swap their answers with the product: under 3 MERB01 exists and MERX99
    // does not, under 5 it is the other way round. MERX52 is still found under 5.
    OleSet(Validator, "ProductID", 3);
    EXPECT_FALSE(Call("CheckValue", "ADMMB", "01", VarArrayOf({"MERX99"}), result));
    EXPECT_TRUE(Call("CheckValue", "ADMMB", "01", VarArrayOf({"MERB01"}), result));
    OleSet(Validator, "ProductID", 5);
    EXPECT_TRUE(Call("CheckValue", "ADMMB", "01", VarArrayOf({"MERX99"}), result));
    EXPECT_FALSE(Call("CheckValue", "ADMMB", "01", VarArrayOf({"MERB01"}), result));
    EXPECT_TRUE(Call("CheckValue", "ADMMB", "01", VarArrayOf({"MERX52"}), result));
}

TEST_F(ValidatorTest, TheDataLimitHidesCodesOfItsTable) {
    Variant result;
    // The text holds the table's name and then the permitted codes, each closed by the character
    // 3. The literals are split because a hexadecimal escape takes in all hex digits that follow:
    // "\x03" joined to "9010" or "E510" would be read as one long number.
    OleSet(Validator, "BaseLimited", AnsiString("CMSMQ\x03" "9010\x03" "E510\x03"));
    EXPECT_TRUE(Call("CheckValue", "CMSMQ", "01", VarArrayOf({"9010"}), result));
    EXPECT_FALSE(Call("CheckValue", "CMSMQ", "01", VarArrayOf({"A110"}), result));
    EXPECT_TRUE(Call("CheckValue", "KRVMA", "01", VarArrayOf({"801"}), result)); // another table
    // A separator with no table before it limits nothing, so A110, hidden a moment ago, is found
    // again.
    OleSet(Validator, "BaseLimited", AnsiString("\x03"));
    EXPECT_TRUE(Call("CheckValue", "CMSMQ", "01", VarArrayOf({"A110"}), result));
}

TEST_F(ValidatorTest, QueryDataAnswersEveryRecordAsARow) {
    Variant result;
    ASSERT_TRUE(Call("QueryData", "CMSMT", "01", VarArrayOf({"MERX52"}), result));
    ASSERT_TRUE(result.IsArray());
    ASSERT_EQ(result.HighBound() - result.LowBound(), 0);
    // Row first, then element: QueryData wraps the record in a list even when there is just one,
    // while CheckValue gives the same text directly as result[9].
    EXPECT_EQ(VarToStr(result[0][9]), "制表:");
}

// ---- code pages and a missing database -------------------------------------------------------

TEST(ManagerCodePage, ABig5DatabaseGetsTraditionalTextsInBig5) {
    const std::string folder = InstallDemo("big5");
    // Replaces the settings InstallDemo laid out, so it has to come after that call and before the
    // manager is created.
    WriteText(folder + "/Server/SchedraS.ini",
              "[DBE Setting]\r\nMainDBType=SQLITE\r\nMainDBName=suite.db\r\n[CodePage]\r\nDBCodePage=950\r\n");
    UseInstallation(folder);
    const Variant manager = CreateOleObject("VexaWorkCenter.Manager");
    const AnsiString text = VarToStr(OleCall(manager, "GetMessage", {"I", "000004"}));
    // The answer is in Big5 bytes and is turned into UTF-8 for the comparison, since a plain
    // literal in this file would be GB2312 and could never match.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, MultiByteToWideChar(950, text)), U8(u8"作業已提交, 作業編號: %s"));
    // Parameters arrive in Big5 as well.
    Variant db = "KRV", result;
    Variant code = VarArrayOf({"MERX52"});
    ASSERT_TRUE(OleCall(OleGet(manager, "Com_Validator"), "CheckValue",
                        {"ADMMB", "01", Variant::ByRef(db), Variant::ByRef(code), Variant::ByRef(result)})
                    .AsBoolean());
    EXPECT_EQ(VarToStr(result[0]), Utf8ToAnsi(U8(u8"單據性質信息表"), 950));
}

TEST(ManagerCodePage, ABig5InterfaceShowsTheCatalogueInTraditionalCharacters) {
    const std::string folder = InstallDemo("big5ui");
    // Here the database stays in code page 936 and only the interface is 950. The manager
    // therefore answers in GB, and the converter, not the manager, makes the traditional text.
    WriteText(folder + "/Client/SchedraC.ini",
              "[Server Information]\r\nComputerName=127.0.0.1\r\n[CodePage]\r\nUICodePage=950\r\nDBCodePage=936\r\n");
    UseInstallation(folder);
    // The plug-in's converter for that interface, as a window reads message texts through it.
    TCodeConverter converter(nullptr);
    // If the converter had not picked up the two code pages, it would convert nothing useful and
    // the text comparison below would fail for a misleading reason.
    ASSERT_EQ(converter.DBKind(), ckGBToBig5);
    const Variant manager = CreateOleObject("VexaWorkCenter.Manager");
    const Variant shown = converter.DBToUI(OleCall(manager, "GetMessage", {"E", "000038"}));
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, MultiByteToWideChar(950, VarToStr(shown))),
              U8(u8"啟動參數不完整, 本程序無法執行!"));
}

TEST(ManagerLockedDatabase, AnswersEmptyValuesWhileLockedAndReadsOnceFree) {
    const std::string folder = InstallDemo("locked");
    // With a timeout of 0 the manager does not wait for the lock, so the failing calls return at
    // once.
    WriteText(folder + "/Server/SchedraS.ini",
              "[DBE Setting]\r\nMainDBType=SQLITE\r\nMainDBName=suite.db\r\n[Manager]\r\nBusyTimeout=0\r\n");
    UseInstallation(folder);
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open((folder + "/Server/suite.db").c_str(), &writer), SQLITE_OK);
    // The update sets MA002 to itself, so the lock is taken and used without changing a value. In
    // exclusive locking mode SQLite keeps the file lock beyond the end of a transaction.
    ASSERT_EQ(sqlite3_exec(writer, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; "
                                   "UPDATE KRVINTMA SET MA002 = MA002",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    const Variant manager = CreateOleObject("VexaWorkCenter.Manager");
    // With the catalogue out of reach the text still names the code, so the user sees which
    // message was meant.
    EXPECT_NE(VarToStr(OleCall(manager, "GetMessage", {"E", "000038"})).find("000038"), AnsiString::npos);
    Variant db = "KRV", params = VarArrayOf({"MERX52"}), result;
    const Variant validator = OleGet(manager, "Com_Validator");
    auto check = [&] {
        return OleCall(validator, "CheckValue",
                       {"ADMMB", "01", Variant::ByRef(db), Variant::ByRef(params), Variant::ByRef(result)})
            .AsBoolean();
    };
    EXPECT_FALSE(check());
    ASSERT_EQ(sqlite3_exec(writer, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    // The commit alone would not free the file in exclusive locking mode; closing the connection
    // does.
    sqlite3_close(writer);
    // The same manager and validator are asked again, so a failed read must not be remembered as a
    // lasting state.
    EXPECT_TRUE(check());
    EXPECT_EQ(VarToStr(OleCall(manager, "GetMessage", {"E", "000038"})), "启动参数不完整, 本程序无法执行!");
}

TEST(ManagerMissingDatabase, AnswersEmptyValuesAndNeverCrashes) {
    const std::string folder = InstallDemo("nodb");
    // Removed after the installation is complete, so the settings still name a database that is no
    // longer there.
    std::filesystem::remove(folder + "/Server/suite.db");
    UseInstallation(folder);
    const Variant manager = CreateOleObject("VexaWorkCenter.Manager");
    const AnsiString text = VarToStr(OleCall(manager, "GetMessage", {"E", "000038"}));
    EXPECT_NE(text.find("000038"), AnsiString::npos);
    Variant db = "KRV", params = VarArrayOf({"MERX52"}), result;
    EXPECT_FALSE(OleCall(OleGet(manager, "Com_Validator"), "CheckValue",
                         {"ADMMB", "01", Variant::ByRef(db), Variant::ByRef(params), Variant::ByRef(result)})
                     .AsBoolean());
    Variant company = "KRV";
    // Unlike the message and the check, the company's values have no harmless substitute, so this
    // call reports an error.
    EXPECT_THROW(OleCall(OleGet(manager, "Com_Counter"), "GetSysInfo", {Variant::ByRef(company)}), EOleException);
    // SQLite normally creates a missing file when opening it. An empty database left behind would
    // hide the real trouble from the next start, so the manager must open without creating.
    EXPECT_FALSE(std::filesystem::exists(folder + "/Server/suite.db"));
}


// A statement that would never end is stopped with an error; the manager answers the next call.
TEST_F(SimpleSqlTest, AStatementThatNeverEndsIsStopped) {
    // The table has two rows, so joining t0 to t59 gives 2 to the power of 60, more than 10 to the
    // power of 18 combinations to count. Sixty also stays below SQLite's limit of 64 tables in a
    // join, so the statement is accepted and really runs.
    AnsiString tables = "KRVINTMA t0";
    for (int i = 1; i < 60; ++i)
        tables += ", KRVINTMA t" + IntToStr(i);
    try {
        Query("SELECT COUNT(*) AS MA003 FROM " + tables);
        ADD_FAILURE() << "a cross join of sixty tables answered";
    } catch (const EOleException& e) {
        // The wording tells a stop during the run from a refusal beforehand, which would raise the
        // same exception type.
        EXPECT_NE(e.Message().find("too long"), AnsiString::npos) << e.Message();
    }
    EXPECT_EQ(VarToStr(Query("SELECT MA003 FROM KRVINTMA WHERE MA001='StartupPortal' ")[0][0]), "Y");
}
} // namespace
