// The match editor over a 1 GB file (sparse: 700 KB of lines at its start, each "needle", then holes, so the
// search took it as bytes) whose record holds 100,000 matches, offscreen: opening it until the first screen is
// painted with every match of the screen coloured, and making all 100,000 replacements in the editor (one undo
// step; the replacements map their positions with one sweep of the corrector and rewrite the stretch they lie in
// with one buffer edit; replace_ms and paint_ms split the time).
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "BenchEditorViews.h"
#include "convert/TarvexConvertPrefs.h"
#include "editor/UndoBase.h"
#include "mainwindow/TarvexMatchesEditor.h"
#include "model/TarvexResults.h"
#include "model/TarvexResultsRecords.h"
#include "model/TarvexSearchPrefs.h"
#include "platform/strings.h"

namespace bench_match_editor {

constexpr int64_t kFileBytes = int64_t{1} << 30;
constexpr int kMatches = 100000;
constexpr char kLine[] = "needle\n";
constexpr int64_t kLineBytes = sizeof(kLine) - 1;

// The file and its results, made once for the program.
struct TShared {
  TOffscreenApp App;
  TTarvexConvertPrefs Prefs;
  std::filesystem::path Folder, Name;

  TShared() {
    Prefs.LoadDefaults();
    const char* base = std::getenv("TARVEX_TEST_TMP");
    Folder = std::filesystem::path(base ? base : std::filesystem::temp_directory_path().string()) /
             ("bench-match-editor." + std::to_string(::getpid()));
    std::filesystem::create_directories(Folder);
    Name = Folder / "big.txt";
    std::ofstream out(Name, std::ios::binary | std::ios::trunc);
    std::string lines;
    for (int i = 0; i < kMatches; ++i) lines += kLine;
    out.write(lines.data(), static_cast<std::streamsize>(lines.size()));
    out.seekp(kFileBytes - 1);
    out.put('\n');
  }
  ~TShared() {
    std::error_code ec;
    std::filesystem::remove_all(Folder, ec);
  }
};

TShared& Shared() {
  static TShared shared;
  return shared;
}

// Replace results for the file: one match per line.
struct TRecord {
  TTarvexResults Results;
  TResultsFileSource* File = nullptr;
  explicit TRecord(const std::u16string& Name) {
    Results.ActionType = atReplace;
    auto f = std::make_unique<TResultsFileSource>();
    f->FileName = Name;
    // A file of holes searched as it is: bytes.
    f->Binary = true;
    for (int i = 0; i < kMatches; ++i) {
      const int64_t start = i * kLineBytes;
      f->AddMatch(0, {}, 0, 0, "needle", start, start + 6)->SetReplaceBytes("pin");
    }
    f->MarkMatched();
    File = f.get();
    Results.AddFile(std::move(f), 0);
  }
};

// A shown editor over the file with its record, and its first screen painted.
struct TOpened {
  TUndoBase Undo;
  TTarvexMatchesEditor Editor;
  QImage Image{900, 600, QImage::Format_RGB32};
  TOpened(const std::u16string& Name, TRecord& Record) {
    Editor.resize(Image.size());
    Editor.SetUndo(&Undo);
    Editor.show();
    Editor.Open(Name, &Record.Results, Record.File);
    Paint();
  }
  void Paint() {
    QPainter painter(&Image);
    Editor.render(&painter);
  }
};

void BM_OpenToFirstPaint(benchmark::State& State) {
  TShared& shared = Shared();
  TSearchPrefsScope scope(shared.Prefs);
  const std::u16string name = plat::FileNameToUnicode(shared.Name.string());
  TRecord record(name);
  for (auto _ : State) {
    TOpened opened(name, record);
    benchmark::DoNotOptimize(opened.Image.bits());
    State.PauseTiming();
    if (!opened.Editor.UsesMatchHighlighting()) State.SkipWithError("no match colouring");
    State.ResumeTiming();
  }
  State.counters["file_mb"] = static_cast<double>(kFileBytes >> 20);
  State.counters["matches"] = kMatches;
}
BENCHMARK(BM_OpenToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReplaceAllInEditor(benchmark::State& State) {
  TShared& shared = Shared();
  TSearchPrefsScope scope(shared.Prefs);
  const std::u16string name = plat::FileNameToUnicode(shared.Name.string());
  double replaceMs = 0, paintMs = 0;
  for (auto _ : State) {
    State.PauseTiming();
    TRecord record(name);
    auto opened = std::make_unique<TOpened>(name, record);
    State.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    opened->Editor.ReplaceMatches(true, false);
    const auto t1 = std::chrono::steady_clock::now();
    opened->Paint();
    const auto t2 = std::chrono::steady_clock::now();
    State.PauseTiming();
    replaceMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
    paintMs += std::chrono::duration<double, std::milli>(t2 - t1).count();
    if (opened->Editor.Core().Data().Size != kFileBytes - kMatches * 3) State.SkipWithError("not every match replaced");
    opened.reset();
    State.ResumeTiming();
  }
  State.counters["matches"] = kMatches;
  State.counters["replace_ms"] = benchmark::Counter(replaceMs, benchmark::Counter::kAvgIterations);
  State.counters["paint_ms"] = benchmark::Counter(paintMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ReplaceAllInEditor)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace bench_match_editor
