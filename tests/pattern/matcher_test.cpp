// The backtracking matcher over UTF-16 string buffers: one table of patterns (built with the builder, the
// regular expression they stand for in the comment), texts and every match FindFirst and FindNext give,
// with the first match's group 1; then the behaviours that need their own fixture.
#include <gtest/gtest.h>

#include <functional>

#include "PatternTestBuffers.h"

namespace {

using B = TPatternBuilder;

// One case of the table. The pattern is kept as a recipe, not as a finished object, because the
// matcher takes over what Finish() gives: each run over UTF-16, bytes or UTF-8 has to build its
// own.
struct Row {
  // Read by the failure traces alone and never parsed, so it must be kept in step with build by
  // hand. Rows without a regular expression syntax carry a plain label such as "term start".
  const char* regex;  // what the built pattern stands for
  std::function<void(B&)> build;
  std::u16string text;
  // Half-open spans in UTF-16 units, in the order found: "abc" in "xabcabc" gives {1, 4} and {4,
  // 7}. An empty match has equal ends, as {3, 3}, and an empty list demands that nothing is found.
  std::vector<TSpan> matches;
  // Stays empty when the pattern has no group, when nothing matches, and when the group ends up
  // with an empty capture, as "(a*)*b" on "b" does.
  std::u16string group1 = u"";  // of the first match
};

// These helpers are called inside the rows' lambdas, so the Create function runs again for each
// pattern that is built from a row.
TPatternToken* LineStart() { return TPatternToken::CreateLineStart(); }
TPatternToken* LineEnd() { return TPatternToken::CreateLineEnd(); }
TPatternToken* TextStart() { return TPatternToken::CreateSubjectEdge(true); }
TPatternToken* TextEnd() { return TPatternToken::CreateSubjectEdge(false); }
// Unlike TextEnd this also holds before one closing line break: "a$" finds {1, 2} in "aa\r\n",
// where CR LF counts as one break, but nothing in "a\n\n".
TPatternToken* FinalEnd() { return TPatternToken::CreateFinalBreakEnd(); }
TPatternToken* Boundary(uint8_t kind) { return TPatternToken::CreateWordBoundary(kind); }
// Stricter than Boundary about what may stand beside the term. In "x ax (x x" the x after the
// parenthesis is no term start, while the word start in "ab xab (ab" does hold there.
TPatternToken* Term(uint8_t kind) { return TPatternToken::CreateTermBoundary(kind); }
TPatternToken* Digit() { return TPatternToken::CreateClass(SharedCharSet(TSharedCharSet::Digits), false); }

// Rows are independent of each other. Those with plain ASCII text run in all the passes below, the
// others over UTF-16 and UTF-8 only, so an expected span must hold for every buffer kind.
const Row kRows[] = {
    {"abc", [](B& b) { b.Text(u"abc"); }, u"xabcabc", {{1, 4}, {4, 7}}},
    {"a|ab", [](B& b) { b.Char(u'a').Or().Text(u"ab"); }, u"ab", {{0, 1}}},
    {"ab|a", [](B& b) { b.Text(u"ab").Or().Char(u'a'); }, u"ab", {{0, 2}}},
    {"a*", [](B& b) { b.Char(u'a').Star(); }, u"baa", {{0, 0}, {1, 3}}},
    {"a*", [](B& b) { b.Char(u'a').Star(); }, u"aab", {{0, 2}, {3, 3}}},
    {"a+?", [](B& b) { b.Char(u'a').Plus().Lazy(); }, u"aaa", {{0, 1}, {1, 2}, {2, 3}}},
    {"a{2,3}", [](B& b) { b.Char(u'a').Repeat(2, 3); }, u"aaaaaaa", {{0, 3}, {3, 6}}},
    {"a{2,3}?", [](B& b) { b.Char(u'a').Repeat(2, 3, true); }, u"aaaaa", {{0, 2}, {2, 4}}},
    {".*x", [](B& b) { b.Dot().Star().Char(u'x'); }, u"axbxc\nyx", {{0, 4}, {6, 8}}},
    {".*?x", [](B& b) { b.Dot().Star().Lazy().Char(u'x'); }, u"axbxc", {{0, 2}, {2, 4}}},
    {"[ab]+c", [](B& b) { b.Class(u"ab").Plus().Char(u'c'); }, u"xabac abbc", {{1, 5}, {6, 10}}},
    {"a*+a", [](B& b) { b.Char(u'a').Star().Possessive().Char(u'a'); }, u"aaa", {}},
    {"(?>a*)a", [](B& b) { b.Open(B::kAtomic).Char(u'a').Star().Close().Char(u'a'); }, u"aaa", {}},
    {"(?>a|ab)c", [](B& b) { b.Open(B::kAtomic).Char(u'a').Or().Text(u"ab").Close().Char(u'c'); }, u"abc", {}},
    {"(a|ab)c",
     [](B& b) { b.Open(B::kCapture).Char(u'a').Or().Text(u"ab").Close().Char(u'c'); },
     u"abc",
     {{0, 3}},
     u"ab"},
    {"(ab)+", [](B& b) { b.Open(B::kCapture).Text(u"ab").Close().Plus(); }, u"ababx", {{0, 4}}, u"ab"},
    {"(a|b)*c",
     [](B& b) { b.Open(B::kCapture).Char(u'a').Or().Char(u'b').Close().Star().Char(u'c'); },
     u"abbac",
     {{0, 5}},
     u"a"},
    {"(ab)*?c",
     [](B& b) { b.Open(B::kCapture).Text(u"ab").Close().Star().Lazy().Char(u'c'); },
     u"ababc",
     {{0, 5}},
     u"ab"},
    {"x(?:ab)*?y",
     [](B& b) { b.Char(u'x').Open(B::kPlain).Text(u"ab").Close().Star().Lazy().Char(u'y'); },
     u"xababy xy",
     {{0, 6}, {7, 9}}},
    {"(?:ab){2}", [](B& b) { b.Open(B::kPlain).Text(u"ab").Close().Repeat(2, 2); }, u"ababab", {{0, 4}}},
    {"(?:ab){2,}?c",
     [](B& b) { b.Open(B::kPlain).Text(u"ab").Close().Repeat(2, kUnboundedCount, true).Char(u'c'); },
     u"abc ababababc",
     {{4, 13}}},
    {"(?:ab)++ab", [](B& b) { b.Open(B::kPlain).Text(u"ab").Close().Plus().Possessive().Text(u"ab"); }, u"abab", {}},
    {"(a*)*b", [](B& b) { b.Open(B::kCapture).Char(u'a').Star().Close().Star().Char(u'b'); }, u"b", {{0, 1}}},
    {"(a+)b\\1",
     [](B& b) { b.Open(B::kCapture).Char(u'a').Plus().Close().Char(u'b').BackRef(1); },
     u"aabaa",
     {{0, 5}},
     u"aa"},
    {"(a+)b\\1",
     [](B& b) { b.Open(B::kCapture).Char(u'a').Plus().Close().Char(u'b').BackRef(1); },
     u"aaba",
     {{1, 4}},
     u"a"},
    {"(a)\\1", [](B& b) { b.Open(B::kCapture).Char(u'a').Close().BackRef(1, true); }, u"aA", {{0, 2}}, u"a"},
    {"a(?=b)", [](B& b) { b.Char(u'a').Open(B::kLookahead).Char(u'b').Close(); }, u"acab", {{2, 3}}},
    {"a(?!b)", [](B& b) { b.Char(u'a').Open(B::kNegLookahead).Char(u'b').Close(); }, u"abac", {{2, 3}}},
    {"(?<=b)a", [](B& b) { b.Open(B::kLookbehind).Char(u'b').Close().Char(u'a'); }, u"aaba", {{3, 4}}},
    {"(?<=x\\d+)y",
     [](B& b) { b.Open(B::kLookbehind).Char(u'x').Add(Digit()).Plus().Close().Char(u'y'); },
     u"x12y 1y",
     {{3, 4}}},
    {"(?<!x)y", [](B& b) { b.Open(B::kNegLookbehind).Char(u'x').Close().Char(u'y'); }, u"xyzy", {{3, 4}}},
    {"(?<=ab|c)d",
     [](B& b) { b.Open(B::kLookbehind).Text(u"ab").Or().Char(u'c').Close().Char(u'd'); },
     u"abdcdd",
     {{2, 3}, {4, 5}}},
    {"(?<=(a+))b",
     [](B& b) { b.Open(B::kLookbehind).Open(B::kCapture).Char(u'a').Plus().Close().Close().Char(u'b'); },
     u"caab",
     {{3, 4}},
     u"aa"},
    {"(?<=a(?=b)b)c",
     [](B& b) {
       // The lookbehind reads leftward from c at 2: it takes b and stands at 1, where the nested
       // lookahead must turn round and read rightward to see that same b. Then a is taken at 0. A
       // lookahead that kept the leftward direction would test a instead and fail.
       b.Open(B::kLookbehind).Char(u'a').Open(B::kLookahead).Char(u'b').Close().Char(u'b').Close().Char(u'c');
     },
     u"abc",
     {{2, 3}}},
    {"\\Aa", [](B& b) { b.Add(TextStart()).Char(u'a'); }, u"aa", {{0, 1}}},
    {"a\\z", [](B& b) { b.Char(u'a').Add(TextEnd()); }, u"aa", {{1, 2}}},
    {"a$", [](B& b) { b.Char(u'a').Add(FinalEnd()); }, u"a\n", {{0, 1}}},
    {"a$", [](B& b) { b.Char(u'a').Add(FinalEnd()); }, u"aa\r\n", {{1, 2}}},
    {"a$", [](B& b) { b.Char(u'a').Add(FinalEnd()); }, u"a\n\n", {}},
    {"(?m)^b", [](B& b) { b.Add(LineStart()).Char(u'b'); }, u"b\nb\r\nbb\rb", {{0, 1}, {2, 3}, {5, 6}, {8, 9}}},
    {"(?m)^", [](B& b) { b.Add(LineStart()); }, u"a\r\nb", {{0, 0}, {3, 3}}},  // not between CR and LF
    {"(?m)a$", [](B& b) { b.Char(u'a').Add(LineEnd()); }, u"a\r\naba", {{0, 1}, {5, 6}}},
    {"(?m)$", [](B& b) { b.Add(LineEnd()); }, u"a\r\nb", {{1, 1}, {4, 4}}},
    {"\\bab\\b",
     [](B& b) { b.Add(Boundary(kWordBoundary)).Text(u"ab").Add(Boundary(kWordBoundary)); },
     u"ab cab ab_ ab",
     {{0, 2}, {11, 13}}},
    {"\\Bb", [](B& b) { b.Add(Boundary(kNotWordBoundary)).Char(u'b'); }, u"b ab", {{3, 4}}},
    {"\\mab", [](B& b) { b.Add(Boundary(kWordStart)).Text(u"ab"); }, u"ab xab (ab", {{0, 2}, {8, 10}}},
    {"b\\M", [](B& b) { b.Char(u'b').Add(Boundary(kWordEnd)); }, u"bb b", {{1, 2}, {3, 4}}},
    {"term start", [](B& b) { b.Add(Term(kWordStart)).Char(u'x'); }, u"x ax (x x", {{0, 1}, {8, 9}}},
    {"term end", [](B& b) { b.Char(u'x').Add(Term(kWordEnd)); }, u"x xa x.", {{0, 1}}},
    {"a\\Rb",
     [](B& b) { b.Char(u'a').Add(TPatternToken::CreateLineBreak()).Char(u'b'); },
     u"a\r\nb a\nb a\rb a\n\rb",
     {{0, 4}, {5, 8}, {9, 12}}},
    {"\\X+", [](B& b) { b.Add(TPatternToken::CreateGrapheme()).Plus(); }, u"\u0301e\u0301\u0302x", {{1, 5}}},
    {"Hello (i)", [](B& b) { b.Text(u"Hello", true); }, u"xHELLO hello", {{1, 6}, {7, 12}}},
    {"k (i)", [](B& b) { b.Char(u'K', true); }, u"\u212A s", {{0, 1}}},  // the Kelvin sign lowercases to k
    {"s (i)", [](B& b) { b.Char(u's', true); }, u"\u017F", {}},          // long s does not
    {"[^ab]", [](B& b) { b.Class(u"ab", true); }, u"abc", {{2, 3}}},
    {"a\\Cb", [](B& b) { b.Char(u'a').Any().Char(u'b'); }, u"a\nb", {{0, 3}}},
    {"a.b", [](B& b) { b.Char(u'a').Dot().Char(u'b'); }, u"a\nb", {}},
    {"\\Ga", [](B& b) { b.Add(TPatternToken::CreateSearchStart()).Char(u'a'); }, u"aaba", {{0, 1}, {1, 2}}},
    {"a|", [](B& b) { b.Char(u'a').Or(); }, u"ba", {{0, 0}, {1, 2}}},
    // After a non-empty match the empty match at its end is refused, but not a longer one from there.
    {"a*|b", [](B& b) { b.Char(u'a').Star().Or().Char(u'b'); }, u"aab", {{0, 2}, {2, 3}}},
    {"(a)?(?(1)b|c)",
     [](B& b) {
       // The group is opened in a statement of its own, so that it exists when Group(1) is asked
       // for in the next one.
       b.Open(B::kCapture).Char(u'a').Close().Optional();
       // The condition stands first in the plain group; the alternative before Or() is for a group
       // that took part, the one after it for a group that did not. In "ab c ac" the a at 5 is
       // followed by c, so b fails there, and the search goes on to match the lone c at 6.
       b.Open(B::kPlain).Add(TPatternToken::CreateCondition(b.Group(1))).Char(u'b').Or().Char(u'c').Close();
     },
     u"ab c ac",
     {{0, 2}, {3, 4}, {6, 7}},
     u"a"},
    {"(?(?=a)ab|cd)",
     [](B& b) {
       b.Open(B::kPlain);
       b.Open(B::kLookahead).Char(u'a').Close();
       // Turns the lookahead just closed into the condition of the enclosing group. It must be set
       // before Text(u"ab"), since Last() moves on with each token added.
       b.Last()->ElseBranch = true;
       // Once the condition holds, the else branch is out of reach: at 6 in "cd ab ad" the
       // lookahead sees a, "ab" fails on "ad", and "cd" is not an option.
       b.Text(u"ab").Or().Text(u"cd").Close();
     },
     u"cd ab ad",
     {{0, 2}, {3, 5}}},
    {"\\d+(?:\\.\\d+)?",
     [](B& b) { b.Add(Digit()).Plus().Open(B::kPlain).Char(u'.').Add(Digit()).Plus().Close().Optional(); },
     u"1.5 22 3.",
     {{0, 3}, {4, 6}, {7, 8}}},
};

}  // namespace

