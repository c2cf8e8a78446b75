// The favourites dialogs (see FavoritesForm.h).
#include "editorservices/FavoritesForm.h"

#include <QDragEnterEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QIcon>
#include <QInputDialog>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <utility>

#include "editorservices/ServiceHelpers.h"
#include "platform/dirlist.h"
#include "platform/storage.h"
#include "text/VQCollate.h"

namespace edsvc {

namespace {

// Looks only at the direct subfolders of Folder. TreeDragDrop asks this before it takes a folder
// out of its old place.
bool HasFolderLike(const TFavoritesFolder& Folder, const std::u16string& Name) {
  for (int i = 0; i < Folder.FolderCount(); ++i)
    if (LocaleCompareText(Folder.Folder(i).Name, Name, false) == 0) return true;
  return false;
}

}  // namespace

TFavoritesTreeWidget::TFavoritesTreeWidget(TFormFavorites& Form) : QTreeWidget(&Form), form_(Form) {
  setObjectName("Tree");
  setHeaderHidden(true);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setDragEnabled(true);
  setAcceptDrops(true);
  setDragDropMode(QAbstractItemView::DragDrop);
}

// Rows of this tree are moved; files from outside are linked (the file manager keeps them).
void TFavoritesTreeWidget::dragMoveEvent(QDragMoveEvent* Event) {
  bool files = form_.AcceptsFileDrops() && Event->mimeData()->hasUrls();
  // Both kinds of drag are judged here as in dropEvent, so the cursor never promises a drop that
  // would then be ignored.
  if (Event->source() == this || files) {
    if (Event->source() != this) Event->setDropAction(Qt::LinkAction);
    Event->accept();
  } else {
    Event->ignore();
  }
}

// Qt sends move events only to a widget that accepted the enter event, so the enter has to pass
// the same test.
void TFavoritesTreeWidget::dragEnterEvent(QDragEnterEvent* Event) { dragMoveEvent(Event); }

void TFavoritesTreeWidget::dropEvent(QDropEvent* Event) {
  // Null over the blank area below the rows, which FolderAt turns into WorkRoot. The pointer must
  // not be used after TreeDragDrop or DropFiles, because both may rebuild the tree and delete the
  // item.
  QTreeWidgetItem* under = itemAt(Event->position().toPoint());
  // The base class's dropEvent is not called: the form changes the favourites and rebuilds the
  // rows from them, so Qt must not move rows on its own.
  if (Event->source() == this) {
    form_.TreeDragDrop(under);
  } else if (form_.AcceptsFileDrops() && Event->mimeData()->hasUrls()) {
    QStringList names;
    for (const QUrl& url : Event->mimeData()->urls())
      if (url.isLocalFile()) names.append(url.toLocalFile());
    form_.DropFiles(names, under);
    Event->setDropAction(Qt::LinkAction);
  } else {
    return Event->ignore();
  }
  // A drag of this tree's own rows is reported as ignored, not as a move. After a completed move
  // the item view that started the drag removes its selected rows, and by now those are rows of
  // the rebuilt tree.
  Event->setDropAction(Event->source() == this ? Qt::IgnoreAction : Qt::LinkAction);
  Event->accept();
}

TFormFavorites::TFormFavorites(QWidget* Parent) : QDialog(Parent) {
  setObjectName("FormFavorites");
  setSizeGripEnabled(true);
  Tree = new TFavoritesTreeWidget(*this);
  auto button = [this](const char* name, const QString& text) { return MakeDialogButton(this, name, text); };
  BtnOpen = button("BtnOpen", tr("&Open"));
  BtnNewFolder = button("BtnNewFolder", tr("&New folder..."));
  BtnRenameFolder = button("BtnRenameFolder", tr("Re&name..."));
  BtnRemove = button("BtnRemove", tr("&Remove"));
  BtnImport = button("BtnImport", tr("&Import..."));
  BtnExport = button("BtnExport", tr("&Export..."));
  BtnOk = button("BtnOk", tr("OK"));
  BtnCancel = button("BtnCancel", tr("Cancel"));
  BtnOk->setDefault(true);
  side_ = new QVBoxLayout;
  for (QPushButton* b : {BtnOpen, BtnNewFolder, BtnRenameFolder, BtnRemove, BtnImport, BtnExport}) side_->addWidget(b);
  side_->addStretch();
  side_->addWidget(BtnOk);
  side_->addWidget(BtnCancel);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(Tree, 1);
  layout->addLayout(side_);
  resize(560, 400);
  MsgNewFolder = tr("Name of the new folder:");
  MsgRenameFolder = tr("New name:");
  MsgDragDrop = tr("Drop the selection onto another folder to move it there.");

  AskText = [this](const QString& title, const QString& prompt, const QString& text, bool& ok) {
    return QInputDialog::getText(this, title, prompt, QLineEdit::Normal, text, &ok);
  };
  ChooseFiles = [this](const QString& title, bool save) {
    if (save) {
      QString name = QFileDialog::getSaveFileName(this, title, {}, tr("Favourites (*.ini);;All files (*)"));
      // A cancelled save dialog gives an empty name. It becomes an empty list, not a list holding
      // one empty string, so that callers can test isEmpty() for both modes.
      return name.isEmpty() ? QStringList{} : QStringList{name};
    }
    return QFileDialog::getOpenFileNames(this, title, {}, tr("Favourites (*.ini);;All files (*)"));
  };
  ShowMessage = [this](const QString& text) { QMessageBox::information(this, windowTitle(), text); };

  connect(BtnOpen, &QPushButton::clicked, this, [this] { BtnOpenClick(); });
  connect(BtnNewFolder, &QPushButton::clicked, this, [this] { BtnNewFolderClick(); });
  // The lambda calls the virtual method at the time of the click, so the override in
  // TFormFavoritesSearch runs although the connection is made in the base constructor.
  connect(BtnRenameFolder, &QPushButton::clicked, this, [this] { BtnRenameFolderClick(); });
  connect(BtnRemove, &QPushButton::clicked, this, [this] { BtnRemoveClick(); });
  connect(BtnImport, &QPushButton::clicked, this, [this] { BtnImportClick(); });
  connect(BtnExport, &QPushButton::clicked, this, [this] { BtnExportClick(); });
  connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(Tree, &QTreeWidget::itemDoubleClicked, this, [this] { BtnOpenClick(); });
}

// The rows hold raw pointers into WorkRoot. WorkRoot is destroyed with the members, before QWidget
// deletes its child Tree, so the rows are dropped first.
TFormFavorites::~TFormFavorites() { Tree->clear(); }

void TFormFavorites::AddButtonBefore(QPushButton* Button, QPushButton* Before) {
  side_->insertWidget(side_->indexOf(Before), Button);
}

// Reads back the address that FillNodes stored in the row. It stays valid only while the object
// lives in WorkRoot, so code that removes objects must clear the tree or stop using its rows.
TFavoritesData* TFormFavorites::NodeData(const QTreeWidgetItem* Node) {
  return Node ? reinterpret_cast<TFavoritesData*>(Node->data(0, Qt::UserRole).value<quintptr>()) : nullptr;
}

QTreeWidgetItem* TFormFavorites::FindNode(const TFavoritesData* Data) const {
  if (!Data) return nullptr;
  for (QTreeWidgetItemIterator it(Tree); *it; ++it)
    if (NodeData(*it) == Data) return *it;
  return nullptr;
}

// Adds rows for the contents of Folder, not for Folder itself; a null Parent makes them top-level
// rows. In each folder the subfolders come before the entries.
void TFormFavorites::FillNodes(QTreeWidgetItem* Parent, const TFavoritesFolder& Folder) {
  // An explicit stack: the tree's depth is capped, but the fill does not rely on that.
  std::vector<std::pair<QTreeWidgetItem*, const TFavoritesFolder*>> stack{{Parent, &Folder}};
  while (!stack.empty()) {
    // Plain variables, not a structured binding: the lambda below captures them.
    QTreeWidgetItem* parent = stack.back().first;
    const TFavoritesFolder* folder = stack.back().second;
    stack.pop_back();
    auto add = [&](const TFavoritesData& node) {
      auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(Tree);
      item->setText(0, ToQ(node.GetCaption()));
      // The address is taken from a reference to the base type TFavoritesData, because NodeData
      // casts it back to exactly that type. Storing a derived pointer here could give a wrong
      // address under reinterpret_cast.
      item->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(&node)));
      int image = node.GetImageIndex();
      // An index outside the image list leaves the row without an icon.
      if (Favorites && Favorites->Images && image >= 0 && image < static_cast<int>(Favorites->Images->size()))
        item->setIcon(0, (*Favorites->Images)[image]);
      return item;
    };
    std::vector<std::pair<QTreeWidgetItem*, const TFavoritesFolder*>> children;
    for (int i = 0; i < folder->FolderCount(); ++i) children.emplace_back(add(folder->Folder(i)), &folder->Folder(i));
    for (int i = 0; i < folder->ItemCount(); ++i) add(folder->Item(i));
    // Pushed in reverse so that the first subfolder is popped first: for A and B the stack ends B,
    // A, and A is filled next. The rows themselves already stand in order, since add() created
    // them above.
    stack.insert(stack.end(), children.rbegin(), children.rend());
  }
}

