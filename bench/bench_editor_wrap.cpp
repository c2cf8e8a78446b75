// Opening a 1 GB text in an editor view: the block buffer loads on demand and the background worker scans (and
// wraps) behind the first screen.
//
// BM_OpenToFirstScreen: from SetData to the first screen's display lines being there (wrap at the view's width).
// BM_ScanThroughput: from SetData to the whole text scanned and laid out, without wrap and with wrap at the width
// (counter MB/s). BM_JumpToEnd: from SetData to a caret placed at the end (the wait for the worker to get there).
// BM_JumpToEndFromFirstScreen: from the first screen to Ctrl+End done, with the scroll bar's line estimate taken at
// the first screen and its error against the real count.
// Counters give the lines and the tables' bytes per line. The 1 GB file (lines of words, about 70 bytes, every
// eighth longer than the view) is written once to $TMPDIR (or /tmp) and removed at exit.
//
// BM_LockWaitInHugeParagraphs: a 1 GB sparse file whose holes are two paragraphs of about 512 MB; while the worker
// scans (and wraps) them, the window thread takes the layout lock every 5 ms, as its progress calls and lookups do.
// Counters: the longest and the mean wait for the lock, the bytes the tables covered when the waits ended, and the
// speed of the rest of the scan (a lookup at the end waiting for it).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <string>
#include <thread>

#include "BenchEditorViews.h"
#include "BenchSparseFile.h"
#include "platform/strings.h"
#include "textbuffer/VQEditFile.h"

namespace bench_editor_wrap {

constexpr int64_t kFileBytes = int64_t{1} << 30;

// The 1 GB text, made on first use.
TBenchWordsFile& BigFile() {
  static TBenchWordsFile file("wrap", kFileBytes, 40, false, 1);
  return file;
}

// A view over the opened file, wrapping as asked; the editor gets the file when Open is called.
struct TOpened {
  struct TApp {
    TApp() { EnsureOffscreenApp(); }
  };
  explicit TOpened(int Wrap, const std::u16string& Name = BigFile().Name()) {
    File.OpenFile(Name, true, false, false);
    View.Ed().WordWrap = Wrap;
    View.Ed().LayoutChanged();
  }
  void Open() { View.Ed().SetData(&File); }
  ~TOpened() { View.Ed().SetData(nullptr); }
  TApp App;  // before the view
  TVQEditorFile File;
  TBenchTextView View{800, 600};
};

double Seconds(std::chrono::steady_clock::time_point Since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Since).count();
}

void BM_OpenToFirstScreen(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    TOpened o(-1);
    state.ResumeTiming();
    o.Open();
    TVQEditorText& e = o.View.Ed();
    e.LockLinesTo(e.VisibleLines[avMain] + 1, avMain);
    e.Unlock();
    state.PauseTiming();
    state.counters["scan_done_at_first_screen"] = e.TablesComplete() ? 1 : 0;
    state.counters["lines_then"] = e.LineCounts[avMain] - 1;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenToFirstScreen)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ScanThroughput(benchmark::State& state) {
  const int wrap = static_cast<int>(state.range(0));
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TOpened o(wrap);
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    o.Open();
    TVQEditorText& e = o.View.Ed();
    e.LockScannedTo(e.DataSize());
    e.Unlock();
    e.LockParasTo(INT_MAX);
    e.Unlock();
    seconds = Seconds(start);
    state.PauseTiming();
    state.counters["paragraphs"] = e.ParaTableCount - 1;
    state.counters["lines"] = e.LineCounts[avMain] - 1;
    // Bytes of the tables per display line: the paragraph table, and with wrap the view's own table (and its
    // indents), over the lines shown.
    const double tableBytes =
        static_cast<double>(e.ParaTable->capacity() * sizeof(TVQEditorLineBreak)) +
        (e.DisplayLines[avMain] != e.ParaTable
             ? static_cast<double>(e.DisplayLines[avMain]->capacity() * sizeof(TVQEditorLineBreak))
             : 0.0) +
        (e.LineIndents[avMain] ? static_cast<double>(e.LineIndents[avMain]->capacity() * sizeof(int)) : 0.0);
    state.counters["table_bytes_per_line"] = tableBytes / std::max(1, e.LineCounts[avMain] - 1);
    state.ResumeTiming();
  }
  state.counters["MB_per_s"] = static_cast<double>(kFileBytes) / (1 << 20) / seconds;
}
BENCHMARK(BM_ScanThroughput)->Arg(0)->Arg(-1)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_JumpToEnd(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    TOpened o(-1);
    o.Open();
    TVQEditorText& e = o.View.Ed();
    state.ResumeTiming();
    e.SetCaretOffset(e.DataSize());
    state.PauseTiming();
    state.counters["caret_line"] = e.ActiveCaret().Line;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_JumpToEnd)->Unit(benchmark::kMillisecond)->Iterations(1);

