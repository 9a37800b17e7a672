// The cost per row of putting lookup rows into a selection panel, at 1,000 and 100,000 rows:
// it should stay flat as the list grows.
#include <benchmark/benchmark.h>

#include "controls/SelectPanel.h"

namespace {

// Lookup rows as the lookup window answers them: code, name and a note; about one in ten
// codes comes twice.
Variant LookupAnswer(int rows) {
    Variant answer = VarArrayCreate({0, rows - 1}, varVariant);
    for (int i = 0; i < rows; ++i) {
        int code = (i * 7919) % (rows - rows / 10);
        answer[i] = VarArrayOf({"C" + std::to_string(code), "Name of document type " + std::to_string(i),
                                i % 3 ? Variant("") : Variant("note")});
    }
    return answer;
}

void Run(benchmark::State& state, TCheckDuplicate duplicates) {
    const int rows = static_cast<int>(state.range(0));
    Variant answer = LookupAnswer(rows);
    TSelectPanel* panel = NewComponent<TSelectPanel>(nullptr);
    panel->SetStyle(sp_Discrete);
    panel->SetCheckDuplicate(duplicates);
    for (auto _ : state) {
        state.PauseTiming();
        panel->ClearRows();
        state.ResumeTiming();
        panel->PutLookupResult(panel->ListView(), answer, false);
        benchmark::DoNotOptimize(panel->Items()->Count());
    }
    state.SetItemsProcessed(state.iterations() * rows);
    state.counters["ns_per_row"] =
        benchmark::Counter(static_cast<double>(state.iterations() * rows),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    panel->Free();
}

// Sorted, with case-insensitive duplicates dropped: the heaviest intake.
void BM_LookupIntakeSortedUnique(benchmark::State& state) {
    Run(state, cd_CaseInsensitive);
}
// Unsorted, every row kept.
void BM_LookupIntakePlain(benchmark::State& state) {
    Run(state, cd_None);
}

// duplicates: about one code in ten comes twice, and its second row goes.
void AddRows(benchmark::State& state, bool sorted, bool duplicates = false) {
    const int rows = static_cast<int>(state.range(0));
    const int codes = duplicates ? rows - rows / 10 : rows;
    TSelectPanel* panel = NewComponent<TSelectPanel>(nullptr);
    panel->SetStyle(sp_Discrete);
    if (sorted) {
        panel->SetSortListBox(true);
        panel->SetCheckDuplicate(cd_CaseInsensitive);
    }
    for (auto _ : state) {
        state.PauseTiming();
        panel->ClearRows();
        state.ResumeTiming();
        for (int i = 0; i < rows; ++i)
            panel->AddRow({"C" + std::to_string((i * 7919) % codes), "Name", i % 3 ? "" : "note"});
    }
    state.SetItemsProcessed(state.iterations() * rows);
    state.counters["ns_per_row"] =
        benchmark::Counter(static_cast<double>(state.iterations() * rows),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    panel->Free();
}

// One AddRow after another into an unsorted list.
void BM_AddRowOneByOne(benchmark::State& state) {
    AddRows(state, false);
}
// One AddRow after another into a sorted list that drops duplicates.
void BM_AddRowOneByOneSorted(benchmark::State& state) {
    AddRows(state, true);
}
// The same, with rows that go as duplicates.
void BM_AddRowOneByOneSortedDuplicates(benchmark::State& state) {
    AddRows(state, true, true);
}

} // namespace

BENCHMARK(BM_LookupIntakeSortedUnique)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookupIntakePlain)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddRowOneByOne)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddRowOneByOneSorted)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddRowOneByOneSortedDuplicates)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
