// Undo statuses: the rules for files and actions (dates two and three seconds away, sizes, missing files and
// drives, final statuses), the drive table (media that are not mounted, another system's drives, a medium that
// comes back), the path trees, and the status thread's slices.
#include <gtest/gtest.h>

#include "UndoFixture.h"
#include "managers/UndoExecute.h"

namespace undotest {
namespace {

using StatusRules = UndoTest;

// Checks the status of one replaced file after a single kind of change on disk. A case records a
// target with its backup, alters one or both, runs the check, and expects both the status and the
// flag that says it is up to date.
TEST_F(StatusRules, FileStatusesFromBackupAndTarget) {
  struct TCase {
    const char* What;
    std::function<void(UndoTest&)> Change;
    TUndoStatusFile Want;
  };
  // The shifts pin the date tolerance: 2 s either way still counts as the recorded file, 3 s does
  // not. The size cases go from 3 bytes ("new", "old") to 11 and 10, so they differ whatever the
  // dates say. In the last row both files are off by 5 s, and the result names the backup.
  const TCase Cases[] = {
      {"untouched", [](UndoTest&) {}, usfOk},
      {"backup moved by 2 s", [](UndoTest& T) { T.Shift("a.txt.bak", 2); }, usfOk},
      {"backup moved by -2 s", [](UndoTest& T) { T.Shift("a.txt.bak", -2); }, usfOk},
      {"backup moved by 3 s", [](UndoTest& T) { T.Shift("a.txt.bak", 3); }, usfBackupModified},
      {"backup of another size", [](UndoTest& T) { T.Put("a.txt.bak", "other size"); }, usfBackupModified},
      {"backup deleted", [](UndoTest& T) { fs::remove(T.B("a.txt.bak")); }, usfBackupDeleted},
      {"target moved by 3 s", [](UndoTest& T) { T.Shift("a.txt", 3); }, usfTargetModified},
      {"target of another size", [](UndoTest& T) { T.Put("a.txt", "longer text"); }, usfTargetModified},
      {"target deleted", [](UndoTest& T) { fs::remove(T.B("a.txt")); }, usfTargetDeleted},
      {"both changed: the backup decides", [](UndoTest& T) { T.Shift("a.txt.bak", 5), T.Shift("a.txt", 5); },
       usfBackupModified},
  };
  // All cases run in one fixture and read action 0. The controls are therefore made anew and both
  // files written again before recording, so a file that one case deleted is there for the next.
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    MakeControls(false);
    Put("a.txt", "new");
    Put("a.txt.bak", "old");
    ReplaceAction({"a.txt"});
    Reload();
    // The change must come after the action is recorded. Made earlier, it would become part of the
    // recorded size and date, and there would be no difference to find.
    C.Change(*this);
    CheckAll();
    TUndoFile& F = *History->GetAction(0)->GetFile(0);
    EXPECT_EQ(F.UndoStatus.load(), C.Want);
    EXPECT_TRUE(F.StatusCurrent);
  }
}

// The last argument of Record says whether a backup was needed. File 0 has none and needed none,
// so it is fine; file 1 needed one that was not made. The name other.txt is not on disk either,
// yet the missing backup is what gets reported. One good file and one bad one make the action
// partially undoable.
TEST_F(StatusRules, NoBackupNeededOrNoneMade) {
  Put("made.txt", "x");
  auto A = TUndoAction::CreateFileOperation(false);
  Record(*A, U("src.txt"), U("made.txt"), u"", false);
  Record(*A, U("src2.txt"), U("other.txt"), u"", true);  // needed, none made
  Add(std::move(A));
  Reload();
  CheckAll();
  EXPECT_EQ(History->GetAction(0)->GetFile(0)->UndoStatus.load(), usfOk);
  EXPECT_EQ(History->GetAction(0)->GetFile(1)->UndoStatus.load(), usfNoBackupCreated);
  EXPECT_EQ(History->GetAction(0)->UndoStatus.load(), usaPartially);
}

TEST_F(StatusRules, ActionStatusesFromTheirFiles) {
  struct TCase {
    const char* What;
    std::function<void(UndoTest&)> Make;  // files and one action
    std::function<void(UndoTest&)> Change;
    TUndoStatusAction Want;
  };
  // Two files recorded with no backup and none needed, so their statuses hang on the targets
  // alone.
  auto TwoCreated = [](UndoTest& T) {
    T.Put("c1.txt", "1");
    T.Put("c2.txt", "2");
    auto A = TUndoAction::CreateFileOperation(false);
    Record(*A, T.U("s1.txt"), T.U("c1.txt"), u"", false);
    Record(*A, T.U("s2.txt"), T.U("c2.txt"), u"", false);
    T.Add(std::move(A));
  };
  // One file of each kind. With both targets gone the action ends at usaNo and not at
  // usaAllDeleted, because the replaced file had something to restore.
  auto CreatedAndReplaced = [](UndoTest& T) {
    T.Put("c1.txt", "1");
    T.Put("r.txt", "new");
    T.Put("r.txt.bak", "old");
    auto A = std::make_unique<TUndoAction>();
    Record(*A, T.U("s1.txt"), T.U("c1.txt"), u"", false);
    Record(*A, T.U("r.txt"), T.U("r.txt"), T.U("r.txt.bak"), true);
    T.Add(std::move(A));
  };
  // The second file lies below a mount point of its own, so its medium can be taken out while the
  // first file's drive stays.
  auto TwoReplaced = [](UndoTest& T) {
    T.Put("r1.txt", "n1");
    T.Put("r1.txt.bak", "o1");
    T.Put("media/STICK/r2.txt", "n2");
    T.Put("media/STICK/r2.txt.bak", "o2");
    T.SetMounts({"/", T.B("media/STICK")});
    T.ReplaceAction({"r1.txt", "media/STICK/r2.txt"});
  };
  // A created file that is already gone counts as undone, so one deleted and one intact still give
  // usaFully. A lost backup lowers the action to usaPartially, a modified target does not. In the
  // last row the files stay on disk and just the mount table changes, so usaNoDrive comes from the
  // table and outweighs the intact file.
  const TCase Cases[] = {
      {"all fine", TwoCreated, [](UndoTest&) {}, usaFully},
      {"both created files deleted", TwoCreated,
       [](UndoTest& T) { fs::remove(T.B("c1.txt")), fs::remove(T.B("c2.txt")); }, usaAllDeleted},
      {"one created file deleted, one ok", TwoCreated, [](UndoTest& T) { fs::remove(T.B("c1.txt")); }, usaFully},
      {"created file deleted, replaced target deleted", CreatedAndReplaced,
       [](UndoTest& T) { fs::remove(T.B("c1.txt")), fs::remove(T.B("r.txt")); }, usaNo},
      {"one backup deleted", TwoReplaced, [](UndoTest& T) { fs::remove(T.B("r1.txt.bak")); }, usaPartially},
      {"a target modified is still undoable", TwoReplaced, [](UndoTest& T) { T.Put("r1.txt", "edited!"); }, usaFully},
      {"one file on a medium taken out", TwoReplaced, [](UndoTest& T) { T.SetMounts({"/"}); }, usaNoDrive},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    // TwoReplaced adds media/STICK to the mount table, so the table goes back to the root alone
    // before the next case builds its controls.
    SetMounts({"/"});
    MakeControls(false);
    C.Make(*this);
    Reload();
    C.Change(*this);
    CheckAll();
    EXPECT_EQ(History->GetAction(0)->UndoStatus.load(), C.Want);
  }
}

TEST_F(StatusRules, FinalStatusesAreNeverRecomputed) {
  Replaced({"a.txt"});
  // Renaming keeps the date and size, so the backup returns exactly as recorded. A recomputation
  // would then find usfOk, which is what makes a kept usfBackupDeleted visible.
  fs::rename(B("a.txt.bak"), B("kept"));
  CheckAll();
  TUndoFile& F = *History->GetAction(0)->GetFile(0);
  ASSERT_EQ(F.UndoStatus.load(), usfBackupDeleted);
  // The backup comes back: the status stays, and marking it changes nothing.
  fs::rename(B("kept"), B("a.txt.bak"));
  // For a final status the mark is ignored, so the flag stays set.
  MarkForRecheck(F);
  EXPECT_TRUE(F.StatusCurrent);
  // Clearing the flag by hand goes around MarkForRecheck and shows that CheckStatus itself also
  // keeps a final status.
  F.StatusCurrent = false;
  CheckStatus(*Controls, F);
  EXPECT_EQ(F.UndoStatus.load(), usfBackupDeleted);
  // An action whose status is final is not looked at again.
  TUndoAction& A = *History->GetAction(0);
  ASSERT_EQ(A.UndoStatus.load(), usaNo);
  // The same for the action: its flag is cleared by hand and the target rewritten, and the call
  // still returns true and leaves usaNo.
  A.StatusCurrent = false;
  Put("a.txt", "x");
  EXPECT_TRUE(CheckStatus(*Controls, A, UINT64_MAX));
  EXPECT_EQ(A.UndoStatus.load(), usaNo);
}

// Missing drive and deleted file must stay apart because usfBackupDeleted is final: a file wrongly
// called deleted while its medium was out could not recover when the medium came back.
TEST_F(StatusRules, MediumNotMountedIsAMissingDriveNeverDeleted) {
  Put("media/STICK/a.txt", "new");
  Put("media/STICK/a.txt.bak", "old");
  SetMounts({"/", B("media/STICK")});
  ReplaceAction({"media/STICK/a.txt"});
  Reload();
  // Taken out: the files are gone with it, and the mount table no longer lists it.
  fs::rename(B("media/STICK"), B("away"));
  SetMounts({"/"});
  CheckAll();
  TUndoFile& F = *History->GetAction(0)->GetFile(0);
  EXPECT_EQ(F.UndoStatus.load(), usfBackupDrive);
  EXPECT_EQ(History->GetAction(0)->UndoStatus.load(), usaNoDrive);
  // Put back: the next lookup sees it.
  fs::rename(B("away"), B("media/STICK"));
  SetMounts({"/", B("media/STICK")});
  // A drive status is not final, so this mark takes effect and the next check reaches usfOk again.
  MarkForRecheck(F);
  CheckAll();
  EXPECT_EQ(F.UndoStatus.load(), usfOk);
  EXPECT_EQ(History->GetAction(0)->UndoStatus.load(), usaFully);
}

TEST_F(StatusRules, MediumTakenOutBetweenLookupsIsNotDeleted) {
  // The table the drive table read still lists the medium; the file is missing because the medium went.
  Put("media/STICK/a.txt", "new");
  Put("media/STICK/a.txt.bak", "old");
  SetMounts({"/", B("media/STICK")});
  ReplaceAction({"media/STICK/a.txt"});
  Reload();
  // This lookup has to come first. It leaves the drive known as existing, so the check below
  // starts from knowledge that is out of date, finds the file missing, and must still answer with
  // the drive and not with the final deleted status.
  ASSERT_TRUE(Controls->Drives.Lookup(U("media/STICK/a.txt"))->Exists());
  fs::remove_all(B("media/STICK"));
  SetMounts({"/"});
  CheckAll();
  EXPECT_EQ(History->GetAction(0)->GetFile(0)->UndoStatus.load(), usfBackupDrive);
}

// File 0 has a backup and is reported by the backup's drive; file 1 has none and falls to the
// target's drive. Drive letters and server shares are matched without regard to letter case, so
// both spellings lead to the same drive object.
TEST_F(StatusRules, DrivesOfAnotherSystemNeverExist) {
  auto A = std::make_unique<TUndoAction>();
  A->AddFile(u"C:\\data\\a.txt", u"C:\\data\\a.txt", u"c:\\data\\a.txt.bak", false, true, 1, 1.0, 1, 1.0);
  A->AddFile(u"\\\\Server\\Share\\b.txt", u"\\\\server\\share\\b.txt", u"", false, false, 1, 1.0, 0, 0);
  Add(std::move(A));
  Reload();
  CheckAll();
  EXPECT_EQ(History->GetAction(0)->GetFile(0)->UndoStatus.load(), usfBackupDrive);
  EXPECT_EQ(History->GetAction(0)->GetFile(1)->UndoStatus.load(), usfTargetDrive);
  EXPECT_EQ(History->GetAction(0)->UndoStatus.load(), usaNoDrive);
  EXPECT_EQ(Controls->Drives.Lookup(u"c:\\x"), Controls->Drives.Lookup(u"C:\\y"));
  EXPECT_EQ(Controls->Drives.Lookup(u"\\\\SERVER\\share\\x"), Controls->Drives.Lookup(u"\\\\server\\SHARE\\y"));
  EXPECT_EQ(Controls->Drives.Lookup(u"relative/path"), nullptr);
}

// A relative path belongs to no drive, which is neither a missing drive nor a deleted file, so it
// gets a status of its own.
TEST_F(StatusRules, RelativePathIsAnError) {
  auto A = std::make_unique<TUndoAction>();
  A->AddFile(u"x.txt", u"x.txt", u"", false, false, 1, 1.0, 0, 0);
  Add(std::move(A));
  Reload();
  CheckAll();
  EXPECT_EQ(History->GetAction(0)->GetFile(0)->UndoStatus.load(), usfError);
}

TEST_F(StatusRules, TargetInsideAZip) {
  MakeZip(B("pack.zip"), {{"docs/a.txt", "new"}}, B("scratch"));
  Put("a.txt.bak", "old");
  auto A = std::make_unique<TUndoAction>();
  // The double colon parts the archive from the member inside it. The target is a member while the
  // backup is a plain file beside the archive.
  Record(*A, U("pack.zip::docs/a.txt"), U("pack.zip::docs/a.txt"), U("a.txt.bak"), true);
  Add(std::move(A));
  Reload();
  CheckAll();
  EXPECT_EQ(History->GetAction(0)->GetFile(0)->UndoStatus.load(), usfOk);
  // The member deleted from the archive.
  MakeZip(B("pack.zip"), {{"docs/other.txt", "o"}}, B("scratch"));
  // The archive itself still exists after the rewrite, so the deleted status can come only from
  // looking for the member inside it.
  MarkForRecheck(*History->GetAction(0)->GetFile(0));
  CheckAll();
  EXPECT_EQ(History->GetAction(0)->GetFile(0)->UndoStatus.load(), usfTargetDeleted);
}

// --- Path trees and marking ------------------------------------------------------------------------------------

TEST(UndoPathTree, ComponentsSharedNamesAndArchives) {
  TUndoAction A;
  TUndoFile R1(&A), R2(&A), R3(&A), R4(&A);
  TUndoPathTree T;
  T.Add(u"docs/a.txt", &R1);
  T.Add(u"docs/a.txt", &R2);  // a second action touched the same file
  T.Add(u"docs/pack.zip::inner/b.txt", &R3);
  T.Add(u"docs/A.txt", &R4);  // letter case counts
  // The count is of records, not paths: two of the four share docs/a.txt.
  EXPECT_EQ(T.RecordCount(), 4u);
  std::vector<TUndoFile*> Seen;
  auto Collect = [&](TUndoFile* R) { Seen.push_back(R); };
  T.VisitPath(u"docs/a.txt", Collect);
  EXPECT_EQ(Seen.size(), 2u);
  Seen.clear();
  T.VisitPath(u"docs", Collect);  // a folder marks nothing below it
  T.VisitPath(u"other/a.txt", Collect);
  EXPECT_TRUE(Seen.empty());
  T.VisitPath(u"docs/pack.zip", Collect);  // the archive file: its members
  EXPECT_EQ(Seen, std::vector<TUndoFile*>{&R3});
  Seen.clear();
  T.VisitFolder(u"docs", Collect);  // a lost folder: its files and the archives in it
  EXPECT_EQ(Seen.size(), 4u);
  // Path and record together name the entry, so R2 stays under the same path when R1 goes, and
  // removing R1 twice fails. Four less R1 and R3 leaves R2 and R4.
  EXPECT_TRUE(T.Remove(u"docs/a.txt", &R1));
  EXPECT_FALSE(T.Remove(u"docs/a.txt", &R1));
  EXPECT_TRUE(T.Remove(u"docs/pack.zip::inner/b.txt", &R3));
  EXPECT_EQ(T.RecordCount(), 2u);
}

TEST_F(StatusRules, MarkPathClearsTheRecordAndItsAction) {
  Replaced({"d/a.txt", "d/b.txt"});
  CheckAll();
  TUndoAction& A = *History->GetAction(0);
  TManagedUndoDrive* Drive = Controls->Drives.Lookup(U("d/a.txt"));
  EXPECT_EQ(Drive->RecordCount(TUndoTree::Target), 2u);
  EXPECT_EQ(Drive->RecordCount(TUndoTree::Backup), 2u);
  // MarkPath takes a path relative to its drive. Naming the backup of file 0 clears that record
  // and the action above it, while file 1 keeps its flag.
  Drive->MarkPath(Drive->RelativeOf(U("d/a.txt.bak")));
  EXPECT_FALSE(A.GetFile(0)->StatusCurrent);
  EXPECT_TRUE(A.GetFile(1)->StatusCurrent);
  EXPECT_FALSE(A.StatusCurrent);
  // Freeing a history takes its records out of the trees.
  History.reset();
  // The drive is still usable here since it is held by the controls, not by the history.
  EXPECT_EQ(Drive->RecordCount(TUndoTree::Target), 0u);
  EXPECT_EQ(Drive->RecordCount(TUndoTree::Backup), 0u);
}

// --- The status thread ---------------------------------------------------------------------------------------------

TEST_F(StatusRules, StatusThreadWorksInSlicesAndMarksTheClients) {
  for (int I = 0; I < 10; ++I) {
    Put("f" + std::to_string(I), "new");
    Put("f" + std::to_string(I) + ".bak", "old");
  }
  auto A = std::make_unique<TUndoAction>();
  // Ten file pairs serve 10000 records, 1000 for each pair, so there is far more checking than one
  // 2 ms slice is meant to hold while the disk setup stays small.
  for (int I = 0; I < 10000; ++I) {
    const std::string L = "f" + std::to_string(I % 10);
    Record(*A, U(L), U(L), U(L + ".bak"), true);
  }
  Add(std::move(A));
  Reload();
  std::mutex Lock;
  int Marked = 0;
  TUndoStatusBudgets Budgets;
  Budgets.SliceMs = 2;
  Budgets.PauseMs = 1;
  Budgets.IdleMs = 5;
  TUndoHistoryStatusThread Thread(
      *Controls, *History, Lock, [&] { ++Marked; }, Budgets);
  Thread.Start();
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard Hold(Lock);
    return History->GetAction(0)->StatusCurrent.load();
  }));
  // Hold is declared after Thread and so is released before the thread object is destroyed. Until
  // then the counts and statuses are read under the same lock that the thread was given.
  std::lock_guard Hold(Lock);
  EXPECT_GE(Thread.Slices(), 2);
  EXPECT_EQ(Marked, Thread.Slices());
  EXPECT_EQ(History->GetAction(0)->UndoStatus.load(), usaFully);
  for (const auto& F : History->GetAction(0)->Files) ASSERT_EQ(F->UndoStatus.load(), usfOk);
}

TEST_F(StatusRules, IdleThreadFindsNoWork) {
  Put("a.txt", "new");
  Put("a.txt.bak", "old");
  ReplaceAction({"a.txt"});  // added by a client: current
  std::mutex Lock;
  TUndoStatusBudgets Budgets;
  Budgets.IdleMs = 1;
  TUndoHistoryStatusThread Thread(*Controls, *History, Lock, nullptr, Budgets);
  Thread.Start();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));  // nothing to wait for: idle rounds that find no work
  // Rounds that find nothing to do are not counted as slices.
  EXPECT_EQ(Thread.Slices(), 0);
  {
    // The lock is released at the end of this block, before waiting, so that the thread can take
    // it and work on the marked file.
    std::lock_guard Hold(Lock);
    MarkForRecheck(*History->GetAction(0)->GetFile(0));
  }
  Thread.Wake();
  EXPECT_TRUE(WaitFor([&] { return Thread.Slices() == 1; }));
}

}  // namespace
}  // namespace undotest
