// Regex lists: several regexes compiled into one pattern whose matches tell which item matched, each item
// numbering its own capture groups, and a failing item discarding the whole list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pattern/VQRegexParserMulti.h"
#include "platform/strings.h"
#include "textbuffer/VQEditDataUnicodeString.h"

namespace {

std::u16string W(const std::string& s) { return plat::Utf8ToUtf16(s); }

// Records the tag of the branch end that a match reached.
struct TagRecorder {
  intptr_t Last = 0;
  static THookCode Hook(void* object, TBackTrackInfo& state) {
    static_cast<TagRecorder*>(object)->Last = reinterpret_cast<intptr_t>(state.Token->Tag);
    return kHookContinue;
  }
  TPatternTokenCallback Callback() { return {&TagRecorder::Hook, this}; }
};

void* TagOf(intptr_t item) { return reinterpret_cast<void*>(item); }

// Every match of the list in text as "start:length#item".
std::string Matches(const std::vector<std::string>& items, const std::string& text, bool ignoreCase = false) {
  TRegexParserMulti parser(false, false, false);
  TagRecorder recorder;
  TRegexOptions options;
  options.CaseInsensitive = ignoreCase;
  for (size_t i = 0; i < items.size(); ++i)
    parser.AddRegexString(W(items[i]), &options, TagOf(static_cast<intptr_t>(i + 1)), recorder.Callback());
  TPatternMatcher matcher(parser.FinishPattern());
  TVQEditorDataUnicodeString data(W(text));
  std::string out;
  for (bool found = matcher.FindFirst(&data); found; found = matcher.FindNext()) {
    if (!out.empty()) out += ' ';
    out += std::to_string(matcher.MatchStart.Offset / 2) + ":" +
           std::to_string((matcher.MatchEnd.Offset - matcher.MatchStart.Offset) / 2) + "#" +
           std::to_string(recorder.Last);
  }
  return out;
}

struct ListCase {
  std::vector<std::string> items;
  std::string text;
  std::string want;
};

TEST(RegexList, MatchesReportTheirItem) {
  const ListCase cases[] = {
      {{"cat", "dog"}, "a dog and a cat", "2:3#2 12:3#1"},
      // Each "\1" refers to its own item's group 1.
      {{"(a)\\1", "(b)\\1"}, "ab aa bb", "3:2#1 6:2#2"},
      // "\2" resolved forward against the item's own groups.
      {{"q", "\\2(x)(y)"}, "yxy q", "4:1#1"},
      {{"(x)(y)\\2", "(z)\\1"}, "xyy zz", "0:3#1 4:2#2"},
      // A named group is numbered after the item's numbered groups, inside the item.
      {{"(a)", "(?<n>b)(c)\\2"}, "bcb a", "0:3#2 4:1#1"},
      // Items with alternatives: every branch end carries the item's tag.
      {{"ab|cd", "e(f|g)"}, "cd eg ab", "0:2#1 3:2#2 6:2#1"},
      // An item ending in "|" matches the empty string too; the list's order decides at one position.
      {{"zz", "x|"}, "zzx", "0:2#1 2:1#2"},
      // An empty item adds nothing.
      {{"a", "", "b"}, "ba", "0:1#3 1:1#1"},
      // Inline modifiers stay within their item.
      {{"(?i)a", "b"}, "AB b", "0:1#1 3:1#2"},
      // A conditional on the item's own group.
      {{"(a)?(?(1)b|c)", "d"}, "ab c d", "0:2#1 3:1#1 5:1#2"},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Matches(c.items, c.text), c.want);
  }
}

TEST(RegexList, NamedReferenceToLaterItemIsBoundAtTheEnd) {
  EXPECT_EQ(Matches({"\\k<w>x", "(?<w>y)"}, "yx y"), "0:1#2 3:1#2");
  TRegexParserMulti parser(false, false, false);
  TagRecorder recorder;
  parser.AddRegexString(u"\\k<nope>", nullptr, nullptr, recorder.Callback());
  try {
    parser.FinishPattern();
    FAIL() << "no error";
  } catch (const ERegexParser& e) {
    EXPECT_EQ(e.Message(), u"Backreference to undefined named capturing group nope");
  }
}

