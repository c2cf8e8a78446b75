// The encoder of the conversions between data formats: which formats have an encoding rule, the bytes of each
// rule, the joining of surrogate pairs, and agreement with the whole-string reference encoders of the text layer.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "text/UnmappableCharFound.h"
#include "text/VQEditMappingsComplex.h"
#include "text/VQMultiByteStrings.h"
#include "textbuffer/VQEditDataConvert.h"

namespace {

// Text through one encoder, Finish included; Lost receives UnmappableCharFound (cleared first).
std::string Encode(TVQEditDataFormat format, std::u16string_view text, bool* lost = nullptr) {
  UnmappableCharFound = false;
  TVQFormatEncoder encoder(format);
  std::string bytes;
  std::vector<uint8_t> out(static_cast<size_t>(encoder.MaxStepBytes()));
  for (char16_t u : text) {
    const int32_t n = encoder.Put(u, out.data());
    EXPECT_LE(n, encoder.MaxStepBytes());
    bytes.append(reinterpret_cast<const char*>(out.data()), static_cast<size_t>(n));
  }
  bytes.append(reinterpret_cast<const char*>(out.data()), static_cast<size_t>(encoder.Finish(out.data())));
  if (lost) *lost = UnmappableCharFound;
  return bytes;
}

}  // namespace

// Every format number against the table of targets: the unit width, and a refusal for the rest.
TEST(ConvertEncode, FormatsWithAnEncodingRuleAndTheirWidths) {
  std::vector<int> expected(256, 0);
  auto set = [&](int first, int last, int width) {
    for (int f = first; f <= last; ++f) expected[f] = width;
  };
  set(1, 1, 3), set(4, 5, 4), set(6, 7, 2);
  set(8, 53, 1), set(55, 55, 1), set(60, 75, 1), set(99, 99, 1), set(170, 186, 1);
  set(100, 104, 2), set(106, 107, 2), set(190, 191, 2), set(195, 196, 2), set(105, 105, 3), set(108, 108, 4);
  set(140, 140, 6), set(141, 142, 8), set(143, 143, 10);
  set(150, 158, 3), set(192, 194, 3), set(160, 160, 2), set(161, 161, 3);
  for (int f = 0; f < 256; ++f) {
    SCOPED_TRACE(f);
    EXPECT_EQ(EncodedUnitWidth(f), expected[f]);
    if (expected[f] == 0)
      EXPECT_THROW(TVQFormatEncoder(static_cast<TVQEditDataFormat>(f)), EConversionError);
    else
      EXPECT_NO_THROW(RequireEncodingRule(f));
  }
  EXPECT_EQ(EncodedUnitWidth(-1), 0);
  try {
    RequireEncodingRule(130);
    FAIL() << "CESU-8 has no encoder";
  } catch (const EConversionError& e) {
    EXPECT_NE(std::string(e.what()).find("130"), std::string::npos) << e.what();
  }
}

