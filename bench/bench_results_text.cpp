// Speed of the results text: building the text of 100,000 files holding 1,000,000 matches in their numbered
// line contexts (MB/s of text), and the rebuild during a run after 1,000 more files arrived, which copies the
// blocks of the 100,000 files shown before and formats only the new ones (compare its time with the full
// build's; the counter new_files_share is the rebuild's time over the full build's, shared_text the part of the
// rebuilt text that stays in the storage of the text shown before, shared_runs the part of its colour runs that
// stays in the shown text's run segments).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "BenchResultsModel.h"
#include "mainwindow/TarvexData.h"
#include "model/TarvexResults.h"

namespace bench_results_text {

constexpr int kFiles = 100000;
constexpr int kMatchesPerFile = kBenchMatchesPerFile;
constexpr int kNewFiles = 1000;

struct TShared {
  TTarvexResults Results;
  TResultsOptions Options;
  TResultsTextSettings Settings;
  TShared() {
    Results.ActionType = atSearch;
    Options.Display = rdoMatchContextNumber;
    Options.Group = rgoFile;
    Options.Totals = rtoAfter;
    Settings.MemoryMegabytes = 16384;
    for (int i = 0; i < kFiles; ++i) Results.AddFile(MakeBenchResultsFile(i), 0);
  }
};

TShared& Shared() {
  static TShared shared;
  return shared;
}

double FullBuildSeconds = 0;

void BM_ResultsTextBuild(benchmark::State& State) {
  TShared& s = Shared();
  int64_t bytes = 0;
  for (auto _ : State) {
    const auto t0 = std::chrono::steady_clock::now();
    TTarvexData text(&s.Results, s.Options, false, s.Settings);
    text.BuildResults(nullptr);
    FullBuildSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    bytes += text.Size;
    if (text.TooLarge) State.SkipWithError("the text outgrew its limit");
  }
  State.SetBytesProcessed(bytes);
  State.counters["files"] = kFiles;
  State.counters["matches"] = static_cast<double>(kFiles) * kMatchesPerFile;
}
BENCHMARK(BM_ResultsTextBuild)->Unit(benchmark::kMillisecond)->Iterations(2);

// 1,000 files arrive after the text of 100,000 was shown; the rebuild reuses the shown text.
void BM_ResultsTextRebuildWithNewFiles(benchmark::State& State) {
  TShared& s = Shared();
  TTarvexData shown(&s.Results, s.Options, false, s.Settings);
  shown.BuildResults(nullptr);
  for (int i = 0; i < kNewFiles; ++i) s.Results.AddFile(MakeBenchResultsFile(kFiles + i), 0);
  double seconds = 0, shared = 0, sharedRuns = 0;
  int64_t rounds = 0;
  for (auto _ : State) {
    const auto t0 = std::chrono::steady_clock::now();
    TTarvexData text(&s.Results, s.Options, false, s.Settings);
    text.BuildResults(&shown);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ++rounds;
    shared = text.Size > 0 ? static_cast<double>(text.SharedBytes()) / static_cast<double>(text.Size) : 0;
    const TSyntaxDataStatic& runs = text.Runs();
    sharedRuns = runs.RunCount() > 0 ? double(runs.Segments().SharedCount()) / double(runs.RunCount()) : 0;
  }
  State.counters["shared_text"] = shared;
  State.counters["shared_runs"] = sharedRuns;
  State.counters["new_files"] = kNewFiles;
  if (FullBuildSeconds > 0 && rounds > 0) State.counters["new_files_share"] = seconds / rounds / FullBuildSeconds;
}
BENCHMARK(BM_ResultsTextRebuildWithNewFiles)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace bench_results_text
