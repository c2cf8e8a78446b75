// The run store: lookups, the pending edit, fitting parse ranges, the merge and its changed range.
#include "editorfeatures/SyntaxData.h"

#include <gtest/gtest.h>

#include "SyntaxTestParsers.h"

namespace {

// Exercises a store of colour runs, each given by a start offset and a colour and lasting until
// the next run begins. Edits are folded into one pending edit; a parse then goes through
// BeginParse, an optional range adjustment, AddRun in ascending order and EndParse, which shifts
// and merges the runs and reports the range that changed. ParsedFrom and ParsedTo bound the text
// whose colouring still counts. The last tests cover the static, threaded and plug-in variants,
// which change how merging, clearing and copying behave.
struct TChanged {
  // No test expects -2, so a bound that EndParse failed to write would show up in the comparison.
  int64_t From = -2, To = -2;
};

// One parse of [From, To] that produces Runs.
TChanged Commit(TSyntaxData& Data, int64_t TextLength, int64_t From, int64_t To, const TSyntaxArray& Runs) {
  Data.BeginParse(0, TextLength, nullptr);
  for (const TSyntax& r : Runs) Data.AddRun(r.Color, r.Start);
  TChanged c;
  Data.EndParse(c.From, c.To, From, To);
  return c;
}

using synt::RunsOf;

TEST(SyntaxData, EmptyData) {
  TSyntaxData d;
  int64_t start = -1;
  int32_t color = -1;
  // Even without runs a lookup answers colour 0 from offset 0, and it overwrites the start it was
  // given.
  EXPECT_EQ(d.GetRunAt(start, 123), 0);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(d.NextRunStart(color, 0), -1);
  EXPECT_EQ(d.ColorStartingAt(0), -1);
  EXPECT_FALSE(d.IsParsed(0, 0));
}

TEST(SyntaxData, LookupsAndGrowth) {
  TSyntaxData d;
  Commit(d, 100, 0, 100, {{0, 0}, {10, 1}, {20, 2}, {30, 0}});
  EXPECT_EQ(d.RunCapacity(), TSyntaxData::kRunGrowth);
  // A position belongs to the last run that starts at or before it: 9 is still in the run at 0, 10
  // opens the next one, and the final run covers everything from 30 on.
  const std::tuple<int64_t, int32_t, int64_t> at[] = {{0, 0, 0}, {9, 0, 0}, {10, 1, 10}, {25, 2, 20}, {99, 0, 30}};
  for (const auto& [pos, color, start] : at) {
    int64_t s = -1;
    EXPECT_EQ(d.GetRunAt(s, pos), color) << pos;
    EXPECT_EQ(s, start) << pos;
  }
  int32_t color = -1;
  EXPECT_EQ(d.NextRunStart(color, 12), 20);
  EXPECT_EQ(color, 2);
  // -1 means that no further run starts after the position.
  EXPECT_EQ(d.NextRunStart(color, 35), -1);
  EXPECT_EQ(d.ColorStartingAt(20), 2);
  EXPECT_EQ(d.ColorStartingAt(21), -1);
  EXPECT_TRUE(d.IsParsed(0, 100));

  TSyntaxArray between;
  // The run starting at 10 covers 15, so it is cut to begin there and becomes 0; the run at 20
  // becomes 20 - 15 = 5.
  d.GetRunsBetween(between, 15, 30);
  EXPECT_EQ(between, (TSyntaxArray{{0, 1}, {5, 2}})) << "re-based; the run starting at To is left out";

  TSyntaxData big;
  big.BeginParse(0, 1'000'000, nullptr);
  for (int i = 0; i < 5000; ++i) big.AddRun(i % 3, i * 10);
  TChanged c;
  big.EndParse(c.From, c.To, 0, 1'000'000);
  EXPECT_EQ(big.RunCount(), 5000);
  EXPECT_EQ(big.RunCapacity() % TSyntaxData::kRunGrowth, 0);
  // Capacity grows in whole steps of kRunGrowth and keeps room for at least one run beyond the
  // 5000 in use.
  EXPECT_GE(big.RunCapacity(), 5001);
}

TEST(SyntaxData, ClearThenQueryRuns) {
  TSyntaxData d;
  Commit(d, 100, 0, 100, {{0, 1}, {40, 2}});
  d.Inserted(10, 5, 105);
  d.Clear(-1);
  EXPECT_FALSE(d.HasPendingEdit()) << "the pending edit goes with the runs";
  int64_t start = -1;
  EXPECT_EQ(d.GetRunAt(start, 50), 0);
  EXPECT_EQ(start, 0);
  int32_t color = 0;
  EXPECT_EQ(d.NextRunStart(color, 0), -1);
  // Clearing leaves a single run of colour 0 at offset 0, so lookups need no special case
  // afterwards. The parsed bounds below, -1 and 0, are what mark the text as uncoloured.
  EXPECT_EQ(d.RunCount(), 1);
  EXPECT_EQ(d.ParsedFrom, -1);
  EXPECT_EQ(d.ParsedTo, 0);

  Commit(d, 100, 0, 100, {{0, 1}, {40, 2}});
  d.Clear(5);
  EXPECT_EQ(d.RunCount(), 2) << "other scopes do nothing in the base class";
}

// Successive edits are merged into one span. Start and End are measured in the text as it is after
// the latest edit, and Delta is the total change in length. In the first case inserting 5 at 10
// gives 10 to 15, inserting 3 at 12 stretches it to 18, and inserting 2 at 30 extends it to 32
// with a delta of 10.
TEST(SyntaxData, PendingEditFolding) {
  struct Step {
    char Kind;  // 'd' deleted, 'i' inserted, 'r' replaced (Length = old length, Length2 = new length)
    int64_t Pos, Length, Length2, NewTextLength;
    int64_t Start, End, Delta;
  };
  // Deletions move the end back. In the third case the span is 10 to 10 when 2 units at 5 go, so
  // it starts at 5 and ends at 10 - 2 = 8.
  const std::vector<std::vector<Step>> cases = {
      {{'i', 10, 5, 0, 105, 10, 15, 5}, {'i', 12, 3, 0, 108, 10, 18, 8}, {'i', 30, 2, 0, 110, 10, 32, 10}},
      {{'i', 10, 5, 0, 105, 10, 15, 5}, {'i', 14, 10, 0, 115, 10, 25, 15}},
      {{'d', 10, 5, 0, 95, 10, 10, -5}, {'d', 5, 2, 0, 93, 5, 8, -7}},
      {{'i', 10, 5, 0, 105, 10, 15, 5}, {'d', 14, 5, 0, 100, 10, 14, 0}},
      {{'r', 10, 2, 4, 102, 10, 14, 2}, {'r', 11, 2, 3, 103, 10, 15, 3}, {'r', 14, 4, 1, 100, 10, 15, 0}},
      {{'d', 0, 100, 0, 0, 0, 0, -100}},
      {{'i', 50, 10, 0, 60, 50, 60, 10}, {'d', 0, 60, 0, 0, 0, 0, -50}},
  };
  for (size_t n = 0; n < cases.size(); ++n) {
    TSyntaxData d;
    for (const Step& s : cases[n]) {
      if (s.Kind == 'd') d.Deleted(s.Pos, s.Length, s.NewTextLength);
      if (s.Kind == 'i') d.Inserted(s.Pos, s.Length, s.NewTextLength);
      if (s.Kind == 'r') d.Replaced(s.Pos, s.Length, s.Length2, s.Length2 - s.Length, s.NewTextLength);
      EXPECT_EQ(d.EditStart, s.Start) << "case " << n;
      EXPECT_EQ(d.EditEnd, s.End) << "case " << n;
      EXPECT_EQ(d.EditDelta, s.Delta) << "case " << n;
    }
  }
}

TEST(SyntaxData, EditBeforeTheRequestKeepsTheColouringAfterIt) {
  TSyntaxData d;
  Commit(d, 10000, 0, 10000, {{0, 1}, {50, 2}, {200, 3}, {300, 0}});
  // The edit hits the run from 50 to 200. The runs behind it stay valid and move by 5, to 205 and
  // 305, and the requested 5000 to 6000 lies within them.
  d.Inserted(100, 5, 10005);
  d.BeginParse(0, 10005, nullptr);
  int64_t from = 5000, to = 6000;
  d.AdjustParseRange(from, to);
  EXPECT_EQ(from, to) << "nothing to colour";
  TChanged c;
  // The parse has to be ended even with an empty range, because this is the step that applies the
  // shift and consumes the pending edit.
  d.EndParse(c.From, c.To, from, to);
  EXPECT_EQ(RunsOf(d), (TSyntaxArray{{0, 1}, {205, 3}, {305, 0}}));
  // The edited run was dropped without being coloured again, so the text before 205 no longer
  // counts as parsed.
  EXPECT_EQ(d.ParsedFrom, 205);
  EXPECT_EQ(d.ParsedTo, 10005);
  EXPECT_FALSE(d.HasPendingEdit());
  EXPECT_FALSE(d.Parsing.load());
}

TEST(SyntaxData, RestartDistance) {
  // The distance from the request back to the restart point at 0 is tested at the limit and one
  // past it. The limit itself is still accepted.
  for (const int64_t distance : {TSyntaxData::kRestartDistance, TSyntaxData::kRestartDistance + 1}) {
    TSyntaxData d;
    Commit(d, 20000, 0, 20000, {{0, 0}, {100, 1}, {200, 0}});
    d.Inserted(150, 1, 20001);  // restarts at the start of the run before the edited one: 0
    d.BeginParse(0, 20001, nullptr);
    int64_t from = distance, to = 30000;
    d.AdjustParseRange(from, to);
    if (distance == TSyntaxData::kRestartDistance) {
      EXPECT_EQ(from, 0);
      EXPECT_EQ(d.RunCount(), 3);
    } else {
      EXPECT_EQ(from, distance) << "too far back: the colouring is dropped";
      EXPECT_EQ(d.ParsedFrom, -1);
      EXPECT_EQ(d.RunCount(), 1);
    }
  }
}

TEST(SyntaxData, AdjustWithoutEdits) {
  struct Case {
    int64_t From, To, WantFrom, WantTo;
    bool Cleared;
  };
  // Parsed region [1000, 2000].
  const Case cases[] = {
      {3000, 4000, 3000, 4000, true},   // outside: dropped
      {1500, 2500, 2000, 2500, false},  // only what follows
      {500, 1500, 500, 1000, false},    // only what precedes
      {1200, 1800, 1200, 1800, false},  // inside: kept
  };
  // The store is rebuilt for each case, since an adjustment may drop the colouring.
  for (const Case& c : cases) {
    TSyntaxData d;
    Commit(d, 5000, 1000, 2000, {{1000, 1}, {1500, 0}});
    d.BeginParse(0, 5000, nullptr);
    int64_t from = c.From, to = c.To;
    d.AdjustParseRange(from, to);
    EXPECT_EQ(from, c.WantFrom) << c.From;
    EXPECT_EQ(to, c.WantTo) << c.From;
    // The last case keeps its range although that text is already coloured: without a pending
    // edit, a request inside the region is taken as a wish to colour it again.
    EXPECT_EQ(d.ParsedFrom == -1, c.Cleared) << c.From;
  }
}

TEST(SyntaxData, TypingIntoColouredTextMergesAndReportsTheChange) {
  TSyntaxData d;
  Commit(d, 1000, 0, 1000, {{0, 0}, {10, 1}, {20, 0}, {30, 2}, {40, 0}});
  d.Inserted(25, 1, 1001);
  d.BeginParse(0, 1001, nullptr);
  int64_t from = 0, to = 100;
  d.AdjustParseRange(from, to);
  EXPECT_EQ(from, 10) << "restarts at the run before the edited one";
  // What a parser would report from offset 10 on: the same runs as before, with those behind the
  // insertion moved by one.
  for (const TSyntax& r : TSyntaxArray{{10, 1}, {20, 0}, {31, 2}, {41, 0}}) d.AddRun(r.Color, r.Start);
  TChanged c;
  d.EndParse(c.From, c.To, from, to);
  EXPECT_EQ(RunsOf(d), (TSyntaxArray{{0, 0}, {10, 1}, {20, 0}, {31, 2}, {41, 0}}));
  EXPECT_EQ(c.From, 30);
  EXPECT_EQ(c.To, 31) << "ends before the first unchanged run";
  EXPECT_EQ(d.ParsedTo, 1001);
}

TEST(SyntaxData, EqualRunsReportAnEmptyRange) {
  TSyntaxData d;
  Commit(d, 1000, 0, 1000, {{0, 0}, {10, 1}, {20, 0}, {600, 1}});
  d.Inserted(500, 1, 1001);
  d.BeginParse(0, 1001, nullptr);
  int64_t from = 10, to = 50;
  d.AdjustParseRange(from, to);
  ASSERT_EQ(from, 10);
  // Produces the same two runs that are already stored, so the merge finds no difference and
  // reports an empty range at the end of the parsed range, 50.
  d.AddRun(1, 10);
  d.AddRun(0, 20);
  TChanged c;
  d.EndParse(c.From, c.To, from, to);
  EXPECT_EQ(c.From, 50);
  EXPECT_EQ(c.To, 50);
}

TEST(SyntaxData, MergeAppendsAndShifts) {
  TSyntaxData d;
  Commit(d, 1000, 0, 100, {{0, 0}, {50, 1}});
  // Colouring what follows appends.
  TChanged c = Commit(d, 1000, 100, 200, {{100, 2}, {150, 0}});
  EXPECT_EQ(RunsOf(d), (TSyntaxArray{{0, 0}, {50, 1}, {100, 2}, {150, 0}}));
  EXPECT_EQ(d.ParsedFrom, 0);
  EXPECT_EQ(d.ParsedTo, 200);
  EXPECT_EQ(c.From, 100);
  // A last run at the text's end is dropped.
  TSyntaxData e;
  // A run starting at 100 in a text of length 100 would cover no character.
  Commit(e, 100, 0, 100, {{0, 0}, {50, 1}, {100, 0}});
  EXPECT_EQ(RunsOf(e), (TSyntaxArray{{0, 0}, {50, 1}}));
  // Recolouring the middle replaces the runs there and keeps the rest.
  Commit(d, 1000, 40, 120, {{40, 3}, {60, 1}, {100, 2}});
  EXPECT_EQ(RunsOf(d), (TSyntaxArray{{0, 0}, {40, 3}, {60, 1}, {100, 2}, {150, 0}}));
}

TEST(SyntaxData, TruncateAt) {
  TSyntaxData d;
  Commit(d, 100, 0, 100, {{0, 0}, {10, 1}, {20, 0}, {30, 1}});
  d.TruncateAt(25);
  // The run at 20 contains the cut at 25 and is removed along with the later one, even though
  // ParsedTo stays at 25.
  EXPECT_EQ(RunsOf(d), (TSyntaxArray{{0, 0}, {10, 1}}));
  EXPECT_EQ(d.ParsedTo, 25);
  d.TruncateAt(50);
  EXPECT_EQ(d.ParsedTo, 25) << "only ever shortens";
}

TEST(SyntaxData, FitRangeToRuns) {
  TSyntaxData d;
  Commit(d, 1000, 0, 500, {{0, 0}, {100, 1}, {110, 0}, {300, 1}, {320, 0}});
  int64_t from = 50, to = 800;
  d.FitRangeToRuns(from, to, 0, 1000);
  EXPECT_EQ(from, 500) << "without an edit: what follows the coloured region";
  d.Inserted(305, 2, 1002);
  d.BeginParse(0, 1002, nullptr);
  from = 200;
  to = 400;
  d.FitRangeToRuns(from, to, 0, 1002);
  // 200 falls in the run that began at 110, so parsing restarts there.
  EXPECT_EQ(from, 110) << "back to the start of the run before From";
  // The last run has moved from 320 to 322, which is before 400, so the end becomes 500 + 2 = 502.
  EXPECT_EQ(to, 502) << "no run after To: the end of the coloured region";
}

TEST(SyntaxDataStatic, OwnerFillsTheRuns) {
  TSyntaxDataStatic s;
  s.AddRun(0, 0);
  s.AddRun(1, 10);
  s.AddRun(0, 20);
  // Moves the runs from index 1 on and leaves the first at 0.
  s.ShiftRuns(1, 5);
  EXPECT_EQ(RunsOf(s), (TSyntaxArray{{0, 0}, {15, 1}, {25, 0}}));
  TSyntaxDataStatic t;
  t.AddRun(0, 0);
  // Takes the runs with index 1 and 2, the end index being excluded, and places the first of them
  // at 100. The distance between them is kept, so 15 and 25 become 100 and 110.
  t.AppendRuns(s, 1, 3, 100);
  EXPECT_EQ(RunsOf(t), (TSyntaxArray{{0, 0}, {100, 1}, {110, 0}}));
  t.Inserted(5, 5, 200);
  // Static data keeps its runs, but the parse still consumes the pending edit and reports the
  // whole range as changed.
  TChanged c = Commit(t, 200, 0, 200, {});
  EXPECT_EQ(c.From, 0);
  EXPECT_EQ(c.To, 200);
  EXPECT_EQ(RunsOf(t), (TSyntaxArray{{0, 0}, {100, 1}, {110, 0}})) << "never merged or shifted";
  EXPECT_FALSE(t.HasPendingEdit());
  t.Clear(-1);
  EXPECT_EQ(t.RunCount(), 3) << "Clear does nothing";
  t.ClearRuns();
  // Unlike Clear on ordinary data, ClearRuns leaves no default run behind.
  EXPECT_EQ(t.RunCount(), 0);
  EXPECT_NE(dynamic_cast<TSyntaxDataStatic*>(s.Clone().get()), nullptr);
}

TEST(SyntaxDataThreaded, CancelPendingAndCopies) {
  TSyntaxDataThreaded d;
  Commit(d, 100, 0, 100, {{0, 0}, {10, 1}, {20, 0}, {30, 1}});
  d.Inserted(25, 1, 101);
  d.BeginParse(0, 101, nullptr);
  // Gives up both the running parse and the edit, and cuts the runs at the edit's start, 25, just
  // as TruncateAt(25) would.
  d.CancelPending();
  EXPECT_FALSE(d.Parsing.load());
  EXPECT_FALSE(d.HasPendingEdit());
  EXPECT_EQ(RunsOf(d), (TSyntaxArray{{0, 0}, {10, 1}}));
  EXPECT_EQ(d.ParsedTo, 25);

  auto copy = d.Clone();
  EXPECT_NE(dynamic_cast<TSyntaxDataThreaded*>(copy.get()), nullptr);
  EXPECT_EQ(RunsOf(*copy), RunsOf(d));
  EXPECT_EQ(copy->ParsedFrom, -1) << "a copy counts as not parsed";
}

TEST(SyntaxDataPlugIn, ClearScopesAndTruncation) {
  auto inner = std::make_unique<TSyntaxData>();
  Commit(*inner, 100, 0, 50, {{0, 2}});
  TSyntaxDataPlugIn p(std::move(inner));
  // The host covers 0 to 100 here while the inner data is parsed only up to 50.
  Commit(p, 100, 0, 100, {{0, 0}, {40, 1}, {60, 0}});
  EXPECT_EQ(p.ParsedTo, 100);
  // The inner data lags behind: the host's colouring after it is dropped before the merge.
  p.BeginParse(0, 100, nullptr);
  TChanged c;
  // The empty range adds no new colouring, so the cut back to the inner data's end at 50 remains
  // visible.
  p.EndParse(c.From, c.To, 100, 100);
  EXPECT_EQ(p.ParsedTo, 50);
  p.Clear(0);
  EXPECT_EQ(p.Inner->RunCount(), 1);
  EXPECT_EQ(p.Inner->GetRun(0).Color, 2) << "scope 0 clears the host only";
  // Scope -1 reaches the inner data as well, whose single run falls back to colour 0.
  p.Clear(-1);
  EXPECT_EQ(p.Inner->GetRun(0).Color, 0);
  auto copy = p.Clone();
  ASSERT_NE(dynamic_cast<TSyntaxDataPlugIn*>(copy.get())->Inner, nullptr);
}

}  // namespace
