// The manager over a suite database on a private PostgreSQL server (the installation's
// SchedraS.ini names it): the same answers as over SQLite, and SimpleSQL in a read-only
// transaction refusing what it refuses there.
#include "platform/vcl/ListView.h"
#include "platform/vcl/UserInput.h"
#include "platform/win/CodePage.h"
#include "suite/data/SuiteModule.h"
#include "tests/suite/manager/ManagerTest.h"
#include "tests/suite/store/TestDatabases.h"

namespace {

// Uses its own folder and database, since the tests need a SchedraS.ini that leads to the server.
// Config and Folder are built once for the suite and shared by its tests; each test gets a new
// Manager.
class ManagerPostgresTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Config = new TStoreConfig(testdb::TPostgresServer::Get().NewDatabase("manager"));
        // The demo rows are switched on in a copy, so Config keeps the settings NewDatabase gave
        // it, and Snapshot later opens the database with those.
        TStoreConfig demo = *Config;
        demo.DemoRows = true;
        auto store = TStore::Open(demo, {AppServerSchemaModule(), SuiteDataSchemaModule()});
        store->Run([](TStoreSession& s) {
            // InstallDemo puts this same scheme into the SQLite file, which these tests do not
            // ask. Without the row here the GENES check below would find nothing.
            s.Exec("INSERT INTO condition_schemes (ncondition, creator, programme) VALUES ('month end', '796', 'MERX52')");
        });
        Folder = new std::string(InstallDemo("postgres"));
        // Must follow InstallDemo, which removes the whole folder before laying it out.
        // SimpleSQLTables names KRVINTMA alone, so the refused statements that read ADMMG or KRVMA
        // fall outside the list.
        WriteText(*Folder + "/Server/SchedraS.ini",
                  "[DBE Setting]\r\nMainDBType=POSTGRESQL\r\nMainServerName=127.0.0.1:" + std::to_string(Config->Port) +
                      "\r\nMainDBName=" + std::string(Config->Database) + "\r\nMainUserName=" +
                      std::string(Config->User) + "\r\n\r\n[Manager]\r\nSimpleSQLTables=KRVINTMA\r\n");
    }
    static void TearDownTestSuite() {
        delete Config;
        delete Folder;
    }
    void SetUp() override {
        // The variable has to name this suite's folder before the manager is created, because
        // another suite in the same process may have left it on its own installation.
        UseInstallation(*Folder);
        HeadlessWidgetSet()->Reset();
        Manager = CreateOleObject("VexaWorkCenter.Manager");
    }
    void TearDown() override { HeadlessWidgetSet()->Reset(); }

    // Returns the validator's yes or no and leaves the record in result. The arguments passed by
    // reference need variables that can be written to, so the constant params is copied to p
    // first.
    bool Check(const char* table, const char* key, const Variant& params, Variant& result) {
        Variant db = "KRV", p = params;
        return OleCall(OleGet(Manager, "Com_Validator"), "CheckValue",
                       {table, key, Variant::ByRef(db), Variant::ByRef(p), Variant::ByRef(result)})
            .AsBoolean();
    }
    Variant Query(const AnsiString& statement, const AnsiString& column = "") {
        Variant params = VarArrayOf({statement, column});
        return OleCall(OleGet(Manager, "Com_Counter"), "GetCounter",
                       {"SIMPLESQL", Variant::ByRef(params), VarArrayOf({"KRV", "KRV"})});
    }
    // Everything SimpleSQL could reach or harm, as one text.
    static std::string Snapshot() {
        // Reads over a connection of its own rather than through the manager, so the picture does
        // not depend on the code under test. The sorted queries keep the text stable between two
        // calls, and the list of table names makes a created or dropped table show up.
        auto store = TStore::Open(*Config, {});
        return store->Run([](TStoreSession& s) {
            std::string all;
            for (const char* sql : {"SELECT MA001, MA002, MA003 FROM KRVINTMA ORDER BY MA001",
                                    "SELECT COUNT(*) FROM ADMMG", "SELECT COUNT(*) FROM KRVMA",
                                    "SELECT table_name FROM information_schema.tables ORDER BY table_name"})
                for (const TStoreRow& row : s.Query(sql))
                    for (const Variant& v : row)
                        all += VarToStr(v) + "|";
            return all;
        });
    }

    static TStoreConfig* Config;
    static std::string* Folder;
    Variant Manager;
};
TStoreConfig* ManagerPostgresTest::Config = nullptr;
std::string* ManagerPostgresTest::Folder = nullptr;

