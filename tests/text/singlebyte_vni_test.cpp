// VNI: a letter byte followed by a mark byte forms one precomposed letter, read forward or backward.
//
// Besides the cases that the rules single out, the pairs are checked exhaustively (all 65,536 byte pairs in
// both directions), against the encoder, and against VISCII, whose table holds every Vietnamese letter
// once: the letters VNI writes as pairs, as single bytes of its own or as Latin-1 bytes must be exactly
// VISCII's 134.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "text/VQEditMappings8bit.h"
#include "text/VQEditMappings8bitMore.h"

namespace {

// A reader going forward: a pair consumes both bytes; the last byte is read with 0 after it.
std::u16string DecodeForward(const std::string& bytes) {
  std::u16string text;
  for (size_t i = 0; i < bytes.size();) {
    const uint8_t next = i + 1 < bytes.size() ? uint8_t(bytes[i + 1]) : 0;
    int combined = 0;
    text += ComposeVNI(uint8_t(bytes[i]), next, combined);
    i += 1 + combined;
  }
  return text;
}

// A reader going backward from the end: the first byte is read with 0 before it.
std::u16string DecodeBackward(const std::string& bytes) {
  std::u16string reversed;
  for (size_t i = bytes.size(); i > 0;) {
    const uint8_t before = i >= 2 ? uint8_t(bytes[i - 2]) : 0;
    int combined = 0;
    reversed += ComposeVNIBackward(before, uint8_t(bytes[i - 1]), combined);
    i -= 1 + combined;
  }
  return std::u16string(reversed.rbegin(), reversed.rend());
}

std::string Encode(std::u16string_view text) {
  std::string bytes;
  for (char16_t c : text) {
    const uint16_t v = EncodeVNI(c);
    if (v > 0xFF) bytes += char(v >> 8);
    bytes += char(v & 0xFF);
  }
  return bytes;
}

TEST(SingleByteVNI, TheCasesTheRulesSingleOut) {
  struct Row {
    uint8_t letter, mark;
    char16_t forward;
    int forwardCombined;
    char16_t backward;
    int backwardCombined;
  } rows[] = {
      {0x41, 0xD9, 0x00C1, 1, 0x00C1, 1},  // A + acute
      {0x41, 0xE9, 0x0041, 0, 0x00E9, 0},  // a capital letter with a small mark does not pair
      {0x41, 0x00, 0x0041, 0, 0x0000, 0},  // the end of the data
      {0x00, 0xD9, 0x0000, 0, 0x00D9, 0},  // the start of the data
      {0x4F, 0xC2, 0x00D4, 1, 0x00D4, 1},  // O + circumflex
      {0xD4, 0xD9, 0x1EDA, 1, 0x1EDA, 1},  // Ơ + acute
      {0x61, 0xE4, 0x1EAD, 1, 0x1EAD, 1},  // a + circumflex and dot below
      {0x61, 0xEA, 0x0103, 1, 0x0103, 1},  // a + breve
      {0x65, 0xEA, 0x0065, 0, 0x00EA, 0},  // e takes no breve
      {0x59, 0xCF, 0x0059, 0, 0x00CF, 0},  // Ỵ has a byte of its own, so Y takes no dot below
      {0x75, 0xE2, 0x0075, 0, 0x00E2, 0},  // u takes no circumflex
      {0xF6, 0xFB, 0x1EED, 1, 0x1EED, 1},  // ư + hook above
      {0xD1, 0xD9, 0x0110, 0, 0x00D9, 0},  // Đ takes no marks
      {0xC6, 0x41, 0x1EC8, 0, 0x0041, 0},  // a single-byte letter, then a letter
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << int(r.letter) << " " << int(r.mark));
    int combined = -1;
    EXPECT_EQ(int(ComposeVNI(r.letter, r.mark, combined)), int(r.forward));
    EXPECT_EQ(combined, r.forwardCombined);
    combined = -1;
    EXPECT_EQ(int(ComposeVNIBackward(r.letter, r.mark, combined)), int(r.backward));
    EXPECT_EQ(combined, r.backwardCombined);
  }
}

TEST(SingleByteVNI, EncodesTheCasesTheRulesSingleOut) {
  struct Row {
    char16_t codeUnit;
    uint16_t expected;
    bool lost;
  } rows[] = {
      {0x1EA0, 0x41CF, false}, {0x0110, 0x00D1, false}, {0x00C4, 0x00C4, false}, {0x00C6, 63, true},
      {0x00C0, 0x41D8, false}, {0x00F4, 0x6FE2, false}, {0x00D5, 0x4FD5, false}, {0x1EDA, 0xD4D9, false},
      {0x1EF4, 0x00CE, false}, {0x1EF5, 0x00EE, false}, {0x01B0, 0x00F6, false}, {0x00CC, 0x00CC, false},
      {0x00D9, 0x55D8, false}, {0x00CB, 0x00CB, false}, {0x0041, 0x0041, false}, {0x0000, 0x0000, false},
      {0x00FF, 63, true},      {0x00F7, 63, true},      {0x0100, 63, true},      {0x4E00, 63, true},
      {0xD800, 63, true},      {0xFFFD, 63, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "U+" << std::hex << int(r.codeUnit));
    UnmappableCharFound = false;
    EXPECT_EQ(EncodeVNI(r.codeUnit), r.expected);
    EXPECT_EQ(UnmappableCharFound, r.lost);
  }
  UnmappableCharFound = false;
}

