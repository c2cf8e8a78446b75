// The file buffer's saves: over its own file (in memory or kept open, with and without a backup), under another
// name, to another name of the same file, failures that must leave the file on disk as it was, and stateful saves.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include "FileFixtures.h"
#include "buffered_checks.h"
#include "platform/fileinfo.h"
#include "platform/filelock.h"
#include "textbuffer/VQEditFile.h"
#include "textbuffer/VQEditFileBudget.h"

using namespace filefixtures;
using testsupport::TTempFolder;

namespace {

// The buffers here are read on demand from this size on: eight blocks take every path of a file of millions of
// blocks (unloaded blocks at both ends, a block in memory at the start).
constexpr int64_t kThreshold = 8 * kDataBlockSize;

// A buffer that keeps files of kThreshold bytes open (the threshold is lowered while it lives).
struct TBigFileBuffer : TVQEditorFile {
  TLazyLoadThreshold Lowered{kThreshold};
};

// A kept-open file of kThreshold bytes with a recognisable head and tail, aged so that later writes show.
void MakeBig(const fs::path& p) { MakeSparse(p, kThreshold, {{0, "HEAD"}, {kThreshold - 4, "TAIL"}}); }

// What the big file holds after "new " was put in front of it.
bool IsEditedBig(const fs::path& p, int64_t Shift = 0) {
  const struct stat st = StatOf(p);
  if (st.st_size != kThreshold + 4 + Shift) return false;
  std::ifstream in(p, std::ios::binary);
  std::string head(8 + Shift, '\0'), tail(4, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  in.seekg(-4, std::ios::end);
  in.read(tail.data(), 4);
  return head.substr(static_cast<size_t>(Shift)) == "new HEAD" && tail == "TAIL";
}

plat::TFileIdentity IdentityOf(const fs::path& p) {
  const struct stat st = StatOf(p);
  return {st.st_dev, st.st_ino};
}

plat::TFileIdentity KeptIdentity(const TVQEditorFile& b) {
  plat::TFileStatus s;
  EXPECT_NE(b.KeptFile(), nullptr);
  if (b.KeptFile()) plat::GetHandleStatus(b.KeptFile()->Handle(), s);
  return s.Identity;
}

}  // namespace

// A file in memory saved over itself: new content, mode kept, nothing else left in the folder, not modified,
// FileDate the new time.
TEST(EditFileSave, InMemorySaveOverItself) {
  TTempFolder t;
  WriteBytes(t.Path() / "a.txt", "old text");
  ::chmod((t.Path() / "a.txt").c_str(), 0640);
  AgeFile(t.Path() / "a.txt");
  TBigFileBuffer b;
  b.OpenFileAs(t.Name("a.txt"), false, false, true, 10);
  b.ReplaceWithTextBetween(u"new", 0, 3);
  EXPECT_TRUE(b.Modified);
  b.Save(u"", true, false, 0);
  EXPECT_EQ(ReadBytes(t.Path() / "a.txt"), "new text");
  EXPECT_EQ(StatOf(t.Path() / "a.txt").st_mode & 07777, 0640u);
  EXPECT_EQ(Listing(t.Path()), std::vector<std::string>{"a.txt"});
  EXPECT_FALSE(b.Modified);
  EXPECT_FALSE(b.ChangedOnDisk());
  TDateTime now;
  ASSERT_TRUE(plat::GetFileLastWriteTime(t.Name("a.txt"), now));
  EXPECT_EQ(b.FileDate, now);
}

// A kept-open file saved over itself without a backup: only the never-loaded blocks are read, nothing is left
// behind, and the buffer then reads from the saved file (shifted by the signature when one was written).
TEST(EditFileSave, KeptOpenSaveOverItselfReadsOnlyUnloadedBlocks) {
  for (const bool withSignature : {false, true}) {
    SCOPED_TRACE(withSignature ? "with signature" : "without signature");
    TTempFolder t;
    MakeBig(t.Path() / "big.txt");
    TBigFileBuffer b;
    b.OpenFileAs(t.Name("big.txt"), true, false, false, 1);
    b.InsertTextAt(u"new ", 0);  // the first block is now a memory block
    const int64_t before = plat::TSharedFileStream::TotalBytesRead();
    b.Save(u"", true, withSignature, 0);
    const int64_t read = plat::TSharedFileStream::TotalBytesRead() - before;
    EXPECT_LE(read, kThreshold - kDataBlockSize + 4);
    EXPECT_GE(read, kThreshold - 2 * kDataBlockSize);
    EXPECT_TRUE(IsEditedBig(t.Path() / "big.txt", withSignature ? 3 : 0));
    EXPECT_EQ(Listing(t.Path()), std::vector<std::string>{"big.txt"});
    EXPECT_EQ(KeptIdentity(b), IdentityOf(t.Path() / "big.txt"));
    EXPECT_EQ(ChainFault(b), "");
    ByteString s;
    b.GetBytesBetween(s, 0, 8);
    EXPECT_EQ(s, "new HEAD");
    b.GetBytesBetween(s, b.Size - 4, b.Size);
    EXPECT_EQ(s, "TAIL");
    EXPECT_FALSE(b.ChangedOnDisk());
    // Held with other writers denied from now on.
    TFileStream other(t.Name("big.txt"), TFileStream::fmOpenRead);
    EXPECT_TRUE(plat::WritersDenied(other.Handle()));
  }
}

// A backup moved or copied: the backup holds the old content, the file the new one with its old mode.
TEST(EditFileSave, BackupMovedOrCopied) {
  for (const bool move : {true, false}) {
    for (const bool kept : {false, true}) {
      SCOPED_TRACE(std::string(move ? "move" : "copy") + (kept ? " kept open" : " in memory"));
      TTempFolder t;
      MakeBig(t.Path() / "big.txt");
      ::chmod((t.Path() / "big.txt").c_str(), 0604);
      const plat::TFileIdentity original = IdentityOf(t.Path() / "big.txt");
      TBigFileBuffer b;
      b.OpenFileAs(t.Name("big.txt"), kept, false, false, 1);
      EXPECT_EQ(b.KeptFile() != nullptr, kept);
      b.InsertTextAt(u"new ", 0);
      b.Save(t.Name("big.bak"), move, false, 0);
      EXPECT_TRUE(IsEditedBig(t.Path() / "big.txt"));
      EXPECT_EQ(StatOf(t.Path() / "big.bak").st_size, kThreshold);
      EXPECT_EQ(ReadBytes(t.Path() / "big.bak").substr(0, 4), "HEAD");
      EXPECT_EQ(StatOf(t.Path() / "big.txt").st_mode & 07777, 0604u);
      EXPECT_EQ(StatOf(t.Path() / "big.bak").st_mode & 07777, 0604u);
      if (move) {
        EXPECT_EQ(IdentityOf(t.Path() / "big.bak"), original);  // renamed, not copied
      }
      EXPECT_EQ(Listing(t.Path()), (std::vector<std::string>{"big.bak", "big.txt"}));
      ByteString s;
      b.GetBytesBetween(s, b.Size - 4, b.Size);
      EXPECT_EQ(s, "TAIL");
    }
  }
}

// A backup that cannot be made stops the save before the file is touched; the buffer keeps its content and
// stays modified. A backup name that is the file itself is refused the same way.
TEST(EditFileSave, FailedBackupStopsTheSave) {
  TTempFolder t;
  MakeBig(t.Path() / "big.txt");
  TBigFileBuffer b;
  b.OpenFileAs(t.Name("big.txt"), true, false, false, 1);
  b.InsertTextAt(u"new ", 0);
  for (const bool move : {true, false}) {
    EXPECT_ANY_THROW(b.Save(t.Name("no/such/folder/big.bak"), move, false, 0));
    EXPECT_ANY_THROW(b.Save(t.Name("big.txt"), move, false, 0));
    fs::create_symlink(t.Path() / "big.txt", t.Path() / "link.bak");
    EXPECT_ANY_THROW(b.Save(t.Name("link.bak"), move, false, 0));
    fs::remove(t.Path() / "link.bak");
  }
  EXPECT_EQ(StatOf(t.Path() / "big.txt").st_size, kThreshold);
  EXPECT_EQ(ReadBytes(t.Path() / "big.txt").substr(0, 4), "HEAD");
  EXPECT_EQ(Listing(t.Path()), std::vector<std::string>{"big.txt"});
  EXPECT_TRUE(b.Modified);
  ByteString s;
  b.GetBytesBetween(s, b.Size - 4, b.Size);
  EXPECT_EQ(s, "TAIL");
  // Opened without LockFile: the failed saves left no lock behind.
  EXPECT_NO_THROW(plat::TSharedFileStream(t.Name("big.txt"), TFileStream::fmOpenReadWrite, plat::TFileShare::DenyNone));
  b.Save(u"", true, false, 0);  // and a later save still works
  EXPECT_TRUE(IsEditedBig(t.Path() / "big.txt"));
}

// Saved under a new name: the old file is untouched, the buffer holds the new one open and is named after it.
TEST(EditFileSave, SaveAsLeavesTheOldFileAndHoldsTheNewOne) {
  TTempFolder t;
  MakeBig(t.Path() / "big.txt");
  const std::string oldBytes = ReadBytes(t.Path() / "big.txt");
  TBigFileBuffer b;
  b.OpenFileAs(t.Name("big.txt"), true, false, false, 1);
  b.InsertTextAt(u"new ", 0);
  b.SaveAs(t.Name("other.txt"), false, 0);
  EXPECT_EQ(ReadBytes(t.Path() / "big.txt"), oldBytes);
  EXPECT_TRUE(IsEditedBig(t.Path() / "other.txt"));
  EXPECT_EQ(b.FileName, t.Name("other.txt"));
  EXPECT_FALSE(b.Modified);
  EXPECT_EQ(KeptIdentity(b), IdentityOf(t.Path() / "other.txt"));
  EXPECT_EQ(Listing(t.Path()), (std::vector<std::string>{"big.txt", "other.txt"}));
}

// Another name of the very file that is held open (a symbolic link, a hard link, a relative spelling) is the
// same file: the save reads the unloaded blocks from the old bytes and the content comes out whole.
TEST(EditFileSave, SaveAsToAnotherNameOfTheOpenFile) {
  for (const std::string kind : {"symlink", "hardlink", "relative"}) {
    SCOPED_TRACE(kind);
    TTempFolder t;
    MakeBig(t.Path() / "big.txt");
    std::u16string other;
    if (kind == "symlink") {
      fs::create_symlink(t.Path() / "big.txt", t.Path() / "link.txt");
      other = t.Name("link.txt");
    } else if (kind == "hardlink") {
      fs::create_hard_link(t.Path() / "big.txt", t.Path() / "hard.txt");
      other = t.Name("hard.txt");
    } else {
      other = plat::FileNameToUnicode((t.Path() / "." / "big.txt").string());
    }
    TBigFileBuffer b;
    b.OpenFileAs(t.Name("big.txt"), true, false, false, 1);
    b.InsertTextAt(u"new ", 0);
    b.SaveAs(other, false, 0);
    EXPECT_TRUE(IsEditedBig(t.Path() / "big.txt"));
    EXPECT_EQ(b.FileName, t.Name("big.txt"));
    if (kind == "symlink") {
      EXPECT_TRUE(fs::is_symlink(t.Path() / "link.txt"));
    }
    ByteString s;
    b.GetBytesBetween(s, b.Size - 4, b.Size);
    EXPECT_EQ(s, "TAIL");
  }
}

// A kept-open file changed in place by another program: the save refuses to mix, and the file on disk keeps
// the other program's change.
TEST(EditFileSave, SaveRefusesToMixAChangedFile) {
  TTempFolder t;
  MakeBig(t.Path() / "big.txt");
  TBigFileBuffer b;
  b.OpenFileAs(t.Name("big.txt"), true, false, false, 1);
  b.InsertTextAt(u"new ", 0);
  const int fd = ::open((t.Path() / "big.txt").c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, "EDIT", 4, kThreshold - 4), 4);
  ::close(fd);
  EXPECT_TRUE(b.ChangedOnDisk());
  EXPECT_THROW(b.Save(u"", true, false, 0), EReadError);
  EXPECT_EQ(StatOf(t.Path() / "big.txt").st_size, kThreshold);
  EXPECT_EQ(ReadBytes(t.Path() / "big.txt").substr(kThreshold - 4), "EDIT");
  EXPECT_EQ(Listing(t.Path()), std::vector<std::string>{"big.txt"});
  EXPECT_TRUE(b.Modified);
}

