// The segmented run store of TSyntaxDataStatic against the flat array the other run stores keep: the same
// operations on both must give the same answers to every lookup, around the segments' seams above all. Also
// what only the segments do: sharing whole segments with another store, and copying one before its starts
// change.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "SyntaxTestParsers.h"
#include "editorfeatures/SyntaxData.h"

namespace {

using synt::RunsOf;
constexpr int32_t kSeg = TSyntaxRunSegments::kSegmentRuns;

// The flat store: the runs in one array, looked up by the plain binary search.
class TFlatRuns : public TSyntaxData {
 public:
  using TSyntaxData::ClearPendingEdit;
  void Add(int32_t Color, int64_t Start) {
    ReserveRuns(runCount_ + 1);
    Runs[static_cast<size_t>(runCount_++)] = {Start, Color};
  }
  void Shift(int32_t First, int64_t Delta) {
    for (int32_t i = std::max(First, 0); i < runCount_; ++i) Runs[static_cast<size_t>(i)].Start += Delta;
  }
  void Recolor(int32_t Index, int32_t Color) { Runs[static_cast<size_t>(Index)].Color = Color; }
};

class TSegmentedRuns : public TSyntaxDataStatic {
 public:
  using TSyntaxData::ClearPendingEdit;
};

// Every lookup of both stores at Pos agrees.
void ExpectSameAt(const TSyntaxData& Flat, const TSyntaxData& Seg, int64_t Pos, const std::string& Where) {
  SCOPED_TRACE(Where + " at " + std::to_string(Pos));
  EXPECT_EQ(Seg.FindRun(Pos), Flat.FindRun(Pos));
  int64_t fs = -1, ss = -1;
  EXPECT_EQ(Seg.GetRunAt(ss, Pos), Flat.GetRunAt(fs, Pos));
  EXPECT_EQ(ss, fs);
  int32_t fc = -1, sc = -1;
  EXPECT_EQ(Seg.NextRunStart(sc, Pos), Flat.NextRunStart(fc, Pos));
  EXPECT_EQ(sc, fc);
  EXPECT_EQ(Seg.ColorStartingAt(Pos), Flat.ColorStartingAt(Pos));
  TSyntaxArray fb, sb;
  Flat.GetRunsBetween(fb, Pos, Pos + 300);
  Seg.GetRunsBetween(sb, Pos, Pos + 300);
  EXPECT_EQ(sb, fb);
}

// The whole content, and lookups at every seam between segments, at the ends and at random positions.
void ExpectSame(const TFlatRuns& Flat, const TSegmentedRuns& Seg, std::mt19937& Rng, const std::string& Where) {
  ASSERT_EQ(RunsOf(Seg), RunsOf(Flat)) << Where;
  const int32_t n = Flat.RunCount();
  const int64_t end = n > 0 ? Flat.GetRun(n - 1).Start + 10 : 10;
  std::vector<int64_t> at = {-1, 0, 1, end};
  for (int32_t i = kSeg - 1; i < n; i += kSeg)
    for (int32_t k = std::max(i - 1, 0); k <= std::min(i + 2, n - 1); ++k)
      for (int64_t d : {-1, 0, 1}) at.push_back(Flat.GetRun(k).Start + d);
  for (int i = 0; i < 40; ++i) at.push_back(std::uniform_int_distribution<int64_t>(0, end)(Rng));
  for (int64_t p : at) ExpectSameAt(Flat, Seg, p, Where);
}

TEST(SyntaxRunSegments, AgreesWithTheFlatStoreUnderRandomEdits) {
  std::mt19937 rng(20261216);
  auto pick = [&rng](int64_t Lo, int64_t Hi) { return std::uniform_int_distribution<int64_t>(Lo, Hi)(rng); };

  // A finished store to take runs over from, a few segments long, with equal starts (runs of no length) here and there.
  TSegmentedRuns source;
  TFlatRuns sourceFlat;
  for (int64_t i = 0, at = 0; i < 3 * kSeg + 777; ++i, at += pick(0, 6)) {
    const int32_t color = static_cast<int32_t>(pick(0, 23));
    source.AddRun(color, at);
    sourceFlat.Add(color, at);
  }

  TFlatRuns flat;
  TSegmentedRuns seg;
  int64_t end = 0;
  for (int step = 0; step < 400; ++step) {
    const int op = static_cast<int>(pick(0, 9));
    std::string what;
    if (op <= 3) {
      const int64_t count = pick(1, 3000);
      for (int64_t i = 0; i < count; ++i, end += pick(0, 9)) {
        const int32_t color = static_cast<int32_t>(pick(0, 23));
        flat.Add(color, end);
        seg.AddRun(color, end);
      }
      what = "append " + std::to_string(count);
    } else if (op <= 5) {
      // A stretch of the source (whole segments of it shared, the rest copied), at the end of the text.
      const int32_t a = static_cast<int32_t>(pick(0, source.RunCount() - 1));
      const int32_t b = static_cast<int32_t>(pick(a + 1, source.RunCount()));
      const int64_t shift = end - sourceFlat.GetRun(a).Start;
      for (int32_t i = a; i < b; ++i) flat.Add(sourceFlat.GetRun(i).Color, sourceFlat.GetRun(i).Start + shift);
      seg.AppendRuns(source, a, b, end);
      end = flat.GetRun(flat.RunCount() - 1).Start + pick(0, 9);
      what = "take over " + std::to_string(a) + ".." + std::to_string(b);
    } else if (op == 6 && flat.RunCount() > 0) {
      const int32_t i = static_cast<int32_t>(pick(0, flat.RunCount() - 1));
      const int64_t delta = pick(0, 50);
      flat.Shift(i, delta);
      seg.ShiftRuns(i, delta);
      end += delta;
      what = "shift from " + std::to_string(i);
    } else if (op == 7 && flat.RunCount() > 0) {
      const int32_t i = static_cast<int32_t>(pick(0, flat.RunCount() - 1));
      flat.Recolor(i, 99);
      seg.SetColor(i, 99);
      what = "recolour " + std::to_string(i);
    } else if (op == 8 && flat.RunCount() > 1) {
      // Truncation (as a view that drops its colouring from a position on does).
      const int64_t pos = pick(1, end);
      flat.ParsedTo = seg.ParsedTo = end + 1;
      flat.TruncateAt(pos);
      seg.TruncateAt(pos);
      end = flat.RunCount() > 0 ? flat.GetRun(flat.RunCount() - 1).Start : 0;
      what = "truncate at " + std::to_string(pos);
    } else {
      // A pending edit of the text: lookups map positions across it without touching the runs.
      const int64_t pos = pick(0, end), len = pick(1, 40);
      if (pick(0, 1) == 0) {
        flat.Inserted(pos, len, end + len);
        seg.Inserted(pos, len, end + len);
      } else {
        flat.Deleted(pos, len, end);
        seg.Deleted(pos, len, end);
      }
      flat.TextLength = seg.TextLength = end + 100;
      ExpectSame(flat, seg, rng, "pending edit at " + std::to_string(pos));
      flat.ClearPendingEdit();
      seg.ClearPendingEdit();
      what = "edit";
    }
    flat.TextLength = seg.TextLength = end + 100;
    ExpectSame(flat, seg, rng, "step " + std::to_string(step) + ": " + what);
    if (HasFailure()) return;
  }
  EXPECT_GT(flat.RunCount(), 4 * kSeg) << "the walk should cover several segments";
  EXPECT_EQ(RunsOf(source), RunsOf(sourceFlat)) << "taking runs over leaves the source as it was";
}

// Seams: where a change or a stretch starts and ends relative to the segments' boundaries.
TEST(SyntaxRunSegments, SeamsAgreeWithTheFlatStore) {
  struct TCase {
    const char* Name;
    int32_t Runs;              // runs appended one by one, start 2 * i
    int32_t Truncate;          // runs kept afterwards (-1: none dropped)
    int32_t ShiftAt;           // first run shifted by 5 (-1: none)
    int32_t TakeFrom, TakeTo;  // a stretch of a copy of the store appended at its end (TakeTo 0: none)
  };
  const TCase cases[] = {
      {"exactly one segment", kSeg, -1, -1, 0, 0},
      {"one run into the second", kSeg + 1, -1, -1, 0, 0},
      {"cut at the seam", 2 * kSeg + 5, kSeg, -1, 0, 0},
      {"cut one past the seam", 2 * kSeg + 5, kSeg + 1, -1, 0, 0},
      {"cut one before the seam", 2 * kSeg + 5, kSeg - 1, -1, 0, 0},
      {"shift from the seam", 2 * kSeg, -1, kSeg, 0, 0},
      {"shift from the last run of a segment", 2 * kSeg, -1, kSeg - 1, 0, 0},
      {"shift from the first run", 2 * kSeg, -1, 0, 0, 0},
      {"whole segments taken", 3 * kSeg, -1, -1, kSeg, 3 * kSeg},
      {"stretch one short of whole segments", 3 * kSeg, -1, -1, kSeg + 1, 3 * kSeg},
      {"stretch across one seam", 3 * kSeg, -1, -1, kSeg - 3, kSeg + 3},
  };
  std::mt19937 rng(7);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TFlatRuns flat;
    TSegmentedRuns seg;
    for (int32_t i = 0; i < c.Runs; ++i) {
      flat.Add(i % 5, 2 * i);
      seg.AddRun(i % 5, 2 * i);
    }
    if (c.Truncate >= 0) {
      flat.ParsedTo = seg.ParsedTo = 2 * c.Runs + 2;
      flat.TruncateAt(2 * c.Truncate);
      seg.TruncateAt(2 * c.Truncate);
    }
    if (c.ShiftAt >= 0) {
      flat.Shift(c.ShiftAt, 5);
      seg.ShiftRuns(c.ShiftAt, 5);
    }
    if (c.TakeTo > 0) {
      const int64_t at = flat.GetRun(flat.RunCount() - 1).Start + 1;
      const int64_t shift = at - flat.GetRun(c.TakeFrom).Start;
      for (int32_t i = c.TakeFrom; i < c.TakeTo; ++i) flat.Add(flat.GetRun(i).Color, flat.GetRun(i).Start + shift);
      const std::unique_ptr<TSyntaxData> copy = seg.Clone();
      seg.AppendRuns(*copy, c.TakeFrom, c.TakeTo, at);
    }
    flat.TextLength = seg.TextLength = 1'000'000;
    ExpectSame(flat, seg, rng, c.Name);
    // A run of no length on a seam: the position maps to the later run, as in the flat store.
    const int64_t last = flat.GetRun(flat.RunCount() - 1).Start;
    flat.Add(3, last);
    seg.AddRun(3, last);
    ExpectSameAt(flat, seg, last, "run of no length at the end");
  }
}

