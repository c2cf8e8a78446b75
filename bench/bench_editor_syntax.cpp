// Colouring and painting one screen of the syntax-coloured editor: a 10 MB C-like source file and a custom scheme
// of 30 elements, a real window of 1920 x 1080 (offscreen, the default font) painted into an image at the start
// and at the end of the file. Each round forgets the colouring first, so a round is what the first paint of that
// screen costs: the parse of what is visible plus the painting of it, against a 16 ms frame (counter
// screens_per_frame). For comparison the same screens without a parser.
//
// Scheme kinds (the argument): 0 a scheme that colours each view on its own (no toggle sub-scheme: the visible
// lines are coloured directly wherever they are); 1 a scheme with a toggle comment, whose data is shared and
// which colours a text this large in the background from its start: at the end of the file the round lasts until
// the screen shows its colours (the first paint waits at most the parser's quick wait and paints plain text).
#include <benchmark/benchmark.h>

#include <QImage>
#include <chrono>
#include <climits>
#include <map>
#include <memory>

#include "BenchEditorViews.h"
#include "BenchSchemes.h"
#include "editor/UndoBase.h"
#include "editorfeatures/CustomScheme.h"
#include "editorviews/VQEditorSyntax.h"
#include "textbuffer/VQEditDataBuffered.h"

namespace bench_editor_syntax {

constexpr int kScreenWidth = 1920, kScreenHeight = 1080;
constexpr double kFrameMs = 16.0;

class TSyntaxBenchView : public TVQEditorView {
 public:
  TSyntaxBenchView(int Width, int Height) {
    resize(Width, Height);
    UpdateTextRect();
    (void)winId();
    InitEditor();
  }
  ~TSyntaxBenchView() override { DestroyEditor(); }
  TVQEditorSyntax& Ed() { return *static_cast<TVQEditorSyntax*>(Editor); }

 protected:
  TVQViewableEditor* CreateEditor() override { return new TVQEditorSyntax(this); }
  void DestroyEditor() override {
    delete Editor;
    Editor = nullptr;
  }
};

struct TScreen {
  struct TApp {
    TApp() { EnsureOffscreenApp(); }
  };
  explicit TScreen(bool Toggle) : Image(kScreenWidth, kScreenHeight, QImage::Format_RGB32) {
    Parser.LoadFromText(plat::Utf8ToUtf16(benchscheme::Scheme(Toggle)), u"bench.vqcscs");
    TVQEditorSyntax& e = View.Ed();
    e.UndoManager = &Undo;
    e.SetData(Text.get());
    e.LayoutChanged();
    e.LockScannedTo(e.DataSize());
    e.Unlock();
    e.LockLinesTo(INT_MAX, avMain);
    e.Unlock();
  }
  ~TScreen() {
    View.Ed().SetSyntaxParser(nullptr);
    View.Ed().SetData(nullptr);
    View.Ed().UndoManager = nullptr;
  }
  void Top(bool AtEnd) {
    TVQEditorSyntax& e = View.Ed();
    e.ScrollToLine(avMain, AtEnd ? std::max(0, e.LineCounts[avMain] - 1 - e.VisibleLines[avMain]) : 0);
  }
  // One first paint of the screen, with its colours when Colour is set; until the colours show for a background
  // parse.
  void FirstPaint(bool Colour) {
    TVQEditorSyntax& e = View.Ed();
    if (Colour) {
      e.SetSyntaxParser(nullptr);
      e.SetSyntaxParser(&Parser);
    }
    View.render(&Image);
    while (Colour && e.WaitingForParse()) {
      QApplication::processEvents(QEventLoop::AllEvents, 5);
      View.render(&Image);
    }
  }

  TApp App;
  TUndoBase Undo;
  TVQEditorDataBufferedPtr Text = TVQEditorDataBuffered::CreateFromBytes(benchscheme::SourceText());
  TCSCSParser Parser;
  TSyntaxBenchView View{kScreenWidth, kScreenHeight};
  QImage Image;
};

// Kept for the whole run: the windows must not outlive the editor library's font-metric cache at exit.
TScreen& ScreenFor(bool Toggle) {
  static auto* screens = new std::map<bool, std::unique_ptr<TScreen>>;
  std::unique_ptr<TScreen>& s = (*screens)[Toggle];
  if (!s) s = std::make_unique<TScreen>(Toggle);
  return *s;
}

void Run(benchmark::State& State, bool AtEnd, bool Colour) {
  const bool toggle = State.range(0) != 0;
  TScreen& s = ScreenFor(toggle);
  s.Top(AtEnd);
  double seconds = 0;
  for (auto _ : State) {
    const auto start = std::chrono::steady_clock::now();
    s.FirstPaint(Colour);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  const double ms = seconds * 1000.0 / static_cast<double>(State.iterations());
  State.counters["ms_per_screen"] = ms;
  State.counters["screens_per_frame"] = kFrameMs / ms;
  State.SetLabel(toggle ? "shared data, background parse" : "data per view");
  s.View.Ed().SetSyntaxParser(nullptr);
}

void BM_ColouredScreenAtStart(benchmark::State& State) { Run(State, false, true); }
void BM_ColouredScreenAtEnd(benchmark::State& State) { Run(State, true, true); }
void BM_PlainScreenAtEnd(benchmark::State& State) { Run(State, true, false); }
BENCHMARK(BM_ColouredScreenAtStart)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ColouredScreenAtEnd)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ColouredScreenAtEnd)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_PlainScreenAtEnd)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace bench_editor_syntax
