/*
 * Links the results frame to the rest of the main window. Requests of the frame are passed on to
 * the window, the file selector or the action panel, and preferences and saved state are passed
 * down to the frame. The window and the file selector may both be absent: requests are then
 * dropped or answered with false or an empty text. SetFileSelector has to be called before the
 * frame can show or mark files in the tree.
 */
#include "mainwindow/ResultsPanel.h"

#include <QAction>
#include <QApplication>
#include <QMessageBox>

#include "mainwindow/ActionPanel.h"
#include "mainwindow/FileSelectorPanel.h"
#include "mainwindow/FormTarvex.h"
#include "mainwindow/PanelCommands.h"
#include "model/TarvexResultsRecords.h"
#include "panels/FrameFileSelector.h"
#include "windowbase/TarvexPrefs.h"

TResultsPanel::TResultsPanel() : frame_(new TFrameResults(*this)), dialogs_(frame_) {
  frame_->OnFileOperation = [this](TFileOperation Operation, const std::vector<TFSItem*>& Items) {
    // A run that reports false leaves the tree as it is; after a successful one the tree is
    // refreshed, because files may have been changed on disk.
    if (!dialogs_.Run(Operation, Items)) return false;
    if (selector_ && selector_->Selector()) selector_->Selector()->RefreshView(false);
    return true;
  };
}

void TResultsPanel::SetFileSelector(TFileSelectorPanel* Selector) {
  // The selector is stored even without a frame, as the methods further down use it too. The
  // callbacks below capture this and not Selector, so they follow a later call with another
  // selector or null.
  selector_ = Selector;
  if (!frame_) return;
  // The file's own item, else its archive's.
  const auto select = [this](const TResultsFile& File) -> bool {
    TFrameFileSelector* tree = selector_ && selector_->Selector() ? selector_->Selector() : nullptr;
    if (!tree || !File.FSItem()) return false;
    // The panel is brought up before the item is selected; without a window the selection is still
    // made.
    if (window_) window_->ShowPanel(wb::TPanelId::FileSelector);
    return tree->SelectItem(File.FSItem()) != nullptr;
  };
  frame_->OnShowInFileSelector = [select](const TResultsFile& File) { select(File); };
  frame_->OnMarkInFileSelector = [this, select](const TResultsFile& File, bool Include) {
    // The mark and unmark actions take no item as argument, so the file must be selected first;
    // otherwise they would act on whatever was selected before. A true result also proves that the
    // selector and its tree exist, which the dereference below relies on.
    if (!select(File)) return;
    TFrameFileSelector& tree = *selector_->Selector();
    (Include ? tree.ActionMark : tree.ActionUnmark)->trigger();
  };
}

TResultsPanel::~TResultsPanel() {
  // A frame that was placed in a window belongs to its Qt parent; deleting it here as well would
  // destroy it twice. Only a frame that never got a parent is freed.
  if (frame_ && !frame_->parent()) delete frame_.data();
}

QWidget* TResultsPanel::Frame() { return frame_; }

QList<QAction*> TResultsPanel::Commands() {
  // The list is built once and then returned unchanged, so repeated calls do not group the actions
  // again.
  if (!frame_ || !commands_.isEmpty()) return commands_;
  TFrameResults& f = *frame_;
  commands_ = GroupedCommands(frame_, {{f.ActionOpen, f.ActionSave, f.ActionExport, f.ActionPrint, f.ActionClear},
                                       {f.ActionUpdate, f.ActionAutoUpdate, f.ActionAbort, f.ActionWordWrap},
                                       {f.ActionPrevFile, f.ActionNextFile, f.ActionPrevMatch, f.ActionNextMatch},
                                       {f.ActionFold, f.ActionUnfold, f.ActionFoldAll, f.ActionUnfoldAll},
                                       {f.ActionCopy, f.ActionCopyAppend, f.ActionSelectAll},
                                       {f.ActionReplace, f.ActionRevert, f.ActionReplaceFile, f.ActionRevertFile,
                                        f.ActionReplaceAll, f.ActionRevertAll},
                                       {f.ActionEditor, f.ActionFileSel, f.ActionFileSelInclude, f.ActionFileSelExclude,
                                        f.ActionFileOperations}});
  return commands_;
}

