// Throughput of the XML writer: a 100 MB document of indented text elements written into a stream that
// discards its bytes, so the figure is the writer's own cost (encoding, escapes, buffering), not a disk's.
// The texts mix ASCII with a few escapes and two- and three-byte characters, as stored results do.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "BenchStreams.h"
#include "text/VQXMLwrite.h"

namespace bench_xmlwriter {

constexpr int64_t kDocumentBytes = 100 * 1000 * 1000;

void BM_WriteTextElements(benchmark::State& state) {
  const std::vector<std::u16string> lines = {
      u"procedure TForm1.Button1Click(Sender: TObject); // caf\u00E9 & cr\u00E8me",
      u"  if (a < b) and (c > d) then Result := 'x' + \u20AC;",
      u"Plain ASCII line of a typical source file with some words in it.",
      u"\u041F\u0440\u0438\u0432\u0435\u0442, \u043C\u0438\u0440 \"quoted\"",
  };
  int64_t total = 0;
  for (auto _ : state) {
    TDiscardStream out;
    TVQXMLWriter w(out, true);
    w.WriteHeader(false);
    w.WriteOpeningTag("results");
    while (out.Size() < kDocumentBytes) {
      w.WriteOpeningTag("line");
      w.WriteRawAttribute("number", "12345");
      w.WriteText(lines[static_cast<size_t>(out.Size()) % lines.size()]);
      w.WriteClosingTag("line");
      w.WriteTextElements("text", lines);
    }
    w.WriteClosingTag("results");
    w.Flush();
    total += out.Size();
  }
  state.SetBytesProcessed(total);
}
BENCHMARK(BM_WriteTextElements)->Unit(benchmark::kMillisecond);

}  // namespace bench_xmlwriter
