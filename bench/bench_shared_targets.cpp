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

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A folder of Count small files, 100 per subfolder, and a folder for the target beside it.
class TTree {
 public:
  explicit TTree(int Count) {
    std::string pattern = (fs::temp_directory_path() / "tvbench-shared.XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
    root_ = pattern;
    for (int i = 0; i < Count; ++i) {
      const fs::path folder = root_ / "src" / ("d" + std::to_string(i / 100));
      if (i % 100 == 0) fs::create_directories(folder);
      std::ofstream(folder / ("f" + std::to_string(i % 100) + ".txt"))
          << "item x1 of file " << i << "\nitem x2\nnothing\nitem x3\n";
    }
    fs::create_directories(root_ / "out");
  }
  ~TTree() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  std::u16string Source() const { return plat::FileNameToUnicode((root_ / "src").string()); }
  std::u16string Target() const { return plat::FileNameToUnicode((root_ / "out" / "all.txt").string()); }

 private:
  fs::path root_;
};

// Args: file count, target order (0 none, 2 alpha inc).
void BM_CollectIntoOneTarget(benchmark::State& state) {
  const int count = int(state.range(0));
  TTarvexSearchPrefsDefaults prefs;
  prefs.GrepThreadsMin = 4;
  TSearchPrefsScope scope(prefs);
  static TTree tree(10000);
  TTarvexAction action;
  action.Reset();
  action.ActionType = atCollect;
  action.SearchType = stRegex;
  action.SearchText = u"x[0-9]";
  action.SearchTexts = {action.SearchText};
  action.TextEnabled = {true};
  action.TargetType = ttSingle;
  action.TargetLocation = tree.Target();
  action.TargetOrder = TTargetOrder(state.range(1));
  action.CollectBetweenType = cbtDual;
  action.CollectTextBetween = u",";
  action.CollectTextBetweenFiles = u"\n";
  TTarvexFileSelection selection(true, false);
  auto* folder = dynamic_cast<TFSFolder*>(selection.FindPath(tree.Source(), true, false, true, true));
  folder->Marked = folder->Recurse = true;
  folder->UpdateIncluded(true, false, false);

  plat::TEventLoop loop;
  plat::SetMainThreadDispatcher(&loop);
  double finishing = 0;
  int64_t peak = 0;
  for (auto _ : state) {
    bool ended = false;
    plat::TEndpoint owner(loop, [&](plat::TMessageId Msg, intptr_t, intptr_t) -> intptr_t {
      ended = ended || Msg == plat::WM_RUNFINISHED;
      return 0;
    });
    TTarvexCore core;
    core.OwnerWindow = owner.Ref();
    core.NoUndo = true;
    std::atomic<int> items{0};
    std::atomic<int64_t> lastItem{0};
    core.OnWorkerItem = [&](TTarvexThread&) {
      if (++items == count) lastItem = Clock::now().time_since_epoch().count();
    };
    core.SetAction(action);
    core.SetFileSelection(selection);
    core.Compile();
    benchheap::gPeak = benchheap::gHeap.load();
    const int64_t before = benchheap::gHeap.load();
    core.Start(emExecute);
    loop.RunUntil([&] { return ended; }, std::chrono::minutes(10));
    const auto end = Clock::now().time_since_epoch().count();
    finishing += double(end - lastItem.load()) / 1e6;
    peak = std::max(peak, benchheap::gPeak.load() - before);
    if (core.Results->TargetFiles.Count() != 1) state.SkipWithError("the target was not written");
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