void TFormFavorites::Refill(const TFavoritesData* Select) {
  Tree->setUpdatesEnabled(false);
  Tree->clear();
  if (WorkRoot) FillNodes(nullptr, *WorkRoot);
  Tree->expandAll();
  // The match is by address, so an object that was renamed or re-sorted is still found. WorkRoot
  // has no row of its own; commands that pass it as Select end on the first row.
  QTreeWidgetItem* current = FindNode(Select);
  if (!current) current = Tree->topLevelItem(0);
  if (current) Tree->setCurrentItem(current);
  Tree->setUpdatesEnabled(true);
}

void TFormFavorites::Load(TCustomFavorites& F) {
  Favorites = &F;
  // From here to Commit or Discard all edits go to this copy; FolderAt relies on it being there.
  WorkRoot = F.CopyRoot();
  Refill();
  bool files = !F.FileSection.empty();
  BtnImport->setVisible(files);
  BtnExport->setVisible(files);
}

void TFormFavorites::Commit() {
  // The rows go first, because ReplaceRoot takes the tree they point into.
  Tree->clear();
  if (Favorites && WorkRoot) Favorites->ReplaceRoot(std::move(WorkRoot));
  WorkRoot.reset();
}

void TFormFavorites::Discard() {
  Tree->clear();
  WorkRoot.reset();
}

