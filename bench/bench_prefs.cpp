// The preference answers that the file scanner asks for every listed file: the permanent exclusions and the
// archive format (with the text-filter question), over one million names with their paths, from 1 and 8
// threads at once. "slots:1" is a mask set with a single lock (the threads take turns); "slots:16" is the set as
// the preferences build it.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "BenchFileNames.h"
#include "BenchThreads.h"
#include "convert/TarvexConvertPrefs.h"

namespace bench_prefs {

constexpr size_t kNames = 1000000;

// Names with a spread of extensions (archives, documents, backups, sources) and folders.
const std::vector<BenchFileName>& Names() {
  static const std::vector<BenchFileName> names =
      MakeBenchFileNames(kNames, {u"/home/u/src", u"/home/u/docs", u"/home/u/build/obj", u"/srv/share/archive"},
                         {u".cpp", u".h", u".txt", u".zip", u".docx", u".pdf", u".tar.gz", u".bak", u".log", u".xlsx",
                          u".doc.~1~", u".json", u".7z", u".odt"});
  return names;
}

TTarvexConvertPrefs& PrefsWithSlots(int Slots) {
  return PrefsWithMaskSlots<TTarvexConvertPrefs>(Slots, [](TTarvexConvertPrefs& P) { P.LoadDefaults(); });
}

// Range 0: the slots of each mask set; range 1: the threads sharing the million names. The time is the wall
// time of one pass over all names.
void BM_ExclusionAndArchive(benchmark::State& state) {
  const std::vector<BenchFileName>& names = Names();
  TTarvexConvertPrefs& prefs = PrefsWithSlots(static_cast<int>(state.range(0)));
  const size_t threads = static_cast<size_t>(state.range(1));
  std::vector<size_t> hits(threads);
  auto pass = [&](size_t t, size_t from, size_t to) {
    size_t found = 0;
    for (size_t i = from; i < to; ++i) {
      const BenchFileName& f = names[i];
      bool asDocument = false;
      if (!prefs.IsExcludedFile(f.path, f.name) && prefs.ArchiveFormatOfItem(f.path, f.name, asDocument) != afNone)
        ++found;
    }
    hits[t] = found;
  };
  for (auto _ : state) RunSharedPass(threads, kNames, pass);
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kNames));
}
BENCHMARK(BM_ExclusionAndArchive)
    ->ArgNames({"slots", "threads"})
    ->Args({1, 1})
    ->Args({1, 8})
    ->Args({kMaskSetSlots, 1})
    ->Args({kMaskSetSlots, 8})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace bench_prefs
