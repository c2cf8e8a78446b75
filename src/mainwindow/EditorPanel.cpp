/*
 * Builds the editor frame with its context menu and carries calls both ways between it and the
 * rest of the main window. The window and the run call in through the panel and run methods, which
 * pass on to the frame; the frame calls out through the host methods, which show a message box or
 * file dialog or turn to the window or the results panel. Connect supplies those two and installs
 * the callbacks through which results open in the editor. The frame is held by a QPointer, so
 * after construction calls into it test it first and do nothing, or answer empty or false, once it
 * is gone.
 */
#include "mainwindow/EditorPanel.h"

#include <QAction>
#include <QDockWidget>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "editorservices/QtText.h"
#include "mainwindow/FormTarvex.h"
#include "mainwindow/FrameUndo.h"
#include "mainwindow/PanelCommands.h"
#include "mainwindow/ResultsPanel.h"
#include "mainwindow/TarvexMatchesEditor.h"
#include "mainwindow/UndoPanel.h"
#include "model/TarvexResults.h"
#include "model/TarvexResultsRecords.h"
#include "model/TarvexUndo.h"

namespace {

using edsvc::ToQ;

}  // namespace

TEditorPanel::TEditorPanel() {
  frame_ = new TFrameEditor(*this);
  // The editor's context menu: the editing commands, replacing at the caret and the text layouts.
  TFrameEditor& f = *frame_;
  // The menu is a child of the frame and is deleted with it, so nothing here has to free it.
  auto* popup = new QMenu(frame_);
  popup->setObjectName(QStringLiteral("PopupEditor"));
  popup->addActions({f.ActionCut, f.ActionCopy, f.ActionPaste, f.ActionDelete, f.ActionSelectAll});
  popup->addSeparator();
  popup->addActions({f.ActionReplace, f.ActionRevert});
  popup->addSeparator();
  popup->addActions({f.ActionToggleRTL, f.ActionTextLayout});
  f.Editor->PopupMenu = popup;
}

TEditorPanel::~TEditorPanel() {
  // Works in either order of destruction: if the dock went first the QPointer is already null, and
  // while the dock lives the frame has a parent and is left to it.
  if (frame_ && !frame_->parent()) delete frame_.data();
}

// Both arguments are kept as plain pointers, so they must stay valid as long as this panel is
// used. With a null Results the run link is still made, but no results callbacks are set.
void TEditorPanel::Connect(TFormTarvex* Window, TResultsPanel* Results) {
  window_ = Window;
  results_ = Results;
  if (!frame_) return;
  if (window_) window_->Runs().Editor = this;
  TFrameResults* r = results_ ? results_->Results() : nullptr;
  if (!r) return;
  TTarvexEditorCore& core = frame_->Editor->Core();
  // A save that made a backup is an undo action of the undo panel, from either document.
  if (window_)
    if (auto* undo = dynamic_cast<TUndoPanel*>(&window_->PanelCalls(wb::TPanelId::Undo)))
      core.OnUndoAction = [undo](std::unique_ptr<TUndoAction> Action) {
        // The undo frame is looked up at each save because it may have gone since Connect; the
        // action is then destroyed unrecorded.
        if (undo->Undo()) undo->Undo()->SubmitAction(std::move(Action));
      };
  // One file is never held with changes in both documents; the results view replaces through its own core, after
  // the editor had the first chance at the file it shows.
  frame_->ConnectResults(r);
  QPointer<TFrameResults> shown(r);
  r->OnOpenInEditor = [this, shown](const TResultsFile& File, const TResultsMatch* Match,
                                    const TResultsContext* Context, bool Target) {
    // Must come before ShowFromResults, which gets records of those results. The comparison spares
    // a new SetResults when several records of the same results are opened in turn.
    if (!frame_ || !shown) return;
    // The record belongs to the results the panel shows (a run's, a step's or a results file's).
    if (frame_->Results() != shown->Results()) frame_->SetResults(shown->Selection(), shown->Results(), false);
    frame_->ShowFromResults(File, Match, Context, Target);
  };
  // Passes on the pointer of the freed results, as a frame that was given them by SetResults could
  // otherwise go on using them.
  r->OnResultsFreed = [this](const TTarvexResults* Results) {
    if (frame_) frame_->ResultsFreed(Results);
  };
  r->UpdateActions();
}

