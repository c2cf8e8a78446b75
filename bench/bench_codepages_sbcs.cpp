// Throughput of the byte-per-character code pages, as the text buffers use them: decoding 100 MB through a
// format's decode table (a reader's inner loop) or through DecodeSingleByte (the pattern matcher's call), and
// encoding 100 MB worth of code units through the format's encoder (conversion and saving). VNI, which
// composes byte pairs, is measured the same way. Figures are bytes of code-page data per second.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "text/VQEditMappings8bit.h"
#include "text/VQEditMappings8bitMore.h"

namespace bench_codepages_sbcs {

constexpr size_t kTotalBytes = 100u << 20;  // 100 MB per iteration
constexpr size_t kChunk = 64u << 10;        // processed in chunks, as a buffer reads blocks

// One chunk of pseudo-random bytes, repeated to make up the total.
std::vector<uint8_t> RandomBytes() {
  std::vector<uint8_t> bytes(kChunk);
  std::mt19937 random(42);
  for (uint8_t& b : bytes) b = uint8_t(random());
  return bytes;
}

void BM_DecodeThroughTable(benchmark::State& state) {
  const TVQEditDataFormat format = TVQEditDataFormat(state.range(0));
  const std::vector<uint8_t> bytes = RandomBytes();
  std::vector<char16_t> text(kChunk);
  for (auto _ : state) {
    const char16_t* table = SingleByteDecodeTableOf(format);
    for (size_t done = 0; done < kTotalBytes; done += kChunk) {
      for (size_t i = 0; i < kChunk; ++i) text[i] = table[bytes[i]];
      benchmark::DoNotOptimize(text.data());
      benchmark::ClobberMemory();
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTotalBytes));
}
BENCHMARK(BM_DecodeThroughTable)->Arg(10)->Arg(48)->Arg(182)->Unit(benchmark::kMillisecond);

void BM_DecodeSingleByteCalls(benchmark::State& state) {
  const TVQEditDataFormat format = TVQEditDataFormat(state.range(0));
  const std::vector<uint8_t> bytes = RandomBytes();
  std::vector<char16_t> text(kChunk);
  for (auto _ : state) {
    for (size_t done = 0; done < kTotalBytes; done += kChunk) {
      for (size_t i = 0; i < kChunk; ++i) text[i] = DecodeSingleByte(bytes[i], format);
      benchmark::DoNotOptimize(text.data());
      benchmark::ClobberMemory();
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTotalBytes));
}
BENCHMARK(BM_DecodeSingleByteCalls)->Arg(10)->Arg(182)->Unit(benchmark::kMillisecond);

// Encoding text that the format can hold (the decoded random bytes), one encoder call per code unit.
void BM_EncodeThroughEncoder(benchmark::State& state) {
  const TVQEditDataFormat format = TVQEditDataFormat(state.range(0));
  const std::vector<uint8_t> bytes = RandomBytes();
  std::vector<char16_t> text(kChunk);
  for (size_t i = 0; i < kChunk; ++i) text[i] = DecodeSingleByte(bytes[i], format);
  std::vector<uint8_t> out(kChunk);
  for (auto _ : state) {
    const TSingleByteEncoder encode = SingleByteEncoderOf(format);
    for (size_t done = 0; done < kTotalBytes; done += kChunk) {
      for (size_t i = 0; i < kChunk; ++i) out[i] = encode(text[i]);
      benchmark::DoNotOptimize(out.data());
      benchmark::ClobberMemory();
    }
  }
  UnmappableCharFound = false;
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTotalBytes));
}
BENCHMARK(BM_EncodeThroughEncoder)->Arg(10)->Arg(48)->Arg(182)->Arg(185)->Unit(benchmark::kMillisecond);

// Vietnamese text in VNI: a reader's forward loop over letter-and-mark pairs.
std::string VNIText() {
  const char16_t sample[] = u"Ti\u1EBFng Vi\u1EC7t c\u00F3 d\u1EA5u: \u0110\u01B0\u1EDDng ph\u1ED1 H\u00E0 N\u1ED9i. ";
  std::string bytes;
  while (bytes.size() < kChunk)
    for (const char16_t* p = sample; *p; ++p) {
      const uint16_t v = EncodeVNI(*p);
      if (v > 0xFF) bytes += char(v >> 8);
      bytes += char(v & 0xFF);
    }
  bytes.resize(kChunk);
  return bytes;
}

void BM_DecodeVNI(benchmark::State& state) {
  const std::string bytes = VNIText();
  std::vector<char16_t> text(kChunk);
  for (auto _ : state) {
    for (size_t done = 0; done < kTotalBytes; done += kChunk) {
      size_t n = 0;
      for (size_t i = 0; i < kChunk;) {
        const uint8_t next = i + 1 < kChunk ? uint8_t(bytes[i + 1]) : 0;
        int combined;
        text[n++] = ComposeVNI(uint8_t(bytes[i]), next, combined);
        i += 1 + combined;
      }
      benchmark::DoNotOptimize(text.data());
      benchmark::ClobberMemory();
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTotalBytes));
}
BENCHMARK(BM_DecodeVNI)->Unit(benchmark::kMillisecond);

}  // namespace bench_codepages_sbcs
