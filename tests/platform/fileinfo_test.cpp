// File status queries: identity across the names of one file, dates, and the read-only state for a user who may
// not write (as root the child drops to "nobody").
#include "platform/fileinfo.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "../support/ChildProcess.h"
#include "../support/TestFolders.h"
#include "platform/strings.h"

namespace fs = std::filesystem;
using testsupport::InChild;
using testsupport::TTempFolder;
using testsupport::WriteBytes;

// Sameness is judged by the file behind a name, not by the text of the name. Each pair is asked in
// both orders, so an answer that depends on which name comes first fails too.
TEST(FileInfo, SameFileByIdentity) {
  TTempFolder t;
  WriteBytes(t.Path() / "a.txt", "a");
  // Needs a file system that tells case apart; on one that does not, this write would overwrite
  // a.txt and the row expecting two different files would fail.
  WriteBytes(t.Path() / "A.txt", "A");
  fs::create_hard_link(t.Path() / "a.txt", t.Path() / "hard.txt");
  fs::create_symlink("a.txt", t.Path() / "rel-link.txt");  // relative to the link's folder
  // The target is never created, so neither gone.txt nor dangling.txt leads to a file. Two
  // different names without a file are not the same, whereas gone.txt compared with itself is, by
  // its name alone.
  fs::create_symlink(t.Path() / "gone.txt", t.Path() / "dangling.txt");
  fs::create_directories(t.Path() / "sub");
  // The folder sub has to exist, because the system looks it up before it follows the ".." back to
  // a.txt.
  const std::u16string dotted = plat::FileNameToUnicode((t.Path() / "sub" / ".." / "a.txt").string());
  struct Row {
    std::u16string a, b;
    bool same;
  } rows[] = {
      {t.Name("a.txt"), t.Name("a.txt"), true},        {t.Name("a.txt"), t.Name("hard.txt"), true},
      {t.Name("a.txt"), t.Name("rel-link.txt"), true}, {t.Name("a.txt"), dotted, true},
      {t.Name("a.txt"), t.Name("A.txt"), false},       {t.Name("gone.txt"), t.Name("dangling.txt"), false},
      {t.Name("gone.txt"), t.Name("gone.txt"), true},  {t.Name("a.txt"), u"", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(plat::Utf16ToUtf8(r.a) + " / " + plat::Utf16ToUtf8(r.b));
    EXPECT_EQ(plat::SameFile(r.a, r.b), r.same);
    EXPECT_EQ(plat::SameFile(r.b, r.a), r.same);
  }
}

TEST(FileInfo, StatusAndLastWriteTime) {
  TTempFolder t;
  WriteBytes(t.Path() / "a.txt", "abc");
  // The first entry is the access time, left as it is; the second is the last-write time, whose
  // 123000000 nanoseconds are the 123 milliseconds expected below.
  struct timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 123000000}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (t.Path() / "a.txt").c_str(), times, 0), 0);
  fs::create_symlink("a.txt", t.Path() / "link.txt");
  plat::TFileStatus s;
  ASSERT_TRUE(plat::GetFileStatus(t.Name("link.txt"), s));  // the link is followed
  EXPECT_TRUE(s.IsRegular);
  // Three bytes are the content "abc"; the link itself would give 5, the length of its text
  // "a.txt".
  EXPECT_EQ(s.Size, 3);
  EXPECT_EQ(s.LastWrite.tv_sec, 1700000000);
  TDateTime d;
  ASSERT_TRUE(plat::GetFileLastWriteTime(t.Name("a.txt"), d));
  // The expected value goes through the same local-time conversion, so the check holds in whatever
  // time zone the test runs.
  EXPECT_EQ(d, plat::UnixToLocalDateTime(1700000000, 123000000));
  EXPECT_EQ(plat::DecodeDateTime(d).millisecond, 123);
  EXPECT_FALSE(plat::GetFileLastWriteTime(t.Name(""), d));  // a folder has no last-write time here
  EXPECT_FALSE(plat::GetFileLastWriteTime(t.Name("none"), d));
  EXPECT_FALSE(plat::GetFileStatus(t.Name("none"), s));
}

