// Compiling action parts into matchers: literal regular expressions, lists that stay regular expressions,
// delimited texts with their error kinds and offsets (text and hexadecimal), labels, collect texts, placeholders
// (single-thread switch, the preference that turns them off, group offsets, byte forms) and compile errors.
#include <functional>
#include <string>
#include <vector>

#include "CoreTestSupport.h"

using namespace std::literals;

namespace {

// The pattern abc holds no regex operator, so the compile turns it into a plain literal. That
// leaves no compiled regex and opens the byte path, with the term also stored as bytes. Code
// reading the compiled matcher must therefore look at Part.SearchType, not at the type that was
// asked for.
TEST_F(CoreTest, RegexWithoutSyntaxIsSearchedAsLiteral) {
  A().SearchType = stRegex;
  A().SearchText = u"abc";
  A().ReplaceText = u"xyz";
  Compile();
  EXPECT_EQ(Main().Part.SearchType, stLiteral);
  EXPECT_TRUE(Main().Regexes.empty());
  EXPECT_EQ(Main().SearchTexts, std::vector<std::u16string>{u"abc"});
  EXPECT_EQ(Main().ReplacementTexts, std::vector<std::u16string>{u"xyz"});
  EXPECT_TRUE(Main().ByteSearchable);
  EXPECT_EQ(Main().SearchBytes, std::vector<std::string>{"ABC"});  // case-insensitive: ASCII upper case
  EXPECT_TRUE(Main().HasReplacement);
}

// Two things keep a regex list from becoming a literal list: a single term with syntax, here the
// group in a(b)c, and the Concurrent flag. Each is tried alone, then neither.
TEST_F(CoreTest, RegexListsStayRegexWhenATermIsNoLiteralOrTheListIsConcurrent) {
  A().SearchType = stRegexList;
  A().Concurrent = false;
  A().SearchTexts = {u"abc", u"a(b)c"};
  A().ReplaceTexts = {u"x", u"y"};
  A().TextEnabled = {true, true};
  Compile();
  EXPECT_EQ(Main().Part.SearchType, stRegexList);
  // One term with syntax keeps the whole list as regexes, so abc gets a regex of its own. Without
  // Concurrent there is one regex and one pass per term.
  EXPECT_EQ(Main().Regexes.size(), 2u);
  EXPECT_EQ(Main().PassCount, 2);

  // Both terms are plain now, yet Concurrent keeps the list a regex: the terms share one regex and
  // one pass. The replacements stay apart per term, since a match of either term needs its own.
  A().SearchTexts = {u"abc", u"def"};
  A().Concurrent = true;
  Compile();
  EXPECT_EQ(Main().Part.SearchType, stRegexList);
  ASSERT_EQ(Main().Regexes.size(), 1u);
  EXPECT_EQ(Main().TermReplacements.size(), 2u);
  EXPECT_EQ(Main().PassCount, 1);

  // Only the flag changes here, so the switch to a literal list can come from nothing else.
  A().Concurrent = false;
  Compile();
  EXPECT_EQ(Main().Part.SearchType, stLiteralList);
  EXPECT_EQ(Main().SearchTexts, (std::vector<std::u16string>{u"abc", u"def"}));
  EXPECT_EQ(Main().ReplacementTexts, (std::vector<std::u16string>{u"x", u"y"}));
}

// One delimited text with either its expected split or its expected error. Kind, Start and End are
// compared only when Error is set, Terms and Replacements only when it is not.
struct TDelimitedCase {
  std::u16string Text;
  bool Error;
  uint8_t Kind;
  // Counted in bytes of the UTF-16 text, with the end exclusive. In "a=1\r\nb" the b is character
  // 5, which gives 10 to 12.
  int32_t Start, End;  // error offsets
  std::vector<std::u16string> Terms, Replacements;
};

// Only the first = of a line splits, so a=1=2 replaces a by 1=2, and an empty replacement is
// allowed. A line break at the very end adds no term, but an empty line in the middle is an error
// of kind 0, just as an empty term before = is. A line without = gives kind 1.
const TDelimitedCase kDelimitedCases[] = {
    {u"a=1\r\nb=2", false, 0, 0, 0, {u"a", u"b"}, {u"1", u"2"}},
    {u"a=1=2", false, 0, 0, 0, {u"a"}, {u"1=2"}},
    {u"a=", false, 0, 0, 0, {u"a"}, {u""}},
    {u"a=1\r\nb=2\r\n", false, 0, 0, 0, {u"a", u"b"}, {u"1", u"2"}},
    {u"a=1\r\nb", true, 1, 10, 12, {}, {}},
    {u"a=1\r\n=1", true, 0, 10, 14, {}, {}},
    {u"a=1\r\n\r\nb=2", true, 0, 10, 10, {}, {}},
};

// Compiles each case as delimited literal text or, with Hex, as delimited bytes; checks the split or the error.
void CheckDelimited(TTarvexAction& A, bool Hex, const std::function<void()>& Compile,
                    const std::function<TTarvexMatcher&()>& Main) {
  for (const TDelimitedCase& C : kDelimitedCases) {
    SCOPED_TRACE(std::string(C.Text.begin(), C.Text.end()) + (Hex ? " hex" : ""));
    A.SearchType = Hex ? stHexDelimited : stLiteralDelimited;
    A.CaseSensitive = true;
    A.SearchText = C.Text;
    // Text and bytes are both filled, so the same case serves either search type.
    A.SearchBytes = std::string(C.Text.begin(), C.Text.end());
    // An empty search delimiter stands for a line break: the compiled part holds CR LF, as checked
    // below.
    A.SearchDelimiter.clear();
    A.ReplaceDelimiter = u"=";
    if (!C.Error) {
      Compile();
      std::vector<std::u16string> Terms = Main().SearchTexts, Repl = Main().ReplacementTexts;
      // Hexadecimal terms are compiled into the byte lists. They are widened to UTF-16 here so
      // that one table of expected terms does for both forms.
      if (Hex) {
        Terms.clear();
        Repl.clear();
        for (const std::string& S : Main().SearchBytes) Terms.emplace_back(S.begin(), S.end());
        for (const std::string& S : Main().ReplacementBytes) Repl.emplace_back(S.begin(), S.end());
      }
      EXPECT_EQ(Terms, C.Terms);
      EXPECT_EQ(Repl, C.Replacements);
      EXPECT_EQ(Main().Part.SearchDelimiter, u"\r\n");
      continue;
    }
    try {
      Compile();
      // Reached only when the compile did not throw. The failure is not fatal, so the remaining
      // cases still run.
      ADD_FAILURE() << "no error";
    } catch (const ESearchTextException& E) {
      EXPECT_EQ(E.Kind, C.Kind);
      EXPECT_EQ(E.Box, kBoxMainSearch);
      // A delimited text has no list row to name, so the index is -1 and the offsets alone locate
      // the fault.
      EXPECT_EQ(E.TermIndex, -1);
      // Byte offsets into the UTF-16 text; 1-based byte positions for hexadecimal texts.
      EXPECT_EQ(E.ErrorStart, Hex ? C.Start / 2 + 1 : C.Start);
      // For the b of "a=1\r\nb" the offsets 10 and 12 become 6 and 7: b is the sixth byte, and the
      // end lies one past it.
      EXPECT_EQ(E.ErrorEnd, Hex ? C.End / 2 + 1 : C.End);
      EXPECT_EQ(E.Step, -1);
    }
  }
}

TEST_F(CoreTest, DelimitedTermsSplitOrNameTheFault) {
  for (bool Hex : {false, true})
    CheckDelimited(
        A(), Hex, [&] { Compile(); }, [&]() -> TTarvexMatcher& { return Main(); });
}

// A label comes from the text before the prefix delimiter, from the label of the list row or,
// failing both, from a number. The numbers start at 1 for delimited texts and at 0 for lists.
TEST_F(CoreTest, Labels) {
  A().ActionType = atSearch;
  A().SearchType = stLiteralDelimited;
  A().SearchText = u"x:abc\r\ndef\r\ny:ghi";
  A().PrefixDelimiter = u":";
  Compile();
  // The second line has no prefix and takes its position, 2, as its label.
  EXPECT_EQ(*Main().Labels, (std::vector<std::u16string>{u"x", u"2", u"y"}));
  EXPECT_EQ(Main().SearchTexts, (std::vector<std::u16string>{u"abc", u"def", u"ghi"}));

  // Without a prefix delimiter nothing is cut off, so all three lines are numbered.
  A().PrefixDelimiter.clear();
  Compile();
  EXPECT_EQ(*Main().Labels, (std::vector<std::u16string>{u"1", u"2", u"3"}));

  A().SearchType = stLiteralList;
  A().SearchTexts = {u"a", u"b", u"c", u"d"};
  A().TextEnabled = {true, false, true, true};
  A().TextLabels = {u"", u"", u"named", u""};
  Compile();
  // The disabled b is dropped before numbering: d is row 3 of the list but gets the label 2, its
  // index among the enabled terms.
  EXPECT_EQ(*Main().Labels, (std::vector<std::u16string>{u"0", u"named", u"2"}));
  EXPECT_EQ(Main().TermCount, 3);
  EXPECT_EQ(Main().SearchTexts, (std::vector<std::u16string>{u"a", u"c", u"d"}));
}

TEST_F(CoreTest, CollectTextsMustRepeatTheTermOrReferenceOneGroup) {
  A().ActionType = atSearch;
  A().SearchType = stLiteral;
  A().SearchText = u"x";
  A().Sectioning.SectionType = sctSectionCollect;
  A().Sectioning.SearchType = stLiteral;
  A().Sectioning.SearchText = u"begin";
  A().Sectioning.ReplaceText = u"begin";
  Compile();
  ASSERT_NE(Core.SectionMatcher(), nullptr);
  A().Sectioning.ReplaceText = u"other";
  try {
    Compile();
    ADD_FAILURE();
  } catch (const ESearchTextException& E) {
    EXPECT_EQ(E.Kind, 3);
    EXPECT_EQ(E.Box, kBoxSectionCollect);
  }
  // The section's collect text is still the rejected one. Left active, it would make the valid
  // context cases below throw.
  A().Sectioning.SectionType = sctWholeFile;

  A().Context.ContextType = ctCollect;
  struct TCase {
    TSearchType Type;
    std::u16string Collect;
    bool Valid;
  };
  // Valid is a single group reference and nothing else, written as \1 or $0. A second reference or
  // any text beside it is refused.
  const TCase Cases[] = {
      {stRegex, u"\\1", true},          {stRegex, u"$0", true},
      {stRegex, u"\\1\\1", false},      {stRegex, u"x\\1", false},
      {stRegexList, u"\\1", true},      {stRegexList, u"\\1\\1", false},
      {stRegexDelimited, u"\\1", true}, {stRegexDelimited, u"\\1\\1", false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::string(C.Collect.begin(), C.Collect.end()) + " type " + std::to_string(C.Type));
    TTarvexActionPartContext& X = A().Context;
    X.SearchType = C.Type;
    X.SearchText = u"a(b)c";
    X.ReplaceText = C.Collect;
    X.SearchTexts = {u"a(b)c"};
    X.ReplaceTexts = {C.Collect};
    X.TextEnabled = {true};
    // The delimited type takes term and collect text from one string, here a(b)c=\1, split at the
    // replace delimiter set below.
    if (C.Type == stRegexDelimited) X.SearchText = u"a(b)c=" + C.Collect;
    X.ReplaceDelimiter = u"=";
    if (C.Valid) {
      EXPECT_NO_THROW(Compile());
      continue;
    }
    try {
      Compile();
      ADD_FAILURE();
    } catch (const ESearchTextException& E) {
      EXPECT_EQ(E.Kind, 4);
      EXPECT_EQ(E.Box, kBoxContextCollect);
      // Only the list type has a row to name. The single and the delimited text report -1.
      EXPECT_EQ(E.TermIndex, C.Type == stRegexList ? 0 : -1);
    }
  }
}

// Whether a controller that has compiled nothing before keeps to one worker for Action: compiling only ever
// switches that on, so each question goes to a new controller.
bool SingleThreadedFor(const TTarvexAction& Action) {
  TTarvexCore Fresh;
  Fresh.ActionToCompile().Assign(Action);
  Fresh.CompileAction();
  return Fresh.IsSingleThreaded();
}

TEST_F(CoreTest, RunWideMatchNumbersSwitchToSingleThread) {
  A().SearchType = stRegex;
  A().SearchText = u"a+";
  A().ReplaceText = u"%MATCHFILEN%";
  Compile();
  // A match number counted per file leaves the work to several threads. This has to be checked
  // before %MATCHN% is compiled, because the switch does not go back.
  EXPECT_FALSE(Core.IsSingleThreaded());
  A().ReplaceText = u"<%MATCHN%>";
  Compile();
  EXPECT_TRUE(Core.IsSingleThreaded());
  A().SearchType = stRegexList;
  A().SearchTexts = {u"a", u"b"};
  A().ReplaceTexts = {u"%MATCHTERMN%", u""};
  A().TextEnabled = {true, true};
  // Core is already switched on by the compile above, so it could not show what this list does.
  // One term's replacement with the placeholder is enough.
  EXPECT_TRUE(SingleThreadedFor(A()));
}

TEST_F(CoreTest, PlaceholdersOffLeavesPercentTextsLiteral) {
  A().SearchType = stLiteral;
  A().SearchText = u"%FILENAME%";
  A().ReplaceText = u"%MATCHN%";
  Compile();
  // With placeholders on, the term is cut into pieces and its final text depends on the file. It
  // therefore has no fixed bytes to search for.
  EXPECT_FALSE(Main().SearchPieces[0].empty());
  EXPECT_FALSE(Main().ByteSearchable);
  EXPECT_NE(Core.CompiledPathExtracter(), nullptr);

  Prefs.ExpandPlaceholders = false;
  Compile();
  EXPECT_TRUE(Main().SearchPieces[0].empty());
  // The search text is lower-cased because the search ignores case, while the replacement keeps
  // its letters.
  EXPECT_EQ(Main().SearchTexts[0], u"%filename%");
  EXPECT_EQ(Main().ReplacementTexts[0], u"%MATCHN%");
  EXPECT_FALSE(SingleThreadedFor(A()));
  EXPECT_EQ(Core.CompiledPathExtracter(), nullptr);

  // As a regex the percent text now matches itself in the buffer. %group1% compiles too, although
  // the pattern has no group, because it is plain text.
  A().SearchType = stRegex;
  A().SearchText = u"%FILENAME%";
  A().ReplaceText = u"%group1%";
  Compile();
  auto D = Utf16(u"x %filename% y");
  EXPECT_TRUE(Main().FindTerm(D.get(), D->Size, 0, 0, 0));
}

TEST_F(CoreTest, DelimitedTermsWithPlaceholdersNeverTakeTheBytePath) {
  A().ActionType = atSearch;
  A().SearchType = stLiteralDelimited;
  A().SearchText = u"%FILENAME%\r\n%FILEEXT%";
  Compile();
  EXPECT_FALSE(Main().ByteSearchable);
  EXPECT_TRUE(Main().SearchBytes.empty());
  // The flag is worked out anew by each compile, so plain terms regain the byte path.
  A().SearchText = u"plain\r\nterms";
  Compile();
  EXPECT_TRUE(Main().ByteSearchable);
}

TEST_F(CoreTest, CompileErrorsNameBoxTermAndRange) {
  A().SearchType = stRegexList;
  // The second term lacks its closing parenthesis, which is why index 1 is expected.
  A().SearchTexts = {u"ok", u"a(b"};
  A().TextEnabled = {true, true};
  try {
    Compile();
    ADD_FAILURE();
  } catch (const EQVXRegexParser& E) {
    EXPECT_EQ(E.Box, kBoxMainSearch);
    EXPECT_EQ(E.TermIndex, 1);
    EXPECT_EQ(E.Step, -1);
  }
  A().Concurrent = true;
  EXPECT_THROW(Compile(), EQVXRegexParser);
  A().Concurrent = false;

  // A placeholder the sectioning may not use: the parser error of the placeholder table, with its range.
  A().SearchType = stLiteral;
  // The main part gets a valid literal, so the error below can only come from the sectioning.
  A().SearchText = u"x";
  A().Sectioning.SectionType = sctSection;
  A().Sectioning.SearchType = stRegex;
  A().Sectioning.SearchText = u"ab%MATCHN%";
  try {
    Compile();
    ADD_FAILURE();
  } catch (const EQVXRegexParser& E) {
    EXPECT_EQ(E.Box, kBoxSectionSearch);
    EXPECT_EQ(E.StartPos, 4);
    // The range is in bytes of UTF-16: ab takes 4, and the 8 characters of %MATCHN% take 16 more,
    // ending at 20.
    EXPECT_EQ(E.EndPos, 20);
  }
  // The same word in a literal term.
  A().Sectioning.SearchType = stLiteral;
  try {
    Compile();
    ADD_FAILURE();
  } catch (const EQVXRegexParser& E) {
    EXPECT_EQ(E.Box, kBoxSectionSearch);
    EXPECT_EQ(E.StartPos, 4);
  }
}

TEST(GroupOffsetSuffix, SplitsInItsOrder) {
  struct TCase {
    std::u16string Name, Base, Suffix;
  } Cases[] = {
      {u"1STOP", u"1", u"STOP"},     {u"1stopz", u"1", u"STOPZ"}, {u"1START", u"1", u"START"},
      {u"1STARTZ", u"1", u"STARTZ"}, {u"STOP", u"STOP", u""},     {u"name", u"name", u""},
  };
  // The suffix is recognized in either case and returned in upper case. A name that is nothing but
  // the suffix, like STOP, stays whole, as no group would be left before it.
  for (const TCase& C : Cases) {
    // The split shortens Name in place, so it works on a copy of the case.
    std::u16string Name = C.Name, Suffix;
    SplitGroupOffsetSuffix(Name, Suffix);
    EXPECT_EQ(Name, C.Base);
    EXPECT_EQ(Suffix, C.Suffix);
  }
}

}  // namespace
