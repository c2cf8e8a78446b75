// A memory buffer of a file on disk: a large file is mapped, anything that cannot be mapped is read, and a file
// that shrinks while it is mapped is read as lost, never as a crash or as content.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "FileFixtures.h"
#include "buffered_checks.h"
#include "textbuffer/VQEditDataBigBuffer.h"

namespace {

using filefixtures::InChild;
using testsupport::TTempFolder;
using testsupport::WriteBytes;

// 300 KiB of text with a needle at its end: above the load array's budget in these tests (64 KiB).
std::string LargeText() { return std::string(300 << 10, 'a') + "needle"; }

TVQEditorDataBigBufferPtr Load(TFileStream& Stream, int64_t Size, TVQLoadArray& Arrays, bool Signature = false) {
  return TVQEditorDataBigBuffer::CreateFromFile(Stream, Size, dfUtf8, Signature, &Arrays);
}

TEST(MappedFile, LargeFilesAreMappedAndOthersReadWithTheSameContent) {
  TTempFolder dir;
  WriteBytes(dir.Path() / "large", LargeText());
  WriteBytes(dir.Path() / "small", "a small file");
  WriteBytes(dir.Path() / "signed", "\xEF\xBB\xBF" + LargeText());
  struct Case {
    const char* what;
    std::string file;
    int64_t start;
    bool mapped;
  };
  const Case cases[] = {
      {"larger than the kept array", "large", 0, true},
      {"within the kept array", "small", 0, false},
      {"the stream past its start", "large", 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TVQLoadArray arrays(64 << 10);
    const std::string bytes = testsupport::ReadBytes(dir.Path() / c.file);
    TFileStream stream(dir.Name(c.file), TFileStream::fmOpenRead);
    stream.SetPosition(c.start);
    const int64_t size = stream.Size() - c.start;
    auto b = Load(stream, size, arrays);
    EXPECT_EQ(b->Mapped(), c.mapped);
    EXPECT_EQ(ContentOf(*b), bytes.substr(static_cast<size_t>(c.start)));
    EXPECT_EQ(stream.Position(), stream.Size()) << "the stream ends after the bytes, read or mapped";
    EXPECT_FALSE(b->ContentLost());
  }
  // The signature of a mapped file is hidden as that of a file read.
  TVQLoadArray arrays(64 << 10);
  TFileStream stream(dir.Name("signed"), TFileStream::fmOpenRead);
  auto b = Load(stream, stream.Size(), arrays, true);
  EXPECT_TRUE(b->Mapped());
  EXPECT_TRUE(b->HasSignature);
  EXPECT_EQ(ContentOf(*b), LargeText());
}

TEST(MappedFile, WhatCannotBeMappedIsRead) {
  TVQLoadArray arrays(0);
  // A device has no size of its own: read as a stream, for the bytes asked.
  TFileStream zero(u"/dev/zero", TFileStream::fmOpenRead);
  auto b = Load(zero, 100000, arrays);
  EXPECT_FALSE(b->Mapped());
  EXPECT_EQ(ContentOf(*b), std::string(100000, '\0'));
  // A size above the file's (it shrank after it was measured) is never mapped beyond the end: the read fails.
  TTempFolder dir;
  WriteBytes(dir.Path() / "f", LargeText());
  TFileStream file(dir.Name("f"), TFileStream::fmOpenRead);
  EXPECT_THROW(Load(file, file.Size() + 1, arrays), EReadError);
}

// Another process truncates the file while it is mapped: the pages past the new end read as zeros, the search
// goes on without the needle and the buffer says its content was lost; the bytes still in the file read as
// before.
TEST(MappedFile, AFileShrunkWhileMappedIsReadAsLostNotACrash) {
  TTempFolder dir;
  const auto path = dir.Path() / "shrinks";
  WriteBytes(path, LargeText());
  TVQLoadArray arrays(64 << 10);
  TFileStream stream(dir.Name("shrinks"), TFileStream::fmOpenRead);
  auto b = Load(stream, stream.Size(), arrays);
  ASSERT_TRUE(b->Mapped());
  ASSERT_EQ(InChild([&] { return ::truncate(path.c_str(), 4096) == 0 ? 0 : 1; }), 0);
  EXPECT_FALSE(b->ContentLost()) << "nothing lost has been read yet";
  PosVQEdit p;
  EXPECT_EQ(b->FindBytes("needle", p, b->Size), -1);
  EXPECT_TRUE(b->ContentLost());
  ByteString head;
  b->GetBytesBetween(head, 0, 4096);
  EXPECT_EQ(head, std::string(4096, 'a'));
  // A buffer mapped afterwards, even at the same addresses, starts with nothing lost.
  b.reset();
  WriteBytes(path, LargeText());
  TFileStream again(dir.Name("shrinks"), TFileStream::fmOpenRead);
  auto c = Load(again, again.Size(), arrays);
  EXPECT_EQ(ContentOf(*c), LargeText());
  EXPECT_FALSE(c->ContentLost());
}

// The handler for lost pages takes only faults in mappings of files: any other SIGBUS still ends the process
// (by the signal, or through a sanitizer's own handler that was there first).
TEST(MappedFile, OtherBusErrorsStillEndTheProcess) {
  TTempFolder dir;
  WriteBytes(dir.Path() / "f", LargeText());
  const int code = InChild([&] {
    TVQLoadArray arrays(0);
    TFileStream stream(dir.Name("f"), TFileStream::fmOpenRead);
    auto b = Load(stream, stream.Size(), arrays);
    if (!b->Mapped()) return testsupport::ChildCheckFailed("the file is mapped");
    ::raise(SIGBUS);
    return 0;
  });
  EXPECT_NE(code, 0) << "the signal was swallowed";
  EXPECT_NE(code, testsupport::kChildCheckFailed) << "the file was not mapped";
}

}  // namespace
