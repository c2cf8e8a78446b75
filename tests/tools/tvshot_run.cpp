/*
 * Runs an action on a folder in the program's main window and takes the window's picture: after
 * the run, in the middle of it, or with one of its matches open in the editor. RunShotMain turns
 * the arguments into TRunShotOptions, whose Kind decides which options are accepted and which path
 * RunShot takes. RunShot builds the panels, joins them to the window, triggers the action panel's
 * command and then polls with WaitFor, because run and display advance only while Qt's loop turns.
 * Facts about the run go to standard output, failures to standard error.
 */
#include "tvshot_run.h"

#include <QAction>
#include <QApplication>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "convert/TarvexConvertPrefs.h"
#include "core/TarvexCore.h"
#include "editor/VQEditLinear.h"
#include "editor/VQEditorText.h"
#include "mainwindow/ActionPanel.h"
#include "mainwindow/EditorPanel.h"
#include "mainwindow/FileSelectorPanel.h"
#include "mainwindow/FormTarvex.h"
#include "mainwindow/FormTarvexRun.h"
#include "mainwindow/FrameEditor.h"
#include "mainwindow/ResultsPanel.h"
#include "mainwindow/TarvexEditorCore.h"
#include "mainwindow/TarvexMatchesEditor.h"
#include "mainwindow/UndoPanel.h"
#include "model/TarvexResults.h"
#include "model/TarvexSearchPrefs.h"
#include "panels/FrameAction.h"
#include "platform/eventloop.h"
#include "platform/qtdispatcher.h"
#include "platform/qteventhost.h"
#include "platform/strings.h"
#include "tvshot_display.h"
#include "tvshot_scene.h"
#include "windowbase/TarvexProgress.h"

