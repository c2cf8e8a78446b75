// Differential tests of the byte-per-character tables against glibc's iconv, a source independent of the
// Python codecs that the tables are generated from, and of every encoder against a slow reference built
// here from the decode table and the encoder rules.
//
// Each row names the glibc character set that covers a format and the bytes where our table differs from it
// on purpose: "BB=XXXX" (our code unit at byte BB, where glibc has another or none) or "BB-BB=*" (bytes that a
// variant page redefines on top of the glibc base; their values are checked in singlebyte_test.cpp). Every
// other byte must decode as glibc decodes it, and a byte that glibc rejects must decode to its own value.
#include <gtest/gtest.h>
#include <iconv.h>

#include <array>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "text/VQEditMappings8bit.h"
#include "text/iconv_decoder.h"

namespace {

// One byte through glibc's iconv; nothing when glibc rejects it or gives other than one code unit.
std::optional<char16_t> GlibcDecodeByte(TIconvDecoder& glibc, uint8_t byte) {
  const char in = static_cast<char>(byte);
  return glibc.Decode(std::string_view(&in, 1));
}

struct GlibcRow {
  int format;
  const char* charset;
  const char* deviations;
};

const GlibcRow kGlibcRows[] = {
    {8, "CP1250", ""},
    {9, "CP1251", ""},
    {10, "CP1252", ""},
    {11, "CP1253", ""},
    {12, "CP1254", ""},
    {13, "CP1255", ""},
    {14, "CP1256", ""},
    {15, "CP1257", ""},
    {16, "CP1258", ""},
    {17, "CP874", ""},
    {18, "ISO-8859-1", ""},
    {19, "ISO-8859-2", ""},
    {20, "ISO-8859-3", ""},
    {21, "ISO-8859-4", ""},
    {22, "ISO-8859-5", ""},
    {23, "ISO-8859-6", ""},
    {24, "ISO-8859-7", ""},
    {25, "ISO-8859-8", ""},
    {26, "ISO-8859-9", ""},
    {27, "ISO-8859-10", ""},
    {28, "ISO-8859-11", ""},
    {29, "ISO-8859-13", ""},
    {30, "ISO-8859-14", ""},
    {31, "ISO-8859-15", ""},
    {32, "ISO-8859-16", ""},
    {33, "IBM437", ""},
    {34, "CP737", ""},
    {35, "IBM775", ""},
    {36, "IBM850", ""},
    {37, "IBM852", ""},
    {38, "IBM855", ""},
    {39, "IBM857", ""},
    {40, "IBM860", ""},
    {41, "IBM861", ""},
    {42, "IBM862", ""},
    {43, "IBM863", ""},
    {44, "IBM864", ""},
    {45, "IBM865", ""},
    {46, "IBM866", ""},
    {47, "IBM869", ""},
    {48, "KOI8-R", "95=2022"},  // the bullet, not the bullet operator
    {49, "KOI8-U", "95=2022"},
    {50, "IBM037", ""},
    // glibc's 424 is another edition: a double arrow at 0x78 and nothing at 0x8F.
    {51, "IBM424", "78=2017 8F=00B1"},
    {52, "IBM500", ""},
    // The seven SUB positions of 875, the vertical line at 0x6A, and the Windows edition's 0x74 and 0xDD.
    {53, "IBM875", "6A=007C 74=00A0 DC=001A DD=0387 E1=001A EC=001A ED=001A FC=001A FD=001A"},
    {55, "IBM1026", "9D=00B8 BC=00AF"},
    {99, "ANSI_X3.4-1968", "80-FF=*"},  // the upper half repeats the lower one
    // ArmSCII-8 as the system defines it: ″ and և displace " and &, and the punctuation of ArmSCII-7.
    {62, "ARMSCII-8", "22=2033 26=0587 A1=0530 A2=00A7 A8=2015 A9=00B7 AC=2010"},
    // GEOSTD8 keeps the C1 controls where glibc's Georgian PS has Windows 1252 punctuation.
    {64, "GEORGIAN-PS", "80=20AC 83=0083 88=0088 8A=008A 8C=008C 98=0098 99=0099 9A=009A 9C=009C 9F=009F FD=2116"},
    {65, "ISIRI-3342", "80-9F=* FF=00FF"},  // glibc maps 0x80..0x9F to C0 controls and 0xFF to DEL
    {66, "IBM437", "80=* 83=* 85-8D=* 8F=* 91-92=* 95-98=* 9B-9F=* A4-AB=* AD=*"},  // Kamenický
    {67, "RK1048", ""},
    {68, "IBM437", "86=* 8D=* 8F-92=* 95=* 98=* 9C=* 9E=* A0-A1=* A3-A7=*"},  // Mazovia
    {69, "MIK", ""},
    {70, "PT154", ""},
    {71, "TCVN5712-1", ""},
    {72, "VISCII", ""},
    {172, "MAC-CENTRALEUROPE", ""},
    {174, "MAC-UK", "FF=20AC"},
    // glibc's Mac Roman is the edition before U+2206 and U+F8FF; Celtic, Gaelic, Hebrew and Inuit build on it.
    {182, "MACINTOSH", "C6=2206 F0=F8FF"},
    {171, "MACINTOSH", "C6=2206 DE-DF=* E2-E3=* F0=2663 F6-FF=*"},
    {177, "MACINTOSH", "B0=* B4-BD=* C0-C3=* C5-C6=* D6-D7=* DA=* DE-E0=* E2-E4=* F0=2663 F6-FF=*"},
    {179, "MACINTOSH", "81=05F2 A0-C8=* CB-CF=* D6-FF=*"},
    {181, "MACINTOSH", "80-A0=* A2-A4=* A7=* AB-C8=* CB-CF=* D6-FF=*"},
    {185, "ISO-8859-11", "80-8F=* 91-9E=* DB-DE=* EE=2122 FA-FF=*"},  // Mac Thai
};

// "BB=XXXX" and "BB-BB=*" items; -1 stands for "*".
std::map<int, int> ParseDeviations(const char* text) {
  std::map<int, int> result;
  std::istringstream in(text);
  std::string item;
  while (in >> item) {
    const size_t eq = item.find('=');
    const std::string bytes = item.substr(0, eq), value = item.substr(eq + 1);
    const int first = std::stoi(bytes.substr(0, 2), nullptr, 16);
    const int last = bytes.size() > 2 ? std::stoi(bytes.substr(3, 2), nullptr, 16) : first;
    for (int b = first; b <= last; ++b) result[b] = value == "*" ? -1 : std::stoi(value, nullptr, 16);
  }
  return result;
}

TEST(SingleByteGlibc, DecodeTablesAgreeWithGlibc) {
  for (const GlibcRow& row : kGlibcRows) {
    SCOPED_TRACE(testing::Message() << "format " << row.format << " against " << row.charset);
    TIconvDecoder glibc(row.charset);
    ASSERT_TRUE(glibc.Available());
    const std::map<int, int> deviations = ParseDeviations(row.deviations);
    const char16_t* table = SingleByteDecodeTableOf(TVQEditDataFormat(row.format));
    ASSERT_NE(table, nullptr);
    for (int b = 0; b < 256; ++b) {
      SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << b);
      const std::optional<char16_t> theirs = GlibcDecodeByte(glibc, uint8_t(b));
      const auto deviation = deviations.find(b);
      if (deviation != deviations.end()) {
        if (deviation->second >= 0) {
          EXPECT_EQ(int(table[b]), deviation->second);
          EXPECT_NE(theirs, std::optional<char16_t>(table[b])) << "listed as a deviation but agrees";
        }
      } else if (theirs) {
        EXPECT_EQ(int(table[b]), int(*theirs));
      } else {
        EXPECT_EQ(int(table[b]), b) << "an undefined byte decodes to its own value";
      }
    }
  }
}

