// Speed of the buffers' reading rules for the multi-byte and escape formats, character by character through
// the common reader over the memory cursor, forward and backward over 100 MB, as a search reads a memory
// buffer (less its virtual call per character).
//
// Texts: Shift-JIS (932) and EUC-JP drawn at random from every character the format writes, one in five
// ASCII; numeric references (141) as ASCII prose with one character in five written "&#NNNN;" or "&#xHHH;";
// GBK (936) Chinese in lines of 40 characters, where nearly every byte is a lead byte, so that backward
// reading counts lead-byte runs as long as a line. A 1 MB block is repeated to reach 100 MB. The last
// benchmark reads backward over runs of N lead bytes: backward reading looks back over the whole run for
// each character, so its cost per byte grows with N, and it shows how long a run may be before that matters.
// Reported as bytes per second of encoded text.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "BenchTexts.h"
#include "textbuffer/VQEditDataDecode.h"

namespace bench_mbreading {

constexpr size_t kTextBytes = 100u << 20;
constexpr size_t kBlockBytes = 1u << 20;

std::string ReferenceText() {
  std::mt19937 random(141);
  std::string block;
  while (block.size() < kBlockBytes) {
    if (random() % 5 == 0) {
      char reference[16];
      const unsigned c = 0xA0 + random() % 0x3000;
      snprintf(reference, sizeof reference, random() % 2 ? "&#%u;" : "&#x%X;", c);
      block += reference;
    } else {
      block += static_cast<char>(random() % 8 == 0 ? ' ' : 'a' + random() % 26);
    }
  }
  return RepeatToSize(block, kTextBytes);
}

std::string ChineseLines() {
  const std::vector<std::string> codes = MultiByteCodes(102, 0x4E00, 0x9FA5);
  std::mt19937 random(936);
  std::string block;
  while (block.size() < kBlockBytes) {
    for (int i = 0; i < 40; ++i) block += codes[random() % codes.size()];
    block += '\n';
  }
  return RepeatToSize(block, kTextBytes);
}

const std::string& Text(int format) {
  static std::string cache[256];
  std::string& text = cache[format];
  if (text.empty()) {
    if (format == 141)
      text = ReferenceText();
    else if (format == 102)
      text = ChineseLines();
    else
      text = RandomMultiByteText(static_cast<TVQEditDataFormat>(format), kTextBytes);
  }
  return text;
}

uint32_t ReadForward(TVQEditDataFormat format, const std::string& text) {
  TBytesFetch fetch(text);
  uint32_t sum = 0;
  while (fetch.Offset() < fetch.Size()) sum += ReadNextCharOf(fetch, format);
  return sum;
}

uint32_t ReadBackward(TVQEditDataFormat format, const std::string& text) {
  TBytesFetch fetch(text, static_cast<int64_t>(text.size()));
  uint32_t sum = 0;
  while (fetch.Offset() > 0) sum += ReadPrevCharOf(fetch, format);
  return sum;
}

// Arguments: the format, and 1 to read backward.
void BM_Read(benchmark::State& state) {
  const auto format = static_cast<TVQEditDataFormat>(state.range(0));
  const bool backward = state.range(1) == 1;
  const std::string& text = Text(format);
  for (auto _ : state) benchmark::DoNotOptimize(backward ? ReadBackward(format, text) : ReadForward(format, text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.SetLabel(std::string(DataFormatLabels[format].begin(), DataFormatLabels[format].end()) +
                 (backward ? ", backward" : ", forward"));
}

// 16 MB of runs of N lead bytes 0x81 (an even number, so they pair up), each ended by a line feed, in 936.
void BM_ReadBackwardLeadByteRuns(benchmark::State& state) {
  const size_t run = static_cast<size_t>(state.range(0));
  const std::string text = RepeatToSize(std::string(run, '\x81') + "\n", 16u << 20);
  for (auto _ : state) benchmark::DoNotOptimize(ReadBackward(102, text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void Formats(benchmark::internal::Benchmark* b) {
  for (int backward : {0, 1})
    for (int format : {100, 104, 141, 102}) b->Args({format, backward});
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Read)->Apply(Formats);
BENCHMARK(BM_ReadBackwardLeadByteRuns)->Arg(2)->Arg(16)->Arg(128)->Arg(1024)->Unit(benchmark::kMillisecond);

}  // namespace bench_mbreading
