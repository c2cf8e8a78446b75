// A pattern that is one greedy repetition of a one-character test ("\w+", "[a-z]{3,}") is searched by a table of the
// text's units instead of the interpreter. The table must never change a result: every such regex runs with the fast
// paths and without over texts of words of characters of one to four bytes, malformed UTF-8 and random bytes, in the
// formats and storages the table reads and in those it leaves to the interpreter, forward with ranges and limits
// that cut runs and backward as find-previous searches.
#include <gtest/gtest.h>

#include <random>

#include "../textbuffer/decode_buffers.h"
#include "regex_support.h"
#include "scan_matches.h"
#include "text/VQEditDataFormats.h"
#include "textbuffer/VQEditDataBigBuffer.h"
#include "textbuffer/VQEditDataUnicodeString.h"
#include "word_texts.h"

using namespace regextest;

namespace {

using scantest::MakeWords;
using scantest::Matches;
using scantest::PreviousMatches;

// The regexes the table takes, and regexes near them that it leaves to the interpreter: both must keep their
// results.
const char* const kRunRegexes[] = {
    "\\w+",       "[a-z]+",     "\\d+",     "[^\\s]+", "\\S+", "\\w{3,}",
    "\\w{2,4}",  // a run longer than the most is cut into several matches
    "\\w{3}",     "(?i)[a-z]+",
    "(?i)k+",  // the Kelvin sign is a K without case
    "(?i)\\w+",
    "[éa-z_]+",  // a member of more than one byte in UTF-8
    "[^a-z\\s]+", "\\p{L}+",    "\\p{Lu}+", ".+",
    "[😀ßΩ]+",  // a member beyond the BMP
    "\\w++",
};
const char* const kOtherRegexes[] = {
    "\\w+?",  "(\\w+)", "\\w*", "^\\w+", "\\b\\w+", "\\w+\\s", "\\w+|\\d",
    "(?s).+",  // the optimiser makes it another kind of token
};

// Both lists, each regex with whether the table takes it.
std::vector<std::pair<const char*, bool>> AllRunRegexes() {
  std::vector<std::pair<const char*, bool>> all;
  for (const char* r : kRunRegexes) all.emplace_back(r, true);
  for (const char* r : kOtherRegexes) all.emplace_back(r, false);
  return all;
}

// Words as MakeWords makes them, with CR, LF, a Kelvin sign, digits and bytes at random between them: the table's
// edges (the first unit it leaves to the interpreter, a run that ends at the limit) at every kind of place.
std::string MakeRandomText(TVQEditDataFormat format, size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string out = MakeWords(format, size, seed);
  const bool utf8 = format == DataFormatFromName(W("utf8"));
  const bool utf16 = !utf8 && !IsSingleByteReadFormat(format, 1);
  const std::string kelvin = utf8 ? "\xE2\x84\xAA" : utf16 ? std::string("\x2A\x21", 2) : "K";
  for (size_t i = 0; i + 8 < out.size(); i += 1 + rng() % 40) {
    // UTF-16 keeps its units whole: an even place, two bytes.
    const size_t at = utf16 ? i & ~size_t{1} : i;
    switch (rng() % 4) {
      case 0: out.replace(at, kelvin.size(), kelvin); break;
      case 1: out[at] = "\r\n09Kk "[rng() % 7]; break;
      case 2:
        if (!utf16) out[at] = static_cast<char>(rng() % 256);
        break;
      default: break;
    }
  }
  return out;
}

void ExpectSameAsInterpreter(TPattern& pattern, TVQEditorData& data) {
  const int64_t size = data.Size;
  auto boundary = [&](int64_t offset) {
    PosVQEdit p;
    p.Offset = std::min(offset, size);
    data.InitPos(p);
    data.AlignPos(p, false);
    return p.Offset;
  };
  EXPECT_EQ(Matches(pattern, data, true, 0, size, size), Matches(pattern, data, false, 0, size, size));
  // A range that ends inside the text, limits that cut a run there, one place, a match that must end early.
  const int64_t from = boundary(3), mid = boundary(size / 2 + 1);
  EXPECT_EQ(Matches(pattern, data, true, from, mid, size), Matches(pattern, data, false, from, mid, size));
  EXPECT_EQ(Matches(pattern, data, true, from, mid, mid), Matches(pattern, data, false, from, mid, mid));
  EXPECT_EQ(Matches(pattern, data, true, mid, mid, size), Matches(pattern, data, false, mid, mid, size));
}

}  // namespace

