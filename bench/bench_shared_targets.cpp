// Whole executed runs that collect every file's items into one target: 10,000 small files (every one holding
// three items) with four workers, in arrival order and sorted by path, and the target written at the end of the
// run. The counters give the end of the run (from the last file handed out to the end: joining the parts and
// writing the target) apart, and the peak of heap bytes in use during a run.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "BenchCoreRun.h"
#include "BenchHeapPeak.h"
#include "core/TarvexCore.h"
#include "core/TarvexThread.h"
#include "model/TarvexFileSelection.h"
#include "model/TarvexSearchPrefs.h"
#include "platform/dispatcher.h"
#include "platform/endpoint.h"
#include "platform/eventloop.h"
#include "platform/strings.h"

namespace {

using Clock = std::chrono::steady_clock;

// Args: file count, target order (0 none, 2 alpha inc).
void BM_CollectIntoOneTarget(benchmark::State& state) {
  const int count = int(state.range(0));
  TTarvexSearchPrefsDefaults prefs;
  prefs.GrepThreadsMin = 4;
  TSearchPrefsScope scope(prefs);
  // 10,000 small files below "src", 100 per subfolder, and a folder "out" for the target.
  static TBenchFileTree tree("tvbench-shared", 10000, "src", [](int i) {
    return "item x1 of file " + std::to_string(i) + "\nitem x2\nnothing\nitem x3\n";
  });
  static const bool made = std::filesystem::create_directories(tree.Root() / "out");
  (void)made;
  TTarvexAction action;
  action.Reset();
  action.ActionType = atCollect;
  action.SearchType = stRegex;
  action.SearchText = u"x[0-9]";
  action.SearchTexts = {action.SearchText};
  action.TextEnabled = {true};
  action.TargetType = ttSingle;
  action.TargetLocation = tree.PathOf(std::filesystem::path("out") / "all.txt");
  action.TargetOrder = TTargetOrder(state.range(1));
  action.CollectBetweenType = cbtDual;
  action.CollectTextBetween = u",";
  action.CollectTextBetweenFiles = u"\n";
  TTarvexFileSelection selection(true, false);
  BenchSelectFolder(selection, tree.PathOf("src"));

  plat::TEventLoop loop;
  plat::SetMainThreadDispatcher(&loop);
  double finishing = 0;
  int64_t peak = 0;
  for (auto _ : state) {
    std::atomic<int> items{0};
    std::atomic<int64_t> lastItem{0};
    int64_t before = 0;
    BenchRunOnLoop(
        loop, action, selection, emExecute,
        [&](TTarvexCore& core) {
          core.EditSetup().NoUndo = true;
          core.EditSetup().OnWorkerItem = [&](TTarvexThread&) {
            if (++items == count) lastItem = Clock::now().time_since_epoch().count();
          };
          benchheap::gPeak = benchheap::gHeap.load();
          before = benchheap::gHeap.load();
        },
        [&](TTarvexCore& core) {
          const auto end = Clock::now().time_since_epoch().count();
          finishing += double(end - lastItem.load()) / 1e6;
          peak = std::max(peak, benchheap::gPeak.load() - before);
          if (core.RunResults()->TargetFiles.Count() != 1) state.SkipWithError("the target was not written");
        });
  }
  plat::SetMainThreadDispatcher(nullptr);
  state.counters["end of run ms"] = benchmark::Counter(finishing, benchmark::Counter::kAvgIterations);
  state.counters["heap peak MB"] = double(peak) / 1048576.0;
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_CollectIntoOneTarget)
    ->ArgNames({"files", "order"})
    ->Args({10000, 0})
    ->Args({10000, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
