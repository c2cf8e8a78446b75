// Character reading by data format, run through every storage that shares the rules: the memory buffer, the
// stream reader with a tiny window, and block chains in memory and behind a stream.
#include <gtest/gtest.h>

#include <random>

#include "decode_buffers.h"
#include "platform/strings.h"
#include "text/VQEditMappings8bit.h"

namespace {

// Builds a string from byte values. Taking ints lets values above 0x7F stand in braces without a
// narrowing error, and zero bytes are kept, where a string literal would end at the first one.
std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

// ---- Examples.

struct TDecodeRow {
  const char* name;
  std::string bytes;
  TVQEditDataFormat format;
  std::u16string forward;           // ReadNextChar from 0 to the end
  // A supplementary character gives two entries, since its halves are read one at a time: F0 9F 98
  // 80 starting at offset 1 ends its halves at 3 and 5, and a UTF-32 one starting at 0 ends them
  // at 2 and 4.
  std::vector<int64_t> boundaries;  // the offset after each forward read
  // The low half of a surrogate pair therefore comes before the high half.
  std::u16string backward;          // ReadPrevChar from the end to 0, in the order read
};

// The malformed UTF-8 rows fix these rules. A sequence cut by another byte keeps the bits it has,
// with zeros for the rest: E9 AF gives 0x9000 + (0x2F << 6) = U+9BC0. When the content ends before
// the length the lead byte announces, each byte reads as its own value, and so do stray
// continuation bytes and overlong forms. A value above U+10FFFF is one U+FFFD over the whole
// sequence.
const TDecodeRow kDecodeRows[] = {
    {"utf8 two bytes", B({0xC3, 0xA9}), 1, u"\u00E9", {2}, u"\u00E9"},
    {"utf8 euro", B({0xE2, 0x82, 0xAC}), 1, u"\u20AC", {3}, u"\u20AC"},
    {"utf8 lone continuation", B({0xA9}), 1, u"\u00A9", {1}, u"\u00A9"},
    {"utf8 lead without continuation", B({0xC3, 0x28}), 1, u"\u00C0(", {1, 2}, u"(\u00C0"},
    // A three-byte lead with one continuation byte, cut by another byte: one character over the two, both ways.
    {"utf8 three-byte sequence cut inside the content", B({0xE9, 0xAF, 0x40}), 1, u"\u9BC0@", {2, 3}, u"@\u9BC0"},
    {"utf8 three-byte lead alone inside the content", B({0xE9, 0x40, 0x40}), 1, u"\u9000@@", {1, 2, 3}, u"@@\u9000"},
    {"utf8 cut at the end", B({0xE2, 0x82}), 1, u"\u00E2\u0082", {1, 2}, u"\u0082\u00E2"},
    {"utf8 surrogate as three bytes", B({0xED, 0xA0, 0x80}), 1, u"\xD800", {3}, u"\xD800"},
    {"utf8 four bytes: a surrogate pair, split at the third byte",
     B({0x41, 0xF0, 0x9F, 0x98, 0x80, 0x42}),
     1,
     u"A\xD83D\xDE00"
     u"B",
     {1, 3, 5, 6},
     u"B\xDE00\xD83D"
     u"A"},
    {"utf8 first supplementary plane character",
     B({0xF0, 0xA0, 0x80, 0x80}),
     1,
     u"\xD840\xDC00",
     {2, 4},
     u"\xDC00\xD840"},
    {"utf8 U+10FFFF", B({0xF4, 0x8F, 0xBF, 0xBF}), 1, u"\xDBFF\xDFFF", {2, 4}, u"\xDFFF\xDBFF"},
    {"utf8 above U+10FFFF", B({0xF4, 0x90, 0x80, 0x80}), 1, u"\uFFFD", {4}, u"\uFFFD"},
    {"utf8 four-byte lead near the end", B({0xF0, 0x41}), 1, u"\u00F0A", {1, 2}, u"A\u00F0"},
    {"utf8 four-byte sequence cut inside the content",
     B({0xF0, 0x9F, 0x41, 0x42}),
     1,
     u"\uFFFDAB",
     {2, 3, 4},
     u"BA\uFFFD"},
    {"utf8 four-byte lead, short overlong sequence",
     B({0xF0, 0x80, 0x80, 0x41, 0x42}),
     1,
     u"\u00F0\u0080\u0080"
     u"AB",
     {1, 2, 3, 4, 5},
     u"BA\u0080\u0080\u00F0"},
    {"utf8 overlong two bytes", B({0xC0, 0xAF}), 1, u"\u00C0\u00AF", {1, 2}, u"\u00AF\u00C0"},
    {"utf8 overlong two bytes, C1", B({0xC1, 0xBF}), 1, u"\u00C1\u00BF", {1, 2}, u"\u00BF\u00C1"},
    {"utf8 overlong three bytes", B({0xE0, 0x80, 0xAF}), 1, u"\u00E0\u0080\u00AF", {1, 2, 3}, u"\u00AF\u0080\u00E0"},
    {"utf8 overlong four bytes",
     B({0xF0, 0x80, 0x80, 0xAF}),
     1,
     u"\u00F0\u0080\u0080\u00AF",
     {1, 2, 3, 4},
     u"\u00AF\u0080\u0080\u00F0"},
    {"utf8 shortest three-byte form is no overlong", B({0xE0, 0xA0, 0x80}), 1, u"\u0800", {3}, u"\u0800"},
    {"utf8 F8 and FF are raw", B({0xF8, 0xFF}), 1, u"\u00F8\u00FF", {1, 2}, u"\u00FF\u00F8"},
    {"utf32le above U+FFFF", B({0x00, 0xF6, 0x01, 0x00}), 4, u"\xD83D\xDE00", {2, 4}, u"\xDE00\xD83D"},
    {"utf32le surrogate value passes singly", B({0x00, 0xD8, 0, 0}), 4, u"\xD800", {4}, u"\xD800"},
    {"utf32le BMP", B({0xAC, 0x20, 0, 0, 0xFF, 0xFF, 0, 0}), 4, u"\u20AC\uFFFF", {4, 8}, u"\uFFFF\u20AC"},
    {"utf32be", B({0, 0, 0x20, 0xAC, 0, 0x01, 0xF6, 0x00}), 5, u"\u20AC\xD83D\xDE00", {4, 6, 8}, u"\xDE00\xD83D\u20AC"},
    {"utf32be above U+10FFFF", B({0x7F, 0, 0, 0x41}), 5, u"\uFFFD", {4}, u"\uFFFD"},
    {"utf16le surrogates pass singly", B({0x3D, 0xD8, 0x00, 0xDE}), 6, u"\xD83D\xDE00", {2, 4}, u"\xDE00\xD83D"},
    {"utf16be", B({0x20, 0xAC, 0x00, 0x41}), 7, u"\u20ACA", {2, 4}, u"A\u20AC"},
    {"windows 1252", B({0x80, 0x41}), 10, u"\u20ACA", {1, 2}, u"A\u20AC"},
    {"raw bytes", B({0x80, 0xFF}), 0, u"\u0080\u00FF", {1, 2}, u"\u00FF\u0080"},
    {"iso 8859-1", B({0x80}), 18, u"\u0080", {1}, u"\u0080"},
    {"us-ascii clears the top bit", B({0xC1}), 99, u"A", {1}, u"A"},
    {"cesu-8 has no reader of its own", B({0xC3, 0xA9}), 130, u"\u00C3\u00A9", {1, 2}, u"\u00A9\u00C3"},
    {"utf-7 is not interpreted", B({'+', 'A'}), 200, u"+A", {1, 2}, u"A+"},
    {"an unnamed number reads raw", B({0x9F}), 229, u"\u009F", {1}, u"\u009F"},
};

// Only the characters are compared for the backward pass; the property tests further down also
// compare its offsets.
TEST(Decode, ExamplesInEveryStorage) {
  for (const TDecodeRow& row : kDecodeRows) {
    for (TByteStorage kind : kAllStorages) {
      SCOPED_TRACE(std::string(row.name) + " in the " + StorageName(kind));
      auto b = MakeByteBuffer(kind, row.bytes, row.format);
      // ReadForward loops until the position reaches Size, so a reader that fails to advance hangs
      // here instead of failing an expectation.
      const TReadTrace fwd = ReadForward(*b);
      EXPECT_EQ(fwd.Chars, row.forward);
      EXPECT_EQ(fwd.Offsets, row.boundaries);
      EXPECT_EQ(ReadBackward(*b).Chars, row.backward);
    }
  }
}

// The result tells whether the character fits in a byte. When it does not, the low eight bits are
// still delivered and the position still passes the whole character: U+20AC gives AC, false, and
// offset 3. Single-byte formats hand out the stored byte undecoded, so 0x80 in format 10 stays
// 0x80 although ReadNextChar gives the euro sign.
TEST(Decode, ReadByte) {
  struct Row {
    const char* name;
    std::string bytes;
    TVQEditDataFormat format;
    uint8_t byte;
    bool result;
    // The offset after the forward read; each row holds one character, so the backward read
    // returns to 0.
    int64_t after;
  } rows[] = {
      {"1252 gives the raw byte", B({0x80}), 10, 0x80, true, 1},
      {"utf16 above 255", B({0x00, 0x01}), 6, 0x00, false, 2},
      {"utf16 below 256", B({0xE9, 0x00}), 6, 0xE9, true, 2},
      {"utf8 decodes", B({0xC3, 0xA9}), 1, 0xE9, true, 2},
      {"utf8 euro", B({0xE2, 0x82, 0xAC}), 1, 0xAC, false, 3},
      {"us-ascii gives the raw byte", B({0xC1}), 99, 0xC1, true, 1},
  };
  for (const Row& row : rows) {
    for (TByteStorage kind : kAllStorages) {
      SCOPED_TRACE(std::string(row.name) + " in the " + StorageName(kind));
      auto b = MakeByteBuffer(kind, row.bytes, row.format);
      PosVQEdit p = PosIn(*b, 0);
      // No row expects 0x55, so a call that leaves the output untouched is noticed.
      uint8_t got = 0x55;
      EXPECT_EQ(b->ReadNextByte(p, got), row.result);
      EXPECT_EQ(got, row.byte);
      EXPECT_EQ(p.Offset, row.after);
      got = 0x55;
      EXPECT_EQ(b->ReadPrevByte(p, got), row.result);
      EXPECT_EQ(got, row.byte);
      EXPECT_EQ(p.Offset, 0);
    }
  }
}

// An offset inside a character moves to its end when aligning forward and to its start when
// aligning backward; one already on a boundary stays. Offsets outside the content are clamped to 0
// or the size.
TEST(Decode, AlignPos) {
  const std::string euro = B({'a', 0xE2, 0x82, 0xAC, 'b'});
  // No lead byte precedes these continuation bytes. Aligning backward from 2, the memory buffer
  // passes all of them and ends on the 'A' at 0.
  const std::string stray = B({'A', 0x80, 0x80, 0x80, 'B'});
  // The sequence fills offsets 1 to 4 with a boundary at 3, so backward from 4 gives 3 and
  // backward from 2 gives 1.
  const std::string emoji = B({'a', 0xF0, 0x9F, 0x98, 0x80, 'b'});
  // The supplementary character fills offsets 4 to 7, and its halves meet at 6. A UTF-32 character
  // of the BMP has no such inner boundary.
  const std::string emoji32 = B({'a', 0, 0, 0, 0x00, 0xF6, 0x01, 0x00, 'b', 0, 0, 0});
  struct Row {
    const char* name;
    std::string bytes;
    TVQEditDataFormat format;
    int64_t offset;
    bool forward;
    int64_t memory, others;  // the memory buffer walks back to a lead byte; the others step back one character
  } rows[] = {
      {"utf8 last byte of a sequence, forward", euro, 1, 3, true, 4, 4},
      {"utf8 last byte of a sequence, backward", euro, 1, 3, false, 1, 1},
      {"utf8 middle byte, backward", euro, 1, 2, false, 1, 1},
      {"utf8 on a lead byte", euro, 1, 1, false, 1, 1},
      {"utf8 on an ASCII byte", euro, 1, 4, true, 4, 4},
      {"utf8 stray continuations, forward", stray, 1, 2, true, 4, 4},
      {"utf8 stray continuations, backward", stray, 1, 2, false, 0, 3},
      {"below 0", euro, 1, -5, true, 0, 0},
      {"beyond the size", euro, 1, 8, false, 5, 5},
      {"empty content", "", 6, 3, true, 0, 0},
      {"utf16 odd offset, forward", B({1, 0, 2, 0, 3, 0}), 6, 3, true, 4, 4},
      {"utf16 odd offset, backward", B({1, 0, 2, 0, 3, 0}), 7, 3, false, 2, 2},
      {"utf32 inside, forward", std::string(12, '\0'), 4, 5, true, 8, 8},
      {"utf32 inside, backward", std::string(12, '\0'), 5, 7, false, 4, 4},
      // A supplementary character: its sequence's third byte (offset 3 here) is the boundary between the halves.
      {"utf8 between the halves, forward", emoji, 1, 3, true, 3, 3},
      {"utf8 between the halves, backward", emoji, 1, 3, false, 3, 3},
      {"utf8 second byte, forward", emoji, 1, 2, true, 3, 3},
      {"utf8 second byte, backward", emoji, 1, 2, false, 1, 1},
      {"utf8 fourth byte, forward", emoji, 1, 4, true, 5, 5},
      {"utf8 fourth byte, backward", emoji, 1, 4, false, 3, 3},
      {"utf32 between the halves", emoji32, 4, 6, false, 6, 6},
      {"utf32 second byte, forward", emoji32, 4, 5, true, 6, 6},
      {"utf32 fourth byte, backward", emoji32, 4, 7, false, 6, 6},
      {"utf32 fourth byte, forward", emoji32, 4, 7, true, 8, 8},
      {"single byte never inside", B({0x80, 0x81, 0x82}), 10, 2, false, 2, 2},
  };
  for (const Row& row : rows) {
    for (TByteStorage kind : kAllStorages) {
      SCOPED_TRACE(std::string(row.name) + " in the " + StorageName(kind));
      auto b = MakeByteBuffer(kind, row.bytes, row.format);
      PosVQEdit p;
      // The offset is set directly, without the InitPos call that PosIn makes, since some rows lie
      // outside the content and AlignPos itself has to bring them in.
      p.Offset = row.offset;
      b->AlignPos(p, row.forward);
      EXPECT_EQ(p.Offset, kind == TByteStorage::Memory ? row.memory : row.others);
    }
  }
}

// The count is in characters as the readers deliver them, so a surrogate pair counts as two and a
// skip can end between its halves. Skipping stops at 0 or at the size, and a count of zero or less
// moves nothing. With INT64_MAX characters of 4 bytes, multiplying count by width would overflow,
// so the count has to be limited first.
TEST(Decode, Skip) {
  struct Row {
    const char* name;
    std::string bytes;
    TVQEditDataFormat format;
    // Both may be extreme: from can lie between the halves of a character, as in the last row,
    // where two steps back from 6 go to 4 and then to 0.
    int64_t from, count;
    bool forward;
    int64_t to;
  } rows[] = {
      {"utf16 stops at the size", B({1, 0, 2, 0, 3, 0}), 6, 2, 3, true, 6},
      {"fixed width stops at 0", B({1, 0, 2, 0, 3, 0}), 6, 4, 10, false, 0},
      {"a huge count does not overflow", std::string(8, 'x'), 4, 0, INT64_MAX, true, 8},
      {"a huge count backward", std::string(8, 'x'), 4, 8, INT64_MAX, false, 0},
      {"zero moves nothing", "abc", 10, 1, 0, true, 1},
      {"a negative count moves nothing", "abc", 10, 1, -3, false, 1},
      {"utf8 counts characters", B({0xC3, 0xA9, 'a', 0xE2, 0x82, 0xAC}), 1, 0, 2, true, 3},
      {"utf8 backward", B({0xC3, 0xA9, 'a', 0xE2, 0x82, 0xAC}), 1, 6, 2, false, 2},
      {"utf8 past the end", B({0xC3, 0xA9, 'a'}), 1, 0, 7, true, 3},
      {"utf8 before 0", B({0xC3, 0xA9, 'a'}), 1, 3, 7, false, 0},
      {"utf8 a surrogate pair is two", B({'a', 0xF0, 0x9F, 0x98, 0x80, 'b'}), 1, 0, 2, true, 3},
      {"utf8 a surrogate pair backward", B({'a', 0xF0, 0x9F, 0x98, 0x80, 'b'}), 1, 6, 2, false, 3},
      {"utf32 a surrogate pair is two", B({'a', 0, 0, 0, 0x00, 0xF6, 0x01, 0x00, 'b', 0, 0, 0}), 4, 0, 3, true, 8},
      {"utf32 from between the halves", B({'a', 0, 0, 0, 0x00, 0xF6, 0x01, 0x00, 'b', 0, 0, 0}), 4, 6, 2, false, 0},
  };
  for (const Row& row : rows) {
    for (TByteStorage kind : kAllStorages) {
      SCOPED_TRACE(std::string(row.name) + " in the " + StorageName(kind));
      auto b = MakeByteBuffer(kind, row.bytes, row.format);
      PosVQEdit p = PosIn(*b, row.from);
      if (row.forward)
        b->SkipForward(p, row.count);
      else
        b->SkipBackward(p, row.count);
      EXPECT_EQ(p.Offset, row.to);
    }
  }
}

// ---- Oracles.

TEST(Decode, ByteFormatsDecodeAsTheirCodePage) {
  // Each byte value stands at the offset equal to itself, so the index of a decoded character is
  // also the byte it came from.
  std::string all(256, '\0');
  for (int i = 0; i < 256; ++i) all[i] = static_cast<char>(i);
  for (int format = 0; format < kDataFormatCount; ++format) {
    auto b = TVQEditorDataBigBuffer::CreateFromEncoded(all, static_cast<TVQEditDataFormat>(format));
    // The width is known only once the buffer has applied the format, so multi-byte formats are
    // dropped here. Numbers without a reader of their own stay in, as long as they are one byte
    // wide.
    if (b->MaxCharWidth != 1) continue;
    SCOPED_TRACE("format " + std::to_string(format));
    const TReadTrace t = ReadForward(*b);
    // An assertion rather than an expectation, because the loop below indexes all 256 characters.
    ASSERT_EQ(t.Chars.size(), 256u);
    for (int i = 0; i < 256; ++i)
      ASSERT_EQ(t.Chars[i], DecodeSingleByte(static_cast<uint8_t>(i), static_cast<TVQEditDataFormat>(format)))
          << "byte " << i;
  }
}

// Well-formed UTF-8 of random code points (BMP without surrogates, plus supplementary ones), with the code
// units this system reads for it: a supplementary character as its surrogate pair.
void RandomUtf8(std::mt19937& rng, size_t count, std::string& bytes, std::u16string& expected) {
  // Appends to both outputs without clearing them.
  for (size_t i = 0; i < count; ++i) {
    char32_t cp;
    // Each case covers one encoded length, from one to four bytes, so all lengths are about
    // equally frequent; a uniform draw over all code points would give almost only four-byte ones.
    switch (rng() % 4) {
      case 0: cp = rng() % 0x80; break;
      case 1: cp = 0x80 + rng() % 0x780; break;
      case 2:
        // Covers 0x800 to 0xFFFF and draws again on a surrogate, which well-formed UTF-8 cannot
        // contain.
        do cp = 0x800 + rng() % 0xF800;
        while (cp >= 0xD800 && cp <= 0xDFFF);
        break;
      // The largest value is 0x10000 + 0xFFFFF = 0x10FFFF, the last code point.
      default: cp = 0x10000 + rng() % 0x100000; break;
    }
    std::u16string units;
    if (cp > 0xFFFF) {
      // For U+1F600 the rest after subtracting 0x10000 is 0xF600; its upper bits give 0xD800 +
      // 0x3D = D83D and its low ten bits 0xDC00 + 0x200 = DE00.
      units = {static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)),
               static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF))};
      expected += units;
    } else {
      units = {static_cast<char16_t>(cp)};
      expected += static_cast<char16_t>(cp);
    }
    // Both halves go into one call, so that a pair becomes a single four-byte sequence.
    bytes += plat::Utf16ToUtf8(units);
  }
}

