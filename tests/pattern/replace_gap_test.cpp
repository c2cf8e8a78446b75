// Replace-all in the gap buffer against replace-all in the plain string buffer: random texts, a table of regexes
// that look back (lookbehind, \b, anchors), match empty or refer back, and replacements that read the buffer
// around the match. Both must give the same text, on short and on long texts.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

#include "ReplaceTestSupport.h"
#include "pattern/VQPatternReplace.h"
#include "pattern/VQRegexParser.h"
#include "pattern/VQRegexReplaceParser.h"
#include "platform/strings.h"
#include "textbuffer/VQEditDataGapString.h"
#include "textbuffer/VQEditDataUnicodeString.h"

namespace {

// Text of n code units over a small alphabet with words, digits, spaces, line breaks and a surrogate pair.
std::u16string RandomText(std::mt19937& rng, size_t n) {
  static const std::u16string kPieces[] = {u"a", u"b", u"ab",     u"1",          u"22", u" ", u"\n",
                                           u"=", u"A", u"\u00e9", u"\U0001D11E", u"ba", u"x"};
  std::uniform_int_distribution<size_t> pick(0, std::size(kPieces) - 1);
  std::u16string s;
  while (s.size() < n) s += kPieces[pick(rng)];
  return s;
}

// Replace-all in the plain string buffer.
std::u16string InStringBuffer(TCompiledReplace& c, const std::u16string& text) {
  TVQEditorDataUnicodeString buffer(text);
  c.Matcher->ReplaceAll(c.Replacement.get(), &buffer);
  c.Matcher->ReleaseData();
  return buffer.Text();
}

std::u16string InGapBuffer(TCompiledReplace& c, const std::u16string& text) {
  TVQEditorDataGapString buffer(text);
  c.Matcher->ReplaceAll(c.Replacement.get(), &buffer);
  c.Matcher->ReleaseData();
  return buffer.Text();
}

const char* const kRegexes[] = {
    "(\\w+)=(\\d+)",
    "a",
    "b*",
    "(?<=a)b",
    "(?<!b)a",
    "\\bab\\b",
    "\\B",
    "^",
    "$",
    "(?m)^\\w",
    "(?m)$",
    "(a|ab)(c|bcd)?",
    "(\\w)\\1",
    "(?<=\\w\\w)\\s",
    "x|",
    "\\d+(?=\\s)",
    "(?<=[=1])\\w",
    "\\G\\w",
    "(?i)AB",
    ".",
    "[^a]+",
    "(?<=ab)",
};
const char* const kReplacements[] = {
    "$2:$1", "", "$0$0", "[$`]", "<$'>", "$&-", "\\U0", "ba", "x$0x", "$1$1", "\\n", "$+",
};

TEST(ReplaceGap, SameAsStringBufferOnRandomTexts) {
  std::mt19937 rng(20240611);
  std::uniform_int_distribution<size_t> length(0, 60);
  for (const char* regex : kRegexes) {
    for (const char* replacement : kReplacements) {
      TCompiledReplace c = CompileReplace(regex, replacement);
      for (int round = 0; round < 8; ++round) {
        const std::u16string text = RandomText(rng, length(rng));
        const std::u16string want = InStringBuffer(c, text);
        ASSERT_EQ(InGapBuffer(c, text), want)
            << regex << " -> " << replacement << " in \"" << plat::Utf16ToUtf8(text) << "\"";
      }
    }
  }
}

// A long text: ReplaceAllInString, the string buffer and the gap buffer give the same text. Replacements that
// grow, shrink and keep the match exercise the gap's growth and moves.
TEST(ReplaceGap, LongTextsThroughReplaceAllInString) {
  std::mt19937 rng(7);
  const std::u16string text = RandomText(rng, 40000);
  const struct {
    const char* regex;
    const char* replacement;
  } cases[] = {{"(\\w+)=(\\d+)", "$2:$1"}, {"a", "aaaa"}, {"\\w+", ""}, {"(?<=a)b|\\bx", "[$0]"}, {"\\b", "-"}};
  for (const auto& k : cases) {
    TCompiledReplace c = CompileReplace(k.regex, k.replacement);
    const std::u16string want = InStringBuffer(c, text);
    EXPECT_EQ(c.Matcher->ReplaceAllInString(c.Replacement.get(), text), want) << k.regex << " -> " << k.replacement;
    EXPECT_EQ(InGapBuffer(c, text), want) << k.regex << " -> " << k.replacement;
  }
}

}  // namespace
