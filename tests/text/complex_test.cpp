// Tests of the complex-script code pages: ISCII, Mac Indic, TSCII and VIQR, per character and as whole
// texts. Where glibc's iconv knows a format (TSCII; TCVN 5712 for the Vietnamese compositions) it serves
// as an independent second source, with the places where our mapping deliberately differs listed.
#include <gtest/gtest.h>
#include <iconv.h>

#include <optional>
#include <string>
#include <vector>

#include "text/UnmappableCharFound.h"
#include "text/VQEditMappingsComplex.h"
#include "text/VQEditMappingsComplexMac.h"

namespace {

// The buffer holds two digits, a space and the terminating NUL. Looping over unsigned char
// matters: a plain char of 0x8E may be negative, would widen to FFFFFF8E in the varargs call and
// be cut to "FFF".
std::string Hex(std::string_view bytes) {
  std::string s;
  char buf[4];
  for (unsigned char c : bytes) {
    snprintf(buf, sizeof buf, "%02X ", c);
    s += buf;
  }
  return s;
}

// Overload for UTF-16 text, chosen by the argument type, so decoded text and encoded bytes can
// both be compared as Hex(a) == Hex(b). Each code unit gives four digits and a space, and with the
// NUL that fills the six-character buffer. U+0B95 prints as "0B95 ".
std::string Hex(std::u16string_view text) {
  std::string s;
  char buf[6];
  for (char16_t c : text) {
    snprintf(buf, sizeof buf, "%04X ", static_cast<unsigned>(c));
    s += buf;
  }
  return s;
}

// Converts with glibc's iconv; nullopt when iconv rejects the input.
std::optional<std::string> Iconv(const char* to, const char* from, std::string_view in) {
  // iconv_open takes the target encoding first and the source second, and Iconv keeps that order.
  // It returns the value -1, not a null pointer, for a pair it does not know, so a missing
  // converter comes back as nullopt just as rejected input does.
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  // Eight output bytes per input byte cover the widest expansion the tests ask for: TSCII 0x82
  // becomes four UTF-16 units, which is 8 bytes. The extra 16 leave room for what the flush writes
  // and for empty input.
  std::string src(in), out(in.size() * 8 + 16, '\0');
  char* inp = src.data();
  char* outp = out.data();
  size_t inLeft = src.size(), outLeft = out.size();
  size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
  // A converter may hold back a character to see whether the next byte combines with it. The call
  // with null input writes out what is still held, and without it the last letter could be lost.
  // It is skipped after an error so that r keeps the failure.
  if (r != static_cast<size_t>(-1)) r = iconv(cd, nullptr, nullptr, &outp, &outLeft);  // flush
  // Closed before the result is judged, so the descriptor is released on the failure path too.
  iconv_close(cd);
  if (r == static_cast<size_t>(-1)) return std::nullopt;
  // outLeft counts the unused bytes, so the difference is what was written, and the zero padding
  // of the buffer is cut off.
  out.resize(out.size() - outLeft);
  return out;
}

// Low byte first whatever the byte order of the host, to match the "UTF-16LE" name given to iconv,
// and without a byte order mark. U+0B95 becomes 95 0B.
std::string ToUTF16LE(std::u16string_view text) {
  std::string s;
  for (char16_t c : text) {
    s += static_cast<char>(c & 0xFF);
    s += static_cast<char>(c >> 8);
  }
  return s;
}

// Inverse of ToUTF16LE. The casts to unsigned char keep a byte such as 0x95 from being
// sign-extended and flooding the high half of the code unit.
std::u16string FromUTF16LE(std::string_view s) {
  std::u16string t;
  // Testing i + 1 keeps the pair inside the string, so empty input gives empty text and an odd
  // last byte is dropped.
  for (size_t i = 0; i + 1 < s.size(); i += 2)
    t += static_cast<char16_t>(static_cast<unsigned char>(s[i]) | static_cast<unsigned char>(s[i + 1]) << 8);
  return t;
}

// Taking int values allows bytes above 0x7F without narrowing errors and allows zero bytes, which
// would end a string literal. It also avoids "\x" escapes, which swallow any hex digits that
// follow them.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

// All code points of one TSCII byte, driving DecodeTSCII as its callers do.
std::u16string ExpandTSCII(uint8_t b) {
  std::u16string out;
  // State 0 means both "nothing pending" at the start and "finished" at the end, hence the
  // do-while: the first call has to run before the state can be tested. Byte 0xCC gives U+0B95
  // with state 5, then U+0BC1 with state 0. The size limit of 8 ends the loop should the state not
  // return to 0.
  int32_t state = 0;
  do out += DecodeTSCII(b, state);
  while (state != 0 && out.size() < 8);
  return out;
}

// Every encoder test starts with a clear flag and checks it afterwards.
class ComplexTest : public ::testing::Test {
 protected:
  // The flag is shared by the encoders, which set it but do not clear it, so a loss in one test
  // would otherwise show up in the next. Tests that expect losses in a table clear it again for
  // each row.
  void SetUp() override { UnmappableCharFound = false; }
};

// Fills the lookahead arguments of EncodeTSCII when no code unit follows. The same value can also
// stand in real text, which is why one row below passes it as the current character and expects it
// to be unmappable.
constexpr char16_t kNone = 0xFFFF;

// The eighteen Tamil consonants in TSCII's byte order, and the four grantha letters.
constexpr char16_t kTamilConsonants[] =
    u"\u0B95\u0B99\u0B9A\u0B9E\u0B9F\u0BA3\u0BA4\u0BA8\u0BAA\u0BAE\u0BAF\u0BB0\u0BB2\u0BB5\u0BB4\u0BB3\u0BB1\u0BA9";
// Both arrays end with the literal's terminating zero. The tests turn them into a u16string or
// u16string_view first, which stops at that zero; a loop over the bare array would take it for one
// more consonant.
constexpr char16_t kGranthaConsonants[] = u"\u0B9C\u0BB7\u0BB8\u0BB9";

// ---------------------------------------------------------------------------------------------------------
// ISCII

TEST_F(ComplexTest, DecodeISCIIMovesTheScriptButNotINVDandaOrOwnValueBytes) {
  // The offset is the distance of a script's block from Devanagari at U+0900, in steps of 128.
  // Byte 0xB3 is U+0915, so at offset 128 it becomes U+0995, and 0xFA at 1024 is U+096F + 0x400 =
  // U+0D6F. The danda 0xEA stays U+0964 and 0xD9 stays U+00A0 at whatever offset the rows give.
  struct Row {
    uint8_t b;
    uint16_t offset;
    char16_t expected;
  } rows[] = {
      {0xB3, 128, 0x0995},  {0xEA, 128, 0x0964}, {0xEF, 128, 0x00EF}, {0xD9, 1024, 0x00A0}, {0xA1, 0, 0x0901},
      {0xA3, 0, 0x0903},    {0xA4, 0, 0x0905},   {0xAA, 0, 0x090B},   {0xAB, 0, 0x090E},    {0xAE, 0, 0x090D},
      {0xAF, 0, 0x0912},    {0xB2, 0, 0x0911},   {0xCD, 0, 0x092F},   {0xCE, 0, 0x095F},    {0xCF, 0, 0x0930},
      {0xD8, 0, 0x0939},    {0xDA, 0, 0x093E},   {0xDF, 0, 0x0943},   {0xE0, 0, 0x0946},    {0xE3, 0, 0x0945},
      {0xE4, 0, 0x094A},    {0xE7, 0, 0x0949},   {0xE8, 256, 0x0A4D}, {0xE9, 384, 0x0ABC},  {0xF1, 0, 0x0966},
      {0xFA, 1024, 0x0D6F}, {0x41, 512, 0x0041}, {0x80, 0, 0x0080},   {0xA0, 640, 0x00A0},  {0xEB, 0, 0x00EB},
      {0xF0, 896, 0x00F0},  {0xFB, 0, 0x00FB},   {0xFF, 768, 0x00FF},
  };
  for (const Row& r : rows) {
    // The cast to int is needed because a uint8_t would be streamed as a character. The offset is
    // switched back to decimal to read as it does in the table.
    SCOPED_TRACE(testing::Message() << std::hex << int(r.b) << " @" << std::dec << r.offset);
    EXPECT_EQ(DecodeISCII(r.b, r.offset), r.expected);
  }
}

TEST_F(ComplexTest, EncodeISCIIFoldsEveryIndicBlockOntoDevanagari) {
  // The position inside the 128-wide block decides the byte: U+0915, U+0995 and U+0D15 all sit at
  // 0x15 and give 0xB3. U+0A70 is an exception, written as the anusvara 0xA2, while U+0970 at the
  // same position has no byte. U+08FF and U+0D80 lie just outside the two ends of the folded
  // range.
  struct Row {
    char16_t u;
    int expected;  // -1: unmappable
  } rows[] = {
      {0x0915, 0xB3}, {0x0995, 0xB3}, {0x0D15, 0xB3}, {0x00A0, 0xD9}, {0x200C, 0xE8}, {0x200D, 0xE9}, {0x0A70, 0xA2},
      {0x0964, 0xEA}, {0x0AE4, 0xEA}, {0x0041, 0x41}, {0x0000, 0x00}, {0x007F, 0x7F}, {0x00EF, 0xEF}, {0x00F0, 0xF0},
      {0x00FB, 0xFB}, {0x00FF, 0xFF}, {0x095F, 0xCE}, {0x0A02, 0xA2}, {0x0D6F, 0xFA}, {0x094D, 0xE8}, {0x093C, 0xE9},
      {0x0A71, -1},   {0x0A7F, -1},   {0x0950, -1},   {0x0904, -1},   {0x090C, -1},   {0x0960, -1},   {0x0965, -1},
      {0x0970, -1},   {0x0080, -1},   {0x009F, -1},   {0x00EB, -1},   {0x00D9, -1},   {0x0D80, -1},   {0x08FF, -1},
      {0x20AC, -1},   {0xFFFF, -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << "U+" << int(r.u));
    UnmappableCharFound = false;
    // 63 is '?', the substitute for an unmappable character. The flag is checked as well because
    // the substitute alone looks like a genuine question mark.
    EXPECT_EQ(EncodeISCII(r.u), r.expected < 0 ? 63 : r.expected);
    EXPECT_EQ(UnmappableCharFound, r.expected < 0);
  }
}

TEST_F(ComplexTest, ISCIIHas83DevanagariCodePointsAndEveryDecodedOneEncodesBack) {
  int devanagari = 0;
  for (char16_t u = 0x0900; u <= 0x097F; ++u) {
    EncodeISCII(u);
    devanagari += !UnmappableCharFound;
    // Cleared after each code point; otherwise the first unmappable one would make all later ones
    // count as missing.
    UnmappableCharFound = false;
  }
  EXPECT_EQ(devanagari, 83);
  for (TVQEditDataFormat f = 150; f <= 158; ++f) {
    for (int b = 0xA1; b <= 0xFA; ++b) {
      char16_t u = DecodeISCII(static_cast<uint8_t>(b), IndicScriptOffset(f));
      bool ownValue = u == b;  // the undefined bytes 0xEB-0xEE and ATR/EXT
      // These four bytes decode to their own value, but EncodeISCII has no byte for U+00EB to
      // U+00EE, so they cannot return. 0xEF and 0xF0 also decode to their own value but do encode
      // back, so they stay in the check.
      if (ownValue && b >= 0xEB && b <= 0xEE) continue;
      SCOPED_TRACE(testing::Message() << "format " << int(f) << " byte " << std::hex << b);
      EXPECT_EQ(EncodeISCII(u), b);
      EXPECT_FALSE(UnmappableCharFound);
    }
  }
}

// ---------------------------------------------------------------------------------------------------------
// Mac Indic

TEST_F(ComplexTest, DecodeMacIndicSymbolsKeepTheirCodePointsInEveryScript) {
  // The bytes 0x90 to 0x94 and the symbols from 0x80 on ignore the offset: 0x90 at offset 256 is
  // U+0965, not U+0A65, and 0x92 is the Gurmukhi U+0A73 even at offset 0. Letters still move, as
  // 0xB3 at 384 giving U+0A95 shows. Bytes without a meaning, such as 0x8B, keep their own value.
  struct Row {
    uint8_t b;
    uint16_t offset;
    char16_t expected;
  } rows[] = {
      {0x90, 256, 0x0965}, {0x91, 256, 0x0970}, {0x80, 384, 0x00D7}, {0x81, 0, 0x2212},   {0x86, 0, 0x2026},
      {0x8A, 256, 0x2122}, {0x92, 0, 0x0A73},   {0x93, 0, 0x0A72},   {0x94, 384, 0x0A74}, {0x8B, 0, 0x008B},
      {0x8F, 0, 0x008F},   {0x95, 0, 0x0095},   {0xB3, 384, 0x0A95}, {0xD9, 256, 0x00A0}, {0xEA, 384, 0x0964},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << int(r.b) << " @" << std::dec << r.offset);
    EXPECT_EQ(DecodeMacIndic(r.b, r.offset), r.expected);
  }
}

