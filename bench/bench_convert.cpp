// Speed of the conversion between data formats on a 64 MB text held in memory: ConvertFormat in each of its ways
// (byte-order swap and byte tables in place, in place from a variable-width source, a new chain), a stateful
// source, and CreateConverted from a source that is read through ReadNextChar. Reported as source bytes per
// second; building the buffer is not timed.
//
// Memory is measured outside: `/usr/bin/time -v build/bin/tvcodec convert utf8 utf16le < big.txt > /dev/null`
// gives the peak resident size of a conversion into a new chain.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

#include "text/UnmappableCharFound.h"
#include "textbuffer/VQEditDataBigBuffer.h"
#include "textbuffer/VQEditDataBuffered.h"
#include "textbuffer/VQEditDataConvert.h"
#include "textbuffer/VQEditDataStateful.h"

namespace bench_convert {

constexpr size_t kTextBytes = 64 << 20;

// Mostly ASCII with Latin letters, CJK and an emoji now and then: the kinds of character a UTF-8 file holds.
const std::string& Utf8Text() {
  static const std::string s = [] {
    std::string block;
    std::mt19937 rng(3);
    while (block.size() < (1u << 20)) {
      const unsigned r = rng() % 100;
      if (r < 80)
        block += static_cast<char>(0x20 + rng() % 0x5F);
      else if (r < 92)
        block += "\xC3\xA9";
      else if (r < 99)
        block += "\xE4\xB8\xAD";
      else
        block += "\xF0\x9F\x98\x80";
    }
    std::string text;
    while (text.size() < kTextBytes) text += block;
    return text;
  }();
  return s;
}

// The text in Format, converted once and kept.
const std::string& TextIn(TVQEditDataFormat format) {
  static std::string texts[256];
  std::string& s = texts[format];
  if (s.empty()) {
    auto b = TVQEditorDataBuffered::CreateFromEncoded(Utf8Text(), 1);
    if (StatefulDataFormats.Contains(format)) {
      std::u16string text;
      b->GetText(text);
      s = EncodeStatefulString(format, text, false);
    } else {
      b->ConvertFormat(1, format);
      b->GetBytesBetween(s, 0, b->Size);
    }
  }
  return s;
}

void ConvertFormat(benchmark::State& state, TVQEditDataFormat from, TVQEditDataFormat to) {
  const std::string& source = from == 1 ? Utf8Text() : TextIn(from);
  for (auto _ : state) {
    state.PauseTiming();
    auto b = TVQEditorDataBuffered::CreateFromEncoded(source, from);
    state.ResumeTiming();
    b->ConvertFormat(from, to);
    benchmark::DoNotOptimize(b->Size);
    state.PauseTiming();
    b.reset();
    state.ResumeTiming();
  }
  UnmappableCharFound = false;
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(source.size()));
}

void CreateConvertedFromMemory(benchmark::State& state) {
  auto source = TVQEditorDataBigBuffer::CreateFromEncoded(Utf8Text(), 1);
  for (auto _ : state) {
    auto b = TVQEditorDataBuffered::CreateConverted(*source, 6);
    benchmark::DoNotOptimize(b->Size);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Utf8Text().size()));
}

BENCHMARK_CAPTURE(ConvertFormat, utf16le_to_utf16be_swap, 6, 7)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ConvertFormat, win1252_to_dos437_table, 10, 33)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ConvertFormat, utf8_to_win1252_in_place, 1, 10)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ConvertFormat, utf8_to_utf16le_new_chain, 1, 6)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ConvertFormat, utf16le_to_utf8_new_chain, 6, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ConvertFormat, utf8_to_win936_new_chain, 1, 102)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ConvertFormat, utf7_to_utf8_stateful_source, 200, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(CreateConvertedFromMemory)->Unit(benchmark::kMillisecond);

}  // namespace bench_convert
