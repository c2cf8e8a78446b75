// Folding in the code editor: stepping over a screen of visible lines and painting one screen (1920 x 1080) over a
// text of 1,000,000 lines with 10,000 folded blocks, against the same text unfolded and a 16 ms frame (counter
// screens_per_frame); the whole-text line count the scroll bar asks for; and folding a large file by indentation on
// the background thread (TARVEX_BENCH_FOLD_MB megabytes, 100 unless set), timed from the start of the scan to the
// hand-over of its blocks, with the paragraph table already complete.
#include <benchmark/benchmark.h>

#include <QImage>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "BenchEditorViews.h"
#include "editor/UndoBase.h"
#include "editorviews/VQEditIDE.h"
#include "textbuffer/VQEditDataBuffered.h"
#include "textbuffer/VQEditFile.h"

namespace bench_editor_fold {

constexpr int kScreenWidth = 1920, kScreenHeight = 1080;
constexpr double kFrameMs = 16.0;
constexpr int kLines = 1000000, kBlocks = 10000;

class TBenchFoldView : public TVQEditorFoldingView {
 public:
  TBenchFoldView(int Width, int Height) {
    resize(Width, Height);
    UpdateTextRect();
    (void)winId();
    InitEditor();
  }
};

// The text of 1,000,000 short lines, every hundredth line a block of 50 lines, folded or not (Kind 0, 1), or one
// folded block over lines 100 to 900,000 (Kind 2).
struct TFoldScreen {
  explicit TFoldScreen(int Kind) : Image(kScreenWidth, kScreenHeight, QImage::Format_RGB32) {
    const bool Folded = Kind != 0;
    std::string text;
    text.reserve(static_cast<size_t>(kLines) * 24);
    for (int i = 0; i < kLines; ++i) {
      text += i % 100 == 0 ? "block " : "    body line ";
      text += std::to_string(i);
      text += '\n';
    }
    Buffer = TVQEditorDataBuffered::CreateFromEncoded(text, dfUtf8);
    TVQEditorIDE& e = View.IDE();
    e.UndoManager = &Undo;
    e.SetFoldingMode(0);
    e.LayoutChanged();
    e.SetData(Buffer.get());
    e.LockParasTo(INT_MAX);
    e.Unlock();
    e.LockLinesTo(INT_MAX, avMain);
    e.Unlock();
    TTextFoldingParas blocks;
    for (int b = 0; b < kBlocks; ++b) blocks.push_back({b * 100, b * 100 + 50, static_cast<uint8_t>(Folded ? 1 : 0)});
    e.RestoreFolding(blocks, 0, e.DataSize());
  }
  ~TFoldScreen() {
    View.IDE().SetData(nullptr);
    View.IDE().UndoManager = nullptr;
  }

  TOffscreenApp App;  // before the view
  TUndoBase Undo;
  std::unique_ptr<TVQEditorData> Buffer;
  TBenchFoldView View{kScreenWidth, kScreenHeight};
  QImage Image;
};

// Made when first needed and kept: the windows must not outlive the font-metric cache at exit.
TFoldScreen& Screen(int Kind) {
  static TFoldScreen* screens[3] = {nullptr, nullptr, nullptr};
  if (!screens[Kind]) screens[Kind] = new TFoldScreen(Kind);
  return *screens[Kind];
}
const char* KindLabel(int64_t Kind) {
  return Kind == 0 ? "unfolded" : Kind == 1 ? "10,000 folded blocks" : "one folded block of 900,000 lines";
}

void BM_StepScreen(benchmark::State& State) {
  TFoldScreen& s = Screen(static_cast<int>(State.range(0)));
  TVQEditorIDE& e = s.View.IDE();
  const int rows = e.VisibleLines[avMain];
  std::mt19937 rng(5);
  for (auto _ : State) {
    const int top = static_cast<int>(rng() % static_cast<unsigned>(kLines - 200));
    int line = e.StepLines(top, 0, -1, avMain);
    // A screen's worth of single steps, the way painting and the caret walk, and one jump back.
    for (int i = 0; i < rows; ++i) line = e.StepLines(line, 1, -1, avMain);
    benchmark::DoNotOptimize(e.StepLines(line, -rows, -1, avMain));
    benchmark::DoNotOptimize(e.LineDistance(top, line, avMain));
  }
  State.counters["rows"] = rows;
  State.SetLabel(KindLabel(State.range(0)));
}
BENCHMARK(BM_StepScreen)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_ScrollBarCount(benchmark::State& State) {
  TFoldScreen& s = Screen(static_cast<int>(State.range(0)));
  TVQEditorIDE& e = s.View.IDE();
  for (auto _ : State) benchmark::DoNotOptimize(e.LineDistance(0, e.LineCounts[avMain] - 1, avMain));
  State.SetLabel(KindLabel(State.range(0)));
}
BENCHMARK(BM_ScrollBarCount)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_PaintScreen(benchmark::State& State) {
  TFoldScreen& s = Screen(static_cast<int>(State.range(0)));
  TVQEditorIDE& e = s.View.IDE();
  const int visible = e.LineDistance(0, e.LineCounts[avMain] - 1, avMain);
  // The long block lies in the middle of the screen.
  e.ScrollToLine(avMain, State.range(0) == 2 ? 70 : e.StepLines(0, visible / 2, -1, avMain));
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : State) s.View.render(&s.Image);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double ms = seconds * 1000.0 / static_cast<double>(State.iterations());
  State.counters["ms_per_screen"] = ms;
  State.counters["screens_per_frame"] = kFrameMs / ms;
  State.SetLabel(KindLabel(State.range(0)));
}
BENCHMARK(BM_PaintScreen)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// ---- Indentation folding of a large file ----

