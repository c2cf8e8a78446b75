// Reading throughput of the byte buffers: character decoding forward and backward per format family (UTF-8,
// UTF-16, UTF-32, single-byte) through the memory buffer and the stream reader, bulk reads and character counts,
// byte search (FindBytes) in both, and the block cursor over memory and cached blocks, one cursor per character
// as a buffer makes it. The text holds no character beyond U+FFFF: these are the paths that such characters must
// not slow down. Reported as bytes of content per second.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/strings.h"
#include "textbuffer/VQEditDataBigBuffer.h"
#include "textbuffer/VQEditDataBlockFetch.h"
#include "textbuffer/VQEditDataStreamReader.h"

namespace bench_reading {

// 33,554,432 bytes, a multiple of 4, so the UTF-16 and UTF-32 contents end on a whole character.
constexpr size_t kContentBytes = 32 << 20;

// Mixed text: ASCII with accented Latin, Greek and CJK characters, in the family's encoding.
const std::string& Content(TVQEditDataFormat format) {
  // Each slot is filled on its first use and kept until the process ends, so the returned
  // references stay valid. The fixtures ask for it before the timed loops, which keeps the
  // building out of the figures.
  static std::string cache[4];
  // Only formats 1, 6, 4 and 10 may be passed. Another value would land in slot 2 with nothing
  // appended to bytes, and the filling loop below would never end.
  const int slot = format == 1 ? 0 : format == 6 ? 1 : format == 4 ? 3 : 2;
  std::string& s = cache[slot];
  if (s.empty()) {
    const std::u16string piece = u"Search and replace \u00E9l\u00E8ve \u03B1\u03B2\u03B3 \u6587\u5B57 text. ";
    std::string bytes;
    if (format == 1) bytes = plat::Utf16ToUtf8(piece);
    // Low byte first: U+6587 becomes 87 65.
    if (format == 6)
      for (char16_t c : piece) bytes += static_cast<char>(c & 0xFF), bytes += static_cast<char>(c >> 8);
    // The two high bytes can be constant zeros because the piece has no surrogate pairs, so each
    // char16_t is a whole character.
    if (format == 4)
      for (char16_t c : piece) bytes += std::string{static_cast<char>(c & 0xFF), static_cast<char>(c >> 8), 0, 0};
    // Accented Latin letters keep their value (U+00E9 becomes E9), while Greek and CJK turn into
    // '?', so a character is still one byte.
    if (format == 10)
      for (char16_t c : piece) bytes += static_cast<char>(c < 0x100 ? c : '?');
    while (s.size() < kContentBytes) s += bytes;
    // Cuts off what the last piece added beyond the target. In UTF-8 a piece is 47 bytes: 713,924
    // of them make 33,554,428, and the remaining 4 are "Sear", so no character is split. Another
    // piece text could move the cut into the middle of one.
    s.resize(kContentBytes - kContentBytes % 4);
  }
  return s;
}

struct TReaderFixture {
  // Declared before buffer because the stream reader is built on it: it is constructed first and
  // destroyed last.
  TMemoryStream stream;
  std::unique_ptr<TVQEditorDataBinary> buffer;
  // The memory buffer takes its bytes straight from Content, so its stream stays empty.
  TReaderFixture(bool window, TVQEditDataFormat format) : stream(window ? Content(format) : std::string()) {
    if (window)
      buffer = std::make_unique<TVQEditorDataStreamReader>(stream, 0, stream.Size(), format, false);
    else
      buffer = TVQEditorDataBigBuffer::CreateFromEncoded(Content(format), format);
  }
};

void Read(benchmark::State& state, bool window, TVQEditDataFormat format, bool forward) {
  TReaderFixture f(window, format);
  const TVQEditorData& b = *f.buffer;
  for (auto _ : state) {
    PosVQEdit p;
    // Unsigned, so the sum may wrap around without undefined behavior; its value doesn't matter,
    // only that the reads are used.
    unsigned sum = 0;
    // The direction is chosen once per pass, not per character. Both loops rely on the read calls
    // to move p.Offset.
    if (forward) {
      while (p.Offset < b.Size) sum += b.ReadNextChar(p);
    } else {
      p.Offset = b.Size;
      while (p.Offset > 0) sum += b.ReadPrevChar(p);
    }
    benchmark::DoNotOptimize(sum);
  }
  // Rates of different formats are per byte, not per character: the same 32 MiB hold 27,129,116
  // characters in UTF-8 but 8,388,608 in UTF-32.
  state.SetBytesProcessed(state.iterations() * b.Size);
}

// ReadNextChars / ReadPrevChars in runs of 4096, as the matcher and the converters read.
void ReadBulk(benchmark::State& state, TVQEditDataFormat format, bool forward) {
  TReaderFixture f(false, format);
  const TVQEditorData& b = *f.buffer;
  // Allocated once outside the timed loop and reused by each run.
  std::vector<char16_t> out(4096);
  for (auto _ : state) {
    PosVQEdit p;
    if (!forward) p.Offset = b.Size;
    unsigned sum = 0;
    // A count of 0 ends the pass, so out[n - 1] is read only when the run delivered something.
    // Taking one element per run keeps the summing cheap beside the decoding.
    while (size_t n = forward ? b.ReadNextChars(p, out.data(), out.size(), b.Size, nullptr, false)
                              : b.ReadPrevChars(p, out.data(), out.size(), 0, nullptr, false))
      sum += out[n - 1];
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * b.Size);
}

// The number of characters of the whole content.
void CountChars(benchmark::State& state, TVQEditDataFormat format) {
  TReaderFixture f(false, format);
  const TVQEditorData& b = *f.buffer;
  for (auto _ : state) benchmark::DoNotOptimize(b.CharCountBetween(0, b.Size));
  state.SetBytesProcessed(state.iterations() * b.Size);
}

void FindBytes(benchmark::State& state, bool window, bool forward) {
  TReaderFixture f(window, 10);
  const TVQEditorDataBinary& b = *f.buffer;
  for (auto _ : state) {
    PosVQEdit p;
    p.Offset = forward ? 0 : b.Size;
    // The needle agrees with the text for 25 of its 26 bytes wherever two pieces meet, then fails
    // at X. The search thus meets a long partial match every 38 bytes and still has to cross the
    // whole content.
    const int64_t r = b.FindBytes("text. Search and replace X", p, forward ? b.Size : 0);
    // A hit would end the search early, while the rate below counts the whole content.
    if (r >= 0) state.SkipWithError("found");
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(state.iterations() * b.Size);
}

// A chain of full blocks over the content, in memory or as cached clean blocks of a stream.
struct TChainFixture {
  TMemoryStream stream;
  TVQBlockChain chain;
  explicit TChainFixture(bool clean) : stream(Content(1)) {
    const std::string& bytes = Content(1);
    for (size_t at = 0; at < bytes.size(); at += kDataBlockSize) {
      const int32_t n = static_cast<int32_t>(std::min<size_t>(kDataBlockSize, bytes.size() - at));
      // A memory block is given its size and -1, a clean block 0 and its offset in the stream.
      auto* b = new TVQDataBuffer(chain.Last, clean ? 0 : n, clean ? static_cast<int64_t>(at) : -1);
      b->Length = n;
      // Loading happens here, before timing, so the clean case measures blocks whose bytes are
      // already present.
      if (clean)
        b->Load(stream, true);
      else
        std::copy_n(bytes.data() + at, n, b->Bytes.get());
      if (!chain.First) chain.First = b;
      chain.Last = b;
    }
    // Equals the sum of the block lengths; the cursor loop stops by it.
    chain.Size = static_cast<int64_t>(bytes.size());
    chain.Stream = &stream;
  }
  ~TChainFixture() {
    while (chain.Last) {
      // Prev has to be read before its block is deleted. The fixture owns the blocks and frees
      // them from the last to the first.
      TVQDataBuffer* prev = chain.Last->Prev;
      delete chain.Last;
      chain.Last = prev;
    }
  }
};

void BlockCursor(benchmark::State& state, bool clean) {
  TChainFixture f(clean);
  for (auto _ : state) {
    PosVQEdit p;
    InitBlockPos(f.chain, p);
    unsigned sum = 0;
    while (p.Offset < f.chain.Size) {
      TBlockFetch cursor(f.chain, p);
      // The 1 is the format and must match the Content(1) that fills the chain.
      sum += ReadNextCharOf(cursor, 1);
      // Carries the advance back into p; without it the next cursor would start at the same
      // character and the loop would not end.
      cursor.StoreTo(p);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * f.chain.Size);
}

// The arguments after the state are window (true for the stream reader), format and forward.
void BM_MemoryUtf8Forward(benchmark::State& s) { Read(s, false, 1, true); }
void BM_MemoryUtf8Backward(benchmark::State& s) { Read(s, false, 1, false); }
void BM_MemoryUtf16Forward(benchmark::State& s) { Read(s, false, 6, true); }
void BM_MemoryUtf16Backward(benchmark::State& s) { Read(s, false, 6, false); }
void BM_MemoryUtf32Forward(benchmark::State& s) { Read(s, false, 4, true); }
void BM_MemoryUtf32Backward(benchmark::State& s) { Read(s, false, 4, false); }
void BM_MemoryUtf8BulkForward(benchmark::State& s) { ReadBulk(s, 1, true); }
void BM_MemoryUtf8BulkBackward(benchmark::State& s) { ReadBulk(s, 1, false); }
void BM_MemoryUtf32BulkForward(benchmark::State& s) { ReadBulk(s, 4, true); }
void BM_MemoryUtf8CountChars(benchmark::State& s) { CountChars(s, 1); }
void BM_MemoryUtf32CountChars(benchmark::State& s) { CountChars(s, 4); }
void BM_MemorySingleByteForward(benchmark::State& s) { Read(s, false, 10, true); }
void BM_MemorySingleByteBackward(benchmark::State& s) { Read(s, false, 10, false); }
void BM_StreamUtf8Forward(benchmark::State& s) { Read(s, true, 1, true); }
void BM_StreamUtf8Backward(benchmark::State& s) { Read(s, true, 1, false); }
void BM_StreamUtf16Forward(benchmark::State& s) { Read(s, true, 6, true); }
void BM_StreamUtf16Backward(benchmark::State& s) { Read(s, true, 6, false); }
void BM_StreamSingleByteForward(benchmark::State& s) { Read(s, true, 10, true); }
void BM_StreamSingleByteBackward(benchmark::State& s) { Read(s, true, 10, false); }
void BM_MemoryFindBytesForward(benchmark::State& s) { FindBytes(s, false, true); }
void BM_MemoryFindBytesBackward(benchmark::State& s) { FindBytes(s, false, false); }
void BM_StreamFindBytesForward(benchmark::State& s) { FindBytes(s, true, true); }
void BM_StreamFindBytesBackward(benchmark::State& s) { FindBytes(s, true, false); }
void BM_BlockCursorMemoryBlocksUtf8(benchmark::State& s) { BlockCursor(s, false); }
void BM_BlockCursorCachedBlocksUtf8(benchmark::State& s) { BlockCursor(s, true); }

// Milliseconds suit one pass over the content: at 1 GB/s, 32 MiB take about 34 ms.
BENCHMARK(BM_MemoryUtf8Forward)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryUtf8Backward)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryUtf16Forward)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryUtf16Backward)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryUtf32Forward)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryUtf32Backward)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryUtf8BulkForward)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryUtf8BulkBackward)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryUtf32BulkForward)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryUtf8CountChars)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryUtf32CountChars)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemorySingleByteForward)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemorySingleByteBackward)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamUtf8Forward)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamUtf8Backward)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamUtf16Forward)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamUtf16Backward)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamSingleByteForward)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamSingleByteBackward)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryFindBytesForward)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryFindBytesBackward)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamFindBytesForward)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamFindBytesBackward)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlockCursorMemoryBlocksUtf8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlockCursorCachedBlocksUtf8)->Unit(benchmark::kMillisecond);

}  // namespace bench_reading