struct ErrorCase {
  std::vector<std::string> items;  // the last one fails
  std::u16string message;
  std::u16string help;
  int64_t start, end;  // in characters of the failing item
};

TEST(RegexList, ItemErrorsUseItemPositionsAndDiscardTheList) {
  const ErrorCase cases[] = {
      {{"(a)(b)", "\\3(x)"}, u"Backreference to undefined numbered capturing group 3", u"brackets.html", 0, 2},
      // Groups of an earlier item are not the item's own.
      {{"(a)", "b\\1"}, u"Backreference to undefined numbered capturing group 1", u"brackets.html", 1, 3},
      {{"(a)", "(?(1)x)"}, u"Conditional references undefined numbered capturing group 1", u"conditional.html", 0, 5},
      {{"ok", "x[ab"}, u"The character class [ab does not have a closing bracket", u"charclass.html", 1, 4},
      {{"ok", "((a)"},
       u"The regex has 1 more opening round bracket than closing round brackets",
       u"brackets.html",
       4,
       4},
      {{"ok", "a)"},
       u"Closing round bracket found without a corresponding opening round bracket",
       u"brackets.html",
       1,
       2},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(plat::Utf16ToUtf8(c.message));
    TRegexParserMulti parser(false, false, false);
    TagRecorder recorder;
    for (size_t i = 0; i + 1 < c.items.size(); ++i)
      parser.AddRegexString(W(c.items[i]), nullptr, TagOf(1), recorder.Callback());
    try {
      parser.AddRegexString(W(c.items.back()), nullptr, TagOf(2), recorder.Callback());
      FAIL() << "no error";
    } catch (const ERegexParser& e) {
      EXPECT_EQ(e.Message(), c.message);
      EXPECT_EQ(e.HelpTopic, c.help);
      EXPECT_EQ(e.StartPos, c.start * 2);
      EXPECT_EQ(e.EndPos, c.end * 2);
    }
    // The good items before the failing one are gone; the parser starts a new list.
    EXPECT_FALSE(parser.HasList());
    EXPECT_EQ(parser.FinishPattern(), nullptr);
    parser.AddRegexString(u"z", nullptr, TagOf(7), recorder.Callback());
    TPatternMatcher m(parser.FinishPattern());
    EXPECT_TRUE(m.FindInString(u"ok z", false));
    EXPECT_EQ(m.MatchStart.Offset, 6);
    EXPECT_EQ(recorder.Last, 7);
  }
}

TEST(RegexList, GroupsOfEveryItemStayInTheChain) {
  TRegexParserMulti parser(false, false, false);
  TagRecorder recorder;
  parser.AddRegexString(u"(a)(b)", nullptr, TagOf(1), recorder.Callback());
  ASSERT_NE(parser.ListGroups, nullptr);
  parser.AddRegexString(u"(c)", nullptr, TagOf(2), recorder.Callback());
  std::vector<int> numbers;
  for (TPatternGroup* g = parser.ListGroups; g; g = g->Next) numbers.push_back(g->Number);
  EXPECT_EQ(numbers, (std::vector<int>{0, 1, 2, 1}));
  TPatternMatcher m(parser.FinishPattern());
  EXPECT_TRUE(m.FindInString(u"xc", true));
  EXPECT_EQ(recorder.Last, 2);
  EXPECT_EQ(parser.ListGroups, nullptr);
}

TEST(RegexList, ParserIsReusableAndTagsSurviveTheOptimiser) {
  TRegexParserMulti parser(false, false, false);
  TagRecorder recorder;
  for (int round = 0; round < 3; ++round) {
    // Items that the optimiser could merge ("abc" and "abd" share a prefix) keep their own tags.
    parser.AddRegexString(u"abc", nullptr, TagOf(1), recorder.Callback());
    parser.AddRegexString(u"abd", nullptr, TagOf(2), recorder.Callback());
    parser.AddRegexString(u"a+", nullptr, TagOf(3), recorder.Callback());
    TPatternMatcher m(parser.FinishPattern());
    EXPECT_TRUE(m.FindInString(u"abd", false));
    EXPECT_EQ(recorder.Last, 2);
    EXPECT_TRUE(m.FindInString(u"aab", false));
    EXPECT_EQ(recorder.Last, 3);
  }
}

}  // namespace
