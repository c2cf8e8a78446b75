// Change watching of recorded files: a write to a target, a deleted backup and a rewritten archive mark their
// records and the status thread recomputes them; a queue overflow marks every record; a lost watch marks its
// folder's records; a folder that cannot be watched is looked at by the status thread now and then.
#include <gtest/gtest.h>

#include "UndoFixture.h"
#include "platform/folderwatch.h"

namespace undotest {
namespace {

class UndoWatch : public UndoTest {
 public:
  UndoWatch() : UndoTest(true) {}

  // Starts the history's status thread with short pauses.
  void StartThread(uint64_t UnwatchedRecheckMs = 1000000) {
    TUndoStatusBudgets Budgets;
    Budgets.PauseMs = 1;
    Budgets.IdleMs = 5;
    Budgets.UnwatchedRecheckMs = UnwatchedRecheckMs;
    Thread = std::make_unique<TUndoHistoryStatusThread>(*Controls, *History, Lock, nullptr, Budgets);
    Thread->Start();
  }
  void TearDown() override { Thread.reset(); }

  TUndoStatusFile FileStatus(int Index) {
    std::lock_guard Hold(Lock);
    return History->GetAction(0)->GetFile(Index)->UndoStatus.load();
  }
  bool Settled() {
    std::lock_guard Hold(Lock);
    return History->GetAction(0)->StatusCurrent.load();
  }

