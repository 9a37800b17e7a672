/*
 * Runs stored jobs when they are due and sends the notices of finished runs. RunDue is one round:
 * it takes the runner's lease, plans waiting jobs, then claims, executes and finishes due runs one
 * at a time until none is left, and delivers the notices. The steps hand over through the jobs,
 * runs and notices tables, so another runner can take over a run whose lease has expired.
 * StartJobRunner registers the runner's tables, opens a store and repeats the rounds on a thread
 * of its own, sleeping until Wake or the poll interval.
 */
#include "suite/appserver/runner/JobRunner.h"

#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>

#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win/CodePage.h"
#include "platform/win/Modules.h"
#include "platform/win/Registry.h"
#include "platform/win/System.h"
#include "platform/xml/XmlDom.h"
#include "runtime/AlertLog.h"
#include "runtime/IniFiles.h"
#include "runtime/Paths.h"
#include "runtime/SchedraIni.h"
#include "suite/appserver/runner/LibraryCall.h"
#include "suite/appserver/runner/Notices.h"
#include "suite/appserver/runner/Schedule.h"
#include "suite/appserver/runner/Texts.h"
#include "suite/store/Store.h"

extern char** environ;

namespace {

// Empty, null and unconvertible values all give the fallback, so a malformed column or library
// answer cannot stop a round by raising.
int IntOf(const Variant& v, int fallback = 0) {
    try {
        return v.IsEmpty() || v.IsNull() ? fallback : v.AsInteger();
    } catch (const Exception&) {
        return fallback;
    }
}

void Log(const std::string& utf8) { WriteAlertLog("JobRunner", Utf8ToAnsi(utf8), 'D'); }

class TSystemClock : public TRunnerClock {
public:
    TDateTime Now() override { return ::Now(); }
};

// A runner's lease on SQLite: one row.
const char* const LeaseName = "runner";

// An eventfd to wake a sleeping thread.
class TSignal {
public:
    // Non-blocking, so the read in Wait cannot hang when the counter is already zero;
    // close-on-exec, so programs this process starts do not inherit the descriptor.
    TSignal() : FFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~TSignal() { close(FFd); }
    // The eventfd adds up raises until it is read: a raise before Wait is not lost, and several
    // raises in a row give a single wake-up.
    void Raise() {
        std::uint64_t one = 1;
        (void)!write(FFd, &one, sizeof one);
    }
    // Waits until raised or ms passed; true when raised (and clears it).
    bool Wait(int ms) {
        pollfd p{FFd, POLLIN, 0};
        // Zero is the timeout and -1 an error such as an interrupted poll. Both answer false, so
        // to a caller an interrupted wait looks like one that ended early.
        if (poll(&p, 1, ms) <= 0) return false;
        std::uint64_t v;
        (void)!read(FFd, &v, sizeof v);
        return true;
    }

private:
    int FFd;
};

} // namespace

// The day in front of the job number plus the run's count from 1: job "202403150007" with index 2
// gives "202403150003". Jobs of the same day therefore share run numbers, and a run is identified
// only by job_no and run_no together. Counts above 9999 simply grow longer.
std::string RunNumber(const std::string& jobNo, int index) {
    char count[16];
    std::snprintf(count, sizeof count, "%04d", index + 1);
    return jobNo.substr(0, 8) + count;
}

// The inverse of RunNumber, zero-based: for job "202403150007" the run "202403150003" gives 2, and
// so does the older form "3". A number it cannot read gives 0, the first run.
int RunIndex(const std::string& jobNo, const std::string& runNo) {
    // Runs numbered before the day came in front are a plain count, shorter than a day.
    const std::string day = jobNo.substr(0, 8);
    const bool dated = runNo.size() > day.size() && runNo.compare(0, day.size(), day) == 0;
    const std::string count = dated ? runNo.substr(day.size()) : runNo;
    // A text of eight or more characters without this job's day in front is not taken for a plain
    // count; it may start with some other day.
    if (count.empty() || (!dated && count.size() >= 8) || !std::all_of(count.begin(), count.end(), [](unsigned char c) { return std::isdigit(c); }))
        return 0;
    return std::max(0, std::atoi(count.c_str()) - 1);
}

TRunnerClock& SystemClock() {
    static TSystemClock clock;
    return clock;
}

// Fixed width with the largest unit first, so comparing two such texts as strings compares their
// times. The lease and next_run conditions in the SQL below depend on that; a change of format
// would break them. A fraction of 0.75 is 64800000 ms and prints as 18:00:00.000.
std::string StoreTimeText(TDateTime moment) {
    int y, m, d;
    DecodeDate(moment, y, m, d);
    long long ms = std::llround((moment - std::floor(moment)) * 86400000.0);
    // Rounding can reach the full day: 23:59:59.9996 becomes 86400000 ms, which would print as
    // hour 24. It is carried to midnight of the next day instead.
    if (ms >= 86400000LL) {
        DecodeDate(std::floor(moment) + 1, y, m, d);
        ms = 0;
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02lld:%02lld:%02lld.%03lld", y, m, d, ms / 3600000, ms / 60000 % 60,
                  ms / 1000 % 60, ms % 1000);
    return buf;
}

