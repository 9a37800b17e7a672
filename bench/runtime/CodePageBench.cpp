// VarFromCodePage over an array of texts, and over a 10 MB job description, against converting
// the same texts with iconv alone: the variant work should add little to the conversion itself.
#include <benchmark/benchmark.h>

#include <iconv.h>

#include "bench/ChineseJob.h"
#include "runtime/Common.h"

namespace {

// Rows of Big5 names and notes, as a database answer holds them.
Variant Big5Rows(int count) {
    const AnsiString name = WideToCodePage(u"陳煇的報表與條件設定", 950);
    Variant rows = VarArrayCreate({0, count - 1}, varVariant);
    for (int i = 0; i < count; ++i)
        rows[i] = Variant(name + AnsiString(std::to_string(i)));
    return rows;
}

void BM_VarFromCodePage(benchmark::State& state) {
    const Variant rows = Big5Rows(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(VarFromCodePage(rows, 950));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Each Big5 text through iconv into one buffer of outSize bytes, for every iteration of state.
void IconvEach(benchmark::State& state, const std::vector<std::string>& texts, size_t outSize) {
    iconv_t cd = iconv_open("UTF-16LE", "CP950");
    std::string out(outSize, '\0');
    for (auto _ : state)
        for (const std::string& text : texts) {
            char* in = const_cast<char*>(text.data());
            char* to = out.data();
            size_t inLeft = text.size(), outLeft = out.size();
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            iconv(cd, &in, &inLeft, &to, &outLeft);
            benchmark::DoNotOptimize(to);
        }
    iconv_close(cd);
}

void BM_IconvAlone(benchmark::State& state) {
    const Variant rows = Big5Rows(static_cast<int>(state.range(0)));
    std::vector<std::string> texts;
    for (int i = 0; i < state.range(0); ++i)
        texts.push_back(rows[i].AsString());
    IconvEach(state, texts, 256);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// A 10 MB job description in Big5: an array of rows, each an array of four texts.
Variant Big5Job() {
    const bench::TJobRows job = bench::JobRows(10);
    Variant rows = VarArrayCreate({0, static_cast<int>(job.Rows.size()) - 1}, varVariant);
    for (size_t i = 0; i < job.Rows.size(); ++i) {
        Variant row = VarArrayCreate({0, 3}, varVariant);
        for (int j = 0; j < 4; ++j)
            row[j] = Variant(WideToCodePage(job.Rows[i][j], 950));
        rows[static_cast<int>(i)] = row;
    }
    return rows;
}

const Variant& TheBig5Job() {
    static const Variant job = Big5Job();
    return job;
}

void BM_VarFromCodePage10MB(benchmark::State& state) {
    const Variant& job = TheBig5Job();
    for (auto _ : state) benchmark::DoNotOptimize(VarFromCodePage(job, 950));
    state.SetBytesProcessed(state.iterations() * (10 << 20));
}

// The same texts through iconv into one buffer: the conversion alone, no values made.
void BM_IconvAlone10MB(benchmark::State& state) {
    const Variant& job = TheBig5Job();
    std::vector<std::string> texts;
    for (int i = job.LowBound(1); i <= job.HighBound(1); ++i)
        for (int j = 0; j < 4; ++j) texts.push_back(job[i][j].AsString());
    IconvEach(state, texts, 1024);
    state.SetBytesProcessed(state.iterations() * (10 << 20));
}

} // namespace

BENCHMARK(BM_VarFromCodePage)->Arg(10000);
BENCHMARK(BM_IconvAlone)->Arg(10000);
BENCHMARK(BM_VarFromCodePage10MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IconvAlone10MB)->Unit(benchmark::kMillisecond);
