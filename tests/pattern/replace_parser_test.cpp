// The replacement-text parser: which elements each replacement syntax compiles to, for regexes with known
// groups, the parser switches (placeholders, "&", strict and missing-group rules), errors and byte texts.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "pattern/VQRegexParser.h"
#include "pattern/VQRegexReplaceParser.h"
#include "platform/strings.h"

namespace replace_parser_test {

namespace {

std::u16string W(const std::string& s) { return plat::Utf8ToUtf16(s); }

std::string HexByte(unsigned char b) {
  static const char* digits = "0123456789ABCDEF";
  // The braces build a two-character string, high half first: 0xE9 gives "E" from 14 and "9" from
  // 9.
  return {digits[b >> 4], digits[b & 15]};
}

// The elements as text: T:text, Gn (group n) with U/L/I/F for a conversion, Sk (special kind k), B:hex bytes,
// P:value (placeholder); separated by spaces.
std::string Describe(const TPatternReplacement& r) {
  std::string out;
  // The first kind that is set names the element, and plain text is what remains when none is. An
  // element with nothing set would therefore print as a bare "T:", so a stray empty one shows up
  // in the comparison instead of vanishing.
  for (const TReplaceToken* t = r.Head; t; t = t->Next) {
    if (!out.empty()) out += ' ';
    if (t->Group) {
      out += "G" + std::to_string(t->Group->Number);
      if (t->CaseConversion) out += "-ULIF"[t->CaseConversion];
    } else if (t->Special) {
      out += "S" + std::to_string(t->Special);
    } else if (!t->Bytes.empty()) {
      out += "B:";
      for (char b : t->Bytes) out += HexByte(static_cast<unsigned char>(b));
    } else if (t->Placeholder) {
      out += "P:" + plat::Utf16ToUtf8(t->Placeholder->Value);
    } else {
      out += "T:" + plat::Utf16ToUtf8(t->Text);
    }
  }
  return out;
}

std::unique_ptr<TPattern> Compile(const std::string& regex) {
  TRegexParser parser(false, false, false);
  return parser.ParseString(W(regex), nullptr);
}

// The pattern stays in a local until the description is built, because the elements point at
// groups and Describe reads their numbers. The result is plain text and depends on neither
// afterwards.
std::string Parse(TRegexReplaceParser& parser, const std::string& regex, const std::string& replacement) {
  std::unique_ptr<TPattern> p = Compile(regex);
  return Describe(*parser.ParseReplacement(*p, W(replacement)));
}

// Twelve groups make 10 to 12 valid two-digit references, while 13 is the first that has no group.
const std::string kTwelveGroups = "(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)";

struct Case {
  const char* regex;
  const char* replacement;
  const char* want;
};

TEST(ReplaceParser, ElementsOfEachSyntax) {
  // With one group, "$91" takes 9 as the reference, which yields nothing, and keeps "1" as text,
  // while "$01" reads both digits as group 1. Text on both sides of a dropped reference ends up in
  // one element: "x$9y" gives "T:xy", not two texts.
  const Case cases[] = {
      {"(a)", "", ""},
      {"(a)", "plain text", "T:plain text"},
      {"(a)", "$", "T:$"},
      {"(a)", "\\", "T:\\"},
      {"(a)", "$x", "T:$x"},
      {"(a)", "\\q", "T:\\q"},
      {"(a)", "a$$b", "T:a$b"},
      {"(a)", "\\\\\\$", "T:\\$"},
      {"(a)", "\\n\\r\\t", "T:\n\r\t"},
      {"(a)(b)", "$1", "G1"},
      {"(a)(b)", "\\2", "G2"},
      {"(a)(b)", "$12", "G1 T:2"},
      {"(a)(b)", "$1$2", "G1 G2"},
      {"(a)", "$9", ""},
      {"(a)", "x$9y", "T:xy"},
      {"(a)", "$91", "T:1"},
      {"(a)", "$01", "G1"},
      {"(a)", "$0", "G0"},
      {"(a)", "\\0", "G0"},
      {"(a)", "${0}", "G0"},
      {"(a)", "$&\\&", "G0 G0"},
      {"(a)", "&", "T:&"},
      {"(a)", "$_", "S2"},
      {"(a)", "$`\\`", "S3 S3"},
      {"(a)", "$'\\'", "S4 S4"},
      {"(a)", "$+\\+", "S1 S1"},
      {"(a)", "\\U1\\L1\\I1\\F1\\u1\\l1\\i1\\f1", "G1U G1L G1I G1F G1U G1L G1I G1F"},
      {"(a)", "a\\U1b", "T:a G1U T:b"},
      {"(a)", "\\Ux", "T:\\Ux"},
      {"(a)", "\\U", "T:\\U"},
      {"(a)", "\\U9x", "T:x"},
      {"(a)", "\\x41", "B:41"},
      {"(a)", "\\x41\\x42c", "B:4142 T:c"},
      {"(a)", "\\x{41}", "B:41"},
      {"(a)", "\\x{263A}", "T:\u263A"},
      {"(a)", "\\u0041", "T:A"},
      {"(a)", "\\x4g", "T:\\x4g"},
      {"(a)", "\\u004", "G0U T:4"},  // "u" without four digits is the case letter
      {"(a)", "\\uz", "T:\\uz"},
      {"(?<name>x)(y)", "${name}\\g<name>${1}", "G2 G2 G1"},  // named groups are numbered last
      {"(?<name>x)", "${nope}", ""},
      {"(?<name>x)", "\\g<name", "T:\\g<name"},
      {"(?<n\u00e9>x)", "${n\u00e9}", "G1"},
      {"(a)", "%group1%", "T:%group1%"},
      {"(a)", "\xF0\x9F\x98\x80$1\xF0\x9F\x98\x80", "T:\xF0\x9F\x98\x80 G1 T:\xF0\x9F\x98\x80"},
  };
  // With both switches off, "&" and "%group1%" must stay text. One parser serves all rows, so a
  // row also fails if an earlier parse leaves something behind.
  TRegexReplaceParser parser(false, false);
  for (const Case& c : cases) EXPECT_EQ(Parse(parser, c.regex, c.replacement), c.want) << c.replacement;
}

TEST(ReplaceParser, TwoDigitReferencesNeedTheGroup) {
  TRegexReplaceParser parser(false, false);
  EXPECT_EQ(Parse(parser, kTwelveGroups, "$12"), "G12");
  EXPECT_EQ(Parse(parser, kTwelveGroups, "\\U12"), "G12U");
  // A reference takes at most two digits, so the third is text even though it follows directly.
  EXPECT_EQ(Parse(parser, kTwelveGroups, "$123"), "G12 T:3");
  // Group 13 does not exist, so the reference falls back to its first digit and "3" becomes text.
  EXPECT_EQ(Parse(parser, kTwelveGroups, "$13"), "G1 T:3");
  // Braces fix where the number ends, so "${13}" has no fallback to group 1 and yields nothing.
  EXPECT_EQ(Parse(parser, kTwelveGroups, "${12}${13}"), "G12");
}

TEST(ReplaceParser, AmpersandAndPlaceholderSwitches) {
  TRegexReplaceParser amp(false, true);
  EXPECT_EQ(Parse(amp, "(a)", "<&>"), "T:< G0 T:>");
  // The "&" after "$" belongs to that reference and must not count a second time as a bare "&".
  EXPECT_EQ(Parse(amp, "(a)", "$&\\1"), "G0 G1");

  TRegexReplaceParser placeholders(true, false);
  // A name that fits no group, or an unknown conversion letter, leaves the whole placeholder as
  // text. In "%$1%" the percent signs must not swallow the reference between them.
  const Case cases[] = {
      {"(a)", "%group1%", "G1"},           {"(a)", "%GROUP1%", "G1"},         {"(a)", "%group0%", "G0"},
      {"(a)", "%group1:U%", "G1U"},        {"(a)", "%group1:L:4Z%", "G1L"},   {"(a)", "%group1:Q%", "T:%group1:Q%"},
      {"(?<word>a)", "%groupword%", "G1"}, {"(a)", "%group2%", "T:%group2%"}, {"(a)", "%foo%", "T:%foo%"},
      {"(a)", "100%", "T:100%"},           {"(a)", "%$1%", "T:% G1 T:%"},     {"(a)", "%group1", "T:%group1"},
  };
  for (const Case& c : cases) EXPECT_EQ(Parse(placeholders, c.regex, c.replacement), c.want) << c.replacement;
}

// A provider of placeholders: "%name%" gives a placeholder whose value is the name.
class TNamedPlaceholders : public TRegexReplaceParser {
 public:
  TNamedPlaceholders() : TRegexReplaceParser(true, false) {}
  // Owns the placeholders, since the elements get only raw pointers; it must outlive each
  // replacement in use. Holding them by pointer keeps their addresses valid when the vector grows.
  std::vector<std::unique_ptr<TPatternPlaceholder>> Made;

