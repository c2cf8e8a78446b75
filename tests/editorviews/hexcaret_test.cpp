// The hex editor's caret and selection classes: flags, equality, containment and copies.
#include <gtest/gtest.h>

#include "editorviews/VQEditHex.h"

// Asking for the second nibble with the first flag false yields a position without it, so the
// nibble state exists only alongside that flag.
TEST(HexCaretPos, SecondNibbleOnlyInHexPane) {
  EXPECT_TRUE(THexCaretPos(true, true, 5).SecondNibble);
  EXPECT_FALSE(THexCaretPos(false, true, 5).SecondNibble);
  const THexCaretPos a(true, true, 5);
  EXPECT_TRUE(a.Equals(*a.CloneOffset()));
  EXPECT_FALSE(a.Equals(THexCaretPos(true, false, 5)));
  EXPECT_FALSE(a.Equals(THexCaretPos(false, false, 5)));
  // Equal offsets are not enough here: a plain linear position at 5 differs from a hex one,
  // whereas the ranges below do compare equal across the two classes.
  EXPECT_FALSE(a.Equals(TLinearCaretPos(5)));
  EXPECT_EQ(OffsetOf(a), 5);
}

TEST(HexSelectionRange, Containment) {
  struct Case {
    int64_t start, end, pos;
    bool closed, halfOpen, inside;
  };
  // Bounds are ordered before testing, so in 20..10 the position 20 is the upper end: closed
  // accepts it, half-open does not. The empty range 10..10 contains nothing, not even 10 in the
  // closed test.
  const Case cases[] = {
      {10, 20, 10, true, true, false},  {10, 20, 15, true, true, true},   {10, 20, 20, true, false, false},
      {20, 10, 10, true, true, false},  {20, 10, 20, true, false, false}, {10, 10, 10, false, false, false},
      {10, 20, 9, false, false, false},
  };
  for (const Case& c : cases) {
    const THexSelectionRange r(c.start, c.end);
    const THexCaretPos p(false, false, c.pos);
    EXPECT_EQ(r.ContainsPos(p), c.closed) << c.start << ".." << c.end << " @" << c.pos;
    EXPECT_EQ(r.ContainsPosHalfOpen(p), c.halfOpen) << c.start << ".." << c.end << " @" << c.pos;
    EXPECT_EQ(r.ContainsPosInside(p), c.inside) << c.start << ".." << c.end << " @" << c.pos;
  }
}

TEST(HexSelectionRange, EqualityDirectionAndRanges) {
  const THexSelectionRange fwd(10, 20), back(20, 10);
  EXPECT_TRUE(fwd.IsForward());
  EXPECT_FALSE(back.IsForward());
  EXPECT_TRUE(THexSelectionRange(5, 5).IsForward());
  EXPECT_FALSE(fwd.Equals(back));  // same bytes, other direction
  EXPECT_TRUE(fwd.Equals(TLinearSelectionRange(10, 20)));
  // Containment ignores direction: 20..12 covers 12 to 20, within 10 to 20.
  EXPECT_TRUE(back.ContainsRange(THexSelectionRange(20, 12)));
  EXPECT_TRUE(fwd.ContainsRange(fwd));
  EXPECT_FALSE(fwd.ContainsRange(THexSelectionRange(9, 12)));
  auto clone = back.Clone();
  EXPECT_TRUE(clone->Equals(back));
  // The clone keeps start 20 above end 10; swapping them would lose the direction.
  EXPECT_EQ(OffsetOf(clone->StartPos()), 20);
  EXPECT_EQ(OffsetOf(clone->EndPos()), 10);
}
