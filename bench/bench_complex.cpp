// Throughput of the complex-script formats over whole texts: decoding and encoding 8 MB of Devanagari
// ISCII, Tamil TSCII (prefix vowels and multi-code-point bytes included) and Vietnamese VIQR. Each
// character costs constant time; the only allocation is the output string.
#include <benchmark/benchmark.h>

#include <string>

#include "text/VQEditMappingsComplex.h"

namespace bench_complex {

constexpr size_t kSize = 8 << 20;

std::string Repeat(std::string_view unit) {
  std::string s;
  s.reserve(kSize + unit.size());
  while (s.size() < kSize) s += unit;
  return s;
}

// "namaste duniya" style Devanagari with halants and nukta, "kotai" style Tamil, and a Vietnamese sentence.
const std::string kISCII = Repeat("\xC2\xCC\xE8\xD5\xDA\xB3\xE9\x20\xB8\xE8\xCF\xC2\xA2\x20");
const std::string kTSCII = Repeat("\xA6\xB8\xA1\xBC\xCC\x82\x20\xAB\xF5\xC1\xA1\x20");
const std::string kVIQR = Repeat("Vie^.t Nam d9a^'t nu+o+'c \\? DDo^ng ");

void DecodeBench(benchmark::State& state, TVQEditDataFormat format, const std::string& bytes) {
  for (auto _ : state) benchmark::DoNotOptimize(DecodeComplexString(format, bytes));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void EncodeBench(benchmark::State& state, TVQEditDataFormat format, const std::string& bytes) {
  std::u16string text = DecodeComplexString(format, bytes);
  for (auto _ : state) benchmark::DoNotOptimize(EncodeComplexString(format, text));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size() * 2));
}

BENCHMARK_CAPTURE(DecodeBench, ISCII, 150, kISCII)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeBench, TSCII, 230, kTSCII)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeBench, VIQR, 161, kVIQR)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EncodeBench, ISCII, 150, kISCII)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EncodeBench, TSCII, 230, kTSCII)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EncodeBench, VIQR, 161, kVIQR)->Unit(benchmark::kMillisecond);

}  // namespace bench_complex
