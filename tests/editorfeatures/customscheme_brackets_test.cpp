// Bracket matching of custom schemes: fixed pairs of each range kind, the enclosing pair, the text that closes a
// bracket, regex brackets with pairing and nesting groups, and the cap on how far a partner is sought.
#include <gtest/gtest.h>

#include "customscheme_fixtures.h"

using namespace cscs;

namespace {

// "bracket-partner/state", "-" for no bracket, "bracket/2" for an unmatched one.
std::string Match(TCSCSParser& P, int64_t Pos, bool AtCaret = true, bool Enclosing = false, bool ForInsert = false) {
  // bs carries the position in and the bracket's start out, negative when there is none. The state
  // starts at 9, a value no case expects, so a call that finds a bracket but leaves the state
  // unset fails the comparison.
  int64_t bs = Pos, be = -1, ms = -1, me = -1;
  uint8_t state = 9;
  P.FindBracketMatch(AtCaret, Enclosing, ForInsert, bs, be, ms, me, state);
  if (bs < 0) return "-";
  std::string out = std::to_string(bs) + "-" + std::to_string(be);
  if (ms >= 0) out += ">" + std::to_string(ms) + "-" + std::to_string(me);
  return out + "/" + std::to_string(state);
}

// One lookup with fixed pairs; pos counts characters of the text, and want uses the notation of
// Match.
struct FixedCase {
  const char* what;
  std::vector<Pair> pairs;
  std::string text;
  int64_t pos;
  std::string want;
};

TEST(CustomSchemeBrackets, FixedPairs) {
  // In "(a(b)c)" the nesting pair counts the "(" at 2 and its ")" at 4, and so reaches the ")" at
  // 6. The flat pair ignores the inner opening and stops at 4.
  const Pair nesting{"(", ")", true, 0}, flat{"(", ")", false, 0};
  // Position 5 in the fourth case is the "c", yet the bracket ending there is found. In "[(])"
  // position 1 touches both "[" and "(", and the round bracket that starts there is expected,
  // although the square pair is listed first.
  const FixedCase cases[] = {
      {"nesting: the first opening pairs with the last closing", {nesting}, "(a(b)c)", 0, "0-1>6-7/0"},
      {"without nesting: with the first closing", {flat}, "(a(b)c)", 0, "0-1>4-5/0"},
      {"from the closing side", {nesting}, "(a(b)c)", 6, "6-7>0-1/0"},
      {"a position just after a bracket", {nesting}, "(a(b)c)", 5, "4-5>2-3/0"},
      {"a position inside a longer bracket", {Pair{"begin", "end", true, 0}}, "begin x end", 2, "0-5>8-11/0"},
      {"an unmatched closing", {nesting}, "a)", 1, "1-2/2"},
      {"an unmatched opening is no bracket", {nesting}, "(a", 0, "-"},
      {"no bracket at the position", {nesting}, "(ab)", 2, "-"},
      {"the first pair with a partner wins", {Pair{"[", "]", true, 0}, nesting}, "[(])", 1, "1-2>3-4/0"},
  };
  for (const FixedCase& c : cases) {
    SCOPED_TRACE(c.what);
    Scheme s;
    s.pairs = c.pairs;
    const auto p = Load(s);
    // Match is given only the parser, which reaches the text through t, so t has to stay alive
    // during the lookup.
    Colored t(*p, c.text);
    EXPECT_EQ(Match(*p, c.pos), c.want);
  }
}

TEST(CustomSchemeBrackets, RangeKindsFollowTheColouring) {
  const Sub comment{.kind = 1, .els = {El{.regex = "\\*/", .sw = 1}}};
  struct {
    const char* what;
    int kind;
    std::string text;
    int64_t pos;
    std::string want;
  } const cases[] = {
      {"0: the whole text", 0, "(a /*)*/ b)", 0, "0-1>5-6/0"},
      {"6: runs of the same sub-scheme only", 6, "(a /*)*/ b)", 0, "0-1>10-11/0"},
      {"4: the stretch of the sub-scheme", 4, "(a /*)*/ b)", 0, "-"},
      {"4: inside the comment", 4, "/*(x)*/", 2, "2-3>4-5/0"},
      {"1: the run of the bracket", 1, "(a 'x(y)' )", 5, "5-6>7-8/0"},
      {"1: not beyond it", 1, "(a 'x(y)' )", 0, "-"},
      {"2: the quote that starts a string run pairs with the one that ends it", 2, "x 'ab' y", 2, "2-3>5-6/0"},
      {"2: and back", 2, "x 'ab' y", 5, "5-6>2-3/0"},
      {"3: through runs of the same colour", 3, "'(a' + 'b)'", 1, "1-2>9-10/0"},
      {"5: the text that ends the sub-scheme's stretch", 5, "x /* a */ y", 2, "2-4>7-9/0"},
      {"5: and back", 5, "x /* a */ y", 8, "7-9>2-4/0"},
      {"5: only from the start of the stretch", 5, "x /* /* */ y", 5, "-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Scheme s = With({El{.regex = "/\\*", .sw = 3}, El{.regex = "'[^']*'"}}, {comment});
    // Kind 2 uses the same quote on both sides, so nesting is off: an opening could not be told
    // from a closing by its text.
    s.pairs = {c.kind == 2   ? Pair{"'", "'", false, 2}
               : c.kind == 5 ? Pair{"/*", "*/", false, 5}
                             : Pair{"(", ")", true, c.kind}};
    const auto p = Load(s);
    Colored t(*p, c.text);
    // These kinds limit the search by runs and sub-schemes, so the text must be coloured before
    // the lookup.
    t.ParseAll(true);
    EXPECT_EQ(Match(*p, c.pos), c.want);
  }
}

TEST(CustomSchemeBrackets, EnclosingPairAndTheClosingText) {
  Scheme s;
  s.pairs = {{"(", ")", true, 0}, {"[", "]", true, 0}};
  const auto p = Load(s);
  Colored t(*p, "(a [b] c) f(x, [y");
  EXPECT_EQ(Match(*p, 4, false, true), "3-4>5-6/0");
  // From the "c" at 7 the search passes over the complete "[b]" and settles on the round pair
  // around it.
  EXPECT_EQ(Match(*p, 7, false, true), "0-1>8-9/0");
  // The same position without the enclosing flag gives nothing, since no bracket touches it.
  EXPECT_EQ(Match(*p, 7, true, false), "-");
  // Inserting a closing bracket at the end: the nearest unmatched opening decides.
  EXPECT_EQ(Match(*p, 17, true, false, true), "15-16/2");
  bool opening = false;
  std::u16string closing;
  p->GetClosingBracket(opening, closing, 17);
  EXPECT_TRUE(opening);
  EXPECT_EQ(closing, u"]");
}

TEST(CustomSchemeBrackets, PartnerScansAreCapped) {
  Scheme s;
  s.pairs = {{"(", ")", true, 0}};
  const auto p = Load(s);
  // The filler is one character longer than the cap, which puts the partner out of reach from
  // either end. The closing bracket is then reported as unmatched, the opening one as no bracket,
  // as for other fixed pairs.
  const std::string far = "(" + std::string(TCSCSParser::kBracketScanCap + 1, 'x') + ")";
  Colored t(*p, far);
  EXPECT_EQ(Match(*p, static_cast<int64_t>(far.size()) - 1),
            std::to_string(far.size() - 1) + "-" + std::to_string(far.size()) + "/2");
  EXPECT_EQ(Match(*p, 0), "-");
  // Attaching a second text to the same parser makes it the one searched. With cap - 10 filler
  // characters the closing bracket starts at cap - 9, within reach.
  Colored near(*p, "(" + std::string(TCSCSParser::kBracketScanCap - 10, 'x') + ")");
  EXPECT_EQ(Match(*p, 0), "0-1>" + std::to_string(TCSCSParser::kBracketScanCap - 9) + "-" +
                              std::to_string(TCSCSParser::kBracketScanCap - 8) + "/0");
}

// The open and close values name the regex groups that hold each bracket. A shared pairing name
// ties the round brackets of the outer scheme to those in the comment, unless OneSub keeps them
// apart. With NestAll, round and square brackets share one nesting group, so crossing pairs can be
// noticed.
Scheme RegexBrackets(bool NestAll, bool OneSub = false) {
  const std::string nesting = NestAll ? "all" : "";
  return With(
      {El{.regex = "(\\()|(\\))",
          .open = "1",
          .close = "2",
          .pairing = "round",
          .nesting = nesting,
          .oneSub = OneSub,
          .closing = ")"},
       El{.regex = "(\\[)|(\\])",
          .open = "1",
          .close = "2",
          .pairing = "square",
          .nesting = nesting,
          .oneSub = OneSub,
          .closing = "]"},
       El{.regex = "(<)(\\w+)>", .open = "1", .pairing = "tag", .closing = "</$2>"}, El{.regex = "/\\*", .sw = 3}},
      {Sub{.kind = 1,
           .els = {El{.regex = "\\*/", .sw = 1}, El{.regex = "(\\()|(\\))",
                                                    .open = "1",
                                                    .close = "2",
                                                    .pairing = "round",
                                                    .nesting = nesting,
                                                    .oneSub = OneSub}}}});
}

// In "( [ ) ]" the round pair encloses an open "[", hence state 1. In "(( )" without nesting the
// later opening takes the ")", leaving the first one unmatched with state 2.
TEST(CustomSchemeBrackets, RegexBrackets) {
  struct {
    const char* what;
    bool nestAll;
    std::string text;
    int64_t pos;
    std::string want;
  } const cases[] = {
      {"matched", true, "(a[b]c)", 0, "0-1>6-7/0"},
      {"a position just after a bracket", true, "(a[b]c)", 1, "0-1>6-7/0"},
      {"from the closing side", true, "(a[b]c)", 5, "4-5>2-3/0"},
      {"incorrectly nested", true, "( [ ) ]", 0, "0-1>4-5/1"},
      {"without a nesting group two openings do not nest", false, "(( )", 0, "0-1/2"},
      {"the second of them pairs", false, "(( )", 1, "1-2>3-4/0"},
      {"an unmatched closing", true, "a)", 2, "1-2/2"},
      {"not on a bracket", true, "(ab)", 2, "-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto p = Load(RegexBrackets(c.nestAll));
    Colored t(*p, c.text);
    // Regex brackets are recorded while the text is coloured, so there is nothing to look up
    // before this.
    t.ParseAll(true);
    EXPECT_EQ(Match(*p, c.pos), c.want);
    // Partners are kept in the records.
    EXPECT_EQ(Match(*p, c.pos), c.want);
  }
}

TEST(CustomSchemeBrackets, RegexBracketsWithinOneSubScheme) {
  for (bool oneSub : {false, true}) {
    const auto p = Load(RegexBrackets(true, oneSub));
    Colored t(*p, "( /* ) */ )");
    t.ParseAll(true);
    // Without oneSub the ")" at 5 inside the comment is the partner. With it the opening is
    // expected to be unmatched, and the ")" at 10 after the comment is not taken either.
    EXPECT_EQ(Match(*p, 0), oneSub ? "0-1/2" : "0-1>5-6/0");
  }
}

TEST(CustomSchemeBrackets, RegexOpeningWhileTheColouringIsIncomplete) {
  const auto p = Load(RegexBrackets(true));
  Colored t(*p, "( x\ny z");
  t.ParseAll(true);
  EXPECT_EQ(Match(*p, 0), "0-1/2");
  // The background parse has not reached the end yet: no answer rather than a wrong one.
  t.Data->TruncateAt(t.Text->Size - 1);
  // The bracket's record must survive the truncation; otherwise the empty answer below would
  // merely mean that no bracket was known.
  ASSERT_EQ(t.Records().BracketCount(), 1);
  EXPECT_EQ(Match(*p, 0), "-");
}

TEST(CustomSchemeBrackets, RegexEnclosingAndClosingText) {
  const auto p = Load(RegexBrackets(true));
  Colored t(*p, "<b>(x [y] z)");
  t.ParseAll(true);
  EXPECT_EQ(Match(*p, 10, false, true), "3-4>11-12/0");
  bool opening = false;
  std::u16string closing;
  p->GetClosingBracket(opening, closing, 0);
  EXPECT_TRUE(opening);
  // The closing text is a template: "$2" in "</$2>" is filled from the second group of the match,
  // here the "b" of "<b>".
  EXPECT_EQ(closing, u"</b>");
  p->GetClosingBracket(opening, closing, 8);  // the end of "[" ... "]": the record that starts there
  EXPECT_FALSE(opening);
  EXPECT_EQ(closing, u"]");
  // Nothing starts at 5, and closing still holds "]" from the previous call, so this also checks
  // that it is emptied.
  p->GetClosingBracket(opening, closing, 5);
  EXPECT_EQ(closing, u"");
}

TEST(CustomSchemeBrackets, RegexPartnerScansAreCapped) {
  const auto p = Load(RegexBrackets(true));
  // Lowering the cap on this parser lets a text of 202 characters exceed it. Unlike a fixed pair,
  // an unmatched regex opening is still reported, with state 2.
  p->BracketScanCap = 100;
  Colored t(*p, "(" + std::string(200, 'x') + ")");
  t.ParseAll(true);
  EXPECT_EQ(Match(*p, 0), "0-1/2");
}

TEST(CustomSchemeBrackets, EditsResetThePartners) {
  const auto p = Load(RegexBrackets(true));
  Colored t(*p, "(a) (b)");
  t.ParseAll(true);
  // This lookup matters for the test: it stores the partner at 2, which would be out of date after
  // the deletion.
  EXPECT_EQ(Match(*p, 0), "0-1>2-3/0");
  t.Text->DeleteBetween(2, 3);
  // The text is changed first, so the size passed here is the new one. The data is told of the
  // edit before the text is parsed again.
  t.Data->Deleted(2, 1, t.Text->Size);
  t.Parse(0, t.Text->Size, true);
  // "(a (b)": the first opening has lost its partner, the second keeps one.
  EXPECT_EQ(Match(*p, 0), "0-1/2");
  EXPECT_EQ(Match(*p, 3), "3-4>5-6/0");
}

}  // namespace