void TResultsPanel::LoadState(TMemIniFile& Ini) {
  if (frame_) frame_->LoadState(Ini);
}

void TResultsPanel::SaveState(TMemIniFile& Ini) {
  if (frame_) frame_->SaveState(Ini);
}

void TResultsPanel::ApplyPrefs(TTarvexPrefs& Prefs) {
  if (!frame_) return;
  // Starting from the current settings keeps the fields that are not preferences.
  TResultsTextSettings settings = frame_->ResultsView->Settings;
  settings.FountainColors = Prefs.FountainColors;
  settings.ResultsTabSize = Prefs.ResultsTabSize;
  settings.ResultsFold = Prefs.ResultsFold;
  settings.ResultsRelativePaths = Prefs.ResultsRelativePaths;
  settings.ShowSkippedBinaryFiles = Prefs.ShowSkippedBinaryFiles;
  frame_->SetResultsColors(Prefs.GetResultsColors(), &Prefs.GetResultsPrintColors());
  // The comparison has to come before the assignment, or it would never find a difference. With a
  // tab size going from 8 to 4 the results are rebuilt; with equal settings only the colors are
  // applied, and the cost of a rebuild is saved.
  const bool changed = !(settings == frame_->ResultsView->Settings);
  frame_->ResultsView->Settings = settings;
  frame_->MessagesView->Settings = settings;
  if (changed && frame_->HasResults()) frame_->Rebuild(true);
}

void TResultsPanel::FocusPanel() {
  // Focus that is already on a widget inside the frame stays there, so the user is not thrown from
  // another control into the results text.
  if (frame_ && window_ && window_->isVisible() && !frame_->isAncestorOf(QApplication::focusWidget()))
    frame_->ResultsView->setFocus();
}

void TResultsPanel::ShowAssistantError(const std::u16string& Title, const std::u16string& Text) {
  if (window_) window_->ShowAssistantError(Title, Text);
}

void TResultsPanel::ClearAssistantError() {
  if (window_) window_->ClearAssistantError();
}

void TResultsPanel::UpdateCaption() {
  if (window_) window_->UpdateCaption();
}

void TResultsPanel::ShowResultsPanel() {
  if (window_) window_->ShowPanel(wb::TPanelId::Results);
}

bool TResultsPanel::AskRetryMissingFile(const std::u16string& Text) {
  // The box is modal, so the caller waits for the answer; closing it with Escape counts as Cancel.
  return QMessageBox::warning(window_, QStringLiteral("Tarvex"), QString::fromStdU16String(Text),
                              QMessageBox::Retry | QMessageBox::Cancel) == QMessageBox::Retry;
}

bool TResultsPanel::RunActive() { return window_ && window_->IsRunActive(); }

bool TResultsPanel::ShowBackupFiles() { return window_ && window_->Prefs().ShowBackupFiles; }

std::u16string TResultsPanel::DocumentsFolder() {
  // An empty text means that no documents folder is prescribed, either because the preference is
  // off or because there is no window.
  return window_ && window_->Prefs().UseMyDocsFolder ? window_->Prefs().MyDocsFolder : std::u16string();
}

void TResultsPanel::ResultsFileLoaded(TTarvexFileSelection& Selection, const TTarvexAction& Action) {
  // The selection is loaded before the window is tested, since the file selector does not depend
  // on it.
  if (selector_ && selector_->Selector()) selector_->Selector()->LoadSelection(Selection, true);
  // The action panel shows the action the results were found with, without coming to the front.
  if (!window_) return;
  // The cast gives null when the window has something other than a TActionPanel in that place; the
  // action is then not loaded.
  if (auto* panel = dynamic_cast<TActionPanel*>(&window_->PanelCalls(wb::TPanelId::Action)); panel && panel->Action())
    panel->Action()->LoadAction(Action, false);
}

// To be called before the results are destroyed: it returns once the merge has ended, after which
// the results can go.
void TResultsPanel::ResultsFreeing() {
  // The file selector may still be linking its items to these results (the merge of a finished run's selection).
  if (selector_ && selector_->Selector()) selector_->Selector()->WaitForMerge();
}

void TResultsPanel::ResultsCleared() {
  if (selector_ && selector_->Selector()) selector_->Selector()->ClearResults();
}

void TResultsPanel::AbortRun() {
  if (window_) window_->AbortRun();
}
