#include "platform/SafeFileWriter.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "platform/tempfiles.h"
#include "support/ChildProcess.h"
#include "support/TestFolders.h"

namespace fs = std::filesystem;
using testsupport::InChild;
using testsupport::Listing;
using testsupport::ReadBytes;
using testsupport::TTempFolder;
using testsupport::WriteBytes;

namespace {

mode_t ModeOf(const fs::path& p) {
  struct stat st;
  EXPECT_EQ(::stat(p.c_str(), &st), 0);
  return st.st_mode & 07777;
}

}  // namespace

TEST(SafeFileWriter, NewFileGetsContentAndUmaskMode) {
  TTempFolder t;
  mode_t old = ::umask(027);
  plat::WriteFileAtomically(t.Name("new.txt"), "hello");
  ::umask(old);
  EXPECT_EQ(ReadBytes(t.Path() / "new.txt"), "hello");
  EXPECT_EQ(ModeOf(t.Path() / "new.txt"), 0640u);
  EXPECT_EQ(Listing(t.Path()), std::vector<std::string>{"new.txt"});
}

TEST(SafeFileWriter, ReplacementKeepsModeAndLeavesNoTemporary) {
  TTempFolder t;
  WriteBytes(t.Path() / "a.txt", "old content that is longer");
  ::chmod((t.Path() / "a.txt").c_str(), 0751);
  plat::WriteFileAtomically(t.Name("a.txt"), "new");
  EXPECT_EQ(ReadBytes(t.Path() / "a.txt"), "new");
  EXPECT_EQ(ModeOf(t.Path() / "a.txt"), 0751u);
  EXPECT_EQ(Listing(t.Path()), std::vector<std::string>{"a.txt"});
}

TEST(SafeFileWriter, TargetIsUntouchedUntilCommitAndAbandonRemovesOnlyItsOwnTemporary) {
  TTempFolder t;
  WriteBytes(t.Path() / "a.txt", "old");
  // A file that looks like one of our temporaries but belongs to someone else.
  WriteBytes(t.Path() / ".a.txt.tvx-foreign", "theirs");
  std::u16string temp;
  {
    plat::SafeFileWriter w(t.Name("a.txt"));
    temp = w.TempName();
    w.WriteBuffer("new content", 11);
    EXPECT_EQ(ReadBytes(t.Path() / "a.txt"), "old");
    EXPECT_TRUE(fs::exists(plat::UnicodeToFileName(temp)));
    // The temporary is private until it replaces the target.
    EXPECT_EQ(ModeOf(plat::UnicodeToFileName(temp)), 0600u);
  }  // destroyed without Commit
  EXPECT_FALSE(fs::exists(plat::UnicodeToFileName(temp)));
  EXPECT_EQ(ReadBytes(t.Path() / "a.txt"), "old");
  EXPECT_EQ(ReadBytes(t.Path() / ".a.txt.tvx-foreign"), "theirs");
}

TEST(SafeFileWriter, IsAStreamThatReadsBackAndClosesOnCommit) {
  TTempFolder t;
  plat::SafeFileWriter w(t.Name("s.bin"));
  w.WriteBuffer("abcdef", 6);
  w.SetPosition(2);
  char buf[3] = {};
  w.ReadBuffer(buf, 3);
  EXPECT_EQ(std::string(buf, 3), "cde");
  w.SetSize(4);
  EXPECT_EQ(w.Size(), 4);
  w.Commit();
  EXPECT_TRUE(w.Committed());
  EXPECT_EQ(ReadBytes(t.Path() / "s.bin"), "abcd");
  EXPECT_THROW(w.WriteBuffer("x", 1), EWriteError);
  EXPECT_THROW(w.Commit(), EWriteError);
}