 protected:
  TPatternPlaceholder* CreatePlaceholder(std::u16string_view text) override {
    // Null means the name is not known, and the parser then keeps the text as it was written.
    if (text == u"%unknown%") return nullptr;
    Made.push_back(std::make_unique<TPatternPlaceholder>());
    // The text arrives with both percent signs: "%file%" has 6 units, so 4 are taken from place 1.
    Made.back()->Value = text.substr(1, text.size() - 2);
    return Made.back().get();
  }
};

TEST(ReplaceParser, PlaceholdersComeFromTheProvider) {
  TNamedPlaceholders parser;
  EXPECT_EQ(Parse(parser, "(a)", "<%file%>"), "T:< P:file T:>");
  EXPECT_EQ(Parse(parser, "(a)", "%unknown%"), "T:%unknown%");
  // No group 7 exists, so the provider is asked; for "%group1%" below, the existing group wins
  // over the provider.
  EXPECT_EQ(Parse(parser, "(a)", "%group7%"), "P:group7");
  EXPECT_EQ(Parse(parser, "(a)", "%group1%"), "G1");
}

TEST(ReplaceParser, MissingGroupRules) {
  TRegexReplaceParser parser(false, false);
  parser.MissingGroupIsEmpty = false;
  EXPECT_EQ(Parse(parser, "(a)", "$9"), "T:$9");
  EXPECT_EQ(Parse(parser, "(a)", "x${nope}"), "T:x${nope}");
  // Group 1 exists, so splitting "$12" leaves no missing group and the rule set above does not
  // apply.
  EXPECT_EQ(Parse(parser, "(a)", "$12"), "G1 T:2");
  parser.SecondDigitIsText = false;
  // Now both digits form the number 12, which is missing, so the whole reference stays as text.
  EXPECT_EQ(Parse(parser, "(a)", "$12"), "T:$12");
  parser.MissingGroupIsEmpty = true;
  EXPECT_EQ(Parse(parser, "(a)", "a$12b"), "T:ab");
}

// The positions count bytes of the UTF-16 replacement, two for each unit, with the end exclusive.
// In "ab$9" the reference covers units 2 and 3, so it runs from 4 to 8.
void ExpectError(TRegexReplaceParser& parser, const std::string& regex, const std::string& replacement,
                 const std::string& message, int64_t start, int64_t end) {
  std::unique_ptr<TPattern> p = Compile(regex);
  try {
    parser.ParseReplacement(*p, W(replacement));
    // Without this, a parse that raises nothing would pass unnoticed.
    ADD_FAILURE() << replacement << " raised nothing";
  } catch (const ERegexReplaceParser& e) {
    EXPECT_EQ(plat::Utf16ToUtf8(e.Message()), message) << replacement;
    EXPECT_EQ(plat::Utf16ToUtf8(e.HelpTopic), "refreplace.html");
    EXPECT_EQ(e.StartPos, start) << replacement;
    EXPECT_EQ(e.EndPos, end) << replacement;
  }
}

TEST(ReplaceParser, StrictGroupsRaise) {
  TRegexReplaceParser parser(false, false);
  parser.StrictGroups = true;
  ExpectError(parser, "(a)", "ab$9", "Backreference to undefined numbered capturing group 9", 4, 8);
  ExpectError(parser, "(a)", "\\U9", "Backreference to undefined numbered capturing group 9", 0, 6);
  ExpectError(parser, "(a)", "x${nope}", "Backreference to undefined named capturing group nope", 2, 16);
  ExpectError(parser, "(a)", "\\g<b>", "Backreference to undefined named capturing group b", 0, 10);
  // Strictness concerns only the group finally chosen: "$12" falls back to group 1, which exists,
  // so nothing is raised.
  EXPECT_EQ(Parse(parser, "(a)", "$12"), "G1 T:2");
  parser.SecondDigitIsText = false;
  ExpectError(parser, "(a)", "x$12", "Backreference to undefined numbered capturing group 12", 2, 8);
  // The parser is usable after an error.
  EXPECT_EQ(Parse(parser, "(a)", "<$1>"), "T:< G1 T:>");
}

TEST(ReplaceParser, ByteReplacements) {
  TRegexReplaceParser parser(false, false);
  std::unique_ptr<TPattern> p = Compile("(a)");
  // Plain characters, "\x41" and the raw byte E9 join into one run of bytes until the group
  // reference splits it.
  EXPECT_EQ(Describe(*parser.ParseReplacementBytes(p->Groups, p->Groups->Next, "a\\x41b$1\xE9\\n", nullptr)),
            "B:614162 G1 B:E90A");
  // An escape that names a character by its code gives a text element even in a byte replacement,
  // not bytes.
  EXPECT_EQ(Describe(*parser.ParseReplacementBytes(p->Groups, p->Groups->Next, "\\u00E9", nullptr)), "T:\u00e9");
}

TEST(ReplaceParser, SharedGroupsAreLookedUpAfterTheOwnOnes) {
  TRegexParser shared(false, true, false);
  std::unique_ptr<TPattern> p = shared.ParseString(u"(a)(?<word>b)", nullptr);
  TRegexReplaceParser parser(false, false);
  // No shared groups are passed here, so "${word}" finds nothing and drops out, leaving only "$1".
  EXPECT_EQ(Describe(*parser.ParseReplacementText(p->Groups, p->Groups->Next, u"${word}$1", nullptr)), "G1");
  std::unique_ptr<TPatternReplacement> r =
      parser.ParseReplacementText(p->Groups, p->Groups->Next, u"${word}$1", shared.SharedGroups());
  ASSERT_NE(r->Head, nullptr);
  // Comparing the pointer shows that the element refers to the shared group itself, which a number
  // alone would not prove.
  EXPECT_EQ(r->Head->Group, shared.SharedGroups());
}

TEST(ReplaceParser, LiteralReplacements) {
  TRegexReplaceParser parser(false, false);
  std::unique_ptr<TPattern> p = Compile("(a)");
  std::unique_ptr<TPatternReplacement> r = parser.ParseReplacement(*p, u"a\\$b\\n");
  EXPECT_TRUE(r->IsLiteral());
  // Literal text is what the escapes stand for, so "\$" has become "$" and "\n" a line break.
  EXPECT_EQ(r->GetLiteralText(), u"a$b\n");
  EXPECT_FALSE(parser.ParseReplacement(*p, u"a$1")->IsLiteral());
  // Bytes do not count as literal text, even though no group is involved.
  EXPECT_FALSE(parser.ParseReplacement(*p, u"\\x41")->IsLiteral());
  EXPECT_TRUE(parser.ParseReplacement(*p, u"")->IsEmpty());
}

}  // namespace

}  // namespace replace_parser_test
