// Several runners at once on one database: on PostgreSQL they share the work and take each run
// exactly once; on either kind a run left by a runner that died is taken again, and its notices go
// out once.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <thread>

#include "RunnerSupport.h"

namespace fs = std::filesystem;

namespace {

Variant Values(const char* what) {
    Variant v = VarArrayCreate({1, 1}, varVariant);
    v[1] = what;
    return v;
}

class SharedRunners : public ::testing::TestWithParam<testdb::TKind> {
protected:
    void SetUp() override {
        Folder = ScratchFolder();
        Record = Folder / "requests.txt";
        setenv("KR_PROBE_RECORD", Record.c_str(), 1);
        RegisterRunnerSchema();
        Config = testdb::NewConfig(GetParam(), "runners");
        Store = TStore::Open(Config);
        Settings = ScratchSettings(Folder, KR_LIBRARY_FOLDER);
    }
    void TearDown() override { unsetenv("KR_PROBE_RECORD"); }
    TTestJob Job(const std::string& no, TDateTime now) {
        TTestJob j;
        j.JobNo = no;
        j.Submitted = j.RunTime = now;
        j.Values = Values("ok");
        j.Recipients = "<?xml version=\"1.0\" encoding=\"GB2312\"?><Root><R1 ID=\"DS\" Name=\"\" Type=\"5\" Msg=\"YNN\"/>"
                       "<R2 ID=\"0007\" Name=\"\" Mail=\"li@example.com\" Msg=\"YNY\"/></Root>";
        return j;
    }
    fs::path Folder, Record;
    TStoreConfig Config;
    std::unique_ptr<TStore> Store;
    TRunnerSettings Settings;
};

TEST_P(SharedRunners, EveryRunTakenExactlyOnce) {
    const int jobs = 40, runners = 4;
    TDateTime now = Now();
    for (int i = 0; i < jobs; ++i) InsertJob(*Store, Job("S" + std::to_string(1000 + i), now));
    std::atomic<int> ended{0};
    std::vector<std::thread> threads;
    std::map<std::string, int> byRunner;
    std::mutex lock;
    for (int r = 0; r < runners; ++r)
        threads.emplace_back([&, r] {
            auto store = TStore::Open(Config);
            TRunnerSettings s = Settings;
            s.RunnerId = "runner-" + std::to_string(r);
            TJobRunner runner(*store, s);
            // each round until the jobs are all done; a runner that finds nothing looks again
            for (int round = 0; round < 400 && ended.load() < jobs; ++round) {
                int n = runner.RunDue();
                ended += n;
                std::lock_guard<std::mutex> g(lock);
                byRunner[s.RunnerId] += n;
            }
            runner.DeliverNotices();
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(ended.load(), jobs);
    // one request per job, no job twice
    auto requests = LinesOf(ReadText(Record));
    EXPECT_EQ(requests.size(), size_t(jobs));
    std::set<std::string> seen;
    for (const std::string& line : requests) seen.insert(line.substr(0, line.find("||")));
    EXPECT_EQ(seen.size(), size_t(jobs));
    for (int i = 0; i < jobs; ++i) {
        std::string no = "S" + std::to_string(1000 + i);
        auto runs = Runs(*Store, no);
        ASSERT_EQ(runs.size(), 1u) << no;
        EXPECT_EQ(runs[0].Status, "done") << no;
        EXPECT_EQ(JobColumn(*Store, no, "status"), "done") << no;
    }
    // every recipient told once, by message; the e-mail spool has one file per job
    auto inbox = Store->Run([&](TStoreSession& s) { return s.Query("SELECT user_id FROM inbox"); });
    EXPECT_EQ(inbox.size(), size_t(2 * jobs));
    size_t mails = 0;
    for (auto& e : fs::directory_iterator(Folder / "Spool")) mails += e.path().extension() == ".eml";
    EXPECT_EQ(mails, size_t(jobs));
    if (GetParam() == testdb::TKind::PostgreSQL) {
        // the work was shared
        int busy = 0;
        for (auto& [id, n] : byRunner) busy += n > 0;
        EXPECT_GE(busy, 2);
    } else {
        // one runner held the lease
        int busy = 0;
        for (auto& [id, n] : byRunner) busy += n > 0;
        EXPECT_EQ(busy, 1);
    }
}

TEST_P(SharedRunners, ARunLeftByADeadRunnerIsTakenOnceAndToldOnce) {
    TFakeClock clock(At(2024, 5, 6, 9, 0));
    InsertJob(*Store, Job("K1", clock.Moment));
    Store->Transaction([&](TStoreSession& s) {
        s.Exec("UPDATE jobs SET status = 'running', next_run = '2024-05-06 09:00:00.000' WHERE job_no = 'K1'");
        s.Exec("INSERT INTO runs (job_no, run_no, status, started_at, runner, lease_until) VALUES "
               "('K1', '0001', 'running', '2024-05-06 09:00:00.000', 'dead', '2024-05-06 09:01:00.000')");
    });
    clock.Moment = At(2024, 5, 6, 9, 5);
    std::vector<std::thread> threads;
    std::atomic<int> ended{0};
    for (int r = 0; r < 3; ++r)
        threads.emplace_back([&, r] {
            auto store = TStore::Open(Config);
            TRunnerSettings s = Settings;
            s.RunnerId = "runner-" + std::to_string(r);
            TJobRunner runner(*store, s, clock);
            ended += runner.RunDue();
            ended += runner.RunDue();
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(ended.load(), 1);
    EXPECT_EQ(LinesOf(ReadText(Record)).size(), 1u);
    auto runs = Runs(*Store, "K1");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].Status, "done");
    EXPECT_NE(runs[0].Runner, "dead");
    auto inbox = Store->Run([&](TStoreSession& s) { return s.Query("SELECT user_id FROM inbox ORDER BY user_id"); });
    ASSERT_EQ(inbox.size(), 2u);
    EXPECT_EQ(Utf8Of(inbox[0][0]), "0007");
    EXPECT_EQ(Utf8Of(inbox[1][0]), "DS");
}


} // namespace

namespace {

// A runner in a child process of its own, killed while its library works on a run.
TEST_P(SharedRunners, ARunnerKilledInTheMiddleOfARunLeavesItToTheNext) {
    TDateTime now = Now();
    TTestJob j = Job("X1", now);
    j.Values = Values("hang");
    InsertJob(*Store, j);
    std::string fifo = (Folder / "hanging").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv("KR_PROBE_HANG_FIFO", fifo.c_str(), 1);
        auto store = TStore::Open(Config);
        TRunnerSettings s = Settings;
        s.RunnerId = "doomed";
        TJobRunner(*store, s).RunDue();
        _exit(3); // never reached: the run hangs until the kill
    }
    {
        std::ifstream wait(fifo); // opens once the library is at work, then reads its byte
        EXPECT_EQ(wait.get(), '!');
    }
    EXPECT_EQ(Runs(*Store, "X1").at(0).Status, "running");
    EXPECT_EQ(Runs(*Store, "X1").at(0).Runner, "doomed");
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    // while its lease lasts nobody takes the run; after it, the next runner does, once
    TFakeClock clock(now + 1 / 86400.0);
    TRunnerSettings s = Settings;
    s.RunnerId = "heir";
    TJobRunner heir(*Store, s, clock);
    EXPECT_EQ(heir.RunDue(), 0);
    clock.Moment = now + (Settings.LeaseSeconds + 5) / 86400.0;
    EXPECT_EQ(heir.RunDue(), 1);
    EXPECT_EQ(heir.RunDue(), 0);
    auto runs = Runs(*Store, "X1");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].RunNo, "X10001");
    EXPECT_EQ(runs[0].Status, "done");
    EXPECT_EQ(runs[0].Runner, "heir");
    EXPECT_EQ(LinesOf(ReadText(Record)).size(), 2u); // the killed attempt and the one that ended
    auto inbox = Store->Run([&](TStoreSession& s) { return s.Query("SELECT user_id FROM inbox"); });
    EXPECT_EQ(inbox.size(), 2u);
}


} // namespace