// The platform's converter wrote these bytes, so the readers are measured against something other
// than one another.
TEST(Decode, WellFormedUtf8MatchesTheStandardDecoder) {
  std::mt19937 rng(5);
  std::string bytes;
  std::u16string expected;
  RandomUtf8(rng, 3000, bytes, expected);
  for (TByteStorage kind : kAllStorages) {
    SCOPED_TRACE(StorageName(kind));
    auto b = MakeByteBuffer(kind, bytes, 1);
    EXPECT_EQ(ReadForward(*b).Chars, expected);
  }
}

// ---- Properties.

// Reading forward and then backward gives the same characters at the same boundaries, on text that is
// well-formed for its format; every offset aligns to a boundary of that reading, and skipping agrees with it.
TEST(Decode, ForwardAndBackwardAgreeOnWellFormedText) {
  std::mt19937 rng(11);
  std::string utf8;
  std::u16string ignored;
  RandomUtf8(rng, 500, utf8, ignored);
  // 1200 is a multiple of 2 and 4, so the UTF-16 and UTF-32 cases end on a whole unit. Random
  // bytes serve the formats other than UTF-8 here, since their character boundaries do not depend
  // on a lead byte.
  const std::string random = RandomBytes(rng, 1200);
  const std::pair<TVQEditDataFormat, std::string> cases[] = {{1, utf8},   {4, random},  {5, random},
                                                             {6, random}, {7, random},  {10, random},
                                                             {0, random}, {99, random}, {130, random}};
  for (const auto& [format, bytes] : cases) {
    for (TByteStorage kind : kAllStorages) {
      SCOPED_TRACE("format " + std::to_string(format) + " in the " + StorageName(kind));
      auto b = MakeByteBuffer(kind, bytes, format);
      const TReadTrace fwd = ReadForward(*b);
      TReadTrace bwd = ReadBackward(*b);
      // Reversing puts the backward trace into text order, so that it can be compared entry by
      // entry.
      std::reverse(bwd.Chars.begin(), bwd.Chars.end());
      std::reverse(bwd.Offsets.begin(), bwd.Offsets.end());
      EXPECT_EQ(fwd.Chars, bwd.Chars);
      // Forward offsets are the ends of characters, backward ones their starts. Putting 0 in front
      // and dropping the last end turns one into the other: a one-byte and a two-byte character
      // end at 1 and 3 and start at 0 and 1. Dropping the last entry needs at least one character,
      // which every case has.
      std::vector<int64_t> starts = {0};
      starts.insert(starts.end(), fwd.Offsets.begin(), fwd.Offsets.end() - 1);
      EXPECT_EQ(bwd.Offsets, starts);

      // Boundaries: every offset aligns to the boundary at or after it (forward) and at or before it.
      std::vector<int64_t> bounds = starts;
      // With the size added, the list holds every boundary, one more than there are characters.
      bounds.push_back(b->Size);
      // Index of the first boundary at or after o. It only grows, as o does, and cannot run off
      // the list because the last boundary is the size.
      size_t next = 0;
      for (int64_t o = 0; o <= b->Size; ++o) {
        while (bounds[next] < o) ++next;
        PosVQEdit p = PosIn(*b, o);
        b->AlignPos(p, true);
        ASSERT_EQ(p.Offset, bounds[next]) << "forward from " << o;
        // AlignPos has moved p, so the backward check needs a fresh position.
        p = PosIn(*b, o);
        b->AlignPos(p, false);
        // When o is not a boundary, next is at least 1, since 0 itself is the first boundary; the
        // entry before it exists.
        ASSERT_EQ(p.Offset, bounds[next] == o ? o : bounds[next - 1]) << "backward from " << o;
      }
      // Skipping k characters lands on the k-th boundary.
      for (size_t i = 0; i < bounds.size(); i += 37) {
        PosVQEdit p = PosIn(*b, 0);
        b->SkipForward(p, static_cast<int64_t>(i));
        ASSERT_EQ(p.Offset, bounds[i]);
        p = PosIn(*b, b->Size);
        b->SkipBackward(p, static_cast<int64_t>(i));
        // Counted from the other end: skipping 0 characters stays at the last boundary, the size.
        ASSERT_EQ(p.Offset, bounds[bounds.size() - 1 - i]);
      }
    }
  }
}

