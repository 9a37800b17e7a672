// Jobs submitted through the application server object, as the option window sends them (wide
// texts), run by the job runner through MERX52S.DLL: queued, at once, at a time and periodic.
#include <gtest/gtest.h>

#include "Merx52Jobs.h"
#include "platform/com/ComObj.h"
#include "platform/vcl/Forms.h"
#include "suite/appserver/dmReportCounter.h"
#include "suite/queuemgr/QueueManager.h"

namespace fs = std::filesystem;

namespace {

// Sends jobs to the application server object and lets a TJobRunner execute them from the same
// store, then checks the run records, the output files and the inbox. Submit puts a job in through
// the server's Request, and RunDue takes whatever has become due by then. Server and runner both
// read the fixture's fake clock, so a test moves Clock.Moment forward between RunDue calls instead
// of waiting. Each test creates its runner after submitting and reads the results through Runs and
// JobColumn.
class SubmitTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        Folder = ScratchFolder();
        RegisterRunnerSchema();
        // The running test's name goes into the store's configuration, which keeps the tests'
        // databases apart.
        Store = TStore::Open(testdb::SQLiteConfig(info->name()));
        AddSuiteTables(*Store);
        // The lambda reads Clock.Moment at each call, so the server follows when a test moves the
        // clock; passing the value would freeze it at nine o'clock.
        Server = std::make_unique<TdmReportCounter>(Store, 936, [this] { return Clock.Moment; });
        Settings = ScratchSettings(Folder, KR_LIBRARY_FOLDER);
        Settings.RunnerId = "runner";
    }
    std::string Submit(const Variant& job) {
        std::string no = Server->Request(job);
        // Request reports a refusal by returning the text ERROR, with the reason in ErrorDescript.
        // Only an EXPECT fits here, since ASSERT macros need a function that returns nothing.
        EXPECT_NE(no, "ERROR") << Server->ErrorDescript();
        return no;
    }
    fs::path Folder;
    std::shared_ptr<TStore> Store;
    std::unique_ptr<TdmReportCounter> Server;
    TRunnerSettings Settings;
    // Monday 6 May 2024, nine o'clock. Job numbers begin with this date, and the run numbers
    // expected below are built from it.
    TFakeClock Clock{At(2024, 5, 6, 9, 0)};
};

TEST_F(SubmitTest, EveryModeRunsAndLeavesItsOutputs) {
    TDateTime now = Clock.Moment;
    std::string queued = Submit(Merx52Job(0, now, now, 1, "A110", "A150"));
    std::string atOnce = Submit(Merx52Job(1, now, now, 3, "B210", "B260"));
    std::string timed = Submit(Merx52Job(2, now, At(2024, 5, 6, 18, 30), 2, "", "C320"));
    TJobRunner runner(*Store, Settings, Clock);
    // The queued job and the one at once are due now; the timed one has to wait until the clock
    // reaches 18:30.
    EXPECT_EQ(runner.RunDue(), 2);
    Clock.Moment = At(2024, 5, 6, 18, 30);
    EXPECT_EQ(runner.RunDue(), 1);
    struct {
        std::string Job;
        std::vector<std::string> Files, Codes;
    } expected[] = {
        {queued, {"MERX52.pdf"}, {"A110", "A120", "A130", "A140", "A150"}},
        {atOnce, {"MERX52.pdf", "MERX52.html"}, {"B210", "B220", "B230", "B240", "B250", "B260"}},
        {timed, {"MERX52.html"}, {"A110", "B260", "C310", "C320"}},
    };
    for (auto& e : expected) {
        auto runs = Runs(*Store, e.Job);
        ASSERT_EQ(runs.size(), 1u) << e.Job;
        ASSERT_EQ(runs[0].Status, "done") << runs[0].Log;
        // Each run has its own folder under its job's, named by the first eight characters of the
        // job number and a four-digit run count.
        std::string dir = Settings.OutputFolder + "KRV/" + e.Job + "/" + e.Job.substr(0, 8) + "0001/";
        std::string outputs;
        // Rebuilds the recorded output list: one line per file, with 1 for PDF or 2 for HTML, a
        // tab and the full path. The job that asked for format 3 gets both lines, PDF first.
        for (auto& f : e.Files) outputs += (outputs.empty() ? "" : "\n") + std::string(f == "MERX52.pdf" ? "1" : "2") + "\t" + dir + f;
        EXPECT_EQ(runs[0].Outputs, outputs);
        std::string text = e.Files[0] == "MERX52.pdf" ? ReadText(dir + "MERX52.pdf") : ReadText(dir + "MERX52.html");
        if (e.Files[0] == "MERX52.pdf") {
            std::string txt = dir + "p.txt";
            // A PDF cannot be searched directly, so the pdftotext tool must be installed. Where a
            // job has two files, the text comes from the first; the second is checked through the
            // output list.
            ASSERT_EQ(std::system(("pdftotext -layout '" + dir + "MERX52.pdf' '" + txt + "'").c_str()), 0);
            text = ReadText(txt);
        }
        size_t at = 0;
        for (auto& code : e.Codes) {
            // Each search starts where the previous code was found, so the codes must appear in
            // this order. The list may leave some out, as the timed job's does.
            size_t p = text.find(code, at);
            ASSERT_NE(p, std::string::npos) << e.Job << " " << code;
            at = p;
        }
        EXPECT_NE(text.find(U8(u8"本报表仅供内部参考")), std::string::npos) << e.Job;
        EXPECT_EQ(JobColumn(*Store, e.Job, "status"), "done");
    }
    // the recipient (the submitting user, by message) was told of each
    auto inbox = Store->Run([&](TStoreSession& s) { return s.Query("SELECT title FROM inbox WHERE user_id = 'DS'"); });
    EXPECT_EQ(inbox.size(), 3u);
}

