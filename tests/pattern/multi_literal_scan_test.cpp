// The prefilter for alternations of literals: it may let near misses through but must never pass over an
// occurrence, and its AVX2, SSSE3 and plain forms must agree place for place. Then the whole search: regexes
// whose alternatives begin with literals (exact and ignoring case, with the long s, the Kelvin sign and the capital
// sharp s among the forms, more literals than buckets, literals of two characters, one the code page cannot hold)
// over every kind of buffer, forward and in a find-previous walk, with the scans on and off.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "../textbuffer/decode_buffers.h"
#include "pattern/VQPatternByteScan.h"
#include "regex_support.h"
#include "scan_matches.h"
#include "text/VQEditDataFormats.h"
#include "text/VQEditMappings8bit.h"
#include "text/VQUnitBytes.h"
#include "textbuffer/VQEditDataBigBuffer.h"
#include "textbuffer/VQEditDataUnicodeString.h"

using namespace regextest;

namespace {

using scantest::Matches;
using scantest::PreviousMatches;
using scantest::TFound;

// The SIMD level in force for one scope, back to the widest afterwards.
struct TScanLevel {
  explicit TScanLevel(int level) { SetMultiLiteralScanLevel(level); }
  ~TScanLevel() { SetMultiLiteralScanLevel(2); }
};

// The words the literals are made of, their case variants and near misses, with noise between (and malformed
// bytes in UTF-8: a lead byte without its continuation, a stray continuation byte, an overlong form).
std::u16string Words(uint32_t seed, size_t count) {
  std::mt19937 rng(seed);
  const std::u16string pieces[] = {
      u"ERR_SYS", u"ERR_SY", u"PME_TURN_OFF", u"LINK_REQ_RST", u"CFG_BME_EVT", u"CFG_BME_EV", u"straße", u"STRASSE",
      u"STRAẞE",  u"größe",  u"GRÖSSE",       u"café",         u"CAFÉ",        u"cafe",       u"struct", u"ſtruct",
      u"STRUCT",  u"kelvin", u"\u212Aelvin",  u"alpha",        u"beta",        u"gamma",      u"delta",  u"epsilon",
      u"zeta",    u"theta",  u"iota",         u"kappa",        u"lambda",      u"ab",         u"cd",     u"abd",
      u"Ωmega",   u"ωMEGA",  u"foo1",         u"bar ",         u" ",           u"\n",         u"x",      u"é"};
  std::u16string text;
  for (size_t k = 0; k < count; ++k) {
    text += pieces[rng() % std::size(pieces)];
    if (rng() % 3 == 0) text += static_cast<char16_t>(u'a' + rng() % 26);
  }
  return text;
}

std::string Encode(const std::u16string& text, TVQEditDataFormat format, uint32_t seed) {
  std::mt19937 rng(seed);
  const char* const malformed[] = {"\xC3", "\xA9", "\xC0\xAF", "\xE2\x82", "\xFF"};
  std::string out;
  for (const char16_t c : text) {
    if (format == dfUtf8 && rng() % 50 == 0) out += malformed[rng() % std::size(malformed)];
    std::string unit;
    if (!AppendUnitBytes(c, format, unit)) {
      // A code page: the byte that reads as c, else a question mark.
      const char16_t* table = SingleByteDecodeTableOf(format);
      unit = "?";
      for (int b = 0; b < 256; ++b)
        if ((table ? table[b] : char16_t(b)) == c) {
          unit = std::string(1, static_cast<char>(b));
          break;
        }
    }
    out += unit;
  }
  return out;
}

const char* const kRegexes[] = {
    "ERR_SYS|PME_TURN_OFF|LINK_REQ_RST|CFG_BME_EVT",
    "straße|größe|café",
    "(?i)straße|größe|café",
    "(?i)struct|kelvin|omega",
    "(?i)ſtruct|Kelvin|ERR_SYS",
    "alpha|beta|gamma|delta|epsilon|zeta|theta|iota|kappa|lambda|ERR_SYS|café",  // more literals than buckets
    "ab|cd|abd",                                                                 // two characters, one a prefix
    "Ωmega|struct|kappa",  // the code pages lack the omega: that literal never occurs there
    "(?i)caf(é)|st(ruct)|(?-i:ERR)_SYS",
    "foo\\d|bar\\s|zeta\\b",
};

int WidthOf(TVQEditDataFormat format) {
  return format == dfUtf16LE || format == dfUtf16BE ? 2 : format == dfUtf32LE || format == dfUtf32BE ? 4 : 1;
}

// The first place where two lists of matches differ, for a readable failure.
std::string FirstDifference(const std::vector<TFound>& a, const std::vector<TFound>& b) {
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  if (i == a.size() && i == b.size()) return "";
  auto show = [&](const std::vector<TFound>& v) {
    return i < v.size() ? "[" + std::to_string(v[i].start) + ", " + std::to_string(v[i].end) + ")" : "none";
  };
  return "match " + std::to_string(i) + ": " + show(a) + " against " + show(b);
}

}  // namespace

