// Tests of character classes in regexes: members, ranges of characters and of bytes, escapes, properties,
// POSIX brackets, subtraction, case-insensitive classes and the class errors.
#include <gtest/gtest.h>

#include "regex_support.h"

using namespace regextest;

namespace {

struct ClassRow {
  const char* regex;
  bool ignoreCase;
  const char* shape;  // the node before the optimiser
};

const ClassRow kShapes[] = {
    {"[]a]", false, "[]a]"},
    {"[^]a]", false, "^[]a]"},
    {"[-a]", false, "[-a]"},
    {"[a-]", false, "[-a]"},
    {"[^-a]", false, "^[-a]"},
    {"[z-a]", false, "[a-z]"},
    {"[a-z-0]", false, "[-0a-z]"},
    {"[a-c-e]", false, "[-a-ce]"},
    {"[a]", false, "'a'"},
    {"[^a]", false, "^'a'"},
    {"[a]", true, "'a'/i"},
    {"[\\x41]", false, "x41"},
    {"[-]", false, "'-'"},
    {"[\\x41-\\x5A]", false, "[x41-x5A]"},
    {"[A-Z]", false, "[A-Z]"},
    {"[\\x41-\\x5Aa-z]", false, "[x41-x5A a-z]"},
    {"[^\\x41a]", false, "^[x41 a]"},
    {"[\\x5A-\\x41]", false, "[x41-x5A]"},
    // A range with one end a byte and the other a character takes the kind that holds both ends.
    {"[\\x41-Z]", false, "[x41-x5A]"},
    {"[A-\\x5A]", false, "[x41-x5A]"},
    {"[\\x41-\\u0100]", false, "[A-U+0100]"},
    {"[\\u0100-\\x41]", false, "[A-U+0100]"},
    {"[\\x{41}\\x{041}]", false, "[x41 A]"},
    {"[\\101\\0\\7]", false, "[x00x07x41]"},
    {"[\\b\\n\\t\\e\\a\\f\\v\\r]", false, "[U+07-U+0DU+1B]"},
    {"[\\cA\\cz]", false, "[U+01U+1A]"},
    {"[\\Qa]b\\E]", false, "[]ab]"},
    {"[\\Q-\\E]", false, "'-'"},
    {"[\\Ea\\E]", false, "'a'"},
    {"[\\.\\]\\\\]", false, "[.\\]]"},
    {"[a-c]", true, "[A-Ca-c]"},
    {"[ab]", true, "[ABab]"},
    {"[\\x61-\\x63]", true, "[x41-x43x61-x63]"},
    {"[[:xdigit:]]", false, "[0-9A-Fa-f]"},
    {"[[:IsXDigit:]-]", false, "[-0-9A-Fa-f]"},
    {"[a-z-[aeiou]]", false, "[b-df-hj-np-tv-z]"},
    {"[a-z-[aeiou]]", true, "[43 chars]"},  // the 21 consonants in both cases and the Kelvin sign (lowercase k)
    {"[a-z-[^aeiou]]", false, "[aeiou]"},
    {"[a-z-[b-y-[m]]]", false, "[amz]"},
    {"[a-[a]]", false, "[]"},
    {"[\\x41-\\x5A-[B-Y]]", false, "[x41x5A]"},
    {"[A-Z-[\\x42-\\x59]]", false, "[AZ]"},
    {"[^\\x41-\\x5A-[\\x42]]", false, "[U+00-@[-U+FFFF]"},
};

}  // namespace

TEST(RegexClasses, Shapes) {
  for (const ClassRow& row : kShapes) {
    SCOPED_TRACE(::testing::Message() << "regex " << row.regex << (row.ignoreCase ? " (i)" : ""));
    TRegexOptions options;
    options.CaseInsensitive = row.ignoreCase;
    EXPECT_EQ(ShapeOf(row.regex, &options), row.shape);
  }
}

