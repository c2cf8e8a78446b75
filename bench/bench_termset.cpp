// Throughput of the term sets: a list of 10,000 literal terms searched in one pass over 100 MB, reported as
// bytes of buffer searched per second, over a UTF-16 string buffer (read directly) and over a Windows-1252
// block buffer (read through the buffer's character reads), as text terms (exact and case-insensitive) and as
// byte terms; and the building of the trie, with its node count and bytes as counters.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "pattern/VQPatternStrings.h"
#include "textbuffer/VQEditDataBuffered.h"
#include "textbuffer/VQEditDataUnicodeString.h"

namespace bench_termset {

constexpr size_t kBigBytes = 100 * 1000 * 1000;
constexpr size_t kTermCount = 10000;

std::string RandomWord(std::mt19937& random, size_t minLength, size_t maxLength) {
  std::string w(minLength + random() % (maxLength - minLength + 1), 'a');
  for (char& c : w) c = static_cast<char>('a' + random() % 26);
  return w;
}

// 10,000 words of 4 to 12 letters.
const std::vector<std::string>& Terms() {
  static const std::vector<std::string> terms = [] {
    std::mt19937 random(117);
    std::vector<std::string> t;
    for (size_t i = 0; i < kTermCount; ++i) t.push_back(RandomWord(random, 4, 12));
    return t;
  }();
  return terms;
}

std::vector<std::u16string> WideTerms() {
  std::vector<std::u16string> wide;
  for (const auto& t : Terms()) wide.emplace_back(t.begin(), t.end());
  return wide;
}

// Random words of 2 to 10 letters between spaces, with one of the terms about every 4 KB.
const std::string& Text() {
  static const std::string text = [] {
    std::mt19937 random(3117);
    std::string block;
    while (block.size() < (1u << 20)) {
      block += RandomWord(random, 2, 10);
      block += random() % 8 == 0 ? ". " : " ";
      if (random() % 512 == 0) block += Terms()[random() % kTermCount] + " ";
    }
    std::string t;
    t.reserve(kBigBytes + block.size());
    while (t.size() < kBigBytes) t += block;
    t.resize(kBigBytes);
    return t;
  }();
  return text;
}

const TVQEditorData& Utf16Buffer() {
  static const auto buffer = [] {
    const std::string& t = Text();
    return std::make_unique<TVQEditorDataUnicodeString>(std::u16string(t.begin(), t.begin() + kBigBytes / 2));
  }();
  return *buffer;
}

const TVQEditorData& AnsiBuffer() {
  static const auto buffer = TVQEditorDataBuffered::CreateFromEncoded(Text(), 10);
  return *buffer;
}

template <class TSet>
void SearchAll(benchmark::State& state, TSet& set, const TVQEditorData& data) {
  int64_t matches = 0;
  for (auto _ : state) {
    matches = 0;
    PosVQEdit start;
    int32_t index = set.FindFirst(start, &data, data.Size);
    while (index >= 0) {
      ++matches;
      if constexpr (requires { set.FindNext(); }) {
        index = set.FindNext();
      } else {
        PosVQEdit next = set.MatchEnd;
        index = set.FindFirst(next, &data, data.Size);
      }
    }
  }
  state.counters["matches"] = static_cast<double>(matches);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * data.Size);
}

void BM_TermSetUtf16(benchmark::State& state) {
  TPatternStrings set(WideTerms(), state.range(0) != 0, false, false, false);
  SearchAll(state, set, Utf16Buffer());
}
BENCHMARK(BM_TermSetUtf16)->Arg(0)->Arg(1)->ArgName("ignoreCase")->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_TermSetWholeWordsUtf16(benchmark::State& state) {
  TPatternStrings set(WideTerms(), false, false, true, false);
  SearchAll(state, set, Utf16Buffer());
}
BENCHMARK(BM_TermSetWholeWordsUtf16)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_TermSetAnsi(benchmark::State& state) {
  TPatternStrings set(WideTerms(), state.range(0) != 0, false, false, false);
  SearchAll(state, set, AnsiBuffer());
}
BENCHMARK(BM_TermSetAnsi)->Arg(0)->Arg(1)->ArgName("ignoreCase")->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_TermSetBackwardAnsi(benchmark::State& state) {
  TPatternStrings set(WideTerms(), false, true, false, false);
  int64_t matches = 0;
  const TVQEditorData& data = AnsiBuffer();
  for (auto _ : state) {
    matches = 0;
    PosVQEdit start;
    start.Offset = data.Size;
    for (int32_t index = set.FindFirst(start, &data, 0); index >= 0; index = set.FindNext()) ++matches;
  }
  state.counters["matches"] = static_cast<double>(matches);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * data.Size);
}
BENCHMARK(BM_TermSetBackwardAnsi)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_TermSetHexAnsi(benchmark::State& state) {
  TPatternStringsHex set(Terms(), false, false, false, false);
  SearchAll(state, set, AnsiBuffer());
}
BENCHMARK(BM_TermSetHexAnsi)->Unit(benchmark::kMillisecond)->Iterations(2);

// 3,000 terms of 2 to 5 letters: many partial matches alive at once, and a match every few characters.
void BM_TermSetShortTermsAnsi(benchmark::State& state) {
  std::mt19937 random(17);
  std::vector<std::u16string> terms;
  for (int i = 0; i < 3000; ++i) {
    const std::string t = RandomWord(random, 2, 5);
    terms.emplace_back(t.begin(), t.end());
  }
  TPatternStrings set(terms, false, false, false, false);
  SearchAll(state, set, AnsiBuffer());
}
BENCHMARK(BM_TermSetShortTermsAnsi)->Unit(benchmark::kMillisecond)->Iterations(2);

// Building the trie of the 10,000 terms; its size as counters.
void BM_TermSetBuild(benchmark::State& state) {
  const std::vector<std::u16string> terms = WideTerms();
  size_t totalLength = 0;
  for (const auto& t : terms) totalLength += t.size();
  int32_t nodes = 0;
  size_t trieBytes = 0;
  for (auto _ : state) {
    TPatternStrings set(terms, false, false, false, false);
    nodes = set.NodeCount;
    trieBytes = set.TrieBytes();
    benchmark::DoNotOptimize(set.Nodes);
  }
  state.counters["nodes"] = nodes;
  state.counters["nodeBytes"] = static_cast<double>(nodes * sizeof(TPatternStrings::TPatternStringsChar));
  state.counters["trieBytes"] = static_cast<double>(trieBytes);
  state.counters["termChars"] = static_cast<double>(totalLength);
}
BENCHMARK(BM_TermSetBuild)->Unit(benchmark::kMillisecond);

}  // namespace bench_termset
