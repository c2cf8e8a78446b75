// The start scans over the bytes of the byte buffers must never change a result: every regex runs over texts
// stored in a code page, UTF-8 (with malformed bytes among the characters), UTF-16 and UTF-32 of both byte
// orders (UTF-16 LE read as UTF-16 text, with its scans), once with the scans and once with them switched off, and both
// runs must give the same matches and captures, also in ranges and limits that cut the text and across the chunks in
// which the scans look at the abort flag.
#include <gtest/gtest.h>

#include <random>

#include "../textbuffer/decode_buffers.h"
#include "pattern/VQPatternByteScan.h"
#include "regex_support.h"
#include "scan_matches.h"
#include "text/VQEditDataFormats.h"
#include "textbuffer/VQEditDataBigBuffer.h"
#include "textbuffer/VQEditDataUnicodeString.h"

namespace byte_scan_test {

using namespace regextest;

namespace {

using scantest::Matches;
using scantest::TFound;

std::string Utf8Of(char16_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | c >> 6);
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | c >> 12);
    s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

// Words and letters that the regexes look for, case variants that fold to them (the Kelvin sign, the long s,
// the final sigma), and (in UTF-8) malformed bytes that the buffers read leniently as some character.
std::string MakeText(TVQEditDataFormat format, size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  const std::u16string pieces[] = {u"abc", u"ABC", u"struct ", u"STRUCT", u"\u017Ftruct", u"x@y.z ", u"café", u"CAFÉ",
                                   u"straße", u"ΣΟΦΟΣ", u"σοφος", u"\u212Aelvin", u"€uro", u"fo@ba.qux ", u"12", u" ",
                                   u"\n", u"Ωmega", u"(ab)", u"é@Σος.é",
                                   // The line breaks beyond ASCII, which end a dot's span.
                                   u"b\u2028c", u"a\u0085bc", u"\u2029bc"};
  const char* const malformed[] = {"\xA9", "\xC1\x41", "\xE2\x28\xA1", "\xC0\xAF",
                                   "\xF8", "\xC3\x28", "\xE2",         "\xF0\x9F\x98\x80"};
  std::string out;
  const bool single = IsSingleByteReadFormat(format, 1);
  auto put = [&](char16_t c) {
    switch (format) {
      case 1: out += Utf8Of(c); break;
      case 6: out += static_cast<char>(c & 0xFF), out += static_cast<char>(c >> 8); break;
      case 7: out += static_cast<char>(c >> 8), out += static_cast<char>(c & 0xFF); break;
      case 4: out += static_cast<char>(c & 0xFF), out += static_cast<char>(c >> 8), out.append(2, '\0'); break;
      case 5: out.append(2, '\0'), out += static_cast<char>(c >> 8), out += static_cast<char>(c & 0xFF); break;
      default: out += static_cast<char>(c < 0x100 ? c : '?');
    }
  };
  while (out.size() < size) {
    const uint32_t r = rng() % 16;
    if (r < 5) {
      for (const char16_t c : pieces[rng() % std::size(pieces)]) put(c);
    } else if (r == 5 && format == 1) {
      out += malformed[rng() % std::size(malformed)];
    } else if (r == 6 && single) {
      out += static_cast<char>(0x80 + rng() % 128);  // whatever the code page makes of it
    } else {
      put(static_cast<char16_t>(u'a' + rng() % 26));
    }
  }
  return out;
}

const char* const kRegexes[] = {
    "abc",
    "(?i)abc",
    "struct",
    "(?i)struct",
    "(?i)kelvin",
    "(?i)straße",
    "(?i)σοφος",
    "café",
    "(?i)CAFÉ",
    "€uro",
    "Ωmega",
    "(c)a",
    "\\w+@\\w+\\.\\w+",
    "[A-Z][a-z]+",
    "\\b\\w+c\\b",
    "[é€Ω]",
    "xyz|abc|q",
    "(?i)(?:caf|stru)",
    "\\x{C1}|\\x{A9}|\\x{FFFD}",
    "[\\x{80}-\\x{FF}]+",
    "[^\\x00-\\x7F]+",
    "[^\\x00-\\x7Fé]{2}",
    "\\p{Greek}+",
    "(?i)[\\x{C0}-\\x{FF}]",
    "(?i)[\\x41-\\x43é]",
    "😀",
    "a😀|😀x",
    // Alternations of literals: candidates are confirmed against every literal before an attempt begins.
    "straße|größe|café",
    "(?i)straße|größe|café",
    "STRUCT|Struct|ABC|elvin|€uro",
    "(?i)struct|kelvin|abc|σοφος",
    "(?i)caf(é)|Ωmega|x@y\\.z|\\x{A9}",
    "ab+c|stru(ct)|σ[οφ]+ς",
    "(?i)café|(?-i)ABC|Struct",
    "(?i:struct)|ABC",
    // Alternatives with a common start, which the parser gathers into a group: the literals are carried on
    // through it (nested, with captures, case-insensitive with the Kelvin sign, an empty or a non-literal
    // alternative stopping the carrying).
    "(?i)struct|straße|café|cab",
    "st(r(uct|aße)|x)|abc",
    "(?i)k(elvin|x)|abc",
    "ca(fé|b)|str(uct)?|xyz",
    "ca(fé|[a-c])|Ωmega",
    // Matches that read no character at the end of the text, where a start set has nothing to find.
    "$",
    "c?$",
    "(?<=c)",
    "[😀-😂]|[^\\x00-\\x{FF}a]c",
    // A literal inside the pattern found first, the match sought back from it; a match right after one character.
    "[a-z]+@\\w+",
    "(\\w+)@(\\w)",  // the run before the literal captured: the captures are those of the plain reading
    "(?i)([a-zé]{2,})\\.\\w",
    "\\w{1,3}@",
    "\\b\\w*é",
    ".*café",
    "(?i)\\w\\w?ELVIN",
    "[^ ]{2}\\.[a-z]",
    "(?<=@)\\w+",
    "(?<=é)\\w",
    "(?i)(?<=Σ)\\w+",
    "(?<=\\()\\w+(?=\\))",
    // A lookbehind of a literal: the matches start right after each of its occurrences (one of several bytes,
    // case-insensitive with the long s and the Kelvin sign among the forms, repeated characters).
    "(?<=struct )\\w+",
    "(?<=é@)Σ",
    "(?i)(?<=STRUCT)\\s",
    "(?i)(?<=K(?:E)lvin)",
    "(?<=b{1}c)\\w",
    // Repetitions of one-character tokens read straight from the bytes up to a character of several bytes, in
    // both directions (a lookbehind reads backward), with counts that end inside a run.
    "\\w{5}\\s+\\w{2}",
    "[a-z]{2,4}é",
    "(?i)[^\\x00-\\x40]{3}",
    "(?<=\\w{3})@",
    "(?<=[a-z]{2,})\\.",
    "(?<![^\\x80-\\x{FFFF}]{2})c",
    "(?<=\\s\\w{6})",  // " \u212Aelvin": the Kelvin sign's last byte alone would read as a word character
    "x*?y",
    "(?i)a+b*c{1,2}",
    // A leading run of a fixed count whose next token cannot read the run's characters: one attempt per run, at
    // its last characters (runs longer and shorter than the count, of characters of several bytes, pairs, a
    // group or a boundary as the next token, and a next token that may be empty, where no skipping is allowed).
    "\\w{5}\\s+\\w{5}\\s+\\w{5}",
    "[a-z]{2}@",
    "(?i)[a-zé]{3}(\\d|\\s|@)",
    "\\w{2}\\b\\W",
    "[^\\x00-\\x7F]{2}[a-z]",
    "\\p{Ll}{4}[ .@]",
    "[😀€]{1}[a-zΩ]",
    "\\w{3}\\s*x",
    // Lazy spans to a literal: the span runs on to the literal's next occurrence or to a character it does not read
    // (the line breaks of the dot), with captures, case-insensitive and non-ASCII literals and malformed bytes
    // between.
    "(?s)ab.*?struct",
    "a.*?bc",
    "(a).*?(b)c",
    "(?i)s.*?kelvin",
    "c.*?é@Σ",
    "(?s)σ.*?ΣΟΦ",
    "x[^y]*?ab{2}",
    "[^q]*?x@",
};

}  // namespace

