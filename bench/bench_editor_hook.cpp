// The editor panel's before-write hook, the round trip a worker makes before it backs up or writes a file: from
// the worker to the window thread (a blocking call through the main-thread dispatcher), the panel's check of
// the paths against its open file, and back. Measured with the panel holding a file the run does not write (the
// common case, no question) and with the panel empty. The window thread meanwhile runs Qt's event loop, as it does
// during a run.
#include <benchmark/benchmark.h>

#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "BenchEditorViews.h"
#include "core/TarvexCore.h"
#include "mainwindow/FrameEditor.h"
#include "platform/qtdispatcher.h"
#include "platform/strings.h"

namespace bench_editor_hook {

// Calls made by the worker per measured iteration.
constexpr int kCallsPerBatch = 500;

class TBenchEditorHost : public TEditorHost {
 public:
  int AskCanClose(const std::u16string&) override { return eaCancel; }
  int AskRunWrites(const std::u16string&, const std::function<bool()>&) override { return eaCancel; }
  bool AskRetryMissingFile(const std::u16string&) override { return false; }
  std::u16string AskOpenFile(const std::u16string&) override { return {}; }
  std::u16string AskSaveFile(const std::u16string&) override { return {}; }
};

void HookRoundTrip(benchmark::State& State, bool WithFile) {
  EnsureOffscreenApp();
  plat::TQtMainThreadDispatcher dispatcher;
  plat::SetMainThreadDispatcher(&dispatcher);
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "tarvex_bench_editor_hook";
  std::filesystem::create_directories(folder);
  const std::filesystem::path open = folder / "open.txt";
  std::ofstream(open) << "text the editor holds\n";
  TBenchEditorHost host;
  TFrameEditor panel(host);
  if (WithFile) panel.OpenFile(plat::FileNameToUnicode(open.string()));
  TTarvexCore core;
  panel.PrepareRun(core);
  const std::u16string target = plat::FileNameToUnicode((folder / "written.txt").string());
  const std::u16string backup = target + u".bak";
  for (auto _ : State) {
    std::atomic<bool> done{false};
    const auto start = std::chrono::steady_clock::now();
    std::thread worker([&] {
      for (int i = 0; i < kCallsPerBatch; ++i) core.CallBeforeWrite(backup, target);
      done = true;
      plat::NotifyMainThreadWaiters();
    });
    // The window thread runs its loop until the worker is through.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
      if (done) loop.quit();
    });
    poll.start(0);
    loop.exec();
    worker.join();
    State.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  State.SetItemsProcessed(State.iterations() * kCallsPerBatch);
  panel.RunGone();
  plat::SetMainThreadDispatcher(nullptr);
  std::filesystem::remove_all(folder);
}

void BM_EditorHookRoundTripFileOpen(benchmark::State& State) { HookRoundTrip(State, true); }
void BM_EditorHookRoundTripEmpty(benchmark::State& State) { HookRoundTrip(State, false); }

BENCHMARK(BM_EditorHookRoundTripFileOpen)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorHookRoundTripEmpty)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace bench_editor_hook

BENCHMARK_MAIN();
