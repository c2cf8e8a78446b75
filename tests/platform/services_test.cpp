// Single-instance locks, programs started with an inherited channel (wait with a timeout, kill), the folder
// watcher, private temporary files and the safe writer's caller-named temporary.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <thread>

#include "platform/SafeFileWriter.h"
#include "platform/folderwatch.h"
#include "platform/instancelock.h"
#include "platform/process.h"
#include "platform/tempfiles.h"
#include "support/ChildProcess.h"
#include "support/TestFolders.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

TEST(InstanceLock, OneHolderAtATimeAndTheLockGoesWithTheProcess) {
  testsupport::TUserSandbox box;
  plat::TInstanceLock first(u"undo");
  EXPECT_TRUE(first.TryAcquire());
  EXPECT_TRUE(first.TryAcquire());  // held already
  plat::TInstanceLock second(u"undo");
  EXPECT_FALSE(second.TryAcquire()) << "a second opener of the same file is refused";
  // Another process is refused too, and gets it once we let go.
  std::string path = plat::UnicodeToFileName(first.Path());
  EXPECT_EQ(testsupport::InChild([&] {
              plat::TInstanceLock other(u"undo");
              return other.TryAcquire() ? testsupport::ChildCheckFailed("another process is refused the held lock") : 0;
            }),
            0);
  first.Release();
  EXPECT_TRUE(second.TryAcquire());
  second.Release();
  // A holder that dies without releasing leaves the lock free.
  EXPECT_EQ(testsupport::InChild([&] {
              plat::TInstanceLock other(u"undo");
              if (!other.TryAcquire()) return testsupport::ChildCheckFailed("the child takes the free lock");
              ::_exit(0);
            }),
            0);
  EXPECT_TRUE(first.TryAcquire());
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The child gets our socket end as descriptor 3 and nothing else of ours; it answers through it.
TEST(Process, InheritedChannelWaitWithTimeoutAndKill) {
  int ours, theirs;
  plat::CreateSocketPair(ours, theirs);
  plat::TSpawnOptions o;
  o.InheritedFd = theirs;
  pid_t pid = plat::SpawnProcess({u"sh", u"-c", u"read line <&3; echo \"got $line\" >&3"}, o);
  ::close(theirs);
  ASSERT_EQ(::write(ours, "hello\n", 6), 6);
  char buf[64] = {};
  ssize_t n = ::read(ours, buf, sizeof buf - 1);
  EXPECT_EQ(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0), "got hello\n");
  int code = -1;
  EXPECT_TRUE(plat::WaitProcessFor(pid, 10s, code));
  EXPECT_EQ(code, 0);
  ::close(ours);

  // A channel that is descriptor 3 already still reaches the child (not closed by close-on-exec).
  plat::CreateSocketPair(ours, theirs);
  if (::fcntl(plat::kInheritedChannelFd, F_GETFD) == -1) {
    ASSERT_EQ(::dup3(theirs, plat::kInheritedChannelFd, O_CLOEXEC), plat::kInheritedChannelFd);
    ::close(theirs);
    theirs = plat::kInheritedChannelFd;
    o.InheritedFd = theirs;
    pid = plat::SpawnProcess({u"sh", u"-c", u"echo three >&3"}, o);
    ::close(theirs);
    char three[16] = {};
    EXPECT_EQ(::read(ours, three, sizeof three - 1), 6);
    EXPECT_STREQ(three, "three\n");
    EXPECT_EQ(plat::WaitProcess(pid), 0);
  } else {
    ::close(theirs);
  }
  ::close(ours);

  pid = plat::SpawnProcess({u"sleep", u"30"});
  EXPECT_FALSE(plat::WaitProcessFor(pid, 50ms, code));
  plat::KillProcess(pid);
  EXPECT_TRUE(plat::WaitProcessFor(pid, 10s, code));
  EXPECT_EQ(code, 128 + SIGKILL);
  EXPECT_THROW(plat::WaitProcessFor(pid, 10ms, code), plat::EProcessError) << "reaped already";
}

TEST(FolderWatcher, ChangesByFolderAndLostWatches) {
  testsupport::TTempFolder t;
  fs::create_directories(t.Path() / "a");
  fs::create_directories(t.Path() / "b");
  plat::TEventLoop loop;
  std::vector<plat::TFolderChange> seen;
  plat::TFolderWatcher w(
      loop, [&](const std::vector<plat::TFolderChange>& c) { seen.insert(seen.end(), c.begin(), c.end()); });
  EXPECT_TRUE(w.AddFolder(t.Name("a")));
  EXPECT_TRUE(w.AddFolder(t.Name("b")));
  EXPECT_FALSE(w.AddFolder(t.Name("missing")));
  testsupport::WriteBytes(t.Path() / "file-not-watched", "x");
  for (int i = 0; i < 20; ++i) testsupport::WriteBytes(t.Path() / "a" / ("f" + std::to_string(i)), "x");
  ASSERT_TRUE(loop.RunUntil([&] { return !seen.empty(); }, 10s));
  loop.RunUntil([] { return false; }, 20ms);
  std::set<std::u16string> folders;
  for (auto& c : seen) {
    EXPECT_EQ(c.Kind, plat::TFolderChange::Changed);
    folders.insert(c.Folder);
  }
  EXPECT_EQ(folders, std::set<std::u16string>{t.Name("a")});
  EXPECT_LT(seen.size(), 20u) << "twenty files in one folder are not twenty reports";

  seen.clear();
  fs::remove_all(t.Path() / "b");
  ASSERT_TRUE(loop.RunUntil(
      [&] {
        for (auto& c : seen)
          if (c.Kind == plat::TFolderChange::WatchLost) return true;
        return false;
      },
      10s));
  EXPECT_EQ(w.Count(), 1u);
  w.RemoveFolder(t.Name("a"));
  EXPECT_EQ(w.Count(), 0u);
}