namespace {

struct ClassMatchRow {
  const char* regex;
  bool ignoreCase;
  const char* text;
  const char* matches;
};

const ClassMatchRow kMatches[] = {
    {"[]a]", false, "]ab", "[0,1)[1,2)"},
    {"[^]a]", false, "]ab", "[2,3)"},
    {"[a-\\d]", false, "a-5b", "[0,1)[1,2)[2,3)"},
    {"[\\d-a]", false, "a-5b", "[0,1)[1,2)[2,3)"},
    {"[a-c]", true, "aBCd", "[0,1)[1,2)[2,3)"},
    {"[\\p{Lu}]", true, "aB", "[1,2)"},
    {"[\\P{Lu}]", false, "aB", "[0,1)"},
    {"[\\p{^Lu}1]", false, "aB1", "[0,1)[2,3)"},
    {"[\\w]+", false, "\xC3\xA9_1-", "[0,3)"},
    {"[\\W]", false, "a-", "[1,2)"},
    {"[\\D\\s]", false, "1a ", "[1,2)[2,3)"},
    {"[^\\d\\s]", false, "1a ", "[1,2)"},
    {"[[:digit:]x]+", false, "a1\xD9\xA3x", "[1,4)"},
    {"[\\p{IsGreek}-]+", false, "a\xCE\xB3-\xCE\xB4", "[1,4)"},
    {"[a-z-[aeiou]]+", false, "strength", "[0,3)[4,8)"},
    {"[^a-z-[aeiou]]", false, "a1e", "[1,2)"},
    {"[\\x41-\\x5A]", false, "AZa", "[0,1)[1,2)"},
    {"[\\x41-\\x5A]", true, "AZa", "[0,1)[1,2)[2,3)"},
    {"[\\Qa]b\\E]+", false, "ab]c", "[0,3)"},
    {"[[:alpha:]]+", false, "ab1\xC3\xA9", "[0,2)[3,4)"},
    // A negated POSIX bracket: every character outside the class, also complemented again and inside a negated class.
    {"[[:^alpha:]]", false, "a1\xC3\xA9-", "[1,2)[3,4)"},
    {"[[:^digit:]x]+", false, "1ab\xD9\xA3x", "[1,3)[4,5)"},
    {"[^[:^digit:]]+", false,
     "a1\xD9\xA3"
     "b",
     "[1,3)"},
    {"[\\b]", false, "\b", "[0,1)"},
    {"[.]", false, "a.", "[1,2)"},
    // A case-insensitive class matches what its members would as single characters: everything whose lowercase
    // form is a member's lowercase form. Titlecase digraphs (their lowercase and uppercase forms differ from
    // them), the Kelvin sign (lowercase k) and the long s (its own lowercase form, uppercase S).
    {"[\u01C5x]", true, "\u01C4\u01C5\u01C6", "[0,1)[1,2)[2,3)"},
    {"[^\u01C5x]", true, "\u01C4\u01C5\u01C6y", "[3,4)"},
    {"[\u01C8x]", true, "\u01C7\u01C8\u01C9", "[0,1)[1,2)[2,3)"},
    {"[\u01CBx]", true, "\u01CA\u01CB\u01CC", "[0,1)[1,2)[2,3)"},
    {"[\u01F2x]", true, "\u01F1\u01F2\u01F3", "[0,1)[1,2)[2,3)"},
    {"[^\u01F2x]", true, "\u01F2", ""},
    {"[a-z]", true, "\u212Ak", "[0,1)[1,2)"},
    {"[^a-z]", true, "\u212A", ""},
    {"[\u017Fx]", true, "S\u017Fs", "[1,2)"},
    {"[sx]", true, "S\u017Fs", "[0,1)[2,3)"},
    {"[^\u017Fx]", true, "S\u017F", "[0,1)"},
};

}  // namespace

TEST(RegexClasses, Matches) {
  TRegexParser parser(false, false, false);
  for (const ClassMatchRow& row : kMatches) {
    SCOPED_TRACE(::testing::Message() << "regex " << row.regex << (row.ignoreCase ? " (i)" : ""));
    TRegexOptions options;
    options.CaseInsensitive = row.ignoreCase;
    EXPECT_EQ(MatchesOf(parser, row.regex, row.text, &options), row.matches);
  }
}

