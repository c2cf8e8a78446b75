// Throughput of the literal searches over a 100 MB UTF-16 string buffer: FindText and FindTextIgnoreCase,
// forward and backward, for a needle that occurs only at the far end (so the whole text is scanned).
// Reported as bytes of buffer scanned per second.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "textbuffer/VQEditDataUnicodeString.h"

namespace bench_textbuffer {

constexpr int64_t kBufferBytes = 100 * 1000 * 1000;

// Mixed-case prose-like text with many partial matches of both needles; "Start Marker" stands only at the
// start and "needle in a haystack" only at the end, so every search scans the whole buffer.
const TVQEditorDataUnicodeString& Haystack() {
  static const std::unique_ptr<TVQEditorDataUnicodeString> buffer = [] {
    const std::u16string piece = u"Need a needle? Needles in a Haystack, near the neat nest of Start Mark. ";
    std::u16string text = u"Start Marker ";
    text.reserve(kBufferBytes / 2 + piece.size());
    while (text.size() * 2 < static_cast<size_t>(kBufferBytes)) text += piece;
    text.resize(kBufferBytes / 2 - 20);
    text += u"needle in a haystack";
    return std::make_unique<TVQEditorDataUnicodeString>(std::move(text));
  }();
  return *buffer;
}

void Search(benchmark::State& state, bool ignoreCase, bool forward) {
  const TVQEditorDataUnicodeString& buf = Haystack();
  // Needles for the case-insensitive search are given lowercased.
  const std::u16string needle = forward ? u"needle in a haystack" : ignoreCase ? u"start marker" : u"Start Marker";
  for (auto _ : state) {
    PosVQEdit p;
    p.Offset = forward ? 0 : buf.Size;
    const int64_t limit = forward ? buf.Size : 0;
    const int64_t r = ignoreCase ? buf.FindTextIgnoreCase(needle, p, limit) : buf.FindText(needle, p, limit);
    if (r < 0) state.SkipWithError("not found");
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(state.iterations() * buf.Size);
}

void BM_FindTextForward(benchmark::State& s) { Search(s, false, true); }
void BM_FindTextBackward(benchmark::State& s) { Search(s, false, false); }
void BM_FindTextIgnoreCaseForward(benchmark::State& s) { Search(s, true, true); }
void BM_FindTextIgnoreCaseBackward(benchmark::State& s) { Search(s, true, false); }

BENCHMARK(BM_FindTextForward)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindTextBackward)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindTextIgnoreCaseForward)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindTextIgnoreCaseBackward)->Unit(benchmark::kMillisecond);

}  // namespace bench_textbuffer