// The bytes of each rule. A surrogate pair is one character wherever the target can hold it as one (UTF-8,
// UTF-32) or not at all (one "?"); the UTF-16 and escape targets keep its two code units.
TEST(ConvertEncode, BytesOfEachRule) {
  struct Row {
    int format;
    std::u16string text;
    std::string bytes;
    bool lost;
  } rows[] = {
      {1, u"A\u00E9\u20AC", "A\xC3\xA9\xE2\x82\xAC", false},
      {1, u"\U00010000", "\xF0\x90\x80\x80", false},
      {1, u"\U0001F600\U0010FFFF", "\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF", false},
      // Lone surrogates keep their three bytes, a high one at the very end too.
      {1,
       u"\xD800"
       "A\xDC00",
       "\xED\xA0\x80"
       "A\xED\xB0\x80",
       false},
      {1, u"\xDBFF\xD800", "\xED\xAF\xBF\xED\xA0\x80", false},
      {1, u"\uFFFF", "\xEF\xBF\xBF", false},
      {4, u"A\U0001F600", std::string("A\0\0\0\x00\xF6\x01\x00", 8), false},
      {5, u"A\U0001F600", std::string("\0\0\0A\x00\x01\xF6\x00", 8), false},
      {4, u"\xDC00", std::string("\x00\xDC\0\0", 4), false},
      {6, u"\U0001F600", std::string("\x3D\xD8\x00\xDE", 4), false},
      {7, u"\U0001F600", std::string("\xD8\x3D\xDE\x00", 4), false},
      {140, u"A\u20AC", "A\\u20AC", false},
      {140, u"\U0001F600", "\\uD83D\\uDE00", false},
      {141, u"\u00E9\u0100", "&#xE9;&#x100;", false},
      {142, u"\u00E9\u0100\u2710", "&#233;&#256;&#10000;", false},
      {143, u"\u00E9\u0100<", "&eacute;&#256;<", false},
      {142, u"\U0001F600", "&#55357;&#56832;", false},
      {10, u"a\u03B1b", "a?b", true},
      {10, u"\U0001F600", "?", true},
      {10, u"\u20AC", "\x80", false},
      {100, u"\u3042", "\x82\xA0", false},
      {105, u"\u4E02", "\x8F\xB0\xA1", false},  // JIS X 0212 only
      {190, u"a\uFFFF\u00A9", "a\xFD", false},
      {160, u"\u00C0", "A\xD8", false},
      {150, u"\u0950", "\xA1\xE9", false},
      {152, u"\u0A71\u0A15", "\xB3\xE8\xB3", false},
      {152, u"\u0A5C", "\xBF\xE9", false},
      {150, u"\u0A71", "?", true},  // an addak with no consonant after it
      {150, u"\U0001F600", "?", true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << "format " << r.format << ", row with " << r.text.size() << " units");
    bool lost = false;
    EXPECT_EQ(Encode(static_cast<TVQEditDataFormat>(r.format), r.text, &lost), r.bytes);
    EXPECT_EQ(lost, r.lost);
  }
}

// The flag is only ever set here, never cleared: a caller's earlier loss stays reported.
TEST(ConvertEncode, TheFlagIsNeverCleared) {
  UnmappableCharFound = true;
  TVQFormatEncoder encoder(10);
  uint8_t out[4];
  EXPECT_EQ(encoder.Put(u'a', out), 1);
  EXPECT_TRUE(UnmappableCharFound);
  UnmappableCharFound = false;
}

// Text without surrogates encodes exactly as the text layer's whole-string encoders write it, whose rules (ISCII
// signs and addak, VIQR state, the double-byte and EUC maps) the conversion shares.
TEST(ConvertEncode, AgreesWithTheWholeStringEncoders) {
  std::mt19937 rng(7);
  // Mostly the script of each format, with ASCII, marks and some of everything else.
  auto text = [&](char16_t base, int span) {
    std::u16string t;
    for (int i = 0; i < 3000; ++i) {
      const int kind = static_cast<int>(rng() % 10);
      char16_t c = kind < 6    ? static_cast<char16_t>(base + rng() % span)
                   : kind < 8  ? static_cast<char16_t>(0x20 + rng() % 0x5F)
                   : kind == 8 ? u"\u0A71\u0950\u0AD0\u0A5C\u0301\u0300?'"[rng() % 8]
                               : static_cast<char16_t>(rng() % 0xD800);
      t += c;
    }
    return t;
  };
  const struct {
    int format;
    char16_t base;
    int span;
  } rows[] = {{150, 0x0900, 128},    {152, 0x0A00, 128},    {158, 0x0D00, 128},    {192, 0x0900, 128},
              {194, 0x0A00, 128},    {161, 0x00C0, 0x1F00}, {100, 0x3000, 0x7000}, {101, 0xAC00, 0x2000},
              {102, 0x4E00, 0x5000}, {103, 0x4E00, 0x5000}, {104, 0x3000, 0x7000}, {105, 0x4E00, 0x5000},
              {106, 0xAC00, 0x2000}, {107, 0x4E00, 0x5000}, {108, 0x4E00, 0x5000}, {190, 0x4E00, 0x5000},
              {191, 0x4E00, 0x5000}, {195, 0x3000, 0x7000}, {196, 0xAC00, 0x2000}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.format);
    const auto format = static_cast<TVQEditDataFormat>(r.format);
    const std::u16string t = text(r.base, r.span);
    bool lost = false;
    const std::string ours = Encode(format, t, &lost);
    UnmappableCharFound = false;
    const std::string reference =
        IsMultiByteDataFormat(format) ? EncodeMultiByteString(format, t) : EncodeComplexString(format, t);
    EXPECT_EQ(ours, reference);
    EXPECT_EQ(lost, UnmappableCharFound);
  }
  UnmappableCharFound = false;
}
