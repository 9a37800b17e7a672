// The daemon itself: its command line, its settings, and what happens when it is stopped, killed
// or fed broken frames.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "platform/midas/SConnect.h"
#include "platform/midas/Wire.h"
#include "runtime/SqlPassword.h"
#include "suite/appserver/dmReportCounter.h"
#include "tests/suite/appserver/AppServerProcess.h"
#include "tests/suite/appserver/JobSamples.h"
#include "tests/suite/store/TestDatabases.h"

using namespace samples;
using testdb::TKind;

namespace {

// Settings go in before Open, which makes the connection. A refusal by the server comes out of
// this function as ESocketConnectionError, so tests of refused clients wrap this call alone. The
// 20 second call time-out keeps a server that never answers from hanging the test run.
std::unique_ptr<TSocketConnection> Connect(int port, const AnsiString& token = "") {
    auto conn = std::make_unique<TSocketConnection>(nullptr);
    conn->SetHost("localhost");
    conn->SetPort(port);
    conn->SetServerName(ReportCounterProgID);
    conn->SetToken(token);
    conn->SetConnectTimeout(10000);
    conn->SetCallTimeout(20000);
    conn->Open();
    return conn;
}

// A granted request answers a job number of 14 characters and a failed one the 5 characters
// "ERROR", so the length tells them apart. A refused connection raises instead of answering false.
bool Works(int port, const AnsiString& token = "") {
    auto conn = Connect(port, token);
    return OleCall(conn->AppServer(), "Request", {ReportJob()}).AsString().size() == 14;
}

// A connection the client closed leaves the server's count a moment later: try again while the
// server still counts it (each try is a whole round trip, refused at once), for as long as a
// loaded machine may take.
std::unique_ptr<TSocketConnection> ConnectOnceFree(int port) {
    // Set once, before the loop, so that all tries together share the 20 seconds.
    const long long deadline = DeadlineAfter(20000);
    for (;;) {
        try {
            return Connect(port);
        } catch (const ESocketConnectionError& e) {
            // Only a refusal for too many connections is worth another try. Any other error, or
            // that one after the deadline, goes to the caller unchanged.
            if (MonotonicMs() >= deadline || std::string(e.Message()).find("Too many") == std::string::npos) throw;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

TEST(KrAppServerTest, CommandLine) {
    TAppServerProcess server(NewTestFolder("cli"), testdb::SQLiteConfig("cli"));
    EXPECT_EQ(server.RunOnce("--help"), 0);
    EXPECT_NE(server.Output().find("--check"), std::string::npos);
    // Three exit codes are told apart in this test: 0 for success, 2 for an option the daemon does
    // not know, and 1 for settings that fail the check.
    EXPECT_EQ(server.RunOnce("--frobnicate"), 2);
    EXPECT_EQ(server.RunOnce("--check"), 0) << server.Output();
    TAppServerProcess nameless(NewTestFolder("cli"), TStoreConfig{}); // SQLite without a file name
    EXPECT_EQ(nameless.RunOnce("--check"), 1);
    EXPECT_NE(nameless.Output().find("MainDBName"), std::string::npos) << nameless.Output();
}

TEST(KrAppServerTest, CheckCreatesTheTables) {
    const TStoreConfig db = testdb::SQLiteConfig("check");
    TAppServerProcess server(NewTestFolder("check"), db);
    ASSERT_EQ(server.RunOnce("--check"), 0) << server.Output();
    auto store = TStore::Open(db, {});
    // The expected version is the number of steps in the schema module, so adding a step there
    // needs no change here.
    EXPECT_EQ(store->ModuleVersion("appserver"), static_cast<int>(AppServerSchemaModule().Steps.size()));
}

TEST(KrAppServerTest, AnAddressOtherThanLoopbackNeedsASharedToken) {
    TAppServerProcess server(NewTestFolder("open"), testdb::SQLiteConfig("open"), "ComputerName=0.0.0.0\r\n");
    EXPECT_FALSE(server.Start());
    EXPECT_NE(server.Output().find("SharedToken"), std::string::npos) << server.Output();
}

TEST(KrAppServerTest, ATokenStoredInTheClearIsAStartUpErrorThatDoesNotQuoteIt) {
    const std::string folder = NewTestFolder("cleartoken");
    TAppServerProcess server(folder, testdb::SQLiteConfig("cleartoken"), "SharedToken=s3cret-token\r\n");
    EXPECT_FALSE(server.Start());
    EXPECT_NE(server.Output().find("SharedToken is not written with krencode"), std::string::npos) << server.Output();
    std::string all = server.Output();
    // The start failed, so the log folder may not exist, and directory_iterator would throw on a
    // missing one.
    if (std::filesystem::exists(folder + "/srv/Log"))
        for (const auto& entry : std::filesystem::directory_iterator(folder + "/srv/Log")) {
            std::ifstream in(entry.path());
            all.append(std::istreambuf_iterator<char>(in), {});
        }
    // Searches for the first two characters only, so that a shortened quote of the token is caught
    // as well. For the same reason no other text in this output may contain "s3".
    EXPECT_EQ(all.find("s3"), std::string::npos) << all;
}

TEST(KrAppServerTest, ATokenOnceSetIsRequiredAndAWrongOneIsRefused) {
    const std::string folder = NewTestFolder("token");
    // The token is written through EncodeSQLSa here, the form the daemon accepts, while the client
    // below passes it in the clear.
    TAppServerProcess server(folder, testdb::SQLiteConfig("token"), "SharedToken=" + EncodeSQLSa("s3cret-token") + "\r\n");
    ASSERT_TRUE(server.Start()) << server.Output();
    EXPECT_THROW(Connect(server.Port()), ESocketConnectionError);
    EXPECT_THROW(Connect(server.Port(), "wrong"), ESocketConnectionError);
    // Comes after the two refusals, which shows that they did not stop the server from taking the
    // right token.
    EXPECT_TRUE(Works(server.Port(), "s3cret-token"));
    // The log is read only after the stop, since it must already hold the "stopped" line.
    EXPECT_EQ(server.Stop(), 0);
    // The alert log tells what happened, never the token.
    std::string log;
    for (const auto& entry : std::filesystem::directory_iterator(folder + "/srv/Log")) {
        std::ifstream in(entry.path());
        log.append(std::istreambuf_iterator<char>(in), {});
    }
    EXPECT_NE(log.find("listening on 127.0.0.1:" + std::to_string(server.Port())), std::string::npos) << log;
    EXPECT_NE(log.find("stopped"), std::string::npos) << log;
    EXPECT_EQ(log.find("s3cret"), std::string::npos) << log;
}

TEST(KrAppServerTest, ConnectionsAndFramesAreLimited) {
    TAppServerProcess server(NewTestFolder("limits"), testdb::SQLiteConfig("limits"), "MaxConnections=2\r\nMaxFrameSize=1\r\n");
    ASSERT_TRUE(server.Start()) << server.Output();
    auto a = Connect(server.Port());
    auto b = Connect(server.Port());
    // A call on each connection shows that both are served, and so hold both places, before a
    // third client is tried.
    OleGet(a->AppServer(), "SQLType");
    OleGet(b->AppServer(), "SQLType");
    EXPECT_THROW(Connect(server.Port()), ESocketConnectionError);
    b.reset();
    // A frame above the limit ends that connection; the server goes on.
    Variant job = ReportJob(WideString(700 * 1024, u'x'));
    // The marker's 716,800 UTF-16 units take 1,433,600 bytes, which makes this one request too
    // large while the ordinary sample job below still passes.
    EXPECT_THROW(OleCall(a->AppServer(), "Request", {job}), EOleError);
    a.reset();
    // Both places were given up only just now and the server may still count them, so a plain
    // Connect could be refused here.
    auto c = ConnectOnceFree(server.Port());
    EXPECT_EQ(OleCall(c->AppServer(), "Request", {ReportJob()}).AsString().size(), 14u);
    c.reset();
    EXPECT_EQ(server.Stop(), 0);
}

// Clients stream requests, each marked with its own text, until the server goes away.
struct TStream {
    // Guards Answered and Failed, which the client threads write. Threads belongs to the test's
    // own thread and needs no lock.
    std::mutex Lock;
    std::condition_variable Changed;
    std::map<AnsiString, AnsiString> Answered; // marker -> job number
    // Counts "ERROR" answers and also each client thread that ends, so it is above zero after
    // every finished stream and does not by itself mean a fault.
    int Failed = 0;
    std::vector<std::thread> Threads;

    void Start(int port, int clients) {
        for (int c = 0; c < clients; ++c)
            Threads.emplace_back([this, port, c] {
                // The request loop has no exit of its own: an exception from Connect or from a
                // call ends it. It must be caught inside the thread, as one that escaped would
                // terminate the whole test program.
                try {
                    auto conn = Connect(port);
                    for (int i = 0;; ++i) {
                        // Client 3's eighteenth request is marked "c3-17". No marker is used twice
                        // in a stream, so the tests can find each job by it.
                        const std::string marker = "c" + std::to_string(c) + "-" + std::to_string(i);
                        const WideString wide(marker.begin(), marker.end());
                        // Called without holding Lock, so that the clients' requests really
                        // overlap. A request whose answer never arrives is missing from Answered,
                        // though the server may have stored its job.
                        const AnsiString number = OleCall(conn->AppServer(), "Request", {ReportJob(wide)}).AsString();
                        std::lock_guard<std::mutex> guard(Lock);
                        if (number == "ERROR") ++Failed;
                        Answered[marker] = number;
                        Changed.notify_all();
                    }
                } catch (const Exception&) {
                    // the server went away
                }
                std::lock_guard<std::mutex> guard(Lock);
                // Counting the end of a thread wakes WaitFor, which would otherwise wait for ever
                // if the clients ended before giving enough answers.
                ++Failed;
                Changed.notify_all();
            });
    }
    void WaitFor(size_t answers) {
        std::unique_lock<std::mutex> lock(Lock);
        // Also returns early, on the first "ERROR" or ended client, so a caller that needs the
        // full number must check Answered itself.
        Changed.wait(lock, [&] { return Answered.size() >= answers || Failed > 0; });
    }
    void Join() {
        // Client threads end only when their connection fails, so the server must be killed or
        // stopped first. Afterwards Answered can be read without Lock.
        for (auto& t : Threads) t.join();
    }
};

class KrAppServerFaultTest : public ::testing::TestWithParam<TKind> {};

TEST_P(KrAppServerFaultTest, KilledInTheMiddleOfAStreamItLosesNoAnsweredJobAndStoresNoneTwice) {
    const TStoreConfig db = testdb::NewConfig(GetParam(), "kill");
    const std::string folder = NewTestFolder("kill");
    AnsiString lastBefore;
    {
        // The inner block ends this server object and the store before the second server starts on
        // the same folder and database.
        TAppServerProcess server(folder, db);
        ASSERT_TRUE(server.Start()) << server.Output();
        TStream stream;
        stream.Start(server.Port(), 6);
        stream.WaitFor(60);
        server.Kill();
        stream.Join();
        // Catches the case where WaitFor came back early because a client failed.
        ASSERT_GE(stream.Answered.size(), 60u);
        auto store = TStore::Open(db);
        for (const auto& [marker, number] : stream.Answered) {
            SCOPED_TRACE(marker);
            ASSERT_NE(number, "ERROR");
            auto rows = store->Run([&](TStoreSession& s) {
                return s.Query("SELECT job_no FROM jobs WHERE ext_name = :m", {Variant(marker)});
            });
            // No row would be a lost job and two rows a job stored twice; the assertion also
            // protects the read of rows[0] below.
            ASSERT_EQ(rows.size(), 1u);
            EXPECT_EQ(rows[0][0].AsString(), number);
            // Numbers are compared as text, which follows their order as long as they all have the
            // same length.
            lastBefore = std::max(lastBefore, number);
        }
        // Looks at the whole table, so it also covers jobs that were stored but whose answer never
        // reached the client.
        EXPECT_TRUE(store->Run([](TStoreSession& s) {
                             return s.Query("SELECT ext_name FROM jobs GROUP BY ext_name HAVING COUNT(*) > 1");
                         }).empty());
    }
    // Started again on the same database, it goes on with new numbers.
    TAppServerProcess again(folder, db);
    ASSERT_TRUE(again.Start()) << again.Output();
    auto conn = Connect(again.Port());
    const AnsiString next = OleCall(conn->AppServer(), "Request", {ReportJob()}).AsString();
    EXPECT_GT(next, lastBefore);
    conn.reset();
    EXPECT_EQ(again.Stop(), 0);
}

TEST_P(KrAppServerFaultTest, SigtermAnswersTheCallsInProgressAndExitsCleanly) {
    const TStoreConfig db = testdb::NewConfig(GetParam(), "term");
    TAppServerProcess server(NewTestFolder("term"), db);
    ASSERT_TRUE(server.Start()) << server.Output();
    TStream stream;
    stream.Start(server.Port(), 4);
    stream.WaitFor(20);
    // Stopped while the clients are still sending, and before Join, because only the loss of the
    // server ends their loops.
    EXPECT_EQ(server.Stop(), 0);
    stream.Join();
    auto store = TStore::Open(db);
    const int stored = store->Run([](TStoreSession& s) { return s.Query("SELECT COUNT(*) FROM jobs")[0][0].AsInteger(); });
    // More rows than answers are allowed: a job can be stored without its answer reaching the
    // client.
    EXPECT_GE(stored, static_cast<int>(stream.Answered.size()));
    // Number and marker must match in the same row, so an answer given to the wrong client fails,
    // and so does "ERROR", which is no job's number.
    for (const auto& [marker, number] : stream.Answered)
        EXPECT_EQ(store->Run([&](TStoreSession& s) {
                           return s.Query("SELECT COUNT(*) FROM jobs WHERE job_no = :j AND ext_name = :m",
                                          {Variant(number), Variant(marker)})[0][0]
                               .AsInteger();
                       }),
                  1)
            << marker;
}

INSTANTIATE_TEST_SUITE_P(Kinds, KrAppServerFaultTest, ::testing::Values(TKind::SQLite, TKind::PostgreSQL),
                         [](const auto& info) { return testdb::KindName(info.param); });

TEST(KrAppServerTest, AClientWhosePeerVanishesGetsAnError) {
    TAppServerProcess server(NewTestFolder("vanish"), testdb::SQLiteConfig("vanish"));
    ASSERT_TRUE(server.Start()) << server.Output();
    auto conn = Connect(server.Port());
    conn->SetCallTimeout(5000);
    // An answered call first, so that the error after the kill can only come from the lost server
    // and not from a connection that never worked.
    ASSERT_EQ(OleGet(conn->AppServer(), "SQLType").AsInteger(), 1);
    server.Kill();
    EXPECT_THROW(OleCall(conn->AppServer(), "Request", {ReportJob()}), ESocketConnectionError);
}

// Valid frames with bytes changed, cut short or repeated: the server ends such connections and
// keeps serving. KR_FUZZ_ITERATIONS and KR_FUZZ_SEED make longer runs (scripts/fuzz-appserver.sh).
TEST(KrAppServerTest, FuzzedFramesNeverBringTheServerDown) {
    TAppServerProcess server(NewTestFolder("fuzz"), testdb::SQLiteConfig("fuzz"));
    ASSERT_TRUE(server.Start()) << server.Output();
    const char* iterationsText = std::getenv("KR_FUZZ_ITERATIONS");
    const char* seedText = std::getenv("KR_FUZZ_SEED");
    const int iterations = iterationsText ? std::atoi(iterationsText) : 150;
    // The fixed default seed gives the same sequence of choices on every run, so a failing
    // iteration can be repeated.
    std::mt19937 random(seedText ? static_cast<unsigned>(std::atoll(seedText)) : 20240506u);
    const std::string hello = EncodeHello({ReportCounterProgID, ""});
    Variant key = VarArrayOf({"u01", "MERX52"});
    const std::vector<std::string> calls = {
        EncodeCall("Request", TInvokeKind::Method, {ReportJob()}),
        EncodeCall("Request", TInvokeKind::Method, {PeriodicJob()}),
        EncodeCall("LoadTable", TInvokeKind::Method, {Variant::ByRef(key)}),
        EncodeCall("GetPower", TInvokeKind::Method, {VarArrayOf({"DB", "u01", "MERX52", ""})}),
        EncodeCall("ErrorDescript", TInvokeKind::PropertyGet, {}),
    };
    for (int i = 0; i < iterations; ++i) {
        const std::string& call = calls[random() % calls.size()];
        // Built anew from the intact hello and call each time, so damage does not add up over the
        // iterations.
        std::string bytes = EncodeFrameHeader(TFrameType::Hello, hello.size()) + hello +
                            EncodeFrameHeader(TFrameType::Call, call.size()) + call;
        switch (random() % 4) {
        case 0: // a few bytes changed anywhere
        case 1:
            // Changes 1 to 6 bytes, in frame headers as well as payloads. A position can be drawn
            // twice or get its old value back, so the frames sometimes stay valid.
            for (int n = 1 + random() % 6; n > 0; --n) bytes[random() % bytes.size()] = static_cast<char>(random());
            break;
        case 2: // cut short
            // The new length runs from 0 to one less than the full size, so at least one byte is
            // missing and sometimes nothing is sent at all.
            bytes.resize(random() % bytes.size());
            break;
        case 3: // changed within the call's payload only
            for (int n = 1 + random() % 4; n > 0; --n) {
                // Skips both headers and the hello payload, then picks a byte inside the call.
                // With the framing intact, the damage gets as far as the decoding of the call.
                const size_t at = FrameHeaderSize * 2 + hello.size() + random() % call.size();
                bytes[at] = static_cast<char>(random());
            }
            break;
        }
        const int fd = ConnectTcp("127.0.0.1", server.Port(), 10000);
        size_t sent = 0;
        while (sent < bytes.size()) {
            // The server may close while bytes are still being sent. MSG_NOSIGNAL turns that into
            // an error result instead of a SIGPIPE that would end the test program, and the break
            // below accepts it.
            const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<size_t>(n);
        }
        // Closes the sending side only: the server sees the end of the input instead of waiting
        // for the rest of a cut frame, and its answers can still be read.
        shutdown(fd, SHUT_WR);
        // Read whatever the server answers until it closes.
        char buf[4096];
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            // The 20 seconds apply to each wait, and start again after every piece received.
            if (poll(&p, 1, 20000) <= 0) {
                ADD_FAILURE() << "the server kept a broken connection open (iteration " << i << ")";
                break;
            }
            // Zero is an orderly close and a negative result a reset connection; either way the
            // server has ended it.
            if (recv(fd, buf, sizeof buf, 0) <= 0) break;
        }
        close(fd);
        // Signal 0 delivers nothing and only asks whether the process exists. Checking in every
        // iteration ties a crash to the bytes that caused it.
        ASSERT_EQ(kill(server.Pid(), 0), 0) << "the server died at iteration " << i;
    }
    // Still having a process is not enough: a new client must also get a whole request answered.
    EXPECT_TRUE(Works(server.Port()));
    EXPECT_EQ(server.Stop(), 0);
}

} // namespace
