// The search core's matchers: cloning a compiled action for a worker (a concurrent list of 10,000 literal terms,
// the same list of regular expressions searched as literals, and 10,000 terms holding a placeholder), and
// FindTerm over 100 MB of buffer on each path (text: a UTF-16 string buffer; byte: a Windows-1252 block buffer;
// regex; and the term-set path of a concurrent list), reported as bytes searched per second.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/TarvexCore.h"
#include "model/TarvexSearchPrefs.h"
#include "textbuffer/VQEditDataBuffered.h"
#include "textbuffer/VQEditDataUnicodeString.h"

namespace bench_core_matcher {

constexpr size_t kBigBytes = 100 * 1000 * 1000;
constexpr size_t kTermCount = 10000;

TTarvexSearchPrefsDefaults& Prefs() {
  static TTarvexSearchPrefsDefaults P;
  static TSearchPrefsScope Scope(P);
  return P;
}

std::u16string RandomWord(std::mt19937& Random, size_t Min, size_t Max) {
  std::u16string W(Min + Random() % (Max - Min + 1), u'a');
  for (char16_t& C : W) C = static_cast<char16_t>(u'a' + Random() % 26);
  return W;
}

std::vector<std::u16string> Terms(const std::u16string& Suffix = {}) {
  std::mt19937 Random(117);
  std::vector<std::u16string> T;
  for (size_t i = 0; i < kTermCount; ++i) T.push_back(RandomWord(Random, 4, 12) + Suffix);
  return T;
}

// Random words between spaces; "needle" about every 64 KB.
const std::u16string& Text() {
  static const std::u16string Text = [] {
    std::mt19937 Random(3117);
    std::u16string Block;
    while (Block.size() < (1u << 20)) {
      Block += RandomWord(Random, 2, 10);
      Block += u' ';
      if (Random() % 8192 == 0) Block += u"needle ";
    }
    std::u16string T;
    while (T.size() < kBigBytes) T += Block;
    T.resize(kBigBytes);
    return T;
  }();
  return Text;
}

std::unique_ptr<TTarvexCore> CompiledList(TSearchType Type, const std::vector<std::u16string>& List) {
  Prefs();
  auto Core = std::make_unique<TTarvexCore>();
  TTarvexAction& Action = Core->ActionToCompile();
  Action.Reset();
  Action.ActionType = atReplace;
  Action.SearchType = Type;
  Action.Concurrent = true;
  Action.SearchTexts = List;
  Action.ReplaceTexts.assign(List.size(), u"x");
  Action.TextEnabled.assign(List.size(), true);
  Core->CompileAction();
  return Core;
}

void BM_CloneForWorker(benchmark::State& State, TSearchType Type, std::u16string Suffix) {
  auto Core = CompiledList(Type, Terms(Suffix));
  for (auto _ : State) benchmark::DoNotOptimize(Core->CloneForWorker());
  State.counters["terms"] = static_cast<double>(kTermCount);
}
BENCHMARK_CAPTURE(BM_CloneForWorker, literal_list, stLiteralList, u"")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CloneForWorker, literal_list_with_placeholder, stLiteralList, u"%FILENAME%")
    ->Unit(benchmark::kMicrosecond);

// One term searched from the start of the buffer to its end, match after match.
void Scan(benchmark::State& State, TTarvexMatcher& M, TVQEditorData& D) {
  int64_t Matches = 0;
  for (auto _ : State) {
    int64_t Start = 0;
    while (M.FindTerm(&D, D.Size, 0, Start, 0)) {
      ++Matches;
      Start = M.MatchEnd > M.MatchStart ? M.MatchEnd : M.MatchEnd + D.MinCharWidth;
    }
  }
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * D.Size);
  State.counters["matches"] = static_cast<double>(Matches) / static_cast<double>(State.iterations());
}

std::unique_ptr<TTarvexCore> CompiledSingle(TSearchType Type, std::u16string Term) {
  Prefs();
  auto Core = std::make_unique<TTarvexCore>();
  TTarvexAction& Action = Core->ActionToCompile();
  Action.Reset();
  Action.ActionType = atSearch;
  Action.SearchType = Type;
  Action.CaseSensitive = true;
  Action.SearchText = std::move(Term);
  Core->CompileAction();
  return Core;
}

// The UTF-16 buffer holds 100 MB of bytes (50 million characters); the byte buffer 100 MB of single bytes.
TVQEditorData& Utf16Buffer() {
  static auto D = std::make_unique<TVQEditorDataUnicodeString>(Text().substr(0, kBigBytes / 2));
  return *D;
}
TVQEditorData& ByteBuffer() {
  static auto D = TVQEditorDataBuffered::CreateFromText(Text(), dfWin1252);
  return *D;
}

void BM_FindTerm_Text(benchmark::State& State) {
  auto Core = CompiledSingle(stLiteral, u"needle");
  Scan(State, *Core->MainMatcher(), Utf16Buffer());
}
void BM_FindTerm_Byte(benchmark::State& State) {
  auto Core = CompiledSingle(stLiteral, u"needle");
  Scan(State, *Core->MainMatcher(), ByteBuffer());
}
void BM_FindTerm_Regex(benchmark::State& State) {
  auto Core = CompiledSingle(stRegex, u"ne+dle\\b");
  Scan(State, *Core->MainMatcher(), Utf16Buffer());
}
void BM_FindTerm_TermSet(benchmark::State& State) {
  auto List = Terms();
  List.push_back(u"needle");
  auto Core = CompiledList(stLiteralList, List);
  Scan(State, *Core->MainMatcher(), Utf16Buffer());
}
BENCHMARK(BM_FindTerm_Text)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_FindTerm_Byte)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_FindTerm_Regex)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_FindTerm_TermSet)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace bench_core_matcher