// The memory buffer in UTF-8, two code pages and UTF-16 LE, long enough to cross the chunks after which the scan
// looks at the abort flag; then the UTF-16 string buffer and the windowed buffers.
TEST(ClassRun, RunsFindWhatTheInterpreterFinds) {
  TRegexParser parser(false, false, false);
  for (const char* name : {"utf8", "win1252", "8859-2", "utf16le"}) {
    const TVQEditDataFormat format = DataFormatFromName(W(name));
    for (const uint32_t seed : {5u, 6u}) {
      const std::string bytes =
          seed == 5 ? MakeWords(format, 2 * kScanChunk + 77, seed) : MakeRandomText(format, 3 * kScanChunk, seed);
      auto data = TVQEditorDataBigBuffer::CreateFromEncoded(bytes, format);
      for (const auto& [regex, table] : AllRunRegexes()) {
        SCOPED_TRACE(std::string(name) + " " + std::to_string(seed) + " " + regex);
        std::unique_ptr<TPattern> pattern = parser.ParseString(W(regex), nullptr);
        ExpectSameAsInterpreter(*pattern, *data);
        EXPECT_EQ(pattern->MatcherHints.ClassRun != nullptr, table);
      }
    }
  }
  const std::string bytes = MakeRandomText(DataFormatFromName(W("utf16le")), 2 * kScanChunk, 7);
  std::u16string text;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    text += static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8);
  TVQEditorDataUnicodeString string(text);
  const TVQEditDataFormat utf8 = DataFormatFromName(W("utf8"));
  const std::string small = MakeRandomText(utf8, 3000, 9);
  for (const auto& [regex, table] : AllRunRegexes()) {
    SCOPED_TRACE(std::string("string ") + regex);
    std::unique_ptr<TPattern> pattern = parser.ParseString(W(regex), nullptr);
    ExpectSameAsInterpreter(*pattern, string);
    for (const TByteStorage storage : kAllStorages) {
      SCOPED_TRACE(StorageName(storage));
      TByteBufferHolder data = MakeByteBuffer(storage, small, utf8);
      EXPECT_EQ(Matches(*pattern, *data, true, 0, data->Size, data->Size),
                Matches(*pattern, *data, false, 0, data->Size, data->Size));
    }
  }
}

// Find previous: each search ends by the start of the match found last (MatchEndLimit), so a run that reaches past
// it is cut there or, too short then, starts no match.
TEST(ClassRun, BackwardSearchesFindWhatTheInterpreterFinds) {
  TRegexParser parser(false, false, false);
  for (const char* name : {"utf8", "win1252", "utf16le"}) {
    const TVQEditDataFormat format = DataFormatFromName(W(name));
    auto data = TVQEditorDataBigBuffer::CreateFromEncoded(MakeRandomText(format, 1500, 3), format);
    for (const char* regex : kRunRegexes) {
      SCOPED_TRACE(std::string(name) + " " + regex);
      std::unique_ptr<TPattern> pattern = parser.ParseString(W(regex), nullptr);
      EXPECT_EQ(PreviousMatches(*pattern, *data, kRequiredCheckSteps, 0, true),
                PreviousMatches(*pattern, *data, kRequiredCheckSteps, 0, false));
    }
  }
}

