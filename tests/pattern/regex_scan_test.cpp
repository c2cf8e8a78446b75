// The matcher's own scan accelerators (the literal a pattern starts with, the characters its alternatives
// start with, the word-boundary tests in front of them) must never change a result. Each regex here runs
// twice: as written, and behind an empty group "(?:)", which gives the matcher nothing to accelerate with, so
// it tries every position; both must find the same matches, also across the chunks in which the scans look
// at the abort flag and against search ranges and limits that cut the text. The matcher with its fast scans
// switched off must find them too.
#include <gtest/gtest.h>

#include <random>

#include "pattern/VQPatternTextScan.h"
#include "regex_support.h"
#include "text/VQUnicode.h"

namespace regex_scan_test {

using namespace regextest;

namespace {

std::vector<TSpan> Spans(TPattern* pattern, TVQEditorData& data, int64_t start, int64_t end, int64_t limitEnd,
                         bool fastScans = true) {
  TPatternMatcher m;
  m.FastScans = fastScans;
  m.Pattern.reset(pattern);
  std::vector<TSpan> spans;
  for (bool found = m.FindInRangeLimited(start, end, false, &data, limitEnd, 0); found && spans.size() < 2000;
       found = m.FindNext())
    spans.emplace_back(m.MatchStart.Offset / 2, m.MatchEnd.Offset / 2);
  m.Pattern.release();
  return spans;
}

}  // namespace

TEST(RegexScan, AcceleratedScansFindWhatEveryPositionFinds) {
  const char* const kRegexes[] = {
      "abc",
      "(?i)abc",
      "(?i)kelvin",
      "a+b",
      "ab{2,}c",
      "xyz|abc|q",
      "[xq]|b",
      "\\d+|abc",
      "\\b\\w+c",
      "\\B\\w",
      "\\b(\\w+) \\1\\b",
      "(?:ab|b)c",
      "(?i)K|\\x{212A}",
      "a\\Qbc\\E",
      "xyz|ab|a|b",
      "q|(?:ab|cd)e|\\d",
      // A literal inside, found first: the starts before it are tried only as far back as the tokens
      // before it can read.
      "\\w+xyz",
      "\\b[a-z]{2}bbbc",
      ".*elvin",
      "[^ ]*? ab",
      "\\d{2} ab",
      "(?i)\\w{1,3}ABC",
      // Alternatives of literals, found by the character of each that is likely the rarest: a later one may
      // belong to an earlier start.
      "aab|d12|xyz",
      "(?i)kelvin|abc",
      "b ab|\\x{212A}e|q",
      "bbbc|abbbc12",
      // A lookbehind of one character, tested where a match starts: the matches start right after it.
      "(?<=q)\\w+",
      "(?<=\\x{212A})e\\w",
      "(?i)(?<=Q)\\w(?=\\w)",
      // A lookbehind of a literal: the matches start right after each of its occurrences.
      "(?<=ab )\\w+",
      "(?i)(?<=kELVIN)\\w",
      "(?<=ab{3}c)\\w",
      // Lazy spans to a literal: on to its next occurrence or to a character the span does not read.
      "(?s)q.*?abc",
      "a.*?b ab",
      "(x)[^q]*?(a)b",
      "(?i)ab.*?KELVIN",
      "(?s)q.{2,}?12",
  };
  // Text with the interesting letters sparse, long enough to cross the scan chunks, and a Kelvin sign.
  std::mt19937 rng(7);
  std::u16string text;
  const std::u16string pieces[] = {u"abc",   u"ABC",   u"xyz ",        u"q",  u"aab",
                                   u"abbbc", u"ab ab", u"\u212Aelvin", u"12", u" "};
  while (text.size() < 3 * kScanChunk) {
    if (rng() % 4 == 0)
      text += pieces[rng() % 10];
    else
      text += static_cast<char16_t>(u'd' + rng() % 20);
  }
  // A literal across the boundary of the first chunk.
  text.replace(kScanChunk - 1, 3, u"abc");
  TVQEditorDataUnicodeString data(text);
  const int64_t size = data.Size;
  TRegexParser parser(false, false, false);
  for (const char* regex : kRegexes) {
    SCOPED_TRACE(regex);
    std::unique_ptr<TPattern> fast = parser.ParseString(W(regex), nullptr);
    std::unique_ptr<TPattern> slow = parser.ParseString(u"(?:)" + W(regex), nullptr);
    const std::vector<TSpan> all = Spans(fast.get(), data, 0, size, size);
    EXPECT_FALSE(all.empty());
    // The written form has something to accelerate with (its own FirstChars, once the optimiser gives them).
    const TPattern::TMatcherHints& hints = fast->MatcherHints;
    EXPECT_TRUE(fast->FirstChars || !hints.Prefix.Text.empty() || hints.FirstChars ||
                !hints.Inner.Literal.Text.empty() || !hints.Behind.Text.empty());
    EXPECT_TRUE(slow->MatcherHints.Inner.Literal.Text.empty());
    EXPECT_TRUE(slow->FirstChars || (!slow->MatcherHints.FirstChars && slow->MatcherHints.Prefix.Text.empty()));
    EXPECT_EQ(all, Spans(slow.get(), data, 0, size, size));
    EXPECT_EQ(all, Spans(fast.get(), data, 0, size, size, false));
    // A range that ends inside the text, and limits that end earlier still.
    const int64_t mid = (kScanChunk + 1) * 2;
    EXPECT_EQ(Spans(fast.get(), data, 10, mid, size), Spans(slow.get(), data, 10, mid, size));
    EXPECT_EQ(Spans(fast.get(), data, 10, mid, mid), Spans(slow.get(), data, 10, mid, mid));
    EXPECT_EQ(Spans(fast.get(), data, mid, mid, size), Spans(slow.get(), data, mid, mid, size));
  }
}

// The unit scans against a plain loop: sets in a narrow range of units (looked for eight units at a time),
// with gaps, at the top of the unit range, and wide ones, plain and negated, with members at every offset of
// texts of every length up to a few blocks.
TEST(RegexScan, SetScansFindTheFirstMemberAsAPlainLoopDoes) {
  std::vector<std::unique_ptr<TPatternChar>> sets;
  sets.push_back(TPatternChar::CreateRange(u'A', u'Z'));
  sets.push_back(TPatternChar::CreateFromChars(u"ACE"));
  sets.push_back(TPatternChar::Create(u'q'));
  sets.push_back(TPatternChar::CreateRange(0xFF00, 0xFFFF));
  sets.push_back(TPatternChar::CreateCategories(0xF1F));  // word characters: far apart
  std::mt19937 rng(11);
  const std::u16string alphabet = u"abBDACEqxZ \uFF10\uFFFF\u00E9";
  for (const auto& set : sets) {
    for (bool negated : {false, true}) {
      for (size_t trial = 0; trial < 800; ++trial) {
        const size_t n = trial % 41;
        std::u16string text;
        for (size_t k = 0; k < n; ++k) text += alphabet[rng() % alphabet.size()];
        size_t plain = 0;
        while (plain < n && set->Contains(text[plain]) == negated) ++plain;
        ASSERT_EQ(FindTextInSet(text.data(), n, *set, negated), plain)
            << "set from " << set->Low << " length " << n << " negated " << negated;
      }
    }
  }
}

// The literal scan against a plain comparison at every start: exact and ignoring case (the Kelvin sign, the
// long s and final sigma among the forms of a letter), with the second place at the last unit or at a rarer
// one, and with the starts cut short of the text's end; the scan for the first unit alone must agree too.
TEST(RegexScan, LiteralScansFindTheFirstOccurrenceAsAPlainComparisonDoes) {
  const std::u16string alphabet = u"kKsSaA\u212A\u017F\u03C3\u03C2\u03A3-1 ";
  const std::pair<std::u16string, bool> literals[] = {
      {u"ks", false}, {u"ks", true},      {u"kas", true},          {u"k-1s", true},
      {u"s", true},   {u"\u03C3a", true}, {u"ak\u03C3", true},     {u"aaaaaaaaaaaaaaaaaaak", false},
      {u"-k", false}, {u"1 ", true},      {u"kkkkkkkkkkkk", true},
  };
  std::mt19937 rng(13);
  for (const auto& [text, ignoreCase] : literals) {
    const TTextScanLiteral literal = TTextScanLiteral::Prepare(text, ignoreCase);
    for (size_t trial = 0; trial < 600; ++trial) {
      const size_t n = trial % 97;
      std::u16string s;
      for (size_t k = 0; k < n; ++k) s += alphabet[rng() % (trial % 3 == 0 ? 6 : alphabet.size())];
      const size_t starts = trial % 5 == 0 ? n / 2 : n;
      size_t plain = std::u16string_view::npos;
      for (size_t i = 0; i < starts && i + text.size() <= n && plain == std::u16string_view::npos; ++i) {
        size_t k = 0;
        while (k < text.size() && (ignoreCase ? UnicodeLowerMap[s[i + k]] : s[i + k]) == text[k]) ++k;
        if (k == text.size()) plain = i;
      }
      SCOPED_TRACE(testing::PrintToString(std::string(text.begin(), text.end())) + " length " + std::to_string(n));
      ASSERT_EQ(FindTextLiteral(s.data(), starts, n, literal), plain);
      SetTextPairScan(false);
      const size_t single = FindTextLiteral(s.data(), starts, n, literal);
      SetTextPairScan(true);
      ASSERT_EQ(single, plain);
      // The confirmation at one place agrees with the plain comparison at every place, up to the end of s.
      for (size_t i = 0; i <= n; ++i) {
        size_t k = 0;
        while (k < text.size() && i + k < n && (ignoreCase ? UnicodeLowerMap[s[i + k]] : s[i + k]) == text[k]) ++k;
        ASSERT_EQ(TextLiteralAt(s.data() + i, n - i, literal), k == text.size()) << "at " << i;
      }
    }
  }
}

}  // namespace regex_scan_test
