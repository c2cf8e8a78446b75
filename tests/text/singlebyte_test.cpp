// The byte-per-character code pages through their public entry points: the cases that the code pages'
// rules single out (undefined bytes, KOI8's bullet, EBCDIC's SUB, the additional mappings, the entries
// without a way back, the 7-bit formats), the formats without a table, the default-format decoding, the
// encoder dispatch and the per-thread "lost characters" flag. The tables as a whole are compared with
// glibc's in singlebyte_iconv_test.cpp.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "text/VQEditMappings8bit.h"
#include "text/VQEditMappings8bitMac.h"
#include "text/VQEditMappings8bitMore.h"

namespace {

struct DecodeRow {
  int format;
  uint8_t byte;
  char16_t expected;
};

TEST(SingleByte, DecodesTheCasesTheRulesSingleOut) {
  // clang-format off
  const DecodeRow rows[] = {
      {10, 0x80, 0x20AC}, {10, 0x81, 0x0081},  // an undefined byte gives its own value
      {99, 0xC1, 0x0041}, {99, 0x7F, 0x007F},  // ASCII drops the top bit
      {17, 0xE0, 0x0E40}, {18, 0xFF, 0x00FF}, {18, 0x85, 0x0085},
      {48, 0x95, 0x2022}, {49, 0x95, 0x2022},  // the bullet, not the bullet operator
      {53, 0x3F, 0x001A}, {53, 0xDC, 0x001A}, {53, 0xFD, 0x001A}, {50, 0x3F, 0x001A}, {50, 0x15, 0x0085},
      {51, 0x25, 0x000A}, {52, 0x15, 0x0085}, {55, 0x25, 0x000A}, {51, 0x70, 0x0070}, {8, 0xBA, 0x015F},
      {32, 0xBA, 0x0219}, {23, 0xAE, 0x00AE}, {44, 0x25, 0x066A}, {39, 0xD5, 0x00D5}, {13, 0xCA, 0x00CA},
      {19, 0x9F, 0x009F}, {24, 0xA4, 0x20AC}, {24, 0xAA, 0x037A}, {25, 0xDF, 0x2017}, {25, 0xFE, 0x200F},
      {28, 0xA0, 0x00A0}, {33, 0x01, 0x0001}, {33, 0x1F, 0x001F}, {47, 0x7F, 0x007F},  // DOS control codes are controls
      // National pages.
      {60, 0x41, 0x0551}, {60, 0xC1, 0x0551}, {60, 0x79, 0x0029}, {60, 0xFF, 0x00A0}, {61, 0x32, 0x0531},
      {61, 0x7D, 0x0586}, {61, 0xA2, 0x0587}, {62, 0x22, 0x2033}, {62, 0xA3, 0x0589}, {62, 0xB1, 0x055E},
      {62, 0xFD, 0x0586}, {62, 0xFF, 0x00FF}, {63, 0x80, 0x0531}, {63, 0xAD, 0x0577}, {63, 0xB0, 0x00B0},
      {63, 0xE0, 0x0548}, {63, 0xFD, 0x0586}, {64, 0x80, 0x20AC}, {64, 0x81, 0x0081}, {64, 0xC0, 0x10D0},
      {64, 0xE5, 0x10F5}, {64, 0xFD, 0x2116}, {65, 0xA0, 0x0020}, {65, 0xA4, 0x00A4}, {65, 0xE1, 0x06CC},
      {65, 0xFF, 0x00FF}, {65, 0x85, 0x0085}, {66, 0xE1, 0x00DF}, {66, 0x80, 0x010C}, {66, 0xAD, 0x00A7},
      {67, 0x98, 0x0098}, {68, 0x86, 0x0105}, {69, 0xB0, 0x0440}, {69, 0xFD, 0x00B2}, {70, 0xC0, 0x0410},
      {71, 0x01, 0x00DA}, {71, 0x03, 0x0003}, {71, 0xB0, 0x0300}, {71, 0xFF, 0x1ED0}, {72, 0x02, 0x1EB2},
      {72, 0xFF, 0x1EEE}, {73, 0x91, 0x0091}, {73, 0xFF, 0x1EF3}, {74, 0x40, 0x0416}, {74, 0xC0, 0x0416},
      {74, 0x7E, 0x0447}, {75, 0x7E, 0x010D},
      // Mac pages.
      {170, 0xA5, 0x066A}, {171, 0xF0, 0x2663}, {171, 0xDB, 0x20AC}, {174, 0xA2, 0x0490}, {174, 0xFF, 0x20AC},
      {175, 0x21, 0x2701}, {175, 0x8E, 0x008E}, {175, 0xF0, 0x00F0}, {175, 0xFE, 0x27BE}, {176, 0xB0, 0x06F0},
      {177, 0xC3, 0x027C}, {178, 0xFF, 0x00AD}, {179, 0xA9, 0x0028}, {179, 0xA8, 0x0029}, {179, 0xFF, 0x007C},
      {180, 0xDB, 0x20AC}, {181, 0xFF, 0x0142}, {182, 0xDB, 0x20AC}, {182, 0xF0, 0xF8FF}, {183, 0xAF, 0x0218},
      {184, 0x80, 0x0080}, {184, 0xBD, 0x23D0}, {184, 0xF0, 0xF8FF}, {185, 0x83, 0x0E48}, {185, 0x88, 0x0E48},
      {185, 0x98, 0x0E48}, {185, 0xE8, 0x0E48}, {185, 0xFC, 0x00FC}, {185, 0xDB, 0x2060}, {186, 0xF5, 0xF8A0},
      // Formats without a table: the byte's own value.
      {0, 0xE9, 0x00E9}, {1, 0xE9, 0x00E9}, {54, 0xE9, 0x00E9}, {100, 0xE9, 0x00E9}, {160, 0xD1, 0x00D1},
      {230, 0xE9, 0x00E9},
  };
  // clang-format on
  for (const DecodeRow& r : rows) {
    SCOPED_TRACE(testing::Message() << "format " << r.format << " byte 0x" << std::hex << int(r.byte));
    EXPECT_EQ(int(DecodeSingleByte(r.byte, TVQEditDataFormat(r.format))), int(r.expected));
    if (const char16_t* table = SingleByteDecodeTableOf(TVQEditDataFormat(r.format))) {
      EXPECT_EQ(int(table[r.byte]), int(r.expected));
    }
  }
}

struct EncodeRow {
  int format;
  char16_t codeUnit;
  uint8_t expected;
  bool lost;
};

TEST(SingleByte, EncodesTheCasesTheRulesSingleOut) {
  // clang-format off
  const EncodeRow rows[] = {
      {10, 0x20AC, 0x80, false}, {10, 0x0081, 63, true},  // no way back to an undefined byte
      {99, 0x007F, 0x7F, false}, {99, 0x0080, 63, true}, {99, 0x0041, 0x41, false}, {17, 0x0E40, 0xE0, false},
      {18, 0x00FF, 0xFF, false}, {18, 0x0100, 63, true}, {18, 0x0081, 0x81, false}, {48, 0x2022, 0x95, false},
      {48, 0x2219, 63, true}, {49, 0x2022, 0x95, false}, {49, 0x2219, 63, true},
      {53, 0x001A, 0x3F, false},  // the lowest of seven bytes
      {50, 0x003F, 0x6F, false}, {50, 0x20AC, 0x3F, true}, {52, 0x000A, 0x25, false},
      {55, 0x0085, 0x15, false},
      // S and T with comma below where the page has them with cedilla, and the other way round.
      {8, 0x0218, 0xAA, false}, {8, 0x0219, 0xBA, false}, {8, 0x021A, 0xDE, false}, {8, 0x021B, 0xFE, false},
      {19, 0x0219, 0xBA, false}, {19, 0x015F, 0xBA, false}, {32, 0x015E, 0xAA, false},
      {32, 0x015F, 0xBA, false}, {32, 0x0162, 0xDE, false}, {32, 0x0163, 0xFE, false},
      {32, 0x0219, 0xBA, false}, {31, 0x0219, 63, true}, {23, 0x00AE, 63, true}, {23, 0x00A5, 0xA5, false},
      {23, 0x00A1, 0xA1, false}, {23, 0x00AB, 0xAB, false}, {23, 0x00A4, 0xA4, false}, {23, 0x00AC, 63, true},
      {25, 0x00D7, 0xAA, false}, {25, 0x00A1, 0xA1, false}, {25, 0x00BF, 63, true}, {47, 0x0080, 0x80, false},
      {47, 0x0085, 0x85, false}, {47, 0x0386, 0x86, false}, {47, 0x0087, 63, true}, {47, 0x0093, 63, true},
      {47, 0x0094, 63, true}, {51, 0x0070, 0x97, false}, {39, 0x00D5, 0xE5, false}, {44, 0x066A, 0x25, false},
      {44, 0x0025, 63, true}, {13, 0x00CA, 63, true}, {13, 0x05BA, 63, true},
      // Surrogate halves and the replacement character have no byte anywhere.
      {10, 0xD800, 63, true}, {10, 0xDFFF, 63, true}, {10, 0xFFFD, 63, true}, {50, 0xD83D, 63, true},
      {18, 0xDC80, 63, true}, {99, 0xFFFF, 63, true}, {184, 0xF8FF, 0xF0, false},
      // National pages.
      {60, 0x0029, 63, true}, {60, 0x00BB, 63, true}, {60, 0x007F, 63, true}, {60, 0x00A0, 0x7F, false},
      {60, 0x0551, 0x41, false}, {60, 0x002C, 0x4D, false}, {61, 0x0587, 63, true}, {61, 0x007F, 63, true},
      {61, 0x0586, 0x7D, false}, {62, 0x0022, 63, true}, {62, 0x0026, 63, true}, {62, 0x2033, 63, true},
      {62, 0x0587, 63, true}, {62, 0x0029, 0x29, false}, {62, 0x0589, 0xA3, false}, {63, 0x0027, 63, true},
      {63, 0x002D, 63, true}, {63, 0x003A, 63, true}, {63, 0x005F, 63, true}, {63, 0x0060, 63, true},
      {63, 0x007E, 63, true}, {63, 0x055B, 63, true}, {63, 0x00B7, 0xB7, false}, {63, 0x002E, 63, true},
      {63, 0x0531, 0x80, false}, {64, 0x0081, 0x81, false}, {64, 0x10F1, 0xC7, false}, {64, 0x0160, 63, true},
      {65, 0x0020, 0x20, false}, {65, 0x0028, 0x28, false}, {65, 0x200C, 0xA1, false},
      {65, 0x0080, 0x80, false}, {66, 0x03B2, 0xE1, false}, {66, 0x00DF, 0xE1, false},
      {66, 0x03BC, 0xE6, false}, {66, 0x2126, 0xEA, false}, {66, 0x2208, 0xEE, false},
      {66, 0x2211, 0xE4, false}, {68, 0x2211, 0xE4, false}, {69, 0x03B2, 0xE1, false},
      {33, 0x03B2, 63, true},  // the look-alikes belong to the three national pages only
      {67, 0x0098, 0x98, false}, {70, 0x0410, 0xC0, false}, {71, 0x0001, 63, true}, {71, 0x0009, 0x09, false},
      {71, 0x000A, 0x0A, false}, {71, 0x000D, 0x0D, false}, {71, 0x00DA, 0x01, false}, {72, 0x0002, 63, true},
      {73, 0x0091, 0x91, false}, {73, 0x0002, 63, true}, {74, 0x0041, 63, true}, {74, 0x0410, 0x41, false},
      {74, 0x0416, 0x40, false}, {75, 0x017D, 0x40, false}, {75, 0x0040, 63, true},
      // Mac pages.
      {170, 0x066B, 0x2E, false}, {170, 0x066C, 0x2C, false}, {176, 0x066B, 0x2E, false},
      {176, 0x066C, 0x2C, false}, {170, 0x0028, 0x28, false}, {170, 0x0020, 0x20, false},
      {178, 0x066B, 63, true}, {179, 0x0028, 0x28, false}, {179, 0x0029, 0x29, false},
      {179, 0x05B8, 0xCB, false}, {184, 0x00AE, 0xD2, false}, {184, 0x0041, 63, true},
      {184, 0x0391, 0x41, false}, {185, 0x0E48, 0xE8, false}, {185, 0x0E4C, 0xEC, false},
      {185, 0x0E31, 0xD1, false}, {185, 0x0E4D, 0xED, false}, {185, 0x0E34, 0xD4, false},
      {185, 0x0E47, 0xE7, false}, {185, 0x2022, 0x91, false}, {185, 0x00AB, 0x80, false},
      {182, 0x20AC, 0xDB, false}, {182, 0x00A4, 63, true}, {183, 0x0219, 0xBF, false},
      {175, 0x2701, 0x21, false},
  };
  // clang-format on
  for (const EncodeRow& r : rows) {
    SCOPED_TRACE(testing::Message() << "format " << r.format << " U+" << std::hex << int(r.codeUnit));
    const TSingleByteEncoder encode = SingleByteEncoderOf(TVQEditDataFormat(r.format));
    ASSERT_NE(encode, nullptr);
    UnmappableCharFound = false;
    EXPECT_EQ(int(encode(r.codeUnit)), int(r.expected));
    EXPECT_EQ(UnmappableCharFound, r.lost);
  }
  UnmappableCharFound = false;
}

TEST(SingleByte, FormatsWithoutATableDecodeEveryByteAsItself) {
  for (int f : {0, 1, 4, 5, 6, 7, 54, 56, 76, 98, 100, 108, 130, 140, 150, 160, 161, 187, 190, 200, 218, 230}) {
    SCOPED_TRACE(f);
    EXPECT_EQ(SingleByteDecodeTableOf(TVQEditDataFormat(f)), nullptr);
    EXPECT_EQ(SingleByteEncoderOf(TVQEditDataFormat(f)), nullptr);
    for (int b = 0; b < 256; ++b) ASSERT_EQ(int(DecodeSingleByte(uint8_t(b), TVQEditDataFormat(f))), b);
  }
  // Numbers beyond the registry are accepted as well.
  EXPECT_EQ(SingleByteDecodeTableOf(TVQEditDataFormat(255)), nullptr);
  EXPECT_EQ(int(DecodeSingleByte(0xE9, TVQEditDataFormat(231))), 0xE9);
}

TEST(SingleByte, EveryTableIsCompleteAndSevenBitTablesRepeatTheirLowerHalf) {
  for (int f = 0; f < kDataFormatCount; ++f) {
    const char16_t* table = SingleByteDecodeTableOf(TVQEditDataFormat(f));
    if (!table) continue;
    SCOPED_TRACE(f);
    EXPECT_EQ(int(table[0]), 0);
    const bool sevenBit = f == 60 || f == 61 || f == 74 || f == 75 || f == 99;
    for (int b = 0; b < 256; ++b) {
      ASSERT_FALSE(table[b] >= 0xD800 && table[b] <= 0xDFFF) << b;
      ASSERT_NE(int(table[b]), 0xFFFD) << b;
      if (sevenBit && b >= 0x80) {
        ASSERT_EQ(table[b], table[b - 0x80]) << b;
      }
    }
  }
}

TEST(SingleByte, SevenBitEncodersNeverWriteTheTopBit) {
  for (int f : {60, 61, 74, 75, 99}) {
    const TSingleByteEncoder encode = SingleByteEncoderOf(TVQEditDataFormat(f));
    for (int c = 0; c < 0x10000; ++c) ASSERT_LT(encode(char16_t(c)), 0x80) << f << " " << c;
  }
  UnmappableCharFound = false;
}

TEST(SingleByte, TheDispatcherGivesEachFormatItsNamedEncoder) {
  struct Row {
    int format;
    TSingleByteEncoder encoder;
  } rows[] = {{8, EncodeWin1250},      {17, EncodeWin874},     {18, EncodeISO8859_1}, {32, EncodeISO8859_16},
              {33, EncodeDOS437},      {47, EncodeDOS869},     {48, EncodeKOI8R},     {49, EncodeKOI8U},
              {50, EncodeEBCDIC037},   {55, EncodeEBCDIC1026}, {99, EncodeASCII},     {60, EncodeISO10585},
              {63, EncodeArmSCII8A},   {66, EncodeKamenicky},  {70, EncodePTCP154},   {74, EncodeYUSCIICyrillic},
              {75, EncodeYUSCIILatin}, {170, EncodeMacArabic}, {172, EncodeMacCE},    {182, EncodeMacRoman},
              {185, EncodeMacThai},    {186, EncodeMacTurkish}};
  for (const Row& r : rows) EXPECT_EQ(SingleByteEncoderOf(TVQEditDataFormat(r.format)), r.encoder) << r.format;
  // A format has an encoder exactly when it has a decode table.
  for (int f = 0; f < 256; ++f)
    EXPECT_EQ(SingleByteEncoderOf(TVQEditDataFormat(f)) != nullptr,
              SingleByteDecodeTableOf(TVQEditDataFormat(f)) != nullptr)
        << f;
  // Every format in the registry's single-byte set has both directions.
  for (int f = 0; f < kDataFormatCount; ++f) {
    if (!SingleByteDataFormats.Contains(f)) continue;
    EXPECT_NE(SingleByteDecodeTableOf(TVQEditDataFormat(f)), nullptr) << f;
    EXPECT_NE(SingleByteEncoderOf(TVQEditDataFormat(f)), nullptr) << f;
  }
}

// DecodeDefaultByte reads SingleByteDataFormat at every call; the fixture restores the process defaults.
class DefaultByte : public testing::Test {
 protected:
  void TearDown() override {
    DefaultDataFormat = savedDefault_;
    AnsiDataFormat = savedAnsi_;
    SingleByteDataFormat = savedSingle_;
  }