// Reads what StoreTimeText writes. A date alone means midnight, and a text without a valid date
// gives 0, which Execute takes as "no due time". The fraction is read as a whole number of
// milliseconds, so it needs its three digits: ".5" would be 5 ms.
TDateTime StoreTime(const std::string& text) {
    int y, mo, d, h = 0, mi = 0, s = 0, ms = 0;
    int n = std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d.%d", &y, &mo, &d, &h, &mi, &s, &ms);
    TDateTime date;
    if (n < 3 || !TryEncodeDate(y, mo, d, date)) return 0;
    return date + (h * 3600000.0 + mi * 60000.0 + s * 1000.0 + ms) / 86400000.0;
}

TRunnerSettings TRunnerSettings::FromServerIni(const TSchedraIniS& ini) {
    TRunnerSettings s;
    TStringList paths;
    ini.GetWorkDLLPaths(&paths);
    for (int i = 0; i < paths.Count(); ++i) s.WorkLibraryPaths.push_back(paths[i]);
    TIniFile file(ini.IniFileName());
    const char* section = "Job Runner";
    // An absent or blank setting gives the fallback folder under the server path; other values are
    // expanded against that path. A non-empty result ends in a slash, so a file name can be
    // appended directly.
    auto folder = [&](const char* key, const char* fallback) {
        AnsiString v = Trim(file.ReadString(section, key, ""));
        AnsiString path = v.empty() ? ini.ServerPath() + fallback : ExpandToBase(v, ini.ServerPath());
        if (!path.empty() && path.back() != '/') path += '/';
        return path;
    };
    s.OutputFolder = folder("OutputFolder", "Output/");
    s.SpoolFolder = folder("SpoolFolder", "Spool/");
    s.Printer = Trim(file.ReadString(section, "Printer", ""));
    s.PrintCommand = Trim(file.ReadString(section, "PrintCommand", "lp"));
    s.SmsCommand = Trim(file.ReadString(section, "SmsCommand", ""));
    s.MailCommand = Trim(file.ReadString(section, "MailCommand", ""));
    // The installation's product, as the work-center manager answers it on a client.
    try {
        // Reading the product is optional: a missing key, a missing value or a registry error
        // leaves ProductID at its default and does not keep the runner from starting.
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        if (reg.OpenKeyReadOnly("Software\\KRV\\Schedra") && reg.ValueExists("ProductID"))
            s.ProductID = reg.ReadInteger("ProductID");
    } catch (const Exception&) {
    }
    // The heartbeat in RunOne renews at a third of this time. The floor of 5 seconds keeps that at
    // 1666 ms or more, whatever the ini file says.
    s.LeaseSeconds = std::max(5, file.ReadInteger(section, "LeaseSeconds", 60));
    s.PollSeconds = std::max(1, file.ReadInteger(section, "PollSeconds", 2));
    // An absent key means enabled, but any value other than these four, a misspelt one included,
    // turns the runner off.
    const AnsiString enabled = UpperCase(Trim(file.ReadString(section, "Enabled", "1")));
    s.Enabled = enabled == "1" || enabled == "Y" || enabled == "YES" || enabled == "TRUE";
    return s;
}

namespace {

// lease_until is NULL for a run nobody holds, and NULL is never < :now, so such a run is not taken
// for an abandoned one. The index notices_once is what lets Finish insert with ON CONFLICT DO
// NOTHING and keep one notice per run and recipient. VARCHAR(23) is the length of a StoreTimeText.
#define KR_RUNNER_STEP1                                                                                      \
    "ALTER TABLE runs ADD COLUMN lease_until VARCHAR(23);"                                                   \
    "ALTER TABLE notices ADD COLUMN mobile VARCHAR(60) NOT NULL DEFAULT '';"                                 \
    "ALTER TABLE notices ADD COLUMN mail VARCHAR(200) NOT NULL DEFAULT '';"                                  \
    "CREATE UNIQUE INDEX notices_once ON notices (job_no, run_no, recipient_id);"                            \
    "CREATE INDEX runs_lease ON runs (status, lease_until)"

// The users' inbox: messages of finished runs, read by kr-jobs inbox and the task message centre.
#define KR_RUNNER_STEP2(SERIAL)                                                                              \
    "CREATE TABLE inbox ("                                                                                   \
    " id " SERIAL ","                                                                                        \
    " user_id VARCHAR(60) NOT NULL,"                                                                         \
    " title VARCHAR(400) NOT NULL DEFAULT '',"                                                               \
    " text TEXT NOT NULL DEFAULT '',"                                                                        \
    " created_at VARCHAR(23) NOT NULL,"                                                                      \
    " read_at VARCHAR(23));"                                                                                 \
    "CREATE INDEX inbox_user ON inbox (user_id, id)"

// Each step is a pair of texts, SQLite first and PostgreSQL second. Step 1 is the same for both;
// step 2 differs only in how the id column numbers itself.
const TSchemaModule runnerModule{"runner",
                                 {{KR_RUNNER_STEP1, KR_RUNNER_STEP1},
                                  {KR_RUNNER_STEP2("INTEGER PRIMARY KEY AUTOINCREMENT"),
                                   KR_RUNNER_STEP2("BIGSERIAL PRIMARY KEY")}},
                                 {}};

} // namespace

