// Whole runs of the run controller over many small files on disk: a literal search and a find-files action
// without terms, with one worker (single-thread mode) and with four. The counters give the listing phase (start
// to the first file a worker takes: with one drive no worker starts before its listing ends) and the search
// phase (from there to the end of the run) apart, per run. A third run takes its selection as a window hands
// it over (BM_RunStartOnCopy).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "BenchCoreRun.h"
#include "core/TarvexCore.h"
#include "core/TarvexThread.h"
#include "model/TarvexFileSelection.h"
#include "model/TarvexSearchPrefs.h"
#include "platform/dispatcher.h"
#include "platform/endpoint.h"
#include "platform/eventloop.h"
#include "platform/strings.h"

namespace bench_core_run {

using Clock = std::chrono::steady_clock;

// A folder of Count small files, 100 per subfolder, every tenth holding the term; made once per size.
TBenchFileTree& TreeOf(int Count) {
  static std::map<int, std::unique_ptr<TBenchFileTree>> trees;
  auto& t = trees[Count];
  if (!t)
    t = std::make_unique<TBenchFileTree>("tvbench-run", Count, "", [](int i) {
      return std::string("line one of a small file\nsome more text\n") +
             (i % 10 == 0 ? "a needle here\n" : "nothing\n");
    });
  return *t;
}

// Action becomes the literal search for "needle" (Search), or a find-files action without terms.
void MakeNeedleAction(TTarvexAction& Action, bool Search) {
  Action.Reset();
  Action.SearchType = stLiteral;
  if (Search) {
    Action.ActionType = atSearch;
    Action.SearchText = u"needle";
    Action.SearchTexts = {u"needle"};
    Action.TextEnabled = {true};
  } else {
    Action.ActionType = atFind;
  }
}

// What a run starts from: the preferences with Workers in place, the action, and the tree of Count files selected.
struct TRunSetup {
  TRunSetup(int Count, int32_t Workers, bool Search) {
    Prefs.GrepThreadsMin = Workers;
    MakeNeedleAction(Action, Search);
    BenchSelectFolder(Selection, TreeOf(Count).PathOf());
  }
  TTarvexSearchPrefsDefaults Prefs;
  TSearchPrefsScope Scope{Prefs};
  TTarvexAction Action;
  TTarvexFileSelection Selection{true, false};
};

// Args: file count, workers ("GrepThreadsMin"), 1 for the search (0: find without terms).
void BM_Run(benchmark::State& state) {
  const int count = int(state.range(0));
  TRunSetup setup(count, int32_t(state.range(1)), state.range(2) != 0);
  const TTarvexAction& action = setup.Action;
  TTarvexFileSelection& selection = setup.Selection;

  plat::TEventLoop loop;
  plat::SetMainThreadDispatcher(&loop);
  double listing = 0, searching = 0;
  for (auto _ : state) {
    std::atomic<bool> first{false};
    Clock::time_point start, firstItem;
    BenchRunOnLoop(
        loop, action, selection, emPreview,
        [&](TTarvexCore& core) {
          core.EditSetup().OnWorkerItem = [&](TTarvexThread&) {
            if (!first.exchange(true)) firstItem = Clock::now();
          };
          start = Clock::now();
        },
        [&](TTarvexCore& core) {
          const Clock::time_point end = Clock::now();
          listing += std::chrono::duration<double, std::milli>(firstItem - start).count();
          searching += std::chrono::duration<double, std::milli>(end - firstItem).count();
          if (core.Progress().FilesSearched != count) state.SkipWithError("not every file was searched");
        });
  }
  plat::SetMainThreadDispatcher(nullptr);
  state.counters["listing ms"] = benchmark::Counter(listing, benchmark::Counter::kAvgIterations);
  state.counters["search ms"] = benchmark::Counter(searching, benchmark::Counter::kAvgIterations);
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_Run)
    ->ArgNames({"files", "workers", "search"})
    ->Args({100000, 1, 1})
    ->Args({100000, 4, 1})
    ->Args({100000, 4, 0})
    ->Args({10000, 1, 1})
    ->Args({10000, 4, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A run handed its selection as a window hands it over: copied on a thread of its own (SetFileSelectionAsync)
// from a selection that keeps the listing of the whole tree, as the file selector does, so the copy of every
// item is the work before the first file. Args: file count, workers; first_item_ms: from the hand-over to the
// first file a worker takes, the largest of the iterations.
void BM_RunStartOnCopy(benchmark::State& state) {
  const int count = int(state.range(0));
  TRunSetup setup(count, int32_t(state.range(1)), true);
  TTarvexFileSelection& selection = setup.Selection;
  selection.KeepListings = true;
  selection.GetDrive(0)->Glob(true, false, {});

  plat::TEventLoop loop;
  plat::SetMainThreadDispatcher(&loop);
  double firstMs = 0;
  for (auto _ : state) {
    bool ended = false;
    plat::TEndpoint owner(loop, [&](plat::TMessageId Msg, intptr_t, intptr_t) -> intptr_t {
      ended = ended || Msg == plat::WM_RUNFINISHED;
      return 0;
    });
    std::atomic<bool> first{false};
    Clock::time_point start, firstItem;
    {
      TTarvexCore core;
      core.EditSetup().OwnerWindow = owner.Ref();
      core.EditSetup().OnWorkerItem = [&](TTarvexThread&) {
        if (!first.exchange(true)) firstItem = Clock::now();
      };
      core.SetAction(setup.Action);
      start = Clock::now();
      core.SetFileSelectionAsync(selection, nullptr);
      core.Compile();
      core.Start(emPreview);
      loop.RunUntil([&] { return ended; }, std::chrono::minutes(10));
      if (core.Progress().FilesSearched != count) state.SkipWithError("not every file was searched");
    }
    firstMs = std::max(firstMs, std::chrono::duration<double, std::milli>(firstItem - start).count());
  }
  plat::SetMainThreadDispatcher(nullptr);
  state.counters["first_item_ms"] = firstMs;
}
BENCHMARK(BM_RunStartOnCopy)
    ->ArgNames({"files", "workers"})
    ->Args({100000, 4})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace bench_core_run
