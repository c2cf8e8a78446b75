// Smoothness of the results view over 1,000,000 matches (100,000 files of 10 numbered matches with their line
// contexts), offscreen: paging down page by page and stepping through the matches with next match, each step
// painted (time per step; the counter max_step_ms is the slowest single step, whose goal is 16 ms, and
// steps_over_goal counts the steps above it; max_step_cpu_ms and steps_cpu_over_goal are the same for the window
// thread's own processor time, which a busy machine does not inflate), and the swap of a finished text on the
// window thread (max_swap_ms: the longest turn of the event loop that swapped a text in, painting included;
// max_swap_cpu_ms: the window thread's processor time in the busiest turn; max_swap_faults: its most page faults in
// one turn, which a machine's load does not change), for a full rebuild and for one that
// keeps the shown text meanwhile; max_start_ms is the window thread's time in starting the build (a full rebuild
// lets the shown text go there). A step paints what a window repaints after it: the text area, and a scroll bar
// only when its position or range changed.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QThread>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <tuple>

#include "BenchEditorViews.h"
#include "BenchResultsModel.h"
#include "mainwindow/TarvexResultsView.h"
#include "model/TarvexResults.h"
#include "platform/qtdispatcher.h"

namespace bench_results_view {

constexpr int kFiles = 100000;
constexpr int kMatchesPerFile = kBenchMatchesPerFile;
constexpr double kStepGoalMs = 16.0;

using Clock = std::chrono::steady_clock;
double Ms(Clock::duration D) { return std::chrono::duration<double, std::milli>(D).count(); }

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

long ThreadMinorFaults() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return u.ru_minflt;
}

// The slowest step and the steps over the goal, by the clock and by the window thread's processor time. A step
// is the command (key or navigation: layout and caret) and then the paint; the slowest step by processor time
// keeps that split and its page faults. With TARVEX_BENCH_SLOW_STEPS set, every step over the goal is written to
// stderr with the same split, the paint parted into the text area and the scroll bars, by the clock and by
// processor time.
struct TSteps {
  const char* Kind = "";
  double MaxMs = 0, MaxCpuMs = 0;
  double SlowestCommandCpuMs = 0, SlowestPaintCpuMs = 0;
  long SlowestFaults = 0;
  int64_t Count = 0, Slow = 0, SlowCpu = 0;
  double LastCpu = 0;
  Clock::time_point Start, PaintStart, BarsStart;
  double StartCpu = 0, CommandCpu = 0, TextCpu = 0;
  long StartFaults = 0;
  bool Log = std::getenv("TARVEX_BENCH_SLOW_STEPS") != nullptr;
  explicit TSteps(const char* Kind) : Kind(Kind) {}
  void Begin() {
    Start = Clock::now();
    StartCpu = ThreadCpuMs();
    StartFaults = ThreadMinorFaults();
  }
  // Between the command and the paint.
  void Painting() {
    PaintStart = Clock::now();
    CommandCpu = ThreadCpuMs() - StartCpu;
  }
  // Between the text area's paint and the scroll bars'.
  void PaintingBars() {
    BarsStart = Clock::now();
    TextCpu = ThreadCpuMs() - StartCpu - CommandCpu;
  }
  void End() {
    const Clock::time_point end = Clock::now();
    const double took = Ms(end - Start), cpu = ThreadCpuMs() - StartCpu;
    LastCpu = cpu;
    const long faults = ThreadMinorFaults() - StartFaults;
    MaxMs = std::max(MaxMs, took);
    if (cpu > MaxCpuMs) {
      MaxCpuMs = cpu;
      SlowestCommandCpuMs = CommandCpu;
      SlowestPaintCpuMs = cpu - CommandCpu;
      SlowestFaults = faults;
    }
    Slow += took > kStepGoalMs ? 1 : 0;
    SlowCpu += cpu > kStepGoalMs ? 1 : 0;
    // The step's start on the monotonic clock finds it in a profile recorded with that clock (perf record -k 1).
    if (Log && (took > kStepGoalMs || cpu > kStepGoalMs))
      std::fprintf(stderr,
                   "%s step %lld at %.6f s: %.1f ms, cpu %.1f ms (command %.1f, paint %.1f), %ld page faults; "
                   "text %.1f ms, cpu %.1f; bars %.1f ms, cpu %.1f\n",
                   Kind, static_cast<long long>(Count), std::chrono::duration<double>(Start.time_since_epoch()).count(),
                   took, cpu, CommandCpu, cpu - CommandCpu, faults, Ms(BarsStart - PaintStart), TextCpu,
                   Ms(end - BarsStart), cpu - CommandCpu - TextCpu);
    ++Count;
  }
};

