// The dialogs that organise a favourites tree: TFormFavorites (folders, removal, dragging within the tree, import
// and export), TFormFavoriteFiles (adds files, and whole folder trees dropped from a file manager) and
// TFormFavoritesSearch (also renames stored searches).
//
// The dialog edits a copy of the tree (WorkRoot); OK makes the copy the tree, Cancel drops it. The questions the
// dialog asks (a name, files to open or save, a message) go through replaceable functions, so that tests can
// answer them; by default they are the usual Qt dialogs.
#pragma once

#include <QDialog>
#include <QStringList>
#include <QTreeWidget>
#include <functional>
#include <memory>

#include "editorservices/Favorites.h"

class QPushButton;
class QVBoxLayout;

namespace edsvc {

class TFormFavorites;

// The tree: multiple selection; drags from itself and files dropped from outside go to the dialog.
class TFavoritesTreeWidget : public QTreeWidget {
 public:
  explicit TFavoritesTreeWidget(TFormFavorites& Form);

 protected:
  void dragEnterEvent(QDragEnterEvent* Event) override;
  void dragMoveEvent(QDragMoveEvent* Event) override;
  void dropEvent(QDropEvent* Event) override;

 private:
  TFormFavorites& form_;
};

// Most files and folders one dropped folder tree adds.
inline constexpr int kMaxFolderTreeNodes = 100000;

class TFormFavorites : public QDialog {
 public:
  TFavoritesTreeWidget* Tree;
  QPushButton *BtnOpen, *BtnRemove, *BtnOk, *BtnCancel, *BtnNewFolder, *BtnRenameFolder, *BtnImport, *BtnExport;
  TCustomFavorites* Favorites = nullptr;
  std::unique_ptr<TFavoritesFolder> WorkRoot;
  bool MultiOpen = false;
  std::function<void(TFormFavorites& Sender, const TFavoritesEntry& Entry)> OnOpen;

  // The dialog's questions. AskText: Ok false when cancelled. ChooseFiles: empty when cancelled.
  std::function<QString(const QString& Title, const QString& Prompt, const QString& Text, bool& Ok)> AskText;
  std::function<QStringList(const QString& Title, bool Save)> ChooseFiles;
  std::function<void(const QString& Text)> ShowMessage;
  QString MsgNewFolder, MsgRenameFolder, MsgDragDrop;

  explicit TFormFavorites(QWidget* Parent = nullptr);
  ~TFormFavorites() override;

  int Execute(TCustomFavorites& Favorites);
  void Load(TCustomFavorites& Favorites);
  void Commit();
  void Discard();

  // The node's favourites object, and the tree node showing an object (nullptr when none).
  static TFavoritesData* NodeData(const QTreeWidgetItem* Node);
  QTreeWidgetItem* FindNode(const TFavoritesData* Data) const;
  // Rebuilds the tree from WorkRoot, fully expanded, with Select current (or the first node).
  void Refill(const TFavoritesData* Select = nullptr);
  // The folder commands act on: the selected folder, an entry's folder, or WorkRoot.
  TFavoritesFolder& TargetFolder() const;
  TFavoritesFolder& FolderAt(const QTreeWidgetItem* Node) const;

  void BtnOpenClick();
  void BtnNewFolderClick();
  virtual void BtnRenameFolderClick();
  void BtnRemoveClick();
  // Moves the selected siblings of the current node into the folder of Under (nullptr: the top).
  void TreeDragDrop(QTreeWidgetItem* Under);
  void BtnImportClick();
  void BtnExportClick();
  // Files dropped from outside the dialog (local file names) onto Under; the base ignores them.
  virtual bool AcceptsFileDrops() const { return false; }
  virtual void DropFiles(const QStringList& Names, QTreeWidgetItem* Under);

 protected:
  void AddButtonBefore(QPushButton* Button, QPushButton* Before);
  QList<QTreeWidgetItem*> SelectedSiblings() const;

 private:
  void FillNodes(QTreeWidgetItem* Parent, const TFavoritesFolder& Folder);
  QVBoxLayout* side_ = nullptr;
};

class TFormFavoriteFiles : public TFormFavorites {
 public:
  QPushButton* BtnAddFiles;

  explicit TFormFavoriteFiles(QWidget* Parent = nullptr);
  virtual std::unique_ptr<TFavoritesEntry> CreateFileEntry(const std::u16string& FileName);
  void BtnAddFilesClick();
  bool AcceptsFileDrops() const override { return true; }
  void DropFiles(const QStringList& Names, QTreeWidgetItem* Under) override;
  // Adds the folder Path (its files, and its sub-folders whose names do not start with ".") under Parent; links
  // to folders are not followed. Returns the folder.
  TFavoritesFolder* AddFolderTree(const std::u16string& Path, TFavoritesFolder& Parent);
};

class TFormFavoritesSearch : public TFormFavorites {
 public:
  using TFormFavorites::TFormFavorites;
  void BtnRenameFolderClick() override;
};

}  // namespace edsvc
