// The file buffer: opening with the keep-open threshold and locks, loading texts, file dates and the detection of
// changes made by other programs. Saving is in editfile_save_test.cpp.
#include <gtest/gtest.h>

#include "FileFixtures.h"
#include "TestBuffers.h"
#include "buffered_checks.h"
#include "platform/fileinfo.h"
#include "platform/filelock.h"
#include "textbuffer/VQEditFile.h"
#include "textbuffer/VQEditFileBudget.h"

namespace editfile_test {

using namespace filefixtures;
using testsupport::TTempFolder;

namespace {

// The buffers here are read on demand from this size on (a file of a few blocks takes the paths of a large one).
constexpr int64_t kThreshold = 8 * kDataBlockSize;

// A buffer that keeps files of kThreshold bytes open (the threshold is lowered while it lives).
struct TBigFileBuffer : TVQEditorFile {
  TLazyLoadThreshold Lowered{kThreshold};
};

std::string Text(const TVQEditorData& B) { return ContentOf(B); }

}  // namespace

// KeepOpen keeps a file at or above the threshold (or any file with LockFile) and reads the rest at once;
// LockFile without KeepOpen does nothing, not even a lock.
TEST(EditFileOpen, KeepOpenThresholdAndLock) {
  struct Row {
    int64_t size;
    bool keepOpen, lockFile;
    bool kept, locked;
  } rows[] = {
      {kThreshold - 1, true, false, false, false},
      {kThreshold, true, false, true, false},
      {0, true, true, true, true},
      {1000, true, true, true, true},
      {kThreshold, false, true, false, false},
      {kThreshold, false, false, false, false},
  };
  TTempFolder t;
  for (const Row& r : rows) {
    SCOPED_TRACE("size " + std::to_string(r.size) + " keep " + std::to_string(r.keepOpen) + " lock " +
                 std::to_string(r.lockFile));
    MakeSparse(t.Path() / "f.bin", r.size,
               r.size ? std::vector<std::pair<int64_t, std::string>>{{r.size - 3, "end"}}
                      : std::vector<std::pair<int64_t, std::string>>{});
    TBigFileBuffer b;
    b.OpenFileAs(t.Name("f.bin"), r.keepOpen, r.lockFile, false, 10);
    EXPECT_EQ(b.Size, r.size);
    EXPECT_EQ(b.KeptFile() != nullptr, r.kept);
    EXPECT_EQ(ChainFault(b), "");
    if (r.size) {
      ByteString tail;
      b.GetBytesBetween(tail, r.size - 3, r.size);
      EXPECT_EQ(tail, "end");
    }
    // The lock shows to another holder that wants to write the file.
    TFileStream other(t.Name("f.bin"), TFileStream::fmOpenRead);
    EXPECT_EQ(plat::WritersDenied(other.Handle()), r.locked);
    EXPECT_FALSE(b.Modified);
    EXPECT_EQ(b.FileName, t.Name("f.bin"));
  }
}

// A file loaded on demand reads only the blocks that are asked for.
TEST(EditFileOpen, LoadedOnDemandReadsOnlyWhatIsAsked) {
  constexpr int64_t kMarker = 4 * kDataBlockSize + 7;  // in a middle block, apart from the first one the open reads
  TTempFolder t;
  MakeSparse(t.Path() / "big.bin", kThreshold + 5, {{kMarker, "marker"}});
  TBigFileBuffer b;
  const int64_t before = plat::TSharedFileStream::TotalBytesRead();
  b.OpenFileAs(t.Name("big.bin"), true, false, false, 10);
  // Only the first block, for the signature.
  EXPECT_LE(plat::TSharedFileStream::TotalBytesRead() - before, kDataBlockSize);
  ByteString s;
  b.GetBytesBetween(s, kMarker, kMarker + 6);
  EXPECT_EQ(s, "marker");
  EXPECT_LE(plat::TSharedFileStream::TotalBytesRead() - before, 3 * kDataBlockSize);
}

TEST(EditFileOpen, MissingFileRaisesAndKeepsTheContent) {
  TTempFolder t;
  TVQEditorFile b;
  b.LoadFromText(u"kept");
  EXPECT_THROW(b.OpenFileAs(t.Name("none.txt"), true, true, true, 10), EFOpenError);
  EXPECT_EQ(b.Size, 8);
  EXPECT_TRUE(b.FileName.empty());
}

// OpenFile finds UTF-8 and UTF-16 without a signature; a signature sets the format and is removed. The observer
// sees one reset for the whole open.
TEST(EditFileOpen, OpenFileDetectsTheFormat) {
  InitDefaultDataFormats(1252);
  struct Row {
    std::string bytes;
    TVQEditDataFormat format;
    std::string content;
  } rows[] = {
      {"plain ascii", 10, "plain ascii"},
      {"caf\xC3\xA9 na\xC3\xAFve", 1, "caf\xC3\xA9 na\xC3\xAFve"},
      {std::string("h\0e\0l\0l\0o\0", 10), 6, std::string("h\0e\0l\0l\0o\0", 10)},
      {"\xEF\xBB\xBFsig", 1, "sig"},
      {std::string("\xFF\xFEx\0", 4), 6, std::string("x\0", 2)},
  };
  TTempFolder t;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.bytes);
    WriteBytes(t.Path() / "f.txt", r.bytes);
    TVQEditorFile b;
    TRecordingObserver o;
    b.Observer = &o;
    b.OpenFile(t.Name("f.txt"), true, false, false);
    EXPECT_EQ(b.DataFormat, r.format);
    EXPECT_EQ(Text(b), r.content);
    EXPECT_EQ(o.Names(), (std::vector<std::string>{"BeginReset", "EndReset"}));
    EXPECT_EQ(b.Observer, &o);
  }
}

