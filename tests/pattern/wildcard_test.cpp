// The wildcard compiler: "?", "*" and classes, merged neighbours, the anchorings and scopes, lists with
// tagged items, the two errors, and a differential test against fnmatch(3) on the syntax both share.
#include <fnmatch.h>
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "pattern/VQWildcardParser.h"
#include "platform/strings.h"

namespace wildcard_test {

namespace {

// The tests write patterns and subjects as UTF-8, while the parser and matcher take UTF-16.
std::u16string W(const std::string& s) { return plat::Utf8ToUtf16(s); }

// Compiles with whatever Options the parser holds at the moment. The match covers the whole text
// only because callers set kWildcardAnchorSubject first; with another anchoring this would also
// return true for a partial match.
bool WholeMatch(TWildcardParser& parser, const std::string& wildcard, const std::string& text) {
  TPatternMatcher m(parser.ParseString(W(wildcard)));
  return m.FindInString(W(text), false);
}

TWildcardParser& MaskLikeParser() {
  // One parser serves several tests, so each caller gets the same object, not a copy.
  static TWildcardParser parser(false, false);
  // Set again on every call, so that options changed through an earlier reference do not carry
  // over. The leading true makes matching ignore case, as "[b]" on "B" below relies on.
  parser.Options = {true, kWildcardScopeAny, kWildcardSpacesLiteral, kWildcardAnchorSubject};
  return parser;
}

struct WildCase {
  const char* wildcard;
  const char* text;
  bool want;
};

TEST(Wildcard, WholeSubjectMatches) {
  const WildCase cases[] = {
      {"a?c", "ac", true},  // "?" matches zero or one character
      {"a?c", "abc", true},    {"a?c", "abbc", false},   {"???", "", true},        {"???", "abc", true},
      {"???", "abcd", false},  {"*", "", true},          {"*.txt", "a.TXT", true}, {"*.txt", "a.txt.bak", false},
      {"[!a-c]x", "dx", true}, {"[!a-c]x", "bx", false}, {"[!a-c]x", "Bx", false}, {"[^a]", "b", true},
      {"[]]", "]", true},      {"[]]", "a", false},      {"[-a]", "-", true},      {"[-a]", "A", true},
      {"[a-]", "-", true},     {"[a-]", "b", false},     {"[!--]", "-", false},    {"[!--]", "x", true},
      {"[ab]c", "Bc", true},   {"[b]", "B", true},       {"[!b]", "B", false},     {"a*b*c", "aXbYbc", true},
      {"a*b*c", "acb", false}, {"%x%", "%X%", true},     {"a b", "a b", true},     {"a b", "a  b", false},
      {"[/]", "/", true},
  };
  for (const WildCase& c : cases) {
    SCOPED_TRACE(std::string(c.wildcard) + " on " + c.text);
    EXPECT_EQ(WholeMatch(MaskLikeParser(), c.wildcard, c.text), c.want);
  }
}

// Counts the nodes of a finished pattern's root chain.
int ChainLength(const TPattern& p) {
  int n = 0;
  for (const TPatternToken* t = p.Root; t; t = t->Next) ++n;
  return n;
}

TEST(Wildcard, NeighboursMerge) {
  TWildcardParser& parser = MaskLikeParser();
  // Start anchor, one any-character node, end anchor.
  for (const char* w : {"*", "**", "*?*", "???"}) {
    SCOPED_TRACE(w);
    std::unique_ptr<TPattern> p = parser.ParseString(W(w));
    // Fatal on purpose: the next line follows Root->Next, which a shorter chain might not have.
    ASSERT_EQ(ChainLength(*p), 3);
    const TPatternToken* any = p->Root->Next;
    EXPECT_EQ(any->MinCount, 0);
    // The limits of merged neighbours add up: three "?" of at most one character each give 3, and
    // a single "*" in the run makes it unbounded.
    EXPECT_EQ(any->MaxCount, std::string(w) == "???" ? 3 : kUnboundedCount);
  }
}

TEST(Wildcard, Errors) {
  TWildcardParser& parser = MaskLikeParser();
  try {
    parser.ParseString(u"x[c-a]");
    FAIL();
  } catch (const EWildcardParser& e) {
    EXPECT_EQ(e.Message(),
              u"Inverted character class ranges are not supported.  Specify the character with the lowest "
              u"ASCII/Unicode index first.");
    // Positions are byte offsets into the UTF-16 text: "a" is the unit at index 4, so it spans
    // bytes 8 to 10.
    EXPECT_EQ(e.StartPos, 8);  // the range's end character
    EXPECT_EQ(e.EndPos, 10);
  }
  try {
    parser.ParseString(u"x[ab");
    FAIL();
  } catch (const EWildcardParser& e) {
    EXPECT_EQ(e.Message(), u"The character class [ab does not have a closing bracket");
    // The range runs from the opening bracket, index 1 and so byte 2, to the end of the four-unit
    // pattern, byte 8.
    EXPECT_EQ(e.StartPos, 2);
    EXPECT_EQ(e.EndPos, 8);
  }
  // The parser is ready again after an error.
  EXPECT_TRUE(WholeMatch(parser, "a*", "abc"));
}

struct AnchorCase {
  TWildcardOptions options;
  const char* wildcard;
  const char* text;
  // Both count UTF-16 units, not bytes.
  int start, length;  // -1: no match
};

TEST(Wildcard, AnchoringsScopesAndSpaces) {
  const TWildcardOptions none{false, kWildcardScopeAny, kWildcardSpacesLiteral, kWildcardAnchorNone};
  const TWildcardOptions lines{false, kWildcardScopeLine, kWildcardSpacesLiteral, kWildcardAnchorLines};
  const TWildcardOptions terms{false, kWildcardScopeNonSpace, kWildcardSpacesLiteral, kWildcardAnchorTerms};
  const TWildcardOptions words{false, kWildcardScopeWordChars, kWildcardSpacesLiteral, kWildcardAnchorWords};
  const TWildcardOptions spaces{false, kWildcardScopeAny, kWildcardSpacesWhitespace, kWildcardAnchorNone};
  // In "ab bcd e" the "b" at index 1 lies inside a term, so the match starts at index 3, and the
  // non-space scope stops "*" before the next space, giving length 3.
  const AnchorCase cases[] = {
      {none, "b*", "abbbc", 1, 4},   // without anchoring a trailing "*" is greedy
      {none, "*", "xy", 0, 2},       // a lone "*" must match something
      {none, "a*c", "abcbc", 0, 3},  // inner "*" lazy
      {lines, "b*", "x\nbcd\ne", 2, 3}, {lines, "b*", "xbcd", -1, 0},    {terms, "b*", "ab bcd e", 3, 3},
      {words, "b*", "ab,bcd e", 3, 3},  {spaces, "a b", "a \t b", 0, 5}, {spaces, "a  b", "a b", -1, 0},
  };
  for (const AnchorCase& c : cases) {
    SCOPED_TRACE(std::string(c.wildcard) + " on " + c.text);
    TWildcardParser parser(false, false);
    parser.Options = c.options;
    TPatternMatcher m(parser.ParseString(W(c.wildcard)));
    const bool found = m.FindInString(W(c.text), false);
    EXPECT_EQ(found, c.start >= 0);
    // Positions are compared only when a match was both expected and found; a row with -1 has
    // none.
    if (found && c.start >= 0) {
      // Offsets are in bytes, two per unit: "b*" on "abbbc" starts at byte 2 and ends at byte 10,
      // which gives start 1 and length 4.
      EXPECT_EQ(m.MatchStart.Offset / 2, c.start);
      EXPECT_EQ((m.MatchEnd.Offset - m.MatchStart.Offset) / 2, c.length);
    }
  }
}

TEST(Wildcard, PlaceholdersAreLiteralWithoutAPlaceholderObject) {
  // The other parsers here pass false first. With true and no placeholder object supplied,
  // "%name%" has to match its own characters.
  TWildcardParser parser(true, false);
  parser.Options.Anchoring = kWildcardAnchorSubject;
  EXPECT_TRUE(WholeMatch(parser, "%name%.txt", "%name%.txt"));
}

// The object must be the address of a void*, since the hook writes the current token's tag through
// it. A later call overwrites an earlier one.
THookCode RecordTag(void* object, TBackTrackInfo& state) {
  *static_cast<void**>(object) = state.Token->Tag;
  return kHookContinue;
}

TEST(WildcardList, ItemsReportTheirTag) {
  TWildcardParserMulti parser(false, false);
  parser.Options = {true, kWildcardScopeAny, kWildcardSpacesLiteral, kWildcardAnchorSubject};
  void* matched = nullptr;
  // Only the addresses serve as tags; the values are never read.
  int tags[3];
  parser.AddWildcardString(u"*.c", &tags[0], {&RecordTag, &matched});
  parser.AddWildcardString(u"*.h", &tags[1], {&RecordTag, &matched});
  parser.AddWildcardString(u"read*", &tags[2], {&RecordTag, &matched});
  TPatternMatcher m(parser.FinishPattern());
  // "readme.c" fits both "*.c" and "read*", and the item added first wins.
  const std::pair<const char16_t*, void*> cases[] = {
      {u"a.c", &tags[0]}, {u"x.H", &tags[1]}, {u"README", &tags[2]}, {u"readme.c", &tags[0]}, {u"a.cpp", nullptr}};
  for (const auto& [name, tag] : cases) {
    // Cleared for each name, because a name that matches nothing must leave it null: after
    // "readme.c" the old tag would otherwise still stand for "a.cpp".
    matched = nullptr;
    EXPECT_EQ(m.FindInString(name, false), tag != nullptr);
    EXPECT_EQ(matched, tag);
  }
  // A failing item discards the list.
  parser.AddWildcardString(u"a", &tags[0], {&RecordTag, &matched});
  EXPECT_THROW(parser.AddWildcardString(u"[b", &tags[1], {&RecordTag, &matched}), EWildcardParser);
  // Null shows that the valid item "a", added before the failure, is gone too.
  EXPECT_EQ(parser.FinishPattern(), nullptr);
}

// fnmatch(3) with FNM_CASEFOLD agrees with our wildcards on "*", "[...]" with "!" and ranges, and literals,
// as long as no "?" is used ("?" is one character there, zero or one here) and no backslash (an escape there).
TEST(Wildcard, AgreesWithFnmatch) {
  // The fixed seed repeats the same wildcards and names on every run, so a failure can be
  // reproduced.
  std::mt19937 rng(12345);
  // "*" is listed twice to be drawn twice as often as each other atom.
  const std::string atoms[] = {"a", "b", "C", ".", "*", "*", "[ab]", "[!a]", "[a-c]", "[!b-c]", "x", "-"};
  const std::string letters = "abcABC.x-";
  TWildcardParser& parser = MaskLikeParser();
  for (int round = 0; round < 400; ++round) {
    std::string wildcard;
    for (int n = rng() % 5 + 1; n > 0; --n) wildcard += atoms[rng() % std::size(atoms)];
    TPatternMatcher m(parser.ParseString(W(wildcard)));
    for (int k = 0; k < 20; ++k) {
      std::string name;
      // Zero to five letters, so empty names are tried as well.
      for (int n = rng() % 6; n > 0; --n) name += letters[rng() % letters.size()];
      // fnmatch returns 0 for a match. FNM_PERIOD is left out, so "*" there also takes a leading
      // dot, which these names can have.
      const bool want = fnmatch(wildcard.c_str(), name.c_str(), FNM_CASEFOLD) == 0;
      ASSERT_EQ(m.FindInString(W(name), false), want) << wildcard << " on " << name;
    }
  }
}

}  // namespace

}  // namespace wildcard_test
