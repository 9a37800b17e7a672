// The job runner over a real suite database: due runs taken in order through the programs' server
// libraries, their status and outputs, periodic jobs with a clock the test sets, bad input, leases
// and notices.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "RunnerSupport.h"
#include "platform/xml/XmlDom.h"
#include "runtime/SchedraIni.h"
#include "suite/appserver/runner/Notices.h"

namespace fs = std::filesystem;

namespace {

// Drives TJobRunner over a new SQLite store by inserting jobs, setting a fake clock and calling
// RunDue, then reads back the job, run, notice and inbox rows. Requests that reached the probe
// library are read from a separate record file, so a test can tell a run that was executed from
// one that was only written down. Time stands still unless a test moves the clock, and changes to
// Settings are made before the runner is built. The tests without the fixture check run numbers,
// recipient lists, stored times and the reading of the server configuration.
Variant Values(std::initializer_list<Variant> v) {
    Variant out = VarArrayCreate({1, int(v.size())}, varVariant);
    int i = 1;
    for (const Variant& e : v) out[i++] = e;
    return out;
}

// Runners are locals of the test bodies, so they are gone before the Store and Clock they refer
// to. The clock starts on Monday 2024-05-06 at 09:00, and the dates expected in the tests are
// worked out from that moment.
class RunnerTest : public ::testing::Test {
protected:
    // The record variable is set before a runner exists, so that a helper process started for a
    // run inherits it. The schema is registered before the store is opened; keep that order.
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        Folder = ScratchFolder();
        Record = Folder / "requests.txt";
        setenv("KR_PROBE_RECORD", Record.c_str(), 1);
        RegisterRunnerSchema();
        Store = TStore::Open(testdb::SQLiteConfig(info->name()));
        Settings = ScratchSettings(Folder, KR_LIBRARY_FOLDER);
        // This folder is not created here and stands first in the search path, so finding the
        // probe library means going on past a path that does not have it.
        Settings.WorkLibraryPaths.insert(Settings.WorkLibraryPaths.begin(), (Folder / "empty").string() + "/");
        Settings.RunnerId = "runner-a";
    }
    void TearDown() override { unsetenv("KR_PROBE_RECORD"); }
    // Before the first request there is no file; ReadText then gives an empty text and this
    // returns no lines.
    std::vector<std::string> Requests() { return LinesOf(ReadText(Record)); }
    // Submission and run time are both taken from the clock at the moment of the call, so a test
    // that needs a later job must advance the clock before calling this.
    TTestJob Job(const std::string& no, std::initializer_list<Variant> values, int mode = 0) {
        TTestJob j;
        j.JobNo = no;
        j.Mode = mode;
        j.Submitted = Clock.Moment;
        j.RunTime = Clock.Moment;
        j.Values = Values(values);
        return j;
    }

    fs::path Folder, Record;
    std::unique_ptr<TStore> Store;
    TRunnerSettings Settings;
    TFakeClock Clock{At(2024, 5, 6, 9, 0)};
};

