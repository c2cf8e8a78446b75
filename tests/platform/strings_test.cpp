/*
 * Checks two kinds of conversion: plain UTF-8 to and from UTF-16, where malformed input becomes
 * U+FFFD and is lost, and file names, where each invalid byte becomes a lone surrogate so that the
 * same bytes come back.
 */
#include "platform/strings.h"

#include <gtest/gtest.h>

using plat::FileNameToUnicode;
using plat::UnicodeToFileName;
using plat::Utf16ToUtf8;
using plat::Utf8ToUtf16;

TEST(Utf, ConvertsStandardUtf8BothWays) {
  const std::string s = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // a é € 😀
  const std::u16string u = u"a\u00E9\u20AC\U0001F600";
  EXPECT_EQ(Utf8ToUtf16(s), u);
  EXPECT_EQ(Utf16ToUtf8(u), s);
}

// E2 82 is a valid start cut short, so it gives one replacement; after ED only 80 to 9F may
// follow, so ED A0 80 gives three.
TEST(Utf, MalformedUtf8BecomesOneReplacementPerInvalidSubpart) {
  struct Row {
    std::string in;
    std::u16string out;
  } rows[] = {
      {"\xC0\xAF", u"\uFFFD\uFFFD"},                      // overlong lead bytes are invalid alone
      {"\xE2\x82", u"\uFFFD"},                            // truncated three-byte sequence
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // an encoded surrogate is not UTF-8
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"a\xFF"
       "b",
       u"a\uFFFDb"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.in);
    EXPECT_EQ(Utf8ToUtf16(r.in), r.out);
  }
}

// The x is no hex digit, so it ends both escapes.
TEST(Utf, LoneSurrogateWritesReplacement) { EXPECT_EQ(Utf16ToUtf8(u"\xD800x"), "\xEF\xBF\xBDx"); }

TEST(FileNames, EveryByteStringRoundTrips) {
  // The last name needs its length, or it would end at the zero byte.
  const std::string names[] = {"",         "plain.txt",    "caf\xC3\xA9",          "latin1-\xE9t\xE9",
                               "\xFF\xFE", "\xED\xA0\x80", "\xF0\x9F\x98\x80\xC0", std::string("a\0b", 3)};
  for (const auto& n : names) {
    SCOPED_TRACE(n);
    EXPECT_EQ(UnicodeToFileName(FileNameToUnicode(n)), n);
  }
  // Every single byte and every pair of bytes.
  for (int a = 0; a < 256; ++a)
    for (int b = 0; b < 256; ++b) {
      std::string n{static_cast<char>(a), static_cast<char>(b)};
      ASSERT_EQ(UnicodeToFileName(FileNameToUnicode(n)), n) << a << " " << b;
    }
}

TEST(FileNames, InvalidBytesBecomeLowSurrogates) {
  // E9 maps to DC00 + E9 = DCE9. The literals are split because b would otherwise extend the hex
  // escape.
  EXPECT_EQ(FileNameToUnicode("a\xE9"
                              "b"),
            u"a\xDCE9"
            u"b");
  EXPECT_EQ(FileNameToUnicode("caf\xC3\xA9"), u"caf\u00E9");
}
