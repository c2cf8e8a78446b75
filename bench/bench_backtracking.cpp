// Patterns that backtrack without end, over a line of "a" of 30, 1,000 and 100,000 characters (then "!" for the last),
// in a UTF-16 string buffer and a UTF-8 memory buffer: "(a+)+b" and "(a|aa)+c" need a character the text lacks, which
// the search looks for ahead once an attempt runs long, and answer "no match" in about the time of one scan of the
// text;
// "(\w+\s?)+$" needs no particular character and runs into the step budget ("too_complex" 1: the time is the
// budget's). The counters say which answer each row gave.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "pattern/VQPatternMatcher.h"
#include "pattern/VQRegexParser.h"
#include "text/VQEditDataFormats.h"
#include "textbuffer/VQEditDataBigBuffer.h"
#include "textbuffer/VQEditDataUnicodeString.h"

namespace bench_backtracking {

void Catastrophic(benchmark::State& state, const char16_t* regex, bool utf8, const char* end = "") {
  const std::string text = std::string(static_cast<size_t>(state.range(0)), 'a') + end;
  TVQEditorDataPtr data =
      utf8 ? TVQEditorDataPtr(TVQEditorDataBigBuffer::CreateFromEncoded(text, dfUtf8))
           : TVQEditorDataPtr(std::make_unique<TVQEditorDataUnicodeString>(std::u16string(text.begin(), text.end())));
  TRegexParser parser(false, false, false);
  TPatternMatcher m(parser.ParseString(regex, nullptr));
  bool found = false;
  for (auto _ : state) {
    found = m.FindFirst(data.get());
    m.ReleaseData();
  }
  state.counters["found"] = found;
  state.counters["too_complex"] = m.TooComplex;
}

BENCHMARK_CAPTURE(Catastrophic, RepeatedRunThenB_Utf16, u"(a+)+b", false)->Arg(30)->Arg(1000)->Arg(100000);
BENCHMARK_CAPTURE(Catastrophic, RepeatedRunThenB_Utf8, u"(a+)+b", true)->Arg(30)->Arg(1000)->Arg(100000);
BENCHMARK_CAPTURE(Catastrophic, OneOrTwoThenC_Utf16, u"(a|aa)+c", false)->Arg(30)->Arg(1000)->Arg(100000);
BENCHMARK_CAPTURE(Catastrophic, OneOrTwoThenC_Utf8, u"(a|aa)+c", true)->Arg(30)->Arg(1000)->Arg(100000);
BENCHMARK_CAPTURE(Catastrophic, WordsToTheEnd_Utf16, u"(\\w+\\s?)+$", false, "!")
    ->Arg(30)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Catastrophic, WordsToTheEnd_Utf8, u"(\\w+\\s?)+$", true, "!")
    ->Arg(30)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond);

}  // namespace bench_backtracking