// A write that fails part-way (a file-size limit standing in for a full disk) raises; the old file stays whole,
// no temporary file is left, and the buffer stays modified with its content readable.
TEST(EditFileSave, FailingWriteLeavesTheFileWhole) {
  TTempFolder t;
  MakeBig(t.Path() / "big.txt");
  const int code = InChild([&] {
    std::signal(SIGXFSZ, SIG_IGN);
    TBigFileBuffer b;
    b.OpenFileAs(t.Name("big.txt"), true, false, false, 1);
    b.InsertTextAt(u"new ", 0);
    struct rlimit lim = {kThreshold / 2, kThreshold / 2};
    if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) return kSkipped;
    try {
      b.Save(u"", true, false, 0);
      return testsupport::ChildCheckFailed("a write past the size limit fails");
    } catch (const EWriteError&) {
    }
    if (!b.Modified) return testsupport::ChildCheckFailed("the buffer stays modified after the failed save");
    ByteString s;
    b.GetBytesBetween(s, b.Size - 4, b.Size);
    return s == "TAIL" ? 0 : testsupport::ChildCheckFailed("the buffer keeps its content after the failed save");
  });
  if (code == kSkipped) GTEST_SKIP() << "cannot limit the file size";
  EXPECT_EQ(code, 0);
  EXPECT_EQ(StatOf(t.Path() / "big.txt").st_size, kThreshold);
  EXPECT_EQ(ReadBytes(t.Path() / "big.txt").substr(0, 4), "HEAD");
  EXPECT_EQ(Listing(t.Path()), std::vector<std::string>{"big.txt"});
}

