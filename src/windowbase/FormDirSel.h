// The folder selection dialog: a path box over a tree of folders (folders only, no files). The two follow each
// other: typing selects the nearest existing folder at or above the typed path without touching the text, and a
// click in the tree puts the clicked folder's path into the box. The dialog is made on first use and kept for
// the rest of the program's life, so the tree keeps what it has listed.
#pragma once

#include <QDialog>
#include <string>

class QFileSystemModel;
class QLineEdit;
class QPushButton;
class QTreeView;

class TFormDirSel : public QDialog {
 public:
  explicit TFormDirSel(QWidget* Parent = nullptr);

  QLineEdit* Edit;
  QTreeView* ShellTree;
  QPushButton *BtnOK, *BtnCancel;

  // Typing in the path box: selects the nearest existing folder upwards (the text stays as typed).
  void EditChange();
  // A click in the tree: the clicked folder's path replaces the text of the path box.
  void ShellTreeClick();
  // The folder the tree has selected, empty when none.
  QString TreePath() const;

 private:
  QFileSystemModel* model_;
  bool updating_ = false;
};

// The nearest existing folder at or above Path (trailing delimiters dropped, "/" kept); empty when none.
std::u16string NearestExistingFolder(std::u16string_view Path);

// Shows the dialog with StartPath in the path box; the box's text on OK, else StartPath unchanged.
std::u16string SelectFolder(const std::u16string& StartPath);
// The one dialog (made on first use); tests drive it.
TFormDirSel& DirSelForm();
