// Regressions of the optimiser found by comparing compiled regexes with PCRE2 and with unoptimised patterns.
#include <gtest/gtest.h>

#include "pattern/regex_support.h"

using regextest::MatchesOf;

// A give-back of b* changes which branch of the conditional is taken: at "b\n" the lookahead holds and the
// then-branch "x" fails, but after giving the "b" back the else-branch matches the empty string. Making b*
// possessive lost the empty match at offset 1.
TEST(OptimizeRegression, RepetitionBeforeAConditionalKeepsItsGiveBacks) {
  EXPECT_EQ(MatchesOf("b*(?(?=\\n)x|)", "ab\nc"), "[0,0)[1,1)[3,3)[4,4)");
  EXPECT_EQ(MatchesOf("b*(?(?=\\n)x|y)", "bby"), "[0,3)");
}

// An optional capturing group around a single test that reads nothing ("(\A)?", "(\b)?", a lookahead, a
// back-reference to an empty capture) was folded into one token repeated up to once. That token held the test
// once with no way back to zero repetitions, and at the edge of the text counted no repetition at all, so the
// group never captured there. The group written with an inner capture, "(?:(X))?", was never folded: both
// forms must find the same matches.
TEST(OptimizeRegression, OptionalCaptureOfATestThatReadsNothingKeepsItsCapture) {
  const struct {
    const char* folded;
    const char* unfolded;
    const char* text;
    const char* matches;
  } kRows[] = {
      {"(\\A)?\\1", "(?:(\\A))?\\1", "x", "[0,0)"},
      {"(^)?x\\1", "(?:(^))?x\\1", "x", "[0,1)"},
      {"($)?\\1", "(?:($))?\\1", "x", "[1,1)"},
      {"(\\A)?(?(1)y|z)", "(?:(\\A))?(?(1)y|z)", "y", "[0,1)"},
      {"(\\b)?(?(1)y|z)", "(?:(\\b))?(?(1)y|z)", "z", "[0,1)"},
      {"(\\b)?(?(1)y|z)", "(?:(\\b))?(?(1)y|z)", "a z", "[2,3)"},
      {"((?=a))?(?(1)b|a)", "(?:((?=a)))?(?(1)b|a)", "a", "[0,1)"},
      {"(\\z)??\\1", "(?:(\\z))??\\1", "ab", "[2,2)"},
      {"()(\\1)?\\2", "()(?:(\\1))?\\2", "", "[0,0)"},
  };
  for (const auto& row : kRows) {
    EXPECT_EQ(MatchesOf(row.folded, row.text), row.matches) << row.folded << " in \"" << row.text << "\"";
    EXPECT_EQ(MatchesOf(row.unfolded, row.text), row.matches) << row.unfolded << " in \"" << row.text << "\"";
  }
}