TEST(ByteScan, ScansFindWhatThePlainReadingFinds) {
  const char* const kFormats[] = {"utf8", "win1252", "8859-2", "utf16le", "utf16be", "utf32le", "utf32be"};
  TRegexParser parser(false, false, false);
  for (const char* name : kFormats) {
    const TVQEditDataFormat format = DataFormatFromName(W(name));
    // Long enough to cross the scan chunks.
    const std::string bytes = MakeText(format, 3 * kScanChunk + 17, 22);
    auto data = TVQEditorDataBigBuffer::CreateFromEncoded(bytes, format);
    const int64_t size = data->Size;
    for (const char* regex : kRegexes) {
      SCOPED_TRACE(std::string(name) + " " + regex);
      std::unique_ptr<TPattern> pattern = parser.ParseString(W(regex), nullptr);
      const std::vector<TFound> plain = Matches(*pattern, *data, false, 0, size, size);
      EXPECT_EQ(Matches(*pattern, *data, true, 0, size, size), plain);
      // A range that ends inside the text, limits that end earlier still, a range of one place (each on a
      // character boundary).
      auto boundary = [&](int64_t offset) {
        PosVQEdit p;
        p.Offset = offset;
        data->AlignPos(p, false);
        return p.Offset;
      };
      const int64_t from = boundary(5), mid = boundary(std::min<int64_t>(kScanChunk + 5, size / 2));
      EXPECT_EQ(Matches(*pattern, *data, true, from, mid, size), Matches(*pattern, *data, false, from, mid, size));
      EXPECT_EQ(Matches(*pattern, *data, true, from, mid, mid), Matches(*pattern, *data, false, from, mid, mid));
      EXPECT_EQ(Matches(*pattern, *data, true, mid, mid, size), Matches(*pattern, *data, false, mid, mid, size));
    }
  }
}

