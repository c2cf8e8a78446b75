// What the pattern optimiser buys: each pattern is searched through the same text as built (argument 0)
// and after TPattern::Finish (argument 1), every match counted, throughput in bytes of text per second.
//   - alternatives with a common start ("alpha|alps|also|alto"), factored into "al" and the rest;
//   - "\d+x" over long digit runs, where the digits become possessive;
//   - "(?<=x)abc", whose lookbehind moves behind the match so "abc" is found by the literal search;
//   - "\Aabc" on a text that does not start with it, anchored: one attempt instead of one per position;
//   - "[qxz]\w+|j\d", where the first-character set skips the other characters;
//   - "needle" built from characters, merged into one text for the literal search.
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <string>

#include "pattern/VQPatternBuilder.h"
#include "pattern/VQPatternMatcher.h"
#include "textbuffer/VQEditDataUnicodeString.h"

namespace bench_optimise {

constexpr size_t kChars = 5 * 1000 * 1000;  // 10 MB of UTF-16

// English-like words of random letters and lengths (fixed seed), with a run of digits now and then.
const TVQEditorDataUnicodeString& Text() {
  static const std::unique_ptr<TVQEditorDataUnicodeString> buffer = [] {
    std::u16string text;
    text.reserve(kChars + 100);
    uint32_t seed = 2024;
    auto next = [&] { return seed = seed * 1103515245 + 12345, (seed >> 16) & 0x7FFF; };
    static const char16_t kLetters[] = u"etaoinshrdlcumwfgypbvkjxqz";
    while (text.size() < kChars) {
      const uint32_t r = next();
      if (r % 50 == 0) {
        text.append(40 + r % 40, u'7');  // a long digit run
      } else {
        for (uint32_t n = 2 + r % 8; n > 0; --n) text += kLetters[(next() % 26 + next() % 26) / 2];
      }
      text += r % 13 == 0 ? u'\n' : u' ';
    }
    text.resize(kChars);
    return std::make_unique<TVQEditorDataUnicodeString>(std::move(text));
  }();
  return *buffer;
}

void Search(benchmark::State& state, const std::function<void(TPatternBuilder&)>& build) {
  auto& data = const_cast<TVQEditorDataUnicodeString&>(Text());
  TPatternBuilder b;
  build(b);
  auto pattern = b.Finish();
  if (state.range(0)) pattern->Finish();
  TPatternMatcher m(std::move(pattern));
  int64_t matches = 0;
  for (auto _ : state) {
    matches = 0;
    for (bool found = m.FindFirst(&data); found; found = m.FindNext()) ++matches;
  }
  state.counters["matches"] = static_cast<double>(matches);
  state.SetBytesProcessed(state.iterations() * data.Size);
  state.SetLabel(state.range(0) ? "finished" : "as built");
}

void Chars(TPatternBuilder& b, std::u16string_view s) {
  for (char16_t c : s) b.Char(c);
}

void BM_CommonStart(benchmark::State& s) {
  Search(s, [](TPatternBuilder& b) {
    Chars(b, u"alpha"), b.Or(), Chars(b, u"alps"), b.Or(), Chars(b, u"also"), b.Or(), Chars(b, u"alto");
  });
}

void BM_DigitsThenX(benchmark::State& s) {
  Search(s, [](TPatternBuilder& b) { b.Class(TSharedCharSet::Digits).Plus().Char(u'x'); });
}

void BM_LeadingLookbehind(benchmark::State& s) {
  Search(s, [](TPatternBuilder& b) { b.Open(TPatternBuilder::kLookbehind).Char(u'x').Close(), Chars(b, u"abc"); });
}

void BM_TextStart(benchmark::State& s) {
  Search(s, [](TPatternBuilder& b) { b.Add(TPatternToken::CreateSubjectEdge(true)), Chars(b, u"abc"); });
}

void BM_FirstCharacters(benchmark::State& s) {
  Search(s, [](TPatternBuilder& b) {
    b.Class(u"qxz").Class(TSharedCharSet::AsciiWord).Plus().Or().Char(u'j').Class(TSharedCharSet::Digits);
  });
}

void BM_LeadingCharacters(benchmark::State& s) {
  Search(s, [](TPatternBuilder& b) { Chars(b, u"needle"); });
}

BENCHMARK(BM_CommonStart)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DigitsThenX)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LeadingLookbehind)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextStart)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirstCharacters)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LeadingCharacters)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace bench_optimise
