// Tests of the Unicode 4.0 tables: single code points whose values are easy to get wrong (late additions,
// version differences between the sources), the counts the tables must meet, a differential check of the
// case maps and control characters against glibc, and the run-length decoders on good and damaged input.
#include <gtest/gtest.h>
#include <locale.h>
#include <wctype.h>

#include <string>
#include <vector>

#include "text/VQUnicode.h"

namespace {

std::string Hex(unsigned c) {
  char buf[16];
  snprintf(buf, sizeof buf, "U+%04X", c);
  return buf;
}

TEST(UnicodeTables, Categories) {
  struct Row {
    char16_t c;
    TUnicodeCategory cat;
  } rows[] = {
      {0x0041, ucLu}, {0x0061, ucLl}, {0x0020, ucZs}, {0x3000, ucZs}, {0x0300, ucMn}, {0x00AD, ucCf},
      {0x180E, ucZs},  // a space separator in Unicode 4.0 (a format character only since 6.3)
      {0x0237, ucCn},  // assigned only after Unicode 4.0
      {0x00AA, ucLl},  // a lowercase letter in Unicode 4.0 (Lo since 6.1)
      {0x200B, ucZs},  // zero width space was a space separator in Unicode 4.0 (Cf since 4.0.1)
      {0xD800, ucCs}, {0xDFFF, ucCs}, {0xE000, ucCo}, {0xF8FF, ucCo}, {0xFFFF, ucCn}, {0x01C5, ucLt},
      {0x2028, ucZl}, {0x2029, ucZp}, {0x0009, ucCc}, {0x0030, ucNd}, {0x4E00, ucLo}, {0x20AC, ucSc},
  };
  for (const Row& r : rows) EXPECT_EQ(UnicodeCategories[r.c], r.cat) << Hex(r.c);
}

TEST(UnicodeTables, Scripts) {
  struct Row {
    char16_t first, last;
    TUnicodeScript script;
  } rows[] = {
      {0x0041, 0x0041, usLatin},
      {0x0020, 0x0020, usCommon},
      {0x0300, 0x0300, usInherited},
      {0x4E00, 0x4E00, usHan},
      {0x0378, 0x0378, usUnknown},
      {0x200C, 0x200D, usUnknown},
      {0xD800, 0xDFFF, usUnknown},
      {0x0391, 0x0391, usGreek},
      {0x0410, 0x0410, usCyrillic},
      {0xA000, 0xA000, usYi},
      {0x1950, 0x1950, usTaiLe},
      {0xAC00, 0xAC00, usHangul},
      {0x30A2, 0x30A2, usKatakana},
      // Common comes from the 4.1 script data, which also covers characters added in 4.1.
      {0x20B2, 0x20B5, usCommon},
      {0x2618, 0x2618, usCommon},
      {0x267E, 0x267F, usCommon},
      {0xA700, 0xA716, usCommon},
      {0xE000, 0xF8FF, usCommon},  // the 4.1 script data lists the private use area as Common
      // Characters that Unicode 4.0 gives no script and 4.1 gives a specific one stay without.
      {0x0700, 0x070D, usUnknown},
      {0x06F0, 0x06F9, usUnknown},
      // Where 4.0 names a script and 4.1 says Common, 4.0 wins.
      {0x00B5, 0x00B5, usGreek},
      {0x06DD, 0x06DD, usInherited},
  };
  for (const Row& r : rows)
    for (unsigned c = r.first; c <= r.last; ++c) EXPECT_EQ(UnicodeScripts[c], r.script) << Hex(c);
}

TEST(UnicodeTables, CaseMaps) {
  struct Row {
    char16_t c, upper, lower;
  } rows[] = {
      {0x0061, 0x0041, 0x0061}, {0x0041, 0x0041, 0x0061}, {0x00DF, 0x00DF, 0x00DF}, {0x0130, 0x0130, 0x0069},
      {0x0131, 0x0049, 0x0131}, {0x212A, 0x212A, 0x006B}, {0x2126, 0x2126, 0x03C9}, {0x017F, 0x0053, 0x017F},
      {0x01C4, 0x01C4, 0x01C6}, {0x01C5, 0x01C4, 0x01C6}, {0x01C8, 0x01C7, 0x01C9}, {0x01CB, 0x01CA, 0x01CC},
      {0x01F2, 0x01F1, 0x01F3}, {0x03C2, 0x03A3, 0x03C2}, {0x03A3, 0x03A3, 0x03C3}, {0x00FF, 0x0178, 0x00FF},
      {0x00B5, 0x039C, 0x00B5}, {0x0180, 0x0180, 0x0180},  // its uppercase U+0243 came after Unicode 4.0
      {0x10A0, 0x10A0, 0x10A0},                            // its lowercase U+2D00 came with Unicode 4.1
      {0xD800, 0xD800, 0xD800}, {0xFF21, 0xFF21, 0xFF41}, {0xFF41, 0xFF21, 0xFF41},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(UnicodeUpperMap[r.c], r.upper) << Hex(r.c);
    EXPECT_EQ(UnicodeLowerMap[r.c], r.lower) << Hex(r.c);
  }
}

TEST(UnicodeTables, MappingCounts) {
  int upper = 0, lower = 0;
  for (unsigned c = 0; c < kUnicodeTableSize; ++c) {
    upper += UnicodeUpperMap[c] != c;
    lower += UnicodeLowerMap[c] != c;
  }
  EXPECT_EQ(upper, 723);
  EXPECT_EQ(lower, 714);
}

TEST(UnicodeTables, EveryScriptAndCategoryNumberIsInRangeAndUsed) {
  std::vector<int> cats(kUnicodeCategoryCount), scripts(kUnicodeScriptCount);
  for (unsigned c = 0; c < kUnicodeTableSize; ++c) {
    ASSERT_LT(UnicodeCategories[c], kUnicodeCategoryCount) << Hex(c);
    ASSERT_LT(UnicodeScripts[c], kUnicodeScriptCount) << Hex(c);
    ++cats[UnicodeCategories[c]];
    ++scripts[UnicodeScripts[c]];
  }
  for (int k = 0; k < kUnicodeCategoryCount; ++k) EXPECT_GT(cats[k], 0) << "category " << k;
  for (int k = 0; k < kUnicodeScriptCount; ++k) EXPECT_GT(scripts[k], 0) << "script " << k;
  EXPECT_EQ(cats[ucCs], 2048);
  EXPECT_EQ(cats[ucCo], 6400);
}

// glibc's C.UTF-8 tables follow a much later Unicode version. Where a mapping (or its absence) concerns only
// characters that Unicode 4.0 already had, the two must agree; mappings to characters added later are skipped.
TEST(UnicodeTables, CaseMapsAgreeWithGlibcOnUnicode40Characters) {
  locale_t loc = newlocale(LC_ALL_MASK, "C.UTF-8", locale_t{});
  if (!loc) GTEST_SKIP() << "no C.UTF-8 locale";
  int compared = 0;
  for (unsigned c = 0; c < kUnicodeTableSize; ++c) {
    if (UnicodeCategories[c] == ucCn || UnicodeCategories[c] == ucCs) continue;
    const wint_t up = towupper_l(c, loc), low = towlower_l(c, loc);
    if (up < kUnicodeTableSize && UnicodeCategories[up] != ucCn) {
      EXPECT_EQ(UnicodeUpperMap[c], up) << Hex(c);
      ++compared;
    }
    if (low < kUnicodeTableSize && UnicodeCategories[low] != ucCn) {
      EXPECT_EQ(UnicodeLowerMap[c], low) << Hex(c);
    }
  }
  EXPECT_GT(compared, 50000);
  freelocale(loc);
}

// Controls and the letters of Latin-1 have not changed since Unicode 4.0; glibc counts the line and paragraph
// separators as controls too.
TEST(UnicodeTables, ControlsAndLatin1LettersAgreeWithGlibc) {
  locale_t loc = newlocale(LC_ALL_MASK, "C.UTF-8", locale_t{});
  if (!loc) GTEST_SKIP() << "no C.UTF-8 locale";
  for (unsigned c = 0; c < kUnicodeTableSize; ++c) {
    const TUnicodeCategory cat = UnicodeCategories[c];
    EXPECT_EQ(cat == ucCc || cat == ucZl || cat == ucZp, iswcntrl_l(c, loc) != 0) << Hex(c);
    if (c < 0x100) {
      EXPECT_EQ(cat <= ucLo, iswalpha_l(c, loc) != 0) << Hex(c);
      EXPECT_EQ(cat == ucLu, iswupper_l(c, loc) != 0) << Hex(c);
    }
  }
  freelocale(loc);
}

TEST(UnicodeBlocks, TableShape) {
  EXPECT_EQ(UnicodeBlocks[0].First, 0xFFFF);
  EXPECT_EQ(UnicodeBlocks[0].Last, 0x0000);
  int gaps = 0;
  for (int k = 2; k < kUnicodeBlockCount; ++k) gaps += UnicodeBlocks[k].First != UnicodeBlocks[k - 1].Last + 1;
  EXPECT_EQ(gaps, 13);
  EXPECT_EQ(UnicodeBlocks[16].First, 0x0900);
  EXPECT_EQ(UnicodeBlocks[88].Last, 0x9FFF);
  EXPECT_EQ(UnicodeBlocks[105].First, 0xFFF0);
}

TEST(UnicodeBlocks, BlockOf) {
  struct Row {
    char16_t c;
    int block;
  } rows[] = {{0x0000, 1},  {0x007F, 1},  {0x0080, 2},   {0xFFFF, 105}, {0x0800, 16}, {0x4E00, 88},
              {0x0750, 15}, {0x07C0, 16}, {0x2C00, 73},  {0xA4D0, 91},  {0xD7B0, 92}, {0xFE10, 100},
              {0x9FFF, 88}, {0xA000, 89}, {0xFFEF, 104}, {0xFFF0, 105}};
  for (const Row& r : rows) EXPECT_EQ(UnicodeBlockOf(r.c), r.block) << Hex(r.c);
  // Every code point inside a block gets that block's number; none gets 0.
  for (int k = 1; k < kUnicodeBlockCount; ++k) {
    for (unsigned c = UnicodeBlocks[k].First; c <= UnicodeBlocks[k].Last; ++c) {
      ASSERT_EQ(UnicodeBlockOf(static_cast<char16_t>(c)), k) << Hex(c);
    }
  }
}

TEST(UnicodeWrap, IsWrapBreakChar) {
  // U+200B is a space separator in Unicode 4.0, so a zero width space is a break opportunity.
  const char16_t breaks[] = {0x0020, 0x002D, 0x0009, 0x000A, 0x2028, 0x2029, 0x3000, 0x2010, 0x0000, 0x0085, 0x200B};
  for (char16_t c : breaks) EXPECT_TRUE(IsWrapBreakChar(c)) << Hex(c);
  const char16_t keeps[] = {0x00A0, 0x2007, 0x2011, 0x202F, 0x0041, 0x0030, 0x002E, 0x00AD, 0x200C, 0x4E00};
  for (char16_t c : keeps) EXPECT_FALSE(IsWrapBreakChar(c)) << Hex(c);
  for (unsigned c = 0; c < kUnicodeTableSize; ++c) {
    if (UnicodeCategories[c] <= ucNo) {
      ASSERT_FALSE(IsWrapBreakChar(static_cast<char16_t>(c))) << Hex(c);
    }
  }
}

// --- The run-length decoders --------------------------------------------------------------------------------

std::vector<uint8_t> Count(int n) { return {static_cast<uint8_t>(n & 0xFF), static_cast<uint8_t>((n >> 8) & 0xFF)}; }

std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

struct ByteTableFixture : ::testing::Test {
  std::array<uint8_t, kUnicodeTableSize> table;
  void SetUp() override { table.fill(0xEE); }  // "previous content", to see what decoding leaves alone
};

TEST_F(ByteTableFixture, RunsLiteralsAndEmptyRecords) {
  const auto stored = Cat({Count(3), {7}, Count(0), Count(-2), {1, 2}, Count(1), {9}});
  const auto r = DecodeUnicodeByteTable(stored, table);
  EXPECT_EQ(r.Entries, 6u);
  EXPECT_EQ(r.BytesUsed, stored.size());
  const uint8_t expected[] = {7, 7, 7, 1, 2, 9, 0xEE};
  for (size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(table[i], expected[i]) << i;
}

TEST_F(ByteTableFixture, TruncatedStreamsFillWhatArrivedAndLeaveTheRest) {
  struct Row {
    const char* what;
    std::vector<uint8_t> stored;
    size_t entries;
    std::vector<uint8_t> head;  // expected first entries; the rest keep 0xEE
  } rows[] = {
      {"empty", {}, 0, {0xEE}},
      {"half a count", {5}, 0, {0xEE}},
      {"run without its value", Cat({Count(2), {4}, Count(5)}), 2, {4, 4, 0xEE}},
      {"literal cut short", Cat({Count(-4), {1, 2}}), 2, {1, 2, 0xEE}},
      {"count cut after a record", Cat({Count(1), {3}, {0x01}}), 1, {3, 0xEE}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    table.fill(0xEE);
    const auto result = DecodeUnicodeByteTable(r.stored, table);
    EXPECT_EQ(result.Entries, r.entries);
    EXPECT_LE(result.BytesUsed, r.stored.size());
    for (size_t i = 0; i < r.head.size(); ++i) EXPECT_EQ(table[i], r.head[i]) << i;
    EXPECT_EQ(table[kUnicodeTableSize - 1], 0xEE);
  }
}

TEST_F(ByteTableFixture, IndexWrapsAfter65536Entries) {
  // 32767 + 32767 + 2 entries fill the table; the next run starts again at index 0.
  const auto stored = Cat({Count(32767), {1}, Count(32767), {2}, Count(2), {3}, Count(3), {4}});
  const auto r = DecodeUnicodeByteTable(stored, table);
  EXPECT_EQ(r.Entries, 65539u);
  EXPECT_EQ(table[0], 4);
  EXPECT_EQ(table[2], 4);
  EXPECT_EQ(table[3], 1);
  EXPECT_EQ(table[32767], 2);
  EXPECT_EQ(table[65535], 3);
}

TEST(WordTable, IdentityLiteralsWrapAndTruncation) {
  std::array<char16_t, kUnicodeTableSize> table;
  table.fill(0xEEEE);
  // The most negative count, -32768, is a run of 32768 identity entries.
  const auto stored = Cat({Count(-32768), Count(2), {0x41, 0x00, 0x42, 0x01}, Count(0), Count(-3)});
  auto r = DecodeUnicodeWordTable(stored, table);
  EXPECT_EQ(r.Entries, 32773u);
  EXPECT_EQ(r.BytesUsed, stored.size());
  EXPECT_EQ(table[0], 0);
  EXPECT_EQ(table[32767], 32767);
  EXPECT_EQ(table[32768], 0x0041);
  EXPECT_EQ(table[32769], 0x0142);
  EXPECT_EQ(table[32772], 32772);
  EXPECT_EQ(table[32773], 0xEEEE);

  // Cut inside the second code unit: the first is kept, the lone byte ignored.
  table.fill(0xEEEE);
  const auto cut = Cat({Count(3), {0x10, 0x20, 0x30}});
  r = DecodeUnicodeWordTable(cut, table);
  EXPECT_EQ(r.Entries, 1u);
  EXPECT_EQ(r.BytesUsed, 4u);
  EXPECT_EQ(table[0], 0x2010);
  EXPECT_EQ(table[1], 0xEEEE);

  // Wrapping: two identity runs cover the table, the third entry lands on index 0 again.
  table.fill(0xEEEE);
  const auto wrap = Cat({Count(-32768), Count(-32768), Count(1), {0x99, 0x00}});
  r = DecodeUnicodeWordTable(wrap, table);
  EXPECT_EQ(r.Entries, 65537u);
  EXPECT_EQ(table[0], 0x0099);
  EXPECT_EQ(table[65535], 0xFFFF);
}

}  // namespace
