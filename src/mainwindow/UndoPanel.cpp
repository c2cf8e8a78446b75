#include "mainwindow/UndoPanel.h"

#include "mainwindow/FormTarvex.h"
#include "windowbase/TarvexPrefs.h"

TUndoPanel::TUndoPanel(plat::TEventLoop& Loop) : frame_(new TFrameUndo(Loop, *this)) {}

TUndoPanel::~TUndoPanel() {
  if (frame_ && !frame_->parent()) delete frame_.data();
}

QWidget* TUndoPanel::Frame() { return frame_; }

QList<QAction*> TUndoPanel::Commands() { return frame_ ? frame_->Commands() : QList<QAction*>{}; }

void TUndoPanel::LoadState(TMemIniFile& Ini) {
  if (!frame_) return;
  frame_->LoadSettings(Ini);
  // The history is listed as soon as the manager sends it; nobody waits for it at start.
  frame_->EnsureClient(false);
}

void TUndoPanel::SaveState(TMemIniFile& Ini) {
  if (frame_) frame_->SaveSettings(Ini);
}

void TUndoPanel::ApplyPrefs(TTarvexPrefs& Prefs) {
  if (frame_) frame_->ApplyPrefs(Prefs);
}

void TUndoPanel::FocusPanel() {
  if (frame_ && window_ && window_->isVisible()) frame_->FocusPanel();
}

void TUndoPanel::Freshen(bool) {
  if (frame_) frame_->PollHistory();
}

void TUndoPanel::UseAction(const TUndoAction& Action) {
  if (OnUseAction) OnUseAction(Action);
}

bool TUndoPanel::OpenInEditor(const std::u16string& Path) { return OnOpenInEditor && OnOpenInEditor(Path); }

std::u16string TUndoPanel::DocumentsFolder() { return window_ ? window_->Prefs().MyDocsFolder : std::u16string(); }