namespace {

int RunUsage() {
  std::fprintf(stderr,
               "usage: tvshot run ACTION.tva FOLDER [--mode preview|execute|quick] [--size WxH] [--font FAMILY:PT] "
               "-o OUT.png\n"
               "       tvshot runprogress ACTION.tva FOLDER [--after-files N] [--size WxH] -o OUT.png\n"
               "       tvshot openmatch ACTION.tva FOLDER [--match N] [--size WxH] -o OUT.png\n");
  return 2;
}

// What the scene shows: the finished run, the run paused while it goes on, or a match opened from the results.
enum class TRunShotKind { Finished, InProgress, OpenMatch };

// Size starts as an invalid QSize, which RunShot replaces by 1400x900. Mode keeps "preview" for
// the kinds that do not accept --mode.
struct TRunShotOptions {
  std::string ActionFile, Folder, Mode = "preview", Font;
  QSize Size;
  TRunShotKind Kind = TRunShotKind::Finished;
  int AfterFiles = 1;  // InProgress: files searched before the run is paused
  int Match = 1;       // OpenMatch: the match opened, counted from 1 in the order of the results
};

// Waits on Qt's loop until Done holds or the deadline passes; false on the deadline.
template <typename F>
bool WaitFor(F Done, std::chrono::steady_clock::duration Limit) {
  const auto deadline = std::chrono::steady_clock::now() + Limit;
  while (!Done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // Qt's loop must get to sleep: the plain loop hosted in it looks for its work just before.
    QEventLoop wait;
    // The timer ends each round after 5 ms even if nothing else happens, so Done and the deadline
    // are tested again.
    QTimer::singleShot(5, &wait, &QEventLoop::quit);
    wait.exec();
  }
  return true;
}

// Whether the widget can be seen: itself and every parent shown, and not squeezed to nothing.
bool Seen(const QWidget* W) { return W->isVisible() && W->width() > 0 && W->height() > 0; }

// The N-th match (from 1) of the results in the order of their files.
const TResultsMatch* NthMatch(const TTarvexResults& Results, int N) {
  // N counts down across the files. With files of 2 and 3 matches, N = 4 falls to 2 after the
  // first file and reaches 0 at i = 1 of the second, its second match. Null is returned when N
  // exceeds the total.
  for (TResultsFileSource* file : Results.SourceFiles)
    for (size_t i = 0; i < RecordMatchCount(*file); ++i)
      if (--N == 0) return RecordMatch(*file, i);
  return nullptr;
}

// The run paused once AfterFiles files are searched: what the window shows of it, then the run aborted.
void ShowInProgress(TFormTarvex& Window, TFrameResults& Panel, int AfterFiles) {
  // Also ends when the run stops by itself, since a small folder may be finished before AfterFiles
  // files are seen.
  WaitFor([&] { return !Window.Runs().IsRunning() || Window.Runs().Core()->Progress().FilesSearched >= AfterFiles; },
          std::chrono::minutes(2));
  // Read once, so that the printed answer tells the state at the moment of the pause and only a
  // live run is paused.
  const bool running = Window.Runs().IsRunning();
  if (running) Window.Runs().PauseRun();
  // The counters the panel shows come with its next progress message or timer.
  WaitFor([] { return false; }, std::chrono::milliseconds(300));
  std::printf("running: %s\nprogress bar: %s\ncaption: %s\n", running ? "yes" : "no",
              Seen(Panel.ProgressResults) ? "shown" : "hidden",
              Panel.ProgressResults->ShownCaption().toUtf8().constData());
}

// The match opened in the editor panel as a double click on it in the results opens it.
bool OpenMatch(TFrameResults& Panel, TEditorPanel& Editor, int N) {
  const TResultsMatch* match = Panel.Results() ? NthMatch(*Panel.Results(), N) : nullptr;
  const int32_t index = match ? Panel.ResultsView->Data().IndexOfMatch(match) : -1;
  // One test covers missing results, a number beyond the last match, and a match that the view's
  // text does not contain.
  if (index < 0) {
    std::fprintf(stderr, "tvshot: the results hold no match %d\n", N);
    return false;
  }
  Panel.ResultsView->SelectItem(index, false);
  Panel.ActionEditor->trigger();
  QApplication::processEvents();
  TFrameEditor* frame = Editor.Editor();
  if (!frame || !Seen(frame)) {
    std::fprintf(stderr, "tvshot: the editor panel is not shown\n");
    return false;
  }
  TVQEditorText* text = frame->Editor->TextEditor();
  // The horizontal scroll is divided by the character width to give columns: 80 with a width of 8
  // is 10. The minimum of 1 avoids a division by zero, and -1 means that there is no text editor.
  std::printf("editor: %dx%d\nleft column hidden: %d\ncaret: %lld\n", frame->Editor->width(), frame->Editor->height(),
              text ? text->ScrollX[avMain] / std::max<int>(1, text->CharWidth) : -1,
              static_cast<long long>(frame->Editor->LinearEditor()->GetCaretOffset()));
  return true;
}

// Returns whether the scene got what it set out to show; Shot may be filled even when the result
// is false. Objects are declared in the order they depend on each other: dispatcher, loop, panels,
// window. Destruction runs the other way, so the window goes before the panels it was given.
bool RunShot(const TRunShotOptions& O, QPixmap& Shot) {
  const std::string &ActionFile = O.ActionFile, &Folder = O.Folder, &Mode = O.Mode, &Font = O.Font;
  const QSize Size = O.Size;
  TTarvexConvertPrefs prefs;
  prefs.LoadDefaults();
  TSearchPrefsScope scope(prefs);
  plat::TQtMainThreadDispatcher dispatcher;
  plat::SetMainThreadDispatcher(&dispatcher);
  plat::TEventLoop loop;
  bool shown = false;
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
    // The slots are indexed by panel id, not by the order in which the panels are made.
    setup.Panels[size_t(wb::TPanelId::FileSelector)] = &selector;
    setup.Panels[size_t(wb::TPanelId::Action)] = &action;
    setup.Panels[size_t(wb::TPanelId::Results)] = &results;
    setup.Panels[size_t(wb::TPanelId::Undo)] = &undo;
    setup.Panels[size_t(wb::TPanelId::Editor)] = &editor;
    setup.Loop = &loop;
    {
      TFormTarvex window(setup);
      // The panels exist before the window because its setup needs them, so they learn of the
      // window only now.
      selector.SetWindow(&window);
      action.SetWindow(&window);
      results.SetWindow(&window);
      undo.SetWindow(&window);
      editor.Connect(&window, &results);
      // No dialog may wait for an answer offscreen: messages go to standard error.
      window.Runs().ShowError = [](const std::u16string& Text) {
        std::fprintf(stderr, "tvshot: %s\n", plat::Utf16ToUtf8(Text).c_str());
      };
      undo.Undo()->AskUndoError = [](const std::u16string& Text, bool) {
        std::fprintf(stderr, "tvshot: %s\n", plat::Utf16ToUtf8(Text).c_str());
        // Cancel is the answer to every undo question, so an undo error cannot hold up the scene.
        return int(TFrameUndo::aCancel);
      };
      undo.Undo()->AskUndoFail = undo.Undo()->AskUndoError;
      undo.Undo()->ChooseSaveFile = [](std::u16string&) { return false; };
      if (!Font.empty()) window.setFont(tvshot::ShotFont(Font));
      window.resize(Size.isValid() ? Size : QSize(1400, 900));
      window.show();
      QApplication::processEvents();
      if (!action.Action()->OpenActionFile(plat::FileNameToUnicode(ActionFile), nullptr)) {
        std::fprintf(stderr, "tvshot: cannot open %s\n", ActionFile.c_str());
      } else {
        selector.Selector()->SelectPath(plat::FileNameToUnicode(Folder), true);
        panels::TFrameAction& frame = *action.Action();
        // RunShotMain has already refused unknown modes, so the last branch stands for "preview"
        // alone.
        QAction* command = Mode == "execute" ? frame.ActionExecute
                           : Mode == "quick" ? frame.ActionQuickExecute
                                             : frame.ActionPreview;
        // The command's enabled state must reflect the opened action and the chosen folder, as a
        // disabled action ignores trigger().
        frame.UpdateActions();
        command->trigger();
        TFrameResults& panel = *results.Results();
        if (O.Kind == TRunShotKind::InProgress) {
          ShowInProgress(window, panel, O.AfterFiles);
          // Taken before the abort, so that the picture shows the run still under way.
          Shot = GrabShot(window);
          window.Runs().AbortRun();
          // ShowInProgress leaves a live run paused. It is resumed after the abort request so that
          // it can come to its end, which the wait below depends on.
          window.Runs().ResumeRun();
        }
        // The end of the run alone is not enough: the progress display must be hidden, the results
        // text built and the selector's folder listing finished as well. Otherwise the picture
        // could catch a half-filled window.
        WaitFor(
            [&] {
              return !(window.Runs().IsRunning() || !panel.ProgressResults->isHidden() ||
                       panel.ResultsView->Building() || selector.Selector()->ListingBusy());
            },
            std::chrono::minutes(10));
        QApplication::processEvents();
        shown = panel.HasResults();
        if (O.Kind == TRunShotKind::InProgress) std::printf("after the abort:\n");
        if (shown) {
          std::printf("files: %lld\nmatches: %lld\n", static_cast<long long>(panel.Results()->MatchedFileCount),
                      static_cast<long long>(panel.Results()->MatchCount));
          // Only the first 400 UTF-16 units are printed, and 600 of the messages below; the min
          // keeps the length within shorter texts.
          const std::u16string text = panel.ResultsView->Data().Text();
          std::printf("%s\n", plat::Utf16ToUtf8(text.substr(0, std::min<size_t>(text.size(), 400))).c_str());
          // The messages below the results: errors of the run and of files, skipped files.
          const std::u16string messages = panel.MessagesView->Data().Text();
          std::printf("messages: %s\n%s\n", Seen(panel.MessagesView) ? "shown" : "hidden",
                      plat::Utf16ToUtf8(messages.substr(0, std::min<size_t>(messages.size(), 600))).c_str());
        } else {
          std::fprintf(stderr, "tvshot: the run showed no results\n");
        }
        if (O.Kind == TRunShotKind::InProgress) {
          shown = !Shot.isNull();  // the picture is the one taken while the run went on
        } else {
          // A match that cannot be opened makes the result false, but the window is still grabbed.
          if (shown && O.Kind == TRunShotKind::OpenMatch) shown = OpenMatch(panel, editor, O.Match);
          Shot = GrabShot(window);
        }
      }
    }
  }
  // Withdrawn only after the block above has destroyed the window and panels, and before the
  // dispatcher itself goes out of scope.
  plat::SetMainThreadDispatcher(nullptr);
  return shown;
}

}  // namespace

