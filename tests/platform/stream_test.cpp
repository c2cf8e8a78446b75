#include "platform/stream.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/openread.h"
#include "platform/strings.h"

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
