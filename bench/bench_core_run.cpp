// Whole runs of the run controller over many small files on disk: a literal search and a find-files action
// without terms, with one worker (single-thread mode) and with four. The counters give the listing phase (start
// to the first file a worker takes: with one drive no worker starts before its listing ends) and the search
// phase (from there to the end of the run) apart, per run.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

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

// A folder of Count small files, 100 per subfolder, every tenth holding the term; made once per size.
class TFileTree {
 public:
  explicit TFileTree(int Count) {
    std::string pattern = (fs::temp_directory_path() / "tvbench-run.XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
    root_ = pattern;
    for (int i = 0; i < Count; ++i) {
      const fs::path folder = root_ / ("d" + std::to_string(i / 100));
      if (i % 100 == 0) fs::create_directories(folder);
      std::ofstream(folder / ("f" + std::to_string(i % 100) + ".txt"))
          << "line one of a small file\nsome more text\n"
          << (i % 10 == 0 ? "a needle here\n" : "nothing\n");
    }
  }
  ~TFileTree() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  std::u16string Path() const { return plat::FileNameToUnicode(root_.string()); }

 private:
  fs::path root_;
};

TFileTree& TreeOf(int Count) {
  static std::map<int, std::unique_ptr<TFileTree>> trees;
  auto& t = trees[Count];
  if (!t) t = std::make_unique<TFileTree>(Count);
  return *t;
}

// Args: file count, workers ("GrepThreadsMin"), 1 for the search (0: find without terms).
void BM_Run(benchmark::State& state) {
  const int count = int(state.range(0));
  TTarvexSearchPrefsDefaults prefs;
  prefs.GrepThreadsMin = int32_t(state.range(1));
  TSearchPrefsScope scope(prefs);
  TFileTree& tree = TreeOf(count);
  TTarvexAction action;
  action.Reset();
  action.SearchType = stLiteral;
  if (state.range(2)) {
    action.ActionType = atSearch;
    action.SearchText = u"needle";
    action.SearchTexts = {u"needle"};
    action.TextEnabled = {true};
  } else {
    action.ActionType = atFind;
  }
  TTarvexFileSelection selection(true, false);
  auto* folder = dynamic_cast<TFSFolder*>(selection.FindPath(tree.Path(), true, false, true, true));
  folder->Marked = folder->Recurse = true;
  folder->UpdateIncluded(true, false, false);

  plat::TEventLoop loop;
  plat::SetMainThreadDispatcher(&loop);
  double listing = 0, searching = 0;
  for (auto _ : state) {
    bool ended = false;
    plat::TEndpoint owner(loop, [&](plat::TMessageId Msg, intptr_t, intptr_t) -> intptr_t {
      ended = ended || Msg == plat::WM_RUNFINISHED;
      return 0;
    });
    TTarvexCore core;
    core.OwnerWindow = owner.Ref();
    std::atomic<bool> first{false};
    Clock::time_point firstItem;
    core.OnWorkerItem = [&](TTarvexThread&) {
      if (!first.exchange(true)) firstItem = Clock::now();
    };
    core.SetAction(action);
    core.SetFileSelection(selection);
    core.Compile();
    const Clock::time_point start = Clock::now();
    core.Start(emPreview);
    loop.RunUntil([&] { return ended; }, std::chrono::minutes(10));
    const Clock::time_point end = Clock::now();
    listing += std::chrono::duration<double, std::milli>(firstItem - start).count();
    searching += std::chrono::duration<double, std::milli>(end - firstItem).count();
    if (core.FilesSearched != count) state.SkipWithError("not every file was searched");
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

}  // namespace