// The matches themselves in small UTF-8 texts (byte offsets), the same with the fast paths and without.
TEST(ClassRun, MatchesAtTheEdges) {
  struct TCase {
    const char* regex;
    std::string text;
    std::vector<std::pair<int64_t, int64_t>> matches;
  };
  const TCase kCases[] = {
      {"\\w+", "", {}},
      {"\\w+", "  ", {}},
      {"\\w+", "ab", {{0, 2}}},
      {"\\w+", "ab cd.", {{0, 2}, {3, 5}}},
      {"\\w+", "café au", {{0, 5}, {6, 8}}},  // a run that goes on past ASCII
      {"\\w+", "a—b", {{0, 1}, {4, 5}}},      // a separator of three bytes
      {"\\w+", "\xC3 ab", {{0, 1}, {2, 4}}},  // a malformed byte reads as the letter of its Latin-1 value
      {"\\w{3,}", "ab abc abcd a", {{3, 6}, {7, 11}}},
      {"\\w{2,3}", "abcdefg", {{0, 3}, {3, 6}}},  // the last single character is too short
      {"\\w{3}", "abcdefgh", {{0, 3}, {3, 6}}},
      {"(?i)[a-z]+", "AbC1d", {{0, 3}, {4, 5}}},
      {"[^\\s]+", "a\r\nb\tc", {{0, 1}, {3, 4}, {5, 6}}},
  };
  TRegexParser parser(false, false, false);
  for (const TCase& c : kCases) {
    SCOPED_TRACE(std::string(c.regex) + " in " + c.text);
    std::unique_ptr<TPattern> pattern = parser.ParseString(W(c.regex), nullptr);
    scantest::ExpectUtf8Spans(*pattern, c.text, c.matches);
  }
}

// The scan for the next run looks at the abort flag between chunks: an abort seen there ends the search without a
// match, however far the next word lies.
TEST(ClassRun, AnAbortEndsTheScan) {
  const std::string bytes = std::string(3 * kScanChunk, ' ') + "word";
  auto data = TVQEditorDataBigBuffer::CreateFromEncoded(bytes, DataFormatFromName(W("utf8")));
  TRegexParser parser(false, false, false);
  TPatternMatcher m;
  m.Pattern = parser.ParseString(W("\\w+"), nullptr);
  ASSERT_TRUE(m.FindFirst(data.get()));
  EXPECT_EQ(m.MatchStart.Offset, 3 * kScanChunk);
  m.ReleaseData();
  int checks = 0;
  m.AbortCheckHook = [&] {
    if (++checks == 2) m.Abort();
  };
  EXPECT_FALSE(m.FindFirst(data.get()));
  EXPECT_TRUE(m.Aborted.load());
  EXPECT_EQ(checks, 2);
}

namespace {

// The matches from start to end (reading up to limitEnd, each ending by matchEndLimit): found one by one, with the
// fast paths or without (fast), or counted at once.
struct TCountRange {
  int64_t start, end, limitEnd, matchEndLimit;
};

int64_t SearchedCount(TPattern& pattern, TVQEditorData& data, bool fast, const TCountRange& r) {
  TPatternMatcher m;
  m.FastScans = fast;
  m.MatchEndLimit = r.matchEndLimit;
  m.Pattern.reset(&pattern);
  int64_t n = 0;
  for (bool ok = m.FindInRangeLimited(r.start, r.end, false, &data, r.limitEnd, 0); ok; ok = m.FindNext()) ++n;
  EXPECT_FALSE(m.TooComplex);
  m.ReleaseData();
  (void)m.Pattern.release();
  return n;
}

int64_t CountedAtOnce(TPattern& pattern, TVQEditorData& data, const TCountRange& r) {
  TPatternMatcher m;
  m.MatchEndLimit = r.matchEndLimit;
  m.Pattern.reset(&pattern);
  const int64_t n = m.CountInRange(r.start, r.end, false, &data, r.limitEnd, 0);
  EXPECT_FALSE(m.TooComplex);
  EXPECT_FALSE(m.Found);
  EXPECT_EQ(m.Data, nullptr);
  (void)m.Pattern.release();
  return n;
}

// ASCII words of one to twelve letters, digits and underscores between spaces and punctuation: long stretches that
// the table answers for alone, runs straddling the blocks of 64 units.
std::string AsciiWords(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCXYZ0123456789_";
  const char* const kGaps[] = {" ", " ", " ", ", ", ".\n", "\r\n", "\t", " - ", "  "};
  std::string out;
  while (out.size() < size) {
    for (uint32_t i = 0, n = 1 + rng() % 12; i < n; ++i) out += kLetters[rng() % (sizeof(kLetters) - 1)];
    out += kGaps[rng() % std::size(kGaps)];
  }
  return out;
}

// The bytes of UTF-16 LE text with each unit's bytes swapped.
std::string SwapUnits(std::string bytes) {
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
  return bytes;
}

}  // namespace