TEST_F(ComplexTest, EncodeMacIndicAddsSymbolsGurmukhiSignsAndFoldedDandas) {
  // Several code points share one byte, so encoding here is not one to one: U+0A71 joins the
  // double dandas on 0x90 and U+0A5C joins U+0970 on 0x91, though DecodeMacIndic reads those as
  // U+0965 and U+0970. The text writer differs for format 194, where U+0A5C becomes BF E9. U+008B
  // is unmappable although byte 0x8B decodes to it.
  struct Row {
    char16_t u;
    int expected;
  } rows[] = {
      {0x0965, 0x90},
      {0x09E5, 0x90},
      {0x0A65, 0x90},
      {0x0D65, 0x90},
      {0x0A71, 0x90},
      {0x0970, 0x91},
      {0x0AF0, 0x91},
      {0x0A5C, 0x91},
      {0x0A72, 0x93},
      {0x0A73, 0x92},
      {0x0A74, 0x94},
      {0x200E, 0xD9},
      {0x00A0, 0xD9},
      {0x00D7, 0x80},
      {0x2212, 0x81},
      {0x2122, 0x8A},
      {0x00A9, 0x88},
      {0x0915, 0xB3},
      {0x0A70, 0xA2},  // tippi stays the ISCII anusvara, which the
                       // Gurmukhi reader gives back as tippi
      {0x0A75, -1},
      {0x0950, -1},
      {0x008B, -1},
      {0x2015, -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << "U+" << int(r.u));
    UnmappableCharFound = false;
    EXPECT_EQ(EncodeMacIndic(r.u), r.expected < 0 ? 63 : r.expected);
    EXPECT_EQ(UnmappableCharFound, r.expected < 0);
  }
}

