/*
 * Joins the file selector's frame to the main window: the window's calls go into the frame, and
 * the frame's requests go out to the window, its run or the file dialogs. SetWindow comes after
 * construction, so each request that needs the window tests for it and otherwise does nothing or
 * answers with a neutral value. The frame can go before this object does, which its QPointer
 * shows.
 */
#include "mainwindow/FileSelectorPanel.h"

#include <QApplication>
#include <QMessageBox>

#include "core/TarvexCore.h"
#include "mainwindow/FormTarvex.h"
#include "mainwindow/FormTarvexRun.h"
#include "mainwindow/PanelCommands.h"
#include "panels/FrameFileSelector.h"
#include "windowbase/TarvexPrefs.h"

// dialogs_ takes the frame as its parent, and members are initialised in the order of their
// declaration, so frame_ must stay declared before dialogs_.
TFileSelectorPanel::TFileSelectorPanel() : frame_(new TFrameFileSelector(*this)), dialogs_(frame_) {
  // The panel refreshes its tree when a dialog reports it did something.
  for (auto [hook, operation] : {std::pair{&TFrameFileSelector::OnCopyFiles, TFileOperation::Copy},
                                 std::pair{&TFrameFileSelector::OnMoveFiles, TFileOperation::Move},
                                 std::pair{&TFrameFileSelector::OnDeleteFiles, TFileOperation::Delete}})
    // The binding is copied into the lambda by name: clang 14 cannot capture a structured binding itself.
    frame_.data()->*hook = [this, operation = operation](const std::vector<TFSItem*>& Items) {
      return dialogs_.Run(operation, Items);
    };
}

TFileSelectorPanel::~TFileSelectorPanel() {
  if (frame_ && !frame_->parent()) delete frame_.data();
}

QWidget* TFileSelectorPanel::Frame() { return frame_; }

// Built once, on the first call with a live frame; later calls return the same actions in the same
// groups.
QList<QAction*> TFileSelectorPanel::Commands() {
  if (!frame_ || !commands_.isEmpty()) return commands_;
  TFrameFileSelector& f = *frame_;
  commands_ = GroupedCommands(
      frame_,
      {{f.ActionOpen, f.ActionSave, f.ActionFavorites, f.ActionClear, f.ActionRefresh},
       {f.ActionMark, f.ActionMarkRecurse, f.ActionUnmark, f.ActionClearItem, f.ActionClearRecurse},
       {f.ActionMarkResults, f.ActionUnmarkResults},
       {f.ActionShowAll, f.ActionShowIncluded, f.ActionShowMatched, f.ActionShowFolders},
       {f.ActionSearchArchives, f.ActionSearchBinary, f.ActionSearchResults},
       {f.ActionEditor, f.ActionKelvaro, f.ActionCopyFiles, f.ActionMoveFiles, f.ActionDeleteFiles, f.ActionLibrary}});
  return commands_;
}

void TFileSelectorPanel::LoadState(TMemIniFile& Ini) {
  if (frame_) frame_->LoadState(Ini);
}

// Only the archive flag is handed over; the preferences object itself is within the frame's reach
// through Prefs().
void TFileSelectorPanel::ApplyPrefs(TTarvexPrefs& Prefs) {
  // Changed exclusions or archive settings make the file selector list its folders again.
  if (frame_) frame_->ApplyPrefs(Prefs.ArchivesChanged);
}

void TFileSelectorPanel::SaveState(TMemIniFile& Ini) {
  if (frame_) frame_->SaveState(Ini);
}

void TFileSelectorPanel::FocusPanel() {
  if (frame_) frame_->RequestFocus();
}

void TFileSelectorPanel::ShowAssistantError(const std::u16string& Title, const std::u16string& Text) {
  if (window_) window_->ShowAssistantError(Title, Text);
}

void TFileSelectorPanel::ClearAssistantError() {
  if (window_) window_->ClearAssistantError();
}

void TFileSelectorPanel::UpdateCaption() {
  if (window_) window_->UpdateCaption();
}

void TFileSelectorPanel::ShowFileSelector() {
  if (window_) window_->ShowPanel(wb::TPanelId::FileSelector);
}

// Refuses when the focus is already on a widget inside the frame, so that it is not moved away
// from there. With no focused widget at all, isAncestorOf answers false and the focus may be
// taken.
bool TFileSelectorPanel::MayTakeFocus() {
  return window_ && window_->isVisible() && frame_ && frame_->isVisible() &&
         !frame_->isAncestorOf(QApplication::focusWidget());
}

// Taken is called on both paths: by the core after its copy, or at once when there is no window,
// run host or core, so a caller waiting for it is not left hanging. Selection goes by reference
// into the asynchronous copy and must stay alive and unchanged until then.
void TFileSelectorPanel::SetRunSelection(TTarvexFileSelection& Selection, std::function<void()> Taken) {
  auto* runs = window_ ? static_cast<TFormTarvexRuns*>(window_->RunHost()) : nullptr;
  // The copy of a selection that holds a big tree takes a while: the run makes it on a thread of its own.
  if (TTarvexCore* core = runs ? runs->Core() : nullptr)
    core->SetFileSelectionAsync(Selection, std::move(Taken));
  else if (Taken)
    Taken();
}

bool TFileSelectorPanel::AskRetryMissingFile(const std::u16string& Text) {
  return QMessageBox::warning(window_, QStringLiteral("Tarvex"), QString::fromStdU16String(Text),
                              QMessageBox::Retry | QMessageBox::Cancel) == QMessageBox::Retry;
}

int TFileSelectorPanel::RememberSearchTerms() { return window_ ? window_->Prefs().RememberSearchTerms : 0; }

std::u16string TFileSelectorPanel::DocumentsFolder() { return {}; }

// Points at the window's own object, not a copy, so changes show in both; null until SetWindow.
TTarvexPrefs* TFileSelectorPanel::Prefs() { return window_ ? &window_->Prefs() : nullptr; }
