// File-mask matching, reported as names per second over one million file names with their paths (the
// folder scans test every file they list): a typical wildcard list with name and path masks, the same
// intent as a regex list, and compiling a list (masks are compiled whenever a panel or a reader changes).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "BenchFileNames.h"
#include "pattern/VQFileMasks.h"

namespace bench_filemasks {

constexpr size_t kNames = 1000000;

// Names with a spread of extensions and folders; about one in six matches the lists below.
const std::vector<BenchFileName>& Names() {
  static const std::vector<BenchFileName> names = MakeBenchFileNames(
      kNames, {u"src", u"include", u"docs", u"build/obj", u"tests/unit", u"lib"},
      {u".cpp", u".h", u".txt", u".c", u".o", u".md", u".json", u".hpp", u".py", u".a", u".log", u".cc"});
  return names;
}

void RunMatches(benchmark::State& state, const char16_t* masks, bool isRegex) {
  const std::vector<BenchFileName>& names = Names();
  std::unique_ptr<TFileMasks> m = TFileMasks::CreateFrom(masks, isRegex);
  if (!m->Valid) state.SkipWithError("masks do not compile");
  size_t matched = 0;
  for (auto _ : state) {
    for (const BenchFileName& f : names) matched += m->Matches(f.path, f.name);
  }
  benchmark::DoNotOptimize(matched);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * names.size()));
}

void BM_WildcardMasks(benchmark::State& state) { RunMatches(state, u"*.cpp;*.h;*.txt;src\\*.c", false); }
BENCHMARK(BM_WildcardMasks)->Unit(benchmark::kMillisecond);

void BM_RegexMasks(benchmark::State& state) { RunMatches(state, u"\\.cpp$;\\.h$;\\.txt$;^src/.*\\.c$", true); }
BENCHMARK(BM_RegexMasks)->Unit(benchmark::kMillisecond);

void BM_CompileWildcardList(benchmark::State& state) {
  for (auto _ : state) {
    std::unique_ptr<TFileMasks> m = TFileMasks::CreateFrom(u"*.cpp;*.h;*.txt;src\\*.c;*.htm?;[a-c]*.md", false);
    benchmark::DoNotOptimize(m->HasMasks());
  }
}
BENCHMARK(BM_CompileWildcardList);

}  // namespace bench_filemasks