TEST(MultiLiteralScan, EveryLevelGivesTheSameCandidatesAndEveryOccurrenceIsOne) {
  const char* const kFormats[] = {"utf8", "win1252", "utf16le", "utf16be", "utf32le", "utf32be"};
  const std::vector<std::pair<std::vector<std::u16string>, bool>> kSets = {
      {{u"ERR_SYS", u"PME_TURN_OFF", u"LINK_REQ_RST", u"CFG_BME_EVT"}, false},
      {{u"straße", u"größe", u"café"}, true},
      {{u"struct", u"kelvin", u"ab"}, true},
      {{u"alpha", u"beta", u"gamma", u"delta", u"epsilon", u"zeta", u"theta", u"iota", u"kappa", u"lambda"}, false},
  };
  for (const char* name : kFormats) {
    const TVQEditDataFormat format = DataFormatFromName(W(name));
    const std::string bytes = Encode(Words(7, 3000), format, 3);
    const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
    for (const auto& [texts, ignoreCase] : kSets) {
      SCOPED_TRACE(std::string(name) + " " + std::to_string(texts.size()) + (ignoreCase ? " -i" : ""));
      std::vector<std::shared_ptr<const TByteScanPlan>> literals;
      for (const std::u16string& t : texts)
        literals.push_back(MakeLiteralByteScan(t, ignoreCase, format, WidthOf(format)));
      const TMultiLiteralScan scan = MakeMultiLiteralScan(literals);
      ASSERT_GE(scan.Count, 2);
      const size_t n = bytes.size() - static_cast<size_t>(scan.Offsets[scan.Count - 1]);
      std::vector<std::vector<std::pair<size_t, unsigned>>> byLevel;
      for (int level = 0; level <= 2; ++level) {
        TScanLevel use(level);
        std::vector<std::pair<size_t, unsigned>>& found = byLevel.emplace_back();
        // Every start of the text, also from odd places, so that the tails of the SIMD loops are reached.
        for (size_t p = 0; p < n;) {
          unsigned buckets = 0;
          const size_t i = FindMultiLiteralCandidate(scan, s + p, n - p, buckets);
          if (p + i >= n) break;
          found.emplace_back(p + i, buckets);
          p += i + 1 + (found.size() % 5 == 0 ? 3 : 0);
        }
      }
      EXPECT_EQ(byLevel[0], byLevel[1]);
      EXPECT_EQ(byLevel[0], byLevel[2]);
      // Every occurrence is a candidate (without skipping) and its literal's bucket is among the candidate's.
      std::vector<unsigned> candidate(n, 0);
      for (size_t p = 0; p < n;) {
        unsigned buckets = 0;
        p += FindMultiLiteralCandidate(scan, s + p, n - p, buckets);
        if (p < n) candidate[p] = buckets;
        ++p;
      }
      size_t occurrences = 0;
      for (size_t at = 0; at < n; ++at)
        for (size_t k = 0; k < literals.size(); ++k)
          if (LiteralAt(*literals[k], s, at, bytes.size())) {
            ++occurrences;
            EXPECT_TRUE(candidate[at] >> (k % kMultiScanBuckets) & 1) << "literal " << k << " at " << at;
            EXPECT_TRUE(AnyLiteralAt(literals, &scan, candidate[at], s, at, bytes.size()));
          }
      EXPECT_GT(occurrences, 20u);
    }
  }
}

