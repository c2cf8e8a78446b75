// What contexts cost: preview runs over one generated file read through the forward reader, a plain search
// against the same search with numbered line contexts, with two extra lines on each side, over line sections,
// and with extra lines around search contexts; the plain and the line-context search again over the same lines as
// UTF-16 LE, where lines are found by their 16-bit units. Every run stores its matches (that is what contexts
// serve), so the plain search is the baseline of the ratio.
//
// Size: TARVEX_BENCH_CONTEXT_MB (default 64; 1024 for the 1 GB figure). Not run in CI. Counter: bytes/s.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include "BenchCoreRun.h"
#include "core/TarvexCore.h"
#include "model/TarvexSearchPrefs.h"
#include "platform/strings.h"

namespace fs = std::filesystem;

namespace bench_contexts {

// A block of numbered log-like lines, "needle" on about one line in two hundred.
std::string LogBlock(size_t Bytes) {
  static const char* Kinds[] = {"INFO", "WARN", "DEBUG", "TRACE"};
  std::mt19937 rng(7);
  std::string s;
  s.reserve(Bytes + 256);
  for (int64_t line = 0; s.size() < Bytes; ++line) {
    s += Kinds[rng() % 4];
    s += " request ";
    s += std::to_string(rng() % 100000);
    s += rng() % 200 == 0 ? " needle in <the> stack" : " served from <cache> in time";
    s += std::string(size_t(rng() % 40), '.');
    s += '\n';
  }
  return s;
}

// The file's folder and, in a folder beside it, its text as UTF-16 LE after a byte order mark.
struct TContextData {
  fs::path Root = fs::temp_directory_path() / ("tarvex-bench-contexts." + std::to_string(::getpid()));
  fs::path Utf16Root = Root.string() + "-utf16le";
  int64_t Bytes = 0, Utf16Bytes = 0;
  TContextData() {
    fs::create_directories(Root);
    fs::create_directories(Utf16Root);
    const char* env = std::getenv("TARVEX_BENCH_CONTEXT_MB");
    const int64_t mb = env && *env ? std::atoll(env) : 64;
    const std::string block = LogBlock(1 << 20);
    std::string wide = "\xFF\xFE";
    for (const char c : block) wide += {c, '\0'};
    std::ofstream f(Root / "big.log", std::ios::binary), g(Utf16Root / "big.log", std::ios::binary);
    for (int64_t i = 0; i < mb; ++i) {
      f.write(block.data(), std::streamsize(block.size()));
      g.write(wide.data() + (i == 0 ? 0 : 2), std::streamsize(wide.size() - (i == 0 ? 0 : 2)));
    }
    f.close();
    g.close();
    Bytes = int64_t(fs::file_size(Root / "big.log"));
    Utf16Bytes = int64_t(fs::file_size(Utf16Root / "big.log"));
  }
  ~TContextData() {
    std::error_code ec;
    fs::remove_all(Root, ec);
    fs::remove_all(Utf16Root, ec);
  }
};

TContextData& ContextData() {
  static TContextData d;
  return d;
}

// One preview run of a search for "needle" over the file (its UTF-16 copy when Utf16), the action shaped by Shape;
// the matches stored.
int64_t RunContexts(const std::function<void(TTarvexAction&)>& Shape, bool Utf16) {
  TTarvexSearchPrefsDefaults Prefs;
  TSearchPrefsScope Scope(Prefs);
  TTarvexAction A;
  A.Reset();
  A.ActionType = atSearch;
  A.SearchType = stLiteral;
  A.SearchText = u"needle";
  A.SearchTexts = {u"needle"};
  A.TextEnabled = {true};
  Shape(A);
  int64_t matches = 0;
  BenchRunAction(A, Utf16 ? ContextData().Utf16Root : ContextData().Root, emPreview, false,
                 [&](TTarvexCore& Core) { matches = Core.RunResults() ? Core.RunResults()->MatchCount : 0; });
  return matches;
}

void BM_Contexts(benchmark::State& State, std::function<void(TTarvexAction&)> Shape, bool Utf16 = false) {
  TContextData& D = ContextData();
  int64_t matches = 0;
  for (auto _ : State) matches = RunContexts(Shape, Utf16);
  State.SetBytesProcessed(int64_t(State.iterations()) * (Utf16 ? D.Utf16Bytes : D.Bytes));
  State.counters["matches"] = double(matches);
}

void Plain(TTarvexAction&) {}
void Lines(TTarvexAction& A) {
  A.Context.ContextType = ctLine;
  A.Context.Numbering = true;
}
void LinesWithExtra(TTarvexAction& A) {
  Lines(A);
  A.Context.ExtraBefore = 2;
  A.Context.ExtraAfter = 2;
}
void LineSections(TTarvexAction& A) {
  Lines(A);
  A.Sectioning.SectionType = sctLine;
}
void ExtraLinesAroundSearch(TTarvexAction& A) {
  A.Context.ContextType = ctSearch;
  A.Context.SearchType = stRegex;
  A.Context.SearchText = u"<[^>]*>[^\\n]*";
  A.Context.Extra = ceLines;
  A.Context.ExtraBefore = 1;
  A.Context.ExtraAfter = 1;
}

BENCHMARK_CAPTURE(BM_Contexts, plain, Plain)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Contexts, line_numbered, Lines)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Contexts, line_extra_2_2, LinesWithExtra)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Contexts, line_sections, LineSections)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Contexts, search_extra_lines, ExtraLinesAroundSearch)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Contexts, plain_utf16le, Plain, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Contexts, line_numbered_utf16le, Lines, true)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace bench_contexts

BENCHMARK_MAIN();