const TSchemaModule& RunnerSchemaModule() { return runnerModule; }

// May be called repeatedly and from several threads. The search by name covers a module that was
// already registered directly through RunnerSchemaModule(), which the once_flag cannot know about.
void RegisterRunnerSchema() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (const TSchemaModule& m : RegisteredSchemaModules())
            if (m.Name == runnerModule.Name) return;
        RegisterSchemaModule(runnerModule);
    });
}

// ---------------------------------------------------------------------------------------------

struct TJobRunner::TClaim {
    // JobNo and RunNo are set inside Claim's transaction together with Index; the other texts are
    // read from the job's row afterwards.
    std::string JobNo, RunNo, ProgramCode, CompanyID, UserID, DbName, ProgramKind, ExtName, Recipients;
    // Zero-based place in the schedule, one less than the count at the end of RunNo.
    int Index = 0;
    int GenKinds = 1;
    bool Periodic = false;
    TDateTime RunTime = 0;
    TDateTime Scheduled = 0; // when this run was due
    // The decoded job description, an array: element 2 holds the program's values, 3 the schedule
    // and 4 the run date rules. It is empty when the stored text could not be decoded, and Execute
    // then fails the run.
    Variant Description;
};

struct TJobRunner::TResult {
    bool Ok = false;
    std::string Log;                 // the error text, or the notes of a run that went well
    std::vector<std::string> Outputs; // "kind<TAB>path"
};

TJobRunner::TJobRunner(TStore& store, TRunnerSettings settings, TRunnerClock& clock)
    : FStore(store), FSettings(std::move(settings)), FClock(clock) {
    // With no helper configured, kr-runjob is looked for beside the running program. If it is not
    // there or not executable, RunHelper stays empty and libraries are called inside this process.
    if (FSettings.RunApart && FSettings.RunHelper.empty()) {
        AnsiString program = GetModuleFileName(nullptr);
        std::string helper = program.substr(0, program.rfind('/') + 1) + "kr-runjob";
        if (access(helper.c_str(), X_OK) == 0) FSettings.RunHelper = helper;
    }
    // From here on an empty RunHelper alone means "call in this process"; Execute does not look at
    // RunApart again.
    if (!FSettings.RunApart) FSettings.RunHelper.clear();
    // This id decides whether a lease or a run belongs to this runner, so two runners must not
    // share one. Host and process id are not enough, as process ids are reused and one process can
    // hold several runners; hence the random part.
    if (FSettings.RunnerId.empty()) {
        std::random_device rd;
        AnsiString host;
        if (!GetComputerName(host)) host = "runner";
        char buf[96];
        std::snprintf(buf, sizeof buf, "%s:%d:%08x", host.c_str(), int(getpid()), unsigned(rd()));
        FSettings.RunnerId = buf;
    }
}

TJobRunner::~TJobRunner() = default;

// SQLite allows one runner at a time, held by one row that expires. On PostgreSQL several runners
// work side by side and the row locks in Claim and DeliverNotices keep them apart, so there is
// nothing to hold.
bool TJobRunner::HoldLease() {
    if (FStore.Kind() == TStoreKind::PostgreSQL) return true;
    TDateTime now = FClock.Now();
    std::string until = StoreTimeText(now + FSettings.LeaseSeconds / 86400.0);
    return FStore.Transaction([&](TStoreSession& s) {
        auto rows = s.Query("SELECT holder, expires_at FROM runner_lease WHERE name = :n", {LeaseName});
        if (rows.empty()) {
            s.Exec("INSERT INTO runner_lease (name, holder, expires_at) VALUES (:n, :h, :e)",
                   {LeaseName, FSettings.RunnerId, until});
            return true;
        }
        // Another holder's lease counts up to and including its expiry: taken at 10:00:00.000 for
        // 60 seconds, it can be taken over from 10:01:00.001. A runner's own lease is renewed even
        // after it has expired.
        if (Utf8(rows[0][0]) != FSettings.RunnerId && Utf8(rows[0][1]) >= StoreTimeText(now)) return false;
        s.Exec("UPDATE runner_lease SET holder = :h, expires_at = :e WHERE name = :n", {FSettings.RunnerId, until, LeaseName});
        return true;
    });
}

namespace {

// A missing element reads as an empty Variant, so a description shorter than expected does not
// raise here; the code that uses the element decides what empty means.
Variant Element(const Variant& array, int index) {
    const Variant& a = array.Deref();
    if (!a.IsArray() || a.DimCount() != 1 || index < a.LowBound() || index > a.HighBound()) return Variant();
    return a[index];
}

} // namespace

