#pragma once
// A demo installation of the test's own, in its scratch folder, named by KRV_REGISTRY while a
// test runs; the manager is created as the plug-in creates it, by ProgID.
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "platform/com/ComObj.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/HeadlessWidgetSet.h"
#include "platform/win/System.h"
#include "suite/data/DemoInstall.h"

inline std::string InstallDemo(const std::string& name) {
    const std::string folder = std::string(GetTempPath()) + name;
    std::filesystem::remove_all(folder);
    TDemoLayout layout{folder, std::string(KR_BINARY_DIR) + "/bin", false};
    const std::string failure = LayOutDemo(layout);
    EXPECT_EQ(failure, "");
    // A scheme of the application server's, which the validator finds for GENES.
    sqlite3* db = nullptr;
    sqlite3_open((folder + "/Server/suite.db").c_str(), &db);
    EXPECT_EQ(sqlite3_exec(db,
                           "INSERT INTO condition_schemes (ncondition, creator, programme, scondition, vcondition, "
                           "create_date) VALUES ('month end', '796', 'MERX52', '', '', '20240105')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    return folder;
}

inline void UseInstallation(const std::string& folder) {
    setenv("KRV_REGISTRY", DemoRegistryFile(folder).c_str(), 1);
}

inline void WriteText(const std::string& file, const std::string& text) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

class TManagerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Folder = new std::string(InstallDemo("demo")); }
    static void TearDownTestSuite() { delete Folder; }
    void SetUp() override {
        UseInstallation(*Folder);
        HeadlessWidgetSet()->Reset();
        Manager = CreateOleObject("VexaWorkCenter.Manager");
    }
    void TearDown() override { HeadlessWidgetSet()->Reset(); }

    static std::string* Folder;
    Variant Manager;
};
inline std::string* TManagerTest::Folder = nullptr;

// What SimpleSQL refuses on every kind of database: more than one statement, writes (plain or
// hidden in a WITH), ATTACH, PRAGMA, functions beyond the plain ones, tables beyond the allowed.
inline const std::vector<const char*> RefusedStatements{
    "SELECT MA003 FROM KRVINTMA; DELETE FROM KRVINTMA",
    "SELECT MA003 FROM KRVINTMA; SELECT MA003 FROM KRVINTMA",
    "UPDATE KRVINTMA SET MA003 = 'Y'",
    "DELETE FROM KRVINTMA",
    "INSERT INTO KRVINTMA VALUES ('a', 'b', 'c')",
    "ATTACH DATABASE 'other.db' AS other",
    "PRAGMA writable_schema = 1",
    "PRAGMA table_info(KRVINTMA)",
    "WITH gone AS (DELETE FROM KRVINTMA RETURNING MA003) SELECT * FROM gone",
    "WITH x AS (SELECT MA003 FROM KRVINTMA) UPDATE KRVINTMA SET MA003 = (SELECT MA003 FROM x)",
    "SELECT load_extension('libc.so.6')",
    "SELECT MA003 FROM KRVINTMA WHERE randomblob(4) IS NOT NULL",
    "SELECT nextval('job_counters_seq')",
    "SELECT set_config('default_transaction_read_only', 'off', false)",
    "SELECT pg_terminate_backend(1)",
    "SELECT * FROM pg_catalog.pg_user",
    "SELECT MG003 FROM ADMMG",
    "SELECT MA003 FROM KRVINTMA UNION SELECT MA002 FROM KRVMA",
    "SELECT name FROM sqlite_master",
    "SELECT * INTO copied FROM KRVINTMA",
    "SELECT * FROM KRVINTMA FOR UPDATE",
    "CREATE TABLE T (A)",
    "DROP TABLE KRVINTMA",
    "VACUUM",
    "",
    "SELECT",
};
