// VarFromCodePage over an array of texts against converting the same texts with iconv alone: the
// variant work should add little to the conversion itself.
#include <benchmark/benchmark.h>

#include <iconv.h>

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

void BM_IconvAlone(benchmark::State& state) {
    const Variant rows = Big5Rows(static_cast<int>(state.range(0)));
    std::vector<std::string> texts;
    for (int i = 0; i < state.range(0); ++i)
        texts.push_back(rows[i].AsString());
    iconv_t cd = iconv_open("UTF-16LE", "CP950");
    std::string out(256, '\0');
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
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(BM_VarFromCodePage)->Arg(10000);
BENCHMARK(BM_IconvAlone)->Arg(10000);
