// The delete dialog and the deletion (see FormDeleteFiles.h).
#include "mainwindow/FormDeleteFiles.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "editorservices/QtText.h"
#include "mainwindow/FormCopyFiles.h"
#include "model/TarvexArchive.h"
#include "model/TarvexArchiveItems.h"
#include "model/TarvexDeleteControl.h"
#include "model/TarvexFSItems.h"

namespace {

using edsvc::ToQ;

// The archive an item lies in (an archive itself is not its own).
TFSArchive* OwningArchive(const TFSItem& Item) {
  // A folder inside an archive knows its archive directly. For anything else the parent decides,
  // so an archive lying in a plain disk folder gets null and is handled as a disk file.
  if (auto* Folder = dynamic_cast<const TFSArchiveFolder*>(&Item); Folder && !Folder->IsArchive())
    return Folder->Archive;
  return Item.Parent ? Item.Parent->ArchiveOfFolder() : nullptr;
}

// Holds the archive that consecutive items lie in, and writes it back once when the next item needs another.
class TArchiveHold {
 public:
  ~TArchiveHold() { Release(); }
  // The open archive at Path, or null (with Error) when it cannot be opened or updated.
  TListedArchive* Take(const std::u16string& Path, std::u16string& Error) {
    // For items in a.zip, a.zip and b.zip the second call returns here, and a.zip is written back
    // once, before b.zip is opened.
    if (archive_ && path_ == Path) return archive_;
    // Must come before path_ changes, since Release names the old archive in its error.
    Release();
    try {
      archive_ = ArchiveList.AcquireArchive(Path, false);
    } catch (const Exception& E) {
      Error = E.Message();
      return nullptr;
    }
    path_ = Path;
    if (!archive_) {
      Error = u"The archive does not exist.";
      return nullptr;
    }
    if (!archive_->Opened || archive_->OpenedReadOnly || archive_->ReadOnly) {
      Error = archive_->ErrorText.empty() ? u"The archive cannot be updated." : archive_->ErrorText;
      return nullptr;
    }
    return archive_;
  }
  // Writes the changes (an emptied archive is deleted); a failure to write joins Errors.
  void Release() {
    if (!archive_) return;
    TListedArchive* A = archive_;
    // Cleared before the call that can throw, so the destructor does not release the same archive
    // twice.
    archive_ = nullptr;
    try {
      ArchiveList.ReleaseArchive(A, true, false);
    } catch (const Exception& E) {
      // Collected instead of thrown, because Release also runs from the destructor, where an
      // escaping exception would end the program.
      Errors.push_back(path_ + u": " + E.Message());
    }
  }
  std::vector<std::u16string> Errors;

 private:
  TListedArchive* archive_ = nullptr;
  std::u16string path_;
};

}  // namespace

