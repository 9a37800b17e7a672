// Scheme texts that are not valid in the server's code page, in process and through kr-appserver
// on loopback, on SQLite and on PostgreSQL: each member answers an error text naming the field,
// and nothing is stored or changed.
#include <gtest/gtest.h>

#include "platform/com/ComObj.h"
#include "platform/db/DBClient.h"
#include "tests/suite/appserver/AppServerClient.h"
#include "tests/suite/appserver/AppServerProcess.h"
#include "tests/suite/store/TestDatabases.h"

using testdb::TKind;

namespace {

// One row of the test matrix. With Remote false the members are called on an object inside the
// test process; with true the same calls go through a started server process and a socket.
struct TWhere {
    TKind Kind;
    bool Remote;
};

// The test body only ever talks to Connection, so it is the same for all four cases; SetUp alone
// knows which way the calls go.
class SchemeTextTest : public ::testing::TestWithParam<TWhere> {
protected:
    void SetUp() override {
        Db = testdb::NewConfig(GetParam().Kind, "schemetext");
        // The test's own store is opened on the configuration the server gets too, so Stored()
        // reads the rows directly and not through the members under test.
        Store = TStore::Open(Db);
        if (GetParam().Remote) {
            Server = std::make_unique<TAppServerProcess>(NewTestFolder("schemetext"), Db);
            ASSERT_TRUE(Server->Start()) << Server->Output();
            Connection = OpenAppServerClient(Server->Port());
        } else {
            // No socket is opened here: the object is put in as the connection's AppServer, with
            // 936 as its code page.
            Connection = std::make_unique<TSocketConnection>(nullptr);
            Connection->SetAppServer(Variant(static_cast<IDispatch*>(new TdmReportCounter(Store, 936))));
        }
    }
    void TearDown() override {
        // The client goes first, so the server is stopped with no connection of this test still
        // open. Its exit code must be 0, so a server that broke on a bad text fails the test here
        // at the latest.
        Connection.reset();
        if (Server) EXPECT_EQ(Server->Stop(), 0);
    }
    // Every scheme row, whole, in one text.
    std::string Stored() {
        std::string all;
        // The ORDER BY matters: without it two reads of the same rows could come in a different
        // order and the comparison of the two texts would fail for no reason.
        for (const auto& row : Store->Run([](TStoreSession& s) {
                 return s.Query("SELECT ncondition, creator, programme, scondition, vcondition, create_date "
                                "FROM condition_schemes ORDER BY creator, programme, ncondition");
             }))
            for (const Variant& v : row) all += EncodeVariantTree(v) + "|";
        return all;
    }

    TStoreConfig Db;
    std::shared_ptr<TStore> Store;
    // Stays null in the in-process cases, which is why TearDown asks before it stops the server.
    std::unique_ptr<TAppServerProcess> Server;
    std::unique_ptr<TSocketConnection> Connection;
};

// "\xB7\x20": a GB lead byte followed by a byte that cannot trail it; "\x81": a lead byte at the end.
const char* const Broken[] = {"\xB7\x20", "ab\x81"};

// Elements 0 to 5 are texts, element 6 is a flag. A broken of 0 or more puts bad in that element's
// place: Record("乙", "w\r\n", 1, "ab\x81") keeps the name and replaces "u01". The default -1
// leaves the record valid.
Variant Record(const AnsiString& name, const AnsiString& values, int broken = -1, const char* bad = "") {
    Variant r = VarArrayOf({Variant(name), "u01", "20240506", "MERX52", "sp01.style;", Variant(values), false});
    if (broken >= 0) r[broken] = AnsiString(bad);
    return r;
}

// One valid scheme is stored first. It gives ChangeConName and DeleteConTable a row they could
// damage; with an empty table the unchanged content would prove nothing about them.
TEST_P(SchemeTextTest, TextsNotValidInTheCodePageAreRefusedAndChangeNothing) {
    Variant app = Connection->AppServer();
    Variant good = Record("甲", "v\r\n");
    ASSERT_EQ(OleCall(app, "InsertConTable", {Variant::ByRef(good)}).AsString(), "");
    const std::string before = Stored();
    for (const char* bad : Broken) {
        // The other five texts stay valid, so a refusal can only come from the element under test.
        for (int field : {0, 1, 2, 3, 4, 5}) {
            SCOPED_TRACE("InsertConTable, element " + std::to_string(field));
            Variant r = Record("乙", "w\r\n", field, bad);
            const AnsiString answer = OleCall(app, "InsertConTable", {Variant::ByRef(r)}).AsString();
            EXPECT_NE(answer.find("code page"), std::string::npos) << answer;
            EXPECT_EQ(OleGet(app, "ErrorDescript").AsString(), answer);
        }
        for (int field : {0, 1, 2}) {
            SCOPED_TRACE("ChangeConName and DeleteConTable, element " + std::to_string(field));
            // The old key is valid and names the stored scheme; only the new one is broken. A
            // rename that got through would therefore find its row and show up in Stored().
            Variant from = VarArrayOf({"甲", "u01", "MERX52"});
            Variant to = VarArrayOf({"丙", "u01", "MERX52"});
            to[field] = AnsiString(bad);
            EXPECT_NE(OleCall(app, "ChangeConName", {Variant::ByRef(from), Variant::ByRef(to)}).AsString().find("code page"),
                      std::string::npos);
            Variant key = VarArrayOf({"甲", "u01", "MERX52"});
            key[field] = AnsiString(bad);
            EXPECT_NE(OleCall(app, "DeleteConTable", {Variant::ByRef(key)}).AsString().find("code page"),
                      std::string::npos);
        }
    }
    EXPECT_EQ(Stored(), before);
    // The good scheme is still listed as it was saved.
    Variant key = VarArrayOf({"u01", "MERX52"});
    // LoadTable comes before the data set is opened, because the creator and programme are handed
    // over here and Open passes no key of its own.
    OleCall(app, "LoadTable", {Variant::ByRef(key)});
    TClientDataSet data(nullptr);
    data.SetRemoteServer(Connection.get());
    data.SetProviderName("pvdConSave");
    data.Open();
    ASSERT_EQ(data.RecordCount(), 1);
    EXPECT_EQ(data.FieldByName("NCONDITION")->AsString(), "甲");
    EXPECT_EQ(data.FieldByName("VCONDITION")->AsString(), "v\r\n");
}

// GoogleTest needs a different name for each case, so the suffix keeps the two cases of one
// database kind apart.
INSTANTIATE_TEST_SUITE_P(Everywhere, SchemeTextTest,
                         ::testing::Values(TWhere{TKind::SQLite, false}, TWhere{TKind::SQLite, true},
                                           TWhere{TKind::PostgreSQL, false}, TWhere{TKind::PostgreSQL, true}),
                         [](const auto& info) {
                             return testdb::KindName(info.param.Kind) + (info.param.Remote ? "OverLoopback" : "InProcess");
                         });

} // namespace
