// Properties of the reading rules of every multi-byte, escape, Indic and Vietnamese format, on random input,
// through every reader kind:
//
// - Forward reading gives what the whole-string decoders of the text layer give, on any bytes.
// - On any bytes, no rule fetches outside the content (the chunk cursor fails the test if one does), every
//   read moves, and alignment stays between the character boundaries around P.
// - On well-formed text (text the format's encoder wrote and forward reading gives back), backward reading
//   finds the same characters and boundaries as forward reading, and alignment at every offset inside a
//   character goes to that character's end or start and leaves a boundary where it is.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "ReadingHarness.h"
#include "text/HTMLentities.h"
#include "text/UnmappableCharFound.h"
#include "text/VQEditMappings8bitMore.h"
#include "text/VQEditMappingsComplex.h"
#include "text/VQMultiByteStrings.h"

namespace {

constexpr int kFormats[] = {100, 101, 102, 103, 104, 105, 106, 107, 108, 190, 191, 195, 196, 140, 141, 142,
                            143, 150, 151, 152, 153, 154, 155, 156, 157, 158, 160, 161, 192, 193, 194};

// The bytes the rules of the format treat specially, so that random input meets them often.
std::string_view SpecialBytes(int format) {
  if (MultiByteDataFormats.Contains(format))
    return "\x81\x82\x8E\x8F\xA1\xA2\xA5\xB0\xC4\xE5\xFD\xFE\xFF\x41\x0A\x40\x80";
  if (format <= 143) return "\\u&#xX;0123456789aAfFgGeEtT";
  if (format == 160) return "aAeEoOuUyYdD\xF9\xF8\xE1\xE2\xE3\xE4\xE5\xD8\xD9\xC2\xC3\xCF";
  if (format == 161) return "aAeEoOuUyYdDbx'`?~.(^+\\\x80";
  return "\xA1\xA2\xA4\xA6\xB3\xB5\xBF\xC6\xDA\xDB\xE8\xE9\x41";
}

std::string BiasedRandomBytes(std::mt19937& rng, int format, size_t n) {
  const std::string_view special = SpecialBytes(format);
  std::string bytes;
  for (size_t i = 0; i < n; ++i) bytes += rng() % 2 ? special[rng() % special.size()] : static_cast<char>(rng() % 256);
  return bytes;
}

class ReadingProperties : public ::testing::TestWithParam<TReaderKind> {};

TEST_P(ReadingProperties, ForwardReadingAgreesWithWholeStringDecoders) {
  std::mt19937 rng(7);
  for (int format : kFormats) {
    const bool multiByte = IsMultiByteDataFormat(format), complex = IsComplexDataFormat(format);
    if (!multiByte && !complex) continue;
    SCOPED_TRACE(testing::Message() << "format " << format);
    for (int sample = 0; sample < 300; ++sample) {
      const std::string bytes = BiasedRandomBytes(rng, format, 1 + rng() % 24);
      const TVQEditDataFormat f = static_cast<TVQEditDataFormat>(format);
      const std::u16string expected = multiByte ? DecodeMultiByteString(f, bytes) : DecodeComplexString(f, bytes);
      ASSERT_EQ(CharsOf(GetParam().Forward(f, bytes)), expected) << testing::PrintToString(bytes);
    }
  }
}

TEST_P(ReadingProperties, AnyBytesReadInsideTheContent) {
  std::mt19937 rng(11);
  for (int format : kFormats) {
    SCOPED_TRACE(testing::Message() << "format " << format);
    const TVQEditDataFormat f = static_cast<TVQEditDataFormat>(format);
    for (int sample = 0; sample < 200; ++sample) {
      const std::string bytes = BiasedRandomBytes(rng, format, 1 + rng() % 20);
      SCOPED_TRACE(testing::PrintToString(bytes));
      const std::unique_ptr<TOpenContent> content = GetParam().Open(f, bytes);
      content->Forward();
      content->Backward();
      for (int64_t p = 1; p < static_cast<int64_t>(bytes.size()); ++p) {
        const int64_t fwd = content->Align(p, true), back = content->Align(p, false);
        ASSERT_GE(fwd, p);
        ASSERT_LE(fwd, static_cast<int64_t>(bytes.size()));
        ASSERT_LE(back, p);
        ASSERT_GE(back, 0);
      }
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// ---- well-formed text ----

// Candidate characters: ASCII (most often), Latin-1, Greek, and the blocks of the format's scripts.
std::vector<char16_t> CharacterPool(int format) {
  std::vector<char16_t> pool;
  for (char16_t c = 0x20; c < 0x7F; ++c) pool.insert(pool.end(), 3, c);
  pool.push_back('\n');
  auto add = [&pool](char16_t from, char16_t to, int step = 1) {
    for (char32_t c = from; c <= to; c += step) pool.push_back(static_cast<char16_t>(c));
  };
  add(0xA0, 0xFF);
  add(0x391, 0x3C9);
  if (MultiByteDataFormats.Contains(format)) {
    add(0x3041, 0x30FF);
    add(0x4E00, 0x9FA5, 37);
    add(0xAC00, 0xD7A3, 29);
    add(0xFF61, 0xFF9F);
    add(0x2010, 0x2312, 3);
  } else if (format == 160 || format == 161) {
    add(0x1EA0, 0x1EF9);
    for (char16_t c : {0x0102, 0x0103, 0x01A0, 0x01B0}) pool.push_back(c);
    for (char16_t c : {u'D', u'd', u'\u0110', u'\u0111'}) pool.insert(pool.end(), 8, c);  // runs of D
  } else if (format >= 150) {
    add(0x0900, 0x0D7F);
    for (char16_t c : {0x200C, 0x200D, 0x0A70, 0x0A5C}) pool.insert(pool.end(), 8, c);
  } else {
    add(0x0100, 0x2666, 7);
  }
  return pool;
}

// A fixed choice per position and character, so that encoding a text again gives the same bytes.
unsigned Choice(size_t index, char16_t c) { return static_cast<unsigned>((index * 2654435761u + c) >> 7); }

std::string EncodeEscapes(int format, const std::u16string& text) {
  std::string out;
  char buf[24];
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    const unsigned choice = Choice(i, c);
    const bool special = (format == 140 && c == '\\') || (format != 140 && c == '&');
    if (c < 0x7F && !special && choice % 3 != 0) {
      out += static_cast<char>(c);
      continue;
    }
    std::string name;
    CodePointToHTMLEntity(c, name);
    if (format == 140)
      snprintf(buf, sizeof buf, choice % 2 ? "\\u%04x" : "\\u%04X", static_cast<unsigned>(c));
    else if (format == 143 && !name.empty() && choice % 2)
      snprintf(buf, sizeof buf, "&%s;", name.c_str());
    else if (format != 141 && choice % 4 < 2)
      snprintf(buf, sizeof buf, choice % 4 ? "&#x%X;" : "&#X%x;", static_cast<unsigned>(c));
    else
      snprintf(buf, sizeof buf, "&#%u;", static_cast<unsigned>(c));
    out += buf;
  }
  return out;
}

std::string Encode(int format, const std::u16string& text) {
  const TVQEditDataFormat f = static_cast<TVQEditDataFormat>(format);
  if (IsMultiByteDataFormat(format)) return EncodeMultiByteString(f, text);
  if (IsComplexDataFormat(format)) return EncodeComplexString(f, text);
  if (format == 160) {
    std::string out;
    for (char16_t c : text) {
      const uint16_t code = EncodeVNI(c);
      if (code > 0xFF) out += static_cast<char>(code >> 8);
      out += static_cast<char>(code & 0xFF);
    }
    return out;
  }
  return EncodeEscapes(format, text);
}

// Text of about `length` characters that the format writes without loss and reads back unchanged.
std::string WellFormedBytes(std::mt19937& rng, int format, const std::vector<char16_t>& pool, size_t length) {
  const TVQEditDataFormat f = static_cast<TVQEditDataFormat>(format);
  std::u16string text;
  std::string bytes;
  for (size_t tries = 0; tries < length * 4 && text.size() < length; ++tries) {
    const std::u16string candidate = text + pool[rng() % pool.size()];
    UnmappableCharFound = false;
    const std::string encoded = Encode(format, candidate);
    if (UnmappableCharFound || CharsOf(ReadForwardInMemory(f, encoded)) != candidate) continue;
    text = candidate;
    bytes = encoded;
  }
  UnmappableCharFound = false;
  return bytes;
}

// Reads one well-formed content both ways and aligns at each of its offsets; stops at the first difference.
void CheckWellFormed(const TReaderKind& kind, TVQEditDataFormat format, const std::string& bytes) {
  SCOPED_TRACE(testing::PrintToString(bytes));
  const std::unique_ptr<TOpenContent> content = kind.Open(format, bytes);
  const std::vector<TReadChar> forward = content->Forward();
  ASSERT_EQ(forward, ReadForwardInMemory(format, bytes));
  ASSERT_EQ(content->Backward(), forward);
  for (const TReadChar& c : forward) {
    for (int64_t p = std::max<int64_t>(c.Start, 1); p < c.End; ++p) {
      ASSERT_EQ(content->Align(p, true), p == c.Start ? p : c.End) << "forward from " << p;
      ASSERT_EQ(content->Align(p, false), c.Start) << "backward from " << p;
    }
  }
}

TEST_P(ReadingProperties, WellFormedTextReadsAlikeBothWaysAndAlignsOnItsBoundaries) {
  std::mt19937 rng(3);
  for (int format : kFormats) {
    SCOPED_TRACE(testing::Message() << "format " << format);
    const std::vector<char16_t> pool = CharacterPool(format);
    for (int sample = 0; sample < 50; ++sample) {
      const bool failedBefore = HasFailure();
      CheckWellFormed(GetParam(), static_cast<TVQEditDataFormat>(format), WellFormedBytes(rng, format, pool, 40));
      if (HasFailure() && !failedBefore) break;  // one report per format
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Readers, ReadingProperties, ::testing::ValuesIn(AllReaderKinds()), ReaderKindName);

}  // namespace
