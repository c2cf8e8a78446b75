// The load array kept from one file to the next: the same pages take the next file only when no buffer holds
// them, and what is kept stays within the budget.
#include <gtest/gtest.h>

#include "decode_buffers.h"
#include "textbuffer/VQEditDataLoadArray.h"

namespace loadarray_test {

namespace {

std::string LoadedContentOf(const TVQEditorData& b) {
  ByteString s;
  b.GetBytesBetween(s, 0, b.Size);
  return s;
}

TEST(LoadArray, ReusedOnlyWhenFreeAndLargeEnoughAndKeptWithinTheBudget) {
  TVQLoadArray arrays;
  arrays.KeptBytes = 200000;
  const uint8_t* first = arrays.Take(1000).get();
  EXPECT_EQ(arrays.Take(900).get(), first) << "free and large enough";
  EXPECT_GE(arrays.KeptCapacity(), 1000u);
  {
    auto held = arrays.Take(10);
    EXPECT_EQ(held.get(), first);
    EXPECT_NE(arrays.Take(10).get(), first) << "a buffer still holds it";
  }
  const uint8_t* grown = arrays.Take(150000).get();
  EXPECT_GE(arrays.KeptCapacity(), 150000u);
  EXPECT_LE(arrays.KeptCapacity(), arrays.KeptBytes);
  auto large = arrays.Take(300000);
  EXPECT_NE(large.get(), grown);
  EXPECT_LE(arrays.KeptCapacity(), arrays.KeptBytes) << "above the budget: an array of its own, not kept";
  large.reset();
  EXPECT_EQ(arrays.Take(150000).get(), grown) << "the kept array is used again after the large file";
  arrays.Release();
  EXPECT_EQ(arrays.KeptCapacity(), 0u);
}

// Files loaded one after another through one load array, in a memory buffer and a stream reader: a buffer
// still held keeps its own bytes while the next file is loaded, and each buffer reads its own file.
TEST(LoadArray, BuffersLoadedThroughItKeepTheirContent) {
  TVQLoadArray arrays;
  TMemoryStream a(std::string(5000, 'a')), b(std::string(3000, 'b') + "needle"), c(std::string(70, 'c'));
  auto first = TVQEditorDataBigBuffer::CreateFromStream(a, a.Size(), 10, false, &arrays);
  auto second = TVQEditorDataBigBuffer::CreateFromStream(b, b.Size(), 10, false, &arrays);
  EXPECT_EQ(LoadedContentOf(*first), std::string(5000, 'a'));
  EXPECT_EQ(LoadedContentOf(*second), std::string(3000, 'b') + "needle");
  first.reset();
  second.reset();
  auto reader = std::make_unique<TVQEditorDataStreamReader>(c, 0, c.Size(), 10, false, 32, &arrays);
  auto third = TVQEditorDataBigBuffer::CreateFromStream(b, 0, 10, false, &arrays);
  b.SetPosition(0);
  auto fourth = TVQEditorDataBigBuffer::CreateFromStream(b, b.Size(), 10, false, &arrays);
  EXPECT_EQ(LoadedContentOf(*reader), std::string(70, 'c'));
  EXPECT_EQ(LoadedContentOf(*fourth), std::string(3000, 'b') + "needle");
  PosVQEdit p;
  EXPECT_EQ(fourth->FindBytes("needle", p, fourth->Size), 3000);
}

// Files of several MiB get arrays mapped on their own pages (kept within the budget or not): every byte up to
// the last one of a size that is no multiple of a page is the file's, also for the next file in the kept array.
TEST(LoadArray, LargeFilesKeepEveryByteUpToTheLast) {
  TVQLoadArray arrays;
  arrays.KeptBytes = size_t{12} << 20;
  for (const size_t size : {(size_t{9} << 20) + 3, (size_t{13} << 20) + 1, (size_t{10} << 20) + 5}) {
    std::string text(size, 'x');
    for (size_t i = 0; i < size; i += 4093) text[i] = static_cast<char>('a' + i % 26);
    text.replace(size - 6, 6, "needle");
    TMemoryStream in(text);
    auto buffer = TVQEditorDataBigBuffer::CreateFromStream(in, in.Size(), 10, false, &arrays);
    EXPECT_TRUE(LoadedContentOf(*buffer) == text) << size;
    PosVQEdit p;
    EXPECT_EQ(buffer->FindBytes("needle", p, buffer->Size), static_cast<int64_t>(size) - 6);
  }
}

}  // namespace

}  // namespace loadarray_test