// The timed job goes in first but is due last, so insertion order alone cannot give the expected
// result.
TEST_F(RunnerTest, QueuedAtOnceAndTimedJobsRunInOrderAndRecordTheirRuns) {
    TTestJob timed = Job("J3", {"ok"}, 2);
    timed.RunTime = At(2024, 5, 6, 12, 0);
    InsertJob(*Store, timed);
    InsertJob(*Store, Job("J1", {"ok"}, 0));
    // J2 is now submitted at 09:01, a minute after J1, which settles which of the two comes first.
    Clock.Advance(1 / 1440.0);
    TTestJob atOnce = Job("J2", {"ok"}, 1);
    atOnce.GenKinds = 3;
    InsertJob(*Store, atOnce);
    TJobRunner runner(*Store, Settings, Clock);
    EXPECT_EQ(runner.RunDue(), 2);
    auto requests = Requests();
    ASSERT_EQ(requests.size(), 2u);
    // twelve elements: job, ext name, company, user, database, values, outputs, kind, run, product, fill, code page
    EXPECT_EQ(requests[0], "12|J1||DEMO|DS|DEMO|[ok]|1|R|J10001|3|0|936");
    // The 3 after the values is the GenKinds set above; J1 has the default 1 in the same place.
    EXPECT_EQ(requests[1], "12|J2||DEMO|DS|DEMO|[ok]|3|R|J20001|3|0|936");
    for (const char* no : {"J1", "J2"}) {
        auto runs = Runs(*Store, no);
        ASSERT_EQ(runs.size(), 1u) << no;
        EXPECT_EQ(runs[0].Status, "done");
        // One output is a kind number, a tab and a path. J2 has the same single line although it
        // asked for GenKinds 3: the text records what the library produced, not what was
        // requested.
        EXPECT_EQ(runs[0].Outputs, "1\t" + Settings.OutputFolder + "probe-output");
        EXPECT_EQ(runs[0].Runner, "runner-a");
        EXPECT_EQ(JobColumn(*Store, no, "status"), "done");
        EXPECT_EQ(JobColumn(*Store, no, "runs_done"), "1");
    }
    // the timed job waits for its time, its run queued
    ASSERT_EQ(Runs(*Store, "J3").size(), 1u);
    EXPECT_EQ(Runs(*Store, "J3")[0].Status, "queued");
    EXPECT_EQ(JobColumn(*Store, "J3", "status"), "waiting");
    // Exactly the run time, not a moment later: a run is due as soon as the clock equals its time.
    Clock.Moment = At(2024, 5, 6, 12, 0);
    EXPECT_EQ(runner.RunDue(), 1);
    EXPECT_EQ(Runs(*Store, "J3").at(0).Status, "done");
    // A finished run is not taken again, and the count of three requests below confirms it from
    // the library's side.
    EXPECT_EQ(runner.RunDue(), 0);
    EXPECT_EQ(Requests().size(), 3u);
}

// The failures come from different stages: finding the library, checking the program code, working
// out the schedule, and the call itself, which may raise, report failure or crash. In each case
// the reason must reach the run's log.
TEST_F(RunnerTest, BadRunsFailWithTheirReasonAndTheOthersGoOn) {
    TTestJob missing = Job("B1", {"ok"});
    // InsertJob derives the server name from the program code, so the library looked for is
    // NOSUCHS.DLL, the name expected in the log.
    missing.Program = "NOSUCH";
    InsertJob(*Store, missing);
    InsertJob(*Store, Job("B2", {"raise"}));
    TTestJob failing = Job("B3", {"fail"});
    failing.Recipients = "<?xml version=\"1.0\" encoding=\"GB2312\"?><Root><R1 ID=\"DS\" Name=\"\" Msg=\"YNN\"/></Root>";
    InsertJob(*Store, failing);
    InsertJob(*Store, Job("B4", {"note"}));
    TTestJob traversal = Job("B5", {"ok"});
    // A code holding a path must be refused as a bad program code, not reported as a library that
    // was not found.
    traversal.Program = "../PROBE";
    InsertJob(*Store, traversal);
    TTestJob periodicNever = Job("B6", {"ok"}, 2);
    // The schedule starts on 2024-05-10 but ends on 2024-05-09, so it is readable and yet has no
    // date to run on.
    periodicNever.Schedule = VarArrayOf({"Y", "10:00", VarArrayOf({0, "1"}), VarArrayOf({"20240510", 2, "20240509"})});
    InsertJob(*Store, periodicNever);
    TTestJob unreadable = Job("B7", {"ok"}, 2);
    // Here the number of days is "x", so the schedule cannot be read at all; the log names the day
    // count instead of a missing next run.
    unreadable.Schedule = VarArrayOf({"Y", "10:00", VarArrayOf({0, "x"}), VarArrayOf({"20240510", 0})});
    InsertJob(*Store, unreadable);
    InsertJob(*Store, Job("B9", {"crash"}));
    InsertJob(*Store, Job("B8", {"ok"}));
    TJobRunner runner(*Store, Settings, Clock);
    // This has to stop the test if it does not hold: B9 crashes inside the library, and without a
    // separate process it would take the whole test program down.
    ASSERT_FALSE(runner.Settings().RunHelper.empty()); // runs apart, through kr-runjob
    runner.RunDue();
    struct {
        const char* Job;
        const char* Status;
        std::string LogHas;
    } expected[] = {
        {"B1", "failed", U8(u8"找不到程序库 NOSUCHS.DLL")},
        {"B2", "failed", "probe raised"},
        {"B3", "failed", "probe failed"},
        {"B4", "done", "probe note"},
        {"B5", "failed", U8(u8"程序代号不对")},
        {"B6", "failed", U8(u8"没有下一次运行")},
        {"B7", "failed", U8(u8"天数")},
        {"B9", "failed", U8(u8"程序库异常结束: 信号 11")},
        {"B8", "done", ""},
    };
    for (auto& e : expected) {
        // Exactly one row means that a failure is not retried. B6 and B7 have one too, although
        // their schedules yield no run, so that their reason has a place to be logged.
        auto runs = Runs(*Store, e.Job);
        ASSERT_EQ(runs.size(), 1u) << e.Job;
        EXPECT_EQ(runs[0].Status, e.Status) << e.Job;
        EXPECT_NE(runs[0].Log.find(e.LogHas), std::string::npos) << e.Job << ": " << runs[0].Log;
        EXPECT_EQ(JobColumn(*Store, e.Job, "status"), e.Status) << e.Job;
    }
    // the recipient of the failed job is told why it failed
    auto inbox = Store->Run([&](TStoreSession& s) { return s.Query("SELECT title, text FROM inbox"); });
    // B3 is the only job here with a recipient list, so the other failures leave no message.
    ASSERT_EQ(inbox.size(), 1u);
    EXPECT_NE(Utf8Of(inbox[0][0]).find(U8(u8"B3 第 B30001 次运行失败")), std::string::npos) << Utf8Of(inbox[0][0]);
    EXPECT_NE(Utf8Of(inbox[0][1]).find("probe failed"), std::string::npos);
}

