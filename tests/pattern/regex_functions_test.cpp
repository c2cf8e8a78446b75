// Escaping literal text for regexes (with a round-trip property over random texts) and the one-call functions
// on their shared parsers, also from several threads at once.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "pattern/VQRegexFunctions.h"
#include "pattern/VQRegexParser.h"
#include "textbuffer/VQEditDataUnicodeString.h"

namespace {

// The characters with a meaning in a regex get a backslash, and a NUL is written as "\x00". Space
// and "#" stay as they are, since they are special only in free-spacing mode, which
// FreeSpacingEscape deals with.
TEST(RegexFunctions, RegexEscape) {
  EXPECT_EQ(RegexEscape(u"a.b*c"), u"a\\.b\\*c");
  EXPECT_EQ(RegexEscape(u"(1+1)"), u"\\(1\\+1\\)");
  EXPECT_EQ(RegexEscape(u"$()*+.?[\\]^{|}"), u"\\$\\(\\)\\*\\+\\.\\?\\[\\\\\\]\\^\\{\\|\\}");
  // The explicit length keeps the NUL in the text; without it the string would end after "a".
  EXPECT_EQ(RegexEscape(std::u16string(u"a\0b", 3)), u"a\\x00b");
  EXPECT_EQ(RegexEscape(u"-#/ \u00e9"), u"-#/ \u00e9");
  EXPECT_EQ(RegexEscape(u""), u"");
  // In the byte version 0xE9 passes through as a single byte. The length 5 counts the NUL too.
  EXPECT_EQ(RegexEscapeAnsi(std::string("a.\xE9\0{", 5)), "a\\.\xE9\\x00\\{");
}

// Works on text that is already a regex: a space or "#" behind a backslash is not escaped a second
// time, and a lone backslash at the end is kept.
TEST(RegexFunctions, FreeSpacingEscape) {
  EXPECT_EQ(FreeSpacingEscape(u"a b#c"), u"a\\ b\\#c");
  EXPECT_EQ(FreeSpacingEscape(u"a\\ b"), u"a\\ b");
  EXPECT_EQ(FreeSpacingEscape(u"\t\n\r"), u"\\t\\n\\r");
  EXPECT_EQ(FreeSpacingEscape(u"\\#\\"), u"\\#\\");
}

// Escaped text compiles to a regex whose only match in the text is the whole text, in both modes.
TEST(RegexFunctions, EscapedTextMatchesItselfExactly) {
  // Texts are drawn by UTF-16 unit, so the two halves of the surrogate pair can also turn up alone
  // or in the wrong order. The NUL is appended separately because a literal would end at it.
  const std::u16string alphabet =
      std::u16string(u"$()*+.?[\\]^{|}#- \t\n\rab\u00e9\u263A\xD83D\xDE00") + std::u16string(1, u'\0');
  // The fixed seed gives the same texts on each run, so the round number in a failure message
  // identifies the text.
  std::mt19937 random(1234);
  for (int round = 0; round < 400; ++round) {
    std::u16string text;
    const int length = 1 + static_cast<int>(random() % 12);
    for (int i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
    for (bool freeSpacing : {false, true}) {
      // The order matters: RegexEscape run second would double the backslash of an escape such as
      // "\t", which would then match a backslash and a "t".
      const std::u16string regex = freeSpacing ? FreeSpacingEscape(RegexEscape(text)) : RegexEscape(text);
      std::unique_ptr<TPatternMatcher> m = CompileRegexMatcher(regex, false, false, false, freeSpacing);
      TVQEditorDataUnicodeString data(text);
      // Stops the test on failure, since the positions checked next mean something only after a
      // match.
      ASSERT_TRUE(m->FindFirst(&data)) << round;
      EXPECT_EQ(m->MatchStart.Offset, 0) << round;
      EXPECT_EQ(m->MatchEnd.Offset, data.Size) << round;
      EXPECT_FALSE(m->FindNext()) << round;
    }
  }
}

TEST(RegexFunctions, CompileRegexMatcherFlags) {
  // Counts the matches; the flags stand for dot matching line breaks, ignoring case, "^" matching
  // at each line and free spacing.
  auto count = [](std::u16string_view regex, bool s, bool i, bool m, bool x, std::u16string_view text) {
    std::unique_ptr<TPatternMatcher> matcher = CompileRegexMatcher(regex, s, i, m, x);
    TVQEditorDataUnicodeString data{std::u16string(text)};
    int n = 0;
    for (bool found = matcher->FindFirst(&data); found; found = matcher->FindNext()) ++n;
    return n;
  };
  EXPECT_EQ(count(u"a.b", false, false, false, false, u"a\nb"), 0);
  EXPECT_EQ(count(u"a.b", true, false, false, false, u"a\nb"), 1);
  EXPECT_EQ(count(u"ab", false, false, false, false, u"AB ab"), 1);
  EXPECT_EQ(count(u"ab", false, true, false, false, u"AB ab"), 2);
  EXPECT_EQ(count(u"^x", false, false, false, false, u"x\nx"), 1);
  EXPECT_EQ(count(u"^x", false, false, true, false, u"x\nx"), 2);
  EXPECT_EQ(count(u"a b", false, false, false, false, u"ab"), 0);
  EXPECT_EQ(count(u"a b # letters", false, false, false, true, u"ab"), 1);
  EXPECT_THROW(CompileRegexMatcher(u"a(", false, false, false, false), ERegexParser);
}

TEST(RegexFunctions, RegexReplaceAll) {
  EXPECT_EQ(RegexReplaceAll(u"a1b22c", u"\\d", u""), u"abc");
  EXPECT_EQ(RegexReplaceAll(u"abc", u"x", u"y"), u"abc");
  EXPECT_EQ(RegexReplaceAll(u"John Smith", u"(\\w+) (\\w+)", u"$2, $1"), u"Smith, John");
  EXPECT_EQ(RegexReplaceAll(u"AbB", u"b", u"[$0]", false, true), u"A[b][B]");
  EXPECT_EQ(RegexReplaceAll(u"x\ny", u"^", u"> ", false, false, true), u"> x\n> y");
  // "$`" is the text before the match and "$'" the text after it, so "b" becomes "a-c" between the
  // untouched "a" and "c".
  EXPECT_EQ(RegexReplaceAll(u"abc", u"b", u"$`-$'"), u"aa-cc");
  EXPECT_EQ(RegexReplaceAll(u"a&b", u"&", u"&&"), u"a&&b");  // "&" is text for the shared parser
  EXPECT_THROW(RegexReplaceAll(u"abc", u"[", u"x"), ERegexParser);
  // After an error the shared parsers work on.
  EXPECT_EQ(RegexReplaceAll(u"abc", u"(b)", u"\\U1"), u"aBc");
}

TEST(RegexFunctions, SharedParsersServeSeveralThreads) {
  std::vector<std::thread> threads;
  // Each thread writes only its own element, so no lock is needed, and the counts are read after
  // all threads have been joined.
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < 50; ++i) {
        // Threads at the same step use different digits, so a result mixed up between threads
        // would show. For digit 3 the expected text is "a<33>b".
        const std::u16string digit(1, static_cast<char16_t>(u'0' + (i + t) % 10));
        const std::u16string got = RegexReplaceAll(u"a" + digit + u"b", u"(\\d)", u"<\\1$1>");
        if (got != u"a<" + digit + digit + u">b") ++failures[t];
      }
    });
  for (std::thread& th : threads) th.join();
  for (int f : failures) EXPECT_EQ(f, 0);
}

}  // namespace