// UTF-8 that is not well-formed (sequences cut short by another byte or by the end, overlong forms, stray
// continuation bytes, values above U+10FFFF) reads backward as the same characters over the same bytes as forward,
// so a search that steps back and one that walks forward see one text.
TEST(Decode, Utf8ReadsTheSameCharactersBothWaysOverAnyBytes) {
  // Besides ASCII, the set has lead bytes of every length, leads that can only begin overlong or
  // too large values, and continuation bytes next to the limits of the second byte: A0 is the
  // lowest allowed after E0, 9F the highest below the surrogates after ED, and 8F the highest
  // after F4.
  static constexpr uint8_t kBytes[] = {'@',  'a',  0x80, 0x8F, 0x9F, 0xA0, 0xAF, 0xBF, 0xC0, 0xC3, 0xDF,
                                       0xE0, 0xE9, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xF7, 0xF8, 0xFF};
  std::mt19937 rng(130);
  for (int round = 0; round < 200; ++round) {
    std::string bytes;
    // With 1 to 12 bytes the end is never far, so sequences cut off by it come up often. At least
    // one byte is needed for dropping the last offset below.
    for (size_t n = 1 + rng() % 12; n > 0; --n) bytes += static_cast<char>(kBytes[rng() % std::size(kBytes)]);
    for (TByteStorage kind : kAllStorages) {
      // PrintToString escapes the unprintable bytes, so a failure shows the input that caused it.
      SCOPED_TRACE(testing::PrintToString(bytes) + " in the " + StorageName(kind));
      auto b = MakeByteBuffer(kind, bytes, 1);
      const TReadTrace fwd = ReadForward(*b);
      TReadTrace bwd = ReadBackward(*b);
      std::reverse(bwd.Chars.begin(), bwd.Chars.end());
      std::reverse(bwd.Offsets.begin(), bwd.Offsets.end());
      ASSERT_EQ(fwd.Chars, bwd.Chars);
      std::vector<int64_t> starts = {0};
      starts.insert(starts.end(), fwd.Offsets.begin(), fwd.Offsets.end() - 1);
      // Equal characters alone could hide a different split of the bytes; the starts must match as
      // well.
      ASSERT_EQ(bwd.Offsets, starts);
    }
  }
}

