// The dialog that organises a most-recently-used list: reorder rows (buttons, Ctrl for the ends, dragging),
// open and remove items, and on OK hand the rows back to the list in their new order.
//
// The rows carry copies of the items' objects (made by the menu's OnMaintainCloneObject), so Cancel leaves the
// list exactly as it was. Load fills the dialog and Commit hands the rows back; Execute does both around the
// modal run, and tests call the parts directly.
#pragma once

#include <QDialog>
#include <QStringList>
#include <QTreeWidget>
#include <memory>
#include <unordered_map>

#include "editorservices/HistoryMenus.h"

class QPushButton;

namespace edsvc {

class TFormHistoryMenu;

// The row list: multiple selection, and drags from itself moved by the dialog's own rule.
class THistoryListWidget : public QTreeWidget {
 public:
  explicit THistoryListWidget(TFormHistoryMenu& Form);

 protected:
  void dragEnterEvent(QDragEnterEvent* Event) override;
  void dragMoveEvent(QDragMoveEvent* Event) override;
  void dropEvent(QDropEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;

 private:
  TFormHistoryMenu& form_;
};

class TFormHistoryMenu : public QDialog {
 public:
  THistoryListWidget* List;
  QPushButton *BtnOpen, *BtnRemove, *BtnOk, *BtnCancel, *BtnUp, *BtnDown;
  TCustomHistoryMenu* Menu = nullptr;
  bool MultiOpen = false;

  explicit TFormHistoryMenu(QWidget* Parent = nullptr);
  ~TFormHistoryMenu() override;

  // Organises Menu: Load, the modal run, then Commit on OK.
  int Execute(TCustomHistoryMenu& Menu);
  void Load(TCustomHistoryMenu& Menu);
  void Commit();

  // Further columns of a row; the base shows none.
  virtual void FillSubItems(int Index, const THistoryObject* Data, QStringList& SubItems);

  void ListSelectItem();
  void BtnOpenClick();
  void BtnRemoveClick();
  // Up one row (or to the top with ToEdge) and down below the row that followed the last selected one (or to the
  // end); the buttons pass whether Ctrl is held.
  void MoveUp(bool ToEdge);
  void MoveDown(bool ToEdge);
  // What a drop of the selected rows on row Target (-1: below the last row) does.
  void DropRowsAt(int Target);

  // The rows: caption and data, in order (for tests and tvshot).
  int RowCount() const { return List->topLevelItemCount(); }
  QString RowCaption(int Row) const;
  const THistoryObject* RowData(int Row) const;

 private:
  QTreeWidgetItem* MakeRow(int Index, const std::u16string& Caption, int Image, std::unique_ptr<THistoryObject> Data);
  std::vector<QTreeWidgetItem*> TakeSelected(int* Target);
  void InsertRows(int At, const std::vector<QTreeWidgetItem*>& Rows);
  void ClearRows();

  std::unordered_map<QTreeWidgetItem*, std::unique_ptr<THistoryObject>> data_;
};

}  // namespace edsvc
