// tvshot's results scene (see tvshot_results.h).
#include "tvshot_results.h"

#include <QApplication>
#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "convert/TarvexConvertPrefs.h"
#include "editorfeatures/SyntaxPresets.h"
#include "editorviews/SyntaxViewColors.h"
#include "mainwindow/TarvexResultsView.h"
#include "model/TarvexAction.h"
#include "model/TarvexSearchPrefs.h"
#include "platform/exceptions.h"
#include "platform/qtdispatcher.h"
#include "platform/strings.h"
#include "tvresults_options.h"
#include "tvshot_scene.h"

namespace {

struct TResultsShotOptions {
  std::string File, Out, Font, Options;
  bool Messages = false, Wrap = false;
  int64_t Caret = -1;
  int Width = 640, Height = 360;
};

bool Parse(const std::vector<std::string>& Args, TResultsShotOptions& O) {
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
    } else if (!a.empty() && a[0] != '-' && O.File.empty()) {
      O.File = a;
    } else {
      return false;
    }
  }
  return !O.File.empty() && !O.Out.empty();
}

int Usage() {
  std::fprintf(stderr,
               "usage: tvshot results FILE.tvr [--options D,G,T,F,M,R[,B]] [--messages] [--caret OFFSET] [--wrap] "
               "[--size WxH] [--font FAMILY:PT] -o OUT.png\n");
  return 2;
}

}  // namespace

int ResultsShotMain(int argc, char** argv, const std::vector<std::string>& Args) {
  TResultsShotOptions o;
  if (!Parse(Args, o)) return Usage();
  TResultsOptions given;
  bool backups = false;
  if (!o.Options.empty() && !ParseResultsOptions(o.Options, given, backups)) return Usage();
  TTarvexConvertPrefs prefs;
  prefs.LoadDefaults();
  TSearchPrefsScope scope(prefs);
  TResultsOptions stored;
  std::unique_ptr<TTarvexAction> action;
  std::unique_ptr<TTarvexResults> results;
  try {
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
      status = 1;
    }
    view.Cancel();
  }
  plat::SetMainThreadDispatcher(nullptr);
  return status;
}
