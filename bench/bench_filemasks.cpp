// File-mask matching, reported as names per second over one million file names with their paths (the
// folder scans test every file they list): a typical wildcard list with name and path masks, the same
// intent as a regex list, and compiling a list (masks are compiled whenever a panel or a reader changes).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "pattern/VQFileMasks.h"

namespace {

constexpr size_t kNames = 1000000;

struct FileName {
  std::u16string path, name;
};

// Names with a spread of extensions and folders; about one in six matches the lists below.
const std::vector<FileName>& Names() {
  static const std::vector<FileName> names = [] {
    const char16_t* const folders[] = {u"src", u"include", u"docs", u"build/obj", u"tests/unit", u"lib"};
    const char16_t* const extensions[] = {u".cpp", u".h", u".txt", u".c", u".o", u".md", u".json", u".hpp",
                                          u".py",  u".a", u".log", u".cc"};
    std::vector<FileName> out;
    out.reserve(kNames);
    for (size_t i = 0; i < kNames; ++i) {
      std::u16string name = u"file_";
      for (size_t v = i; v; v /= 26) name += static_cast<char16_t>(u'a' + v % 26);
      name += extensions[(i * 7) % std::size(extensions)];
      out.push_back({std::u16string(folders[i % std::size(folders)]) + u"/" + name, name});
    }
    return out;
  }();
  return names;
}

void RunMatches(benchmark::State& state, const char16_t* masks, bool isRegex) {
  const std::vector<FileName>& names = Names();
  std::unique_ptr<TFileMasks> m = TFileMasks::CreateFrom(masks, isRegex);
  if (!m->Valid) state.SkipWithError("masks do not compile");
  size_t matched = 0;
  for (auto _ : state) {
    for (const FileName& f : names) matched += m->Matches(f.path, f.name);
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

}  // namespace
