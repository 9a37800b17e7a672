// The cost per row of adding rows one by one to a selection panel's list shown by Qt, at 1,000
// and 20,000 rows: it should stay flat as the list grows. Qt draws offscreen, so no display is
// needed.
#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <string>

#include "controls/SelectPanel.h"
#include "platform/qt/QtWidgetSet.h"
#include "platform/vcl/Forms.h"

namespace {

void StartQt() {
    static const bool started = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // The offscreen platform cannot raise windows, and says so at every Show.
        static const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext& context, const QString& message) {
                if (!message.startsWith("This plugin does not support")) previous(type, context, message);
            });
        static char name[] = "bench_qt";
        static char* argv[] = {name, nullptr};
        static int argc = 1;
        InstallQtWidgetSet(argc, argv);
        return true;
    }();
    (void)started;
}

void Pump() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        Application->ProcessMessages();
    }
}

// sorted: the panel keeps its rows sorted and drops duplicates; chosen: the user has selected a
// row first, which keeps the selection and Qt's current row; pumpEvery: Qt paints after every so
// many rows (0: once, after the last).
void AddRowsShown(benchmark::State& state, bool sorted, bool chosen, int pumpEvery = 0) {
    StartQt();
    const int rows = static_cast<int>(state.range(0));
    TForm* form = NewComponent<TForm>(Application);
    form->SetBounds(0, 0, 640, 480);
    TSelectPanel* panel = NewComponent<TSelectPanel>(form);
    panel->SetParent(form);
    panel->SetBounds(8, 8, 600, 440);
    panel->SetStyle(sp_Discrete);
    if (sorted) {
        panel->SetSortListBox(true);
        panel->SetCheckDuplicate(cd_CaseInsensitive);
    }
    form->Show();
    Pump();
    for (auto _ : state) {
        state.PauseTiming();
        panel->ClearRows();
        if (chosen) {
            panel->AddRow({"A", "Chosen first", ""});
            panel->ListView()->SetItemIndex(0);
            panel->ListView()->SetItemFocused(panel->Items()->Item(0));
        }
        Pump();
        state.ResumeTiming();
        for (int i = 0; i < rows; ++i) {
            panel->AddRow({"C" + std::to_string((i * 7919) % rows), "Name of document type", i % 3 ? "" : "note"});
            if (pumpEvery > 0 && i % pumpEvery == 0) Pump();
        }
        Pump();
        if (panel->Items()->Count() != rows + chosen) state.SkipWithError("rows went missing");
    }
    state.SetItemsProcessed(state.iterations() * rows);
    state.counters["ns_per_row"] =
        benchmark::Counter(static_cast<double>(state.iterations() * rows),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    form->Free();
    Pump();
}

// One AddRow after another into a shown sorted list with a row chosen, painted once at the end.
void BM_QtAddRowOneByOneSorted(benchmark::State& state) {
    AddRowsShown(state, true, true);
}
// The same with no row chosen.
void BM_QtAddRowOneByOneSortedNoneChosen(benchmark::State& state) {
    AddRowsShown(state, true, false);
}
// The same with a row chosen, painted after every hundred rows, as when the rows come while the
// window runs.
void BM_QtAddRowOneByOneSortedPainted(benchmark::State& state) {
    AddRowsShown(state, true, true, 100);
}
// One AddRow after another into a shown unsorted list with a row chosen.
void BM_QtAddRowOneByOne(benchmark::State& state) {
    AddRowsShown(state, false, true);
}

} // namespace

BENCHMARK(BM_QtAddRowOneByOneSorted)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QtAddRowOneByOneSortedNoneChosen)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QtAddRowOneByOneSortedPainted)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QtAddRowOneByOne)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);
