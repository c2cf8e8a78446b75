// The EUC tables (JIS X 0208 and 0212, KS X 1001, GB 2312, CNS 11643), the Mac Korean supplement and the six
// reverse maps built on first use: the named cells and edge cases, decoding by the forward rules, every table
// cross-checked against glibc's converters, round trips, and concurrent first use of each map.
#include <gtest/gtest.h>

#include <functional>
#include <latch>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "text/UnmappableCharFound.h"
#include "text/VQEditMappingsEUC.h"
#include "text/VQEditMappingsMacKorean.h"
#include "text/VQMultiByteStrings.h"
#include "text/byte_strings.h"
#include "text/iconv_decoder.h"

namespace {

constexpr TVQEditDataFormat kEUCFormats[] = {104, 105, 106, 107, 108, 190, 196};

// ---- tables ----

// One table of 94-cell rows: how to read a cell, its rows, its filler and how many cells hold a character.
struct Table {
  const char* name;
  std::function<char16_t(uint8_t, uint8_t)> cell;
  std::vector<std::pair<int, int>> rows;
  char16_t filler;
  int assigned;
};

std::vector<Table> Tables() {
  return {
      // 6,879 characters of JIS X 0208, 940 private-use cells, 83 NEC specials in row 0xAD; 0xA1A6 is U+30FB.
      {"JIS X 0208", JISX0208Cell, {{0xA1, 0xFE}}, 0x30FB, 6879 - 1 + 940 + 83 - 9},
      {"JIS X 0212", JISX0212Cell, {{0xA2, 0xED}}, 0xFFFD, 6067},
      // 8,226 characters (0xA4D4 included) and the four whole rows 0xAD, 0xAE, 0xAF, 0xC9.
      {"KS X 1001", KSX1001Cell, {{0xA1, 0xFD}}, 0x003F, 8226 + 4 * 94},
      {"GB 2312",
       [](uint8_t r, uint8_t c) { return r <= 0xA9 ? GB2312Part1Cell(r, c) : GB2312Part2Cell(r, c); },
       {{0xA1, 0xA9}, {0xB0, 0xF7}},
       0x003F,
       7445},
      {"CNS 11643 plane 1",
       [](uint8_t r, uint8_t c) { return r <= 0xA6 ? CNS11643Plane1Part1Cell(r, c) : CNS11643Plane1Part2Cell(r, c); },
       {{0xA1, 0xA6}, {0xC2, 0xFD}},
       0xFFFD,
       5864},
      {"CNS 11643 plane 2", CNS11643Plane2Cell, {{0xA1, 0xF2}}, 0xFFFD, 7650},
      {"third EUC-TW table", EUCTWThirdCell, {{0xA1, 0xE7}}, 0xFFFD, 4197},
  };
}

template <typename F>
void ForEachCell(const Table& t, F&& f) {
  for (auto [first, last] : t.rows)
    for (int row = first; row <= last; ++row)
      for (int cell = 0xA1; cell <= 0xFE; ++cell) f(static_cast<uint8_t>(row), static_cast<uint8_t>(cell));
}

TEST(EUCTables, AssignedCellCounts) {
  for (const Table& t : Tables()) {
    SCOPED_TRACE(t.name);
    int assigned = 0;
    ForEachCell(t, [&](uint8_t r, uint8_t c) { assigned += t.cell(r, c) != t.filler; });
    EXPECT_EQ(assigned, t.assigned);
  }
}

TEST(EUCTables, NamedCells) {
  struct Row {
    const char* what;
    char16_t actual, expected;
  } rows[] = {
      {"JIS X 0208 A1A6", JISX0208Cell(0xA1, 0xA6), 0x30FB},
      {"JIS X 0208 A4A2", JISX0208Cell(0xA4, 0xA2), 0x3042},
      {"JIS X 0208 ADA1", JISX0208Cell(0xAD, 0xA1), 0x2460},
      {"JIS X 0208 ADE0", JISX0208Cell(0xAD, 0xE0), 0x301E},
      {"JIS X 0208 ADE1", JISX0208Cell(0xAD, 0xE1), 0x301F},
      {"JIS X 0208 ADF0", JISX0208Cell(0xAD, 0xF0), 0x30FB},
      {"JIS X 0208 ADF7", JISX0208Cell(0xAD, 0xF7), 0x30FB},
      {"JIS X 0208 ADFC", JISX0208Cell(0xAD, 0xFC), 0x30FB},
      {"JIS X 0208 ADF3", JISX0208Cell(0xAD, 0xF3), 0x222E},
      {"JIS X 0208 A9A1", JISX0208Cell(0xA9, 0xA1), 0x30FB},
      {"JIS X 0208 F5A1", JISX0208Cell(0xF5, 0xA1), 0xE000},
      {"JIS X 0208 FEFE", JISX0208Cell(0xFE, 0xFE), 0xE3AB},
      {"JIS X 0212 EDA1", JISX0212Cell(0xED, 0xA1), 0x9EF8},
      {"JIS X 0212 B0A1", JISX0212Cell(0xB0, 0xA1), 0x4E02},
      {"KS X 1001 A4D4", KSX1001Cell(0xA4, 0xD4), 0x3164},
      {"KS X 1001 B4D3", KSX1001Cell(0xB4, 0xD3), 0xB2D2},
      {"KS X 1001 A2E8", KSX1001Cell(0xA2, 0xE8), 0x003F},
      {"KS X 1001 ADFE", KSX1001Cell(0xAD, 0xFE), 0xF8E7},
      {"KS X 1001 AEA1", KSX1001Cell(0xAE, 0xA1), 0xF8E8},
      {"KS X 1001 AFC0", KSX1001Cell(0xAF, 0xC0), 0xF8E9},
      {"KS X 1001 C9D0", KSX1001Cell(0xC9, 0xD0), 0x0000},
      {"KS X 1001 B0A1", KSX1001Cell(0xB0, 0xA1), 0xAC00},
      {"GB 2312 A1AC", GB2312Part1Cell(0xA1, 0xAC), 0x2225},
      {"GB 2312 B0A1", GB2312Part2Cell(0xB0, 0xA1), 0x554A},
      {"CNS plane 1 C4A1", CNS11643Plane1Part2Cell(0xC4, 0xA1), 0x4E00},
      {"CNS plane 2 A1A1", CNS11643Plane2Cell(0xA1, 0xA1), 0x4E42},
      {"third table A1A1", EUCTWThirdCell(0xA1, 0xA1), 0x4E28},
      {"third table A1A2", EUCTWThirdCell(0xA1, 0xA2), 0x4E36},
      {"third table A1A3", EUCTWThirdCell(0xA1, 0xA3), 0x4E3F},
      {"third table A1A4", EUCTWThirdCell(0xA1, 0xA4), 0x4E85},
      {"third table A1A5", EUCTWThirdCell(0xA1, 0xA5), 0x4E05},
  };
  for (const Row& r : rows) EXPECT_EQ(r.actual, r.expected) << r.what;
}

TEST(MacKoreanSupplement, NamedCellsAndShape) {
  std::map<int, char16_t> named = {
      {0xA1A9, 0x2013}, {0xA1AA, 0x2014}, {0xA1AB, 0x2016}, {0xA1AD, 0x301C}, {0xA1CB, 0x00A2},
      {0xA1CC, 0x00A3}, {0xA1CD, 0x00A5}, {0xA1FE, 0x00AC}, {0xA2A6, 0x02DC}, {0xA2C1, 0x25C9},
      {0xA2FA, 0x00B6}, {0xA3FE, 0x203E}, {0xA5DA, 0xFF01}, {0xA141, 0x300C}, {0xA157, 0x0028},
      {0xA161, 0x005B}, {0xA16E, 0xF840}, {0xA173, 0x00D7}, {0xA2EF, 0xFFFD}, {0xA1A1, 0x3000},
  };
  for (int i = 0; i < 9; ++i) named[0xA2E6 + i] = static_cast<char16_t>(0x0031 + i);
  for (int i = 0; i < 10; ++i) named[0xA6E5 + i] = static_cast<char16_t>(0x2776 + i);
  for (auto [code, value] : named)
    EXPECT_EQ(MacKoreanSupplementCell(code >> 8, code & 0xFF), value) << std::hex << code;

  int replacement = 0, differing = 0;
  for (int row = 0xA1; row <= 0xA9; ++row)
    for (int second = 0x41; second <= 0xFE; ++second) {
      const char16_t v = MacKoreanSupplementCell(row, second);
      replacement += v == 0xFFFD;
      if (second >= 0xA1) differing += v != KSX1001Cell(row, second);
    }
  EXPECT_EQ(replacement, 248);
  // Apple's data differs from KS X 1001 in 106 cells of the second bytes 0xA1..0xFE.
  EXPECT_EQ(differing, 106);
}

// ---- the glibc oracle ----

// Decodes every cell of `table` with glibc's converter as prefix + row + cell and compares. Cells of ours
// that glibc lacks are counted in `oursOnly`, cells glibc has and ours lacks in `glibcOnly`; every other
// difference fails, unless `known` names the cell (row * 256 + cell) with the value glibc gives.
struct Disagreement {
  int oursOnly = 0, glibcOnly = 0;
};
Disagreement CompareWithGlibc(const Table& t, const char* charset, std::string prefix,
                              const std::map<int, char16_t>& known = {}) {
  Disagreement d;
  TIconvDecoder glibc(charset);
  if (!glibc.Available()) {
    ADD_FAILURE() << "glibc has no " << charset;
    return d;
  }
  ForEachCell(t, [&](uint8_t row, uint8_t cell) {
    const char16_t ours = t.cell(row, cell);
    const std::optional<char16_t> theirs = glibc.Decode(prefix + Bytes({row, cell}));
    auto it = known.find(row << 8 | cell);
    if (it != known.end()) {
      EXPECT_EQ(theirs, std::optional<char16_t>(it->second)) << t.name << " " << std::hex << (row << 8 | cell);
    } else if (ours == t.filler && (!theirs || *theirs == ours)) {  // 0xA1A6 of JIS X 0208 is U+30FB itself
    } else if (ours == t.filler) {
      ++d.glibcOnly;
    } else if (!theirs) {
      ++d.oursOnly;
    } else {
      EXPECT_EQ(*theirs, ours) << t.name << " " << std::hex << (row << 8 | cell);
    }
  });
  return d;
}

TEST(EUCTables, JISX0208AgreesWithGlibc) {
  const Table t = Tables()[0];
  // Rows A1..F4 against EUC-JP: the NEC row 0xAD and the private-use rows are glibc's EUC-JP-MS extensions.
  Table standard = t;
  standard.rows = {{0xA1, 0xAC}, {0xAE, 0xF4}};
  const Disagreement d = CompareWithGlibc(standard, "EUC-JP", "");
  EXPECT_EQ(d.oursOnly, 0);
  EXPECT_EQ(d.glibcOnly, 0);
  // Row 0xAD against EUC-JP-MS, which has all of NEC's row 13: ours drops nine symbols that row 0xA2 holds
  // and reads 0xADE0 as U+301E.
  Table nec = t;
  nec.rows = {{0xAD, 0xAD}};
  const Disagreement n = CompareWithGlibc(nec, "EUC-JP-MS", "",
                                          {{0xADE0, 0x301D},
                                           {0xADF0, 0x2252},
                                           {0xADF1, 0x2261},
                                           {0xADF2, 0x222B},
                                           {0xADF5, 0x221A},
                                           {0xADF6, 0x22A5},
                                           {0xADF7, 0x2220},
                                           {0xADFA, 0x2235},
                                           {0xADFB, 0x2229},
                                           {0xADFC, 0x222A}});
  EXPECT_EQ(n.oursOnly, 0);
  EXPECT_EQ(n.glibcOnly, 0);
}

TEST(EUCTables, JISX0212AgreesWithGlibc) {
  // 0x2237 is U+007E in the JIS X 0212 mapping our table follows; glibc reads U+FF5E.
  const Disagreement d = CompareWithGlibc(Tables()[1], "EUC-JP", "\x8F", {{0xA2B7, 0xFF5E}});
  EXPECT_EQ(d.oursOnly, 0);
  EXPECT_EQ(d.glibcOnly, 0);
  EXPECT_EQ(JISX0212Cell(0xA2, 0xB7), 0x007E);
}

TEST(EUCTables, KSX1001AgreesWithGlibc) {
  // glibc has U+327E at 0xA2E8 (added to the standard in 2002); the rows 0xAD..0xAF and 0xC9 are ours only.
  const Disagreement d = CompareWithGlibc(Tables()[2], "EUC-KR", "", {{0xA2E8, 0x327E}});
  EXPECT_EQ(d.oursOnly, 4 * 94);
  EXPECT_EQ(d.glibcOnly, 0);
}

TEST(EUCTables, GB2312AgreesWithGlibc) {
  const Disagreement d = CompareWithGlibc(Tables()[3], "EUC-CN", "", {{0xA1AC, 0x2016}});
  EXPECT_EQ(d.oursOnly, 0);
  EXPECT_EQ(d.glibcOnly, 0);
}

TEST(EUCTables, CNS11643AgreesWithGlibc) {
  const std::vector<Table> t = Tables();
  Disagreement d = CompareWithGlibc(t[4], "EUC-TW", "");
  EXPECT_EQ(d.oursOnly, 0);
  EXPECT_EQ(d.glibcOnly, 0);
  d = CompareWithGlibc(t[4], "EUC-TW", "\x8E\xA1");  // plane 1 in its four-byte form
  EXPECT_EQ(d.oursOnly + d.glibcOnly, 0);
  d = CompareWithGlibc(t[5], "EUC-TW", "\x8E\xA2");
  EXPECT_EQ(d.oursOnly + d.glibcOnly, 0);
  // glibc addresses plane 3 with the plane byte 0xA3 and has later additions (CJK Extension A) there; our
  // third table keeps the 4,197 characters of the plane's original layout, 56 of which glibc leaves empty.
  d = CompareWithGlibc(t[6], "EUC-TW", "\x8E\xA3");
  EXPECT_EQ(d.oursOnly, 56);
  EXPECT_EQ(d.glibcOnly, 2182);
}

// ---- decoding by the forward rules ----

TEST(EUCFormats, DecodeForward) {
  struct Row {
    TVQEditDataFormat format;
    std::string bytes;
    std::u16string text;
  } rows[] = {
      {104, Bytes({0x8E, 0xB1}), u"\uFF71"},
      {104, Bytes({0x8E, 0xE5}), u"\u8EE5"},   // raw pair
      {104, Bytes({0x8E, 0x41}), u"\u008EA"},  // 0x8E alone
      {104, Bytes({0x8E}), u"\u008E"},
      {104, Bytes({0xA4, 0xA2, 0xA4}), u"\u3042\u00A4"},  // a lead at the end reads as its byte
      {104, Bytes({0x8F, 0xB0, 0xA1}), u"\u008F\u4E9C"},  // 104 has no code set 3
      {105, Bytes({0x8F, 0xB0, 0xA1}), u"\u4E02"},
      {105, Bytes({0x8F, 0xA1, 0xA1}), u"\uFFFD"},  // row 0xA1 is outside JIS X 0212
      {105, Bytes({0x8F, 0xB0}), u"\u008F\u00B0"},
      {105, Bytes({0x8F, 0xB0, 0x41}), u"\u008F\u00B0A"},
      {106, Bytes({0xB0, 0xA1, 0xA2, 0xE8}), u"\uAC00?"},
      {106, Bytes({0xFE, 0xA1, 0xC9, 0xA1}), std::u16string(u"\uFEA1\0", 2)},
      {107, Bytes({0xA1, 0xAC, 0xB0, 0xA1, 0xAA, 0xA1, 0xF8, 0xFE}), u"\u2225\u554A\uAAA1\uF8FE"},
      {108, Bytes({0x8E, 0xA2, 0xA1, 0xA1}), u"\u4E42"},
      {108, Bytes({0x8E, 0xAE, 0xA1, 0xA1}), u"\u4E28"},
      {108, Bytes({0x8E, 0xA5, 0xA1, 0xA1}), u"\uFFFD"},  // no table for plane 5
      {108, Bytes({0x8E, 0xA2, 0xF3, 0xA1}), u"\uFFFD"},  // beyond plane 2's rows
      {108, Bytes({0x8E, 0xA1, 0xC4, 0xA1}), u"\u4E00"},
      {108, Bytes({0x8E, 0xA2, 0xA1}), {0x8E, CNS11643Plane1Part1Cell(0xA2, 0xA1)}},  // too short: 0x8E alone
      {108, Bytes({0xC4, 0xA1, 0xA7, 0xA1}), u"\u4E00\uA7A1"},
      {190, Bytes({0x41, 0xFD, 0xB0, 0xA1, 0xFD}), u"A\u00A9\u554A\u00A9"},
      {190, Bytes({0x80, 0x81, 0x82, 0xA0, 0xFE, 0xFF}), u"\u00FC\uF880\uF881\u00A0\u2122\u2026"},
      {190, Bytes({0xFC, 0xA1, 0xFC}), u"\uFCA1\u00FC"},
      {196, Bytes({0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0xFF}), u"\u00A0\u20A9\u2013\u00A9\uFF3F\u0085\u2026"},
      {196, Bytes({0xA1, 0x41, 0xA2, 0xEF, 0xB0, 0xA1}), u"\u300C\uFFFD\uAC00"},
      {196, Bytes({0xB0, 0x41, 0xFE, 0xA1}), u"\u00B0A\uFEA1"},  // 0x41 seconds only the symbol rows
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << int(r.format) << ": " << Hex(r.bytes));
    EXPECT_EQ(DecodeMultiByteString(r.format, r.bytes), r.text);
  }
}

