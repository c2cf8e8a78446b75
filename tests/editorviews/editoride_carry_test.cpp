// Blocks carried from a text into the one that replaces it, and ranges placed in bulk.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "editoride_fixture.h"

using namespace idetest;

namespace {

// The offset of line I of the lines joined with "\n".
int64_t LineStart(const std::vector<std::string>& L, size_t I) {
  int64_t at = 0;
  for (size_t i = 0; i < I; ++i) at += static_cast<int64_t>(L[i].size()) + 1;
  return at;
}

// The byte range of lines First to Last as a text's own ranges give it (up to the end of the last line).
TTextFoldingChar LinesRange(const std::vector<std::string>& L, size_t First, size_t Last, bool Folded) {
  return {LineStart(L, First), LineStart(L, Last) + static_cast<int64_t>(L[Last].size()), Folded};
}

std::vector<std::string> NumberedLines(int N) {
  std::vector<std::string> l;
  for (int i = 0; i < N; ++i) l.push_back("line " + std::to_string(i));
  return l;
}

// Lines 0-7 stay, two lines come in, lines 8-12 follow, line 13 changes, lines 14-19 follow: three stretches
// taken over, each further down than before.
TEST(EditorIDECarry, CarriedBlocksKeepTheirFoldStateWhereTheirStretchesMoved) {
  const std::vector<std::string> before = NumberedLines(20);
  std::vector<std::string> after(before.begin(), before.begin() + 8);
  after.insert(after.end(), {"new a", "new b"});
  after.insert(after.end(), before.begin() + 8, before.begin() + 13);
  after.push_back("changed");
  after.insert(after.end(), before.begin() + 14, before.end());
  const TTextMoves moves = {{LineStart(before, 0), LineStart(before, 8), 0},
                            {LineStart(before, 8), LineStart(before, 13), LineStart(after, 10)},
                            {LineStart(before, 14), static_cast<int64_t>(Lines(before).size()), LineStart(after, 16)}};
  // The new text's own ranges: those inside a stretch taken over are the carried blocks' (left unfolded here, so
  // that a range placed over a carried block would show).
  const TTextFoldingChars ranges = {LinesRange(after, 1, 3, false), LinesRange(after, 8, 9, false),
                                    LinesRange(after, 12, 14, false), LinesRange(after, 15, 16, true),
                                    LinesRange(after, 18, 20, false)};
  struct TCase {
    const char* Name;
    TTextMoves Moves;
    std::string Blocks;
  };
  TTextMoves offByOne = moves, middleOff = moves;
  ++offByOne[2].NewStart;
  ++middleOff[1].NewStart;
  const TCase cases[] = {
      // Blocks inside a stretch move with it and keep their state; those across a stretch's edge (7-8 and 13-15)
      // go; the ranges outside the stretches are placed.
      {"three stretches", moves, "1-3+ 5-6 8-9 11-14 12-13+ 15-16+ 18-20+"},
      // A stretch that does not begin on a paragraph of the new text lets its blocks go: its range is placed.
      {"last stretch misplaced", offByOne, "1-3+ 5-6 8-9 11-14 12-13+ 15-16+ 18-20"},
      // The blocks of the stretch after a misplaced one move up over its blocks, which go.
      {"middle stretch misplaced", middleOff, "1-3+ 5-6 8-9 12-14 15-16+ 18-20+"},
      {"nothing taken over", {}, "1-3 8-9 12-14 15-16+ 18-20"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TIDEFixture f(Lines(before));
    f.E->AddFoldingBlock(1, 3, true);
    f.E->AddFoldingBlock(5, 6, false);
    f.E->AddFoldingBlock(7, 8, true);
    f.E->AddFoldingBlock(9, 12, false);
    f.E->AddFoldingBlock(10, 11, true);
    f.E->AddFoldingBlock(13, 15, false);
    f.E->AddFoldingBlock(16, 18, true);
    ASSERT_EQ(f.Blocks(), "1-3+ 5-6 7-8+ 9-12 10-11+ 13-15 16-18+");
    TFoldingCarry carry = f.E->CarryFoldingBlocks(c.Moves);
    EXPECT_EQ(f.Blocks(), "");
    auto next = TVQEditorDataBuffered::CreateFromEncoded(Lines(after), dfUtf8);
    f.E->SetData(nullptr);
    f.E->SetData(next.get());
    ASSERT_TRUE(f.E->ParaScanComplete);
    f.E->ApplyFoldingRanges(ranges, std::move(carry));
    EXPECT_EQ(f.Blocks(), c.Blocks);
    // Both lists and the levels are those of the same blocks placed one by one.
    const auto blocks = f.E->Blocks();
    std::vector<TVQEditorIDE::TBlock> byEnd = blocks;
    std::stable_sort(byEnd.begin(), byEnd.end(), [](const auto& A, const auto& B) { return A.Last > B.Last; });
    EXPECT_EQ(f.E->BlocksByEnd(), byEnd);
    for (const auto& b : blocks) {
      const auto outer = std::count_if(blocks.begin(), blocks.end(),
                                       [&](const auto& A) { return A.First < b.First && A.Last >= b.Last; });
      EXPECT_EQ(b.Level, outer) << b.First;
    }
    EXPECT_EQ(f.E->CanUnfoldAll(), c.Blocks.find('+') != std::string::npos);
    f.E->SetData(nullptr);
  }
}

// Lines 10-19 come first in the new text and lines 0-9 after them: the stretches' blocks swap places.
TEST(EditorIDECarry, StretchesThatSwapPlacesTakeTheirBlocksAlong) {
  const std::vector<std::string> before = NumberedLines(21);
  std::vector<std::string> after(before.begin() + 10, before.begin() + 20);
  after.insert(after.end(), before.begin(), before.begin() + 10);
  after.push_back(before[20]);
  const TTextMoves moves = {{LineStart(before, 0), LineStart(before, 10), LineStart(after, 10)},
                            {LineStart(before, 10), LineStart(before, 20), 0}};
  TIDEFixture f(Lines(before));
  f.E->AddFoldingBlock(1, 3, true);
  f.E->AddFoldingBlock(12, 14, false);
  f.E->AddFoldingBlock(15, 16, true);
  TFoldingCarry carry = f.E->CarryFoldingBlocks(moves);
  auto next = TVQEditorDataBuffered::CreateFromEncoded(Lines(after), dfUtf8);
  f.E->SetData(nullptr);
  f.E->SetData(next.get());
  ASSERT_TRUE(f.E->ParaScanComplete);
  f.E->ApplyFoldingRanges(
      {LinesRange(after, 2, 4, false), LinesRange(after, 5, 6, false), LinesRange(after, 11, 13, false)},
      std::move(carry));
  EXPECT_EQ(f.Blocks(), "2-4 5-6+ 11-13+");
  EXPECT_EQ(f.E->BlocksByEnd(),
            (std::vector<TVQEditorIDE::TBlock>{{11, 13, true, 0}, {5, 6, true, 0}, {2, 4, false, 0}}));
  f.E->SetData(nullptr);
}

// Blocks placed in bulk share one array: removing some of them, adding others one by one and placing ranges among
// them keeps both lists whole, and the text going frees all of them (the address sanitizer watches the frees).
TEST(EditorIDECarry, BlocksPlacedInBulkMixWithBlocksPlacedOneByOne) {
  const std::vector<std::string> text = NumberedLines(20);
  TIDEFixture f(Lines(text));
  f.E->ApplyFoldingRanges({LinesRange(text, 1, 3, false), LinesRange(text, 5, 7, true), LinesRange(text, 9, 12, false),
                           LinesRange(text, 10, 11, true)});
  ASSERT_EQ(f.Blocks(), "1-3 5-7+ 9-12 10-11+");
  f.E->RemoveFoldingBlocks(false);
  EXPECT_EQ(f.Blocks(), "5-7+ 10-11+");
  f.E->AddFoldingBlock(14, 16, false);
  f.E->ApplyFoldingRanges({LinesRange(text, 2, 8, false), LinesRange(text, 17, 18, false)});
  EXPECT_EQ(f.Blocks(), "2-8 5-7+ 10-11+ 14-16 17-18");
  EXPECT_EQ(f.E->BlocksByEnd(),
            (std::vector<TVQEditorIDE::TBlock>{
                {17, 18, false, 0}, {14, 16, false, 0}, {10, 11, true, 0}, {2, 8, false, 0}, {5, 7, true, 1}}));
  // Into no blocks again: a new array, the old one gone with its last block.
  f.E->ClearFolding();
  f.E->ApplyFoldingRanges({LinesRange(text, 3, 4, true)});
  EXPECT_EQ(f.Blocks(), "3-4+");
}

// One editor placing blocks again and again, fewer each time, into the same and into new texts: each placement
// shows its own blocks only (the memory of earlier placements is used again, and nothing of theirs may show).
TEST(EditorIDECarry, PlacementsInARowShowOnlyTheirOwnBlocks) {
  const std::vector<std::string> text = NumberedLines(20), shorter = NumberedLines(12);
  const auto whole = [](const std::vector<std::string>& L) { return TTextMoves{{0, LineStart(L, L.size() - 1), 0}}; };
  TIDEFixture f(Lines(text));
  f.E->ApplyFoldingRanges({LinesRange(text, 1, 3, false), LinesRange(text, 5, 7, true), LinesRange(text, 9, 12, false),
                           LinesRange(text, 10, 11, true), LinesRange(text, 14, 16, false),
                           LinesRange(text, 17, 18, true)});
  ASSERT_EQ(f.Blocks(), "1-3 5-7+ 9-12 10-11+ 14-16 17-18+");
  // The same lines again, all carried: a range inside them is the carried blocks'.
  auto same = TVQEditorDataBuffered::CreateFromEncoded(Lines(text), dfUtf8);
  TFoldingCarry carry = f.E->CarryFoldingBlocks(whole(text));
  f.E->SetData(nullptr);
  f.E->SetData(same.get());
  f.E->ApplyFoldingRanges({LinesRange(text, 2, 4, false)}, std::move(carry));
  EXPECT_EQ(f.Blocks(), "1-3 5-7+ 9-12 10-11+ 14-16 17-18+");
  f.E->ClearFolding();
  f.E->ApplyFoldingRanges({LinesRange(text, 3, 4, true)});
  EXPECT_EQ(f.Blocks(), "3-4+");
  // A shorter text that takes over its first lines, with one range of its own.
  auto next = TVQEditorDataBuffered::CreateFromEncoded(Lines(shorter), dfUtf8);
  carry = f.E->CarryFoldingBlocks({{0, LineStart(text, 6), 0}});
  f.E->SetData(nullptr);
  f.E->SetData(next.get());
  ASSERT_TRUE(f.E->ParaScanComplete);
  f.E->ApplyFoldingRanges({LinesRange(shorter, 7, 9, false)}, std::move(carry));
  EXPECT_EQ(f.Blocks(), "3-4+ 7-9");
  EXPECT_EQ(f.E->BlocksByEnd(), (std::vector<TVQEditorIDE::TBlock>{{7, 9, false, 0}, {3, 4, true, 0}}));
  f.E->ClearFolding();
  f.E->ApplyFoldingRanges({}, f.E->CarryFoldingBlocks(whole(shorter)));
  EXPECT_EQ(f.Blocks(), "");
  f.E->SetData(nullptr);
}

// Ranges placed into an editor without blocks (linked in one pass) give the blocks that placing them among
// other blocks (one by one) gives: nested, touching, out of order, twice from one line, ending on a later start.
TEST(EditorIDECarry, RangesPlacedInBulkGiveTheBlocksOfAPlacementOneByOne) {
  const std::vector<std::string> text = NumberedLines(20);
  struct TCase {
    const char* Name;
    std::vector<std::pair<int, int>> Lines;
    std::string Blocks;
  };
  const TCase cases[] = {
      {"in order", {{1, 3}, {5, 7}, {9, 10}}, "1-3 5-7+ 9-10"},
      {"nested and touching", {{1, 8}, {2, 4}, {4, 6}, {8, 10}}, "1-7 2-3+ 4-6 8-10+"},
      {"out of order", {{9, 10}, {1, 3}, {5, 7}}, "1-3+ 5-7 9-10"},
      {"one line twice", {{2, 5}, {2, 7}}, "2-7+"},
      {"ending on a later start", {{1, 6}, {2, 3}, {6, 8}}, "1-5 2-3+ 6-8"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTextFoldingChars ranges;
    for (size_t i = 0; i < c.Lines.size(); ++i)
      ranges.push_back(LinesRange(text, c.Lines[i].first, c.Lines[i].second, i % 2 == 1));
    TIDEFixture bulk(Lines(text));
    bulk.E->ApplyFoldingRanges(ranges);
    EXPECT_EQ(bulk.Blocks(), c.Blocks);
    TIDEFixture among(Lines(text));
    among.E->AddFoldingBlock(18, 19, false);
    among.E->ApplyFoldingRanges(ranges);
    auto expected = among.E->Blocks(), expectedByEnd = among.E->BlocksByEnd();
    expected.pop_back();
    expectedByEnd.erase(expectedByEnd.begin());
    EXPECT_EQ(bulk.E->Blocks(), expected);
    EXPECT_EQ(bulk.E->BlocksByEnd(), expectedByEnd);
  }
}

}  // namespace
