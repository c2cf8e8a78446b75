// Number formats as cell texts: one million numbers through "#,##0.00" and through "d-mmm-yy h:mm", once
// parsing the mask again for every number (a single mask object given the text each time) and once through the
// cell formats, which keep one parsed mask per number format. Reported as numbers per second (items per
// second); the output of both ways is the same.
#include <benchmark/benchmark.h>

#include <string>

#include "converters/CellFormats4.h"

namespace bench_numfmt {

constexpr int kNumbers = 1000000;

std::u16string_view MaskOf(int64_t which) { return which == 0 ? u"#,##0.00" : u"d-mmm-yy h:mm"; }
double ValueOf(int64_t which, int i) { return which == 0 ? i * 1.37 - 5000.25 : 30000 + i * 0.0137; }

void BM_MaskParsedForEveryNumber(benchmark::State& state) {
  const std::u16string Mask(MaskOf(state.range(0)));
  TExcelMask m(&TXLSFormatSettings::English());
  size_t length = 0;
  for (auto _ : state) {
    for (int i = 0; i < kNumbers; ++i) {
      m.SetMask(Mask);
      length += m.FormatNumber(ValueOf(state.range(0), i)).size();
    }
  }
  benchmark::DoNotOptimize(length);
  state.SetItemsProcessed(state.iterations() * kNumbers);
}

void BM_MaskKeptPerNumberFormat(benchmark::State& state) {
  TCellFormats formats;
  formats.SetFormatSettings(&TXLSFormatSettings::English());
  formats.NumberFormats().AddSorted(MaskOf(state.range(0)), 164, 1);
  TCellFormat* format = formats.Add();
  format->SetNumberFormatIndex(164);
  const int index = format->Index();
  size_t length = 0;
  for (auto _ : state) {
    for (int i = 0; i < kNumbers; ++i) length += formats.FormatCellNumber(index, ValueOf(state.range(0), i)).size();
  }
  benchmark::DoNotOptimize(length);
  state.SetItemsProcessed(state.iterations() * kNumbers);
}

BENCHMARK(BM_MaskParsedForEveryNumber)->Arg(0)->Arg(1)->ArgName("date")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MaskKeptPerNumberFormat)->Arg(0)->Arg(1)->ArgName("date")->Unit(benchmark::kMillisecond);

}  // namespace bench_numfmt
