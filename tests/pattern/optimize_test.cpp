// The pattern optimiser: random patterns matched with and without Finish must give identical matches and
// captures; then the shapes the passes produce, the token relations, the first-character sets, the
// unused-group pruning and deep nesting.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "OptimizeTestSupport.h"
#include "PatternRandomTrees.h"
#include "pattern/VQPatternOptimize.h"

namespace optimize_test {

namespace {

using B = TPatternBuilder;

// ---- Helpers

std::unique_ptr<TPattern> Built(const std::function<void(B&)>& build) {
  B b;
  build(b);
  return b.Finish();
}

std::unique_ptr<TPattern> Finished(const std::function<void(B&)>& build) {
  auto p = Built(build);
  p->Finish();
  return p;
}

TPatternToken* Digit() { return TPatternToken::CreateClass(SharedCharSet(TSharedCharSet::Digits), false); }

// ---- The differential test

// Random patterns (with every kind of start the optimiser looks at) over random texts: every match from
// FindFirst and FindNext, and from a start inside the text, with every capture, is the same with and
// without Finish, and the same again for a copy of the finished pattern and after OptimizeUnusedGroups
// (there only the groups in use are compared). Counters make sure the passes really fired.
TEST(OptimizeDifferential, FinishKeepsEveryMatchAndCapture) {
  int compared = 0, found = 0, anchored = 0, firstChars = 0, startChecks = 0, possessive = 0, texts = 0;
  for (uint32_t seed = 1; seed <= 10000; ++seed) {
    random_trees::Generator gen(seed, true);
    const auto tree = gen.Lead(gen.Tree(4));
    const int groups = gen.groups;
    const auto build = [&] {
      B b;
      random_trees::Build(*tree, b);
      for (int g = 1; g <= groups; ++g) b.Group(g);
      auto p = b.Finish();
      // Some patterns first get what the wrappers add.
      if (seed % 10 == 0) p->MakeWholeMatch();
      if (seed % 10 == 1) p->SetWholeWords(true);
      if (seed % 10 == 2) p->AddWordBounds();
      return p;
    };
    TPatternMatcher plain(build());
    auto finishedPattern = build();
    finishedPattern->Finish();
    SCOPED_TRACE(::testing::Message() << "seed " << seed << " " << random_trees::Show(*tree)
                                      << "\n  finished: " << Dump(finishedPattern->Root)
                                      << "\n  checks: " << Dump(finishedPattern->StartChecks));
    ExpectWellFormed(*finishedPattern);
    if (HasFailure()) return;
    anchored += finishedPattern->Anchored;
    firstChars += finishedPattern->FirstChars != nullptr;
    startChecks += finishedPattern->StartChecks != nullptr;
    ForEachToken(*finishedPattern, [&](const TPatternToken& t) {
      possessive += t.Possessive;
      texts += t.Kind() == TTokenKind::Text && t.Text.size() > 1;
    });
    TPatternMatcher copy(finishedPattern->Copy());
    TPatternMatcher finished(std::move(finishedPattern));
    auto prunedPattern = build();
    prunedPattern->Finish();
    prunedPattern->OptimizeUnusedGroups();
    ExpectWellFormed(*prunedPattern);
    TPatternMatcher pruned(std::move(prunedPattern));

    for (int round = 0; round < 4; ++round) {
      const std::u16string text = gen.Text();
      // Mostly the direct UTF-16 path; every fourth round the generic reading path over bytes, of fixed or
      // of variable width.
      std::unique_ptr<TVQEditorData> buffer;
      if (round < 3)
        buffer = std::make_unique<TVQEditorDataUnicodeString>(text);
      else
        buffer = std::make_unique<TPatternTestBytes>(UnicodeToByteString(text), 0, seed % 2 == 0);
      TVQEditorData& data = *buffer;
      const int64_t width = data.MinCharWidth;
      for (int64_t start : {int64_t{0}, static_cast<int64_t>(text.size() / 2) * width}) {
        SCOPED_TRACE(::testing::Message() << "in \"" << plat::Utf16ToUtf8(text) << "\" from " << start / width
                                          << (round < 3 ? "" : " (bytes)"));
        const auto expected = MatchesFrom(plain, data, start);
        const auto got = MatchesFrom(finished, data, start);
        const auto copied = MatchesFrom(copy, data, start);
        auto prunedGot = MatchesFrom(pruned, data, start);
        if (!expected || !got || !copied || !prunedGot) continue;  // a budget verdict, not an answer
        ++compared;
        found += !expected->empty();
        ASSERT_EQ(*got, *expected);
        ASSERT_EQ(*copied, *expected);
        // Pruning keeps the spans and the captures of groups in use.
        auto keepUsed = [&](std::vector<TMatchRecord> records, const TPatternMatcher& m) {
          for (TMatchRecord& r : records) {
            int i = 0;
            for (const TPatternGroup* g = m.Pattern->Groups->Next; g; g = g->Next, ++i)
              if (!g->Used) r.groups[i] = {-2, -2};
          }
          return records;
        };
        ASSERT_EQ(keepUsed(*prunedGot, pruned), keepUsed(*expected, pruned));
      }
    }
  }
  EXPECT_GT(found, compared / 4);
  // The passes fire on a fair share of the patterns.
  EXPECT_GT(anchored, 100);
  EXPECT_GT(firstChars, 500);
  EXPECT_GT(startChecks, 100);
  EXPECT_GT(possessive, 300);
  EXPECT_GT(texts, 300);
}

// ---- Shapes

struct ShapeRow {
  const char* regex;  // what the built pattern stands for
  std::function<void(B&)> build;
  std::function<void(TPattern&)> optimise;  // Finish, or one pass on its own
  std::string root;                         // Dump of Root afterwards
  std::string checks = "";                  // Dump of StartChecks afterwards
  bool anchored = false;
};

void FinishAll(TPattern& p) { p.Finish(); }
void FactorOnly(TPattern& p) { OptimizeFactorAlternatives(p); }
void DissolveOnly(TPattern& p) { OptimizeDissolveGroups(p.Root); }
void MergeOnly(TPattern& p) { OptimizeMergeLeadingChars(p); }
void PossessiveOnly(TPattern& p) { OptimizeMakePossessive(p.Root); }

void Chars(B& b, std::u16string_view s, bool ignoreCase = false) {
  for (char16_t c : s) b.Char(c, ignoreCase);
}

const ShapeRow kShapes[] = {
    // Pass 1: equal leading tokens merge; a disjoint alternative is stepped over, an overlapping one stops.
    {"abc|abd", [](B& b) { Chars(b, u"abc"), b.Or(), Chars(b, u"abd"); }, FactorOnly, "a b {c|d}"},
    {"abc|xyz|abd", [](B& b) { Chars(b, u"abc"), b.Or(), Chars(b, u"xyz"), b.Or(), Chars(b, u"abd"); }, FactorOnly,
     "{a b {c|d}|x y z}"},
    {"abc|.x|abd", [](B& b) { Chars(b, u"abc"), b.Or().Any().Char(u'x').Or(), Chars(b, u"abd"); }, FactorOnly,
     "{a b c|. x|a b d}"},
    {"ab|abc (the shorter branch ends in an empty token)", [](B& b) { Chars(b, u"ab"), b.Or(), Chars(b, u"abc"); },
     FactorOnly, "a b {()|c}"},
    {"(?:abc|abd)e: the branches still end at the group",
     [](B& b) { b.Open(B::kPlain), Chars(b, u"abc"), b.Or(), Chars(b, u"abd"), b.Close().Char(u'e'); }, FactorOnly,
     "(a b {c|d}) e"},
    {"a?ab|a?: a repeated token is not merged (\"ab\" must be tried with a? empty before a? alone)",
     [](B& b) { b.Char(u'a').Optional().Text(u"ab").Or().Char(u'a').Optional(); }, FactorOnly,
     "{a{0,1} \"ab\"|a{0,1}}"},
    {"abx|abc|abcd (texts): \"ab\" and \"abc\" overlap, so abcd stays behind abc",
     [](B& b) { b.Text(u"ab").Char(u'x').Or().Text(u"abc").Or().Text(u"ab").Text(u"cd"); }, FactorOnly,
     "{\"ab\" x|\"abc\"|\"ab\" \"cd\"}"},
    // Pass 2: folding and dissolving.
    {"(?:a){2}", [](B& b) { b.Open(B::kPlain).Char(u'a').Close().Repeat(2, 2); }, DissolveOnly, "a{2,2}"},
    {"(?:a+)?", [](B& b) { b.Open(B::kPlain).Char(u'a').Plus().Close().Optional(); }, DissolveOnly, "a{0,}"},
    {"(?:a*)*", [](B& b) { b.Open(B::kPlain).Char(u'a').Star().Close().Star(); }, FinishAll, "(a{0,}){0,}"},
    {"(?:a+)??: a lazy group of a greedy token keeps both",
     [](B& b) { b.Open(B::kPlain).Char(u'a').Plus().Close().Optional().Lazy(); }, DissolveOnly, "(a{1,}){0,1}?"},
    {"(?>a*): a possessive token", [](B& b) { b.Open(B::kAtomic).Char(u'a').Star().Close(); }, DissolveOnly, "a{0,}+"},
    {"(?>a*?): the fewest repetitions, then cut",
     [](B& b) { b.Open(B::kAtomic).Char(u'a').Repeat(1, 5, true).Close(); }, DissolveOnly, "a+"},
    {"(a): a capture group of one token is that token capturing", [](B& b) { b.Open(B::kCapture).Char(u'a').Close(); },
     DissolveOnly, "#1:a"},
    {"(?:(a)){2}: the capture of the last iteration cannot move to the token",
     [](B& b) { b.Open(B::kPlain).Open(B::kCapture).Char(u'a').Close().Close().Repeat(2, 2); }, DissolveOnly,
     "(#1:a){2,2}"},
    {"x(?:ab|c)y", [](B& b) { b.Char(u'x').Open(B::kPlain).Text(u"ab").Or().Char(u'c').Close().Char(u'y'); },
     DissolveOnly, "x {\"ab\" y|c y}"},
    {"x(?:ab)y: the plain group goes and the characters join",
     [](B& b) { b.Char(u'x').Open(B::kPlain).Char(u'a').Char(u'b').Close().Char(u'y'); }, FinishAll, "\"xaby\""},
    // Pass 3: start checks.
    {"(?<=x)abc", [](B& b) { b.Open(B::kLookbehind).Char(u'x').Close(), Chars(b, u"abc"); }, FinishAll, "\"abc\"",
     "<=x"},
    {"(?<=x)(?<!y)abc",
     [](B& b) {
       b.Open(B::kLookbehind).Char(u'x').Close().Open(B::kNegLookbehind).Char(u'y').Close(), Chars(b, u"abc");
     },
     FinishAll, "\"abc\"", "<=x (?<!<y)"},
    {"\\bfoo", [](B& b) { b.Add(TPatternToken::CreateWordBoundary(kWordBoundary)), Chars(b, u"foo"); }, FinishAll,
     "\"foo\"", "\\b1"},
    {"(?<=a)x|(?<=b): a lookbehind with alternatives stays",
     [](B& b) { b.Open(B::kLookbehind).Char(u'a').Close().Char(u'x').Or().Open(B::kLookbehind).Char(u'b').Close(); },
     FinishAll, "{<=a x|<=b}"},
    {"(?<=x)(?s).*y: not in front of an any-character run",
     [](B& b) { b.Open(B::kLookbehind).Char(u'x').Close().Any().Star().Char(u'y'); }, FinishAll, "<=x .{0,} y"},
    // Pass 4: leading characters.
    {"hello", [](B& b) { Chars(b, u"hello"); }, FinishAll, "\"hello\""},
    {"(?i)ab1 2c: digits and spaces join a case-insensitive text", [](B& b) { Chars(b, u"ab1 2c", true); }, MergeOnly,
     "\"ab1 2c\"/i"},
    {"1(?i)a: a case-sensitive start that only matches itself turns case-insensitive",
     [](B& b) { b.Char(u'1').Char(u'a', true).Char(u'k'); }, MergeOnly, "\"1a\"/i k"},
    {"a{3}b+", [](B& b) { b.Char(u'a').Repeat(3, 3).Char(u'b').Plus(); }, MergeOnly, "\"aaa\" b{1,}"},
    {"x: a lone character stays one", [](B& b) { b.Char(u'x').Class(u"ab"); }, MergeOnly, "x []"},
    // Passes 5 and 6: anchoring.
    {"\\Aabc", [](B& b) { b.Add(TPatternToken::CreateSubjectEdge(true)), Chars(b, u"abc"); }, FinishAll, "\\A a b c",
     "", true},
    {"\\Gabc: anchored, \\G dropped", [](B& b) { b.Add(TPatternToken::CreateSearchStart()), Chars(b, u"abc"); },
     FinishAll, "a b c", "", true},
    {"\\Aa|\\Gb",
     [](B& b) {
       b.Add(TPatternToken::CreateSubjectEdge(true)).Char(u'a').Or().Add(TPatternToken::CreateSearchStart()).Char(u'b');
     },
     FinishAll, "{\\A a|\\G b}", "", true},
    {"(?m)^abc: not anchored", [](B& b) { b.Add(TPatternToken::CreateLineStart()), Chars(b, u"abc"); }, FinishAll,
     "^ a b c"},
    {"(?s).*x", [](B& b) { b.Any().Star().Char(u'x'); }, FinishAll, ".{0,} x", "", true},
    {"(?s).*x|y: not with an alternative", [](B& b) { b.Any().Star().Char(u'x').Or().Char(u'y'); }, FinishAll,
     "{.{0,} x|y}"},
    // Pass 7: possessive repetitions.
    {"\\d+x", [](B& b) { b.Add(Digit()).Plus().Char(u'x'); }, PossessiveOnly, "[]{1,}+ x"},
    {"\\d+5", [](B& b) { b.Add(Digit()).Plus().Char(u'5'); }, PossessiveOnly, "[]{1,} 5"},
    {"\\d+(?:x|\\d)", [](B& b) { b.Add(Digit()).Plus().Open(B::kPlain).Char(u'x').Or().Add(Digit()).Close(); },
     PossessiveOnly, "[]{1,} ({x|[]})"},
    {"\\d*x?y", [](B& b) { b.Add(Digit()).Star().Char(u'x').Optional().Char(u'y'); }, PossessiveOnly,
     "[]{0,}+ x{0,1}+ y"},
    {"\\d+ at the end", [](B& b) { b.Char(u'x').Add(Digit()).Plus(); }, PossessiveOnly, "x []{1,}+"},
    {"(?:\\d+,)+: the next iteration starts with the comma's follower",
     [](B& b) { b.Open(B::kPlain).Add(Digit()).Plus().Char(u',').Close().Plus(); }, PossessiveOnly, "([]{1,}+ ,){1,}"},
    {"(?:\\d+,?)+: the next iteration may start with a digit",
     [](B& b) { b.Open(B::kPlain).Add(Digit()).Plus().Char(u',').Optional().Close().Plus(); }, PossessiveOnly,
     "([]{1,} ,{0,1}+){1,}"},
    {"(?>a+)b: the end of an atomic group drops the give-backs anyway",
     [](B& b) { b.Open(B::kAtomic).Char(u'a').Plus().Close().Char(u'a'); }, PossessiveOnly, "(?>a{1,}+) a"},
    {"\\d+\\b: a boundary may be what the digits are given back for",
     [](B& b) { b.Add(Digit()).Plus().Add(TPatternToken::CreateWordBoundary(kWordBoundary)); }, PossessiveOnly,
     "[]{1,} \\b1"},
    {"[a-c]+(?=x): a lookahead counts through its body",
     [](B& b) { b.Class(u"abc").Plus().Open(B::kLookahead).Char(u'x').Close(); }, PossessiveOnly, "[]{1,}+ (?=x)"},
    {"a+(?!b)c: not through a negative lookahead",
     [](B& b) { b.Char(u'a').Plus().Open(B::kNegLookahead).Char(u'b').Close().Char(u'c'); }, PossessiveOnly,
     "a{1,} (?!b) c"},
    {"(an empty pattern)", [](B&) {}, FinishAll, ""},
    // Pass 9: zero-width repetitions.
    {"(?:(?!a))?b: an optional negative lookahead always holds",
     [](B& b) { b.Open(B::kPlain).Open(B::kNegLookahead).Char(u'a').Close().Close().Optional().Char(u'b'); }, FinishAll,
     "() b"},
    {"(?:\\b){2,3}",
     [](B& b) { b.Open(B::kPlain).Add(TPatternToken::CreateWordBoundary(kWordBoundary)).Close().Repeat(2, 3); },
     FinishAll, "\\b1"},
};

TEST(OptimizeShapes, PassesGiveTheDocumentedShapes) {
  for (const ShapeRow& row : kShapes) {
    SCOPED_TRACE(row.regex);
    auto p = Built(row.build);
    row.optimise(*p);
    ExpectWellFormed(*p);
    EXPECT_EQ(Dump(p->Root), row.root);
    EXPECT_EQ(Dump(p->StartChecks), row.checks);
    EXPECT_EQ(p->Anchored, row.anchored);
  }
}

// The search core runs literal patterns without the matcher: a merged text is still a literal.
TEST(OptimizeShapes, MergedLiteralStaysLiteral) {
  auto p = Finished([](B& b) { Chars(b, u"Ab1", true); });
  bool ignoreCase = false;
  EXPECT_FALSE(p->IsLiteral(ignoreCase, false));
  EXPECT_TRUE(p->IsLiteral(ignoreCase, true));
  EXPECT_TRUE(ignoreCase);
  EXPECT_EQ(p->GetLiteralText(), u"ab1");
}

// ---- Matches kept where a rewrite by the letter would change them

struct KeptRow {
  const char* regex;
  std::function<void(B&)> build;
  std::u16string text;
  std::vector<TSpan> matches;   // every match, found the same with and without Finish
  std::u16string group1 = u"";  // of the first match
};

const KeptRow kKept[] = {
    {"a?ab|a?", [](B& b) { b.Char(u'a').Optional().Text(u"ab").Or().Char(u'a').Optional(); }, u"ab", {{0, 2}}},
    {"(?:a+)??",
     [](B& b) { b.Open(B::kPlain).Char(u'a').Plus().Close().Optional().Lazy(); },
     u"aa",
     {{0, 0}, {1, 1}, {2, 2}}},
    {"(?>a?)a", [](B& b) { b.Open(B::kAtomic).Char(u'a').Optional().Close().Char(u'a'); }, u"a", {}},
    {"(?:a++)?a",
     [](B& b) { b.Open(B::kPlain).Char(u'a').Plus().Possessive().Close().Optional().Char(u'a'); },
     u"aa",
     {{0, 1}, {1, 2}}},
    {"(?:a?\?){0,3}b",
     [](B& b) { b.Open(B::kPlain).Char(u'a').Optional().Lazy().Close().Repeat(0, 3).Char(u'b'); },
     u"aab",
     {{0, 3}}},
    {"(?:(a)){2}",
     [](B& b) { b.Open(B::kPlain).Open(B::kCapture).Char(u'a').Close().Close().Repeat(2, 2); },
     u"ab",
     {}},
    {"(?:(a)){2}",
     [](B& b) { b.Open(B::kPlain).Open(B::kCapture).Char(u'x').Close().Close().Repeat(2, 2); },
     u"xx",
     {{0, 2}},
     u"x"},
    {"((?!b))a",
     [](B& b) { b.Open(B::kCapture).Open(B::kNegLookahead).Char(u'b').Close().Close().Char(u'a'); },
     u"ba",
     {{1, 2}},
     u""},
    {"abx|abc|abcd",
     [](B& b) { b.Text(u"ab").Char(u'x').Or().Text(u"abc").Or().Text(u"ab").Text(u"cd"); },
     u"abcd",
     {{0, 3}}},
    {"(?>(?:ba|b){2})",
     [](B& b) { b.Open(B::kAtomic).Open(B::kPlain).Text(u"ba").Or().Char(u'b').Close().Repeat(2, 2).Close(); },
     u"bab",
     {{0, 3}}},
    {"(?:\\B){2,3}? at the end",
     [](B& b) {
       b.Open(B::kPlain).Add(TPatternToken::CreateWordBoundary(kNotWordBoundary)).Close().Repeat(2, 3, true);
     },
     u"a!",
     {{2, 2}}},
    {"(?:(?!a))?b",
     [](B& b) { b.Open(B::kPlain).Open(B::kNegLookahead).Char(u'a').Close().Close().Optional().Char(u'b'); },
     u"ab",
     {{1, 2}}},
    // An empty capture repeated lazily: every further repetition matches nothing again and must not be
    // tried up to MaxCount times (the folded token used to loop here).
    {"(\\B)(?:\\1)+?x",
     [](B& b) {
       b.Open(B::kCapture).Add(TPatternToken::CreateWordBoundary(kNotWordBoundary)).Close();
       b.Open(B::kPlain).BackRef(1).Close().Plus().Lazy().Char(u'x');
     },
     u"!!y",
     {}},
    // Only the word-boundary tests in front of every branch may decide where the first-character scan
    // stops: \B heads one branch of two.
    {"\\<(?:\\Bx|a)",
     [](B& b) {
       b.Add(TPatternToken::CreateWordBoundary(kWordStart)).Open(B::kPlain);
       b.Add(TPatternToken::CreateWordBoundary(kNotWordBoundary)).Char(u'x').Or().Char(u'a').Close();
     },
     u" a",
     {{1, 2}}},
    // The iterations of a group around a capturing lookahead differ: the second takes the condition's
    // other branch. A lookahead token repeated would be tested once.
    {"(?:(?=((?(1)x|)))){2}",
     [](B& b) {
       b.Open(B::kPlain)
           .Open(B::kLookahead)
           .Open(B::kCapture)
           .Open(B::kPlain)
           .Add(TPatternToken::CreateCondition(b.Group(1)));
       b.Char(u'x').Or().Empty().Close().Close().Close().Close().Repeat(2, 2);
     },
     u"y",
     {}},
    {"(?:\\G)*?y",
     [](B& b) { b.Open(B::kPlain).Add(TPatternToken::CreateSearchStart()).Close().Star().Lazy().Char(u'y'); },
     u"xxxz",
     {}},
};

TEST(OptimizeKeeps, MatchesWhereALiteralRewriteWouldChangeThem) {
  for (const KeptRow& row : kKept) {
    SCOPED_TRACE(row.regex);
    for (bool finish : {false, true}) {
      SCOPED_TRACE(finish ? "finished" : "as built");
      auto p = Built(row.build);
      if (finish) p->Finish();
      TPatternMatcher m(std::move(p));
      TVQEditorDataUnicodeString data(row.text);
      EXPECT_EQ(AllMatches(m, data, 2), row.matches);
      if (!row.matches.empty() && m.FindFirst(&data)) {
        EXPECT_EQ(m.GetGroupTextByNumber(1), row.group1);
      }
    }
  }
}

// A conditional whose condition is a lookahead: the group token takes the else branch as its Alternative.
// Its enclosing group dissolves and the lookahead folds into a one-character test; the else branch must
// never become a backtracking alternative.
TEST(OptimizeKeeps, LookaheadConditional) {
  // (?(?=a)[ab]|b)c
  const auto build = [](B& b) {
    TPatternToken* a = TPatternToken::CreateChar(u'a', false, false);
    TPatternToken* condition = TPatternToken::CreateGroup(a);
    a->Parent = condition;
    condition->ZeroWidth = condition->ElseBranch = true;
    b.Open(B::kPlain).Add(condition).Class(u"ab").Or().Char(u'b').Close().Char(u'c');
  };
  auto finished = Finished(build);
  EXPECT_EQ(Dump(finished->Root), "=a [] c");
  EXPECT_EQ(Dump(finished->Root->Alternative), "b c");
  for (const std::u16string text : {u"ac bc ab acbc", u"bbc aac"}) {
    SCOPED_TRACE(plat::Utf16ToUtf8(text));
    const auto expected = MatchesIn(Built(build), text);
    EXPECT_EQ(MatchesIn(Finished(build), text), expected);
    EXPECT_FALSE(expected.empty());
  }
}

// ---- Token relations

using Make = std::function<TPatternToken*()>;

Make Ch(char16_t c, bool ignoreCase = false, bool negated = false) {
  return [=] { return TPatternToken::CreateChar(c, negated, ignoreCase); };
}
Make Tx(std::u16string_view s, bool ignoreCase = false) {
  return [=] { return TPatternToken::CreateText(s, ignoreCase); };
}
Make Cl(std::u16string_view members, bool negated = false) {
  return [=] {
    std::u16string sorted(members);
    std::sort(sorted.begin(), sorted.end());
    return TPatternToken::CreateClass(TPatternChar::CreateFromChars(sorted).release(), negated);
  };
}
Make Cat(uint32_t mask) {
  return [=] { return TPatternToken::CreateCategories(mask); };
}
Make Scr(uint8_t script, bool negated = false) {
  return [=] { return TPatternToken::CreateScript(script, negated); };
}
Make Blk(uint8_t block, bool negated = false) {
  return [=] { return TPatternToken::CreateBlock(block, negated); };
}
Make Backward(Make make) {
  return [=] {
    TPatternToken* t = make();
    t->Backward = true;
    return t;
  };
}

struct DisjointRow {
  const char* what;
  Make a, b;
  bool skipTexts;
  bool disjoint;
};

constexpr uint32_t kLu = 1u << 0, kLl = 1u << 1, kNd = 1u << 8;
constexpr char16_t kKelvin = 0x212A;

const DisjointRow kDisjoint[] = {
    {"different characters", Ch(u'a'), Ch(u'b'), false, true},
    {"equal characters", Ch(u'a'), Ch(u'a'), false, false},
    {"a case-insensitive a and a case-sensitive A", Ch(u'a', true), Ch(u'A'), false, false},
    {"a case-insensitive k and the Kelvin sign", Ch(u'k', true), Ch(kKelvin), false, false},
    {"a case-insensitive k and a class of the Kelvin sign", Ch(u'k', true), Cl(u"\u212A"), false, false},
    {"[^x] and x", Ch(u'x', false, true), Ch(u'x'), false, true},
    {"[^x] and a case-insensitive x", Ch(u'x', false, true), Ch(u'x', true), false, false},
    {"a case-insensitive [^x] and X", Ch(u'x', true, true), Ch(u'X'), false, true},
    {"[^a] and [^b]", Ch(u'a', false, true), Ch(u'b', false, true), false, false},
    {"texts that differ at the second character", Tx(u"ab"), Tx(u"ac"), false, true},
    {"a text and its prefix", Tx(u"ab"), Tx(u"abc"), false, false},
    {"case-insensitive text against a case-sensitive one", Tx(u"ab", true), Tx(u"AC"), false, true},
    {"texts with skipTexts", Tx(u"ab"), Tx(u"cd"), true, false},
    {"a character and a text", Ch(u'x'), Tx(u"ab"), false, true},
    {"a character and a text with skipTexts", Ch(u'x'), Tx(u"ab"), true, false},
    {"read backward, a text counts by its last character", Backward(Tx(u"ab")), Backward(Ch(u'a')), false, true},
    {"read backward, texts by their common end", Backward(Tx(u"xab")), Backward(Tx(u"ab")), false, false},
    {"directions differ", Backward(Ch(u'a')), Ch(u'b'), false, false},
    {"classes without common members", Cl(u"ab"), Cl(u"cd"), false, true},
    {"classes with a common member", Cl(u"ab"), Cl(u"bc"), false, false},
    {"a class inside a negated class", Cl(u"ab", true), Cl(u"a"), false, true},
    {"a negated class and a class reaching out of it", Cl(u"a", true), Cl(u"ab"), false, false},
    {"a character and a class without it", Ch(u'c'), Cl(u"ab"), false, true},
    {"a class and a category it has no member of", Cl(u"ab"), Cat(kNd), false, true},
    {"a class and a category it has a member of", Cl(u"a1"), Cat(kNd), false, false},
    {"categories without a common bit", Cat(kLu), Cat(kLl), false, true},
    {"categories with a common bit", Cat(kLu), Cat(kLu | kLl), false, false},
    {"a character outside the categories", Ch(u'a'), Cat(kLu | kNd), false, true},
    {"a case-insensitive character whose other case is inside", Ch(u'a', true), Cat(kLu), false, false},
    {"two scripts", Scr(usLatin), Scr(usGreek), false, true},
    {"a script and its negation", Scr(usLatin), Scr(usLatin, true), false, true},
    {"two negated scripts", Scr(usLatin, true), Scr(usGreek, true), false, false},
    {"a character of another script", Ch(u'a'), Scr(usGreek), false, true},
    {"two blocks", Blk(1), Blk(2), false, true},
    {"a block and its negation", Blk(1), Blk(1, true), false, true},
    {"a block inside a negated other block", Blk(1), Blk(2, true), false, false},
    {"a byte", [] { return TPatternToken::CreateByte('a', false, false); }, Ch(u'b'), false, false},
    {"any character", [] { return TPatternToken::CreateAnyChar(); }, Ch(u'b'), false, false},
    {"an anchor", [] { return TPatternToken::CreateLineEnd(); }, Ch(u'b'), false, false},
};

TEST(OptimizeRelations, TokensDisjoint) {
  for (const DisjointRow& row : kDisjoint) {
    SCOPED_TRACE(row.what);
    TPatternToken *a = row.a(), *b = row.b();
    EXPECT_EQ(TokensDisjoint(a, b, row.skipTexts), row.disjoint);
    EXPECT_EQ(TokensDisjoint(b, a, row.skipTexts), row.disjoint) << "the relation is symmetric";
    TPatternToken::FreeGraph(a);
    TPatternToken::FreeGraph(b);
  }
}

// Every pair of single-character tokens that TokensDisjoint calls disjoint is checked with the matcher on
// the characters where case and categories are tricky: no character is matched by both.
TEST(OptimizeRelations, DisjointTokensNeverMatchTheSameCharacter) {
  const std::vector<Make> pool = {
      Ch(u'a'),       Ch(u'k', true), Ch(u'K'),           Ch(kKelvin),    Ch(u'x', false, true),
      Ch(u's', true), Ch(0x17F),      Ch(u'i', true),     Ch(0x130),      Ch(0x3C3, true),
      Ch(0x3C2),      Cl(u"ab"),      Cl(u"AK"),          Cl(u"\u212A1"), Cl(u"ab", true),
      Cl(u"k", true), Cat(kLu),       Cat(kLl),           Cat(kNd),       Cat(kLu | kNd),
      Scr(usLatin),   Scr(usGreek),   Scr(usLatin, true), Blk(1),         Blk(2, true),
      Ch(u'1', true), Ch(0xDF, true), Ch(0x1E9E),         Cl(u"\u00DF"),  Scr(usCommon)};
  std::vector<char16_t> sample;
  for (char16_t c = 0; c < 0x250; ++c) sample.push_back(c);
  for (char16_t c = 0x370; c < 0x400; ++c) sample.push_back(c);
  for (char16_t c : {0x1E9E, 0x212A, 0x212B, 0x2126, 0xFF21, 0xFF41}) sample.push_back(c);
  // What each token matches, by the matcher.
  std::vector<std::vector<bool>> accepts;
  for (const Make& make : pool) {
    auto p = std::make_unique<TPattern>();
    p->Root = make();
    p->Anchored = true;
    TPatternMatcher m(std::move(p));
    std::vector<bool> row;
    for (char16_t c : sample) {
      TVQEditorDataUnicodeString data(std::u16string(1, c));
      row.push_back(m.FindFirst(&data));
    }
    accepts.push_back(std::move(row));
  }
  int disjointPairs = 0;
  for (size_t i = 0; i < pool.size(); ++i)
    for (size_t j = 0; j < pool.size(); ++j) {
      TPatternToken *a = pool[i](), *b = pool[j]();
      if (TokensDisjoint(a, b, false)) {
        ++disjointPairs;
        for (size_t k = 0; k < sample.size(); ++k)
          EXPECT_FALSE(accepts[i][k] && accepts[j][k])
              << "tokens " << i << " and " << j << " both match U+" << std::hex << static_cast<int>(sample[k]);
      }
      TPatternToken::FreeGraph(a);
      TPatternToken::FreeGraph(b);
    }
  EXPECT_GT(disjointPairs, 100);
}

TEST(OptimizeRelations, TokensEqual) {
  TPatternGroup g1(u"", 1), g2(u"", 2);
  const auto hook = [](void*, TBackTrackInfo&) -> THookCode { return kHookContinue; };
  const auto otherHook = [](void*, TBackTrackInfo&) -> THookCode { return kHookBacktrack; };
  // The character a with a hook (OnFailed when failed, else OnMatched).
  const auto hooked = [](TPatternTokenCallback::Function code, void* object, bool failed) {
    return std::function<void(B&)>([=](B& b) {
      TPatternToken* t = b.Char(u'a').Last();
      (failed ? t->OnFailed : t->OnMatched) = {code, object};
    });
  };
  struct Row {
    const char* what;
    std::function<void(B&)> a, b;  // the first token of each built pattern is compared
    bool equal;
  };
  const Row rows[] = {
      {"equal characters", [](B& b) { b.Char(u'a'); }, [](B& b) { b.Char(u'a'); }, true},
      {"case modes differ", [](B& b) { b.Char(u'a'); }, [](B& b) { b.Char(u'a', true); }, false},
      {"counts differ", [](B& b) { b.Char(u'a').Plus(); }, [](B& b) { b.Char(u'a').Star(); }, false},
      {"lazy differs", [](B& b) { b.Char(u'a').Plus(); }, [](B& b) { b.Char(u'a').Plus().Lazy(); }, false},
      {"classes with the same members", [](B& b) { b.Class(u"ab"); }, [](B& b) { b.Class(u"ba"); }, true},
      {"classes with other members", [](B& b) { b.Class(u"ab"); }, [](B& b) { b.Class(u"ac"); }, false},
      {"a shared and an own set with the same members", [](B& b) { b.Class(TSharedCharSet::Digits); },
       [](B& b) { b.Class(u"0123456789"); }, true},
      {"groups with equal bodies", [](B& b) { b.Open(B::kPlain).Char(u'a').Or().Text(u"bc").Close(); },
       [](B& b) { b.Open(B::kPlain).Char(u'a').Or().Text(u"bc").Close(); }, true},
      {"bodies with other alternatives", [](B& b) { b.Open(B::kPlain).Char(u'a').Or().Text(u"bc").Close(); },
       [](B& b) { b.Open(B::kPlain).Char(u'a').Or().Text(u"bd").Close(); }, false},
      {"bodies of different length", [](B& b) { b.Open(B::kPlain).Char(u'a').Close(); },
       [](B& b) { b.Open(B::kPlain).Char(u'a').Char(u'b').Close(); }, false},
      {"a lookahead and a plain group", [](B& b) { b.Open(B::kLookahead).Char(u'a').Close(); },
       [](B& b) { b.Open(B::kPlain).Char(u'a').Close(); }, false},
      {"an atomic and a plain group", [](B& b) { b.Open(B::kAtomic).Char(u'a').Close(); },
       [](B& b) { b.Open(B::kPlain).Char(u'a').Close(); }, false},
      {"captures differ", [](B& b) { b.Char(u'a').CaptureLast(1); }, [](B& b) { b.Char(u'a').CaptureLast(2); }, false},
      {"the same hook", hooked(hook, &g1, false), hooked(hook, &g1, false), true},
      {"hooks of other code", hooked(hook, &g1, false), hooked(otherHook, &g1, false), false},
      {"hooks for other objects", hooked(hook, &g1, true), hooked(hook, &g2, true), false},
      {"one hook only", hooked(hook, &g1, false), [](B& b) { b.Char(u'a'); }, false},
      {"tags differ", [&](B& b) { b.Char(u'a').Last()->Tag = &g1; }, [&](B& b) { b.Char(u'a').Last()->Tag = &g2; },
       false},
      {"back-references to one group", [](B& b) { b.BackRef(1); }, [](B& b) { b.BackRef(1); }, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto a = Built(row.a), b = Built(row.b);
    EXPECT_EQ(TokensEqual(a->Root, b->Root), row.equal);
  }
  // Within one pattern, back-references to the same group are equal.
  auto p = Built([](B& b) { b.BackRef(1).Or().BackRef(1); });
  EXPECT_TRUE(TokensEqual(p->Root, p->Root->Alternative));
}

// ---- First characters

struct FirstRow {
  const char* regex;
  std::function<void(B&)> build;
  bool known;
  std::u16string can = u"", cannot = u"";  // characters that can and cannot start a match
};

const FirstRow kFirst[] = {
    {"[ab]x|c", [](B& b) { b.Class(u"ab").Char(u'x').Or().Char(u'c'); }, true, u"abc", u"xd"},
    {"(?i)k|!", [](B& b) { b.Char(u'k', true).Or().Char(u'!'); }, true, u"kK\u212A!", u"l"},
    {"a*b", [](B& b) { b.Char(u'a').Star().Char(u'b'); }, true, u"ab", u"c"},
    {"(?:a|b?)c", [](B& b) { b.Open(B::kPlain).Char(u'a').Or().Char(u'b').Optional().Close().Char(u'c'); }, true,
     u"abc", u"d"},
    {"(?=a)\\w|c", [](B& b) { b.Open(B::kLookahead).Char(u'a').Close().Class(u"ab").Or().Char(u'c'); }, true, u"ac",
     u"b"},
    {"(?<=x)y|z", [](B& b) { b.Open(B::kLookbehind).Char(u'x').Close().Char(u'y').Or().Char(u'z'); }, true, u"yz",
     u"x"},
    {"^y", [](B& b) { b.Add(TPatternToken::CreateLineStart()).Char(u'y'); }, true, u"y", u"x"},
    {"$", [](B& b) { b.Add(TPatternToken::CreateLineEnd()).Char(u'\n'); }, true, u"\n\r\u2028\u0085\x0B", u"a"},
    {"\\R", [](B& b) { b.Add(TPatternToken::CreateLineBreak()); }, true, u"\n\r", u"\x0B a"},
    {"word start", [](B& b) { b.Add(TPatternToken::CreateWordBoundary(kWordStart)).Class(u"ab"); }, true, u"a", u" !"},
    {"term end", [](B& b) { b.Add(TPatternToken::CreateTermBoundary(kWordEnd)).Class(u" \t"); }, true, u" ", u"a!"},
    {"[^a]|b", [](B& b) { b.Class(u"a", true).Or().Char(u'b'); }, true, u"bc", u"a"},
    {"[^ab]|[^bc]", [](B& b) { b.Class(u"ab", true).Or().Class(u"bc", true); }, true, u"ac", u"b"},
    {"a|(?!)", [](B& b) { b.Char(u'a').Or().Add(TPatternToken::CreateClass(new TPatternChar, false)); }, true, u"a",
     u"b"},
    {"[^a]|a: every character", [](B& b) { b.Class(u"a", true).Or().Char(u'a'); }, false},
    {"a|: the pattern may end at once", [](B& b) { b.Char(u'a').Or().Empty(); }, false},
    {"x?", [](B& b) { b.Char(u'x').Optional(); }, false},
    {"(?s).", [](B& b) { b.Any(); }, false},
    {"\\1", [](B& b) { b.Open(B::kCapture).Char(u'a').Close().Optional().BackRef(1); }, false},
    {"(?!a)b", [](B& b) { b.Open(B::kNegLookahead).Char(u'a').Close().Char(u'b'); }, false},
    {"\\b alone", [](B& b) { b.Add(TPatternToken::CreateWordBoundary(kWordBoundary)); }, false},
    {"abc: the matcher's literal search finds it faster", [](B& b) { b.Text(u"abc"); }, false},
    {"\\d+x: so does its scan for one character", [](B& b) { b.Add(Digit()).Plus().Char(u'x'); }, false},
};

TEST(OptimizeFirstChars, SetsOfPossibleFirstCharacters) {
  for (const FirstRow& row : kFirst) {
    SCOPED_TRACE(row.regex);
    auto p = Finished(row.build);
    ASSERT_EQ(p->FirstChars != nullptr, row.known);
    if (!row.known) continue;
    for (char16_t c : row.can) EXPECT_TRUE(p->FirstChars->Contains(c) != p->FirstCharsNegated) << int{c};
    for (char16_t c : row.cannot) EXPECT_FALSE(p->FirstChars->Contains(c) != p->FirstCharsNegated) << int{c};
  }
}

TEST(OptimizeFirstChars, NoneForAnchoredPatternsOrPatternsWithHooks) {
  auto anchored = Finished([](B& b) { b.Add(TPatternToken::CreateSubjectEdge(true)).Char(u'a'); });
  EXPECT_TRUE(anchored->Anchored);
  EXPECT_EQ(anchored->FirstChars, nullptr);
  // a|b where a failing b reports a match: every position is an attempt that the hook turns into a match.
  const auto build = [](B& b) {
    b.Char(u'a').Or().Char(u'b').Last()->OnFailed = {[](void*, TBackTrackInfo&) -> THookCode { return kHookMatch; },
                                                     nullptr};
  };
  auto hooked = Finished(build);
  EXPECT_EQ(hooked->FirstChars, nullptr);
  EXPECT_EQ(MatchesIn(std::move(hooked), u"xy"), (std::vector<TSpan>{{0, 0}, {1, 1}, {2, 2}}));
  EXPECT_EQ(MatchesIn(Built(build), u"xy"), (std::vector<TSpan>{{0, 0}, {1, 1}, {2, 2}}));
}

// ---- Hooks

// A token with hooks sees every attempt and every give-back: the passes that would drop some leave it.
TEST(OptimizeHooks, TokensWithHooksKeepTheirAttempts) {
  const auto hook = [](void*, TBackTrackInfo&) -> THookCode { return kHookContinue; };
  // \d+x with a hook on x: the digits keep their give-backs.
  auto p = Finished([&](B& b) { b.Add(Digit()).Plus().Char(u'x').Last()->OnMatched = {hook, nullptr}; });
  EXPECT_EQ(Dump(p->Root), "[]{1,} x");
  // A hooked repetition is never possessive.
  p = Finished([&](B& b) { b.Add(Digit()).Plus().Last()->OnMatched = {hook, nullptr}; });
  EXPECT_EQ(Dump(p->Root), "[]{1,}");
  // A hooked later alternative is not stepped over.
  p = Built([&](B& b) {
    b.Char(u'a').Char(u'b').Or().Char(u'x').Last()->OnFailed = {hook, nullptr};
    b.Or().Char(u'a').Char(u'c');
  });
  OptimizeFactorAlternatives(*p);
  EXPECT_EQ(Dump(p->Root), "{a b|x|a c}");
  // A hooked character does not join the leading text.
  p = Built([&](B& b) { b.Char(u'a').Char(u'b').Char(u'c').Last()->OnMatched = {hook, nullptr}; });
  OptimizeMergeLeadingChars(*p);
  EXPECT_EQ(Dump(p->Root), "\"ab\" c");
}

// ---- Unused groups

// The graph check names each fault of a hand-broken graph: g = (a) followed by b; each row breaks one link
// and mends it again, so that the pattern frees a well-formed graph.
TEST(PatternGraphCheck, NamesEachFault) {
  TPattern p;
  TPatternToken* a = TPatternToken::CreateChar(u'a', false, false);
  TPatternToken* g = TPatternToken::CreateGroup(a);
  TPatternToken* b = TPatternToken::CreateChar(u'b', false, false);
  a->Parent = g;
  g->Next = b;
  p.Root = g;
  EXPECT_EQ(PatternGraphFault(p), "");

  a->Parent = b;
  EXPECT_EQ(PatternGraphFault(p), "a branch end names a group that does not hold it");
  a->Parent = g;

  a->Next = TPatternToken::CreateChar(u'c', false, false);
  EXPECT_EQ(PatternGraphFault(p), "a branch end with a continuation");
  TPatternToken::FreeGraph(a->Next);
  a->Next = nullptr;

  TPatternToken* outside = TPatternToken::Create();
  b->Next = outside;
  b->SharedNext = true;
  EXPECT_EQ(PatternGraphFault(p), "a shared continuation outside the graph");
  b->Next = nullptr;
  b->SharedNext = false;
  delete outside;

  b->Alternative = g;  // a circle along the owning links
  EXPECT_EQ(PatternGraphFault(p), "a token owned twice");
  b->Alternative = nullptr;
  EXPECT_EQ(PatternGraphFault(p), "");
}

TEST(OptimizeUnusedGroups, DropsUnusedCapturesAndFoldsWhatThatFrees) {
  // (a)(b+)\2: group 1 is referred to by nothing, group 2 by the back-reference.
  const auto build = [](B& b) {
    b.Open(B::kCapture).Char(u'a').Close().Open(B::kCapture).Char(u'b').Plus().Close().Char(u'-').BackRef(2);
  };
  auto p = Finished(build);
  EXPECT_EQ(Dump(p->Root), "#1:a (#2:b{1,}+) - \\2");
  p->OptimizeUnusedGroups();
  EXPECT_EQ(Dump(p->Root), "a (#2:b{1,}+) - \\2");
  TPatternMatcher m(std::move(p));
  TVQEditorDataUnicodeString data(u"xabb-bb");
  ASSERT_TRUE(m.FindFirst(&data));
  EXPECT_EQ(m.MatchStart.Offset, 2);
  EXPECT_FALSE(m.Pattern->Groups->FindByNumber(1)->TookPart());
  EXPECT_EQ(m.GetGroupTextByNumber(2), u"bb");

  // A capture group around a repeated group folds once its capture is gone: (?:(ab))+ becomes (?:ab)+.
  auto q = Finished([](B& b) { b.Open(B::kPlain).Open(B::kCapture).Text(u"ab").Close().Close().Plus(); });
  EXPECT_EQ(Dump(q->Root), "(#1:\"ab\"){1,}");
  q->OptimizeUnusedGroups();
  EXPECT_EQ(Dump(q->Root), "\"ab\"{1,}");
  // An optional lookahead with a capture inside stays until the capture goes.
  auto r =
      Finished([](B& b) { b.Open(B::kLookahead).Open(B::kCapture).Char(u'a').Close().Close().Optional().Char(u'b'); });
  EXPECT_EQ(Dump(r->Root), "(?=#1:a){0,1} b");
  r->OptimizeUnusedGroups();
  EXPECT_EQ(Dump(r->Root), "() b");
}

// ---- Deep and wide patterns

// Graphs come from user input: nesting of any depth costs heap, never native stack.
TEST(OptimizeLimits, DeepNestingIsOptimisedWithoutRecursion) {
  constexpr int kDepth = 100000;
  auto nested = Built([](B& b) {
    for (int i = 0; i < kDepth; ++i) b.Open(i % 1000 == 0 ? B::kCapture : i % 2 ? B::kPlain : B::kAtomic);
    b.Char(u'a').Char(u'b');
    for (int i = 0; i < kDepth; ++i) b.Close();
  });
  nested->Finish();
  ExpectWellFormed(*nested);
  nested->OptimizeUnusedGroups();
  ExpectWellFormed(*nested);
  EXPECT_EQ(MatchesIn(std::move(nested), u"xab"), (std::vector<TSpan>{{1, 3}}));

  // (?:ab|ac|(?:ab|ac|(?: ... d))): each level's two branches merge, and the levels dissolve into one
  // alternation.
  auto alternatives = Built([](B& b) {
    for (int i = 0; i < kDepth; ++i) b.Open(B::kPlain).Text(u"a").Char(u'b').Or().Text(u"a").Char(u'c').Or();
    b.Char(u'd');
    for (int i = 0; i < kDepth; ++i) b.Close();
  });
  alternatives->Finish();
  ExpectWellFormed(*alternatives);
  EXPECT_EQ(Dump(alternatives->Root).substr(0, 21), "{\"a\" {b|c}|\"a\" {b|c}|");
  EXPECT_EQ(MatchesIn(std::move(alternatives), u"xacd"), (std::vector<TSpan>{{1, 3}, {3, 4}}));
}

TEST(OptimizeLimits, DeepRepetitionsAreWalkedWithinTheBudget) {
  // (?:x(?:x(?: ... a+){1,2}){1,2}){1,2}b: from a+ the walk climbs through every enclosing repetition.
  constexpr int kDepth = 100000;
  auto p = Built([](B& b) {
    for (int i = 0; i < kDepth; ++i) b.Open(B::kPlain).Char(u'x');
    b.Char(u'a').Plus();
    for (int i = 0; i < kDepth; ++i) b.Close().Repeat(1, 2);
    b.Char(u'b');
  });
  p->Finish();
  ExpectWellFormed(*p);
  const TPatternToken* t = p->Root;
  while (t->Child) t = t->Child->Next;
  ASSERT_EQ(t->Char, u'a');
  EXPECT_FALSE(t->Possessive) << "the walk ran out before it was done";
}

TEST(OptimizeLimits, LongAlternationsAndChainsStayWithinTheWalkBudgets) {
  constexpr int kCount = 5000;
  // 5,000 words of two characters: those sharing a first character merge as far as the budget of steps
  // over the disjoint ones reaches.
  auto words = Built([](B& b) {
    for (int i = 0; i < kCount; ++i) {
      if (i) b.Or();
      b.Char(static_cast<char16_t>(u'a' + i % 26)).Char(static_cast<char16_t>(0x4E00 + i));
    }
  });
  words->Finish();
  int heads = 0;
  for (const TPatternToken* t = words->Root; t; t = t->Alternative) ++heads;
  EXPECT_LE(heads, 26 * (kCount / kOptimizeFactorSteps + 1));
  EXPECT_EQ(MatchesIn(std::move(words), u"-c\u4E02-"), (std::vector<TSpan>{{1, 3}}));
  // 5,000 optional characters in a row: a repetition would walk all that follows it, so only the last
  // ones, whose walks fit in the budget, become possessive.
  auto chain = Built([](B& b) {
    for (int i = 0; i < kCount; ++i) b.Char(static_cast<char16_t>(0x4E00 + i)).Optional();
  });
  chain->Finish();
  const TPatternToken* last = chain->Root;
  while (last->Next) last = last->Next;
  EXPECT_TRUE(last->Possessive);
  EXPECT_FALSE(chain->Root->Possessive);
}

// ---- What the matcher must do for the rewrites to hold

// Folding turns groups into repeated tokens and moves tests behind the match, so the matcher must treat a
// repeated token as it treats the group it came from, and a refused match must leave nothing behind.
TEST(OptimizeMatcherContract, RepeatedTokensBehaveLikeTheirGroups) {
  // A lazy repetition that matches nothing ends the loop, as an empty group iteration does (this used to
  // try every further repetition up to MaxCount).
  EXPECT_EQ(MatchesIn(Built([](B& b) {
                        b.Open(B::kCapture).Char(u'a').Optional().Close().BackRef(1).Star().Lazy().Char(u'b');
                      }),
                      u"xxxxb"),
            (std::vector<TSpan>{{4, 5}}));
  EXPECT_EQ(MatchesIn(Built([](B& b) {
                        b.Add(TPatternToken::CreateWordBoundary(kNotWordBoundary)).Star().Lazy().Char(u'y');
                      }),
                      u"xxxxz"),
            (std::vector<TSpan>{}));
  // An optional negative lookaround holds whatever its body does.
  EXPECT_EQ(MatchesIn(Built([](B& b) { b.Open(B::kNegLookahead).Char(u'a').Close().Optional().Class(u"ab"); }), u"ab"),
            (std::vector<TSpan>{{0, 1}, {1, 2}}));
}

TEST(OptimizeMatcherContract, RefusedMatchLeavesNoCaptures) {
  // (a)b|c in whole-words mode on "xab c": "ab" is found first and refused (an x precedes it); the match
  // "c" must not report group 1. The same holds when start checks refuse a match.
  auto words = Built([](B& b) { b.Open(B::kCapture).Char(u'a').Close().Char(u'b').Or().Char(u'c'); });
  words->SetWholeWords(true);
  TPatternMatcher m(std::move(words));
  TVQEditorDataUnicodeString data(u"xab c");
  ASSERT_TRUE(m.FindFirst(&data));
  EXPECT_EQ(m.MatchStart.Offset, 8);
  EXPECT_FALSE(m.Pattern->Groups->FindByNumber(1)->TookPart());

  auto checked = Finished([](B& b) {
    b.Open(B::kLookbehind).Char(u' ').Close().Open(B::kPlain).Open(B::kCapture).Char(u'a').Close().Char(u'b').Or();
    b.Char(u'c').Close();
  });
  ASSERT_NE(checked->StartChecks, nullptr);
  TPatternMatcher n(std::move(checked));
  TVQEditorDataUnicodeString text(u"xab c");
  ASSERT_TRUE(n.FindFirst(&text));
  EXPECT_EQ(n.MatchStart.Offset, 8);
  EXPECT_FALSE(n.Pattern->Groups->FindByNumber(1)->TookPart());
}

}  // namespace

}  // namespace optimize_test