// With RunApart off there is no helper and the library is called inside the test program. An
// exception from it must be caught there, leaving the next job to run. No crashing job is used,
// since a signal would end the test itself.
TEST_F(RunnerTest, InThisProcessToo) {
    Settings.RunApart = false;
    InsertJob(*Store, Job("I1", {"raise"}));
    InsertJob(*Store, Job("I2", {"note"}));
    TJobRunner runner(*Store, Settings, Clock);
    EXPECT_TRUE(runner.Settings().RunHelper.empty());
    EXPECT_EQ(runner.RunDue(), 2);
    EXPECT_EQ(Runs(*Store, "I1").at(0).Status, "failed");
    EXPECT_NE(Runs(*Store, "I1").at(0).Log.find("probe raised"), std::string::npos);
    EXPECT_EQ(Runs(*Store, "I2").at(0).Status, "done");
    EXPECT_EQ(Runs(*Store, "I2").at(0).Log, "probe note");
    EXPECT_EQ(Runs(*Store, "I2").at(0).Outputs, "1\t" + Settings.OutputFolder + "probe-output");
}

TEST_F(RunnerTest, PeriodicJobRunsOnItsScheduleWithItsOwnMovedDates) {
    // every 2 weeks on Wednesday at 08:30 from Monday 2024-05-06, three times; the condition is the
    // week before each run, Sunday to Saturday
    TTestJob j = Job("P1", {VarArrayOf({"\4", "20000101", "20000102"}), "keep"}, 2);
    j.Schedule = VarArrayOf({"Y", "08:30", VarArrayOf({1, VarArrayOf({"2", 3})}), VarArrayOf({"20240506", 1, "3"})});
    // The fields are separated by character 3. Before a digit it is written \003, because an octal
    // escape takes up to three digits and \30 would be a different character.
    j.Rules = VarArrayOf({1, "0\3sp01\3Y\3-1\0030\0031\0030\3Y\3-1\0030\0032\0030\3D\0031"});
    InsertJob(*Store, j);
    TJobRunner runner(*Store, Settings, Clock);
    // Nothing is due yet, but this round is still needed: it plans the first run and stores
    // next_run. That is 05-15, not Wednesday 05-08, and the later runs follow at 14-day steps.
    EXPECT_EQ(runner.RunDue(), 0);
    EXPECT_EQ(JobColumn(*Store, "P1", "next_run"), "2024-05-15 08:30:00.000");
    // Run time, then first and last day of the condition. For Wednesday 05-15 the current week
    // begins on Sunday 05-12, so the week before is 05-05 to 05-11.
    const char* expected[][3] = {{"2024-05-15 08:30:00.000", "20240505", "20240511"},
                                 {"2024-05-29 08:30:00.000", "20240519", "20240525"},
                                 {"2024-06-12 08:30:00.000", "20240602", "20240608"}};
    for (int i = 0; i < 3; ++i) {
        // One minute early must run nothing and the exact time must run one, so both sides of the
        // limit are checked for each date.
        Clock.Moment = StoreTime(expected[i][0]) - 1 / 1440.0;
        EXPECT_EQ(runner.RunDue(), 0) << i;
        Clock.Moment = StoreTime(expected[i][0]);
        EXPECT_EQ(runner.RunDue(), 1) << i;
        std::string line = Requests().at(i);
        EXPECT_NE(line.find(std::string("|[[\4,") + expected[i][1] + "," + expected[i][2] + "],keep]|"), std::string::npos)
            << line;
        char runNo[16];
        // The bars on both sides pin the whole field: the first run must be exactly P10001, not a
        // longer number that contains it.
        std::snprintf(runNo, sizeof runNo, "|P1%04d|", i + 1);
        EXPECT_NE(line.find(runNo), std::string::npos) << line;
    }
    auto runs = Runs(*Store, "P1");
    // The schedule ends after three runs, so no fourth row is queued and the job becomes done. A
    // job without an end keeps a queued row, as P2 shows.
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[2].RunNo, "P10003");
    EXPECT_EQ(JobColumn(*Store, "P1", "status"), "done");
    Clock.Advance(100);
    EXPECT_EQ(runner.RunDue(), 0);
}

