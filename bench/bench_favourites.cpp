// Freshen of file favourites: 1,000 file entries in 10 folders spread over four mounts (folders of a temporary
// tree declared as mount points), a quarter of the files deleted. Each file is checked once, the checks of one
// mount in one worker thread, the caller waiting for all of them (as the GUI thread does, with its time-out).
// A second run reads the real mount table, where the whole temporary tree is one mount.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "editorservices/Favorites.h"
#include "platform/strings.h"

namespace bench_favourites {

using namespace edsvc;
namespace fs = std::filesystem;

constexpr int kFiles = 1000, kMounts = 4, kFolders = 10;

struct TFixture {
  fs::path Root;
  std::vector<plat::TMountEntry> Table{{"/", "ext4", "/dev/root"}};
  TFavoritesFolder Tree;
  TFixture() {
    Root = fs::temp_directory_path() / ("tarvex-bench-fav." + std::to_string(::getpid()));
    for (int m = 0; m < kMounts; ++m) {
      fs::create_directories(Root / ("m" + std::to_string(m)));
      Table.push_back({(Root / ("m" + std::to_string(m))).string(), "ext4", "/dev/x"});
    }
    for (int f = 0; f < kFolders; ++f)
      Tree.AddFolder(std::make_unique<TFavoritesFolder>(u"folder" + plat::FileNameToUnicode(std::to_string(f))));
    for (int i = 0; i < kFiles; ++i) {
      fs::path file = Root / ("m" + std::to_string(i % kMounts)) / ("file" + std::to_string(i) + ".txt");
      if (i % 4 != 0) std::ofstream(file) << "x";  // a quarter of them are gone
      Tree.Folder(i % kFolders).AddItem(std::make_unique<TFavoritesFile>(plat::FileNameToUnicode(file.string())));
    }
  }
  ~TFixture() {
    std::error_code ec;
    fs::remove_all(Root, ec);
  }
};

void Freshen(benchmark::State& state, bool realTable) {
  TFixture fixture;
  TExistenceOptions options;
  if (!realTable) options.Table = &fixture.Table;
  int left = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<TFavoritesFolder> copy = fixture.Tree.CloneFolder();
    state.ResumeTiming();
    copy->Purge(options);
    std::vector<TFavoritesEntry*> entries;
    copy->CollectEntries(entries);
    left = static_cast<int>(entries.size());
  }
  state.counters["kept"] = left;
  state.SetItemsProcessed(state.iterations() * kFiles);
}

void BM_FreshenFourMounts(benchmark::State& state) { Freshen(state, false); }
void BM_FreshenRealMountTable(benchmark::State& state) { Freshen(state, true); }
BENCHMARK(BM_FreshenFourMounts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreshenRealMountTable)->Unit(benchmark::kMillisecond);

}  // namespace bench_favourites
