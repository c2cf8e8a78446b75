// Filling the font combo box: once with every family the font database lists (the count is reported as the
// "families" counter), and with synthetic lists of 1,000 and 10,000 families of mixed kinds and shuffled order, as
// on a machine with large font collections. Each fill sorts, drops vertical names and duplicates, and inserts the
// whole list into the box's model at once.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

#include "BenchEditorViews.h"
#include "editorservices/FontComboBox.h"

namespace bench_fontcombo {

using namespace edsvc;

void BM_FillInstalledFamilies(benchmark::State& State) {
  EnsureOffscreenApp();
  TscFontComboBox box;
  box.FontTypes = ftTrueTypeAnsi | ftTrueTypeSymbol | ftRaster;
  for (auto _ : State) {
    box.FillFonts();
    benchmark::DoNotOptimize(box.count());
  }
  State.counters["families"] = box.count();
}
BENCHMARK(BM_FillInstalledFamilies)->Unit(benchmark::kMicrosecond);

// Only asking the font database, without the box.
void BM_ListInstalledFamilies(benchmark::State& State) {
  EnsureOffscreenApp();
  size_t n = 0;
  for (auto _ : State) n = SystemFontFamilies(false).size();
  State.counters["families"] = static_cast<double>(n);
}
BENCHMARK(BM_ListInstalledFamilies)->Unit(benchmark::kMicrosecond);

std::vector<TFontFamily> Synthetic(int Count) {
  std::vector<TFontFamily> out;
  const TFontType kinds[] = {ftTrueTypeAnsi, ftTrueTypeAnsi, ftTrueTypeAnsi, ftTrueTypeSymbol, ftRaster};
  for (int i = 0; i < Count; ++i) {
    QString name = QStringLiteral("Family %1 %2").arg(QChar(u'A' + i % 26)).arg(i);
    if (i % 50 == 0) name.prepend(u'@');  // vertical variants, dropped
    out.push_back({name, kinds[i % 5]});
  }
  std::shuffle(out.begin(), out.end(), std::mt19937(7));
  return out;
}

void BM_FillSyntheticFamilies(benchmark::State& State) {
  EnsureOffscreenApp();
  const std::vector<TFontFamily> families = Synthetic(static_cast<int>(State.range(0)));
  TscFontComboBox box;
  box.Source = [&](bool) { return families; };
  for (auto _ : State) {
    box.FillFonts();
    benchmark::DoNotOptimize(box.count());
  }
  State.counters["listed"] = box.count();
}
BENCHMARK(BM_FillSyntheticFamilies)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace bench_fontcombo
