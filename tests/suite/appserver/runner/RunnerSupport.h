#pragma once
// Jobs in a test database, as the application server stores them, and a clock the test sets.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/rtl/SysUtils.h"
#include "platform/win/CodePage.h"
#include "suite/appserver/runner/JobRunner.h"
#include "suite/appserver/runner/Schedule.h"
#include "suite/data/SuiteData.h"
#include "suite/store/Store.h"
#include "tests/suite/store/TestDatabases.h"

class TFakeClock : public TRunnerClock {
public:
    explicit TFakeClock(TDateTime now) : Moment(now) {}
    TDateTime Now() override { return Moment; }
    void Advance(double days) { Moment += days; }
    TDateTime Moment;
};

inline std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

inline TDateTime At(int y, int m, int d, int hh = 0, int mm = 0) {
    return EncodeDate(y, m, d) + (hh * 60 + mm) / 1440.0;
}

// An empty folder of the current test's own under the program's scratch folder.
inline std::filesystem::path ScratchFolder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name)
        if (c == '/') c = '_';
    auto folder = std::filesystem::current_path() / "scratch" / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

// Settings of a runner that finds its libraries in folder and writes under scratch.
inline TRunnerSettings ScratchSettings(const std::filesystem::path& scratch, const std::string& libraries) {
    TRunnerSettings s;
    s.WorkLibraryPaths = {libraries + "/"};
    s.OutputFolder = (scratch / "Output").string() + "/";
    s.SpoolFolder = (scratch / "Spool").string() + "/";
    return s;
}

inline std::string Utf8Of(const Variant& v) {
    if (v.IsNull() || v.IsEmpty()) return {};
    return WideCharToMultiByte(CP_UTF8, v.AsWideString());
}

inline std::string ReadText(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream s(text);
    for (std::string l; std::getline(s, l);) lines.push_back(l);
    return lines;
}

// What a job is made of, as the client sends it.
struct TTestJob {
    std::string JobNo;
    std::string Program = "PROBE";
    int Mode = 0;              // 0 queue, 1 at once, 2 at a time (and periodic)
    TDateTime RunTime = 0;     // element 11
    TDateTime Submitted = 0;
    int GenKinds = 1;
    Variant Values;            // condition values, bounds 1..n
    Variant Schedule;          // periodic jobs: the schedule
    Variant Rules;             // and the date rules
    std::string Recipients;
    std::string Kind = "R";
    std::string Company = "DEMO";
};

// Inserts a job the way the application server's Request does.
inline void InsertJob(TStore& store, const TTestJob& j) {
    Variant env = VarArrayCreate({1, 14}, varVariant);
    env[1] = WideString(j.Program.begin(), j.Program.end());
    env[9] = WideString(u"R");
    env[10] = j.Mode;
    env[11] = Variant::FromDate(j.RunTime);
    env[13] = j.GenKinds;
    bool periodic = !j.Schedule.IsEmpty();
    Variant description = VarArrayCreate({0, periodic ? 4 : 2}, varVariant);
    description[0] = env;
    description[1] = VarArrayCreate({1, 1}, varVariant);
    description[2] = j.Values;
    if (periodic) {
        description[3] = j.Schedule;
        description[4] = j.Rules.IsEmpty() ? VarArrayOf({0}) : j.Rules;
    }
    auto w = [](const std::string& s) { return MultiByteToWideChar(CP_UTF8, s); };
    store.Transaction([&](TStoreSession& s) {
        s.Exec("INSERT INTO jobs (job_no, program_code, company_id, user_id, db_name, server_prog_id, program_kind, "
               "mode, run_time, submitted_at, recipients, gen_kinds, ext_name, periodic, description, status) VALUES "
               "(:j, :p, :c, 'DS', :db, :sp, :k, :m, :rt, :st, :rc, :g, '', :pe, :d, 'waiting')",
               {w(j.JobNo), w(j.Program), w(j.Company), w(j.Company), w(j.Program + "S.Class1"), w(periodic ? "r" : j.Kind), j.Mode,
                w(StoreTimeText(j.RunTime)), w(StoreTimeText(j.Submitted)), w(j.Recipients), j.GenKinds,
                periodic ? 1 : 0, Variant(EncodeVariantTree(description))});
    });
}

struct TRunRow {
    std::string RunNo, Status, Outputs, Log, Runner;
};

inline std::vector<TRunRow> Runs(TStore& store, const std::string& jobNo) {
    std::vector<TRunRow> out;
    auto rows = store.Run([&](TStoreSession& s) {
        return s.Query("SELECT run_no, status, outputs, log, runner FROM runs WHERE job_no = :j ORDER BY run_no",
                       {MultiByteToWideChar(CP_UTF8, jobNo)});
    });
    for (auto& r : rows) out.push_back({Utf8Of(r[0]), Utf8Of(r[1]), Utf8Of(r[2]), Utf8Of(r[3]), Utf8Of(r[4])});
    return out;
}

inline std::string JobColumn(TStore& store, const std::string& jobNo, const char* column) {
    auto rows = store.Run([&](TStoreSession& s) {
        return s.Query(std::string("SELECT ") + column + " FROM jobs WHERE job_no = :j",
                       {MultiByteToWideChar(CP_UTF8, jobNo)});
    });
    return rows.empty() ? "(no job)" : Utf8Of(rows[0][0]);
}

// The suite's own tables and demo rows, for reports that read them (statements are GB2312 text).
inline void AddSuiteTables(TStore& store) {
    store.Transaction([&](TStoreSession& s) {
        for (const char* text : {SuiteSuiteSql(), SuiteDemoSql()})
            for (const std::string& sql : SplitSqlStatements(text)) s.Exec(Utf8ToAnsi(sql, 936));
    });
}