// ----------------------------------------------------------------------------------------------------------
// The encoder rules, written out independently of the generator.

// The bytes of a published code page that it leaves undefined: those glibc rejects, less the ones our
// table defines (listed with a value among the deviations). Only the formats up to 55 have such bytes;
// the national and Mac pages give every byte a way back.
std::set<int> UndefinedBytes(int format) {
  std::set<int> result;
  if (format > 55 || format == 18) return result;
  for (const GlibcRow& row : kGlibcRows) {
    if (row.format != format) continue;
    TIconvDecoder glibc(row.charset);
    const std::map<int, int> deviations = ParseDeviations(row.deviations);
    for (int b = 0; b < 256; ++b)
      if (!GlibcDecodeByte(glibc, uint8_t(b)) && !deviations.count(b)) result.insert(b);
  }
  return result;
}

const std::map<int, std::map<char16_t, int>> kPreferHigher = {
    {63, {{0x00B7, 0xB7}}},
    {185,
     {{0x0E31, 0xD1},
      {0x0E34, 0xD4},
      {0x0E35, 0xD5},
      {0x0E36, 0xD6},
      {0x0E37, 0xD7},
      {0x0E47, 0xE7},
      {0x0E48, 0xE8},
      {0x0E49, 0xE9},
      {0x0E4A, 0xEA},
      {0x0E4B, 0xEB},
      {0x0E4C, 0xEC},
      {0x0E4D, 0xED}}},
};

const std::map<int, std::set<char16_t>> kNoWayBack = {
    {60, {0x0029, 0x00BB}},
    {61, {0x0587}},
    {62, {0x2033, 0x0587}},
    {63, {0x2033, 0x0587, 0x055B, 0x2010, 0x0589, 0x2015, 0x055D, 0x055C}},
};

