// The Word reader over a large document: about 24 MB of repeated paragraphs in 100 pieces, once as UTF-16
// pieces and once as single-byte pieces, written to a temporary file by the tests' compound file writer and
// read through the Word route (ReadWordDocumentText). Reported as document bytes per second, and as the peak
// of heap bytes allocated during one read against the size of the text it returns (UTF-16): the file is read
// by seeking, in chunks, so the peak stays near the text, never near twice the file.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>

#include "../tests/support/WordFileBuilder.h"
#include "BenchHeapPeak.h"
#include "convert/MSWord.h"
#include "platform/strings.h"

namespace {

using benchheap::gHeap;
using benchheap::gPeak;

constexpr size_t kPieces = 100;
constexpr size_t kParagraphsPerPiece = 1200;

struct Sample {
  std::string path;
  int64_t fileBytes = 0;
};

Sample Make(bool compressed) {
  const std::u16string paragraph =
      u"The quick brown fox jumps over the lazy dog; a field \x13 PAGE \x14"
      u"7\x15 and a cell a\x07"
      u"b\x07\x07 and more words to make a paragraph of about two hundred characters for the reader.\r";
  testsupport::TWordDocSpec spec;
  spec.UseMiniStream = false;
  for (size_t p = 0; p < kPieces; ++p) {
    std::u16string text;
    text.reserve(paragraph.size() * kParagraphsPerPiece);
    for (size_t k = 0; k < kParagraphsPerPiece; ++k) text += paragraph;
    spec.Pieces.push_back({std::move(text), compressed, {}});
  }
  std::string bytes = testsupport::BuildWordFile(spec);
  Sample s;
  s.path =
      (std::filesystem::temp_directory_path() / (compressed ? "tvbench-word8.doc" : "tvbench-word16.doc")).string();
  std::ofstream(s.path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  s.fileBytes = static_cast<int64_t>(bytes.size());
  return s;
}

void BM_ReadWordDocument(benchmark::State& state) {
  static const Sample samples[2] = {Make(false), Make(true)};
  const Sample& sample = samples[state.range(0)];
  const std::u16string name = plat::FileNameToUnicode(sample.path);
  double peakPerText = 0;
  size_t chars = 0;
  for (auto _ : state) {
    int64_t before = gHeap.load();
    gPeak.store(before);
    std::u16string text;
    ReadWordDocumentText(name, text);
    chars = text.size();
    peakPerText = static_cast<double>(gPeak.load() - before) / static_cast<double>(text.size() * 2);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(state.iterations() * sample.fileBytes);
  state.counters["file_MB"] = static_cast<double>(sample.fileBytes) / 1e6;
  state.counters["text_MB"] = static_cast<double>(chars * 2) / 1e6;
  state.counters["peak_heap_per_text"] = peakPerText;
}
BENCHMARK(BM_ReadWordDocument)->Arg(0)->Arg(1)->ArgNames({"compressed"})->Unit(benchmark::kMillisecond);

}  // namespace
