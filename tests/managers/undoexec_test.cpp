// Undo execution: replace, copy and move actions undone on disk and inside a ZIP archive, backups deleted by
// hand or on request, undoing twice, a restore that fails, a read-only target halfway through (as an
// unprivileged user), targets edited after the action (they reach the trash first), and the tvundo tool.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "UndoFixture.h"
#include "managers/UndoExecute.h"
#include "model/TarvexArchive.h"
#include "support/ChildProcess.h"
#include "support/TestPaths.h"

namespace undotest {
namespace {

using UndoExec = UndoTest;

std::string TrashedContent(const UndoTest& T, const std::string& Name) {
  return ReadBytes(T.Sandbox.Home() / ".local/share/Trash/files" / Name);
}

TEST_F(UndoExec, ReplaceActionGetsItsBackupsBack) {
  for (const char* L : {"a.txt", "sub/b.txt"}) {
    Put(L, "new");
    Put(std::string(L) + ".bak", std::string("old ") + L);
  }
  ReplaceAction({"a.txt", "sub/b.txt"});
  Reload();
  TUndoAction& A = *History->GetAction(0);
  const TUndoOutcome O = Undo(*Controls, A);
  EXPECT_FALSE(O.Stopped);
  EXPECT_EQ(O.ErrorText, u"");
  EXPECT_EQ(Get("a.txt"), "old a.txt");
  EXPECT_EQ(Get("sub/b.txt"), "old sub/b.txt");
  EXPECT_FALSE(Exists("a.txt.bak"));  // moved, not copied
  EXPECT_FALSE(Exists("sub/b.txt.bak"));
  for (const auto& F : A.Files) EXPECT_EQ(F->UndoStatus.load(), usfUndone);
  EXPECT_EQ(A.UndoStatus.load(), usaAllUndone);
  EXPECT_TRUE(A.StatusCurrent);
}

TEST_F(UndoExec, CopyActionDeletesTheCopies) {
  Put("src/a.txt", "a");
  Put("out/a.txt", "a");
  auto A = TUndoAction::CreateFileOperation(false);
  Record(*A, U("src/a.txt"), U("out/a.txt"), u"", false);
  Record(*A, U("src/gone.txt"), U("out/gone.txt"), u"", false);  // already deleted by hand
  Add(std::move(A));
  Reload();
  const TUndoOutcome O = Undo(*Controls, *History->GetAction(0));
  EXPECT_EQ(O.ErrorText, u"");
  EXPECT_FALSE(Exists("out/a.txt"));
  EXPECT_EQ(Get("src/a.txt"), "a");
  EXPECT_EQ(History->GetAction(0)->GetFile(1)->UndoStatus.load(), usfUndone);
  EXPECT_EQ(History->GetAction(0)->UndoStatus.load(), usaAllUndone);
}

TEST_F(UndoExec, MoveActionMovesBackAndRestoresWhatItOverwrote) {
  Put("dst/a.txt", "moved a");
  Put("dst/b.txt", "moved b");  // it replaced a b.txt that was there before
  Put("bak/b.txt", "the earlier b");
  auto A = TUndoAction::CreateFileOperation(true);
  Record(*A, U("src/a.txt"), U("dst/a.txt"), u"", false);
  Record(*A, U("src/b.txt"), U("dst/b.txt"), U("bak/b.txt"), true);
  Add(std::move(A));
  Reload();
  const TUndoOutcome O = Undo(*Controls, *History->GetAction(0));
  EXPECT_EQ(O.ErrorText, u"");
  EXPECT_EQ(Get("src/a.txt"), "moved a");
  EXPECT_EQ(Get("src/b.txt"), "moved b");
  EXPECT_FALSE(Exists("dst/a.txt"));
  EXPECT_EQ(Get("dst/b.txt"), "the earlier b");
  EXPECT_EQ(History->GetAction(0)->UndoStatus.load(), usaAllUndone);
}

TEST_F(UndoExec, BackupDeletedByHandLeavesThatFileAlone) {
  for (const char* L : {"a.txt", "b.txt"}) {
    Put(L, "new");
    Put(std::string(L) + ".bak", "old");
  }
  ReplaceAction({"a.txt", "b.txt"});
  Reload();
  fs::remove(B("a.txt.bak"));
  Undo(*Controls, *History->GetAction(0));
  EXPECT_EQ(Get("a.txt"), "new");
  EXPECT_EQ(Get("b.txt"), "old");
  EXPECT_EQ(History->GetAction(0)->GetFile(0)->UndoStatus.load(), usfBackupDeleted);
  EXPECT_EQ(History->GetAction(0)->GetFile(1)->UndoStatus.load(), usfUndone);
}

TEST_F(UndoExec, UndoingTwiceFindsNoBackups) {
  Put("a.txt", "new");
  Put("a.txt.bak", "old");
  Put("made.txt", "m");
  auto A = std::make_unique<TUndoAction>();
  Record(*A, U("a.txt"), U("a.txt"), U("a.txt.bak"), true);
  Record(*A, U("s.txt"), U("made.txt"), u"", false);
  Add(std::move(A));
  Reload();
  Undo(*Controls, *History->GetAction(0));
  Put("made.txt", "made again by someone");
  Undo(*Controls, *History->GetAction(0));
  EXPECT_EQ(Get("a.txt"), "old");
  EXPECT_EQ(History->GetAction(0)->GetFile(0)->UndoStatus.load(), usfBackupDeleted);
  EXPECT_EQ(History->GetAction(0)->GetFile(1)->UndoStatus.load(), usfUndone);
  // The new made.txt is not the action's: it went to the trash, not away for good.
  EXPECT_FALSE(Exists("made.txt"));
  EXPECT_EQ(TrashedContent(*this, "made.txt"), "made again by someone");
}

TEST_F(UndoExec, TargetInsideAZipIsRestoredIntoTheArchive) {
  MakeZip(B("pack.zip"), {{"docs/a.txt", "new"}, {"keep.txt", "k"}}, B("scratch"));
  Put("bak/a.txt", "old");
  auto A = std::make_unique<TUndoAction>();
  Record(*A, U("pack.zip::docs/a.txt"), U("pack.zip::docs/a.txt"), U("bak/a.txt"), true);
  Add(std::move(A));
  Reload();
  const TUndoOutcome O = Undo(*Controls, *History->GetAction(0));
  EXPECT_EQ(O.ErrorText, u"");
  const auto Z = ZipContents(B("pack.zip"), B("scratch2"));
  EXPECT_EQ(Z.at("docs/a.txt"), "old");
  EXPECT_EQ(Z.at("keep.txt"), "k");
  EXPECT_FALSE(Exists("bak/a.txt"));
  EXPECT_EQ(History->GetAction(0)->UndoStatus.load(), usaAllUndone);
  EXPECT_EQ(ArchiveList.Count(), 0);  // every archive handed back
}

TEST_F(UndoExec, MemberChangedAfterTheActionIsLeftAlone) {
  MakeZip(B("pack.zip"), {{"a.txt", "new"}}, B("scratch"));
  Put("bak/a.txt", "old");
  auto A = std::make_unique<TUndoAction>();
  Record(*A, U("pack.zip::a.txt"), U("pack.zip::a.txt"), U("bak/a.txt"), true);
  Add(std::move(A));
  Reload();
  MakeZip(B("pack.zip"), {{"a.txt", "edited later"}}, B("scratch"));
  const TUndoOutcome O = Undo(*Controls, *History->GetAction(0));
  EXPECT_NE(O.ErrorText.find(U("pack.zip::a.txt")), std::u16string::npos);
  EXPECT_EQ(ZipContents(B("pack.zip"), B("s1")).at("a.txt"), "edited later");
  EXPECT_EQ(Get("bak/a.txt"), "old");
  EXPECT_EQ(History->GetAction(0)->GetFile(0)->UndoStatus.load(), usfError);
}

TEST_F(UndoExec, BackupInsideAZipAndACreatedMember) {
  Put("a.txt", "new");
  MakeZip(B("backups.zip"), {{"a.txt", "old"}, {"other", "o"}}, B("scratch"));
  MakeZip(B("out.zip"), {{"made.txt", "m"}, {"stay.txt", "s"}}, B("scratch"));
  auto A = std::make_unique<TUndoAction>();
  Record(*A, U("a.txt"), U("a.txt"), U("backups.zip::a.txt"), true);
  Record(*A, U("s.txt"), U("out.zip::made.txt"), u"", false);
  Add(std::move(A));
  Reload();
  const TUndoOutcome O = Undo(*Controls, *History->GetAction(0));
  EXPECT_EQ(O.ErrorText, u"");
  EXPECT_EQ(Get("a.txt"), "old");
  const auto Backups = ZipContents(B("backups.zip"), B("s1"));
  EXPECT_EQ(Backups.count("a.txt"), 0u);  // moved out of the archive
  EXPECT_EQ(Backups.count("other"), 1u);
  const auto Out = ZipContents(B("out.zip"), B("s2"));
  EXPECT_EQ(Out.count("made.txt"), 0u);
  EXPECT_EQ(Out.count("stay.txt"), 1u);
}

TEST_F(UndoExec, DeletingBackups) {
  Put("a.txt", "new");
  Put("a.txt.bak", "old");
  Put("b.txt", "new");
  MakeZip(B("backups.zip"), {{"b.txt", "old"}, {"other", "o"}}, B("scratch"));
  auto A = std::make_unique<TUndoAction>();
  Record(*A, U("a.txt"), U("a.txt"), U("a.txt.bak"), true);
  Record(*A, U("b.txt"), U("b.txt"), U("backups.zip::b.txt"), true);
  Add(std::move(A));
  Reload();
  DeleteBackups(*Controls, *History->GetAction(0));
  EXPECT_FALSE(Exists("a.txt.bak"));
  EXPECT_EQ(ZipContents(B("backups.zip"), B("s1")).count("b.txt"), 0u);
  EXPECT_EQ(Get("a.txt"), "new");
  for (const auto& F : History->GetAction(0)->Files) EXPECT_EQ(F->UndoStatus.load(), usfBackupDeleted);
  EXPECT_EQ(History->GetAction(0)->UndoStatus.load(), usaNo);
}

TEST_F(UndoExec, RestoreThatFailsGivesErrorAndText) {
  Put("d/a.txt", "new");
  Put("bak/a.txt", "old");
  Put("b.txt", "new");
  Put("b.txt.bak", "old");
  auto A = std::make_unique<TUndoAction>();
  Record(*A, U("d/a.txt"), U("d/a.txt"), U("bak/a.txt"), true);
  Record(*A, U("b.txt"), U("b.txt"), U("b.txt.bak"), true);
  Add(std::move(A));
  Reload();
  // The destination folder removed, and a file put where it was: it cannot be made again.
  fs::remove_all(B("d"));
  Put("d", "a file");
  const TUndoOutcome O = Undo(*Controls, *History->GetAction(0));
  EXPECT_FALSE(O.Stopped);
  EXPECT_NE(O.ErrorText.find(U("d/a.txt")), std::u16string::npos) << plat::Utf16ToUtf8(O.ErrorText);
  EXPECT_EQ(History->GetAction(0)->GetFile(0)->UndoStatus.load(), usfError);
  EXPECT_EQ(Get("bak/a.txt"), "old");  // the backup stays
  EXPECT_EQ(History->GetAction(0)->GetFile(1)->UndoStatus.load(), usfUndone);
  EXPECT_EQ(Get("b.txt"), "old");
  EXPECT_EQ(History->GetAction(0)->UndoStatus.load(), usaError);
}

TEST_F(UndoExec, TargetEditedAfterTheActionReachesTheTrashFirst) {
  Replaced({"a.txt"});
  Put("a.txt", "edited by the user later");
  const TUndoOutcome O = Undo(*Controls, *History->GetAction(0));
  EXPECT_EQ(O.ErrorText, u"");
  EXPECT_EQ(Get("a.txt"), "old");
  EXPECT_EQ(TrashedContent(*this, "a.txt"), "edited by the user later");
  EXPECT_EQ(History->GetAction(0)->GetFile(0)->UndoStatus.load(), usfUndone);
}

TEST_F(UndoExec, UnchangedTargetIsNotTrashed) {
  Replaced({"a.txt"});
  Shift("a.txt", 2);  // within the two seconds
  Undo(*Controls, *History->GetAction(0));
  EXPECT_EQ(Get("a.txt"), "old");
  EXPECT_FALSE(fs::exists(Sandbox.Home() / ".local/share/Trash/files/a.txt"));
}

// A history can be edited and the folders it names can hold other people's links: each record is checked against
// the disk first, and one that fails is refused with its reason and never counts as undone.
TEST_F(UndoExec, RecordsThatDoNotMatchTheDiskAreRefusedWithTheirReason) {
  struct Case {
    const char* Name;
    std::function<void(UndoTest&)> Tamper;  // after the action, on "a.txt" and "a.txt.bak"
    const char16_t* Reason;
    const char* Protected;  // a file that must keep "precious"; null: none
  } Cases[] = {
      {"backup replaced by a link",
       [](UndoTest& T) {
         T.Put("precious.txt", "precious");
         fs::remove(T.B("a.txt.bak"));
         fs::create_symlink(T.B("precious.txt"), T.B("a.txt.bak"));
       },
       u"the backup is a symbolic link", nullptr},
      {"backup of another size", [](UndoTest& T) { T.Put("a.txt.bak", "planted by someone else"); },
       u"is not the file the run made", nullptr},
      {"target replaced by a link to another file",
       [](UndoTest& T) {
         T.Put("precious.txt", "precious");
         fs::remove(T.B("a.txt"));
         fs::create_symlink(T.B("precious.txt"), T.B("a.txt"));
       },
       u"symbolic link to a file that is not as the run left it", "precious.txt"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    MakeControls(false);
    Put("a.txt", "new");
    Put("a.txt.bak", "old");
    ReplaceAction({"a.txt"});
    Reload();
    C.Tamper(*this);
    const TUndoOutcome O = Undo(*Controls, *History->GetAction(0));
    EXPECT_NE(O.ErrorText.find(C.Reason), std::u16string::npos) << plat::Utf16ToUtf8(O.ErrorText);
    EXPECT_EQ(History->GetAction(0)->GetFile(0)->UndoStatus.load(), usfError);
    EXPECT_NE(History->GetAction(0)->UndoStatus.load(), usaAllUndone);
    if (C.Protected) {
      EXPECT_EQ(Get(C.Protected), "precious");
    }
    if (fs::exists(B("precious.txt"))) {
      EXPECT_EQ(Get("precious.txt"), "precious");
    }
    fs::remove(B("precious.txt"));
    fs::remove(B("a.txt"));
    fs::remove(B("a.txt.bak"));
  }
}

TEST_F(UndoExec, AReplaceThroughAFileLinkIsUndoneIntoTheFileAndTheLinkStays) {
  Put("real/f.txt", "new");
  Put("f.txt.bak", "old");
  fs::create_symlink(B("real/f.txt"), B("f.txt"));
  auto A = std::make_unique<TUndoAction>();
  A->Kind = uakAction;
  Record(*A, U("f.txt"), U("f.txt"), U("f.txt.bak"), true);
  Add(std::move(A));
  Reload();
  const TUndoOutcome O = Undo(*Controls, *History->GetAction(0));
  EXPECT_EQ(O.ErrorText, u"");
  EXPECT_TRUE(fs::is_symlink(B("f.txt")));
  EXPECT_EQ(Get("real/f.txt"), "old");
  EXPECT_EQ(History->GetAction(0)->UndoStatus.load(), usaAllUndone);
}

TEST_F(UndoExec, DeletingBackupsLeavesAFileThatIsNotTheBackupAlone) {
  Replaced({"a.txt"});
  Put("other.txt", "someone's file");
  fs::remove(B("a.txt.bak"));
  fs::create_symlink(B("other.txt"), B("a.txt.bak"));
  const TUndoOutcome O = DeleteBackups(*Controls, *History->GetAction(0));
  EXPECT_NE(O.ErrorText.find(u"symbolic link"), std::u16string::npos);
  EXPECT_TRUE(fs::is_symlink(B("a.txt.bak")));
  EXPECT_EQ(Get("other.txt"), "someone's file");
  EXPECT_EQ(History->GetAction(0)->UndoStatus.load(), usaError);
}

TEST_F(UndoExec, HistoriesAreWrittenForTheUserAloneAndReplaceALinkAtTheirName) {
  Put("elsewhere.tvu", "not a history");
  fs::create_symlink(B("elsewhere.tvu"), B("linked.tvu"));
  Replaced({"a.txt"});
  History->SaveToFile(U("linked.tvu"));
  EXPECT_EQ(Get("elsewhere.tvu"), "not a history");
  EXPECT_FALSE(fs::is_symlink(B("linked.tvu")));
  EXPECT_EQ(fs::status(B("linked.tvu")).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

// A run's record of what it searched: Folder marked, as the run's copy of the selection keeps it.
void Searched(TUndoAction& A, const std::u16string& Folder) {
  A.FileSelection = std::make_unique<TTarvexFileSelection>(false, false);
  A.FileSelection->FindPath(Folder, true, false, true, false)->Marked = true;
  A.FileSelection->UpdateIncluded(false);
  A.Action = std::make_unique<TTarvexAction>();
}

// An edited history can name any file. The trials that moved one root file over another named a target
// ".../passwd" and a backup ".../shadow" of the same size and time, paths with "..", and a run's own record
// whose backup had since become another file; here "outside/" plays the root-owned folder (the checks do not
// depend on who owns it: root would pass the owner check). Each row is refused with its reason, undoing and
// deleting backups alike, and the files outside stay as they were.
TEST_F(UndoExec, EditedRecordsThatLeaveTheActionsFoldersAreRefused) {
  struct Case {
    const char* Name;
    bool Selection;      // a run over "proj/" (else an editor save, which stores no folders)
    bool OldHistory;     // written before backups were identified
    const char* Target;  // leaves (a leading "=" is taken as it is, not under the sandbox)
    const char* Backup;
    std::function<void(UndoTest&)> After;  // after the record is made
    const char16_t* Reason;                // null: the undo goes ahead
  } Cases[] = {
      {"target and backup outside the searched folder", true, false, "outside/passwd", "outside/shadow", nullptr,
       u"outside the folders the action searched"},
      {"backup outside through \"..\"", true, false, "proj/a.txt", "proj/../outside/shadow", nullptr, u"relative path"},
      {"relative target", true, false, "=outside/passwd", "proj/a.txt.bak", nullptr, u"relative path"},
      {"target reached through a folder link", true, false, "proj/link/passwd", "proj/a.txt.bak",
       [](UndoTest& T) { fs::create_symlink(T.B("outside"), T.B("proj/link")); },
       u"outside the folders the action searched"},
      {"a real record whose backup became another file", true, false, "proj/a.txt", "proj/a.txt.bak",
       [](UndoTest& T) {
         TDateTime D;
         int64_t S;
         ASSERT_TRUE(GetFileDateAndSize(T.U("proj/a.txt.bak"), D, S));
         // Kept aside, so that the new file cannot get its inode back.
         fs::rename(T.B("proj/a.txt.bak"), T.B("proj/a.txt.bak.aside"));
         fs::copy_file(T.B("outside/shadow"), T.B("proj/a.txt.bak"));
         ASSERT_TRUE(plat::SetFileLastWriteTime(T.U("proj/a.txt.bak"), D));
       },
       u"another file has its name now"},
      {"an editor save of passwd from shadow, old history", false, true, "outside/passwd", "outside/shadow", nullptr,
       u"the backup lies apart from its target"},
      {"an old history's record in the searched folder is still undone", true, true, "proj/a.txt", "proj/a.txt.bak",
       nullptr, nullptr},
      {"an old editor save with its backup beside it is still undone", false, true, "proj/a.txt", "proj/a.txt.bak",
       nullptr, nullptr},
  };
  for (const bool Deleting : {false, true}) {
    for (const Case& C : Cases) {
      SCOPED_TRACE(std::string(C.Name) + (Deleting ? " (delete-backups)" : " (undo)"));
      MakeControls(false);
      fs::remove_all(B("proj"));
      fs::remove_all(B("outside"));
      // One size throughout, so that any of them can pass for another's backup.
      Put("outside/passwd", "root:x:0:0:");
      Put("outside/shadow", "root:$6$xyz");
      Put("proj/a.txt", "new-content");
      Put("proj/a.txt.bak", "old-content");
      auto A = std::make_unique<TUndoAction>();
      A->Kind = C.Selection ? uakAction : uakEditor;
      if (C.Selection) Searched(*A, U("proj"));
      const auto Path = [&](const char* L) { return L[0] == '=' ? plat::FileNameToUnicode(std::string(L + 1)) : U(L); };
      // Ages and sizes as the record claims them: the files' own, as an editor of the history would copy them.
      TUndoFile& F = Record(*A, Path(C.Target), Path(C.Target), Path(C.Backup), true);
      if (C.OldHistory) F.BackupDevice = F.BackupInode = 0;
      Add(std::move(A));
      if (C.After) C.After(*this);
      Reload();
      const TUndoOutcome O =
          Deleting ? DeleteBackups(*Controls, *History->GetAction(0)) : Undo(*Controls, *History->GetAction(0));
      EXPECT_EQ(Get("outside/passwd"), "root:x:0:0:");
      EXPECT_EQ(Get("outside/shadow"), "root:$6$xyz");
      if (C.Reason) {
        EXPECT_NE(O.ErrorText.find(C.Reason), std::u16string::npos) << plat::Utf16ToUtf8(O.ErrorText);
        EXPECT_EQ(History->GetAction(0)->GetFile(0)->UndoStatus.load(), usfError);
      } else {
        EXPECT_EQ(O.ErrorText, u"");
        if (Deleting)
          EXPECT_FALSE(Exists("proj/a.txt.bak"));
        else
          EXPECT_EQ(Get("proj/a.txt"), "old-content");
      }
    }
  }
}

// Exit codes of the child below: which check failed.
TEST(UndoReadOnly, ReadOnlyTargetStopsTheUndoAndTheStatusesReachedAreSaved) {
  testsupport::TTempFolder Dir{testsupport::TReachableByOthers{}};
  const std::string D = Dir.Path().string();
  const int Code = testsupport::InChild([&]() -> int {
    if (const int C = testsupport::BecomeUnprivilegedIn(Dir.Path())) return C;
    auto P = [&](const std::string& L) { return plat::FileNameToUnicode(D + "/" + L); };
    for (const char* L : {"a", "b", "c"}) {
      WriteBytes(D + "/" + L, "new");
      WriteBytes(D + "/" + L + ".bak", "old");
    }
    fs::permissions(D + "/b", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    TManagedUndoDrives::TOptions O;
    O.Watch = false;
    TUndoControls C(O);
    auto H = std::make_unique<TTarvexUndo>();
    auto A = std::make_unique<TUndoAction>();
    for (const char* L : {"a", "b", "c"}) UndoTest::Record(*A, P(L), P(L), P(std::string(L) + ".bak"), true);
    H->AddAction(std::move(A));
    TUndoAction& Action = *H->GetAction(0);
    const TUndoOutcome Out = Undo(C, Action);  // c first, then b stops it
    if (!Out.Stopped || Out.ErrorText.find(P("b")) == std::u16string::npos)
      return testsupport::ChildCheckFailed("the undo stops at b and names it");
    if (ReadBytes(D + "/c") != "old" || ReadBytes(D + "/b") != "new" || ReadBytes(D + "/a") != "new")
      return testsupport::ChildCheckFailed("only c is restored");
    if (Action.GetFile(2)->UndoStatus != usfUndone || Action.GetFile(0)->UndoStatus != usfOk)
      return testsupport::ChildCheckFailed("c is marked undone and a is not");
    if (Action.UndoStatus == usaAllUndone) return testsupport::ChildCheckFailed("the action is not marked all undone");
    H->SaveToFile(P("h.tvu"));
    auto Saved = TTarvexUndo::CreateFromFile(P("h.tvu"));
    if (Saved->GetAction(0)->GetFile(2)->UndoStatus != usfUndone)
      return testsupport::ChildCheckFailed("the saved history keeps c undone");
    return 0;
  });
  if (Code == testsupport::kChildSkipped || Code == testsupport::kChildCannotReach)
    GTEST_SKIP() << testsupport::UnprivilegedSkipReason(Code, Dir.Path());
  EXPECT_EQ(Code, 0);
}

// --- tvundo ----------------------------------------------------------------------------------------------------

struct TRun {
  int Status;
  std::string Out;
};

TRun RunTool(const std::string& Args, const std::string& ErrFile) {
  const std::string Command = std::string("'") + TARVEX_BIN_DIR + "/tvundo' " + Args + " 2>'" + ErrFile + "'";
  TRun R{-1, {}};
  FILE* P = ::popen(Command.c_str(), "r");
  if (!P) return R;
  char Buf[4096];
  size_t N;
  while ((N = std::fread(Buf, 1, sizeof Buf, P)) > 0) R.Out.append(Buf, N);
  const int W = ::pclose(P);
  R.Status = WIFEXITED(W) ? WEXITSTATUS(W) : -1;
  return R;
}

TEST_F(UndoExec, ToolPrintsStatusesUndoesAndSaves) {
  Put("a.txt", "new");
  Put("a.txt.bak", "old");
  Put("made.txt", "m");
  ReplaceAction({"a.txt"});
  auto A = TUndoAction::CreateFileOperation(false);
  Record(*A, U("s.txt"), U("made.txt"), u"", false);
  Add(std::move(A));
  History->SaveToFile(U("h.tvu"));
  fs::remove(B("made.txt"));
  const std::string H = "'" + B("h.tvu") + "'";
  const std::string Err = B("err");
  TRun R = RunTool("status " + H, Err);
  EXPECT_EQ(R.Status, 0);
  EXPECT_EQ(R.Out, "2 alldeleted\n  targetdeleted " + B("made.txt") + "\n1 fully\n  ok " + B("a.txt") + "\n");
  R = RunTool("undo " + H + " 1", Err);
  EXPECT_EQ(R.Status, 0) << Get("err");
  EXPECT_EQ(Get("a.txt"), "old");
  R = RunTool("status " + H, Err);
  EXPECT_EQ(R.Out, "2 alldeleted\n  targetdeleted " + B("made.txt") + "\n1 allundone\n  undone " + B("a.txt") + "\n");
  R = RunTool("undo " + H + " 7", Err);
  EXPECT_EQ(R.Status, 2);
  EXPECT_EQ(Get("err"), "No action 7 in " + B("h.tvu") + "\n");
  R = RunTool("delete-backups " + H, Err);
  EXPECT_EQ(R.Status, 2);
  R = RunTool("status '" + B("missing.tvu") + "'", Err);
  EXPECT_EQ(R.Status, 2);
  EXPECT_NE(Get("err"), "");
}

// An edited history through the tool, in this process and through the manager: a record with relative paths
// and one that moves a file outside the searched folder onto another are refused with the reason and exit
// status 2 (a relative path used to be passed over with 0).
TEST_F(UndoExec, ToolRefusesEditedRecordsInBothWays) {
  Put("outside/passwd", "root:x:0:0:");
  Put("outside/shadow", "root:$6$xyz");
  Put("proj/a.txt", "new");
  const auto Forged = [&](const std::u16string& Target, const std::u16string& Backup) {
    auto A = std::make_unique<TUndoAction>();
    Searched(*A, U("proj"));
    TUndoFile& F = Record(*A, Target, Target, Backup, true);
    F.BackupDevice = F.BackupInode = 0;  // as an editor of the history leaves it
    Add(std::move(A));
  };
  Forged(u"proj/a.txt", u"../outside/shadow");
  Forged(U("outside/passwd"), U("outside/shadow"));
  History->SaveToFile(U("h.tvu"));
  const std::string H = "'" + B("h.tvu") + "' ";
  const std::string Err = B("err");
  for (const char* Way : {"--direct ", ""}) {
    for (const char* Command : {"undo ", "delete-backups "}) {
      for (const char* Id : {"1", "2"}) {
        SCOPED_TRACE(std::string(Way) + Command + Id);
        const TRun R = RunTool(std::string(Way) + Command + H + Id, Err);
        EXPECT_EQ(R.Status, 2);
        EXPECT_NE(Get("err").find("was refused"), std::string::npos) << Get("err");
        EXPECT_EQ(Get("outside/passwd"), "root:x:0:0:");
        EXPECT_EQ(Get("outside/shadow"), "root:$6$xyz");
      }
    }
  }
}

}  // namespace
}  // namespace undotest