// Works in two passes: first it gives each unplanned job its next_run, or ends it when its
// schedule has no run left, then it adds the queued row that shows the coming run. Jobs with
// client_run set are left alone in both.
void TJobRunner::PlanWaiting() {
    auto jobs = FStore.Run([&](TStoreSession& s) {
        return s.Query("SELECT job_no, mode, run_time, submitted_at, periodic, description, runs_done FROM jobs "
                       "WHERE status = 'waiting' AND client_run = 0 AND next_run IS NULL");
    });
    for (const TStoreRow& j : jobs) {
        std::string jobNo = Utf8(j[0]);
        int runsDone = IntOf(j[6]);
        std::string next, error;
        // A single run with mode 2 waits for its run_time. Any other mode takes the time of
        // submission, which has already passed, so the job is due at once.
        if (IntOf(j[4]) == 0) {
            next = Utf8(IntOf(j[1]) == 2 ? j[2] : j[3]);
        } else {
            try {
                Variant description = DecodeVariantTree(Variant(j[5]).AsString());
                TSchedule schedule = TSchedule::Read(Element(description, 3));
                // The count of finished runs is also the zero-based index of the next one: after 3
                // runs the schedule is asked for index 3, the fourth run.
                auto run = ScheduledRun(schedule, runsDone, StoreTime(Utf8(j[2])));
                if (run)
                    next = StoreTimeText(*run);
                else
                    error = U8(u8"周期设定没有下一次运行: 结束日期或次数已过");
            } catch (const std::exception& e) {
                error = e.what();
            }
        }
        try {
            FStore.Transaction([&](TStoreSession& s) {
                if (error.empty()) {
                    // The conditions are repeated because the job was read outside this
                    // transaction: meanwhile another runner may have planned it or its status may
                    // have changed, and then nothing must be overwritten.
                    s.Exec("UPDATE jobs SET next_run = :n WHERE job_no = :j AND next_run IS NULL AND status = 'waiting'",
                           {Wide(next), Wide(jobNo)});
                    return;
                }
                // A schedule that cannot run: one failed run says why, and the job ends.
                std::string now = StoreTimeText(FClock.Now());
                // Only the runner whose update changes the row goes on to record the failed run,
                // so two runners planning the same job do not both report it.
                if (s.Exec("UPDATE jobs SET status = 'failed', runs_done = runs_done + 1 WHERE job_no = :j AND "
                           "status = 'waiting' AND next_run IS NULL",
                           {Wide(jobNo)}) != 1)
                    return;
                s.Exec("INSERT INTO runs (job_no, run_no, status, started_at, ended_at, log, log_time, runner) "
                       "VALUES (:j, :r, 'failed', :s, :e, :l, :t, :w)",
                       {Wide(jobNo), Wide(RunNumber(jobNo, runsDone)), Wide(now), Wide(now), Wide(error), Wide(now),
                        Wide(FSettings.RunnerId)});
            });
        } catch (const EStoreError& e) {
            // A store error with one job is logged and the loop goes on, so it does not hold up
            // the jobs after it.
            Log("plan " + jobNo + ": " + AnsiToUtf8(e.Message()));
        }
    }
    // The next run of every waiting job shows as queued until a runner takes it.
    auto waiting = FStore.Run([&](TStoreSession& s) {
        return s.Query("SELECT j.job_no, j.runs_done FROM jobs j WHERE j.status = 'waiting' AND j.client_run = 0 "
                       "AND j.next_run IS NOT NULL AND NOT EXISTS (SELECT 1 FROM runs r WHERE r.job_no = j.job_no "
                       "AND r.status = 'queued')");
    });
    for (const TStoreRow& j : waiting)
        FStore.Run([&](TStoreSession& s) {
            // Two runners may reach this insert together; the second does nothing. Claim later
            // turns this same row into the running one, as both use the same run number.
            s.Exec("INSERT INTO runs (job_no, run_no, status) VALUES (:j, :r, 'queued') ON CONFLICT DO NOTHING",
                   {j[0], Wide(RunNumber(Utf8(j[0]), IntOf(j[1])))});
        });
}

