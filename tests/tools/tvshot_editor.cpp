// tvshot's editor panel scenes (see tvshot_editor.h).
#include "tvshot_editor.h"

#include <QAction>
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "convert/TarvexConvertPrefs.h"
#include "editor/VQEditLinear.h"
#include "mainwindow/FrameEditor.h"
#include "mainwindow/TarvexMatchesEditor.h"
#include "model/TarvexAction.h"
#include "model/TarvexResults.h"
#include "model/TarvexResultsRecords.h"
#include "platform/exceptions.h"
#include "platform/strings.h"
#include "tvshot_display.h"
#include "tvshot_scene.h"

namespace {

// Match counts from 1. Results is filled only for the editortvr scene, and a Line of 0 means that
// none was given.
struct TEditorShotOptions {
  bool FromResults = false;
  std::string File, Results, Out, Font;
  int Line = 0, Match = 1;
  bool Wrap = false;
  int Width = 640, Height = 360;
};

// Args[0] is the scene's name, so Args must not be empty. For editortvr the first bare word is the
// results file and the second the file to show: "editortvr r.tvr a.c --match 2" gives Results
// "r.tvr", File "a.c" and Match 2. One more bare word, or an unknown option, fails.
bool ParseEditorShot(const std::vector<std::string>& Args, TEditorShotOptions& O) {
  O.FromResults = Args[0] == "editortvr";
  for (size_t i = 1; i < Args.size(); ++i) {
    const std::string& a = Args[i];
    // The options shared by the scenes are tried first; only what the helper does not know goes on
    // to the tests below.
    const auto shared = tvshot::ParseSharedArg(Args, i, O.Width, O.Height, O.Font, O.Out);
    if (shared == tvshot::TSharedArg::Bad) return false;
    if (shared == tvshot::TSharedArg::Taken) continue;
    if (a == "--line" && i + 1 < Args.size()) {
      O.Line = std::atoi(Args[++i].c_str());
    } else if (a == "--match" && i + 1 < Args.size()) {
      // atoi gives 0 for a word that is not a number, and the final check refuses a Match of 0.
      O.Match = std::atoi(Args[++i].c_str());
    } else if (a == "--wrap") {
      O.Wrap = true;
    } else if (!a.empty() && a[0] != '-' && O.FromResults && O.Results.empty()) {
      O.Results = a;
    } else if (!a.empty() && a[0] != '-' && O.File.empty()) {
      O.File = a;
    } else {
      return false;
    }
  }
  return !O.File.empty() && !O.Out.empty() && (!O.FromResults || !O.Results.empty()) && O.Match > 0;
}

// Every question is answered Cancel: a scene never waits for a user.
class TShotEditorHost : public TEditorHost {
 public:
  int AskCanClose(const std::u16string&) override { return eaCancel; }
  int AskRunWrites(const std::u16string&, const std::function<bool()>&) override { return eaCancel; }
  // The question goes to standard error, so a missing file leaves a trace there even though no
  // retry is made.
  bool AskRetryMissingFile(const std::u16string& Text) override {
    std::fprintf(stderr, "%s\n", plat::Utf16ToUtf8(Text).c_str());
    return false;
  }
  std::u16string AskOpenFile(const std::u16string&) override { return {}; }
  std::u16string AskSaveFile(const std::u16string&) override { return {}; }
};

}  // namespace

// Returns 2 for wrong arguments, a results file that fails to load or a match that does not exist;
// otherwise the status comes from RenderAndSave.
int EditorShotMain(int argc, char** argv, const std::vector<std::string>& Args) {
  TEditorShotOptions o;
  if (!ParseEditorShot(Args, o)) {
    std::fprintf(stderr,
                 "usage: tvshot editor FILE [--line N] [--wrap] [--size WxH] [--font FAMILY:PT] -o OUT.png\n"
                 "       tvshot editortvr RESULTS.tvr FILE [--match N] [--wrap] [--size WxH] -o OUT.png\n");
    return 2;
  }
  TTarvexConvertPrefs prefs;
  prefs.LoadDefaults();
  // Stays in scope until the function returns, so the default preferences are in force for loading
  // the results as well as for rendering.
  TSearchPrefsScope scope(prefs);
  std::unique_ptr<TTarvexResults> results;
  const TResultsMatch* match = nullptr;
  const TResultsFile* record = nullptr;
  const std::u16string file = plat::FileNameToUnicode(o.File);
  if (o.FromResults) {
    TResultsOptions stored;
    std::unique_ptr<TTarvexAction> action;
    try {
      results = LoadResultsFile(plat::FileNameToUnicode(o.Results), stored, action, nullptr);
    } catch (const Exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
      return 2;
    }
    // Names are compared exactly, so FILE has to be spelled as it is stored in the results. The
    // loop does not stop at a hit: if a name occurs twice, the last record is used.
    for (TResultsFileSource* source : results->SourceFiles)
      if (source->FileName == file) record = source;
    // Match is at least 1 here, so the cast cannot wrap. With three matches in the record, --match
    // 3 passes and --match 4 ends the scene.
    if (!record || RecordMatchCount(*record) < size_t(o.Match)) {
      std::fprintf(stderr, "tvshot: %s has no match %d in %s\n", o.File.c_str(), o.Match, o.Results.c_str());
      return 2;
    }
    // From the 1-based option to the 0-based index: --match 1 fetches match 0.
    match = RecordMatch(*record, size_t(o.Match - 1));
  }
  return tvshot::RenderAndSave(argc, argv, o.Out, [&](QPixmap& Shot) {
    TShotEditorHost host;
    TFrameEditor panel(host);
    panel.setFont(tvshot::ShotFont(o.Font));
    panel.Editor->setFont(tvshot::ShotFont(o.Font));
    panel.resize(o.Width, o.Height);
    panel.show();
    panel.ApplyPrefs();
    panel.SetNumberLines(true);
    panel.SetWordWrap(o.Wrap);
    QApplication::processEvents();
    bool opened = false;
    if (o.FromResults) {
      // The results are owned by the unique_ptr outside the lambda, so they outlive the panel that
      // is given the raw pointer.
      panel.SetResults(nullptr, results.get(), true);
      panel.ShowFromResults(*record, match, nullptr, false);
      // Success is judged by the name of the file the panel now holds, as opening through the
      // results gives no result that is used here.
      opened = panel.FileName() == file;
    } else {
      opened = panel.OpenInEditorPanel(file, o.Line);
    }
    if (!opened) return false;
    // Brings the actions up to date with the opened file before their enabled state is listed
    // below.
    panel.UpdateActions();
    TVQLinearEditor* ed = panel.Editor->LinearEditor();
    std::printf("file: %s\nlinked: %s\ncaret: %lld\nselected: %s\n", o.File.c_str(),
                panel.Editor->Core().IsLinkedToResults() ? "yes" : "no", static_cast<long long>(ed->GetCaretOffset()),
                ed->HasSelection() ? "yes" : "no");
    // Joins the object names of the enabled actions with single blanks; the list stays empty when
    // all four are disabled.
    std::string enabled;
    for (QAction* a : {panel.ActionNextMatch, panel.ActionPrevMatch, panel.ActionReplace, panel.ActionReplaceFile})
      if (a->isEnabled()) enabled += (enabled.empty() ? "" : " ") + a->objectName().toStdString();
    std::printf("enabled: %s\n", enabled.c_str());
    QApplication::processEvents();
    Shot = GrabShot(panel);
    return true;
  });
}
