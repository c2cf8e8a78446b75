// The optimiser on compiled regular expressions: the documented shapes of Finish's output, and every match
// of a regex the same before and after Finish (the regexes written from random trees).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "OptimizeTestSupport.h"
#include "PatternRandomTrees.h"
#include "pattern/VQRegexParser.h"
#include "platform/strings.h"

namespace {

// A regex parser that keeps a copy of each pattern as compiled, before Finish rewrites it.
class TKeepingParser : public TRegexParser {
 public:
  TKeepingParser() : TRegexParser(false, false, false) {}
  std::unique_ptr<TPattern> AsCompiled;

 protected:
  void ResolveForwardRefs(bool allowMissing) override {
    TRegexParser::ResolveForwardRefs(allowMissing);
    AsCompiled = Pattern->Copy();
  }
};

struct RegexShape {
  const char* regex;
  std::string root;
  std::string checks = "";
  bool anchored = false;
  bool multiLine = false;
  std::u16string firstCan = u"", firstCannot = u"";  // when given, FirstChars must be known
};

const RegexShape kRegexShapes[] = {
    {"abc|abd", "\"ab\" {c|d}"},
    {"abc|xyz|abd", "{a b {c|d}|x y z}", "", false, false, u"ax", u"bcdy"},
    {"abc|.x|abd", "{a b c|[^] x|a b d}"},
    {"x(?:ab)y", "\"xaby\""},
    {"(?:a){2}", "\"aa\""},
    {"(?:a*)*", "(a{0,}){0,}"},
    {"\\d+x", "\\p{1,}+ x"},
    {"\\d+5", "\\p{1,} 5"},
    {"hello", "\"hello\""},
    {"(?i)Hello, 2", "\"hello, 2\"/i"},
    {"\\Aabc", "\\A a b c", "", true},
    {"\\Gabc", "a b c", "", true},
    {"^abc", "^ a b c", "", false, true},
    {"(?<=x)abc", "\"abc\"", "<=x"},
    {"\\bfoo", "\"foo\"", "\\b1"},
    {"(?:cat|dog)s?", "{c a t s{0,1}+|d o g s{0,1}+}", "", false, false, u"cd", u"ast"},
};

TEST(OptimizeRegex, DocumentedShapes) {
  for (const RegexShape& row : kRegexShapes) {
    SCOPED_TRACE(row.regex);
    TRegexParser parser(false, false, false);
    TRegexOptions options(false, false, row.multiLine);
    auto p = parser.ParseString(plat::Utf8ToUtf16(row.regex), &options);
    ExpectWellFormed(*p);
    EXPECT_EQ(Dump(p->Root), row.root);
    EXPECT_EQ(Dump(p->StartChecks), row.checks);
    EXPECT_EQ(p->Anchored, row.anchored);
    if (row.firstCan.empty()) continue;
    ASSERT_NE(p->FirstChars, nullptr);
    for (char16_t c : row.firstCan) EXPECT_TRUE(p->FirstChars->Contains(c) != p->FirstCharsNegated) << int{c};
    for (char16_t c : row.firstCannot) EXPECT_FALSE(p->FirstChars->Contains(c) != p->FirstCharsNegated) << int{c};
  }
}

// Random trees written as regexes, compiled; the pattern as compiled and the finished one find the same
// matches with the same captures.
TEST(OptimizeRegex, FinishKeepsEveryMatchOfCompiledRegexes) {
  int compared = 0;
  for (uint32_t seed = 1; seed <= 3000; ++seed) {
    random_trees::Generator gen(seed);
    const std::string regex = random_trees::Show(*gen.Tree(4));
    SCOPED_TRACE(::testing::Message() << "seed " << seed << " " << regex);
    TKeepingParser parser;
    // Every third regex ignores case, every fifth has "^" and "$" at line breaks.
    const TRegexOptions options(false, seed % 3 == 0, seed % 5 == 0);
    std::unique_ptr<TPattern> finished = parser.ParseString(plat::Utf8ToUtf16(regex), &options);
    ASSERT_TRUE(parser.AsCompiled);
    TPatternMatcher before(std::move(parser.AsCompiled)), after(std::move(finished));
    for (int round = 0; round < 3; ++round) {
      std::u16string text = gen.Text();
      for (size_t i = 0; i < text.size(); ++i)  // some capitals for the case-insensitive regexes
        if ((i + seed + round) % 4 == 0) text[i] = static_cast<char16_t>(text[i] - u'a' + u'A');
      TVQEditorDataUnicodeString data(text);
      const auto expected = MatchesFrom(before, data, 0), got = MatchesFrom(after, data, 0);
      if (!expected || !got) continue;
      ++compared;
      ASSERT_EQ(*got, *expected);
    }
  }
  EXPECT_GT(compared, 5000);
}

}  // namespace
