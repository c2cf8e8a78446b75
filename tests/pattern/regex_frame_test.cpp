// Tests of the regex parser frame: which handler each piece of regex text reaches, in which order, with
// what it is told, how a handler's answer steers the tokenizer; and the Unicode property names.
//
// A recording parser logs every handler call as "Handler(token text)" ("#n" for the handlers that are told
// a presence or a length, whatever the count) and answers with a code chosen per handler (continue by
// default). It keeps the class depth as the class handlers of a real parser do, since the tokenizer switches
// syntax on it.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "pattern/VQRegexProperties.h"
#include "regex_support.h"

using namespace regextest;

namespace {

// Overrides one hook of the base parser and passes the hook's own name to Record as a string.
// Because of `override`, a name that is no virtual method of the base stops the build instead of
// silently logging nothing.
#define RECORD(name) \
  THookCode name(const TBackTrackInfo& s) override { return Record(#name, s); }

// Turns the base parser's hooks into a text log, so that a test can compare the whole course of
// tokenizing with one string. No pattern is built here; the hooks only log, keep the class depth
// and answer.
class TRecordingParser : public TRegexParserBase {
 public:
  explicit TRecordingParser(bool placeholders = false, bool extended = false)
      : TRegexParserBase(placeholders, extended) {}

  // Keys leave out the "Handle" prefix, as the log does: "Whitespace", not "HandleWhitespace". An
  // entry stays in force for later Tokenize calls until it is overwritten or the map is cleared.
  std::map<std::string, THookCode> Answers;  // handler name -> code; absent: continue
  std::string Log;

  // Starts a new log on each call but keeps Answers. One parser serves all rows of kTokens, and
  // the row that ends inside an open class is followed by one expected to begin with ClassOpen, so
  // the rows rely on each range starting outside classes.
  std::string Tokenize(const std::u16string& text) {
    Log.clear();
    TVQEditorDataUnicodeString data(text);
    ParseRange(&data, 0, data.Size);
    return Log;
  }

 protected:
  // The common body of all hooks: it logs the token, adjusts the class depth, then looks up the
  // answer. The depth changes before the answer is known, so a class opening that Answers rejects
  // would still be counted.
  THookCode Record(const char* name, const TBackTrackInfo& s) {
    // The state handed to a hook is the running syntax matcher's own.
    const TPatternMatcher& running = &s == &MainSyntax->State() ? *MainSyntax : *ClassSyntax;
    // Dropping six characters removes "Handle". The text runs from the start of the token to the
    // current position, so a hook called halfway shows only what has been read so far: "\12" logs
    // Backref(\1) first and BackrefDigits(\12) after it.
    std::string entry =
        std::string(name).substr(6) + "(" + N(TextBetween(running.MatchStart.Offset, s.Pos.Offset)) + ")";
    // Full hook names, prefix included, since they are compared with the name before it is cut.
    // For these hooks the count carries information: BackrefDigits(\9)#0 says that no further
    // digit followed, BackrefDigits(\12)#1 that one did.
    static const std::set<std::string> kTold = {
        "HandleClassNegate",      "HandleClassChar",      "HandleControlChar",   "HandleGroupWhitespace",
        "HandleSuffixWhitespace", "HandlePropertyNegate", "HandleBackrefDigits", "HandleClassControlChar"};
    if (kTold.count(name)) entry += "#" + std::to_string(s.Count);
    Log += (Log.empty() ? "" : " ") + entry;
    const std::string handler = name;
    // An opening bracket and a subtraction each go one level down, and a closing bracket comes
    // back up. For "[a-[x]]" the depth goes 1, 2, 1, 0, and only at 0 does "]" become a literal
    // again.
    if (handler == "HandleClassOpen" || handler == "HandleClassSubtract") ++ClassDepth;
    if (handler == "HandleClassClose") --ClassDepth;
    const auto answer = Answers.find(handler.substr(6));
    return answer == Answers.end() ? kRegexContinue : answer->second;
  }

  // A hook has to stand in this list to reach Record; one that is left out would not show up in
  // the log, and its class depth or answer would not be handled here.
  RECORD(HandleLiteral)
  RECORD(HandleLineBreak)
  RECORD(HandleDot)
  RECORD(HandleCaret)
  RECORD(HandleDollar)
  RECORD(HandleEscape)
  RECORD(HandleEscapeAtEnd)
  RECORD(HandleBackref)
  RECORD(HandleBackrefDigits)
  RECORD(HandleNamedBackref)
  RECORD(HandleGroupPlaceholder)
  RECORD(HandleOctal)
  RECORD(HandleHexChar)
  RECORD(HandleControlChar)
  RECORD(HandleAlternation)
  RECORD(HandleQuestion)
  RECORD(HandleStar)
  RECORD(HandlePlus)
  RECORD(HandleInterval)
  RECORD(HandleLazy)
  RECORD(HandlePossessive)
  RECORD(HandleClassOpen)
  RECORD(HandleClassNegate)
  RECORD(HandleClassChar)
  RECORD(HandleClassEscapeStart)
  RECORD(HandleClassEscape)
  RECORD(HandleClassEscapeAtEnd)
  RECORD(HandleClassOctal)
  RECORD(HandleClassHexChar)
  RECORD(HandleClassControlChar)
  RECORD(HandleClassHyphen)
  RECORD(HandleClassSubtract)
  RECORD(HandleClassClose)
  RECORD(HandleClassPosix)
  RECORD(HandleGroupOpen)
  RECORD(HandleGroupUnknown)
  RECORD(HandleNonCapture)
  RECORD(HandleLookahead)
  RECORD(HandleNegLookahead)
  RECORD(HandleLookbehind)
  RECORD(HandleNegLookbehind)
  RECORD(HandleNumberedNamedGroup)
  RECORD(HandleNamedGroup)
  RECORD(HandleAtomic)
  RECORD(HandleModifierGroup)
  RECORD(HandleGroupClose)
  RECORD(HandleModifiers)
  RECORD(HandleConditionalRef)
  RECORD(HandleConditional)
  RECORD(HandleProperty)
  RECORD(HandlePropertyNegate)
  RECORD(HandleNegProperty)
  RECORD(HandleClassProperty)
  RECORD(HandleClassNegProperty)
  RECORD(HandleComment)
  RECORD(HandleCallout)
  RECORD(HandleWhitespace)
  RECORD(HandleGroupWhitespace)
  RECORD(HandleSuffixWhitespace)
  RECORD(HandleClassWhitespace)
  RECORD(HandleLineComment)
  RECORD(HandleClassLineComment)
  RECORD(HandlePlaceholder)
  RECORD(HandleUnknownToken)
};

#undef RECORD

// One regex and the complete log expected for it.
struct TokenRow {
  // Narrow text, widened by W before it is tokenized.
  const char* regex;
  // Entries in call order with one space between them, in the format that Record writes.
  const char* log;
};

// Many rows show where a token ends. "\0377" is one octal token, since 377 octal is 255, but
// "\0400" would be 256, so it ends after "\040" and leaves a literal 0. Incomplete forms fall
// apart in the same way: "\x4g" gives an unknown token "\x" and two literals, and "{,2}" without a
// lower bound is five literals' worth of plain text less the digits it lacks.
const TokenRow kTokens[] = {
    {"", ""},
    {"a.^$|", "Literal(a) Dot(.) Caret(^) Dollar($) Alternation(|)"},
    {"\\q\\", "Escape(\\q) EscapeAtEnd(\\)"},
    {"\\k", "UnknownToken(\\k)"},
    {"\\k<a1>\\k'b'", "NamedBackref(\\k<a1>) NamedBackref(\\k'b')"},
    {"\\x4g\\x41\\x{123}\\u0041\\u004",
     "UnknownToken(\\x) Literal(4) Literal(g) HexChar(\\x41) HexChar(\\x{123}) "
     "HexChar(\\u0041) UnknownToken(\\u) Literal(0) Literal(0) Literal(4)"},
    {"\\0\\01\\0377\\0400", "Octal(\\0) Octal(\\01) Octal(\\0377) Octal(\\040) Literal(0)"},
    {"\\12\\9", "Backref(\\1) BackrefDigits(\\12)#1 Backref(\\9) BackrefDigits(\\9)#0"},
    {"\\cA\\c", "ControlChar(\\cA)#1 ControlChar(\\c)#0"},
    {"\\p{^Lu}\\pL\\P{Greek}\\p!",
     "PropertyNegate(\\p{^)#1 Property(\\p{^Lu}) Property(\\pL) NegProperty(\\P{Greek}) "
     "UnknownToken(\\p) Literal(!)"},
    {"\\Qa\\E\\Qb", "Escape(\\Q) Escape(\\Qa\\E) Escape(\\Q) EscapeAtEnd(\\Qb)"},
    {"a*?b+ +c{2,3}d{2}e{2,}f{,2}",
     "Literal(a) Star(*) SuffixWhitespace(*)#0 Lazy(*?) Literal(b) Plus(+) "
     "SuffixWhitespace(+ )#1 Possessive(+ +) Literal(c) Interval({2,3}) "
     "SuffixWhitespace({2,3})#0 Literal(d) Interval({2}) SuffixWhitespace({2})#0 "
     "Literal(e) Interval({2,}) SuffixWhitespace({2,})#0 Literal(f) Literal({) "
     "Literal(,) Literal(2) Literal(})"},
    {"(a)(?:(?=(?!(?<=(?<!(?>",
     "GroupWhitespace(()#0 GroupOpen(() Literal(a) GroupClose()) GroupWhitespace(()#0 "
     "NonCapture((?:) GroupWhitespace(()#0 Lookahead((?=) GroupWhitespace(()#0 "
     "NegLookahead((?!) GroupWhitespace(()#0 Lookbehind((?<=) GroupWhitespace(()#0 "
     "NegLookbehind((?<!) GroupWhitespace(()#0 Atomic((?>)"},
    {"(?<n>(?'n'(?P<n>(?P=n)",
     "GroupWhitespace(()#0 NamedGroup((?<n>) GroupWhitespace(()#0 NamedGroup((?'n') "
     "GroupWhitespace(()#0 NumberedNamedGroup((?P<n>) GroupWhitespace(()#0 "
     "NamedBackref((?P=n))"},
    {"(?<(?'(?P",
     "GroupWhitespace(()#0 GroupUnknown((?<) GroupWhitespace(()#0 GroupUnknown((?') GroupWhitespace(()#0 "
     "GroupUnknown((?P)"},
    {"(?Q", "GroupWhitespace(()#0 GroupUnknown((?) Literal(Q)"},
    {"(?#x)(?#y", "GroupWhitespace(()#0 Comment((?#x)) GroupWhitespace(()#0 Comment((?#y)"},
    {"(?(1)(?(?=a)",
     "GroupWhitespace(()#0 ConditionalRef((?(1)) GroupWhitespace(()#0 Conditional((?) "
     "GroupWhitespace(()#0 Lookahead((?=) Literal(a) GroupClose())"},
    {"(?i-s)(?m:(?C12)",
     "GroupWhitespace(()#0 Modifiers((?i-s)) GroupWhitespace(()#0 ModifierGroup((?m:) "
     "GroupWhitespace(()#0 Callout((?C12))"},
    {"a\r\nb\n \t#c\nd",
     "Literal(a) LineBreak(\r\n) Literal(b) LineBreak(\n) Whitespace( ) Whitespace(\t) "
     "LineComment(#c) LineBreak(\n) Literal(d)"},
    {"%a%", "Literal(%) Literal(a) Literal(%)"},
    // Inside classes the class syntax takes over until the class depth drops to 0 again.
    {"[^]a-b\\d[:alpha:]-[x]]",
     "ClassOpen([) ClassNegate([^)#1 ClassChar([^])#1 ClassChar(a)#1 ClassHyphen(-) "
     "ClassChar(b)#1 ClassEscape(\\d) ClassPosix([:alpha:]) ClassSubtract(-[) "
     "ClassNegate(-[)#0 ClassChar(-[)#0 ClassChar(x)#1 ClassClose(]) ClassClose(])"},
    {"[-]]", "ClassOpen([) ClassNegate([)#0 ClassChar([-)#1 ClassClose(]) Literal(])"},
    {"[\\x41\\u0041\\101\\0\\cA\\c\\p{L}\\PL\\Qa]\\E\\",
     "ClassOpen([) ClassNegate([)#0 ClassChar([)#0 "
     "ClassHexChar(\\x41) ClassHexChar(\\u0041) ClassOctal(\\101) "
     "ClassOctal(\\0) ClassControlChar(\\cA)#1 "
     "ClassControlChar(\\c)#0 PropertyNegate(\\p{)#0 "
     "ClassProperty(\\p{L}) "
     "ClassNegProperty(\\PL) ClassEscape(\\Q) ClassEscape(\\Qa]\\E) "
     "ClassEscapeAtEnd(\\)"},
    {"[[.a.][=b=][=]=]]",
     "ClassOpen([) ClassNegate([)#0 ClassChar([)#0 ClassPosix([.a.]) ClassPosix([=b=]) "
     "ClassPosix([=]=]) ClassClose(])"},
    {"[ #]", "ClassOpen([) ClassNegate([)#0 ClassChar([)#0 ClassChar( )#1 ClassChar(#)#1 ClassClose(])"},
};

}  // namespace

// The log must match in full, so an extra, absent or reordered hook call fails the row.
TEST(RegexFrame, WhichHandlerEachTokenReaches) {
  TRecordingParser parser;
  for (const TokenRow& row : kTokens) {
    SCOPED_TRACE(row.regex);
    // A row pieced together from several strings may end in a joining space, whereas Record puts
    // spaces only between entries; trimming makes the two comparable.
    std::string expected = row.log;
    while (!expected.empty() && expected.back() == ' ') expected.pop_back();
    EXPECT_EQ(parser.Tokenize(W(row.regex)), expected);
  }
}

// An empty range calls no handler; a range inside a longer text is tokenized alone.
TEST(RegexFrame, Ranges) {
  TRecordingParser parser;
  // Offsets into this text count bytes, two for each UTF-16 unit: "(" starts at 2, "a" at 4, ")"
  // at 6 and "y" at 8.
  TVQEditorDataUnicodeString data(u"x(a)y");
  parser.Log.clear();
  parser.ParseRange(&data, 4, 4);
  EXPECT_EQ(parser.Log, "");
  // Bytes 4 to 8 hold "a)". The closing parenthesis is reported although its opening one lies
  // before the range, because the tokenizer does not pair groups, and "y" must not be read.
  parser.ParseRange(&data, 4, 8);
  EXPECT_EQ(parser.Log, "Literal(a) GroupClose())");
}

// A handler's answer steers the tokenizer: a rejected alternative falls through to the next one, and
// accepting early leaves the rest of the alternative to later tokens.
TEST(RegexFrame, AnswersSteerTheTokenizer) {
  // The answers set below add up until the map is cleared, so the order of the steps matters.
  TRecordingParser parser;
  // Whitespace between "(" and "?" is taken only when its handler accepts it.
  parser.Answers["GroupWhitespace"] = kRegexReject;
  // With the space refused, "(" stands alone as a plain group, the space becomes a token of its
  // own and "?" is read as a quantifier instead of the start of "(?:".
  EXPECT_EQ(parser.Tokenize(u"( ?:a)"),
            "GroupWhitespace(( )#1 GroupOpen(() Whitespace( ) Question(?) "
            "SuffixWhitespace(?)#0 Literal(:) Literal(a) GroupClose())");
  parser.Answers.clear();
  EXPECT_EQ(parser.Tokenize(u"( ?:a)"), "GroupWhitespace(( )#1 NonCapture(( ?:) Literal(a) GroupClose())");
  // A rejected whitespace, line comment or placeholder is an ordinary character.
  parser.Answers["Whitespace"] = kRegexReject;
  // The hook is offered the whole comment "#x" before it refuses. After that, "#" and "x" are read
  // again as two separate literals.
  parser.Answers["LineComment"] = kRegexReject;
  EXPECT_EQ(parser.Tokenize(u" #x"), "Whitespace( ) Literal( ) LineComment(#x) Literal(#) Literal(x)");
  // Accepting the first digit of a back-reference leaves the further digits to the next tokens.
  parser.Answers["Backref"] = kRegexAccept;
  // BackrefDigits is not called at all here: accepting ends the token after "\1", so the 2 is an
  // ordinary character.
  EXPECT_EQ(parser.Tokenize(u"\\12"), "Backref(\\1) Literal(2)");
  // A rejected escape falls through to the plain escape of one character.
  parser.Answers["HexChar"] = kRegexReject;
  EXPECT_EQ(parser.Tokenize(u"\\x41"), "HexChar(\\x41) UnknownToken(\\x) Literal(4) Literal(1)");
  // HexChar is still rejected from the step before, so "\x" now falls through two alternatives and
  // ends as a plain escape.
  parser.Answers["UnknownToken"] = kRegexReject;
  EXPECT_EQ(parser.Tokenize(u"\\x41"), "HexChar(\\x41) UnknownToken(\\x) Escape(\\x) Literal(4) Literal(1)");

  // Placeholders are read only by a parser built with the first flag; in kTokens the same "%a%"
  // gives three literals. Rejecting the hook brings that reading back.
  TRecordingParser placeholders(true, false);
  EXPECT_EQ(placeholders.Tokenize(u"%a_1%%Group2:U%"), "Placeholder(%a_1%) GroupPlaceholder(%Group2:U%)");
  placeholders.Answers["Placeholder"] = kRegexReject;
  EXPECT_EQ(placeholders.Tokenize(u"%a%"), "Placeholder(%a%) Literal(%) Literal(a) Literal(%)");
}

// The extended alternatives exist only in a frame built with them.
TEST(RegexFrame, ExtendedSyntax) {
  TRecordingParser extended(false, true);
  // Escaped braces act as an interval here, and the condition after "(?" may be an ordinary group,
  // which is tokenized like any other group.
  EXPECT_EQ(extended.Tokenize(u"a\\{2\\}(?((a))"),
            "Literal(a) Interval(\\{2\\}) SuffixWhitespace(\\{2\\})#0 GroupWhitespace(()#0 Conditional((?) "
            "GroupWhitespace(()#0 GroupOpen(() GroupWhitespace(()#0 GroupOpen(() Literal(a) GroupClose()) "
            "GroupClose())");
  // Whitespace right after "[" is taken before the negation and first character are settled, so
  // ClassChar sees "[ " with count 0. The comment stops before the line break, which is then class
  // whitespace itself.
  EXPECT_EQ(extended.Tokenize(u"[ a#c\n\\y]"),
            "ClassOpen([) ClassNegate([)#0 ClassWhitespace([ ) ClassChar([ )#0 ClassChar(a)#1 ClassLineComment(#c) "
            "ClassWhitespace(\n) ClassEscapeStart(\\) ClassEscape(\\y) ClassClose(])");
  // The counterpart without the flag: each escaped brace is an escape of its own and the 2 is a
  // literal.
  TRecordingParser plain;
  EXPECT_EQ(plain.Tokenize(u"a\\{2\\}"), "Literal(a) Escape(\\{) Literal(2) Escape(\\})");
}

// The regex compiler refuses the extended forms, so they read as plain syntax.
TEST(RegexFrame, TheCompilerRefusesExtendedForms) {
  TRegexParser extended(false, false, true);
  // The braces match themselves, so the match covers all four characters of "a{2}". These ranges
  // count characters, unlike the byte offsets given to ParseRange.
  EXPECT_EQ(MatchesOf(extended, "a\\{2\\}", "a{2}"), "[0,4)");
  // Space and "#" are members of the class, so each of the three characters is a match.
  EXPECT_EQ(MatchesOf(extended, "[ a#]", " #a"), "[0,1)[1,2)[2,3)");
}

// Checks the four name lookups and that their numbers agree with the Unicode tables. The names
// ignore case, and spaces, hyphens and underscores may separate words.
TEST(RegexFrame, PropertyNames) {
  struct Category {
    const char* name;
    // One bit for each general category, 0 for an unknown name. Groups are unions: "L" is the five
    // lowest bits, 0x1F, and "L&" only the first three, 7. "Any" has 30 bits, and "assigned" is
    // the same without bit 29, the one for "unassigned".
    uint32_t mask;
  };
  const Category kCategories[] = {
      {"L", 0x1F},
      {"l", 0x1F},
      {"Lu", 1},
      {"lu", 1},
      {"LU", 1},
      {"IsLu", 1},
      {"isl", 0x1F},
      {"L&", 7},
      {"Is", 0},
      {"Zx", 0},
      {"Letter", 0x1F},
      {"letter&", 7},
      {"Uppercase_Letter", 1},
      {"Other-Symbol", 1u << 21},
      {"Is Decimal Digit Number", 1u << 8},
      {"unassigned", 1u << 29},
      {"assigned", 0x1FFFFFFF},
      {"Any", 0x3FFFFFFF},
      {"all", 0x3FFFFFFF},
      {"C", 0x3E000000},
      {"P", 0x3F800},
      {"xx", 0},
      {"", 0},
      {"Greek", 0},
  };
  for (const Category& c : kCategories) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RegexCategoryByName(W(c.name)), c.mask);
  }
  // 0 means that no script has the name. A beginning such as "Y" is not enough for "Yi", and "Is"
  // is accepted as a prefix but "In" is not.
  const std::pair<const char*, int> kScripts[] = {
      {"Common", 1}, {"IsGreek", 14}, {"greek", 14},  {"Yi", 45},    {"Tai_Le", 39}, {"Canadian Aboriginal", 8},
      {"IsYi", 45},  {"Y", 0},        {"Klingon", 0}, {"InGreek", 0}};
  for (const auto& [name, script] : kScripts) {
    SCOPED_TRACE(name);
    EXPECT_EQ(RegexScriptByName(W(name)), script);
  }
  // Blocks take both "In" and "Is" as prefix. "Greek" gives 0 although it is a script, because the
  // block's name is "Greek and Coptic".
  const std::pair<const char*, int> kBlocks[] = {{"InBasicLatin", 1},
                                                 {"IsBasicLatin", 1},
                                                 {"Basic Latin", 1},
                                                 {"Latin-1 Supplement", 2},
                                                 {"InGreekAndCoptic", 8},
                                                 {"Specials", 105},
                                                 {"inHalfwidth_and_Fullwidth_Forms", 104},
                                                 {"In", 0},
                                                 {"Greek", 0},
                                                 {"Lao", 27}};
  for (const auto& [name, block] : kBlocks) {
    SCOPED_TRACE(name);
    EXPECT_EQ(RegexBlockByName(W(name)), block);
  }
  // The script and block numbers are those of the Unicode tables.
  EXPECT_EQ(UnicodeScripts[0x3B3], RegexScriptByName(u"Greek"));
  // The lookup by name and the lookup by character must give the same number, or a block property
  // would test for the wrong block.
  EXPECT_EQ(UnicodeBlockOf(0x3B3), RegexBlockByName(u"Greek and Coptic"));
  EXPECT_EQ(UnicodeBlockOf(0xFFFD), RegexBlockByName(u"Specials"));
  const std::pair<const char*, bool> kPosix[] = {{"alpha", true}, {"IsAlpha", true}, {"XDIGIT", true},
                                                 {"word", true},  {"blank", true},   {"alphanum", false}};
  for (const auto& [name, known] : kPosix) {
    SCOPED_TRACE(name);
    // The result converts to false when the name is unknown, so it can be tested before its Set is
    // used.
    EXPECT_EQ(static_cast<bool>(RegexPosixClassByName(W(name))), known);
  }
  // "blank" covers horizontal space, including the ideographic space U+3000, but no line feed.
  EXPECT_TRUE(RegexPosixClassByName(u"blank").Set->Contains(u'\t'));
  EXPECT_TRUE(RegexPosixClassByName(u"blank").Set->Contains(0x3000));
  EXPECT_FALSE(RegexPosixClassByName(u"blank").Set->Contains(u'\n'));
}