// Decode, encode, decode gives the first decoding again for every byte whose code point has a byte, in
// every Indic format (ISCII and Mac). In Mac Gurmukhi 0x90 decodes to U+0965 and goes back to 0x90.
TEST_F(ComplexTest, IndicDecodeEncodeDecodeIsStable) {
  for (int f : {150, 151, 152, 153, 154, 155, 156, 157, 158, 192, 193, 194}) {
    // Formats 150 to 158 go through the ISCII functions and 192 to 194 through the Mac ones.
    // IndicScriptOffset serves both groups.
    bool mac = f >= 192;
    uint16_t offset = IndicScriptOffset(static_cast<TVQEditDataFormat>(f));
    for (int b = 0; b < 256; ++b) {
      char16_t u = mac ? DecodeMacIndic(b, offset) : DecodeISCII(b, offset);
      UnmappableCharFound = false;
      uint8_t back = mac ? EncodeMacIndic(u) : EncodeISCII(u);
      // A byte that decodes to its own value may have no way back, such as 0xEB in ISCII. Its
      // substitute '?' would decode to U+003F and fail the comparison for no reason.
      if (UnmappableCharFound) continue;
      SCOPED_TRACE(testing::Message() << "format " << f << " byte " << std::hex << b);
      // The decodings are compared, not the bytes, so a byte may return as another byte of the
      // same meaning.
      EXPECT_EQ(mac ? DecodeMacIndic(back, offset) : DecodeISCII(back, offset), u);
    }
  }
}

TEST(ComplexIndicText, ReadsTwoByteSignsHalantRunsAndGurmukhiRules) {
  // Meaning depends on the neighbours. After a halant 0xE8, a second 0xE8 is U+200C and 0xE9 is
  // U+200D, and then the run starts afresh: E8 E8 E8 ends in a halant again, and E8 E8 E9 ends in
  // a nukta. A1 E9 is the OM sign, with Gujarati using its own. In Gurmukhi (152, 194), 0xA2
  // becomes tippi or bindi by what precedes it, BF E9 is one letter, and a consonant doubled
  // around a halant is read as addak before a single consonant.
  struct Row {
    int format;
    std::string bytes;
    std::u16string expected;
  } rows[] = {
      {150, Bytes({0xE8, 0xE8}), u"\u094D\u200C"},
      {150, Bytes({0xE8, 0xE8, 0xE8}), u"\u094D\u200C\u094D"},
      {150, Bytes({0xE8, 0xE9}), u"\u094D\u200D"},
      {150, Bytes({0xE8, 0xE8, 0xE9}), u"\u094D\u200C\u093C"},
      {150, Bytes({0xB3, 0xE8, 0xE9}), u"\u0915\u094D\u200D"},
      {150, Bytes({0xA1, 0xE9}), u"\u0950"},
      {151, Bytes({0xA1, 0xE9}), u"\u0950"},
      {153, Bytes({0xA1, 0xE9}), u"\u0AD0"},
      {193, Bytes({0xA1, 0xE9}), u"\u0AD0"},
      {194, Bytes({0xA1, 0xE9}), u"\u0950"},
      {150, Bytes({0xA1}), u"\u0901"},
      {153, Bytes({0xA1, 0x41}), u"\u0A81A"},
      {152, Bytes({0xB5, 0xA2}), u"\u0A17\u0A70"},              // tippi after a consonant
      {152, Bytes({0xC6, 0xDA, 0xA2}), u"\u0A28\u0A3E\u0A02"},  // bindi after the sign AA
      {152, Bytes({0xA4, 0xA2}), u"\u0A05\u0A70"},
      {152, Bytes({0xB5, 0xDB, 0xA2}), u"\u0A17\u0A3F\u0A70"},
      {152, Bytes({0xB5, 0xE9, 0xE9, 0xA2}), u"\u0A17\u0A3C\u0A3C\u0A70"},  // nuktas skipped
      {152, Bytes({0xA5, 0xE9, 0xA2}), u"\u0A06\u0A3C\u0A02"},              // nuktas after a vowel: bindi
      {152, Bytes({0xA2}), u"\u0A02"},
      {194, Bytes({0xB5, 0xA2}), u"\u0A17\u0A70"},
      {150, Bytes({0xB5, 0xA2}), u"\u0917\u0902"},
      {152, Bytes({0xBF, 0xE9}), u"\u0A5C"},
      {194, Bytes({0xBF, 0xE9}), u"\u0A5C"},
      {150, Bytes({0xBF, 0xE9}), u"\u0921\u093C"},
      {152, Bytes({0xB3, 0xE8, 0xB3}), u"\u0A71\u0A15"},  // addak
      {152, Bytes({0xB3, 0xE8, 0xB4}), u"\u0A15\u0A4D\u0A16"},
      {152, Bytes({0xB3, 0xE8}), u"\u0A15\u0A4D"},
      {150, Bytes({0xB3, 0xE8, 0xB3}), u"\u0915\u094D\u0915"},
      {194, Bytes({0x90, 0x91}), u"\u0965\u0970"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "format " << r.format << ": " << Hex(r.bytes));
    EXPECT_EQ(Hex(DecodeComplexString(static_cast<TVQEditDataFormat>(r.format), r.bytes)), Hex(r.expected));
  }
}

TEST_F(ComplexTest, IndicTextWritesOMRRAAndAddakAsTwoOrThreeBytes) {
  // The reverse of the reading rules. Addak has no byte of its own in text: U+0A71 U+0A15 is
  // written as the consonant, a halant and the consonant again, B3 E8 B3. With no consonant after
  // it there is nothing to double, so "a" and addak give "a?" and set the flag. U+0BCA lies at
  // 0x4A in its block, folds to U+094A and so gets 0xE4.
  struct Row {
    int format;
    std::u16string text;
    std::string expected;
    bool lost;
  } rows[] = {
      {150, u"\u0950", Bytes({0xA1, 0xE9}), false},
      {153, u"\u0AD0", Bytes({0xA1, 0xE9}), false},
      {192, u"\u0950", Bytes({0xA1, 0xE9}), false},
      {152, u"\u0A5C", Bytes({0xBF, 0xE9}), false},
      {194, u"\u0A5C", Bytes({0xBF, 0xE9}), false},
      {152, u"\u0A71\u0A15", Bytes({0xB3, 0xE8, 0xB3}), false},
      {194, u"\u0A71\u0A15a", Bytes({0xB3, 0xE8, 0xB3, 'a'}), false},
      {152, u"a\u0A71", "a?", true},
      {151, u"\u0995\u09CD\u09B7", Bytes({0xB3, 0xE8, 0xD6}), false},
      {155, u"\u0B95\u0BCA", Bytes({0xB3, 0xE4}), false},  // Tamil O folds onto Devanagari O
      {155, u"\u0B95\u0BD7", "\xB3?", true},               // the AU length mark has no counterpart
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "format " << r.format << ": " << Hex(r.text));
    UnmappableCharFound = false;
    std::string bytes = EncodeComplexString(static_cast<TVQEditDataFormat>(r.format), r.text);
    EXPECT_EQ(Hex(bytes), Hex(r.expected));
    EXPECT_EQ(UnmappableCharFound, r.lost);
    // A lost character was replaced by '?', which reads back as U+003F, so those rows cannot give
    // the original text again.
    if (!r.lost) {
      EXPECT_EQ(Hex(DecodeComplexString(static_cast<TVQEditDataFormat>(r.format), bytes)), Hex(r.text));
    }
  }
}