// The forward reader (a window of 16 bytes) and block buffers (blocks of a few bytes, in memory and behind a
// stream) scanned through windows of a few bytes: occurrences straddle the reader's window edges, the block
// seams and the scan's own windows all the time. The characters of one byte are read in place block by block, so
// every repetition, lookbehind and back-reference reads across seams both ways; an EBCDIC code page, whose ASCII
// bytes are other characters, shows that bytes read in place go through the code page.
TEST(ByteScan, ScansOverTheReaderAndTheBlocksFindWhatThePlainReadingFinds) {
  const char* const kFormats[] = {"utf8", "win1252", "ebcdic037", "utf16le", "utf16be", "utf32le"};
  TRegexParser parser(false, false, false);
  for (const char* name : kFormats) {
    const TVQEditDataFormat format = DataFormatFromName(W(name));
    // UTF-8 ends on a lead byte without its continuation bytes; the fixed-width formats on whole characters, as
    // the memory buffer keeps them.
    // The fixed-width formats end on a unit cut short, which the block buffer reads as U+FFFD.
    std::string bytes = MakeText(format, 1500, 7);
    if (format == DataFormatFromName(W("utf8")))
      bytes += "\xF0\x9F";
    else
      bytes.resize(bytes.size() / 4 * 4 + 1);
    for (const TByteStorage storage : {TByteStorage::Window, TByteStorage::Blocks, TByteStorage::BackedBlocks}) {
      TByteBufferHolder data = MakeByteBuffer(storage, bytes, format);
      const int64_t size = data->Size;
      for (const char* regex : kRegexes) {
        std::unique_ptr<TPattern> pattern = parser.ParseString(W(regex), nullptr);
        const std::vector<TFound> plain = Matches(*pattern, *data, false, 0, size, size);
        for (const int64_t window : {int64_t{1}, int64_t{5}, int64_t{13}, kByteScanWindow}) {
          SCOPED_TRACE(std::string(name) + " " + StorageName(storage) + " " + regex + " window " +
                       std::to_string(window));
          EXPECT_EQ(Matches(*pattern, *data, true, 0, size, size, window), plain);
          const int64_t mid = size / 2 / 4 * 4;  // a character boundary in the fixed-width formats
          if (format != DataFormatFromName(W("utf8"))) {
            EXPECT_EQ(Matches(*pattern, *data, true, 4, mid, mid, window),
                      Matches(*pattern, *data, false, 4, mid, mid, window));
          }
        }
      }
    }
  }
}

