// The results panel's commands on whole files (replacing and reverting in the selected files or everywhere, marking a
// file in the file selector, copying, moving or deleting the files the results name) and its link with the editor
// panel's document, whose changes of replaced flags it shows.
#include <QMenu>

#include "mainwindow/FrameResults.h"
#include "mainwindow/TarvexEditorCoreReplacer.h"
#include "model/TarvexResults.h"

namespace {

using TFileOperation = TFrameResults::TFileOperation;
using TSide = TTarvexResultsView::TFileSide;

// Which files of the results a file command works on.
enum class TFileSet { Selection, Matched, Unmatched, Target };

// The member pointer names a field of the panel instead of one action, so a single constant table
// serves the whole class. BuildOperationActions fills the fields from it, ConnectOperationActions
// connects them and UpdateOperationActions enables them.
struct TOperationRow {
  QAction* TFrameResults::*Action;
  const char* Name;
  const char* Caption;
  TFileOperation Operation;
  // Also used as an index into the enabled array of UpdateOperationActions, so the order of the
  // enumerators matters there.
  TFileSet Files;
};

// Rows of one file set stand together and each group begins with its Copy row, because the menu
// takes a Copy row as the start of a new group. A row put in front of a Copy row would land in the
// group above.
constexpr TOperationRow kOperationRows[] = {
    {&TFrameResults::ActionCopyFiles, "ActionCopyFiles", "Copy Selected Files...", TFileOperation::Copy,
     TFileSet::Selection},
    {&TFrameResults::ActionMoveFiles, "ActionMoveFiles", "Move Selected Files...", TFileOperation::Move,
     TFileSet::Selection},
    {&TFrameResults::ActionDeleteFiles, "ActionDeleteFiles", "Delete Selected Files...", TFileOperation::Delete,
     TFileSet::Selection},
    {&TFrameResults::ActionCopyMatchedFiles, "ActionCopyMatchedFiles", "Copy Matched Files...", TFileOperation::Copy,
     TFileSet::Matched},
    {&TFrameResults::ActionMoveMatchedFiles, "ActionMoveMatchedFiles", "Move Matched Files...", TFileOperation::Move,
     TFileSet::Matched},
    {&TFrameResults::ActionDeleteMatchedFiles, "ActionDeleteMatchedFiles", "Delete Matched Files...",
     TFileOperation::Delete, TFileSet::Matched},
    {&TFrameResults::ActionCopyUnmatchedFiles, "ActionCopyUnmatchedFiles", "Copy Unmatched Files...",
     TFileOperation::Copy, TFileSet::Unmatched},
    {&TFrameResults::ActionMoveUnmatchedFiles, "ActionMoveUnmatchedFiles", "Move Unmatched Files...",
     TFileOperation::Move, TFileSet::Unmatched},
    {&TFrameResults::ActionDeleteUnmatchedFiles, "ActionDeleteUnmatchedFiles", "Delete Unmatched Files...",
     TFileOperation::Delete, TFileSet::Unmatched},
    {&TFrameResults::ActionCopyTargetFiles, "ActionCopyTargetFiles", "Copy Target Files...", TFileOperation::Copy,
     TFileSet::Target},
    {&TFrameResults::ActionMoveTargetFiles, "ActionMoveTargetFiles", "Move Target Files...", TFileOperation::Move,
     TFileSet::Target},
    {&TFrameResults::ActionDeleteTargetFiles, "ActionDeleteTargetFiles", "Delete Target Files...",
     TFileOperation::Delete, TFileSet::Target},
};

}  // namespace

// Runs one of the view's replace commands through a member pointer, so that replacing and
// reverting, by file or for everything, share the guard and the report of what was refused.
void TFrameResults::RunReplace(TReplaceCommand Command, bool Revert) {
  if (!results_) return;
  // The flags the command changes come back through the editor's document; they must not move the caret.
  struct TReplacing {
    // Sets the flag for one scope and puts the former value back, even when the command throws.
    // Restoring the old value instead of false keeps an outer replacement marked if calls are
    // nested.
    bool& Flag;
    const bool Was;
    explicit TReplacing(bool& F) : Flag(F), Was(F) { Flag = true; }
    ~TReplacing() { Flag = Was; }
  };
  // Declared outside the inner block, because the list is needed after the guard has ended.
  std::vector<std::u16string> refused;
  {
    TReplacing replacing(replacing_);
    refused = (ResultsView->*Command)(Revert);
  }
  // By now replacing_ has its former value again, so the report does not run under the guard.
  ReportRefused(refused);
}

