// The text editor's model: the caret and selection types and their invariants, construction, the font metrics
// from the view, the tab rule, cloning for another view, the alternate view and the insertion rule.
#include <gtest/gtest.h>

#include "editor/editortext_fixture.h"

namespace {

using edtext::TFixedWidthView;
using edtext::TTextFixture;

TTextCaretPos Caret(int64_t Offset, int Line, int Column, bool Stale = false, int Virtual = 0, bool AtEnd = false) {
  TTextCaretPos c(Offset);
  c.Line = Line;
  c.Column = Column;
  c.Stale = Stale;
  c.VirtualSpace = Virtual;
  c.AtLineEnd = AtEnd;
  return c;
}

// A stale caret's line cannot be relied on, so it takes part in the comparison only when both
// carets are up to date. Offset, virtual space and the line-end side count in the rows here.
TEST(TextCaretPos, EqualsIgnoresTheLineOfAStaleCaret) {
  struct {
    TTextCaretPos A, B;
    bool Equal;
  } cases[] = {
      {Caret(5, 1, 2), Caret(5, 1, 7), true},  // the column is not compared
      {Caret(5, 1, 2), Caret(5, 2, 2), false},
      {Caret(5, 1, 2, true), Caret(5, 2, 2), true},
      {Caret(5, 1, 2), Caret(5, 2, 2, true), true},
      {Caret(5, 1, 2), Caret(6, 1, 2), false},
      {Caret(5, 1, 2, false, 1), Caret(5, 1, 2), false},
      {Caret(5, 1, 2, false, 0, true), Caret(5, 1, 2), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.A.Equals(c.B), c.Equal) << c.A.Offset << "/" << c.A.Line << " vs " << c.B.Offset << "/" << c.B.Line;
    // Equality has to be symmetric: the stale caret may be on either side.
    EXPECT_EQ(c.B.Equals(c.A), c.Equal);
  }
  EXPECT_TRUE(Caret(4, 0, 0).Equals(TLinearCaretPos(4)));
}

TEST(TextCaretPos, CloneOffsetKeepsOffsetVirtualSpaceAndSideAndIsStale) {
  const TTextCaretPos c = Caret(9, 3, 12, false, 2, true);
  auto copy = c.CloneOffset();
  auto* t = dynamic_cast<TTextCaretPos*>(copy.get());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Offset, 9);
  EXPECT_EQ(t->VirtualSpace, 2);
  EXPECT_TRUE(t->AtLineEnd);
  EXPECT_TRUE(t->Stale);
  EXPECT_EQ(t->Line, 0);
  EXPECT_TRUE(t->Equals(c));
  auto exact = c.Clone();
  EXPECT_FALSE(static_cast<TTextCaretPos*>(exact.get())->Stale);
  EXPECT_EQ(static_cast<TTextCaretPos*>(exact.get())->Column, 12);
}

TEST(TextSelectionRange, EmptinessWidthAndContainment) {
  // A rectangular block with equal columns is empty even across lines.
  TTextSelectionRange block(Caret(2, 0, 2), Caret(30, 3, 2), true);
  EXPECT_TRUE(block.IsEmpty());
  EXPECT_EQ(block.ColumnWidth(), 0);
  block.End.Column = 6;
  EXPECT_FALSE(block.IsEmpty());
  EXPECT_EQ(block.ColumnWidth(), 4);
  // With one end stale its column means nothing, so the width is 0 rather than 6 - 2 = 4.
  block.End.Stale = true;
  EXPECT_EQ(block.ColumnWidth(), 0);
  block.End.Stale = false;
  int lc, hc, ll, hl;
  // The results come in the order low column, high column, low line, high line.
  block.GetBlockBounds(lc, hc, ll, hl);
  EXPECT_EQ(std::vector<int>({lc, hc, ll, hl}), std::vector<int>({2, 6, 0, 3}));

  // Backward stream 10..4.
  const TTextSelectionRange stream(Caret(10, 1, 3), Caret(4, 0, 4));
  EXPECT_FALSE(stream.IsForward());
  struct {
    // A reference to the base type, so both kinds of range go through the same virtual interface.
    // For the stream only offsets decide: closed is 4..10, half-open leaves out 10, inside leaves
    // out both. For the block the offsets are all 0 and only line and column decide: the column
    // edges 2 and 6 follow the same three rules, while the last line, 3, still counts as inside.
    const TSelectionRange& Range;
    TTextCaretPos Pos;
    bool Closed, HalfOpen, Inside;
  } cases[] = {
      {stream, Caret(4, 0, 4), true, true, false},  {stream, Caret(10, 1, 3), true, false, false},
      {stream, Caret(7, 0, 7), true, true, true},   {stream, Caret(11, 1, 4), false, false, false},
      {block, Caret(0, 1, 2), true, true, false},   {block, Caret(0, 2, 6), true, false, false},
      {block, Caret(0, 3, 4), true, true, true},    {block, Caret(0, 4, 4), false, false, false},
      {block, Caret(0, 0, 1), false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Pos.Offset << " line " << c.Pos.Line << " col " << c.Pos.Column);
    EXPECT_EQ(c.Range.ContainsPos(c.Pos), c.Closed);
    EXPECT_EQ(c.Range.ContainsPosHalfOpen(c.Pos), c.HalfOpen);
    EXPECT_EQ(c.Range.ContainsPosInside(c.Pos), c.Inside);
  }
  // An empty range contains nothing.
  const TTextSelectionRange empty(Caret(4, 0, 4), Caret(4, 0, 4));
  // Even the closed test fails at the range's own offset, 4.
  EXPECT_FALSE(empty.ContainsPos(Caret(4, 0, 4)));
}

