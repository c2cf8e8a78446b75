// Font metric lookups: direct-index width lookups of already measured code units, and measuring every code unit
// of a face the first time (the cost a new font size pays once).
#include <benchmark/benchmark.h>

#include <QFontDatabase>
#include <QGuiApplication>

#include "editor/VQFontMetrics.h"

namespace bench_fontmetrics {

// Font measuring needs a GUI application; the offscreen platform needs no display.
void EnsureApp() {
  static int argc = 1;
  static char name[] = "bench_fontmetrics";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QGuiApplication(argc, argv);
  }();
  (void)app;
}

QFont BenchFont() {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPointSize(10);
  return font;
}

// 10 million lookups of measured entries over a line of mixed text.
void BM_WidthLookups(benchmark::State& state) {
  EnsureApp();
  TQtCharMeasurer device(BenchFont());
  TFontMetrics metrics("bench", 10, true);
  const std::u16string line = u"The quick brown fox jumps over the lazy dog, 0123456789 (ÄÖÜ äöü ß).";
  TextWidth(metrics, line, 0, device);
  for (auto _ : state) {
    int64_t total = 0;
    for (int i = 0; i < 10'000'000 / static_cast<int>(line.size()) + 1; ++i)
      total += TextWidth(metrics, line, 0, device);
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_WidthLookups)->Unit(benchmark::kMillisecond);

// All 65,536 code units of one style measured on fresh tables.
void BM_MeasureWholeFace(benchmark::State& state) {
  EnsureApp();
  TQtCharMeasurer device(BenchFont());
  for (auto _ : state) {
    TFontMetrics metrics("bench", 10, true);
    int64_t total = 0;
    for (int ch = 0; ch < 65536; ++ch)
      total += MeasureCharWidth(metrics.Widths(0), static_cast<char16_t>(ch), 0, device);
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_MeasureWholeFace)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace bench_fontmetrics
