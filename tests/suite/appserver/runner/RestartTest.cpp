// kr-appserver killed while its job runner is in the middle of a run, and started again on the
// same database: the new server's runner takes that run once its lease has lapsed, runs the jobs
// that were still waiting, and no job is run twice.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>

#include <set>

#include "RunnerSupport.h"
#include "tests/suite/appserver/AppServerClient.h"
#include "tests/suite/appserver/AppServerProcess.h"
#include "tests/suite/appserver/JobSamples.h"

using namespace samples;
namespace fs = std::filesystem;

namespace {

// A job of the probe library to run at once; its first condition value tells the probe what to do.
Variant ProbeJob(const char16_t* what, const char16_t* marker) {
    Variant job = ReportJob(marker, 1);
    job[0][1] = W(u"PROBE");
    job[0][8] = W(u"PROBES.Class1");
    job[2][1] = W(what);
    return job;
}

// Polls the store until check holds, at most timeoutMs (the runner works in another process).
template <class F> bool WaitFor(F check, int timeoutMs) {
    const long long deadline = DeadlineAfter(timeoutMs);
    for (;;) {
        if (check()) return true;
        if (MonotonicMs() >= deadline) return false;
        poll(nullptr, 0, 20);
    }
}

class RunnerRestartTest : public ::testing::TestWithParam<testdb::TKind> {};

TEST_P(RunnerRestartTest, ARunInHandWhenTheServerIsKilledIsTakenOnceByTheNextServer) {
    const fs::path folder = ScratchFolder();
    const TStoreConfig db = testdb::NewConfig(GetParam(), "restart");
    const std::string sections = "[WorkDLLPath]\r\nPath1=" + std::string(KR_LIBRARY_FOLDER) +
                                 "/\r\n\r\n[Job Runner]\r\nOutputFolder=" + (folder / "Output").string() +
                                 "/\r\nSpoolFolder=" + (folder / "Spool").string() +
                                 "/\r\nPollSeconds=1\r\nLeaseSeconds=5\r\n";
    // The probe opens this FIFO to write; nobody reads it, so the run stays in hand.
    const std::string fifo = (folder / "never-read").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::vector<AnsiString> numbers;
    AnsiString hanging;
    std::string firstRunner;
    {
        setenv("KR_PROBE_HANG_FIFO", fifo.c_str(), 1);
        TAppServerProcess server(folder.string(), db, "", sections);
        const bool started = server.Start();
        unsetenv("KR_PROBE_HANG_FIFO");
        ASSERT_TRUE(started) << server.Output();
        auto conn = OpenAppServerClient(server.Port());
        hanging = OleCall(conn->AppServer(), "Request", {ProbeJob(u"hang", u"hang")}).AsString();
        ASSERT_EQ(hanging.size(), 14u) << OleGet(conn->AppServer(), "ErrorDescript").AsString();
        auto store = TStore::Open(db);
        ASSERT_TRUE(WaitFor([&] {
            auto runs = Runs(*store, hanging);
            return !runs.empty() && runs[0].Status == "running";
        }, 60000)) << "the runner never took the job";
        firstRunner = Runs(*store, hanging)[0].Runner;
        for (const char16_t* marker : {u"w1", u"w2", u"w3"}) {
            numbers.push_back(OleCall(conn->AppServer(), "Request", {ProbeJob(u"ok", marker)}).AsString());
            ASSERT_EQ(numbers.back().size(), 14u);
        }
        server.Kill();
        auto runs = Runs(*store, hanging);
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].Status, "running") << "the killed runner left its run in hand";
    }
    numbers.push_back(hanging);

    TAppServerProcess again(folder.string(), db, "", sections);
    ASSERT_TRUE(again.Start()) << again.Output();
    auto store = TStore::Open(db);
    auto allEnded = [&] {
        for (const AnsiString& n : numbers) {
            auto runs = Runs(*store, n);
            if (runs.empty() || (runs.back().Status != "done" && runs.back().Status != "failed")) return false;
        }
        return true;
    };
    EXPECT_TRUE(WaitFor(allEnded, 60000));
    EXPECT_EQ(again.Stop(), 0);
    std::set<std::string> heirs;
    for (const AnsiString& n : numbers) {
        SCOPED_TRACE(n);
        auto runs = Runs(*store, n);
        ASSERT_EQ(runs.size(), 1u) << "a job run twice";
        EXPECT_EQ(runs[0].RunNo, n.substr(0, 8) + "0001");
        EXPECT_EQ(runs[0].Status, "done") << runs[0].Log;
        EXPECT_NE(runs[0].Runner, firstRunner) << "the killed runner cannot have ended it";
        heirs.insert(runs[0].Runner);
        EXPECT_EQ(JobColumn(*store, n, "COUNT(*)"), "1");
    }
    EXPECT_EQ(heirs.size(), 1u) << "one runner, the new server's, ended them all";
}

INSTANTIATE_TEST_SUITE_P(Kinds, RunnerRestartTest, ::testing::Values(testdb::TKind::SQLite, testdb::TKind::PostgreSQL),
                         [](const auto& info) { return testdb::KindName(info.param); });

} // namespace