// A file that another holder keeps from being written, opened with CheckWritable, is read completely (even when
// large and KeepOpen is set) and gives a read-only buffer.
TEST(EditFileOpen, FileLockedByAnotherHolderIsReadWholeAndReadOnly) {
  TTempFolder t;
  MakeSparse(t.Path() / "big.bin", kThreshold, {{100, "x"}});
  plat::TSharedFileStream holder(t.Name("big.bin"), TFileStream::fmOpenRead, plat::TFileShare::DenyWrite);
  TBigFileBuffer b;
  b.OpenFileAs(t.Name("big.bin"), true, false, true, 10);
  EXPECT_TRUE(b.ReadOnly);
  EXPECT_EQ(b.BackingStream(), nullptr);
  EXPECT_EQ(b.Size, kThreshold);
  // Without CheckWritable nothing is tried: the file is kept open for reading.
  TBigFileBuffer c;
  c.OpenFileAs(t.Name("big.bin"), true, false, false, 10);
  EXPECT_FALSE(c.ReadOnly);
  EXPECT_NE(c.KeptFile(), nullptr);
}

// Read-only for us (the child runs as "nobody"): with CheckWritable the buffer becomes read-only; without it
// ReadOnly keeps its value. ChangedOnDisk takes over a new read-only state while the buffer is not modified.
TEST(EditFileOpen, ReadOnlyFileAndCheckWritable) {
  TTempFolder t{testsupport::TReachableByOthers{}};
  WriteBytes(t.Path() / "ro.txt", "read only");
  WriteBytes(t.Path() / "rw.txt", "writable");
  ::chown((t.Path() / "rw.txt").c_str(), 65534, 65534);
  ::chmod((t.Path() / "ro.txt").c_str(), 0444);
  const int code = InChild([&] {
    if (const int refused = testsupport::BecomeUnprivilegedIn(t.Path())) return refused;
    TVQEditorFile b;
    b.OpenFileAs(t.Name("ro.txt"), true, false, true, 10);
    if (!b.ReadOnly || !b.ReadOnlyAttribute)
      return testsupport::ChildCheckFailed("with CheckWritable a read-only file opens read-only");
    TVQEditorFile c;
    c.OpenFileAs(t.Name("ro.txt"), true, false, false, 10);
    if (c.ReadOnly || !c.ReadOnlyAttribute)
      return testsupport::ChildCheckFailed("without CheckWritable the buffer stays writable but sees the attribute");
    c.ReadOnly = true;  // without CheckWritable the earlier value stays
    c.OpenFileAs(t.Name("ro.txt"), true, false, false, 10);
    if (!c.ReadOnly) return testsupport::ChildCheckFailed("without CheckWritable an earlier ReadOnly stays");
    TVQEditorFile d;
    d.OpenFileAs(t.Name("rw.txt"), false, false, true, 10);
    if (d.ReadOnly || d.ReadOnlyAttribute) return testsupport::ChildCheckFailed("a writable file opens writable");
    ::chmod((t.Path() / "rw.txt").c_str(), 0444);
    d.ChangedOnDisk();
    if (!d.ReadOnly || !d.ReadOnlyAttribute)
      return testsupport::ChildCheckFailed("ChangedOnDisk takes over the new read-only state");
    return 0;
  });
  if (code == kSkipped || code == testsupport::kChildCannotReach)
    GTEST_SKIP() << testsupport::UnprivilegedSkipReason(code, t.Path());
  EXPECT_EQ(code, 0);
}

TEST(EditFileLoad, NewFileAndLoadsSetTheFields) {
  TVQEditorFile b;
  EXPECT_EQ(b.FileDate, 0);
  EXPECT_EQ(b.DataFormat, 6);
  b.FileName.assign(1, u'x');
  b.ReadOnly = b.ReadOnlyAttribute = b.Modified = true;
  b.NewFile(1);
  EXPECT_TRUE(b.FileName.empty());
  EXPECT_FALSE(b.ReadOnly || b.ReadOnlyAttribute || b.Modified);
  EXPECT_EQ(b.FileDate, -1.0);
  EXPECT_EQ(b.DataFormat, 1);
  EXPECT_EQ(b.MinCharWidth, 1);

  struct Row {
    bool text;
    std::string bytes;
    std::u16string chars;
    bool modified;
    TVQEditDataFormat format;
  } rows[] = {
      {true, "", u"", false, 6},
      {true, std::string("h\0i\0", 4), u"hi", false, 6},
      {false, "", u"", false, 1},
      {false, "h\xC3\xA9", u"h\u00E9", true, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.bytes);
    TVQEditorFile c;
    TRecordingObserver o;
    c.Observer = &o;
    if (r.text)
      c.LoadFromText(r.chars);
    else
      c.LoadFromEncoded(r.bytes, 1);
    EXPECT_EQ(c.Modified, r.modified);
    EXPECT_EQ(c.DataFormat, r.format);
    EXPECT_EQ(Text(c), r.bytes);
    EXPECT_EQ(c.FileDate, -1.0);
    EXPECT_EQ(o.Names(), (std::vector<std::string>{"BeginReset", "EndReset"}));
    EXPECT_EQ(ChainFault(c), "");
  }
  // A short text lives in one block of exactly its size.
  TVQEditorFile d;
  d.LoadFromText(u"abc");
  ASSERT_NE(d.FirstBlock, nullptr);
  EXPECT_EQ(d.FirstBlock, d.LastBlock);
  EXPECT_EQ(d.FirstBlock->Capacity, 6);
}