// Takes one run for this runner and fills c, or answers false when there is nothing to take.
// Abandoned runs go before due jobs. The choice and its marking share one transaction, so no other
// runner can take the same run in between.
bool TJobRunner::Claim(TClaim& c) {
    TDateTime now = FClock.Now();
    std::string nowText = StoreTimeText(now), until = StoreTimeText(now + FSettings.LeaseSeconds / 86400.0);
    const bool pg = FStore.Kind() == TStoreKind::PostgreSQL;
    // On PostgreSQL a row locked by another runner is passed over instead of waited for. SQLite
    // has no such clause, and there HoldLease has already kept other runners out.
    const char* lock = pg ? " FOR UPDATE SKIP LOCKED" : "";
    bool found = FStore.Transaction([&](TStoreSession& s) {
        // A run whose runner went away comes first: it has waited longest; unless its job was
        // cancelled meanwhile, which ends the run as well.
        s.Exec("UPDATE runs SET status = 'cancelled', lease_until = NULL WHERE status = 'running' AND lease_until < :now "
               "AND job_no IN (SELECT job_no FROM jobs WHERE status = 'cancelled')",
               {Wide(nowText)});
        auto stale = s.Query(std::string("SELECT job_no, run_no FROM runs WHERE status = 'running' AND lease_until < :now "
                                         "ORDER BY started_at, job_no LIMIT 1") +
                                 lock,
                             {Wide(nowText)});
        if (!stale.empty()) {
            c.JobNo = Utf8(stale[0][0]);
            c.RunNo = Utf8(stale[0][1]);
            // Writing this runner's id is what shuts out the former one: its heartbeat and its
            // Finish both match on runner and then change no row.
            s.Exec("UPDATE runs SET runner = :w, lease_until = :u, started_at = :s WHERE job_no = :j AND run_no = :r",
                   {Wide(FSettings.RunnerId), Wide(until), Wide(nowText), Wide(c.JobNo), Wide(c.RunNo)});
            // Taken from the run number, so the repeated run has the same place in the schedule,
            // and with it the same run date, as the first attempt.
            c.Index = RunIndex(c.JobNo, c.RunNo);
            return true;
        }
        auto due = s.Query(std::string("SELECT job_no, runs_done FROM jobs WHERE status = 'waiting' AND client_run = 0 "
                                       "AND next_run IS NOT NULL AND next_run <= :now ORDER BY next_run, job_no LIMIT 1") +
                               lock,
                           {Wide(nowText)});
        if (due.empty()) return false;
        c.JobNo = Utf8(due[0][0]);
        c.Index = IntOf(due[0][1]);
        c.RunNo = RunNumber(c.JobNo, c.Index);
        // If the job is no longer waiting, nothing is claimed. The false answer also ends the
        // current round's loop; other due jobs are looked for in the next round.
        if (s.Exec("UPDATE jobs SET status = 'running' WHERE job_no = :j AND status = 'waiting'", {Wide(c.JobNo)}) != 1)
            return false;
        // PlanWaiting has normally stored this run as queued already, so the insert usually meets
        // that row and turns it into the running one.
        s.Exec("INSERT INTO runs (job_no, run_no, status, started_at, runner, lease_until) "
               "VALUES (:j, :r, 'running', :s, :w, :u) ON CONFLICT (job_no, run_no) DO UPDATE SET "
               "status = excluded.status, started_at = excluded.started_at, runner = excluded.runner, "
               "lease_until = excluded.lease_until",
               {Wide(c.JobNo), Wide(c.RunNo), Wide(nowText), Wide(FSettings.RunnerId), Wide(until)});
        return true;
    });
    if (!found) return false;
    auto rows = FStore.Run([&](TStoreSession& s) {
        return s.Query("SELECT program_code, company_id, user_id, db_name, program_kind, ext_name, gen_kinds, periodic, "
                       "description, recipients, run_time, next_run FROM jobs WHERE job_no = :j",
                       {Wide(c.JobNo)});
    });
    if (rows.empty()) return false;
    const TStoreRow& r = rows[0];
    c.ProgramCode = Utf8(r[0]);
    c.CompanyID = Utf8(r[1]);
    c.UserID = Utf8(r[2]);
    c.DbName = Utf8(r[3]);
    c.ProgramKind = Utf8(r[4]);
    c.ExtName = Utf8(r[5]);
    c.GenKinds = IntOf(r[6], 1);
    c.Periodic = IntOf(r[7]) != 0;
    c.Recipients = Utf8(r[9]);
    c.RunTime = StoreTime(Utf8(r[10]));
    // Claiming does not clear next_run, and Finish replaces it only at the end, so a run that is
    // taken over still reads when it was due.
    c.Scheduled = StoreTime(Utf8(r[11]));
    try {
        c.Description = DecodeVariantTree(Variant(r[8]).AsString());
    } catch (const Exception&) {
        // Not raised from here: the run is already marked as running, and Execute ends it properly
        // with an error text for the log and the notice.
        c.Description = Variant();
    }
    return true;
}

namespace {

// The library file of a program: the first work-library folder that holds it.
std::string LocateLibrary(const std::vector<std::string>& paths, const std::string& programCode) {
    // The order of the folders decides when several hold the same library. The name is appended as
    // it stands, so each folder needs its closing slash.
    for (const std::string& p : paths) {
        std::string candidate = p + programCode + "S.DLL";
        struct stat st;
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return candidate;
    }
    return {};
}

// The code becomes part of the path of a library to load, so only letters and digits are let
// through; a slash or a dot could lead out of the work-library folders.
bool SafeProgramCode(const std::string& code) {
    return !code.empty() && std::all_of(code.begin(), code.end(), [](unsigned char ch) { return std::isalnum(ch); });
}

Variant Pair(const char* name, const std::string& value) { return VarArrayOf({name, Wide(value)}); }

} // namespace

