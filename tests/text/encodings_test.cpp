// Charset names: normalization, the two tables and the lookup order of CharsetToDataFormat.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "text/VQEncodings.h"

using namespace std::literals;

// Control characters go the same way as blanks, while other punctuation such as the dot stays. The
// row with an embedded NUL needs its sv suffix: built from a plain pointer, the view would end at
// the NUL and the final "e" would never be tested.
TEST(Encodings, NormalizeDropsBlanksDashesUnderscoresAndLowersOnlyAscii) {
  struct Row {
    std::u16string_view in, out;
  } rows[] = {
      {u"UTF-8", u"utf8"},
      {u" ISO_8859-1 ", u"iso88591"},
      {u"Shift_JIS", u"shiftjis"},
      {u"a\tb\nc\x01 d\u0000e"sv, u"abcde"},
      {u"\u00C4BC", u"\u00C4bc"},  // only A to Z are lowered
      {u"---___   ", u""},
      {u"", u""},
      {u"x.y", u"x.y"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.in.begin(), r.in.end()));
    EXPECT_EQ(NormalizeCharsetName(r.in), r.out);
  }
}

// Names are normalized before the tables are searched, so spelling variants share one entry:
// "ISO_8859-1" becomes "iso88591" and gives 18. The answers need not match DataFormatFromName,
// which has its own names: "euc-jp" is 105 there but 104 here.
TEST(Encodings, CharsetToDataFormat) {
  struct Row {
    std::u16string_view name;
    int format;  // -1: not found
  } rows[] = {
      {u"UTF-8", 1},
      {u"ISO_8859-1", 18},
      {u"Latin1", 18},
      {u"Shift_JIS", 100},
      {u"MS_Kanji", 100},
      {u"EUC-KR", 101},
      {u"GB2312", 102},
      {u"Macintosh", 182},
      {u"UCS-2", 6},
      {u"uffff", 140},
      {u"EBCDIC-US", -1},
      {u"ISO-2022-JP", -1},
      {u"", -1},
      {u"windows-1251", 9},
      {u"cp1258", 16},
      {u"TIS-620", 17},
      {u"ISO-8859-16", 32},
      {u"ISO8859-11", 28},
      {u"ISO-8859-12", -1},
      {u"l10", 32},
      {u"latin5", 26},
      {u"csISOLatin9", 31},
      {u"IBM819", 18},
      {u"866", 46},
      {u"csIBM869", 47},
      {u"KOI8", 48},
      {u"koi8-u", 49},
      {u"ISO-10585", 60},
      {u"ARMSCII-8A", 63},
      {u"STRK1048-2002", 67},
      {u"PT154", 70},
      {u"Cyrillic-Asian", 70},
      {u"YUSCII-LAT", 75},
      {u"US-ASCII", 99},
      {u"Big5", 103},
      {u"EUC-JP", 104},
      {u"EUC-CN", 107},
      {u"EUC-TW", 108},
      {u"ISCII", 150},
      {u"iscii-mlm", 158},
      {u"VIQR", 161},
      {u"x-mac-arabic", 170},
      {u"mac-ce", 172},
      {u"MacRoman", 182},
      {u"x-mac-turkish", 186},
      {u"x-mac-chinesesimp", 190},
      {u"mac-devanagari", 192},
      {u"x-mac-gurmukhi", 194},
      {u"x-mac-korean", 196},
      {u"mac-japanese", 195},
      {u"UTF-16", 6},
      {u"UTF-16BE", 7},
      {u"UTF-32", 4},
      {u"UTF-32BE", 5},
      {u"ISO-10646-UCS-4", 4},
      {u"utf-7", -1},
      {u"x-none", -1},
      {u"\u00FCtf8", -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.name.begin(), r.name.end()));
    // No row expects 222, so a lookup that writes its output despite failing, or succeeds without
    // writing it, shows up below.
    TVQEditDataFormat f = 222;
    EXPECT_EQ(CharsetToDataFormat(r.name, f), r.format >= 0);
    EXPECT_EQ(f, r.format >= 0 ? r.format : 222);  // untouched when not found
  }
}