// ---------------------------------------------------------------------------------------------------------
// TSCII

TEST(ComplexTSCII, BytesExpandToOneToFourCodePoints) {
  // The rows test the ends of the runs. 0xB8 to 0xC9 are the eighteen consonants and 0xEC to 0xFD
  // the same eighteen with virama. The U forms 0xCC to 0xDB and the UU forms 0xDC to 0xEB have
  // sixteen places each, because NGA and NYA have theirs apart, at 0x99 to 0x9C. 0xFE and 0xAD
  // both give U+0B87.
  struct Row {
    uint8_t b;
    std::u16string expected;
  } rows[] = {
      {0x82, u"\u0BB6\u0BCD\u0BB0\u0BC0"},  // SRI, written with SHA
      {0x87, u"\u0B95\u0BCD\u0BB7"},
      {0x8C, u"\u0B95\u0BCD\u0BB7\u0BCD"},
      {0xCA, u"\u0B9F\u0BBF"},
      {0xCB, u"\u0B9F\u0BC0"},
      {0xCC, u"\u0B95\u0BC1"},
      {0xDB, u"\u0BA9\u0BC1"},
      {0xDC, u"\u0B95\u0BC2"},
      {0xEB, u"\u0BA9\u0BC2"},
      {0xEC, u"\u0B95\u0BCD"},
      {0xFD, u"\u0BA9\u0BCD"},
      {0x99, u"\u0B99\u0BC1"},
      {0x9C, u"\u0B9E\u0BC2"},
      {0x88, u"\u0B9C\u0BCD"},
      {0x8B, u"\u0BB9\u0BCD"},
      {0x83, u"\u0B9C"},
      {0xB8, u"\u0B95"},
      {0xC9, u"\u0BA9"},
      {0xFE, u"\u0B87"},
      {0xAD, u"\u0B87"},
      {0xB7, u"\u0B83"},
      {0x9F, u"\u0BF2"},
      {0x91, u"\u2018"},
      {0xA6, u"\u0BC6"},
      {0xA0, u"\u00A0"},
      {0xA9, u"\u00A9"},
      {0xAA, u"\u00AA"},
      {0xFF, u"\u00FF"},
      {0x41, u"A"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << int(r.b));
    EXPECT_EQ(Hex(ExpandTSCII(r.b)), Hex(r.expected));
  }
}

TEST(ComplexTSCII, DecodeStateDeliversThePendingSignWhateverTheByte) {
  // A nonzero state means code points are still owed, and the byte argument is then ignored: with
  // state 5 the call returns U+0BC1 although 0x41 is passed. A caller must therefore keep calling,
  // without moving to the next byte, until the state is 0 again. States 4, 5 and 6 owe the virama,
  // U and UU.
  int32_t state = 0;
  EXPECT_EQ(DecodeTSCII(0xCC, state), 0x0B95);
  EXPECT_EQ(state, 5);
  EXPECT_EQ(DecodeTSCII(0x41, state), 0x0BC1);
  EXPECT_EQ(state, 0);
  state = 4;
  EXPECT_EQ(DecodeTSCII(0x00, state), 0x0BCD);
  state = 6;
  EXPECT_EQ(DecodeTSCII(0xB8, state), 0x0BC2);
  EXPECT_EQ(state, 0);
  // 0x82 is the longest chain. It runs through states 1, 2 and 3 and returns four code points in
  // four calls.
  EXPECT_EQ(DecodeTSCII(0x82, state), 0x0BB6);
  EXPECT_EQ(state, 1);
  EXPECT_EQ(DecodeTSCII(0x82, state), 0x0BCD);
  EXPECT_EQ(state, 2);
  EXPECT_EQ(DecodeTSCII(0x82, state), 0x0BB0);
  EXPECT_EQ(state, 3);
  EXPECT_EQ(DecodeTSCII(0x82, state), 0x0BC0);
  EXPECT_EQ(state, 0);
}

TEST(ComplexTSCII, PrefixVowelTakesTheConsonantAndASecondPart) {
  // The result is the number of bytes used. A6 B8 A1 uses three and gives U+0B95 with the joined
  // sign U+0BCA; A7 B8 AA uses two, because 0xA7 has no form with 0xAA. If the next byte expands
  // to more than one code point, as 0xCC does, the prefix vowel is returned alone in first and one
  // byte is used.
  struct Row {
    uint8_t prefix, next, after;
    int result;
    char16_t first, sign;  // sign 0: untouched
  } rows[] = {
      {0xA6, 0xB8, 0xA1, 3, 0x0B95, 0x0BCA}, {0xA6, 0xB8, 0xAA, 3, 0x0B95, 0x0BCC},
      {0xA7, 0xB8, 0xA1, 3, 0x0B95, 0x0BCB}, {0xA7, 0xB8, 0xAA, 2, 0x0B95, 0x0BC7},
      {0xA8, 0xB8, 0xA1, 2, 0x0B95, 0x0BC8}, {0xA6, 0xB8, 0x41, 2, 0x0B95, 0x0BC6},
      {0xA6, 0xB8, 0xFF, 2, 0x0B95, 0x0BC6}, {0xA6, 0x41, 0xA1, 3, 0x0041, 0x0BCA},
      {0xA6, 0xCC, 0xA1, 1, 0x0BC6, 0},      {0xA7, 0x82, 0x41, 1, 0x0BC7, 0},
      {0xA8, 0xEC, 0x41, 1, 0x0BC8, 0},      {0xA6, 0xCA, 0x41, 1, 0x0BC6, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << int(r.prefix) << " " << int(r.next) << " " << int(r.after));
    // Both start at zero, so the rows with sign 0 show that the function left sign alone.
    char16_t sign = 0, first = 0;
    EXPECT_EQ(DecodeTSCIIPrefixVowel(r.prefix, r.next, r.after, sign, first), r.result);
    EXPECT_EQ(first, r.first);
    EXPECT_EQ(sign, r.sign);
  }
}