// More events than the kernel queues: the watcher reports the overflow, after which every folder may have changed.
TEST(FolderWatcher, QueueOverflowIsReported) {
  testsupport::TTempFolder t;
  int limit = 16384;
  if (FILE* f = std::fopen("/proc/sys/fs/inotify/max_queued_events", "r")) {
    if (std::fscanf(f, "%d", &limit) != 1) limit = 16384;
    std::fclose(f);
  }
  if (limit > 100000) GTEST_SKIP() << "the kernel's queue is too long to fill here";
  plat::TEventLoop loop;
  bool overflow = false;
  plat::TFolderWatcher w(loop, [&](const std::vector<plat::TFolderChange>& c) {
    for (auto& x : c) overflow |= x.Kind == plat::TFolderChange::Overflow;
  });
  ASSERT_TRUE(w.AddFolder(t.Name("")));
  // Each new empty file gives at least two events (created, closed after writing); nothing reads meanwhile.
  for (int i = 0; i <= limit / 2 + 10; ++i) testsupport::WriteBytes(t.Path() / std::to_string(i), "");
  EXPECT_TRUE(loop.RunUntil([&] { return overflow; }, 20s));
}

TEST(TempFiles, PrivateFolderPrefixesAndThePreference) {
  testsupport::TTempFolder t;
  testsupport::TScopedEnv env;
  fs::create_directories(t.Path() / "tmp");
  env.Set("TMPDIR", t.Bytes("tmp"));
  // In a child, so that the process's folder (made once) lies in this test's folder and goes with its exit.
  EXPECT_EQ(testsupport::InChild([&] {
              std::u16string z = plat::CreateTempFileName(plat::kTempPrefixArchive);
              std::u16string v = plat::CreateTempFileName(plat::kTempPrefixTarget);
              std::u16string c = plat::CreateTempFileName(plat::kTempPrefixDecompressed);
              fs::path folder = fs::path(plat::UnicodeToFileName(z)).parent_path();
              if (folder.parent_path() != t.Path() / "tmp")
                return testsupport::ChildCheckFailed("the process's folder lies in TMPDIR");
              if (fs::status(folder).permissions() != fs::perms::owner_all)
                return testsupport::ChildCheckFailed("the process's folder is private (0700)");
              for (auto& [name, prefix] : {std::pair{z, "tvz"}, {v, "tvt"}, {c, "tvc"}}) {
                fs::path p = plat::UnicodeToFileName(name);
                if (p.filename().string().rfind(prefix, 0) != 0)
                  return testsupport::ChildCheckFailed("each kind of temporary file has its prefix");
                if (fs::status(p).permissions() != (fs::perms::owner_read | fs::perms::owner_write))
                  return testsupport::ChildCheckFailed("a temporary file is private (0600)");
              }
              if (z == v) return testsupport::ChildCheckFailed("two temporary files get two names");
              std::exit(0);  // a normal exit removes the folder
            }),
            0);
  EXPECT_TRUE(testsupport::Listing(t.Path() / "tmp").empty()) << "the process's folder is removed at exit";

  fs::create_directories(t.Path() / "pref");
  plat::SetTempFolderPreference(t.Name("pref"));
  std::u16string p = plat::CreateTempFileName(plat::kTempPrefixTarget);
  plat::SetTempFolderPreference({});
  EXPECT_EQ(fs::path(plat::UnicodeToFileName(p)).parent_path(), t.Path() / "pref");
}

// The target control's own temporary names: exclusive, no link followed, 0600, and the usual commit.
TEST(SafeFileWriter, CallerNamedTemporaryIsExclusive) {
  testsupport::TTempFolder t;
  testsupport::WriteBytes(t.Path() / "target.txt", "old");
  ::chmod(t.Bytes("target.txt").c_str(), 0644);
  std::u16string temp = t.Name("target.txt.Tarvex~Temp~1");
  {
    plat::SafeFileWriter w(t.Name("target.txt"), temp);
    struct stat st;
    ASSERT_EQ(::stat(t.Bytes("target.txt.Tarvex~Temp~1").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The name is taken now: a second writer must choose another.
    EXPECT_THROW(plat::SafeFileWriter(t.Name("target.txt"), temp), plat::ETempNameTaken);
    w.WriteBuffer("new", 3);
    w.Commit();
  }
  EXPECT_EQ(testsupport::ReadBytes(t.Path() / "target.txt"), "new");
  EXPECT_EQ(testsupport::Listing(t.Path()), std::vector<std::string>{"target.txt"});
  struct stat st;
  ASSERT_EQ(::stat(t.Bytes("target.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);

  // A link planted at the temporary name is not followed.
  testsupport::WriteBytes(t.Path() / "victim", "keep");
  fs::create_symlink(t.Path() / "victim", t.Path() / "planted");
  EXPECT_THROW(plat::SafeFileWriter(t.Name("target.txt"), t.Name("planted")), plat::ETempNameTaken);
  EXPECT_EQ(testsupport::ReadBytes(t.Path() / "victim"), "keep");
  // Abandoned: the caller's temporary goes, the target stays.
  {
    plat::SafeFileWriter w(t.Name("target.txt"), temp);
    w.WriteBuffer("dropped", 7);
  }
  EXPECT_FALSE(fs::exists(t.Path() / "target.txt.Tarvex~Temp~1"));
  EXPECT_EQ(testsupport::ReadBytes(t.Path() / "target.txt"), "new");
}