TEST_F(RunnerTest, APeriodicRunThatFailsLeavesTheNextOnesPlanned) {
    TTestJob j = Job("P2", {"fail"}, 2);
    // Every six hours with no end. The "00:00" plays no part in this cycle: the runs fall at 09:00
    // and 15:00, counted from the submission at 09:00.
    j.Schedule = VarArrayOf({"Y", "00:00", VarArrayOf({3, 6.0}), VarArrayOf({"20240506", 0})});
    InsertJob(*Store, j);
    TJobRunner runner(*Store, Settings, Clock);
    EXPECT_EQ(runner.RunDue(), 1); // the hourly cycle starts at submission
    EXPECT_EQ(Runs(*Store, "P2").at(0).Status, "failed");
    // The failure belongs to the run alone; the job goes back to waiting with its next time set.
    EXPECT_EQ(JobColumn(*Store, "P2", "status"), "waiting");
    EXPECT_EQ(JobColumn(*Store, "P2", "next_run"), "2024-05-06 15:00:00.000");
    Clock.Moment = At(2024, 5, 7, 9, 0); // a day later: the four runs missed are made up, in order
    EXPECT_EQ(runner.RunDue(), 4);
    auto runs = Runs(*Store, "P2");
    // One run at 09:00 on the first day, four made up for 15:00, 21:00, 03:00 and 09:00, and a
    // sixth queued for 15:00.
    ASSERT_EQ(runs.size(), 6u);
    EXPECT_EQ(runs[4].Status, "failed");
    EXPECT_EQ(runs[5].RunNo, "P20006");
    EXPECT_EQ(runs[5].Status, "queued");
    EXPECT_EQ(JobColumn(*Store, "P2", "next_run"), "2024-05-07 15:00:00.000");
}

// Run numbers: the job's day and the run's count; read back for a run taken over from a dead runner.
TEST(RunNumbers, TheJobsDayAndTheRunsCount) {
    // The index counts from 0 and the number from 1, in four digits after the job's first eight
    // characters: index 11 gives 0012. A shorter job number is used whole, as in J10001.
    EXPECT_EQ(RunNumber("20240506000001", 0), "202405060001");
    EXPECT_EQ(RunNumber("20240506000001", 11), "202405060012");
    EXPECT_EQ(RunNumber("J1", 0), "J10001");
    EXPECT_EQ(RunNumber("", 0), "0001");
    // RunIndex undoes RunNumber. A run number that does not fit its job gives 0, the first run,
    // not an error: the cases are another day, no count, a letter within the count, and an empty
    // text.
    struct {
        const char *Job, *Run;
        int Index;
    } cases[] = {{"20240506000001", "202405060001", 0}, {"20240506000001", "202405060012", 11},
                 {"20240506000001", "202405061234", 1233}, {"J1", "J10003", 2},
                 {"20240506000001", "0003", 2}, // numbered before the day came in front
                 {"20240506000001", "202405070002", 0}, {"20240506000001", "20240506", 0},
                 {"20240506000001", "2024050600x1", 0}, {"20240506000001", "", 0}};
    for (const auto& c : cases) EXPECT_EQ(RunIndex(c.Job, c.Run), c.Index) << c.Job << " " << c.Run;
}