int TFormFavorites::Execute(TCustomFavorites& F) {
  Load(F);
  int result = exec();
  // Anything but Accepted, including closing the window, drops the edits. BtnOpenClick also
  // accepts when MultiOpen is off, so opening an entry keeps the changes made before it.
  if (result == QDialog::Accepted)
    Commit();
  else
    Discard();
  return result;
}

// Resolves a row to a folder: a folder row gives itself, an entry row its parent, and a null row
// WorkRoot. WorkRoot must be set, so this may be called only between Load and Commit or Discard.
TFavoritesFolder& TFormFavorites::FolderAt(const QTreeWidgetItem* Node) const {
  TFavoritesData* data = NodeData(Node);
  if (auto* folder = dynamic_cast<TFavoritesFolder*>(data)) return *folder;
  if (data && data->Parent()) return *data->Parent();
  return *WorkRoot;
}

TFavoritesFolder& TFormFavorites::TargetFolder() const {
  QList<QTreeWidgetItem*> selected = Tree->selectedItems();
  QTreeWidgetItem* node = Tree->currentItem();
  // The current row can be unselected, for example after a Ctrl+click on it. The first selected
  // row then counts, and with no selection the command acts on WorkRoot.
  if (node && !node->isSelected()) node = selected.isEmpty() ? nullptr : selected.front();
  return FolderAt(node);
}

// Narrows the selection to rows with the same parent as the reference row. Callers rely on this
// twice: they look up one source folder for the whole list, and no returned node lies inside
// another, so removing one cannot destroy the next. With folder A and its child A1 selected and A
// current, only A is returned.
QList<QTreeWidgetItem*> TFormFavorites::SelectedSiblings() const {
  QTreeWidgetItem* current = Tree->currentItem();
  QList<QTreeWidgetItem*> selected = Tree->selectedItems();
  if (!current || !current->isSelected()) current = selected.isEmpty() ? nullptr : selected.front();
  QList<QTreeWidgetItem*> out;
  if (!current) return out;
  for (QTreeWidgetItem* item : selected)
    if (item->parent() == current->parent()) out.append(item);
  return out;
}

