// Match highlighting in the background: the highlighter colours a 50 MB buffer on its thread while the main
// thread paints, asking for visible ranges (WaitForPosition with the quick budget) and walking their runs under the
// data's lock. Reported: the colouring speed, and per paint the longest lock hold and the longest wait for the
// lock (the thread holds it while it merges a chunk).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "editorfeatures/SyntaxMatches.h"
#include "textbuffer/VQEditDataBuffered.h"

namespace bench_syntax_matches {

constexpr int64_t kTextBytes = 50'000'000;
constexpr int64_t kVisibleBytes = 4096;  // one screen of text

// Lines of 64 bytes; every fifth ends in "b" followed by a line starting with "c", so the search text "b\nc" spans
// lines and the parse goes to the background.
std::string Text() {
  std::string line(62, 'x');
  std::string s;
  s.reserve(kTextBytes);
  for (int64_t n = 0; static_cast<int64_t>(s.size()) + 64 <= kTextBytes; ++n) {
    s += n % 5 == 0 ? 'c' : 'x';
    s += line;
    s.back() = n % 5 == 4 ? 'b' : 'x';
    s += '\n';
  }
  return s;
}

using Clock = std::chrono::steady_clock;

void BM_MatchesInBackground(benchmark::State& State) {
  auto text = TVQEditorDataBuffered::CreateFromBytes(Text());
  TSyntaxParserMatches parser;
  parser.SetSearchText(u"b\nc");
  double maxHold = 0, maxWait = 0, paints = 0;
  for (auto _ : State) {
    auto data = parser.CreateData();
    parser.SetData(data.get(), text.get());
    data->BeginParse(0, text->Size, nullptr);
    parser.StartBackgroundParse(false, 0, kVisibleBytes, 0, text->Size);
    // The view pages down through the text at its own pace, painting what is visible.
    int64_t top = 0;
    while (parser.IsBackgroundParsing()) {
      parser.WaitForPosition(true, top, top + kVisibleBytes);
      const auto asked = Clock::now();
      data->Lock();
      const auto held = Clock::now();
      int64_t walked = 0;
      for (int32_t i = data->FindRun(top); i < data->RunCount() && data->GetRun(i).Start < top + kVisibleBytes; ++i)
        walked += data->GetRun(i).Color;
      benchmark::DoNotOptimize(walked);
      data->Unlock();
      const auto done = Clock::now();
      maxWait = std::max(maxWait, std::chrono::duration<double, std::micro>(held - asked).count());
      maxHold = std::max(maxHold, std::chrono::duration<double, std::micro>(done - held).count());
      ++paints;
      top = std::min(top + 64 * kVisibleBytes, text->Size - kVisibleBytes);
    }
    parser.SetData(nullptr, nullptr);
  }
  State.SetBytesProcessed(State.iterations() * text->Size);
  State.counters["paints"] = benchmark::Counter(paints, benchmark::Counter::kAvgIterations);
  State.counters["max_lock_hold_us"] = maxHold;
  State.counters["max_lock_wait_us"] = maxWait;
}
BENCHMARK(BM_MatchesInBackground)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace bench_syntax_matches