// Expected failures come back as a result with Ok false and a text. Exceptions from elsewhere,
// such as the library call, are left to RunOne, which turns them into the same kind of result.
TJobRunner::TResult TJobRunner::Execute(const TClaim& c) {
    TResult result;
    auto fail = [&](const std::string& text) {
        result.Ok = false;
        result.Log = text;
        return result;
    };
    if (!c.Description.IsArray()) return fail(U8(u8"工作描述无法读取"));
    Variant values = Element(c.Description, 2);
    // The day the run was due, not the day it starts: a run due at 23:59 that begins after
    // midnight still reports on the day before. The clock is used only when no due time is known.
    std::string runDate = DateText(c.Scheduled > 0 ? c.Scheduled : FClock.Now());
    if (c.Periodic) {
        try {
            TSchedule schedule = TSchedule::Read(Element(c.Description, 3));
            // The schedule's date for this index takes precedence over next_run. It is set before
            // ApplyRunDateRules, which works the date into the program's values.
            if (auto when = ScheduledRun(schedule, c.Index, c.RunTime)) runDate = DateText(*when);
            values = ApplyRunDateRules(values, Element(c.Description, 4), runDate);
        } catch (const std::exception& e) {
            return fail(e.what());
        }
    }
    if (!SafeProgramCode(c.ProgramCode)) return fail(U8(u8"程序代号不对: ") + c.ProgramCode);
    std::string file = LocateLibrary(FSettings.WorkLibraryPaths, c.ProgramCode);
    if (file.empty()) return fail(U8(u8"找不到程序库 ") + c.ProgramCode + "S.DLL");
    std::string kind = UpperCase(c.ProgramKind);
    Variant request;
    // The library reads its request by position, so the order is a contract: kind B gets 7
    // elements, the other kinds 12. Note that values and DbName change places between the two.
    if (kind == "B")
        request = VarArrayOf({Wide(c.JobNo), Wide(c.CompanyID), Wide(c.UserID), values, Wide(c.DbName), Wide(c.RunNo),
                              FSettings.ProductID});
    else
        request = VarArrayOf({Wide(c.JobNo), Wide(c.ExtName), Wide(c.CompanyID), Wide(c.UserID), Wide(c.DbName), values,
                              c.GenKinds, Wide(kind), Wide(c.RunNo), FSettings.ProductID, 0, "936"});
    const TStoreConfig& store = FStore.Config();
    // Passed as name and value pairs, apart from the request. They include the store's password,
    // so this array must not be logged. Today carries the run date, which can differ from the
    // current day.
    Variant settings = VarArrayOf({
        Pair("OutputFolder", FSettings.OutputFolder),
        Pair("Printer", FSettings.Printer),
        Pair("PrintCommand", FSettings.PrintCommand),
        Pair("Today", runDate),
        Pair("StoreKind", store.Kind == TStoreKind::PostgreSQL ? "POSTGRESQL" : "SQLITE"),
        Pair("StoreDatabase", AnsiToUtf8(store.Database)),
        Pair("StoreHost", AnsiToUtf8(store.Host)),
        Pair("StorePort", std::to_string(store.Port)),
        Pair("StoreUser", AnsiToUtf8(store.User)),
        Pair("StorePassword", AnsiToUtf8(store.Password)),
    });
    TLibraryAnswer a = FSettings.RunHelper.empty() ? CallServerLibrary(file, request, settings)
                                                   : CallServerLibraryApart(FSettings.RunHelper, file, request, settings);
    result.Ok = a.Code == 0;
    result.Log = a.Error;
    // A failed run needs a text, because Finish puts the log and not the files into the notice of
    // a failure.
    if (!result.Ok && result.Log.empty()) result.Log = U8(u8"程序库回报失败");
    const Variant& o = a.Outputs.Deref();
    if (o.IsArray() && o.DimCount() == 1)
        for (int i = o.LowBound(); i <= o.HighBound(); ++i) {
            const Variant& pair = o[i].Deref();
            if (!pair.IsArray() || pair.HighBound() - pair.LowBound() < 1) continue;
            // Kind 0 is a note for the log, and so is a kind that cannot be read. Any other kind
            // is a file: 1 with "/out/a.pdf" is kept as "1", a tab and "/out/a.pdf". Finish splits
            // it at that tab again.
            int k = IntOf(pair[pair.LowBound()]);
            std::string text = Utf8(pair[pair.LowBound() + 1]);
            if (k == 0)
                result.Log += (result.Log.empty() ? "" : "\n") + text;
            else
                result.Outputs.push_back(std::to_string(k) + "\t" + text);
        }
    return result;
}