TEST(ComplexTSCII, TextReadsPrefixVowelsAfterTheirConsonants) {
  // Whole texts take the same steps through DecodeComplexString. In A6 CC A1 the prefix cannot
  // attach, so its sign, the two code points of 0xCC and the sign AA come out in byte order. In A6
  // A6 B8 the second A6 is taken as the consonant, which leaves B8 to stand by itself.
  struct Row {
    std::string bytes;
    std::u16string expected;
  } rows[] = {
      {Bytes({0xB8, 0xA4}), u"\u0B95\u0BC1"},
      {Bytes({0xCC}), u"\u0B95\u0BC1"},
      {Bytes({0xA6, 0xB8}), u"\u0B95\u0BC6"},  // at the very end: the consonant, the sign, nothing more
      {Bytes({0xA6, 0xB8, 0xA1}), u"\u0B95\u0BCA"},
      {Bytes({0xA6, 0xB8, 0xA1, 0x41}), u"\u0B95\u0BCAA"},
      {Bytes({0xA7, 0xB8, 0xB9}), u"\u0B95\u0BC7\u0B99"},
      {Bytes({0xA6, 0xCC, 0xA1}), u"\u0BC6\u0B95\u0BC1\u0BBE"},
      {Bytes({0xA6}), u"\u0BC6"},
      {Bytes({0xA6, 0xA6, 0xB8}), u"\u0BC6\u0BC6\u0B95"},  // any single byte counts as the consonant
      {Bytes({0x82}), u"\u0BB6\u0BCD\u0BB0\u0BC0"},        // the last byte still owes three code points
      {Bytes({0x41, 0xEC}), u"A\u0B95\u0BCD"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(Hex(r.bytes));
    EXPECT_EQ(Hex(DecodeComplexString(230, r.bytes)), Hex(r.expected));
  }
}

TEST_F(ComplexTest, EncodeTSCIIUsedAndState) {
  // One call writes one byte; used is how many code units it finished. Zero means the caller must
  // call again with the same window and the returned state. U+0B95 U+0BCA takes three calls: A6
  // with state 7 (consonant due), B8 with state 8 (second part due), then A1 with used 2 and state
  // 0. Conjuncts consume up to four units at once, but 87 before U+0BBF consumes three and leaves
  // the sign for the next call.
  struct Row {
    char16_t cur, next1, next2, next3;
    int32_t stateIn;
    int expected;  // -1: unmappable
    int32_t used, stateOut;
  } rows[] = {
      // prefix and two-part vowels, step by step
      {0x0B95, 0x0BC6, kNone, kNone, 0, 0xA6, 0, 7},
      {0x0B95, 0x0BC6, kNone, kNone, 7, 0xB8, 2, 0},
      {0x0B95, 0x0BC8, kNone, kNone, 0, 0xA8, 0, 7},
      {0x0B95, 0x0BCA, kNone, kNone, 0, 0xA6, 0, 7},
      {0x0B95, 0x0BCA, kNone, kNone, 7, 0xB8, 0, 8},
      {0x0B95, 0x0BCA, kNone, kNone, 8, 0xA1, 2, 0},
      {0x0B95, 0x0BCB, kNone, kNone, 0, 0xA7, 0, 7},
      {0x0B95, 0x0BCB, kNone, kNone, 8, 0xA1, 2, 0},
      {0x0B95, 0x0BCC, kNone, kNone, 0, 0xA6, 0, 7},
      {0x0B95, 0x0BCC, kNone, kNone, 8, 0xAA, 2, 0},
      {0x0B95, 0x0BC6, kNone, kNone, 8, 0xA6, 0, 7},
      {0x0B9C, 0x0BC7, kNone, kNone, 7, 0x83, 2, 0},
      // conjuncts
      {0x0BB8, 0x0BCD, 0x0BB0, 0x0BC0, 0, 0x82, 4, 0},
      {0x0BB6, 0x0BCD, 0x0BB0, 0x0BC0, 0, 0x82, 4, 0},
      {0x0BB8, 0x0BCD, 0x0BB0, 0x0BBF, 0, 0x8A, 2, 0},
      {0x0B95, 0x0BCD, 0x0BB7, 0x0BCD, 0, 0x8C, 4, 0},
      {0x0B95, 0x0BCD, 0x0BB7, 0x0BBF, 0, 0x87, 3, 0},
      {0x0B95, 0x0BCD, 0x0BB7, kNone, 0, 0x87, 3, 0},
      {0x0B95, 0x0BCD, 0x0BB8, kNone, 0, 0xEC, 2, 0},
      // consonant forms
      {0x0B95, 0x0BCD, kNone, kNone, 0, 0xEC, 2, 0},
      {0x0B9C, 0x0BCD, kNone, kNone, 0, 0x88, 2, 0},
      {0x0BB9, 0x0BCD, kNone, kNone, 0, 0x8B, 2, 0},
      {0x0B95, 0x0BC1, kNone, kNone, 0, 0xCC, 2, 0},
      {0x0BA9, 0x0BC2, kNone, kNone, 0, 0xEB, 2, 0},
      {0x0B99, 0x0BC1, kNone, kNone, 0, 0x99, 2, 0},
      {0x0B9E, 0x0BC1, kNone, kNone, 0, 0x9A, 2, 0},
      {0x0B99, 0x0BC2, kNone, kNone, 0, 0x9B, 2, 0},
      {0x0B9E, 0x0BC2, kNone, kNone, 0, 0x9C, 2, 0},
      {0x0B9C, 0x0BC1, kNone, kNone, 0, 0x83, 1, 0},  // JA has no U form
      {0x0BB8, 0x0BC2, kNone, kNone, 0, 0x85, 1, 0},
      {0x0B9F, 0x0BBF, kNone, kNone, 0, 0xCA, 2, 0},
      {0x0B9F, 0x0BC0, kNone, kNone, 0, 0xCB, 2, 0},
      {0x0B95, 0x0BBF, kNone, kNone, 0, 0xB8, 1, 0},
      {0x0BB1, 0x0041, kNone, kNone, 0, 0xC8, 1, 0},
      // a state left over from another character stays
      {0x0B95, 0x0BC1, kNone, kNone, 7, 0xCC, 2, 7},
      {0x0041, kNone, kNone, kNone, 8, 0x41, 1, 8},
      // single bytes
      {0x0B87, kNone, kNone, kNone, 0, 0xFE, 1, 0},
      {0x0B85, kNone, kNone, kNone, 0, 0xAB, 1, 0},
      {0x0B94, kNone, kNone, kNone, 0, 0xB6, 1, 0},
      {0x0B83, kNone, kNone, kNone, 0, 0xB7, 1, 0},
      {0x0BBE, kNone, kNone, kNone, 0, 0xA1, 1, 0},
      {0x0BC6, kNone, kNone, kNone, 0, 0xA6, 1, 0},
      {0x0BE6, kNone, kNone, kNone, 0, 0x80, 1, 0},
      {0x0BEF, kNone, kNone, kNone, 0, 0x98, 1, 0},
      {0x0BF2, kNone, kNone, kNone, 0, 0x9F, 1, 0},
      {0x201D, kNone, kNone, kNone, 0, 0x94, 1, 0},
      {0x00A9, kNone, kNone, kNone, 0, 0xA9, 1, 0},
      {0x00FF, kNone, kNone, kNone, 0, 0xFF, 1, 0},
      {0x0000, kNone, kNone, kNone, 0, 0x00, 1, 0},
      // no byte
      {0x0BB6, 0x0041, kNone, kNone, 0, -1, 1, 0},
      {0x0BCD, kNone, kNone, kNone, 0, -1, 1, 0},
      {0x0BCA, kNone, kNone, kNone, 0, -1, 1, 0},
      {0x0BD7, kNone, kNone, kNone, 0, -1, 1, 0},
      {0x0B8C, kNone, kNone, kNone, 0, -1, 1, 0},
      {0x00A0, kNone, kNone, kNone, 0, -1, 1, 0},
      {0x00AA, kNone, kNone, kNone, 0, -1, 1, 0},
      {0x0080, kNone, kNone, kNone, 0, -1, 1, 0},
      {0xFFFF, kNone, kNone, kNone, 0, -1, 1, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << "U+" << int(r.cur) << " U+" << int(r.next1) << " U+" << int(r.next2)
                                    << " U+" << int(r.next3) << std::dec << " state " << r.stateIn);
    UnmappableCharFound = false;
    // used starts at -1, not 0, because 0 is a valid answer and would hide a call that did not set
    // it.
    int32_t used = -1, state = r.stateIn;
    // The fourth code unit of the window comes last, after the two in-out arguments, not beside
    // next1 and next2.
    EXPECT_EQ(EncodeTSCII(r.cur, r.next1, r.next2, used, state, r.next3), r.expected < 0 ? 63 : r.expected);
    EXPECT_EQ(used, r.used);
    EXPECT_EQ(state, r.stateOut);
    EXPECT_EQ(UnmappableCharFound, r.expected < 0);
  }
}

TEST_F(ComplexTest, TSCIIWriterReordersVowelsAndCoversConjuncts) {
  // Text order is consonant then sign, while the bytes put the prefix vowel first: KA with U+0BCB
  // and NGA with U+0BCC become A7 B8 A1 and A6 B9 AA. Consonant bytes follow the order of
  // kTamilConsonants: MA has index 9, so it is 0xB8 + 9 = 0xC1 alone and 0xEC + 9 = 0xF5 with
  // virama.
  struct Row {
    std::u16string text;
    std::string expected;
  } rows[] = {
      {u"\u0B95\u0BC6", Bytes({0xA6, 0xB8})},
      {u"\u0B95\u0BCA", Bytes({0xA6, 0xB8, 0xA1})},
      {u"\u0B95\u0BCB\u0B99\u0BCC", Bytes({0xA7, 0xB8, 0xA1, 0xA6, 0xB9, 0xAA})},
      {u"\u0BB8\u0BCD\u0BB0\u0BC0\u0B95\u0BC6", Bytes({0x82, 0xA6, 0xB8})},
      {u"\u0B95\u0BCD\u0BB7\u0BC6", Bytes({0x87, 0xA6})},  // the sign follows the conjunct alone
      {u"\u0B85\u0BAE\u0BCD\u0BAE\u0BBE", Bytes({0xAB, 0xF5, 0xC1, 0xA1})},
      {u"\u0B95", Bytes({0xB8})},
      {u"", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(Hex(r.text));
    EXPECT_EQ(Hex(EncodeComplexString(230, r.text)), Hex(r.expected));
    EXPECT_FALSE(UnmappableCharFound);
  }
}

// A real U+FFFF inside the text must not end the output: it is unmappable and the text goes on. The end of
// the text is signalled apart from the code units.
TEST_F(ComplexTest, TSCIIWriterDoesNotStopAtARealFFFF) {
  EXPECT_EQ(EncodeComplexString(230, u"A\uFFFFB\u0B95\u0BC6"), std::string("A?B") + Bytes({0xA6, 0xB8}));
  EXPECT_TRUE(UnmappableCharFound);
  // Cleared so that the last check proves the second text set the flag itself. In that text U+FFFF
  // parts the consonant from its vowel sign, so the sign is written in place as A6 and not moved
  // ahead of B8.
  UnmappableCharFound = false;
  EXPECT_EQ(EncodeComplexString(230, u"\u0B95\uFFFF\u0BC6"), Bytes({0xB8, '?', 0xA6}));
  EXPECT_TRUE(UnmappableCharFound);
}

TEST_F(ComplexTest, TSCIIEveryByteButThreeRoundTrips) {
  for (int b = 0; b < 256; ++b) {
    if (b == 0xA0 || b == 0xAA || b == 0xAD) continue;  // U+00A0 and U+00AA have no byte; U+0B87 is 0xFE
    SCOPED_TRACE(testing::Message() << std::hex << b);
    // Built with a length so that byte 0x00 is tested too. Each byte is a whole text of its own,
    // so this also covers the code points still owed at the end of the data.
    std::string bytes(1, static_cast<char>(b));
    EXPECT_EQ(Hex(EncodeComplexString(230, DecodeComplexString(230, bytes))), Hex(bytes));
  }
  // Nothing in the loop clears the flag, so one check afterwards speaks for all the bytes.
  EXPECT_FALSE(UnmappableCharFound);
  EXPECT_EQ(EncodeComplexString(230, DecodeComplexString(230, "\xAD")), "\xFE");
}

TEST_F(ComplexTest, TSCIIConsonantsWithEveryVowelSignRoundTrip) {
  // The 0 stands for the bare consonant. Thirteen entries with 22 consonants make 286 syllables,
  // covering reordered, two-part and ligature forms alike.
  const char16_t signs[] = {0,      0x0BBE, 0x0BBF, 0x0BC0, 0x0BC1, 0x0BC2, 0x0BC6,
                            0x0BC7, 0x0BC8, 0x0BCA, 0x0BCB, 0x0BCC, 0x0BCD};
  std::u16string consonants = std::u16string(kTamilConsonants) + kGranthaConsonants;
  for (char16_t c : consonants)
    for (char16_t s : signs) {
      std::u16string text{c};
      if (s) text += s;
      text += u"\u0B85";  // an independent vowel after, so the window holds more than the syllable
      SCOPED_TRACE(Hex(text));
      std::string bytes = EncodeComplexString(230, text);
      EXPECT_FALSE(UnmappableCharFound);
      EXPECT_EQ(Hex(DecodeComplexString(230, bytes)), Hex(text));
    }
}

// glibc's TSCII decodes every byte as our table does except where TSCII's own revisions differ: 0x82 is
// written with SA there (the table here has SHA), 0xAA is the AU length mark, and 0xA0 and 0xFF are
// rejected (here they stand for themselves).
TEST(ComplexTSCII, BytesAgreeWithGlibc) {
  for (int b = 0x80; b < 256; ++b) {
    if (b == 0x82 || b == 0xA0 || b == 0xAA || b == 0xFF) continue;
    SCOPED_TRACE(testing::Message() << std::hex << b);
    std::optional<std::string> theirs = Iconv("UTF-16LE", "TSCII", std::string(1, static_cast<char>(b)));
    // Iconv gives nullopt for a rejected byte as well as for an unknown encoding, so the bytes
    // glibc refuses have to be excluded above; one reaching this point would skip the whole test.
    if (!theirs) GTEST_SKIP() << "glibc iconv has no TSCII";
    EXPECT_EQ(Hex(ExpandTSCII(static_cast<uint8_t>(b))), Hex(FromUTF16LE(*theirs)));
  }
  std::optional<std::string> sri = Iconv("UTF-16LE", "TSCII", "\x82");
  // ASSERT rather than EXPECT, since the next line dereferences the optional.
  ASSERT_TRUE(sri);
  EXPECT_EQ(Hex(FromUTF16LE(*sri)), Hex(u"\u0BB8\u0BCD\u0BB0\u0BC0"));
}

// Whole syllables, written and read, agree with glibc for the eighteen Tamil consonants with every vowel
// sign but AU (glibc writes 0xA7 before the consonant; here 0xA6, with 0xAA as the second part). glibc
// treats the grantha letters JA, SSA, SA and HA as no consonants: it neither reorders their prefix vowels
// nor gives them U and UU forms, so they are compared only alone, with a virama and with AA, I and II.
TEST_F(ComplexTest, TSCIISyllablesAgreeWithGlibc) {
  const char16_t allSigns[] = {0,      0x0BBE, 0x0BBF, 0x0BC0, 0x0BC1, 0x0BC2,
                               0x0BC6, 0x0BC7, 0x0BC8, 0x0BCA, 0x0BCB, 0x0BCD};
  const char16_t granthaSigns[] = {0, 0x0BBE, 0x0BBF, 0x0BC0, 0x0BCD};
  std::vector<std::u16string> texts;
  // The conversion to a view stops at the array's terminating zero. Eighteen consonants with
  // twelve entries and four grantha letters with five give 216 + 20 = 236 texts.
  for (char16_t c : std::u16string_view(kTamilConsonants))
    for (char16_t s : allSigns) texts.push_back(s ? std::u16string{c, s} : std::u16string{c});
  for (char16_t c : std::u16string_view(kGranthaConsonants))
    for (char16_t s : granthaSigns) texts.push_back(s ? std::u16string{c, s} : std::u16string{c});
  for (const std::u16string& text : texts) {
    SCOPED_TRACE(Hex(text));
    std::optional<std::string> theirs = Iconv("TSCII", "UTF-16LE", ToUTF16LE(text));
    if (!theirs) GTEST_SKIP() << "glibc iconv has no TSCII";
    std::string ours = EncodeComplexString(230, text);
    EXPECT_EQ(Hex(ours), Hex(*theirs));
    // glibc also reads the bytes written here, so the reader is compared on the same input and an
    // error shared by our writer and reader would not cancel out.
    std::optional<std::string> back = Iconv("UTF-16LE", "TSCII", ours);
    ASSERT_TRUE(back);
    EXPECT_EQ(Hex(DecodeComplexString(230, ours)), Hex(FromUTF16LE(*back)));
  }
}

// ---------------------------------------------------------------------------------------------------------
// VIQR

TEST(ComplexVIQR, TablesHoldTheTwelveLettersAndEightMarks) {
  // The order of the letters is the order of the table rows. Each row has 23 columns, so
  // VIQRLetterIndex holds the start of the row, 23 * i, and a negative value for bytes that are
  // not one of the letters.
  const char letters[] = "AEIOUYaeiouy";
  int letterCount = 0, firstCount = 0, secondCount = 0, takes = 0;
  for (int b = 0; b < 256; ++b) {
    letterCount += VIQRLetterIndex[b] >= 0;
    firstCount += VIQRFirstMark[b] >= 0;
    secondCount += VIQRSecondMark[b] >= 0;
    takes += VIQRMarkTakesSecond.Contains(static_cast<uint8_t>(b));
  }
  EXPECT_EQ(letterCount, 12);
  EXPECT_EQ(firstCount, 8);
  EXPECT_EQ(secondCount, 5);
  EXPECT_EQ(takes, 3);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(VIQRLetterIndex[static_cast<uint8_t>(letters[i])], 23 * i) << letters[i];
  // The column is the first mark's value plus the second's. The vowel marks leave room for five
  // tones behind them: breve takes columns 1 to 6, circumflex 7 to 12, horn 16 to 21. Plain tones
  // fill 0, 13, 14, 15 and 22. A second value of -1 means the character cannot follow a vowel
  // mark.
  struct Mark {
    char c;
    int first, second;
  } marks[] = {{'\'', 0, 1}, {'(', 1, -1}, {'^', 7, -1},  {'.', 13, 2},
               {'`', 14, 3}, {'?', 15, 4}, {'+', 16, -1}, {'~', 22, 5}};
  for (const Mark& m : marks) {
    EXPECT_EQ(VIQRFirstMark[static_cast<uint8_t>(m.c)], m.first) << m.c;
    EXPECT_EQ(VIQRSecondMark[static_cast<uint8_t>(m.c)], m.second) << m.c;
  }
  EXPECT_TRUE(VIQRMarkTakesSecond.Contains('('));
  EXPECT_TRUE(VIQRMarkTakesSecond.Contains('+'));
  EXPECT_TRUE(VIQRMarkTakesSecond.Contains('^'));
  EXPECT_FALSE(VIQRMarkTakesSecond.Contains('\''));

  int composed = 0;
  // 0xFFFD marks a combination that does not exist. The 132 others are 12 letters with 5 tones,
  // which is 60, and 12 letters with a vowel mark, each bare or with 5 tones, which is 72.
  for (uint16_t u : VIQRComposition) composed += u != 0xFFFD;
  EXPECT_EQ(composed, 132);
  EXPECT_EQ(VIQRComposition[0 + 8], 0x1EA4);     // A, circumflex + acute
  // Lowercase u is row 10, so it starts at 230; horn 16 plus acute 1 is column 17.
  EXPECT_EQ(VIQRComposition[230 + 17], 0x1EE9);  // u, horn + acute
  EXPECT_EQ(VIQRComposition[115 + 0], 0x00DD);   // Y, acute
  EXPECT_EQ(VIQRComposition[46 + 1], 0xFFFD);    // I, breve
}

// Every entry agrees with glibc's TCVN 5712, which composes a base letter (plain or with its vowel mark)
// with a following tone byte: an independent source for the 120 toned letters.
TEST(ComplexVIQR, CompositionAgreesWithGlibcTCVN) {
  const char letters[] = "AEIOUYaeiouy";
  // The base letters with a vowel mark, by row and vowel-mark column (1 breve, 7 circumflex, 16 horn).
  struct Base {
    int row, column;
    char16_t letter;
  } bases[] = {{0, 1, 0x0102}, {0, 7, 0x00C2}, {1, 7, 0x00CA}, {3, 7, 0x00D4}, {3, 16, 0x01A0}, {4, 16, 0x01AF},
               {6, 1, 0x0103}, {6, 7, 0x00E2}, {7, 7, 0x00EA}, {9, 7, 0x00F4}, {9, 16, 0x01A1}, {10, 16, 0x01B0}};
  // TCVN's combining tone bytes with their second-mark values and the plain-tone columns.
  struct Tone {
    // A tone has two positions: column when it stands directly on a plain letter, and second as
    // the distance from a vowel mark's column. For acute after horn that is 16 + 1, while alone it
    // is column 0.
    uint8_t byte;
    int second, column;
  } tones[] = {{0xB3, 1, 0}, {0xB4, 2, 13}, {0xB0, 3, 14}, {0xB1, 4, 15}, {0xB2, 5, 22}};
  // Turns the base letter into its TCVN byte, appends the tone byte and converts the pair back, so
  // that glibc does the composing. The flush in Iconv matters here, as the base is held until it
  // is known whether a tone follows.
  auto tcvn = [](char16_t base, uint8_t tone) -> std::optional<std::u16string> {
    std::optional<std::string> b = Iconv("TCVN5712-1", "UTF-16LE", ToUTF16LE(std::u16string(1, base)));
    if (!b) return std::nullopt;
    std::optional<std::string> u = Iconv("UTF-16LE", "TCVN5712-1", *b + static_cast<char>(tone));
    if (!u) return std::nullopt;
    return FromUTF16LE(*u);
  };
  int checked = 0;
  for (int row = 0; row < 12; ++row)
    for (const Tone& t : tones) {
      std::optional<std::u16string> theirs = tcvn(static_cast<char16_t>(letters[row]), t.byte);
      if (!theirs) GTEST_SKIP() << "glibc iconv has no TCVN5712-1";
      SCOPED_TRACE(testing::Message() << letters[row] << " column " << t.column);
      EXPECT_EQ(Hex(std::u16string(1, VIQRComposition[23 * row + t.column])), Hex(*theirs));
      ++checked;
    }
  for (const Base& b : bases) {
    // The bare vowel-marked letter is checked against the list above, as it has no tone for glibc
    // to compose.
    EXPECT_EQ(VIQRComposition[23 * b.row + b.column], b.letter);
    for (const Tone& t : tones) {
      std::optional<std::u16string> theirs = tcvn(b.letter, t.byte);
      ASSERT_TRUE(theirs);
      SCOPED_TRACE(testing::Message() << letters[b.row] << " column " << b.column + t.second);
      EXPECT_EQ(Hex(std::u16string(1, VIQRComposition[23 * b.row + b.column + t.second])), Hex(*theirs));
      ++checked;
    }
  }
  // 12 plain letters and 12 vowel-marked ones with 5 tones each. The count proves that neither
  // loop was cut short.
  EXPECT_EQ(checked, 120);
}

TEST_F(ComplexTest, EncodeVIQRWritesLetterVowelMarkAndTone) {
  struct Row {
    char16_t u;
    std::string expected;
    bool lost;
  } rows[] = {
      {0x1EA4, "A^'", false},  {0x1EF1, "u+.", false},  {0x0111, "dd", false},   {0x0110, "DD", false},
      {0x00C4, "\xC4", false}, {0x00D7, "\xD7", false}, {0x00DF, "\xDF", false}, {0x00E2, "a^", false},
      {0x0103, "a(", false},   {0x01A1, "o+", false},   {0x00E1, "a'", false},   {0x1EA0, "A.", false},
      {0x00C0, "A`", false},   {0x1EF7, "y?", false},   {0x0169, "u~", false},   {0x1EB5, "a(~", false},
      {0x1EDF, "o+?", false},  {0x1EC7, "e^.", false},  {0x0100, "?", true},     {0x20AC, "?", true},
      {0xFFFF, "?", true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << "U+" << int(r.u));
    UnmappableCharFound = false;
    // first is also an input: it carries the character written before, which decides about
    // escaping. Zero stands for no letter before.
    char first = 0, second = 0, third = 0;
    int32_t state = 0;
    // The return value tells how many of first, second and third were written, from 1 to 3. An
    // unmappable character still counts as one, the '?'.
    int n = EncodeVIQR(r.u, first, second, state, third);
    std::string out(1, first);
    if (n >= 2) out += second;
    if (n == 3) out += third;
    EXPECT_EQ(out, r.expected);
    // Every row is at or above U+00C0, and that alone sets the state, even for a character that is
    // lost.
    EXPECT_EQ(state, 1);
    EXPECT_EQ(UnmappableCharFound, r.lost);
  }
}

TEST_F(ComplexTest, EncodeVIQREscapesAMarkAfterALetterOnceStateIsOne) {
  // With state 1 and a letter in first, a mark would be read back as part of that letter, so a
  // backslash goes before it and two characters are returned. With state 0 the same mark is
  // written plainly, and the state stays 0 because the apostrophe is below U+00C0.
  char first = 'a', second = 0, third = 0;
  int32_t state = 1;
  EXPECT_EQ(EncodeVIQR(u'\'', first, second, state, third), 2);
  EXPECT_EQ(first, '\\');
  EXPECT_EQ(second, '\'');
  state = 0;
  first = 'a';
  EXPECT_EQ(EncodeVIQR(u'\'', first, second, state, third), 1);
  EXPECT_EQ(first, '\'');
  EXPECT_EQ(state, 0);

  struct Row {
    // The state lasts for the rest of the text once it is set. Only a mark directly after a letter
    // is escaped: in the row with a run of marks just the "(" gets a backslash, since the marks
    // after it follow a mark.
    std::u16string text;
    std::string expected;
  } rows[] = {
      {u"a'", "a'"},            // nothing at or above U+00C0 yet
      {u"\u00E2a'", "a^a\\'"},  // after the first Vietnamese letter
      {u"\u00E2y?", "a^y\\?"},
      {u"\u00E2a''", "a^a\\''"},  // the escape's "\" is no letter
      {u"\u00E21'", "a^1'"},
      {u"\u00E2a(^+.`~", "a^a\\(^+.`~"},
      {u"\u00E1'", "a'\\'"},  // a composed letter begins with its base letter
      {u"\u00C4a'",
       "\xC4"
       "a\\'"},  // any code unit from U+00C0 sets the state
      {u"Vi\u1EC7t Nam", "Vie^.t Nam"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(Hex(r.text));
    EXPECT_EQ(EncodeComplexString(161, r.text), r.expected);
  }
  EXPECT_FALSE(UnmappableCharFound);
}

TEST(ComplexVIQR, TextReadsLettersMarksAndEscapes) {
  // Decoding "a^'" starts at row 138, adds 7 for the circumflex and 1 for the acute, and finds
  // U+1EA5 at 146. Where the table has no entry, as for "I(" and "a+", letter and mark stay apart.
  // A backslash is dropped before a mark but kept when it ends the text. DD and dd join, but mixed
  // case Dd does not.
  struct Row {
    std::string bytes;
    std::u16string expected;
  } rows[] = {
      {"a^'", u"\u1EA5"},    {"a^'x", u"\u1EA5x"}, {"\\?", u"?"},
      {"\\?x", u"?x"},       {"DD", u"\u0110"},    {"ddx", u"\u0111x"},
      {"Dd", u"Dd"},         {"\x80", u"\u20AC"},  // the last byte of the data reads through Windows 1252
      {"\x80x", u"\u0080x"}, {"\x81", u"\u0081"},  {"x\x9F", u"x\u0178"},
      {"I(", u"I("},         {"a+", u"a+"},        {"a^x", u"\u00E2x"},
      {"a^+", u"\u00E2+"},   {"a('", u"\u1EAF"},   {"a(~", u"\u1EB5"},
      {"a'(", u"\u00E1("},  // a tone first takes no vowel mark after it
      {"o+.", u"\u1EE3"},    {"e^`", u"\u1EC1"},   {"Vie^.t Nam", u"Vi\u1EC7t Nam"},
      {"\\", u"\\"},         {"a", u"a"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.bytes);
    EXPECT_EQ(Hex(DecodeComplexString(161, r.bytes)), Hex(r.expected));
  }
}

TEST_F(ComplexTest, VIQREveryVietnameseLetterRoundTrips) {
  std::u16string all;
  for (uint16_t u : VIQRComposition)
    if (u != 0xFFFD) all += static_cast<char16_t>(u);
  all += u"\u0110\u0111";
  for (char16_t u : all) {
    SCOPED_TRACE(testing::Message() << std::hex << "U+" << int(u));
    // The space keeps the letter from ending the data, where the reader treats the last byte
    // differently.
    std::u16string text{u, u' '};
    EXPECT_EQ(Hex(DecodeComplexString(161, EncodeComplexString(161, text))), Hex(text));
  }
  // All 134 letters in one string, without separators, show that the marks of one letter do not
  // run into the next. This also tests a text that ends in a composed letter.
  EXPECT_EQ(Hex(DecodeComplexString(161, EncodeComplexString(161, all))), Hex(all));
  EXPECT_FALSE(UnmappableCharFound);
}

// ---------------------------------------------------------------------------------------------------------
// The flag

TEST_F(ComplexTest, EncodersSetTheFlagAndNeverClearIt) {
  // U+0950 has no single ISCII byte, so this call sets the flag. Each encoder then gets a
  // character it can map, which must not reset what an earlier loss recorded.
  EncodeISCII(0x0950);
  // If the flag were not set here, the final check could not tell whether the later calls had
  // preserved it, so the test stops.
  ASSERT_TRUE(UnmappableCharFound);
  EncodeISCII(0x0915);
  EncodeMacIndic(0x0965);
  int32_t used = 0, state = 0;
  EncodeTSCII(0x0B95, kNone, kNone, used, state, kNone);
  char first = 0, second = 0, third = 0;
  EncodeVIQR(u'a', first, second, state, third);
  EncodeComplexString(230, u"\u0B95");
  EXPECT_TRUE(UnmappableCharFound);
}

}  // namespace
