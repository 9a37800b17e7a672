// The cost per recipient of loading a recipient list into the recipient dialog's grid, at 100 and
// 10,000 recipients: it should stay flat as the list grows.
#include <benchmark/benchmark.h>

#include "jobs/Notify.h"
#include "platform/vcl/HeadlessWidgetSet.h"

namespace {

// A list as the dialog writes it: R1 ... Rn.
AnsiString RecipientList(int count) {
    AnsiString xml = "<?xml version=\"1.0\" encoding=\"GB2312\"?><Root>";
    for (int i = 1; i <= count; ++i) {
        const AnsiString n = std::to_string(i);
        xml += "<R" + n + " ID=\"U" + n + "\" Name=\"User " + n + "\" Mob=\"09" + n + "\" Mail=\"u" + n +
               "@example.com\" Type=\"1\" Msg=\"YNY\"/>";
    }
    return xml + "</Root>";
}

void BM_LoadRecipientList(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const AnsiString list = RecipientList(count);
    HeadlessWidgetSet()->Reset();
    auto* dialog = new TfrmNotify(nullptr);
    dialog->AfterConstruction();
    for (auto _ : state) {
        dialog->LoadList(list);
        if (dialog->grReceive->Cells(0, count) != "U" + std::to_string(count)) state.SkipWithError("rows lost");
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["ns_per_recipient"] =
        benchmark::Counter(static_cast<double>(state.iterations() * count),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    dialog->Free();
}

} // namespace

BENCHMARK(BM_LoadRecipientList)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);