// The two table functions compare the name as given, so callers must normalize it first. Each
// searches only its own table: "utf8" is found among the Unicode names and "win1252" among the
// code page names, never the other way round.
TEST(Encodings, TableLookupsAreExactAndSeparate) {
  TVQEditDataFormat f = 0;
  EXPECT_FALSE(CodePageNameToDataFormat(u"UTF8", f));
  EXPECT_FALSE(CodePageNameToDataFormat(u"utf8", f));
  EXPECT_TRUE(UnicodeNameToDataFormat(u"utf8", f));
  EXPECT_EQ(f, 1);
  EXPECT_FALSE(UnicodeNameToDataFormat(u"utf-8", f));  // not normalized: no match
  EXPECT_FALSE(UnicodeNameToDataFormat(u"win1252", f));
  EXPECT_TRUE(CodePageNameToDataFormat(u"win1252", f));
  EXPECT_EQ(f, 10);
  EXPECT_FALSE(CodePageNameToDataFormat(u"win1252 ", f));
  EXPECT_FALSE(CodePageNameToDataFormat(u"", f));
  EXPECT_FALSE(CodePageNameToDataFormat(u"xmacchinesesimpx", f));  // longer than any entry
}

// Every entry is stored normalized, each name occurs once across both tables, and the formats that have no
// charset name never appear.
TEST(Encodings, TablesHoldNormalizedUniqueNamesOfNamedFormats) {
  // Adding or removing a charset name means changing these counts too.
  ASSERT_EQ(UnicodeNameCount(), 17);
  ASSERT_EQ(CodePageNameCount(), 278);
  // Some of these formats have a sibling that takes the charset name: "EUC-JP" gives 104, so 105
  // is listed here.
  const std::set<int> unnamed = {0,   50,  51,  52,  53,  55,  105, 106, 130, 141, 142, 143,
                                 193, 200, 210, 211, 212, 213, 214, 215, 216, 217, 218, 230};
  // Shared by both loops below, so a name repeated across the two tables fails just like one
  // repeated within a table.
  std::set<std::u16string> seen;
  std::set<int> formats;
  auto check = [&](const std::u16string& name, TVQEditDataFormat f, bool unicode) {
    SCOPED_TRACE(std::string(name.begin(), name.end()));
    // An entry that normalization would change could never be found, because CharsetToDataFormat
    // searches for the normalized form.
    EXPECT_EQ(NormalizeCharsetName(name), name);
    EXPECT_TRUE(seen.insert(name).second);
    EXPECT_EQ(unnamed.count(f), 0u);
    formats.insert(f);
    TVQEditDataFormat g = 0;
    EXPECT_TRUE(CharsetToDataFormat(name, g));
    EXPECT_EQ(g, f);
    // Only names from the Unicode table may be found by the Unicode lookup; for a code page name
    // the expected result is false.
    EXPECT_EQ(UnicodeNameToDataFormat(name, g), unicode);
  };
  for (int i = 0; i < UnicodeNameCount(); ++i) {
    TVQEditDataFormat f = 0;
    // The name is the return value and its format comes back through f, so this call must finish
    // before check reads f.
    const std::u16string n = UnicodeNameAt(i, f);
    check(n, f, true);
  }
  for (int i = 0; i < CodePageNameCount(); ++i) {
    TVQEditDataFormat f = 0;
    const std::u16string n = CodePageNameAt(i, f);
    check(n, f, false);
  }
  // Every format of the ranges the tables cover is reachable by some name.
  for (int f : {1,   4,   5,   6,   7,   17,  32,  33,  47,  48,  49,  60,  75,  99,  100, 104,
                107, 108, 150, 158, 160, 161, 170, 186, 190, 191, 192, 194, 195, 196, 140})
    EXPECT_EQ(formats.count(f), 1u) << f;
}
