// The text editor's position arithmetic over a view with fixed widths (10 pixels a character, 16 a line; the
// text rectangle starts at (4, 2)): columns with tabs and combining marks, column spans, placing carets by
// offset, column and line, clicks with bar and block carets, points and rectangles, the selected text.
#include <gtest/gtest.h>

#include "editor/VQCaret.h"
#include "editor/editortext_fixture.h"

namespace {

using edtext::TFixedWidthView;
using edtext::TTextFixture;

// The client point of the middle of line Line at line-relative x.
QPoint Point(int X, int Line) { return {4 + X, 2 + 16 * Line + 8}; }

TEST(EditorTextColumns, OffsetOfColumnAroundATab) {
  TTextFixture f("abc\tdef");
  TVQEditorText& e = *f.E;
  struct {
    int Target;
    bool StopBeforeTab;
    int64_t Offset;
    int Column;
  } cases[] = {
      {5, true, 3, 3},   // the tab would pass the target: stop before it
      {5, false, 4, 8},  // without stopping, after the tab at its stop
      {8, true, 4, 8},  {2, false, 2, 2}, {9, false, 5, 9}, {40, false, 7, 11},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Target << (c.StopBeforeTab ? " stop" : ""));
    int x = 0, col = 0;
    EXPECT_EQ(e.OffsetOfColumn(0, c.Target, c.StopBeforeTab, x, col, avMain, 7, 0), c.Offset);
    EXPECT_EQ(col, c.Column);
    EXPECT_EQ(x, c.Column * 10);
  }
  struct {
    int64_t Offset;
    int Column;
  } cols[] = {{0, 0}, {3, 3}, {4, 8}, {7, 11}};
  for (const auto& c : cols) EXPECT_EQ(e.ColumnOfOffsetOnLine(0, false, avMain, c.Offset), c.Column) << c.Offset;
}

TEST(EditorTextColumns, ACombiningAccentTakesNoColumnAndIsNeverSplitFromItsLetter) {
  TTextFixture f("e\xCC\x81x");  // e, U+0301 (2 bytes), x
  TVQEditorText& e = *f.E;
  int x = 0, col = 0;
  EXPECT_EQ(e.OffsetOfColumn(0, 1, false, x, col, avMain, 4, 0), 3);
  EXPECT_EQ(col, 1);
  EXPECT_EQ(e.ColumnOfOffsetOnLine(0, false, avMain, 4), 2);
  e.SetCaretOffset(3);
  EXPECT_EQ(e.ActiveCaret().Column, 1);
  TTextCaretPos c = f.At(0);
  e.MoveCaretToColumn(c, 1, true, false, avMain, true, true, false);
  EXPECT_EQ(c.Offset, 3);
}

TEST(EditorTextColumns, ColumnSpansToOffsets) {
  // Lines: "abcdef" (0..6), "" (7), "ab\tx" (8..12).
  TTextFixture f("abcdef\n\nab\tx");
  TVQEditorText& e = *f.E;
  struct {
    int Line, From, To;
    int64_t Start, End;
    int VirtualBefore, VirtualCount;
  } cases[] = {
      {0, 2, 4, 2, 4, 0, 0},    // inside the text
      {0, 4, 9, 4, 6, 0, 3},    // runs past the end
      {0, 8, 10, 6, 6, 2, 2},   // starts beyond the text
      {1, 3, 5, 7, 7, 3, 2},    // an empty line
      {2, 5, 9, 10, 12, 0, 0},  // a tab reaching into the block from the left belongs to it
      {0, 3, 3, 3, 3, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "line " << c.Line << " " << c.From << ".." << c.To);
    int vb, vc;
    int64_t end, start;
    e.ColumnRangeToOffsets(c.Line, c.From, c.To, vb, vc, end, start, avMain);
    EXPECT_EQ(start, c.Start);
    EXPECT_EQ(end, c.End);
    EXPECT_EQ(vb, c.VirtualBefore);
    EXPECT_EQ(vc, c.VirtualCount);
  }
}

