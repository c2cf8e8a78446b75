// Reading the double-byte, EUC and Mac CJK formats forward, backward and at aligned offsets, through every
// reader kind. The expected characters come from Python's codecs and glibc's iconv where they know the
// format; the cases are the ones where the byte before or after decides: swallowed control bytes, lead-byte
// run parity, the EUC prefixes 0x8E and 0x8F, and the Mac single bytes that look like trail bytes.
#include <gtest/gtest.h>

#include "ReadingHarness.h"
#include "text/VQEditMappingsMacKorean.h"

namespace {

class CJKReading : public ::testing::TestWithParam<TReaderKind> {};

TEST_P(CJKReading, Cases) {
  const char16_t supplementA541 = MacKoreanSupplementCell(0xA5, 0x41);
  const TReadCase cases[] = {
      // Shift-JIS: a lead byte takes whatever follows, so 82 0A is one character and the line feed is gone.
      {100, HexBytes("82 A0"), {{0x3042, 2}}},
      {100, HexBytes("82 0A"), {{0x0082, 2}}},
      {100, HexBytes("41 B1"), {{0x41, 1}, {0xFF71, 1}}},
      {100, HexBytes("82"), {{0x0082, 1}}},
      {195, HexBytes("FD 82 A0"), {{0x00A9, 1}, {0x3042, 2}}},
      // 936: the lead bytes pair up from the start of their run.
      {102, HexBytes("81 81 81 41"), {{0x4E96, 2}, {0x4E04, 2}}},
      {102, HexBytes("81 81 41"), {{0x4E96, 2}, {0x41, 1}}},
      {102, HexBytes("80 81 41"), {{0x20AC, 1}, {0x4E04, 2}}},
      {103, HexBytes("A4 40 FF"), {{0x4E00, 2}, {0x2026, 1}}},
      {191, HexBytes("80 A4 40"), {{0x5C, 1}, {0x4E00, 2}}},
      // EUC-JP: 0x8E before half-width katakana and before the rest of the graphic bytes.
      {104, HexBytes("8E B1"), {{0xFF71, 2}}},
      {104, HexBytes("8E E5"), {{0x8EE5, 2}}},
      {104, HexBytes("8E 41"), {{0x8E, 1}, {0x41, 1}}},
      {104, HexBytes("8E B1 A4 A2"), {{0xFF71, 2}, {0x3042, 2}}},
      {104, HexBytes("8F B0 A1"), {{0x8F, 1}, {0x4E9C, 2}}},
      // EUC-JP-212: 0x8F and two graphic bytes, U+FFFD for row 0xA1, raw 0x8F when the unit is cut short.
      {105, HexBytes("8F B0 A1"), {{0x4E02, 3}}},
      {105, HexBytes("8F A1 A1"), {{0xFFFD, 3}}},
      {105, HexBytes("8F B0"), {{0x8F, 1}, {0xB0, 1}}},
      {105, HexBytes("8F B0 A1 A4 A2"), {{0x4E02, 3}, {0x3042, 2}}},
      {106, HexBytes("B0 A1 FE A1"), {{0xAC00, 2}, {0xFEA1, 2}}},
      {107, HexBytes("B0 A1 AA A1 41"), {{0x554A, 2}, {0xAAA1, 2}, {0x41, 1}}},
      // EUC-TW: 0x8E, a plane byte and a pair; planes without a table give U+FFFD.
      {108, HexBytes("8E A2 A1 A1"), {{0x4E42, 4}}},
      {108, HexBytes("8E A5 A1 A1"), {{0xFFFD, 4}}},
      {108, HexBytes("C4 A1"), {{0x4E00, 2}}},
      {108, HexBytes("8E A2 A1 A1 C4 A1"), {{0x4E42, 4}, {0x4E00, 2}}},
      // Mac Chinese Simplified: 0xFD is a symbol of its own unless a lead before it starts a pair.
      {190, HexBytes("41 FD"), {{0x41, 1}, {0x00A9, 1}}},
      {190, HexBytes("B0 A1 FD"), {{0x554A, 2}, {0x00A9, 1}}},
      {190, HexBytes("B0 FD"), {{0x8912, 2}}},
      {190, HexBytes("FD"), {{0x00A9, 1}}},
      {190, HexBytes("80 A1"), {{0xFC, 1}, {0xA1, 1}}},
      // Mac Korean: the symbol rows take second bytes from 0x41, by the parity of the run before.
      {196, HexBytes("B0 A1 A5 41"), {{0xAC00, 2}, {supplementA541, 2}}},
      {196, HexBytes("B0 A5 41"), {{0xAC08, 2}, {0x41, 1}}},
      {196, HexBytes("83 FF"), {{0x00A9, 1}, {0x2026, 1}}},
  };
  ExpectReads(GetParam(), cases);
}

// A run of n lead bytes before an ASCII letter: forward reading pairs them from the start, and backward
// reading, which starts at the letter, must find the same pairs by counting the run.
TEST_P(CJKReading, LeadByteRunsPairFromTheirStart) {
  for (int format : {100, 101, 102, 103, 191, 195}) {
    for (int n = 0; n <= 9; ++n) {
      SCOPED_TRACE(testing::Message() << "format " << format << ", " << n << " lead bytes");
      const char lead = format == 103 || format == 191 ? '\xA4' : '\x81';  // Big5 has no lead 0x81
      const std::string bytes = "A" + std::string(n, lead) + "A";
      const auto forward = GetParam().Forward(static_cast<TVQEditDataFormat>(format), bytes);
      ASSERT_EQ(forward.size(), 1u + (n + 1) / 2 + (n % 2 == 0 ? 1 : 0));
      EXPECT_EQ(forward.back().End - forward.back().Start, n % 2 == 1 ? 2 : 1);
      EXPECT_EQ(GetParam().Backward(static_cast<TVQEditDataFormat>(format), bytes), forward);
    }
  }
}

TEST_P(CJKReading, Alignment) {
  const TAlignCase cases[] = {
      // Double-byte: by the lead run before P; the byte at P is not looked at.
      {100, HexBytes("41 82 A0"), 2, 3, 1},
      {100, HexBytes("41 82 A0"), 1, 1, 1},
      {102, HexBytes("81 81 81 41"), 3, 4, 2},
      {102, HexBytes("81 81 81 41"), 2, 2, 2},
      {102, HexBytes("81 81 41"), 2, 2, 2},
      // EUC-JP: after 0x8E the pairs start one byte later.
      {104, HexBytes("8E B1 A4 A2"), 1, 2, 0},
      {104, HexBytes("8E B1 A4 A2"), 2, 2, 2},
      {104, HexBytes("8E B1 A4 A2"), 3, 4, 2},
      {104, HexBytes("A4 A2 A4 A2"), 3, 4, 2},
      {104, HexBytes("41 A4 A2 41"), 3, 3, 3},
      // EUC-JP-212: inside the three-byte unit, to its end or its start.
      {105, HexBytes("41 8F B0 A1"), 3, 4, 1},
      {105, HexBytes("41 8F B0 A1"), 2, 4, 1},
      {105, HexBytes("8F B0 A1 B0 A1"), 3, 3, 3},
      {105, HexBytes("8F B0 A1 B0 A1"), 4, 5, 3},
      // EUC-TW: inside the four-byte unit, then the pairs after it.
      {108, HexBytes("8E A2 A1 A1 C4 A1"), 2, 4, 0},
      {108, HexBytes("8E A2 A1 A1 C4 A1"), 4, 4, 4},
      {108, HexBytes("8E A2 A1 A1 C4 A1"), 5, 6, 4},
      {106, HexBytes("41 B0 A1"), 2, 3, 1},
      {107, HexBytes("B0 A1 B0 A1"), 2, 2, 2},
      // Mac Chinese Simplified counts leads 0xA1..0xFC only; Mac Korean also looks at second bytes from 0x41.
      {190, HexBytes("B0 A1 FD"), 2, 2, 2},
      {190, HexBytes("B0 FD"), 1, 2, 0},
      {196, HexBytes("A1 41"), 1, 2, 0},
      {196, HexBytes("B0 A5 41"), 2, 2, 2},
      {196, HexBytes("B0 A1 A5 41"), 3, 4, 2},
  };
  ExpectAligns(GetParam(), cases);
}

INSTANTIATE_TEST_SUITE_P(Readers, CJKReading, ::testing::ValuesIn(AllReaderKinds()), ReaderKindName);

}  // namespace