// The results, a shown view and its first text, made once for every benchmark of the program.
struct TShared {
  TOffscreenApp App;
  plat::TQtMainThreadDispatcher Dispatcher;
  TTarvexResults Results;
  TResultsOptions Options;
  TSyntaxParserTarvex Parser;
  std::unique_ptr<TTarvexResultsView> View;
  QImage Image{900, 600, QImage::Format_RGB32};
  double MaxSwapMs = 0, MaxSwapCpuMs = 0;
  long MaxSwapFaults = 0;
  double StartMs = 0;
  using TBarState = std::tuple<int, int, int, int, bool>;
  std::array<TBarState, 2> barsShown_{TBarState{-1, -1, -1, -1, false}, TBarState{-1, -1, -1, -1, false}};

  TShared() {
    plat::SetMainThreadDispatcher(&Dispatcher);
    Results.ActionType = atSearch;
    for (int i = 0; i < kFiles; ++i) Results.AddFile(MakeBenchResultsFile(i), 0);
    Options.Display = rdoMatchContextNumber;
    Options.Group = rgoFile;
    Options.Totals = rtoAfter;
    View = std::make_unique<TTarvexResultsView>();
    View->Settings.MemoryMegabytes = 16384;
    View->Parser = &Parser;
    View->resize(Image.size());
    View->show();
    Build(false);
  }
  // Starts a build and runs the event loop until its text is in; the longest turn of the loop is the swap's.
  void Build(bool KeepShowing) {
    const auto start = Clock::now();
    View->StartBuild(&Results, Options, false, KeepShowing, false);
    StartMs = Ms(Clock::now() - start);
    MaxSwapMs = MaxSwapCpuMs = 0;
    MaxSwapFaults = 0;
    while (View->Building()) {
      const auto t0 = Clock::now();
      const double cpu0 = ThreadCpuMs();
      const long faults0 = ThreadMinorFaults();
      QApplication::processEvents();
      MaxSwapFaults = std::max(MaxSwapFaults, ThreadMinorFaults() - faults0);
      MaxSwapMs = std::max(MaxSwapMs, Ms(Clock::now() - t0));
      MaxSwapCpuMs = std::max(MaxSwapCpuMs, ThreadCpuMs() - cpu0);
      if (View->Building()) QThread::msleep(1);
    }
    Paint();
  }
  // Paints what a window repaints after a step: the text area, and each scroll bar only when its position or
  // range changed (rendering the whole view would repaint both bars on every step). First the calls the step
  // posted run, as a window's event loop runs them: the scroll bars take the new position there. Left queued,
  // thousands of them would run in the next swap's first turn.
  void Paint(TSteps* Steps = nullptr) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    QPainter p(&Image);
    View->render(&p, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    if (Steps) Steps->PaintingBars();
    const std::array<QScrollBar*, 2> bars{View->VerticalScrollBar(), View->HorizontalScrollBar()};
    for (size_t i = 0; i < bars.size(); ++i) {
      QScrollBar* bar = bars[i];
      if (!bar) continue;
      const TBarState state{bar->value(), bar->minimum(), bar->maximum(), bar->pageStep(), bar->isVisible()};
      if (state == barsShown_[i]) continue;
      barsShown_[i] = state;
      if (bar->isVisible()) bar->render(&p, bar->pos());
    }
  }
  // With the slow-step log, a step of 3 times the goal or more is painted once more as it stands: a paint as slow
  // again lies in what is shown, a fast one in something the first paint did once (a cache filled or rebuilt).
  void RepaintIfSlow(const TSteps& Steps) {
    if (!Steps.Log || Steps.LastCpu < 3 * kStepGoalMs) return;
    const auto t0 = Clock::now();
    const double cpu0 = ThreadCpuMs();
    Paint();
    std::fprintf(stderr, "  the same view painted again: %.1f ms, cpu %.1f ms\n", Ms(Clock::now() - t0),
                 ThreadCpuMs() - cpu0);
  }
  void Key(int Key, Qt::KeyboardModifiers Mods = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, Key, Mods), release(QEvent::KeyRelease, Key, Mods);
    QApplication::sendEvent(View.get(), &press);
    QApplication::sendEvent(View.get(), &release);
  }
};

TShared& Shared() {
  static TShared shared;
  return shared;
}

void Report(benchmark::State& State, const TSteps& Steps) {
  State.counters["max_step_ms"] = Steps.MaxMs;
  State.counters["steps_over_goal"] = static_cast<double>(Steps.Slow);
  State.counters["max_step_cpu_ms"] = Steps.MaxCpuMs;
  State.counters["steps_cpu_over_goal"] = static_cast<double>(Steps.SlowCpu);
  State.counters["slowest_cpu_command_ms"] = Steps.SlowestCommandCpuMs;
  State.counters["slowest_cpu_paint_ms"] = Steps.SlowestPaintCpuMs;
  State.counters["slowest_cpu_faults"] = static_cast<double>(Steps.SlowestFaults);
  State.counters["steps"] = static_cast<double>(Steps.Count);
  State.counters["matches"] = static_cast<double>(kFiles) * kMatchesPerFile;
  State.counters["text_mb"] = static_cast<double>(Shared().View->Data().Size) / 1e6;
  if (Steps.MaxMs > kStepGoalMs) State.counters["over_goal"] = 1;
}