// An abort ends a search that is scanning, with the scans and without them, in every storage: the only match lies
// at the very end, after a megabyte where every place is a candidate (an attempt each), and the abort comes long
// before.
TEST(ByteScan, AnAbortEndsTheScanInEveryStorage) {
  TRegexParser parser(false, false, false);
  for (const char* name : {"utf8", "win1252", "utf16be"}) {
    const TVQEditDataFormat format = DataFormatFromName(W(name));
    const int width = format == DataFormatFromName(W("utf16be")) ? 2 : 1;
    std::string bytes(static_cast<size_t>(1 << 20) * width, '\0');
    for (size_t i = width - 1; i < bytes.size(); i += width) bytes[i] = 'a';
    for (const char c : std::string("aq")) bytes += width == 2 ? std::string{'\0', c} : std::string{c};
    for (const TByteStorage storage : kAllStorages) {
      TByteBufferHolder data = MakeByteBuffer(storage, bytes, format);
      for (const char* regex : {"[ab]q", "a[zq]", "(?i)a[zq]"}) {
        for (const bool fast : {true, false}) {
          SCOPED_TRACE(std::string(name) + " " + StorageName(storage) + " " + regex + (fast ? " fast" : " plain"));
          std::unique_ptr<TPattern> pattern = parser.ParseString(W(regex), nullptr);
          TPatternMatcher m;
          m.FastScans = fast;
          m.ByteWindow = 64;  // many small windows: the abort comes long before the end
          m.Pattern = std::move(pattern);
          // The abort comes from inside the search, at its first look at the flag (the fast scans look once and
          // leave the rest to the buffer's literal search, whose own abort the buffer tests drive): the search
          // stops within a few more looks, far from the end of the bytes, as it would for another thread's abort.
          int looks = 0;
          m.AbortCheckHook = [&] {
            if (++looks == 1) m.Abort();
          };
          const bool found = m.FindFirst(data.Buffer.get());
          EXPECT_LE(looks, 4);
          EXPECT_FALSE(found);
          EXPECT_TRUE(m.Aborted.load());
        }
      }
    }
  }
}

