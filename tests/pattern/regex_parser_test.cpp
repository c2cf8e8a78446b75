// Tests of the regex compiler: what each construct matches, the errors with their messages, help topics and
// ranges, the graph shapes the compiler builds (before the optimiser), group numbering, reuse of one parser,
// shared named groups and the nesting limit.
#include <gtest/gtest.h>

#include "regex_support.h"

namespace regex_parser_test {

using namespace regextest;

namespace {

// Each letter switches on one flag and a letter outside the five is ignored. An empty string
// therefore gives default-constructed options, which is what most table rows want.
TRegexOptions Opts(const std::string& letters) {
  TRegexOptions o;
  for (char c : letters) {
    if (c == 'i') o.CaseInsensitive = true;
    if (c == 's') o.DotAll = true;
    if (c == 'm') o.MultiLine = true;
    if (c == 'x') o.FreeSpacing = true;
    if (c == 'n') o.ExplicitCapture = true;
  }
  return o;
}

// One row per construct. The matches column lists every match in the text as half-open spans,
// written one after another without a separator, and is empty when nothing matches. The text is
// written in UTF-8 but the spans count characters: "a12", then a two-byte Arabic digit, then "b"
// gives "[1,4)" for "\d+", because that digit counts once.
struct MatchRow {
  const char* regex;
  const char* options;
  const char* text;
  const char* matches;
};

// After an empty match the search moves on by one character, and after a non-empty one an empty
// match at its end is refused. So "a|" in "ba" gives [0,0) at the "b", then [1,2), and nothing at
// 2, while "|a" takes its empty branch first and gives [0,0)[1,1)[2,2). Some literals are split in
// two because a C++ hex escape swallows every hex digit after it: "\xA3b" in one piece would not
// be the byte A3 followed by "b".
const MatchRow kMatchRows[] = {
    // Alternatives, empty ones included.
    {"a|", "", "ba", "[0,0)[1,2)"},
    {"(a|)", "", "ba", "[0,0)[1,2)"},
    {"|a", "", "ba", "[0,0)[1,1)[2,2)"},
    {"a||b", "", "b", "[0,0)[1,1)"},
    // A conditional without "|" has an empty else branch.
    {"(a)?(?(1)x)y", "", "axy y", "[0,3)[4,5)"},
    {"(?(?=a)ab|cd)", "", "cd ab ad", "[0,2)[3,5)"},
    {"(?(?!a)cd|ab)", "", "cd ab ad", "[0,2)[3,5)"},
    // Back-references: the longest digit run that names a group, else one digit and literal digits.
    {"(a)\\12", "", "aa2 a12", "[0,3)"},
    {"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)\\12", "", "abcdefghijkll", "[0,13)"},
    {"(a)\\123", "", "aa23", "[0,4)"},
    {"(?<x>a)(b)\\2", "", "abb aba", "[4,7)"},  // "b" is group 1, the named group 2
    {"(?'x'a)\\k'x'", "", "aa", "[0,2)"},
    {"(?P<x>a)(?P=x)\\k<1>", "", "aaa", "[0,3)"},
    {"(a)\\1", "i", "aA", "[0,2)"},
    {"(?i)(a)(?-i)\\1", "", "Aa AA", "[3,5)"},
    // Quantifiers and their modes.
    {"<.*?>", "", "<a><b>", "[0,3)[3,6)"},
    {"<.*>", "", "<a><b>", "[0,6)"},
    {"a*+a", "", "aaa", ""},
    {"a{2}", "", "aaaaa", "[0,2)[2,4)"},
    {"a{2,}", "", "aaaaa", "[0,5)"},
    {"a{1,2}?", "", "aaa", "[0,1)[1,2)[2,3)"},
    {"a {2}", "x", "aaa", "[0,2)"},
    {"a* ?", "x", "aa", "[0,0)[1,1)[2,2)"},
    {"a{,3}", "", "a{,3}", "[0,5)"},
    {"a{3", "", "a{3", "[0,3)"},
    {"a{1234567890}", "", "a{1234567890}", "[0,13)"},
    {"\\Qa.b\\E+", "", "a.bbb a.b axb", "[0,5)[6,9)"},
    // Modes.
    {"(?i)a(?-i)b", "", "Ab AB ab aB", "[0,2)[6,8)"},
    {"(?i:a)b", "", "Ab AB ab aB", "[0,2)[6,8)"},
    {"a(?i:b|c)d", "", "aBd aCd aCD", "[0,3)[4,7)"},
    {"(?x) a b # comment\n c", "", "abc", "[0,3)"},
    {"a\\ b", "x", "a b", "[0,3)"},
    {"[ ]", "x", " ", "[0,1)"},
    {"( ?:a)", "x", "a", "[0,1)"},
    {"a\nb", "", "a\r\nb a\nb a\rb", "[0,4)[5,8)[9,12)"},
    {"a\nb", "x", "ab", "[0,2)"},
    {".", "", "a\n\r\x0B\x0C\xC2\x85", "[0,1)[5,6)"},
    {".", "s", "a\n\r", "[0,1)[1,2)[2,3)"},
    {"(?s:.)", "", "\n", "[0,1)"},
    {"^\\w", "", "ab\ncd", "[0,1)"},
    {"^\\w", "m", "ab\ncd", "[0,1)[3,4)"},
    {"\\w$", "", "ab\ncd\n", "[4,5)"},
    {"\\w$", "m", "ab\ncd\n", "[1,2)[4,5)"},
    {"(a)(b)", "n", "ab", "[0,2)"},
    // Anchors and boundaries.
    {"\\Aa", "", "aa", "[0,1)"},
    {"a\\z", "", "a\na", "[2,3)"},
    {"a\\Z", "", "a\n", "[0,1)"},
    {"\\Ga", "", "aaba", "[0,1)[1,2)"},
    {"\\bx", "", "x ax (x", "[0,1)[6,7)"},
    {"\\yx", "", "x ax (x", "[0,1)[6,7)"},
    {"\\Bx", "", "x ax (x", "[3,4)"},
    {"\\Yx", "", "x ax (x", "[3,4)"},
    {"\\mab", "", "ab xab (ab", "[0,2)[8,10)"},
    {"b\\M", "", "bb b", "[1,2)[3,4)"},
    // Shorthand classes are Unicode-based.
    {"\\d+", "",
     "a12\xD9\xA3"
     "b",
     "[1,4)"},
    {"\\D", "", "1a", "[1,2)"},
    {"\\w+", "", "\xC3\xA9_x1 y", "[0,4)[5,6)"},
    {"\\W", "", "a-", "[1,2)"},
    {"\\s", "",
     "a b\xE2\x80\xA8"
     "c",
     "[1,2)[3,4)"},
    {"\\S+", "", "ab c", "[0,2)[3,4)"},
    {"\\X", "", "e\xCC\x81x", "[0,2)[2,3)"},
    // Escapes of single characters.
    {"\\x41", "", "A a", "[0,1)"},
    {"\\x41", "i", "A a", "[0,1)[2,3)"},
    {"\\x{41}\\x{0042}\\u0043", "", "ABC", "[0,3)"},
    {"\\0", "", "0", ""},
    {"\\0101\\0377", "", "A\xC3\xBF", "[0,2)"},
    {"\\cA\\cj", "", "\x01\n", "[0,2)"},
    {"\\e\\a\\f\\t\\v\\r\\n", "", "\x1B\x07\x0C\t\x0B\r\n", "[0,7)"},
    {"\\.\\*\\\\", "", "a.*\\", "[1,4)"},
    {"\\Qa\\E", "i", "A", "[0,1)"},
    {"\\QAb\\E", "i", "aB", "[0,2)"},
    {"a\\Qb.c", "", "ab.c", "[0,4)"},
    {"a\\Qb\\", "", "ab", "[0,2)"},
    // Groups.
    {"a()b", "", "ab", "[0,2)"},
    {"(?>a+)a", "", "aaa", ""},
    {"(?<=ab+)c", "", "abbc ac", "[3,4)"},
    {"(?<!a)b", "", "ab cb", "[4,5)"},
    {"(?<=a(?=b)b)c", "", "abc", "[2,3)"},
    {"(?<=(a|bc))d", "", "ad bcd cd", "[1,2)[5,6)"},
    {"(?#comment)a(?C12)", "", "a", "[0,1)"},
    // Unicode properties.
    {"\\p{IsGreek}+", "", "ab\xCE\xB3\xCE\xB4", "[2,4)"},
    {"\\p{InBasicLatin}+", "",
     "\xC3\xA9"
     "ab",
     "[1,3)"},
    {"\\p{IsLu}", "", "aB", "[1,2)"},
    {"\\p{^Lu}", "", "aB", "[0,1)"},
    {"\\P{L}", "", "a1", "[1,2)"},
    {"\\pL+", "", "ab1", "[0,2)"},
    {"\\p{L&}", "", "1a", "[1,2)"},
    {"\\p{Alpha}", "", "1a", "[1,2)"},
    {"\\p{IsDigit}", "", "a1", "[1,2)"},
    {"\\P{ascii}", "", "a\xC3\xA9", "[1,2)"},
    {"\\p{Uppercase Letter}", "", "aB", "[1,2)"},
    {"\\P{Any}", "", "ab", ""},
    {"\\p{Lu}", "i", "ab", ""},
};

}  // namespace

// All rows go through one parser, so a row also fails when modes, groups or options of an earlier
// row leak into it. Options are built afresh for each row.
TEST(RegexParser, ConstructsMatchWhatTheyStandFor) {
  TRegexParser parser(false, false, false);
  for (const MatchRow& row : kMatchRows) {
    SCOPED_TRACE(::testing::Message() << "regex " << row.regex << " options " << row.options);
    const TRegexOptions options = Opts(row.options);
    // The complete list of spans is compared, so a surplus match fails as surely as a missing one.
    EXPECT_EQ(MatchesOf(parser, row.regex, row.text, &options), row.matches);
  }
}

namespace {

// The expected error is one string: the message, " @", the start and end in characters, a space
// and the help topic. A row without a help topic must still end in that space, as the "Unknown
// regex token" rows do.
struct ErrorRow {
  const char* regex;
  const char* options;
  const char* error;  // message @start,end help (characters)
};

// The range marks the part at fault, not the whole regex. In "a{2}{3}" it is 4,7, the second
// quantifier; in "x[a-[b]" it is 1,7, from the outer class's bracket to the end. Missing closing
// round brackets have no text to mark, so "((a" reports the empty range 3,3 at the end. A regex
// with nothing to search for is marked in full, as "(?i)" with 0,4. Option "n" turns "(a)" into a
// plain group, which is why "\1" after it is undefined.
const ErrorRow kErrorRows[] = {
    {"", "", "Please enter a regular expression to search for @0,0 comments.html"},
    {"(?i)", "", "Please enter a regular expression to search for @0,4 comments.html"},
    {"\\Q\\E", "", "Please enter a regular expression to search for @0,4 comments.html"},
    {"  # only a comment", "x", "Please enter a regular expression to search for @0,18 comments.html"},
    {"a**", "", "The quantifier * can only be used after a token that can be repeated @2,3 repeat.html"},
    {"(*)", "", "The quantifier * can only be used after a token that can be repeated @1,2 repeat.html"},
    {"^*", "", "The quantifier * can only be used after a token that can be repeated @1,2 repeat.html"},
    {"\\b+", "", "The quantifier + can only be used after a token that can be repeated @2,3 repeat.html"},
    {"a|?", "", "The quantifier ? can only be used after a token that can be repeated @2,3 repeat.html"},
    {"*a", "", "The quantifier * can only be used after a token that can be repeated @0,1 repeat.html"},
    {"(?=a)*", "", "The quantifier * can only be used after a token that can be repeated @5,6 repeat.html"},
    {"a{2}{3}", "", "The quantifier {3} can only be used after a token that can be repeated @4,7 repeat.html#limit"},
    {"a{3,2}", "",
     "The maximum number of repetitions is less than the number of minimum repetitions in the quantifier {3,2} "
     "@1,6 repeat.html#limit"},
    {"\\q", "", "Unknown regex token \\q.  Use backslashes to escape metacharacters @0,2 "},
    {"a\\", "", "Unknown regex token \\.  Use backslashes to escape metacharacters @1,2 "},
    {"\\xZ", "", "Unknown regex token \\x.  Use backslashes to escape metacharacters @0,2 "},
    {"\\x{12345}", "", "Unknown regex token \\x.  Use backslashes to escape metacharacters @0,2 "},
    {"\\u12", "", "Unknown regex token \\u.  Use backslashes to escape metacharacters @0,2 "},
    {"\\c1", "", "Unknown regex token \\c.  Use backslashes to escape metacharacters @0,2 "},
    {"\\kx", "", "Unknown regex token \\k.  Use backslashes to escape metacharacters @0,2 "},
    {"\\p{L!}", "", "Unknown regex token \\p.  Use backslashes to escape metacharacters @0,2 "},
    {"(?Z)", "", "Unknown regex token (?Z.  Use backslashes to escape metacharacters @0,3 "},
    {"(?<1", "", "Unknown regex token (?<1.  Use backslashes to escape metacharacters @0,4 "},
    {"(?P-", "", "Unknown regex token (?P-.  Use backslashes to escape metacharacters @0,4 "},
    {"(?", "", "Unknown regex token (?.  Use backslashes to escape metacharacters @0,2 "},
    {"a\\E", "", "\\E only allowed as part of a \\Q..\\E sequence @1,3 characters.html#qe"},
    {"a)", "", "Closing round bracket found without a corresponding opening round bracket @1,2 brackets.html"},
    {"((a)", "", "The regex has 1 more opening round bracket than closing round brackets @4,4 brackets.html"},
    {"((a", "", "The regex has 2 more opening round brackets than closing round brackets @3,3 brackets.html"},
    {"[abc", "", "The character class [abc does not have a closing bracket @0,4 charclass.html"},
    {"x[a-[b]", "", "The character class [a-[b] does not have a closing bracket @1,7 charclass.html"},
    {"\\3(a)(b)", "", "Backreference to undefined numbered capturing group 3 @0,2 brackets.html"},
    {"(a)\\k<y>", "", "Backreference to undefined named capturing group y @3,8 brackets.html"},
    {"(?P=y)", "", "Backreference to undefined named capturing group y @0,6 brackets.html"},
    {"(?(2)a)(b)", "", "Conditional references undefined numbered capturing group 2 @0,5 conditional.html"},
    {"(?(y)a)", "", "Conditional references undefined named capturing group y @0,5 conditional.html"},
    {"(a)\\1", "n", "Backreference to undefined numbered capturing group 1 @3,5 brackets.html"},
    {"\\p{Foo}", "", "Foo is not a valid Unicode property @0,7 unicode.html#prop"},
    {"\\P{Is}", "", "Is is not a valid Unicode property @0,6 unicode.html#prop"},
    {"(?#abc", "", "Comment missing closing ) @0,6 comments.html"},
};

}  // namespace

// Like the match table, this runs every row on one parser, so each row after the first also starts
// from a parser that has just thrown.
TEST(RegexParser, ErrorsCarryMessageRangeAndHelpTopic) {
  TRegexParser parser(false, false, false);
  for (const ErrorRow& row : kErrorRows) {
    SCOPED_TRACE(::testing::Message() << "regex " << row.regex);
    const TRegexOptions options = Opts(row.options);
    // ErrorOf returns an empty string when the regex compiles, so a row whose regex is wrongly
    // accepted fails here as well.
    EXPECT_EQ(ErrorOf(parser, row.regex, &options), row.error);
  }
}

// Parsing a slice of a larger buffer shows what the offsets are relative to; with a slice starting
// at 0 the two possible answers would be the same.
TEST(RegexParser, ErrorRangesAreByteOffsetsOfTheRegexBuffer) {
  TRegexParser parser(false, false, false);
  TVQEditorDataUnicodeString data(u"xxab**yy");
  try {
    // Bytes 4 to 12 are characters 2 to 6 at two bytes each. The second "*" is character 5 of the
    // buffer, so it spans bytes 10 to 12; counted from the start of the slice it would be 6 to 8.
    parser.Parse(&data, nullptr, 4, 12);  // "ab**"
    FAIL() << "no error";
  } catch (const ERegexParser& e) {
    EXPECT_EQ(e.StartPos, 10);
    EXPECT_EQ(e.EndPos, 12);
  }
}

namespace {

// The shape is the token graph written as text: "|" separates branches, EMPTY is a branch without
// tokens, "(1 ...)" is capturing group 1, "{min,max}" is a repetition with no maximum when the
// second number is absent, "/i" marks a token that ignores case, "!" follows the condition of a
// conditional and "<" marks a token chained backward.
struct ShapeRow {
  const char* regex;
  const char* options;
  const char* shape;
};

// A quantifier after a quotation binds to the last character only, so "\Qab\E+" becomes the
// literal "a" and a repeated 'b'. Case-insensitivity is recorded just where it matters: in
// "(?i)ab1" the digit carries no "/i". Negated categories are the complement within 30 bits: "\d"
// is 00000100 and "\D" 3FFFFEFF, which add up to 3FFFFFFF. Named groups take their numbers after
// the numbered ones, so "(?<x>a)(b)" shows 2 before 1.
const ShapeRow kShapeRows[] = {
    {"ab", "", "'a' 'b'"},
    {"(?i)ab1", "", "'a'/i 'b'/i '1'"},
    {"a|", "", "'a' | EMPTY"},
    {"|a", "", "EMPTY | 'a'"},
    {"a||b", "", "'a' | EMPTY | 'b'"},
    {"(a|)", "", "(1 'a' | EMPTY)"},
    {"()", "", "(1 EMPTY)"},
    {"(a)(?(1)x)", "", "(1 'a') (?: ?(1)! 'x' | EMPTY)"},
    {"(a)(?(1))", "", "(1 'a') (?: ?(1)! EMPTY | EMPTY)"},
    {"(a)(?(1)|y)", "", "(1 'a') (?: ?(1)! EMPTY | 'y')"},
    {"(?(?=a)b)", "", "(?: (?= 'a')! 'b' | EMPTY)"},
    {"(?(1)x)(a)", "", "(?: ?(1)! 'x' | EMPTY) (1 'a')"},
    {"a*", "", "'a'{0,}"},
    {"a+?", "", "'a'{1,}?"},
    {"a??", "", "'a'{0,1}?"},
    {"a{2,5}+", "", "'a'{2,5}+"},
    {"a{3}", "", "'a'{3,3}"},
    {"(ab)*", "", "(1 'a' 'b'){0,}"},
    {"\\Qab\\E+", "", "\"a\" 'b'{1,}"},
    {"\\Qabc\\E", "i", "\"abc\"/i"},
    {"\\Qa\\E", "", "'a'"},
    {"\\x41\\x{41}\\x{041}\\u0041", "", "x41 x41 'A' 'A'"},
    {"\\x61", "i", "x41/i"},
    {"\\0101\\x00\\0", "", "x41 [U+00] [U+00]"},
    {"\\n\\cJ", "i", "'U+0A' 'U+0A'"},
    {".", "", "^[U+0A-U+0D]"},
    {".", "s", "ANY"},
    {"^$", "", "\\A \\Z"},
    {"^$", "m", "^ $"},
    {"\\A\\z\\Z\\G", "", "\\A \\z \\Z \\G"},
    {"\\b\\B\\m\\M\\y\\Y", "", "\\b1 \\b2 \\b3 \\b4 \\b1 \\b2"},
    {"\\d\\D\\w\\W", "", "cat:00000100 cat:3FFFFEFF cat:00000F1F cat:3FFFF0E0"},
    {"\\s\\S", "", "[26 chars] ^[26 chars]"},
    {"\\X", "", "\\X"},
    {"a\nb", "", "'a' NL 'b'"},
    {"(?:a)(?>b)(?=c)(?!d)", "", "(?: 'a') (?> 'b') (?= 'c') (?! 'd')"},
    // A lookbehind body is chained from its last character to its first; so are groups inside it, but
    // not a lookahead's body.
    {"(?<=ab)c", "", "(?<= 'b'< 'a'<) 'c'"},
    {"(?<!a(b|cd))", "", "(?<! (1 'b'< | 'd'< 'c'<)< 'a'<)"},
    {"(?<=a(?=bc))", "", "(?<= (?= 'b' 'c') 'a'<)"},
    {"(?<=\\Qab\\E+)", "", "(?<= 'b'{1,}< \"a\"<)"},
    {"(?<=(?(1)a|b)c)(x)", "", "(?<= 'c'< (?: ?(1)! 'a'< | 'b'<)<) (1 'x')"},
    {"(?<x>a)(b)", "", "(2 'a') (1 'b')"},
    {"(?<x>a)(?<x>b)", "", "(1 'a') (1 'b')"},
    {"\\2(a)(b)", "", "\\2 (1 'a') (2 'b')"},
    {"\\p{IsGreek}\\P{Greek}\\p{InBasicLatin}\\P{InBasicLatin}", "", "script:14 ^script:14 block:1 ^block:1"},
    {"\\p{Lu}\\P{Lu}\\p{^Lu}", "", "cat:00000001 cat:3FFFFFFE cat:3FFFFFFE"},
    {"\\p{Alpha}\\P{Alpha}\\p{XDigit}\\P{XDigit}", "", "cat:00000007 cat:3FFFFFF8 [0-9A-Fa-f] ^[0-9A-Fa-f]"},
};

}  // namespace

// Comparing the graph catches changes that matching alone would hide, such as a literal split
// differently or a lost EMPTY branch that still gives the same spans. A change to the notation or
// to how tokens are built has to be carried into the rows.
TEST(RegexParser, GraphShapesBeforeTheOptimiser) {
  for (const ShapeRow& row : kShapeRows) {
    SCOPED_TRACE(::testing::Message() << "regex " << row.regex << " options " << row.options);
    const TRegexOptions options = Opts(row.options);
    EXPECT_EQ(ShapeOf(row.regex, &options), row.shape);
  }
}

// Named groups are numbered after every numbered group, in the order they appear, and the pattern's group
// chain is kept in number order.
TEST(RegexParser, GroupNumbersAndNames) {
  TRegexParser parser(false, false, false);
  // "(b)" takes 1, "(?P<z>" takes 2 at once like a numbered group, and "(e)" takes 3. Only then do
  // the other names get theirs, x 4 and y 5, and the second "(?<x>" adds no group.
  std::unique_ptr<TPattern> p = parser.ParseString(u"(?<x>a)(b)(?'y'c)(?P<z>d)(e)(?<x>f)", nullptr);
  std::vector<std::pair<int, std::string>> chain;
  // The chain starts with group 0, the whole match, which has no name.
  for (TPatternGroup* g = p->Groups; g; g = g->Next) chain.emplace_back(g->Number, N(g->Name));
  const std::vector<std::pair<int, std::string>> expected = {{0, ""}, {1, ""}, {2, "z"}, {3, ""}, {4, "x"}, {5, "y"}};
  EXPECT_EQ(chain, expected);
  ASSERT_EQ(p->NamedGroupCount(), 3);
  // Named groups are listed by first appearance rather than by number: x comes first although z
  // has the lower number.
  EXPECT_EQ(N(p->NamedGroup(0)->Name), "x");
  // The matcher takes over the pattern and p is null from here on, so every check on p has to come
  // before this line.
  TPatternMatcher m(std::move(p));
  ASSERT_TRUE(m.FindInString(u"abcdef", true));
  EXPECT_EQ(N(m.GetGroupTextByNumber(4)), "f");  // the second "x" reuses the group and captures last
  EXPECT_EQ(N(m.GetGroupTextByNumber(5)), "c");
}

// One parser serves any number of parses; an error leaves nothing behind for the next one.
TEST(RegexParser, ReuseAfterErrors) {
  TRegexParser parser(false, false, false);
  // The regexes break off at different points: inside a class or after its subtraction, in an open
  // group, with a named reference still unresolved, in a quantifier, in a conditional and in a
  // property name. Each would leave different half-built state behind.
  const char* const kBad[] = {"[a-z-[x]y]", "(a", "(?<x>a)\\k<y>", "a{2,1}", "[abc", "(?(1)a", "\\p{^"};
  for (const char* bad : kBad) {
    SCOPED_TRACE(bad);
    EXPECT_NE(ErrorOf(parser, bad).substr(0, 2), "") << "no error for a broken regex";
    // These two regexes would show leftovers. The first needs a clean class and group. The second
    // refers forward to group 1, which must be its own "(a)" and not a group or pending reference
    // of the broken regex; the optional reference adds nothing, so just the "a" matches.
    EXPECT_EQ(MatchesOf(parser, "(b)[a-c]+", "xbca"), "[1,4)");
    EXPECT_EQ(MatchesOf(parser, "\\1?(a)", "a"), "[0,1)");
  }
}

// The search core compiles many regexes against one chain of named groups: the same name is the same
// group object in every pattern, and the chain outlives the patterns.
TEST(RegexParser, SharedNamedGroupsAcrossParses) {
  // The second argument turns on the shared chain of named groups, and the parser then keeps that
  // chain across calls to ParseString.
  TRegexParser parser(false, true, false);
  std::unique_ptr<TPattern> a = parser.ParseString(u"(?<w>a)(b)", nullptr);
  std::unique_ptr<TPattern> b = parser.ParseString(u"(c)(?<w>d)\\k<w>(?P<v>e)", nullptr);
  ASSERT_EQ(a->NamedGroupCount(), 1);
  ASSERT_EQ(b->NamedGroupCount(), 2);
  // This compares pointers, not names: both patterns have to hold the very same group object.
  EXPECT_EQ(a->NamedGroup(0), b->NamedGroup(0));
  EXPECT_EQ(parser.SharedGroups()->FindByName(u"w"), a->NamedGroup(0));
  EXPECT_EQ(parser.SharedGroups()->FindByName(u"v")->Number, 2);  // "(?P<" numbers it at once
  EXPECT_EQ(a->Groups->FindByName(u"w"), nullptr);                // not in the pattern's own chain
  // The first pattern is destroyed before the second one runs. If a pattern deleted the shared
  // groups it uses, "w" would be gone when "\k<w>" reads it during the match below.
  a.reset();
  TPatternMatcher m(std::move(b));
  ASSERT_TRUE(m.FindInString(u"cdde", false));
}

// Nesting beyond the limit is refused with an error, so that no later walk of the graph nests deeper; a
// nesting just below it compiles and matches.
TEST(RegexParser, NestingLimit) {
  TRegexParser parser(false, false, false);
  // A small limit lets the exact boundary be tested with readable regexes: three levels pass and
  // the fourth is refused, for round brackets and for classes separately.
  parser.NestingLimit = 3;
  EXPECT_EQ(ErrorOf(parser, "(((a)))"), "");
  EXPECT_EQ(ErrorOf(parser, "((((a))))"), "Round brackets are nested more than 3 levels deep @3,4 brackets.html");
  // The range covers the "-[" at characters 8 and 9 that opens the fourth class, whereas the round
  // bracket error above marks only the bracket.
  EXPECT_EQ(ErrorOf(parser, "[a-[b-[c-[d]]]]"),
            "Character classes are nested more than 3 levels deep @8,10 xmlcharclass.html");
  // The default limit is restored, and the regex is built with exactly that many groups. It must
  // compile and also match, since matching walks the same nesting. One more pair of brackets
  // around it must fail.
  parser.NestingLimit = kRegexNestingLimit;
  std::string deep;
  for (int i = 0; i < kRegexNestingLimit; ++i) deep += "(?:";
  deep += "a";
  for (int i = 0; i < kRegexNestingLimit; ++i) deep += ")";
  EXPECT_EQ(MatchesOf(parser, deep, "ba"), "[1,2)");
  EXPECT_NE(ErrorOf(parser, "(" + deep + ")"), "");
}

// "%group1%" refers to a group; "%name%" is whatever CreatePlaceholder makes of it, or the literal text.
TEST(RegexParser, Placeholders) {
  // The first argument turns placeholders on. The base class has no value for "%name%", so it
  // stays literal text: the 8 characters of "x%name%y" are found at 1 to 9.
  TRegexParser parser(true, false, false);
  EXPECT_EQ(MatchesOf(parser, "x%name%y", "ax%name%y"), "[1,9)");
  EXPECT_EQ(MatchesOf(parser, "(a)%group1%", "aa"), "[0,2)");
  // "%groupk%" means the group named "k", and an accepted option such as ":U" after the name
  // leaves it a back-reference.
  EXPECT_EQ(MatchesOf(parser, "(?<k>a)%groupk:U%", "aa"), "[0,2)");
  EXPECT_EQ(MatchesOf(parser, "%group1:x%", "%group1:x%"), "[0,10)");  // bad options: plain text
  // An undefined group is an error, not literal text, and the range covers all 8 characters of the
  // placeholder. The help topic differs for a number and a name.
  EXPECT_EQ(ErrorOf(parser, "%group2%"), "Backreference to undefined numbered capturing group 2 @0,8 brackets.html");
  EXPECT_EQ(ErrorOf(parser, "%groupk%"), "Backreference to undefined named capturing group k @0,8 named.html");
  // Without placeholders "%" is always an ordinary character.
  EXPECT_EQ(MatchesOf("%group1%", "%group1%"), "[0,8)");

  // Supplies a value for "%v%" alone. The override gets the text with its percent signs and
  // returns a pointer to a member, so the placeholder stays owned by this object, which has to
  // outlive the patterns that use it. A null return leaves the text literal.
  class TValueParser : public TRegexParser {
   public:
    TValueParser() : TRegexParser(true, false, false) { value.SetText(u"Foo"); }
    TPatternPlaceholder value;

   protected:
    TPatternPlaceholder* CreatePlaceholder(std::u16string_view text) override {
      return text == u"%v%" ? &value : nullptr;
    }
  } withValue;
  // The value is matched as if typed into the regex, so it follows the case option: "<Foo>" alone
  // matches here, and "<foo>" at 5 to 10 joins it when case is ignored.
  EXPECT_EQ(MatchesOf(withValue, "<%v%>", "<Foo><foo>"), "[0,5)");
  const TRegexOptions ci = Opts("i");
  EXPECT_EQ(MatchesOf(withValue, "<%v%>", "<Foo><foo>", &ci), "[0,5)[5,10)");
  EXPECT_EQ(MatchesOf(withValue, "<%w%>", "<%w%>"), "[0,5)");
}

// NUL: "\0" alone, "\x00", "\00" and "\u0000" stand for NUL, inside a class and outside (never for the digit
// "0"); a NUL typed in the regex is a literal too.
TEST(RegexParser, Nul) {
  TRegexParser parser(false, false, false);
  // The length is given because the constructor would otherwise stop at the first NUL. The NULs
  // are at 1 and 3; the digit "0" at 0 and the "x" at 2 must stay unmatched, which tells NUL from
  // the digit.
  const std::u16string text(u"0\0x\0", 4);
  for (const char* regex : {"\\0", "\\x00", "\\00", "\\u0000", "\\x{0}", "[\\0]", "[\\x00]", "[\\00-\\x01]"}) {
    SCOPED_TRACE(regex);
    TPatternMatcher m(parser.ParseString(W(regex), nullptr));
    EXPECT_EQ(MatchText(m, text), "[1,2)[3,4)");
  }
  // Here the NUL is in the regex itself, so again an explicit length is needed. The searched text
  // is "xa" followed by the regex's three characters; the extra "a" at 1 starts an attempt that
  // must fail before the match at 2 to 5.
  const std::u16string withNul(u"a\0b", 3);
  TPatternMatcher literal(parser.ParseString(withNul, nullptr));
  EXPECT_EQ(MatchText(literal, u"xa" + withNul), "[2,5)");
}

// A byte regex: its literals are byte literals and its classes byte maps, whatever escapes wrote them;
// properties and the shorthand classes stay characters.
TEST(RegexParser, ByteRegexes) {
  // Exposes the shape of a regex compiled from bytes. Shape is read after ParseBytes has run and
  // describes that latest regex, so each call to Of replaces the one before.
  class TBytesShape : public TShapeParser {
   public:
    std::string Of(std::string_view regex, bool ignoreCase) {
      TRegexOptions options;
      options.CaseInsensitive = ignoreCase;
      ParseBytes(regex, &options);
      return Shape;
    }
  } parser;
  // Typed letters, the byte E9, the newline escape and the quoted dot all become byte tokens, and
  // the quotation gets no string token of its own.
  EXPECT_EQ(parser.Of("ab\xE9\\n\\Q.\\E", false), "x61 x62 xE9 x0A x2E");
  // Case is ignored for the ASCII letter only: E9 gets no "/i". A class has no such mark and is
  // widened instead, so "[a-c]" below becomes A-C and a-c.
  EXPECT_EQ(parser.Of("a\xE9", true), "x41/i xE9");
  EXPECT_EQ(parser.Of("[a-c\xE9]", false), "[x61-x63xE9]");
  EXPECT_EQ(parser.Of("[a-c]", true), "[x41-x43x61-x63]");
  EXPECT_EQ(parser.Of("\\w[\\s]", false), "cat:00000F1F [26 chars]");
  EXPECT_EQ(parser.Of(std::string("a\\x00\\0", 7), false), "x61 [U+00] [U+00]");

  TRegexParser compiler(false, false, false);
  // The pattern is E9, "t" and one byte from E0 to EF. It finds E9 t E9 at bytes 1 to 4 and E9 t
  // E8 at 5 to 8; the spans count bytes because each character is one byte here.
  TPatternMatcher m(compiler.ParseBytes("\xE9t[\xE0-\xEF]", nullptr));
  TPatternTestBytes data("d\xE9t\xE9 \xE9t\xE8", 10);  // Windows 1252
  EXPECT_EQ(AllMatches(m, data, 1), (std::vector<TSpan>{{1, 4}, {5, 8}}));
}

// Regression: a lazy repetition of a back-reference to an empty capture looped without progress (about two
// billion rounds per attempt) because every further repetition matched nothing and was tried again.
TEST(RegexParser, LazyRepetitionOfAnEmptyCaptureEnds) {
  // Group 1 captures nothing, so each extra round of "\1" leaves the position where it was. The
  // attempts at 0 and 1 have to give up when "x" does not follow, so that the one at 2 can match.
  EXPECT_EQ(MatchesOf("()\\1*?x", "aax"), "[2,3)");
  // This text has no "x", so every start must run out of choices, with the empty "\2" repeated
  // inside an outer lazy repetition. The test passes only if each of those attempts ends.
  EXPECT_EQ(MatchesOf("((-?)\\2*?c)*?x", "A\nbbabaaa c"), "");
}

}  // namespace regex_parser_test