// In the middle of a run (the library calls back): the run's lease runs out and another runner
// takes the run over and ends it. The first runner's late result must change nothing.
namespace {
std::function<void()> midRun;
}
// Once: the heir's own run of the library calls back as well.
extern "C" __attribute__((visibility("default"))) void KrProbeTick() {
    std::function<void()> once = std::move(midRun);
    midRun = nullptr;
    if (once) once();
}

namespace {

TEST_P(SharedRunners, ALateResultOfARunTakenOverChangesNothing) {
    TFakeClock clock(At(2024, 5, 6, 9, 0));
    TTestJob j = Job("T1", clock.Moment);
    j.Values = Values("tick");
    InsertJob(*Store, j);
    TRunnerSettings slow = Settings, heirSettings = Settings;
    slow.RunApart = heirSettings.RunApart = false; // the library calls back into this program
    slow.RunnerId = "slow";
    heirSettings.RunnerId = "heir";
    heirSettings.OutputFolder = (Folder / "HeirOutput").string() + "/";
    auto heirStore = TStore::Open(Config);
    TJobRunner heir(*heirStore, heirSettings, clock);
    int heirRuns = 0;
    midRun = [&] {
        clock.Moment += (Settings.LeaseSeconds + 1) / 86400.0;
        heirRuns = heir.RunDue();
    };
    TJobRunner first(*Store, slow, clock);
    EXPECT_EQ(first.RunDue(), 1);
    EXPECT_EQ(heirRuns, 1);
    auto runs = Runs(*Store, "T1");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].Runner, "heir");
    EXPECT_EQ(runs[0].Status, "done");
    EXPECT_EQ(runs[0].Outputs, "1\t" + heirSettings.OutputFolder + "probe-output"); // the heir's result
    EXPECT_EQ(JobColumn(*Store, "T1", "runs_done"), "1");
    first.DeliverNotices();
    heir.DeliverNotices();
    auto inbox = Store->Run([&](TStoreSession& s) { return s.Query("SELECT user_id FROM inbox"); });
    EXPECT_EQ(inbox.size(), 2u); // two recipients, each told once
}

} // namespace


