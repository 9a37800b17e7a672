// A run of the MERX52 report over 10,000 document types: its PDF, its HTML page, and for
// comparison the same rows written as plain text.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "suite/merx52s/Merx52Report.h"

namespace {

// Supplies the report's data from memory, so no database is involved in the timing. The list is
// generated anew on each call.
class TBenchSource : public TMerx52Source {
public:
    std::string ProgramTitle(const std::string&) override { return U8(u8"单据性质信息表"); }
    std::string CompanyName(const std::string&) override { return U8(u8"华新示范科技股份有限公司"); }
    std::vector<TDocumentType> DocumentTypes() override {
        std::vector<TDocumentType> t;
        // Codes run downwards from 9999 to 0000, so the rows do not arrive in ascending order. The
        // third text goes round from 1 to 5: row 9999 gets 1 + 4 = 5 and row 9998 gets 4.
        for (int i = 9999; i >= 0; --i) {
            char code[8];
            std::snprintf(code, sizeof code, "%04d", i);
            t.push_back({code, U8(u8"采购变更单 ") + code, std::to_string(1 + i % 5), U8(u8"采变")});
        }
        return t;
    }
};

Variant Values() {
    // The bounds are 1 to 5, so the indexes below start at 1. The "\4" in the first entry is an
    // octal escape, the character with code 4, not the digit.
    Variant v = VarArrayCreate({1, 5}, varVariant);
    v[1] = VarArrayOf({"\4", "", ""});
    v[2] = VarArrayOf({"", true, "01", "Sign 1", "Sign 2", "Sign 3"});
    v[3] = VarArrayOf({"", true, "01", "Footer", "", ""});
    v[4] = VarArrayOf({5, ""});
    v[5] = "20240506";
    return v;
}

// A scratch folder of this run, removed at exit.
struct TScratch {
    std::string Path;
    TScratch() {
        const char* tmp = std::getenv("TMPDIR");
        std::string t = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench_merx52s-XXXXXX";
        // If the folder cannot be made, Path stays empty and the destructor removes nothing.
        if (mkdtemp(t.data())) Path = t;
    }
    ~TScratch() {
        std::error_code ignored;
        if (!Path.empty()) std::filesystem::remove_all(Path, ignored);
    }
};

std::string Folder() {
    static TScratch scratch;
    return scratch.Path;
}

// The outputs are bit flags, joined with | by the callers. Request and settings are built once,
// and every iteration runs the same job and run number into the same folder.
void RunReport(benchmark::State& state, int outputs) {
    TBenchSource source;
    TMerx52Settings settings;
    settings.OutputFolder = Folder();
    TMerx52Request q;
    q.JobNo = "20240506000001";
    q.RunNo = "0001";
    q.CompanyID = "KRV";
    q.Outputs = outputs;
    q.Values = Values();
    for (auto _ : state) benchmark::DoNotOptimize(RunMerx52(q, source, settings));
    // The 10000 here has to match the number of rows DocumentTypes returns, or the rate is wrong.
    state.SetItemsProcessed(state.iterations() * 10000);
}

void BM_Merx52PdfAndHtml(benchmark::State& state) { RunReport(state, gkReport | gkHtml); }
void BM_Merx52Pdf(benchmark::State& state) { RunReport(state, gkReport); }
void BM_Merx52Html(benchmark::State& state) { RunReport(state, gkHtml); }

void BM_Merx52PlainText(benchmark::State& state) {
    TBenchSource source;
    TMerx52Request q;
    q.CompanyID = "KRV";
    q.Values = Values();
    std::string path = Folder() + "/MERX52.txt";
    for (auto _ : state) {
        // Built inside the loop, so the time covers gathering the rows as well as writing them.
        // The date is passed in, which keeps the text the same from run to run.
        TReportInput in = BuildMerx52Report(q, source, "20240506");
        WriteReportText(in, path);
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}

} // namespace

BENCHMARK(BM_Merx52PdfAndHtml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Merx52Pdf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Merx52Html)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Merx52PlainText)->Unit(benchmark::kMillisecond);
