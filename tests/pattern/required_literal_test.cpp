// Patterns that backtrack without end over text that lacks a character every match needs: the search looks for it
// ahead once an attempt runs long and answers "no match" at once, in every buffer, instead of giving up as too
// complex. A pattern without such a character still gives up.
#include <gtest/gtest.h>

#include <string>

#include "../textbuffer/decode_buffers.h"
#include "regex_support.h"
#include "scan_matches.h"
#include "text/VQEditDataFormats.h"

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