// Deletes the items one by one; a failure is noted with its reason and the loop goes on. Items
// inside an archive are removed through Hold, which keeps that archive open between neighbours,
// while the rest are deleted on disk. Recycle affects only the disk items.
TDeleteOutcome DeleteFileItems(const std::vector<TFSItem*>& Items, bool Recycle) {
  TDeleteOutcome Out;
  TArchiveHold Hold;
  auto Fail = [&](const TFSItem& Item, const std::u16string& Why) {
    Out.Failed.push_back(Item.GetPath(false) + (Why.empty() ? u"" : u": " + Why));
  };
  for (TFSItem* Item : Items) {
    std::u16string Error;
    if (dynamic_cast<TFSDriveBase*>(Item)) {
      // A whole drive is never emptied from here.
      Fail(*Item, u"A drive cannot be deleted.");
      continue;
    }
    if (TFSArchive* Outer = OwningArchive(*Item)) {
      TListedArchive* Archive = Hold.Take(Outer->GetPath(false), Error);
      if (!Archive) {
        Fail(*Item, Error);
        continue;
      }
      auto* Folder = dynamic_cast<TFSArchiveFolder*>(Item);
      // A folder in an archive stands for all it contains, so it has its own call; a file or a
      // nested archive is a single entry.
      if (Folder && !Folder->IsArchive()) {
        if (DeleteArchiveFolderItems(Folder, Archive, Error))
          Out.Deleted = true;
        else
          Fail(*Item, Error);
        continue;
      }
      try {
        // The entry is named by its path inside the archive, not by its full path.
        DeleteArchiveItem(Item->GetRelativePath(Outer, false), Archive);
        Out.Deleted = true;
      } catch (const Exception& E) {
        Fail(*Item, E.Message());
      }
      continue;
    }
    // The open archive is written back before anything on disk is touched, because this item may
    // be that archive or a folder containing it.
    Hold.Release();
    const auto* Folder = dynamic_cast<const TFSFolder*>(Item);
    // An archive on disk is a folder in the tree but is deleted as a file.
    const bool Done = Folder && !Folder->IsArchive() ? DeleteOrRecycleFolder(Item->GetPath(false), Recycle, Error)
                                                     : DeleteOrRecycleFile(Item->GetPath(false), Recycle, Error);
    if (Done)
      Out.Deleted = true;
    else
      Fail(*Item, Error);
  }
  // Called here and not left to the destructor, because errors in writing the last archive must be
  // in Hold.Errors before the next line copies them.
  Hold.Release();
  Out.Failed.insert(Out.Failed.end(), Hold.Errors.begin(), Hold.Errors.end());
  return Out;
}

TFormDeleteFiles::TFormDeleteFiles(QWidget* Parent) : QDialog(Parent) {
  setObjectName(QStringLiteral("FormDeleteFiles"));
  setWindowTitle(tr("Delete Files"));
  auto* Layout = new QVBoxLayout(this);
  Label1 = new QLabel(tr("Are you sure you want to delete these files and folders?"), this);
  Layout->addWidget(Label1);
  List = new QListWidget(this);
  List->setObjectName(QStringLiteral("List"));
  Layout->addWidget(List);
  CheckRecycle = new QCheckBox(tr("Move to the &trash"), this);
  CheckRecycle->setObjectName(QStringLiteral("CheckRecycle"));
  CheckRecycle->setChecked(true);
  Layout->addWidget(CheckRecycle);
  Label2 = new QLabel(tr("Files inside archives are deleted from the archive; they do not go to the trash."), this);
  Label2->setWordWrap(true);
  Layout->addWidget(Label2);
  auto* Row = new QHBoxLayout;
  Row->addStretch(1);
  BtnYes = new QPushButton(tr("&Yes"), this);
  BtnYes->setObjectName(QStringLiteral("BtnYes"));
  BtnNo = new QPushButton(tr("&No"), this);
  BtnNo->setObjectName(QStringLiteral("BtnNo"));
  // Enter answers No unless another button has the focus, so a stray key press does not delete
  // anything.
  BtnNo->setDefault(true);
  Row->addWidget(BtnYes);
  Row->addWidget(BtnNo);
  Layout->addLayout(Row);
  connect(BtnYes, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnNo, &QPushButton::clicked, this, &QDialog::reject);
  ShowFailures = [this](const std::u16string& Text) { QMessageBox::warning(this, tr("Delete Files"), ToQ(Text)); };
}

bool TFormDeleteFiles::Execute(const std::vector<TFSItem*>& Items) {
  // Cleared first, so a cancelled dialog does not keep the outcome of an earlier use.
  outcome_ = {};
  List->clear();
  for (TFSItem* Item : Items) List->addItem(ToQ(FileItemListText(*Item)));
  if (exec() != QDialog::Accepted) return false;
  // Runs after the dialog has closed, so the item pointers must still be valid then.
  outcome_ = DeleteFileItems(Items, CheckRecycle->isChecked());
  if (!outcome_.Failed.empty()) {
    std::u16string Text = u"These items could not be deleted:\n";
    for (const std::u16string& Line : outcome_.Failed) Text += u"\n" + Line;
    ShowFailures(Text);
  }
  // True means that Yes was chosen, even when some or all items failed; outcome_ holds the
  // details.
  return true;
}
