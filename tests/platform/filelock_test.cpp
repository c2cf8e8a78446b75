// Sharing locks between descriptors, and the stream that refuses to read a file changed underneath.
#include "platform/filelock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "../support/TestFolders.h"

namespace fs = std::filesystem;
using plat::TFileShare;
using plat::TSharedFileStream;
using testsupport::TTempFolder;
using testsupport::WriteBytes;

namespace {

// The file's last-write time an hour back, so that a later write shows in it.
void Age(const fs::path& p) {
  struct timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 3600, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
}

}  // namespace

TEST(FileLock, DenyWriteKeepsOtherWritersOut) {
  TTempFolder t;
  WriteBytes(t.Path() / "a.txt", "abc");
  {
    TSharedFileStream reader(t.Name("a.txt"), TFileStream::fmOpenRead, TFileShare::DenyNone);
    TSharedFileStream writer(t.Name("a.txt"), TFileStream::fmOpenReadWrite, TFileShare::DenyNone);
    EXPECT_FALSE(plat::WritersDenied(reader.Handle()));
  }
  TSharedFileStream holder(t.Name("a.txt"), TFileStream::fmOpenRead, TFileShare::DenyWrite);
  EXPECT_FALSE(plat::WritersDenied(holder.Handle()));  // its own lock does not count
  EXPECT_THROW(TSharedFileStream(t.Name("a.txt"), TFileStream::fmOpenReadWrite, TFileShare::DenyNone), EFOpenError);
  // Readers, also ones that deny writers themselves, are welcome.
  TSharedFileStream second(t.Name("a.txt"), TFileStream::fmOpenRead, TFileShare::DenyWrite);
  TSharedFileStream third(t.Name("a.txt"), TFileStream::fmOpenRead, TFileShare::DenyNone);
  EXPECT_TRUE(plat::WritersDenied(third.Handle()));
  plat::AllowWriters(holder.Handle());
  plat::AllowWriters(second.Handle());
  EXPECT_FALSE(plat::WritersDenied(third.Handle()));
  TSharedFileStream writer(t.Name("a.txt"), TFileStream::fmOpenReadWrite, TFileShare::DenyNone);
  EXPECT_THROW(TSharedFileStream(t.Name("none"), TFileStream::fmOpenRead, TFileShare::DenyNone), EFOpenError);
}

// A write by someone else (same size) or a change of size stops the reads; a rename or an unlink does not (the
// bytes held open stay the old file's); our own writes through the stream are no change.
TEST(FileLock, ReadsStopOnceTheFileChanged) {
  struct Row {
    const char* what;
    bool readable;
  } rows[] = {{"write", false}, {"grow", false},  {"truncate", false},
              {"rename", true}, {"unlink", true}, {"own write", true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    TTempFolder t;
    const fs::path p = t.Path() / "a.txt";
    WriteBytes(p, "0123456789");
    Age(p);
    TSharedFileStream s(t.Name("a.txt"), TFileStream::fmOpenReadWrite, TFileShare::DenyNone);
    const std::string what = r.what;
    if (what == "write" || what == "grow" || what == "truncate") {
      const int fd = ::open(p.c_str(), O_WRONLY);
      ASSERT_GE(fd, 0);
      if (what == "write") {
        ASSERT_EQ(::pwrite(fd, "X", 1, 5), 1);
      } else if (what == "grow") {
        ASSERT_EQ(::pwrite(fd, "X", 1, 10), 1);
      } else {
        ASSERT_EQ(::ftruncate(fd, 4), 0);
      }
      ::close(fd);
    } else if (what == "rename") {
      fs::rename(p, t.Path() / "b.txt");
    } else if (what == "unlink") {
      fs::remove(p);
    } else {
      s.SetPosition(5);
      s.WriteBuffer("Y", 1);
    }
    EXPECT_EQ(s.Unchanged(), r.readable);
    char buf[4];
    s.SetPosition(0);
    if (r.readable) {
      s.ReadBuffer(buf, 4);
      EXPECT_EQ(std::string(buf, 4), "0123");
    } else {
      EXPECT_THROW(s.ReadBuffer(buf, 4), EReadError);
    }
  }
}

// The look for other holders leaves out the asker's own lock, puts it back afterwards, and never gives a lock to
// an asker that held none.
TEST(FileLock, WritersDeniedByOthersLeavesOutOurOwnLock) {
  TTempFolder t;
  WriteBytes(t.Path() / "a.txt", "abc");
  fs::create_symlink("a.txt", t.Path() / "link.txt");
  TSharedFileStream mine(t.Name("a.txt"), TFileStream::fmOpenRead, TFileShare::DenyWrite);
  EXPECT_FALSE(plat::WritersDeniedByOthers(t.Name("link.txt"), &mine));
  TSharedFileStream probe(t.Name("a.txt"), TFileStream::fmOpenRead, TFileShare::DenyNone);
  EXPECT_TRUE(plat::WritersDenied(probe.Handle()));  // still held
  EXPECT_TRUE(plat::WritersDeniedByOthers(t.Name("a.txt"), nullptr));
  EXPECT_TRUE(plat::WritersDeniedByOthers(t.Name("a.txt"), &probe));
  plat::AllowWriters(mine.Handle());
  EXPECT_FALSE(plat::WritersDeniedByOthers(t.Name("a.txt"), &probe));
  EXPECT_FALSE(plat::WritersDenied(mine.Handle()));  // probe held none and got none
  EXPECT_FALSE(plat::WritersDeniedByOthers(t.Name("none"), nullptr));
}
