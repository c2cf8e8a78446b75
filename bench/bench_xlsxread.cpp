// The XLSX package reader over one large worksheet: the package loaded from memory into the workbook model
// (BM_XlsxLoad, freeing the workbook not timed) and converted to text and column headers by ConvertWorkbookFile
// (BM_XlsxConvert). Reported as megabytes of worksheet XML per second (bytes per second), cells per second, and the
// peak of heap bytes allocated during one run: the worksheet part is inflated and tokenized in blocks, so the peak
// follows the cells stored, not the XML.
//
// By default the package is generated here: TARVEX_BENCH_XLSX_ROWS rows (200,000 unless set) of five cells in
// the shape a write-only spreadsheet library writes (a number, a fraction, an inline string, a Boolean, an
// inline string). TARVEX_BENCH_XLSX names a package file to read instead (bench/xlsx_compare.sh passes the
// one it made with openpyxl); its XML size is then measured by inflating it once.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "BenchHeapPeak.h"
#include "converters/XLSConvert.h"
#include "converters/XLSReadWriteII4.h"
#include "platform/archive.h"
#include "platform/strings.h"

namespace {

using benchheap::gHeap;
using benchheap::gPeak;

std::string ReadFile(const std::string& Name) {
  std::ifstream f(Name, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

void WriteFile(const std::string& Name, const std::string& Bytes) {
  std::ofstream(Name, std::ios::binary).write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
}

const std::filesystem::path& TempDir() {
  static const std::filesystem::path dir = [] {
    std::filesystem::path d = std::filesystem::temp_directory_path() / ("tvbench-xlsx-" + std::to_string(getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

// A package of one worksheet whose sheetData is Data, written with the archive layer's ZIP writer.
std::string PackageOf(const std::string& Data, int64_t& XmlBytes) {
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  const std::pair<std::string, std::string> parts[] = {
      {"[Content_Types].xml",
       "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
       "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>"},
      {"xl/workbook.xml", "<?xml version=\"1.0\"?><workbook xmlns:r=\"" + rel +
                              "\"><sheets><sheet name=\"Big\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels", "<?xml version=\"1.0\"?><Relationships><Relationship Id=\"rId1\" Type=\"" + rel +
                                         "/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
      {"xl/worksheets/sheet1.xml",
       "<?xml version=\"1.0\"?><worksheet><sheetData>" + Data + "</sheetData></worksheet>"}};
  std::vector<plat::TArchiveWriteItem> items;
  int n = 0;
  for (const auto& [name, text] : parts) {
    const std::filesystem::path leaf = TempDir() / ("part" + std::to_string(n++));
    WriteFile(leaf.string(), text);
    plat::TArchiveWriteItem item;
    item.File = plat::FileNameToUnicode(leaf.string());
    item.RawName = name;
    items.push_back(item);
    if (name.starts_with("xl/worksheets/")) XmlBytes = static_cast<int64_t>(text.size());
  }
  const std::filesystem::path zip = TempDir() / "package.xlsx";
  plat::WriteArchiveFile(plat::FileNameToUnicode(zip.string()), plat::TArchiveWriteFormat::Zip, u"", items);
  std::string bytes = ReadFile(zip.string());
  std::filesystem::remove_all(TempDir());
  return bytes;
}

struct TInput {
  std::string Zip;
  int64_t XmlBytes = 0;
  int64_t Cells = 0;
};

const TInput& Input() {
  static const TInput input = [] {
    TInput in;
    if (const char* file = std::getenv("TARVEX_BENCH_XLSX")) {
      in.Zip = ReadFile(file);
      int64_t left = int64_t(1) << 40;
      plat::TZipMemoryReader zip(in.Zip, left, left);
      std::string name, block;
      while (zip.NextEntry(name))
        while (name.starts_with("xl/worksheets/") && zip.ReadBlock(block)) {
          in.XmlBytes += static_cast<int64_t>(block.size());
          block.clear();
        }
      return in;
    }
    const char* rowsText = std::getenv("TARVEX_BENCH_XLSX_ROWS");
    const int rows = rowsText ? std::atoi(rowsText) : 200000;
    std::string data;
    for (int r = 1; r <= rows; ++r) {
      const std::string n = std::to_string(r);
      data += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"n\"><v>" + std::to_string(r - 1) + "</v></c><c r=\"B" + n +
              "\" t=\"n\"><v>" + std::to_string((r - 1) * 0.5) + "</v></c><c r=\"C" + n +
              "\" t=\"inlineStr\"><is><t>text " + std::to_string((r - 1) % 1000) + "</t></is></c><c r=\"D" + n +
              "\" t=\"b\"><v>" + ((r - 1) % 7 == 0 ? "1" : "0") + "</v></c><c r=\"E" + n +
              "\" t=\"inlineStr\"><is><t>row " + std::to_string(r - 1) + "</t></is></c></row>";
    }
    in.Cells = int64_t(rows) * 5;
    in.Zip = PackageOf(data, in.XmlBytes);
    return in;
  }();
  return input;
}

int64_t CellsOf(TXLSReadWriteII4& Book) {
  int64_t n = 0;
  for (int i = 0; i < Book.Sheets().Count(); ++i) {
    TCellValues& cells = Book.Sheets()[i]->Cells();
    cells.BeginIterate();
    while (cells.GetNext()) ++n;
  }
  return n;
}

void Report(benchmark::State& state, int64_t Peak, int64_t Cells) {
  const TInput& in = Input();
  state.SetBytesProcessed(state.iterations() * in.XmlBytes);
  if (Cells > 0) state.SetItemsProcessed(state.iterations() * Cells);
  state.counters["xml_MB"] = static_cast<double>(in.XmlBytes) / 1e6;
  state.counters["zip_MB"] = static_cast<double>(in.Zip.size()) / 1e6;
  state.counters["peak_heap_MB"] = static_cast<double>(Peak) / 1e6;
}

void BM_XlsxLoad(benchmark::State& state) {
  const TInput& in = Input();
  int64_t peak = 0, cells = 0;
  for (auto _ : state) {
    const int64_t before = gHeap.load();
    gPeak.store(before);
    auto book = std::make_unique<TXLSReadWriteII4>();
    TMemoryStream s(in.Zip);
    book->LoadFromStreamXML(&s);
    peak = gPeak.load() - before;
    state.PauseTiming();  // counting and freeing the cells are not the load
    cells = CellsOf(*book);
    book.reset();
    state.ResumeTiming();
  }
  Report(state, peak, cells);
}
BENCHMARK(BM_XlsxLoad)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_XlsxConvert(benchmark::State& state) {
  const TInput& in = Input();
  const std::string file =
      (std::filesystem::temp_directory_path() / ("tvbench-xlsx-" + std::to_string(getpid()) + ".xlsx")).string();
  WriteFile(file, in.Zip);
  const std::u16string out = plat::FileNameToUnicode(file + ".txt");
  const std::u16string hdr = plat::FileNameToUnicode(file + ".hdr");
  int64_t peak = 0;
  for (auto _ : state) {
    const int64_t before = gHeap.load();
    gPeak.store(before);
    if (ConvertWorkbookFile(plat::FileNameToUnicode(file), out, hdr) != TXLSResult::Converted)
      state.SkipWithError("not converted");
    peak = gPeak.load() - before;
  }
  Report(state, peak, in.Cells);
  std::filesystem::remove(file);
  std::filesystem::remove(file + ".txt");
  std::filesystem::remove(file + ".hdr");
}
BENCHMARK(BM_XlsxConvert)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