// Another holder that denies writers keeps the save out (our own lock does not count).
TEST(EditFileSave, AnotherHolderDenyingWritersStopsTheSave) {
  TTempFolder t;
  WriteBytes(t.Path() / "a.txt", "old");
  TBigFileBuffer b;
  b.OpenFileAs(t.Name("a.txt"), true, true, true, 10);
  EXPECT_FALSE(b.ReadOnly);
  b.InsertTextAt(u"new ", 0);
  b.Save(u"", true, false, 0);  // only our own lock
  EXPECT_EQ(ReadBytes(t.Path() / "a.txt"), "new old");
  {
    plat::TSharedFileStream holder(t.Name("a.txt"), TFileStream::fmOpenRead, plat::TFileShare::DenyWrite);
    b.InsertTextAt(u"x", 0);
    EXPECT_THROW(b.Save(u"", true, false, 0), EFCreateError);
    EXPECT_EQ(ReadBytes(t.Path() / "a.txt"), "new old");
  }
  b.Save(u"", true, false, 0);
  EXPECT_EQ(ReadBytes(t.Path() / "a.txt"), "xnew old");
}

// A stateful save over the kept-open file writes the re-encoded text and brings every block into memory; the
// buffer's own bytes do not change.
TEST(EditFileSave, StatefulSaveOverTheKeptFile) {
  TTempFolder t;
  WriteBytes(t.Path() / "a.txt",
             "a\xE2\x82\xAC"
             "b");  // "a€b" in UTF-8
  TBigFileBuffer b;
  b.OpenFileAs(t.Name("a.txt"), true, true, false, 1);
  ASSERT_NE(b.KeptFile(), nullptr);
  TMemoryStream expected;
  b.WriteStateful(expected, 200, false);
  b.Save(u"", true, false, 200);
  EXPECT_EQ(ReadBytes(t.Path() / "a.txt"), expected.Bytes());
  EXPECT_EQ(ReadBytes(t.Path() / "a.txt"), "a+IKw-b");
  EXPECT_EQ(b.BackingStream(), nullptr);
  EXPECT_EQ(ContentOf(b),
            "a\xE2\x82\xAC"
            "b");
  EXPECT_EQ(Listing(t.Path()), std::vector<std::string>{"a.txt"});
  // Under another name too: the blocks no longer refer to any file.
  TBigFileBuffer c;
  c.OpenFileAs(t.Name("a.txt"), true, true, false, 1);
  c.SaveAs(t.Name("b.txt"), false, 200);
  EXPECT_EQ(c.BackingStream(), nullptr);
  EXPECT_EQ(c.FileName, t.Name("b.txt"));
  EXPECT_EQ(ContentOf(c), "a+IKw-b");
}

