// The editor panel's link with the results: the record of the open file, opening at a file, match or context
// chosen in the results, walking from match to match and from file to file in the results panel's order, and the
// replaced flags that the panel and the results panel change for each other.
#include <QPointer>
#include <QTimer>
#include <algorithm>

#include "mainwindow/FrameEditor.h"
#include "mainwindow/FrameEditorParts.h"
#include "mainwindow/FrameResults.h"
#include "mainwindow/TarvexMatchesEditor.h"
#include "model/TarvexFSItems.h"
#include "model/TarvexFileSelection.h"
#include "model/TarvexResults.h"
#include "model/TarvexResultsRecords.h"
#include "model/TarvexSequence.h"
#include "platform/dirlist.h"
#include "windowbase/TarvexPrefs.h"

void TFrameEditor::ConnectResults(TFrameResults* Results) {
  resultsPanel_ = Results;
  TTarvexEditorCore& core = Editor->Core();
  core.OnMatchChanged = [this](TResultsMatch* Match) { MatchesChanged({Match}); };
  core.OnMatchesChanged = [this](const std::vector<TResultsMatch*>& Matches) { MatchesChanged(Matches); };
  if (!Results) return;
  QPointer<TFrameEditor> self(this);
  Results->ConnectEditor(&core, [self](bool Revert, TResultsFile& File, const std::vector<TResultsMatch*>& Matches) {
    return self && self->Editor->ReplaceMatchesFromResults(Revert, &File, &Matches);
  });
}

void TFrameEditor::MatchesChanged(const std::vector<TResultsMatch*>& Matches) {
  if (Matches.empty()) return;
  // A flag decides a match's colour even where its text did not change (a match replaced in the other file).
  if (const TResultsFile* open = Editor->Core().ResultsFile()) {
    const bool shown = std::any_of(Matches.begin(), Matches.end(), [open](const TResultsMatch* M) {
      return M->Source == open || static_cast<const TResultsFile*>(M->Target) == open;
    });
    if (shown && Editor->UsesMatchHighlighting()) Editor->ResetSyntax(-1);
  }
  if (resultsPanel_) {
    const TTarvexPrefs* prefs = ActivePrefs();
    resultsPanel_->MatchesChanged(Matches, prefs && prefs->EditNextPrevResults);
  }
  UpdateActions();
}

TResultsFile* TFrameEditor::RecordInSelection(const std::u16string& Name) const {
  if (!selection_ || Name.empty()) return nullptr;
  auto* file = dynamic_cast<TFSFile*>(selection_->FindPath(Name, false, false, false, false));
  if (!file) return nullptr;
  if (TResultsFileSource* source = file->SourceResults()) return source;
  return file->TargetResults();
}

void TFrameEditor::SetResults(TTarvexFileSelection* Selection, TTarvexResults* Results, bool Force) {
  selection_ = Selection;
  results_ = Results;
  TTarvexEditorCore& core = Editor->Core();
  if (!Force && core.ResultsFile()) return;
  const std::u16string name = FileName();
  if (name.empty()) return;
  if (TResultsFile* record = RecordInSelection(name)) {
    if (ChangedOnDisk()) {
      // The run may have written the file: its text and the record's positions are read anew together.
      diskKnown_ = false;
      OpenFile(name, record);
    } else {
      Editor->SetResultsLink(results_, record);
    }
  } else {
    Editor->ClearResultsHighlight();
  }
  UpdateActions();
}

void TFrameEditor::SetSequenceStepResults(TTarvexSequenceStep& Step) {
  SetResults(Step.FileSelection.get(), Step.Results.get(), true);
}

void TFrameEditor::ClearResultsLink() {
  selection_ = nullptr;
  results_ = nullptr;
  Editor->ClearResultsHighlight();
  UpdateActions();
}

void TFrameEditor::ResultsFreed(const TTarvexResults* Results) {
  if (Results && (Results == results_ || Results == Editor->Core().Results())) ClearResultsLink();
}

void TFrameEditor::ShowResultsFile(TResultsFile& File) {
  if (!File.FSItem()) return;
  if (host_.OpenWithDefaultEditor(File.FileName, 0)) return;
  if (!OpenResultsFile(File)) return;
  ShowAndFocus();
}

