// Whole runs of the search core over generated files: one large file read through the forward reader, a tree of
// small files, and a gzipped copy of each, with a literal and a regular expression term in quick mode (matches
// counted, not stored), so that what is measured is reading and searching.
//
// Sizes: TARVEX_BENCH_WORKER_MB (default 64; 1024 for the 1 GB figure) for the large file, and
// TARVEX_BENCH_WORKER_FILES (default 5,000; 100,000 for that figure) for the tree. Counters: bytes/s of the
// large file, items/s of the tree.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "BenchCoreRun.h"
#include "core/TarvexCore.h"
#include "model/TarvexFileControl.h"
#include "model/TarvexFileSelection.h"
#include "model/TarvexSearchPrefs.h"
#include "platform/dispatcher.h"
#include "platform/endpoint.h"
#include "platform/eventloop.h"
#include "platform/strings.h"

namespace fs = std::filesystem;

namespace bench_worker {

int64_t EnvOr(const char* Name, int64_t Default) {
  const char* v = std::getenv(Name);
  return v && *v ? std::atoll(v) : Default;
}

// Lines of words with "needle" on about one line in a hundred.
std::string Lines(size_t Bytes, unsigned Seed) {
  static const char* Words[] = {"lorem", "ipsum", "dolor", "sit", "amet", "tempor", "incididunt", "labore", "magna"};
  std::mt19937 rng(Seed);
  std::string s;
  s.reserve(Bytes + 128);
  while (s.size() < Bytes) {
    const int n = 5 + int(rng() % 10);
    for (int i = 0; i < n; ++i) (s += Words[rng() % 9]) += ' ';
    if (rng() % 100 == 0) s += "needle";
    s += '\n';
  }
  return s;
}

class TBenchPrefs : public TTarvexSearchPrefsDefaults {
 public:
  TArchiveFormat ArchiveFormatOf(std::u16string_view, std::u16string_view Name) override {
    return Name.ends_with(u".gz") ? afGZ : afNone;
  }
};

struct TData {
  fs::path Root = fs::temp_directory_path() / ("tarvex-bench-worker." + std::to_string(::getpid()));
  int64_t BigBytes = 0;
  int64_t Files = 0;
  TData() {
    fs::create_directories(Root / "big");
    const int64_t mb = EnvOr("TARVEX_BENCH_WORKER_MB", 64);
    const std::string block = Lines(1 << 20, 1);
    {
      std::ofstream f(Root / "big" / "big.txt", std::ios::binary);
      for (int64_t i = 0; i < mb; ++i) f.write(block.data(), std::streamsize(block.size()));
    }
    BigBytes = int64_t(fs::file_size(Root / "big" / "big.txt"));
    Files = EnvOr("TARVEX_BENCH_WORKER_FILES", 5000);
    for (int64_t i = 0; i < Files; ++i) {
      const fs::path dir = Root / "tree" / ("d" + std::to_string(i / 1000));
      if (i % 1000 == 0) fs::create_directories(dir);
      std::ofstream(dir / ("f" + std::to_string(i) + ".txt"), std::ios::binary)
          << block.substr(size_t(i * 37 % 900000), 2000);
    }
    fs::create_directories(Root / "gz");
    for (int64_t i = 0; i < 200; ++i) {
      const std::u16string plain = plat::FileNameToUnicode((Root / "gz" / "p.tmp").string());
      std::ofstream(Root / "gz" / "p.tmp", std::ios::binary) << block.substr(size_t(i * 41 % 900000), 20000);
      CompressFile(plain, plat::FileNameToUnicode((Root / "gz" / ("f" + std::to_string(i) + ".txt.gz")).string()),
                   afGZ);
    }
    fs::remove(Root / "gz" / "p.tmp");
  }
  ~TData() {
    std::error_code ec;
    fs::remove_all(Root, ec);
  }
};

TData& Data() {
  static TData d;
  return d;
}

// One quick run of a search for Term over Folder; the files searched.
int64_t RunOnce(const fs::path& Folder, const std::u16string& Term, bool Regex) {
  TBenchPrefs Prefs;
  Prefs.GrepThreadsMin = 4;
  TSearchPrefsScope Scope(Prefs);
  TTarvexAction A;
  A.Reset();
  A.ActionType = atSearch;
  A.SearchType = Regex ? stRegex : stLiteral;
  A.SearchText = Term;
  A.SearchTexts = {Term};
  A.TextEnabled = {true};
  int64_t searched = 0;
  BenchRunAction(A, Folder, emQuick, true, [&](TTarvexCore& Core) { searched = Core.Progress().FilesSearched; });
  return searched;
}

void BM_LargeFile(benchmark::State& State, bool Regex) {
  TData& D = Data();
  for (auto _ : State) RunOnce(D.Root / "big", Regex ? u"ne+dle|tempor\\s+inc" : u"needle", Regex);
  State.SetBytesProcessed(int64_t(State.iterations()) * D.BigBytes);
}

void BM_Tree(benchmark::State& State, bool Regex) {
  TData& D = Data();
  int64_t files = 0;
  for (auto _ : State) files += RunOnce(D.Root / "tree", Regex ? u"ne+dle|tempor\\s+inc" : u"needle", Regex);
  State.SetItemsProcessed(files);
}

void BM_Gzipped(benchmark::State& State) {
  TData& D = Data();
  int64_t files = 0;
  for (auto _ : State) files += RunOnce(D.Root / "gz", u"needle", false);
  State.SetItemsProcessed(files);
}

BENCHMARK_CAPTURE(BM_LargeFile, literal, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_LargeFile, regex, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Tree, literal, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Tree, regex, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Gzipped)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace bench_worker

BENCHMARK_MAIN();