// Stores the outcome in one transaction: the run's end, the job's next state and the notices.
// Everything that can be worked out beforehand is, which keeps the transaction short.
void TJobRunner::Finish(const TClaim& c, const TResult& r) {
    TDateTime now = FClock.Now();
    std::string nowText = StoreTimeText(now);
    std::string outputs;
    for (const std::string& o : r.Outputs) outputs += (outputs.empty() ? "" : "\n") + o;
    // Plan the job's next run (periodic) or end it.
    std::string status = r.Ok ? "done" : "failed";
    std::string jobStatus = status;
    Variant next = Variant::Null();
    if (c.Periodic) {
        try {
            TSchedule schedule = TSchedule::Read(Element(c.Description, 3));
            // A periodic job goes on after a failed run: while the schedule has another run it is
            // waiting again, and when it has none the job ends as done even if the last run
            // failed. Only a schedule that cannot be read makes it failed.
            if (auto run = ScheduledRun(schedule, c.Index + 1, c.RunTime)) {
                next = Wide(StoreTimeText(*run));
                jobStatus = "waiting";
            } else {
                jobStatus = "done";
            }
        } catch (const std::exception&) {
            jobStatus = "failed";
        }
    }
    std::vector<TRecipient> recipients = ReadRecipients(c.Recipients);
    std::string files;
    for (const std::string& o : r.Outputs) files += (files.empty() ? "" : "\n") + o.substr(o.find('\t') + 1);
    std::string text = NoticeText(c.JobNo, c.RunNo, c.ProgramCode, r.Ok, r.Ok ? files : r.Log);
    FStore.Transaction([&](TStoreSession& s) {
        // Matching on runner and status makes a late result harmless: if the run was taken over or
        // cancelled, no row changes, and neither the job nor the notices are touched.
        if (s.Exec("UPDATE runs SET status = :s, ended_at = :e, outputs = :o, log = :l, log_time = :t, lease_until = NULL "
                   "WHERE job_no = :j AND run_no = :r AND runner = :w AND status = 'running'",
                   {Wide(status), Wide(nowText), Wide(outputs), Wide(r.Log), Wide(nowText), Wide(c.JobNo), Wide(c.RunNo),
                    Wide(FSettings.RunnerId)}) != 1)
            return; // another runner took the run over: its result counts
        // A job cancelled while its run worked stays cancelled, with no next run.
        s.Exec("UPDATE jobs SET next_run = CASE WHEN status = 'cancelled' THEN NULL ELSE :n END, "
               "status = CASE WHEN status = 'cancelled' THEN status ELSE :s END, "
               "runs_done = CASE WHEN runs_done > :i1 THEN runs_done ELSE :i2 END WHERE job_no = :j",
               {next, Wide(jobStatus), c.Index + 1, c.Index + 1, Wide(c.JobNo)});
        // Stored together with the result, so a finished run cannot lack its notices;
        // DeliverNotices sends them later. A recipient listed twice under the same ID gets one.
        for (const TRecipient& p : recipients)
            s.Exec("INSERT INTO notices (job_no, run_no, recipient_id, recipient_name, recipient_type, msg_flags, text, "
                   "created_at, mobile, mail) VALUES (:j, :r, :i, :n, :t, :f, :x, :c, :m, :e) ON CONFLICT DO NOTHING",
                   {Wide(c.JobNo), Wide(c.RunNo), Wide(p.ID), Wide(p.Name), Wide(p.Type), Wide(p.Msg), Wide(text),
                    Wide(nowText), Wide(p.Mobile), Wide(p.Mail)});
    });
}

// True means a run was taken and ended, whether it went well or not, so RunDue keeps calling until
// it answers false.
bool TJobRunner::RunOne() {
    if (!HoldLease()) return false;
    TClaim claim;
    if (!Claim(claim)) return false;
    // Keeps the run's lease (and the runner's) while the library works.
    TSignal done;
    std::thread heartbeat([&] {
        // A third of the lease, so a renewal or two can fail before it runs out: with 60 seconds
        // it renews every 20000 ms.
        int ms = std::max(200, int(FSettings.LeaseSeconds * 1000 / 3));
        while (!done.Wait(ms)) {
            try {
                std::string until = StoreTimeText(FClock.Now() + FSettings.LeaseSeconds / 86400.0);
                FStore.Run([&](TStoreSession& s) {
                    s.Exec("UPDATE runs SET lease_until = :u WHERE job_no = :j AND run_no = :r AND runner = :w",
                           {Wide(until), Wide(claim.JobNo), Wide(claim.RunNo), Wide(FSettings.RunnerId)});
                });
                // Without this a library call longer than the lease would let another runner on
                // SQLite take over in the middle of it.
                HoldLease();
            } catch (const std::exception& e) {
                Log(std::string("lease: ") + e.what());
            }
        }
    });
    TResult result;
    try {
        // An error must not leave this method here: the heartbeat would still be joinable, and
        // destroying such a std::thread ends the process.
        result = Execute(claim);
    } catch (const std::exception& e) {
        result.Ok = false;
        result.Log = e.what();
    }
    // The heartbeat is stopped and joined before Finish. A renewal arriving later would write a
    // new lease_until into a run that has already ended.
    done.Raise();
    heartbeat.join();
    Finish(claim, result);
    return true;
}

// Answers how many runs ended. Errors are logged and not passed on, because the thread that calls
// this has no handler of its own and must survive a failed round.
int TJobRunner::RunDue() {
    int ended = 0;
    try {
        if (!HoldLease()) return 0;
        PlanWaiting();
        while (RunOne()) {
            ++ended;
            // Jobs may have been stored while the library worked, and a periodic job may be
            // waiting again. Planning here lets the same round pick up what is due.
            PlanWaiting();
        }
        DeliverNotices();
    } catch (const std::exception& e) {
        Log(std::string("round: ") + e.what());
    } catch (...) {
        Log("round: an unknown error");
    }
    return ended;
}