TEST_F(RunnerTest, OneRunnerHoldsTheLeaseOnSQLite) {
    InsertJob(*Store, Job("L1", {"ok"}));
    // Both runners share the store and the clock and differ only in their id, by which the lease
    // tells them apart.
    TRunnerSettings other = Settings;
    other.RunnerId = "runner-b";
    TJobRunner a(*Store, Settings, Clock), b(*Store, other, Clock);
    EXPECT_EQ(a.RunDue(), 1);
    InsertJob(*Store, Job("L2", {"ok"}));
    EXPECT_EQ(b.RunDue(), 0); // a's lease still runs
    // One second beyond the full lease, counted from a's last round, as the clock has not moved
    // since.
    Clock.Advance(Settings.LeaseSeconds / 86400.0 + 1 / 86400.0);
    EXPECT_EQ(b.RunDue(), 1); // a went quiet: b takes over
    EXPECT_EQ(Runs(*Store, "L2").at(0).Runner, "runner-b");
    InsertJob(*Store, Job("L3", {"ok"}));
    // The lease is now b's, so a is turned away in its turn although it held the lease first.
    EXPECT_EQ(a.RunDue(), 0);
}

TEST_F(RunnerTest, ARunLeftByADeadRunnerIsTakenAgainAfterItsLease) {
    InsertJob(*Store, Job("D1", {"ok"}));
    // a runner took the run and died: the job is running, its run's lease runs out at 09:01
    Store->Transaction([&](TStoreSession& s) {
        s.Exec("UPDATE jobs SET status = 'running', next_run = '2024-05-06 09:00:00.000' WHERE job_no = 'D1'");
        s.Exec("INSERT INTO runs (job_no, run_no, status, started_at, runner, lease_until) VALUES "
               "('D1', '0001', 'running', '2024-05-06 09:00:00.000', 'dead', '2024-05-06 09:01:00.000')");
    });
    TJobRunner runner(*Store, Settings, Clock);
    // It is 09:00 and the dead runner's lease lasts until 09:01, so its run must be left alone for
    // now.
    EXPECT_EQ(runner.RunDue(), 0);
    Clock.Moment = At(2024, 5, 6, 9, 2);
    EXPECT_EQ(runner.RunDue(), 1);
    auto runs = Runs(*Store, "D1");
    // The abandoned row is taken over, with the new runner's id written in it; no second row is
    // added for the same run.
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].Status, "done");
    EXPECT_EQ(runs[0].Runner, "runner-a");
    EXPECT_EQ(JobColumn(*Store, "D1", "status"), "done");
    EXPECT_EQ(Requests().size(), 1u);
}

// Once the lease has lapsed the run is closed as cancelled and not executed. RunDue does not count
// it, and the empty record file shows that the library was not called.
TEST_F(RunnerTest, ARunLeftByADeadRunnerOfACancelledJobEnds) {
    InsertJob(*Store, Job("D2", {"ok"}));
    Store->Transaction([&](TStoreSession& s) {
        s.Exec("UPDATE jobs SET status = 'cancelled' WHERE job_no = 'D2'");
        s.Exec("INSERT INTO runs (job_no, run_no, status, started_at, runner, lease_until) VALUES "
               "('D2', '0001', 'running', '2024-05-06 09:00:00.000', 'dead', '2024-05-06 09:01:00.000')");
    });
    Clock.Moment = At(2024, 5, 6, 9, 2);
    TJobRunner runner(*Store, Settings, Clock);
    EXPECT_EQ(runner.RunDue(), 0);
    EXPECT_EQ(Runs(*Store, "D2").at(0).Status, "cancelled");
    EXPECT_TRUE(ReadText(Record).empty());
}