  std::mutex Lock;
  std::unique_ptr<TUndoHistoryStatusThread> Thread;
};

TEST_F(UndoWatch, WritesAndDeletionsMarkTheirRecords) {
  if (!Controls->Drives.Watching()) GTEST_SKIP() << "inotify is not available here";
  Replaced({"d/a.txt", "e/b.txt"});
  StartThread();
  ASSERT_TRUE(WaitFor([&] { return Settled() && FileStatus(0) == usfOk; }));
  EXPECT_EQ(Controls->Drives.WatchedFolderCount(), 2u);
  Put("d/a.txt", "written again by someone");
  EXPECT_TRUE(WaitFor([&] { return FileStatus(0) == usfTargetModified; }));
  fs::remove(B("e/b.txt.bak"));
  EXPECT_TRUE(WaitFor([&] { return FileStatus(1) == usfBackupDeleted; }));
  EXPECT_TRUE(WaitFor([&] { return Settled(); }));
  std::lock_guard Hold(Lock);
  EXPECT_EQ(History->GetAction(0)->UndoStatus.load(), usaPartially);
}

TEST_F(UndoWatch, RewrittenArchiveMarksItsMembers) {
  if (!Controls->Drives.Watching()) GTEST_SKIP() << "inotify is not available here";
  fs::create_directories(B("z"));
  MakeZip(B("z/pack.zip"), {{"docs/a.txt", "new"}}, B("scratch"));
  Put("a.txt.bak", "old");
  auto A = std::make_unique<TUndoAction>();
  Record(*A, U("z/pack.zip::docs/a.txt"), U("z/pack.zip::docs/a.txt"), U("a.txt.bak"), true);
  Add(std::move(A));
  Reload();
  StartThread();
  ASSERT_TRUE(WaitFor([&] { return Settled() && FileStatus(0) == usfOk; }));
  MakeZip(B("z/pack.zip"), {{"docs/a.txt", "new and longer"}}, B("scratch"));
  EXPECT_TRUE(WaitFor([&] { return FileStatus(0) == usfTargetModified; }));
}

TEST_F(UndoWatch, OverflowAndLostWatchesMarkRecords) {
  Replaced({"d/a.txt", "e/b.txt"});
  CheckAll();
  TUndoAction& A = *History->GetAction(0);
  ASSERT_TRUE(A.StatusCurrent);
  Controls->Drives.HandleChanges({{plat::TFolderChange::Overflow, {}, {}}});
  EXPECT_FALSE(A.GetFile(0)->StatusCurrent);
  EXPECT_FALSE(A.GetFile(1)->StatusCurrent);
  EXPECT_FALSE(A.StatusCurrent);
  CheckAll();
  Controls->Drives.HandleChanges({{plat::TFolderChange::WatchLost, U("e"), {}}});
  EXPECT_TRUE(A.GetFile(0)->StatusCurrent);
  EXPECT_FALSE(A.GetFile(1)->StatusCurrent);
  CheckAll();
  // A name that no record has, and a folder that holds none, mark nothing.
  Controls->Drives.HandleChanges(
      {{plat::TFolderChange::Changed, U("d"), u"other.txt"}, {plat::TFolderChange::Changed, U("nowhere"), u"a.txt"}});
  EXPECT_TRUE(A.StatusCurrent);
  Controls->Drives.HandleChanges({{plat::TFolderChange::Changed, U("d"), u"a.txt.bak"}});
  EXPECT_FALSE(A.GetFile(0)->StatusCurrent);
}

TEST_F(UndoWatch, FolderThatCannotBeWatchedIsLookedAtNowAndThen) {
  Controls->Drives.AllowWatch = [this](const std::u16string& Folder) { return Folder != U("d"); };
  Replaced({"d/a.txt"});
  StartThread(20);
  ASSERT_TRUE(WaitFor([&] { return Settled() && FileStatus(0) == usfOk; }));
  EXPECT_EQ(Controls->Drives.UnwatchedFolderCount(), 1u);
  Put("d/a.txt", "written again by someone");
  EXPECT_TRUE(WaitFor([&] { return FileStatus(0) == usfTargetModified; }));
}

TEST(InotifyRecords, EachRecordIsCheckedAgainstTheBytesRead) {
  // Two records built by hand: one with a padded name, one whose name would run past the bytes read.
  struct THeader {
    int32_t Wd;
    uint32_t Mask, Cookie, Len;
  };
  std::string Buffer;
  auto Append = [&](int32_t Wd, uint32_t Mask, const std::string& Name, uint32_t Len) {
    const THeader H{Wd, Mask, 0, Len};
    Buffer.append(reinterpret_cast<const char*>(&H), sizeof H);
    std::string Padded = Name;
    Padded.resize(Len, '\0');
    Buffer += Padded;
  };
  Append(1, 2, "a.txt", 16);
  Append(3, 4, "", 0);
  Append(5, 6, "b.txt", 16);
  std::vector<std::pair<int, std::string>> Seen;
  auto Collect = [&](int Wd, uint32_t, std::string_view Name) { Seen.emplace_back(Wd, std::string(Name)); };
  plat::ParseInotifyEvents(Buffer.data(), Buffer.size(), Collect);
  EXPECT_EQ(Seen, (std::vector<std::pair<int, std::string>>{{1, "a.txt"}, {3, ""}, {5, "b.txt"}}));
  Seen.clear();
  plat::ParseInotifyEvents(Buffer.data(), Buffer.size() - 1, Collect);  // the last name cut short
  EXPECT_EQ(Seen.size(), 2u);
  Seen.clear();
  plat::ParseInotifyEvents(Buffer.data(), 10, Collect);  // not even a header
  EXPECT_TRUE(Seen.empty());
}

TEST(MediaMountPoints, WhereAMediumWouldBeMounted) {
  const std::vector<plat::TMediaFolder> Folders = plat::DefaultMediaFolders();
  struct TCase {
    const char* Path;
    const char* Want;
  };
  const TCase Cases[] = {
      {"/media/ann/STICK/docs/a.txt", "/media/ann/STICK"},
      {"/media/STICK/a.txt", "/media/STICK"},
      {"/media/ann/a.txt", ""},  // the user's own level holds media, not files
      {"/run/media/ann/CARD/a.txt", "/run/media/ann/CARD"},
      {"/mnt/backup/a.txt", "/mnt/backup"},
      {"/mnt/a.txt", ""},
      {"/media", ""},
      {"/home/ann/a.txt", ""},
      {"/mediation/x/a.txt", ""},
  };
  for (const TCase& C : Cases) EXPECT_EQ(plat::MediaMountPointFor(C.Path, Folders, "ann"), C.Want) << C.Path;
}

}  // namespace
}  // namespace undotest
