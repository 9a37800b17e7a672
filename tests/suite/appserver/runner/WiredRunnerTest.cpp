// The job runners that kr-appserver and the in-process object start themselves: a job to run at
// once is run by them (well before their next poll), and on SQLite the lease keeps the runner of a
// client process and kr-appserver's runner on one database from both working.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "Merx52Jobs.h"
#include "platform/com/ComObj.h"
#include "platform/midas/SConnect.h"
#include "suite/appserver/dmReportCounter.h"
#include "tests/suite/appserver/AppServerProcess.h"

namespace fs = std::filesystem;

namespace {

// The sections of SchedraS.ini for a runner that finds MERX52S.DLL in the build and polls only
// every pollSeconds: a run sooner than that was woken by its submission.
std::string RunnerSections(const std::string& output, int pollSeconds) {
    return "[WorkDLLPath]\r\nPath1=" + std::string(KR_LIBRARY_FOLDER) + "\r\n\r\n[Job Runner]\r\nOutputFolder=" +
           output + "\r\nSpoolFolder=" + output + "Spool/\r\nPollSeconds=" + std::to_string(pollSeconds) +
           "\r\nLeaseSeconds=600\r\n";
}

// Waits until every run of the jobs has ended (done or failed), at most deadlineSeconds.
bool WaitEnded(TStore& store, const std::vector<std::string>& jobs, int deadlineSeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(deadlineSeconds);
    for (;;) {
        bool all = true;
        for (const std::string& job : jobs) {
            auto runs = Runs(store, job);
            if (runs.empty() || (runs.back().Status != "done" && runs.back().Status != "failed")) all = false;
        }
        if (all) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50)); // polling the store, not waiting for time
    }
}

// The MERX52 outputs of the run: the PDF and the HTML page, each there and not empty.
void ExpectOutputs(TStore& store, const std::string& output, const std::string& job) {
    auto runs = Runs(store, job);
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_EQ(runs[0].Status, "done") << runs[0].Log;
    const std::string dir = output + "KRV/" + job + "/" + job.substr(0, 8) + "0001/";
    EXPECT_EQ(runs[0].Outputs, "1\t" + dir + "MERX52.pdf\n2\t" + dir + "MERX52.html");
    EXPECT_EQ(ReadText(dir + "MERX52.pdf").substr(0, 5), "%PDF-");
    EXPECT_NE(ReadText(dir + "MERX52.html").find("<td>C320</td>"), std::string::npos);
}

std::unique_ptr<TSocketConnection> Connect(int port) {
    auto conn = std::make_unique<TSocketConnection>(nullptr);
    conn->SetHost("localhost");
    conn->SetPort(port);
    conn->SetServerName(ReportCounterProgID);
    conn->SetConnectTimeout(10000);
    conn->SetCallTimeout(20000);
    conn->Open();
    return conn;
}

std::string Submit(const Variant& app) {
    const TDateTime now = Now();
    return OleCall(app, "Request", {Merx52Job(1, now, now, 3, "C310", "C330")}).AsString();
}

TEST(WiredRunner, KrAppServerRunsAJobAtOnceWhenItIsSubmitted) {
    const std::string folder = NewTestFolder("wired-tcp");
    const std::string output = folder + "/Output/";
    TStoreConfig db = testdb::SQLiteConfig("wired-tcp");
    RegisterRunnerSchema();
    auto store = TStore::Open(db);
    AddSuiteTables(*store);
    TAppServerProcess server(folder, db, "", RunnerSections(output, 600));
    ASSERT_TRUE(server.Start()) << server.Output();
    auto conn = Connect(server.Port());
    const std::string job = Submit(conn->AppServer());
    ASSERT_EQ(job.size(), 14u) << job;
    ASSERT_TRUE(WaitEnded(*store, {job}, 60)) << JobColumn(*store, job, "status");
    ExpectOutputs(*store, output, job);
    conn.reset();
    EXPECT_EQ(server.Stop(), 0);
    // Stopped cleanly, the runner handed its lease back.
    auto lease = store->Run([](TStoreSession& s) { return s.Query("SELECT holder FROM runner_lease"); });
    EXPECT_TRUE(lease.empty());
}

