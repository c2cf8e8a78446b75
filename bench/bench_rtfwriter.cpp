// Throughput of the Rich Text writer on a coloured copy: 10 MB of source text with a colour run every few
// characters, as a syntax-coloured editor hands it over, written to a finished RTF document. Figures are source
// megabytes per second; the plain cases write the same texts in one colour. One case reads an 8-bit text (bytes copied
// in stretches, high bytes escaped), the other a UTF-16 text (code units narrowed in stretches, non-ASCII written as
// "\uN").
#include <benchmark/benchmark.h>

#include <string>

#include "editorservices/RTFWriter.h"
#include "textbuffer/VQEditDataBuffered.h"

namespace bench_rtfwriter {

using namespace edsvc;

constexpr size_t kSourceBytes = 10 * 1000 * 1000;

// Source-like lines; each token (keyword, name, operator, string) gets a run of its own colour.
const std::u16string kLines[] = {
    u"procedure TForm1.Button1Click(Sender: TObject); // caf\u00e9 & cr\u00e8me\r\n",
    u"  if (a < b) and (c > d) then Result := 'x' + IntToStr(42);\r\n",
    u"  {comment with braces} Total := Total + Values[i] * 3.5;\r\n",
    u"\tWriteLn('Plain ASCII line of a typical source file');\r\n",
};

struct TColouredText {
  TVQEditorDataBufferedPtr data;
  TSyntaxArray runs;
};

TColouredText MakeText(TVQEditDataFormat Format, size_t UnitBytes) {
  std::u16string text;
  TSyntaxArray runs;
  for (size_t i = 0; text.size() * UnitBytes < kSourceBytes; ++i) {
    const std::u16string& line = kLines[i % std::size(kLines)];
    size_t tokenStart = 0;
    for (size_t k = 0; k <= line.size(); ++k) {
      if (k < line.size() && line[k] != u' ' && line[k] != u'(' && line[k] != u';') continue;
      runs.push_back(
          {static_cast<int64_t>((text.size() + tokenStart) * UnitBytes), static_cast<int32_t>(runs.size() % 5)});
      tokenStart = k + 1;
    }
    text += line;
  }
  return {TVQEditorDataBuffered::CreateFromText(text, Format), std::move(runs)};
}

const std::vector<TSyntaxColor> kPalette = {
    TSyntaxColor(clDefault, clDefault, 0), TSyntaxColor(0x000080, clDefault, fsBold),
    TSyntaxColor(0x008000, clDefault, fsItalic), TSyntaxColor(0x800000, 0xF0F0F0, 0),
    TSyntaxColor(0x808080, clDefault, fsItalic | fsUnderline)};

void RunRTF(benchmark::State& State, TVQEditDataFormat Format, size_t UnitBytes, bool Coloured = true) {
  InitDefaultDataFormats(1252);
  TColouredText text = MakeText(Format, UnitBytes);
  if (!Coloured) text.runs.resize(1);
  size_t rtfSize = 0;
  for (auto _ : State) {
    TVQSyntaxRTFWriter writer(*text.data, kPalette, text.runs, TVQFontData{10, 2, 0, 1, u"Courier New"});
    rtfSize = writer.GetRTF().size();
    benchmark::DoNotOptimize(rtfSize);
  }
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * text.data->Size);
  State.counters["runs"] = static_cast<double>(text.runs.size());
  State.counters["rtf_MB"] = static_cast<double>(rtfSize) / 1e6;
}

void BM_RTFColoured1252(benchmark::State& State) { RunRTF(State, dfWin1252, 1); }
void BM_RTFColouredUtf16(benchmark::State& State) { RunRTF(State, dfUtf16LE, 2); }
// The same texts in one colour: the cost of the stretch copies alone.
void BM_RTFPlain1252(benchmark::State& State) { RunRTF(State, dfWin1252, 1, false); }
void BM_RTFPlainUtf16(benchmark::State& State) { RunRTF(State, dfUtf16LE, 2, false); }
BENCHMARK(BM_RTFColoured1252)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RTFColouredUtf16)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RTFPlain1252)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RTFPlainUtf16)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace bench_rtfwriter