TEST(SingleByteVNI, EveryPairAgreesForwardBackwardAndWithTheEncoder) {
  int pairs = 0, capitalPairs = 0;
  std::set<char16_t> letters;
  for (int l = 0; l < 256; ++l)
    for (int m = 0; m < 256; ++m) {
      int forward = -1, backward = -1;
      const char16_t f = ComposeVNI(uint8_t(l), uint8_t(m), forward);
      const char16_t b = ComposeVNIBackward(uint8_t(l), uint8_t(m), backward);
      ASSERT_EQ(forward, backward) << l << " " << m;
      if (!forward) {
        ASSERT_EQ(f, DecodeVNIByte(uint8_t(l)));
        ASSERT_EQ(b, DecodeVNIByte(uint8_t(m)));
        continue;
      }
      ++pairs;
      capitalPairs += m < 0xE0;
      ASSERT_EQ(f, b);
      ASSERT_EQ(l >= 0x61 && l != 0xD4 && l != 0xD6, m >= 0xE0)
          << "a letter takes only marks of its own case: " << l << " " << m;
      ASSERT_TRUE(letters.insert(f).second) << "two pairs give U+" << std::hex << int(f);
      UnmappableCharFound = false;
      ASSERT_EQ(EncodeVNI(f), uint16_t(l << 8 | m));
      ASSERT_FALSE(UnmappableCharFound);
    }
  EXPECT_EQ(pairs, 116);
  EXPECT_EQ(capitalPairs, 58);
}

TEST(SingleByteVNI, WritesEveryVietnameseLetterThatVISCIIHolds) {
  const char16_t* viscii = SingleByteDecodeTableOf(72);
  std::set<char16_t> vietnamese;
  for (int b = 0; b < 256; ++b)
    if (viscii[b] >= 0xC0) vietnamese.insert(viscii[b]);
  ASSERT_EQ(vietnamese.size(), 134u);

  std::set<char16_t> written;
  for (int c = 0xC0; c < 0x10000; ++c) {
    UnmappableCharFound = false;
    const uint16_t v = EncodeVNI(char16_t(c));
    if (UnmappableCharFound) continue;
    // A pair, or a single byte that is not Latin-1 for its own code unit, or Latin-1 I with a tone mark.
    if (v > 0xFF || v != c || c == 0xCC || c == 0xCD || c == 0xEC || c == 0xED) written.insert(char16_t(c));
  }
  UnmappableCharFound = false;
  EXPECT_EQ(written, vietnamese);
}

TEST(SingleByteVNI, Latin1CodeUnitsAreThemselvesExceptTheFourteenAndThePairs) {
  const std::set<int> noByte = {0xC6, 0xCE, 0xD1, 0xD6, 0xE6, 0xEE, 0xF1, 0xF6, 0xF7, 0xF8, 0xFB, 0xFC, 0xFE, 0xFF};
  for (int c = 0; c < 0x100; ++c) {
    SCOPED_TRACE(c);
    UnmappableCharFound = false;
    const uint16_t v = EncodeVNI(char16_t(c));
    if (noByte.count(c)) {
      EXPECT_EQ(v, 63);
      EXPECT_TRUE(UnmappableCharFound);
    } else if (v > 0xFF) {
      int combined = 0;
      EXPECT_EQ(int(ComposeVNI(uint8_t(v >> 8), uint8_t(v), combined)), c);
      EXPECT_EQ(combined, 1);
    } else {
      EXPECT_EQ(v, c);
      EXPECT_FALSE(UnmappableCharFound);
    }
  }
  UnmappableCharFound = false;
}

TEST(SingleByteVNI, TextSurvivesEncodingAndReadingInBothDirections) {
  const std::u16string text =
      u"Ti\u1EBFng Vi\u1EC7t c\u00F3 d\u1EA5u: \u0110\u01B0\u1EDDng ph\u1ED1 H\u00E0 N\u1ED9i, \u1EF6 \u1EF5 "
      u"\u1EC8 \u01A0\u1EDA \u00C0\u00C1\u00C2\u00C3 \u1EA0\u1EB6 \u0129\u00EC\u00ED";
  UnmappableCharFound = false;
  const std::string bytes = Encode(text);
  EXPECT_FALSE(UnmappableCharFound);
  EXPECT_EQ(bytes.substr(0, 6), "Tie\xE1ng");
  EXPECT_EQ(DecodeForward(bytes), text);
  EXPECT_EQ(DecodeBackward(bytes), text);
}

TEST(SingleByteVNI, DecodeSingleByteLeavesVNIBytesAlone) {
  EXPECT_EQ(SingleByteDecodeTableOf(160), nullptr);
  EXPECT_EQ(SingleByteEncoderOf(160), nullptr);
  EXPECT_EQ(int(DecodeSingleByte(0xD1, 160)), 0xD1);
  EXPECT_EQ(int(DecodeVNIByte(0xD1)), 0x0110);
  EXPECT_EQ(int(DecodeVNIByte(0xC0)), 0x00C0);
}

}  // namespace
