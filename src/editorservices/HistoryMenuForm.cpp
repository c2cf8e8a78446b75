// The organise dialog of a most-recently-used list (see HistoryMenuForm.h).
#include "editorservices/HistoryMenuForm.h"

#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "editorservices/ServiceHelpers.h"

namespace edsvc {

// Lets the user reorder, remove and open the entries of a history list on working rows. Load
// builds one row per entry, Commit rebuilds the list from the rows, and Execute runs Load, the
// modal dialog and, on acceptance, Commit. Each row's object sits in data_ under the row's
// pointer, so moving a row leaves its object in place, while deleting a row must erase its entry
// too. The move buttons and drops share TakeSelected and InsertRows, and ListSelectItem keeps the
// buttons in step with the selection.
THistoryListWidget::THistoryListWidget(TFormHistoryMenu& Form) : QTreeWidget(&Form), form_(Form) {
  setObjectName("List");
  setRootIsDecorated(false);
  setHeaderHidden(true);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setDragEnabled(true);
  setAcceptDrops(true);
  setDragDropMode(QAbstractItemView::DragDrop);
}

void THistoryListWidget::dragEnterEvent(QDragEnterEvent* Event) {
  if (Event->source() == this)
    Event->acceptProposedAction();
  else
    Event->ignore();
}

void THistoryListWidget::dragMoveEvent(QDragMoveEvent* Event) {
  if (Event->source() == this)
    Event->acceptProposedAction();
  else
    Event->ignore();
}

void THistoryListWidget::dropEvent(QDropEvent* Event) {
  // Only drags from this same list are taken, because DropRowsAt moves the list's own selected
  // rows and reads nothing from the dropped data.
  if (Event->source() != this) return Event->ignore();
  QTreeWidgetItem* under = itemAt(Event->position().toPoint());
  form_.DropRowsAt(under ? indexOfTopLevelItem(under) : -1);
  Event->setDropAction(Qt::IgnoreAction);  // the rows are moved already: the view must not remove them again
  Event->accept();
}

void THistoryListWidget::keyPressEvent(QKeyEvent* Event) {
  if (Event->key() == Qt::Key_Delete) {
    form_.BtnRemoveClick();
    Event->accept();
    return;
  }
  QTreeWidget::keyPressEvent(Event);
}

TFormHistoryMenu::TFormHistoryMenu(QWidget* Parent) : QDialog(Parent) {
  setObjectName("FormHistoryMenu");
  setSizeGripEnabled(true);
  List = new THistoryListWidget(*this);
  auto button = [this](const char* name, const QString& text) { return MakeDialogButton(this, name, text); };
  BtnOpen = button("BtnOpen", tr("&Open"));
  BtnRemove = button("BtnRemove", tr("&Remove"));
  BtnUp = button("BtnUp", tr("Move &up"));
  BtnDown = button("BtnDown", tr("Move &down"));
  BtnOk = button("BtnOk", tr("OK"));
  BtnCancel = button("BtnCancel", tr("Cancel"));
  BtnOk->setDefault(true);
  auto* side = new QVBoxLayout;
  for (QPushButton* b : {BtnOpen, BtnRemove, BtnUp, BtnDown}) side->addWidget(b);
  side->addStretch();
  side->addWidget(BtnOk);
  side->addWidget(BtnCancel);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(List, 1);
  layout->addLayout(side);
  resize(520, 360);

  connect(List, &QTreeWidget::itemSelectionChanged, this, [this] { ListSelectItem(); });
  // Double-click goes through the button, so it obeys the conditions ListSelectItem set for
  // opening.
  connect(List, &QTreeWidget::itemDoubleClicked, this, [this] {
    if (BtnOpen->isEnabled()) BtnOpen->click();
  });
  connect(BtnOpen, &QPushButton::clicked, this, [this] { BtnOpenClick(); });
  connect(BtnRemove, &QPushButton::clicked, this, [this] { BtnRemoveClick(); });
  // Ctrl is read at the moment of the click and turns a one-step move into a move to the edge.
  connect(BtnUp, &QPushButton::clicked, this,
          [this] { MoveUp(QGuiApplication::keyboardModifiers() & Qt::ControlModifier); });
  connect(BtnDown, &QPushButton::clicked, this,
          [this] { MoveDown(QGuiApplication::keyboardModifiers() & Qt::ControlModifier); });
  connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  ListSelectItem();
}

TFormHistoryMenu::~TFormHistoryMenu() { ClearRows(); }

// Rows and data_ are emptied together: a leftover key could match a later row allocated at the
// same address.
void TFormHistoryMenu::ClearRows() {
  List->clear();  // deletes the rows
  data_.clear();
}

QTreeWidgetItem* TFormHistoryMenu::MakeRow(int Index, const std::u16string& Caption, int Image,
                                           std::unique_ptr<THistoryObject> Data) {
  auto* row = new QTreeWidgetItem;
  row->setText(0, QString::fromStdU16String(Caption));
  row->setData(0, Qt::UserRole, Image);
  if (Menu && Menu->Images && Image >= 0 && Image < static_cast<int>(Menu->Images->size()))
    row->setIcon(0, (*Menu->Images)[Image]);
  QStringList sub;
  // FillSubItems must see the object before it is moved into data_ below. Its texts start at
  // column 1, since column 0 holds the caption.
  FillSubItems(Index, Data.get(), sub);
  for (int c = 0; c < sub.size(); ++c) row->setText(c + 1, sub[c]);
  data_[row] = std::move(Data);
  return row;
}

void TFormHistoryMenu::FillSubItems(int, const THistoryObject*, QStringList& SubItems) { SubItems.clear(); }

void TFormHistoryMenu::Load(TCustomHistoryMenu& M) {
  // Menu is set before the rows are built because MakeRow takes the icons from it.
  Menu = &M;
  ClearRows();
  for (int i = 0; i < M.Count(); ++i) {
    std::unique_ptr<THistoryObject> copy;
    // Rows work on copies of the entry objects; without a clone handler they carry null.
    if (M.OnMaintainCloneObject) copy = M.OnMaintainCloneObject(M, M.GetObject(i));
    int image = M.OnGetImageIndex ? M.OnGetImageIndex(M, i) : -1;
    List->addTopLevelItem(MakeRow(i, M.GetItem(i), image, std::move(copy)));
  }
  List->setColumnCount(std::max(1, List->columnCount()));
  ListSelectItem();
}

void TFormHistoryMenu::Commit() {
  if (!Menu) return;
  Menu->Clear();
  // Rows are added from the bottom up, so the topmost row is added last. Each object's ownership
  // passes to the menu.
  for (int i = RowCount() - 1; i >= 0; --i) {
    QTreeWidgetItem* row = List->topLevelItem(i);
    Menu->AddObject(row->text(0).toStdU16String(), std::move(data_[row]));
  }
  ClearRows();
}

int TFormHistoryMenu::Execute(TCustomHistoryMenu& M) {
  Load(M);
  int result = exec();
  if (result == QDialog::Accepted)
    Commit();
  else
    ClearRows();
  return result;
}

QString TFormHistoryMenu::RowCaption(int Row) const { return List->topLevelItem(Row)->text(0); }

const THistoryObject* TFormHistoryMenu::RowData(int Row) const {
  auto it = data_.find(List->topLevelItem(Row));
  return it == data_.end() ? nullptr : it->second.get();
}

void TFormHistoryMenu::ListSelectItem() {
  int selected = static_cast<int>(List->selectedItems().size());
  // Opening needs a handler, and several rows at once also need MultiOpen.
  BtnOpen->setEnabled(selected > 0 && Menu && Menu->OnMaintainOpen && (selected == 1 || MultiOpen));
  BtnRemove->setEnabled(selected > 0);
  BtnUp->setEnabled(selected > 0);
  BtnDown->setEnabled(selected > 0);
}

void TFormHistoryMenu::BtnOpenClick() {
  if (!Menu || !Menu->OnMaintainOpen) return;
  TCustomHistoryMenu::TItemsToOpen items;
  std::vector<QTreeWidgetItem*> rows;
  for (int i = 0; i < RowCount(); ++i) {
    QTreeWidgetItem* row = List->topLevelItem(i);
    if (!row->isSelected()) continue;
    rows.push_back(row);
    // The handler gets borrowed pointers; data_ keeps ownership, so rows and objects are deleted
    // only after the call.
    items.emplace_back(row->text(0).toStdU16String(), data_[row].get());
  }
  Menu->OnMaintainOpen(*Menu, items);
  if (Menu->DeleteAfterOpen)
    for (QTreeWidgetItem* row : rows) {
      data_.erase(row);
      delete row;
    }
  raise();
  activateWindow();
  ListSelectItem();
}

void TFormHistoryMenu::BtnRemoveClick() {
  // Going backwards, a deletion does not shift the rows still to be visited.
  for (int i = RowCount() - 1; i >= 0; --i) {
    QTreeWidgetItem* row = List->topLevelItem(i);
    if (!row->isSelected()) continue;
    data_.erase(row);
    delete row;
  }
  ListSelectItem();
}

// Detaches the selected rows and returns them in display order; their objects stay in data_, and
// the caller must put the rows back. Target, if given, drops by one for each row taken from above
// it: with rows 1 and 3 selected, Target 4 becomes 2, which still lies just before the old row 4.
std::vector<QTreeWidgetItem*> TFormHistoryMenu::TakeSelected(int* Target) {
  std::vector<QTreeWidgetItem*> rows;
  for (int i = RowCount() - 1; i >= 0; --i)
    if (List->topLevelItem(i)->isSelected()) {
      if (Target && i < *Target) --*Target;
      rows.push_back(List->takeTopLevelItem(i));
    }
  std::reverse(rows.begin(), rows.end());
  return rows;
}

void TFormHistoryMenu::InsertRows(int At, const std::vector<QTreeWidgetItem*>& Rows) {
  At = std::clamp(At, 0, RowCount());
  List->clearSelection();
  for (size_t k = 0; k < Rows.size(); ++k) List->insertTopLevelItem(At + static_cast<int>(k), Rows[k]);
  // All rows are in place before this loop, so FillSubItems gets their final indexes. Selecting
  // them again lets the next move act on the same block.
  for (QTreeWidgetItem* row : Rows) {
    row->setSelected(true);
    QStringList sub;
    FillSubItems(List->indexOfTopLevelItem(row), data_[row].get(), sub);
    for (int c = 0; c < sub.size(); ++c) row->setText(c + 1, sub[c]);
  }
  // NoUpdate moves the current row without disturbing the selection just made.
  if (!Rows.empty()) List->setCurrentItem(Rows.front(), 0, QItemSelectionModel::NoUpdate);
  ListSelectItem();
}

void TFormHistoryMenu::MoveUp(bool ToEdge) {
  int top = -1;
  for (int i = 0; i < RowCount() && top < 0; ++i)
    if (List->topLevelItem(i)->isSelected()) top = i;
  if (top < 0) return;
  std::vector<QTreeWidgetItem*> rows = TakeSelected(nullptr);
  // No selected row lies above top, so taking them out leaves this position valid. Scattered rows
  // close up: rows 2 and 4 land at 1 and 2.
  InsertRows(ToEdge ? 0 : std::max(top - 1, 0), rows);
}

void TFormHistoryMenu::MoveDown(bool ToEdge) {
  int last = -1;
  for (int i = 0; i < RowCount(); ++i)
    if (List->topLevelItem(i)->isSelected()) last = i;
  if (last < 0) return;
  // The row after the last selected one is itself unselected, so it survives TakeSelected and
  // marks the place. With rows 1 and 2 of five selected, row 3 slides to index 1 and the block
  // goes in at 2.
  QTreeWidgetItem* follower = last + 1 < RowCount() ? List->topLevelItem(last + 1) : nullptr;
  std::vector<QTreeWidgetItem*> rows = TakeSelected(nullptr);
  int at = (ToEdge || !follower) ? RowCount() : List->indexOfTopLevelItem(follower) + 1;
  InsertRows(at, rows);
}

void TFormHistoryMenu::DropRowsAt(int Target) {
  // A drop below the last row arrives as -1 and means the end of the list.
  if (Target < 0 || Target > RowCount()) Target = RowCount();
  std::vector<QTreeWidgetItem*> rows = TakeSelected(&Target);
  if (!rows.empty()) InsertRows(Target, rows);
}

}  // namespace edsvc
