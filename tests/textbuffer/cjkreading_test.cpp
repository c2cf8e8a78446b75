// Reading the double-byte, EUC and Mac CJK formats forward, backward and at aligned offsets, through every
// reader kind. The expected characters come from Python's codecs and glibc's iconv where they know the
// format; the cases are the ones where the byte before or after decides: lead bytes before bytes that cannot
// trail, lead-byte and graphic-byte run parity, the EUC prefixes 0x8E and 0x8F, and the Mac single bytes that
// look like trail bytes. Backward reading gives the same characters as forward reading in every case.
#include <gtest/gtest.h>

#include "ReadingHarness.h"
#include "text/VQEditMappingsMacKorean.h"

namespace {

class CJKReading : public ::testing::TestWithParam<TReaderKind> {};

TEST_P(CJKReading, Cases) {
  const char16_t supplementA541 = MacKoreanSupplementCell(0xA5, 0x41);
  const TReadCase cases[] = {
      // Shift-JIS: a lead byte takes only a trail byte (40..7E, 80..FC); before any other byte it stands alone
      // and the line feed, digit or 7F after it stays a character of its own.
      {100, HexBytes("82 A0"), {{0x3042, 2}}},
      {100, HexBytes("82 0A"), {{0x0082, 1}, {0x0A, 1}}},
      {100, HexBytes("41 82 0A 42"), {{'A', 1}, {0x0082, 1}, {0x0A, 1}, {'B', 1}}},
      {100, HexBytes("82 0D 0A"), {{0x0082, 1}, {0x0D, 1}, {0x0A, 1}}},
      {100, HexBytes("81 7F 81 40"), {{0x81, 1}, {0x7F, 1}, {0x3000, 2}}},
      {100, HexBytes("82 82 20"), {{0xFF42, 2}, {' ', 1}}},
      {100, HexBytes("82 81 20"), {{0xFF41, 2}, {' ', 1}}},
      {195, HexBytes("82 31"), {{0, 1}, {'1', 1}}},  // alone, a Mac Japanese lead byte has no character
      {101, HexBytes("B0 30 B0 A1"), {{0xB0, 1}, {'0', 1}, {0xAC00, 2}}},
      {101, HexBytes("B0 5B"), {{0xB0, 1}, {'[', 1}}},  // 949 trails skip 5B..60
      {102, HexBytes("81 00 81 40"), {{0x81, 1}, {0, 1}, {0x4E02, 2}}},
      {103, HexBytes("A4 80 A4 40"), {{0xA4, 1}, {0x20AC, 1}, {0x4E00, 2}}},  // 950 trails skip 7F..A0
      {191, HexBytes("A4 81"), {{0xA4, 1}, {0xF880, 1}}},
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
      // Graphic bytes pair up from the start of their run (or after the unit 8E or 8F opens), so an odd one
      // at the end stands alone both ways.
      {104, HexBytes("8E B1 B1"), {{0xFF71, 2}, {0xB1, 1}}},
      {104, HexBytes("41 A4 A2 A4"), {{'A', 1}, {0x3042, 2}, {0xA4, 1}}},
      {105, HexBytes("8F B0 A1 A1"), {{0x4E02, 3}, {0xA1, 1}}},
      {105, HexBytes("8F B0 41"), {{0x8F, 1}, {0xB0, 1}, {'A', 1}}},
      {106, HexBytes("B0 A1 FE A1"), {{0xAC00, 2}, {0xFEA1, 2}}},
      {106, HexBytes("B0 A1 A1"), {{0xAC00, 2}, {0xA1, 1}}},
      {107, HexBytes("B0 A1 AA A1 41"), {{0x554A, 2}, {0xAAA1, 2}, {0x41, 1}}},
      {107, HexBytes("41 A1 A1 A1"), {{'A', 1}, {0x3000, 2}, {0xA1, 1}}},
      {108, HexBytes("8E A2 A1 A1 A1"), {{0x4E42, 4}, {0xA1, 1}}},
      {108, HexBytes("8E A1 A1 41"), {{0x8E, 1}, {0x3000, 2}, {'A', 1}}},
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
      {190, HexBytes("B0 A1 A1"), {{0x554A, 2}, {0xA1, 1}}},
      // Mac Korean: the symbol rows take second bytes from 0x41, by the parity of the run before.
      {196, HexBytes("B0 A1 A5 41"), {{0xAC00, 2}, {supplementA541, 2}}},
      {196, HexBytes("B0 A5 41"), {{0xAC08, 2}, {0x41, 1}}},
      {196, HexBytes("83 FF"), {{0x00A9, 1}, {0x2026, 1}}},
      {196, HexBytes("B0 A1 B0"), {{0xAC00, 2}, {0xB0, 1}}},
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
      // Double-byte: inside when the byte at P can trail and the lead run before P is odd.
      {100, HexBytes("41 82 A0"), 2, 3, 1},
      {100, HexBytes("41 82 0A"), 2, 2, 2},
      {103, HexBytes("A4 80"), 1, 1, 1},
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
      {105, HexBytes("8F B0 41"), 1, 1, 1},  // an incomplete unit: 0x8F stands alone
      // EUC-TW: inside the four-byte unit, then the pairs after it.
      {108, HexBytes("8E A2 A1 A1 C4 A1"), 2, 4, 0},
      {108, HexBytes("8E A2 A1 A1 C4 A1"), 4, 4, 4},
      {108, HexBytes("8E A2 A1 A1 C4 A1"), 5, 6, 4},
      {108, HexBytes("8E A1 A1 41"), 2, 3, 1},  // 0x8E alone, then a pair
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