TEST(SafeFileWriter, SymbolicLinksStayLinksAndTheirTargetIsWritten) {
  struct Row {
    const char* what;
    std::vector<std::pair<std::string, std::string>> links;  // link name -> link text, made in order
    const char* target;                                      // the file that must receive the content
    bool targetExists;
  };
  const Row rows[] = {
      {"relative link", {{"link", "real.txt"}}, "real.txt", true},
      {"chain of two links", {{"mid", "real.txt"}, {"link", "mid"}}, "real.txt", true},
      {"link into a subfolder", {{"link", "sub/real.txt"}}, "sub/real.txt", true},
      {"dangling link creates its target", {{"link", "sub/created.txt"}}, "sub/created.txt", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    TTempFolder t;
    fs::create_directories(t.Path() / "sub");
    if (r.targetExists) WriteBytes(t.Path() / r.target, "old");
    for (auto& [name, text] : r.links) fs::create_symlink(text, t.Path() / name);
    plat::WriteFileAtomically(t.Name("link"), "new");
    EXPECT_TRUE(fs::is_symlink(t.Path() / "link"));
    EXPECT_EQ(ReadBytes(t.Path() / r.target), "new");
    EXPECT_EQ(ReadBytes(t.Path() / "link"), "new");
  }
}

// A file the system makes of its own (a backup, a history) replaces a link planted at its name: the file the link
// leads to keeps its content, mode and owner, whether it exists or the link dangles.
TEST(SafeFileWriter, ReplacingALinkAtTheNameLeavesWhatItLeadsToAlone) {
  for (const bool targetExists : {true, false}) {
    SCOPED_TRACE(targetExists ? "link to a private file" : "dangling link");
    TTempFolder t;
    if (targetExists) {
      WriteBytes(t.Path() / "private.txt", "private");
      fs::permissions(t.Path() / "private.txt", fs::perms::owner_read | fs::perms::owner_write);
    }
    fs::create_symlink(t.Path() / "private.txt", t.Path() / "made.bak");
    plat::SafeFileWriter w(t.Name("made.bak"), plat::TLinkAtName::Replace);
    w.WriteBuffer("copy", 4);
    w.SetMode(0640);
    w.Commit();
    EXPECT_FALSE(fs::is_symlink(t.Path() / "made.bak"));
    EXPECT_EQ(ReadBytes(t.Path() / "made.bak"), "copy");
    EXPECT_EQ(ModeOf(t.Path() / "made.bak"), 0640u);
    if (targetExists) {
      EXPECT_EQ(ReadBytes(t.Path() / "private.txt"), "private");
      EXPECT_EQ(ModeOf(t.Path() / "private.txt"), 0600u);
    } else {
      EXPECT_FALSE(fs::exists(t.Path() / "private.txt"));
    }
  }
}

TEST(SafeFileWriter, RefusesTargetsThatAreNotRegularFiles) {
  TTempFolder t;
  fs::create_directories(t.Path() / "dir");
  ASSERT_EQ(::mkfifo((t.Path() / "fifo").c_str(), 0600), 0);
  fs::create_symlink("dir", t.Path() / "linktodir");
  fs::create_symlink("loop2", t.Path() / "loop1");
  fs::create_symlink("loop1", t.Path() / "loop2");
  for (const char* leaf : {"dir", "fifo", "linktodir", "loop1", "missing/x.txt"}) {
    SCOPED_TRACE(leaf);
    EXPECT_THROW(plat::SafeFileWriter w(t.Name(leaf)), EFCreateError);
  }
  EXPECT_THROW(plat::SafeFileWriter w(u"/dev/null"), EFCreateError);
  // Nothing was created beside the refused targets.
  EXPECT_EQ(Listing(t.Path()), (std::vector<std::string>{"dir", "fifo", "linktodir", "loop1", "loop2"}));
  EXPECT_TRUE(fs::is_empty(t.Path() / "dir"));
}

// A write that fails part-way (here a file-size limit, standing in for a full disk) is an error, and the
// old content survives with no temporary left.
TEST(SafeFileWriter, FailingWriteKeepsTheOldContent) {
  TTempFolder t;
  WriteBytes(t.Path() / "a.txt", "precious");
  int code = InChild([&] {
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim = {4096, 4096};
    if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) return 77;
    try {
      plat::WriteFileAtomically(t.Name("a.txt"), std::string(100000, 'x'));
      return testsupport::ChildCheckFailed("a write over the size limit fails");
    } catch (const EWriteError&) {
      return 0;
    }
  });
  if (code == 77) GTEST_SKIP() << "cannot limit the file size";
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ReadBytes(t.Path() / "a.txt"), "precious");
  EXPECT_EQ(Listing(t.Path()), std::vector<std::string>{"a.txt"});
}