int RunShotMain(int argc, char** argv, const std::vector<std::string>& Args) {
  TRunShotOptions o;
  // Settled before the options are read, since --mode, --after-files and --match are each accepted
  // for one kind only.
  o.Kind = Args[0] == "runprogress" ? TRunShotKind::InProgress
           : Args[0] == "openmatch" ? TRunShotKind::OpenMatch
                                    : TRunShotKind::Finished;
  std::vector<std::string> paths;
  std::string out;
  int width = 0, height = 0;
  for (size_t i = 1; i < Args.size(); ++i) {
    switch (tvshot::ParseSharedArg(Args, i, width, height, o.Font, out)) {
      case tvshot::TSharedArg::Taken: continue;
      case tvshot::TSharedArg::Bad: return RunUsage();
      // This break leaves only the switch, so the argument goes on to the tests below, while
      // continue above moves the for loop to the next one.
      case tvshot::TSharedArg::NotShared: break;
    }
    if (Args[i] == "--mode" && i + 1 < Args.size() && o.Kind == TRunShotKind::Finished) {
      o.Mode = Args[++i];
      if (o.Mode != "preview" && o.Mode != "execute" && o.Mode != "quick") return RunUsage();
      continue;
    }
    if (Args[i] == "--after-files" && i + 1 < Args.size() && o.Kind == TRunShotKind::InProgress) {
      // atoi gives 0 for text that is no number, so both that and "0" become 1.
      o.AfterFiles = std::max(1, std::atoi(Args[++i].c_str()));
      continue;
    }
    if (Args[i] == "--match" && i + 1 < Args.size() && o.Kind == TRunShotKind::OpenMatch) {
      o.Match = std::max(1, std::atoi(Args[++i].c_str()));
      continue;
    }
    // An option that belongs to another kind, or lacks its value, ends up here and gives the usage
    // text. A lone "-" counts as a path.
    if (Args[i].size() > 1 && Args[i][0] == '-') return RunUsage();
    paths.push_back(Args[i]);
  }
  if (out.empty() || paths.size() != 2) return RunUsage();
  o.ActionFile = paths[0];
  o.Folder = paths[1];
  // Without --size the width stays 0 and Size stays invalid, which selects the default window
  // size.
  if (width > 0) o.Size = QSize(width, height);
  return tvshot::RenderAndSave(argc, argv, out, [&](QPixmap& Shot) { return RunShot(o, Shot); });
}