// ---- encoding ----

TEST(EUCFormats, EncodeNamedCases) {
  const std::string kNone = "?";
  struct Row {
    TVQEditDataFormat format;
    char16_t c;
    std::string bytes;
  } rows[] = {
      {106, 0x003F, "?"},  // a real question mark, not a failure (the flag stays clear)
      {106, 0x0000, Bytes({0x00})},
      {106, 0xB2D2, Bytes({0xB4, 0xD3})},
      {106, 0xB2D6, kNone},
      {106, 0xF8E7, Bytes({0xAD, 0xA1})},  // the lowest of the 94 cells that hold it
      {106, 0x00FF, Bytes({0xFF})},
      {107, 0x003F, "?"},
      {107, 0x2225, Bytes({0xA1, 0xAC})},
      {107, 0x2016, kNone},
      {107, 0x554A, Bytes({0xB0, 0xA1})},
      {196, 0x0031, "1"},
      {196, 0x0039, "9"},
      {196, 0x00A0, Bytes({0x80})},
      {196, 0x20A9, Bytes({0x81})},
      {196, 0x00A9, Bytes({0x83})},
      {196, 0x2026, Bytes({0xA1, 0xA6})},
      {196, 0x2013, Bytes({0xA1, 0xA9})},
      {196, 0xFFFD, kNone},
      {196, 0xAC00, Bytes({0xB0, 0xA1})},
      {196, 0x300C, Bytes({0xA1, 0xB8})},  // the symbol variants at second bytes below 0xA1 are not written
      {104, 0xFF71, Bytes({0x8E, 0xB1})},
      {104, 0x30FB, Bytes({0xA1, 0xA6})},
      {104, 0x008F, kNone},
      {104, 0x008E, Bytes({0x8E})},
      {104, 0xE000, Bytes({0xF5, 0xA1})},
      {104, 0x2460, Bytes({0xAD, 0xA1})},
      {104, 0x9EF8, kNone},
      {105, 0x9EF8, Bytes({0x8F, 0xED, 0xA1})},
      {105, 0x3042, Bytes({0xA4, 0xA2})},  // JIS X 0208 first
      {105, 0x007E, Bytes({0x7E})},
      {108, 0x4E42, Bytes({0x8E, 0xA2, 0xA1, 0xA1})},
      {108, 0x4E28, Bytes({0x8E, 0xAE, 0xA1, 0xA1})},
      {108, 0x4E00, Bytes({0xC4, 0xA1})},
      {108, 0xAC00, kNone},
      {190, 0x00A9, Bytes({0xFD})},
      {190, 0x00FC, Bytes({0x80})},
      {190, 0x2026, Bytes({0xFF})},
      {190, 0x2122, Bytes({0xFE})},
      {190, 0xF880, Bytes({0x81})},
      {190, 0xF881, Bytes({0x82})},
      {190, 0xFFFF, ""},  // nothing for the readers' "no character"
      {190, 0x554A, Bytes({0xB0, 0xA1})},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << int(r.format) << ": U+" << std::hex << int(r.c));
    UnmappableCharFound = false;
    EXPECT_EQ(Hex(EncodeMultiByteString(r.format, std::u16string(1, r.c))), Hex(r.bytes));
    EXPECT_EQ(UnmappableCharFound, r.c != u'?' && r.bytes == kNone);
  }
}

