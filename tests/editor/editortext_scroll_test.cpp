// Scrolling of the text editor: top-line limits, ScrollBy's steps and results, the caret kept inside the text area,
// centring, page and offset coupling of a split window, the scroll bars' 15-bit scale and the display setters that
// place carets again. Most tests use the fixed-width fixture; the last ones drive a real view with QTest.
#include <gtest/gtest.h>

#include <QWheelEvent>
#include <QtTest/QTest>
#include <string>

#include "editortext_fixture.h"

using namespace edtext;

namespace {

// Count lines "line N" joined by LF, without a break after the last.
std::string Lines(int Count, const std::string& Body = "line") {
  std::string s;
  for (int i = 0; i < Count; ++i) {
    if (i > 0) s += '\n';
    s += Body + ' ' + std::to_string(i);
  }
  return s;
}

// Resizes a view so that it shows Rows whole lines and tells the editor.
void SetRows(TFixedWidthView& V, TVQEditorText& E, int Rows) {
  V.UpdateTextRect();
  const int frame = V.height() - V.TextRect.height();
  V.resize(V.width(), frame + E.TopMargin + Rows * (E.LineHeight + E.ExtraLineSpacing));
  V.UpdateTextRect();
  E.UpdateVisibleLines(V.ViewIndex);
  ASSERT_EQ(E.VisibleLines[V.ViewIndex], Rows);
}

TEST(EditorTextScroll, TopLineStopsAtTheLastFullPage) {
  TTextFixture f(Lines(100));
  SetRows(f.View, *f.E, 30);
  struct Case {
    int Asked, Top;
  } cases[] = {{90, 70}, {70, 70}, {69, 69}, {-5, 0}, {1000, 70}};
  for (const Case& c : cases) {
    f.E->SetTopLine(avMain, c.Asked);
    EXPECT_EQ(f.E->TopLines[avMain], c.Top) << c.Asked;
  }
  f.E->ScrollToLineIndex(5000, avMain);
  EXPECT_EQ(f.E->TopLines[avMain], 70);
}

TEST(EditorTextScroll, ScrollByStepsAtMostAPageAndSaysWhetherItCanGoOn) {
  struct Case {
    uint8_t Dir;
    int Count;
    bool ToEnd, ByPage;
    int From, Top;
    bool More;
  } cases[] = {
      {sdDown, 5, false, false, 0, 3, true},     // 5 lines with 3 rows visible move 3
      {sdDown, 2, false, false, 0, 2, true},     //
      {sdDown, 1, false, true, 0, 3, true},      // a page
      {sdDown, 1, true, false, 0, 97, false},    // to the last full page
      {sdDown, 1, false, false, 96, 97, false},  //
      {sdDown, 1, false, false, 97, 97, false},  // nothing left
      {sdUp, 5, false, false, 10, 7, true},      //
      {sdUp, 1, false, true, 2, 0, false},       // a page clamped at the top
      {sdUp, 1, true, false, 50, 0, false},      //
  };
  TTextFixture f(Lines(100));
  SetRows(f.View, *f.E, 3);
  for (const Case& c : cases) {
    f.E->SetTopLine(avMain, c.From);
    ASSERT_EQ(f.E->TopLines[avMain], c.From);
    EXPECT_EQ(f.E->ScrollBy(c.Dir, avMain, c.Count, c.ToEnd, c.ByPage), c.More) << int(c.Dir) << " from " << c.From;
    EXPECT_EQ(f.E->TopLines[avMain], c.Top) << int(c.Dir) << " from " << c.From;
  }
}

TEST(EditorTextScroll, HorizontalScrollingStaysWithinTheWidestExtent) {
  TTextFixture f(Lines(3, std::string(100, 'x')));
  TVQEditorText& e = *f.E;
  // Nothing is known to be wider than the page yet: only the 8 spare character widths.
  e.ScrollBy(sdRight, avMain, 1000, false, false);
  EXPECT_EQ(e.ScrollX[avMain], 0);
  EXPECT_FALSE(e.ScrollBy(sdRight, avMain, 1, false, false));
  e.MaxLineWidth[avMain] = 1200;
  const int most = 1200 - e.PageWidth(avMain);
  EXPECT_TRUE(e.ScrollBy(sdRight, avMain, 3, false, false));
  EXPECT_EQ(e.ScrollX[avMain], 30);
  EXPECT_TRUE(e.ScrollBy(sdRight, avMain, 1, false, true));
  EXPECT_EQ(e.ScrollX[avMain], 30 + e.PageWidth(avMain));
  EXPECT_FALSE(e.ScrollBy(sdRight, avMain, 1, true, false));
  EXPECT_EQ(e.ScrollX[avMain], most);
  e.ScrollToX(most + 500, avMain);  // past the end: the spare 8 widths and no more
  EXPECT_EQ(e.ScrollX[avMain], most + 80);
  EXPECT_FALSE(e.ScrollBy(sdLeft, avMain, 1, true, false));
  EXPECT_EQ(e.ScrollX[avMain], 0);
}

TEST(EditorTextScroll, CaretLeavingTheAreaEndsUpEightCharactersInside) {
  TTextFixture f(Lines(40, std::string(100, 'x')));
  TVQEditorText& e = *f.E;
  const QRect& tr = f.View.TextRect;
  const int right = tr.left() + tr.width() - e.RightMargin, left = tr.left() + e.LeftMargin;

  e.SetCaretOffset(90);  // column 90 of line 0, far right of the page
  EXPECT_TRUE(e.EnsureCaretVisible(avMain));
  EXPECT_EQ(e.CaretRects[avMain].left(), right - 80);
  EXPECT_GT(e.MaxLineWidth[avMain], e.ScrollX[avMain] + e.PageWidth(avMain) - 1);
  EXPECT_FALSE(e.EnsureCaretVisible(avMain));  // already visible

  e.SetCaretOffset(2);  // back to the left: 8 columns of room on the left unless that passes 0
  EXPECT_TRUE(e.EnsureCaretVisible(avMain));
  EXPECT_EQ(e.ScrollX[avMain], 0);
  EXPECT_EQ(e.CaretRects[avMain].left(), left + 20);

  // Vertically: a caret below the page puts its line on the last row, one above it on the first.
  const int rows = e.VisibleLines[avMain];
  e.SetCaretOffset(30 * 106);
  ASSERT_EQ(e.ActiveCaret().Line, 30);
  e.EnsureCaretVisible(avMain);
  EXPECT_EQ(e.TopLines[avMain], 30 - rows + 1);
  e.SetCaretOffset(5 * 106);
  e.EnsureCaretVisible(avMain);
  EXPECT_EQ(e.TopLines[avMain], 5);
}

TEST(EditorTextScroll, WrapAtTheWindowWidthNeverScrollsHorizontally) {
  TTextFixture f(Lines(20, std::string(100, 'x')));
  TVQEditorText& e = *f.E;
  e.SetCaretOffset(90);
  e.EnsureCaretVisible(avMain);
  ASSERT_GT(e.ScrollX[avMain], 0);
  e.SetWordWrap(-1, 0);
  e.EnsureCaretVisible(avMain);
  EXPECT_EQ(e.ScrollX[avMain], 0);
  TVQScrollInfo info;
  int scale = 0;
  e.GetScrollInfo(Qt::Horizontal, info, avMain, scale);
  EXPECT_EQ(info.Max, 0);
  EXPECT_EQ(info.Pos, 0);
  EXPECT_EQ(scale, 1);
}

TEST(EditorTextScroll, CenterCaretPutsTheCaretLineMidView) {
  TTextFixture f(Lines(100));
  TVQEditorText& e = *f.E;
  SetRows(f.View, e, 10);
  e.SetCaretOffset(e.ParaEntry(50).Start);
  e.CenterCaret(true);  // hidden: centred
  EXPECT_EQ(e.TopLines[avMain], 45);
  e.SetTopLine(avMain, 43);
  e.CenterCaret(true);  // visible: left alone
  EXPECT_EQ(e.TopLines[avMain], 43);
  e.CenterCaret(false);
  EXPECT_EQ(e.TopLines[avMain], 45);
  e.SetCaretOffset(e.ParaEntry(2).Start);
  e.CenterCaret(false);  // no room above: the top
  EXPECT_EQ(e.TopLines[avMain], 0);
}

TEST(EditorTextScroll, CoupledAlternateViewFollows) {
  TSplitFixture f(Lines(100));
  TVQEditorText& e = *f.E;
  f.Alt.resize(400, 200);
  SetRows(f.View, e, 20);
  SetRows(f.Alt, e, 20);

  e.ScrollToLine(avMain, 10);
  e.SetViewCoupling(1);  // page coupling: the alternate view shows the next page at once
  EXPECT_EQ(e.TopLines[avAlternate], 30);
  e.SetViewCoupling(0);
  e.ScrollToLine(avMain, 0);
  e.SetViewCoupling(1);
  e.ScrollToLine(avMain, 10);
  EXPECT_EQ(e.TopLines[avAlternate], 30);
  e.ScrollToLine(avAlternate, 50);
  EXPECT_EQ(e.TopLines[avMain], 30);

  e.SetViewCoupling(0);
  e.ScrollToLine(avMain, 30);
  e.ScrollToLine(avAlternate, 35);
  e.SetViewCoupling(2);  // offset coupling: the distance when it is switched on
  EXPECT_EQ(e.CouplingOffset, 5);
  e.ScrollToLine(avAlternate, 40);
  EXPECT_EQ(e.TopLines[avMain], 35);
  e.ScrollToLine(avMain, 12);
  EXPECT_EQ(e.TopLines[avAlternate], 17);

  e.SetViewCoupling(0);
  e.ScrollToLine(avMain, 0);
  EXPECT_EQ(e.TopLines[avAlternate], 17);
}

TEST(EditorTextScroll, VerticalBarIsScaledToFifteenBits) {
  struct Case {
    int Lines, Top, Scale, Max, Pos;
  } cases[] = {
      {100, 40, 1, 99, 40}, {32768, 100, 1, 32767, 100}, {32769, 100, 2, 16384, 50}, {100000, 40000, 4, 24999, 10000}};
  for (const Case& c : cases) {
    TTextFixture f(Lines(c.Lines, "a"));
    TVQEditorText& e = *f.E;
    e.LockScannedTo(e.DataSize());
    e.Unlock();
    e.StopLayoutThread();
    ASSERT_TRUE(e.TablesComplete());
    e.SetTopLine(avMain, c.Top);
    TVQScrollInfo info;
    int scale = 0;
    e.GetScrollInfo(Qt::Vertical, info, avMain, scale);
    EXPECT_EQ(scale, c.Scale) << c.Lines;
    EXPECT_EQ(info.Max, c.Max) << c.Lines;
    EXPECT_EQ(info.Pos, c.Pos) << c.Lines;
    EXPECT_EQ(info.Page, e.VisibleLines[avMain] / c.Scale) << c.Lines;
  }
}

TEST(EditorTextScroll, TabSettingsPlaceCaretsAgain) {
  TTextFixture f("\tx\n\tyz");
  TVQEditorText& e = *f.E;
  e.SetCaretOffset(1);
  ASSERT_EQ(e.ActiveCaret().Column, 8);
  e.SetTabSize(0);  // ignored
  e.SetTabSize(-3);
  EXPECT_EQ(e.TabSize, 8);
  EXPECT_EQ(e.ActiveCaret().Column, 8);
  e.SetTabSize(4);
  EXPECT_EQ(e.ActiveCaret().Column, 4);
  e.SetTabStops({3, 10});
  EXPECT_EQ(e.LastTabStop, 10);
  EXPECT_EQ(e.ActiveCaret().Column, 3);
  e.SetTabStops({});
  EXPECT_EQ(e.LastTabStop, 0);
}

TEST(EditorTextScroll, LineBreaksShowAlwaysOrWithASelection) {
  TTextFixture f("ab\ncd");
  TVQEditorText& e = *f.E;
  e.SetLineBreakShow(lbsSelect, lbdPilcrow);
  EXPECT_FALSE(e.LineBreaksVisible());
  e.SetSelection(TTextSelectionRange(f.At(0), f.At(4)));
  EXPECT_TRUE(e.LineBreaksVisible());
  e.SetLineBreakShow(lbsNever, lbdPilcrow);
  EXPECT_FALSE(e.LineBreaksVisible());
  e.SetLineBreakShow(lbsAlways, lbdCRLF);
  e.SetSelection(TTextSelectionRange(f.At(1), f.At(1)));
  EXPECT_TRUE(e.LineBreaksVisible());
  e.SetShowSpaces(true);
  EXPECT_EQ(e.CurSpaceWidth, e.VisibleSpaceWidth);
  e.SetShowSpaces(false);
  EXPECT_EQ(e.CurSpaceWidth, e.SpaceWidth);
}

// ---- A real view driven by keys and the wheel.

TEST(EditorTextScrollWidget, KeysAndWheelScrollTheShownView) {
  // The undo manager and the buffer outlive the view, whose editor refers to them.
  TUndoBase undo;
  auto buffer = TVQEditorDataBuffered::CreateFromEncoded(Lines(100), dfUtf8);
  TFixedWidthView view;
  view.resize(400, 200);
  view.show();
  QApplication::processEvents();
  view.InitEditor();
  TVQEditorText& e = view.Ed();
  e.UndoManager = &undo;
  e.SetData(buffer.get());
  e.LayoutChanged();
  // Scroll Lock mode: the keys scroll the view and leave the caret.
  TVQEditorOptions o = e.Options;
  o.Include(editScrollLock);
  e.SetOptions(o);
  view.ScrollLockToggled = true;
  view.CaretFollowsScroll = 0;
  const int rows = e.VisibleLines[avMain];
  ASSERT_GT(rows, 1);

  QTest::keyClick(&view, Qt::Key_PageDown);
  EXPECT_EQ(e.TopLines[avMain], rows);
  QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(e.TopLines[avMain], 100 - rows);
  QTest::keyClick(&view, Qt::Key_Home);
  EXPECT_EQ(e.TopLines[avMain], 0);

  const QPointF at(50, 50);
  QWheelEvent down(at, view.mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                   false);
  QApplication::sendEvent(&view, &down);
  EXPECT_EQ(e.TopLines[avMain], QApplication::wheelScrollLines());
  EXPECT_EQ(e.ScrollX[avMain], 0);

  // A taller window shows more rows; the top line stays within the last full page.
  e.SetTopLine(avMain, 100);
  view.resize(400, 400);
  QApplication::processEvents();
  EXPECT_GT(e.VisibleLines[avMain], rows);
  e.SetTopLine(avMain, 100);
  EXPECT_EQ(e.TopLines[avMain], 100 - e.VisibleLines[avMain]);
  e.SetData(nullptr);
  e.UndoManager = nullptr;
}

}  // namespace
