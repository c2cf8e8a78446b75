// What a search pays before it reads any text: compiling a regex, making a matcher and finding the first match in a
// small file (2 KB of UTF-8 in a memory buffer, as a worker holds it), for every file of a run. The patterns are
// those of bench_regex_compare whose start is costliest: literals and alternations ignoring case (their scan
// tables list every form of each character), a back-reference (backtracking records) and plain literals for
// comparison. The time should follow the pattern's size, not the size of the character tables or of the
// backtracking allowance.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "pattern/VQPatternMatcher.h"
#include "pattern/VQRegexParser.h"
#include "platform/strings.h"
#include "text/VQEditDataFormats.h"
#include "textbuffer/VQEditDataBigBuffer.h"

namespace bench_regex_compare_start {

struct TStartCase {
  const char* regex;
  bool ignoreCase;
};

const TStartCase kStartCases[] = {
    {"PM_RESUME", false},        {"struct", true},         {"ERR_SYS|PME_TURN_OFF|LINK_REQ_RST|CFG_BME_EVT", false},
    {"straße|größe|café", true}, {"(\\w+)\\s+\\1", false}, {"(?<=struct )\\w+", false},
};

// A small C file: the match lies near its end, so the first search reads most of it.
const TVQByteArray& SmallFile() {
  static const TVQByteArray bytes = [] {
    std::string s;
    while (s.size() < 2000) s += "static int probe(struct device *dev)\n{\n\treturn dev->id;\n}\n";
    s += "/* PM_RESUME ERR_SYS straße struct the the café */\nstruct x y;\n";
    return std::make_shared<const ByteString>(s.begin(), s.end());
  }();
  return bytes;
}

void BM_CompileAndFirstMatch(benchmark::State& state) {
  const TStartCase& c = kStartCases[state.range(0)];
  const TVQEditorDataBigBufferPtr data = TVQEditorDataBigBuffer::Create(SmallFile(), dfUtf8);
  TRegexParser parser(false, false, false);
  TRegexOptions options;
  options.CaseInsensitive = c.ignoreCase;
  const std::u16string regex = plat::Utf8ToUtf16(c.regex);
  for (auto _ : state) {
    TPatternMatcher m(parser.ParseString(regex, &options));
    benchmark::DoNotOptimize(m.FindFirst(data.get()));
    m.ReleaseData();
  }
  state.SetLabel(std::string(c.regex) + (c.ignoreCase ? " -i" : ""));
}
BENCHMARK(BM_CompileAndFirstMatch)->DenseRange(0, std::size(kStartCases) - 1)->Unit(benchmark::kMicrosecond);

}  // namespace bench_regex_compare_start