// What a user does: the first screen is there, then Ctrl+End. Counters: the display line the caret lands on, the
// lines the vertical bar estimated at the first screen and their error against the real count (percent).
void BM_JumpToEndFromFirstScreen(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    TOpened o(-1);
    o.Open();
    TVQEditorText& e = o.View.Ed();
    e.LockLinesTo(e.VisibleLines[avMain] + 1, avMain);
    e.Unlock();
    const int64_t estimated = e.LineEstimate(avMain).Total();
    state.ResumeTiming();
    e.CaretEnd(cmWholeText);
    state.PauseTiming();
    const int64_t lines = e.LineEstimate(avMain).Total();
    state.counters["caret_line"] = e.ActiveCaret().Line;
    state.counters["top_line"] = e.TopLines[avMain];
    state.counters["estimated_lines_at_first_screen"] = static_cast<double>(estimated);
    state.counters["estimate_error_pct"] =
        100.0 * static_cast<double>(estimated - lines) / static_cast<double>(std::max<int64_t>(1, lines));
    state.ResumeTiming();
  }
}
BENCHMARK(BM_JumpToEndFromFirstScreen)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_LockWaitInHugeParagraphs(benchmark::State& state) {
  static TBenchSparseFile sparse("bench_editor_wrap", kFileBytes,
                                 {0, kFileBytes / 2, kFileBytes - TBenchSparseFile::kBlockSize});
  const std::u16string name = plat::FileNameToUnicode(sparse.Name.string());
  constexpr int kTakes = 40;
  double longest = 0, total = 0, scanSeconds = 0;
  int64_t covered = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TOpened o(static_cast<int>(state.range(0)), name);
    o.Open();
    TVQEditorText& e = o.View.Ed();
    e.LockLinesTo(e.VisibleLines[avMain] + 1, avMain);
    e.Unlock();
    state.ResumeTiming();
    for (int i = 0; i < kTakes; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      const auto start = std::chrono::steady_clock::now();
      e.TakeLayoutBatches();
      const double ms = Seconds(start) * 1000;
      longest = std::max(longest, ms);
      total += ms;
    }
    state.PauseTiming();
    covered = e.ParaEntry(e.ParaTableCount - 1).Start;
    // The whole scan still runs at full speed: the passes cost nothing worth measuring beyond the reading.
    const auto start = std::chrono::steady_clock::now();
    e.LockScannedTo(e.DataSize());
    e.Unlock();
    scanSeconds += Seconds(start);
    state.ResumeTiming();
  }
  state.counters["rest_scan_MB_per_s"] =
      static_cast<double>(kFileBytes - covered) / (1 << 20) / (scanSeconds / static_cast<double>(state.iterations()));
  state.counters["longest_wait_ms"] = longest;
  state.counters["mean_wait_ms"] = total / (kTakes * static_cast<double>(state.iterations()));
  state.counters["covered_MB"] = static_cast<double>(covered) / (1 << 20);
}
BENCHMARK(BM_LockWaitInHugeParagraphs)->Arg(0)->Arg(-1)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace bench_editor_wrap