TEST(EditorTextColumns, RectangularSelectedTextPadsShortLines) {
  TTextFixture f("abcdef\nab\nabcdefgh");
  TVQEditorText& e = *f.E;
  e.LineBreakStyle = 2;
  TTextCaretPos from = f.At(1), to = f.At(14);  // line 0 column 1 .. line 2 column 4
  e.SetSelection(TTextSelectionRange(from, to, true));
  ASSERT_TRUE(e.GetSelection().Rectangular);
  std::u16string text;
  e.GetSelectedText(text);
  EXPECT_EQ(text, u"bcd\nb  \nbcd\n");
  e.SetSelection(TTextSelectionRange(f.At(2), f.At(12)));
  e.GetSelectedText(text);
  EXPECT_EQ(text, u"cdef\nab\nab");
  e.SetSelection(TTextSelectionRange(f.At(2), f.At(2)));
  e.GetSelectedText(text);
  EXPECT_EQ(text, u"");
}

TEST(EditorTextCarets, PlacingByOffsetColumnAndLine) {
  TTextFixture f("abcdefgh\nab\nabcdefgh");
  TVQEditorText& e = *f.E;
  TTextCaretPos c = f.At(15);
  EXPECT_EQ(c.Line, 2);
  EXPECT_EQ(c.Column, 3);
  EXPECT_EQ(c.DesiredColumn, 3);
  EXPECT_LT(c.DesiredX, 0);
  EXPECT_FALSE(c.Stale);
  c = f.At(6);
  // Down to a shorter line and on: the desired column is kept.
  e.MoveCaretToLine(c, 1, avMain, false);
  EXPECT_EQ(c.Offset, 11);
  EXPECT_EQ(c.Column, 2);
  e.MoveCaretToLine(c, 2, avMain, false);
  EXPECT_EQ(c.Offset, 18);
  EXPECT_EQ(c.Column, 6);
  // Beyond the end with virtual space allowed, and dropping it again.
  e.MoveCaretToLine(c, 1, avMain, true);
  EXPECT_EQ(c.Offset, 11);
  EXPECT_EQ(c.VirtualSpace, 4);
  EXPECT_EQ(c.Column, 6);
  e.DropVirtualSpace(c, avMain);
  EXPECT_EQ(c.VirtualSpace, 0);
  EXPECT_EQ(c.Column, 2);
  // Offsets are limited to the text.
  e.MoveCaretToOffset(c, avMain, false, false, 500);
  EXPECT_EQ(c.Offset, 20);
  EXPECT_EQ(c.Line, 2);
}

TEST(EditorTextCarets, MovingTheActiveCaretRecordsOneUndoStep) {
  TTextFixture f("abc\ndef");
  TVQEditorText& e = *f.E;
  const int before = f.Undo.UndoCount();
  e.MoveCaretToOffset(e.ActiveCaret(), avMain, false, false, 5);
  EXPECT_EQ(f.Undo.UndoCount(), before + 1);
  f.Undo.Undo();
  EXPECT_EQ(e.GetCaretOffset(), 0);
}

TEST(EditorTextCarets, ACaretAtAWrapPointStaysOnTheHintedLine) {
  TTextFixture f("abcdef");
  TVQEditorText& e = *f.E;
  // A display-line table cut at 3 by a wrap (kind 0), as the wrap layout leaves it.
  e.WordWrap = 3;
  e.DisplayLines[avMain] = std::make_shared<TVQEditorLineBreakArray>(TVQEditorLineBreakArray{{0, 0}, {3, 0}, {6, 0}});
  e.LineCounts[avMain] = 3;
  TTextCaretPos c;
  e.MoveCaretToOffset(c, avMain, false, false, 3);
  EXPECT_EQ(c.Line, 1);
  EXPECT_EQ(c.Column, 0);
  e.LineHint = 0;
  e.MoveCaretToOffset(c, avMain, false, false, 3);
  EXPECT_EQ(c.Line, 0);
  EXPECT_EQ(c.Column, 3);
  e.LineHint = -1;
}

TEST(EditorTextClicks, BarAndBlockCaretsFromAClickInACharactersHalves) {
  struct {
    TCaretShape Shape;
    int X;
    int64_t Offset;
  } cases[] = {
      {csBar, 26, 3},     // right half of "c": after it
      {csBar, 23, 2},     // left half: before it
      {csSquare, 26, 2},  // a block caret goes to the character under the point
      {csSquare, 29, 2}, {csSquare, 30, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "shape " << c.Shape << " x " << c.X);
    TTextFixture f("abcdef");
    f.View.SetCaret(NewPaintedCaret(c.Shape, cbSteady, &f.View));
    const QPoint p = Point(c.X, 0);
    f.E->CaretToPoint(p.x(), p.y());
    EXPECT_EQ(f.E->GetCaretOffset(), c.Offset);
    EXPECT_EQ(f.E->ActiveCaret().Column, c.Offset);
  }
}

