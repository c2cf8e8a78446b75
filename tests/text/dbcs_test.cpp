// The Windows double-byte code pages 932, 936, 949 and 950 and the formats on them (100 to 103, 191, 195):
// table shape, the named edge cases, the reverse lookups with their per-format exceptions, round trips, and a
// cross-check of every pair against glibc's converters.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/exceptions.h"
#include "text/UnmappableCharFound.h"
#include "text/VQMultiByteStrings.h"
#include "text/VQUnicodeDBCS.h"
#include "text/byte_strings.h"
#include "text/iconv_decoder.h"

namespace {

// One code page as the tests see it.
struct CodePage {
  int number;
  const char* glibcName;
  const std::array<uint8_t, 256>* leadByteMap;
  const std::array<uint16_t, 192>* rows;
  int rowCount;
  int definedPairs;
};

const CodePage kCodePages[] = {
    {932, "CP932", &LeadByteMap932, DoubleByteTable932.data(), 45, 7724},
    {936, "CP936", &LeadByteMap936, DoubleByteTable936.data(), 126, 21791},
    {949, "CP949", &LeadByteMap949, DoubleByteTable949.data(), 124, 17048},
    {950, "CP950", &LeadByteMap950, DoubleByteTable950.data(), 87, 13503},
};

constexpr TVQEditDataFormat kDoubleByteFormats[] = {100, 101, 102, 103, 191, 195};

// The bytes of a reverse-lookup code: one byte up to 0xFF, else lead and trail.
std::string CodeBytes(uint16_t code) {
  if (code <= 0xFF) return std::string(1, static_cast<char>(code));
  return {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
}

TEST(DoubleByteTables, ShapeOfEachCodePage) {
  for (const CodePage& cp : kCodePages) {
    SCOPED_TRACE(cp.number);
    int rows = 0, pairs = 0;
    for (int lead = 0; lead < 256; ++lead) {
      const uint8_t row = (*cp.leadByteMap)[lead];
      if (row == kNoLeadByte) continue;
      EXPECT_EQ(row, rows) << "rows are numbered in lead-byte order, lead " << lead;
      ++rows;
      for (int trail = 0x40; trail <= 0xFF; ++trail)
        pairs += !IsUndefinedDoubleByteMark(cp.rows[row][trail - 0x40], static_cast<uint8_t>(trail));
    }
    EXPECT_EQ(rows, cp.rowCount);
    EXPECT_EQ(pairs, cp.definedPairs);
  }
}

TEST(DoubleByteTables, NamedTableEntries) {
  EXPECT_EQ(LeadByteMap932[0x85], kNoLeadByte);
  EXPECT_EQ(LeadByteMap932[0xF0], kNoLeadByte);  // the user-defined rows are not kept
  EXPECT_EQ(SingleByteTable932[0xA0], 0x00A0);
  EXPECT_EQ(SingleByteTable932[0xFD], 0x00FD);
  EXPECT_EQ(SingleByteTable932[0x80], 0x20AC);
  EXPECT_EQ(SingleByteTable932[0xB1], 0xFF71);
  EXPECT_EQ(SingleByteTable932[0x00], 0x0000);
  EXPECT_EQ(MacJapaneseSingleByteTable[0xA0], 0);
  EXPECT_EQ(MacJapaneseSingleByteTable[0xFD], 0x00A9);
  EXPECT_EQ(MacJapaneseSingleByteTable[0x80], 0x005C);
  EXPECT_EQ(LeadByteMap949[0xC9], kNoLeadByte);
  EXPECT_EQ(LeadByteMap949[0xFE], kNoLeadByte);
  EXPECT_EQ(LeadByteMap950[0xC7], kNoLeadByte);
  EXPECT_EQ(DoubleByteTable950[LeadByteMap950[0xC6]][0x7E - 0x40], 0x7C72);  // row C6 ends at 7E
  EXPECT_EQ(DoubleByteTable950[LeadByteMap950[0xC6]][0xA1 - 0x40], 0xA1);    // the undefined mark
  EXPECT_EQ(DoubleByteTable932[LeadByteMap932[0x81]][0x7F - 0x40], 0x7F);
}

TEST(DoubleByteFormats, DecodeForward) {
  struct Row {
    TVQEditDataFormat format;
    std::string bytes;
    std::u16string text;
  } rows[] = {
      {100, "\x82\xA0", u"\u3042"},
      {100, "\x81\x63", u"\u2026"},
      {100, "\x81\xAD", u"\xAD"},      // undefined pair: its trail byte
      {100, "\x81\x7F", u"\x81\x7F"},  // 7F cannot trail: the lead stands alone, 7F reads on its own
      {100,
       "A\x82\x0A"
       "B",
       u"A\x82\nB"},                  // the line feed after a lead byte stays
      {100, "\x41\xB1", u"A\uFF71"},  // B1 after a non-lead is half-width katakana
      {100, "\x85\x40", u"\x85@"},    // 85 leads nothing
      {100, "\xA0\xFD\xFE\xFF", u"\u00A0\u00FD\u00FE\u00FF"},
      {100, "\x81", u"\x81"},  // a lead byte at the end stands alone
      {195, std::string("\xA0\xFD\x80\x81", 4), std::u16string(u"\0\u00A9\\\0", 4)},
      {195, "\x82\xA0", u"\u3042"},
      {102, "\xA1\xA1\x81\x40\x80", u"\u3000\u4E02\u20AC"},
      {102, "\x81\x81\x81\x41", u"\u4E96\u4E04"},  // 81 81 is a pair, then 81 41
      {101, "\xB0\xA1\x80", u"\uAC00\u20AC"},
      {101, "\xC9\xA1", u"\u00C9\u00A1"},  // C9 leads nothing; A1 alone at the end
      {103, "\xA4\x40\xA3\xE1", u"\u4E00\u20AC"},
      {103, "\xC6\xA1\xC7", u"\u00A1\u00C7"},  // undefined pair in row C6; C7 leads nothing
      {103, "\x80\x81\xFD\xFE\xFF", u"\u20AC\x81\u00A9\u2122\u2026"},
      {191, "\x80\x81\x82\xA0\xFD\xFE\xFF", u"\\\uF880\uF881\u00A0\u00A9\u2122\u2026"},
      {191, "\xA4\x40", u"\u4E00"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.format << ": " << Hex(r.bytes));
    EXPECT_EQ(DecodeMultiByteString(r.format, r.bytes), r.text);
  }
}

TEST(DoubleByteFormats, ReverseLookupAndExceptions) {
  constexpr uint16_t kNone = kNoCode;
  struct Row {
    TVQEditDataFormat format;
    char16_t c;
    uint16_t code;
  } rows[] = {
      {100, 0x3042, 0x82A0},
      {100, 0x2026, 0x8163},
      {195, 0x2026, 0xFF},
      {100, 0x20AC, 0x80},
      {195, 0x20AC, kNone},
      {100, 0x00A9, kNone},
      {195, 0x00A9, 0xFD},
      {100, 0x2122, kNone},
      {195, 0x2122, 0xFE},
      {195, 0x005C, 0x5C},
      {100, 0x00A0, kNone},
      {100, 0xFF71, 0xB1},
      // The lowest pair wins: U+2252 at 81E0 and 8790; U+FFE2 at 81CA, EEF9 and FA54; U+2170 at EEEF and FA40.
      {100, 0x2252, 0x81E0},
      {100, 0xFFE2, 0x81CA},
      {100, 0x2170, 0xEEEF},
      {102, 0x3000, 0xA1A1},
      {102, 0x20AC, 0x80},
      {102, 0x4E02, 0x8140},
      // A fixed single byte beats a pair: A2E6 decodes to U+20AC as well.
      {101, 0x20AC, 0x80},
      {101, 0xAC00, 0xB0A1},
      {101, 0x0080, kNone},
      {103, 0x20AC, 0x80},
      {191, 0x20AC, 0xA3E1},
      {103, 0x2026, 0xFF},
      {191, 0x2026, 0xFF},
      {103, 0x00A0, 0xA0},
      {191, 0x00A0, 0xA0},
      {103, 0xF880, kNone},
      {191, 0xF880, 0x81},
      {103, 0xF881, kNone},
      {191, 0xF881, 0x82},
      {103, 0x4E00, 0xA440},
      {103, 0x3042, kNone},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.format << ": U+" << std::hex << int(r.c));
    EXPECT_EQ(DoubleByteReverseLookup(r.format, r.c), r.code);
    UnmappableCharFound = false;
    const std::string bytes = EncodeMultiByteString(r.format, std::u16string(1, r.c));
    EXPECT_EQ(bytes, r.code == kNone ? "?" : CodeBytes(r.code));
    EXPECT_EQ(UnmappableCharFound, r.code == kNone);
  }
}

// Every code an encoder writes decodes back to the same code point in the same format; a code point held by
// pairs only gets the lowest of them; only the listed exceptions lose a code point that a pair holds.
TEST(DoubleByteFormats, EveryCodeWrittenDecodesBackAndTheLowestPairWins) {
  const std::map<int, std::vector<char16_t>> pairHeldWithoutCode = {{100, {}}, {101, {}}, {102, {}},
                                                                    {103, {}}, {191, {}}, {195, {}}};
  for (TVQEditDataFormat format : kDoubleByteFormats) {
    SCOPED_TRACE(format);
    const TDoubleByteFormatTables& t = DoubleByteFormatTables(format);
    std::vector<uint16_t> lowestPair(65536, kNoCode);
    for (int lead = 0xFF; lead >= 0; --lead) {
      const uint8_t row = (*t.LeadByteMap)[lead];
      if (row == kNoLeadByte) continue;
      for (int trail = 0xFF; trail >= 0x40; --trail) {
        const uint16_t c = t.Rows[row][trail - 0x40];
        if (!IsUndefinedDoubleByteMark(c, static_cast<uint8_t>(trail))) lowestPair[c] = uint16_t(lead << 8 | trail);
      }
    }
    std::vector<char16_t> lost;
    for (int c = 0; c <= 0xFFFF; ++c) {
      const uint16_t code = DoubleByteReverseLookup(format, static_cast<char16_t>(c));
      if (code == kNoCode) {
        if (lowestPair[c] != kNoCode) lost.push_back(static_cast<char16_t>(c));
        continue;
      }
      ASSERT_EQ(DecodeMultiByteString(format, CodeBytes(code)), std::u16string(1, static_cast<char16_t>(c)))
          << "U+" << std::hex << c;
      if (code > 0xFF) {
        ASSERT_EQ(code, lowestPair[c]) << "U+" << std::hex << c;
      }
    }
    EXPECT_EQ(lost, pairHeldWithoutCode.at(format));
  }
}

// Which bytes read alone come back as themselves: the others decode to a code point that has no code, or to
// one that another byte is written as.
TEST(DoubleByteFormats, SingleBytesThatRoundTrip) {
  auto ranges = [](std::initializer_list<std::pair<int, int>> list) {
    std::vector<int> v;
    for (auto [lo, hi] : list)
      for (int b = lo; b <= hi; ++b) v.push_back(b);
    return v;
  };
  const std::map<int, std::vector<int>> expected = {
      {100, ranges({{0x00, 0x80}, {0xA1, 0xDF}})},
      {195, ranges({{0x00, 0x7F}, {0xA1, 0xDF}, {0xFD, 0xFF}})},
      {101, ranges({{0x00, 0x80}})},
      {102, ranges({{0x00, 0x80}})},
      {103, ranges({{0x00, 0x80}, {0xA0, 0xA0}, {0xFD, 0xFF}})},
      {191, ranges({{0x00, 0x7F}, {0x81, 0x82}, {0xA0, 0xA0}, {0xFD, 0xFF}})},
  };
  for (TVQEditDataFormat format : kDoubleByteFormats) {
    SCOPED_TRACE(format);
    std::vector<int> roundTrip;
    for (int b = 0; b < 256; ++b) {
      const char16_t c = DoubleByteSingle(format, static_cast<uint8_t>(b));
      if (DoubleByteReverseLookup(format, c) == b) roundTrip.push_back(b);
    }
    EXPECT_EQ(roundTrip, expected.at(format));
  }
}

// The trail bytes are exactly the second bytes of the defined pairs, every lead byte is one of them (backward
// reading counts runs of lead bytes on that), and glibc takes no lead byte with any other byte as a pair:
// it rejects the two bytes, and our reading gives the lead alone and then the other byte.
TEST(DoubleByteTables, TrailBytesAreTheSecondBytesGlibcPairs) {
  for (const CodePage& cp : kCodePages) {
    SCOPED_TRACE(cp.number);
    const TDoubleByteFormatTables& tables = DoubleByteFormatTables(cp.number == 932   ? 100
                                                                   : cp.number == 936 ? 102
                                                                   : cp.number == 949 ? 101
                                                                                      : 103);
    std::array<bool, 256> secondBytes{};
    for (int lead = 0; lead < 256; ++lead) {
      const uint8_t row = (*cp.leadByteMap)[lead];
      if (row == kNoLeadByte) continue;
      EXPECT_TRUE(IsDoubleByteTrail(tables, static_cast<uint8_t>(lead))) << std::hex << lead;
      for (int trail = 0x40; trail <= 0xFF; ++trail)
        if (!IsUndefinedDoubleByteMark(cp.rows[row][trail - 0x40], static_cast<uint8_t>(trail)))
          secondBytes[trail] = true;
    }
    for (int b = 0; b < 256; ++b)
      EXPECT_EQ(IsDoubleByteTrail(tables, static_cast<uint8_t>(b)), secondBytes[b]) << std::hex << b;

    TIconvDecoder glibc(cp.glibcName);
    if (!glibc.Available()) GTEST_SKIP() << "glibc has no " << cp.glibcName;
    const TVQEditDataFormat format = cp.number == 932 ? 100 : cp.number == 936 ? 102 : cp.number == 949 ? 101 : 103;
    for (int lead = 0; lead < 256; ++lead) {
      if ((*cp.leadByteMap)[lead] == kNoLeadByte) continue;
      for (int t = 0; t < 256; ++t) {
        if (secondBytes[t]) continue;
        const std::string pair{static_cast<char>(lead), static_cast<char>(t)};
        EXPECT_EQ(glibc.Decode(pair), std::nullopt) << std::hex << lead << " " << t;
        const std::u16string text = DecodeMultiByteString(format, pair);
        ASSERT_EQ(text.size(), 2u) << std::hex << lead << " " << t;
        EXPECT_EQ(text[0], DoubleByteSingle(format, static_cast<uint8_t>(lead)));
        EXPECT_EQ(text[1], DoubleByteSingle(format, static_cast<uint8_t>(t)));
        if (t < 0x80) {
          EXPECT_EQ(glibc.Decode(std::string(1, static_cast<char>(t))), std::optional<char16_t>(t));
        }
      }
    }
  }
}

TEST(DoubleByteTables, EveryPairAgreesWithGlibc) {
  for (const CodePage& cp : kCodePages) {
    SCOPED_TRACE(cp.number);
    TIconvDecoder glibc(cp.glibcName);
    if (!glibc.Available()) GTEST_SKIP() << "glibc has no " << cp.glibcName;
    int compared = 0;
    for (int lead = 0; lead < 256; ++lead) {
      const uint8_t row = (*cp.leadByteMap)[lead];
      if (row == kNoLeadByte) continue;
      for (int trail = 0x40; trail <= 0xFF; ++trail) {
        const uint16_t ours = cp.rows[row][trail - 0x40];
        const std::optional<char16_t> theirs =
            glibc.Decode(std::string{static_cast<char>(lead), static_cast<char>(trail)});
        if (!IsUndefinedDoubleByteMark(ours, static_cast<uint8_t>(trail))) {
          ++compared;
          EXPECT_EQ(theirs, std::optional<char16_t>(ours)) << std::hex << lead << " " << trail;
        } else if (!(cp.number == 950 && lead == 0xC6 && trail >= 0xA1)) {  // 950 keeps row C6 only to 7E
          EXPECT_EQ(theirs, std::nullopt) << std::hex << lead << " " << trail;
        }
      }
    }
    EXPECT_EQ(compared, cp.definedPairs);
  }
}

TEST(DoubleByteFormats, UnmappableWritesQuestionMarkAndTheFlagStaysSet) {
  UnmappableCharFound = false;
  EXPECT_EQ(EncodeMultiByteString(100, u"A\u3042"), "A\x82\xA0");
  EXPECT_FALSE(UnmappableCharFound);
  EXPECT_EQ(EncodeMultiByteString(100, u"\u00A9x"), "?x");
  EXPECT_TRUE(UnmappableCharFound);
  EXPECT_EQ(EncodeMultiByteString(102, u"\u4E00"), "\xD2\xBB");
  EXPECT_TRUE(UnmappableCharFound) << "encoders never clear the flag";
}

TEST(MultiByteStrings, OtherFormatsAreRejected) {
  EXPECT_THROW(DecodeMultiByteString(10, "abc"), Exception);
  EXPECT_THROW(EncodeMultiByteString(1, u"abc"), Exception);
  for (int f = 0; f < kDataFormatCount; ++f)
    EXPECT_EQ(IsMultiByteDataFormat(f), (f >= 100 && f <= 108) || f == 190 || f == 191 || f == 195 || f == 196);
}

TEST(MultiByteStrings, CharacterHelpersAgreeWithStrings) {
  const std::string bytes = "a\x82\xA0\x81";
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  size_t used = 0;
  EXPECT_EQ(DecodeMultiByteChar(100, data + 1, 3, used), 0x3042);
  EXPECT_EQ(used, 2u);
  EXPECT_EQ(DecodeMultiByteChar(100, data + 3, 1, used), 0x81);
  EXPECT_EQ(used, 1u);
  uint8_t out[kMaxMultiByteCharBytes];
  EXPECT_EQ(EncodeMultiByteChar(103, 0x4E00, out), 2);
  EXPECT_EQ(out[0], 0xA4);
  EXPECT_EQ(out[1], 0x40);
  EXPECT_EQ(MaxEncodedCharBytes(100), 2);
  EXPECT_EQ(MaxEncodedCharBytes(105), 3);
  EXPECT_EQ(MaxEncodedCharBytes(108), 4);
}

}  // namespace
