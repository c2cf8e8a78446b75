// Speed of the offset corrector: appending a million changes, and a million ascending positions through
// a million changes with each sweep mapper. The goals are amortised constant time per appended change and
// time linear in changes plus positions per sweep; the sizes run from 2^17 to 2^20 so that the fitted
// complexity shows it. Reported as changes or positions per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "primitives/VQOffsetCorrector.h"

namespace bench_offsetcorrector {

constexpr int kPasses = 4;

// A text of 16 positions per change, replaced in kPasses ascending passes of random replacements; the
// resulting text length is returned through finalLength.
void BuildReplacements(TOffsetCorrector& c, int64_t changes, int64_t& startLength, int64_t& finalLength) {
  std::mt19937 rng(42);
  std::uniform_int_distribution<int64_t> gap(0, 16), length(0, 8);
  startLength = finalLength = changes * 16;
  const int64_t perPass = changes / kPasses;
  for (int pass = 0; pass < kPasses; ++pass) {
    c.BeginPass();
    int64_t pos = 0;
    for (int64_t i = 0; i < perPass; ++i) {
      pos += gap(rng);
      const int64_t oldLength = length(rng), newLength = (oldLength + 1 + length(rng) % 8) % 9;  // never equal
      if (pos + oldLength > finalLength) break;
      c.AddReplace(pos, oldLength, newLength);
      finalLength += newLength - oldLength;
      pos += newLength;
    }
  }
  c.BeginPass();
}

std::vector<int64_t> AscendingPositions(int64_t count, int64_t length) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int64_t> any(0, length);
  std::vector<int64_t> positions(count);
  for (int64_t& p : positions) p = any(rng);
  std::sort(positions.begin(), positions.end());
  return positions;
}

void BM_Append(benchmark::State& state) {
  const int64_t n = state.range(0);
  for (auto _ : state) {
    TOffsetCorrector c;
    c.BeginPass();
    for (int64_t i = 0; i < n; ++i) c.Append(i * 4, (i & 1) ? 2 : -1);
    benchmark::DoNotOptimize(c.Count());
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.SetComplexityN(n);
}
BENCHMARK(BM_Append)->RangeMultiplier(2)->Range(1 << 17, 1 << 20)->Unit(benchmark::kMillisecond)->Complexity();

// Typing one character at a time: every change merges into the one before it.
void BM_AddChangeTyping(benchmark::State& state) {
  const int64_t n = state.range(0);
  for (auto _ : state) {
    TOffsetCorrector c;
    for (int64_t i = 0; i < n; ++i) c.AddChange((i / 64) * 1000 + i % 64, 1);
    benchmark::DoNotOptimize(c.Count());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_AddChangeTyping)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// A million positions through a corrector of as many changes, with one mapper reset per sweep; the positions
// lie in the text before the changes (forward) or after them (backward). mapOne maps one position.
template <class Mapper, class MapOne>
void Sweep(benchmark::State& state, bool positionsAfter, MapOne mapOne) {
  const int64_t n = state.range(0);
  TOffsetCorrector c;
  int64_t startLength, finalLength;
  BuildReplacements(c, n, startLength, finalLength);
  const std::vector<int64_t> positions = AscendingPositions(n, positionsAfter ? finalLength : startLength);
  Mapper mapper(c);
  for (auto _ : state) {
    mapper.Reset();
    int64_t sum = 0;
    for (int64_t p : positions) sum += mapOne(mapper, p);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.SetComplexityN(n);
  state.counters["changes"] = static_cast<double>(c.Count());
}

// A start mapped and its end peeked, as the results model maps a match.
void BM_MultiLinearToAfter(benchmark::State& state) {
  Sweep<TOffsetCorrectorMultiLinearToAfter>(
      state, false, [](TOffsetCorrectorMultiLinearToAfter& m, int64_t p) { return m.Map(p) + m.Peek(p + 3); });
}
BENCHMARK(BM_MultiLinearToAfter)
    ->RangeMultiplier(2)
    ->Range(1 << 17, 1 << 20)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

void BM_MultiLinearToBefore(benchmark::State& state) {
  Sweep<TOffsetCorrectorMultiLinearToBefore>(
      state, true, [](TOffsetCorrectorMultiLinearToBefore& m, int64_t p) { return m.Map(p); });
}
BENCHMARK(BM_MultiLinearToBefore)
    ->RangeMultiplier(2)
    ->Range(1 << 17, 1 << 20)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace bench_offsetcorrector
