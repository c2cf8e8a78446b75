// The folding view: the geometry of a fold mark in its cell, what the editor asks the view to draw for each margin
// line (boxes, level lines, marks), the fold column's width, and a shown window whose fold boxes are clicked.
#include <gtest/gtest.h>

#include <QTest>
#include <algorithm>
#include <tuple>

#include "editoride_fixture.h"

using namespace idetest;

namespace {

TEST(EditorIDEView, FoldMarkGeometryFollowsTheCell) {
  struct TCase {
    QRect Cell;
    bool Right;
    int W, B;
    bool Clip;
    std::array<int, 3> LevelX;
    QRect Box;
  };
  const TCase cases[] = {
      // 12 x 16: a thin pen, a 9 x 9 box in the middle, level lines two pixels apart.
      {QRect(0, 0, 12, 16), false, 1, 4, false, {5, 7, 9}, QRect(2, 4, 9, 9)},
      {QRect(0, 0, 12, 16), true, 1, 4, false, {7, 5, 3}, QRect(2, 4, 9, 9)},
      {QRect(100, 32, 16, 16), false, 2, 5, true, {106, 110, 114}, QRect(103, 35, 11, 11)},
      {QRect(0, 0, 32, 32), false, 4, 11, true, {12, 20, 28}, QRect(5, 5, 23, 23)},
      {QRect(0, 0, 32, 40), true, 4, 11, true, {20, 12, 4}, QRect(5, 9, 23, 23)},
  };
  for (const TCase& c : cases) {
    const TFoldMarkGeometry g = FoldMarkGeometry(c.Cell, c.Right);
    EXPECT_EQ(g.W, c.W) << c.Cell.width();
    EXPECT_EQ(g.B, c.B) << c.Cell.width();
    EXPECT_EQ(g.Clip, c.Clip) << c.Cell.width();
    EXPECT_EQ(g.LevelX, c.LevelX) << c.Cell.width() << (c.Right ? " right" : "");
    EXPECT_EQ(g.Box, c.Box) << c.Cell.width();
  }
}

TEST(EditorIDEView, EachMarginLineGetsItsFoldState) {
  TIDEFixture f(Lines({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"}));
  f.E->AddFoldingBlock(1, 6, false);
  f.E->AddFoldingBlock(2, 3, false);
  f.E->AddFoldingBlock(4, 5, true);
  f.E->AddFoldingBlock(9, 10, false);
  f.E->Marks = {{8, 10}, {9, 11}};
  f.PaintAll();
  struct TRow {
    int Row, Mark, Kind, After, Level;
  };
  const TRow rows[] = {
      {1, 0, 2, 0, 0},     // an unfolded block begins
      {2, 0, 2, 1, 1},     // a nested one
      {3, 0, 0, 0, 1},     // which ends here: its line turns toward the text
      {4, 0, 1, 0, 1},     // a folded block; its second line is hidden
      {5, 0, 0, -1, 0},    // the outer block ends
      {7, 10, 0, -1, -1},  // a numbered mark outside any block
      {8, 11, 2, 0, 0},    // a mark on a line where a block begins (the view draws only the mark)
      {9, 0, 0, -1, 0},
  };
  ASSERT_EQ(f.View->Marks.size(), std::size(rows));
  for (size_t i = 0; i < std::size(rows); ++i) {
    const TFoldView::TMark& m = f.View->Marks[i];
    const TRow& r = rows[i];
    EXPECT_EQ(m.Cell,
              QRect(f.View->TextRect.left() + f.E->LeftMargin - 3 - 12, f.View->TextRect.top() + r.Row * 16, 12, 16))
        << "row " << r.Row;
    EXPECT_EQ(m.Mark, r.Mark) << "row " << r.Row;
    EXPECT_EQ(m.Kind, r.Kind) << "row " << r.Row;
    EXPECT_EQ(m.After, r.After) << "row " << r.Row;
    EXPECT_EQ(m.Level, r.Level) << "row " << r.Row;
  }
}

TEST(EditorIDEView, DeepNestingReportsTheLevel) {
  TIDEFixture f(Numbered(12));
  for (int i = 0; i < 6; ++i) f.E->AddFoldingBlock(i, 11 - i, false);
  f.PaintAll();
  ASSERT_GE(f.View->Marks.size(), 6u);
  EXPECT_EQ(f.View->Marks[5].Level, 5);
  EXPECT_EQ(f.View->Marks[5].After, 5);
  EXPECT_EQ(f.View->Marks[5].Kind, 2);
}

TEST(EditorIDEView, TheFoldColumnWidensTheMargin) {
  TIDEFixture f(Numbered(5));
  EXPECT_EQ(f.E->LeftMargin, 12 + 3);  // the fold column and the padding before the text
  f.E->SetNumberLines(numLines);
  f.E->ApplyMetricsLocked();
  const int withFolds = f.E->LeftMargin;
  f.View->ShowFoldMarks = false;
  f.E->ApplyMetricsLocked();
  EXPECT_EQ(withFolds - f.E->LeftMargin, 12 - f.E->DigitCellWidth + 3);
  // Without fold marks the margin goes away with the numbers.
  f.E->SetNumberLines(numNone);
  f.E->ApplyMetricsLocked();
  EXPECT_EQ(f.E->LeftMargin, 0);
}

TEST(EditorIDEView, ClickingAFoldBoxTogglesItsBlock) {
  TIDEFixture f(Numbered(30), true);
  f.E->AddFoldingBlock(2, 5, false);
  f.E->AddFoldingBlock(3, 4, false);
  QApplication::processEvents();
  EXPECT_EQ(f.E->GetCursorAt(f.FoldCell(2).x(), f.FoldCell(2).y(), avMain), crHandPoint);
  EXPECT_NE(f.E->GetCursorAt(f.FoldCell(1).x(), f.FoldCell(1).y(), avMain), crHandPoint);
  QTest::mouseClick(f.View.get(), Qt::LeftButton, Qt::NoModifier, f.FoldCell(2));
  EXPECT_EQ(f.Blocks(), "2-5+ 3-4");
  EXPECT_EQ(f.E->StepLines(2, 1, -1, avMain), 6);
  QTest::mouseClick(f.View.get(), Qt::LeftButton, Qt::NoModifier, f.FoldCell(2));
  EXPECT_EQ(f.Blocks(), "2-5 3-4");
  // A double click toggles once: its second press is swallowed.
  QTest::mouseClick(f.View.get(), Qt::LeftButton, Qt::NoModifier, f.FoldCell(3));
  QTest::mouseDClick(f.View.get(), Qt::LeftButton, Qt::NoModifier, f.FoldCell(3));
  EXPECT_EQ(f.Blocks(), "2-5 3-4+");
  // A click in the margin beside a line without a box is the window's: the caret goes to that line (row 8 shows
  // line 9, line 4 being hidden).
  QTest::mouseClick(f.View.get(), Qt::LeftButton, Qt::NoModifier, f.FoldCell(8));
  EXPECT_EQ(f.Blocks(), "2-5 3-4+");
  EXPECT_EQ(f.E->GetCaretOffset(), f.ParaStart(9));
  // Clicks in the text still place the caret.
  QTest::mouseClick(f.View.get(), Qt::LeftButton, Qt::NoModifier,
                    QPoint(f.View->TextRect.left() + f.E->LeftMargin + 21, f.View->TextRect.top() + 7 * 16 + 8));
  EXPECT_EQ(f.E->GetCaretOffset(), f.ParaStart(8) + 2);
}

TEST(EditorIDEView, FoldingScrollsAShortLastPageBack) {
  TIDEFixture f(Numbered(30), true);
  f.E->AddFoldingBlock(10, 25, false);
  f.E->ScrollToLine(avMain, 19);
  ASSERT_GT(f.E->TopLines[avMain], 15);
  f.E->SetCaretOffset(f.ParaStart(10));
  f.E->FoldAtCaret();
  // Lines 0..10 and 26..29 remain: the view shows the last full page.
  EXPECT_EQ(f.E->TopLines[avMain], f.E->StepLines(29, -(f.E->VisibleLines[avMain] - 1), -1, avMain));
  EXPECT_FALSE(f.E->LineHidden(f.E->TopLines[avMain], avMain));
}

TEST(EditorIDEView, ASplitViewCopiesTheBlocks) {
  TIDEFixture f(Numbered(30));
  f.E->AddFoldingBlock(2, 9, true);
  f.E->AddFoldingBlock(4, 6, false);
  f.E->FoldingMode = 2;
  TFoldView other;
  auto clone = f.E->CloneForView(&other);
  auto* ide = dynamic_cast<TVQEditorIDE*>(clone.get());
  ASSERT_NE(ide, nullptr);
  EXPECT_EQ(ide->Blocks(), f.E->Blocks());
  EXPECT_EQ(ide->BlocksByEnd(), f.E->BlocksByEnd());
  EXPECT_EQ(ide->FoldingMode, 2);
  auto like = f.E->CreateLikeForView(&other);
  EXPECT_TRUE(dynamic_cast<TVQEditorIDE*>(like.get())->Blocks().empty());
}

}  // namespace

TEST(EditorIDEView, AFoldedBlockShowsAnEllipsisAfterItsFirstLineAndTheBoxKeepsClearOfTheText) {
  TIDEFixture f(Lines({"top", "head", "in 1", "in 2", "after", "head 2", "in 3"}));
  auto ellipses = [&] {
    f.View->Texts.clear();
    f.View->Marks.clear();
    f.PaintAll();
    return std::count(f.View->Texts.begin(), f.View->Texts.end(), std::u16string(u"\u2026"));
  };
  f.E->AddFoldingBlock(5, 6, false);
  EXPECT_EQ(ellipses(), 0);  // nothing hidden, nothing marked
  f.E->AddFoldingBlock(1, 3, true);
  EXPECT_EQ(ellipses(), 1);
  f.E->SetCaretOffset(f.ParaStart(5));
  f.E->FoldAtCaret();
  EXPECT_EQ(ellipses(), 2);
  // Every fold box ends before the text begins, with pixels of the text's background between.
  ASSERT_FALSE(f.View->Marks.empty());
  for (const TFoldView::TMark& m : f.View->Marks)
    EXPECT_LT(m.Cell.right() + 1, f.View->TextRect.left() + f.E->LeftMargin);
  f.E->UnfoldAll();
  EXPECT_EQ(ellipses(), 0);
}

// Many blocks (more than one run of the block index), nested in two long ones, some folded: a page painted deep
// in the text finds the blocks around its first line by lookup and must draw what a paint from the top draws for
// the same lines; the caret tests read the same lookups.
TEST(EditorIDEView, APageDeepInManyBlocksGetsTheMarksOfAPaintFromTheTop) {
  constexpr int kParas = 240;
  TIDEFixture f(Numbered(kParas));
  f.E->AddFoldingBlock(0, kParas - 1, false);
  f.E->AddFoldingBlock(10, 200, false);
  for (int p = 1; p + 1 < kParas - 1; p += 3) f.E->AddFoldingBlock(p, p + 1, p % 7 == 0);
  ASSERT_GT(f.E->Blocks().size(), 64u);

  // One tall view paints every visible line; each of them lies in the outer block and gets one mark.
  f.View->resize(400, kParas * 16 + 16);
  f.View->UpdateTextRect();
  f.E->UpdateVisibleLines(avMain);
  f.PaintAll();
  const std::vector<TFoldView::TMark> all = f.View->Marks;
  f.View->resize(400, 200);
  f.View->UpdateTextRect();
  f.E->UpdateVisibleLines(avMain);

  // The last top is past the last full page: the view stops there.
  for (const int top : {5, 11, 100, 150, 199, 202, 230}) {
    f.E->ScrollToLine(avMain, f.E->StepLines(top, 0, -1, avMain));
    const int line = f.E->TopLines[avMain];
    ASSERT_GT(line, 0);
    f.PaintAll();
    const size_t first = static_cast<size_t>(f.E->LineDistance(0, line, avMain));
    ASSERT_FALSE(f.View->Marks.empty()) << "top " << top;
    ASSERT_LE(first + f.View->Marks.size(), all.size()) << "top " << top;
    for (size_t i = 0; i < f.View->Marks.size(); ++i) {
      const TFoldView::TMark &deep = f.View->Marks[i], &whole = all[first + i];
      EXPECT_EQ(std::tie(deep.Mark, deep.Kind, deep.After, deep.Level),
                std::tie(whole.Mark, whole.Kind, whole.After, whole.Level))
          << "top " << top << ", row " << i;
    }
  }

  // The caret walks the paragraphs: a folded block that would hide it opens (its first line stays visible), and
  // the fold and unfold tests follow the blocks that hold the caret's paragraph.
  for (int p = 0; p < kParas - 1; ++p) {
    f.E->SetCaretOffset(f.ParaStart(p));
    bool open = false, folded = false;
    for (const TVQEditorIDE::TBlock& b : f.E->Blocks()) {
      if (b.First > p || b.Last < p) continue;
      EXPECT_FALSE(b.Folded && b.First < p) << "paragraph " << p << " hidden in " << b.First << "-" << b.Last;
      (b.Folded ? folded : open) = true;
    }
    EXPECT_EQ(f.E->CanFoldAtCaret(), open) << "paragraph " << p;
    EXPECT_EQ(f.E->CanUnfold(), folded) << "paragraph " << p;
  }
}