void TFormFavorites::BtnOpenClick() {
  if (!OnOpen) return;
  if (MultiOpen) {
    // The entries are gathered before the first OnOpen call, so a handler that changes the
    // selection does not disturb the walk.
    std::vector<const TFavoritesEntry*> entries;
    for (QTreeWidgetItemIterator it(Tree); *it; ++it)  // depth first: a node, its children, its next sibling
      if ((*it)->isSelected())
        if (auto* entry = dynamic_cast<const TFavoritesEntry*>(NodeData(*it))) entries.push_back(entry);
    for (const TFavoritesEntry* entry : entries) OnOpen(*this, *entry);
    raise();
    activateWindow();
    return;
  }
  // A folder or a missing current row gives null here, so double-clicking a folder opens nothing
  // and leaves the dialog open.
  if (auto* entry = dynamic_cast<const TFavoritesEntry*>(NodeData(Tree->currentItem()))) {
    // Called before accept(), while the entry still belongs to WorkRoot.
    OnOpen(*this, *entry);
    accept();
  }
}

void TFormFavorites::BtnNewFolderClick() {
  TFavoritesFolder& target = TargetFolder();
  bool ok = false;
  QString name = AskText(windowTitle(), MsgNewFolder, {}, ok).trimmed();
  if (!ok || name.isEmpty()) return;
  // A folder whose level already equals kMaxFavoritesDepth takes no subfolder.
  if (target.Level() + 1 > kMaxFavoritesDepth) return;
  auto folder = std::make_unique<TFavoritesFolder>(name.toStdU16String());
  // The icon callback is copied by hand from the target folder, as for every folder or file entry
  // this dialog creates.
  folder->OnGetImageIndex = target.OnGetImageIndex;
  TFavoritesFolder* added = target.AddFolder(std::move(folder));
  // When AddFolder returns null, nothing was added and the target folder becomes current instead.
  Refill(added ? static_cast<TFavoritesData*>(added) : &target);
}

void TFormFavorites::BtnRenameFolderClick() {
  auto* folder = dynamic_cast<TFavoritesFolder*>(NodeData(Tree->currentItem()));
  // The root has no parent and so no siblings to compare or sort among.
  if (!folder || !folder->Parent()) return;
  bool ok = false;
  QString name = AskText(windowTitle(), MsgRenameFolder, ToQ(folder->Name), ok).trimmed();
  if (!ok || name.isEmpty()) return;
  std::u16string newName = name.toStdU16String();
  // Names stay unique among siblings: a name another sibling has already is refused.
  for (int i = 0; i < folder->Parent()->FolderCount(); ++i) {
    const TFavoritesFolder& other = folder->Parent()->Folder(i);
    // The folder itself is left out of the comparison, so changing only the letter case of its own
    // name, such as music to Music, is allowed.
    if (&other != folder && LocaleCompareText(other.Name, newName, false) == 0) return;
  }
  folder->Name = newName;
  folder->Parent()->Resort(folder);
  Refill(folder);
}

void TFormFavorites::BtnRemoveClick() {
  QList<QTreeWidgetItem*> siblings = SelectedSiblings();
  if (siblings.isEmpty()) return;
  // The parent and the data pointers are fetched while the rows still exist; Tree->clear() deletes
  // the items they are read from.
  TFavoritesFolder& parent = FolderAt(siblings.front()->parent());
  std::vector<TFavoritesData*> nodes;
  for (QTreeWidgetItem* item : siblings) nodes.push_back(NodeData(item));
  Tree->clear();  // the nodes go before their data
  for (TFavoritesData* node : nodes) parent.Remove(node);
  Refill(&parent);
}

void TFormFavorites::TreeDragDrop(QTreeWidgetItem* Under) {
  TFavoritesFolder& target = FolderAt(Under);
  QList<QTreeWidgetItem*> siblings = SelectedSiblings();
  if (siblings.isEmpty()) return;
  TFavoritesFolder& source = FolderAt(siblings.front()->parent());
  // This also catches a drop onto an entry of the same folder, because FolderAt resolves an entry
  // to its parent.
  if (&source == &target) {
    ShowMessage(MsgDragDrop);
    return;
  }
  std::vector<TFavoritesData*> nodes;
  for (QTreeWidgetItem* item : siblings) nodes.push_back(NodeData(item));
  // Source, target and nodes are all resolved by now and refer to the favourites, not to rows, so
  // the tree can be emptied before the objects move.
  Tree->clear();
  for (TFavoritesData* node : nodes) {
    if (auto* folder = dynamic_cast<TFavoritesFolder*>(node)) {
      // A folder never moves into itself or below itself, never beside a folder of its name (it would be lost),
      // and never deeper than the nesting limit: it then stays where it is.
      if (folder == &target || folder->Contains(&target) || HasFolderLike(target, folder->Name)) continue;
      // The deepest level the moved branch would reach. With the target at level 3 and a Depth of
      // 2 the sum is 6, so the move needs a limit of at least 6.
      if (target.Level() + 1 + folder->Depth() > kMaxFavoritesDepth) continue;
      std::unique_ptr<TFavoritesData> taken = source.Take(folder);
      // Take returns a base pointer, so ownership passes through release() and a cast; the
      // dynamic_cast above has already proved the type.
      target.AddFolder(std::unique_ptr<TFavoritesFolder>(static_cast<TFavoritesFolder*>(taken.release())));
    } else if (auto* entry = dynamic_cast<TFavoritesEntry*>(node)) {
      // An entry moves as a copy, so its address changes; the old object must not be used after
      // Remove.
      target.AddItem(entry->CloneEntry());
      source.Remove(entry);
    }
  }
  Refill(&target);
}

