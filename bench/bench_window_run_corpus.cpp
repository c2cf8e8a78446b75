// One run of an action file over a folder, started from the main window as the preview command starts it, timed
// from the command (the click) on. The window stands and is painted before the command; its start is a figure of
// its own. Driven by bench/window_run_compare.sh, which takes turns with the windowless run of the same action.
//
// Usage: bench_window_run_corpus ACTION.tva FOLDER      (the Qt platform from QT_QPA_PLATFORM: offscreen, xcb)
// Prints one line of figures in milliseconds and counts:
//   start_ms  from the program's main to the window shown and painted with the action and folder loaded;
//   first_ms  from the command until the results view holds a match;
//   run_ms    from the command until the run is over (every thread of it ended);
//   shown_ms  from the command until the finished run's results are shown and the progress bar is gone;
//   files, matches  what the shown results count.
#include <QAction>
#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "convert/TarvexConvertPrefs.h"
#include "core/TarvexCore.h"
#include "mainwindow/ActionPanel.h"
#include "mainwindow/EditorPanel.h"
#include "mainwindow/FileSelectorPanel.h"
#include "mainwindow/FormTarvex.h"
#include "mainwindow/FormTarvexRun.h"
#include "mainwindow/ResultsPanel.h"
#include "mainwindow/UndoPanel.h"
#include "model/TarvexResults.h"
#include "model/TarvexSearchPrefs.h"
#include "panels/FrameAction.h"
#include "panels/FrameFileSelector.h"
#include "platform/eventloop.h"
#include "platform/qtdispatcher.h"
#include "platform/qteventhost.h"
#include "platform/strings.h"
#include "windowbase/TarvexProgress.h"

namespace bench_window_run_corpus {

using Clock = std::chrono::steady_clock;
double Ms(Clock::duration D) { return std::chrono::duration<double, std::milli>(D).count(); }

// Runs Qt's loop until Done holds (checked every millisecond) or ten minutes passed; false on the deadline.
template <class F>
bool Until(F Done) {
  const auto deadline = Clock::now() + std::chrono::minutes(10);
  while (!Done()) {
    if (Clock::now() > deadline) return false;
    // Qt's loop must get to sleep now and then: the plain loop hosted in it looks for its work just before.
    QEventLoop loop;
    QTimer::singleShot(1, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

// Whether the text shown lists a match: each file's entry counts the matches it had when the text was built.
bool ShowsAMatch(const TTarvexData& Text) {
  return std::any_of(Text.FilePositions.begin(), Text.FilePositions.end(),
                     [](const TTarvexData::TResultsFilePos& P) { return P.Matches > 0; });
}

int RunOnce(const std::string& ActionFile, const std::string& Folder, Clock::time_point Began) {
  TTarvexConvertPrefs prefs;
  prefs.LoadDefaults();
  TSearchPrefsScope scope(prefs);
  plat::TQtMainThreadDispatcher dispatcher;
  plat::SetMainThreadDispatcher(&dispatcher);
  plat::TEventLoop loop;
  int status = 1;
  {
    plat::TQtEventLoopHost host(loop);
    TFileSelectorPanel selector;
    TActionPanel action;
    TResultsPanel results;
    TUndoPanel undo(loop);
    TEditorPanel editor;
    action.SetFileSelector(&selector);
    results.SetFileSelector(&selector);
    TFormTarvexSetup setup;
    setup.Panels[size_t(wb::TPanelId::FileSelector)] = &selector;
    setup.Panels[size_t(wb::TPanelId::Action)] = &action;
    setup.Panels[size_t(wb::TPanelId::Results)] = &results;
    setup.Panels[size_t(wb::TPanelId::Undo)] = &undo;
    setup.Panels[size_t(wb::TPanelId::Editor)] = &editor;
    setup.Loop = &loop;
    TFormTarvex window(setup);
    selector.SetWindow(&window);
    action.SetWindow(&window);
    results.SetWindow(&window);
    undo.SetWindow(&window);
    editor.Connect(&window, &results);
    window.Runs().ShowError = [](const std::u16string& Text) {
      std::fprintf(stderr, "bench_window_run_corpus: %s\n", plat::Utf16ToUtf8(Text).c_str());
    };
    window.resize(1400, 900);
    window.show();
    if (!action.Action()->OpenActionFile(plat::FileNameToUnicode(ActionFile), nullptr)) {
      std::fprintf(stderr, "bench_window_run_corpus: cannot open %s\n", ActionFile.c_str());
    } else {
      selector.Selector()->SelectPath(plat::FileNameToUnicode(Folder), true);
      panels::TFrameAction& frame = *action.Action();
      frame.UpdateActions();
      // The window is laid out and painted before the command, as it is when a user gives it.
      const Clock::time_point painted = Clock::now() + std::chrono::milliseconds(300);
      Until([&] { return Clock::now() > painted && !selector.Selector()->ListingBusy(); });
      const double startMs = Ms(Clock::now() - Began) - 300;
      TFrameResults& panel = *results.Results();
      const bool trace = std::getenv("WINDOW_RUN_TRACE") != nullptr;
      const Clock::time_point click = Clock::now();
      frame.ActionPreview->trigger();
      if (trace && window.Runs().Core())
        std::fprintf(stderr, "run threads at background priority: %d\n",
                     window.Runs().Core()->Setup().BackgroundThreads ? 1 : 0);
      double firstMs = -1, runMs = -1;
      bool wasBuilding = false;
      double lastTrace = 0;
      const bool ended = Until([&] {
        const double now = Ms(Clock::now() - click);
        if (trace && panel.ResultsView->Building() != wasBuilding) {
          wasBuilding = !wasBuilding;
          std::fprintf(stderr, "%8.1f ms %s, %d chars shown, running %d\n", now, wasBuilding ? "build" : "built",
                       static_cast<int>(panel.ResultsView->Data().Size), window.Runs().IsRunning() ? 1 : 0);
        }
        if (trace && window.Runs().IsRunning() && now - lastTrace >= 250) {
          lastTrace = now;
          const TRunProgressSnapshot p = window.Runs().Core()->Progress();
          std::fprintf(stderr, "%8.1f ms listed %d searched %d examined %d listing %d\n", now, p.FilesListed,
                       p.FilesSearched, p.FilesExamined, p.ListingActive ? 1 : 0);
        }
        if (firstMs < 0 && ShowsAMatch(panel.ResultsView->Data())) firstMs = now;
        if (window.Runs().IsRunning()) return false;
        if (runMs < 0) runMs = now;
        return panel.ProgressResults->isHidden() && !panel.ResultsView->Building();
      });
      const double shownMs = Ms(Clock::now() - click);
      if (ended && panel.HasResults()) {
        std::printf("start_ms=%.1f first_ms=%.1f run_ms=%.1f shown_ms=%.1f files=%lld matches=%lld\n", startMs, firstMs,
                    runMs, shownMs, static_cast<long long>(panel.Results()->MatchedFileCount),
                    static_cast<long long>(panel.Results()->MatchCount));
        status = 0;
      } else {
        std::fprintf(stderr, "bench_window_run_corpus: the run showed no results\n");
      }
    }
  }
  plat::SetMainThreadDispatcher(nullptr);
  return status;
}

}  // namespace bench_window_run_corpus

int main(int argc, char** argv) {
  using namespace bench_window_run_corpus;
  const Clock::time_point began = Clock::now();
  if (argc != 3) {
    std::fprintf(stderr, "usage: bench_window_run_corpus ACTION.tva FOLDER\n");
    return 2;
  }
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  return RunOnce(argv[1], argv[2], began);
}
