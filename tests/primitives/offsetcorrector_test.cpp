// The offset corrector: merging and passes as changes are recorded, single mapping both ways, the linear
// mapper, and the two sweep mappers checked against a plain change-by-change reference on random edit scripts.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "primitives/VQOffsetCorrector.h"

namespace {

using Change = TOffsetCorrectorChange;
using Changes = std::vector<Change>;

// The reference: every change applied in order, nothing skipped.
int64_t RefToAfter(const Changes& changes, size_t from, size_t upTo, int64_t p) {
  for (size_t i = from; i < upTo; ++i) {
    const Change& c = changes[i];
    if (c.Position > p) continue;
    if (c.Delta >= 0)
      p += c.Delta;
    else
      p = p <= c.Position - c.Delta ? c.Position : p + c.Delta;
  }
  return p;
}

int64_t RefToBefore(const Changes& changes, size_t upTo, size_t downTo, int64_t p) {
  for (size_t i = upTo; i-- > downTo;) {
    const Change& c = changes[i];
    if (c.Position > p) continue;
    if (c.Delta > 0)
      p = p <= c.Position + c.Delta ? c.Position : p - c.Delta;
    else
      p -= c.Delta;
  }
  return p;
}

// ---- Recording: merge rules and passes.

struct Op {
  enum Kind { kChange, kReplace, kPass } kind;
  int64_t a = 0, b = 0, c = 0;
};
Op Add(int64_t position, int64_t delta) { return {Op::kChange, position, delta}; }
Op Replace(int64_t position, int64_t oldLength, int64_t newLength) {
  return {Op::kReplace, position, oldLength, newLength};
}
const Op kPass{Op::kPass};

void RunOps(TOffsetCorrector& c, const std::vector<Op>& ops) {
  for (const Op& op : ops) {
    switch (op.kind) {
      case Op::kChange: c.AddChange(op.a, op.b); break;
      case Op::kReplace: c.AddReplace(op.a, op.b, op.c); break;
      case Op::kPass: c.BeginPass(); break;
    }
  }
}

TEST(OffsetCorrector, RecordingMergesAndStartsPasses) {
  struct Row {
    const char* what;
    std::vector<Op> ops;
    Changes changes;
    std::vector<int32_t> passStarts;
  };
  const Row rows[] = {
      {"an insertion and its undo cancel", {kPass, Add(10, 5), Add(10, -5)}, {}, {0}},
      {"a deletion and its undo cancel", {Add(10, -5), Add(10, 5)}, {}, {}},
      {"typing extends the insertion", {Add(10, 3), Add(13, 2)}, {{10, 5}}, {}},
      {"backspacing extends the deletion backward", {Add(10, -1), Add(9, -1)}, {{9, -2}}, {}},
      {"backspacing as the first change of a pass",
       {kPass, Add(5, 3), kPass, Add(10, -1), Add(7, -3)},
       {{5, 3}, {7, -4}},
       {0, 1}},
      // Moving (10, -1) back to 7 would put it inside the insertion before it, so the pass could not ascend.
      {"backspacing into the change before starts a pass",
       {kPass, Add(5, 3), Add(10, -1), Add(7, -3)},
       {{5, 3}, {10, -1}, {7, -3}},
       {0, 2}},
      {"forward deletes at one place stay in the pass", {Add(10, -1), Add(10, -1)}, {{10, -1}, {10, -1}}, {}},
      {"a change at the end of the previous one stays in the pass",
       {kPass, Add(10, 5), Add(15, -1)},
       {{10, 5}, {15, -1}},
       {0}},
      {"a change before the end of the previous one starts a pass",
       {kPass, Add(10, 5), Add(12, 1)},
       {{10, 5}, {12, 1}},
       {0, 1}},
      {"without a pass begun, the first change out of order makes two passes",
       {Add(50, 1), Add(10, 1)},
       {{50, 1}, {10, 1}},
       {0, 1}},
      {"an empty pass is not recorded twice", {kPass, kPass, Add(1, 1), kPass, kPass}, {{1, 1}}, {0, 1}},
      {"no undo across a pass boundary", {kPass, Add(10, 5), kPass, Add(10, -5)}, {{10, 5}, {10, -5}}, {0, 1}},
      {"an undo that empties the pass leaves its start",
       {kPass, Add(1, 1), kPass, Add(9, 2), Add(9, -2), kPass},
       {{1, 1}},
       {0, 1}},
      {"a change of length 0 records nothing", {Add(10, 0)}, {}, {}},
      {"a replacement of equal length records nothing", {Replace(100, 4, 4)}, {}, {}},
      {"a longer replacement", {Replace(100, 4, 6)}, {{104, 2}}, {}},
      {"a shorter replacement", {Replace(100, 6, 4)}, {{104, -2}}, {}},
      {"replacements never merge", {Replace(10, 0, 3), Replace(13, 0, 2)}, {{10, 3}, {13, 2}}, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    TOffsetCorrector c;
    RunOps(c, r.ops);
    EXPECT_EQ(c.Changes(), r.changes);
    EXPECT_EQ(c.PassStarts(), r.passStarts);
    EXPECT_EQ(c.LastPassStart(), r.passStarts.empty() ? 0 : r.passStarts.back());
  }
}

TEST(OffsetCorrector, ClearForgetsChangesButKeepsTheMemory) {
  TOffsetCorrector c;
  c.BeginPass();
  for (int i = 0; i < 5000; ++i) c.Append(i, 1);
  c.BeginPass();
  c.AddChange(0, 1);
  const int32_t capacity = c.Capacity();
  EXPECT_GE(capacity, 5001);
  c.Clear();
  EXPECT_EQ(c.Count(), 0);
  EXPECT_EQ(c.PassCount(), 0);
  EXPECT_EQ(c.LastPassStart(), 0);
  EXPECT_FALSE(c.HasChanges());
  EXPECT_EQ(c.Capacity(), capacity);
  EXPECT_EQ(c.MapAllToAfter(7), 7);
}

// ---- Single mapping.

TEST(OffsetCorrector, SingleChangeMapsBothWays) {
  struct Row {
    Change change;
    bool toAfter;
    int64_t pos, expected;
  };
  const Row rows[] = {
      {{10, 5}, true, 9, 9},    {{10, 5}, true, 10, 15},  {{10, 5}, true, 11, 16},   {{10, 5}, false, 9, 9},
      {{10, 5}, false, 10, 10}, {{10, 5}, false, 12, 10}, {{10, 5}, false, 15, 10},  {{10, 5}, false, 16, 11},
      {{10, -5}, true, 9, 9},   {{10, -5}, true, 10, 10}, {{10, -5}, true, 12, 10},  {{10, -5}, true, 15, 10},
      {{10, -5}, true, 16, 11}, {{10, -5}, false, 9, 9},  {{10, -5}, false, 10, 15}, {{10, -5}, false, 11, 16},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "(" << r.change.Position << ", " << r.change.Delta << ") "
                                    << (r.toAfter ? "to after " : "to before ") << r.pos);
    TOffsetCorrector c;
    c.AddChange(r.change.Position, r.change.Delta);
    EXPECT_EQ(r.toAfter ? c.MapAllToAfter(r.pos) : c.MapToBefore(1, 0, r.pos), r.expected);
  }
}

// Three passes; the positions 35, 45 and 60 all fall into deletions of some pass and end at one place.
class ThreePasses : public testing::Test {
 protected:
  void SetUp() override {
    c.BeginPass();
    c.AddChange(40, -10);  // pass 0: delete [40, 50)
    c.BeginPass();
    c.AddChange(10, 5);   // pass 1: insert 5 at 10
    c.AddChange(40, -5);  //         delete [40, 45)
    c.BeginPass();
    c.AddChange(30, -30);  // pass 2: delete [30, 60)
    c.BeginPass();
  }
  TOffsetCorrector c;
  struct Pair {
    int64_t before, after;
  };
  static constexpr Pair kForward[] = {{0, 0}, {10, 15}, {29, 30}, {35, 30}, {45, 30}, {60, 30}, {80, 40}, {100, 60}};
  static constexpr Pair kBackward[] = {{0, 0}, {10, 12}, {24, 29}, {70, 30}, {80, 40}, {100, 60}};
};

TEST_F(ThreePasses, SingleMappingSkipsThePassesRest) {
  for (const Pair& p : kForward) {
    SCOPED_TRACE(p.before);
    EXPECT_EQ(c.MapAllToAfter(p.before), p.after);
  }
  for (const Pair& p : kBackward) {
    SCOPED_TRACE(p.after);
    EXPECT_EQ(c.MapToBefore(c.Count(), 0, p.after), p.before);
  }
  // A range of changes: pass 1 alone.
  EXPECT_EQ(c.MapToAfter(1, 3, 38), 40);
  EXPECT_EQ(c.MapToAfter(1, 3, 42), 42);
  EXPECT_EQ(c.MapToBefore(3, 1, 12), 10);
  EXPECT_EQ(c.MapToBefore(3, 1, 40), 40);
}

TEST_F(ThreePasses, SweepMappersAgreeWithSingleMapping) {
  TOffsetCorrectorMultiLinearToAfter toAfter(c);
  for (const Pair& p : kForward) {
    SCOPED_TRACE(p.before);
    EXPECT_EQ(toAfter.Peek(p.before), p.after);
    EXPECT_EQ(toAfter.Map(p.before), p.after);
    EXPECT_EQ(toAfter.Peek(p.before + 3), c.MapAllToAfter(p.before + 3));
  }
  TOffsetCorrectorMultiLinearToBefore toBefore(c);
  for (const Pair& p : kBackward) {
    SCOPED_TRACE(p.after);
    EXPECT_EQ(toBefore.Map(p.after), p.before);
  }
  // Reset starts a new sweep from the beginning.
  toAfter.Reset();
  EXPECT_EQ(toAfter.Map(10), 15);
  toBefore.Reset();
  EXPECT_EQ(toBefore.Map(12), 10);
}

TEST(OffsetCorrector, IndexesOutsideTheChangesAreABug) {
  TOffsetCorrector c;
  c.AddChange(10, 5);
  int64_t result = 0;
  EXPECT_DEBUG_DEATH(result = c.MapToAfter(0, 7, 20), "out of range");
  EXPECT_DEBUG_DEATH(result = c.MapToBefore(1, -3, 20), "out of range");
#ifdef NDEBUG
  // Without assertions the indexes are clamped to the recorded changes.
  EXPECT_EQ(c.MapToAfter(0, 7, 20), 25);
  EXPECT_EQ(c.MapToBefore(1, -3, 20), 15);
#endif
  (void)result;
}

// ---- Mappers over a corrector with an open pass or no pass.

TEST(OffsetCorrector, ForwardSweepCoversTheOpenPassAndChangesWithoutAPass) {
  // An editor records after Clear without beginning a pass.
  TOffsetCorrector c;
  c.AddChange(10, 5);
  c.AddChange(30, -5);
  TOffsetCorrectorMultiLinearToAfter m(c);
  EXPECT_EQ(m.Map(10), 15);
  EXPECT_EQ(m.Map(27), 30);
  EXPECT_EQ(m.Map(40), 40);
  EXPECT_EQ(c.PassCount(), 0) << "Reset leaves the corrector as it was";
  // An open pass after closed ones.
  c.BeginPass();
  c.AddChange(0, 1);
  m.Reset();
  EXPECT_EQ(m.Map(10), 16);
  EXPECT_EQ(c.PassStarts(), (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(c.LastPassStart(), 2);
  // No change at all: positions map to themselves.
  TOffsetCorrector empty;
  TOffsetCorrectorMultiLinearToAfter e(empty);
  EXPECT_EQ(e.Map(5), 5);
  EXPECT_EQ(e.Peek(9), 9);
}

TEST(OffsetCorrector, BackwardSweepCoversOnlyClosedPasses) {
  TOffsetCorrector c;
  c.BeginPass();
  c.AddReplace(10, 2, 6);  // (12, +4)
  c.BeginPass();
  c.AddReplace(0, 1, 3);  // the pass being built: (1, +2)
  TOffsetCorrectorMultiLinearToBefore m(c);
  EXPECT_EQ(m.Map(5), 5);
  EXPECT_EQ(m.Map(14), 12);
  EXPECT_EQ(m.Map(20), 16);
}

// Each pass needs its own shift: the changes of the last pass lie in the text after it, so comparing them
// with a position from which the earlier changes of that pass were already undone misses a later insertion
// that holds the position (40 lies inside the text inserted at 37 and must map to 37 - 5 = 32, not 35).
TEST(OffsetCorrector, BackwardSweepComparesInTheTextAfterThePass) {
  TOffsetCorrector c;
  c.BeginPass();
  c.AddChange(10, 5);
  c.AddChange(37, 5);
  c.BeginPass();
  TOffsetCorrectorMultiLinearToBefore m(c);
  EXPECT_EQ(m.Map(20), 15);
  EXPECT_EQ(m.Map(40), 32);
  EXPECT_EQ(m.Map(42), 32);
  EXPECT_EQ(m.Map(43), 33);
}

// ---- Linear mapping through the current pass.

TEST(OffsetCorrector, LinearMappingFollowsTheCurrentPass) {
  TOffsetCorrector c;
  c.BeginPass();
  c.AddChange(100, 7);  // an earlier pass, which linear mapping ignores
  c.BeginPass();
  c.AddReplace(10, 4, 1);  // (11, -3)
  c.AddReplace(20, 0, 5);  // (20, +5)
  c.AddReplace(30, 6, 0);  // (30, -6)
  c.BeginLinearMap();
  struct Row {
    int64_t pos, mapped, peekPos, peeked;
  };
  // Positions in the text before the pass: 11..14 lay in the first deletion, 23 at the insertion point,
  // 28..34 in the last deletion.
  const Row rows[] = {{0, 0, 13, 11},   {12, 11, 14, 11}, {14, 11, 16, 13}, {23, 25, 23, 25},
                      {24, 26, 40, 36}, {30, 30, 33, 30}, {38, 34, 39, 35}, {50, 46, 60, 56}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.pos);
    EXPECT_EQ(c.LinearMapToAfter(r.pos), r.mapped);
    EXPECT_EQ(c.LinearPeekToAfter(r.peekPos), r.peeked);
  }
}

// ---- Random edit scripts.

// A corrector built from a random script, together with the changes as made (before any merging).
struct Script {
  TOffsetCorrector corrector;
  Changes made;
  int64_t startLength = 0;
  int64_t length = 0;
};

Script RandomScript(std::mt19937& rng) {
  Script s;
  auto uniform = [&](int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(rng); };
  s.startLength = s.length = uniform(0, 300);
  TOffsetCorrector& c = s.corrector;
  if (uniform(0, 1)) c.BeginPass();
  int64_t caret = uniform(0, s.length);
  const int passes = static_cast<int>(uniform(1, 6));
  for (int pass = 0; pass < passes; ++pass) {
    if (uniform(0, 2) == 0) {
      // A replacement pass: ascending replacements as a search worker records them.
      c.BeginPass();
      int64_t pos = 0;
      for (;;) {
        pos += uniform(0, 40);
        const int64_t oldLength = uniform(0, 6), newLength = uniform(0, 6);
        if (pos + oldLength > s.length) break;
        c.AddReplace(pos, oldLength, newLength);
        if (oldLength != newLength) s.made.push_back({pos + std::min(oldLength, newLength), newLength - oldLength});
        s.length += newLength - oldLength;
        pos += newLength;
      }
    } else {
      // Editing: typing, backspacing, deleting and undoing at a caret that sometimes jumps.
      const int edits = static_cast<int>(uniform(1, 30));
      for (int e = 0; e < edits; ++e) {
        if (uniform(0, 4) == 0) caret = uniform(0, s.length);
        int64_t position, delta;
        switch (uniform(0, 3)) {
          case 0:  // type
            position = caret, delta = uniform(1, 3);
            break;
          case 1:  // backspace
            if (caret == 0) continue;
            delta = -std::min<int64_t>(caret, uniform(1, 2)), position = caret + delta;
            break;
          case 2:  // delete forward
            if (caret == s.length) continue;
            position = caret, delta = -std::min<int64_t>(s.length - caret, uniform(1, 3));
            break;
          default: {  // undo the last change when the corrector still holds it
            if (!c.LastPassHasChanges()) continue;
            const Change last = c.Change(c.Count() - 1);
            if (last.Delta < 0) continue;  // see below: only insertions are undone
            position = last.Position, delta = -last.Delta;
            break;
          }
        }
        // Typing over a deletion at its place with its length reads as its undo: the corrector forgets the
        // pair, while positions inside the deleted text collapse in the change-by-change reference.
        if (delta > 0 && c.LastPassHasChanges() && c.Change(c.Count() - 1) == Change{position, -delta}) ++delta;
        c.AddChange(position, delta);
        s.made.push_back({position, delta});
        s.length += delta;
        caret = delta > 0 ? position + delta : position;
      }
      if (uniform(0, 1)) c.BeginPass();
    }
  }
  return s;
}

// The changes and pass starts of a failing script, for the failure message.
std::string Dump(const Changes& changes) {
  std::string s;
  for (const Change& c : changes) s += "(" + std::to_string(c.Position) + "," + std::to_string(c.Delta) + ")";
  return s;
}
std::string Dump(const std::vector<int32_t>& passStarts) {
  std::string s = "passes at";
  for (int32_t start : passStarts) s += " " + std::to_string(start);
  return s;
}

std::vector<int64_t> AscendingPositions(std::mt19937& rng, int64_t length) {
  std::vector<int64_t> positions;
  for (int64_t p = 0; p <= length + 2; p += std::uniform_int_distribution<int64_t>(0, 3)(rng)) positions.push_back(p);
  return positions;
}

TEST(OffsetCorrector, RandomScriptsMapAsTheChangesOneByOne) {
  std::mt19937 rng(20240611);
  for (int round = 0; round < 400; ++round) {
    Script s = RandomScript(rng);
    TOffsetCorrector& c = s.corrector;
    const Changes& kept = c.Changes();
    SCOPED_TRACE(testing::Message() << "round " << round << "\nmade " << Dump(s.made) << "\nkept " << Dump(kept) << "\n"
                                    << Dump(c.PassStarts()));
    // Merging keeps the mapping of the changes as made, both ways.
    for (int64_t p = 0; p <= s.startLength + 2; ++p)
      ASSERT_EQ(c.MapAllToAfter(p), RefToAfter(s.made, 0, s.made.size(), p)) << "to after " << p;
    for (int64_t p = 0; p <= s.length + 2; ++p)
      ASSERT_EQ(c.MapToBefore(c.Count(), 0, p), RefToBefore(s.made, s.made.size(), 0, p)) << "to before " << p;
    // A sub-range of the changes kept; positions are in the text before change From.
    std::uniform_int_distribution<int32_t> index(0, c.Count());
    int32_t from = index(rng), upTo = index(rng);
    if (from > upTo) std::swap(from, upTo);
    for (int64_t p = 0; p <= s.startLength + 20; ++p) {
      const int64_t q = RefToAfter(kept, 0, from, p);
      ASSERT_EQ(c.MapToAfter(from, upTo, q), RefToAfter(kept, from, upTo, q)) << from << ".." << upTo << " @" << q;
    }
    // The forward sweep, with a peek at a later position after every mapped one.
    TOffsetCorrectorMultiLinearToAfter toAfter(c);
    for (int64_t p : AscendingPositions(rng, s.startLength)) {
      const int64_t peek = p + std::uniform_int_distribution<int64_t>(0, 8)(rng);
      ASSERT_EQ(toAfter.Map(p), c.MapAllToAfter(p)) << "map " << p;
      ASSERT_EQ(toAfter.Peek(peek), c.MapAllToAfter(peek)) << "peek " << peek;
    }
    // The linear mapping of the last pass.
    const int32_t lastStart = c.LastPassStart();
    c.BeginLinearMap();
    for (int64_t p : AscendingPositions(rng, s.startLength)) {
      const int64_t peek = p + std::uniform_int_distribution<int64_t>(0, 8)(rng);
      ASSERT_EQ(c.LinearMapToAfter(p), RefToAfter(kept, lastStart, kept.size(), p)) << "linear " << p;
      ASSERT_EQ(c.LinearPeekToAfter(peek), RefToAfter(kept, lastStart, kept.size(), peek)) << "linear peek " << peek;
    }
    // The backward sweep covers closed passes: close the last one first.
    c.BeginPass();
    TOffsetCorrectorMultiLinearToBefore toBefore(c);
    for (int64_t p : AscendingPositions(rng, s.length))
      ASSERT_EQ(toBefore.Map(p), c.MapToBefore(c.Count(), 0, p)) << "map back " << p;
  }
}

}  // namespace