// Page down through the text, painting every page; at the end the view goes back to the top (not timed).
void BM_ResultsViewPageDown(benchmark::State& State) {
  TShared& s = Shared();
  TTarvexResultsEditor& ed = s.View->ResultsEditor();
  ed.SetCaretOffset(0);
  TSteps steps("PageDown");
  for (auto _ : State) {
    const int64_t before = ed.GetCaretOffset();
    steps.Begin();
    s.Key(Qt::Key_PageDown);
    steps.Painting();
    s.Paint(&steps);
    steps.End();
    s.RepaintIfSlow(steps);
    if (ed.GetCaretOffset() == before) {
      State.PauseTiming();
      ed.SetCaretOffset(0);
      State.ResumeTiming();
    }
  }
  Report(State, steps);
}
BENCHMARK(BM_ResultsViewPageDown)->Unit(benchmark::kMicrosecond)->Iterations(3000);

// Next match from the top, the match selected and shown, painting every step.
void BM_ResultsViewNextMatch(benchmark::State& State) {
  TShared& s = Shared();
  TTarvexResultsEditor& ed = s.View->ResultsEditor();
  ed.SetCaretOffset(0);
  TSteps steps("NextMatch");
  for (auto _ : State) {
    steps.Begin();
    const TResultsMatch* m = s.View->NextMatch(false);
    steps.Painting();
    s.Paint(&steps);
    steps.End();
    s.RepaintIfSlow(steps);
    if (!m) {
      State.PauseTiming();
      ed.SetCaretOffset(0);
      State.ResumeTiming();
    }
  }
  Report(State, steps);
}
BENCHMARK(BM_ResultsViewNextMatch)->Unit(benchmark::kMicrosecond)->Iterations(5000);

// Next match from the middle of the text after a jump there (the caret's lookups over a long text).
void BM_ResultsViewNextMatchFromMiddle(benchmark::State& State) {
  TShared& s = Shared();
  TTarvexResultsEditor& ed = s.View->ResultsEditor();
  TSteps steps("NextMatchFromMiddle");
  for (auto _ : State) {
    State.PauseTiming();
    ed.SetCaretOffset(s.View->Data().Size / 2 + (steps.Count * 4099) % 100000);
    State.ResumeTiming();
    steps.Begin();
    s.View->NextMatch(false);
    steps.Painting();
    s.Paint(&steps);
    steps.End();
    s.RepaintIfSlow(steps);
  }
  Report(State, steps);
}
BENCHMARK(BM_ResultsViewNextMatchFromMiddle)->Unit(benchmark::kMicrosecond)->Iterations(500);

// A rebuild of the whole text: the build runs on its thread, the swap on the window thread. Arg 0 shows
// "Updating..." meanwhile, 1 and 2 keep the shown text (and lend it its blocks); the caret is in the middle,
// except with 2, where it is at the end (and follows the end).
void BM_ResultsViewRebuildSwap(benchmark::State& State) {
  TShared& s = Shared();
  const bool keep = State.range(0) >= 1, atEnd = State.range(0) == 2;
  double maxSwap = 0, maxSwapCpu = 0, maxStart = 0, total = 0;
  long maxSwapFaults = 0;
  for (auto _ : State) {
    s.View->ResultsEditor().SetCaretOffset(atEnd ? s.View->Data().Size : s.View->Data().Size / 2);
    const auto t0 = Clock::now();
    s.Build(keep);
    total += Ms(Clock::now() - t0);
    maxSwap = std::max(maxSwap, s.MaxSwapMs);
    maxSwapCpu = std::max(maxSwapCpu, s.MaxSwapCpuMs);
    maxSwapFaults = std::max(maxSwapFaults, s.MaxSwapFaults);
    maxStart = std::max(maxStart, s.StartMs);
  }
  State.counters["max_swap_ms"] = maxSwap;
  State.counters["max_swap_cpu_ms"] = maxSwapCpu;
  State.counters["max_swap_faults"] = static_cast<double>(maxSwapFaults);
  State.counters["max_start_ms"] = maxStart;
  State.counters["build_and_swap_ms"] = total / static_cast<double>(State.iterations());
}
BENCHMARK(BM_ResultsViewRebuildSwap)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace bench_results_view
