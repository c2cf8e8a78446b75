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
