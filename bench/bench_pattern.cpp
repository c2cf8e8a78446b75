// Throughput of the backtracking matcher over UTF-16 string buffers, reported as bytes of buffer searched
// per second:
//   - a literal-led pattern over 100 MB: the first token is found by the buffer's literal search, not by an
//     attempt at every position (a baseline runs the same pattern with a class as its first token, which is
//     tried position by position);
//   - a greedy ".*x" over lines of text, which gives back characters until it meets the last "x" of each line;
//   - the any-character token over fixed-width text, whose repetitions are taken by arithmetic on the offset
//     (the time per search does not grow with the text);
//   - text with characters beyond U+FFFF, which the matcher reads as one character each: a class of two of them
//     scanned for, a negated class running over the pairs, and ".*x" over the lines in a memory buffer of
//     UTF-16 (read a character at a time there, as a pair may lie in reach);
//   - "\w+" over 32 MB of English words in UTF-8, its matches found one by one and counted at once (CountInRange),
//     the loop of a word count;
//   - the compile of a short pattern with classes of character categories (\w, \d, \W), which a regex list or a
//     fuzzer pays once per pattern.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "pattern/VQPatternBuilder.h"
#include "pattern/VQPatternMatcher.h"
#include "pattern/VQRegexFunctions.h"
#include "text/VQEditDataFormats.h"
#include "textbuffer/VQEditDataBigBuffer.h"
#include "textbuffer/VQEditDataUnicodeString.h"

namespace bench_pattern {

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

// 10 MB of words with an emoji or a CJK ideograph from beyond the BMP every few words; U+1F603 every 4 KB.
const TVQEditorDataUnicodeString& Emoji() {
  static const std::unique_ptr<TVQEditorDataUnicodeString> buffer = [] {
    const std::u16string pieces[] = {u"word ", u"text ", u"\U0001F600 ", u"more ", u"\U00020000 ", u"x "};
    std::u16string text;
    const size_t chars = 5 * 1000 * 1000;
    uint32_t seed = 7;
    size_t next = 2048;
    while (text.size() < chars) {
      seed = seed * 1103515245 + 12345;
      text += pieces[(seed >> 16) % std::size(pieces)];
      if (text.size() >= next) {
        text += u"\U0001F603";
        next += 2048;
      }
    }
    return std::make_unique<TVQEditorDataUnicodeString>(std::move(text));
  }();
  return *buffer;
}

void RunRegex(benchmark::State& state, std::u16string_view regex, TVQEditorData& data) {
  std::unique_ptr<TPatternMatcher> m = CompileRegexMatcher(regex, false, false, false, false);
  int64_t matches = 0;
  for (auto _ : state) matches = CountMatches(*m, data);
  state.counters["matches"] = static_cast<double>(matches);
  state.SetBytesProcessed(state.iterations() * data.Size);
}

void BM_SupplementaryClassScan(benchmark::State& state) {
  RunRegex(state, u"[\U0001F603\U0001F602]", const_cast<TVQEditorDataUnicodeString&>(Emoji()));
}

void BM_SupplementaryNegatedRun(benchmark::State& state) {
  RunRegex(state, u"[^\U0001F600 ]+", const_cast<TVQEditorDataUnicodeString&>(Emoji()));
}

void BM_GreedyDotStarXMemoryUtf16(benchmark::State& state) {
  static const TVQEditorDataPtr memory = TVQEditorDataBigBuffer::CreateFromText(Lines().Text());
  RunRegex(state, u".*x", *memory);
}

// 32 MB of words in a UTF-8 memory buffer, with a word beyond ASCII ("naïve") now and then.
TVQEditorData& Words() {
  static const TVQEditorDataPtr buffer = [] {
    const std::string pieces[] = {"the ", "kernel ", "driver, ", "reads\n", "a ", "buffer_size ", "of 4096 "};
    std::string text;
    uint32_t seed = 11;
    while (text.size() < (32u << 20)) {
      seed = seed * 1103515245 + 12345;
      const uint32_t pick = (seed >> 16) % 64;
      text += pick == 0 ? std::string("naïve ") : pieces[pick % std::size(pieces)];
    }
    return TVQEditorDataBigBuffer::CreateFromEncoded(text, DataFormatFromName(u"utf8"));
  }();
  return *buffer;
}

// Arg 0: FindFirst/FindNext match by match; 1: CountInRange.
void BM_WordCount(benchmark::State& state) {
  TVQEditorData& data = Words();
  std::unique_ptr<TPatternMatcher> m = CompileRegexMatcher(u"\\w+", false, false, false, false);
  int64_t matches = 0;
  for (auto _ : state)
    matches = state.range(0) ? m->CountInRange(0, data.Size, false, &data, data.Size, 0) : CountMatches(*m, data);
  state.counters["matches"] = static_cast<double>(matches);
  state.SetBytesProcessed(state.iterations() * data.Size);
}

// Compiles a pattern whose classes are built from the Unicode categories.
void BM_CompileCategoryClasses(benchmark::State& state) {
  for (auto _ : state) {
    std::unique_ptr<TPatternMatcher> m = CompileRegexMatcher(u"(\\w+)\\s*=\\s*\\d+\\W", false, false, false, false);
    benchmark::DoNotOptimize(m.get());
  }
}

BENCHMARK(BM_CompileCategoryClasses)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WordCount)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SupplementaryClassScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SupplementaryNegatedRun)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GreedyDotStarXMemoryUtf16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiteralLedPattern)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClassLedPattern)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GreedyDotStarX)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnyCharSkip)->Arg(1000)->Arg(1000000)->Arg(50000000)->Unit(benchmark::kMicrosecond);

}  // namespace bench_pattern