 private:
  TVQEditDataFormat savedDefault_ = DefaultDataFormat, savedAnsi_ = AnsiDataFormat, savedSingle_ = SingleByteDataFormat;
};

TEST_F(DefaultByte, FollowsTheSingleByteFormatOfTheCodePage) {
  InitDefaultDataFormats(874);
  EXPECT_EQ(int(DecodeDefaultByte(0xE0)), 0x0E40);
  EXPECT_EQ(int(DecodeSingleByte(0xE0, 17)), 0x0E40);
  EXPECT_EQ(int(EncodeWin874(0x0E40)), 0xE0);
  InitDefaultDataFormats(1251);
  EXPECT_EQ(int(DecodeDefaultByte(0xC0)), 0x0410);
  InitDefaultDataFormats(932);  // a double-byte code page: bytes are shown as Windows 1252
  EXPECT_EQ(int(DecodeDefaultByte(0x80)), 0x20AC);
  EXPECT_EQ(int(DecodeDefaultByte(0x81)), 0x0081);
}

TEST(SingleByte, TheFlagIsOnlyEverSetByEncoders) {
  UnmappableCharFound = false;
  EXPECT_EQ(EncodeWin1252(u'A'), 'A');
  EXPECT_FALSE(UnmappableCharFound);
  EXPECT_EQ(EncodeWin1252(0x4E00), 63);
  EXPECT_TRUE(UnmappableCharFound);
  // Mappable code units after a lost one leave the flag set.
  EXPECT_EQ(EncodeWin1252(u'B'), 'B');
  EXPECT_EQ(EncodeMacRoman(u'C'), 'C');
  EXPECT_EQ(EncodeTCVN(u'D'), 'D');
  EXPECT_EQ(EncodeASCII(u'E'), 'E');
  EXPECT_EQ(EncodeVNI(u'F'), 'F');
  EXPECT_TRUE(UnmappableCharFound);
  // A surrogate pair is two code units, each without a byte.
  UnmappableCharFound = false;
  EXPECT_EQ(EncodeISO8859_1(0xD83D), 63);
  EXPECT_EQ(EncodeISO8859_1(0xDE00), 63);
  EXPECT_TRUE(UnmappableCharFound);
  UnmappableCharFound = false;
}

TEST(SingleByte, EachThreadSeesOnlyItsOwnLosses) {
  // A loss in one thread is invisible to the others, and one thread's clearing cannot hide another's loss.
  UnmappableCharFound = false;
  bool sawLoss[8] = {};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([t, &sawLoss] {
      UnmappableCharFound = false;
      for (int i = 0; i < 10000; ++i) {
        const TSingleByteEncoder encode = SingleByteEncoderOf(TVQEditDataFormat(8 + t));
        encode(char16_t(u'a' + i % 26));
        if (t % 2 == 0 && i == 5000) encode(0x4E00);  // only the even threads lose a character
      }
      sawLoss[t] = UnmappableCharFound;
    });
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(sawLoss[t], t % 2 == 0) << t;
  EXPECT_FALSE(UnmappableCharFound);
}

}  // namespace
