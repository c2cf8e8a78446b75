// Path placeholder expansion, which runs for every file and template of a run: five typical target and
// backup templates expanded for one million source paths. The counter "allocs/placeholder" counts the heap
// allocations made while expanding (every operator new of the process is counted); once the output buffers
// have grown it stays at zero.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "model/PathExtract.h"

namespace {

std::atomic<int64_t> Allocations{0};

constexpr size_t kPaths = 1000000;

const std::vector<std::u16string>& Paths() {
  static const std::vector<std::u16string> paths = [] {
    const char16_t* const roots[] = {u"/home/ann/projects", u"/srv/data/archive/2024", u"/mnt/share", u"/var/log"};
    const char16_t* const names[] = {u"report.txt", u"index.html", u"data.tar.gz", u"README", u"main.cpp"};
    std::vector<std::u16string> out;
    out.reserve(kPaths);
    for (size_t i = 0; i < kPaths; ++i) {
      std::u16string p = roots[i % std::size(roots)];
      for (size_t v = i / 7; v; v /= 31) p += u"/sub" + std::u16string(1, static_cast<char16_t>(u'a' + v % 26));
      p += u'/';
      p += names[i % std::size(names)];
      out.push_back(std::move(p));
    }
    return out;
  }();
  return paths;
}

// Five templates with eleven placeholders in all.
constexpr std::u16string_view kTemplates[] = {
    u"/backup%PATH%/%FILENAME%",
    u"/target/%FOLDER/%%FILENAMENOEXT%.bak",
    u"%PATH<2/%%FILENAMENODOT%-copy.%FILEEXT%",
    u"..\\out\\%FOLDER1%\\%FILENAME%",
    u"/mirror/%FOLDER<1%/%FILE%",
};
constexpr int kPlaceholders = 11;

void BM_ExpandFiveTemplates(benchmark::State& state) {
  const std::vector<std::u16string>& paths = Paths();
  TPathExtracter extracter;
  std::u16string out;
  out.reserve(1024);
  // Warm the scratch buffers once.
  extracter.SetPath(paths.back());
  for (std::u16string_view t : kTemplates) extracter.ExpandTo(t, true, out);
  int64_t allocations = 0;
  for (auto _ : state) {
    const int64_t before = Allocations.load(std::memory_order_relaxed);
    for (const std::u16string& path : paths) {
      extracter.SetPath(path);
      for (std::u16string_view t : kTemplates) {
        extracter.ExpandTo(t, true, out);
        benchmark::DoNotOptimize(out.data());
      }
    }
    allocations += Allocations.load(std::memory_order_relaxed) - before;
  }
  const double expansions = static_cast<double>(state.iterations()) * paths.size() * std::size(kTemplates);
  state.SetItemsProcessed(static_cast<int64_t>(expansions));
  state.counters["allocs/placeholder"] = allocations / (expansions / std::size(kTemplates) * kPlaceholders);
}
BENCHMARK(BM_ExpandFiveTemplates)->Unit(benchmark::kMillisecond);

}  // namespace

// Counting operator new: every allocation of the process passes here. The compiler cannot see that the
// replaced operators pair malloc with free.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size) {
  Allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
