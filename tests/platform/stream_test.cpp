#include "platform/stream.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "platform/openread.h"
#include "platform/strings.h"
#include "support/TestFolders.h"

namespace {
std::u16string TempName(const char* leaf) {
  const char* base = std::getenv("TARVEX_TEST_TMP");
  std::filesystem::path dir = base ? base : std::filesystem::temp_directory_path();
  dir /= "platform_stream_" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  return plat::FileNameToUnicode((dir / leaf).string());
}
}  // namespace

TEST(MemoryStream, ReadWriteSeekAndShortRead) {
  TMemoryStream m;
  m.WriteBuffer("hello", 5);
  EXPECT_EQ(m.Size(), 5);
  m.SetPosition(3);
  char buf[8];
  EXPECT_EQ(m.Read(buf, 8), 2);  // Read returns what it could deliver
  m.SetPosition(3);
  EXPECT_THROW(m.ReadBuffer(buf, 3), EReadError);
  EXPECT_THROW(m.Seek(-1, TSeekOrigin::soBeginning), EStreamError);
  m.Seek(2, TSeekOrigin::soEnd);
  m.WriteBuffer("!", 1);
  EXPECT_EQ(m.Bytes(), std::string("hello\0\0!", 8));
}

TEST(FileStream, WritesReadsAndReportsMissingFiles) {
  auto name = TempName("a.bin");
  {
    TFileStream f(name, TFileStream::fmCreate);
    std::string big(200000, 'x');
    f.WriteBuffer(big.data(), static_cast<int64_t>(big.size()));
    EXPECT_EQ(f.Size(), 200000);
    f.SetSize(10);
    EXPECT_EQ(f.Size(), 10);
  }
  TFileStream r(name, TFileStream::fmOpenRead);
  char buf[20];
  EXPECT_EQ(r.Read(buf, 20), 10);
  EXPECT_THROW(r.WriteBuffer("x", 1), EWriteError);
  EXPECT_THROW(TFileStream(TempName("missing"), TFileStream::fmOpenRead), EFOpenError);
}

// Opening for a read gives the status of the file it opened (the file read, not what the name leads to later),
// and still refuses a folder.
TEST(FileStream, TheOpenGivesTheStatusOfTheFileItOpened) {
  const auto name = TempName("status.bin");
  {
    TFileStream f(name, TFileStream::fmCreate);
    f.WriteBuffer("12345", 5);
  }
  plat::TFileStatus status, expected;
  bool known = false;
  std::unique_ptr<TFileStream> r = plat::OpenForReading(name, status, known);
  ASSERT_TRUE(known);
  ASSERT_TRUE(plat::GetHandleStatus(r->Handle(), expected));
  EXPECT_EQ(status.Size, 5);
  EXPECT_TRUE(status.IsRegular);
  EXPECT_EQ(status.Identity, expected.Identity);
  EXPECT_EQ(status.LastWrite.tv_sec, expected.LastWrite.tv_sec);
  EXPECT_EQ(status.LastWrite.tv_nsec, expected.LastWrite.tv_nsec);
  // Another file put in its place after the open does not change what the open saw.
  std::filesystem::remove(plat::UnicodeToFileName(name));
  {
    TFileStream f(name, TFileStream::fmCreate);
    f.WriteBuffer("1234567890", 10);
  }
  EXPECT_EQ(status.Size, 5);
  EXPECT_EQ(r->Size(), 5);
  const std::u16string folder =
      plat::FileNameToUnicode(std::filesystem::path(plat::UnicodeToFileName(name)).parent_path().string());
  EXPECT_THROW(plat::OpenForReading(folder, status, known), EFOpenError);
}

TEST(FileStream, FullDiskIsAWriteError) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  TFileStream f(u"/dev/full", TFileStream::fmOpenReadWrite);
  EXPECT_THROW(f.WriteBuffer("x", 1), EWriteError);
}

namespace {
ssize_t RefuseCopy(int, off_t*, int, off_t*, size_t, unsigned) {
  errno = EXDEV;
  return -1;
}
ssize_t CopyNothing(int, off_t*, int, off_t*, size_t, unsigned) { return 0; }
// One call of the kernel copy goes through, then it fails: the buffer goes on from where it stopped.
ssize_t CopyOnceThenFail(int in, off_t* from, int out, off_t* to, size_t count, unsigned flags) {
  static int calls = 0;
  if (calls++ % 2 == 1) {
    errno = ENOSYS;
    return -1;
  }
  return ::copy_file_range(in, from, out, to, std::min<size_t>(count, 1000), flags);
}
}  // namespace

// A range of one file written at a stream's position: the same bytes whether the kernel copies them, refuses, copies
// nothing or stops half-way; a source that ends early is a read error, a full device a write error.
TEST(FileStream, WriteFromCopiesARangeWhicheverWayItGoes) {
  const auto sourceName = TempName("range-source.bin");
  std::string source(700000, '\0');
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<char>(i * 7 + i / 251);
  {
    TFileStream f(sourceName, TFileStream::fmCreate);
    f.WriteBuffer(source.data(), static_cast<int64_t>(source.size()));
  }
  struct TWay {
    const char* name;
    ssize_t (*copy)(int, off_t*, int, off_t*, size_t, unsigned);
  };
  const TWay ways[] = {{"kernel", &::copy_file_range},
                       {"refused", &RefuseCopy},
                       {"copies nothing", &CopyNothing},
                       {"stops half-way", &CopyOnceThenFail}};
  TFileStream in(sourceName, TFileStream::fmOpenRead);
  for (const TWay& way : ways) {
    SCOPED_TRACE(way.name);
    plat::testing_hooks::CopyFileRange = way.copy;
    const auto name = TempName("range-target.bin");
    {
      TFileStream out(name, TFileStream::fmCreate);
      out.WriteBuffer("head", 4);
      out.WriteFrom(in.Handle(), 3, 600000);
      out.WriteFrom(in.Handle(), 0, 0);
      out.WriteBuffer("tail", 4);
      // Past the source's end: what there is is written, then the read error.
      EXPECT_THROW(out.WriteFrom(in.Handle(), 699990, 20), EReadError);
      EXPECT_EQ(out.Position(), 4 + 600000 + 4 + 10);
    }
    EXPECT_EQ(testsupport::ReadBytes(plat::UnicodeToFileName(name)),
              "head" + source.substr(3, 600000) + "tail" + source.substr(699990));
    if (::access("/dev/full", W_OK) == 0) {
      TFileStream full(u"/dev/full", TFileStream::fmOpenReadWrite);
      EXPECT_THROW(full.WriteFrom(in.Handle(), 0, 100), EWriteError);
    }
    TFileStream readOnly(name, TFileStream::fmOpenRead);
    EXPECT_THROW(readOnly.WriteFrom(in.Handle(), 0, 100), EWriteError);
  }
  plat::testing_hooks::CopyFileRange = &::copy_file_range;
}