// Every code unit that gets a code decodes back to itself, except the listed ones: single bytes of the shared
// EUC-CN map that Mac Chinese Simplified reads as other characters, and likewise for Mac Korean.
TEST(EUCFormats, EveryCodeWrittenDecodesBack) {
  const std::map<int, std::u16string> noWayBack = {
      {104, u""},
      {105, u""},
      {106, u""},
      {107, u""},
      {108, u""},
      {190, u"\u0080\u0081\u0082\u00FF"},
      {196, u"\u0080\u0081\u0082\u0083\u0084"},
  };
  for (TVQEditDataFormat format : kEUCFormats) {
    SCOPED_TRACE(int(format));
    std::u16string lost;
    for (int c = 0; c < 0xFFFF; ++c) {  // U+FFFF is the readers' "no character" value
      UnmappableCharFound = false;
      const std::string bytes = EncodeMultiByteString(format, std::u16string(1, static_cast<char16_t>(c)));
      if (UnmappableCharFound) continue;
      if (DecodeMultiByteString(format, bytes) != std::u16string(1, static_cast<char16_t>(c)))
        lost += static_cast<char16_t>(c);
    }
    EXPECT_EQ(lost, noWayBack.at(format));
  }
}

// Every character a table holds gets a code in the formats that use the table, and where several cells hold
// it, the lowest cell of the table entered last is the one written.
TEST(EUCFormats, EveryTableCharacterHasTheLowestCellOfTheLastTable) {
  struct Use {
    TVQEditDataFormat format;
    std::vector<int> tables;  // indexes into Tables(), in the order the map enters them
    std::vector<std::string> prefixes;
  } uses[] = {
      {104, {0}, {""}},
      {106, {2}, {""}},
      {107, {3}, {""}},
      {108, {6, 5, 4}, {"\x8E\xAE", "\x8E\xA2", ""}},
  };
  const std::vector<Table> tables = Tables();
  for (const Use& use : uses) {
    SCOPED_TRACE(int(use.format));
    std::map<char16_t, std::string> expected;  // first hit, scanning the last-entered table first, ascending
    for (size_t i = use.tables.size(); i-- > 0;) {
      const Table& t = tables[use.tables[i]];
      ForEachCell(t, [&](uint8_t r, uint8_t c) {
        const char16_t v = t.cell(r, c);
        if (v >= 0xA1 && v != 0xFFFD && !expected.count(v)) expected[v] = use.prefixes[i] + Bytes({r, c});
      });
    }
    for (auto [c, bytes] : expected) {
      if (use.format == 104 && c >= 0xFF61 && c <= 0xFF9F) continue;  // half-width katakana: code set 2
      ASSERT_EQ(Hex(EncodeMultiByteString(use.format, std::u16string(1, c))), Hex(bytes)) << std::hex << int(c);
    }
  }
}

