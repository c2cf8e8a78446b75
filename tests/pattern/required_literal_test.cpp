// Patterns that backtrack without end over text that lacks a character every match needs: the search looks for it
// ahead once an attempt runs long and answers "no match" at once, in every buffer, instead of giving up as too
// complex. A pattern without such a character still gives up.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "../textbuffer/decode_buffers.h"
#include "regex_support.h"
#include "scan_matches.h"
#include "text/VQEditDataFormats.h"

namespace required_literal_test {

using namespace regextest;

namespace {

struct TOutcome {
  bool found, tooComplex;
};

TOutcome SearchIn(const std::string& regex, TVQEditorData& data, int64_t matchEndLimit = INT64_MAX) {
  TRegexParser parser(false, false, false);
  TPatternMatcher m(parser.ParseString(W(regex), nullptr));
  m.MatchEndLimit = matchEndLimit;
  const bool found = m.FindFirst(&data);
  m.ReleaseData();
  return {found, m.TooComplex};
}

}  // namespace

TEST(RequiredLiteral, CatastrophicPatternsWithoutTheirCharacterEndAtOnce) {
  struct TCase {
    const char* regex;
    const char* end;  // after the "a"s
    bool tooComplex;  // no character is required: the search gives up
  };
  const TCase kCases[] = {{"(a+)+b", "", false},
                          {"(a|aa)+c", "", false},
                          {"x?(a|aa)+(?:c|d)*c", "", false},
                          {"(?i)(a|aa)+C", "", false},
                          // Inside a group that must match, and one of each alternative.
                          {"((a|aa)+c)+", "", false},
                          {"(?:(a|aa)+c|(a+)+d)x?", "", false},
                          {"(a+|b)+c|(a|aa)+d", "", false},
                          {"(?:b|a)(a|aa)+(?:c|de)", "", false},
                          // Without letter case, letters outside ASCII and the ones that other letters fold to.
                          {"(?i)(a|aa)+(?:STRASSE|Gr\u00D6\u00DFE|caf\u00C9)", "", false},
                          {"(?i)(a|aa)+(?:\u212A|\u017F)", "", false},
                          {"(\\w+\\s?)+$", "!", true}};
  for (const TCase& c : kCases) {
    for (const size_t length : {size_t{30}, size_t{1000}, size_t{100000}}) {
      const std::string text = std::string(length, 'a') + c.end;
      TVQEditorDataUnicodeString string(std::u16string(text.begin(), text.end()));
      SCOPED_TRACE(std::string(c.regex) + " over " + std::to_string(length));
      const TOutcome inString = SearchIn(c.regex, string);
      EXPECT_FALSE(inString.found);
      if (length > 30 || !c.tooComplex) {
        EXPECT_EQ(inString.tooComplex, c.tooComplex) << "UTF-16 text";
      }
      for (const TByteStorage storage : kAllStorages) {
        TByteBufferHolder data = MakeByteBuffer(storage, text, DataFormatFromName(u"utf8"), 4096);
        const TOutcome stored = SearchIn(c.regex, *data);
        EXPECT_FALSE(stored.found);
        if (length > 30 || !c.tooComplex) {
          EXPECT_EQ(stored.tooComplex, c.tooComplex) << StorageName(storage);
        }
      }
    }
  }
}

// The character must lie in the match: after the range of starts, inside the limits and, for a search for the
// previous match, before the position searched back from.
TEST(RequiredLiteral, TheCharacterCountsOnlyWhereAMatchCanReachIt) {
  const std::u16string text = u"c" + std::u16string(40, u'a') + u"c";
  TVQEditorDataUnicodeString data(text);
  EXPECT_TRUE(SearchIn("(a|aa)+c", data).found);
  const TOutcome before = SearchIn("(a|aa)+c", data, static_cast<int64_t>(text.size() - 1) * 2);
  EXPECT_FALSE(before.found);
  EXPECT_FALSE(before.tooComplex);
  TRegexParser parser(false, false, false);
  TPatternMatcher m(parser.ParseString(u"(a|aa)+c", nullptr));
  EXPECT_FALSE(m.FindInRangeLimited(2, 60, false, &data, static_cast<int64_t>(text.size() - 1) * 2, 0));
  EXPECT_FALSE(m.TooComplex);
}

namespace {

// The Required hint as text: the literals of a set joined by "|", the sets by " ", a literal ignoring case
// marked by "~" in front.
std::string RequiredOf(const std::string& regex) {
  TRegexParser parser(false, false, false);
  TPatternMatcher m(parser.ParseString(W(regex), nullptr));
  TVQEditorDataUnicodeString data(u"");
  m.FindFirst(&data);
  m.ReleaseData();
  std::string out;
  int32_t set = -1;
  for (const auto& literal : m.Pattern->MatcherHints.Required) {
    if (set >= 0) out += literal.Set == set ? "|" : " ";
    set = literal.Set;
    out += (literal.IgnoreCase ? "~" : "") + plat::Utf16ToUtf8(literal.Text);
  }
  return out;
}

}  // namespace

TEST(RequiredLiteral, WhatEveryMatchReads) {
  struct TCase {
    const char* regex;
    const char* required;
  };
  const TCase kCases[] = {
      {"(a|aa)+c", "a c"},
      {"(foo|bar)\\d+baz", "foo|bar baz"},
      {"x(?:ab|cd)?y", "x y"},  // an optional group requires nothing
      {"(?:ab)*c", "c"},
      {"(?:abc|abd)e", "ab ce|de"},  // the alternatives' common front, as the optimiser takes it out
      {"q|(a+)+b", "q|b"},           // alternatives at the root: one literal of each
      {"q|\\w+", ""},                // an alternative without a literal requires nothing
      {"a{3}b", "aaab"},
      {"(?=x)y", "y"},  // a lookahead's text may lie past the match
      {"(?<=x)y|z", "y|z"},
      {"(a)?(?(1)b|c)d", ""},  // a condition ends what is known
      {"(?i)Stra\u00DFe", "~stra\u00DFe"},
      {"(\\w+\\s?)+$", ""},
  };
  for (const TCase& c : kCases) EXPECT_EQ(RequiredOf(c.regex), c.required) << c.regex;
}

// A find-previous walk searches once from every place: what one search found missing serves the next, so the walk
// over a run of "a" without the required character ends without giving up.
TEST(RequiredLiteral, AFindPreviousWalkReadsTheTextOnce) {
  for (const char* regex : {"(a+)+b", "(a|aa)+c", "((a|aa)+c)+", "(a+|b)+c|(a|aa)+d"}) {
    for (const size_t length : {size_t{30}, size_t{2000}}) {
      SCOPED_TRACE(std::string(regex) + " over " + std::to_string(length));
      TRegexParser parser(false, false, false);
      std::unique_ptr<TPattern> pattern = parser.ParseString(W(regex), nullptr);
      const std::string text(length, 'a');
      TVQEditorDataUnicodeString string(std::u16string(text.begin(), text.end()));
      EXPECT_TRUE(scantest::PreviousMatches(*pattern, string, kRequiredCheckSteps, 0).empty());
      TByteBufferHolder data = MakeByteBuffer(TByteStorage::Blocks, text, DataFormatFromName(u"utf8"), 4096);
      EXPECT_TRUE(scantest::PreviousMatches(*pattern, *data, kRequiredCheckSteps, 0).empty());
    }
  }
}

// Looking ahead at every attempt's first step finds the same matches as never looking, forward and by a
// find-previous walk (with what each search learnt kept for the next), in every format and buffer, over whole
// texts and cut ranges.
TEST(RequiredLiteral, LookingAheadChangesNoMatch) {
  const char* const kRegexes[] = {
      "(foo|bar)\\d+baz",
      "(?:a|b(c|cd)+e|f)+g",
      "((a|aa)+c)+",
      "(a+|b)+c|(a|aa)+d",
      "(a|b)+(?=d)d",
      "(?<=a)(b|c)+d",
      "(?:ab)?(c|d)+e",
      "(a|b)\\1+c",
      "(a)?(?(1)b|c)+d",
      "(?i)(stra\u00DFe|gr\u00F6\u00DFe|caf\u00E9)\\s",
      "(?i)(\\w|\u00E9)+\u1E9E",
      "(?i)(k|s)+\u017F",
      "(?i)(a|b)+K",
      "(?i)caf(\u00C9|e)+\\b",
  };
  std::mt19937 rng(108);
  const std::u16string pieces[] = {
      u"foo",    u"bar12baz",   u"baz ",      u"Stra\u00DFe ",     u"STRASSE ", u"\u1E9E", u"\u017F",
      u"\u212A", u"caf\u00C9 ", u"caf\u00E9", u"gr\u00D6\u00DFe ", u"abcde",    u"bcdcde", u"aac",
      u"ab",     u"cd"};
  std::u16string text;
  while (text.size() < 2000) {
    if (rng() % 3 == 0)
      text += pieces[rng() % std::size(pieces)];
    else
      text += static_cast<char16_t>(rng() % 6 == 0 ? u' ' : u'a' + rng() % 6);
  }
  TRegexParser parser(false, false, false);
  constexpr int64_t kNever = INT64_MAX;
  for (const char* name : {"utf8", "win1252", "utf16le", "utf16be"}) {
    const std::string bytes = scantest::Encode(text, name);
    for (const TByteStorage storage : kAllStorages) {
      TByteBufferHolder data = MakeByteBuffer(storage, bytes, DataFormatFromName(W(name)), 4096);
      const int64_t size = data->Size, mid = size / 4 * 2;  // a place between two units in every format
      for (const char* regex : kRegexes) {
        SCOPED_TRACE(std::string(name) + " " + StorageName(storage) + " " + regex);
        std::unique_ptr<TPattern> pattern = parser.ParseString(W(regex), nullptr);
        using scantest::Matches;
        const std::vector<scantest::TFound> all = Matches(*pattern, *data, true, 0, size, size, kByteScanWindow, 1);
        EXPECT_EQ(all, Matches(*pattern, *data, true, 0, size, size, kByteScanWindow, kNever));
        EXPECT_EQ(Matches(*pattern, *data, true, 8, mid, mid, kByteScanWindow, 1),
                  Matches(*pattern, *data, true, 8, mid, mid, kByteScanWindow, kNever));
        if (storage == TByteStorage::Memory && std::string(name) != "utf16be") {
          EXPECT_EQ(scantest::PreviousMatches(*pattern, *data, 1, 0),
                    scantest::PreviousMatches(*pattern, *data, kNever, -1));
        }
      }
    }
  }
}

}  // namespace required_literal_test
