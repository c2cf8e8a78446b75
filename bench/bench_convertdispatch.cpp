// The converter's kept resources: 1,000 small PDFs (one page of three lines each) converted by the real
// Tarvex4PDF beside this benchmark, once through one converter for all of them (the program and the two
// temporary files made once) and once through a new converter per file (a program start and a temporary file
// per document). Items per second are files per second, by the wall clock (the work is in the converter
// program, not in this process).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "../tests/converters/PdfFixture.h"
#include "convert/TarvexConvertCore.h"
#include "platform/strings.h"
#include "platform/tempfiles.h"

namespace bench_convertdispatch {

namespace fs = std::filesystem;

constexpr int kFiles = 1000;

// kFiles small PDFs in a folder of their own, made once and removed at the end.
struct TPdfFolder {
  fs::path Path = fs::temp_directory_path() / ("tarvex-bench-pdfs." + std::to_string(::getpid()));
  std::vector<std::u16string> Files;
  TPdfFolder() {
    fs::create_directories(Path);
    for (int i = 0; i < kFiles; ++i) {
      const std::u16string n = plat::AsciiToUtf16(std::to_string(i));
      const std::vector<pdffixture::TPage> pages{
          {u"Document " + n, u"the quick brown fox jumps over the lazy dog", u"needle " + n}};
      const fs::path file = Path / ("doc" + std::to_string(i) + ".pdf");
      std::ofstream(file, std::ios::binary) << pdffixture::MakePdf(pages);
      Files.push_back(plat::FileNameToUnicode(file.string()));
    }
  }
  ~TPdfFolder() {
    std::error_code ec;
    fs::remove_all(Path, ec);
  }
};

const TPdfFolder& Pdfs() {
  static const TPdfFolder folder;
  return folder;
}

void Convert(benchmark::State& state, TTarvexConverter& converter, const std::u16string& file) {
  if (!converter.ConvertFile(file, file, nullptr, cffPDF)) state.SkipWithError("no text");
}

void BM_ThousandPdfs_OneConverter(benchmark::State& state) {
  const TPdfFolder& pdfs = Pdfs();
  for (auto _ : state) {
    TTarvexConverter converter;
    for (const std::u16string& file : pdfs.Files) Convert(state, converter, file);
  }
  state.SetItemsProcessed(state.iterations() * kFiles);
}

void BM_ThousandPdfs_ConverterPerFile(benchmark::State& state) {
  const TPdfFolder& pdfs = Pdfs();
  for (auto _ : state) {
    for (const std::u16string& file : pdfs.Files) {
      TTarvexConverter converter;
      Convert(state, converter, file);
    }
  }
  state.SetItemsProcessed(state.iterations() * kFiles);
}

BENCHMARK(BM_ThousandPdfs_OneConverter)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ThousandPdfs_ConverterPerFile)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace bench_convertdispatch