TEST(MultiLiteralScan, LiteralsStoredInTooManyWaysOrTooShortGetNoPrefilter) {
  auto plans = [](std::initializer_list<std::u16string> texts, bool ignoreCase, TVQEditDataFormat format) {
    std::vector<std::shared_ptr<const TByteScanPlan>> out;
    for (const std::u16string& t : texts) out.push_back(MakeLiteralByteScan(t, ignoreCase, format, WidthOf(format)));
    return out;
  };
  // One byte known at a fixed place of "q": a set scan does as well.
  EXPECT_EQ(MakeMultiLiteralScan(plans({u"abc", u"q"}, false, dfUtf8)).Count, 0);
  // Three characters of three and more forms each in two lengths: more byte strings than the prefilter keeps.
  EXPECT_EQ(MakeMultiLiteralScan(plans({u"kkkk"}, true, dfUtf8)).Count, 3);
  EXPECT_EQ(MakeMultiLiteralScan(plans({u"ssssss", u"kkkkkk"}, true, dfUtf8)).Count, 3);
  // UTF-32: the low bytes of the first characters, not their zero bytes.
  const TMultiLiteralScan wide = MakeMultiLiteralScan(plans({u"abc", u"xyz"}, false, dfUtf32BE));
  ASSERT_EQ(wide.Count, 3);
  EXPECT_EQ(wide.Offsets[0], 3);
  EXPECT_EQ(wide.Offsets[2], 11);
  EXPECT_EQ(MakeMultiLiteralScan(plans({u"abc", u"xy"}, false, dfUtf16LE)).Count, 2);
}

// The confirmation of one literal at a place: a literal stored one way only is compared whole, one with case forms
// character by character; both must hold exactly up to the limit and fail one byte short of it or on a differing
// last character.
TEST(MultiLiteralScan, ALiteralIsConfirmedUpToTheLimitAndNotPastIt) {
  for (const TVQEditDataFormat format : {dfUtf8, dfUtf16LE, dfUtf32BE, dfWin1252})
    for (const bool ignoreCase : {false, true}) {
      SCOPED_TRACE(testing::Message() << "format " << int(format) << (ignoreCase ? " ignoring case" : ""));
      std::string bytes;
      // ASCII: the code page stores it as UTF-8 does.
      for (const char16_t c : std::u16string(u"xHolmes Holmer"))
        ASSERT_TRUE(AppendUnitBytes(c, format == dfWin1252 ? TVQEditDataFormat(dfUtf8) : format, bytes));
      const auto plan = MakeLiteralByteScan(ignoreCase ? u"holmes" : u"Holmes", ignoreCase, format, WidthOf(format));
      ASSERT_EQ(plan->Kind, TByteScanPlan::TKind::Literal);
      const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
      const size_t w = static_cast<size_t>(WidthOf(format)), at = w, end = 7 * w;
      size_t after = 0;
      EXPECT_TRUE(LiteralAt(*plan, s, at, end, &after));
      EXPECT_EQ(after, end);
      EXPECT_FALSE(LiteralAt(*plan, s, at, end - 1));
      EXPECT_FALSE(LiteralAt(*plan, s, 0, bytes.size()));
      EXPECT_FALSE(LiteralAt(*plan, s, 8 * w, bytes.size()));  // "Holmer"
    }
}

