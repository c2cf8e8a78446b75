// The spreadsheet model under a large sheet: one million text cells holding 200,000 distinct strings are
// stored through the readers' entry point (IntWriteSSTString), then iterated in row order reading each cell's
// text. Reported as cells per second (items per second) and the heap bytes each stored cell costs, cells and
// blocks and shared strings together, for a wide sheet (1,000 x 1,000) and a tall one (50,000 x 20). A last
// pair compares a repeated lookup of one cell (answered by the one-entry cache) with alternating lookups of
// two cells (each a walk through the four block levels).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>
#include <string>
#include <vector>

#include "converters/XLSSheet4.h"

namespace bench_workbook {

constexpr int kCells = 1000000;
constexpr int kDistinct = 200000;

const std::vector<std::u16string>& Strings() {
  static const std::vector<std::u16string> s = [] {
    std::vector<std::u16string> v;
    v.reserve(kDistinct);
    for (int i = 0; i < kDistinct; ++i) v.push_back(u"item " + plat::AsciiToUtf16(std::to_string(i * 7919)));
    return v;
  }();
  return s;
}

struct Book {
  TSST2 sst;
  TCellFormats formats;
  TXLSLimits limits = TXLSLimits::ForVersion(xvExcel2007);
  TSheets sheets{sst, formats, limits};
  Book() { sheets.Add(); }
};

size_t HeapInUse() { return mallinfo2().uordblks; }

void Fill(TSheet& sheet, int columns) {
  const auto& strings = Strings();
  for (int i = 0; i < kCells; ++i)
    sheet.IntWriteSSTString(i % columns, i / columns, 0, strings[static_cast<size_t>(i) * 7 % kDistinct]);
}

void BM_StoreCells(benchmark::State& state) {
  const int columns = static_cast<int>(state.range(0));
  Strings();
  double bytesPerCell = 0;
  for (auto _ : state) {
    state.PauseTiming();
    size_t before = HeapInUse();
    auto book = std::make_unique<Book>();
    state.ResumeTiming();
    Fill(*book->sheets[0], columns);
    state.PauseTiming();
    bytesPerCell = static_cast<double>(HeapInUse() - before) / kCells;
    if (book->sst.Count() != kDistinct) state.SkipWithError("strings not shared");
    book.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kCells);
  state.counters["bytes_per_cell"] = bytesPerCell;
}
BENCHMARK(BM_StoreCells)->Arg(1000)->Arg(20)->ArgName("columns")->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_IterateCells(benchmark::State& state) {
  const int columns = static_cast<int>(state.range(0));
  Book book;
  TSheet& sheet = *book.sheets[0];
  Fill(sheet, columns);
  size_t chars = 0;
  for (auto _ : state) {
    TCellValues& store = sheet.Cells();
    store.BeginIterate();
    int n = 0;
    while (TCell* c = store.GetNext()) {
      chars += static_cast<TStringCell*>(c)->Value()->Len;
      ++n;
    }
    if (n != kCells) state.SkipWithError("cells missing");
  }
  benchmark::DoNotOptimize(chars);
  state.SetItemsProcessed(state.iterations() * kCells);
}
BENCHMARK(BM_IterateCells)->Arg(1000)->Arg(20)->ArgName("columns")->Unit(benchmark::kMillisecond);

void BM_Lookup(benchmark::State& state) {
  const bool alternate = state.range(0) != 0;
  Book book;
  TSheet& sheet = *book.sheets[0];
  sheet.IntWriteNumber(300, 500000, 0, 1);
  sheet.IntWriteNumber(9000, 70000, 0, 2);
  int64_t i = 0;
  for (auto _ : state) {
    TCell* c = alternate && (i++ & 1) ? sheet.GetCell(9000, 70000) : sheet.GetCell(300, 500000);
    benchmark::DoNotOptimize(c);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Lookup)->Arg(0)->Arg(1)->ArgName("alternate");

}  // namespace bench_workbook
