/*
 * Connects the main window to the action panel's frame in both directions. Calls from the window
 * are passed to frame_, and requests from the frame go to the window that Window() finds. Either
 * side can be absent: the frame is deleted with its dock, which turns the QPointer null, and the
 * window may not be set yet. So calls check first and then do nothing or return an empty value.
 * SetWindow should follow once the window is complete, since it also refreshes the captions that
 * depend on it.
 */
#include "mainwindow/ActionPanel.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>

#include "core/TarvexCore.h"
#include "mainwindow/FileSelectorPanel.h"
#include "mainwindow/FormTarvex.h"
#include "mainwindow/FormTarvexRun.h"
#include "model/TarvexTypes.h"
#include "panels/FrameFileSelector.h"
#include "windowbase/TarvexPrefs.h"

TActionPanel::TActionPanel() {
  // Made in the body: the frame's editors already ask for the preferences while it is being made.
  frame_ = new panels::TFrameAction(*this);
  // The search and replacement boxes' context menu: the panel's editing commands and its text layouts.
  panels::TFrameAction& f = *frame_;
  // As a child of the frame, the menu is deleted together with it and needs no cleanup here.
  auto* popup = new QMenu(frame_);
  popup->setObjectName("PopupActionSearchText");
  popup->addActions({f.ActionUndo, f.ActionRedo});
  popup->addSeparator();
  popup->addActions({f.ActionCut, f.ActionCopy, f.ActionPaste, f.ActionPasteEscaped, f.ActionSelectAll});
  popup->addSeparator();
  popup->addActions({f.ActionInsertFile, f.ActionToggleRTL});
  QAction* layouts = popup->addMenu(f.TextLayoutPopup);
  layouts->setText(QObject::tr("Text Layout"));
  f.AddPopupMenuLinks(popup);
}

TActionPanel::~TActionPanel() {
  // A parent means that a dock owns the frame and will delete it, so deleting it here as well
  // would destroy it twice.
  if (frame_ && !frame_->parent()) delete frame_.data();
}

void TActionPanel::SetWindow(TFormTarvex* Window) {
  window_ = Window;
  // The run buttons name what a run of the current action does.
  if (frame_) frame_->UpdateExecuteCaptions();
}

TFormTarvex* TActionPanel::Window() const {
  // The window restores the panels' state while it is being made, before it can hand itself over: by then the
  // frame is already in its dock.
  if (window_) return window_;
  // An undocked frame is its own top-level widget, so the cast fails and the result is null, just
  // as without a frame.
  return frame_ ? dynamic_cast<TFormTarvex*>(frame_->window()) : nullptr;
}

QWidget* TActionPanel::Frame() { return frame_; }

void TActionPanel::SetSearchListLibrary(panels::TSearchListLibrary* Library) {
  if (frame_) frame_->SetSearchListLibrary(Library);
}

// Builds the list on the first call with a frame and returns the same actions afterwards, so no
// second set of separators is made. Without a frame nothing is cached, and a later call can still
// build it.
QList<QAction*> TActionPanel::Commands() {
  if (!frame_ || !commands_.isEmpty()) return commands_;
  panels::TFrameAction& f = *frame_;
  const std::initializer_list<std::initializer_list<QAction*>> groups = {
      {f.ActionPreview, f.ActionExecute, f.ActionQuickExecute},
      {f.ActionAbort, f.ActionPause, f.ActionResume},
      {f.ActionClear, f.ActionOpen, f.ActionSave, f.ActionFavorites, f.ActionLibrary},
      {f.ActionUndo, f.ActionRedo, f.ActionCut, f.ActionCopy, f.ActionPaste, f.ActionSelectAll, f.ActionPasteEscaped,
       f.ActionInsertFile, f.ActionToggleRTL},
      // Sibling tools
      {f.ActionMirelo, f.ActionSondrix}};
  for (const auto& group : groups) {
    // The list is empty only before the first group, so separators stand between groups and not at
    // the ends: five groups with 22 actions give 26 entries.
    if (!commands_.isEmpty()) {
      auto* separator = new QAction(frame_);
      separator->setSeparator(true);
      commands_.append(separator);
    }
    for (QAction* action : group) commands_.append(action);
  }
  return commands_;
}

void TActionPanel::LoadState(TMemIniFile& Ini) {
  if (frame_) frame_->LoadState(Ini);
}

void TActionPanel::SaveState(TMemIniFile& Ini) {
  if (frame_) frame_->SaveState(Ini);
}

// The argument is unused because the frame's ApplyPrefs takes none; Prefs() is the way from the
// panel's side to the window's preferences.
void TActionPanel::ApplyPrefs(TTarvexPrefs&) {
  if (frame_) frame_->ApplyPrefs();
}

void TActionPanel::FocusPanel() {
  if (frame_) frame_->RequestFocus();
}

std::u16string TActionPanel::OpenFile() const { return frame_ ? frame_->ActionFileName() : std::u16string(); }

void TActionPanel::ShowAssistantError(const std::u16string& Title, const std::u16string& Text) {
  if (Window()) Window()->ShowAssistantError(Title, Text);
}

void TActionPanel::ClearAssistantError() {
  if (Window()) Window()->ClearAssistantError();
}

void TActionPanel::UpdateCaption() {
  if (Window()) Window()->UpdateCaption();
}

void TActionPanel::ShowActionPanel() {
  if (Window()) Window()->ShowPanel(wb::TPanelId::Action);
}

// Refuses when the focus is already inside the frame, so the user's place in one of its boxes is
// kept. With no focus widget at all, isAncestorOf gets null and returns false, which allows taking
// the focus.
bool TActionPanel::MayTakeFocus() {
  return Window() && Window()->isVisible() && frame_ && frame_->isVisible() &&
         !frame_->isAncestorOf(QApplication::focusWidget());
}

// Without a window the box simply has no parent. Anything but Retry, including Escape, counts as
// giving up.
bool TActionPanel::AskRetryMissingFile(const std::u16string& Text) {
  return QMessageBox::warning(Window(), QStringLiteral("Tarvex"), QString::fromStdU16String(Text),
                              QMessageBox::Retry | QMessageBox::Cancel) == QMessageBox::Retry;
}

TTarvexPrefs* TActionPanel::Prefs() { return Window() ? &Window()->Prefs() : nullptr; }

void TActionPanel::WriteFileSelection(TTarvexXMLWriter& Writer) {
  TFrameFileSelector* selector = selector_ ? selector_->Selector() : nullptr;
  // Leaves before the opening tag, so without a selector the file gets no element at all instead
  // of an empty one.
  if (!selector) return;
  Writer.WriteOpeningTag("fileselection");
  selector->WriteSelection(Writer);
  Writer.WriteClosingTag("fileselection");
}

void TActionPanel::LoadFileSelection(TTarvexFileSelection& Selection) {
  if (TFrameFileSelector* selector = selector_ ? selector_->Selector() : nullptr)
    selector->LoadSelection(Selection, true);
}

wb::IRunHost* TActionPanel::Runs() { return Window() ? Window()->RunHost() : nullptr; }

void TActionPanel::SetRunAction(const TTarvexAction& Action) {
  // The downcast is unchecked: whatever the window returns from RunHost() must be a
  // TFormTarvexRuns. With no window, run host or core the action is dropped.
  auto* runs = Window() ? static_cast<TFormTarvexRuns*>(Window()->RunHost()) : nullptr;
  if (TTarvexCore* core = runs ? runs->Core() : nullptr) core->SetAction(Action);
}
