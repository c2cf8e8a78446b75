// Throughput of the backtracking matcher over UTF-16 string buffers, reported as bytes of buffer searched
// per second:
//   - a literal-led pattern over 100 MB: the first token is found by the buffer's literal search, not by an
//     attempt at every position (a baseline runs the same pattern with a class as its first token, which is
//     tried position by position);
//   - a greedy ".*x" over lines of text, which gives back characters until it meets the last "x" of each line;
//   - the any-character token over fixed-width text, whose repetitions are taken by arithmetic on the offset
//     (the time per search does not grow with the text).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "pattern/VQPatternBuilder.h"
#include "pattern/VQPatternMatcher.h"
#include "textbuffer/VQEditDataUnicodeString.h"

namespace {

constexpr size_t kBigChars = 50 * 1000 * 1000;  // 100 MB of UTF-16

// Prose-like text in which "needle" occurs about every 64 KB, each time followed by digits.
const TVQEditorDataUnicodeString& Prose() {
  static const std::unique_ptr<TVQEditorDataUnicodeString> buffer = [] {
    const std::u16string piece = u"Need a needle? Needles in a Haystack, near the neat nest of needy nerds. ";
    std::u16string text;
    text.reserve(kBigChars + 100);
    size_t next = 0;
    while (text.size() < kBigChars) {
      text += piece;
      if (text.size() >= next) {
        text += u"needle42 ";
        next += 32768;
      }
    }
    text.resize(kBigChars);
    return std::make_unique<TVQEditorDataUnicodeString>(std::move(text));
  }();
  return *buffer;
}

// Counts every match of FindFirst/FindNext.
int64_t CountMatches(TPatternMatcher& m, TVQEditorData& data) {
  int64_t n = 0;
  for (bool found = m.FindFirst(&data); found; found = m.FindNext()) ++n;
  return n;
}

// "needle\d+" and the same with a one-character class first ("[n]eedle\d+").
void LiteralLed(benchmark::State& state, bool literalFirst) {
  auto& data = const_cast<TVQEditorDataUnicodeString&>(Prose());
  TPatternBuilder b;
  if (literalFirst)
    b.Text(u"needle");
  else
    b.Class(u"n").Text(u"eedle");
  b.Class(TSharedCharSet::Digits).Plus();
  TPatternMatcher m(b.Finish());
  int64_t matches = 0;
  for (auto _ : state) matches = CountMatches(m, data);
  state.counters["matches"] = static_cast<double>(matches);
  state.SetBytesProcessed(state.iterations() * data.Size);
}

void BM_LiteralLedPattern(benchmark::State& s) { LiteralLed(s, true); }
void BM_ClassLedPattern(benchmark::State& s) { LiteralLed(s, false); }

// Lines of 80 characters; most hold an "x" somewhere, so ".*x" runs to the line end and gives back.
const TVQEditorDataUnicodeString& Lines() {
  static const std::unique_ptr<TVQEditorDataUnicodeString> buffer = [] {
    std::u16string text;
    const size_t chars = 5 * 1000 * 1000;
    text.reserve(chars + 100);
    uint32_t seed = 12345;
    while (text.size() < chars) {
      std::u16string line(79, u'a');
      for (char16_t& c : line) {
        seed = seed * 1103515245 + 12345;
        c = static_cast<char16_t>(u'a' + (seed >> 16) % 23);  // letters a to w, no x
      }
      seed = seed * 1103515245 + 12345;
      if ((seed >> 16) % 4) line[(seed >> 8) % 79] = u'x';
      text += line;
      text += u'\n';
    }
    return std::make_unique<TVQEditorDataUnicodeString>(std::move(text));
  }();
  return *buffer;
}

void BM_GreedyDotStarX(benchmark::State& state) {
  auto& data = const_cast<TVQEditorDataUnicodeString&>(Lines());
  TPatternBuilder b;
  b.Dot().Star().Char(u'x');
  TPatternMatcher m(b.Finish());
  int64_t matches = 0;
  for (auto _ : state) matches = CountMatches(m, data);
  state.counters["matches"] = static_cast<double>(matches);
  state.SetBytesProcessed(state.iterations() * data.Size);
}

// "(?s).{n}" over n characters of a fixed-width buffer: one arithmetic step however large n is.
void BM_AnyCharSkip(benchmark::State& state) {
  auto& data = const_cast<TVQEditorDataUnicodeString&>(Prose());
  const int32_t n = static_cast<int32_t>(state.range(0));
  TPatternBuilder b;
  b.Any().Repeat(n, n);
  auto p = b.Finish();
  p->Anchored = true;
  TPatternMatcher m(std::move(p));
  for (auto _ : state) {
    if (!m.FindFirst(&data)) state.SkipWithError("no match");
    benchmark::DoNotOptimize(m.MatchEnd.Offset);
  }
  state.SetBytesProcessed(state.iterations() * int64_t{n} * 2);
}

}  // namespace

BENCHMARK(BM_LiteralLedPattern)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClassLedPattern)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GreedyDotStarX)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnyCharSkip)->Arg(1000)->Arg(1000000)->Arg(50000000)->Unit(benchmark::kMicrosecond);
