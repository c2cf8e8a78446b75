// The workbook readers' helpers: CRC-32 and Hash16, the bucket list and the string list, BIFF strings and RK
// numbers, error maps, cell references under both sets of limits, text helpers, UTF-8 decoding and colours.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converters/XLSUtils4.h"
#include "converters/XLSWideStrList4.h"

namespace {

// Pins the exact results of the stateless helpers and the two list classes with literal inputs and
// hand-computed answers. The tests run in any order, since they share only these two constant sets
// of limits: one accepts IV65536 as its last corner and refuses IW1, the other reaches XFD1048576.
// Many helpers return a bool and deliver values through reference arguments. Those arguments are
// often preset to odd values, so a test can tell "left alone" from "overwritten" when a call
// fails. Callers may rely on either behaviour, so a change in one counts as a change of contract.
const TXLSLimits kBiff = TXLSLimits::ForVersion(xvExcel97);
const TXLSLimits kXlsx = TXLSLimits::ForVersion(xvExcel2007);

TEST(XLSUtils, Crc32IsReflectedWithoutFinalInversion) {
  // The standard CRC-32 of "A" is 0xD3D99E8B; without the final inversion it is its complement.
  EXPECT_EQ(CrcOfText(u"A"), 0x2C266174u);
  // A zero high byte is not fed: u"A" hashes as the single byte 41, not as 00 41.
  EXPECT_EQ(CrcOfText(u"A"), CrcOfBytes("A", 1));
  const uint8_t l[] = {0x01, 0x41};  // U+0141 feeds its high byte first
  EXPECT_EQ(CrcOfText(u"\u0141"), CrcOfBytes(l, 2));
  // With nothing to feed, the starting register of all ones comes back; a negative length counts
  // as empty.
  EXPECT_EQ(CrcOfBytes("", 0), 0xFFFFFFFFu);
  EXPECT_EQ(CrcOfBytes("x", -1), 0xFFFFFFFFu);
  EXPECT_EQ(CrcOfText(u""), 0xFFFFFFFFu);
  // "123456789" has the check value 0xCBF43926 with the final inversion.
  EXPECT_EQ(~CrcOfBytes("123456789", 9), 0xCBF43926u);
}

TEST(XLSUtils, Hash16RotatesAndMixesEachByte) {
  EXPECT_EQ(Hash16("", 0), 0);
  // The rotation happens before the byte is mixed in; the other order would give 32 here instead
  // of 1.
  EXPECT_EQ(Hash16("\x01", 1), 1);
  EXPECT_EQ(Hash16("\x01\x00", 2), 1 << 5);
  // After four rotations by 5 the first bit has gone round 20 bits: bit 4.
  EXPECT_EQ(Hash16("\x01\x00\x00\x00\x00", 5), 1 << 4);
}

TEST(XLSUtils, BucketListIsExactAndCaseSensitive) {
  // The constructor numbers the texts by position, so "solid" carries 1.
  TXLSStringBucketList list({u"none", u"solid"});
  int32_t data = -1;
  EXPECT_TRUE(list.Find(u"solid", data));
  EXPECT_EQ(data, 1);
  // A failed Find must leave the caller's variable as it was.
  data = -7;
  EXPECT_FALSE(list.Find(u"Solid", data));
  EXPECT_EQ(data, -7);
  // Catching by hand lets the message be checked too; FAIL() leaves the test if nothing was
  // thrown.
  try {
    list.Add(u"none", 5);
    FAIL();
  } catch (const EXLSListError& e) {
    EXPECT_EQ(e.Message(), u"Duplicate Item");
  }
  // The refused duplicate left no trace in the count.
  EXPECT_EQ(list.Count(), 2);
  // Enough entries that buckets grow several times.
  for (int i = 0; i < 5000; ++i) list.Add(u"k" + std::u16string(1, char16_t(u'a' + i % 26)) + char16_t(0x100 + i), i);
  // The last character makes each key unique. A failed lookup stops the test at once, as data
  // would still hold the previous value.
  for (int i = 0; i < 5000; i += 97) {
    ASSERT_TRUE(list.Find(u"k" + std::u16string(1, char16_t(u'a' + i % 26)) + char16_t(0x100 + i), data));
    EXPECT_EQ(data, i);
  }
  list.Clear();
  EXPECT_FALSE(list.Find(u"none", data));
  EXPECT_THROW(TXLSStringBucketList({u"a", u"b", u"a"}), EXLSListError);
}

TEST(XLSUtils, UnicodeStringList) {
  TXLSUnicodeStringList list;
  int obj = 0;
  EXPECT_EQ(list.Add(u"a"), 0);
  EXPECT_EQ(list.AddObject(u"b", &obj), 1);
  list.Put(2, u"c");  // at Count: appends
  EXPECT_EQ(list.Count(), 3);
  list.Put(1, u"B");  // the object stays
  EXPECT_EQ(list.GetObject(1), &obj);
  EXPECT_EQ(list.GetStr(), u"aBc");
  // The count is 3 here, so Put(3) would append; 4 is the first index past that slot.
  for (int bad : {-1, 4}) {
    try {
      list.Put(bad, u"x");
      FAIL() << bad;
    } catch (const EXLSError& e) {
      EXPECT_EQ(e.Message(), u"Index out of range");
    }
  }
  // Unlike Put, Delete and Get have no extra slot at Count: index 3 of three entries already
  // fails.
  EXPECT_THROW(list.Delete(3), EXLSError);
  EXPECT_THROW(list.Get(3), EXLSListError);
  list.Delete(0);
  EXPECT_EQ(list.Get(0), u"B");
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

TEST(XLSUtils, BiffStrings) {
  // Option byte 1 announces two bytes per character, low byte first. The size argument counts
  // bytes (401 here), the last argument counts characters (200).
  std::vector<uint8_t> wide = {1};
  std::u16string want;
  for (int i = 0; i < 200; ++i) {
    char16_t c = static_cast<char16_t>(0x400 + i);
    want += c;
    wide.push_back(c & 0xFF);
    wide.push_back(c >> 8);
  }
  EXPECT_EQ(ShortStrToText(wide.data(), wide.size(), 200), want);
  EXPECT_EQ(BiffStrToText(wide.data(), wide.size(), 200), want);
  // Option byte 0 means one byte per character, widened unchanged: 0xE9 becomes U+00E9.
  const uint8_t narrow[] = {0, 'a', 0xE9, 0xFF};
  EXPECT_EQ(ShortStrToText(narrow, 4, 3), u"a\u00E9\u00FF");
  EXPECT_EQ(BiffStrToText(narrow, 4, 3), u"a\u00E9\u00FF");
  const uint8_t noOption[] = {'H', 'e', 'l', 'l', 'o'};  // no option byte: Len + 1 characters
  EXPECT_EQ(ShortStrToText(noOption, 5, 4), u"Hello");
  const uint8_t two[] = {2, 'x', 'y'};  // BiffStrToText: any option byte but 1 means 8-bit
  EXPECT_EQ(BiffStrToText(two, 3, 2), u"xy");
  EXPECT_EQ(BiffStrToText(two, 3, 0), u"");
  EXPECT_EQ(ShortStrToText(two, 3, -1), u"");
  // A count beyond the data reads only the data.
  EXPECT_EQ(BiffStrToText(narrow, 4, 100), u"a\u00E9\u00FF");
  // BytesToText expects no option byte, hence the start at narrow + 1.
  EXPECT_EQ(BytesToText(narrow + 1, 3, 2), u"a\u00E9");
}

TEST(XLSUtils, RKNumbers) {
  // Bit 1 of an RK number marks a signed integer in the upper 30 bits; without it those bits are
  // the top of a double. Bit 0 divides the result by 100. For example, 0xFFFFFFEE is -18 with only
  // bit 1 set, and shifting right by two gives -5; 0x3FF00001 is 1.0 divided by 100.
  struct {
    int32_t rk;
    double want;
  } cases[] = {
      {(1234 << 2) | 2, 1234}, {(1234 << 2) | 3, 12.34}, {static_cast<int32_t>(0xFFFFFFEE), -5},
      {0x3FF00000, 1.0},       {0x3FF00001, 0.01},       {static_cast<int32_t>(0xC0240000), -10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rk);
    EXPECT_DOUBLE_EQ(RKToFloat(c.rk), c.want);
  }
}

TEST(XLSUtils, ErrorMaps) {
  // The last two rows show that a code outside the known seven falls back to errError.
  const std::pair<int, TCellError> codes[] = {{0x00, errNull}, {0x07, errDiv0},  {0x0F, errValue},
                                              {0x17, errRef},  {0x1D, errName},  {0x24, errNum},
                                              {0x2A, errNA},   {0x2B, errError}, {0xFF, errError}};
  for (auto [code, want] : codes) EXPECT_EQ(ErrorCodeToCellError(code), want) << code;
  EXPECT_EQ(TextToCellError(u"#N/A"), errNA);
  EXPECT_EQ(TextToCellError(u"#n/a"), errError);
  EXPECT_EQ(TextToCellError(u"#DIV/0!"), errDiv0);
  EXPECT_EQ(TextToCellError(u"#NULL!"), errNull);
  EXPECT_EQ(TextToCellError(u""), errError);
}

TEST(XLSUtils, ReferenceTexts) {
  // Columns and rows count from 0, and the letters have no zero digit: Z is 25, AA is 26, ZZ is 26
  // * 26 + 26 - 1 = 701. The optional flags put the dollar sign on the column first, then on the
  // row.
  EXPECT_EQ(ColRowToRefStr(0, 0), u"A1");
  EXPECT_EQ(ColRowToRefStr(26, 9), u"AA10");
  EXPECT_EQ(ColRowToRefStr(701, 0, true, true), u"$ZZ$1");
  EXPECT_EQ(ColRowToRefStr(27, 99), u"AB100");
  EXPECT_EQ(ColRowToRefStr(1, 2, false, true), u"B$3");
  EXPECT_EQ(ColRowToRefStr(16383, 1048575), u"XFD1048576");
}

TEST(XLSUtils, ReferenceParsing) {
  // col and row are expected even when ok is false: a well-formed reference outside the limits
  // still delivers its position, while bad letters give column -1 and the row is still parsed.
  struct Case {
    const char16_t* text;
    const TXLSLimits* limits;
    bool ok;
    int col, row;
  };
  const Case cases[] = {
      {u"A1", &kBiff, true, 0, 0},
      {u"AB100", &kBiff, true, 27, 99},
      {u"XFD1048576", &kXlsx, true, 16383, 1048575},
      {u"XFD1048576", &kBiff, false, 16383, 1048575},
      {u"IV65536", &kBiff, true, 255, 65535},
      {u"IW1", &kBiff, false, 256, 0},
      {u"A99999999", &kXlsx, false, 0, 99999998},
      {u"A0", &kXlsx, false, 0, -1},
      // Sound limits of the form: more than three letters, no letters, lower case or other characters.
      {u"ABCD1", &kXlsx, false, -1, 0},
      {u"ZZZZZZZZZZZZZZZ1", &kXlsx, false, -1, 0},
      {u"12", &kXlsx, false, -1, 11},
      {u"a1", &kXlsx, false, -1, 0},
      {u"A-1", &kXlsx, false, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::Utf16ToUtf8(c.text));
    // 77 appears in no row of the table, so an output left unwritten shows up.
    int col = 77, row = 77;
    EXPECT_EQ(RefStrToColRow(c.text, col, row, *c.limits), c.ok);
    EXPECT_EQ(col, c.col);
    EXPECT_EQ(row, c.row);
  }
  // Empty text is the exception: it returns before touching either output.
  int col = 5, row = 6;
  EXPECT_FALSE(RefStrToColRow(u"", col, row, kXlsx));
  EXPECT_EQ(col, 5);
  EXPECT_EQ(row, 6);
  // No row digits, and a row number past 32 bits: the integer conversion error.
  EXPECT_THROW(RefStrToColRow(u"AB", col, row, kXlsx), EXLSConvertError);
  EXPECT_THROW(RefStrToColRow(u"A99999999999", col, row, kXlsx), EXLSConvertError);
}

TEST(XLSUtils, AbsoluteReferences) {
  struct Case {
    const char16_t* text;
    bool ok, colAbs, rowAbs;
  };
  // Only one dollar sign is taken before each part. In "B$$3" the first one sets rowAbs and the
  // second makes the parse fail, so the flag is true although the result is false.
  const Case cases[] = {{u"$B$3", true, true, true}, {u"B$3", true, false, true},    {u"$B3", true, true, false},
                        {u"B3", true, false, false}, {u"$$B3", false, false, false}, {u"B$$3", false, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::Utf16ToUtf8(c.text));
    int col = -9, row = -9;
    // Starting from the opposite values proves that both flags are written, on failure as well.
    bool colAbs = !c.colAbs, rowAbs = !c.rowAbs;
    EXPECT_EQ(RefStrToColRowAbs(c.text, col, row, colAbs, rowAbs, kBiff), c.ok);
    if (c.ok) {
      EXPECT_EQ(col, 1);
      EXPECT_EQ(row, 2);
    }
    EXPECT_EQ(colAbs, c.colAbs);
    EXPECT_EQ(rowAbs, c.rowAbs);
  }
  int col, row;
  bool colAbs = true, rowAbs = true;
  EXPECT_FALSE(RefStrToColRowAbs(u"", col, row, colAbs, rowAbs, kBiff));
  EXPECT_FALSE(colAbs || rowAbs);

  int c1, r1, c2, r2;
  bool a1, a2, a3, a4;
  // Each corner keeps its own pair of flags, column before row.
  EXPECT_TRUE(AreaStrToColRowAbs(u"$A$1:C4", c1, r1, c2, r2, a1, a2, a3, a4, kBiff));
  EXPECT_EQ(std::vector<int>({c1, r1, c2, r2}), std::vector<int>({0, 0, 2, 3}));
  EXPECT_TRUE(a1 && a2 && !a3 && !a4);
  EXPECT_FALSE(AreaStrToColRowAbs(u"A1", c1, r1, c2, r2, a1, a2, a3, a4, kBiff));
  // The limits apply to the second corner too: IW is one column past IV.
  EXPECT_FALSE(AreaStrToColRowAbs(u"A1:IW1", c1, r1, c2, r2, a1, a2, a3, a4, kBiff));
}

TEST(XLSUtils, TextHelpers) {
  // CharPos and LastCharPos count from 1, whereas IndexOfText counts from 0; all of them return -1
  // when nothing is found.
  EXPECT_EQ(CharPos(u'b', u"abcb"), 2);
  EXPECT_EQ(LastCharPos(u'b', u"abcb"), 4);
  EXPECT_EQ(CharPos(u'z', u"abc"), -1);
  EXPECT_EQ(LastCharPos(u'z', u""), -1);
  EXPECT_EQ(IndexOfText(u"b", {u"a", u"b", u"b"}), 1);
  EXPECT_EQ(IndexOfText(u"B", {u"a", u"b"}), -1);
  EXPECT_EQ(ReplaceAll(u"&amp;lt;", u"&amp;", u"&"), u"&lt;");
  // Inserted text is not searched again, or this replacement would never end.
  EXPECT_EQ(ReplaceAll(u"aaa", u"a", u"aa"), u"aaaaaa");
  EXPECT_EQ(ReplaceAll(u"abc", u"", u"x"), u"abc");
  EXPECT_EQ(HexToInt(u"1A"), 26);
  // Characters that are not hex digits are skipped, leaving 12 hex, which is 18.
  EXPECT_EQ(HexToInt(u"x1G2"), 18);
  EXPECT_EQ(HexToInt(u"ff"), 255);
  EXPECT_EQ(HexToInt(u"FFFFFFFF"), -1);
  EXPECT_EQ(HexToInt(u"1FFFFFFFF"), -1);  // wraps at 32 bits
  // Each character stands for one byte, so C3 A9 decodes to U+00E9. FF cannot occur in UTF-8 and
  // becomes U+FFFD.
  EXPECT_EQ(Utf8BytesToString(u"\u00C3\u00A9t\u00C3\u00A9"), u"\u00E9t\u00E9");
  EXPECT_EQ(Utf8BytesToString(u"a\u00FFb"), u"a\uFFFDb");
  EXPECT_EQ(Utf8BytesToString(u""), u"");
}

TEST(XLSUtils, UpperTextFollowsTheLocale) {
  // Turkish upper-cases i to the dotted capital U+0130.
  EXPECT_EQ(UpperTextLocale(u"istanbul", "tr_TR.UTF-8"), u"\u0130STANBUL");
  EXPECT_EQ(UpperTextLocale(u"istanbul", "C"), u"ISTANBUL");
  // The result can be longer than the input: sharp s becomes SS, so six characters turn into
  // seven.
  EXPECT_EQ(UpperTextLocale(u"stra\u00DFe", "de_DE.UTF-8@euro"), u"STRASSE");
  EXPECT_EQ(UpperTextLocale(u"\u0434\u0430\u043D\u043D\u044B\u0435", "ru_RU"), u"\u0414\u0410\u041D\u041D\u042B\u0415");
  EXPECT_EQ(UpperTextLocale(u"", "en"), u"");
}

TEST(XLSUtils, Colours) {
  const TXLSColorTable& t = DefaultColorTable();
  EXPECT_EQ(t[0], 0u);
  EXPECT_EQ(t[8], 0u);
  EXPECT_EQ(t[9], 0xFFFFFFu);
  EXPECT_EQ(t[10], 0x0000FFu);  // red in the low byte
  EXPECT_EQ(t[12], 0xFF0000u);  // blue in the high byte
  EXPECT_EQ(t[63], 0x333333u);
  // Not a plain RGB value: the high byte is set, and exctAuto resolves to this same number below.
  EXPECT_EQ(t[64], 0x0F000000u);

  auto color = [](TEx12ColorType type, int index, double tint = 0, uint32_t rgb = 0) {
    TEx12Color c;
    c.ColorType = type;
    c.Index = static_cast<uint8_t>(index);
    c.Tint = tint;
    c.OrigRGB = rgb;
    return ResolveEx12Color(c);
  };
  EXPECT_EQ(color(exctAuto, 0), 0x0F000000u);
  EXPECT_EQ(color(exctIndexed, 10), 0x0000FFu);
  EXPECT_EQ(color(exctIndexed, 65), 0u);  // beyond the table
  EXPECT_EQ(color(exctIndexed, 255), 0u);
  // The top byte of the stored value is dropped.
  EXPECT_EQ(color(exctRgb, 0, 0, 0xFF123456), 0x123456u);
  EXPECT_EQ(color(exctUnassigned, 3), 0u);
  EXPECT_EQ(color(exctTheme, 4), 0x4F81BDu);
  EXPECT_EQ(color(exctTheme, 12), 0u);  // beyond the 12 theme colours
  // A missing theme colour ignores the tint; otherwise black lightened by half would give
  // 0x808080, as it does for index 0 below.
  EXPECT_EQ(color(exctTheme, 255, 0.5), 0u);
  EXPECT_EQ(color(exctTheme, 1, -0.5), 0x808080u);  // white darker by half: lightness 127.5 rounds to 128
  // A positive tint covers that share of the distance to white: 0 + 255 * 0.5 = 127.5, rounded to
  // 128.
  EXPECT_EQ(color(exctTheme, 0, 0.5), 0x808080u);   // black lighter by half
  EXPECT_EQ(color(exctTheme, 1, 0.5), 0xFFFFFFu);
  // Accent 1 lighter by 40% is 95B3D7 in spreadsheet programs; the integer arithmetic stays near it.
  uint32_t light = color(exctTheme, 4, 0.3999);
  // Channels are compared one by one, because a single step in the highest one would shift the
  // whole number by 65536.
  for (int shift : {0, 8, 16}) {
    int got = (light >> shift) & 0xFF, want = (0x95B3D7 >> shift) & 0xFF;
    EXPECT_NEAR(got, want, 3) << shift;
  }
}

}  // namespace
