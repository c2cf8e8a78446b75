// The library panel with a library of 10,000 actions: opening the file (reading it and filling the list), sorting
// the list by name (each iteration switches the direction, so every sort moves every row), and a forward search
// that passes every row once (a text no item holds), first right after opening, when no item's comments and
// description have been lowercased yet, and then again, when the panel kept them.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "BenchEditorViews.h"
#include "panels/FrameLibrary.h"
#include "panels/panel_exchange_host.h"
#include "platform/strings.h"

namespace bench_library {

constexpr int kItems = 10000;

// A library file of kItems actions with comments of three to eight words and a regular expression each, written
// once per run.
const std::u16string& LibraryFile() {
  static const std::u16string name = [] {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("tarvex-bench-library." + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path path = folder / "big.tvl";
    std::ofstream out(path, std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><tvr:tarvex xmlns:tvr=\"urn:velmora:tarvex:4.2\" "
           "version=\"4.2\"><libraryfile>\n";
    const char* const words[] = {"find", "mail", "address", "date", "blank", "line",  "word", "number",
                                 "file", "name", "tag",     "note", "copy",  "price", "code", "path"};
    std::mt19937 rng(7);
    for (int i = 0; i < kItems; ++i) {
      std::string comments;
      const int count = 3 + int(rng() % 6);
      for (int w = 0; w < count; ++w) comments += std::string(w ? " " : "") + words[rng() % 16];
      char date[32];
      std::snprintf(date, sizeof date, "20%02d-%02d-%02dT10:00:00", 10 + int(rng() % 16), 1 + int(rng() % 12),
                    1 + int(rng() % 28));
      out << "<item added=\"" << date << "\"><action actiontype=\"search\" searchtype=\"regex\"><searchtext>\\b"
          << words[rng() % 16] << "\\d+</searchtext><comments>" << comments << " " << i
          << "</comments></action></item>\n";
    }
    out << "</libraryfile></tvr:tarvex>\n";
    return plat::FileNameToUnicode(path.string());
  }();
  return name;
}

void BM_LibraryOpen(benchmark::State& State) {
  TOffscreenApp app;
  pxtest::TExchangeWindow window;
  panels::TFrameLibrary panel(window);
  for (auto _ : State) {
    if (!panel.LoadLibraryFile(LibraryFile(), true)) State.SkipWithError("the library did not load");
    benchmark::DoNotOptimize(panel.RowCount());
  }
  State.counters["items"] = panel.RowCount();
}
BENCHMARK(BM_LibraryOpen)->Unit(benchmark::kMillisecond);

void BM_LibrarySortByName(benchmark::State& State) {
  TOffscreenApp app;
  pxtest::TExchangeWindow window;
  panels::TFrameLibrary panel(window);
  panel.LoadLibraryFile(LibraryFile(), true);
  for (auto _ : State) {
    panel.ColumnClick(panels::lcName);
    benchmark::DoNotOptimize(panel.SelectedRow());
  }
}
BENCHMARK(BM_LibrarySortByName)->Unit(benchmark::kMillisecond);

// Range 0: 1 the panel has kept every item's searchable text (a second search), 0 it has none yet.
void BM_LibrarySearchThrough(benchmark::State& State) {
  TOffscreenApp app;
  pxtest::TExchangeWindow window;
  panels::TFrameLibrary panel(window);
  const bool warm = State.range(0) != 0;
  panel.LoadLibraryFile(LibraryFile(), true);
  panel.SetSearchText(u"no item holds this");
  if (warm) panel.SearchForward();
  for (auto _ : State) {
    if (!warm) {
      State.PauseTiming();
      panel.LoadLibraryFile(LibraryFile(), true);
      State.ResumeTiming();
    }
    benchmark::DoNotOptimize(panel.SearchForward());
  }
  State.counters["rows/s"] = benchmark::Counter(double(kItems), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LibrarySearchThrough)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace bench_library