// A target that a rename cannot replace (a file that is a mount point of its own) is written in place.
TEST(SafeFileWriter, RenameAcrossDevicesFallsBackToCopyInPlace) {
  TTempFolder t;
  WriteBytes(t.Path() / "a.txt", "old content, longer than the new");
  struct stat before;
  ASSERT_EQ(::stat((t.Path() / "a.txt").c_str(), &before), 0);
  auto saved = plat::testing_hooks::RenameFile;
  plat::testing_hooks::RenameFile = [](const char*, const char*) {
    errno = EXDEV;
    return -1;
  };
  plat::WriteFileAtomically(t.Name("a.txt"), "new");
  plat::testing_hooks::RenameFile = saved;
  struct stat after;
  ASSERT_EQ(::stat((t.Path() / "a.txt").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(ReadBytes(t.Path() / "a.txt"), "new");
  EXPECT_EQ(Listing(t.Path()), std::vector<std::string>{"a.txt"});
}

TEST(SafeFileWriter, OwnerOfTheOldFileIsKept) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  TTempFolder t;
  WriteBytes(t.Path() / "a.txt", "old");
  ASSERT_EQ(::chown((t.Path() / "a.txt").c_str(), 65534, 65534), 0);
  ::chmod((t.Path() / "a.txt").c_str(), 04750);  // set-id bits survive the change of owner
  plat::WriteFileAtomically(t.Name("a.txt"), "new");
  struct stat st;
  ASSERT_EQ(::stat((t.Path() / "a.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 04750u);
}

// A read-only file is refused for a user who may not write it (as root, the child drops to "nobody").
TEST(SafeFileWriter, ReadOnlyFileIsRefused) {
  TTempFolder t{testsupport::TReachableByOthers{}};
  WriteBytes(t.Path() / "ro.txt", "old");
  ::chmod((t.Path() / "ro.txt").c_str(), 0444);
  int code = InChild([&] {
    if (const int refused = testsupport::BecomeUnprivilegedIn(t.Path())) return refused;
    try {
      plat::WriteFileAtomically(t.Name("ro.txt"), "new");
      return testsupport::ChildCheckFailed("a write over another user's read-only file fails");
    } catch (const EFCreateError&) {
      return 0;
    }
  });
  if (code == testsupport::kChildSkipped || code == testsupport::kChildCannotReach)
    GTEST_SKIP() << testsupport::UnprivilegedSkipReason(code, t.Path());
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ReadBytes(t.Path() / "ro.txt"), "old");
}

// A target moved away before Commit (as a backup) is replaced by a file with the moved file's mode.
TEST(SafeFileWriter, AttributesFromAnotherFile) {
  TTempFolder t;
  WriteBytes(t.Path() / "a.txt", "old");
  ::chmod((t.Path() / "a.txt").c_str(), 0604);
  plat::SafeFileWriter w(t.Name("a.txt"));
  w.WriteBuffer("new", 3);
  fs::rename(t.Path() / "a.txt", t.Path() / "a.bak");
  w.TakeAttributesFrom(t.Name("a.bak"));
  w.Commit();
  EXPECT_EQ(ReadBytes(t.Path() / "a.txt"), "new");
  struct stat st;
  ASSERT_EQ(::stat((t.Path() / "a.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
}

// An unnamed file made beside the target becomes the new content as it is, followed by what is written after it; it
// gets the target's mode like any temporary (not the 0600 it was made with), the target is untouched until Commit,
// and an abandoned writer removes the name it gave the file. Only the adopted temporary lies beside the target.
TEST(SafeFileWriter, AdoptsAnUnnamedFileMadeBesideTheTarget) {
  TTempFolder t;
  WriteBytes(t.Path() / "a.txt", "old");
  ::chmod((t.Path() / "a.txt").c_str(), 0640);
  for (const bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "committed" : "abandoned");
    plat::TUnnamedTempFile aside(t.Name("."));
    ASSERT_TRUE(aside.InFolderAsked());
    aside.Append("made aside, ", 12);
    plat::SafeFileWriter w(t.Name("a.txt"));
    const std::u16string ownTemp = w.TempName();
    ASSERT_TRUE(aside.GiveTo(w));
    EXPECT_NE(w.TempName(), ownTemp);
    EXPECT_EQ(w.Position(), 12);
    w.WriteBuffer("then the rest", 13);
    EXPECT_EQ(ReadBytes(t.Path() / "a.txt"), "old");
    EXPECT_EQ(Listing(t.Path()).size(), 2u);
    EXPECT_EQ(ReadBytes(plat::UnicodeToFileName(w.TempName())), "made aside, then the rest");
    if (commit)
      w.Commit();
    else
      w.Abandon();
    EXPECT_EQ(Listing(t.Path()), std::vector<std::string>{"a.txt"});
  }
  EXPECT_EQ(ReadBytes(t.Path() / "a.txt"), "made aside, then the rest");
  EXPECT_EQ(ModeOf(t.Path() / "a.txt"), 0640u);
}

// A file the writer cannot take leaves it as it was, writing on into its own temporary: a file with a name, and an
// unnamed file handed over a second time (the first writer made it a file with a name).
TEST(SafeFileWriter, RefusesToAdoptAFileWithAName) {
  TTempFolder t;
  plat::TUnnamedTempFile aside(t.Name("."));
  aside.Append("first", 5);
  {
    plat::SafeFileWriter w(t.Name("a.txt"));
    ASSERT_TRUE(aside.GiveTo(w));
    w.Commit();
  }
  plat::SafeFileWriter w(t.Name("b.txt"));
  const std::u16string ownTemp = w.TempName();
  EXPECT_FALSE(aside.GiveTo(w));
  WriteBytes(t.Path() / "named.txt", "named");
  TFileStream named(t.Name("named.txt"), TFileStream::fmOpenReadWrite);
  EXPECT_FALSE(w.AdoptUnnamed(named.Handle()));
  EXPECT_EQ(w.TempName(), ownTemp);
  w.WriteBuffer("own", 3);
  w.Commit();
  EXPECT_EQ(ReadBytes(t.Path() / "a.txt"), "first");
  EXPECT_EQ(ReadBytes(t.Path() / "b.txt"), "own");
  EXPECT_EQ(ReadBytes(t.Path() / "named.txt"), "named");
  EXPECT_EQ(Listing(t.Path()), (std::vector<std::string>{"a.txt", "b.txt", "named.txt"}));
}
