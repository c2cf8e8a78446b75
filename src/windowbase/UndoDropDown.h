// The undo manager of the editor panel with the drop-down menus of its undo and redo buttons: each lists the
// newest steps (newest first), and choosing one undoes or redoes every step down to and including it. The menus
// are filled when they open, from UndoMenuEntries, which tests call without a window.
#pragma once

#include <QMenu>
#include <QPointer>
#include <QString>
#include <vector>

#include "editor/UndoBase.h"

namespace wb {

struct TUndoMenuEntry {
  int Tag = -1;  // the step's index in its list; -1 for the "nothing" entry
  QString Caption, Hint;
  bool Enabled = true;
};

// Steps a drop-down lists at most.
inline constexpr int kUndoMenuSteps = 16;

// The entries of the undo (Undo true) or redo menu: the newest kUndoMenuSteps steps, or one disabled entry that
// says there is nothing.
std::vector<TUndoMenuEntry> UndoMenuEntries(const TUndoBase& Manager, bool Undo);
// Undoes (redoes) steps while the list holds more than Tag, so that step Tag is the last one undone (redone).
void UndoDownTo(TUndoBase& Manager, int Tag, bool Undo);

class TUndo : public TUndoBase {
 public:
  explicit TUndo(QObject* Parent = nullptr) : TUndoBase(Parent) {}
  ~TUndo() override;

  QMenu* PopupUndo() const { return popupUndo_; }
  QMenu* PopupRedo() const { return popupRedo_; }
  // Takes the menu over (its entries are replaced whenever it opens); the previous menu is emptied and let go. A
  // menu destroyed first is simply forgotten.
  void SetPopupUndo(QMenu* Menu) { SetPopup(popupUndo_, Menu, true); }
  void SetPopupRedo(QMenu* Menu) { SetPopup(popupRedo_, Menu, false); }
  // Fills a menu as it is when it opens.
  void FillMenu(QMenu& Menu, bool Undo);

 private:
  void SetPopup(QPointer<QMenu>& Slot, QMenu* Menu, bool Undo);
  QPointer<QMenu> popupUndo_, popupRedo_;
};

}  // namespace wb