// Takes one notice per transaction, oldest first, until none is left. A notice counts as delivered
// even when Send reports problems: these are logged, not tried again, so a bad address cannot
// block the queue.
int TJobRunner::DeliverNotices() {
    int sent = 0;
    const bool pg = FStore.Kind() == TStoreKind::PostgreSQL;
    TNoticeSender sender{FSettings.SpoolFolder, FSettings.SmsCommand, FSettings.MailCommand};
    for (;;) {
        std::vector<TNoticeSender::TCommand> commands;
        std::string who;
        bool any = FStore.Transaction([&](TStoreSession& s) {
            auto rows = s.Query(std::string("SELECT id, job_no, run_no, recipient_id, recipient_name, recipient_type, "
                                            "msg_flags, text, mobile, mail FROM notices WHERE delivered_at IS NULL "
                                            "ORDER BY id LIMIT 1") +
                                    (pg ? " FOR UPDATE SKIP LOCKED" : ""),
                                {});
            if (rows.empty()) return false;
            const TStoreRow& n = rows[0];
            TNotice notice{Utf8(n[1]), Utf8(n[2]), {Utf8(n[3]), Utf8(n[4]), Utf8(n[8]), Utf8(n[9]), Utf8(n[5]), Utf8(n[6])},
                           Utf8(n[7])};
            who = "notice " + notice.JobNo + "/" + notice.RunNo + " " + notice.To.ID + ": ";
            std::string problems = sender.Send(s, notice, StoreTimeText(FClock.Now()), commands);
            if (!problems.empty()) Log(who + problems);
            // Committed before the commands are started below, so if the process ends in between,
            // the notice is lost rather than sent twice.
            s.Exec("UPDATE notices SET delivered_at = :d WHERE id = :i", {Wide(StoreTimeText(FClock.Now())), n[0]});
            return true;
        });
        if (!any) break;
        // Outside the transaction: a slow sender holds no lock, and a notice is sent at most once.
        if (std::string problems = TNoticeSender::Start(commands); !problems.empty()) Log(who + problems);
        ++sent;
    }
    return sent;
}

// ---------------------------------------------------------------------------------------------

namespace {

// Owns the store, the runner and the thread. The thread is started in the constructor's body, when
// all members it uses exist.
class TRunnerThread : public TJobRunnerThread {
public:
    TRunnerThread(std::unique_ptr<TStore> store, const TRunnerSettings& settings, TRunnerClock& clock)
        : FStore(std::move(store)), FRunner(*FStore, settings, clock) {
        FThread = std::thread([this] { Loop(); });
    }
    ~TRunnerThread() override {
        // The flag is set before the raise, so the loop sees it when it wakes. The join waits for
        // the run in hand, and the lease is given back only afterwards, since a round still
        // working would take it again.
        FStop = true;
        FWake.Raise();
        FThread.join();
        try {
            // Let the next runner start at once rather than after the lease.
            if (FStore->Kind() == TStoreKind::SQLite)
                FStore->Run([&](TStoreSession& s) {
                    s.Exec("DELETE FROM runner_lease WHERE name = :n AND holder = :h",
                           {LeaseName, FRunner.Settings().RunnerId});
                });
        } catch (...) {
        }
    }
    // FPending is set first so that a stop following at once still finds it; the raise only cuts
    // the sleep short.
    void Wake() override {
        FPending = true;
        FWake.Raise();
    }

private:
    // A job stored before the stop still gets its round: a client that submits and exits at
    // once leaves no job waiting for the next runner.
    void Loop() {
        for (;;) {
            // Cleared before the round, not after it: a job stored while RunDue works sets it
            // again, and the loop then makes one more round even when stopping.
            FPending = false;
            FRunner.RunDue();
            if (FStop && !FPending) break;
            // A Wake during the round has left the signal raised, so this returns at once;
            // otherwise it sleeps for the poll interval, 2000 ms for a setting of 2.
            if (!FStop) FWake.Wait(int(FRunner.Settings().PollSeconds * 1000));
        }
    }
    // Declared before FRunner, which keeps a reference to the store: members are built in this
    // order and destroyed in reverse.
    std::unique_ptr<TStore> FStore;
    TJobRunner FRunner;
    TSignal FWake;
    std::atomic<bool> FStop{false};
    std::atomic<bool> FPending{false};
    std::thread FThread;
};

} // namespace

std::unique_ptr<TJobRunnerThread> StartJobRunner(const TStoreConfig& config, const TRunnerSettings& settings,
                                                 TRunnerClock& clock) {
    // Comes before TStore::Open, since opening the store creates or upgrades its tables and has to
    // know the runner's by then.
    RegisterRunnerSchema();
    return std::make_unique<TRunnerThread>(TStore::Open(config), settings, clock);
}

// Reads both configurations from the server's ini file. Settings.Enabled is not looked at here or
// in the call it makes; that decision is the caller's.
std::unique_ptr<TJobRunnerThread> StartJobRunner() {
    TSchedraIniS ini;
    return StartJobRunner(TStoreConfig::FromServerIni(ini), TRunnerSettings::FromServerIni(ini));
}
