// Throughput of the XML reader: one pass over a 100 MB document as the writer produces stored results
// (indented elements with attributes, text with escapes and multi-byte characters, CDATA sections, comments
// and hexadecimal data), read from a file through the stream reader. Every attribute and text is decoded
// into a string, so the figure is the cost a loader of stored documents pays.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/stream.h"
#include "platform/strings.h"
#include "text/VQXMLwrite.h"
#include "textbuffer/VQXMLread.h"

namespace bench_xmlreader {

constexpr int64_t kDocumentBytes = 100 * 1000 * 1000;

// Writes the document once into a temporary file and removes it at exit.
class TDocumentFile {
 public:
  TDocumentFile() {
    char name[] = "/tmp/bench_xmlreader_XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) std::abort();
    close(fd);
    path_ = name;
    TFileStream out(plat::Utf8ToUtf16(path_), TFileStream::fmCreate);
    TVQXMLWriter w(out, true);
    const std::vector<std::u16string> lines = {
        u"procedure TForm1.Button1Click(Sender: TObject); // caf\u00E9 & cr\u00E8me",
        u"  if (a < b) and (c > d) then Result := 'x' + \u20AC;",
        u"Plain ASCII line of a typical source file with some words in it.",
        u"\u041F\u0440\u0438\u0432\u0435\u0442, \u043C\u0438\u0440 \"quoted\"",
    };
    w.WriteHeader(false);
    w.WriteOpeningTag("results");
    int64_t n = 0;
    while (out.Size() < kDocumentBytes) {
      const std::u16string& line = lines[static_cast<size_t>(n++) % lines.size()];
      w.WriteOpeningTag("line");
      w.WriteRawAttribute("number", std::to_string(n));
      w.WriteAttribute("file", u"/home/user/src/project/unit" + plat::AsciiToUtf16(std::to_string(n % 97)) + u".pas");
      w.WriteBoolAttribute("match", n % 3 == 0);
      w.WriteTextElement("text", line);
      w.WriteCDATAElement("code", line);
      w.WriteHexElement("bytes", "\x01\x02\xFE\xFF text bytes");
      w.WriteRaw("<!-- a comment between lines -->");
      w.WriteClosingTag("line");
    }
    w.WriteClosingTag("results");
    w.Flush();
  }
  ~TDocumentFile() { std::remove(path_.c_str()); }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

const TDocumentFile& Document() {
  static const TDocumentFile file;
  return file;
}

void BM_ReadDocument(benchmark::State& state) {
  const TDocumentFile& doc = Document();
  int64_t total = 0, elements = 0;
  for (auto _ : state) {
    TFileStream in(plat::Utf8ToUtf16(doc.Path()), TFileStream::fmOpenRead);
    TVQXMLReader r(in, false);
    r.ReadHeader();
    r.ReadTag();
    std::u16string text;
    std::string bytes;
    while (r.ReadTag()) {  // <line ...>
      while (r.ReadAttribute()) benchmark::DoNotOptimize(r.Value.size());
      while (r.ReadTag()) {
        ++elements;
        if (r.Name == u"bytes")
          r.ReadHexElement({}, bytes);
        else
          r.ReadTextElement({}, text);
      }
    }
    total += r.Source->Size;
  }
  state.SetBytesProcessed(total);
  state.counters["elements"] = benchmark::Counter(static_cast<double>(elements), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadDocument)->Unit(benchmark::kMillisecond);

}  // namespace bench_xmlreader