TEST(ByteScan, EdgesOfTheBytes) {
  struct TCase {
    const char* format;
    std::string bytes;
    const char* regex;
    std::vector<int64_t> starts;
  };
  const TCase kCases[] = {
      {"utf8", "", "abc", {}},
      {"utf8", "xxabc", "abc", {2}},                     // at the very last byte
      {"utf8", "\xC3\xA9\xC3\xA9", "\xC3\xA9", {0, 2}},  // é twice
      {"utf8", "\xE2\x82\xAC", "\xC2\xAC", {}},          // the bytes of ¬ inside €: no match
      {"utf8",
       "\xC1\x41",
       "\xC3\x81"
       "A",
       {0}},  // C1 is an overlong lead: it reads as its own value, Á
      // The same at the end: the literal's encoding (3 bytes) is longer than what reads as it (2 bytes).
      {"utf8", "x\xC1", "x\xC3\x81", {0}},
      {"utf8", "a\xE2\x28\xA1", "\\x{2000}\\(", {1}},  // E2 without continuations, then (
      {"utf8",
       "STRA\xC3\x9F"
       "E",
       "(?i)straße",
       {0}},  // ß has no uppercase of one character
      {"utf8",
       "\xE2\x84\xAA"
       "ELVIN",
       "(?i)kelvin",
       {0}},                                        // the Kelvin sign folds to k
      {"utf8", "\xCE\xA3\xCF\x82", "(?i)σς", {0}},  // Σ and the final sigma
      // A lead byte without its continuation reads as its own value: E9 is é to a literal inside the pattern
      // and to a lookbehind, though its bytes are not those of é.
      {"utf8", "ab\xE9!", "\\w+é", {0}},
      {"utf8", "(\xE9x", "(?<=é)x", {2}},
      // C4 without its continuation byte reads as U+0100 (the missing bits as zeros); with it, C4 B0 is İ, which
      // folds to i.
      {"utf8", "x\xC4(", "\\x{100}\\(", {1}},
      {"utf8", "x\xC4\xB0(\xC4", "(?i)i\\(", {1}},
      // A span of a class that leaves out characters beyond ASCII ends at each of them, though the literal lies
      // beyond; a dot's span runs on over them.
      {"utf8",
       "/* a\xE2\x80\xA8"
       "b */ /* c */",
       "/\\*[^\\x{2028}]*?\\*/",
       {12}},
      {"utf8",
       "/* a\xE2\x80\xA8"
       "b */ /* c */",
       "/\\*.*?\\*/",
       {0, 12}},
      {"utf8", "/*x\xC2\x85*/ /*\xC3\xA9*/", "/\\*[^\\x{85}\\x{2028}]*?\\*/", {8}},
      {"win1252", "caf\xE9", "café", {0}},
      {"win1252", "\x80uro", "€uro", {0}},  // € at 0x80
      {"win1252", "Omega", "Ωmega", {}},    // Ω has no byte in the code page
      {"utf16le", std::string("a\0b\0", 4), "b", {2}},
      {"utf16le", std::string("\0a\0b", 4), "a", {}},  // the bytes of a at an odd offset
      {"utf16be", std::string("\0a\0b", 4), "b", {2}},
      {"utf16be", std::string("a\0b\0", 4), "\\x{6100}", {0}},
      {"utf32le", std::string("b\0\0\0\0b\0\0", 8), "b", {0}},
  };
  TRegexParser parser(false, false, false);
  for (const TCase& c : kCases) {
    SCOPED_TRACE(std::string(c.format) + " " + c.regex);
    std::unique_ptr<TPattern> pattern = parser.ParseString(W(c.regex), nullptr);
    auto data = TVQEditorDataBigBuffer::CreateFromEncoded(c.bytes, DataFormatFromName(W(c.format)));
    for (const bool fast : {true, false}) {
      std::vector<int64_t> starts;
      for (const TFound& f : Matches(*pattern, *data, fast, 0, data->Size, data->Size)) starts.push_back(f.start);
      EXPECT_EQ(starts, c.starts) << (fast ? "fast" : "plain");
    }
  }
}

TEST(ByteScan, MalformedUtf8IsFoundWhereItBegins) {
  const std::string s = "ab\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z\xC3(";
  const auto* b = reinterpret_cast<const uint8_t*>(s.data());
  EXPECT_EQ(FirstMalformedUtf8(b, 0, s.size(), s.size()), 12u);  // C3 before "("
  EXPECT_EQ(FirstMalformedUtf8(b, 0, 4, s.size()), 4u);
  EXPECT_EQ(FirstMalformedUtf8(b, 0, 5, s.size()), 7u);  // the end of the sequence that begins before 5
  EXPECT_EQ(FirstMalformedUtf8(b, 3, 5, s.size()), 3u);  // a continuation byte
  const std::string overlong = "\xE0\x80\xAF";
  EXPECT_EQ(FirstMalformedUtf8(reinterpret_cast<const uint8_t*>(overlong.data()), 0, 3, 3), 0u);
}

