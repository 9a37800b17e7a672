// A database that is full, locked by another program or of a newer version: every member gives a
// clear error and no stored row is lost or half-written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>

#include "platform/com/ComObj.h"
#include "suite/appserver/dmReportCounter.h"
#include "tests/suite/appserver/AppServerProcess.h"
#include "tests/suite/appserver/JobSamples.h"
#include "tests/suite/store/TestDatabases.h"

using namespace samples;

namespace {

// The table name is joined into the statement because SQL cannot bind a name as a parameter;
// callers pass fixed names only.
int Count(TStore& store, const char* table) {
    return store.Run([&](TStoreSession& s) { return s.Query(AnsiString("SELECT COUNT(*) FROM ") + table)[0][0].AsInteger(); });
}

// The 2000 letters make each scheme large, so that a few inserts use up what space is left.
Variant Scheme(const std::string& name) {
    return VarArrayOf({Variant(name), "u01", "20240506", "MERX52", "sp01.style;", std::string(2000, 'v'), false});
}

// Fills the database through the members themselves, first with jobs and then with schemes, and
// then compares the stored rows with the answers given.
TEST(StoreFaultTest, AFullDatabaseAnswersErrorAndKeepsWhatWasAnswered) {
    std::shared_ptr<TStore> store = TStore::Open(testdb::SQLiteConfig("full"));
    Variant app(static_cast<IDispatch*>(new TdmReportCounter(store, 936)));
    store->Run([](TStoreSession& s) {
        const int pages = s.Query("PRAGMA page_count")[0][0].AsInteger();
        // Leaves room for two more pages: with 20 pages in use the limit becomes 22. SQLite keeps
        // this limit with the connection and not in the file, so it is set through the same store
        // the members use.
        s.Query("PRAGMA max_page_count = " + std::to_string(pages + 2));
    });
    int answered = 0;
    AnsiString answer;
    // Stops at the first "ERROR" and counts only the requests before it; if the third one fails,
    // answered is 2. The bound of 500 ends the loop should the limit have no effect.
    for (int i = 0; i < 500 && (answer = OleCall(app, "Request", {ReportJob()}).AsString()) != "ERROR"; ++i) ++answered;
    ASSERT_EQ(answer, "ERROR") << "the database never filled up";
    EXPECT_NE(OleGet(app, "ErrorDescript").AsString().find("full"), std::string::npos)
        << OleGet(app, "ErrorDescript").AsString();
    // Equality checks both sides: a smaller count means an answered job was lost, a larger one
    // that the refused job left a row.
    EXPECT_EQ(Count(*store, "jobs"), answered);
    Variant scheme = Scheme("甲");
    // InsertConTable answers an empty text on success and the error text otherwise, unlike
    // Request. A scheme may still fit into pages its table already has, so several may succeed
    // first; each gets a new name.
    for (int i = 0; i < 50 && (answer = OleCall(app, "InsertConTable", {Variant::ByRef(scheme)}).AsString()).empty(); ++i)
        scheme[0] = "s" + std::to_string(i);
    EXPECT_NE(answer.find("full"), std::string::npos) << answer;
    // Room again: work goes on, nothing was lost.
    store->Run([](TStoreSession& s) { s.Query("PRAGMA max_page_count = 1000000"); });
    EXPECT_NE(OleCall(app, "Request", {ReportJob()}).AsString(), "ERROR");
    EXPECT_EQ(Count(*store, "jobs"), answered + 1);
}

TEST(StoreFaultTest, ADatabaseLockedByAnotherProgramAnswersErrorAndStoresNothing) {
    TStoreConfig config = testdb::SQLiteConfig("locked");
    // Keeps the wait for the lock short, since each blocked write has to sit it out before it
    // fails.
    config.BusyTimeoutMs = 50;
    std::shared_ptr<TStore> store = TStore::Open(config);
    auto other = TStore::Open(config);
    Variant app(static_cast<IDispatch*>(new TdmReportCounter(store, 936)));
    // BEGIN IMMEDIATE takes the write lock at once, without writing anything. The transaction
    // outlives this Run and holds the lock until the ROLLBACK below.
    other->Run([](TStoreSession& s) { s.Exec("BEGIN IMMEDIATE"); });
    EXPECT_EQ(OleCall(app, "Request", {ReportJob()}).AsString(), "ERROR");
    EXPECT_NE(OleGet(app, "ErrorDescript").AsString().find("locked"), std::string::npos)
        << OleGet(app, "ErrorDescript").AsString();
    Variant scheme = Scheme("甲");
    EXPECT_NE(OleCall(app, "InsertConTable", {Variant::ByRef(scheme)}).AsString().find("locked"), std::string::npos);
    other->Run([](TStoreSession& s) { s.Exec("ROLLBACK"); });
    EXPECT_EQ(Count(*store, "jobs"), 0);
    EXPECT_EQ(Count(*store, "condition_schemes"), 0);
    // The very scheme that was refused is now accepted, so the lock was the only reason for the
    // refusal.
    EXPECT_EQ(OleCall(app, "InsertConTable", {Variant::ByRef(scheme)}).AsString(), "");
}

// Opening the store creates the tables, then the version is raised. The store is released at the
// end of that statement, before the server process opens the same database.
TEST(StoreFaultTest, ADatabaseOfANewerVersionStopsTheServerAtStartUp) {
    const TStoreConfig db = testdb::SQLiteConfig("newer");
    TStore::Open(db)->Run([](TStoreSession& s) {
        s.Exec("UPDATE schema_versions SET version = 99 WHERE module = 'appserver'");
    });
    TAppServerProcess server(NewTestFolder("newer"), db);
    // Both ways of starting are tried: the check must end with 1 and give the reason in its
    // output, and a normal start must not come up.
    EXPECT_EQ(server.RunOnce("--check"), 1);
    EXPECT_NE(server.Output().find("newer"), std::string::npos) << server.Output();
    EXPECT_FALSE(server.Start());
}

} // namespace
