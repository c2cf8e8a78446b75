// A search run from the main window over a generated tree of 100,000 small files (1 in 10 holds the term), with
// the real file selector, action and results panels, offscreen. Counters, each the largest of the iterations (the
// first run lists the tree for the file selector, the later ones replace the results of the one before):
//   first_match_ms  from the start command until the first match is visible in the results view (goal 150 ms);
//   max_stall_ms    the longest the window thread went without serving a 5 ms probe timer during the run
//                   (goal 50 ms), the scheduler of a busy machine included;
//   max_busy_ms     the most processor time the window thread used between two ticks of the probe: its own
//                   work, without the time a busy machine gave to other threads;
//   start_ms, start_busy_ms  how long the start command itself kept the window thread (wall and processor time);
//   run_stall_ms, run_busy_ms  the longest gap and work between two ticks once the start command has returned:
//                   the search, the results shown meanwhile and the end of the run;
//   abort_stop_ms   from the abort command, given once a quarter of the files are searched, until every worker of
//                   the run has stopped (goal 250 ms).
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "BenchCoreRun.h"
#include "BenchEditorViews.h"
#include "convert/TarvexConvertPrefs.h"
#include "mainwindow/ActionPanel.h"
#include "mainwindow/FileSelectorPanel.h"
#include "mainwindow/FormTarvex.h"
#include "mainwindow/FormTarvexRun.h"
#include "mainwindow/ResultsPanel.h"
#include "model/TarvexAction.h"
#include "model/TarvexSearchPrefs.h"
#include "panels/FrameAction.h"
#include "platform/qtdispatcher.h"
#include "platform/qteventhost.h"
#include "windowbase/TarvexProgress.h"

namespace bench_window_run {

constexpr int kFiles = 100000;
using Clock = std::chrono::steady_clock;
double Ms(Clock::duration D) { return std::chrono::duration<double, std::milli>(D).count(); }

struct TWindowRun {
  TOffscreenApp App;
  plat::TQtMainThreadDispatcher Dispatcher;
  TTarvexConvertPrefs Prefs;
  std::unique_ptr<TSearchPrefsScope> Scope;
  plat::TEventLoop Loop;
  std::unique_ptr<plat::TQtEventLoopHost> Host;
  TBenchFileTree Tree{"tarvex-bench-window", kFiles, "t",
                      [](int I) { return I % 10 == 0 ? std::string("a needle in line one\n") : std::string("hay\n"); }};
  TFileSelectorPanel Selector;
  TActionPanel Action;
  TResultsPanel Results;
  std::unique_ptr<TFormTarvex> Window;