TEST(Matcher, PatternTable) {
  for (const Row& r : kRows) {
    // The text is named as well as the pattern because several rows share one, such as "a*". The
    // EXPECT checks don't stop the loop, so one run reports every failing row.
    SCOPED_TRACE(::testing::Message() << r.regex << " in \"" << plat::Utf16ToUtf8(r.text) << "\"");
    B b;
    r.build(b);
    TPatternMatcher m(b.Finish());
    TVQEditorDataUnicodeString data(r.text);
    std::u16string group1;
    // Group 1 has to be read here, before AllMatches moves the matcher on to later matches.
    // Without a match the string stays empty, which is what such a row expects.
    if (m.FindFirst(&data)) group1 = m.GetGroupTextByNumber(1);
    EXPECT_EQ(group1, r.group1);
    // The matcher has already searched once, yet the list must include the first match again, so a
    // new search has to start afresh. The 2 is the bytes per character: byte offsets 2 and 8
    // become {1, 4}.
    EXPECT_EQ(AllMatches(m, data, 2), r.matches);
  }
}

// The same table over byte buffers read through the buffer's own operations: one byte per character, once
// with its fixed width and once pretending to be of variable width; and UTF-8 of one to three bytes per
// character.
TEST(Matcher, PatternTableOverByteBuffers) {
  // Fixed width lets the any-character token jump by arithmetic, variable width makes it read each
  // character; both ways must end in the same spans.
  for (bool variable : {false, true}) {
    for (const Row& r : kRows) {
      // Other characters would not keep one byte per character, so the spans could not be
      // compared; the UTF-8 loop below covers those rows.
      if (!IsPlainASCII(r.text)) continue;
      SCOPED_TRACE(::testing::Message() << r.regex << " in \"" << plat::Utf16ToUtf8(r.text) << "\" variable "
                                        << variable);
      B b;
      r.build(b);
      TPatternMatcher m(b.Finish());
      TPatternTestBytes data(UnicodeToByteString(r.text), 0, variable);
      // Offsets are character positions already, hence the 1. Group 1 is left to the UTF-16 test.
      EXPECT_EQ(AllMatches(m, data, 1), r.matches);
    }
  }
  for (const Row& r : kRows) {
    SCOPED_TRACE(::testing::Message() << r.regex << " in UTF-8 \"" << plat::Utf16ToUtf8(r.text) << "\"");
    B b;
    r.build(b);
    TPatternMatcher m(b.Finish());
    TPatternTestBytes data(plat::Utf16ToUtf8(r.text), 1);
    // Byte offsets differ from the table's spans once a character takes several bytes, so the
    // original text is passed along to relate them. For "\\X+" the leading mark takes two bytes,
    // and the match at bytes 2 to 8 has to come out as {1, 5}.
    EXPECT_EQ(AllMatchesUtf8(m, data, r.text), r.matches);
  }
}
