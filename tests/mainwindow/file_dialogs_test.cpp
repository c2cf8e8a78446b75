// The copy, move and delete dialogs with real files: the location checks, copies into a folder tree with one
// undo action, moves onto existing targets that are backed up first, an error that stops a copy halfway (what was
// done is still handed over), deletions inside an archive written once, a drive refused, a link removed as the
// link, the trash, and the dialogs' own controls.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <filesystem>

#include "../model/ArchiveTestPrefs.h"
#include "mainwindow/FormCopyFiles.h"
#include "mainwindow/FormDeleteFiles.h"
#include "model/TarvexArchiveItems.h"
#include "model/TarvexFSItems.h"
#include "model/TarvexUndo.h"
#include "platform/archive.h"
#include "platform/strings.h"
#include "support/ChildProcess.h"
#include "support/TestFolders.h"
#include "windowbase/HistoryBox.h"

namespace {

namespace fs = std::filesystem;

class FileDialogsTest : public ::testing::Test {
 public:
  testsupport::TUserSandbox Sandbox;
  TArchiveTestPrefs Prefs;
  TSearchPrefsScope Scope{Prefs};
  TFSSelectionBase Selection;
  TFSDrive Drive{&Selection};
  std::vector<std::unique_ptr<TUndoAction>> Handed;

