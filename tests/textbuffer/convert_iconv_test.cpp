// Differential tests of ConvertFormat against glibc's iconv, for the formats glibc has.
//
// Between the Unicode formats every character must come out as iconv writes it, supplementary ones included.
// Into and out of a code page the text is every character that glibc maps there and back (its round-trip set),
// converted as one text through the block buffer; where the code page tables of this system differ from glibc's
// on purpose (they follow the Windows tables), the row lists the characters, and the test checks that the list is
// exactly what differs, so that it stays true.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "buffered_checks.h"
#include "decode_buffers.h"
#include "textbuffer/VQEditDataConvert.h"

namespace convert_iconv_test {

namespace {

std::string Convert(const std::string& bytes, TVQEditDataFormat from, TVQEditDataFormat to) {
  auto b = MakeBlockBuffer(bytes, from, {4093, 65536, 1, 30011}, false);
  b->ConvertFormat(from, to);
  EXPECT_EQ(ChainFault(*b), "");
  return ContentOf(*b);
}

std::string Utf32LE(const std::u32string& text) {
  std::string s;
  for (char32_t c : text)
    for (int i = 0; i < 4; ++i) s += static_cast<char>(c >> (8 * i));
  return s;
}

}  // namespace

TEST(ConvertIconv, UnicodeFormatsAgreeWithGlibcOnEveryPlane) {
  std::u32string text;
  for (char32_t c = 1; c < 0x110000; c += (c < 0x10000 ? 1 : 97))
    if (c < 0xD800 || c > 0xDFFF) text += c;
  const std::string utf32 = Utf32LE(text);
  const struct {
    int format;
    const char* charset;
  } formats[] = {{1, "UTF-8"}, {4, "UTF-32LE"}, {5, "UTF-32BE"}, {6, "UTF-16LE"}, {7, "UTF-16BE"}};
  for (const auto& from : formats) {
    const std::optional<std::string> source = Glibc("UTF-32LE", from.charset, utf32);
    ASSERT_TRUE(source) << from.charset;
    for (const auto& to : formats) {
      SCOPED_TRACE(::testing::Message() << from.charset << " to " << to.charset);
      const std::optional<std::string> expected = Glibc(from.charset, to.charset, *source);
      ASSERT_TRUE(expected);
      EXPECT_TRUE(Convert(*source, static_cast<TVQEditDataFormat>(from.format),
                          static_cast<TVQEditDataFormat>(to.format)) == *expected);
    }
  }
}

namespace {

struct TCodePageRow {
  int format;
  const char* charset;
  // Characters of glibc's round-trip set that this system writes otherwise, on purpose.
  std::set<char16_t> deviations;
};

}  // namespace

// UTF-8 into the code page and back out of it, the whole text at once each way.
TEST(ConvertIconv, CodePagesAgreeWithGlibcOnItsRoundTripSet) {
  // CP932, BIG5 and EUC-TW are left out: glibc builds those tables from other sources than Windows and the code
  // page tests of the text layer list their many deliberate differences character by character.
  const TCodePageRow rows[] = {
      {10, "CP1252", {}},
      {8, "CP1250", {}},
      {9, "CP1251", {}},
      {19, "ISO-8859-2", {}},
      {33, "IBM437", {}},
      {46, "IBM866", {}},
      {48, "KOI8-R", {0x2219}},  // the bullet operator: 0x95 is the bullet here
      // EUC-JP with JIS X 0212, as glibc's is. The JIS X 0212 table here reads 0x2237 as "~" (so the
      // full-width tilde has no code), the NEC row gives the numero sign a JIS X 0208 code, and U+00FF is
      // written as the single byte FF.
      {105, "EUC-JP", {0x00FF, 0x2116, 0xFF5E}},
      {106, "EUC-KR", {0x327E}},          // the postal mark that later editions of KS X 1001 added
      {107, "EUC-CN", {0x2016, 0x2225}},  // A1AC: glibc's double vertical line is the parallel sign here
      {101, "CP949", {0x20AC}},           // the Windows table has no euro sign
      {102, "CP936", {}},
  };
  for (const TCodePageRow& row : rows) {
    SCOPED_TRACE(row.charset);
    const auto format = static_cast<TVQEditDataFormat>(row.format);
    // glibc's round-trip set: each character alone, there and back.
    std::u16string set;
    for (char32_t c = 1; c < 0x10000; ++c) {
      if (c >= 0xD800 && c <= 0xDFFF) continue;
      const std::string one = Utf32LE(std::u32string(1, c));
      const std::optional<std::string> bytes = Glibc("UTF-32LE", row.charset, one);
      if (bytes && Glibc(row.charset, "UTF-32LE", *bytes) == one) set += static_cast<char16_t>(c);
    }
    ASSERT_GT(set.size(), 100u);
    std::set<char16_t> differing;
    std::string utf8, expectedBytes;
    for (char16_t c : set) {
      const std::string one = Utf32LE(std::u32string(1, c));
      const std::string u = *Glibc("UTF-32LE", "UTF-8", one);
      const std::string glibcBytes = *Glibc("UTF-32LE", row.charset, one);
      if (Convert(u, 1, format) != glibcBytes) {
        differing.insert(c);
        continue;
      }
      utf8 += u;
      expectedBytes += glibcBytes;
    }
    EXPECT_EQ(differing, row.deviations);
    EXPECT_TRUE(Convert(utf8, 1, format) == expectedBytes);
    EXPECT_TRUE(Convert(expectedBytes, format, 1) == utf8);
  }
}

}  // namespace convert_iconv_test
