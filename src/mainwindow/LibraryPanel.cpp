/*
 * Joins the library frame to the rest of the main window and passes the window's panel calls on to
 * it. The constructor makes the frame; ConnectPanels then hooks up the file selector, the action
 * panel and the window's search box, and skips those that do not exist yet, so it has to run after
 * they are made. The frame may be gone before this object, so the methods test frame_ and
 * otherwise do nothing or return a neutral answer.
 */
#include "mainwindow/LibraryPanel.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>

#include "mainwindow/ActionPanel.h"
#include "mainwindow/FileSelectorPanel.h"
#include "mainwindow/FormTarvex.h"
#include "mainwindow/PanelCommands.h"
#include "panels/FrameFileSelector.h"

TLibraryPanel::TLibraryPanel() { frame_ = new panels::TFrameLibrary(*this); }

TLibraryPanel::~TLibraryPanel() {
  // A frame with a parent is deleted by that parent; deleting it here too would interfere with the
  // parent's ownership.
  if (frame_ && !frame_->parent()) delete frame_.data();
}

void TLibraryPanel::ConnectPanels() {
  if (!frame_) return;
  if (TFrameFileSelector* selector = Panels().FileSelector ? Panels().FileSelector->Selector() : nullptr)
    selector->OnAddToLibrary = [this](TTarvexFileSelection& Selection) {
      if (frame_) frame_->AddFileSelection(Selection);
    };
  if (TActionPanel* action = Panels().Action) {
    action->OnAddToLibrary = [this](const TTarvexAction& Action) {
      if (frame_) frame_->AddAction(Action);
      // Tells the action panel whether there was a library to receive the action.
      return frame_ != nullptr;
    };
    action->SetSearchListLibrary(this);
  }
  // The window's search box: its text colours the comments; a search moves it to the top of the box's history.
  if (TFormTarvex* window = Panels().Window; window && window->ComboLibrarySearch) {
    QComboBox* combo = window->ComboLibrarySearch;
    // The frame is the connection's context, so Qt drops the connection when the frame dies and
    // the lambda needs no null test.
    QObject::connect(combo, &QComboBox::editTextChanged, frame_,
                     [this](const QString& Text) { frame_->SetSearchText(Text.toStdU16String()); });
    frame_->OnBeforeSearch = [combo] {
      const QString text = combo->currentText();
      if (text.isEmpty()) return;
      // Case counts, so "Foo" and "foo" are separate entries. With a, b, c in the box and "c"
      // searched, at is 2: the entry is removed and put back first, giving c, a, b.
      const int at = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
      if (at == 0) return;
      if (at > 0) combo->removeItem(at);
      combo->insertItem(0, text);
      // Removing an entry can change the box's text, so the searched one is selected again.
      combo->setCurrentIndex(0);
    };
    if (combo->lineEdit())
      QObject::connect(combo->lineEdit(), &QLineEdit::returnPressed, frame_,
                       [this] { frame_->ActionSearchForward->trigger(); });
  }
}

QWidget* TLibraryPanel::Frame() { return frame_; }

// Built on the first call with a frame and kept, so later calls return the same actions.
QList<QAction*> TLibraryPanel::Commands() {
  if (!frame_ || !commands_.isEmpty()) return commands_;
  panels::TFrameLibrary& f = *frame_;
  commands_ = GroupedCommands(frame_, {{f.ActionNew, f.ActionOpen, f.ActionSave, f.ActionSaveAs, f.ActionFavorites},
                                       {f.ActionUse, f.ActionSequence, f.ActionDelete},
                                       {f.ActionSearchBackward, f.ActionSearchForward}});
  return commands_;
}

void TLibraryPanel::LoadState(TMemIniFile& Ini) {
  if (frame_) frame_->LoadState(Ini);
}

void TLibraryPanel::SaveState(TMemIniFile& Ini) {
  if (frame_) frame_->SaveState(Ini);
}

void TLibraryPanel::ApplyPrefs(TTarvexPrefs&) {
  if (frame_) frame_->ApplyPrefs();
}

void TLibraryPanel::FocusPanel() {
  if (frame_) frame_->RequestFocus();
}

void TLibraryPanel::Freshen(bool) {
  if (frame_) frame_->ReloadIfChanged();
}

std::u16string TLibraryPanel::OpenFile() const { return frame_ ? frame_->FileName() : std::u16string(); }

// Without a frame there is no file to hold up closing.
bool TLibraryPanel::CanCloseFile() { return !frame_ || frame_->CanClose(); }

void TLibraryPanel::AddActionPart(const TTarvexActionPartStorage& Part) {
  if (frame_) frame_->AddActionPart(Part);
}

// Part is left untouched when nothing is selected, so callers must check the result before using
// it.
bool TLibraryPanel::SelectedPart(TTarvexActionPartStorage& Part) {
  const TTarvexActionPart* selected = frame_ ? frame_->SelectedPart() : nullptr;
  if (!selected) return false;
  Part.Assign(*selected);
  return true;
}
