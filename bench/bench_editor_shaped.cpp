// The shaped layouts of the text editor: one full screen (1920 x 1080, DejaVu Sans 10 pt) of lines that mix Arabic
// and Latin words, shaped and painted into an offscreen image. Three cases per layout (2 left to right, 3 right to
// left):
//   first     a cold cache: the view's cache of shaped lines is dropped before every paint, so each iteration
//             itemizes, shapes (with the fallback-font search) and paints every visible line;
//   scrolled  a page further each time: the lines are new to the cache, the fonts that serve each script are known;
//   cached    the same screen again: every line comes from the cache and is only placed and painted.
// The time per iteration is the time per screen, set against a 16 ms frame (counter screens_per_frame).
#include <benchmark/benchmark.h>

#include <QImage>
#include <chrono>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "BenchEditorViews.h"
#include "editor/UndoBase.h"
#include "textbuffer/VQEditDataBuffered.h"

namespace bench_editor_shaped {

constexpr int kScreenWidth = 1920, kScreenHeight = 1080;
constexpr double kFrameMs = 16.0;
constexpr int kLines = 20000;

// Lines of 8 to 20 words, each Arabic or Latin at random (one in five a number), about 120 bytes.
std::string MixedText() {
  static const char* arabic[] = {"\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7",
                                 "\xD8\xA8\xD8\xA7\xD9\x84\xD8\xB9\xD8\xA7\xD9\x84\xD9\x85",
                                 "\xD9\x83\xD8\xAA\xD8\xA7\xD8\xA8", "\xD8\xA7\xD9\x84\xD9\x86\xD8\xB5"};
  std::mt19937 rng(58);
  std::string text;
  for (int line = 0; line < kLines; ++line) {
    const int words = 8 + static_cast<int>(rng() % 13);
    for (int w = 0; w < words; ++w) {
      if (w > 0) text += ' ';
      const unsigned kind = rng() % 5;
      if (kind == 0)
        text += std::to_string(rng() % 10000);
      else if (kind <= 2)
        text += arabic[rng() % 4];
      else
        text.append(2 + rng() % 8, static_cast<char>('a' + rng() % 26));
    }
    text += "\r\n";
  }
  return text;
}

struct TScreen {
  struct TApp {
    TApp() { EnsureOffscreenApp(); }
  };
  explicit TScreen(uint8_t Layout)
      : Buffer(TVQEditorDataBuffered::CreateFromEncoded(MixedText(), dfUtf8)),
        Image(kScreenWidth, kScreenHeight, QImage::Format_RGB32) {
    View.setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    TVQEditorText& e = View.Ed();
    e.UndoManager = &Undo;
    e.LayoutChanged();
    e.SetData(Buffer.get());
    e.SetTextLayout(Layout, false, std::make_unique<QStringList>(QStringList{QStringLiteral("DejaVu Sans")}));
  }
  ~TScreen() {
    View.Ed().SetData(nullptr);
    View.Ed().UndoManager = nullptr;
  }
  void Paint() { View.render(&Image); }

  TApp App;  // before the view
  TUndoBase Undo;
  std::unique_ptr<TVQEditorData> Buffer;
  TBenchTextView View{kScreenWidth, kScreenHeight};
  QImage Image;
};

// One screen per layout, kept (see bench_editor_paint.cpp on why they are never destroyed).
TScreen& ScreenFor(uint8_t Layout) {
  static auto* screens = new std::map<uint8_t, std::unique_ptr<TScreen>>;
  std::unique_ptr<TScreen>& s = (*screens)[Layout];
  if (!s) s = std::make_unique<TScreen>(Layout);
  return *s;
}

void Report(benchmark::State& State, TScreen& S, double Seconds) {
  const double ms = Seconds * 1000.0 / static_cast<double>(State.iterations());
  State.counters["ms_per_screen"] = ms;
  State.counters["screens_per_frame"] = kFrameMs / ms;
  State.counters["lines_per_screen"] = S.View.Ed().VisibleLines[avMain];
}

// Args: layout (2, 3), case (0 first, 1 scrolled, 2 cached).
void BM_ShapedScreen(benchmark::State& State) {
  TScreen& s = ScreenFor(static_cast<uint8_t>(State.range(0)));
  TVQEditorText& e = s.View.Ed();
  const int mode = static_cast<int>(State.range(1));
  const int page = e.VisibleLines[avMain];
  int top = 0;
  e.SetTopLine(avMain, 0);
  s.Paint();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : State) {
    if (mode == 0) {
      e.LineCaches[avMain].reset();
    } else if (mode == 1) {
      top = top + page < kLines - page ? top + page : 0;
      e.SetTopLine(avMain, top);
    }
    s.Paint();
  }
  Report(State, s, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}
BENCHMARK(BM_ShapedScreen)
    ->ArgsProduct({{2, 3}, {0, 1, 2}})
    ->ArgNames({"layout", "case"})
    ->Unit(benchmark::kMillisecond);

}  // namespace bench_editor_shaped
