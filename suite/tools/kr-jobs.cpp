// kr-jobs: the job monitor. Lists the application server's jobs and their runs, shows one job's
// description, plans a periodic job's next runs without running anything, cancels a job, and
// shows a user's inbox. Tables for people by default, JSON with --json.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/rtl/SysUtils.h"
#include "platform/win/CodePage.h"
#include "runtime/SchedraIni.h"
#include "suite/appserver/runner/JobRunner.h"
#include "suite/appserver/runner/Schedule.h"
#include "suite/appserver/runner/Texts.h"
#include "suite/store/Store.h"

namespace {

// Goes to standard output with exit code 0 for --help, and to standard error with exit code 2 when
// the command line is wrong.
const char* const Usage =
    "usage: kr-jobs [--db FILE] [--json] COMMAND\n"
    "  list                          jobs with status, next run and the last ended run's outputs\n"
    "  show JOBNO                    the job's description and every run\n"
    "  next-runs JOBNO [--count N]   the next runs and their moved condition dates (nothing is run)\n"
    "  cancel JOBNO                  no further run of the job\n"
    "  inbox USER                    the user's messages\n"
    "The suite database is the server configuration's (SchedraS.ini) unless --db names a SQLite file.\n";

// A value's text; dates as the store writes them, Booleans by name.
std::string Text(const Variant& value) {
    const Variant& v = value.Deref();
    // The first 19 characters are the date and time to the second, "YYYY-MM-DD hh:nn:ss"; the
    // milliseconds are cut off.
    if ((v.VarType() & varTypeMask) == varDate) return StoreTimeText(v.AsDate()).substr(0, 19);
    if ((v.VarType() & varTypeMask) == varBoolean) return v.AsBoolean() ? "True" : "False";
    return Utf8(v);
}

// A value written out: arrays in brackets, control characters as #n.
std::string Show(const Variant& value) {
    const Variant& v = value.Deref();
    if (v.IsArray()) {
        // Only one-dimensional arrays are written out. Nested ones work through the recursive
        // call, giving for instance "[1, [2, 3]]".
        if (v.DimCount() != 1) return "[array]";
        std::string out = "[";
        for (int i = v.LowBound(); i <= v.HighBound(); ++i) out += (i > v.LowBound() ? ", " : "") + Show(v[i]);
        return out + "]";
    }
    std::string s = Text(v), out;
    // The loop variable is unsigned so that UTF-8 bytes from 128 up do not count as control
    // characters. A character 3 inside a value shows as "#3", and a line break as "#10", which
    // keeps a value on one line.
    for (unsigned char ch : s) {
        if (ch < 32)
            out += "#" + std::to_string(int(ch));
        else
            out += char(ch);
    }
    return out;
}

std::string Json(const std::string& s) {
    std::string out = "\"";
    for (unsigned char ch : s) {
        switch (ch) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (ch < 32) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", ch);
                out += buf;
            } else {
                out += char(ch);
            }
        }
    }
    return out + "\"";
}

// Display width of UTF-8 text: East Asian characters count two columns.
size_t Width(const std::string& s) {
    size_t w = 0;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = s[i];
        // The lead byte tells the length of the sequence, so the text must be UTF-8. Sequences of
        // three or four bytes count as two columns and shorter ones as one: "é" is 1 wide, "日" is
        // 2. A sequence cut off at the end just ends the loop.
        size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        w += len >= 3 ? 2 : 1;
        i += len;
    }
    return w;
}

// Each column is as wide as its widest cell, heading included. The heading decides the number of
// columns: a shorter row is filled with empty cells, and extra cells are not printed.
void Table(const std::vector<std::string>& head, const std::vector<std::vector<std::string>>& rows) {
    std::vector<size_t> widths(head.size());
    for (size_t c = 0; c < head.size(); ++c) widths[c] = Width(head[c]);
    for (auto& r : rows)
        for (size_t c = 0; c < r.size() && c < widths.size(); ++c) widths[c] = std::max(widths[c], Width(r[c]));
    auto line = [&](const std::vector<std::string>& r) {
        std::string out;
        for (size_t c = 0; c < head.size(); ++c) {
            std::string cell = c < r.size() ? r[c] : "";
            out += cell;
            // Padding goes by display width, which printf's own field width would not do, as it
            // counts bytes. A "done" in a column 7 wide gets 5 blanks, two of them the gap to the
            // next column. The subtraction cannot go below zero because widths holds the maximum.
            if (c + 1 < head.size()) out += std::string(widths[c] - Width(cell) + 2, ' ');
        }
        while (!out.empty() && out.back() == ' ') out.pop_back();
        std::printf("%s\n", out.c_str());
    };
    line(head);
    std::vector<std::string> rule;
    for (size_t w : widths) rule.push_back(std::string(w, '-'));
    line(rule);
    for (auto& r : rows) line(r);
}

