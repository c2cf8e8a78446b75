// The text-encoding answers that every worker asks for every file it reads and writes: the data format with its
// detection switches (ReadFormatOf) and the byte-order mark of a written file (WriteBOMOf), under the main
// program's built-in definitions, over one million names, from 1 and 8 threads at once. "slots:1" is a mask set
// with a single lock (the threads take turns on it); "slots:16" is the set as the preferences build it. The
// compiled rules are one shared snapshot, so a lookup holds a lock only for the mask test and the answer's copy.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "BenchFileNames.h"
#include "BenchThreads.h"
#include "windowbase/TarvexPrefs.h"

namespace bench_prefs_formats {

constexpr size_t kNames = 1000000;

const std::vector<BenchFileName>& Names() {
  static const std::vector<BenchFileName> names =
      MakeBenchFileNames(kNames, {u"/home/u/src", u"/home/u/docs", u"/home/u/build/obj", u"/srv/share/web"},
                         {u".cpp", u".h", u".txt", u".xml", u".html", u".png", u".py", u".log", u".xsd", u".json",
                          u".php", u".dll", u".java", u".dat"});
  return names;
}

TTarvexPrefs& PrefsWithSlots(int Slots) {
  return PrefsWithMaskSlots<TTarvexPrefs>(Slots, [](TTarvexPrefs& P) { P.SetDefaults(); });
}

// Range 0: the slots of the mask set; range 1: the threads sharing the million names. The time is the wall time
// of one pass over all names (each name asks both questions).
void BM_ReadFormatAndBOM(benchmark::State& state) {
  const std::vector<BenchFileName>& names = Names();
  TTarvexPrefs& prefs = PrefsWithSlots(static_cast<int>(state.range(0)));
  const size_t threads = static_cast<size_t>(state.range(1));
  std::vector<size_t> hits(threads);
  auto pass = [&](size_t t, size_t from, size_t to) {
    size_t found = 0;
    for (size_t i = from; i < to; ++i) {
      const BenchFileName& f = names[i];
      bool ascii = false, unicode = false, binary = false, html = false, xml = false;
      found += prefs.ReadFormatOf(f.path, f.name, ascii, unicode, binary, html, xml) + xml;
      found += prefs.WriteBOMOf(f.name, false, true);
    }
    hits[t] = found;
  };
  for (auto _ : state) RunSharedPass(threads, kNames, pass);
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kNames));
}
BENCHMARK(BM_ReadFormatAndBOM)
    ->ArgNames({"slots", "threads"})
    ->Args({1, 1})
    ->Args({1, 8})
    ->Args({kMaskSetSlots, 1})
    ->Args({kMaskSetSlots, 8})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace bench_prefs_formats