std::map<char16_t, int> Additional(int format) {
  switch (format) {
    case 8:
    case 19: return {{0x0218, 0xAA}, {0x0219, 0xBA}, {0x021A, 0xDE}, {0x021B, 0xFE}};
    case 32: return {{0x015E, 0xAA}, {0x015F, 0xBA}, {0x0162, 0xDE}, {0x0163, 0xFE}};
    case 23: {
      std::map<char16_t, int> m;
      for (int u : {0xA1, 0xA2, 0xA3, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB}) m[char16_t(u)] = u;
      return m;
    }
    case 25: return {{0x00A1, 0xA1}};
    case 47: return {{0x0080, 0x80}, {0x0081, 0x81}, {0x0082, 0x82}, {0x0083, 0x83}, {0x0084, 0x84}, {0x0085, 0x85}};
    case 66:
    case 68:
    case 69: return {{0x03B2, 0xE1}, {0x03BC, 0xE6}, {0x2126, 0xEA}, {0x2208, 0xEE}, {0x2211, 0xE4}};
    case 170:
    case 176: return {{0x066B, 0x2E}, {0x066C, 0x2C}};
    default: return {};
  }
}

// code unit -> byte, by the rules: the lowest byte (of 0x00..0x7F in the 7-bit formats) that decodes to it,
// undefined bytes excluded; then the higher-byte preferences, the entries without a way back, and the
// additional mappings.
std::map<char16_t, int> ReferenceEncoder(int format) {
  const char16_t* table = SingleByteDecodeTableOf(TVQEditDataFormat(format));
  const bool sevenBit = format == 60 || format == 61 || format == 74 || format == 75 || format == 99;
  const std::set<int> undefined = UndefinedBytes(format);
  std::map<char16_t, int> result;
  for (int b = (sevenBit ? 0x7F : 0xFF); b >= 0; --b)
    if (!undefined.count(b)) result[table[b]] = b;  // walking down leaves the lowest byte
  if (auto p = kPreferHigher.find(format); p != kPreferHigher.end())
    for (auto [u, b] : p->second) result[u] = b;
  if (auto n = kNoWayBack.find(format); n != kNoWayBack.end())
    for (char16_t u : n->second) result.erase(u);
  for (auto [u, b] : Additional(format)) result[u] = b;
  return result;
}

TEST(SingleByteGlibc, EveryEncoderFollowsItsTableAndRules) {
  int formats = 0;
  for (int f = 0; f < kDataFormatCount; ++f) {
    const TSingleByteEncoder encode = SingleByteEncoderOf(TVQEditDataFormat(f));
    if (!encode) continue;
    ++formats;
    SCOPED_TRACE(testing::Message() << "format " << f);
    const std::map<char16_t, int> expected = ReferenceEncoder(f);
    int mismatches = 0;
    for (int c = 0; c < 0x10000 && mismatches < 10; ++c) {
      const auto e = expected.find(char16_t(c));
      UnmappableCharFound = false;
      const int got = encode(char16_t(c));
      const int want = e == expected.end() ? 63 : e->second;
      const bool lost = e == expected.end();
      if (got != want || UnmappableCharFound != lost) {
        ++mismatches;
        ADD_FAILURE() << "U+" << std::hex << c << ": got 0x" << got << (UnmappableCharFound ? " (lost)" : "")
                      << ", want 0x" << want << (lost ? " (lost)" : "");
      }
    }
  }
  UnmappableCharFound = false;
  EXPECT_EQ(formats, 81);  // 8..53, 55, 60..75, 99, 170..186
}

TEST(SingleByteGlibc, EveryByteThatIsTheOnlySourceOfItsCharacterRoundTrips) {
  for (int f = 0; f < kDataFormatCount; ++f) {
    const TSingleByteEncoder encode = SingleByteEncoderOf(TVQEditDataFormat(f));
    if (!encode) continue;
    SCOPED_TRACE(testing::Message() << "format " << f);
    const char16_t* table = SingleByteDecodeTableOf(TVQEditDataFormat(f));
    const int bytes = (f == 60 || f == 61 || f == 74 || f == 75 || f == 99) ? 0x80 : 0x100;
    const std::set<int> undefined = UndefinedBytes(f);
    std::map<char16_t, int> sources;
    for (int b = 0; b < bytes; ++b) ++sources[table[b]];
    const auto noWayBack = kNoWayBack.find(f);
    for (int b = 0; b < bytes; ++b) {
      if (sources[table[b]] != 1 || undefined.count(b)) continue;
      if (noWayBack != kNoWayBack.end() && noWayBack->second.count(table[b])) continue;
      UnmappableCharFound = false;
      EXPECT_EQ(int(encode(table[b])), b);
      EXPECT_FALSE(UnmappableCharFound) << b;
    }
  }
  UnmappableCharFound = false;
}

}  // namespace
