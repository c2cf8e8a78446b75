// Searching text with characters beyond U+FFFF and CR LF line breaks: no match starts between the two halves of a
// surrogate pair, and no empty match falls between the CR and LF of one line break, in the
// UTF-16 string buffer and in byte buffers that store the pair as one UTF-8 or UTF-32 sequence; and a literal
// supplementary character is found at the same units in every format.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PatternTestBuffers.h"
#include "pattern/VQPatternMatcher.h"
#include "pattern/VQRegexFunctions.h"
#include "platform/strings.h"
#include "textbuffer/VQEditDataBigBuffer.h"
#include "textbuffer/VQEditDataUnicodeString.h"

namespace {

// The text stored in a buffer of the format (6: the UTF-16 string buffer itself; 7: a memory buffer of UTF-16).
TVQEditorDataPtr Stored(const std::u16string& text, TVQEditDataFormat format) {
  if (format == 6) return std::make_unique<TVQEditorDataUnicodeString>(text);
  if (format == 7) return TVQEditorDataBigBuffer::CreateFromText(text);
  std::string bytes;
  if (format == 1) {
    bytes = plat::Utf16ToUtf8(text);
  } else {  // UTF-32 LE
    for (size_t i = 0; i < text.size(); ++i) {
      char32_t c = text[i];
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
      for (int k = 0; k < 4; ++k) bytes += static_cast<char>(c >> (8 * k));
    }
  }
  return TVQEditorDataBigBuffer::CreateFromEncoded(bytes, format);
}

// Every match of the regex, as code-unit indexes of the text.
// With group1, the text of group 1 in each match is appended to it.
std::vector<TSpan> Matches(std::u16string_view regex, const std::u16string& text, TVQEditDataFormat format,
                           bool ignoreCase = false, std::u16string* group1 = nullptr) {
  TVQEditorDataPtr data = Stored(text, format);
  const std::vector<int64_t> unitAt = UnitIndexes(*data);
  auto m = CompileRegexMatcher(regex, false, ignoreCase, false, false);
  std::vector<TSpan> spans;
  int limit = 50;
  for (bool found = m->FindFirst(data.get()); found && limit-- > 0; found = m->FindNext()) {
    if (group1) *group1 += m->GetGroupTextByNumber(1) + u"|";
    spans.emplace_back(unitAt[static_cast<size_t>(m->MatchStart.Offset)],
                       unitAt[static_cast<size_t>(m->MatchEnd.Offset)]);
  }
  return spans;
}

TEST(SupplementarySearch, NoMatchStartsInsideAPairOrALineBreak) {
  struct Row {
    const char16_t* regex;
    std::u16string text;
    std::vector<TSpan> spans;
  } rows[] = {
      // x, the two halves of U+1F600, y: the empty matches fall before y and at the end only.
      {u"x*", u"x\U0001F600y", {{0, 1}, {3, 3}, {4, 4}}},
      {u"y*", u"\U0001F600\U00020000", {{0, 0}, {2, 2}, {4, 4}}},
      // "ab" CR LF "cd": nothing between the CR and the LF.
      {u".*", u"ab\r\ncd", {{0, 2}, {4, 6}}},
      {u"a?", u"\r\n\r\n", {{0, 0}, {2, 2}, {4, 4}}},
      // An explicit LF is still found after its CR: only an empty match is refused there.
      {u"\\n", u"a\r\nb", {{2, 3}}},
      {u"\\r?\\n?", u"a\r\nb", {{0, 0}, {1, 3}, {4, 4}}},
      {u"\U0001F600", u"a\U0001F600\U0001F600", {{1, 3}, {3, 5}}},
  };
  for (const Row& r : rows) {
    for (TVQEditDataFormat format : {6, 1, 4}) {
      SCOPED_TRACE(::testing::Message() << "format " << int(format) << ", regex " << plat::Utf16ToUtf8(r.regex));
      EXPECT_EQ(Matches(r.regex, r.text, format), r.spans);
    }
  }
}

// A surrogate pair is one character to the matcher: the any-character token, a negated class and \X take both
// halves, a repetition never gives back half a pair, and a class holding a supplementary character matches that
// pair only.
TEST(SupplementarySearch, APairIsOneCharacter) {
  const std::u16string grin = u"\U0001F600", smiley = u"\U0001F603";
  struct Row {
    const char16_t* regex;
    bool ignoreCase;
    std::u16string text;
    std::vector<TSpan> spans;
    std::u16string groups;  // group 1 of each match, each followed by |
  } rows[] = {
      {u"(.)", false, grin, {{0, 2}}, grin + u"|"},
      {u".", false, u"a" + grin + u"b", {{0, 1}, {1, 3}, {3, 4}}, u"|||"},
      {u"[^a]", false, grin, {{0, 2}}, u"|"},
      {u"[^a]+", false, u"a" + grin + u"b", {{1, 4}}, u"|"},
      {u"\\X", false, grin + u"e\u0301", {{0, 2}, {2, 4}}, u"||"},
      {u"[\U0001F600]", false, smiley + grin, {{2, 4}}, u"|"},
      {u".{2}", false, grin + grin, {{0, 4}}, u"|"},
      {u".{2}", false, grin + u"a", {{0, 3}}, u"|"},
      {u"[\U0001F600x]+", true, u"X" + grin + smiley + u"x", {{0, 3}, {5, 6}}, u"||"},
      // Repetitions give back one whole pair at a time.
      {u"(.*)\U0001F600", false, grin + grin + u"a", {{0, 4}}, grin + u"|"},
      {u"(.+).", false, u"a" + grin, {{0, 3}}, u"a|"},
      {u"([^a]*)b", false, grin + u"b", {{0, 3}}, grin + u"|"},
      {u"(.*?)b", false, grin + u"b", {{0, 3}}, grin + u"|"},
      // Backward: lookbehind reads a pair whole.
      {u"(?<=.)b", false, grin + u"b", {{2, 3}}, u"|"},
      {u"(?<=^.)b", false, grin + u"b", {{2, 3}}, u"|"},
      {u"(?<=[^a]{2})b", false, grin + grin + u"b", {{4, 5}}, u"|"},
      {u"(?<=[\U0001F600])b", false, smiley + u"b" + grin + u"b", {{5, 6}}, u"|"},
      // A class keeps its supplementary members apart from its code units: a negated class matches every other
      // pair (the pairs share their high half), a range of them matches the pairs between its ends.
      {u"[^\U0001F600]", false, smiley + grin, {{0, 2}}, u"|"},
      {u"[^\U0001F600]+", false, grin + smiley + u"a" + grin, {{2, 5}}, u"|"},
      {u"[\U0001F600-\U0001F602]+", false, u"\U0001F602" + grin + smiley, {{0, 4}}, u"|"},
      {u"[a-\U0001F600]", false, smiley + u"\uFFFDb", {{2, 3}, {3, 4}}, u"||"},
      {u"[^a-\U0001F600]", false, smiley + grin, {{0, 2}}, u"|"},
      {u"(.*)[\U0001F603]", false, grin + smiley + u"a", {{0, 4}}, grin + u"|"},
      {u"x[^\U0001F600]", false, u"x" + grin + u"x" + smiley, {{3, 6}}, u"|"},
      // A quantifier after a supplementary character repeats the whole pair.
      {u"\U0001F600+", false, grin + grin + u"a", {{0, 4}}, u"|"},
      {u"a\U0001F600?b", false, u"aba" + grin + u"b", {{0, 2}, {2, 6}}, u"||"},
      {u"(?:\U0001F600|\U0001F603){2}", false, smiley + grin, {{0, 4}}, u"|"},
  };
  for (const Row& r : rows) {
    for (TVQEditDataFormat format : {6, 7, 1, 4}) {
      SCOPED_TRACE(::testing::Message() << "format " << int(format) << ", regex " << plat::Utf16ToUtf8(r.regex));
      std::u16string groups;
      EXPECT_EQ(Matches(r.regex, r.text, format, r.ignoreCase, &groups), r.spans);
      EXPECT_EQ(plat::Utf16ToUtf8(groups), plat::Utf16ToUtf8(r.groups));
    }
  }
}

TEST(SupplementarySearch, ReplaceAllKeepsPairsAndLineBreaks) {
  EXPECT_EQ(RegexReplaceAll(u"x\U0001F600y", u"x*", u"-"), u"-\U0001F600-y-");
  EXPECT_EQ(RegexReplaceAll(u"ab\r\ncd", u".*", u"<$0>"), u"<ab>\r\n<cd>");
}

}  // namespace