TEST(MultiLiteralScan, AlternationsFindWhatThePlainReadingFindsInEveryBuffer) {
  const char* const kFormats[] = {"utf8", "win1252", "8859-2", "utf16le", "utf16be", "utf32le"};
  TRegexParser parser(false, false, false);
  // Long enough to cross many windows of the reader and the blocks (small windows below).
  const std::u16string text = Words(11, 4000);
  constexpr int64_t kWindow = 1500;
  for (const char* name : kFormats) {
    const TVQEditDataFormat format = DataFormatFromName(W(name));
    const std::string bytes = Encode(text, format, 5);
    for (const TByteStorage storage : {TByteStorage::Memory, TByteStorage::Window, TByteStorage::BackedBlocks}) {
      TByteBufferHolder data = MakeByteBuffer(storage, bytes, format, 4096);
      const int64_t size = data->Size;
      for (const char* regex : kRegexes) {
        SCOPED_TRACE(std::string(name) + " " + StorageName(storage) + " " + regex);
        std::unique_ptr<TPattern> pattern = parser.ParseString(W(regex), nullptr);
        const std::vector<TFound> plain = Matches(*pattern, *data, false, 0, size, size, kWindow);
        EXPECT_GT(plain.size(), 3u);
        for (int level = 0; level <= 2; ++level) {
          TScanLevel use(level);
          EXPECT_EQ(FirstDifference(Matches(*pattern, *data, true, 0, size, size, kWindow), plain), "")
              << "level " << level;
        }
        // A limit that cuts the text inside a literal.
        PosVQEdit at;
        at.Offset = size - 3 * data->MinCharWidth;
        data->AlignPos(at, false);  // on a character boundary
        const int64_t cut = at.Offset;
        EXPECT_EQ(FirstDifference(Matches(*pattern, *data, true, 0, cut, cut, kWindow),
                                  Matches(*pattern, *data, false, 0, cut, cut, kWindow)),
                  "");
      }
    }
  }
}

TEST(MultiLiteralScan, UnicodeTextAndFindPreviousAgreeWithThePlainReading) {
  TRegexParser parser(false, false, false);
  const std::u16string text = Words(13, 1500);
  TVQEditorDataUnicodeString data(text);
  // UTF-8 bytes in memory: the find-previous walk searches them too.
  auto bytes = TVQEditorDataBigBuffer::CreateFromEncoded(Encode(text.substr(0, 3000), dfUtf8, 9), dfUtf8);
  for (const char* regex : kRegexes) {
    SCOPED_TRACE(regex);
    std::unique_ptr<TPattern> pattern = parser.ParseString(W(regex), nullptr);
    const int64_t size = data.Size;
    const std::vector<TFound> plain = Matches(*pattern, data, false, 0, size, size);
    EXPECT_GT(plain.size(), 3u);
    for (int level = 0; level <= 2; ++level) {
      TScanLevel use(level);
      EXPECT_EQ(FirstDifference(Matches(*pattern, data, true, 0, size, size), plain), "") << "level " << level;
    }
    const int64_t from = 2 * 7, cut = size - 2 * 3;
    EXPECT_EQ(
        FirstDifference(Matches(*pattern, data, true, from, cut, cut), Matches(*pattern, data, false, from, cut, cut)),
        "");
    TVQEditorDataUnicodeString head(text.substr(0, 3000));
    EXPECT_EQ(PreviousMatches(*pattern, head, kRequiredCheckSteps, -1, true),
              PreviousMatches(*pattern, head, kRequiredCheckSteps, -1, false));
    EXPECT_EQ(PreviousMatches(*pattern, *bytes, kRequiredCheckSteps, -1, true),
              PreviousMatches(*pattern, *bytes, kRequiredCheckSteps, -1, false));
  }
}