// Joins the results view to the editor core and gives the view's own replacer the callback that
// replaces in the editor. The commands are evaluated again because their state is asked of the
// view.
void TFrameResults::ConnectEditor(TTarvexEditorCore* Core, TReplaceInEditor ReplaceInEditor) {
  ResultsView->UseEditorCore(Core);
  ResultsView->OwnReplacer()->OnReplaceMatches = std::move(ReplaceInEditor);
  UpdateActions();
}

// Refreshes the given matches in both views. With Select, each view moves to the first match only,
// looking up its own item index since the two texts differ; a negative index means that this view
// does not show the match.
void TFrameResults::MatchesChanged(const std::vector<TResultsMatch*>& Matches, bool Select) {
  if (Matches.empty()) return;
  for (TTarvexResultsView* view : {ResultsView, MessagesView}) {
    TTarvexData& text = view->Data();
    text.RefreshMatchStates(Matches);
    // While RunReplace is at work replacing_ is true, so its own changes refresh the text but
    // leave the selection alone.
    if (Select && !replacing_)
      if (const int32_t at = text.IndexOfMatch(Matches.front()); at >= 0) view->SelectItem(at, true);
    view->ResultsEditor().InvalidateViews();
  }
}

// Creates the actions that ConnectOperationActions and UpdateOperationActions use, so it has to
// run before both of them.
void TFrameResults::BuildOperationActions() {
  ActionReplaceFile = MakeAction(this, "ActionReplaceFile", tr("Replace in Selected Files"));
  ActionRevertFile = MakeAction(this, "ActionRevertFile", tr("Revert in Selected Files"));
  ActionReplaceAll = MakeAction(this, "ActionReplaceAll", tr("Replace All"));
  ActionRevertAll = MakeAction(this, "ActionRevertAll", tr("Revert All"));
  ActionFileSelInclude = MakeAction(this, "ActionFileSelInclude", tr("Mark in File Selector"));
  ActionFileSelExclude = MakeAction(this, "ActionFileSelExclude", tr("Unmark in File Selector"));

  ActionFileOperations = MakeAction(this, "ActionFileOperations", tr("File Operations"));
  auto* menu = new QMenu(this);
  menu->setObjectName("MenuFileOperations");
  for (const TOperationRow& row : kOperationRows) {
    // A separator precedes every group but the first: the four Copy rows give three separators, as
    // the menu is still empty at the first.
    if (row.Operation == TFileOperation::Copy && !menu->isEmpty()) menu->addSeparator();
    this->*row.Action = MakeAction(this, row.Name, tr(row.Caption));
    menu->addAction(this->*row.Action);
  }
  // QAction does not take ownership of a menu set this way; the panel owns it as its parent.
  ActionFileOperations->setMenu(menu);
}

