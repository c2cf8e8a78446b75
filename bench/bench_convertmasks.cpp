// The per-file questions a search asks of the conversion preferences with their shipped masks: the document
// format, the archive format and whether a text filter may read the file, over 100,000 names with their paths.
// "shortcut:0" runs every list through its compiled pattern; "shortcut:1" answers the simple "*.ext" lists from
// their table of extensions, as the preferences do.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "BenchFileNames.h"
#include "convert/TarvexConvertPrefs.h"
#include "pattern/VQFileMasks.h"

namespace bench_convertmasks {

constexpr size_t kNames = 100000;

const std::vector<BenchFileName>& Names() {
  static const std::vector<BenchFileName> names =
      MakeBenchFileNames(kNames, {u"/home/u/src", u"/home/u/docs", u"/srv/share/archive"},
                         {u".txt", u".cpp", u".h", u".pdf", u".docx", u".DOC", u".xlsx", u".zip", u".tar.gz", u".wk1",
                          u".log", u".doc.bak", u".json", u".odt"});
  return names;
}

void BM_ConvertPrefAnswers(benchmark::State& state) {
  const bool saved = FileMaskShortcut.exchange(state.range(0) != 0);
  TTarvexConvertPrefs prefs;
  prefs.LoadDefaults();
  size_t found = 0;
  for (auto _ : state) {
    for (const BenchFileName& f : Names()) {
      found += prefs.ConvertFormatOf(f.path, f.name, afNone) != cffNone;
      found += prefs.ArchiveFormatOf(f.path, f.name) != afNone;
      found += prefs.IFilterAllowed(f.path, f.name);
    }
  }
  FileMaskShortcut.store(saved);
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kNames));
}
BENCHMARK(BM_ConvertPrefAnswers)->ArgName("shortcut")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace bench_convertmasks