TEST_F(RunnerTest, NoticesGoOutOnceByTheWaysAsked) {
    // The three Msg letters ask, in order, for an inbox message, an SMS and a mail. So DS gets an
    // inbox message, 0007 gets all three, and P9 asks for an SMS only.
    std::string list = "<?xml version=\"1.0\" encoding=\"GB2312\"?><Root>"
                       "<R1 ID=\"DS\" Name=\"" + U8(u8"王小明") + "\" Msg=\"YNN\"/>"
                       "<R2 ID=\"0007\" Name=\"Li\" Mob=\"0912345678\" Mail=\"li@example.com\" Type=\"1\" Msg=\"YYY\"/>"
                       "<R3 ID=\"P9\" Name=\"\" Type=\"5\" Msg=\"NYN\"/></Root>";
    TTestJob j = Job("N1", {"ok"});
    j.Recipients = list;
    InsertJob(*Store, j);
    TTestJob quiet = Job("N2", {"ok"});
    // "N" in place of a list means that nobody is to be told, so N2 adds no notice below.
    quiet.Recipients = "N";
    InsertJob(*Store, quiet);
    // a command that records the spool files it was given
    fs::path sms = Folder / "send-sms";
    // The temporary stream is closed at the end of this statement, so the script is complete and
    // no longer open for writing when the runner starts it.
    std::ofstream(sms) << "#!/bin/sh\necho \"$1\" >> \"$(dirname \"$0\")/sent-sms\"\n";
    fs::permissions(sms, fs::perms::owner_all);
    Settings.SmsCommand = sms.string();
    TJobRunner runner(*Store, Settings, Clock);
    EXPECT_EQ(runner.RunDue(), 2);
    EXPECT_EQ(runner.DeliverNotices(), 0); // all went in the round
    auto inbox = Store->Run([&](TStoreSession& s) {
        return s.Query("SELECT user_id, title, text FROM inbox ORDER BY id");
    });
    ASSERT_EQ(inbox.size(), 2u);
    EXPECT_EQ(Utf8Of(inbox[0][0]), "DS");
    EXPECT_EQ(Utf8Of(inbox[1][0]), "0007");
    EXPECT_NE(Utf8Of(inbox[0][1]).find("N1"), std::string::npos);
    EXPECT_NE(Utf8Of(inbox[0][1]).find(U8(u8"已完成")), std::string::npos);
    EXPECT_NE(Utf8Of(inbox[0][2]).find("probe-output"), std::string::npos);
    std::set<std::string> spool;
    for (auto& e : fs::directory_iterator(Folder / "Spool")) spool.insert(e.path().filename().string());
    // The names are built from way, job, run and recipient, so notices for different runs or
    // people do not collide. The SMS file is still there after its command has run.
    EXPECT_EQ(spool, (std::set<std::string>{"sms-N1-N10001-0007.txt", "mail-N1-N10001-0007.eml"}));
    std::string mail = ReadText(Folder / "Spool/mail-N1-N10001-0007.eml");
    // rfind from position 0 can match only at the start, so this tests how the mail begins.
    EXPECT_EQ(mail.rfind("To: li@example.com\nSubject: ", 0), 0u) << mail;
    EXPECT_EQ(LinesOf(ReadText(Folder / "sent-sms")), (std::vector<std::string>{(Folder / "Spool/sms-N1-N10001-0007.txt").string()}));
    // the Portal user asked for an SMS but has no number: nothing to send, said in the log
    auto notices = Store->Run([&](TStoreSession& s) {
        return s.Query("SELECT recipient_id, delivered_at FROM notices ORDER BY id");
    });
    ASSERT_EQ(notices.size(), 3u);
    // P9's notice counts as dealt with too; left open, it would come up again in later rounds.
    for (auto& n : notices) EXPECT_FALSE(n[1].IsNull()) << Utf8Of(n[0]);
    // another round sends nothing again
    Clock.Advance(1);
    runner.RunDue();
    EXPECT_EQ(Store->Run([&](TStoreSession& s) { return s.Query("SELECT id FROM inbox"); }).size(), 2u);
    EXPECT_EQ(LinesOf(ReadText(Folder / "sent-sms")).size(), 1u);
}

