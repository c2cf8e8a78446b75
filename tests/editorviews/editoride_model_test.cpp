// The code editor's blocks: placing and merging them, levels, the commands and their tests, byte ranges (also
// those the paragraph scan has not reached yet), and the folding that travels with copied text.
#include <gtest/gtest.h>

#include "editoride_fixture.h"

using namespace idetest;

namespace {

TEST(EditorIDEModel, AddingBlocksKeepsTheListsInvariants) {
  struct TCase {
    const char* Name;
    std::vector<std::array<int, 3>> Adds;  // first, last, folded
    const char* Blocks;
  };
  const TCase cases[] = {
      {"nested", {{2, 8, 0}, {3, 5, 0}}, "2-8 3-5"},
      {"a block starting on another's last paragraph shortens it", {{2, 5, 0}, {5, 9, 0}}, "2-4 5-9"},
      {"the same block again changes nothing, its folded flag neither", {{2, 5, 0}, {2, 5, 1}}, "2-5"},
      {"a block with the same first paragraph takes the new end and folds", {{2, 5, 0}, {2, 7, 1}}, "2-7+"},
      {"added out of order", {{6, 8, 0}, {1, 3, 0}, {0, 19, 0}}, "0-19 1-3 6-8"},
      {"a range past the text ends on its last paragraph", {{15, 40, 0}}, "15-19"},
      {"an empty range is ignored", {{7, 6, 0}}, ""},
  };
  for (const TCase& c : cases) {
    TIDEFixture f(Numbered(20));
    for (const auto& a : c.Adds) f.E->AddFoldingBlock(a[0], a[1], a[2] != 0);
    EXPECT_EQ(f.Blocks(), c.Blocks) << c.Name;
    // The end list holds the same blocks, descending by last paragraph.
    auto byEnd = f.E->BlocksByEnd();
    EXPECT_EQ(byEnd.size(), f.E->Blocks().size()) << c.Name;
    for (size_t i = 1; i < byEnd.size(); ++i) EXPECT_GE(byEnd[i - 1].Last, byEnd[i].Last) << c.Name;
  }
}

TEST(EditorIDEModel, LevelsFollowTheNestingAndStopAtSixtyThree) {
  TIDEFixture f(Numbered(200));
  f.E->AddFoldingBlock(0, 10, false);
  f.E->AddFoldingBlock(1, 5, false);
  f.E->AddFoldingBlock(2, 3, false);
  f.E->AddFoldingBlock(7, 9, false);
  f.E->AddFoldingBlock(20, 30, false);
  std::vector<int> levels;
  for (const auto& b : f.E->Blocks()) levels.push_back(b.Level);
  EXPECT_EQ(levels, (std::vector<int>{0, 1, 2, 1, 0}));

  TIDEFixture deep(Numbered(200));
  for (int i = 0; i < 70; ++i) deep.E->AddFoldingBlock(i, 199 - i, false);
  const auto blocks = deep.E->Blocks();
  ASSERT_EQ(blocks.size(), 64u);
  EXPECT_EQ(blocks.back().Level, 63);
  EXPECT_EQ(blocks.back().First, 63);
}

TEST(EditorIDEModel, CommandsAndTheirTests) {
  TIDEFixture f(Numbered(30));
  // One block over the whole text: it cannot be folded by FoldAll.
  f.E->AddFoldingBlock(0, 29, false);
  EXPECT_FALSE(f.E->CanFoldAll());
  f.E->FoldAll();
  EXPECT_EQ(f.Blocks(), "0-29");
  EXPECT_FALSE(f.E->CanUnfoldAll());

  f.E->AddFoldingBlock(2, 9, false);
  f.E->AddFoldingBlock(4, 6, false);
  f.E->AddFoldingBlock(12, 15, false);
  EXPECT_TRUE(f.E->CanFoldAll());
  // The caret inside the inner block: FoldAtCaret folds the innermost one.
  f.E->SetCaretOffset(f.ParaStart(5) + 2);
  EXPECT_TRUE(f.E->CanFoldAtCaret());
  EXPECT_FALSE(f.E->CanUnfold());
  f.E->FoldAtCaret();
  EXPECT_EQ(f.Blocks(), "0-29 2-9 4-6+ 12-15");
  // The caret left the hidden part for the end of the block's first line.
  EXPECT_EQ(f.E->GetCaretOffset(), f.ParaStart(5) - 1);
  EXPECT_TRUE(f.E->CanUnfold());
  f.E->FoldAtCaret();
  EXPECT_EQ(f.Blocks(), "0-29 2-9+ 4-6+ 12-15");
  f.E->FoldAll();
  EXPECT_EQ(f.Blocks(), "0-29 2-9+ 4-6+ 12-15+");
  EXPECT_FALSE(f.E->CanFoldAll());
  // Unfold at the caret on the first line of a folded block opens the folded block nested in it too.
  f.E->SetCaretOffset(f.ParaStart(2));
  f.E->Unfold();
  EXPECT_EQ(f.Blocks(), "0-29 2-9 4-6 12-15+");
  EXPECT_TRUE(f.E->CanUnfoldAll());
  f.E->UnfoldAll();
  EXPECT_EQ(f.Blocks(), "0-29 2-9 4-6 12-15");
  f.E->ClearFolding();
  EXPECT_EQ(f.Blocks(), "");
  // Nothing to work on: nothing happens.
  f.E->FoldAtCaret();
  f.E->Unfold();
  f.E->UnfoldAll();
  EXPECT_EQ(f.Blocks(), "");
  EXPECT_FALSE(f.E->CanFold());
}

TEST(EditorIDEModel, FoldingASelectionFoldsItsLines) {
  TIDEFixture f(Numbered(20));
  // Lines 3 to 6 selected as whole lines: the selection ends where line 7 begins.
  f.E->SelectOffsets(false, f.ParaStart(3) + 2, f.ParaStart(7));
  EXPECT_TRUE(f.E->CanFold());
  f.E->Fold();
  EXPECT_EQ(f.Blocks(), "3-6+");
  EXPECT_FALSE(f.E->HasSelection());
  EXPECT_EQ(f.E->GetCaretOffset(), f.ParaStart(3) + 2);
  // A selection on one line folds nothing.
  f.E->SelectOffsets(false, f.ParaStart(9), f.ParaStart(9) + 3);
  f.E->FoldSelection();
  EXPECT_EQ(f.Blocks(), "3-6+");
}

TEST(EditorIDEModel, RangesBecomeBlocksAndWaitForTheScan) {
  TIDEFixture f(Numbered(20));
  const int64_t size = f.Buffer->Size;
  f.E->ApplyFoldingRanges({{f.ParaStart(2) + 1, f.ParaStart(5) + 2, false},
                           {f.ParaStart(8), f.ParaStart(10), true},  // ends where line 10 begins
                           {50, 50, false},                          // empty
                           {10, size + 1, false}});                  // past the data
  EXPECT_EQ(f.Blocks(), "2-5 8-9+");
  EXPECT_EQ(f.E->PendingRangeCount(), 0);

  // A large text: right after loading, the paragraph scan is far from its end (the worker queues a limited number
  // of batches until the window thread takes them).
  std::string big;
  for (int i = 0; i < 200000; ++i) big += "paragraph " + std::to_string(i) + "\n";
  TIDEFixture g(big);
  ASSERT_FALSE(g.E->ParaScanComplete);
  const int64_t at = static_cast<int64_t>(big.find("paragraph 190000\n"));
  const int64_t end = static_cast<int64_t>(big.find("paragraph 190004\n")) + 3;
  ASSERT_LT(g.E->ParaEntry(g.E->ParaTableCount - 1).Start, end);
  g.E->ApplyFoldingRanges({{at, end, false}});
  EXPECT_EQ(g.Blocks(), "");
  EXPECT_EQ(g.E->PendingRangeCount(), 1);
  // Once the scan gets there the range is placed.
  EXPECT_EQ(g.E->ParaCount(), 200001);
  EXPECT_EQ(g.Blocks(), "190000-190004");
  EXPECT_EQ(g.E->PendingRangeCount(), 0);
}

TEST(EditorIDEModel, FoldingTravelsWithText) {
  TIDEFixture f(Numbered(20));
  f.E->AddFoldingBlock(2, 8, false);
  f.E->AddFoldingBlock(4, 6, true);
  f.E->AddFoldingBlock(10, 12, false);
  // A range from line 3 to line 11 cuts the outer blocks: only the block that ends inside comes along.
  const TTextFoldingParas cut = f.E->GetFoldedParas(f.ParaStart(3) + 1, f.ParaStart(11) + 1);
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_EQ(cut[0], (TTextFoldingPara{1, 3, 1}));
  // Whole lines 2 to 12.
  const TTextFoldingParas all = f.E->GetFoldedParas(f.ParaStart(2), f.ParaStart(13));
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0], (TTextFoldingPara{0, 6, 0}));

  // Merged back relative to a paragraph; records reaching past the text they came with end on its last paragraph.
  TIDEFixture g(Numbered(30));
  g.E->RestoreFolding({{0, 3, 1}, {5, 40, 0}, {7, 7, 0}}, g.ParaStart(10), g.ParaStart(20) - g.ParaStart(10));
  EXPECT_EQ(g.Blocks(), "10-13+ 15-20");
}

TEST(EditorIDEModel, CutAndUndoBringTheFoldingBack) {
  TIDEFixture f(Numbered(20));
  f.E->AddFoldingBlock(4, 7, false);
  f.E->AddFoldingBlock(12, 14, false);
  f.E->SelectOffsets(false, f.ParaStart(3), f.ParaStart(9));
  f.E->DeleteSelection();
  EXPECT_EQ(f.Blocks(), "6-8");
  f.Undo.Undo();
  EXPECT_EQ(f.Blocks(), "4-7 12-14");
}

}  // namespace
