// tvshot's match editor scene (see tvshot_matcheditor.h).
#include "tvshot_matcheditor.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "convert/TarvexConvertPrefs.h"
#include "editor/UndoBase.h"
#include "editorfeatures/SyntaxPresets.h"
#include "editorviews/SyntaxViewColors.h"
#include "mainwindow/TarvexMatchesEditor.h"
#include "mainwindow/TarvexResultsView.h"
#include "model/TarvexAction.h"
#include "model/TarvexResults.h"
#include "model/TarvexResultsRecords.h"
#include "platform/exceptions.h"
#include "platform/strings.h"
#include "tvshot_display.h"
#include "tvshot_scene.h"

namespace {

struct TMatchEditorShotOptions {
  std::string File, Results, Out, Font;
  bool ReplaceAll = false;
  int Next = 0;
  int Width = 640, Height = 360;
};

// Reads the arguments after the scene name. The first bare word is the file, the second the
// results document, and a third is refused, as is an unknown option. All of FILE, RESULTS and -o
// must be present.
bool MatcheditorParse(const std::vector<std::string>& Args, TMatchEditorShotOptions& O) {
  for (size_t i = 1; i < Args.size(); ++i) {
    const std::string& a = Args[i];
    const auto shared = tvshot::ParseSharedArg(Args, i, O.Width, O.Height, O.Font, O.Out);
    if (shared == tvshot::TSharedArg::Bad) return false;
    if (shared == tvshot::TSharedArg::Taken) continue;
    if (a == "--replace-all") {
      O.ReplaceAll = true;
    } else if (a == "--next" && i + 1 < Args.size()) {
      // Text that is no number gives 0, which means no step at all.
      O.Next = std::atoi(Args[++i].c_str());
    } else if (!a.empty() && a[0] != '-' && O.File.empty()) {
      O.File = a;
    } else if (!a.empty() && a[0] != '-' && O.Results.empty()) {
      O.Results = a;
    } else {
      return false;
    }
  }
  return !O.File.empty() && !O.Results.empty() && !O.Out.empty();
}

int MatcheditorUsage() {
  std::fprintf(stderr,
               "usage: tvshot matcheditor FILE RESULTS.tvr [--replace-all] [--next N] [--size WxH] [--font FAMILY:PT] "
               "-o OUT.png\n");
  return 2;
}

// The record of File: its target record when the run wrote one.
TResultsFile* RecordOf(TTarvexResults& Results, const std::u16string& File) {
  // Names are compared exactly, so FILE must be spelled as the results store it. Sources come
  // first, because a source may lead on to its target; the target list then finds files known only
  // by their target name. Returns null when neither list has the file.
  for (TResultsFileSource* source : Results.SourceFiles)
    if (source->FileName == File) return source->TargetFile ? static_cast<TResultsFile*>(source->TargetFile) : source;
  for (TResultsFileTarget* target : Results.TargetFiles)
    if (target->FileName == File) return target;
  return nullptr;
}

}  // namespace

int MatchEditorShotMain(int argc, char** argv, const std::vector<std::string>& Args) {
  TMatchEditorShotOptions o;
  if (!MatcheditorParse(Args, o)) return MatcheditorUsage();
  TTarvexConvertPrefs prefs;
  prefs.LoadDefaults();
  // The scope lives until the function returns, so it covers both loading the results and the
  // rendering below.
  TSearchPrefsScope scope(prefs);
  TResultsOptions stored;
  std::unique_ptr<TTarvexAction> action;
  std::unique_ptr<TTarvexResults> results;
  try {
    results = LoadResultsFile(plat::FileNameToUnicode(o.Results), stored, action, nullptr);
  } catch (const Exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 2;
  }
  const std::u16string file = plat::FileNameToUnicode(o.File);
  // Looked up before RenderAndSave, so a file without a record ends with status 2 and no picture.
  // The record is used together with the results document, which stays alive through the
  // rendering.
  TResultsFile* record = RecordOf(*results, file);
  if (!record) {
    std::fprintf(stderr, "tvshot: %s has no record in %s\n", o.File.c_str(), o.Results.c_str());
    return 2;
  }
  return tvshot::RenderAndSave(argc, argv, o.Out, [&](QPixmap& Shot) {
    TTarvexMatchesEditor editor;
    TUndoBase undo;
    editor.setFont(tvshot::ShotFont(o.Font));
    editor.resize(o.Width, o.Height);
    editor.SetUndo(&undo);
    // Set before Open, so that errors reported while the file is opened are printed as well.
    editor.Core().OnError = [](const std::u16string& Text) {
      std::fprintf(stderr, "%s\n", plat::Utf16ToUtf8(Text).c_str());
    };
    editor.show();
    QApplication::processEvents();
    const std::unique_ptr<TSyntaxColors> syntax = CreateSyntaxPreset(0);
    syntax->AddEditorColors(true, false, false, false, false, false);
    // TextEditor() may be null, in which case the syntax colours are not applied.
    if (editor.TextEditor()) ApplyToView(*syntax, *editor.TextEditor()->ViewWindow(avMain));
    editor.MatchesParser().SetColors(*CreateResultsPreset(0));
    try {
      editor.Open(file, results.get(), record);
    } catch (const Exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
      return false;
    }
    if (o.ReplaceAll) editor.ReplaceMatches(true, false);
    // Puts the caret back to the start after any replacing, so that the steps are counted from
    // there: --next 3 makes three moves, and 0 or less leaves the caret at offset 0.
    editor.LinearEditor()->SetCaretOffset(0);
    for (int i = 0; i < o.Next; ++i) editor.FindAdjacentMatch(false, true);
    std::printf("matches: %zu\nformat: %d\ncolouring: %s\n", RecordMatchCount(*record),
                static_cast<int>(editor.Core().Data().DataFormat), editor.UsesMatchHighlighting() ? "matches" : "none");
    std::string colours;
    // The numbers are joined without a separator, in match order: colours 1, 2 and 1 print as
    // "121".
    for (size_t i = 0; i < RecordMatchCount(*record); ++i) colours += std::to_string(editor.MatchesParser().ColorOf(i));
    std::printf("colours: %s\n", colours.c_str());
    // Walks the undo items from the highest index down, so a count of 3 visits 2, 1, 0, and prints
    // the first that is not navigation. Items that only record navigation are passed over; without
    // any other item, no undo line is printed.
    for (int i = undo.UndoCount(); i-- > 0;)
      if (!undo.UndoItem(i)->IsNavigation()) {
        std::printf("undo: %s\n", undo.UndoItem(i)->GetCaption().toUtf8().constData());
        break;
      }
    QApplication::processEvents();
    Shot = GrabShot(editor);
    return true;
  });
}
