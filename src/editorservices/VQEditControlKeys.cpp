// The editor control's keys in a dialog (see VQEditControl.h): Insert, Tab with and without Ctrl, Enter with
// WantReturns off. A key the control leaves alone is ignored, so the dialog sees it (Enter presses its default
// button, a plain Tab without WantTabs moves the focus).
#include <QKeyEvent>

#include "editorservices/VQEditControl.h"

namespace {

constexpr Qt::KeyboardModifiers kShiftCtrlAlt = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;

bool IsTab(int Key) { return Key == Qt::Key_Tab || Key == Qt::Key_Backtab; }
bool IsEnter(int Key) { return Key == Qt::Key_Return || Key == Qt::Key_Enter; }

}  // namespace

bool TVQCustomEditorControl::event(QEvent* Event) {
  const QEvent::Type type = Event->type();
  if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress) return TVQEditorFoldingView::event(Event);
  auto* key = static_cast<QKeyEvent*>(Event);
  const Qt::KeyboardModifiers mods = key->modifiers() & kShiftCtrlAlt;
  const bool ctrl = (mods & Qt::ControlModifier) != 0;
  // Keys left to the dialog: the window's own handling (which keeps them) is skipped.
  const bool toDialog = (IsTab(key->key()) && !ctrl && !WantTabs) ||
                        (IsEnter(key->key()) && !WantReturns && (mods & ~Qt::AltModifier) == 0);
  if (toDialog) {
    if (type == QEvent::KeyPress && IsEnter(key->key())) {
      keyPressEvent(key);  // OnKeyDown still hears it
      return true;
    }
    return TVQEditorBaseView::event(Event);
  }
  if (IsTab(key->key()) && ctrl && Editor != nullptr) {
    if (type == QEvent::ShortcutOverride) {
      key->accept();
    } else {
      keyPressEvent(key);
    }
    return true;
  }
  return TVQEditorFoldingView::event(Event);
}

void TVQCustomEditorControl::keyPressEvent(QKeyEvent* Event) {
  if (Editor == nullptr) {
    TVQEditorFoldingView::keyPressEvent(Event);
    return;
  }
  if (OnKeyDown) {
    bool handled = false;
    OnKeyDown(*this, *Event, handled);
    if (handled) {
      Event->accept();
      return;
    }
  }
  const int k = Event->key();
  const Qt::KeyboardModifiers mods = Event->modifiers() & kShiftCtrlAlt;
  const bool shift = (mods & Qt::ShiftModifier) != 0, ctrl = (mods & Qt::ControlModifier) != 0;
  // Insert toggles overwrite mode; AllowTypeOver only ends it when it is switched off.
  if (k == Qt::Key_Insert && mods == 0) {
    Editor->SetActiveView(ViewIndex);
    Editor->Overwrite = !Editor->Overwrite;
    DoModeChanged();
    Event->accept();
    return;
  }
  if (IsTab(k) && ctrl) {
    const bool backward = shift || k == Qt::Key_Backtab;
    if (WantTabs) {
      focusNextPrevChild(!backward);
    } else {
      // Ctrl+Tab is the editor's Tab when plain Tab belongs to the dialog.
      QKeyEvent plain(QEvent::KeyPress, k, Event->modifiers() & ~Qt::ControlModifier, Event->text());
      TVQEditorFoldingView::keyPressEvent(&plain);
    }
    Event->accept();
    return;
  }
  if (IsEnter(k) && !WantReturns) {
    if (shift && ctrl) {
      Editor->SetActiveView(ViewIndex);
      Editor->InsertPageBreak();
    } else if (shift || ctrl) {
      Editor->SetActiveView(ViewIndex);
      Editor->NewLine();
    } else {
      Event->ignore();
      return;
    }
    Event->accept();
    return;
  }
  TVQEditorFoldingView::keyPressEvent(Event);
}