// An entry with an empty ID is dropped even though it asks for all three ways, so three elements
// give two recipients. XML that breaks off gives an empty list, not an exception.
TEST(Recipients, ReadAsTheClientWritesThem) {
    auto r = ReadRecipients("<?xml version=\"1.0\" encoding=\"GB2312\"?><Root><R1 ID=\"A\" Name=\"\" Type=\"5\" "
                            "Msg=\"YNN\"/><R2 ID=\"\" Msg=\"YYY\"/><R3 ID=\"C\" Name=\"c\" Mob=\"1\" Mail=\"m\" Msg=\"NY\"/></Root>");
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].ID, "A");
    EXPECT_EQ(r[0].Type, "5");
    EXPECT_EQ(r[0].Msg, "YNN");
    EXPECT_EQ(r[1].ID, "C");
    EXPECT_EQ(r[1].Mobile, "1");
    EXPECT_EQ(r[1].Mail, "m");
    EXPECT_EQ(r[1].Msg, "NYN"); // a short flag text counts the rest as "N"
    EXPECT_TRUE(ReadRecipients("N").empty());
    EXPECT_TRUE(ReadRecipients("").empty());
    EXPECT_TRUE(ReadRecipients("<Root><R1").empty());
}

// A time is a floating-point count of days, so the round trip is compared as text and within 1e-8
// of a day, just under a millisecond. The third sample has half a second in it to exercise the
// fraction.
TEST(StoreTimes, ReadBackAsWritten) {
    for (TDateTime t : {At(2024, 2, 29, 23, 59), At(1999, 12, 31), At(2024, 5, 6, 9, 0) + 0.5 / 86400.0}) {
        EXPECT_EQ(StoreTimeText(StoreTime(StoreTimeText(t))), StoreTimeText(t));
        EXPECT_NEAR(StoreTime(StoreTimeText(t)), t, 1e-8);
    }
    EXPECT_EQ(StoreTimeText(At(2024, 2, 29, 23, 59)), "2024-02-29 23:59:00.000");
    // Text that is not a time reads as 0 and does not raise.
    EXPECT_EQ(StoreTime("nonsense"), 0);
}

} // namespace

namespace {

TEST(RunnerSettings, FromTheServerConfiguration) {
    fs::path folder = ScratchFolder();
    fs::path server = folder / "Server";
    fs::create_directories(server);
    // The stream is a temporary that closes at the end of the statement, so each file is fully
    // written before the configuration is read.
    auto write = [](const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; };
    write(folder / "registry.reg", "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\KRV\\Schedra]\r\n\"ServerPath\"=\"" +
                                       server.string() + "\"\r\n\"ProductID\"=dword:00000005\r\n");
    write(server / "SchedraS.ini", "[WorkDLLPath]\r\nA=\\Lib\r\nB=/opt/other/\r\n\r\n[Job Runner]\r\nOutputFolder=Reports\r\n"
                                   "Printer=office\r\nPrintCommand=/usr/bin/lp\r\nMailCommand=send-mail\r\nLeaseSeconds=90\r\n");
    const char* old = std::getenv("KRV_REGISTRY");
    // The value is copied because the pointer from getenv may no longer be valid after setenv.
    std::string saved = old ? old : "";
    setenv("KRV_REGISTRY", (folder / "registry.reg").c_str(), 1);
    // The variable must already name the test's registry file here, since the server folder is
    // found through it; it is put back only after the settings have been read.
    TSchedraIniS ini;
    TRunnerSettings s = TRunnerSettings::FromServerIni(ini);
    setenv("KRV_REGISTRY", saved.c_str(), 1);
    std::string base = server.string() + "/";
    // A leading backslash counts from the server folder and a closing slash is added, so \Lib
    // becomes Lib/ under it, while /opt/other/ stays as it is.
    EXPECT_EQ(s.WorkLibraryPaths, (std::vector<std::string>{base + "Lib/", "/opt/other/"}));
    EXPECT_EQ(s.OutputFolder, base + "Reports/");
    // SpoolFolder, SmsCommand and PollSeconds are not in the ini, so their expected values are the
    // defaults; ProductID comes from the registry file.
    EXPECT_EQ(s.SpoolFolder, base + "Spool/");
    EXPECT_EQ(s.Printer, "office");
    EXPECT_EQ(s.PrintCommand, "/usr/bin/lp");
    EXPECT_EQ(s.SmsCommand, "");
    EXPECT_EQ(s.MailCommand, "send-mail");
    EXPECT_EQ(s.LeaseSeconds, 90);
    EXPECT_EQ(s.PollSeconds, 2);
    EXPECT_EQ(s.ProductID, 5);
}

} // namespace
