// The progress bar of a run, moved as a run moves it: 100,000 setter calls (the progress of every file, the time
// spent once a second, the speed and the current file's path) on a shown bar. Reported per pass: the repaints the
// rules asked for and the values sent to the launcher, both a small fraction of the calls because the bar repaints
// only when the picture visibly changes and the launcher hears only real changes of progress; the time is per
// setter call.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cmath>
#include <string>

#include "BenchEditorViews.h"
#include "windowbase/TarvexProgress.h"

namespace bench_progress {

constexpr int kFiles = 25000;  // four setter calls each: 100,000 calls a pass

struct TCountingLauncher : wb::ITaskbarProgress {
  int64_t Updates = 0;
  void StateNormal() override {}
  void StateNone() override {}
  void StatePaused() override {}
  void ProgressValue(uint64_t, uint64_t) override { ++Updates; }
};

void BM_ProgressSetters(benchmark::State& State) {
  TOffscreenApp app;
  TCountingLauncher launcher;
  wb::SetTaskbarProgress(&launcher);
  // Range 0: the run's total (files); the bar moves by one for each.
  const int total = static_cast<int>(State.range(0));
  std::vector<QString> paths;
  for (int i = 0; i < 64; ++i) paths.push_back(QString("/home/user/src/project%1/module/file%2.cpp").arg(i % 7).arg(i));
  int64_t repaints = 0, updates = 0, calls = 0;
  for (auto _ : State) {
    State.PauseTiming();
    auto bar = std::make_unique<wb::TTarvexProgress>();
    bar->resize(600, 24);
    bar->show();
    launcher.Updates = 0;
    State.ResumeTiming();
    bar->SetMaxValue(total);
    for (int f = 0; f < kFiles; ++f) {
      bar->SetProgress(static_cast<int>(int64_t{f} * total / kFiles));
      bar->SetSecondsDone(f / 250);                                     // a second every 250 files
      bar->SetSpeed(50 + static_cast<int>(30 * std::sin(f / 4000.0)));  // files per second drifting
      bar->SetCaption(paths[static_cast<size_t>(f) % paths.size()]);
    }
    calls += 4 * int64_t{kFiles} + 1;
    State.PauseTiming();
    repaints += bar->RepaintRequests();
    updates += launcher.Updates;
    bar.reset();
    QApplication::processEvents();
    State.ResumeTiming();
  }
  wb::SetTaskbarProgress(nullptr);
  State.counters["calls"] = benchmark::Counter(static_cast<double>(calls) / State.iterations());
  State.counters["repaints"] = benchmark::Counter(static_cast<double>(repaints) / State.iterations());
  State.counters["launcher"] = benchmark::Counter(static_cast<double>(updates) / State.iterations());
  State.counters["ns/call"] =
      benchmark::Counter(static_cast<double>(calls), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// 100 files (the percentage changes every 250 calls), 25,000 files (every file moves the launcher) and 1,000,000.
BENCHMARK(BM_ProgressSetters)->Arg(100)->Arg(kFiles)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace bench_progress
