// Opening the preferences dialog. The window makes the dialog once and keeps it: the first opening builds every
// page and fills the two long encoding lists (126 and 125 items), a later one only shows the preferences in the
// controls again. "First" is construction and filling together, "Again" the filling of a dialog made before.
// The dialog is not shown (no modal loop), so the figures are the dialog's own work.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "BenchEditorViews.h"
#include "mainwindow/FormTarvexPrefs.h"
#include "windowbase/TarvexPrefs.h"

namespace bench_prefs_dialog {

// The user's folders point into a folder of the benchmark's own: nothing of the real settings is read.
struct TScratchFolders {
  TScratchFolders() {
    std::string pattern = (std::filesystem::temp_directory_path() / "bench-prefs-XXXXXX").string();
    if (::mkdtemp(pattern.data())) Root = pattern;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"}) {
      std::filesystem::create_directories(Root / name);
      ::setenv(name, (Root / name).c_str(), 1);
    }
  }
  ~TScratchFolders() {
    std::error_code ignored;
    std::filesystem::remove_all(Root, ignored);
  }
  std::filesystem::path Root;
};

TTarvexPrefs& Prefs() {
  static TScratchFolders folders;
  static TTarvexPrefs* prefs = [] {
    EnsureOffscreenApp();
    auto* p = new TTarvexPrefs;
    p->LoadDefaults();
    return p;
  }();
  return *prefs;
}

void BM_PrefsFirstOpening(benchmark::State& State) {
  TTarvexPrefs& prefs = Prefs();
  for (auto _ : State) {
    TFormTarvexPrefs dialog(prefs);
    dialog.Fill();
    benchmark::DoNotOptimize(dialog.FormatListFills());
  }
}
BENCHMARK(BM_PrefsFirstOpening)->Unit(benchmark::kMillisecond);

void BM_PrefsOpeningAgain(benchmark::State& State) {
  TTarvexPrefs& prefs = Prefs();
  TFormTarvexPrefs dialog(prefs);
  dialog.Fill();
  for (auto _ : State) dialog.Fill();
  State.counters["list fills"] = dialog.FormatListFills();
}
BENCHMARK(BM_PrefsOpeningAgain)->Unit(benchmark::kMillisecond);

}  // namespace bench_prefs_dialog

BENCHMARK_MAIN();