TEST_F(SubmitTest, PeriodicJobFromTheServerRunsEachWeek) {
    // weekly on Monday at 07:00, twice, from Monday 2024-05-06: the client's first run is that day
    Variant schedule = VarArrayOf({W("Y"), W("07:00"), VarArrayOf({1, VarArrayOf({W("1"), 1})}),
                                   VarArrayOf({W("20240506"), 1, W("2")})});
    std::string job = Submit(Merx52Job(2, Clock.Moment, At(2024, 5, 6, 7, 0), 1, "D410", "D450", schedule));
    TJobRunner runner(*Store, Settings, Clock);
    // The first run was due at 07:00 and the clock stands at 09:00, so it runs at once and
    // next_run moves one week on.
    EXPECT_EQ(runner.RunDue(), 1);
    EXPECT_EQ(JobColumn(*Store, job, "next_run"), "2024-05-13 07:00:00.000");
    Clock.Moment = At(2024, 5, 13, 7, 0);
    EXPECT_EQ(runner.RunDue(), 1);
    auto runs = Runs(*Store, job);
    ASSERT_EQ(runs.size(), 2u);
    // The run number keeps the date of the job number, 20240506, with a rising count, though this
    // run takes place on the 13th.
    EXPECT_EQ(runs[1].RunNo, job.substr(0, 8) + "0002");
    EXPECT_TRUE(fs::exists(Settings.OutputFolder + "KRV/" + job + "/" + job.substr(0, 8) + "0002/MERX52.pdf"));
    // The range allows two runs, so the second one also ends the job.
    EXPECT_EQ(JobColumn(*Store, job, "status"), "done");
}

// The option window names a job's report by the job number and "yyyymmdd0001" made from it; the
// queue manager opens a background job's runs by those numbers once the runner has produced them.
TEST_F(SubmitTest, TheQueueManagerOpensTheRunnersRunsByTheWindowsRunNumber) {
    // weekly on Monday at 07:00, twice, from Wednesday 2024-05-08: the runs fall on later days
    // than the one the job was taken on
    Variant schedule = VarArrayOf({W("Y"), W("07:00"), VarArrayOf({1, VarArrayOf({W("1"), 1})}),
                                   VarArrayOf({W("20240508"), 1, W("2")})});
    std::string queued = Submit(Merx52Job(0, Clock.Moment, Clock.Moment, 1, "A110", "A120"));
    std::string periodic = Submit(Merx52Job(2, Clock.Moment, At(2024, 5, 13, 7, 0), 1, "D410", "D420", schedule));
    ASSERT_EQ(queued.substr(0, 8), "20240506");
    TJobRunner runner(*Store, Settings, Clock);
    EXPECT_EQ(runner.RunDue(), 1);
    // The first Monday on or after Wednesday 8 May is the 13th, the next the 20th; each moment
    // must bring exactly one run.
    for (TDateTime at : {At(2024, 5, 13, 7, 0), At(2024, 5, 20, 7, 0)}) {
        Clock.Moment = at;
        EXPECT_EQ(runner.RunDue(), 1);
    }
    auto open = [&](const std::string& job, const std::string& run) {
        // The cast hands the manager to the Variant as an automation object, so that OleCall can
        // call OpenReport by name.
        Variant manager(static_cast<IDispatch*>(new TQueueManager(Settings.OutputFolder)));
        Variant request = VarArrayOf({VarArrayOf({W(job.c_str()), W(run.c_str()), W("DS"), 3}), W("DS"), false});
        return OleCall(manager, "OpenReport", {request}).AsInteger();
    };
    auto viewers = [] {
        std::vector<std::string> captions;
        // Walks from the last form to the first, because freeing a viewer takes it out of the
        // Screen's list and would shift the forms after it. Freeing them also means that the next
        // call counts just the viewers opened since.
        for (int i = Screen->FormCount() - 1; i >= 0; --i)
            if (auto* v = dynamic_cast<TfrmReportViewer*>(Screen->Forms(i))) {
                captions.push_back(AnsiToUtf8(v->Caption()));
                v->Free();
            }
        return captions;
    };
    const std::string windowsRun = queued.substr(0, 8) + "0001"; // as the window makes it
    EXPECT_EQ(open(queued, windowsRun), orOpened);
    EXPECT_EQ(viewers(), std::vector<std::string>{U8(u8"报表 ") + queued + " / " + windowsRun});
    EXPECT_EQ(open(periodic, periodic.substr(0, 8) + "0001"), orOpened);
    EXPECT_EQ(open(periodic, periodic.substr(0, 8) + "0002"), orOpened);
    EXPECT_EQ(viewers().size(), 2u);
    // The bare count without the date is no run number, and a third run is unknown because the
    // schedule ended after two.
    EXPECT_EQ(open(queued, "0001"), orUnknownRun);
    EXPECT_EQ(open(periodic, periodic.substr(0, 8) + "0003"), orUnknownRun);
    auto runs = Runs(*Store, periodic);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].RunNo, "202405060001");
    EXPECT_EQ(runs[1].RunNo, "202405060002");
}

} // namespace
