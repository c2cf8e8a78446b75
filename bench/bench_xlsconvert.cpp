// The spreadsheet converter over a generated workbook of 60,000 rows and 10 columns (numbers, RK numbers and
// texts), written as a compound file to a temporary folder and converted to text and column headers by
// ConvertWorkbookFile. Reported as cells per second (items per second), the text written, and the peak of heap
// bytes allocated during one conversion against the text's size: the text goes to the file as it is built, so
// the peak follows the workbook's cells, never the text held whole.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>

#include "../tests/converters/BiffBuilder.h"
#include "BenchHeapPeak.h"
#include "converters/XLSConvert.h"
#include "platform/strings.h"

namespace {

using benchheap::gHeap;
using benchheap::gPeak;

constexpr int kRows = 60000;
constexpr int kCols = 10;

std::string MakeWorkbook() {
  biff::TBiffBuilder cells;
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kCols; ++c) {
      if (c % 3 == 0)
        cells.Number(static_cast<uint16_t>(r), static_cast<uint16_t>(c), r * 0.25 + c, 0);
      else if (c % 3 == 1)
        cells.RK(static_cast<uint16_t>(r), static_cast<uint16_t>(c), (static_cast<uint32_t>(r + c) << 2) | 2, 0);
      else
        cells.Label(static_cast<uint16_t>(r), static_cast<uint16_t>(c), u"text of a cell");
    }
  return biff::InCompoundFile(biff::TBiffBuilder::Workbook({{u"Big", cells.Bytes}}));
}

void BM_ConvertWorkbook(benchmark::State& state) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path();
  const std::string in = (dir / "tvbench-workbook.xls").string();
  {
    const std::string bytes = MakeWorkbook();
    std::ofstream(in, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  const std::u16string out = plat::FileNameToUnicode((dir / "tvbench-workbook.txt").string());
  const std::u16string hdr = plat::FileNameToUnicode((dir / "tvbench-workbook.hdr").string());
  double peakPerText = 0;
  int64_t textBytes = 0;
  for (auto _ : state) {
    const int64_t before = gHeap.load();
    gPeak.store(before);
    if (ConvertWorkbookFile(plat::FileNameToUnicode(in), out, hdr) != TXLSResult::Converted)
      state.SkipWithError("not converted");
    textBytes = static_cast<int64_t>(std::filesystem::file_size(plat::UnicodeToFileName(out)));
    peakPerText = static_cast<double>(gPeak.load() - before) / static_cast<double>(textBytes);
  }
  state.SetItemsProcessed(state.iterations() * kRows * kCols);
  state.counters["text_bytes"] = static_cast<double>(textBytes);
  state.counters["peak_heap_per_text"] = peakPerText;
  std::filesystem::remove(in);
  std::filesystem::remove(plat::UnicodeToFileName(out));
  std::filesystem::remove(plat::UnicodeToFileName(hdr));
}
BENCHMARK(BM_ConvertWorkbook)->Unit(benchmark::kMillisecond);

}  // namespace
