// The cost per recipient of reading a job's recipient list when a run ends, at 100 and 10,000
// recipients: it should stay flat as the list grows.
#include <benchmark/benchmark.h>

#include <string>

#include "suite/appserver/runner/Notices.h"

namespace {

// A list as the recipient dialog writes it: R1 ... Rn, every way of telling asked for.
std::string RecipientList(int count) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"GB2312\"?><Root>";
    for (int i = 1; i <= count; ++i) {
        const std::string n = std::to_string(i);
        xml += "<R" + n + " ID=\"U" + n + "\" Name=\"User " + n + "\" Mob=\"09" + n + "\" Mail=\"u" + n +
               "@example.com\" Type=\"1\" Msg=\"YYY\"/>";
    }
    return xml + "</Root>";
}

void BM_ReadRecipients(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::string xml = RecipientList(count);
    for (auto _ : state) {
        std::vector<TRecipient> recipients = ReadRecipients(xml);
        if (static_cast<int>(recipients.size()) != count) state.SkipWithError("recipients lost");
        benchmark::DoNotOptimize(recipients.data());
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["ns_per_recipient"] =
        benchmark::Counter(static_cast<double>(state.iterations() * count),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(BM_ReadRecipients)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);