TEST(TextSelectionRange, RangesEndsAndWholeLines) {
  const TTextSelectionRange outer(Caret(20, 2, 0), Caret(2, 0, 2));
  // Direction does not matter: 15..3 lies in 20..2, whichever end is the start.
  EXPECT_TRUE(outer.ContainsRange(TTextSelectionRange(Caret(15, 1, 5), Caret(3, 0, 3))));
  EXPECT_FALSE(outer.ContainsRange(TTextSelectionRange(Caret(15, 1, 5), Caret(21, 2, 1))));
  const TTextSelectionRange block(Caret(0, 1, 2), Caret(0, 5, 8), true);
  EXPECT_TRUE(block.ContainsRange(TTextSelectionRange(Caret(0, 2, 3), Caret(0, 4, 8), true)));
  EXPECT_FALSE(block.ContainsRange(TTextSelectionRange(Caret(0, 2, 1), Caret(0, 4, 8), true)));
  // The two bounds may come in either order, and one end between them is enough: 20 lies in 18..25
  // although 2 does not.
  EXPECT_TRUE(outer.EndsWithin(25, 18));
  // The range covers 5..15 completely, but neither of its ends, 20 and 2, is in there.
  EXPECT_FALSE(outer.EndsWithin(5, 15));
  EXPECT_FALSE(TTextSelectionRange(Caret(5, 0, 5), Caret(5, 0, 5)).EndsWithin(0, 10));
  // Both ends stand at column 0. A stale end fails this even with column 0, because its column is
  // not known.
  EXPECT_TRUE(TTextSelectionRange(Caret(0, 0, 0), Caret(8, 2, 0)).CoversWholeLines());
  EXPECT_FALSE(TTextSelectionRange(Caret(0, 0, 0), Caret(8, 2, 0, true)).CoversWholeLines());
  EXPECT_FALSE(TTextSelectionRange(Caret(0, 0, 0), Caret(9, 2, 1)).CoversWholeLines());
  EXPECT_TRUE(outer.Equals(*outer.Clone()));
  auto offsets = outer.CloneOffsets();
  EXPECT_TRUE(static_cast<const TTextCaretPos&>(offsets->StartPos()).Stale);
  // Equal although the copies have lost their lines: staleness takes the line out of the
  // comparison.
  EXPECT_TRUE(outer.Equals(*offsets));
}