// Every member and text character among those whose case forms differ in number (titlecase digraphs, the
// Kelvin and Angstrom signs, the long s, final sigma, micro sign, beta symbol, dotted and dotless i): a
// case-insensitive class of the member (with a second member, so that it stays a class) matches a character
// exactly when the member written alone does, and its negation exactly when it does not.
TEST(RegexClasses, CaseInsensitiveClassesFoldLikeSingleCharacters) {
  const char16_t kChars[] = {u'x',   0x01C4, 0x01C5, 0x01C6, u'K',   u'k',   0x212A, 0x212B, 0x00E5, 0x00C5,
                             0x017F, u's',   u'S',   0x03C2, 0x03C3, 0x03A3, 0x00B5, 0x03BC, 0x039C, 0x03D0,
                             0x03B2, 0x0392, 0x0130, u'i',   u'I',   0x0131, 0x1E9E, 0x00DF};
  TRegexParser parser(false, false, false);
  TRegexOptions options;
  options.CaseInsensitive = true;
  auto matches = [&](const std::u16string& regex, char16_t c) {
    TPatternMatcher m(parser.ParseString(regex, &options));
    TVQEditorDataUnicodeString data(std::u16string(1, c));
    const bool found = m.FindFirst(&data);
    m.ReleaseData();
    return found;
  };
  for (char16_t member : kChars) {
    const std::u16string one(1, member);
    for (char16_t c : kChars) {
      SCOPED_TRACE(::testing::Message() << "member U+" << Hex(member) << " text U+" << Hex(c));
      const bool single = matches(one, c);
      EXPECT_EQ(matches(u"[" + one + u"\x01]", c), single);
      EXPECT_EQ(matches(u"[^" + one + u"\x01]", c), !single);
    }
  }
}

TEST(RegexClasses, Errors) {
  const std::pair<const char*, const char*> kErrors[] = {
      {"[abc", "The character class [abc does not have a closing bracket @0,4 charclass.html"},
      {"[a-z-[aeiou]x]", "A subtraction must be the last element in a character class @12,13 xmlcharclass.html"},
      {"[a-[b]-]", "A subtraction must be the last element in a character class @6,7 xmlcharclass.html"},
      {"[a-[b]-[c]]", "A subtraction must be the last element in a character class @6,8 xmlcharclass.html"},
      {"[a-[b]\\d]", "A subtraction must be the last element in a character class @6,8 xmlcharclass.html"},
      {"[a-[b]\\x41]", "A subtraction must be the last element in a character class @6,10 xmlcharclass.html"},
      {"[a-[b]\\101]", "A subtraction must be the last element in a character class @6,10 xmlcharclass.html"},
      {"[a-[b]\\cA]", "A subtraction must be the last element in a character class @6,9 xmlcharclass.html"},
      {"[a-[b]\\p{L}]", "A subtraction must be the last element in a character class @6,11 xmlcharclass.html"},
      {"[a-[b][:alpha:]]", "A subtraction must be the last element in a character class @6,15 xmlcharclass.html"},
      {"[a-[b]\\", "A subtraction must be the last element in a character class @6,7 xmlcharclass.html"},
      {"[[:foo:]]", "[:foo:] is not a valid POSIX character class @1,8 posixbrackets.html#class"},
      {"[[:^foo:]]", "[:^foo:] is not a valid POSIX character class @1,9 posixbrackets.html#class"},
      {"[[.a.]]", "POSIX collating sequences are not supported @1,6 posixbrackets.html#coll"},
      {"[[=a=]]", "POSIX character equivalents are not supported @1,6 posixbrackets.html#eq"},
      {"[[=:=]]", "POSIX character equivalents are not supported @1,6 posixbrackets.html#eq"},
      {"[\\p{Nope}]", "Nope is not a valid Unicode property @1,9 unicode.html#prop"},
      {"[\\c]", "Unknown regex token \\c.  Use backslashes to escape metacharacters @1,3 "},
      {"[\\x]", "Unknown regex token \\x.  Use backslashes to escape metacharacters @1,3 "},
      {"[a\\", "Unknown regex token \\.  Use backslashes to escape metacharacters @2,3 "},
  };
  TRegexParser parser(false, false, false);
  for (const auto& [regex, error] : kErrors) {
    SCOPED_TRACE(regex);
    EXPECT_EQ(ErrorOf(parser, regex), error);
  }
}

// A class of one shared set refers to it; adding to it makes a set of the class's own, and the shared set
// stays as it was.
TEST(RegexClasses, SharedSetsAreNeverChanged) {
  TPatternChar* whitespace = SharedCharSet(TSharedCharSet::Whitespace);
  const int members = whitespace->MemberCount();
  TShapeParser parser;
  std::unique_ptr<TPattern> p = parser.ParseString(u"[\\s][\\sa][a\\s][\\s-[ ]]", nullptr);
  EXPECT_EQ(p->Root->CharSet, whitespace);
  EXPECT_EQ(whitespace->MemberCount(), members);
  TPatternMatcher m(std::move(p));
  EXPECT_EQ(MatchText(m, u" aa\t"), "[0,4)");
  EXPECT_EQ(whitespace->MemberCount(), members);
}
