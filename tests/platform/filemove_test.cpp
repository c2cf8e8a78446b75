#include "platform/filemove.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "platform/exceptions.h"
#include "platform/flushgroup.h"
#include "support/TestFolders.h"

namespace fs = std::filesystem;
using namespace testsupport;

namespace {

struct stat StatOf(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st;
}

// Gives a file the mode 0640 and a last-write time far in the past, so that keeping them can be seen.
constexpr time_t kOldTime = 1'000'000'000;  // 2001-09-09
void MakeOld(const fs::path& p) {
  ::chmod(p.c_str(), 0640);
  const struct timespec times[2] = {{kOldTime - 100, 0}, {kOldTime, 500}};
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
}

// Makes MoveOrCopyFile's rename fail as it does between two file systems, for the life of the object.
class TCrossDeviceRename {
 public:
  TCrossDeviceRename() : saved_(plat::testing_hooks::MoveRename) {
    plat::testing_hooks::MoveRename = [](const char*, const char*) {
      errno = EXDEV;
      return -1;
    };
  }
  ~TCrossDeviceRename() { plat::testing_hooks::MoveRename = saved_; }

 private:
  int (*saved_)(const char*, const char*);
};

bool Later(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec > b.tv_nsec);
}

}  // namespace

// A move onto an existing file replaces it, keeps the moved file's last-write time and marks it as arrived now.
TEST(MoveOrCopyFile, MoveReplacesDestinationAndStampsIt) {
  for (bool crossDevice : {false, true}) {
    SCOPED_TRACE(crossDevice ? "across file systems" : "one file system");
    TTempFolder t;
    WriteBytes(t.Path() / "src.txt", "moved content");
    WriteBytes(t.Path() / "dst.txt", "old backup, longer than the new one");
    MakeOld(t.Path() / "src.txt");
    const struct timespec changed = StatOf(t.Path() / "src.txt").st_ctim;
    // File systems stamp with a coarse clock: leave a few ticks between the last change and the move.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    std::optional<TCrossDeviceRename> hook;
    if (crossDevice) hook.emplace();
    EXPECT_TRUE(plat::MoveOrCopyFile(t.Name("src.txt"), t.Name("dst.txt"), true));
    hook.reset();
    EXPECT_EQ(Listing(t.Path()), std::vector<std::string>{"dst.txt"});
    EXPECT_EQ(ReadBytes(t.Path() / "dst.txt"), "moved content");
    const struct stat st = StatOf(t.Path() / "dst.txt");
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_mtim.tv_sec, kOldTime);
    // The status-change time stands in for the creation time that Linux does not let a program set.
    EXPECT_TRUE(Later(st.st_ctim, changed));
  }
}

// A move that cannot be made reports false, raises nothing and leaves the source where it was.
TEST(MoveOrCopyFile, FailedMoveKeepsTheSource) {
  for (bool crossDevice : {false, true}) {
    SCOPED_TRACE(crossDevice ? "across file systems" : "one file system");
    TTempFolder t;
    WriteBytes(t.Path() / "src.txt", "precious");
    std::optional<TCrossDeviceRename> hook;
    if (crossDevice) hook.emplace();
    // No such folder for the destination, and no such source.
    EXPECT_FALSE(plat::MoveOrCopyFile(t.Name("src.txt"), t.Name("missing/dst.txt"), true));
    EXPECT_FALSE(plat::MoveOrCopyFile(t.Name("absent.txt"), t.Name("dst.txt"), true));
    hook.reset();
    EXPECT_EQ(Listing(t.Path()), std::vector<std::string>{"src.txt"});
    EXPECT_EQ(ReadBytes(t.Path() / "src.txt"), "precious");
  }
}

// Across file systems a link moves as the link: made again with the same text, never turned into a copy of the
// file it points to, which stays untouched. Anything else that is not a regular file is left where it is.
TEST(MoveOrCopyFile, MoveAcrossFileSystemsMovesALinkAsTheLink) {
  TTempFolder t;
  WriteBytes(t.Path() / "file.txt", "x");
  MakeOld(t.Path() / "file.txt");
  fs::create_symlink("file.txt", t.Path() / "link");
  fs::create_directory(t.Path() / "folder");
  TCrossDeviceRename hook;
  EXPECT_TRUE(plat::MoveOrCopyFile(t.Name("link"), t.Name("moved"), true));
  EXPECT_FALSE(plat::MoveOrCopyFile(t.Name("folder"), t.Name("folder2"), true));
  EXPECT_EQ(Listing(t.Path()), (std::vector<std::string>{"file.txt", "folder", "moved"}));
  ASSERT_TRUE(fs::is_symlink(t.Path() / "moved"));
  EXPECT_EQ(fs::read_symlink(t.Path() / "moved"), "file.txt");
  EXPECT_EQ(ReadBytes(t.Path() / "file.txt"), "x");
  EXPECT_EQ(StatOf(t.Path() / "file.txt").st_mtim.tv_sec, kOldTime);
}