bool TEditorPanel::OpenInEditorPanel(const std::u16string& Path, int64_t Line) {
  return frame_ && frame_->OpenInEditorPanel(Path, Line);
}

// ---- The window's calls.

QWidget* TEditorPanel::Frame() { return frame_; }

// The list is built on the first call and handed out unchanged afterwards; each inner brace is one
// group of commands.
QList<QAction*> TEditorPanel::Commands() {
  if (!frame_ || !commands_.isEmpty()) return commands_;
  TFrameEditor& f = *frame_;
  commands_ = GroupedCommands(
      &f, {{f.ActionNew, f.ActionOpen, f.ActionSave, f.ActionSaveAs, f.ActionPrint},
           {f.ActionUndo, f.ActionRedo},
           {f.ActionPrevMatch, f.ActionNextMatch, f.ActionPrevFile, f.ActionNextFile},
           {f.ActionReplace, f.ActionRevert, f.ActionReplaceFile, f.ActionRevertFile},
           {f.ActionWordWrap, f.ActionNumberLines, f.ActionAutoIndent, f.ActionToggleRTL, f.ActionTextLayout},
           {f.ActionFold, f.ActionUnfold, f.ActionFoldAll, f.ActionUnfoldAll},
           {f.ActionFavorites}});
  return commands_;
}

void TEditorPanel::LoadState(TMemIniFile& Ini) {
  if (frame_) frame_->LoadState(Ini);
}

void TEditorPanel::SaveState(TMemIniFile& Ini) {
  if (frame_) frame_->SaveState(Ini);
}

// The address is stored in three places, so Prefs must outlive the frame. All three are set before
// the frame's own ApplyPrefs, which would otherwise work with the earlier object.
void TEditorPanel::ApplyPrefs(TTarvexPrefs& Prefs) {
  if (!frame_) return;
  frame_->Prefs = &Prefs;
  frame_->Editor->Prefs = &Prefs;
  frame_->Editor->Core().Prefs = &Prefs;
  frame_->ApplyPrefs();
}

void TEditorPanel::FocusPanel() {
  if (frame_) frame_->RequestFocus();
}

std::u16string TEditorPanel::OpenFile() const { return frame_ ? frame_->FileName() : std::u16string(); }

void TEditorPanel::CloseFile() {
  if (frame_) frame_->CloseFile();
}

// ---- The panel's requests.

QWidget* TEditorPanel::DialogParent() const {
  // May be null when neither exists; Qt then shows the dialog without a parent.
  if (window_) return window_;
  return frame_;
}

// Escape or closing the box counts as Cancel, so a file with changes is not given up by accident.
int TEditorPanel::AskCanClose(const std::u16string& Text) {
  switch (QMessageBox::question(DialogParent(), QStringLiteral("Tarvex"), ToQ(Text),
                                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes)) {
    case QMessageBox::Yes: return eaYes;
    case QMessageBox::No: return eaNo;
    default: return eaCancel;
  }
}

int TEditorPanel::AskRunWrites(const std::u16string& Text, const std::function<bool()>& Released) {
  QMessageBox box(QMessageBox::Warning, QStringLiteral("Tarvex"), ToQ(Text),
                  QMessageBox::Abort | QMessageBox::Yes | QMessageBox::No, DialogParent());
  QPushButton* pause = box.addButton(QObject::tr("Pause"), QMessageBox::RejectRole);
  box.setDefaultButton(pause);
  // The run may be aborted meanwhile (its abort command, the countdown, the program's end): the waiting worker
  // is released and the question goes.
  QTimer poll;
  // The box's exec runs an event loop on this thread, which is what lets the timer fire while the
  // question is up. Once Released answers true, done ends exec with Abort, and the caller gets
  // eaAbort as if the button had been pressed.
  QObject::connect(&poll, &QTimer::timeout, &box, [&box, &Released] {
    if (Released && Released()) box.done(QMessageBox::Abort);
  });
  poll.start(TFrameEditor::kReleasePollMs);
  box.exec();
  // Pause is an added button without a standard value, so it is told by its pointer. A box ended
  // by the timer has no clicked button and goes on to the switch.
  if (box.clickedButton() == pause) return eaCancel;
  switch (box.result()) {
    case QMessageBox::Abort: return eaAbort;
    case QMessageBox::Yes: return eaYes;
    case QMessageBox::No: return eaNo;
    default: return eaCancel;
  }
}

