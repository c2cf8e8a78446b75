// The conversion manager program from its clients' side: a query whose answer is already known is one round
// trip, so the figure is queries per second, from 1 and from 8 client threads (each with its own client and
// connection, as the search workers have) against one real manager started from the build's program folder in
// a private runtime folder.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>

#include "convert/TarvexConvertClient.h"
#include "platform/fileinfo.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/strings.h"

namespace bench_conversionmanager {

namespace fs = std::filesystem;

// A private runtime, settings and cache folder, a manager kept running by one client, and one file whose answer
// is known: it is no Word document, so it gave no text.
struct TBenchManager {
  std::string Path;
  std::u16string Known;
  TManagerStartOptions Start;
  std::unique_ptr<TTarvexConvertClient> Keeper;
  TBenchManager() {
    Path = (fs::temp_directory_path() / "tvbench-cmgr.XXXXXX").string();
    if (!::mkdtemp(Path.data())) return;
    fs::create_directories(Path + "/rt");
    fs::permissions(Path + "/rt", fs::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", (Path + "/rt").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (Path + "/config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (Path + "/cache").c_str(), 1);
    std::ofstream(Path + "/plain.doc") << "plain text, no document";
    Known = plat::FileNameToUnicode(Path + "/plain.doc");
    Start.ProgramFolder = plat::ExtractFilePath(plat::ExecutableFileName());
    Keeper = std::make_unique<TTarvexConvertClient>(TConverterAbortTest{}, Start);
    try {
      Keeper->ConvertFile(Known, Known, nullptr, cffWord);
      if (Keeper->QueryCache(Known, false) != csNoText) Keeper.reset();
    } catch (const std::exception&) {
      Keeper.reset();
    }
  }
  ~TBenchManager() {
    Keeper.reset();
    std::error_code Ec;
    if (!Path.empty()) fs::remove_all(Path, Ec);
  }
};

TBenchManager& Manager() {
  static TBenchManager M;
  return M;
}

void BM_CachedAnswerRoundTrip(benchmark::State& State) {
  TBenchManager& M = Manager();
  if (!M.Keeper) {
    State.SkipWithError("the conversion manager cannot be reached");
    return;
  }
  TTarvexConvertClient Client(TConverterAbortTest{}, M.Start);
  try {
    for (auto _ : State) benchmark::DoNotOptimize(Client.QueryCache(M.Known, false));
  } catch (const std::exception& E) {
    State.SkipWithError(E.what());
  }
  State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_CachedAnswerRoundTrip)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace bench_conversionmanager
