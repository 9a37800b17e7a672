// kr-jobs over a database with jobs the runner has worked on.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/suite/appserver/runner/RunnerSupport.h"

namespace fs = std::filesystem;

namespace {

// Code is the exit code, or -1 if the program did not exit normally; Text holds standard output
// and standard error together.
struct TOutput {
    int Code;
    std::string Text;
};

// args goes to the shell as written, so callers quote paths themselves, and '' arrives as an empty
// argument.
TOutput KrJobs(const std::string& args) {
    std::string cmd = std::string(KR_JOBS) + " " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    // The output has been read to its end by now, so the child cannot be stuck on a full pipe
    // while pclose waits for it.
    int rc = pclose(p);
    return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, out};
}

class KrJobsTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        Folder = ScratchFolder();
        RegisterRunnerSchema();
        Db = testdb::NewSQLiteFile(info->name());
        TStoreConfig c;
        c.Database = Db;
        Store = TStore::Open(c);
        // a periodic job: monthly on the last Friday from 2024-05-06, the condition moved to the
        // month before each run; and a queued one that has run
        TTestJob p;
        p.JobNo = "20240506000001";
        p.Mode = 2;
        p.Submitted = p.RunTime = At(2024, 5, 6, 9, 0);
        // The bounds {1, 1} give an array of one element with index 1, matching the "condition 1"
        // and "1=[...]" that kr-jobs prints.
        p.Values = VarArrayCreate({1, 1}, varVariant);
        // The first element is the single character with code 4, which next-runs prints as #4.
        p.Values[1] = VarArrayOf({"\4", "20240401", "20240430"});
        p.Schedule = VarArrayOf({"Y", "18:00", VarArrayOf({2, VarArrayOf({1, "1", 4, 5})}), VarArrayOf({"20240506", 0})});
        // An octal escape takes at most three digits, so \0031 is character 3 followed by the
        // digit 1. The short form \3 works only before a character that is not an octal digit, as
        // in \3Y.
        p.Rules = VarArrayOf({1, "0\3sp01\3Y\3-1\0031\0031\0030\3Y\3-1\0031\0032\0030\3D\0031"});
        InsertJob(*Store, p);
        TTestJob q;
        q.JobNo = "20240506000002";
        q.Submitted = q.RunTime = At(2024, 5, 6, 9, 0);
        q.Values = VarArrayCreate({1, 1}, varVariant);
        q.Values[1] = "ok";
        // The ID DS is the recipient whose inbox ShowCancelAndInbox asks for.
        q.Recipients = "<?xml version=\"1.0\" encoding=\"GB2312\"?><Root><R1 ID=\"DS\" Name=\"\" Msg=\"YNN\"/></Root>";
        InsertJob(*Store, q);
        TRunnerSettings s = ScratchSettings(Folder, KR_LIBRARY_FOLDER);
        // The clock stands at the submission time of both jobs. The queued job is due and runs,
        // while the periodic one has its first run on 31 May at 18:00 and stays waiting.
        TFakeClock clock(At(2024, 5, 6, 9, 0));
        TJobRunner(*Store, s, clock).RunDue();
    }
    fs::path Folder;
    std::string Db;
    // Stays open beside the kr-jobs process, so a test can read the rows the program has changed.
    std::unique_ptr<TStore> Store;
};

TEST_F(KrJobsTest, ListShowsStatusNextRunAndOutputs) {
    TOutput out = KrJobs("--db '" + Db + "' list");
    ASSERT_EQ(out.Code, 0) << out.Text;
    auto lines = LinesOf(out.Text);
    // Two lines stand before the jobs, so the periodic job is at index 2 and the finished one at
    // index 3.
    ASSERT_EQ(lines.size(), 4u) << out.Text;
    EXPECT_EQ(lines[0].rfind("JOB ", 0), 0u);
    EXPECT_NE(lines[2].find("20240506000001"), std::string::npos);
    EXPECT_NE(lines[2].find("timed, periodic"), std::string::npos);
    EXPECT_NE(lines[2].find("waiting"), std::string::npos);
    // The Fridays of May 2024 fall on 3, 10, 17, 24 and 31, so the first run is on the 31st.
    EXPECT_NE(lines[2].find("2024-05-31 18:00"), std::string::npos) << lines[2];
    EXPECT_EQ(lines[2].find("queued"), std::string::npos) << lines[2]; // only ended runs count as last
    EXPECT_NE(lines[3].find("done"), std::string::npos);
    EXPECT_NE(lines[3].find("probe-output"), std::string::npos);
    TOutput json = KrJobs("--db '" + Db + "' --json list");
    ASSERT_EQ(json.Code, 0);
    EXPECT_NE(json.Text.find("\"job\": \"20240506000002\", \"program\": \"PROBE\""), std::string::npos) << json.Text;
    EXPECT_NE(json.Text.find("\"outputs\": \"" + (Folder / "Output").string() + "/probe-output\""), std::string::npos)
        << json.Text;
}