// The width function gives 'i', 'M' and 'x' widths of their own and everything else 9, so the
// expected values show which character a metric came from: CharWidth 7 is that of 'x', SpaceWidth
// 9 that of the space.
TEST(EditorTextModel, ConstructionDefaultsAndMeasuredMetrics) {
  TTextFixture f("abc", [](TFixedWidthView& V) {
    V.Width = [](char16_t c) { return c == u'i' ? 4 : c == u'M' ? 12 : c == u'x' ? 7 : 9; };
  });
  TVQEditorText& e = *f.E;
  EXPECT_TRUE(e.AllowPageBreak);
  EXPECT_EQ(e.TabSize, 8);
  EXPECT_EQ(e.IndentSize, 8);
  EXPECT_EQ(e.LineBreakStyle, 1);
  EXPECT_EQ(e.NumberLinesOffset, 1);
  EXPECT_EQ(e.WordChars, 0xFFFu);
  EXPECT_TRUE(e.InsertAtStartMoves && e.InsertMovesAll && !e.InsertAtEndMoves);
  EXPECT_TRUE(e.Options.Contains(editUseTabChars));
  EXPECT_EQ(e.CharWidth, 7);
  EXPECT_EQ(e.LineHeight, 16);
  EXPECT_EQ(e.SpaceWidth, 9);
  EXPECT_FALSE(e.FixedPitch);
  EXPECT_FALSE(e.RectangularAllowed);
  EXPECT_EQ(e.VisibleLines[avMain], 12);

  // The grid layout: cells of "m" plus the extra width, always fixed pitch.
  e.TextLayout = 1;
  e.ExtraFontWidth = 2;
  e.ExtraFontHeight = 3;
  // Fields set directly take effect only when the font is measured again: 9 + 2 = 11 for the cell
  // and 16 + 3 = 19 for the line.
  e.MeasureFont();
  EXPECT_EQ(e.CharWidth, 11);
  EXPECT_EQ(e.SpaceWidth, 11);
  EXPECT_EQ(e.LineHeight, 19);
  EXPECT_TRUE(e.FixedPitch);
  EXPECT_TRUE(e.RectangularAllowed);
  // An extra width that would leave 3 pixels or less is not added.
  e.ExtraFontWidth = -7;
  e.MeasureFont();
  // 9 - 7 would leave 2 pixels, so the cell stays at 9.
  EXPECT_EQ(e.CharWidth, 9);
}

TEST(EditorTextModel, TabRule) {
  TTextFixture f;
  TVQEditorText& e = *f.E;
  e.TabStops = {4, 10};
  // Must agree with the last entry of TabStops. Past it, tabs count on from this column, so column
  // 10 reaches 10 + 8 = 18 and not 16, the next multiple of 8.
  e.LastTabStop = 10;
  e.TabSize = 8;
  struct {
    int Column, Reaches;
  } cases[] = {{0, 4}, {3, 4}, {4, 10}, {9, 10}, {10, 18}, {17, 18}, {18, 26}};
  for (const auto& c : cases) {
    // A fresh cursor for each case, since one left over from a later column would skip the stops.
    size_t cursor = 0;
    int cols, px;
    e.TabWidth(c.Column, cursor, 0, c.Column * 10, cols, px);
    EXPECT_EQ(c.Column + cols, c.Reaches) << c.Column;
    EXPECT_EQ(px, cols * 10);
  }
  // The cursor only moves forward: once past the stops, later tabs use TabSize.
  size_t cursor = 0;
  int col = 0, x = 0;
  for (int expected : {4, 10, 18, 26}) {
    e.AdvanceTab(col, x, cursor, 0);
    EXPECT_EQ(col, expected);
    EXPECT_EQ(x, expected * 10);
  }
  // Relative to a wrap indent: TabMode 2 goes to the next multiple of TabSize after the indent.
  e.TabStops.clear();
  // Cleared together with the stops, or the tabs would still be counted from column 10.
  e.LastTabStop = 0;
  e.TabMode = 2;
  cursor = 0;
  int cols, px;
  // Column 5 with an indent of 3: the next stop is 3 + 8 = 11, which is 6 columns away.
  e.TabWidth(5, cursor, 3, 50, cols, px);
  EXPECT_EQ(cols, 6);
  e.TabMode = 0;
  // While spaces are shown a tab one column from its stop is still as wide as the tab glyph.
  e.ShowSpaces = true;
  e.TabGlyphWidth = 25;
  cursor = 0;
  e.TabWidth(7, cursor, 0, 70, cols, px);
  EXPECT_EQ(cols, 1);
  // Only the pixels grow, from 10 to 25; the tab still counts as one column.
  EXPECT_EQ(px, 25);
}

TEST(EditorTextModel, ProportionalTabsWorkFromThePixelX) {
  TTextFixture f;
  TVQEditorText& e = *f.E;
  e.FixedPitch = false;
  e.CharWidth = 10;
  size_t cursor = 0;
  int col = 2, x = 37;  // narrow characters before the tab: x says column 3
  // Pixel 37 falls in cell 3 and the next stop is cell 8, at pixel 80. The tab therefore adds 8 -
  // 3 = 5 columns to the 2 already counted, so column and pixel position need not agree
  // afterwards.
  e.AdvanceTab(col, x, cursor, 0);
  EXPECT_EQ(x, 80);
  EXPECT_EQ(col, 7);  // the column grows by stop - x div CharWidth
}

