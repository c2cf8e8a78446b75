// The worker's target stage through whole runs: replace and delete actions executed in place with backups and
// undo records, terms applied one after another, copies into a target folder, the before-write call, and runs
// that must leave files alone (preview, an abort before the write).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../support/TestFolders.h"
#include "ReadTestSupport.h"
#include "platform/strings.h"

namespace {

using namespace readtest;
namespace fs = std::filesystem;

class WriteStageTest : public ReadTest {
 protected:
  std::string Read(const std::string& Name) const { return testsupport::ReadBytes(Temp.Path() / Name); }
  bool Exists(const std::string& Name) const { return fs::exists(Temp.Path() / Name); }
  std::unique_ptr<TTarvexAction> Replace(std::vector<std::u16string> Terms, std::vector<std::u16string> By) {
    auto A = TermsAction(atReplace, std::move(Terms));
    A->ReplaceText = By.empty() ? u"" : By[0];
    A->ReplaceTexts = std::move(By);
    A->TargetType = ttSame;
    return A;
  }
  void Execute(const TTarvexAction& A, const std::string& Folder = "src", TExecutionMode Mode = emExecute) {
    auto Sel = Selection(Folder);
    Ended = false;
    Run(A, *Sel, Mode);
    for (const auto& [Name, F] : Sources())
      EXPECT_EQ(F->ErrorType, tveNone) << plat::Utf16ToUtf8(Name) << ": " << plat::Utf16ToUtf8(F->ErrorText);
  }
};

TEST_F(WriteStageTest, ReplaceInPlaceMakesBackupsAndUndoRecords) {
  Write("src/a.txt", "old cat, old dog");
  Write("src/sub/b.txt", "old");
  Write("src/c.txt", "nothing to change");
  auto A = Replace({u"old"}, {u"new"});
  A->BackupType = btSingleBak;
  Execute(*A);
  EXPECT_TRUE(Errors().empty());
  EXPECT_EQ(Read("src/a.txt"), "new cat, new dog");
  EXPECT_EQ(Read("src/a.txt.bak"), "old cat, old dog");
  EXPECT_EQ(Read("src/sub/b.txt"), "new");
  EXPECT_EQ(Read("src/sub/b.txt.bak"), "old");
  // A file without matches is neither written nor backed up.
  EXPECT_EQ(Read("src/c.txt"), "nothing to change");
  EXPECT_FALSE(Exists("src/c.txt.bak"));
  // No temporary file is left beside a target.
  for (const auto& E : fs::recursive_directory_iterator(Temp.Path()))
    EXPECT_EQ(E.path().filename().string().find("Tarvex~Temp~"), std::string::npos) << E.path();

  std::unique_ptr<TUndoAction> Undo = Core.TakeUndoAction();
  ASSERT_NE(Undo, nullptr);
  ASSERT_EQ(Undo->FileCount(), 2);
  std::map<std::u16string, TUndoFile*> Files;
  for (auto& F : Undo->Files) Files[F->TargetFile] = F.get();
  TUndoFile* F = Files[PathOf("src/a.txt")];
  ASSERT_NE(F, nullptr);
  EXPECT_EQ(F->SourceFile, PathOf("src/a.txt"));
  EXPECT_EQ(F->BackupFile, PathOf("src/a.txt.bak"));
  EXPECT_TRUE(F->BackupNeeded);
  EXPECT_FALSE(F->Hexadecimal);
  EXPECT_EQ(F->TargetSize, 16);
  EXPECT_EQ(F->BackupSize, 16);
  EXPECT_GT(F->TargetAge, 0);
  EXPECT_GT(F->BackupAge, 0);
}

TEST_F(WriteStageTest, PassesApplyToWhatTheEarlierPassesProduced) {
  struct Case {
    TActionType Type;
    bool Concurrent;
    const char* Content;
    const char* Want;
  } Cases[] = {
      // One after another: "a" becomes "b", which the second term then turns into "c".
      {atReplace, false, "ab ba", "cc cc"},
      // Together: each place is replaced once, by the term that matched it.
      {atReplace, true, "ab ba", "bc cb"},
      {atDelete, false, "a-b-a", "--"},
  };
  for (const Case& C : Cases) {
    Write("src/f.txt", C.Content);
    auto A = C.Type == atReplace ? Replace({u"a", u"b"}, {u"b", u"c"}) : TermsAction(atDelete, {u"a", u"b"});
    A->TargetType = ttSame;
    A->Concurrent = C.Concurrent;
    Execute(*A);
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(Read("src/f.txt"), C.Want) << C.Content << (C.Concurrent ? " together" : " one after another");
  }
}

TEST_F(WriteStageTest, PreviewAndQuickExecute) {
  Write("src/f.txt", "old");
  auto A = Replace({u"old"}, {u"new"});
  Execute(*A, "src", emPreview);
  EXPECT_EQ(Read("src/f.txt"), "old");
  EXPECT_EQ(Core.TakeUndoAction(), nullptr);
  // Quick execute counts instead of storing matches, and still writes.
  Execute(*A, "src", emQuick);
  EXPECT_EQ(Read("src/f.txt"), "new");
}

TEST_F(WriteStageTest, CopyModifiedAndCopyAllWriteBelowTheTargetFolder) {
  Write("src/a.txt", "old");
  Write("src/sub/b.txt", "same");
  const std::u16string Out = PathOf("out") + u"/";
  auto A = Replace({u"old"}, {u"new"});
  A->TargetType = ttCopyModified;
  A->TargetDest = tdFolderTree;
  A->TargetLocation = Out;
  Execute(*A);
  EXPECT_TRUE(Errors().empty());
  EXPECT_EQ(Read("src/a.txt"), "old");
  EXPECT_EQ(Read("out/a.txt"), "new");
  EXPECT_FALSE(Exists("out/sub/b.txt"));
  std::unique_ptr<TUndoAction> Undo = Core.TakeUndoAction();
  ASSERT_NE(Undo, nullptr);
  ASSERT_EQ(Undo->FileCount(), 1);
  EXPECT_FALSE(Undo->Files[0]->BackupNeeded);  // the target did not exist

  // Copy all: the unchanged file too, keeping its date with "PreserveFileDate".
  fs::remove_all(Temp.Path() / "out");
  P.PreserveFileDate = true;
  const auto Old = fs::last_write_time(Temp.Path() / "src/sub/b.txt") - std::chrono::hours(48);
  fs::last_write_time(Temp.Path() / "src/sub/b.txt", Old);
  A->TargetType = ttCopyAll;
  Execute(*A);
  EXPECT_TRUE(Errors().empty());
  EXPECT_EQ(Read("out/a.txt"), "new");
  EXPECT_EQ(Read("out/sub/b.txt"), "same");
  EXPECT_EQ(fs::last_write_time(Temp.Path() / "out/sub/b.txt"), Old);
}

TEST_F(WriteStageTest, BeforeWriteCallComesFirstAndAnAbortThereKeepsTheFile) {
  Write("src/f.txt", "old");
  auto A = Replace({u"old"}, {u"new"});
  A->BackupType = btSingleBak;
  std::vector<std::pair<std::u16string, std::u16string>> Calls;
  Core.OnBeforeWrite = [&](const std::u16string& Backup, const std::u16string& Target) {
    // The file is still untouched and not yet backed up when the owner hears of it.
    EXPECT_EQ(Read("src/f.txt"), "old");
    EXPECT_FALSE(Exists("src/f.txt.bak"));
    Calls.emplace_back(Backup, Target);
  };
  Execute(*A);
  ASSERT_EQ(Calls.size(), 1u);
  EXPECT_EQ(Calls[0].first, PathOf("src/f.txt.bak"));
  EXPECT_EQ(Calls[0].second, PathOf("src/f.txt"));
  EXPECT_EQ(Read("src/f.txt"), "new");

  fs::remove(Temp.Path() / "src/f.txt.bak");
  Write("src/f.txt", "old");
  Core.OnBeforeWrite = [&](const std::u16string&, const std::u16string&) { Core.Abort(); };
  Execute(*A);
  EXPECT_EQ(Read("src/f.txt"), "old");
  EXPECT_FALSE(Exists("src/f.txt.bak"));
  EXPECT_EQ(Core.TakeUndoAction(), nullptr);
}

}  // namespace