  fs::path P(const std::string& Leaf) const { return Sandbox.Temp().Path() / Leaf; }
  std::u16string U(const std::string& Leaf) const { return plat::FileNameToUnicode(P(Leaf).string()); }
  void Put(const std::string& Leaf, const std::string& Bytes) const {
    fs::create_directories(P(Leaf).parent_path());
    testsupport::WriteBytes(P(Leaf), Bytes);
  }
  std::string Get(const std::string& Leaf) const { return testsupport::ReadBytes(P(Leaf)); }
  // The item of a path (listed from disk on the way).
  TFSItem* Item(const std::string& Leaf) {
    TFSItem* I = Drive.FindPath(U(Leaf), true, false, true, true, true);
    EXPECT_NE(I, nullptr) << Leaf;
    return I;
  }
  std::u16string Copy(const std::vector<TFSItem*>& Items, const TCopyFilesChoice& C) {
    static TCopyRunHistories Histories;
    return CopyFileItems(Items, C, Histories,
                         [this](std::unique_ptr<TUndoAction> A) { Handed.push_back(std::move(A)); });
  }
  void MakeZip(const std::string& Leaf, const std::vector<std::pair<std::string, std::string>>& Files) {
    std::vector<plat::TArchiveWriteItem> Items;
    int N = 0;
    for (const auto& [Name, Bytes] : Files) {
      const std::string Src = Leaf + ".src" + std::to_string(N++);
      Put(Src, Bytes);
      plat::TArchiveWriteItem W;
      W.File = U(Src);
      W.RawName = Name;
      Items.push_back(W);
    }
    plat::WriteArchiveFile(U(Leaf), plat::TArchiveWriteFormat::Zip, {}, Items);
  }
};

// The locations the dialog refuses, and the ones it lets through unchecked.
TEST_F(FileDialogsTest, LocationChecks) {
  struct TCase {
    TTargetDest Dest;
    std::u16string Target;
    TBackupType Type;
    TBackupDest BDest;
    std::u16string Backup;
    std::u16string Title;  // empty: accepted
  };
  const std::u16string Folder = U("out");
  const std::vector<TCase> Cases = {
      {tdFolderTree, u"  ", btNone, bdSameFolder, u"", u"Target file location required"},
      {tdPlaceholders, u"", btNone, bdSameFolder, u"", u"Target file location required"},
      {tdSingleFolder, u"relative/out", btNone, bdSameFolder, u"", u"Target file location invalid"},
      {tdArchive, Folder + u"/a.rar", btNone, bdSameFolder, u"", u"Target file location invalid"},
      {tdArchive, Folder + u"/a.zip", btNone, bdSameFolder, u"", u""},
      {tdPlaceholders, u"%FOLDER%x", btNone, bdSameFolder, u"", u""},
      {tdSingleFolder, Folder, btHistory, bdSingleFolder, u"", u""},  // history: no location at all
      {tdSingleFolder, Folder, btMultiBak, bdSingleFolder, u"", u"Backup file location required"},
      {tdSingleFolder, Folder, btMultiBak, bdArchive, Folder + u"/b.rar", u"Backup file location invalid"},
      {tdSingleFolder, Folder, btMultiBak, bdSubfolder, u"bak", u""},
      {tdSingleFolder, Folder, btMultiBak, bdSameFolder, u"", u""},
  };
  for (const TCase& C : Cases) {
    TCopyFilesChoice Choice{false, C.Dest, C.Target, C.Type, C.BDest, C.Backup};
    const std::optional<TCopyFilesError> E = CheckCopyChoice(Choice);
    EXPECT_EQ(E ? E->Title : u"", C.Title) << plat::Utf16ToUtf8(C.Target + u" / " + C.Backup);
    if (E) {
      EXPECT_EQ(E->Message.find(u'<'), std::u16string::npos);
    }
  }
  EXPECT_NE(CheckCopyChoice({false, tdArchive, Folder + u"/a.rar", btNone, bdSameFolder, u""})
                ->Message.find(u"Archive Formats tab"),
            std::u16string::npos);
}

// Files and a folder of one drive copied into a folder tree: the structure below their common folder repeats,
// and one undo action records every file.
TEST_F(FileDialogsTest, CopyIntoAFolderTree) {
  Put("src/a.txt", "a");
  Put("src/sub/b.txt", "b");
  Put("src/sub/deeper/c.txt", "c");
  // The folder as the tree shows it before it was opened: nothing listed below it yet.
  auto* Sub = dynamic_cast<TFSFolder*>(Item("src/sub"));
  ASSERT_NE(Sub, nullptr);
  const std::u16string Error =
      Copy({Item("src/a.txt"), Sub}, {false, tdFolderTree, U("out"), btNone, bdSameFolder, u""});
  EXPECT_EQ(Error, u"");
  EXPECT_EQ(CommonSearchRoot({Item("src/a.txt"), Sub}), U("src/"));
  EXPECT_EQ(Get("out/a.txt") + Get("out/sub/b.txt") + Get("out/sub/deeper/c.txt"), "abc");
  ASSERT_EQ(Handed.size(), 1u);
  EXPECT_EQ(Handed[0]->Kind, uakCopy);
  EXPECT_EQ(Handed[0]->FileCount(), 3);
  EXPECT_EQ(Get("src/a.txt"), "a");  // a copy leaves the source
}

// Moving onto existing targets with backup type multi name: each existing target goes to its backup first; the
// undo action records the backup.
TEST_F(FileDialogsTest, MoveOntoExistingTargetsBacksThemUp) {
  Put("src/a.txt", "new a");
  Put("out/a.txt", "old a");
  const std::u16string Error =
      Copy({Item("src/a.txt")}, {true, tdSingleFolder, U("out"), btMultiName, bdSameFolder, u""});
  EXPECT_EQ(Error, u"");
  EXPECT_FALSE(fs::exists(P("src/a.txt")));
  EXPECT_EQ(Get("out/a.txt"), "new a");
  ASSERT_EQ(Handed.size(), 1u);
  ASSERT_EQ(Handed[0]->FileCount(), 1);
  const TUndoFile& R = *Handed[0]->GetFile(0);
  EXPECT_EQ(Handed[0]->Kind, uakMove);
  EXPECT_TRUE(R.BackupNeeded);
  EXPECT_TRUE(R.MovedFile);
  ASSERT_FALSE(R.BackupFile.empty());
  EXPECT_EQ(testsupport::ReadBytes(plat::Utf16ToUtf8(R.BackupFile)), "old a");
}

// An error stops the copy at the failing file; the file copied before it is still handed over as one action.
TEST_F(FileDialogsTest, ErrorStopsButHandsOverWhatWasDone) {
  Put("src/a.txt", "a");
  Put("src/b.txt", "b");
  Put("src/c.txt", "c");
  fs::create_directories(P("out/b.txt/blocking"));  // a folder where b's copy must go
  const std::u16string Error = Copy({Item("src/a.txt"), Item("src/b.txt"), Item("src/c.txt")},
                                    {false, tdSingleFolder, U("out"), btNone, bdSameFolder, u""});
  EXPECT_NE(Error, u"");
  ASSERT_EQ(Handed.size(), 1u);
  EXPECT_EQ(Handed[0]->FileCount(), 1);
  EXPECT_EQ(Get("out/a.txt"), "a");
  EXPECT_FALSE(fs::exists(P("out/c.txt")));
}

// Two members of one ZIP deleted: both gone and the archive written (once, with its other member kept); a drive
// is refused; a link goes as the link; a file goes to the trash when asked.
TEST_F(FileDialogsTest, Deletions) {
  MakeZip("z.zip", {{"one.txt", "1"}, {"two.txt", "2"}, {"keep.txt", "k"}});
  Put("target.txt", "t");
  fs::create_symlink(P("target.txt"), P("link.txt"));
  Put("bin.txt", "b");
  Selection.SearchArchives = true;
  TFSItem* One = Item("z.zip::one.txt");
  TFSItem* Two = Item("z.zip::two.txt");
  ASSERT_TRUE(One && Two);
  TDeleteOutcome Out = DeleteFileItems({One, Two, &Drive, Item("link.txt")}, false);
  EXPECT_TRUE(Out.Deleted);
  ASSERT_EQ(Out.Failed.size(), 1u);
  EXPECT_NE(Out.Failed[0].find(u"drive"), std::u16string::npos);
  EXPECT_TRUE(fs::exists(P("/")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(P("link.txt"))));
  EXPECT_EQ(Get("target.txt"), "t");
  TFSDrive Fresh(&Selection);
  auto* Zip = dynamic_cast<TFSFolder*>(Fresh.FindPath(U("z.zip"), true, false, true, true, true));
  ASSERT_NE(Zip, nullptr);
  Zip->Scan(false, false, false);
  std::vector<std::u16string> Left;
  for (const auto& F : Zip->Files) Left.push_back(F->Name);
  EXPECT_EQ(Left, std::vector<std::u16string>{u"keep.txt"});

  Out = DeleteFileItems({Item("bin.txt")}, true);
  EXPECT_TRUE(Out.Deleted) << (Out.Failed.empty() ? "" : plat::Utf16ToUtf8(Out.Failed[0]));
  EXPECT_FALSE(fs::exists(P("bin.txt")));
  EXPECT_TRUE(fs::exists(Sandbox.Home() / ".local/share/Trash/files/bin.txt"));
}

// No in the delete dialog leaves everything in place and reports nothing done.
TEST_F(FileDialogsTest, DeleteDialogNo) {
  Put("a.txt", "a");
  TFormDeleteFiles Form;
  QTimer::singleShot(0, &Form, [&] { Form.BtnNo->click(); });
  EXPECT_FALSE(Form.Execute({Item("a.txt")}));
  EXPECT_FALSE(Form.Outcome().Deleted);
  EXPECT_TRUE(fs::exists(P("a.txt")));
  EXPECT_EQ(Form.List->count(), 1);
}

// The copy dialog's controls: backup type history disables the destination and the location and checks nothing;
// a location typed for one target kind comes back with that kind; OK with a bad location keeps the dialog open.
TEST_F(FileDialogsTest, CopyDialogControls) {
  TFormMoveFiles Form;
  std::vector<std::u16string> Errors;
  Form.ShowError = [&](const std::u16string& Title, const std::u16string&) { Errors.push_back(Title); };
  Form.ComboBackupType->setCurrentIndex(btHistory);
  EXPECT_FALSE(Form.ComboBackupDest->isEnabled());
  EXPECT_FALSE(Form.ComboBackupLocation->isEnabled());
  EXPECT_FALSE(Form.BtnBackupLocation->isEnabled());
  Form.ComboBackupType->setCurrentIndex(btMultiBak);
  Form.ComboBackupDest->setCurrentIndex(bdSubfolder);
  EXPECT_TRUE(Form.ComboBackupLocation->isEnabled());
  EXPECT_FALSE(Form.BtnBackupLocation->isEnabled());  // a subfolder name is typed, not picked

  Form.ComboTargetDest->setCurrentIndex(tdSingleFolder);
  Form.ComboTargetLocation->setEditText(QString::fromStdU16String(U("out")));
  Form.ComboTargetDest->setCurrentIndex(tdArchive);
  EXPECT_EQ(Form.ComboTargetLocation->currentText(), QString());
  Form.ComboTargetLocation->setEditText(QString::fromStdU16String(U("out/a.rar")));
  Form.ComboTargetDest->setCurrentIndex(tdFolderTree);
  EXPECT_EQ(Form.ComboTargetLocation->currentText().toStdU16String(), U("out"));
  EXPECT_TRUE(Form.Choice().Move);

  Form.ComboTargetDest->setCurrentIndex(tdArchive);
  Form.ComboBackupLocation->setEditText(QStringLiteral("bak"));
  Form.BtnOKClick();
  EXPECT_EQ(Errors, std::vector<std::u16string>{u"Target file location invalid"});
  EXPECT_NE(Form.result(), QDialog::Accepted);
}

// Permissions bind only a user who is not root: the cases run in a child as "nobody" when the tests run as root.
// A file in a folder that may not be written stays and is listed; with a trash that cannot take it, a file is
// never deleted for good instead.
TEST_F(FileDialogsTest, FailuresAreListedAndTheTrashNeverDeletes) {
  testsupport::TTempFolder Shared{testsupport::TReachableByOthers{}};
  const int Code = testsupport::InChild([&] {
    if (int Skip = testsupport::BecomeUnprivilegedIn(Shared.Path())) return Skip;
    const fs::path Locked = Shared.Path() / "locked";
    fs::create_directories(Locked);
    testsupport::WriteBytes(Locked / "f.txt", "f");
    fs::permissions(Locked, fs::perms::owner_read | fs::perms::owner_exec);
    TFSSelectionBase Sel;
    TFSDrive D(&Sel);
    TFSItem* F = D.FindPath(plat::FileNameToUnicode((Locked / "f.txt").string()), false, false, true, true, true);
    if (!F) return testsupport::ChildCheckFailed("the locked folder's file is found");
    TDeleteOutcome Out = DeleteFileItems({F}, false);
    if (Out.Deleted || Out.Failed.size() != 1 || !fs::exists(Locked / "f.txt"))
      return testsupport::ChildCheckFailed("a file in a folder the user cannot write is reported and kept");
    // A trash the user cannot make: the file stays where it is.
    ::setenv("XDG_DATA_HOME", "/proc/no-trash-here", 1);
    testsupport::WriteBytes(Shared.Path() / "g.txt", "g");
    TFSItem* G =
        D.FindPath(plat::FileNameToUnicode((Shared.Path() / "g.txt").string()), false, false, true, true, true);
    if (!G) return testsupport::ChildCheckFailed("the file to trash is found");
    Out = DeleteFileItems({G}, true);
    if (Out.Failed.empty()) {
      // Trashed after all (the folder's file system has a trash of its own): it must be there, not gone.
      const fs::path Top = Shared.Path().root_path();
      bool Found = false;
      for (const auto& E : fs::recursive_directory_iterator(Top / (".Trash-" + std::to_string(::getuid())),
                                                            fs::directory_options::skip_permission_denied))
        Found = Found || E.path().filename() == "g.txt";
      return Found ? 0 : testsupport::ChildCheckFailed("a file trashed after all is in the trash");
    }
    return fs::exists(Shared.Path() / "g.txt") ? 0
                                               : testsupport::ChildCheckFailed("a file that cannot be trashed stays");
  });
  if (Code == testsupport::kChildSkipped || Code == testsupport::kChildCannotReach)
    GTEST_SKIP() << testsupport::UnprivilegedSkipReason(Code, Shared.Path());
  EXPECT_EQ(Code, 0);
}

}  // namespace
