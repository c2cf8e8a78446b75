// Speed of putting target files in place: 10,000 targets in one folder, each written into a temporary file beside
// it (created exclusively), flushed to the device and renamed over the target, with the folder flushed too.
// Reported as files per second: new targets in one folder, and existing targets replaced.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "model/TarvexTargetControl.h"
#include "platform/stream.h"
#include "platform/strings.h"

namespace bench_commits {

namespace fs = std::filesystem;

constexpr int kCommits = 10000;

fs::path BenchFolder() {
  const char* Base = std::getenv("TARVEX_BENCH_TMP");
  fs::path Folder = fs::path(Base ? Base : fs::temp_directory_path().string()) /
                    ("tarvex-bench-commits." + std::to_string(::getpid()));
  fs::remove_all(Folder);
  fs::create_directories(Folder / "src");
  return Folder;
}

void RunCommits(benchmark::State& State, bool Replace) {
  const std::string Content(1024, 'x');
  for (auto _ : State) {
    State.PauseTiming();
    const fs::path Folder = BenchFolder();
    const std::u16string Src = plat::FileNameToUnicode((Folder / "src").string()) + u"/";
    if (Replace) {
      fs::create_directories(Folder / "out");
      for (int I = 0; I < kCommits; ++I) std::ofstream(Folder / "out" / ("f" + std::to_string(I) + ".txt")) << "old";
    }
    TTargetControl T(false, Replace ? ttCopyModified : ttCopyAll, tdSingleFolder,
                     plat::FileNameToUnicode((Folder / "out").string()), nullptr, nullptr, nullptr, nullptr);
    T.SetSearchRoot(Src);
    State.ResumeTiming();
    for (int I = 0; I < kCommits; ++I) {
      std::u16string Target;
      T.PrepareTarget(Src + u"f" + plat::Utf8ToUtf16(std::to_string(I)) + u".txt", false, Target);
      T.CreateTempFiles(false);
      T.TempStream(1).WriteBuffer(Content.data(), static_cast<int64_t>(Content.size()));
      if (!T.CommitTempFile(1, 0)) State.SkipWithError("commit failed");
    }
    State.PauseTiming();
    fs::remove_all(Folder);
    State.ResumeTiming();
  }
  State.SetItemsProcessed(State.iterations() * kCommits);
}

void BM_CommitNewTargets(benchmark::State& State) { RunCommits(State, false); }
void BM_CommitReplacingTargets(benchmark::State& State) { RunCommits(State, true); }

BENCHMARK(BM_CommitNewTargets)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CommitReplacingTargets)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace bench_commits