// The in-process object of this process, made from the installation of the test program: the
// first one starts the process's runner (this program's only one).
struct TInProcess {
    std::string Folder = NewTestFolder("wired-inproc");
    std::string Output = Folder + "/Output/";
    TStoreConfig Db = testdb::SQLiteConfig("wired-inproc");
    std::shared_ptr<TStore> Store;
    std::unique_ptr<TAppServerProcess> Files; // its installation; not started
    TInProcess() {
        RegisterRunnerSchema();
        Store = TStore::Open(Db);
        AddSuiteTables(*Store);
        Files = std::make_unique<TAppServerProcess>(Folder, Db, "", RunnerSections(Output, 600));
        setenv("KRV_REGISTRY", Files->RegistryFile().c_str(), 1);
    }
    static TInProcess& Get() {
        static TInProcess installation;
        return installation;
    }
    Variant Object() const { return Variant(CreateReportCounterFromConfig()); }
    // The runner id of the lease's holder, once there is one.
    std::string LeaseHolder(int deadlineSeconds) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(deadlineSeconds);
        for (;;) {
            auto rows = Store->Run([](TStoreSession& s) { return s.Query("SELECT holder FROM runner_lease"); });
            if (!rows.empty()) return Utf8Of(rows[0][0]);
            if (std::chrono::steady_clock::now() > deadline) return {};
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
};

TEST(WiredRunner, TheInProcessObjectRunsAJobAtOnceWhenItIsSubmitted) {
    TInProcess& here = TInProcess::Get();
    Variant app = here.Object();
    const std::string job = Submit(app);
    ASSERT_EQ(job.size(), 14u) << OleGet(app, "ErrorDescript").AsString();
    ASSERT_TRUE(WaitEnded(*here.Store, {job}, 60)) << JobColumn(*here.Store, job, "status");
    ExpectOutputs(*here.Store, here.Output, job);
    // A second object shares the process's runner: its job runs as well, by the same runner.
    const std::string second = Submit(here.Object());
    ASSERT_TRUE(WaitEnded(*here.Store, {second}, 60));
    EXPECT_EQ(Runs(*here.Store, second).at(0).Status, "done");
    EXPECT_EQ(Runs(*here.Store, second).at(0).Runner, Runs(*here.Store, job).at(0).Runner);
}

TEST(WiredRunner, OnSqliteOnlyTheLeaseHolderRunsJobs) {
    TInProcess& here = TInProcess::Get();
    Variant app = here.Object();
    const std::string holder = here.LeaseHolder(30);
    ASSERT_NE(holder.find(":" + std::to_string(getpid()) + ":"), std::string::npos) << holder;
    // kr-appserver on the same database, polling every second: were the lease not kept, it would
    // take the jobs submitted to it at once.
    TAppServerProcess server(NewTestFolder("wired-both"), here.Db, "", RunnerSections(here.Output, 1));
    ASSERT_TRUE(server.Start()) << server.Output();
    auto conn = Connect(server.Port());
    std::vector<std::string> jobs;
    for (int i = 0; i < 3; ++i) jobs.push_back(Submit(conn->AppServer()));
    // The holder runs them when a job submitted here wakes it.
    jobs.push_back(Submit(app));
    ASSERT_TRUE(WaitEnded(*here.Store, jobs, 90));
    std::set<std::string> runners;
    for (const std::string& job : jobs) {
        auto runs = Runs(*here.Store, job);
        ASSERT_EQ(runs.size(), 1u) << job;
        EXPECT_EQ(runs[0].Status, "done") << runs[0].Log;
        runners.insert(runs[0].Runner);
    }
    EXPECT_EQ(runners, std::set<std::string>{holder});
    conn.reset();
    EXPECT_EQ(server.Stop(), 0);
}

} // namespace
