// The line table with a gap: after a jump to the end the tail's lines have estimated indexes; the head's layout
// going on, or the tail growing upward as the view scrolls up, fills the gap; a line keeps its text under every
// shift the table reports, and once the gap closes the table equals the plain table of the whole text. Edits in
// the head, the gap or the tail move what follows them.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "editor/VQEditorLineGap.h"

namespace linegap_test {

using TTable = TVQEditorLineBreakArray;

// The display lines of a text: paragraphs of 1 to 4 lines (wrap points, Kind 0, inside them), LF breaks, lines of
// 1 to 80 characters, the end entry last.
TTable WholeText(int Lines, unsigned Seed) {
  std::mt19937 rng(Seed);
  TTable t{{0, 0}};
  int64_t at = 0;
  int left = 1;
  for (int i = 1; i < Lines; ++i) {
    at += 2 * static_cast<int64_t>(1 + rng() % 80);
    if (--left == 0) {
      left = 1 + static_cast<int>(rng() % 4);
      t.push_back({at + 2, 2});
      at += 2;
    } else {
      t.push_back({at, 0});
    }
  }
  t.push_back({at + 10, 0});
  return t;
}

// The first paragraph start at or after entry I.
size_t ParaStartFrom(const TTable& T, size_t I) {
  while (I + 1 < T.size() && T[I].Kind == 0 && I > 0) ++I;
  return I;
}

TTable Slice(const TTable& T, size_t From, size_t To) {
  return TTable(T.begin() + static_cast<std::ptrdiff_t>(From), T.begin() + static_cast<std::ptrdiff_t>(To));
}

// A jump to the end: the head laid out up to entry Head (its frontier), the tail from the paragraph start at or
// after entry Tail to the end, placed at index Base.
TLineGapTable Jumped(const TTable& Whole, size_t Head, size_t& Tail, int64_t Base) {
  TLineGapTable g;
  g.Reset(Slice(Whole, 0, Head + 1));
  Tail = ParaStartFrom(Whole, Tail);
  g.PlaceTail(Slice(Whole, Tail, Whole.size()), Base);
  return g;
}

TEST(EditorLineGap, AJumpToTheEndPlacesTheTailAtItsEstimateAndLooksUpEachPart) {
  const TTable whole = WholeText(5000, 1);
  size_t tail = 4000;
  const TLineGapTable g = Jumped(whole, 1000, tail, 4200);
  ASSERT_TRUE(g.HasTail());
  EXPECT_EQ(g.Count(), 4200 + static_cast<int64_t>(whole.size() - tail));
  EXPECT_EQ(g.GapStart(), whole[1000].Start);
  EXPECT_EQ(g.GapEnd(), whole[tail].Start);
  // The last line and the end entry: exact, at their estimated indexes.
  EXPECT_EQ(g.Entry(g.Count() - 1), whole.back());
  EXPECT_EQ(g.Entry(g.Count() - 2), whole[whole.size() - 2]);
  bool exact = false;
  EXPECT_EQ(g.IndexOfOffset(whole[whole.size() - 2].Start + 1, &exact), g.Count() - 2);
  EXPECT_TRUE(exact);
  EXPECT_EQ(g.IndexOfOffset(whole[tail].Start, &exact), 4200);
  EXPECT_EQ(g.Locate(4200).Part, TLineGapTable::lpTail);
  // The head: exact, the frontier's entry included.
  EXPECT_EQ(g.IndexOfOffset(whole[500].Start, &exact), 500);
  EXPECT_TRUE(exact);
  EXPECT_EQ(g.Entry(1000), whole[1000]);
  EXPECT_EQ(g.Locate(1000).Part, TLineGapTable::lpHead);
  // The gap: estimates that rise through its bytes, and offsets that map back to the same lines.
  EXPECT_EQ(g.Locate(1001).Part, TLineGapTable::lpGap);
  int64_t last = g.GapStart();
  for (int64_t i = 1001; i < 4200; i += 7) {
    const int64_t at = g.Entry(i).Start;
    EXPECT_GE(at, last);
    EXPECT_LT(at, g.GapEnd());
    EXPECT_EQ(g.IndexOfOffset(at, &exact), i) << i;
    EXPECT_FALSE(exact);
    last = at;
  }
}

// The gap closes from either side with any estimate; a line of the tail keeps its text under every shift, and
// the closed table is the plain one.
TEST(EditorLineGap, TheGapClosesFromEitherSideAndEveryTailLineKeepsItsText) {
  enum TSide { sHead, sTail, sBoth };
  struct Case {
    const char* Name;
    size_t Head, Tail;
    int64_t Base;
    TSide Side;
    size_t Step;  // entries per step
  } cases[] = {
      {"the scan catches up, estimate exact", 800, 3000, -1, sHead, 97},
      {"the scan catches up, estimate too high", 800, 3000, 3600, sHead, 97},
      {"the scan catches up, estimate too low: the tail is pushed", 800, 3000, 900, sHead, 97},
      {"the scan catches up in one batch past the tail's start", 800, 3000, 2500, sHead, 4000},
      {"scrolling up, estimate too high", 800, 3000, 3600, sTail, 50},
      {"scrolling up, estimate too low", 800, 3000, 850, sTail, 50},
      {"both sides fill the gap", 800, 3000, 2000, sBoth, 61},
      {"a gap of the frontier's line alone", 800, 801, 801, sHead, 5},
  };
  const TTable whole = WholeText(4000, 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    size_t tail = c.Tail;
    const int64_t base = c.Base < 0 ? static_cast<int64_t>(ParaStartFrom(whole, c.Tail)) : c.Base;
    TLineGapTable g = Jumped(whole, c.Head, tail, base);
    // The view's top line, in the tail.
    int64_t top = g.Count() - 40;
    const TVQEditorLineBreak topEntry = g.Entry(top);
    size_t head = c.Head;  // the head's frontier entry
    size_t up = tail;      // the tail's first entry
    for (int step = 0; g.HasTail(); ++step) {
      ASSERT_LT(step, 1000);
      int64_t shift = 0;
      if (c.Side == sHead || (c.Side == sBoth && step % 2 == 0)) {
        const size_t to = std::min(whole.size() - 1, head + c.Step);
        shift = g.AppendHead(Slice(whole, head + 1, to + 1));
        head = to;
      } else {
        // Upward from the tail's first line, from a paragraph start, never before the head's frontier.
        size_t from = up > head + c.Step ? up - c.Step : head;
        while (from > head && whole[from].Kind == 0) --from;
        shift = g.PrependTail(Slice(whole, from, up));
        up = from;
      }
      top += shift;
      ASSERT_EQ(g.Entry(top), topEntry) << "step " << step;
      if (g.HasTail()) {
        ASSERT_GE(g.TailBase(), g.HeadCount());
        ASSERT_EQ(g.Entry(g.TailBase()), whole[up]);
      }
    }
    EXPECT_EQ(g.Head(), whole);
    EXPECT_EQ(top, static_cast<int64_t>(whole.size()) - 40);
  }
}

// Edits before the tail move its bytes (and, in the head, its indexes by the lines they add); an edit in the tail
// stays there. The head's layout of the edited text then closes the gap into the plain table of that text.
TEST(EditorLineGap, EditsInTheHeadTheGapAndTheTailMoveWhatFollowsThem) {
  const TTable whole = WholeText(3000, 3);
  size_t tail = 2500;
  TLineGapTable g = Jumped(whole, 600, tail, 2700);
  TTable edited = whole;
  // The same edit on the plain table: entries from Index replaced, the rest moved by Delta.
  auto edit = [&](int64_t Index, int64_t Removed, const TTable& New, int64_t Delta) {
    edited.erase(edited.begin() + Index, edited.begin() + Index + Removed);
    edited.insert(edited.begin() + Index, New.begin(), New.end());
    for (size_t i = static_cast<size_t>(Index) + New.size(); i < edited.size(); ++i)
      edited[i].Start = edited[i].Start + Delta;
  };
  int64_t top = g.Count() - 30;
  const int64_t topText = g.Entry(top).Start;
  int64_t moved = 0;  // bytes the edits before the top line added

  // In the head: line 100 now wraps into three lines, 40 bytes longer.
  const int64_t s = whole[100].Start;
  const TTable three{{s, whole[100].Kind}, {s + 30, 0}, {s + 60, 0}};
  EXPECT_EQ(g.Splice(100, 1, three, 40), 2);
  edit(100, 1, three, 40);
  top += 2;
  moved += 40;
  EXPECT_EQ(g.Entry(top).Start, topText + moved);
  EXPECT_EQ(g.GapStart(), edited[602].Start);

  // In the gap: 12 bytes removed; the tail's indexes stay.
  g.GapEdited(-12);
  edit(1500, 0, {}, -12);
  moved -= 12;
  EXPECT_EQ(g.Entry(top).Start, topText + moved);
  EXPECT_EQ(g.GapEnd(), edited[tail + 2].Start);

  // In the tail, below the top line: two lines joined into one; the top line keeps its index.
  const int64_t at = g.Count() - 10;
  const TVQEditorLineBreak joined = g.Entry(at);
  EXPECT_EQ(g.Splice(at, 2, {joined}, 0), -1);
  edit(static_cast<int64_t>(edited.size()) - 10, 2, {joined}, 0);
  EXPECT_EQ(g.Entry(top).Start, topText + moved);
  EXPECT_EQ(g.Tail(), Slice(edited, tail + 2, edited.size()));

  // The scan catches up over the edited text.
  const size_t frontier = 602;
  top += g.AppendHead(Slice(edited, frontier + 1, tail + 2 + 5));
  EXPECT_FALSE(g.HasTail());
  EXPECT_EQ(g.Head(), edited);
  EXPECT_EQ(g.Entry(top).Start, topText + moved);
}

TEST(EditorLineGap, DroppingTheTailLeavesTheHeadAsItWas) {
  const TTable whole = WholeText(1000, 4);
  size_t tail = 900;
  TLineGapTable g = Jumped(whole, 300, tail, 950);
  g.DropTail();
  EXPECT_FALSE(g.HasTail());
  EXPECT_EQ(g.Count(), 301);
  EXPECT_EQ(g.Head(), Slice(whole, 0, 301));
  EXPECT_EQ(g.IndexOfOffset(whole.back().Start), 300);
  // A new jump: the estimate is raised to leave the frontier's line in the gap.
  g.PlaceTail(Slice(whole, tail, whole.size()), 10);
  EXPECT_EQ(g.TailBase(), 301);
}

}  // namespace linegap_test
