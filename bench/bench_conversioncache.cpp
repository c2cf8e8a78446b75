// The conversion cache's trimming over 100,000 items: a trim that deletes half of them (their slot files are
// removed, so the system calls are part of the figure) and one that deletes a single item (the least-recently-
// used selection alone), plus a cached answer (a query on an item whose text is current).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "managers/ConversionCache.h"
#include "platform/strings.h"

namespace bench_conversioncache {

constexpr int kItems = 100000;
constexpr int64_t kItemSize = 1024 * 1024;

// A cache of kItems stored items of one megabyte each, last used in a shuffled order, spread over both lists.
TCacheIndex MakeIndex() {
  TCacheIndex index;
  index.NextId = kFirstCacheSlotId + kItems;
  for (int i = 0; i < kItems; ++i) {
    TCacheIndexItem item;
    item.Name = plat::Utf8ToUtf16("/bench/docs/d" + std::to_string(i % 100) + "/file" + std::to_string(i) + ".doc");
    item.Id = kFirstCacheSlotId + i;
    item.Status = csStored;
    item.Size = kItemSize;
    item.LastUse = 46000.0 + static_cast<double>((i * 7919) % kItems) / kItems;
    index.Lists[static_cast<size_t>(i % 2)].push_back(std::move(item));
  }
  index.TotalSize = kItems * kItemSize;
  return index;
}

class TBenchFolder {
 public:
  TBenchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarvex-bench-cache.XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TBenchFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  std::u16string Folder() const { return plat::FileNameToUnicode(path_) + u"/"; }

 private:
  std::string path_;
};

// A cache in a folder of its own, with the items of MakeIndex at hand.
struct TBenchCache {
  TBenchCache() {
    prefs.ConvertCacheFolder = folder.Folder();
    prefs.ConvertCacheSizeMBRunning = kItems;
  }
  TBenchFolder folder;
  TTarvexConvertPrefs prefs;
  const TCacheIndex index = MakeIndex();
  TConversionCache cache{prefs};
};

void TrimBench(benchmark::State& State, int64_t LimitMB) {
  TBenchCache bench;
  auto& [folder, prefs, index, cache] = bench;
  for (auto _ : State) {
    State.PauseTiming();
    cache.LoadFrom(index);
    State.ResumeTiming();
    cache.Trim(LimitMB);
    benchmark::DoNotOptimize(cache.TotalSize());
  }
  State.counters["items"] = kItems;
  State.counters["left"] =
      static_cast<double>(cache.List(TCacheList::Converter).Count() + cache.List(TCacheList::IFilter).Count());
}

void BM_TrimHalfOf100kItems(benchmark::State& State) { TrimBench(State, kItems / 2); }
void BM_TrimOneOf100kItems(benchmark::State& State) { TrimBench(State, kItems - 1); }

void BM_CachedAnswerAmong100kItems(benchmark::State& State) {
  TBenchCache bench;
  auto& [folder, prefs, index, cache] = bench;
  cache.LoadFrom(index);
  size_t next = 0;
  for (auto _ : State) {
    const TCacheIndexItem& item = index.Lists[0][next];
    const int32_t answer = cache.Query(TCacheList::Converter, item.Name, 1);
    cache.RecordOutcome(TCacheList::Converter, answer, coCacheUsed, 1);
    next = (next + 7919) % index.Lists[0].size();
  }
  State.SetItemsProcessed(State.iterations());
}

BENCHMARK(BM_TrimHalfOf100kItems)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrimOneOf100kItems)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CachedAnswerAmong100kItems);

}  // namespace bench_conversioncache
