// Speed of the double-byte and EUC formats: decoding 100 MB of text in each format as a whole string and
// character by character (as a reader does), and encoding the decoded text back.
//
// The text is made from every character the format can write, drawn at random with one character in five
// ASCII, so that both the single-byte and the multi-byte paths are exercised; a 1 MB block is repeated to
// reach 100 MB. Reported as bytes per second of encoded text.
#include <benchmark/benchmark.h>

#include <string>

#include "BenchTexts.h"
#include "text/VQMultiByteStrings.h"

namespace bench_codepages_mbcs {

constexpr size_t kTextBytes = 100u << 20;

const std::string& Text(TVQEditDataFormat format) {
  static std::string cache[256];
  std::string& text = cache[format];
  if (text.empty()) text = RandomMultiByteText(format, kTextBytes);
  return text;
}

void BM_DecodeString(benchmark::State& state) {
  const auto format = static_cast<TVQEditDataFormat>(state.range(0));
  const std::string& text = Text(format);
  for (auto _ : state) benchmark::DoNotOptimize(DecodeMultiByteString(format, text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.SetLabel(std::string(DataFormatLabels[format].begin(), DataFormatLabels[format].end()));
}

void BM_DecodeCharByChar(benchmark::State& state) {
  const auto format = static_cast<TVQEditDataFormat>(state.range(0));
  const std::string& text = Text(format);
  const auto* data = reinterpret_cast<const uint8_t*>(text.data());
  for (auto _ : state) {
    uint32_t sum = 0;
    for (size_t pos = 0, used = 0; pos < text.size(); pos += used)
      sum += DecodeMultiByteChar(format, data + pos, text.size() - pos, used);
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_EncodeString(benchmark::State& state) {
  const auto format = static_cast<TVQEditDataFormat>(state.range(0));
  const std::string& text = Text(format);
  const std::u16string decoded = DecodeMultiByteString(format, text);
  for (auto _ : state) benchmark::DoNotOptimize(EncodeMultiByteString(format, decoded));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void AllFormats(benchmark::internal::Benchmark* b) {
  for (int format : {100, 101, 102, 103, 104, 105, 106, 107, 108, 190, 191, 195, 196}) b->Arg(format);
  b->Unit(benchmark::kMillisecond);
}

void DoubleByteAndEUC(benchmark::internal::Benchmark* b) {
  for (int format : {100, 104, 108}) b->Arg(format);
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_DecodeString)->Apply(AllFormats);
BENCHMARK(BM_DecodeCharByChar)->Apply(DoubleByteAndEUC);
BENCHMARK(BM_EncodeString)->Apply(DoubleByteAndEUC);

}  // namespace bench_codepages_mbcs
