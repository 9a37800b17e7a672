/*
 * Lays the demo installation out in a scratch folder and checks the result from outside: files on
 * disk, the registry text, and rows read through a separate SQLite connection. Each test starts
 * from a new root with a bin folder holding two dummy libraries, so what the layout may pick up
 * from there is known. LayOutDemo answers with a failure text, empty on success, and sets an
 * optional flag that tells a newly made installation from one it kept.
 */
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "platform/win/System.h"
#include "suite/data/DemoInstall.h"

namespace fs = std::filesystem;

namespace {

class DemoInstallTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Named after the running test, so the tests do not share a folder; what an earlier run
        // left there is removed first.
        Root = std::string(GetTempPath()) + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(Root);
        Bin = Root + "/bin";
        fs::create_directories(Bin);
        std::ofstream(Bin + "/MERX52S.DLL") << "library";
        std::ofstream(Bin + "/PROBES.DLL") << "not a demo program's library";
    }

    // Gives the first column of the first row as text, and "(none)" alike for a statement that
    // does not prepare, no row, or a NULL.
    std::string Value(const std::string& sql) {
        sqlite3* db = nullptr;
        // Without the create flag a missing database stays missing instead of being made by the
        // check; writing is needed for the UPDATE below.
        sqlite3_open_v2((Root + "/demo/Server/suite.db").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_stmt* statement = nullptr;
        std::string value = "(none)";
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0))
            value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return value;
    }

    std::string Root, Bin;
};

TEST_F(DemoInstallTest, LaysOutTheWholeInstallation) {
    bool created = false;
    ASSERT_EQ(LayOutDemo({Root + "/demo", Bin, false}, &created), "");
    EXPECT_TRUE(created);
    // The registry and the links hold resolved paths, so a temp folder reached through a symlink
    // would not match unless resolved here too.
    const std::string demo = fs::canonical(Root + "/demo").string();
    for (const char* part : {"registry.reg", "Client/SchedraC.ini", "Server/SchedraS.ini", "Server/suite.db",
                             "Client/Log", "Server/Log", "Server/Output", "Server/S_PKG", "Client/Help"})
        EXPECT_TRUE(fs::exists(demo + "/" + part)) << part;
    std::ifstream in(DemoRegistryFile(demo));
    const std::string registry((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(registry.find("\"ServerPath\"=\"" + demo + "/Server/\""), std::string::npos) << registry;
    EXPECT_NE(registry.find("[HKEY_CLASSES_ROOT\\VexaWorkCenter.Manager\\InprocServer32]\r\n@=\"" +
                            fs::canonical(Bin).string() + "/VexaWorkCenter.dll\""),
              std::string::npos)
        << registry;
    EXPECT_EQ(fs::read_symlink(demo + "/Server/S_PKG/MERX52S.DLL"), fs::canonical(Bin) / "MERX52S.DLL");
    // The bin folder holds both libraries, but only the demo program's own is linked into the
    // package folder.
    EXPECT_FALSE(fs::exists(demo + "/Server/S_PKG/PROBES.DLL"));
    EXPECT_EQ(Value("SELECT MB002 FROM ADMMB WHERE MB001 = 'MERX52'"), reinterpret_cast<const char*>(u8"单据性质信息表"));
    EXPECT_EQ(Value("SELECT version FROM schema_versions WHERE module = 'data'"), "1");
    EXPECT_EQ(Value("SELECT limit_header FROM user_rights WHERE user_id = '801'"), "CMSMQ");
}

TEST_F(DemoInstallTest, AnExistingInstallationIsKeptUnlessReset) {
    ASSERT_EQ(LayOutDemo({Root + "/demo", Bin, false}), "");
    // One step of the statement is enough: SQLite makes all changes of an UPDATE with RETURNING
    // before it gives the first row.
    Value("UPDATE KRVINTMA SET MA003 = 'N' WHERE MA001 = 'StartupPortal' RETURNING MA003");
    ASSERT_EQ(Value("SELECT MA003 FROM KRVINTMA WHERE MA001 = 'StartupPortal'"), "N");
    // Starts as true, so the false expected below must have been written by the call.
    bool created = true;
    ASSERT_EQ(LayOutDemo({Root + "/demo", Bin, false}, &created), "");
    EXPECT_FALSE(created);
    EXPECT_EQ(Value("SELECT MA003 FROM KRVINTMA WHERE MA001 = 'StartupPortal'"), "N");
    ASSERT_EQ(LayOutDemo({Root + "/demo", Bin, true}, &created), "");
    EXPECT_TRUE(created);
    EXPECT_EQ(Value("SELECT MA003 FROM KRVINTMA WHERE MA001 = 'StartupPortal'"), "Y");
    EXPECT_FALSE(fs::exists(Root + "/demo/Server/suite.db.new"));
}

TEST_F(DemoInstallTest, AFolderThatCannotBeMadeIsAClearFailure) {
    // A plain file where a parent folder is needed makes the creation fail whatever rights the
    // test runs with.
    std::ofstream(Root + "/file") << "in the way";
    const std::string failure = LayOutDemo({Root + "/file/demo", Bin, false});
    EXPECT_NE(failure.find("cannot make"), std::string::npos) << failure;
    EXPECT_FALSE(fs::exists(Root + "/file/demo"));
}

} // namespace
