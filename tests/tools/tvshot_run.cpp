#include "tvshot_run.h"

#include <QAction>
#include <QApplication>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <cstdio>

#include "convert/TarvexConvertPrefs.h"
#include "mainwindow/ActionPanel.h"
#include "mainwindow/FileSelectorPanel.h"
#include "mainwindow/FormTarvex.h"
#include "mainwindow/FormTarvexRun.h"
#include "mainwindow/ResultsPanel.h"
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
               "-o OUT.png\n");
  return 2;
}

bool RunShot(const std::string& ActionFile, const std::string& Folder, const std::string& Mode, QSize Size,
             const std::string& Font, QPixmap& Shot) {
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
    action.SetFileSelector(&selector);
    results.SetFileSelector(&selector);
    TFormTarvexSetup setup;
    setup.Panels[size_t(wb::TPanelId::FileSelector)] = &selector;
    setup.Panels[size_t(wb::TPanelId::Action)] = &action;
    setup.Panels[size_t(wb::TPanelId::Results)] = &results;
    setup.Panels[size_t(wb::TPanelId::Undo)] = &undo;
    setup.Loop = &loop;
    {
      TFormTarvex window(setup);
      selector.SetWindow(&window);
      action.SetWindow(&window);
      results.SetWindow(&window);
      undo.SetWindow(&window);
      // No dialog may wait for an answer offscreen: messages go to standard error.
      window.Runs().ShowError = [](const std::u16string& Text) {
        std::fprintf(stderr, "tvshot: %s\n", plat::Utf16ToUtf8(Text).c_str());
      };
      undo.Undo()->AskUndoError = [](const std::u16string& Text, bool) {
        std::fprintf(stderr, "tvshot: %s\n", plat::Utf16ToUtf8(Text).c_str());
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
        QAction* command = Mode == "execute" ? frame.ActionExecute
                           : Mode == "quick" ? frame.ActionQuickExecute
                                             : frame.ActionPreview;
        frame.UpdateActions();
        command->trigger();
        TFrameResults& panel = *results.Results();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(10);
        while (std::chrono::steady_clock::now() < deadline &&
               (window.Runs().IsRunning() || !panel.ProgressResults->isHidden() || panel.ResultsView->Building() ||
                selector.Selector()->ListingBusy())) {
          // Qt's loop must get to sleep: the plain loop hosted in it looks for its work just before.
          QEventLoop wait;
          QTimer::singleShot(5, &wait, &QEventLoop::quit);
          wait.exec();
        }
        QApplication::processEvents();
        shown = panel.HasResults();
        if (shown) {
          std::printf("files: %lld\nmatches: %lld\n", static_cast<long long>(panel.Results()->MatchedFileCount),
                      static_cast<long long>(panel.Results()->MatchCount));
          const std::u16string text = panel.ResultsView->Data().Text();
          std::printf("%s\n", plat::Utf16ToUtf8(text.substr(0, std::min<size_t>(text.size(), 400))).c_str());
        } else {
          std::fprintf(stderr, "tvshot: the run showed no results\n");
        }
        Shot = GrabShot(window);
      }
    }
  }
  plat::SetMainThreadDispatcher(nullptr);
  return shown;
}

}  // namespace

int RunShotMain(int argc, char** argv, const std::vector<std::string>& Args) {
  std::vector<std::string> paths;
  std::string font, out, mode = "preview";
  int width = 0, height = 0;
  for (size_t i = 1; i < Args.size(); ++i) {
    switch (tvshot::ParseSharedArg(Args, i, width, height, font, out)) {
      case tvshot::TSharedArg::Taken: continue;
      case tvshot::TSharedArg::Bad: return RunUsage();
      case tvshot::TSharedArg::NotShared: break;
    }
    if (Args[i] == "--mode" && i + 1 < Args.size()) {
      mode = Args[++i];
      if (mode != "preview" && mode != "execute" && mode != "quick") return RunUsage();
      continue;
    }
    if (Args[i].size() > 1 && Args[i][0] == '-') return RunUsage();
    paths.push_back(Args[i]);
  }
  if (out.empty() || paths.size() != 2) return RunUsage();
  const QSize size = width > 0 ? QSize(width, height) : QSize();
  return tvshot::RenderAndSave(argc, argv, out,
                               [&](QPixmap& Shot) { return RunShot(paths[0], paths[1], mode, size, font, Shot); });
}