void TFrameResults::ConnectOperationActions() {
  // The slots below capture copies of these two helpers, since the locals are gone by the time an
  // action is triggered.
  const auto replaceInFiles = [this](bool Revert) { RunReplace(&TTarvexResultsView::ReplaceInSelectedFiles, Revert); };
  const auto replaceAll = [this](bool Revert) { RunReplace(&TTarvexResultsView::ReplaceAll, Revert); };
  connect(ActionReplaceFile, &QAction::triggered, this, [replaceInFiles] { replaceInFiles(false); });
  connect(ActionRevertFile, &QAction::triggered, this, [replaceInFiles] { replaceInFiles(true); });
  connect(ActionReplaceAll, &QAction::triggered, this, [replaceAll] { replaceAll(false); });
  connect(ActionRevertAll, &QAction::triggered, this, [replaceAll] { replaceAll(true); });
  for (auto [action, include] : {std::pair{ActionFileSelInclude, true}, std::pair{ActionFileSelExclude, false}})
    // The binding is copied into the lambda by name: clang 14 cannot capture a structured binding itself.
    connect(action, &QAction::triggered, this, [this, include = include] {
      // The file is looked up when the command runs, not when it is connected, so it follows the
      // caret.
      if (const TResultsFile* file = FileAtCaret(); file && OnMarkInFileSelector) OnMarkInFileSelector(*file, include);
    });

  // Capturing the row by reference is sound because the table has static storage; a copy of the
  // loop variable would not outlive the loop.
  for (const TOperationRow& row : kOperationRows)
    connect(this->*row.Action, &QAction::triggered, this, [this, &row] {
      if (!results_) return;
      std::vector<TFSItem*> items;
      // The items are gathered at the moment of the command. For a selection, files without a file
      // system item are skipped; the other sets come from the results themselves.
      switch (row.Files) {
        case TFileSet::Selection:
          for (TResultsFile* file : ResultsView->FilesInSelection(false, TSide::AsShown))
            if (TFSItem* item = file->FSItem()) items.push_back(item);
          break;
        case TFileSet::Matched: items = results_->ListSourceItems(true, false); break;
        case TFileSet::Unmatched: items = results_->ListSourceItems(false, true); break;
        case TFileSet::Target: items = results_->ListTargetItems(); break;
      }
      FileOperation(row.Operation, items);
    });
}

// Shown together with Idle requires that results_ is set, as the counts below are read through it
// without another check.
void TFrameResults::UpdateOperationActions(bool Shown, bool HasText, bool Idle) {
  const bool replaceFiles = Shown && HasText && ResultsView->CanReplaceSelectedFiles();
  ActionReplaceFile->setEnabled(replaceFiles);
  ActionRevertFile->setEnabled(replaceFiles);
  // Every match of the results: not while a run still adds files to them and counts their matches (the run's
  // worker writes those counts under the results' lock, which the window thread does not take here).
  const bool replaceAll = Shown && Idle && ResultsView->CanReplaceAll();
  ActionReplaceAll->setEnabled(replaceAll);
  ActionRevertAll->setEnabled(replaceAll);
  const bool onFile = HasText && FileAtCaret() != nullptr;
  ActionFileSelInclude->setEnabled(onFile && OnMarkInFileSelector);
  ActionFileSelExclude->setEnabled(onFile && OnMarkInFileSelector);

  // Files are not copied, moved or deleted under a running search.
  const bool can = Shown && Idle && OnFileOperation;
  // When file operations are not possible the counts stay 0 and the results are not touched.
  const int64_t sources = can ? results_->SourceFiles.Count() : 0;
  const int64_t matched = can ? results_->MatchedFileCount : 0;
  // In the order of TFileSet. With 10 source files of which 3 matched, both the matched and the
  // unmatched commands are enabled; with 10 of 10 matched, the unmatched ones are disabled.
  const bool enabled[] = {can && HasText && ResultsView->HasFilesInSelection(false, TSide::AsShown), can && matched > 0,
                          can && sources > 0 && matched < sources, can && results_->TargetFiles.Count() > 0};
  for (const TOperationRow& row : kOperationRows) (this->*row.Action)->setEnabled(enabled[static_cast<int>(row.Files)]);
  // The submenu depends on Shown alone, so during a run it still opens, with its entries disabled.
  ActionFileOperations->setEnabled(Shown);
}

// An empty list never reaches the handler. The commands are evaluated again afterwards, since the
// operation may have changed what they depend on.
void TFrameResults::FileOperation(TFileOperation Operation, const std::vector<TFSItem*>& Items) {
  if (Items.empty() || !OnFileOperation) return;
  OnFileOperation(Operation, Items);
  UpdateActions();
}

// Goes from the caret's offset to the item at it and from there to its file. Null when no item
// lies at the caret, so callers have to check. The messages view plays no part.
const TResultsFile* TFrameResults::FileAtCaret() const {
  const TTarvexData& text = ResultsView->Data();
  const int32_t at = text.PieceAt(ResultsView->ResultsEditor().GetCaretOffset());
  return at >= 0 ? text.ResultsFileOfItem(at, false) : nullptr;
}
