// The Lotus 1-2-3 route over a generated file of 100,000 rows and 10 columns (numbers and labels), loaded
// and laid out as text: cells per second, and the peak of heap bytes during one conversion per stored cell.
// A second benchmark fills the model alone with the same cells in consecutive rows and spread ten rows apart:
// the peak heap per cell stays the same, because cells are stored sparsely.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>

#include "../tests/support/OldDocBuilders.h"
#include "convert/Lotus123.h"
#include "convert/SheetsToText.h"
#include "platform/strings.h"

namespace {

std::atomic<int64_t> gHeap{0}, gPeak{0};

void Note(int64_t delta) {
  int64_t now = gHeap.fetch_add(delta) + delta;
  int64_t peak = gPeak.load();
  while (now > peak && !gPeak.compare_exchange_weak(peak, now)) {
  }
}

constexpr int kRows = 100000, kCols = 10;

// A WK4 file: Lotus rows are 16-bit, so the 100,000 rows lie on two sheets of 50,000. Every third column
// holds a label, the others packed numbers with two decimals.
std::string MakeFile() {
  using namespace testsupport;
  std::string out = SheetRecord(0, Le16(4098));
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kCols; ++c) {
      const std::string at =
          LotusAddress3(static_cast<uint16_t>(r % 50000), static_cast<uint8_t>(r / 50000), static_cast<uint8_t>(c));
      if (c % 3 == 0)
        out += SheetRecord(22, at + "'item" + std::to_string(r) + '\0');
      else
        out += SheetRecord(37, at + Le32(static_cast<uint32_t>(r * 125 + c) << 6 | 0x10 | 2));
    }
  return out;
}

std::u16string Write(const std::string& bytes, const char* leaf) {
  std::string path = (std::filesystem::temp_directory_path() / leaf).string();
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return plat::FileNameToUnicode(path);
}

void BM_LotusToText(benchmark::State& state) {
  static const std::u16string path = Write(MakeFile(), "tvbench-sheet.wk4");
  TSheetsToTextOptions options;
  options.Symbols = &TSheetNumberSymbols::English();
  double peakPerCell = 0;
  size_t chars = 0;
  for (auto _ : state) {
    int64_t before = gHeap.load();
    gPeak.store(before);
    std::u16string text;
    ReadLotusText(path, text, nullptr, options);
    chars = text.size();
    peakPerCell = static_cast<double>(gPeak.load() - before) / (kRows * kCols);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetItemsProcessed(state.iterations() * kRows * kCols);
  state.counters["text_MB"] = static_cast<double>(chars * 2) / 1e6;
  state.counters["peak_heap_per_cell"] = peakPerCell;
}
BENCHMARK(BM_LotusToText)->Unit(benchmark::kMillisecond);

// The model alone: 100,000 rows of 10 cells stored through SetCell, in rows 0 .. 99,999 or spread ten rows
// apart down to row 999,990. The peak heap per cell stays the same: memory follows the cells stored.
void BM_SheetModel(benchmark::State& state) {
  const int step = state.range(0) ? 10 : 1;
  double peakPerCell = 0;
  int64_t rows = 0;
  for (auto _ : state) {
    int64_t before = gHeap.load();
    gPeak.store(before);
    TSpreadSheetFile file;
    file.BeginLoad();
    TSpreadSheetCells& grid = file.GetSheet(0).Cells;
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c)
        file.SetCell(grid, c, static_cast<int64_t>(r) * step, r * 1.25 + c, ictDecimal, 0, taLeftJustify);
    rows = grid.RowCount();
    peakPerCell = static_cast<double>(gPeak.load() - before) / static_cast<double>(grid.CellCount());
  }
  state.SetItemsProcessed(state.iterations() * kRows * kCols);
  state.counters["row_count"] = static_cast<double>(rows);
  state.counters["peak_heap_per_cell"] = peakPerCell;
}
BENCHMARK(BM_SheetModel)->Arg(0)->Arg(1)->ArgNames({"spread"})->Unit(benchmark::kMillisecond);

}  // namespace

// Heap accounting for the peak: every allocation of the process passes here.
void* operator new(size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  Note(static_cast<int64_t>(malloc_usable_size(p)));
  return p;
}
void operator delete(void* p) noexcept {
  if (!p) return;
  Note(-static_cast<int64_t>(malloc_usable_size(p)));
  std::free(p);
}
void operator delete(void* p, size_t) noexcept { operator delete(p); }
