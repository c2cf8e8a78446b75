// Throughput of the stateful formats: reading a whole content from the start (TVQStatefulSourceReader, as the
// format conversion drives it) and writing a buffer's text through WriteStateful, for UTF-7, ISO-2022-JP and
// HZ. Reported as bytes of content (read) or of UTF-16 text (written) per second.
#include <benchmark/benchmark.h>

#include <string>

#include "textbuffer/VQEditDataStateful.h"
#include "textbuffer/VQEditDataUnicodeString.h"

namespace bench_stateful {

constexpr size_t kTextUnits = 4 << 20;

const std::u16string& Text() {
  static const std::u16string text = [] {
    const std::u16string line = u"Search and replace \u65E5\u672C\u8A9E \u6587\u5B57 text 1+1=2 ~ \\.\r\n";
    std::u16string s;
    while (s.size() < kTextUnits) s += line;
    return s;
  }();
  return text;
}

void Read(benchmark::State& state, TVQEditDataFormat format) {
  const std::string bytes = EncodeStatefulString(format, Text(), false);
  for (auto _ : state) {
    TBytesFetch f(bytes);
    TVQStatefulSourceReader reader(format, format);
    size_t n = 0;
    while (reader.HasMore(f))
      if (reader.ReadSourceChar(f)) ++n;
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

void Write(benchmark::State& state, TVQEditDataFormat format) {
  TVQEditorDataUnicodeString buffer(Text());
  for (auto _ : state) {
    TMemoryStream out;
    benchmark::DoNotOptimize(buffer.WriteStateful(out, format, false));
  }
  state.SetBytesProcessed(state.iterations() * buffer.Size);
}

void BM_ReadUtf7(benchmark::State& s) { Read(s, 200); }
void BM_ReadIso2022Jp(benchmark::State& s) { Read(s, 210); }
void BM_ReadHz(benchmark::State& s) { Read(s, 218); }
void BM_WriteUtf7(benchmark::State& s) { Write(s, 200); }
void BM_WriteIso2022Jp(benchmark::State& s) { Write(s, 210); }
void BM_WriteHz(benchmark::State& s) { Write(s, 218); }

BENCHMARK(BM_ReadUtf7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadIso2022Jp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadHz)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteUtf7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteIso2022Jp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteHz)->Unit(benchmark::kMillisecond);

}  // namespace bench_stateful
