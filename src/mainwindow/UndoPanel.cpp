#include "mainwindow/UndoPanel.h"

#include "mainwindow/ActionPanel.h"
#include "mainwindow/FileSelectorPanel.h"
#include "mainwindow/FormTarvex.h"
#include "mainwindow/SequencePanel.h"
#include "model/TarvexUndo.h"
#include "panels/FrameSequence.h"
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
  if (OnUseAction) {
    OnUseAction(Action);
    return;
  }
  if (!window_) return;
  // A sequence goes to the sequence panel, else the action to the action panel; the file selection, when the
  // action carries one, to the file selector.
  if (Action.Sequence) {
    auto* panel = dynamic_cast<TSequencePanel*>(&window_->PanelCalls(wb::TPanelId::Sequence));
    if (panel && panel->Sequence()) panel->Sequence()->LoadSequence(*Action.Sequence, true);
  } else if (Action.Action) {
    auto* panel = dynamic_cast<TActionPanel*>(&window_->PanelCalls(wb::TPanelId::Action));
    if (panel && panel->Action()) panel->Action()->LoadAction(*Action.Action, true);
  }
  if (Action.FileSelection) {
    auto* panel = dynamic_cast<TFileSelectorPanel*>(&window_->PanelCalls(wb::TPanelId::FileSelector));
    if (panel && panel->Selector()) panel->Selector()->LoadSelection(*Action.FileSelection, true);
  }
}

bool TUndoPanel::OpenInEditor(const std::u16string& Path) { return OnOpenInEditor && OnOpenInEditor(Path); }

std::u16string TUndoPanel::DocumentsFolder() { return window_ ? window_->Prefs().MyDocsFolder : std::u16string(); }
