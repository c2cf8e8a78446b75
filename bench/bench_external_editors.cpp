// One external editor on 25 files from the external editors menu, offscreen: ten editor processes at a time, each
// staying open for 300 ms (tail -f under timeout), so the batch waits for free slots twice. Counters:
//   max_stall_ms  the longest the window thread went without serving a 5 ms probe timer while the batch ran
//                 (goal 50 ms: the waits for a slot never block the window);
//   batch_ms      from the command until the last file was started;
//   started       files started (25).
// BM_IdleLoop gives the same probe's longest gap over the same time with nothing to do: on a loaded machine the
// window thread waits for a core now and then, and that is no stall of ours.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "BenchEditorViews.h"
#include "mainwindow/PopupExternalEditors.h"
#include "platform/strings.h"
#include "windowbase/TarvexPrefs.h"

namespace bench_external_editors {

constexpr int kFiles = 25;
using Clock = std::chrono::steady_clock;
double Ms(Clock::duration D) { return std::chrono::duration<double, std::milli>(D).count(); }

// Runs the window's loop until Done answers true while a 5 ms probe timer counts the longest gap between its
// ticks; returns that gap.
template <class F>
double LongestGap(F Done) {
  Clock::time_point last = Clock::now();
  double longest = 0;
  QTimer probe;
  probe.setInterval(5);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    const Clock::time_point now = Clock::now();
    longest = std::max(longest, Ms(now - last));
    last = now;
  });
  probe.start();
  last = Clock::now();
  while (!Done()) QApplication::processEvents(QEventLoop::AllEvents, 50);
  longest = std::max(longest, Ms(Clock::now() - last));
  return longest;
}

void BM_EditorBatch25(benchmark::State& State) {
  TOffscreenApp app;
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("tarvex-bench-editors." + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  std::vector<std::u16string> paths;
  for (int i = 0; i < kFiles; ++i) {
    const std::filesystem::path p = folder / ("file " + std::to_string(i) + ".txt");
    std::ofstream(p) << "text\n";
    paths.push_back(plat::FileNameToUnicode(p.string()));
  }
  TPopupExternalEditors::TEditors editors;
  editors.push_back(std::make_unique<TTarvexEditorPrefs>());
  editors.back()->Caption = u"Tail";
  editors.back()->CommandLine = u"timeout 0.3 tail -f %FILE%";
  TPopupExternalEditors menu;
  menu.Editors = [&editors] { return &editors; };
  double stallMs = 0, batchMs = 0;
  size_t started = 0;
  for (auto _ : State) {
    const Clock::time_point begin = Clock::now();
    menu.StartBatch(0, paths);
    stallMs = std::max(stallMs, LongestGap([&] { return !menu.BatchRunning(); }));
    batchMs = Ms(Clock::now() - begin);
    started = menu.BatchStarted();
  }
  State.counters["max_stall_ms"] = stallMs;
  State.counters["batch_ms"] = batchMs;
  State.counters["started"] = static_cast<double>(started);
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_EditorBatch25)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_IdleLoop(benchmark::State& State) {
  TOffscreenApp app;
  double stallMs = 0;
  for (auto _ : State) {
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(700);
    stallMs = std::max(stallMs, LongestGap([&] { return Clock::now() >= until; }));
  }
  State.counters["max_stall_ms"] = stallMs;
}
BENCHMARK(BM_IdleLoop)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace bench_external_editors
