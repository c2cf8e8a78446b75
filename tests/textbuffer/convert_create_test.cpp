// Buffers built from text in another data format (CreateConvertedRange, CreateConverted, CreateFromText) and what
// builds on them: the encoded forms of the abstract buffer (InsertEncoded, ReplaceWithEncoded, GetRangeEncoded)
// and data of another format taken over by the block buffer's edits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestBuffers.h"
#include "buffered_checks.h"
#include "decode_buffers.h"
#include "text/UnmappableCharFound.h"
#include "textbuffer/VQEditDataConvert.h"
#include "textbuffer/VQEditDataStateful.h"
#include "textbuffer/VQEditDataUnicodeString.h"

namespace convert_create_test {

namespace {

using Buffered = TVQEditorDataBuffered;

std::string Utf16LE(std::u16string_view text) {
  std::string bytes;
  for (char16_t u : text) bytes += static_cast<char>(u & 0xFF), bytes += static_cast<char>(u >> 8);
  return bytes;
}

}  // namespace

// Every kind of source gives the same bytes: the block buffer through its block cursor, the others through their
// ReadNextChar, with a four-byte UTF-8 sequence read as its surrogate pair. The source does not move and
// a character that straddles the end of the range is included.
TEST(CreateConvertedRange, EverySourceKindGivesTheSameBytes) {
  // a, e-acute, an emoji, a CJK letter, z; offsets 0, 1, 3, 7, 10, 11.
  const std::string utf8 = "a\xC3\xA9\xF0\x9F\x98\x80\xE4\xB8\x80z";
  struct Row {
    int64_t start, stop;
    int target;
    std::string expected;
  } rows[] = {
      {0, 11, 6, Utf16LE(u"a\u00E9\U0001F600\u4E00z")},
      {0, 11, 4, std::string("a\0\0\0\xE9\0\0\0\x00\xF6\x01\x00\x00\x4E\0\0z\0\0\0", 20)},
      {1, 2, 6, Utf16LE(u"\u00E9")},  // the range ends inside the e-acute
      {3, 7, 7, std::string("\xD8\x3D\xDE\x00", 4)},
      {3, 5, 7, std::string("\xD8\x3D", 2)},  // up to the position between the halves: the high one
      {3, 7, 10, "?"},
      {7, 11, 100,
       "\x88\xEA"
       "z"},
      {10, 10, 1, ""},
  };
  for (TByteStorage kind :
       {TByteStorage::Memory, TByteStorage::Window, TByteStorage::Blocks, TByteStorage::BackedBlocks}) {
    const TByteBufferHolder source = MakeByteBuffer(kind, utf8, 1);
    for (const Row& r : rows) {
      SCOPED_TRACE(::testing::Message() << StorageName(kind) << ", " << r.start << ".." << r.stop << " into "
                                        << r.target);
      const PosVQEdit start = PosIn(*source, r.start);
      const PosVQEdit copy = start;
      auto b = Buffered::CreateConvertedRange(*source, start, r.stop, static_cast<TVQEditDataFormat>(r.target));
      EXPECT_EQ(ContentOf(*b), r.expected);
      EXPECT_EQ(b->DataFormat, r.target);
      EXPECT_EQ(ChainFault(*b), "");
      EXPECT_FALSE(b->Modified);
      EXPECT_EQ(b->Observer, nullptr);
      EXPECT_EQ(start.Offset, copy.Offset);
      EXPECT_EQ(ContentOf(*source), utf8);
    }
  }
  // The UTF-16 string buffer joins its surrogate pairs for a UTF-8 target.
  TVQEditorDataUnicodeString text(u"x\U0001F600");
  EXPECT_EQ(ContentOf(*Buffered::CreateConverted(text, 1)), "x\xF0\x9F\x98\x80");
}

// Blocks are sized for what is left of the range (at most a full block), so a short conversion takes no more
// memory than it needs and a long one is cut into full blocks.
TEST(CreateConvertedRange, BlocksAreSizedForWhatIsLeft) {
  const std::string ascii(100000, 'q');
  auto source = Buffered::CreateFromEncoded(ascii, 10);
  auto wide = Buffered::CreateConverted(*source, 6);
  EXPECT_EQ(BlockLengths(*wide), (std::vector<int32_t>{65536, 65536, 65536, 3392}));
  EXPECT_EQ(wide->LastBlock->Capacity, 3392);
  EXPECT_EQ(ChainFault(*wide), "");
  auto small = Buffered::CreateConverted(*Buffered::CreateFromEncoded("0123456789", 10), 6);
  EXPECT_EQ(BlockLengths(*small), std::vector<int32_t>{20});
  EXPECT_EQ(small->FirstBlock->Capacity, 20);
  // Nothing written at all (U+FFFF into Mac Chinese Simplified) leaves no block.
  auto none = Buffered::CreateFromText(u"\uFFFF", 190);
  EXPECT_EQ(none->Size, 0);
  EXPECT_EQ(none->FirstBlock, nullptr);
}

TEST(CreateConvertedRange, CreateFromTextEncodesInAnyFormatWithAnEncoder) {
  const std::u16string text = u"a\u00E9\U0001F600";
  struct Row {
    int format;
    std::string bytes;
    bool lost;
  } rows[] = {
      {0, Utf16LE(text), false},
      {6, Utf16LE(text), false},
      {1, "a\xC3\xA9\xF0\x9F\x98\x80", false},
      {10, "a\xE9?", true},
      {142, "a&#233;&#55357;&#56832;", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.format);
    UnmappableCharFound = false;
    auto b = Buffered::CreateFromText(text, static_cast<TVQEditDataFormat>(r.format));
    EXPECT_EQ(ContentOf(*b), r.bytes);
    EXPECT_EQ(b->DataFormat, r.format);
    EXPECT_EQ(UnmappableCharFound, r.lost);
  }
  UnmappableCharFound = false;
  for (int format : {130, 200, 230, 54})
    EXPECT_THROW(Buffered::CreateFromText(text, static_cast<TVQEditDataFormat>(format)), EConversionError) << format;
  auto source = Buffered::CreateFromEncoded("abc", 1);
  EXPECT_THROW(Buffered::CreateConverted(*source, 218), EConversionError);
}

// The encoded forms of the abstract buffer, on the block buffer: bytes of another format arrive converted
// (the observer keeps the converted data), and ranges leave in another format.
TEST(EncodedForms, BlockBufferTakesAndGivesBytesOfAnotherFormat) {
  auto b = Buffered::CreateFromText(u"ab", 6);
  TRecordingObserver o;
  o.WantsInserted = true;
  b->Observer = &o;
  b->InsertEncodedAt("\xF0\x9F\x98\x80\xC3\xA9", 1, 2);
  ASSERT_EQ(o.Calls.size(), 2u);
  EXPECT_EQ(o.Calls[0].Name, "Inserted");
  EXPECT_EQ(o.Calls[0].NewText, u"\U0001F600\u00E9");
  ASSERT_EQ(o.Kept.size(), 1u);
  EXPECT_EQ(o.Kept[0]->DataFormat, 6) << "the observer keeps the converted data";
  b->ReplaceWithEncodedBetween("\xE9", 10, 0, 2);
  std::u16string text;
  b->GetText(text);
  EXPECT_EQ(text, u"\u00E9\U0001F600\u00E9b");
  ByteString s;
  b->GetEncoded(1, s);
  EXPECT_EQ(s,
            "\xC3\xA9\xF0\x9F\x98\x80\xC3\xA9"
            "b");
  b->GetEncodedBetween(10, s, 8, 2);
  EXPECT_EQ(s, "?\xE9") << "the emoji's pair is one character";
  b->GetEncoded(0, s);
  EXPECT_EQ(s, Utf16LE(u"\u00E9\U0001F600\u00E9b")) << "format 0 takes the raw bytes";
  EXPECT_THROW(b->GetEncoded(210, s), EConversionError);
  // A buffer whose format has no encoder refuses bytes of another format before anything changes.
  auto cesu = Buffered::CreateFromEncoded("abc", 130);
  PosVQEdit p = PlacedAt(*cesu, 1);
  EXPECT_THROW(cesu->InsertEncoded(p, "x", 1), EConversionError);
  EXPECT_EQ(ContentOf(*cesu), "abc");
  // Raw bytes (format 0) go in as they are, into any format.
  cesu->AppendEncoded("\xFF", 0);
  EXPECT_EQ(ContentOf(*cesu), "abc\xFF");
}

// The read-only buffers convert their ranges through the same converted copy.
TEST(EncodedForms, ReadOnlyBuffersGiveRangesInAnotherFormat) {
  for (TByteStorage kind : {TByteStorage::Memory, TByteStorage::Window}) {
    SCOPED_TRACE(StorageName(kind));
    const TByteBufferHolder source = MakeByteBuffer(kind, "x\xE9\x80y", 10);
    ByteString s;
    source->GetEncodedBetween(1, s, 1, 3);
    EXPECT_EQ(s, "\xC3\xA9\xE2\x82\xAC");
    source->GetEncodedBetween(10, s, 0, 4);
    EXPECT_EQ(s, "x\xE9\x80y");
  }
}

// The block buffer's edits take data of any other format or kind by converting it into their own format; the
// caller's object stays with the caller and the observer gets the converted copy.
TEST(EncodedForms, BlockBufferEditsConvertDataOfAnotherFormat) {
  auto b = Buffered::CreateFromEncoded("[]", 10);
  TRecordingObserver o;
  o.WantsInserted = true;
  b->Observer = &o;
  TVQEditorDataPtr utf8 = Buffered::CreateFromEncoded("\xC3\xA9\xE2\x82\xAC", 1);
  PosVQEdit p = PlacedAt(*b, 1);
  b->InsertData(p, utf8);
  EXPECT_NE(utf8, nullptr) << "a converted copy went to the observer";
  EXPECT_EQ(ContentOf(*b), "[\xE9\x80]");
  EXPECT_EQ(p.Offset, 3);
  TVQEditorDataUnicodeString text(u"(\U0001F600)");
  b->InsertRange(p, text, PlacedAt(text, 2), 6);
  EXPECT_EQ(ContentOf(*b), "[\xE9\x80?]");
  auto wide = TVQEditorDataBigBuffer::CreateFromEncoded(Utf16LE(u"\u00FC"), 6);
  b->ReplaceWithDataCopy(p = PlacedAt(*b, 0), *wide, 1);
  EXPECT_EQ(ContentOf(*b), "\xFC\xE9\x80?]");
  EXPECT_EQ(ChainFault(*b), "");
  for (const auto& kept : o.Kept) EXPECT_EQ(kept->DataFormat, 10);
}

}  // namespace convert_create_test