// The real thing, where the test machine has a second file system at hand.
TEST(MoveOrCopyFile, MoveBetweenRealFileSystems) {
  TTempFolder t;
  const fs::path other = fs::path("/dev/shm") / ("tvx-move-" + std::to_string(::getpid()));
  std::error_code ec;
  fs::create_directories(other, ec);
  if (ec || StatOf(other).st_dev == StatOf(t.Path()).st_dev) GTEST_SKIP() << "no second file system at hand";
  WriteBytes(t.Path() / "src.txt", std::string(200000, 'q'));
  MakeOld(t.Path() / "src.txt");
  const bool moved =
      plat::MoveOrCopyFile(t.Name("src.txt"), plat::FileNameToUnicode((other / "dst.txt").string()), true);
  const std::string content = ReadBytes(other / "dst.txt");
  const struct stat st = StatOf(other / "dst.txt");
  fs::remove_all(other, ec);
  EXPECT_TRUE(moved);
  EXPECT_FALSE(fs::exists(t.Path() / "src.txt"));
  EXPECT_EQ(content, std::string(200000, 'q'));
  EXPECT_EQ(st.st_mtim.tv_sec, kOldTime);
}

// A copy replaces the destination with the source's content, mode and times, and leaves the source alone.
TEST(MoveOrCopyFile, CopyKeepsModeAndTimes) {
  TTempFolder t;
  WriteBytes(t.Path() / "src.txt", "the content");
  WriteBytes(t.Path() / "dst.txt", "older and longer content");
  MakeOld(t.Path() / "src.txt");
  EXPECT_TRUE(plat::MoveOrCopyFile(t.Name("src.txt"), t.Name("dst.txt"), false));
  EXPECT_EQ(Listing(t.Path()), (std::vector<std::string>{"dst.txt", "src.txt"}));
  EXPECT_EQ(ReadBytes(t.Path() / "src.txt"), "the content");
  EXPECT_EQ(ReadBytes(t.Path() / "dst.txt"), "the content");
  const struct stat st = StatOf(t.Path() / "dst.txt");
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(st.st_mtim.tv_sec, kOldTime);
  EXPECT_EQ(st.st_mtim.tv_nsec, 500);
  // An empty file copies too.
  WriteBytes(t.Path() / "empty", "");
  EXPECT_TRUE(plat::MoveOrCopyFile(t.Name("empty"), t.Name("dst.txt"), false));
  EXPECT_EQ(ReadBytes(t.Path() / "dst.txt"), "");
}

// A copy whose flushes go to a group is as whole as one flushed at once: every byte of a file larger than one transfer,
// the mode and times, no temporary file beside it; the group then flushes the file system (with a folder it cannot
// open, every file system) without error, and a group due after each file flushes as files are counted.
TEST(MoveOrCopyFile, CopyLeavingItsFlushToAGroup) {
  TTempFolder t;
  std::string big(3 << 20, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 23);
  WriteBytes(t.Path() / "src.txt", big);
  WriteBytes(t.Path() / "dst.txt", "older content");
  MakeOld(t.Path() / "src.txt");
  plat::TFlushGroup group(1, 3600);
  EXPECT_TRUE(plat::MoveOrCopyFile(t.Name("src.txt"), t.Name("dst.txt"), false, &group));
  EXPECT_EQ(Listing(t.Path()), (std::vector<std::string>{"dst.txt", "src.txt"}));
  EXPECT_TRUE(ReadBytes(t.Path() / "dst.txt") == big);
  const struct stat st = StatOf(t.Path() / "dst.txt");
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(st.st_mtim.tv_sec, kOldTime);
  EXPECT_NO_THROW(group.FileDone());
  group.Note((t.Path() / "absent").string(), 0);
  EXPECT_NO_THROW(group.Flush());
  EXPECT_NO_THROW(group.Flush());
}

// A copy that fails raises the stream error of its cause and leaves an existing destination as it was.
TEST(MoveOrCopyFile, FailedCopyRaisesAndKeepsTheDestination) {
  TTempFolder t;
  WriteBytes(t.Path() / "dst.txt", "kept");
  fs::create_directory(t.Path() / "folder");
  WriteBytes(t.Path() / "src.txt", "x");
  EXPECT_THROW(plat::MoveOrCopyFile(t.Name("absent.txt"), t.Name("dst.txt"), false), EFOpenError);
  EXPECT_THROW(plat::MoveOrCopyFile(t.Name("folder"), t.Name("dst.txt"), false), EFOpenError);
  EXPECT_THROW(plat::MoveOrCopyFile(t.Name("src.txt"), t.Name("missing/dst.txt"), false), EFCreateError);
  EXPECT_THROW(plat::MoveOrCopyFile(t.Name("src.txt"), t.Name("folder"), false), EFCreateError);
  EXPECT_EQ(ReadBytes(t.Path() / "dst.txt"), "kept");
  EXPECT_EQ(Listing(t.Path()), (std::vector<std::string>{"dst.txt", "folder", "src.txt"}));
}

TEST(MoveOrCopyFile, StampOfAMissingFileDoesNothing) {
  TTempFolder t;
  plat::StampCreationTime(t.Name("absent.txt"));
  EXPECT_TRUE(Listing(t.Path()).empty());
}
