// Speed of the case maps over a large UTF-16 string (64 MB): one table lookup per code unit is the goal.
// The text mixes ASCII, Latin-1, Greek, Cyrillic and CJK so that lookups touch several pages of the tables.
// Reported as bytes of UTF-16 input per second; the byte-string and comparison routines are measured too.
#include <benchmark/benchmark.h>

#include <string>

#include "text/VQStringTools.h"

namespace bench_stringtools {

constexpr size_t kLargeTextBytes = 64u << 20;

const std::u16string& LargeText() {
  static const std::u16string text = [] {
    const std::u16string sample =
        u"The Quick Brown Fox jumps over the lazy dog. \u00C9cole \u00E9t\u00E9 \u0391\u03B8\u03AE\u03BD\u03B1 "
        u"\u041C\u043E\u0441\u043A\u0432\u0430 \u6771\u4EAC\u90FD 12345\r\n";
    std::u16string s;
    s.reserve(kLargeTextBytes / 2 + sample.size());
    while (s.size() * 2 < kLargeTextBytes) s += sample;
    s.resize(kLargeTextBytes / 2);
    return s;
  }();
  return text;
}

const std::string& LargeBytes() {
  static const std::string bytes = UnicodeToByteString(LargeText());
  return bytes;
}

void BM_UnicodeUpperCase(benchmark::State& state) {
  const std::u16string& text = LargeText();
  for (auto _ : state) benchmark::DoNotOptimize(UnicodeUpperCase(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size() * 2);
}
BENCHMARK(BM_UnicodeUpperCase)->Unit(benchmark::kMillisecond);

void BM_UnicodeLowerCase(benchmark::State& state) {
  const std::u16string& text = LargeText();
  for (auto _ : state) benchmark::DoNotOptimize(UnicodeLowerCase(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size() * 2);
}
BENCHMARK(BM_UnicodeLowerCase)->Unit(benchmark::kMillisecond);

// The same work in 64 KB pieces, the size of a text buffer block: the allocator reuses the memory, so this
// measures the lookups rather than the page faults of a fresh 64 MB result.
template <std::u16string (*Convert)(std::u16string_view)>
void BM_CaseInBlocks(benchmark::State& state) {
  const std::u16string_view text = LargeText();
  constexpr size_t kBlockUnits = 32768;
  for (auto _ : state) {
    for (size_t at = 0; at < text.size(); at += kBlockUnits)
      benchmark::DoNotOptimize(Convert(text.substr(at, kBlockUnits)));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size() * 2);
}
BENCHMARK(BM_CaseInBlocks<UnicodeUpperCase>)->Name("BM_UnicodeUpperCase/64KBblocks")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaseInBlocks<UnicodeLowerCase>)->Name("BM_UnicodeLowerCase/64KBblocks")->Unit(benchmark::kMillisecond);

void BM_UnicodeCompareTextEqual(benchmark::State& state) {
  const std::u16string& text = LargeText();
  const std::u16string upper = UnicodeUpperCase(text);
  for (auto _ : state) benchmark::DoNotOptimize(UnicodeCompareText(text, upper));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size() * 2);
}
BENCHMARK(BM_UnicodeCompareTextEqual)->Unit(benchmark::kMillisecond);

void BM_ByteUpperCase(benchmark::State& state) {
  const std::string& bytes = LargeBytes();
  for (auto _ : state) benchmark::DoNotOptimize(ByteUpperCase(bytes));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes.size());
}
BENCHMARK(BM_ByteUpperCase)->Unit(benchmark::kMillisecond);

}  // namespace bench_stringtools