// ---- reverse maps: concurrent first use ----

struct Builder {
  const char* name;
  const void* (*build)();
  uint32_t (*checksum)();
};

void PrintTo(const Builder& b, std::ostream* os) { *os << b.name; }

template <const auto& (*Build)()>
Builder MakeBuilder(const char* name) {
  return {name, [] { return static_cast<const void*>(&Build()); },
          [] {
            uint32_t sum = 0;
            for (auto e : Build()) sum = sum * 31 + static_cast<uint32_t>(e);
            return sum;
          }};
}

const Builder kBuilders[] = {
    MakeBuilder<BuildEUCJPReverseMap>("EUCJP"), MakeBuilder<BuildEUCJPX0212ReverseMap>("EUCJPX0212"),
    MakeBuilder<BuildEUCKRReverseMap>("EUCKR"), MakeBuilder<BuildEUCCNReverseMap>("EUCCN"),
    MakeBuilder<BuildEUCTWReverseMap>("EUCTW"), MakeBuilder<BuildMacKoreanReverseMap>("MacKorean"),
};

class ReverseMapFirstUse : public testing::TestWithParam<Builder> {};

// CTest runs every test in a process of its own, so this is the first use of the map: eight threads released
// at once all call the builder and read the whole map. Each must get the same, complete map; ThreadSanitizer
// (the tsan preset) reports any unsynchronised publication.
TEST_P(ReverseMapFirstUse, EightThreadsSeeOneCompleteMap) {
  constexpr int kThreads = 8;
  std::latch start(kThreads);
  std::vector<const void*> maps(kThreads);
  std::vector<uint32_t> sums(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      maps[i] = GetParam().build();
      sums[i] = GetParam().checksum();
    });
  for (std::thread& t : threads) t.join();
  for (int i = 1; i < kThreads; ++i) {
    EXPECT_EQ(maps[i], maps[0]);
    EXPECT_EQ(sums[i], sums[0]);
  }
  EXPECT_EQ(GetParam().build(), maps[0]) << "built once, kept";
}

INSTANTIATE_TEST_SUITE_P(EUC, ReverseMapFirstUse, testing::ValuesIn(kBuilders),
                         [](const testing::TestParamInfo<Builder>& info) { return std::string(info.param.name); });

}  // namespace