void TFormFavorites::BtnImportClick() {
  if (!Favorites) return;
  QStringList files = ChooseFiles(tr("Import favourites"), false);
  if (files.isEmpty()) return;
  TFavoritesFolder& target = TargetFolder();
  QString error;
  try {
    // Runs from the last file to the first and stops at the first exception. If the second of
    // three files fails, the third has been imported and the first has not.
    for (qsizetype i = files.size() - 1; i >= 0; --i) Favorites->ImportFromFile(files[i].toStdU16String(), target);
  } catch (const Exception& e) {
    error = ToQ(e.Message());
  }
  // Refilled even after an error, because files imported before the failure have already changed
  // the target. The message waits until the tree shows them.
  Refill(&target);
  if (!error.isEmpty()) ShowMessage(error);
}

void TFormFavorites::BtnExportClick() {
  if (!Favorites || !WorkRoot) return;
  QStringList files = ChooseFiles(tr("Export favourites"), true);
  if (files.isEmpty()) return;
  try {
    // Exports the working copy, so edits not yet confirmed with OK are included.
    Favorites->ExportToFile(files.front().toStdU16String(), *WorkRoot);
  } catch (const Exception& e) {
    ShowMessage(ToQ(e.Message()));
  }
}

// The tree calls this only when AcceptsFileDrops() returns true, so a subclass that takes files
// has to override both.
void TFormFavorites::DropFiles(const QStringList&, QTreeWidgetItem*) {}

TFormFavoriteFiles::TFormFavoriteFiles(QWidget* Parent) : TFormFavorites(Parent) {
  setObjectName("FormFavoriteFiles");
  BtnAddFiles = MakeDialogButton(this, "BtnAddFiles", tr("&Add files..."));
  AddButtonBefore(BtnAddFiles, BtnNewFolder);
  connect(BtnAddFiles, &QPushButton::clicked, this, [this] { BtnAddFilesClick(); });
}

// Files from the button, from a drop and from a folder tree are all created here, so an override
// changes the entry type for all three.
std::unique_ptr<TFavoritesEntry> TFormFavoriteFiles::CreateFileEntry(const std::u16string& FileName) {
  return std::make_unique<TFavoritesFile>(FileName);
}

void TFormFavoriteFiles::BtnAddFilesClick() {
  QStringList files = ChooseFiles(tr("Add files"), false);
  if (files.isEmpty()) return;
  TFavoritesFolder& target = TargetFolder();
  for (qsizetype i = files.size() - 1; i >= 0; --i) {
    std::unique_ptr<TFavoritesEntry> entry = CreateFileEntry(files[i].toStdU16String());
    entry->OnGetImageIndex = target.OnGetImageIndex;
    target.AddItem(std::move(entry));
  }
  Refill(&target);
}

void TFormFavoriteFiles::DropFiles(const QStringList& Names, QTreeWidgetItem* Under) {
  TFavoritesFolder& target = FolderAt(Under);
  for (qsizetype i = Names.size() - 1; i >= 0; --i) {
    std::u16string name = Names[i].toStdU16String();
    if (plat::FolderExists(name)) {
      AddFolderTree(name, target);
    } else if (!target.FindFile(name)) {
      // Reached only when the target does not list this file yet; a repeated drop adds nothing.
      std::unique_ptr<TFavoritesEntry> entry = CreateFileEntry(name);
      entry->OnGetImageIndex = target.OnGetImageIndex;
      target.AddItem(std::move(entry));
    }
  }
  Refill(&target);
}