bool TEditorPanel::AskRetryMissingFile(const std::u16string& Text) {
  return QMessageBox::warning(DialogParent(), QStringLiteral("Tarvex"), ToQ(Text),
                              QMessageBox::Retry | QMessageBox::Cancel) == QMessageBox::Retry;
}

// Cancelling gives an empty string.
std::u16string TEditorPanel::AskOpenFile(const std::u16string& StartName) {
  return QFileDialog::getOpenFileName(DialogParent(), QObject::tr("Open File"), ToQ(StartName)).toStdU16String();
}

// An existing file is confirmed by the dialog itself before its name comes back; cancelling gives
// an empty string.
std::u16string TEditorPanel::AskSaveFile(const std::u16string& StartName) {
  return QFileDialog::getSaveFileName(DialogParent(), QObject::tr("Save File As"), ToQ(StartName)).toStdU16String();
}

void TEditorPanel::ShowAssistantError(const std::u16string& Title, const std::u16string& Text) {
  if (window_) window_->ShowAssistantError(Title, Text);
}

void TEditorPanel::ShowEditorPanel() {
  if (window_) window_->ShowPanel(wb::TPanelId::Editor);
}

bool TEditorPanel::MayTakeFocus() {
  if (!window_ || !window_->isVisible()) return false;
  // A panel behind another's tab is not the active one.
  QWidget* dock = window_->Panel(wb::TPanelId::Editor);
  return dock && dock->isVisible();
}

void TEditorPanel::UpdateCaption() {
  if (window_) window_->UpdateCaption();
}

int TEditorPanel::ResultsFileOrder() {
  TFrameResults* r = results_ ? results_->Results() : nullptr;
  return r ? r->Options().SortFiles : 0;
}

// Looks up the match's line, or the file's own line when Match is null. A negative index means
// that the results text does not hold it, and the selection stays as it was.
void TEditorPanel::ShowInResults(const TResultsFile& File, const TResultsMatch* Match) {
  TFrameResults* r = results_ ? results_->Results() : nullptr;
  if (!r) return;
  const TTarvexData& text = r->ResultsView->Data();
  const int32_t at = Match ? text.IndexOfMatch(Match) : text.IndexOfItem(&File);
  if (at >= 0) r->ResultsView->SelectItem(at, Match != nullptr);
}

// Core counts only without a window. The base method is named in full because a plain
// AbortRun(Core) would call this override again without end.
void TEditorPanel::AbortRun(TTarvexCore& Core) {
  // The window's abort also counts down for workers that do not answer.
  if (window_)
    window_->AbortRun();
  else
    TEditorHost::AbortRun(Core);
}

// Chooses as AbortRun does: the window's run when there is a window, otherwise the base class
// acting on Core.
void TEditorPanel::PauseRun(TTarvexCore& Core) {
  if (window_)
    window_->Runs().PauseRun();
  else
    TEditorHost::PauseRun(Core);
}

// ---- The run.

void TEditorPanel::RunStarting(TTarvexCore& Core) {
  if (frame_) frame_->PrepareRun(Core);
}

// Gives the frame the run's results early, so that opening one of their records later finds the
// same pointer and need not set them again.
void TEditorPanel::RunResults(TTarvexFileSelection* Selection, TTarvexResults* Results) {
  if (frame_) frame_->SetResults(Selection, Results, false);
}
