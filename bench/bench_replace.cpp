// Throughput of replace-all, reported as bytes of the original text per second:
//   - the yardstick: a plain search for every match of the same pattern in the same block buffer;
//   - in place in a block buffer (UTF-8) of 20 MB, a match about every 80 bytes, replaced by a text with two
//     group references (the captures are inserted as byte copies);
//   - the same with a reference to the whole match only, which leaves the matched bytes where they are;
//   - the one-call string function over 2 MB of UTF-16 with the same matches.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "pattern/VQPatternReplace.h"
#include "pattern/VQRegexFunctions.h"
#include "pattern/VQRegexParser.h"
#include "pattern/VQRegexReplaceParser.h"
#include "textbuffer/VQEditDataBuffered.h"

namespace bench_replace {

constexpr TVQEditDataFormat kUtf8Format = 1;

std::string Text(size_t size) {
  const std::string piece = "Need a needle? Needles in a haystack, near the neat nest of needy nerds. key=";
  std::string text;
  text.reserve(size + 200);
  for (int i = 0; text.size() < size; ++i) text += piece + std::to_string(i % 1000) + "\n";
  return text;
}

void BM_SearchOnly(benchmark::State& state) {
  const std::string text = Text(20 << 20);
  TRegexParser parser(false, false, false);
  TPatternMatcher m(parser.ParseString(u"(\\w+)=(\\d+)", nullptr));
  TVQEditorDataBufferedPtr data = TVQEditorDataBuffered::CreateFromEncoded(text, kUtf8Format);
  int64_t count = 0;
  for (auto _ : state) {
    count = 0;
    for (bool found = m.FindFirst(data.get()); found; found = m.FindNext()) ++count;
  }
  state.counters["matches"] = static_cast<double>(count);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void InPlace(benchmark::State& state, const char16_t* replacement) {
  const std::string text = Text(20 << 20);
  TRegexParser parser(false, false, false);
  TPatternMatcher m(parser.ParseString(u"(\\w+)=(\\d+)", nullptr));
  TRegexReplaceParser replaceParser(false, false);
  std::unique_ptr<TPatternReplacement> tokens = replaceParser.ParseReplacement(*m.Pattern, replacement);
  int64_t count = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TVQEditorDataBufferedPtr data = TVQEditorDataBuffered::CreateFromEncoded(text, kUtf8Format);
    state.ResumeTiming();
    count = m.ReplaceAll(tokens.get(), data.get());
    m.ReleaseData();
  }
  state.counters["matches"] = static_cast<double>(count);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_ReplaceInPlaceGroups(benchmark::State& state) { InPlace(state, u"$2:$1"); }
void BM_ReplaceInPlaceWholeMatch(benchmark::State& state) { InPlace(state, u"[$0]"); }

void BM_RegexReplaceAllString(benchmark::State& state) {
  const std::string bytes = Text(static_cast<size_t>(state.range(0)) << 20);
  const std::u16string text(bytes.begin(), bytes.end());
  for (auto _ : state) benchmark::DoNotOptimize(RegexReplaceAll(text, u"(\\w+)=(\\d+)", u"$2:$1"));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size() * 2));
}

BENCHMARK(BM_SearchOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplaceInPlaceGroups)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplaceInPlaceWholeMatch)->Unit(benchmark::kMillisecond);
// The argument is the text's length in MiB of characters (twice as many bytes).
BENCHMARK(BM_RegexReplaceAllString)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace bench_replace