TEST(SyntaxRunSegments, TakingOverSharesWholeSegmentsAndCopiesBeforeMoving) {
  TSyntaxDataStatic source;
  for (int32_t i = 0; i < 4 * kSeg; ++i) source.AddRun(i % 7, 3 * i);
  ASSERT_EQ(source.Segments().SegmentCount(), 4);

  // A rebuilt text that keeps the middle of the old one behind a longer heading.
  TSyntaxDataStatic text;
  text.AddRun(0, 0);
  text.AppendRuns(source, 10, 4 * kSeg, 100);
  EXPECT_EQ(text.RunCount(), 1 + 4 * kSeg - 10);
  EXPECT_EQ(text.GetRun(1).Start, 100);
  EXPECT_EQ(text.GetRun(text.RunCount() - 1).Start, 100 + 3 * (4 * kSeg - 1 - 10));
  EXPECT_FALSE(text.Segments().IsShared(1)) << "the part of a segment is copied";
  EXPECT_TRUE(text.Segments().IsShared(text.RunCount() - 1)) << "whole segments are shared";
  EXPECT_LE(text.Segments().SegmentCount(), 5);

  // A recolour copies the shared segment first: the source keeps its colour, the other segments stay shared.
  const int32_t last = text.RunCount() - 1;
  const int32_t color = source.GetRun(4 * kSeg - 1).Color;
  text.SetColor(last, 21);
  EXPECT_EQ(text.GetRun(last).Color, 21);
  EXPECT_EQ(source.GetRun(4 * kSeg - 1).Color, color);
  EXPECT_FALSE(text.Segments().IsShared(last));
  EXPECT_TRUE(text.Segments().IsShared(last - kSeg));

  // So does a shift: the source keeps its positions.
  text.ShiftRuns(last - kSeg - 5, 1000);
  EXPECT_EQ(source.GetRun(4 * kSeg - 1).Start, 3 * (4 * kSeg - 1));
  EXPECT_EQ(text.GetRun(last).Start, 100 + 3 * (4 * kSeg - 1 - 10) + 1000);
  EXPECT_EQ(source.GetRun(4 * kSeg - 1 - kSeg).Start, 3 * (4 * kSeg - 1 - kSeg));
  EXPECT_FALSE(text.Segments().IsShared(last - kSeg));

  // Appending after a shared segment starts a segment of its own; truncating one keeps the source whole.
  text.AddRun(4, text.GetRun(last).Start + 1);
  EXPECT_EQ(source.RunCount(), 4 * kSeg);
  source.ParsedTo = 1 << 30;
  std::unique_ptr<TSyntaxData> copy = source.Clone();
  source.TruncateAt(3 * (kSeg + 2));
  EXPECT_EQ(source.RunCount(), kSeg + 2);
  EXPECT_EQ(copy->RunCount(), 4 * kSeg) << "a copy for another view keeps its runs";
  EXPECT_EQ(copy->GetRun(4 * kSeg - 1).Start, 3 * (4 * kSeg - 1));
}

}  // namespace