TEST(EditorTextClicks, BeyondTheEndOfALine) {
  struct {
    TCaretShape Shape;
    bool BeyondEOL;
    int Virtual;
  } cases[] = {{csBar, true, 4}, {csSquare, true, 3}, {csBar, false, 0}, {csSquare, false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "shape " << c.Shape << (c.BeyondEOL ? " beyond" : ""));
    TTextFixture f("abc\nxyz");
    f.View.SetCaret(NewPaintedCaret(c.Shape, cbSteady, &f.View));
    if (c.BeyondEOL) {
      TVQEditorOptions o = f.E->Options;
      o.Include(editBeyondEOL);
      f.E->SetOptions(o);
    }
    const QPoint p = Point(30 + 36, 0);  // 3.6 space widths past "abc"
    f.E->CaretToPoint(p.x(), p.y());
    EXPECT_EQ(f.E->GetCaretOffset(), 3);
    EXPECT_EQ(f.E->ActiveCaret().VirtualSpace, c.Virtual);
    EXPECT_EQ(f.E->ActiveCaret().Column, 3 + c.Virtual);
  }
}

TEST(EditorTextClicks, ExactPointsAndTheEmptyBuffer) {
  TTextFixture empty;
  EXPECT_EQ(empty.E->PosFromPoint(40, 10, false, true, avMain), nullptr);
  TCaretPosPtr c = empty.E->PosFromPoint(40, 10, false, false, avMain);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(OffsetOf(*c), 0);

  TTextFixture f("abc\nxyz");
  const QPoint below = Point(2, 4), beyond = Point(80, 1), above(10, 0);
  EXPECT_EQ(f.E->PosFromPoint(below.x(), below.y(), false, true, avMain), nullptr);
  EXPECT_EQ(f.E->PosFromPoint(beyond.x(), beyond.y(), false, true, avMain), nullptr);
  EXPECT_EQ(f.E->PosFromPoint(above.x(), above.y(), false, true, avMain), nullptr);
  c = f.E->PosFromPoint(below.x(), below.y(), false, false, avMain);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(OffsetOf(*c), 4);  // the last line
  c = f.E->PosFromPoint(beyond.x(), beyond.y(), false, false, avMain);
  EXPECT_EQ(OffsetOf(*c), 7);
  // A new caret's desired column is where the point is, also beyond the text.
  EXPECT_EQ(static_cast<TTextCaretPos&>(*c).DesiredColumn, 8);
}

TEST(EditorTextPoints, CaretCellsAndSelectionRectangles) {
  TTextFixture f("abc\tx\nxyz");
  TVQEditorText& e = *f.E;
  struct {
    int64_t Offset;
    QRect Cell;
  } cases[] = {
      {0, QRect(4, 2, 10, 16)},   {2, QRect(24, 2, 10, 16)}, {3, QRect(34, 2, 50, 16)},  // the tab reaches column 8
      {5, QRect(94, 2, 10, 16)},  // the line end is CharWidth wide
      {8, QRect(24, 18, 10, 16)},
  };
  for (const auto& c : cases) {
    TTextCaretPos p = f.At(c.Offset);
    QRect r;
    bool rtl;
    e.PointFromPos(p, avMain, r, rtl);
    EXPECT_EQ(r, c.Cell) << c.Offset;
    EXPECT_FALSE(rtl);
    EXPECT_GE(p.DesiredX, 0);
  }
  e.ScrollX[avMain] = 20;
  TTextCaretPos p = f.At(2);
  QRect r;
  bool rtl;
  e.PointFromPos(p, avMain, r, rtl);
  EXPECT_EQ(r.left(), 4);
  e.ScrollX[avMain] = 0;
  e.SetSelection(TTextSelectionRange(f.At(1), f.At(3)));
  ASSERT_TRUE(e.GetSelectionRect(avMain, r));
  EXPECT_EQ(r, QRect(QPoint(14, 2), QPoint(83, 17)));
  // A stream selection over two lines spans the whole text width.
  e.SetSelection(TTextSelectionRange(f.At(1), f.At(8)));
  ASSERT_TRUE(e.GetSelectionRect(avMain, r));
  EXPECT_EQ(r.left(), f.View.TextRect.left());
  EXPECT_EQ(r.right(), f.View.TextRect.right());
}