int64_t FoldBytes() {
  const char* v = std::getenv("TARVEX_BENCH_FOLD_MB");
  return (v ? std::max<int64_t>(1, std::atoll(v)) : 100) << 20;
}

// Source-like text: functions of nested blocks, indented by four spaces a level, blank lines between them.
class TIndentedFile {
 public:
  TIndentedFile() {
    folder_ = std::filesystem::temp_directory_path() / ("tarvex-bench-fold." + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    path_ = folder_ / "indented.txt";
    std::ofstream out(path_, std::ios::binary);
    std::mt19937 rng(11);
    std::string chunk;
    int64_t written = 0;
    const int64_t bytes = FoldBytes();
    while (written < bytes) {
      chunk.clear();
      while (chunk.size() < (1u << 20)) {
        chunk += "function f" + std::to_string(rng() % 100000) + "(a, b)\n";
        int depth = 1;
        const int lines = 5 + static_cast<int>(rng() % 40);
        for (int l = 0; l < lines; ++l) {
          chunk.append(static_cast<size_t>(depth) * 4, ' ');
          chunk += "statement number " + std::to_string(l) + " of the body\n";
          const unsigned r = rng() % 6;
          if (r == 0 && depth < 6) ++depth;
          if (r == 1 && depth > 1) --depth;
        }
        chunk += "end\n\n";
      }
      const int64_t n = std::min<int64_t>(static_cast<int64_t>(chunk.size()), bytes - written);
      out.write(chunk.data(), n);
      written += n;
    }
  }
  ~TIndentedFile() {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  TIndentedFile(const TIndentedFile&) = delete;
  TIndentedFile& operator=(const TIndentedFile&) = delete;
  std::u16string Name() const { return plat::FileNameToUnicode(path_.string()); }

 private:
  std::filesystem::path folder_, path_;
};

void BM_IndentFolding(benchmark::State& State) {
  static TIndentedFile* text = new TIndentedFile();
  EnsureOffscreenApp();
  TUndoBase undo;
  TVQEditorFile file;
  file.OpenFile(text->Name(), true, false, false);
  auto* view = new TBenchFoldView(kScreenWidth, kScreenHeight);
  TVQEditorIDE& e = view->IDE();
  e.UndoManager = &undo;
  e.SetFoldingMode(0);
  e.LayoutChanged();
  e.SetData(&file);
  e.LockParasTo(INT_MAX);
  e.Unlock();
  size_t blocks = 0;
  for (auto _ : State) {
    e.SetFoldingMode(3);
    e.WaitForIndentFolding();
    State.PauseTiming();
    blocks = e.Blocks().size();
    e.SetFoldingMode(0);
    e.ClearFolding();
    State.ResumeTiming();
  }
  State.counters["MB"] = static_cast<double>(file.Size) / (1 << 20);
  State.counters["blocks"] = static_cast<double>(blocks);
  State.counters["paragraphs"] = static_cast<double>(e.ParaCount());
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * file.Size);
  e.SetData(nullptr);
  e.UndoManager = nullptr;
  // The window is left to the process's end (the font-metric cache may go first).
}
BENCHMARK(BM_IndentFolding)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace bench_editor_fold
