// The undo panel over a history of 1,000 actions, with the real undo manager beside the benchmark (in a runtime
// folder of its own): one iteration selects an action, undoes it and waits until the history that answers has
// been listed again. The counters give the time from the command to the refreshed list and the window thread's
// longest pause meanwhile (the longest gap between the ticks of a 1 ms timer: reading the history that arrived
// and filling the list happen there).
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "BenchEditorViews.h"
#include "mainwindow/FrameUndo.h"
#include "model/TarvexFileControl.h"
#include "model/TarvexUndo.h"
#include "platform/eventloop.h"
#include "platform/qteventhost.h"
#include "platform/strings.h"
#include "text/AppLocation.h"
#include "text/MemIniFile.h"

namespace bench_undo_panel {

namespace fs = std::filesystem;

constexpr int kActions = 1000;

class TBenchHost : public TFrameUndoHost {
 public:
  void UseAction(const TUndoAction&) override {}
  bool OpenInEditor(const std::u16string&) override { return false; }
};

std::u16string U(const fs::path& P) { return plat::FileNameToUnicode(P.string()); }

// A history of kActions replace actions, each over a file of its own with its backup.
void MakeHistory(const fs::path& Folder) {
  TTarvexUndo History;
  for (int I = 0; I < kActions; ++I) {
    const fs::path File = Folder / ("f" + std::to_string(I) + ".txt");
    std::ofstream(File) << "new " << I;
    std::ofstream(File.string() + ".bak") << "old " << I;
    auto A = std::make_unique<TUndoAction>();
    TDateTime TA = 0, BA = 0;
    int64_t TS = 0, BS = 0;
    GetFileDateAndSize(U(File), TA, TS);
    GetFileDateAndSize(U(File.string() + ".bak"), BA, BS);
    A->AddFile(U(File), U(File), U(File.string() + ".bak"), false, true, TS, TA, BS, BA);
    History.AddAction(std::move(A));
  }
  History.SaveToFile(U(Folder / "history.tvu"));
}

void BM_UndoInAThousandActions(benchmark::State& State) {
  TOffscreenApp App;
  const fs::path Folder = fs::temp_directory_path() / ("tarvex-bench-undo." + std::to_string(::getpid()));
  fs::create_directories(Folder / "run");
  fs::permissions(Folder / "run", fs::perms::owner_all);
  ::setenv("XDG_RUNTIME_DIR", (Folder / "run").c_str(), 1);
  MakeHistory(Folder);
  double LongestPauseMs = 0, TotalMs = 0;
  int64_t Rounds = 0;
  {
    plat::TEventLoop Loop;
    plat::TQtEventLoopHost Host(Loop);
    TBenchHost PanelHost;
    TFrameUndo Panel(Loop, PanelHost);
    Panel.ClientOptions.Start.ProgramFolder = AppFolder;
    TMemIniFile Ini;
    Ini.WriteString(kUndoSection, kUndoFileKey, U(Folder / "history.tvu"));
    Panel.LoadSettings(Ini);
    Panel.resize(800, 600);
    Panel.show();
    Panel.EnsureClient(true);
    if (Panel.List->topLevelItemCount() != kActions) State.SkipWithError("the history was not listed");
    QElapsedTimer Ticks;
    qint64 Last = 0, Longest = 0;
    QTimer Tick;
    QObject::connect(&Tick, &QTimer::timeout, [&] {
      const qint64 Now = Ticks.nsecsElapsed();
      Longest = std::max(Longest, Now - Last);
      Last = Now;
    });
    int Row = 0;
    for (auto _ : State) {
      // A fully undoable action each round, further down the list.
      QTreeWidgetItem* Item = Panel.List->topLevelItem(Row++);
      Panel.List->clearSelection();
      Panel.List->setCurrentItem(Item);
      Item->setSelected(true);
      Panel.Client()->WaitIdle();  // selecting polls
      Ticks.start();
      Last = 0;
      Longest = 0;
      Tick.start(1);
      Panel.ActionUndo->trigger();
      Panel.Client()->WaitIdle();
      QApplication::processEvents();
      const qint64 Took = Ticks.nsecsElapsed();
      Tick.stop();
      TotalMs += Took / 1e6;
      LongestPauseMs = std::max(LongestPauseMs, Longest / 1e6);
      ++Rounds;
    }
  }
  State.counters["command_to_list_ms"] = Rounds ? TotalMs / Rounds : 0;
  State.counters["longest_pause_ms"] = LongestPauseMs;
  fs::remove_all(Folder);
}
BENCHMARK(BM_UndoInAThousandActions)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace bench_undo_panel
