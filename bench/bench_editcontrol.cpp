// The file editor control on a 1 GB file: from LoadFromFile to the first painted screen of text, and the switch to
// hex and back with a paint after each step. Range 0 is a sparse file (real bytes at its start, middle and end, so
// that the control reads it through the file buffer's lazily loaded blocks as it reads any large file; its holes
// are paragraphs of hundreds of megabytes of zero bytes), range 1 a file of ordinary lines of words. The counters
// split an iteration into its steps; a frame is 16 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include "BenchEditorViews.h"
#include "BenchSparseFile.h"
#include "editorservices/VQEditControl.h"
#include "platform/strings.h"

namespace bench_editcontrol {

constexpr int64_t kOneGB = int64_t{1} << 30;

// The file of the benchmark's range: 0 sparse, 1 lines of words (both made once).
std::u16string FileOfKind(int64_t Kind) {
  if (Kind == 0) {
    static TBenchSparseFile file("bench_editcontrol", kOneGB, {0, kOneGB / 2, kOneGB - TBenchSparseFile::kBlockSize});
    return plat::FileNameToUnicode(file.Name.string());
  }
  static TBenchWordsFile words("editcontrol", kOneGB, 40, false, 1);
  return words.Name();
}

// A shown file control of 1000 x 700 pixels in the default monospaced font.
struct TControlScreen {
  TControlScreen() {
    QFont font("monospace", 10);
    font.setStyleHint(QFont::Monospace);
    control.setFont(font);
    control.resize(1000, 700);
    control.show();
    QApplication::processEvents();
    image = QImage(control.size(), QImage::Format_RGB32);
  }
  // Paints the whole control as a screen refresh does.
  void Paint() {
    QPainter p(&image);
    control.render(&p);
  }
  TOffscreenApp app;  // made before the control
  TVQFileEditorControl control;
  QImage image;
};

// Milliseconds since Timer started; restarts it.
double Lap(QElapsedTimer& Timer) {
  const double ms = static_cast<double>(Timer.nsecsElapsed()) / 1e6;
  Timer.restart();
  return ms;
}

// Each iteration makes a control, opens the file in it and paints its first screen of text.
void BM_LoadFromFileToFirstScreen(benchmark::State& State) {
  const std::u16string name = FileOfKind(State.range(0));
  double load = 0, paint = 0;
  for (auto _ : State) {
    State.PauseTiming();
    auto screen = std::make_unique<TControlScreen>();
    State.ResumeTiming();
    QElapsedTimer t;
    t.start();
    screen->control.LoadFromFile(name);
    load += Lap(t);
    screen->Paint();
    paint += Lap(t);
    State.PauseTiming();
    screen.reset();
    State.ResumeTiming();
  }
  const auto n = static_cast<double>(State.iterations());
  State.counters["load_ms"] = load / n;
  State.counters["paint_ms"] = paint / n;
}
BENCHMARK(BM_LoadFromFileToFirstScreen)->DenseRange(0, 1)->Iterations(5)->Unit(benchmark::kMillisecond);

// Each iteration switches the open file to hex, paints, switches back to text and paints.
void BM_SwitchToHexAndBack(benchmark::State& State) {
  TControlScreen screen;
  screen.control.LoadFromFile(FileOfKind(State.range(0)));
  screen.Paint();
  double toHex = 0, paintHex = 0, toText = 0, paintText = 0;
  for (auto _ : State) {
    QElapsedTimer t;
    t.start();
    screen.control.SetHexEditor(true);
    toHex += Lap(t);
    screen.Paint();
    paintHex += Lap(t);
    screen.control.SetHexEditor(false);
    toText += Lap(t);
    screen.Paint();
    paintText += Lap(t);
  }
  const auto n = static_cast<double>(State.iterations());
  State.counters["to_hex_ms"] = toHex / n;
  State.counters["paint_hex_ms"] = paintHex / n;
  State.counters["to_text_ms"] = toText / n;
  State.counters["paint_text_ms"] = paintText / n;
}
BENCHMARK(BM_SwitchToHexAndBack)->DenseRange(0, 1)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace bench_editcontrol