TEST_F(ManagerPostgresTest, MessagesSystemInformationAndChecksReadTheServer) {
    EXPECT_EQ(VarToStr(OleCall(Manager, "GetMessage", {"I", "000004"})), "作业已提交, 作业编号: %s");
    Variant company = "KRV";
    const Variant info = OleCall(OleGet(Manager, "Com_Counter"), "GetSysInfo", {Variant::ByRef(company)});
    bool named = false;
    // The answer has two dimensions: index 0 of the first holds the names, index 1 the values, and
    // the second dimension counts the entries.
    for (int i = info.LowBound(2); i <= info.HighBound(2); ++i)
        named = named || (VarToStr(info.At({0, i})) == "KRV002" && VarToStr(info.At({1, i})) == "华新示范科技股份有限公司");
    EXPECT_TRUE(named);
    Variant result;
    // The program code is given in lower case on purpose: it must find MERX52 here as it does over
    // SQLite. The GENES check below does the same with its third parameter.
    ASSERT_TRUE(Check("ADMMB", "01", VarArrayOf({"merx52"}), result));
    EXPECT_EQ(VarToStr(result[0]), "单据性质信息表");
    EXPECT_EQ(VarToStr(result[7]), "Document Type List");
    ASSERT_TRUE(Check("CMSMT", "01", VarArrayOf({"MERX52"}), result));
    EXPECT_EQ(VarToStr(result[9]), "制表:");
    EXPECT_TRUE(Check("GENES", "01", VarArrayOf({"month end", "796", "merx52"}), result));
    EXPECT_FALSE(Check("GENES", "01", VarArrayOf({"month end", "801", "MERX52"}), result));
    EXPECT_FALSE(Check("CMSMS", "01", VarArrayOf({"1", "99"}), result));
}

TEST_F(ManagerPostgresTest, TheLookupListsTheKindAskedFor) {
    std::vector<AnsiString> shown;
    HeadlessWidgetSet()->SetResponder([&](TCustomForm& form) {
        // If the form has no lvData, the loop is skipped, shown stays empty and the count of ten
        // below fails, instead of the responder crashing on a null pointer.
        auto* list = dynamic_cast<TListView*>(form.FindComponent("lvData"));
        for (int i = 0; list && i < list->Items()->Count(); ++i)
            shown.push_back(list->Items()->Item(i)->Caption());
        if (list) list->UserSelect(0);
        UserInput::ClickButton(form, "btnOk");
        return mrNone;
    });
    const Variant rows = OleCall(OleGet(Manager, "Com_F2Window"), "F2GetData",
                                 {VarArrayOf({"CMSMQ", "10", VarArrayOf({"9"}), false, "", "KRV", "KRV", 0, 1, false, 3,
                                              "", "", "", "", true, true, Manager, "796"})});
    EXPECT_EQ(shown.size(), 10u);
    ASSERT_TRUE(rows.IsArray());
    // The responder selected the first line, so the one row that comes back must be that line's
    // record; element 1 is its name.
    EXPECT_EQ(VarToStr(rows[0][1]), "会计凭证");
}

TEST_F(ManagerPostgresTest, SimpleSqlAnswersReadsAndRefusesTheRestLeavingTheDatabaseUnchanged) {
    const Variant portal = Query("SELECT MA003 FROM KRVINTMA WHERE MA001='Portal WS' ", "MA003");
    ASSERT_TRUE(portal.IsArray());
    EXPECT_EQ(VarToStr(portal[0][0]), "http://127.0.0.1:8090/PortalWS");
    const std::string before = Snapshot();
    for (const char* statement : RefusedStatements) {
        // A statement that is answered is recorded as a failure without leaving the loop, so one
        // run reports each statement that got through.
        try {
            Query(statement);
            ADD_FAILURE() << "not refused: " << statement;
        } catch (const EOleException& e) {
            EXPECT_FALSE(e.Message().empty());
        }
    }
    EXPECT_EQ(Snapshot(), before);
    // The connection is still usable and still read only.
    EXPECT_EQ(VarToStr(Query("SELECT MA003 FROM KRVINTMA WHERE MA001='StartupPortal' ")[0][0]), "Y");
}

} // namespace