// A count at once is the number of matches the searches find one by one, for the regexes the table takes and those
// it does not, over texts the table reads alone, texts where it hands places over (letters beyond ASCII, malformed
// UTF-8, UTF-16 units above 0xFF), a code page, UTF-16 in both byte orders and in the string buffer, a text that is
// one run longer than the chunks between abort checks, and no text; over the small text also with ranges, limits and
// a match end that cut runs, and in the windowed buffers, whose windows and blocks cut runs everywhere.
TEST(ClassRun, CountsWhatTheSearchesFind) {
  const TVQEditDataFormat utf8 = DataFormatFromName(W("utf8")), utf16le = DataFormatFromName(W("utf16le"));
  struct TText {
    const char* name;
    TVQEditDataFormat format;
    std::string bytes;
  };
  const std::string wide = MakeRandomText(utf16le, 2 * kScanChunk, 4);
  const TText kTexts[] = {
      {"ascii", utf8, AsciiWords(3 * kScanChunk + 77, 1)},
      {"utf8 words", utf8, MakeWords(utf8, 2 * kScanChunk + 77, 5)},
      {"utf8 malformed", utf8, MakeRandomText(utf8, 2 * kScanChunk, 6)},
      {"win1252", DataFormatFromName(W("win1252")), MakeRandomText(DataFormatFromName(W("win1252")), kScanChunk, 2)},
      {"8859-2", DataFormatFromName(W("8859-2")), MakeRandomText(DataFormatFromName(W("8859-2")), kScanChunk, 3)},
      {"utf16le", utf16le, wide},
      {"utf16be", DataFormatFromName(W("utf16be")), SwapUnits(wide)},
      {"one run", utf8, std::string(kScanChunk + 130, 'a')},
      {"empty", utf8, ""},
  };
  std::u16string text;
  for (size_t i = 0; i + 1 < wide.size(); i += 2)
    text += static_cast<char16_t>(static_cast<uint8_t>(wide[i]) | static_cast<uint8_t>(wide[i + 1]) << 8);
  TVQEditorDataUnicodeString string(text);
  const std::string small = MakeRandomText(utf8, 3000, 9);
  TRegexParser parser(false, false, false);
  for (const auto& [regex, table] : AllRunRegexes()) {
    std::unique_ptr<TPattern> pattern = parser.ParseString(W(regex), nullptr);
    for (const TText& t : kTexts) {
      SCOPED_TRACE(std::string(t.name) + " " + regex);
      auto data = TVQEditorDataBigBuffer::CreateFromEncoded(t.bytes, t.format);
      const TCountRange whole{0, data->Size, data->Size, INT64_MAX};
      EXPECT_EQ(CountedAtOnce(*pattern, *data, whole), SearchedCount(*pattern, *data, false, whole));
    }
    SCOPED_TRACE(std::string("string ") + regex);
    const TCountRange whole{0, string.Size, string.Size, INT64_MAX};
    EXPECT_EQ(CountedAtOnce(*pattern, string, whole), SearchedCount(*pattern, string, false, whole));
    for (const TByteStorage storage : kAllStorages) {
      SCOPED_TRACE(StorageName(storage));
      TByteBufferHolder data = MakeByteBuffer(storage, small, utf8);
      const int64_t size = data->Size, mid = size / 2 + 1;
      const TCountRange kRanges[] = {{0, size, size, INT64_MAX},
                                     {3, mid, size, INT64_MAX},
                                     {3, mid, mid, INT64_MAX},
                                     {mid, mid, size, INT64_MAX},
                                     {0, size, size, mid}};
      for (const TCountRange& r : kRanges) {
        SCOPED_TRACE(std::to_string(r.start) + ".." + std::to_string(r.end) + " limit " + std::to_string(r.limitEnd));
        EXPECT_EQ(CountedAtOnce(*pattern, *data, r), SearchedCount(*pattern, *data, false, r));
      }
    }
  }
}