// An alternation of literals is scanned for as those literals (the differential tests above show the results
// stay the same); an alternative that does not begin with a literal leaves the scan to the start set alone.
TEST(ByteScan, AlternationsOfLiteralsAreConfirmedAgainstTheLiterals) {
  struct TCase {
    const char* regex;
    size_t literals;
  };
  const TCase kCases[] = {{"straße|größe|café", 3},    {"(?i)Watson|Moriarty|Hudson|Lestrade", 4},
                          {"(?i)café|(?-i)ABC", 2},    {"(?i)struct|straße|stack|café", 4},
                          {"st(r(uct|aße)|x)|abc", 4}, {"ca(fé|[a-c])|Ωmega", 2},
                          {"café|[a-c]x", 0},          {"café|x?y", 0}};
  TRegexParser parser(false, false, false);
  for (const char* name : {"utf8", "utf16be", "utf32le"}) {
    const TVQEditDataFormat format = DataFormatFromName(W(name));
    auto data = TVQEditorDataBigBuffer::CreateFromEncoded(MakeText(format, 4000, 3), format);
    for (const TCase& c : kCases) {
      SCOPED_TRACE(std::string(name) + " " + c.regex);
      std::unique_ptr<TPattern> pattern = parser.ParseString(W(c.regex), nullptr);
      Matches(*pattern, *data, true, 0, data->Size, data->Size);
      EXPECT_EQ(pattern->MatcherHints.BranchPrefixes.size(), c.literals);
      ASSERT_EQ(pattern->MatcherHints.ByteScans.size(), 1u);
      const TByteScanPlan& plan = *pattern->MatcherHints.ByteScans[0];
      EXPECT_EQ(plan.Literals.size(), c.literals);
      // The fixed-width formats scan for the literals' first characters only when they are confirmed.
      if (c.literals > 0) {
        EXPECT_EQ(plan.Kind, TByteScanPlan::TKind::Set);
      }
    }
  }
}

// A token that reads no ASCII character skips the ASCII text by a vector scan: stretches longer than the scan's
// chunk, the first non-ASCII character at every offset of a vector, at the very end and cut short, in UTF-8, a
// code page whose bytes above 0x7F hold letters of the class and others, UTF-16 (read directly) and the UTF-16
// string buffer (with a surrogate pair and a lone high half).
TEST(ByteScan, NonAsciiTokensSkipAsciiStretches) {
  TRegexParser parser(false, false, false);
  std::u16string text(2 * kScanChunk + 3, u'a');
  for (size_t k = 0; k < 40; ++k) text += std::u16string(k, u'b') + (k % 3 ? u"é" : u"Ωx ");
  text += std::u16string(kScanChunk + 1, u'c') + u"éΩ";
  for (const char* regex : {"[^\\x00-\\x7F]+", "[^\\x00-\\x7Fé]", "\\p{Greek}", "(?i)[\\x{C0}-\\x{FF}]"}) {
    std::unique_ptr<TPattern> pattern = parser.ParseString(W(regex), nullptr);
    for (const char* name : {"utf8", "win1252", "utf16le"}) {
      SCOPED_TRACE(std::string(name) + " " + regex);
      const TVQEditDataFormat format = DataFormatFromName(W(name));
      std::string bytes;
      for (const char16_t c : text) {
        if (format == dfUtf16LE)
          bytes += static_cast<char>(c & 0xFF), bytes += static_cast<char>(c >> 8);
        else if (format == dfUtf8)
          bytes += Utf8Of(c);
        else
          bytes += static_cast<char>(c < 0x100 ? c : '?');
      }
      if (format == dfUtf8) bytes += "\xC3";  // a lead byte cut short at the end
      auto data = TVQEditorDataBigBuffer::CreateFromEncoded(bytes, format);
      const int64_t size = data->Size;
      const std::vector<TFound> plain = Matches(*pattern, *data, false, 0, size, size);
      EXPECT_TRUE(!plain.empty() || format != dfUtf8);  // the code page has no Greek
      EXPECT_EQ(Matches(*pattern, *data, true, 0, size, size), plain);
      EXPECT_EQ(Matches(*pattern, *data, true, 8, size - 10, size - 6),
                Matches(*pattern, *data, false, 8, size - 10, size - 6));
    }
    // The string buffer also holds a surrogate pair and a lone high half among the ASCII units.
    TVQEditorDataUnicodeString data(text + u"ab\U0001F600c" + char16_t(0xD800) + u"d" + std::u16string(40, u'e'));
    const int64_t size = data.Size;
    EXPECT_EQ(Matches(*pattern, data, true, 0, size, size), Matches(*pattern, data, false, 0, size, size));
    EXPECT_EQ(Matches(*pattern, data, true, 2, size - 6, size - 2),
              Matches(*pattern, data, false, 2, size - 6, size - 2));
  }
}