  TWindowRun() {
    Prefs.LoadDefaults();
    Scope = std::make_unique<TSearchPrefsScope>(Prefs);
    plat::SetMainThreadDispatcher(&Dispatcher);
    Host = std::make_unique<plat::TQtEventLoopHost>(Loop);
    Action.SetFileSelector(&Selector);
    Results.SetFileSelector(&Selector);
    TFormTarvexSetup setup;
    setup.Panels[size_t(wb::TPanelId::FileSelector)] = &Selector;
    setup.Panels[size_t(wb::TPanelId::Action)] = &Action;
    setup.Panels[size_t(wb::TPanelId::Results)] = &Results;
    setup.Loop = &Loop;
    Window = std::make_unique<TFormTarvex>(setup);
    Selector.SetWindow(Window.get());
    Action.SetWindow(Window.get());
    Results.SetWindow(Window.get());
    Window->resize(1400, 900);
    Window->show();
    TTarvexAction a;
    a.Reset();
    a.ActionType = atSearch;
    a.SearchType = stLiteral;
    a.SearchText = u"needle";
    a.SearchTexts = {u"needle"};
    a.TextEnabled = {true};
    Action.Action()->LoadAction(a, false);
    Selector.Selector()->SelectPath(Tree.PathOf("t"), true);
    // The window is laid out and painted once before any run, as it is when a user starts one.
    const auto painted = Clock::now() + std::chrono::milliseconds(300);
    Until([&] { return Clock::now() > painted; });
  }
  ~TWindowRun() {
    Window.reset();
    Host.reset();
    plat::SetMainThreadDispatcher(nullptr);
  }
  template <class F>
  void Until(F Done) {
    const auto deadline = Clock::now() + std::chrono::minutes(5);
    // Qt's loop must get to sleep now and then: the plain loop hosted in it looks for its work just before.
    while (!Done() && Clock::now() < deadline) {
      QEventLoop loop;
      QTimer::singleShot(1, &loop, &QEventLoop::quit);
      loop.exec();
    }
  }
  TFrameResults& Frame() { return *Results.Results(); }
  bool Shown() {
    return !Window->Runs().IsRunning() && Frame().ProgressResults->isHidden() && !Frame().ResultsView->Building();
  }
};

TWindowRun& Shared() {
  static TWindowRun run;
  return run;
}

// How long the calling thread has waited for a processor while it could run (Linux's schedstat), for the trace.
// The monotonic clock in seconds, as a scheduler trace (perf sched) stamps its events, to find a gap there.
double MonoSeconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double RunDelayMs() {
  unsigned long long cpu = 0, delay = 0;
  if (FILE* f = std::fopen("/proc/thread-self/schedstat", "r")) {
    if (std::fscanf(f, "%llu %llu", &cpu, &delay) != 2) delay = 0;
    std::fclose(f);
  }
  return static_cast<double>(delay) / 1e6;
}

// The processor time the calling thread has used.
Clock::duration ThreadCpu() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

void BM_WindowRunFirstMatchAndStalls(benchmark::State& State) {
  TWindowRun& run = Shared();
  // The largest of the iterations: the first run lists the tree in the file selector for the first time, the later
  // ones start with the previous run's results and selection in place.
  double firstMs = 0, stallMs = 0, busyMs = 0, startMs = 0, startBusyMs = 0, runStallMs = 0, runBusyMs = 0;
  const bool trace = std::getenv("BENCH_WINDOW_TRACE") != nullptr;
  for (auto _ : State) {
    Clock::time_point start = Clock::now(), last = start;
    Clock::duration longest{}, longestBusy{}, lastCpu = ThreadCpu();
    double lastDelay = trace ? RunDelayMs() : 0;
    const char* phase = "start";
    QTimer probe;
    probe.setInterval(5);
    QObject::connect(&probe, &QTimer::timeout, [&] {
      const Clock::time_point now = Clock::now();
      const Clock::duration cpu = ThreadCpu();
      if (trace) {
        const double delay = RunDelayMs();
        if (now - last > std::chrono::milliseconds(15))
          std::fprintf(stderr,
                       "gap %.1f ms (%.1f ms of work, %.1f ms waiting for a processor) ending at %.1f ms (%.6f), %s\n",
                       Ms(now - last), Ms(cpu - lastCpu), delay - lastDelay, Ms(now - start), MonoSeconds(), phase);
        lastDelay = delay;
      }
      longest = std::max(longest, now - last);
      longestBusy = std::max(longestBusy, cpu - lastCpu);
      last = now;
      lastCpu = cpu;
    });
    probe.start();
    const Clock::duration startCpu = ThreadCpu();
    const double startDelay = trace ? RunDelayMs() : 0, startMono = MonoSeconds();
    run.Window->StartRun(false, wb::TRunMode::Preview);
    // The start command's own time is a figure of its own; the gaps after it are the run's.
    const Clock::time_point started = Clock::now();
    if (trace)
      std::fprintf(stderr, "start %.1f ms (%.1f ms of work, %.1f ms waiting for a processor) from %.6f\n",
                   Ms(started - start), Ms(ThreadCpu() - startCpu), RunDelayMs() - startDelay, startMono);
    startMs = std::max(startMs, Ms(started - start));
    startBusyMs = std::max(startBusyMs, Ms(ThreadCpu() - startCpu));
    longest = longestBusy = Clock::duration{};
    last = started;
    lastCpu = ThreadCpu();
    phase = "before the first match";
    run.Until([&] { return run.Frame().ResultsView->Data().Size > 0 || run.Shown(); });
    const double first = Ms(Clock::now() - start);
    if (trace) std::fprintf(stderr, "first match at %.1f ms\n", first);
    phase = "searching";
    run.Until([&] {
      if (run.Window->Runs().IsRunning()) return false;
      phase = "end of the run";
      return run.Shown();
    });
    if (trace) std::fprintf(stderr, "shown at %.1f ms\n", Ms(Clock::now() - start));
    probe.stop();
    firstMs = std::max(firstMs, first);
    stallMs = std::max({stallMs, Ms(longest), startMs});
    busyMs = std::max({busyMs, Ms(longestBusy), startBusyMs});
    runStallMs = std::max(runStallMs, Ms(longest));
    runBusyMs = std::max(runBusyMs, Ms(longestBusy));
  }
  State.counters["first_match_ms"] = firstMs;
  State.counters["max_stall_ms"] = stallMs;
  State.counters["max_busy_ms"] = busyMs;
  State.counters["start_ms"] = startMs;
  State.counters["start_busy_ms"] = startBusyMs;
  State.counters["run_stall_ms"] = runStallMs;
  State.counters["run_busy_ms"] = runBusyMs;
}
BENCHMARK(BM_WindowRunFirstMatchAndStalls)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WindowRunAbortToStop(benchmark::State& State) {
  TWindowRun& run = Shared();
  double stopMs = 0;
  for (auto _ : State) {
    run.Window->StartRun(false, wb::TRunMode::Preview);
    TTarvexCore* core = run.Window->Runs().Core();
    run.Until([&] { return !core->IsRunning() || core->Progress().FilesSearched >= kFiles / 4; });
    const Clock::time_point abort = Clock::now();
    run.Window->AbortRun();
    // Every worker has stopped once the run is over (the last thread to end finishes it).
    run.Until([&] { return !core->IsRunning(); });
    stopMs = Ms(Clock::now() - abort);
    run.Until([&] { return run.Shown(); });
  }
  State.counters["abort_stop_ms"] = stopMs;
}
BENCHMARK(BM_WindowRunAbortToStop)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace bench_window_run

BENCHMARK_MAIN();
