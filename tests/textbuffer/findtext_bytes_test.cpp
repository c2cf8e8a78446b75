// The literal search of the byte buffers through their byte search (code pages, UTF-8, UTF-16 and UTF-32),
// against the character-by-character search it replaces (the byte searches switched off): the same result and the
// same position afterwards, forward and backward, with the case kept and ignored, in every storage (occurrences
// across window edges and block seams), and the places where the bytes alone would mislead: an occurrence's bytes
// off a unit boundary, two forms of a letter whose bytes mix, a literal the code page cannot hold, malformed UTF-8.
#include <gtest/gtest.h>

#include <random>

#include "decode_buffers.h"
#include "text/VQEditDataFormats.h"
#include "text/VQEditMappings8bit.h"
#include "text/VQStringTools.h"
#include "text/VQUnicode.h"
#include "textbuffer/VQEditDataByteFind.h"

namespace {

struct TFound {
  int64_t Result, Pos;
  bool operator==(const TFound&) const = default;
};

TFound FindIn(const TVQEditorData& b, const std::u16string& s, int64_t from, int64_t limit, bool ignoreCase,
              bool fast) {
  vqbytefind::SetEnabled(fast);
  PosVQEdit p = PosIn(b, from);
  const int64_t r = ignoreCase ? b.FindTextIgnoreCase(s, p, limit) : b.FindText(s, p, limit);
  vqbytefind::SetEnabled(true);
  return {r, p.Offset};
}

// Text in format (UTF-8 has its own tests below): characters with one, two and three case forms (k, K and the Kelvin
// sign; σ, ς and Σ), ÿ and Ÿ (whose UTF-16 bytes mix into "x" and U+01FF), CJK characters whose bytes hold ASCII
// letters at odd offsets (U+6100, U+6261), and characters a code page may not hold (a byte of its own for the code
// pages).
std::string Encoded(const std::u16string& text, TVQEditDataFormat format) {
  std::string out;
  for (const char16_t c : text) {
    const char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>(c >> 8);
    switch (format) {
      case dfUtf16LE: out += lo, out += hi; break;
      case dfUtf16BE: out += hi, out += lo; break;
      case dfUtf32LE: out += lo, out += hi, out.append(2, '\0'); break;
      case dfUtf32BE: out.append(2, '\0'), out += hi, out += lo; break;
      default: {
        // The byte that reads as c in the code page, else the byte of c's low half.
        int byte = c & 0xFF;
        for (int b = 0; b < 256; ++b)
          if (DecodeSingleByte(static_cast<uint8_t>(b), format) == c) byte = b;
        out += static_cast<char>(byte);
      }
    }
  }
  return out;
}

std::u16string RandomText(std::mt19937& rng, size_t n) {
  static const std::u16string kAlphabet = u"abkKxyz éÉσςΣÿŸ\u212A\u6100\u6261ßΩ";
  std::u16string s(n, u' ');
  for (char16_t& c : s) c = kAlphabet[rng() % kAlphabet.size()];
  return s;
}

// The text the buffer reads, for cutting literals out of it.
std::u16string ReadText(const TVQEditorData& b) {
  std::u16string s;
  PosVQEdit p = PosIn(b, 0);
  while (p.Offset < b.Size) s += b.ReadNextChar(p);
  return s;
}

TEST(FindTextBytes, AgreesWithTheCharacterSearchInEveryStorageAndFormat) {
  std::mt19937 rng(2022);
  for (const TVQEditDataFormat format : {dfWin1252, dfWin1253, dfUtf16LE, dfUtf16BE, dfUtf32LE, dfUtf32BE}) {
    const int width = format == dfUtf16LE || format == dfUtf16BE   ? 2
                      : format == dfUtf32LE || format == dfUtf32BE ? 4
                                                                   : 1;
    const std::string bytes = Encoded(RandomText(rng, 500), format);
    for (const TByteStorage kind : kAllStorages) {
      SCOPED_TRACE(std::to_string(format) + " " + StorageName(kind));
      auto b = MakeByteBuffer(kind, bytes, format, 37);
      const std::u16string text = ReadText(*b);
      const int64_t units = b->Size / width;
      for (int i = 0; i < 150; ++i) {
        const bool ignoreCase = i % 2 == 1;
        std::u16string s = text.substr(rng() % text.size(), 1 + rng() % 6);
        if (ignoreCase) s = UnicodeLowerCase(s);
        int64_t from = width * static_cast<int64_t>(rng() % (units + 1)),
                to = width * static_cast<int64_t>(rng() % (units + 1));
        if (from > to) std::swap(from, to);
        SCOPED_TRACE(std::to_string(i) + " in " + std::to_string(from) + ".." + std::to_string(to));
        ASSERT_EQ(FindIn(*b, s, from, to, ignoreCase, true), FindIn(*b, s, from, to, ignoreCase, false));
        ASSERT_EQ(FindIn(*b, s, to, from, ignoreCase, true), FindIn(*b, s, to, from, ignoreCase, false));
      }
    }
  }
}

// Where the bytes alone would find something else than the characters: the results in both directions, with
// the byte searches on and off.
TEST(FindTextBytes, CandidatesTheCharactersDoNotHoldArePassedOver) {
  struct Row {
    const char* what;
    TVQEditDataFormat format;
    std::u16string text, literal;
    bool ignoreCase;
    int64_t forward, backward;  // the results over the whole buffer, as FindText gives them (start; end)
  } rows[] = {
      // "a" is 61 00; U+6100 is 00 61: its bytes and the next unit's hold "a" at every odd offset.
      {"UTF-16 literal at odd offsets", dfUtf16LE, std::u16string(60, u'\u6100'), u"a", false, -1, -1},
      {"UTF-16 BE literal at odd offsets", dfUtf16BE, std::u16string(60, u'\u6100'), u"\u0100", false, -1, -1},
      {"UTF-32 literal off a unit boundary", dfUtf32LE, std::u16string(30, u'\u6100'), u"a", false, -1, -1},
      // ÿ (FF 00) and Ÿ (78 01): a position accepting either byte also takes "x" (78 00).
      {"mixed halves of two forms", dfUtf16LE, std::u16string(60, u'x'), u"ÿ", true, -1, -1},
      {"both forms still found", dfUtf16LE, std::u16string(60, u'x') + u"Ÿ", u"ÿ", true, 120, 122},
      {"a character without a byte", dfWin1252, std::u16string(80, u'O') + u"mega", u"Ωmega", false, -1, -1},
      {"at the very last byte", dfWin1252, std::u16string(80, u'.') + u"É", u"é", true, 80, 81},
      {"at the very last unit", dfUtf32BE, std::u16string(40, u'.') + u"σ", u"ς", false, -1, -1},
      // The run "elvin" is found by its bytes; the Kelvin sign before it is compared as a character.
      {"a three-form character beside the run", dfUtf16LE, std::u16string(40, u'.') + u"\u212AELVIN", u"kelvin", true,
       80, 92},
      {"three forms: the characters decide", dfUtf16BE, std::u16string(40, u'.') + u"\u212A", u"k", true, 80, 82},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    for (const TByteStorage kind : kAllStorages) {
      auto b = MakeByteBuffer(kind, Encoded(r.text, r.format), r.format, 16);
      for (const bool fast : {true, false}) {
        SCOPED_TRACE(std::string(StorageName(kind)) + (fast ? " fast" : " plain"));
        EXPECT_EQ(FindIn(*b, r.literal, 0, b->Size, r.ignoreCase, fast).Result, r.forward);
        EXPECT_EQ(FindIn(*b, r.literal, b->Size, 0, r.ignoreCase, fast).Result, r.backward);
      }
    }
  }
  // An empty buffer and a literal longer than the range.
  auto empty = MakeByteBuffer(TByteStorage::Memory, "", dfUtf16LE);
  EXPECT_EQ(FindIn(*empty, u"a", 0, 0, false, true), (TFound{-1, 0}));
}

// UTF-8 text made of whole characters (é/É, ß/ẞ, k and the Kelvin sign, Ω and ω, Cyrillic р (U+0440, whose
// low six bits are zero), CJK, an emoji) and malformed bytes the reading takes its own way: a lead byte without
// its continuation bytes, a sequence cut short, stray continuation bytes, an overlong form, surrogates written as
// three-byte forms, a four-byte lead followed by text.
std::string RandomUtf8(std::mt19937& rng, size_t pieces) {
  static const char* const kPieces[] = {"a",
                                        "k",
                                        "K",
                                        "x",
                                        " ",
                                        "\xC3\xA9",
                                        "\xC3\x89",
                                        "\xC3\x9F",
                                        "\xE1\xBA\x9E",
                                        "\xE2\x84\xAA",
                                        "\xCE\xA9",
                                        "\xCF\x89",
                                        "\xD1\x80",
                                        "\xD0\xA0",
                                        "\xE4\xB8\xAD",
                                        "\xE6\x96\x87",
                                        "\xE4\xB8\x80",
                                        "\xF0\x9F\x98\x80",
                                        "\xD5\xA1",
                                        "\xD4\xB1",
                                        "\xC3",
                                        "\xE4\xB8",
                                        "\xA9",
                                        "\x80",
                                        "\xC0",
                                        "\xE0\x80",
                                        "\xF0\x41",
                                        "\xF0\x9F",
                                        "\xED\xA0\xBD\xED\xB8\x80",
                                        "\xE2\x84"};
  std::string s;
  for (size_t i = 0; i < pieces; ++i) s += kPieces[rng() % std::size(kPieces)];
  return s;
}

TEST(FindTextBytes, Utf8AgreesWithTheCharacterSearchAroundMalformedBytes) {
  // Literals found wholly by their bytes (CJK, Cyrillic, Greek, Armenian, ASCII), by a run with the characters
  // around it read at each candidate (Latin-1 letters, k, U+4E00 forward), and ones left to the characters.
  static const std::u16string kLiterals[] = {
      u"中文",    u"文a", u"中",    u"ω",        u"Ω",      u"ax",       u"xK",      u"\u0561",   u"р",
      u"xр",      u"一",  u"😀",     u"é",        u"\u212A", u"ß",        u"a\u4E2D", u"éa",       u"\u00C0x",
      u"\u00C3x", u"k中", u"xéé中", u"中\u00A9", u"😀中",    u"文\uFFFD", u"\u4E00x", u"a\u00E0x", u"\u0440\u0420"};
  std::mt19937 rng(8);
  for (int round = 0; round < 4; ++round) {
    const std::string bytes = RandomUtf8(rng, 300);
    for (const TByteStorage kind : kAllStorages) {
      SCOPED_TRACE(std::to_string(round) + " " + StorageName(kind));
      auto b = MakeByteBuffer(kind, bytes, dfUtf8, 37);
      const std::u16string text = ReadText(*b);
      for (int i = 0; i < 200; ++i) {
        const bool ignoreCase = i % 2 == 1;
        std::u16string s =
            i % 3 == 0 ? text.substr(rng() % text.size(), 1 + rng() % 4) : kLiterals[rng() % std::size(kLiterals)];
        if (ignoreCase) s = UnicodeLowerCase(s);
        int64_t from = static_cast<int64_t>(rng() % (b->Size + 1)), to = static_cast<int64_t>(rng() % (b->Size + 1));
        if (i % 4 == 0) from = 0, to = b->Size;
        if (from > to) std::swap(from, to);
        SCOPED_TRACE(std::to_string(i) + " in " + std::to_string(from) + ".." + std::to_string(to));
        ASSERT_EQ(FindIn(*b, s, from, to, ignoreCase, true), FindIn(*b, s, from, to, ignoreCase, false));
        ASSERT_EQ(FindIn(*b, s, to, from, ignoreCase, true), FindIn(*b, s, to, from, ignoreCase, false));
      }
    }
  }
}

// UTF-8 places where the bytes and the characters part: the results over the whole buffer both ways, with the
// byte searches on and off.
TEST(FindTextBytes, Utf8CandidatesAreTheCharacterReadingsOwn) {
  const std::string dots(70, '.');
  struct Row {
    const char* what;
    std::string bytes;
    std::u16string literal;
    bool ignoreCase;
    int64_t forward, backward;
  } rows[] = {
      {"a continuation byte after the literal", dots + "\xE4\xB8\xAD\x80", u"中", false, 70, 73},
      {"at the very last byte", dots + "\xE4\xB8\xAD\xE6\x96\x87", u"文", false, 73, 76},
      {"after a four-byte lead cut short", dots + "\xF0\x9F\xE4\xB8\xAD", u"中", false, 72, 75},
      // A sequence cut short reads with zeros for its missing bytes (E4 B8 as U+4E00), both ways.
      {"a sequence cut short", dots + "\xE4\xB8x", u"\u4E00x", false, 70, 73},
      // A lead byte without its sequence: U+00C0 (C3 and a zero) both ways, never its raw value.
      {"a lone lead byte", dots + "\xC3x", u"\u00C0x", false, 70, 72},
      {"a lone lead byte is no raw byte", dots + "\xC3x", u"\u00C3x", false, -1, -1},
      // Read from inside a character, its bytes would give the characters before (or after) the run "x".
      {"characters off the reading's boundaries, forward", dots + "\xE4\xB8\xADx", u"\u00B8\u00ADx", false, -1, -1},
      {"characters off the reading's boundaries, backward", dots + "x\xC3\xA9", u"x\u00C3", false, -1, -1},
      {"surrogates in three-byte forms", dots + "\xED\xA0\xBD\xED\xB8\x80", u"😀", false, 70, 76},
      // ա (D5 A1) and Ա (D4 B1): their bytes mix into U+0521 and U+0571, which are neither.
      {"two forms' bytes mixed", dots + "\xD4\xA1\xD5\xB1", u"\u0561", true, -1, -1},
      {"both forms still found", dots + "\xD4\xA1\xD4\xB1", u"\u0561", true, 72, 74},
      {"a literal in another case", dots + "\xE4\xB8\xAD", u"\u0531", true, -1, -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    for (const TByteStorage kind : kAllStorages) {
      auto b = MakeByteBuffer(kind, r.bytes, dfUtf8, 16);
      for (const bool fast : {true, false}) {
        SCOPED_TRACE(std::string(StorageName(kind)) + (fast ? " fast" : " plain"));
        EXPECT_EQ(FindIn(*b, r.literal, 0, b->Size, r.ignoreCase, fast).Result, r.forward);
        EXPECT_EQ(FindIn(*b, r.literal, b->Size, 0, r.ignoreCase, fast).Result, r.backward);
      }
    }
  }
}

}  // namespace
