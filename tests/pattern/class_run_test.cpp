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