// Walks the disk with an explicit stack and merges into folders that already exist, so dropping
// the same folder again only adds what is new. Returns null when the top folder itself could not
// be placed, because of the depth limit or a clash of names.
TFavoritesFolder* TFormFavoriteFiles::AddFolderTree(const std::u16string& Path, TFavoritesFolder& Parent) {
  struct TPending {
    std::u16string Path;
    TFavoritesFolder* Parent;
  };
  // Trailing slashes would leave an empty last part: "/home/a/" becomes "/home/a". A lone "/" is
  // kept.
  auto trimmed = [](std::u16string p) {
    while (p.size() > 1 && p.back() == u'/') p.pop_back();
    return p;
  };
  TFavoritesFolder* top = nullptr;
  // Shared by the whole walk: each folder visited and each file added costs one. At zero the walk
  // ends and what was added so far stays.
  int budget = kMaxFolderTreeNodes;
  std::vector<TPending> stack{{trimmed(Path), &Parent}};
  while (!stack.empty() && budget > 0) {
    TPending next = std::move(stack.back());
    stack.pop_back();
    if (next.Parent->Level() + 1 > kMaxFavoritesDepth) continue;
    // For "/home/a" this gives "a". Without a slash rfind returns npos, and npos + 1 wraps to 0,
    // so the whole path is taken.
    std::u16string name = next.Path.substr(next.Path.rfind(u'/') + 1);
    // Only the root "/" or an empty path leaves no name; the path then serves as the name.
    if (name.empty()) name = next.Path;
    TFavoritesFolder* folder = next.Parent->FindFolder(name);
    if (!folder) {
      auto made = std::make_unique<TFavoritesFolder>(name);
      made->OnGetImageIndex = next.Parent->OnGetImageIndex;
      folder = next.Parent->AddFolder(std::move(made));
      if (!folder) continue;  // a folder of this name in another letter case is there
    }
    // The dropped folder is the first one off the stack, so the first folder placed is the one to
    // return.
    if (!top) top = folder;
    --budget;
    std::vector<plat::TDirEntry> entries;
    std::u16string error;
    // A folder that cannot be listed stays in the tree without contents, and the walk goes on with
    // the others.
    if (!plat::ListFolder(next.Path, false, entries, error)) continue;
    std::vector<TPending> subFolders;
    // The root already ends in a slash; adding another would give "//name", which FindFile would
    // not match with "/name".
    std::u16string prefix = next.Path == u"/" ? next.Path : next.Path + u"/";
    for (const plat::TDirEntry& e : entries) {
      if (budget <= 0) break;
      if (e.Kind == plat::TDirEntryKind::File) {
        std::u16string file = prefix + e.Name;
        if (folder->FindFile(file)) continue;
        std::unique_ptr<TFavoritesEntry> entry = CreateFileEntry(file);
        entry->OnGetImageIndex = folder->OnGetImageIndex;
        folder->AddItem(std::move(entry));
        --budget;
      } else if (e.Kind == plat::TDirEntryKind::Folder && !e.Name.empty() && e.Name[0] != u'.') {
        subFolders.push_back({prefix + e.Name, folder});  // links to folders (FolderLink) are never followed
      }
    }
    // Reversed for the same reason as in FillNodes: the first subfolder listed is handled next,
    // which matters when the budget runs out midway.
    stack.insert(stack.end(), subFolders.rbegin(), subFolders.rend());
  }
  return top;
}

void TFormFavoritesSearch::BtnRenameFolderClick() {
  auto* entry = dynamic_cast<TFavoritesEntry*>(NodeData(Tree->currentItem()));
  // A folder, or no current row, is left to the base version with its check for sibling names.
  if (!entry) return TFormFavorites::BtnRenameFolderClick();
  if (!entry->CanRename() || !entry->Parent()) return;
  bool ok = false;
  QString text = AskText(windowTitle(), MsgRenameFolder, ToQ(entry->GetCaption()), ok).trimmed();
  if (!ok || text.isEmpty()) return;
  entry->Rename(text.toStdU16String());
  // The entry is sorted to its new place before the refill, which builds the rows in the order the
  // folder holds them.
  entry->Parent()->Resort(entry);
  Refill(entry);
}

}  // namespace edsvc