// AssignFileName and UpdateFileDate read the file's last-write time; ChangedOnDisk compares it to the
// millisecond and gives false for a missing file or a folder.
TEST(EditFileDates, AssignAndChangedOnDisk) {
  TTempFolder t;
  WriteBytes(t.Path() / "a.txt", "a");
  AgeFile(t.Path() / "a.txt");
  TVQEditorFile b;
  b.LoadFromText(u"x");
  b.Modified = true;
  b.AssignFileName(t.Name("a.txt"));
  EXPECT_FALSE(b.Modified);
  TDateTime expected;
  ASSERT_TRUE(plat::GetFileLastWriteTime(t.Name("a.txt"), expected));
  EXPECT_EQ(b.FileDate, expected);
  EXPECT_FALSE(b.ChangedOnDisk());
  WriteBytes(t.Path() / "a.txt", "b");
  EXPECT_TRUE(b.ChangedOnDisk());
  b.UpdateFileDate();
  EXPECT_FALSE(b.ChangedOnDisk());
  fs::remove(t.Path() / "a.txt");
  EXPECT_FALSE(b.ChangedOnDisk());
  b.UpdateFileDate();  // unchanged when the file is gone
  EXPECT_NE(b.FileDate, -1.0);
  b.AssignFileName(t.Name(""));
  EXPECT_FALSE(b.ChangedOnDisk());  // the folder itself
}

// A file kept open and written in place by another program: the unloaded blocks refuse to be read rather than
// mixing old and new bytes, and ChangedOnDisk reports the change.
TEST(EditFileDates, KeptFileWrittenInPlaceIsReportedNotMixed) {
  TTempFolder t;
  MakeSparse(t.Path() / "big.bin", kThreshold, {{0, "head"}, {kThreshold - 4, "tail"}});
  TBigFileBuffer b;
  b.OpenFileAs(t.Name("big.bin"), true, false, false, 10);
  ByteString s;
  b.GetBytesBetween(s, 0, 4);  // first block now in memory
  EXPECT_FALSE(b.ChangedOnDisk());
  {
    const int fd = ::open((t.Path() / "big.bin").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, "TAIL", 4, kThreshold - 4), 4);
    ::close(fd);
  }
  EXPECT_TRUE(b.ChangedOnDisk());
  EXPECT_THROW(b.GetBytesBetween(s, kThreshold - 4, kThreshold), EReadError);
  b.GetBytesBetween(s, 0, 4);  // what is already in memory stays readable
  EXPECT_EQ(s, "head");
}

// Replaced under its name by another file (rename), even one with the old date: reported as changed; the bytes
// held open stay readable, as they are the old file's own.
TEST(EditFileDates, KeptFileReplacedUnderItsName) {
  TTempFolder t;
  MakeSparse(t.Path() / "big.bin", kThreshold, {{kThreshold - 3, "old"}});
  TBigFileBuffer b;
  b.OpenFileAs(t.Name("big.bin"), true, false, false, 10);
  MakeSparse(t.Path() / "new.bin", kThreshold, {{kThreshold - 3, "new"}});
  const struct stat old = StatOf(t.Path() / "big.bin");
  struct timespec times[2] = {{0, UTIME_OMIT}, old.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, (t.Path() / "new.bin").c_str(), times, 0), 0);
  fs::rename(t.Path() / "new.bin", t.Path() / "big.bin");
  EXPECT_TRUE(b.ChangedOnDisk());
  ByteString s;
  b.GetBytesBetween(s, kThreshold - 3, kThreshold);
  EXPECT_EQ(s, "old");
}

// A failed open still gives the observer its EndReset and the observer stays attached.
TEST(EditFileOpen, FailedOpenFileBalancesTheReset) {
  TTempFolder t;
  TVQEditorFile b;
  TRecordingObserver o;
  b.Observer = &o;
  EXPECT_THROW(b.OpenFile(t.Name("none.txt"), false, false, false), EFOpenError);
  EXPECT_EQ(o.Names(), (std::vector<std::string>{"BeginReset", "EndReset"}));
  EXPECT_EQ(b.Observer, &o);
}

}  // namespace editfile_test
