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
    // The application server's schemes table, which the validator reads for GENES.
    sqlite3* db = nullptr;
    sqlite3_open((folder + "/Server/suite.db").c_str(), &db);
    sqlite3_exec(db,
                 "CREATE TABLE IF NOT EXISTS GENES (NCONDITION TEXT, CREATOR TEXT, PROGRAMME TEXT, SCONDITION TEXT, "
                 "VCONDITION TEXT, CREATE_DATE TEXT);"
                 "INSERT INTO GENES VALUES ('month end', '796', 'MERX52', '', '', '20240105');",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return folder;
}

inline void UseInstallation(const std::string& folder) {
    setenv("KRV_REGISTRY", DemoRegistryFile(folder).c_str(), 1);
}

inline void WriteText(const std::string& file, const std::string& text) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

class ManagerTest : public ::testing::Test {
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
inline std::string* ManagerTest::Folder = nullptr;
