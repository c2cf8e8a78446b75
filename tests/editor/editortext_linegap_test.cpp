// The line table with a hole: after a jump to the end the tail's lines have estimated indexes; the head's layout
// going on, or the tail growing upward as the view scrolls up, fills the hole; a line keeps its text under every
// shift the table reports, and once the gap closes the table equals the plain table of the whole text.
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
// after entry Tail to the end, placed at index Base. Indents follow the entries: each entry's index in Whole.
struct TJumped {
  TTable T;
  std::vector<int> Indents;
  TLineGap G;
  TJumped(const TTable& Whole, size_t Head, size_t& Tail, int Base) : T(Slice(Whole, 0, Head + 1)) {
    Indents.resize(T.size());
    for (size_t i = 0; i < T.size(); ++i) Indents[i] = static_cast<int>(i);
    Tail = ParaStartFrom(Whole, Tail);
    G.Place(T, &Indents, static_cast<int>(Head + 1), Base, Slice(Whole, Tail, Whole.size()),
            &(Numbers(Tail, Whole.size())));
  }
  static std::vector<int>& Numbers(size_t From, size_t To) {
    static std::vector<int> n;
    n.clear();
    for (size_t i = From; i < To; ++i) n.push_back(static_cast<int>(i));
    return n;
  }
  TTable Used() const { return Slice(T, 0, static_cast<size_t>(G.Count)); }
};

TEST(EditorLineGap, AJumpToTheEndPlacesTheTailAtItsEstimate) {
  const TTable whole = WholeText(5000, 1);
  size_t tail = 4000;
  TJumped j(whole, 1000, tail, 4200);
  const TLineGap& g = j.G;
  ASSERT_TRUE(g.HasTail());
  EXPECT_EQ(g.Count, 4200 + static_cast<int>(whole.size() - tail));
  EXPECT_EQ(g.Head, 1001);
  EXPECT_EQ(g.Start, whole[tail].Start);
  EXPECT_EQ(Slice(j.T, 4200, static_cast<size_t>(g.Count)), Slice(whole, tail, whole.size()));
  EXPECT_EQ(j.Indents[static_cast<size_t>(g.Count - 1)], static_cast<int>(whole.size() - 1));
  // The frontier's line and the hole are not laid out; the head's lines and the tail's are.
  for (const auto& [line, laid] : std::vector<std::pair<int, bool>>{
           {0, true}, {999, true}, {1000, false}, {2500, false}, {4199, false}, {4200, true}, {g.Count - 1, true}})
    EXPECT_EQ(g.LaidOut(line), laid) << line;
  // An estimate below the head's count is raised: the frontier's line stays in the gap.
  size_t again = 4000;
  EXPECT_EQ(TJumped(whole, 1000, again, 10).G.Base, 1001);
}

// The gap closes from either side with any estimate; a line of the tail keeps its text (and indent) under every
// shift reported, and the closed table is the plain one.
TEST(EditorLineGap, TheGapClosesFromEitherSideAndEveryTailLineKeepsItsText) {
  enum TSide { sHead, sTail, sBoth };
  struct Case {
    const char* Name;
    size_t Head, Tail;
    int Base;
    TSide Side;
    size_t Step;  // entries per step
  } cases[] = {
      {"the scan catches up, estimate exact", 800, 3000, -1, sHead, 97},
      {"the scan catches up, estimate too high", 800, 3000, 3600, sHead, 97},
      {"the scan catches up, estimate too low: the tail is pushed", 800, 3000, 900, sHead, 97},
      {"the scan catches up in one batch past the tail's start", 800, 3000, 2500, sHead, 4000},
      {"scrolling up fills the hole, then the scan closes it", 800, 3000, 3600, sTail, 50},
      {"scrolling up into a hole too small", 800, 3000, 850, sTail, 50},
      {"both sides fill the gap", 800, 3000, 2000, sBoth, 61},
      {"a gap of the frontier's line alone", 800, 801, 801, sHead, 5},
  };
  const TTable whole = WholeText(4000, 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    size_t tail = c.Tail;
    const int base = c.Base < 0 ? static_cast<int>(ParaStartFrom(whole, c.Tail)) : c.Base;
    TJumped j(whole, c.Head, tail, base);
    TLineGap& g = j.G;
    // The view's top line, in the tail.
    int top = g.Count - 40;
    const TVQEditorLineBreak topEntry = j.T[static_cast<size_t>(top)];
    size_t head = c.Head;  // the head's frontier entry
    size_t up = tail;      // the tail's first entry
    for (int step = 0; g.HasTail(); ++step) {
      ASSERT_LT(step, 1000);
      int shift = 0;
      const bool fromHead = c.Side == sHead || (c.Side == sBoth && step % 2 == 0) ||
                            (c.Side == sTail && (g.Base == g.Head || up == head + 1));  // no room above
      if (fromHead) {
        const size_t to = std::min(whole.size() - 1, head + c.Step);
        shift = g.AppendHead(j.T, &j.Indents, Slice(whole, head + 1, to + 1), &TJumped::Numbers(head + 1, to + 1), 7);
        head = to;
      } else {
        // Upward from the tail's first line, from a paragraph start after the head's frontier.
        size_t from = up > head + c.Step ? up - c.Step : head + 1;
        while (from > head + 1 && whole[from].Kind == 0) --from;
        const int joined = g.Prepend(j.T, &j.Indents, Slice(whole, from, up), &TJumped::Numbers(from, up));
        up -= static_cast<size_t>(joined);
      }
      top += shift;
      ASSERT_EQ(j.T[static_cast<size_t>(top)], topEntry) << "step " << step;
      ASSERT_EQ(j.Indents[static_cast<size_t>(top)], static_cast<int>(whole.size()) - 40) << "step " << step;
      if (g.HasTail()) {
        ASSERT_GE(g.Base, g.Head);
        ASSERT_EQ(j.T[static_cast<size_t>(g.Base)], whole[up]);
        ASSERT_EQ(g.Start, whole[up].Start);
        ASSERT_EQ(Slice(j.T, 0, static_cast<size_t>(g.Head)), Slice(whole, 0, head + 1));
      }
    }
    EXPECT_EQ(j.Used(), whole);
    EXPECT_EQ(top, static_cast<int>(whole.size()) - 40);
    for (size_t i = 0; i < whole.size(); ++i) ASSERT_EQ(j.Indents[i], static_cast<int>(i)) << i;
  }
}

TEST(EditorLineGap, DroppingTheTailLeavesTheHeadAsItWas) {
  const TTable whole = WholeText(1000, 4);
  size_t tail = 900;
  TJumped j(whole, 300, tail, 950);
  j.G.Drop();
  EXPECT_FALSE(j.G.HasTail());
  EXPECT_EQ(j.Used(), Slice(whole, 0, 301));
  EXPECT_TRUE(j.G.LaidOut(900));
}

}  // namespace linegap_test
