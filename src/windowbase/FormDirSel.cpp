/*
 * Lets the user pick a folder by typing a path or clicking in a tree, and keeps the two views in
 * step. Typing runs EditChange, which climbs from the typed path to an existing folder and selects
 * it; a click runs ShellTreeClick, which writes the selected path into the box. Both share the
 * updating_ flag, so a change made by one handler does not start the other. SelectFolder drives
 * the one shared dialog and returns the text of the box.
 */
#include "windowbase/FormDirSel.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "editorservices/QtText.h"
#include "platform/storage.h"
#include "platform/strings.h"

namespace {

using edsvc::ToQ;
std::u16string FromQ(const QString& s) {
  return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), s.size());
}

}  // namespace

std::u16string NearestExistingFolder(std::u16string_view Path) {
  std::u16string p(Path);
  while (p.size() > 1 && p.back() == u'/') p.pop_back();
  // Each round tests one level and then cuts the last part: "/home/x/none/" is tried as
  // "/home/x/none", then "/home/x", then "/home", then "/".
  while (!p.empty()) {
    if (plat::FolderExists(p)) return p;
    const size_t cut = p.find_last_of(u'/');
    if (cut == std::u16string::npos) return {};  // a relative name without an existing folder
    // A cut at position 0 means the parent is the root, which must stay "/" because an empty
    // string would end the loop untested.
    std::u16string up = cut == 0 ? std::u16string(u"/") : p.substr(0, cut);
    while (up.size() > 1 && up.back() == u'/') up.pop_back();
    // The parent of "/" is "/" again, so without this test a root that is reported as missing
    // would loop forever.
    if (up == p) return {};  // going up changes nothing any more
    p = std::move(up);
  }
  return {};
}

TFormDirSel::TFormDirSel(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle(tr("Select Folder"));
  setSizeGripEnabled(true);  // resizable
  resize(420, 460);
  Edit = new QLineEdit(this);
  Edit->setObjectName("Edit");
  model_ = new QFileSystemModel(this);
  model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
  model_->setReadOnly(true);
  // The model starts reading and watching folders only once a root path is set.
  model_->setRootPath(QStringLiteral("/"));
  ShellTree = new QTreeView(this);
  ShellTree->setObjectName("ShellTree");
  ShellTree->setModel(model_);
  // Column 0 holds the name; size, type and date are of no use for choosing a folder.
  for (int c = 1; c < model_->columnCount(); ++c) ShellTree->hideColumn(c);
  ShellTree->header()->hide();
  ShellTree->setSortingEnabled(true);
  ShellTree->sortByColumn(0, Qt::AscendingOrder);
  // The parent of "/" is the model's invisible top, so "/" itself appears as a row that can be
  // selected.
  ShellTree->setRootIndex(model_->index(QStringLiteral("/")).parent());
  auto* buttons = new QDialogButtonBox(this);
  BtnOK = buttons->addButton(QDialogButtonBox::Ok);
  BtnCancel = buttons->addButton(QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Edit);
  layout->addWidget(ShellTree, 1);
  layout->addWidget(buttons);
  connect(Edit, &QLineEdit::textChanged, this, [this] { EditChange(); });
  connect(ShellTree, &QTreeView::clicked, this, [this] { ShellTreeClick(); });
  // Folders are read in the background: the selected one is brought into view again as its folders arrive.
  connect(model_, &QFileSystemModel::directoryLoaded, this, [this] {
    const QModelIndex current = ShellTree->currentIndex();
    if (current.isValid()) ShellTree->scrollTo(current);
  });
}

void TFormDirSel::EditChange() {
  if (updating_) return;
  const std::u16string folder = NearestExistingFolder(FromQ(Edit->text()));
  // With no existing folder above the text, the tree keeps its last selection.
  if (folder.empty()) return;
  const QModelIndex index = model_->index(ToQ(folder));
  if (!index.isValid()) return;  // a folder the tree cannot show is not selected
  updating_ = true;
  ShellTree->setCurrentIndex(index);
  ShellTree->scrollTo(index);
  updating_ = false;
}

void TFormDirSel::ShellTreeClick() {
  if (updating_) return;
  const QString path = TreePath();
  if (path.isEmpty()) return;
  // setText emits textChanged at once, which would run EditChange and select and scroll the tree
  // again while the click is being handled.
  updating_ = true;
  Edit->setText(path);
  updating_ = false;
}

QString TFormDirSel::TreePath() const {
  const QModelIndex index = ShellTree->currentIndex();
  return index.isValid() ? model_->filePath(index) : QString();
}

TFormDirSel& DirSelForm() {
  // Kept for the program's life; freed when the application object goes.
  static TFormDirSel* form = nullptr;
  if (!form) {
    form = new TFormDirSel;
    qAddPostRoutine([] {
      // Widgets must be gone before the application object is, so the form cannot wait for static
      // destruction. The null lets a later call make a new form.
      delete form;
      form = nullptr;
    });
  }
  return *form;
}

std::u16string SelectFolder(const std::u16string& StartPath) {
  TFormDirSel& form = DirSelForm();
  // Setting the text moves the tree through EditChange. When the box still holds the same text
  // from the last use, no signal comes and the tree keeps its selection.
  form.Edit->setText(ToQ(StartPath));
  form.Edit->selectAll();
  if (form.exec() != QDialog::Accepted) return StartPath;
  return FromQ(form.Edit->text());
}