// Read-only means that we may not write; clearing it adds the owner's write permission, which only the owner gets.
// Names are made absolute against the current folder whether or not they exist; what exists is resolved.
TEST(FileInfo, ExpandFileNameIsAbsoluteAlsoForMissingNames) {
  TTempFolder t;
  fs::create_directories(t.Path() / "real");
  fs::create_symlink("real", t.Path() / "link");
  // Existing parts come back resolved, so the expected names must start from the resolved folder
  // too, in case the temporary folder is itself reached through a link.
  const std::string base = fs::canonical(t.Path()).string();
  // The current folder belongs to the whole process; changing it in a child leaves the other
  // tests' relative names alone.
  const int code = InChild([&] {
    fs::current_path(t.Path());
    // In "new/dir/../x" nothing exists, so ".." just takes away "dir" and leaves new/x. In
    // "link/missing" the existing link becomes "real" and the missing rest is appended.
    const struct {
      const char* Name;
      std::string Expected;
    } rows[] = {{"missing.txt", base + "/missing.txt"},
                {"new/dir/../x", base + "/new/x"},
                {"link/missing", base + "/real/missing"},
                {".", base},
                {"/", "/"}};
    int failed = 0;
    for (const auto& r : rows) {
      const std::string got = plat::UnicodeToFileName(plat::ExpandFileName(plat::FileNameToUnicode(r.Name)));
      if (got != r.Expected) {
        std::fprintf(stderr, "%s: %s, not %s\n", r.Name, got.c_str(), r.Expected.c_str());
        ++failed;
      }
    }
    // The number of wrong rows is the child's result, so 0 means that all matched; the details
    // went to stderr.
    return failed;
  });
  EXPECT_EQ(code, 0);
  // An empty name stays empty and does not turn into the current folder.
  EXPECT_EQ(plat::ExpandFileName(u""), u"");
}

TEST(FileInfo, ReadOnlyForUsAndClearingIt) {
  TTempFolder t{testsupport::TReachableByOthers{}};
  WriteBytes(t.Path() / "mine.txt", "m");
  WriteBytes(t.Path() / "theirs.txt", "t");
  ::chown((t.Path() / "mine.txt").c_str(), 65534, 65534);
  ::chmod((t.Path() / "mine.txt").c_str(), 0444);
  ::chmod((t.Path() / "theirs.txt").c_str(), 0644);
  const int code = InChild([&] {
    // Root may write whatever the mode says, so the rights must be dropped before the first check.
    // A refusal is handed on as the result and sorted out after the child ends.
    if (const int refused = testsupport::BecomeUnprivilegedIn(t.Path())) return refused;
    plat::TFileStatus s;
    if (!plat::GetFileStatus(t.Name("mine.txt"), s) || !s.ReadOnly)
      return testsupport::ChildCheckFailed("a file without write permission counts as read-only");
    if (!plat::ClearReadOnlyAttribute(t.Name("mine.txt")))
      return testsupport::ChildCheckFailed("the owner can clear the read-only attribute");
    if (!plat::GetFileStatus(t.Name("mine.txt"), s) || s.ReadOnly)
      return testsupport::ChildCheckFailed("the cleared file no longer counts as read-only");
    struct stat st;
    ::stat((t.Path() / "mine.txt").c_str(), &st);
    // The mask leaves only the permission bits: 0444 plus the owner's 0200 gives 0644, with group
    // and others still unable to write.
    if ((st.st_mode & 0777) != 0644)
      return testsupport::ChildCheckFailed("clearing gives the owner write permission only (0644)");
    // Mode 0644 does let its owner write, so this passes only if the answer depends on who asks,
    // not on the mode alone.
    if (!plat::GetFileStatus(t.Name("theirs.txt"), s) || !s.ReadOnly)
      return testsupport::ChildCheckFailed("another user's file counts as read-only");
    // Only a file's owner or root may change its mode, so the call must report failure.
    if (plat::ClearReadOnlyAttribute(t.Name("theirs.txt")))
      return testsupport::ChildCheckFailed("clearing another user's read-only attribute fails");
    if (!plat::SetReadOnlyAttribute(t.Name("mine.txt")))
      return testsupport::ChildCheckFailed("the owner can set the read-only attribute");
    return plat::GetFileStatus(t.Name("mine.txt"), s) && s.ReadOnly
               ? 0
               : testsupport::ChildCheckFailed("the file counts as read-only again");
  });
  // These results mean that the checks could not run, so they are taken out before the comparison
  // with 0 would count them as failures.
  if (code == testsupport::kChildSkipped || code == testsupport::kChildCannotReach)
    GTEST_SKIP() << testsupport::UnprivilegedSkipReason(code, t.Path());
  EXPECT_EQ(code, 0);
}