// Whatever the bytes and the format number, the storages read alike: forward, backward, skipping and
// aligning at every offset (only the memory buffer's backward UTF-8 alignment differs, by design).
TEST(Decode, EveryStorageReadsAnyBytesAlike) {
  std::mt19937 rng(3);
  for (int format = 0; format < kDataFormatCount; ++format) {
    // Bytes that favour the interesting UTF-8 patterns as well as plain random ones.
    std::string bytes = RandomBytes(rng, 48);
    // About a third of the bytes become 80 to BF, the UTF-8 continuation bytes, so that longer
    // sequences form more often than by pure chance.
    for (char& c : bytes)
      if (rng() % 3 == 0) c = static_cast<char>(0x80 + rng() % 0x40);
    // The memory buffer is only the yardstick here; whether its reading is right is settled by the
    // examples and the other tests.
    auto reference = MakeByteBuffer(TByteStorage::Memory, bytes, static_cast<TVQEditDataFormat>(format));
    const TReadTrace fwd = ReadForward(*reference), bwd = ReadBackward(*reference);
    for (TByteStorage kind : {TByteStorage::Window, TByteStorage::Blocks, TByteStorage::BackedBlocks}) {
      SCOPED_TRACE("format " + std::to_string(format) + " in the " + StorageName(kind));
      auto b = MakeByteBuffer(kind, bytes, static_cast<TVQEditDataFormat>(format));
      ASSERT_EQ(ReadForward(*b), fwd);
      ASSERT_EQ(ReadBackward(*b), bwd);
      // Every offset is tried, including those inside a character and at the seams of the blocks.
      for (int64_t o = 0; o <= b->Size; ++o) {
        for (bool forward : {true, false}) {
          PosVQEdit p = PosIn(*b, o), q = PosIn(*reference, o);
          b->AlignPos(p, forward);
          reference->AlignPos(q, forward);
          // Format 1 is UTF-8, where the backward results may differ on stray continuation bytes.
          // The AlignPos table states them for each storage.
          if (format != 1 || forward) {
            ASSERT_EQ(p.Offset, q.Offset) << "align from " << o;
          }
        }
        // The starting offset is not aligned first, so the storages must also agree on how a skip
        // from the middle of a character goes.
        PosVQEdit p = PosIn(*b, o), q = PosIn(*reference, o);
        // Three characters are enough to cross a seam from many offsets, as the block lengths run
        // from 1 to 11 bytes.
        b->SkipForward(p, 3);
        reference->SkipForward(q, 3);
        ASSERT_EQ(p.Offset, q.Offset) << "skip forward from " << o;
        p = PosIn(*b, o), q = PosIn(*reference, o);
        b->SkipBackward(p, 3);
        reference->SkipBackward(q, 3);
        ASSERT_EQ(p.Offset, q.Offset) << "skip backward from " << o;
      }
    }
  }
}

// ---- Positions outside the contract.

TEST(DecodeDeathTest, ReadingOutsideTheContentAssertsOrReadsNothing) {
  // Two one-byte characters, so offset 2 is the end: a legal position, but with nothing left to
  // read forward.
  auto b = TVQEditorDataBigBuffer::CreateFromEncoded("ab", 10);
  // In a debug build the statement must die with this message. With NDEBUG defined it simply runs,
  // and then the expectations inside count: the read returns 0 and leaves the position where it
  // was.
  EXPECT_DEBUG_DEATH(
      {
        PosVQEdit p;
        p.Offset = 2;
        EXPECT_EQ(b->ReadNextChar(p), 0);
        EXPECT_EQ(p.Offset, 2);
      },
      "outside the content");
  // Without the assertion this only has to return without crashing; the offset is far enough below
  // 0 that touching memory there would probably fault.
  EXPECT_DEBUG_DEATH(
      {
        PosVQEdit p;
        p.Offset = -1000000;
        b->ReadPrevChar(p);
      },
      "outside the content");
}

}  // namespace
