/*
 * Checks the tables that describe text data formats and the lookups over them. A format is an
 * integer that indexes the parallel name, label and code page arrays and is also the value tested
 * against the format sets. Lookups lead from a name or code page to that number, and from the
 * number to a description. InitDefaultDataFormats sets shared variables, so checks that depend on
 * the defaults must follow it.
 */
#include <gtest/gtest.h>

#include "platform/exceptions.h"
#include "text/VQEditDataFormats.h"

TEST(DataFormats, ThereAre130NamedNumbersAndNamesAreUnique) {
  int named = 0;
  for (int f = 0; f < kDataFormatCount; ++f) {
    named += IsNamedDataFormat(f);
    // Equal sizes hold only for pure ASCII names, since any other character takes more bytes in
    // UTF-8 than units in UTF-16.
    EXPECT_EQ(DataFormatNamesUTF8[f].size(), DataFormatNames[f].size()) << f;
  }
  EXPECT_EQ(named, 130);
}

TEST(DataFormats, NameLookup) {
  struct Row {
    const char16_t* name;
    int format;
  } rows[] = {{u"bytes", 0},          {u"utf16le", 6}, {u"euc-jp", 105}, {u"mac-gurmukhi", 193}, {u"mac-korean", 195},
              {u"mac-japanese", 194}, {u"tscii", 230}, {u"win1252", 10}, {u"x-mac-korean", 196}};
  for (const auto& r : rows) EXPECT_EQ(DataFormatFromName(r.name), r.format);
}

TEST(DataFormats, UnknownNamesRaiseTheExactMessage) {
  try {
    DataFormatFromName(u"UTF8");
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"UTF8 is not a valid data format");
  }
  try {
    DataFormatFromName(u"");
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u" is not a valid data format");
  }
}

TEST(DataFormats, EveryStoredNameReadsBackToItsNumberExceptTheSharedOne) {
  for (int f = 0; f < kDataFormatCount; ++f) {
    // An empty name makes the lookup raise an exception, so numbers without a name are skipped.
    if (DataFormatNames[f].empty()) continue;
    // Format 104 shares its name with 105, and the lookup settles on 105.
    EXPECT_EQ(DataFormatFromName(DataFormatNames[f]), f == 104 ? 105 : f) << f;
  }
}

TEST(DataFormats, Descriptions) {
  EXPECT_EQ(DataFormatDescription(54), u"Unknown encoding");
  EXPECT_EQ(DataFormatDescription(130), u"Unknown encoding");
  EXPECT_EQ(DataFormatDescription(213), u"Unknown encoding");
  EXPECT_EQ(DataFormatDescription(229), u"Unknown encoding");
  // Format 0 has the name "bytes" but no description, so having one does not imply the other.
  EXPECT_EQ(DataFormatDescription(0), u"Unknown encoding");
  EXPECT_EQ(DataFormatDescription(60), u"ISO-10858: Armenian");
  EXPECT_EQ(DataFormatDescription(196), u"Mac Korean");
  EXPECT_EQ(DataFormatDescription(66), u"Kamenick\u00FD: Czech & Slovak");
  EXPECT_EQ(DataFormatDescription(140), u"ASCII + \\uFFFF Unicode Escapes");
}

TEST(DataFormats, CodePagesAndDefaults) {
  struct Row {
    int cp, d, a, s;
  } rows[] = {{932, 100, 100, 10}, {1251, 9, 9, 9},     {874, 17, 17, 17}, {0, 10, 10, 10},
              {1252, 10, 10, 10},  {936, 102, 102, 10}, {1258, 16, 16, 16}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.cp);
    InitDefaultDataFormats(r.cp);
    EXPECT_EQ(DefaultDataFormat, r.d);
    EXPECT_EQ(AnsiDataFormat, r.a);
    EXPECT_EQ(SingleByteDataFormat, r.s);
    TVQEditDataFormat f = 0;
    // Code page 20127 follows the single-byte default just set: it gives 9 after 1251, but 10
    // after 932, whose own format 100 is double-byte.
    ASSERT_TRUE(CodePageToDataFormat(20127, f));
    EXPECT_EQ(f, r.s);
  }
  InitDefaultDataFormats(1252);
  struct Map {
    uint16_t cp;
    int f;
  } maps[] = {{1252, 10},  {65001, 1},   {57006, 151}, {57003, 151}, {10017, 174}, {10007, 174},
              {20424, 51}, {65000, 200}, {51932, 104}, {28606, 32},  {866, 46},    {10003, 196}};
  for (const auto& m : maps) {
    TVQEditDataFormat f = 0;
    EXPECT_TRUE(CodePageToDataFormat(m.cp, f)) << m.cp;
    EXPECT_EQ(f, m.f) << m.cp;
  }
  for (uint16_t cp : {28602, 54936, 50220, 50229, 52936, 1}) {
    TVQEditDataFormat f = 77;
    EXPECT_FALSE(CodePageToDataFormat(cp, f)) << cp;
    EXPECT_EQ(f, 77);
  }
  // This table is not the inverse of the lookup: 20424 leads to 51, which leads back to 424, and
  // 65000 leads to 200, which leads back to 65001.
  EXPECT_EQ(DataFormatCodePages[51], 424);
  EXPECT_EQ(DataFormatCodePages[105], 0);
  EXPECT_EQ(DataFormatCodePages[200], 65001);
  EXPECT_EQ(DataFormatCodePages[32], 28606);
}

TEST(DataFormats, Sets) {
  EXPECT_TRUE(SingleByteDataFormats.Contains(55));
  EXPECT_FALSE(SingleByteDataFormats.Contains(54));
  EXPECT_FALSE(StatelessDataFormats.Contains(130));
  EXPECT_FALSE(StatefulDataFormats.Contains(213));
  EXPECT_TRUE(StatefulDataFormats.Contains(230));
  EXPECT_TRUE(AsciiCompatibleDataFormats.Contains(196));
  EXPECT_TRUE(EbcdicDataFormats.Contains(50));
  EXPECT_FALSE(UnicodeDataFormats.Contains(2));
}

TEST(DataFormats, TheMacSetHoldsExactlyTheMacCodePages) {
  // RTF output names the character set "mac" for these; a Mac format outside the set would be written as ANSI.
  for (int f = 0; f < kDataFormatCount; ++f)
    EXPECT_EQ(MacDataFormats.Contains(f), DataFormatLabels[f].starts_with(u"Mac ")) << f;
}