// The literal inside a pattern and the literal a lookbehind looks for are scanned for in the bytes of every format
// that can hold them (the tests above show that the results stay the same).
TEST(ByteScan, InnerLiteralsAndLookbehindLiteralsAreScannedForInTheBytes) {
  TRegexParser parser(false, false, false);
  for (const char* name : {"utf8", "win1252", "utf16be", "utf32le"}) {
    const TVQEditDataFormat format = DataFormatFromName(W(name));
    auto data = TVQEditorDataBigBuffer::CreateFromEncoded(MakeText(format, 20000, 5), format);
    for (const char* regex :
         {"\\w+@\\w+\\.\\w+", "(?<=\\()\\w+(?=\\))", "(?i)\\w\\w?TRUCT", "(?<=struct )\\w+", "(?i)(?<=STRUCT)\\s"}) {
      SCOPED_TRACE(std::string(name) + " " + regex);
      std::unique_ptr<TPattern> pattern = parser.ParseString(W(regex), nullptr);
      EXPECT_FALSE(Matches(*pattern, *data, true, 0, data->Size, data->Size).empty());
      const TPattern::TMatcherHints& hints = pattern->MatcherHints;
      const auto& plans = hints.Inner.Literal.Text.empty() ? hints.BehindByteScans : hints.InnerByteScans;
      ASSERT_EQ(plans.size(), 1u);
      EXPECT_EQ(plans[0]->Kind, TByteScanPlan::TKind::Literal);
      EXPECT_FALSE(plans[0]->AnchorBytes.empty());
    }
  }
}

// In UTF-16 and UTF-32 a zero byte stands beside every Latin character: a literal whose letters each have two
// forms (its case ignored) is anchored on the letters, not on the zero bytes, which would make every other
// byte a candidate.
TEST(ByteScan, WideFormatsAnchorOnLettersRatherThanZeroBytes) {
  for (const TVQEditDataFormat format : {dfUtf16LE, dfUtf16BE, dfUtf32LE}) {
    for (const bool ignoreCase : {false, true}) {
      SCOPED_TRACE(std::to_string(format) + (ignoreCase ? " ignoring case" : ""));
      const auto plan = MakeLiteralByteScan(u"moriarty", ignoreCase, format, format == dfUtf32LE ? 4 : 2);
      ASSERT_EQ(plan->Kind, TByteScanPlan::TKind::Literal);
      EXPECT_EQ(plan->AnchorBytes.find('\0'), std::string::npos);
      EXPECT_EQ(plan->Anchor2Bytes.find('\0'), std::string::npos);
    }
  }
}

}  // namespace byte_scan_test
