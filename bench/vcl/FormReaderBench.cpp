// The cost per component of reading a form description and of freeing the form, at 1,000 to 40,000
// sibling controls on one form: it should stay flat as the description grows.
#include <benchmark/benchmark.h>

#include "platform/rtl/SysUtils.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/FormReader.h"
#include "platform/vcl/Forms.h"

namespace {

class TBenchForm : public TForm {
    KR_CLASS(TBenchForm, TForm)
public:
    using TForm::TForm;
};
KR_PUBLISH(TBenchForm);

AnsiString Siblings(int count) {
    AnsiString text = "object frmBench: TBenchForm\n  Width = 800\n  Height = 600\n";
    for (int i = 0; i < count; ++i)
        text += "  object pnl" + IntToStr(i) + ": TPanel\n    Left = " + IntToStr(i % 700) +
                "\n    Top = 8\n    Width = 20\n    Height = 20\n    Caption = 'x'\n  end\n";
    return text + "end\n";
}

// Time per component of the forms read or freed, as the counter "per_component".
void CountPerComponent(benchmark::State& state, int count) {
    state.counters["per_component"] =
        benchmark::Counter(static_cast<double>(state.iterations() * count),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ReadSiblings(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const AnsiString text = Siblings(count);
    for (auto _ : state) {
        auto* form = new TBenchForm(nullptr);
        ReadComponentText(form, text, "bench.dfm");
        benchmark::DoNotOptimize(form->ComponentCount());
        state.PauseTiming();
        form->Free();
        state.ResumeTiming();
    }
    CountPerComponent(state, count);
}

// Freeing such a form, per component.
void BM_FreeSiblings(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const AnsiString text = Siblings(count);
    for (auto _ : state) {
        state.PauseTiming();
        auto* form = new TBenchForm(nullptr);
        ReadComponentText(form, text, "bench.dfm");
        state.ResumeTiming();
        form->Free();
    }
    CountPerComponent(state, count);
}

// A registered description, as a window reads it: parsed once, its lines resolved on the first form,
// then read into form after form. The same siblings, per component.
class TKeptBenchForm : public TForm {
    KR_CLASS(TKeptBenchForm, TForm)
public:
    using TForm::TForm;
};
KR_PUBLISH(TKeptBenchForm);

void BM_ReadRegisteredSiblings(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    AnsiString text = Siblings(count);
    text.replace(text.find("TBenchForm"), 10, "TKeptBenchForm");
    RegisterFormDescription("TKeptBenchForm", text.c_str(), "kept.dfm");
    for (auto _ : state) {
        auto* form = new TKeptBenchForm(nullptr);
        ReadFormDescriptions(form);
        benchmark::DoNotOptimize(form->ComponentCount());
        state.PauseTiming();
        form->Free();
        state.ResumeTiming();
    }
    CountPerComponent(state, count);
}

} // namespace

BENCHMARK(BM_ReadRegisteredSiblings)->Arg(1000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreeSiblings)->Arg(1000)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadSiblings)->Arg(1000)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);