TEST(EditorTextPoints, CaretInViewAndIntoView) {
  std::string text;
  for (int i = 0; i < 40; ++i) text += "line\n";
  TTextFixture f(text);
  TVQEditorText& e = *f.E;
  e.SetCaretOffset(5 * 30);  // line 30
  e.TopLines[avMain] = 0;
  EXPECT_FALSE(e.CaretInView(avMain));
  e.CaretIntoView();
  EXPECT_EQ(e.ActiveCaret().Line, 11);  // the last visible line
  EXPECT_TRUE(e.CaretInView(avMain));
  e.TopLines[avMain] = 20;
  e.CaretIntoView();
  EXPECT_EQ(e.ActiveCaret().Line, 20);
  TTextFixture empty;
  EXPECT_FALSE(empty.E->CaretInView(avMain));
}

TEST(EditorTextCarets, ProportionalWidthsAndTabsFromThePixelX) {
  // "i" is 4 pixels, "m" 16, everything else 10: not fixed pitch, so tabs work from the pixel x.
  TTextFixture f("iiii\tx\nmm\tx\nmmmmmmmm", [](TFixedWidthView& V) {
    V.Width = [](char16_t c) { return c == u'i' ? 4 : c == u'm' ? 16 : 10; };
  });
  TVQEditorText& e = *f.E;
  ASSERT_FALSE(e.FixedPitch);
  ASSERT_EQ(e.CharWidth, 10);
  // "iiii" ends at x 16 (column 4); the tab reaches x 80 (stop 8 = x div 10 + 7), column 4 + 8 - 1 = 11.
  EXPECT_EQ(e.ColumnOfOffsetOnLine(0, false, avMain, 5), 11);
  // "mm" ends at x 32 (column 2); the tab reaches x 80, column 2 + 8 - 3 = 7.
  EXPECT_EQ(e.ColumnOfOffsetOnLine(1, false, avMain, 10), 7);
  QRect r;
  bool rtl;
  TTextCaretPos c = f.At(10);
  e.PointFromPos(c, avMain, r, rtl);
  EXPECT_EQ(r.left(), 4 + 80);
  // Vertical moves keep the pixel x: from x 80 on line 1 to line 2, where x 80 falls in the 6th "m" (80..96).
  e.MoveCaretToLine(c, 2, avMain, false);
  EXPECT_EQ(c.Line, 2);
  EXPECT_EQ(c.Offset, 12 + 5);
  e.MoveCaretToX(c, 35, avMain, false);
  EXPECT_EQ(c.Offset, 12 + 2);
}

TEST(EditorTextCarets, WrapIndentColumnsOnContinuationLines) {
  TTextFixture f("abcdefghij");
  TVQEditorText& e = *f.E;
  e.WordWrap = 4;
  e.WordWrapIndent = 2;
  // Lines cut at 4 and 8 (wrap points, kind 0), as the wrap layout leaves them.
  e.DisplayLines[avMain] =
      std::make_shared<TVQEditorLineBreakArray>(TVQEditorLineBreakArray{{0, 0}, {4, 0}, {8, 0}, {10, 0}});
  e.LineCounts[avMain] = 4;
  int px;
  EXPECT_EQ(e.LineWrapIndentEx(0, avMain, px), 0);
  EXPECT_EQ(e.LineWrapIndentEx(1, avMain, px), 2);
  EXPECT_EQ(px, 20);
  TTextCaretPos c = f.At(5);
  EXPECT_EQ(c.Line, 1);
  EXPECT_EQ(c.Column, 3);
  c = f.At(4);
  EXPECT_EQ(c.Column, 2);  // the line start stands after the indent
  // A click inside the indent goes to the line start.
  const QPoint p = Point(5, 1);
  TCaretPosPtr at = e.PosFromPoint(p.x(), p.y(), false, false, avMain);
  EXPECT_EQ(OffsetOf(*at), 4);
  EXPECT_EQ(e.PosFromPoint(p.x(), p.y(), false, true, avMain), nullptr);
  // Columns inside the indent place the caret at the line start.
  e.MoveCaretToColumn(c, 1, false, true, avMain, true, true, false);
  EXPECT_EQ(c.Offset, 4);
  EXPECT_EQ(c.Column, 2);
}

}  // namespace
