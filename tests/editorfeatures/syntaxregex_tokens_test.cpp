// The regex and replacement tokenizers: kinds, extents and nesting of the tokens they build, the modes in force at
// a token, the reference checks, and a term nested far deeper than any stack would allow recursion for.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "editorfeatures/SyntaxRegexTokens.h"
#include "syntaxinput_box.h"
#include "textbuffer/VQEditDataUnicodeString.h"

namespace syntaxregex_tokens_test {

namespace {

// Keeps the low byte of each character. That suffices for the ASCII texts here, and the result is
// used just for printing failures.
std::string Narrow(std::u16string_view s) { return std::string(s.begin(), s.end()); }

// One token as "text:kind", characters counted from 0; children follow their container.
struct TTok {
  std::u16string Text;
  // The tables compare kinds as plain numbers, so a renumbered kind fails here even where the
  // tests that use the kRx names still pass.
  int Kind;
  friend bool operator==(const TTok&, const TTok&) = default;
};

// googletest finds this through the namespace of TTok and prints both token lists with it when a
// comparison fails.
std::ostream& operator<<(std::ostream& os, const TTok& t) { return os << '"' << Narrow(t.Text) << "\":" << t.Kind; }

// Parses on construction and keeps the text beside the tree, because tokens hold offsets and not
// characters. The tests read the results through Tokens and Find, or from Tree directly.
struct TParsed {
  TVQEditorDataUnicodeString Text;
  TSyntaxRegex Tree;
  explicit TParsed(std::u16string S, bool Replacement = false, bool FreeSpacing = false,
                   TSyntaxRegexCheckBackRefEvent BackRef = nullptr, TSyntaxRegexPlaceholderEvent Placeholder = nullptr)
      : Text(std::move(S)) {
    // Has to precede the parse, which reads the starting mode from the tree it fills. A "(?x)" in
    // the text can still switch the mode on later.
    Tree.FreeSpacing = FreeSpacing;
    if (Replacement) {
      auto& p = SharedRegexReplaceParserSyntax();
      // The parser is shared between callers, so the callbacks are attached through a scope
      // object. It needs a name: an unnamed temporary would be gone before ParseReplacement runs.
      TSyntaxRegexEventsScope scope(p, Placeholder, BackRef);
      p.ParseReplacement(&Text, 0, &Tree, Text.Size);
    } else {
      auto& p = SharedRegexParserSyntax();
      TSyntaxRegexEventsScope scope(p, Placeholder, BackRef);
      p.ParseRegex(&Text, 0, &Tree, Text.Size);
    }
  }
  // Start and Stop are byte offsets at two bytes a character. In "a{2,1}" the second token runs
  // from 2 to 12, which gives substr(1, 5), "{2,1}".
  std::u16string Of(const TSyntaxRegexToken* t) const {
    return Text.Text().substr(t->Start / 2, (t->Stop - t->Start) / 2);
  }
  // Every token in text order (containers with their whole extent).
  std::vector<TTok> Tokens() const {
    std::vector<TTok> out;
    // The walk enters a container before it moves on to what follows, so "(ab)*" yields the whole
    // group first and "ab" second.
    for (const TSyntaxRegexToken* t = Tree.First; t; t = TSyntaxRegex::NextInOrder(t)) out.push_back({Of(t), t->Kind});
    return out;
  }
  // Returns the first token in text order whose whole extent equals the text, or null. A
  // container's extent includes its brackets, so "c" finds the letter inside "(c)" and not the
  // group. When a text occurs twice, the later token can't be reached this way.
  const TSyntaxRegexToken* Find(std::u16string_view text) const {
    for (const TSyntaxRegexToken* t = Tree.First; t; t = TSyntaxRegex::NextInOrder(t))
      if (Of(t) == text) return t;
    return nullptr;
  }
};

TSyntaxRegexCheckBackRefEvent Accepting(std::vector<std::u16string> Names) {
  // The names are captured by value because the callback outlives this call. It writes Ok in both
  // cases, so the caller's earlier value doesn't matter. Numbered references arrive as text too,
  // "3" for "\3".
  return [Names](const std::u16string& Ref, bool, bool& Ok) {
    Ok = std::find(Names.begin(), Names.end(), Ref) != Names.end();
  };
}

TEST(SyntaxRegexTokens, KindsAndExtents) {
  struct TCase {
    std::u16string Regex;
    // Lists containers and leaves together in walk order. Nesting isn't visible in it; Level and
    // Parent are checked in the next test.
    std::vector<TTok> Expected;
  };
  // A quantifier directly after a plain group joins the group's extent, while after a single
  // character it is a token of its own and splits the run: "ab*" gives "a", "b", "*". Kind 39
  // marks one that can't apply, as in "*a", "^*", "a**" or the reversed "{2,1}". A hyphen in a
  // class forms a range only between two single characters, so it is literal in "[a-]", "[\d-z]"
  // and "[a-\q]". An unclosed "[" keeps just the bracket as its extent.
  const TCase cases[] = {
      {u"a{2,1}", {{u"a", 0}, {u"{2,1}", 39}}},
      {u"a{2,}", {{u"a", 0}, {u"{2,}", 21}}},
      {u"{,2}", {{u"{,2}", 0}}},
      {u"ab*", {{u"a", 0}, {u"b", 0}, {u"*", 21}}},
      {u"(ab)*", {{u"(ab)*", 24}, {u"ab", 0}}},
      {u"(?=a)*", {{u"(?=a)", 24}, {u"a", 0}, {u"*", 39}}},
      {u"^*", {{u"^", 7}, {u"*", 39}}},
      {u"a**", {{u"a", 0}, {u"*", 21}, {u"*", 39}}},
      {u"a+?", {{u"a", 0}, {u"+?", 21}}},
      {u"(a)+?", {{u"(a)+?", 24}, {u"a", 0}}},
      {u"*a", {{u"*", 39}, {u"a", 0}}},
      {u"|a", {{u"|", 42}, {u"a", 0}}},
      {u"a||b", {{u"a", 0}, {u"|", 25}, {u"|", 42}, {u"b", 0}}},
      {u"(|a)", {{u"(|a)", 24}, {u"|", 25}, {u"a", 0}}},
      {u"(?(1)a|b|c)", {{u"(?(1)a|b|c)", 45}, {u"a", 0}, {u"|", 25}, {u"b", 0}, {u"|", 37}, {u"c", 0}}},
      {u"(a)(?(1)b)", {{u"(a)", 24}, {u"a", 0}, {u"(?(1)b)", 26}, {u"b", 0}}},
      {u"(a)\\12", {{u"(a)", 24}, {u"a", 0}, {u"\\1", 23}, {u"2", 0}}},
      {u"\\3(a)(b)", {{u"\\3", 44}, {u"(a)", 24}, {u"a", 0}, {u"(b)", 24}, {u"b", 0}}},
      {u"(a)\\k<x>", {{u"(a)", 24}, {u"a", 0}, {u"\\k<x>", 44}}},
      {u"(?<x>a)\\k<x>", {{u"(?<x>a)", 24}, {u"a", 0}, {u"\\k<x>", 23}}},
      {u"[a-z-[aeiou]x]",
       {{u"[a-z-[aeiou]x]", 8}, {u"a", 10}, {u"-", 12}, {u"z", 10}, {u"-[aeiou]", 9}, {u"aeiou", 10}, {u"x", 43}}},
      {u"[a-]", {{u"[a-]", 8}, {u"a", 10}, {u"-", 10}}},
      {u"[-a]", {{u"[-a]", 8}, {u"-a", 10}}},
      {u"[\\d-z]", {{u"[\\d-z]", 8}, {u"\\d", 13}, {u"-z", 10}}},
      {u"[ab-d]", {{u"[ab-d]", 8}, {u"a", 10}, {u"b", 10}, {u"-", 12}, {u"d", 10}}},
      {u"[^a]", {{u"[^a]", 8}, {u"a", 10}}},
      {u"[a-z", {{u"[", 8}, {u"a", 10}, {u"-", 12}, {u"z", 10}}},
      {u"[a-\\q]", {{u"[a-\\q]", 8}, {u"a", 10}, {u"-", 10}, {u"\\q", 37}}},
      {u"[\\x41-\\x5A\\n]", {{u"[\\x41-\\x5A\\n]", 8}, {u"\\x41", 11}, {u"-", 12}, {u"\\x5A", 11}, {u"\\n", 11}}},
      {u"[[:alpha:]]", {{u"[[:alpha:]]", 8}, {u"[:alpha:]", 20}}},
      {u"[[:foo:]]", {{u"[[:foo:]]", 8}, {u"[:foo:]", 41}}},
      {u"[[.a.]]", {{u"[[.a.]]", 8}, {u"[.a.]", 41}}},
      {u"\\Qa*b\\E", {{u"\\Q", 3}, {u"a*b", 0}, {u"\\E", 3}}},
      {u"\\Q\\E", {{u"\\Q", 3}, {u"\\E", 3}}},
      {u"\\Qa*", {{u"\\Q", 3}, {u"a*", 0}}},
      {u"\\Q", {{u"\\Q", 3}}},
      {u"\\E", {{u"\\E", 0}}},
      {u"[\\Qa]\\E]", {{u"[\\Qa]\\E]", 8}, {u"\\Q", 11}, {u"a]", 10}, {u"\\E", 11}}},
      {u"\\p{IsGreek}", {{u"\\p{IsGreek}", 30}}},
      {u"\\p{Greek}", {{u"\\p{Greek}", 30}}},
      {u"\\P{Greek}", {{u"\\P{Greek}", 31}}},
      {u"\\p{^Greek}", {{u"\\p{^Greek}", 31}}},
      {u"\\pL", {{u"\\pL", 28}}},
      {u"\\p{alpha}", {{u"\\p{alpha}", 3}}},
      {u"\\p{nonsense}", {{u"\\p{nonsense}", 40}}},
      {u"[\\p{Lu}\\P{Greek}]", {{u"[\\p{Lu}\\P{Greek}]", 8}, {u"\\p{Lu}", 14}, {u"\\P{Greek}", 17}}},
      {u"\\d\\b\\.\\q\\", {{u"\\d", 3}, {u"\\b", 7}, {u"\\.", 1}, {u"\\q", 37}, {u"\\", 37}}},
      {u"\\012\\x41\\x{263A}\\u0041\\cM\\c",
       {{u"\\012", 4}, {u"\\x41", 5}, {u"\\x{263A}", 5}, {u"\\u0041", 5}, {u"\\cM", 6}, {u"\\c", 37}}},
      {u"a)", {{u"a", 0}, {u")", 37}}},
      {u"(?", {{u"(?", 37}}},
      {u"(?#note)a", {{u"(?#note)", 22}, {u"a", 0}}},
      {u"(?C12)", {{u"(?C12)", 34}}},
      {u"(?i)a", {{u"(?i)", 27}, {u"a", 0}}},
      {u"(?(?=a)b|c)", {{u"(?(?=a)b|c)", 26}, {u"(?=a)", 24}, {u"a", 0}, {u"b", 0}, {u"|", 25}, {u"c", 0}}},
      {u"a\nb", {{u"a", 0}, {u"\n", 2}, {u"b", 0}}},
      {u"a # b", {{u"a # b", 0}}},
      {u"%x%", {{u"%x%", 0}}},
  };
  for (const auto& c : cases) {
    TParsed p(c.Regex);
    // The regex is added to the message because the loop goes on after a failure, and the token
    // lists alone would not tell which row broke.
    EXPECT_EQ(p.Tokens(), c.Expected) << Narrow(c.Regex);
  }
}

TEST(SyntaxRegexTokens, GroupNumbersAndReferences) {
  // "\12" is one reference only when ten groups were opened before it.
  const std::u16string ten = u"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)";
  // Twelve groups are open by then, so both digits belong to the reference. With one group, as in
  // "(a)\12" in the table above, it ends after "\1" and "2" is text.
  TParsed withTen(ten + u"(k)(l)\\12");
  const TSyntaxRegexToken* ref = withTen.Find(u"\\12");
  // Stops the test here, since the next lines dereference the pointer.
  ASSERT_NE(ref, nullptr);
  EXPECT_EQ(ref->Kind, kRxBackref);
  EXPECT_EQ(ref->GroupNumber, 12);
  // A reference to a group defined later is valid; "\3" with two groups is not, unless the owner resolves it.
  TParsed later(u"\\2(a)(b)");
  // The reference is the first token, before either group has been read, so its kind can be
  // settled only once the groups after it are known.
  EXPECT_EQ(later.Tree.First->Kind, kRxBackref);
  TParsed refused(u"(a)(b)\\3");
  EXPECT_EQ(refused.Find(u"\\3")->Kind, kRxMissingGroup);
  // The same text as the refused case. The callback is asked about "3" and its yes turns the
  // missing group into a valid reference.
  TParsed resolved(u"(a)(b)\\3", false, false, Accepting({u"3"}));
  EXPECT_EQ(resolved.Find(u"\\3")->Kind, kRxBackref);
  // "(?<x>" groups are numbered after the others; "(?P<x>" at once.
  TParsed named(u"(?<x>a)(b)\\2");
  EXPECT_EQ(named.Find(u"(?<x>a)")->GroupNumber, 2);
  EXPECT_EQ(named.Find(u"(b)")->GroupNumber, 1);
  // "\2" is valid although just one plain group exists: the named group took number 2 and counts
  // towards the total.
  EXPECT_EQ(named.Find(u"\\2")->Kind, kRxBackref);
  EXPECT_EQ(named.Tree.GroupCount, 2);
  TParsed python(u"(?P<x>a)(b)(?P=x)");
  EXPECT_EQ(python.Find(u"(?P<x>a)")->GroupNumber, 1);
  EXPECT_EQ(python.Find(u"(b)")->GroupNumber, 2);
  EXPECT_EQ(python.Find(u"(?P=x)")->Kind, kRxBackref);
  // Explicit capture stops plain groups from being numbered.
  TParsed explicitCapture(u"(?n)(a)(?<y>b)\\1");
  // Number 0 stands for a group without a number. The count of 1 below comes from the named group
  // alone.
  EXPECT_EQ(explicitCapture.Find(u"(a)")->GroupNumber, 0);
  EXPECT_EQ(explicitCapture.Tree.GroupCount, 1);
  // "%groupN%" placeholders are references when placeholders are on.
  auto anyPlaceholder = [](const std::u16string&, bool& Ok) { Ok = true; };
  TParsed placeholders(u"(a)%group1%%group2%%v%", false, false, nullptr, anyPlaceholder);
  EXPECT_EQ(placeholders.Find(u"%group1%")->Kind, kRxBackref);
  EXPECT_EQ(placeholders.Find(u"%group2%")->Kind, kRxMissingGroup);
  EXPECT_EQ(placeholders.Find(u"%v%")->Kind, kRxPlaceholder);
  // Levels and containment.
  TParsed nested(u"(a(b)c)");
  const TSyntaxRegexToken* inner = nested.Find(u"(b)");
  // Level counts the enclosing containers: 0 for the outer group, 1 for the one inside it.
  EXPECT_EQ(nested.Tree.First->Level, 0);
  EXPECT_EQ(inner->Level, 1);
  EXPECT_EQ(inner->Parent, nested.Tree.First);
}

TEST(SyntaxRegexTokens, FreeSpacingAndModes) {
  TParsed spaced(u"a b # c\nd", false, true);
  // The comment token stops before the line break, which becomes whitespace of kind 35. With free
  // spacing off the same character has kind 2, as "a\nb" shows in the first table.
  EXPECT_EQ(spaced.Tokens(),
            (std::vector<TTok>{{u"a", 0}, {u" ", 35}, {u"b", 0}, {u" ", 35}, {u"# c", 22}, {u"\n", 35}, {u"d", 0}}));
  TParsed inline_(u"a(?x) b", false, false);
  // The tree started with free spacing off, so this space is whitespace only because of the "(?x)"
  // before it.
  EXPECT_EQ(inline_.Find(u" ")->Kind, kRxWhitespace);
  // A quantifier after skipped whitespace still applies to the token before it.
  TParsed skipped(u"(a) *", false, true);
  // The space keeps the quantifier from joining the group's extent, so it stays a separate token,
  // unlike in "(a)+?".
  EXPECT_EQ(skipped.Find(u"*")->Kind, kRxQuantifier);
  // "(?i)" reaches later tokens at its level and inside later groups; "(?-i:...)" turns it off only inside.
  TParsed modes(u"a(?i)b(c)(?-i:d)e");
  const TSyntaxRegex& t = modes.Tree;
  EXPECT_FALSE(t.IsCaseless(modes.Find(u"a")));
  EXPECT_TRUE(t.IsCaseless(modes.Find(u"b")));
  EXPECT_TRUE(t.IsCaseless(modes.Find(u"c")));
  EXPECT_FALSE(t.IsCaseless(modes.Find(u"d")));
  // "e" comes after the group that switched the letter off, so the earlier "(?i)" at its own level
  // decides again.
  EXPECT_TRUE(t.IsCaseless(modes.Find(u"e")));
  EXPECT_FALSE(t.IsDotAll(modes.Find(u"e")));
  // The tree's own fields answer for letters no token decided.
  TParsed defaults(u"(?s)a");
  // Set after the parse and still effective: the mode is worked out when it is asked for, not
  // stored in the tokens. "(?s)" decides one letter, and the other two fall back to the tree.
  defaults.Tree.Caseless = true;
  EXPECT_TRUE(defaults.Tree.IsCaseless(defaults.Find(u"a")));
  EXPECT_TRUE(defaults.Tree.IsDotAll(defaults.Find(u"a")));
  EXPECT_FALSE(defaults.Tree.IsMultiLine(defaults.Find(u"a")));
}

TEST(SyntaxRegexTokens, Replacements) {
  struct TCase {
    std::u16string Text;
    // Null leaves references unchecked, so "$12" is then accepted whole.
    TSyntaxRegexCheckBackRefEvent BackRef;
    std::vector<TTok> Expected;
  };
  // The four "$12" rows with different callbacks show how the digits are divided. Knowing 1 and 12
  // gives one valid reference. Knowing only 1 gives one refused token of both digits. Knowing only
  // 2 refuses "$1" and leaves "2" as text. A sequence without meaning, as in "a$\q", merges into
  // the text around it.
  const TCase cases[] = {
      {u"\\\\$$\\n$&", nullptr, {{u"\\\\", 1}, {u"$$", 1}, {u"\\n", 3}, {u"$&", 23}}},
      {u"$12", nullptr, {{u"$12", 23}}},
      {u"$12", Accepting({u"1"}), {{u"$12", 37}}},
      {u"$12", Accepting({u"2"}), {{u"$1", 37}, {u"2", 0}}},
      {u"$12", Accepting({u"1", u"12"}), {{u"$12", 23}}},
      {u"a\\U1b", nullptr, {{u"a", 0}, {u"\\U1", 23}, {u"b", 0}}},
      {u"${name}\\g<2>", Accepting({u"name"}), {{u"${name}", 23}, {u"\\g<2>", 37}}},
      {u"$_$+\\`$'\\x41\\t", nullptr, {{u"$_", 3}, {u"$+", 3}, {u"\\`", 3}, {u"$'", 3}, {u"\\x41", 5}, {u"\\t", 3}}},
      {u"a$\\q", nullptr, {{u"a$\\q", 0}}},
  };
  for (const auto& c : cases) {
    TParsed p(c.Text, true, false, c.BackRef);
    EXPECT_EQ(p.Tokens(), c.Expected) << Narrow(c.Text);
  }
  // The name arrives with its percent signs. A refused placeholder is not an error in a
  // replacement: "%q%" comes out as text of kind 0.
  auto only = [](const std::u16string& S, bool& Ok) { Ok = S == u"%p%"; };
  TParsed placeholders(u"%p%%q%", true, false, nullptr, only);
  EXPECT_EQ(placeholders.Tokens(), (std::vector<TTok>{{u"%p%", 36}, {u"%q%", 0}}));
}

// A pasted term nested far deeper than a recursive walk could bear: built, checked and freed by loops.
TEST(SyntaxRegexTokens, DeepNesting) {
  constexpr int kDepth = 100000;
  std::u16string regex(kDepth, u'(');
  regex += u"a\\1";
  regex.append(kDepth, u')');
  TParsed p(regex);
  EXPECT_EQ(p.Tree.GroupCount, kDepth);
  // One token for each group, plus "a" and "\1".
  EXPECT_EQ(p.Tree.TokenCount(), static_cast<size_t>(kDepth + 2));
  const TSyntaxRegexToken* ref = p.Find(u"\\1");
  ASSERT_NE(ref, nullptr);
  // Group 1 is still open where the reference stands, and that is enough to make it valid.
  EXPECT_EQ(ref->Kind, kRxBackref);
  // Levels start at 0 with the outermost group, so the innermost of 100000 is at 99999.
  EXPECT_EQ(ref->Parent->Level, kDepth - 1);
  // Measured in bytes: a single ")" takes two.
  EXPECT_EQ(p.Tree.First->CloseLength, 2);
  EXPECT_EQ(p.Tree.TokenAt(0), p.Tree.First);
}

}  // namespace

namespace {

// Every character of any text ends up in exactly one token (a leaf, or the opening or closing part of a group or
// class), and the colour runs of the regex parser climb through the text: checked over many short texts of
// metacharacters.
TEST(SyntaxRegexTokens, EveryCharacterEndsUpInOneToken) {
  const std::u16string alphabet = u"()[]{}|\\^$.*+?-:,=!<>#PpQEkcx0129aAdw% \n";
  // A fixed seed, and the remainder operator in place of a library distribution, give the same
  // texts on every run and platform, so a failure can be repeated.
  std::mt19937 random(62);
  // One box serves all rounds, so each text replaces the previous one and anything left over from
  // it would show up.
  inputbox::TBox<TSyntaxParserRegex> box;
  for (int round = 0; round < 20000; ++round) {
    std::u16string text;
    // Between 0 and 13 characters, so the empty text is covered too.
    const size_t length = random() % 14;
    for (size_t i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
    for (bool replacement : {false, true}) {
      TParsed p(text, replacement, round % 3 == 0);
      int64_t covered = 0;
      for (const TSyntaxRegexToken* t = p.Tree.First; t; t = TSyntaxRegex::NextInOrder(t)) {
        // The children of a container are visited by the same loop, so it adds just its own
        // brackets. "(ab)*" gives 2 for "(", 4 for ")*" and 4 for "ab": 10 bytes for 5 characters.
        // A missing condition counts as a container only when it has an opening part; otherwise
        // its full extent is added.
        const bool container = t->Kind == kRxClass || t->Kind == kRxSubtraction || t->Kind == kRxGroup ||
                               t->Kind == kRxConditional || (t->Kind == kRxMissingCondition && t->OpenLength > 0);
        covered += container ? t->OpenLength + t->CloseLength : t->Stop - t->Start;
        ASSERT_LE(t->Start, t->Stop) << Narrow(text);
      }
      ASSERT_EQ(covered, static_cast<int64_t>(text.size()) * 2)
          << Narrow(text) << (replacement ? " (replacement)" : "");
    }
    box.Set(text);
    // Starts at 1 to compare each run with the one before. The strict comparison also rules out
    // two runs starting at the same place. Texts with fewer than two runs have nothing to compare.
    for (int32_t i = 1; i < box.Data->RunCount(); ++i)
      ASSERT_LT(box.Data->GetRun(i - 1).Start, box.Data->GetRun(i).Start) << Narrow(text);
  }
}

}  // namespace

}  // namespace syntaxregex_tokens_test
