// The file-system item tree on large folders: building a tree of one million file items in listing order
// (children go in at their sorted place), binary-search lookups by name, and a scan and glob of a generated
// tree on disk. A glob holds the drive's write lock for its whole run, so the glob's time is the lock's hold
// time. The counters give the memory per file item.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "model/TarvexFSItems.h"
#include "platform/dirlist.h"
#include "platform/strings.h"

namespace bench_fsitems {

std::vector<std::u16string> ShuffledNames(size_t n) {
  std::vector<std::u16string> names;
  names.reserve(n);
  for (size_t i = 0; i < n; ++i) names.push_back(plat::AsciiToUtf16("file" + std::to_string(i * 7919 % n) + ".txt"));
  std::shuffle(names.begin(), names.end(), std::mt19937(42));
  return names;
}

// One folder of one million files, the names arriving in random order (the worst case for sorted inserts
// is avoided by the scan, which sorts a listing first: this measures both orders).
void BM_AddFilesToOneFolder(benchmark::State& state) {
  const bool sortedFirst = state.range(0) != 0;
  std::vector<std::u16string> names = ShuffledNames(static_cast<size_t>(state.range(1)));
  if (sortedFirst)
    std::sort(names.begin(), names.end(),
              [](const std::u16string& a, const std::u16string& b) { return plat::CompareFileNames(a, b) < 0; });
  for (auto _ : state) {
    TFSSelectionBase sel;
    TFSDrive drive(&sel);
    TFSFolder* f = drive.AddFolder(u"big");
    for (const auto& n : names) f->AddFile(n)->Exists = true;
    benchmark::DoNotOptimize(f->GetFileCount());
  }
  state.counters["bytes/file item"] =
      static_cast<double>(sizeof(TFSFile) + sizeof(std::unique_ptr<TFSFile>) + names[0].capacity() * 2);
  state.SetItemsProcessed(state.iterations() * state.range(1));
}
BENCHMARK(BM_AddFilesToOneFolder)->Args({1, 1000000})->Args({0, 100000})->Unit(benchmark::kMillisecond);

void BM_FindChild(benchmark::State& state) {
  const std::vector<std::u16string> names = ShuffledNames(1000000);
  TFSSelectionBase sel;
  TFSDrive drive(&sel);
  TFSFolder* f = drive.AddFolder(u"big");
  std::vector<std::u16string> sorted = names;
  std::sort(sorted.begin(), sorted.end(),
            [](const std::u16string& a, const std::u16string& b) { return plat::CompareFileNames(a, b) < 0; });
  for (const auto& n : sorted) f->AddFile(n);
  size_t i = 0, at = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(TFSFolder::FindChild(f->Files, names[i], at));
    i = (i + 1) % names.size();
  }
}
BENCHMARK(BM_FindChild);

// Range: files on disk (100 folders of range/100 files). The tree is generated once under $TMPDIR.
void BM_GlobGeneratedTree(benchmark::State& state) {
  const int64_t files = state.range(0);
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / ("tarvex-bench-fsitems-" + std::to_string(files));
  const fs::path done = root.string() + ".done";
  if (!fs::exists(done)) {
    fs::remove_all(root);
    for (int d = 0; d < 100; ++d) {
      const fs::path dir = root / ("d" + std::to_string(d));
      fs::create_directories(dir);
      for (int64_t i = 0; i < files / 100; ++i) {
        const int fd = ::open((dir / ("f" + std::to_string(i) + ".txt")).c_str(), O_CREAT | O_WRONLY, 0600);
        if (fd >= 0) ::close(fd);
      }
    }
    ::close(::open(done.c_str(), O_CREAT | O_WRONLY, 0600));
  }
  for (auto _ : state) {
    TFSSelectionBase sel;
    TFSDrive drive(&sel);
    auto* top = dynamic_cast<TFSFolder*>(
        drive.FindPath(plat::FileNameToUnicode(root.string()), true, false, false, true, true));
    top->Marked = top->Recurse = true;
    top->UpdateIncluded(true, false, false);
    drive.Glob(true, false, {});  // the write lock is held for exactly this call
    if (drive.IncludedFiles != files) state.SkipWithError("not every file was included");
  }
  state.SetItemsProcessed(state.iterations() * files);
}
BENCHMARK(BM_GlobGeneratedTree)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace bench_fsitems
