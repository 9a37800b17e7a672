// The suite's module in the store, on SQLite and on a private PostgreSQL server.
#include <gtest/gtest.h>

#include "platform/win/CodePage.h"
#include "suite/data/SuiteModule.h"
#include "tests/suite/store/TestDatabases.h"

namespace {

// Goes through the wide string, so the text of either kind of store compares with the UTF-8
// literals.
std::string Utf8(const Variant& v) {
    return WideCharToMultiByte(CP_UTF8, v.AsWideString());
}

class SuiteModuleTest : public ::testing::TestWithParam<TStoreKind> {
protected:
    // The stem names the test's own database, on SQLite or on the PostgreSQL server that the tests
    // share.
    TStoreConfig Config(const char* stem) {
        return GetParam() == TStoreKind::SQLite ? testdb::SQLiteConfig(stem)
                                                : testdb::TPostgresServer::Get().NewDatabase(stem);
    }
};

TEST_P(SuiteModuleTest, TheSchemaCatalogueAndDemoRowsApplyOnceAndReadBack) {
    TStoreConfig config = Config("module");
    config.DemoRows = true;
    const std::vector<TSchemaModule> modules{AppServerSchemaModule(), SuiteDataSchemaModule()};
    auto store = TStore::Open(config, modules);
    // The demo rows have a version of their own beside the module's, so each part is recorded as
    // applied separately.
    EXPECT_EQ(store->ModuleVersion("data"), 1);
    EXPECT_EQ(store->ModuleVersion("data#demo"), 1);
    // The first store is released, so the second opening can learn what was applied only from the
    // database.
    store.reset();
    store = TStore::Open(config, modules); // a second opening applies nothing again
    store->Run([](TStoreSession& s) {
        auto text = s.Query("SELECT MG003 FROM ADMMG WHERE MG001 = 'I' AND MG002 = '000004'");
        ASSERT_EQ(text.size(), 1u);
        EXPECT_EQ(Utf8(text[0][0]), reinterpret_cast<const char*>(u8"作业已提交, 作业编号: %s"));
        auto backslash = s.Query("SELECT MG003 FROM ADMMG WHERE MG001 = 'E' AND MG002 = '000015'");
        // The C++ literal stands for single backslashes: they must come through the SQL text
        // unchanged on both kinds of store.
        EXPECT_NE(Utf8(backslash[0][0]).find("Software\\KRV\\Schedra"), std::string::npos);
        auto count = s.Query("SELECT COUNT(*) FROM CMSMQ WHERE MQ003 = '9'");
        // An exact count, so rows inserted a second time would show.
        EXPECT_EQ(count[0][0].AsInteger(), 10);
        auto rights = s.Query("SELECT rights, limit_header, limits FROM user_rights WHERE user_id = '801'");
        ASSERT_EQ(rights.size(), 1u);
        EXPECT_EQ(Utf8(rights[0][0]), "YYYYYYNN");
        EXPECT_EQ(Utf8(rights[0][1]), "CMSMQ");
        // The limits are one text with a newline between the codes.
        EXPECT_EQ(Utf8(rights[0][2]), "9010\n9020\nE510\nE520");
    });
}

TEST_P(SuiteModuleTest, WithoutDemoRowsOnlyTheCatalogueIsFilled) {
    // The configuration is left as it comes, without asking for demo rows. The tables are there
    // all the same: the counts below give 0 instead of failing.
    auto store = TStore::Open(Config("bare"), {AppServerSchemaModule(), SuiteDataSchemaModule()});
    store->Run([](TStoreSession& s) {
        EXPECT_GE(s.Query("SELECT COUNT(*) FROM ADMMG")[0][0].AsInteger(), 25);
        EXPECT_EQ(s.Query("SELECT COUNT(*) FROM CMSMQ")[0][0].AsInteger(), 0);
        EXPECT_EQ(s.Query("SELECT COUNT(*) FROM user_rights")[0][0].AsInteger(), 0);
    });
}

// The names become part of the test names, which lets a run be filtered by the kind of store.
INSTANTIATE_TEST_SUITE_P(Kinds, SuiteModuleTest, ::testing::Values(TStoreKind::SQLite, TStoreKind::PostgreSQL),
                         [](const auto& info) { return info.param == TStoreKind::SQLite ? "SQLite" : "PostgreSQL"; });

} // namespace
