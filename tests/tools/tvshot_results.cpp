// tvshot's results scene (see tvshot_results.h).
#include "tvshot_results.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "convert/TarvexConvertPrefs.h"
#include "editorfeatures/SyntaxPresets.h"
#include "editorviews/SyntaxViewColors.h"
#include "mainwindow/FrameResults.h"
#include "mainwindow/TarvexResultsView.h"
#include "model/TarvexAction.h"
#include "model/TarvexSearchPrefs.h"
#include "platform/exceptions.h"
#include "platform/qtdispatcher.h"
#include "platform/strings.h"
#include "tvresults_options.h"
#include "tvshot_scene.h"

namespace {

// Caret and Bookmark use -1 for "not given", since 0 is a valid offset and a valid bookmark
// number.
struct TResultsShotOptions {
  std::string File, Out, Font, Options;
  bool Messages = false, Wrap = false, Panel = false;
  int64_t Caret = -1;
  int Bookmark = -1;
  int Width = 640, Height = 360;
};

// The arguments common to the scenes are tried first, and only those not shared reach the tests
// below. An option that lacks its value fails its own test, falls through to the last branch
// because it starts with a dash, and so ends in the usage text.
bool ResultsParse(const std::vector<std::string>& Args, TResultsShotOptions& O) {
  for (size_t i = 1; i < Args.size(); ++i) {
    const std::string& a = Args[i];
    const auto shared = tvshot::ParseSharedArg(Args, i, O.Width, O.Height, O.Font, O.Out);
    if (shared == tvshot::TSharedArg::Bad) return false;
    if (shared == tvshot::TSharedArg::Taken) continue;
    if (a == "--options" && i + 1 < Args.size()) {
      O.Options = Args[++i];
    } else if (a == "--caret" && i + 1 < Args.size()) {
      O.Caret = std::atoll(Args[++i].c_str());
    } else if (a == "--messages") {
      O.Messages = true;
    } else if (a == "--wrap") {
      O.Wrap = true;
    } else if (a == "--panel") {
      O.Panel = true;
    } else if (a == "--bookmark" && i + 1 < Args.size()) {
      O.Bookmark = std::atoi(Args[++i].c_str());
      // The number later indexes ActionBookmarkSet, so it must lie in 0..kBookmarkCount - 1.
      if (O.Bookmark < 0 || O.Bookmark >= TFrameResults::kBookmarkCount) return false;
    } else if (!a.empty() && a[0] != '-' && O.File.empty()) {
      O.File = a;
    } else {
      return false;
    }
  }
  return !O.File.empty() && !O.Out.empty();
}

int ResultsUsage() {
  std::fprintf(stderr,
               "usage: tvshot results FILE.tvr [--options D,G,T,F,M,R[,B]] [--messages] [--caret OFFSET] [--wrap] "
               "[--panel] [--bookmark N] [--size WxH] [--font FAMILY:PT] -o OUT.png\n");
  return 2;
}

// The panel's requests: errors go to standard error, a missing file is not asked for again.
class TShotResultsHost : public TResultsHost {
 public:
  void ShowAssistantError(const std::u16string& Title, const std::u16string& Text) override {
    std::fprintf(stderr, "%s: %s\n", plat::Utf16ToUtf8(Title).c_str(), plat::Utf16ToUtf8(Text).c_str());
  }
  void ClearAssistantError() override {}
  // Answering no keeps the scene from waiting for a user who is not there.
  bool AskRetryMissingFile(const std::u16string&) override { return false; }
};

// The finished text is swapped in through this thread's event queue, so events must be processed
// for Building() to become false. The second test avoids a needless sleep once it has; the sleep
// keeps the loop from spinning while the build thread works. The last call handles events that the
// swap itself has posted.
void WaitForBuild(const TTarvexResultsView& View) {
  while (View.Building()) {
    QApplication::processEvents();
    if (View.Building()) QThread::msleep(1);
  }
  QApplication::processEvents();
}

// The panel scene: the document opened by the panel, the options chosen as a user chooses them.
int PanelShot(const TResultsShotOptions& O, const TResultsOptions* Given) {
  const std::unique_ptr<TSyntaxColors> palette = CreateResultsPreset(0);
  // Declared before the panel, which refers to it, so that it is destroyed after the panel.
  TShotResultsHost host;
  TFrameResults panel(host);
  panel.setFont(tvshot::ShotFont(O.Font));
  panel.resize(O.Width, O.Height);
  panel.show();
  QApplication::processEvents();
  // Colours and settings are put in place before the document is opened, so that the first build
  // already finds them.
  ApplyToView(*palette, *panel.ResultsView);
  ApplyToView(*palette, *panel.MessagesView);
  panel.SetResultsColors(*palette);
  panel.ResultsView->Settings.ShowSkippedBinaryFiles = true;
  panel.MessagesView->Settings.ShowSkippedBinaryFiles = true;
  // The same status as an unreadable file gives in the scene without the panel.
  if (!panel.ReopenResults(plat::FileNameToUnicode(O.File))) return 2;
  WaitForBuild(*panel.ResultsView);
  if (Given) {
    // combos and values run in parallel: entry i of one belongs to entry i of the other, so both
    // lists must keep the same order.
    QComboBox* combos[] = {panel.ComboSortFiles, panel.ComboSortMatches, panel.ComboDisplay,
                           panel.ComboGroup,     panel.ComboTotals,      panel.ComboReplace};
    const int values[] = {Given->SortFiles, Given->SortMatches, Given->Display,
                          Given->Group,     Given->Totals,      Given->Replace};
    for (size_t i = 0; i < std::size(combos); ++i) {
      combos[i]->setCurrentIndex(values[i]);
      // setCurrentIndex does not emit activated, which Qt reserves for a choice by the user, so it
      // is emitted by hand. Each rebuild is awaited before the next choice. The values were copied
      // beforehand, so a correction made by the panel does not change the choices still to come.
      emit combos[i]->activated(values[i]);
      WaitForBuild(*panel.ResultsView);
    }
  }
  if (O.Wrap) panel.SetWordWrap(true);
  TTarvexResultsEditor& ed = panel.ResultsView->ResultsEditor();
  if (O.Caret >= 0) {
    // The editor counts bytes and the text has two per character: --caret 10 becomes offset 20. An
    // offset past the end is held at the end of the data.
    ed.SetCaretOffset(std::min<int64_t>(2 * O.Caret, panel.ResultsView->Data().Size));
    ed.CenterCaret(true);
  }
  if (O.Bookmark >= 0) {
    // Triggering a disabled QAction does nothing, so the actions are brought up to date first. The
    // caret must already be in place, as the bookmark is set there.
    panel.UpdateActions();
    panel.ActionBookmarkSet[static_cast<size_t>(O.Bookmark)]->trigger();
  }
  // The messages are a view with a build of its own, which the waits above do not cover.
  WaitForBuild(*panel.MessagesView);
  std::printf("characters: %lld\npieces: %d\n", static_cast<long long>(panel.ResultsView->Data().Size / 2),
              panel.ResultsView->Data().Count());
  QApplication::processEvents();
  const QPixmap shot = panel.grab();
  if (shot.isNull() || !shot.save(QString::fromLocal8Bit(O.Out.c_str()), "PNG")) {
    std::fprintf(stderr, "tvshot: cannot write %s\n", O.Out.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

// Returns 0 when the picture is written, 1 when it cannot be saved, and 2 for wrong arguments or a
// file that cannot be opened.
int ResultsShotMain(int argc, char** argv, const std::vector<std::string>& Args) {
  TResultsShotOptions o;
  if (!ResultsParse(Args, o)) return ResultsUsage();
  TResultsOptions given;
  bool backups = false;
  if (!o.Options.empty() && !ParseResultsOptions(o.Options, given, backups)) return ResultsUsage();
  TTarvexConvertPrefs prefs;
  prefs.LoadDefaults();
  TSearchPrefsScope scope(prefs);
  if (o.Panel) {
    // Qt reads this variable while QApplication is constructed, so it must be set earlier.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    plat::TQtMainThreadDispatcher dispatcher;
    plat::SetMainThreadDispatcher(&dispatcher);
    // A null pointer leaves the panel with the options stored in the document.
    const int status = PanelShot(o, o.Options.empty() ? nullptr : &given);
    plat::SetMainThreadDispatcher(nullptr);
    return status;
  }
  TResultsOptions stored;
  std::unique_ptr<TTarvexAction> action;
  std::unique_ptr<TTarvexResults> results;
  try {
    // Loaded before Qt is started, so an unreadable file ends the scene without an application
    // object. The loader also fills stored, which is used when no --options are given.
    results = LoadResultsFile(plat::FileNameToUnicode(o.File), stored, action, nullptr);
  } catch (const Exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  plat::TQtMainThreadDispatcher dispatcher;
  plat::SetMainThreadDispatcher(&dispatcher);
  int status = 0;
  {
    // This block destroys the view before the dispatcher is withdrawn and before the results it
    // displays are freed. The parser is declared ahead of the view because the view keeps a plain
    // pointer to it.
    TSyntaxParserTarvex parser;
    const std::unique_ptr<TSyntaxColors> palette = CreateResultsPreset(0);
    parser.SetColors(*palette);
    TTarvexResultsView view;
    view.setFont(tvshot::ShotFont(o.Font));
    view.resize(o.Width, o.Height);
    view.show();
    QApplication::processEvents();
    ApplyToView(*palette, view);
    view.Parser = &parser;
    view.Settings.ShowSkippedBinaryFiles = true;
    view.SetWordWrap(o.Wrap);
    view.StartBuild(results.get(), o.Options.empty() ? stored : given, backups, false, o.Messages);
    // The swap arrives through the window thread's queue.
    while (view.Building()) {
      QApplication::processEvents();
      if (view.Building()) QThread::msleep(1);
    }
    QApplication::processEvents();
    if (o.Caret >= 0) {
      view.ResultsEditor().SetCaretOffset(std::min<int64_t>(2 * o.Caret, view.Data().Size));
      view.ResultsEditor().CenterCaret(true);
    }
    std::printf("characters: %lld\npieces: %d\n", static_cast<long long>(view.Data().Size / 2), view.Data().Count());
    QApplication::processEvents();
    const QPixmap shot = view.grab();
    if (shot.isNull() || !shot.save(QString::fromLocal8Bit(o.Out.c_str()), "PNG")) {
      std::fprintf(stderr, "tvshot: cannot write %s\n", o.Out.c_str());
      // No early return here: the view's Cancel and the dispatcher's removal below must still run.
      status = 1;
    }
    view.Cancel();
  }
  plat::SetMainThreadDispatcher(nullptr);
  return status;
}
