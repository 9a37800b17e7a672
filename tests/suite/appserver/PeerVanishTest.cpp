// A client of kr-appserver whose server goes away: frozen (the socket stays open and nothing
// answers, as when the machine or the network between them is gone) or killed (the kernel closes
// the socket). The client's call fails within its own time-out, and its proxy stays broken.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include "platform/midas/Wire.h"
#include "tests/suite/appserver/AppServerClient.h"
#include "tests/suite/appserver/AppServerProcess.h"
#include "tests/suite/appserver/JobSamples.h"
#include "tests/suite/store/TestDatabases.h"

using namespace samples;
using testdb::TKind;

namespace {

// Lets a frozen server go on, also when the test failed before it did.
struct TThaw {
    pid_t Pid;
    ~TThaw() { kill(Pid, SIGCONT); }
};

class PeerVanishTest : public ::testing::TestWithParam<TKind> {};

TEST_P(PeerVanishTest, AFrozenServerFailsTheCallWithinTheCallTimeOut) {
    const TStoreConfig db = testdb::NewConfig(GetParam(), "frozen");
    TAppServerProcess server(NewTestFolder("frozen"), db);
    ASSERT_TRUE(server.Start()) << server.Output();
    auto conn = AppServerClient(server.Port(), 20000, 400);
    conn->Open();
    const Variant app = conn->AppServer();
    ASSERT_EQ(OleCall(app, "Request", {ReportJob(u"before")}).AsString().size(), 14u);

    ASSERT_EQ(kill(server.Pid(), SIGSTOP), 0);
    TThaw thaw{server.Pid()};
    // The signal takes effect a moment later: until then the server could still answer.
    int status = 0;
    ASSERT_EQ(waitpid(server.Pid(), &status, WUNTRACED), server.Pid());
    ASSERT_TRUE(WIFSTOPPED(status));
    long long start = MonotonicMs();
    try {
        OleCall(app, "Request", {ReportJob(u"frozen")});
        ADD_FAILURE() << "a frozen server answered";
    } catch (const ESocketConnectionError& e) {
        EXPECT_NE(e.Message().find("no answer within 400 ms"), AnsiString::npos) << e.Message();
    }
    const long long waited = MonotonicMs() - start;
    EXPECT_GE(waited, 350) << "failed before its time-out";
    EXPECT_LT(waited, 10000);
    EXPECT_FALSE(conn->Connected());
    EXPECT_THROW(OleGet(app, "SQLType"), ESocketConnectionError) << "the proxy stays broken";

    // A new client: the kernel takes its connection, nobody says hello.
    auto late = AppServerClient(server.Port(), 400, 20000);
    start = MonotonicMs();
    EXPECT_THROW(late->Open(), ESocketConnectionError);
    EXPECT_LT(MonotonicMs() - start, 10000);
    EXPECT_FALSE(late->Connected());

    // Woken again, the server serves new clients; what the frozen call sent was never answered,
    // so whether it was stored is the server's business, but it is stored at most once.
    kill(server.Pid(), SIGCONT);
    auto again = AppServerClient(server.Port(), 20000, 20000);
    again->Open();
    EXPECT_EQ(OleCall(again->AppServer(), "Request", {ReportJob(u"after")}).AsString().size(), 14u);
    again.reset();
    conn.reset();
    late.reset();
    EXPECT_EQ(server.Stop(), 0);
    auto store = TStore::Open(db);
    auto count = [&](const char* marker) {
        return store->Run([&](TStoreSession& s) {
            return s.Query("SELECT COUNT(*) FROM jobs WHERE ext_name = :m", {Variant(marker)})[0][0].AsInteger();
        });
    };
    EXPECT_EQ(count("before"), 1);
    EXPECT_LE(count("frozen"), 1);
    EXPECT_EQ(count("after"), 1);
}

TEST_P(PeerVanishTest, AKilledServerFailsTheNextCallAtOnceNotAtTheTimeOut) {
    TAppServerProcess server(NewTestFolder("killed"), testdb::NewConfig(GetParam(), "killed"));
    ASSERT_TRUE(server.Start()) << server.Output();
    auto conn = AppServerClient(server.Port(), 20000, 60000);
    conn->Open();
    const Variant app = conn->AppServer();
    ASSERT_EQ(OleGet(app, "SQLType").AsInteger(), GetParam() == TKind::SQLite ? 1 : 2);
    server.Kill();
    const long long start = MonotonicMs();
    EXPECT_THROW(OleCall(app, "Request", {ReportJob()}), ESocketConnectionError);
    EXPECT_LT(MonotonicMs() - start, 10000) << "the closed socket must end the call, not the 60 s time-out";
    EXPECT_FALSE(conn->Connected());
    EXPECT_THROW(OleGet(app, "ErrorDescript"), ESocketConnectionError);
}

INSTANTIATE_TEST_SUITE_P(Kinds, PeerVanishTest, ::testing::Values(TKind::SQLite, TKind::PostgreSQL),
                         [](const auto& info) { return testdb::KindName(info.param); });

} // namespace