void TFrameEditor::ShowMatch(const TResultsMatch& Match, bool UseTarget) {
  if (!results_ || !Match.Source) return;
  if (results_->ActionType == atFindName) {
    ShowResultsFile(*Match.Source);
    return;
  }
  if (results_->ActionType == atRename) {
    if (Match.Source->TargetFile)
      ShowResultsFile(*Match.Source->TargetFile);
    else
      ShowResultsFile(*Match.Source);
    return;
  }
  const bool target = UseTarget && Match.Target;
  TResultsFile& file = target ? static_cast<TResultsFile&>(*Match.Target) : *Match.Source;
  if (host_.OpenWithDefaultEditor(file.FileName, 0)) return;
  if (!OpenResultsFile(file)) return;
  if (target)
    Editor->SelectRange(Match.TargetStop, Match.TargetStart);
  else
    Editor->SelectRange(Match.FileStop, Match.FileStart);
  ShowAndFocus();
  RevealWhenLaidOut();
  UpdateActions();
}

void TFrameEditor::RevealWhenLaidOut() {
  // A panel just shown gets its size from the window's layout after this call: the caret was brought into view
  // of the size the editor had while hidden, which may scroll a line sideways that fits the panel.
  QTimer::singleShot(0, Editor, [e = QPointer<TTarvexMatchesEditor>(Editor)] {
    if (e) e->RevealCaret();
  });
}

void TFrameEditor::ShowContext(const TResultsContext& Context, TResultsFile& File) {
  if (host_.OpenWithDefaultEditor(File.FileName, 0)) return;
  if (!OpenResultsFile(File)) return;
  Editor->SelectRange(Context.FileStop, Context.FileStart);
  ShowAndFocus();
  RevealWhenLaidOut();
  UpdateActions();
}

void TFrameEditor::ShowFromResults(const TResultsFile& File, const TResultsMatch* Match, const TResultsContext* Context,
                                   bool Target) {
  auto& file = const_cast<TResultsFile&>(File);
  if (Match)
    ShowMatch(*Match, Target);
  else if (Context)
    ShowContext(*Context, file);
  else
    ShowResultsFile(file);
}

TResultsFile* TFrameEditor::AdjacentFile(const TResultsFile& From, bool Backward) const {
  if (!results_) return nullptr;
  const int order = host_.ResultsFileOrder();
  const TResultsFile* at = &From;
  TResultsFile* next = nullptr;
  // Records without a file of the selection (a file that is gone) cannot be opened.
  do {
    next = Backward ? results_->PreviousFile(at, order, false) : results_->NextFile(at, order, false);
    at = next;
  } while (next && !next->FSItem());
  return next;
}

void TFrameEditor::NextMatch(bool Backward) {
  TTarvexPrefs* prefs = ActivePrefs();
  const bool acrossFiles = prefs && prefs->EditNextPrevFile;
  const TResultsMatch* match = Editor->FindAdjacentMatch(Backward, !acrossFiles);
  // Past the last match of the file the walk goes on in the next file of the results that holds one; after the
  // last file the caret stays at the end of the text.
  while (!match && acrossFiles && results_) {
    TResultsFile* open = Editor->Core().ResultsFile();
    if (!open) break;
    TResultsFile* next = AdjacentFile(*open, Backward);
    if (!next) {
      if (auto* text = Editor->LinearEditor()) text->SetCaretOffset(Backward ? 0 : Editor->Core().Data().Size);
      return;
    }
    if (!OpenResultsFile(*next)) return;
    match = Editor->SelectFirstOrLastMatch(Backward);
    if (!match && Editor->Core().ResultsFile() != next) return;
  }
  if (match && prefs && prefs->EditNextPrevResults)
    if (TResultsFile* open = Editor->Core().ResultsFile()) host_.ShowInResults(*open, match);
}

void TFrameEditor::NextFile(bool Backward) {
  TResultsFile* open = Editor->Core().ResultsFile();
  if (!open || !results_) return;
  TResultsFile* next = AdjacentFile(*open, Backward);
  if (!next || !OpenResultsFile(*next)) return;
  TTarvexPrefs* prefs = ActivePrefs();
  if (prefs && prefs->EditNextPrevResults) host_.ShowInResults(*next, nullptr);
}