TEST(EditorTextModel, CloningForAViewWithTwiceThePixelsPerInchScalesTheExtras) {
  TTextFixture f("one\ntwo\n");
  TVQEditorText& e = *f.E;
  e.ExtraFontHeight = 3;
  e.ExtraLineSpacing = 2;
  e.ExtraFontWidth = 5;
  e.TabStops = {4};
  e.TabMode = 1;
  e.ShowSpaces = true;
  TFixedWidthView other;
  other.Dpi = 192;
  (void)other.winId();
  auto clone = e.CloneForView(&other);
  auto* c = static_cast<TVQEditorText*>(clone.get());
  EXPECT_EQ(c->ExtraFontHeight, 6);
  EXPECT_EQ(c->ExtraLineSpacing, 4);
  EXPECT_EQ(c->ExtraFontWidth, 10);
  EXPECT_EQ(c->TabStops, e.TabStops);
  EXPECT_EQ(c->TabMode, 0);  // not copied
  EXPECT_TRUE(c->ShowSpaces);
  // The buffer is shared between the two editors, while the paragraph table is a separate copy
  // with equal contents.
  EXPECT_EQ(c->Data, e.Data);
  EXPECT_EQ(c->ParaTableCount, e.ParaTableCount);
  EXPECT_NE(c->ParaTable, e.ParaTable);
  EXPECT_EQ(*c->ParaTable, *e.ParaTable);
  // The display lines must refer to the clone's own table, not to the source's.
  EXPECT_EQ(c->DisplayLines[avMain], c->ParaTable);
  // The text has three lines, the last one empty, and the count is one more than that.
  EXPECT_EQ(c->LineCounts[avMain], 4);
  auto like = e.CreateLikeForView(&other);
  auto* l = static_cast<TVQEditorText*>(like.get());
  EXPECT_EQ(l->Data, nullptr);
  EXPECT_EQ(l->ParaTableCount, 0);
  EXPECT_EQ(l->ExtraFontWidth, 10);
  // Both editors are destroyed before `other`, being declared after it; without a view they have
  // none to reach while they go.
  c->Views[avMain] = nullptr;
  l->Views[avMain] = nullptr;
}

TEST(EditorTextModel, AttachingAndDetachingTheAlternateView) {
  std::string text;
  for (int i = 0; i < 40; ++i) text += "line\n";
  TTextFixture f(text);
  TVQEditorText& e = *f.E;
  e.SetCaretOffset(12);
  e.TopLines[avMain] = 5;
  TFixedWidthView alt;
  alt.resize(400, 200);  // as tall as the main view: its page below the main one's fits the text
  alt.UpdateTextRect();
  (void)alt.winId();
  // The view's side of the link is set by hand before the editor is told about the view.
  alt.Editor = &e;
  alt.ViewIndex = avAlternate;
  e.SetAlternateView(&alt, false);
  ASSERT_NE(e.Carets[avAlternate], nullptr);
  EXPECT_EQ(e.Carets[avAlternate]->Offset, 12);
  // 5 + 12 = 17, so the alternate view continues where the main one stops.
  EXPECT_EQ(e.TopLines[avAlternate], 17);  // the main view's top line + its visible lines
  EXPECT_EQ(e.LineCounts[avAlternate], e.LineCounts[avMain]);
  EXPECT_EQ(e.GetOtherCaret(), e.Carets[avAlternate].get());
  e.SetActiveView(avAlternate);
  ASSERT_EQ(e.ActiveView, avAlternate);
  EXPECT_EQ(e.GetOtherCaret(), e.Carets[avMain].get());
  // Detaching the active alternate view makes the main view active first.
  e.SetAlternateView(nullptr, false);
  EXPECT_EQ(e.ActiveView, avMain);
  EXPECT_EQ(e.Carets[avAlternate], nullptr);
  EXPECT_EQ(e.Selections[avAlternate], nullptr);
  EXPECT_EQ(e.LineCounts[avAlternate], 0);
  EXPECT_EQ(e.GetOtherCaret(), nullptr);
  // alt only borrowed the fixture's editor and is destroyed before the fixture, so the pointer is
  // taken away from it first.
  alt.Editor = nullptr;
}

TEST(EditorTextModel, InsertMovesAtFollowsTheSelectionEnds) {
  TTextFixture f("0123456789");
  TVQEditorText& e = *f.E;
  e.InsertAtStartMoves = true;
  e.InsertAtEndMoves = false;
  EXPECT_TRUE(e.InsertMovesAt(5));  // no selection: either flag
  // Selected backward on purpose: 3 is where the selection ends but counts as its start, because
  // the lower offset decides. So 3 follows InsertAtStartMoves and 7 InsertAtEndMoves, while 5 and
  // 0 move if either flag is set.
  e.SetSelection(TTextSelectionRange(f.At(7), f.At(3)));
  struct {
    int64_t Offset;
    bool Moves;
  } cases[] = {{3, true}, {7, false}, {5, true}, {0, true}};
  for (const auto& c : cases) EXPECT_EQ(e.InsertMovesAt(c.Offset), c.Moves) << c.Offset;
  e.InsertAtStartMoves = false;
  EXPECT_FALSE(e.InsertMovesAt(3));
  EXPECT_FALSE(e.InsertMovesAt(5));
}

