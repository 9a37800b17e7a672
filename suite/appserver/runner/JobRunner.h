#pragma once
// The job runner: takes the due runs of the application server's jobs from the suite database,
// runs each through its program's server library, records how it went, plans the next run of
// periodic jobs and sends the notices a run's recipients asked for.
//
// On SQLite one runner is active at a time: the holder of the row "runner" of runner_lease. On
// PostgreSQL any number share the work, each run taken under a row lock (FOR UPDATE SKIP LOCKED).
// Every run carries a lease that its runner renews while the run lasts; a run whose lease ran out
// (its runner died) is taken again by the next runner that looks.
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Variant.h"

class TStore;
struct TStoreConfig;
struct TSchemaModule;
class TSchedraIniS;

// Where the runner's "now" comes from; tests set it.
class TRunnerClock {
public:
    virtual ~TRunnerClock() = default;
    virtual TDateTime Now() = 0;
};
TRunnerClock& SystemClock();

struct TRunnerSettings {
    std::vector<std::string> WorkLibraryPaths; // folders of the program server libraries, with "/"
    std::string OutputFolder;                   // reports go under it, by company, job and run
    std::string SpoolFolder;                    // SMS and e-mail notices are written here
    std::string SmsCommand, MailCommand;        // when set, started with the spool file to send it
    std::string Printer, PrintCommand = "lp";   // direct print
    std::string RunnerId;                       // this runner's name in leases; a unique one by default
    double LeaseSeconds = 60;
    double PollSeconds = 2;
    int ProductID = 3;
    // Each run in a process of its own (RunHelper, by default kr-runjob beside this program, when
    // it is there), so that a library that crashes fails its run only; else in this process.
    bool RunApart = true;
    std::string RunHelper;
    // Whether kr-appserver and the in-process object start a runner at all (Enabled, default 1).
    bool Enabled = true;
    // SchedraS.ini: the work-library folders, and the section "Job Runner" with OutputFolder
    // (default the server path's "Output/"), SpoolFolder ("Spool/"), Printer, PrintCommand,
    // SmsCommand, MailCommand, LeaseSeconds, PollSeconds, Enabled. Folders are read like WorkDLLPath values.
    static TRunnerSettings FromServerIni(const TSchedraIniS& ini);
};

// The runner's own additions to the application server's tables (run leases, the notice's
// addresses, one notice per recipient and run). Registered by the runner before it opens a store.
const TSchemaModule& RunnerSchemaModule();
void RegisterRunnerSchema();

// The number of a job's run (index 0 is the first): the job number's first eight characters (the
// day it was taken) and the run's count from "0001", so the first run has the number the option
// window gives the job's report ("yyyymmdd0001").
std::string RunNumber(const std::string& jobNo, int index);
// The index of a run by its number (also of a number that is a plain count); 0 for a number of
// another form.
int RunIndex(const std::string& jobNo, const std::string& runNo);

// Texts "YYYY-MM-DD hh:nn:ss.zzz" of the store's time columns.
std::string StoreTimeText(TDateTime moment);
TDateTime StoreTime(const std::string& text); // 0 when unreadable

class TJobRunner {
public:
    TJobRunner(TStore& store, TRunnerSettings settings, TRunnerClock& clock = SystemClock());
    ~TJobRunner();

    // One round: when this runner may work, plans new jobs, runs every due run in order and
    // delivers the notices waiting. Answers how many runs ended. Never raises: a failure is logged.
    int RunDue();
    // Takes and runs one due run; false when none was due (or another runner holds the lease).
    bool RunOne();
    // Sends the notices not yet sent; answers how many were sent.
    int DeliverNotices();

    const TRunnerSettings& Settings() const { return FSettings; }

private:
    struct TClaim;
    struct TResult;
    bool HoldLease();
    void PlanWaiting();
    bool Claim(TClaim& claim);
    TResult Execute(const TClaim& claim);
    void Finish(const TClaim& claim, const TResult& result);

    TStore& FStore;
    TRunnerSettings FSettings;
    TRunnerClock& FClock;
};

// A runner on a thread of its own, for kr-appserver and the in-process application server.
// Destroying the handle stops the thread (after the run in hand, and after one more round when
// a Wake came since the last round began) and joins it.
class TJobRunnerThread {
public:
    virtual ~TJobRunnerThread() = default;
    // Wakes the runner at once (a job was just submitted).
    virtual void Wake() = 0;
};

// Opens its own connection to the suite database of the server configuration (SchedraS.ini)
// and starts the runner over it. Raises EStoreError when the configuration names no database.
std::unique_ptr<TJobRunnerThread> StartJobRunner();
// The same over a given database and settings.
std::unique_ptr<TJobRunnerThread> StartJobRunner(const TStoreConfig& config, const TRunnerSettings& settings,
                                                 TRunnerClock& clock = SystemClock());