// Every value is written as a JSON string, numbers included, and a missing cell as "". No rows
// give "[]". ShowJob also uses this for the value of its "runs" key, so the output must stay a
// complete array.
void JsonRows(const std::vector<std::string>& keys, const std::vector<std::vector<std::string>>& rows) {
    std::printf("[");
    for (size_t i = 0; i < rows.size(); ++i) {
        std::printf("%s{", i ? ",\n " : "\n ");
        for (size_t c = 0; c < keys.size(); ++c)
            std::printf("%s%s: %s", c ? ", " : "", Json(keys[c]).c_str(), Json(c < rows[i].size() ? rows[i][c] : "").c_str());
        std::printf("}");
    }
    std::printf("%s]\n", rows.empty() ? "" : "\n");
}

// Args holds the words that are not options: the command first, then its job number or user.
struct TOptions {
    bool JsonOut = false;
    std::string Db;
    int Count = 5;
    std::vector<std::string> Args;
};

// Puts an outputs text on one line. From each of its lines the part after the first tab is kept,
// or the whole line when it has no tab, and the parts are joined by blanks: "a\tb.pdf\nc" gives
// "b.pdf c". A line break at the end adds nothing.
std::string OutputsText(const std::string& outputs) {
    std::string out;
    size_t start = 0;
    while (start < outputs.size()) {
        size_t end = outputs.find('\n', start);
        std::string line = outputs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        size_t tab = line.find('\t');
        out += (out.empty() ? "" : " ") + (tab == std::string::npos ? line : line.substr(tab + 1));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

// Any mode other than 0 and 1 shows as "timed".
const char* ModeText(int mode) {
    return mode == 0 ? "queue" : mode == 1 ? "at once" : "timed";
}

int List(TStore& store, const TOptions& o) {
    auto rows = store.Run([&](TStoreSession& s) {
        // Both subqueries have the same filter and order, so outputs and status come from the same
        // run, the ended one with the highest number. Change them together. Queued and running
        // runs are passed over, and a job without an ended run gets NULL in both columns.
        return s.Query("SELECT j.job_no, j.program_code, j.user_id, j.mode, j.periodic, j.status, j.next_run, j.runs_done, "
                       "(SELECT r.outputs FROM runs r WHERE r.job_no = j.job_no AND r.status IN ('done', 'failed') "
                       "ORDER BY r.run_no DESC LIMIT 1), "
                       "(SELECT r.status FROM runs r WHERE r.job_no = j.job_no AND r.status IN ('done', 'failed') "
                       "ORDER BY r.run_no DESC LIMIT 1) "
                       "FROM jobs j ORDER BY j.job_no");
    });
    std::vector<std::vector<std::string>> out;
    for (auto& r : rows)
        out.push_back({Utf8(r[0]), Utf8(r[1]), Utf8(r[2]),
                       std::string(ModeText(r[3].AsInteger())) + (r[4].AsInteger() ? ", periodic" : ""), Utf8(r[5]),
                       Utf8(r[6]).substr(0, 16), Utf8(r[7]), Utf8(r[9]), OutputsText(Utf8(r[8]))});
    // The order must match the cells built above, where the last run's status (column 9) comes
    // before its outputs (column 8).
    std::vector<std::string> keys{"job", "program", "user", "mode", "status", "next_run", "runs", "last_run", "outputs"};
    if (o.JsonOut)
        JsonRows(keys, out);
    else
        Table({"JOB", "PROGRAM", "USER", "MODE", "STATUS", "NEXT RUN", "RUNS", "LAST RUN", "OUTPUTS"}, out);
    return 0;
}

// LoadJob fills this with a braced list by position, so the order of the fields matters.
struct TJob {
    std::string JobNo, Status, NextRun, RunTime;
    int RunsDone = 0;
    bool Periodic = false;
    Variant Description;
};

// Answers false, with the message already printed, when there is no such job; callers then only
// return 1.
bool LoadJob(TStore& store, const std::string& jobNo, TJob& j) {
    auto rows = store.Run([&](TStoreSession& s) {
        return s.Query("SELECT job_no, status, next_run, run_time, runs_done, periodic, description FROM jobs "
                       "WHERE job_no = :j",
                       {Wide(jobNo)});
    });
    if (rows.empty()) {
        std::fprintf(stderr, "kr-jobs: no job %s\n", jobNo.c_str());
        return false;
    }
    auto& r = rows[0];
    j = {Utf8(r[0]), Utf8(r[1]), Utf8(r[2]), Utf8(r[3]), r[4].AsInteger(), r[5].AsInteger() != 0, Variant()};
    // A description that cannot be decoded is reported but does not fail the load. It stays Empty,
    // and since At answers Empty for anything inside it, the job's status and runs can still be
    // shown.
    try {
        j.Description = DecodeVariantTree(Variant(r[6]).AsString());
    } catch (const Exception& e) {
        std::fprintf(stderr, "kr-jobs: the description of %s cannot be read: %s\n", jobNo.c_str(), e.Message().c_str());
    }
    return true;
}

// An element, or Empty when a is not a one-dimensional array or i is outside its bounds. Calls can
// therefore be nested over a description that lacks parts, without a test at each level.
Variant At(const Variant& a, int i) {
    const Variant& v = a.Deref();
    return v.IsArray() && v.DimCount() == 1 && i >= v.LowBound() && i <= v.HighBound() ? v[i] : Variant();
}

int ShowJob(TStore& store, const TOptions& o, const std::string& jobNo) {
    TJob j;
    if (!LoadJob(store, jobNo, j)) return 1;
    // Indexed by the position in the description's first element. There are 15 names, which is the
    // limit tested below; later positions show as "env 15" and so on.
    static const char* envNames[] = {"",           "program",   "env count", "condition count", "company",
                                     "user",       "database",  "submitted", "server object",   "program kind",
                                     "mode",       "run time",  "recipients", "outputs",        "ext name"};
    std::vector<std::pair<std::string, std::string>> fields{{"job", j.JobNo}, {"status", j.Status},
                                                             {"next_run", j.NextRun}, {"runs_done", std::to_string(j.RunsDone)}};
    // The description is an array: 0 holds the environment, 1 the captions, 2 the condition
    // values, 3 the schedule and 4 the date rules. The last two are read only for periodic jobs.
    Variant env = At(j.Description, 0), captions = At(j.Description, 1), values = At(j.Description, 2);
    if (env.IsArray())
        for (int i = env.LowBound(); i <= env.HighBound(); ++i)
            fields.push_back({i < 15 ? envNames[i] : "env " + std::to_string(i), Show(env[i])});
    if (values.IsArray())
        for (int i = values.LowBound(); i <= values.HighBound(); ++i) {
            // Captions and values share their index, and the caption text is element 0 of its own
            // entry. Without one the label is just "condition" and the number.
            std::string caption = Show(At(At(captions, i), 0));
            fields.push_back({"condition " + std::to_string(i) + (caption.empty() ? "" : " " + caption), Show(values[i])});
        }
    if (j.Periodic) {
        fields.push_back({"schedule", Show(At(j.Description, 3))});
        fields.push_back({"date rules", Show(At(j.Description, 4))});
    }
    // This is a separate read from the one in LoadJob, with no transaction around both, so a run
    // may have moved on since the job's status was read.
    auto runs = store.Run([&](TStoreSession& s) {
        return s.Query("SELECT run_no, status, started_at, ended_at, outputs, log, runner FROM runs WHERE job_no = :j "
                       "ORDER BY run_no",
                       {Wide(jobNo)});
    });
    std::vector<std::vector<std::string>> runRows;
    for (auto& r : runs)
        runRows.push_back({Utf8(r[0]), Utf8(r[1]), Utf8(r[2]).substr(0, 19), Utf8(r[3]).substr(0, 19),
                           OutputsText(Utf8(r[4])), Utf8(r[5]), Utf8(r[6])});
    if (o.JsonOut) {
        std::printf("{");
        for (size_t i = 0; i < fields.size(); ++i)
            std::printf("%s%s: %s", i ? ",\n " : "\n ", Json(fields[i].first).c_str(), Json(fields[i].second).c_str());
        // The comma needs no test because fields starts with four entries and is never empty.
        std::printf(",\n \"runs\": ");
        JsonRows({"run", "status", "started", "ended", "outputs", "log", "runner"}, runRows);
        std::printf("}\n");
        return 0;
    }
    // Labels are aligned by display width, as a caption may hold wide characters.
    size_t w = 0;
    for (auto& f : fields) w = std::max(w, Width(f.first));
    for (auto& f : fields) std::printf("%s%s  %s\n", f.first.c_str(), std::string(w - Width(f.first), ' ').c_str(), f.second.c_str());
    std::printf("\n");
    Table({"RUN", "STATUS", "STARTED", "ENDED", "OUTPUTS", "LOG", "RUNNER"}, runRows);
    return 0;
}

int NextRuns(TStore& store, const TOptions& o, const std::string& jobNo) {
    TJob j;
    if (!LoadJob(store, jobNo, j)) return 1;
    std::vector<std::vector<std::string>> rows;
    // A job that is not periodic has at most one run to come, number 0, and only while it is
    // waiting or running. Its time is next_run, or run_time when that is empty, cut to the minute.
    // Otherwise the table has no rows.
    if (!j.Periodic) {
        if (j.Status == "waiting" || j.Status == "running")
            rows.push_back({RunNumber(jobNo, 0), (j.NextRun.empty() ? j.RunTime : j.NextRun).substr(0, 16), ""});
    } else {
        try {
            TSchedule schedule = TSchedule::Read(At(j.Description, 3));
            Variant values = At(j.Description, 2), rules = At(j.Description, 4);
            // Runs are numbered from 0, so the number of runs done is also the number of the next
            // one: with 3 done and a count of 5 this plans runs 3 to 7.
            for (int i = j.RunsDone; i < j.RunsDone + o.Count; ++i) {
                auto when = ScheduledRun(schedule, i, StoreTime(j.RunTime));
                // The schedule can yield fewer runs than asked for; the rows found so far are
                // still printed.
                if (!when) break;
                // Each round passes the job's own values again, not the moved ones of the round
                // before, so each run's dates are worked out from the same start.
                Variant moved = ApplyRunDateRules(values, rules, DateText(*when));
                // the conditions the rules move, by their position (the last field of each line)
                std::string dates;
                // Element 0 of the rules is the number of rule lines, which follow from element 1.
                // Without rules it is Empty and the loop does not run.
                int k = At(rules, 0).IsEmpty() ? 0 : At(rules, 0).AsInteger();
                for (int l = 1; l <= k; ++l) {
                    std::string line = Utf8(At(rules, l));
                    // Takes what follows the last character 3 in the line. If there is none, rfind
                    // gives npos, adding 1 wraps to 0, and the whole line is parsed.
                    int p = std::atoi(line.substr(line.rfind('\3') + 1).c_str());
                    dates += (dates.empty() ? "" : "; ") + std::to_string(p) + "=" + Show(At(moved, p));
                }
                rows.push_back({RunNumber(jobNo, i), MomentText(*when), dates});
            }
        } catch (const std::exception& e) {
            // Rows are printed only after the loop, so a schedule or rule that fails leaves no
            // partial table on standard output.
            std::fprintf(stderr, "kr-jobs: %s: %s\n", jobNo.c_str(), e.what());
            return 1;
        }
    }
    if (o.JsonOut)
        JsonRows({"run", "at", "conditions"}, rows);
    else
        Table({"RUN", "AT", "MOVED CONDITIONS"}, rows);
    return 0;
}

// Both updates commit together or not at all, so the job is never seen cancelled with its runs
// still queued by this call's doing. Only queued runs change; one in any other state keeps its
// status.
int Cancel(TStore& store, const std::string& jobNo) {
    int n = store.Transaction([&](TStoreSession& s) {
        int jobs = s.Exec("UPDATE jobs SET status = 'cancelled', next_run = NULL WHERE job_no = :j AND status IN "
                          "('waiting', 'running')",
                          {Wide(jobNo)});
        s.Exec("UPDATE runs SET status = 'cancelled' WHERE job_no = :j AND status = 'queued'", {Wide(jobNo)});
        // Answers the jobs changed, not the runs, as that is what tells whether there was anything
        // to cancel.
        return jobs;
    });
    // Zero covers both an unknown job number and a job that has already ended or been cancelled.
    if (n != 1) {
        std::fprintf(stderr, "kr-jobs: job %s is not waiting or running\n", jobNo.c_str());
        return 1;
    }
    std::printf("cancelled %s\n", jobNo.c_str());
    return 0;
}

// Messages come in the order of their ids. A user without messages, or an unknown one, gets an
// empty table and exit code 0.
int Inbox(TStore& store, const TOptions& o, const std::string& user) {
    auto rows = store.Run([&](TStoreSession& s) {
        return s.Query("SELECT created_at, title, text FROM inbox WHERE user_id = :u ORDER BY id", {Wide(user)});
    });
    std::vector<std::vector<std::string>> out;
    for (auto& r : rows) {
        // Line breaks become blanks so that each message stays on one table row; the JSON output
        // gets the same flattened text.
        std::string text = Utf8(r[2]);
        for (char& ch : text)
            if (ch == '\n') ch = ' ';
        out.push_back({Utf8(r[0]).substr(0, 19), Utf8(r[1]), text});
    }
    if (o.JsonOut)
        JsonRows({"at", "title", "text"}, out);
    else
        Table({"AT", "TITLE", "TEXT"}, out);
    return 0;
}

} // namespace

// More next runs than anyone reads; a larger count is a typing error.
constexpr int MaxCount = 10000;

// Exit codes: 0 when the command worked, 1 when it failed or found no such job or database, 2 when
// the command line is wrong.
int main(int argc, char** argv) {
    TOptions o;
    // Options may stand before or after the command. A word that matches no option, or a last --db
    // or --count without its value, lands in Args like any other word.
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--json")
            o.JsonOut = true;
        else if (a == "--db" && i + 1 < argc)
            o.Db = argv[++i];
        else if (a == "--count" && i + 1 < argc) {
            char* end = nullptr;
            const long count = std::strtol(argv[++i], &end, 10);
            // The whole word must be a number: an empty one and "12x" are both refused. A number
            // too large for long comes back from strtol as the largest long, which the upper limit
            // catches, so the cast to int below loses nothing.
            if (*argv[i] == 0 || *end != 0 || count < 1 || count > MaxCount) {
                std::fprintf(stderr, "kr-jobs: --count takes a number from 1 to %d\n", MaxCount);
                return 2;
            }
            o.Count = static_cast<int>(count);
        }
        else if (a == "--help" || a == "-h") {
            std::printf("%s", Usage);
            return 0;
        } else
            o.Args.push_back(a);
    }
    if (o.Args.empty()) {
        std::fprintf(stderr, "%s", Usage);
        return 2;
    }
    const std::string& cmd = o.Args[0];
    bool needsArg = cmd == "show" || cmd == "next-runs" || cmd == "cancel" || cmd == "inbox";
    // Checked before the store is opened, so a mistyped command never touches the database. It
    // covers a missing or extra argument, anything after "list", and an unknown command.
    if ((needsArg && o.Args.size() != 2) || (cmd == "list" && o.Args.size() != 1) || (!needsArg && cmd != "list")) {
        std::fprintf(stderr, "%s", Usage);
        return 2;
    }
    try {
        TStoreConfig config;
        if (!o.Db.empty()) {
            // A monitor reads what is there: a name that is wrong must not become an empty database.
            if (access(o.Db.c_str(), F_OK) != 0) {
                std::fprintf(stderr, "kr-jobs: no database %s\n", o.Db.c_str());
                return 1;
            }
            config.Kind = TStoreKind::SQLite;
            config.Database = o.Db;
        } else {
            TSchedraIniS ini;
            config = TStoreConfig::FromServerIni(ini);
        }
        // Must come before Open, which applies the modules registered by then. Open also brings
        // the schema up to date, so even "list" may write to the database.
        RegisterRunnerSchema();
        auto store = TStore::Open(config);
        if (cmd == "list") return List(*store, o);
        if (cmd == "show") return ShowJob(*store, o, o.Args[1]);
        if (cmd == "next-runs") return NextRuns(*store, o, o.Args[1]);
        if (cmd == "cancel") return Cancel(*store, o.Args[1]);
        // Only "inbox" is left here, as the check above let no other command through.
        return Inbox(*store, o, o.Args[1]);
    } catch (const Exception& e) {
        // Messages of this class are narrow ANSI texts and are turned into UTF-8, like the rest of
        // the output.
        std::fprintf(stderr, "kr-jobs: %s\n", AnsiToUtf8(e.Message()).c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kr-jobs: %s\n", e.what());
    }
    // Reached only after one of the handlers, since every command returns its own code.
    return 1;
}