// The counts themselves where a run meets the edges of the vector blocks and of the table: a run ending on the last
// unit of a block or beginning on the first of the next, a run that goes on past ASCII, a run cut into matches of
// the most, runs too short for the fewest.
TEST(ClassRun, CountsAtTheEdges) {
  struct TCase {
    const char* regex;
    std::string text;
    int64_t count;
  };
  const std::string block(64, 'a');
  const TCase kCases[] = {
      {"\\w+", "", 0},
      {"\\w+", block + " b", 2},                  // the first run ends on a block's last unit
      {"\\w+", block + "a b", 2},                 // ... and one unit later, across the blocks
      {"\\w+", block + "é" + block, 1},           // one word through a letter beyond ASCII
      {"\\w+", block + "\xE2\x80\x94" + "b", 2},  // split by a dash of three bytes
      {"\\w{2,3}", std::string(130, 'x'), 43},    // 43 matches of three, the last unit alone too short
      {"\\w{3,}", block + " ab " + block + "c", 2},
      {"\\w{3}", "abcdefgh " + block, 23},
      {"[^\\s]+", std::string(kScanChunk + 5, '#'), 1},  // one run across the chunks between abort checks
  };
  TRegexParser parser(false, false, false);
  for (const TCase& c : kCases) {
    SCOPED_TRACE(std::string(c.regex) + " in " + c.text);
    std::unique_ptr<TPattern> pattern = parser.ParseString(W(c.regex), nullptr);
    auto data = TVQEditorDataBigBuffer::CreateFromEncoded(c.text, DataFormatFromName(W("utf8")));
    const TCountRange whole{0, data->Size, data->Size, INT64_MAX};
    EXPECT_EQ(CountedAtOnce(*pattern, *data, whole), c.count);
    EXPECT_EQ(SearchedCount(*pattern, *data, false, whole), c.count);
  }
}

// The count looks at the abort flag between chunks, and an abort ends it with the matches counted so far.
TEST(ClassRun, AnAbortEndsTheCount) {
  const std::string bytes = AsciiWords(4 * kScanChunk, 3);
  auto data = TVQEditorDataBigBuffer::CreateFromEncoded(bytes, DataFormatFromName(W("utf8")));
  TRegexParser parser(false, false, false);
  TPatternMatcher m;
  m.Pattern = parser.ParseString(W("\\w+"), nullptr);
  const int64_t all = m.CountInRange(0, data->Size, false, data.get(), data->Size, 0);
  int checks = 0;
  m.AbortCheckHook = [&] {
    if (++checks == 2) m.Abort();
  };
  const int64_t some = m.CountInRange(0, data->Size, false, data.get(), data->Size, 0);
  EXPECT_TRUE(m.Aborted.load());
  EXPECT_EQ(checks, 2);
  EXPECT_GT(some, 0);
  EXPECT_LT(some, all);
  EXPECT_EQ(m.Data, nullptr);
  // The next count starts afresh.
  m.AbortCheckHook = nullptr;
  EXPECT_EQ(m.CountInRange(0, data->Size, false, data.get(), data->Size, 0), all);
}
