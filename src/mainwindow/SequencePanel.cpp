/*
 * Forwards the window's and the run controller's calls to one sequence frame, held through a
 * QPointer that turns null when Qt destroys the widget, so calls arriving after that do nothing or
 * return an empty or false result. For a run, PrepareRun comes first: it remembers the controller,
 * which StepFinished later needs to move each step's results into the frame.
 */
#include "mainwindow/SequencePanel.h"

#include <QAction>

#include "core/TarvexCore.h"
#include "mainwindow/PanelCommands.h"
#include "model/TarvexResults.h"

TSequencePanel::TSequencePanel() { frame_ = new panels::TFrameSequence(*this); }

TSequencePanel::~TSequencePanel() {
  // With a parent, the widget is deleted by that parent; if that has already happened, the pointer
  // is null and nothing is deleted twice.
  if (frame_ && !frame_->parent()) delete frame_.data();
}

QWidget* TSequencePanel::Frame() { return frame_; }

QList<QAction*> TSequencePanel::Commands() {
  if (!frame_ || !commands_.isEmpty()) return commands_;
  panels::TFrameSequence& f = *frame_;
  commands_ = GroupedCommands(
      frame_,
      {{f.ActionPreview, f.ActionExecute, f.ActionQuickExecute},
       {f.ActionClear, f.ActionOpen, f.ActionSave, f.ActionSaveResults, f.ActionFavorites, f.ActionLibrary},
       {f.ActionStepAdd, f.ActionStepDelete, f.ActionStepUp, f.ActionStepDown, f.ActionCheckAll, f.ActionUncheckAll},
       {f.ActionActionSequence, f.ActionSequenceAction, f.ActionActionOpen, f.ActionActionSave},
       {f.ActionFileSelSequence, f.ActionSequenceFileSel, f.ActionFileSelOpen, f.ActionFileSelSave},
       {f.ActionSequenceResults, f.ActionResultsClear, f.ActionResultsClearAll, f.ActionResultsSave,
        f.ActionResultsExport}});
  return commands_;
}

void TSequencePanel::LoadState(TMemIniFile& Ini) {
  if (frame_) frame_->LoadState(Ini);
}

void TSequencePanel::SaveState(TMemIniFile& Ini) {
  if (frame_) frame_->SaveState(Ini);
}

void TSequencePanel::ApplyPrefs(TTarvexPrefs&) {
  if (frame_) frame_->ApplyPrefs();
}

void TSequencePanel::FocusPanel() {
  if (frame_) frame_->RequestFocus();
}

std::u16string TSequencePanel::OpenFile() const { return frame_ ? frame_->FileName() : std::u16string(); }

bool TSequencePanel::PrepareSequenceRun() { return frame_ && frame_->PrepareRun(); }

TTarvexSequence& TSequencePanel::RunSequence() { return frame_ ? frame_->Sequence() : empty_; }

bool TSequencePanel::SequenceUsesFileSelector() const { return frame_ && frame_->UsesFileSelector(); }

void TSequencePanel::ClearStepResults() {
  if (frame_) frame_->ActionResultsClearAllExecute();
}

void TSequencePanel::StoreStepResults(int StepIndex, TTarvexFileSelection& Searched,
                                      std::unique_ptr<TTarvexResults> Results) {
  // Without a frame, the results passed in are freed on return, since this call owns them.
  if (frame_) frame_->StoreRunResults(StepIndex, Searched, std::move(Results));
}

bool TSequencePanel::PrepareRun(TTarvexCore& Core) {
  // A refused preparation returns before the controller is given a sequence. The controller gets a
  // pointer to the frame's own sequence, not a copy.
  if (!PrepareSequenceRun()) return false;
  core_ = &Core;
  Core.SetSequence(&RunSequence());
  return true;
}

void TSequencePanel::SelectStep(int32_t Index) {
  if (!frame_) return;
  // Selected first, because the handler below is called directly and would run even with its
  // action disabled; hence the isEnabled test.
  frame_->SelectStep(Index);
  // The step's action goes to the action panel, where the faulty term is shown.
  if (frame_->ActionSequenceAction->isEnabled()) frame_->ActionSequenceActionExecute();
}

void TSequencePanel::StepFinished(int32_t Index) {
  // A step that ends without results or a selection stores nothing.
  if (!core_ || !core_->RunResults() || !core_->WorkingSelection()) return;
  StoreStepResults(Index, *core_->WorkingSelection(), core_->TakeStepResults());
}