TEST(EditorTextModel, WithoutAWindowCaretsOnlyKeepTheirOffset) {
  TFixedWidthView v;  // never created
  v.InitEditor();
  TVQEditorText& e = v.Ed();
  TVQEditorDataBufferedPtr b = TVQEditorDataBuffered::CreateFromEncoded("ab\ncd", dfUtf8);
  e.SetData(b.get());
  EXPECT_TRUE(e.FixedPitch);
  TTextCaretPos c;
  e.MoveCaretToOffset(c, avMain, false, false, 4);
  // Offset 4 would be on the second line, but without a window no line or column is worked out and
  // the caret stays stale.
  EXPECT_TRUE(c.Stale);
  EXPECT_EQ(c.Offset, 4);
  // The editor was given a plain pointer, and b is destroyed before the view, so the buffer is
  // detached first.
  e.SetData(nullptr);
}

TEST(EditorTextModel, RowEndFillPaintsTheVirtualColumnsOfTheSelectionAndTheSearchRange) {
  TTextFixture f("abc");
  TVQEditorText& e = *f.E;
  ASSERT_TRUE(e.RectangularAllowed);
  QColor sel, srch, text;
  f.View.GetHighlightColors(true, false, sel, text, false);
  f.View.GetHighlightColors(false, true, srch, text, false);
  const QColor line(Qt::white);
  const QRect paint(0, 0, 400, 50);
  using Fills = std::vector<std::pair<QRect, QColor>>;
  struct {
    // Columns from the pen to the block, then the block's width in columns; -1 stands for no
    // block. With cells of 10 pixels, 2 and 3 give a fill from 120 to 150.
    int SelBefore, SelCount, SearchBefore, SearchCount;
    // In painting order. The fills join without gap or overlap from the pen at 100 to the right
    // edge at 400, so the widths in each row add up to 300. Where the blocks overlap, the search
    // colour wins.
    Fills Expected;
  } cases[] = {
      {-1, 0, -1, 0, {{QRect(100, 20, 300, 16), line}}},
      {2, 3, -1, 0, {{QRect(100, 20, 20, 16), line}, {QRect(120, 20, 30, 16), sel}, {QRect(150, 20, 250, 16), line}}},
      // Overlapping: the selection up to the search range's start, then the search range.
      {2,
       3,
       4,
       4,
       {{QRect(100, 20, 20, 16), line},
        {QRect(120, 20, 20, 16), sel},
        {QRect(140, 20, 40, 16), srch},
        {QRect(180, 20, 220, 16), line}}},
      // The search range first, the selection going on past it.
      {1, 5, 0, 2, {{QRect(100, 20, 20, 16), srch}, {QRect(120, 20, 40, 16), sel}, {QRect(160, 20, 240, 16), line}}},
      // A gap between the two blocks.
      {0,
       1,
       3,
       1,
       {{QRect(100, 20, 10, 16), sel},
        {QRect(110, 20, 20, 16), line},
        {QRect(130, 20, 10, 16), srch},
        {QRect(140, 20, 260, 16), line}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.SelBefore << "+" << c.SelCount << " / " << c.SearchBefore << "+"
                                    << c.SearchCount);
    f.View.Fills.clear();
    QPoint pen(100, 20);
    // The pen is moved along as the fills are made and ends at the right edge.
    e.RowEndFill(pen, paint, avMain, line, c.SelBefore, c.SelCount, c.SearchBefore, c.SearchCount);
    EXPECT_EQ(f.View.Fills, c.Expected);
    EXPECT_EQ(pen.x(), 400);
  }
  // Right to left: from the rectangle's left edge to the pen.
  e.TextLayout = 3;
  f.View.Fills.clear();
  QPoint pen(100, 20);
  // The selection columns 2+3 leave no trace in this layout: the whole strip from 0 to 100 is one
  // fill in the line's colour.
  e.RowEndFill(pen, paint, avMain, line, 2, 3, -1, 0);
  EXPECT_EQ(f.View.Fills, (Fills{{QRect(0, 20, 100, 16), line}}));
}

}  // namespace
