/*
 * Builds the entries of the undo and redo drop-downs and carries out the user's choice. SetPopup
 * hooks a menu's aboutToShow, so FillMenu rebuilds it from UndoMenuEntries at every opening. A
 * triggered action hands its stored index to UndoDownTo, which steps until the list has shrunk to
 * that index.
 */
#include "windowbase/UndoDropDown.h"

#include <QAction>
#include <algorithm>

namespace wb {

std::vector<TUndoMenuEntry> UndoMenuEntries(const TUndoBase& Manager, bool Undo) {
  const int count = Undo ? Manager.UndoCount() : Manager.RedoCount();
  std::vector<TUndoMenuEntry> entries;
  if (count == 0) {
    entries.push_back({-1, FormatUndoText(Undo ? Manager.UndoCaption : Manager.RedoCaption, {Manager.Nothing}),
                       Undo ? Manager.HintNoUndo : Manager.HintNoRedo, false});
    return entries;
  }
  // With 20 steps, i runs from 19 down to 4, which makes sixteen entries; with 5 it runs from 4 to
  // 0.
  for (int i = count - 1; i >= std::max(0, count - kUndoMenuSteps); --i) {
    const TUndoItem& item = Undo ? *Manager.UndoItem(i) : *Manager.RedoItem(i);
    entries.push_back({i, Undo ? Manager.FormatUndoLongCaption(item) : Manager.FormatRedoLongCaption(item),
                       Undo ? Manager.FormatUndoHint(item) : Manager.FormatRedoHint(item), true});
  }
  return entries;
}

void UndoDownTo(TUndoBase& Manager, int Tag, bool Undo) {
  // Without this, the placeholder's -1 would send the loop through the whole list.
  if (Tag < 0) return;
  if (Undo) {
    // With 5 steps and Tag 2, steps 4, 3 and 2 are undone and two remain.
    while (Manager.UndoCount() > Tag) {
      const int before = Manager.UndoCount();
      Manager.Undo();
      if (Manager.UndoCount() >= before) break;  // a step that does not leave the list would loop for ever
    }
  } else {
    while (Manager.RedoCount() > Tag) {
      const int before = Manager.RedoCount();
      Manager.Redo();
      if (Manager.RedoCount() >= before) break;
    }
  }
}

TUndo::~TUndo() {
  SetPopupUndo(nullptr);
  SetPopupRedo(nullptr);
}

void TUndo::FillMenu(QMenu& Menu, bool Undo) {
  Menu.clear();
  for (const TUndoMenuEntry& e : UndoMenuEntries(*this, Undo)) {
    QAction* a = Menu.addAction(e.Caption);
    a->setEnabled(e.Enabled);
    a->setToolTip(e.Hint);
    a->setStatusTip(e.Hint);
    // The action fires after e is gone, so the lambda keeps its own copy of the index.
    const int tag = e.Tag;
    QObject::connect(a, &QAction::triggered, this, [this, tag, Undo] { UndoDownTo(*this, tag, Undo); });
  }
  Menu.setToolTipsVisible(true);
}

void TUndo::SetPopup(QPointer<QMenu>& Slot, QMenu* Menu, bool Undo) {
  // Setting the same menu again must not connect aboutToShow a second time.
  if (Slot == Menu) return;
  if (Slot) {
    Slot->clear();
    QObject::disconnect(Slot.data(), nullptr, this, nullptr);
  }
  Slot = Menu;
  if (!Menu) return;
  Menu->clear();
  QObject::connect(Menu, &QMenu::aboutToShow, this, [this, Menu, Undo] { FillMenu(*Menu, Undo); });
}

}  // namespace wb
