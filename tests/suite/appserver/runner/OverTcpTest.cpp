// A MERX52 job submitted over TCP to kr-appserver (its own process on a free port), then run by the
// job runner over the same suite database.
#include <gtest/gtest.h>

#include "Merx52Jobs.h"
#include "platform/midas/SConnect.h"
#include "suite/appserver/dmReportCounter.h"
#include "tests/suite/appserver/AppServerProcess.h"

namespace fs = std::filesystem;

namespace {

// Sends one job through a socket connection to a server process and then runs it with a TJobRunner
// built here. Both sides open the store from the same configuration, so the job number returned by
// Request is enough to find the run afterwards. The connection is dropped before the runner
// starts, which shows that the stored job needs nothing more from its client.
TEST(OverTcp, JobSubmittedToKrAppServerRunsAndLeavesItsOutputs) {
    fs::path folder = ScratchFolder();
    TStoreConfig db = testdb::SQLiteConfig("tcp");
    RegisterRunnerSchema();
    auto store = TStore::Open(db);
    AddSuiteTables(*store);
    TAppServerProcess server(NewTestFolder("tcp"), db);
    ASSERT_TRUE(server.Start()) << server.Output();
    auto conn = std::make_unique<TSocketConnection>(nullptr);
    conn->SetHost("localhost");
    conn->SetPort(server.Port());
    conn->SetServerName(ReportCounterProgID);
    conn->SetConnectTimeout(10000);
    conn->SetCallTimeout(20000);
    conn->Open();
    TDateTime now = Now();
    std::string job = OleCall(conn->AppServer(), "Request", {Merx52Job(1, now, now, 3, "C310", "C360")}).AsString();
    ASSERT_EQ(job.size(), 14u) << job;
    conn.reset();
    TRunnerSettings s = ScratchSettings(folder, KR_LIBRARY_FOLDER);
    TJobRunner runner(*store, s);
    ASSERT_EQ(runner.RunDue(), 1);
    auto runs = Runs(*store, job);
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_EQ(runs[0].Status, "done") << runs[0].Log;
    // The run folder is the job's first eight characters plus a four-digit count: job
    // 20240506000001 would give 20240506000001/202405060001/.
    std::string dir = s.OutputFolder + "KRV/" + job + "/" + job.substr(0, 8) + "0001/";
    EXPECT_EQ(runs[0].Outputs, "1\t" + dir + "MERX52.pdf\n2\t" + dir + "MERX52.html");
    std::string html = ReadText(dir + "MERX52.html");
    // Searching on from the last match makes the loop check the order of the codes as well as
    // their presence.
    size_t at = 0;
    for (const char* code : {"C310", "C320", "C330", "C340", "C350", "C360"}) {
        size_t p = html.find(std::string("<td>") + code + "</td>", at);
        ASSERT_NE(p, std::string::npos) << code;
        at = p;
    }
    EXPECT_EQ(server.Stop(), 0);
}

} // namespace