// Save of a read-only file we own makes it writable first; one whose attribute cannot be cleared fails with the
// message naming the file and writes nothing (the child runs as "nobody").
TEST(EditFileSave, ReadOnlyAttributeOnSave) {
  TTempFolder t{testsupport::TReachableByOthers{}};
  WriteBytes(t.Path() / "mine.txt", "mine");
  ::chown((t.Path() / "mine.txt").c_str(), 65534, 65534);
  ::chmod((t.Path() / "mine.txt").c_str(), 0444);
  WriteBytes(t.Path() / "root.txt", "root");
  ::chmod((t.Path() / "root.txt").c_str(), 0444);
  const int code = InChild([&] {
    if (const int refused = testsupport::BecomeUnprivilegedIn(t.Path())) return refused;
    if (::geteuid() == 0) return kSkipped;
    TBigFileBuffer b;
    b.OpenFileAs(t.Name("mine.txt"), false, false, true, 10);
    if (!b.ReadOnly || !b.ReadOnlyAttribute)
      return testsupport::ChildCheckFailed("the user's read-only file opens read-only");
    b.InsertTextAt(u"my ", 0);
    b.Save(u"", true, false, 0);
    if (b.ReadOnly || b.ReadOnlyAttribute || ReadBytes(t.Path() / "mine.txt") != "my mine")
      return testsupport::ChildCheckFailed("the user's read-only file is saved and left writable");
    TBigFileBuffer c;
    c.OpenFileAs(t.Name("root.txt"), false, false, true, 10);
    c.InsertTextAt(u"x", 0);
    try {
      c.Save(u"", true, false, 0);
      return testsupport::ChildCheckFailed("saving another user's read-only file fails");
    } catch (const EInOutError& e) {
      if (e.Message() != u"The file " + t.Name("root.txt") +
                             u" could not be saved because it has the read only attribute set, and the read only "
                             u"attribute could not be removed")
        return testsupport::ChildCheckFailed("the failure says the read-only attribute could not be removed");
    }
    return ReadBytes(t.Path() / "root.txt") == "root"
               ? 0
               : testsupport::ChildCheckFailed("the other user's file keeps its content");
  });
  if (code == kSkipped || code == testsupport::kChildCannotReach)
    GTEST_SKIP() << testsupport::UnprivilegedSkipReason(code, t.Path());
  EXPECT_EQ(code, 0);
}