TEST_F(KrJobsTest, NextRunsPlanDatesWithoutRunning) {
    TOutput out = KrJobs("--db '" + Db + "' next-runs 20240506000001 --count 3");
    ASSERT_EQ(out.Code, 0) << out.Text;
    auto lines = LinesOf(out.Text);
    ASSERT_EQ(lines.size(), 5u) << out.Text;
    // last Fridays of May, June and July 2024; the condition is the month before each
    EXPECT_NE(lines[2].find("202405060001  2024-05-31 18:00  1=[#4, 20240401, 20240430]"), std::string::npos) << lines[2];
    // The condition moves with the run: the one of 28 June covers 1 to 31 May, and its end follows
    // the length of the month.
    EXPECT_NE(lines[3].find("202405060002  2024-06-28 18:00  1=[#4, 20240501, 20240531]"), std::string::npos) << lines[3];
    EXPECT_NE(lines[4].find("202405060003  2024-07-26 18:00  1=[#4, 20240601, 20240630]"), std::string::npos) << lines[4];
    // The database still holds just the one queued run, so planning three dates has stored none of
    // them.
    auto runs = Runs(*Store, "20240506000001");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].Status, "queued");
    TOutput json = KrJobs("--db '" + Db + "' --json next-runs 20240506000001 --count 1");
    EXPECT_NE(json.Text.find("{\"run\": \"202405060001\", \"at\": \"2024-05-31 18:00\", \"conditions\": \"1=[#4, 20240401, 20240430]\"}"),
              std::string::npos)
        << json.Text;
}

TEST_F(KrJobsTest, ShowCancelAndInbox) {
    TOutput show = KrJobs("--db '" + Db + "' show 20240506000002");
    ASSERT_EQ(show.Code, 0) << show.Text;
    EXPECT_NE(show.Text.find("program          PROBE"), std::string::npos) << show.Text;
    EXPECT_NE(show.Text.find("condition 1"), std::string::npos);
    // Run numbers count within a job: the first run of the other job is 202405060001 too.
    EXPECT_NE(show.Text.find("202405060001  done"), std::string::npos) << show.Text;
    TOutput cancel = KrJobs("--db '" + Db + "' cancel 20240506000001");
    EXPECT_EQ(cancel.Code, 0) << cancel.Text;
    EXPECT_EQ(JobColumn(*Store, "20240506000001", "status"), "cancelled");
    // at(0) throws when there is no run, which fails the test instead of reading past the end.
    EXPECT_EQ(Runs(*Store, "20240506000001").at(0).Status, "cancelled");
    EXPECT_EQ(KrJobs("--db '" + Db + "' cancel 20240506000001").Code, 1); // nothing left to cancel
    TOutput inbox = KrJobs("--db '" + Db + "' --json inbox DS");
    ASSERT_EQ(inbox.Code, 0);
    EXPECT_NE(inbox.Text.find("20240506000002"), std::string::npos) << inbox.Text;
    // Exit code 1 stands for a well-formed command that cannot be carried out, 2 for a wrong
    // command line.
    EXPECT_EQ(KrJobs("--db '" + Db + "' show NOSUCH").Code, 1);
    EXPECT_EQ(KrJobs("--db '" + Db + "' frobnicate").Code, 2);
    // Not a number, zero, negative, trailing text, empty, and a value beyond a 32-bit int: each
    // must be refused as wrong usage, not cut down to a usable count.
    for (const char* count : {"x", "0", "-3", "2x", "''", "99999999999"})
        EXPECT_EQ(KrJobs("--db '" + Db + "' next-runs 20240506000001 --count " + count).Code, 2) << count;
}

// A database file that is not there is an error; none is made in its place.
TEST_F(KrJobsTest, AMissingDatabaseIsAnErrorAndStaysMissing) {
    const std::string missing = (Folder / "no-such.db").string();
    // SQLite by default creates a missing file on opening, so the check follows every command,
    // including those that only read.
    for (const char* command : {"list", "show 20240506000001", "cancel 20240506000001", "inbox DS"}) {
        TOutput out = KrJobs("--db '" + missing + "' " + command);
        EXPECT_EQ(out.Code, 1) << command << ": " << out.Text;
        EXPECT_NE(out.Text.find("no-such.db"), std::string::npos) << out.Text;
        EXPECT_FALSE(fs::exists(missing)) << command;
    }
}

} // namespace
