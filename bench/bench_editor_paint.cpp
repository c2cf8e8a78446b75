// Painting the text editor: one full screen (1920 x 1080, the default font) painted into an offscreen image at the
// top, the middle and the end of a large text once it is scanned and laid out, without word wrap and with wrap at
// the window's width; and a page scrolled plus the repaint there. The time per iteration is the time per screen,
// to be set against a 16 ms frame (counter screens_per_frame: how many such screens fit one frame).
//
// The text is TARVEX_BENCH_PAINT_MB megabytes (64 unless set; 1024 for the full-size run): lines of words of
// about 70 bytes, one in eight at random a line of several thousand bytes (wider than the screen, so that painting
// stops measuring past the right edge), written once to $TMPDIR (or /tmp) and removed at exit.
#include <benchmark/benchmark.h>

#include <QImage>
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "BenchEditorViews.h"
#include "editor/UndoBase.h"
#include "textbuffer/VQEditFile.h"

namespace bench_editor_paint {

constexpr int kScreenWidth = 1920, kScreenHeight = 1080;
constexpr double kFrameMs = 16.0;

int64_t TextBytes() {
  const char* v = std::getenv("TARVEX_BENCH_PAINT_MB");
  return (v ? std::max<int64_t>(1, std::atoll(v)) : 64) << 20;
}

// The text, made on first use: one line in eight of 600 words, wider than the screen.
TBenchWordsFile& BigText() {
  static TBenchWordsFile text("paint", TextBytes(), 600, true, 7);
  return text;
}

// A screen-sized view over the text, scanned and laid out to the end.
struct TScreen {
  struct TApp {
    TApp() { EnsureOffscreenApp(); }
  };
  explicit TScreen(int Wrap) : Image(kScreenWidth, kScreenHeight, QImage::Format_RGB32) {
    File.OpenFile(BigText().Name(), true, false, false);
    TVQEditorText& e = View.Ed();
    e.UndoManager = &Undo;
    e.WordWrap = Wrap;
    e.LayoutChanged();
    e.SetData(&File);
    e.LockScannedTo(e.DataSize());
    e.Unlock();
    e.LockParasTo(INT_MAX);
    e.Unlock();
    e.LockLinesTo(INT_MAX, avMain);
    e.Unlock();
  }
  ~TScreen() {
    View.Ed().SetData(nullptr);
    View.Ed().UndoManager = nullptr;
  }
  // The top line of a position: 0 the top, 1 the middle, 2 the last full page.
  int TopOf(int Position) {
    TVQEditorText& e = View.Ed();
    const int last = std::max(0, e.LineCounts[avMain] - 1 - e.VisibleLines[avMain]);
    return Position == 0 ? 0 : Position == 1 ? last / 2 : last;
  }
  void Paint() { View.render(&Image); }

  TApp App;  // before the view
  TUndoBase Undo;
  TVQEditorFile File;
  TBenchTextView View{kScreenWidth, kScreenHeight};
  QImage Image;
};

// One screen per wrap mode, made when first needed and kept for the other benchmarks. The screens are never
// destroyed: their windows must not outlive the editor library's font-metric cache, which the exit-time
// destruction of statics may remove first.
TScreen& ScreenFor(int Wrap) {
  static auto* screens = new std::map<int, std::unique_ptr<TScreen>>;
  std::unique_ptr<TScreen>& s = (*screens)[Wrap];
  if (!s) s = std::make_unique<TScreen>(Wrap);
  return *s;
}

// False when the painted screen is all one colour (nothing was painted).
bool PaintedSomething(const QImage& Image) {
  const QRgb first = Image.pixel(Image.width() / 2, Image.height() / 2);
  for (int y = 0; y < Image.height(); y += 7)
    for (int x = 0; x < Image.width(); x += 5)
      if (Image.pixel(x, y) != first) return true;
  return false;
}

void Report(benchmark::State& State, TScreen& S, double Seconds) {
  const double ms = Seconds * 1000.0 / static_cast<double>(State.iterations());
  State.counters["ms_per_screen"] = ms;
  State.counters["screens_per_frame"] = kFrameMs / ms;
  State.counters["text_MB"] = static_cast<double>(S.View.Ed().DataSize()) / (1 << 20);
  State.counters["lines"] = S.View.Ed().LineCounts[avMain] - 1;
}

// Args: wrap (0 none, -1 at the window's width), position (0 top, 1 middle, 2 end).
void BM_PaintScreen(benchmark::State& State) {
  TScreen& s = ScreenFor(static_cast<int>(State.range(0)));
  TVQEditorText& e = s.View.Ed();
  e.SetTopLine(avMain, s.TopOf(static_cast<int>(State.range(1))));
  s.Image.fill(Qt::black);
  s.Paint();
  if (!PaintedSomething(s.Image)) {
    State.SkipWithError("nothing was painted");
    return;
  }
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : State) s.Paint();
  Report(State, s, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}
BENCHMARK(BM_PaintScreen)->ArgsProduct({{0, -1}, {0, 1, 2}})->ArgNames({"wrap", "at"})->Unit(benchmark::kMillisecond);

// A page down (or, where the last page is reached, back up) and the repaint of the screen.
void BM_PageDownAndPaint(benchmark::State& State) {
  TScreen& s = ScreenFor(static_cast<int>(State.range(0)));
  TVQEditorText& e = s.View.Ed();
  const int top = s.TopOf(static_cast<int>(State.range(1)));
  e.SetTopLine(avMain, std::max(0, top - 2 * e.VisibleLines[avMain]));
  const auto start = std::chrono::steady_clock::now();
  int pages = 0;
  for (auto _ : State) {
    const bool more = e.ScrollBy(sdDown, avMain, 1, false, true);
    s.Paint();
    if (!more) e.SetTopLine(avMain, std::max(0, top - 2 * e.VisibleLines[avMain]));
    ++pages;
  }
  Report(State, s, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  State.counters["pages"] = pages;
}
BENCHMARK(BM_PageDownAndPaint)
    ->ArgsProduct({{0, -1}, {0, 1, 2}})
    ->ArgNames({"wrap", "at"})
    ->Unit(benchmark::kMillisecond);

}  // namespace bench_editor_paint