// A copy that shares the kept stream (as undo data does) still reads the old bytes after the save: it loads its
// blocks from the old file before the buffer moves to the new one.
TEST(EditFileSave, SharersKeepTheOldBytes) {
  TTempFolder t;
  MakeBig(t.Path() / "big.txt");
  TBigFileBuffer b;
  b.OpenFileAs(t.Name("big.txt"), true, false, false, 1);
  TVQEditorDataPtr copy = b.CopyBetween(0, 3 * kDataBlockSize);
  auto* shared = dynamic_cast<TVQEditorDataBuffered*>(copy.get());
  ASSERT_NE(shared, nullptr);
  ASSERT_EQ(shared->StreamOwner(), &b);
  b.ReplaceWithTextBetween(u"XXXX", 0, 4);
  b.Save(u"", true, false, 0);
  EXPECT_EQ(shared->BackingStream(), nullptr);
  EXPECT_EQ(ContentOf(*copy).substr(0, 4), "HEAD");
  EXPECT_EQ(ReadBytes(t.Path() / "big.txt").substr(0, 4), "XXXX");
}

// Files that merely look like temporary names (the old file's name with digits after it, or the safe writer's
// hidden pattern) are someone else's: a save over a kept-open file leaves them alone.
TEST(EditFileSave, UnrelatedFilesWithTemporaryLookingNamesSurvive) {
  TTempFolder t;
  MakeBig(t.Path() / "big.txt");
  WriteBytes(t.Path() / "big.txt123456789", "unrelated 1");
  WriteBytes(t.Path() / ".big.txt.tvx-AAAAAA", "unrelated 2");
  TBigFileBuffer b;
  b.OpenFileAs(t.Name("big.txt"), true, false, false, 1);
  b.InsertTextAt(u"new ", 0);
  b.Save(u"", true, false, 0);
  EXPECT_TRUE(IsEditedBig(t.Path() / "big.txt"));
  EXPECT_EQ(ReadBytes(t.Path() / "big.txt123456789"), "unrelated 1");
  EXPECT_EQ(ReadBytes(t.Path() / ".big.txt.tvx-AAAAAA"), "unrelated 2");
  EXPECT_EQ(Listing(t.Path()), (std::vector<std::string>{".big.txt.tvx-AAAAAA", "big.txt", "big.txt123456789"}));
}