namespace {

// The runner on its own thread, as kr-appserver starts it: a job in the database when it starts
// runs at once; a job submitted later runs when the runner is woken.
TEST_P(SharedRunners, StartedOnItsOwnThreadAndWoken) {
    std::mutex m;
    std::condition_variable cv;
    int ticks = 0;
    std::function<void()> hook = [&] {
        std::lock_guard<std::mutex> g(m);
        ++ticks;
        cv.notify_all();
        midRun = hook; // for the next run too
    };
    midRun = hook;
    auto waitFor = [&](int n) {
        std::unique_lock<std::mutex> g(m);
        cv.wait(g, [&] { return ticks >= n; });
    };
    TTestJob first = Job("W1", Now() - 1 / 1440.0);
    first.Values = Values("tick");
    InsertJob(*Store, first);
    TRunnerSettings s = Settings;
    s.RunApart = false;      // the library calls back into this program
    s.PollSeconds = 100000;  // only a wake-up makes it look again
    auto runner = StartJobRunner(Config, s);
    waitFor(1);
    TTestJob second = Job("W2", Now() - 1 / 1440.0);
    second.Values = Values("tick");
    InsertJob(*Store, second);
    runner->Wake();
    waitFor(2);
    runner.reset(); // stops after the run in hand
    midRun = nullptr;
    EXPECT_EQ(Runs(*Store, "W1").at(0).Status, "done");
    EXPECT_EQ(Runs(*Store, "W2").at(0).Status, "done");
    if (GetParam() == testdb::TKind::SQLite) {
        // a runner that stops hands its lease back
        auto lease = Store->Run([&](TStoreSession& st) { return st.Query("SELECT holder FROM runner_lease"); });
        EXPECT_TRUE(lease.empty());
    }
}

} // namespace


namespace {

TEST_P(SharedRunners, APeriodicJobCancelledDuringARunStaysCancelled) {
    TFakeClock clock(At(2024, 5, 6, 9, 0));
    TTestJob j = Job("C1", clock.Moment);
    j.Mode = 2;
    j.Values = Values("tick");
    j.Schedule = VarArrayOf({"Y", "09:00", VarArrayOf({0, "1"}), VarArrayOf({"20240506", 0})});
    InsertJob(*Store, j);
    midRun = [&] {
        Store->Transaction([&](TStoreSession& s) {
            s.Exec("UPDATE jobs SET status = 'cancelled', next_run = NULL WHERE job_no = 'C1'");
        });
    };
    TRunnerSettings s = Settings;
    s.RunApart = false;
    TJobRunner runner(*Store, s, clock);
    EXPECT_EQ(runner.RunDue(), 1);
    midRun = nullptr;
    EXPECT_EQ(Runs(*Store, "C1").at(0).Status, "done");
    EXPECT_EQ(JobColumn(*Store, "C1", "status"), "cancelled");
    EXPECT_EQ(JobColumn(*Store, "C1", "next_run"), "");
    clock.Advance(3);
    EXPECT_EQ(runner.RunDue(), 0);
    EXPECT_EQ(Runs(*Store, "C1").size(), 1u);
}

} // namespace

namespace {
INSTANTIATE_TEST_SUITE_P(Kinds, SharedRunners,
                         ::testing::Values(testdb::TKind::SQLite, testdb::TKind::PostgreSQL),
                         [](const auto& info) { return testdb::KindName(info.param); });
} // namespace
