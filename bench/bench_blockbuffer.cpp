// Editing speed of the block buffer: 100,000 random small edits (inserts, deletes and replaces of 1 to 16 bytes
// at random offsets) on a buffer of 100 MB, held in memory or loaded on demand from a stream read at random.
// Reported as edits per second (items per second); building the buffer is not timed.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

#include "textbuffer/VQEditDataBuffered.h"

namespace bench_blockbuffer {

constexpr int64_t kContentBytes = 100 << 20;
constexpr int kEdits = 100000;

const std::string& Content() {
  static const std::string s = [] {
    std::string bytes(static_cast<size_t>(kContentBytes), '\0');
    std::mt19937 rng(1);
    for (char& c : bytes) c = static_cast<char>('a' + rng() % 26);
    return bytes;
  }();
  return s;
}

std::unique_ptr<TVQEditorDataBuffered> MakeBuffer(bool stream) {
  if (!stream) return TVQEditorDataBuffered::CreateFromBytes(Content());
  auto b = std::make_unique<TVQEditorDataBuffered>();
  std::unique_ptr<TStream> s = std::make_unique<TMemoryStream>(Content());
  b->LoadFromStream(s, true, true, 0);
  return b;
}

void RandomEdits(benchmark::State& state, bool stream) {
  for (auto _ : state) {
    state.PauseTiming();
    auto b = MakeBuffer(stream);
    std::mt19937 rng(2);
    const std::string bytes(16, 'x');
    state.ResumeTiming();
    for (int i = 0; i < kEdits; ++i) {
      PosVQEdit p;
      p.Offset = static_cast<int64_t>(rng() % static_cast<uint64_t>(b->Size + 1));
      b->InitPos(p);
      const int64_t n = 1 + rng() % 16;
      const int64_t stop = std::min(b->Size, p.Offset + n);
      switch (i % 3) {
        case 0: b->InsertBytes(p, std::string_view(bytes).substr(0, static_cast<size_t>(n)), 0); break;
        case 1: b->DeleteRange(p, stop); break;
        default: b->ReplaceWithBytes(p, std::string_view(bytes).substr(0, 1 + rng() % 16), stop); break;
      }
    }
    state.PauseTiming();
    b.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kEdits);
}

void BM_RandomSmallEditsInMemory(benchmark::State& s) { RandomEdits(s, false); }
void BM_RandomSmallEditsOnDemand(benchmark::State& s) { RandomEdits(s, true); }

BENCHMARK(BM_RandomSmallEditsInMemory)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RandomSmallEditsOnDemand)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace bench_blockbuffer