// A buffer opened through a symbolic link and saved with a moved backup: the file the link leads to becomes the
// backup, and the link stays a link to the new content.
TEST(EditFileSave, BackupThroughASymbolicLinkMovesTheFileItLeadsTo) {
  TTempFolder t;
  WriteBytes(t.Path() / "real.txt", "old");
  fs::create_symlink("real.txt", t.Path() / "link.txt");
  TBigFileBuffer b;
  b.OpenFileAs(t.Name("link.txt"), false, false, false, 10);
  b.InsertTextAt(u"new ", 0);
  b.Save(t.Name("link.bak"), true, false, 0);
  EXPECT_TRUE(fs::is_symlink(t.Path() / "link.txt"));
  EXPECT_EQ(ReadBytes(t.Path() / "link.txt"), "new old");
  EXPECT_EQ(ReadBytes(t.Path() / "real.txt"), "new old");
  EXPECT_FALSE(fs::is_symlink(t.Path() / "link.bak"));
  EXPECT_EQ(ReadBytes(t.Path() / "link.bak"), "old");
}

// The buffer's file was deleted by another program: a save with a backup name makes the file anew and no backup
// (there is nothing to lose), rather than failing.
TEST(EditFileSave, DeletedFileIsSavedAnewWithoutBackup) {
  TTempFolder t;
  WriteBytes(t.Path() / "a.txt", "old");
  TBigFileBuffer b;
  b.OpenFileAs(t.Name("a.txt"), false, false, false, 10);
  fs::remove(t.Path() / "a.txt");
  b.Save(t.Name("a.bak"), true, false, 0);
  EXPECT_EQ(ReadBytes(t.Path() / "a.txt"), "old");
  EXPECT_EQ(Listing(t.Path()), std::vector<std::string>{"a.txt"});
}
