// Scrolling of the text editor: top-line limits, ScrollBy's steps and results, the caret kept inside the text area,
// centring, page and offset coupling of a split window, the scroll bars' 15-bit scale and the display setters that
// place carets again. Most tests use the fixed-width fixture; the last ones drive a real view with QTest.
#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QScrollBar>
#include <QWheelEvent>
#include <QtTest/QTest>
#include <climits>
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

// ---- Resizing.

// Count paragraphs of Words words ("w00 w01 ..."), so that wrapping cuts each into several display lines.
std::string Paragraphs(int Count, int Words) {
  std::string s;
  for (int i = 0; i < Count; ++i) {
    if (i > 0) s += '\n';
    for (int w = 0; w < Words; ++w) s += (w > 0 ? " w" : "w") + std::to_string(10 + w);
  }
  return s;
}

// The display line of View whose text holds Offset (not at its start): its start is at or before Offset and the
// next line's start after it.
void ExpectLineHolds(TVQEditorText& E, TAlternateView View, int Line, int64_t Offset) {
  ASSERT_GE(Line, 0);
  ASSERT_LT(Line + 1, E.LineCounts[View]);
  EXPECT_LE(E.LineEntry(View, Line).Start, Offset) << "line " << Line;
  EXPECT_GT(E.LineEntry(View, Line + 1).Start, Offset) << "line " << Line;
}

// A resize to Width x Height pixels, as the view's resize handling reports it.
void Resize(TFixedWidthView& V, TVQEditorText& E, int Width, int Height) {
  V.resize(Width, Height);
  V.UpdateTextRect();
  E.UpdateVisibleLines(V.ViewIndex);
}

TEST(EditorTextResize, WrappingAtTheWidthLaysOutAgainKeepingTopLineAndCaretOnTheirText) {
  // A short text laid out at once, and one above 64 KB that the layout worker lays out again behind the screen.
  struct Case {
    int Paras, Top;
  } cases[] = {{40, 20}, {1500, 3000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Paras);
    TTextFixture f(Paragraphs(c.Paras, 20));
    TVQEditorText& e = *f.E;
    e.SetWordWrap(-1, 0);
    e.LockLinesTo(c.Top + 50, avMain);
    e.Unlock();
    const int wideLines = e.LineCounts[avMain];
    ASSERT_GT(wideLines, c.Top + 20);
    e.SetTopLine(avMain, c.Top);
    ASSERT_EQ(e.TopLines[avMain], c.Top);
    const int64_t caretOffset = e.LineEntry(avMain, c.Top + 3).Start + 2;
    e.SetCaretOffset(caretOffset);
    // The new top line holds the start of the old one.
    auto resize = [&](int Width, int Height) {
      const int64_t topStart = e.LineEntry(avMain, e.TopLines[avMain]).Start;
      Resize(f.View, e, Width, Height);
      ExpectLineHolds(e, avMain, e.TopLines[avMain], topStart);
      EXPECT_EQ(e.ActiveCaret().Offset, caretOffset);
      ExpectLineHolds(e, avMain, e.ActiveCaret().Line, caretOffset);
      EXPECT_EQ(e.ScrollX[avMain], 0);
      EXPECT_EQ(e.TextWidth[avMain], f.View.TextRect.width());
    };
    resize(250, 200);  // narrower: more lines
    e.LockLinesTo(INT_MAX, avMain);
    e.Unlock();
    const int narrowLines = e.LineCounts[avMain];
    resize(250, 120);  // only lower: the lines stay, fewer rows
    EXPECT_EQ(e.LineCounts[avMain], narrowLines);
    EXPECT_EQ(e.VisibleLines[avMain], e.TextHeight[avMain] / e.LineHeight);
    resize(400, 200);  // back to the first width: the first layout again
    e.LockLinesTo(INT_MAX, avMain);
    e.Unlock();
    EXPECT_LT(e.LineCounts[avMain], narrowLines);
    if (c.Paras == 40) {
      EXPECT_EQ(e.LineCounts[avMain], wideLines);
    }
  }
}

TEST(EditorTextResize, WithoutWrapOnlyTheRowsChangeAndTheTopStaysWithinTheLastPage) {
  TTextFixture f(Lines(100));
  TVQEditorText& e = *f.E;
  SetRows(f.View, e, 10);
  const TLineTablePtr table = e.DisplayLines[avMain];
  e.SetTopLine(avMain, 90);
  ASSERT_EQ(e.TopLines[avMain], 90);
  SetRows(f.View, e, 30);  // the view now shows 30 rows: its top moves up to the last full page
  EXPECT_EQ(e.TopLines[avMain], 70);
  EXPECT_EQ(e.DisplayLines[avMain], table);
  SetRows(f.View, e, 5);
  EXPECT_EQ(e.TopLines[avMain], 70);
}

TEST(EditorTextResize, AlternateViewSharingTheLayoutFollowsTheMainViewsWidth) {
  TSplitFixture f(Paragraphs(40, 20));
  TVQEditorText& e = *f.E;
  Resize(f.Alt, e, 300, 200);
  e.SetWordWrap(-1, 0);
  ASSERT_NE(e.DisplayLines[avAlternate], e.DisplayLines[avMain]);  // each at its own width
  e.SetAlternateView(&f.Alt, true);                                // the alternate view shares the main's lines
  ASSERT_EQ(e.DisplayLines[avAlternate], e.DisplayLines[avMain]);
  EXPECT_EQ(e.TextWidth[avAlternate], e.TextWidth[avMain]);
  e.SetTopLine(avAlternate, 30);
  const int64_t altTop = e.LineEntry(avAlternate, 30).Start;
  const int64_t altCaret = e.LineEntry(avAlternate, 32).Start + 4;
  e.SetViewCaretOffset(avAlternate, altCaret);

  Resize(f.View, e, 250, 200);
  EXPECT_EQ(e.DisplayLines[avAlternate], e.DisplayLines[avMain]);
  EXPECT_EQ(e.LineCounts[avAlternate], e.LineCounts[avMain]);
  EXPECT_EQ(e.TextWidth[avAlternate], e.TextWidth[avMain]);
  EXPECT_EQ(e.TextWidth[avMain], f.View.TextRect.width());
  ExpectLineHolds(e, avAlternate, e.TopLines[avAlternate], altTop);
  EXPECT_EQ(e.Carets[avAlternate]->Offset, altCaret);
  ExpectLineHolds(e, avAlternate, e.Carets[avAlternate]->Line, altCaret);

  // Sharing no longer wished: the alternate view lays its lines out at its own width again.
  const int64_t altTopStart = e.LineEntry(avAlternate, e.TopLines[avAlternate]).Start;
  e.SetAlternateView(&f.Alt, false);
  EXPECT_NE(e.DisplayLines[avAlternate], e.DisplayLines[avMain]);
  EXPECT_EQ(e.TextWidth[avAlternate], f.Alt.TextRect.width());
  ExpectLineHolds(e, avAlternate, e.TopLines[avAlternate], altTopStart);
  // Now a resize of the main view leaves the alternate view's lines alone.
  const TLineTablePtr altTable = e.DisplayLines[avAlternate];
  const int altTopLine = e.TopLines[avAlternate];
  Resize(f.View, e, 350, 200);
  EXPECT_EQ(e.DisplayLines[avAlternate], altTable);
  EXPECT_EQ(e.TopLines[avAlternate], altTopLine);
}

TEST(EditorTextResize, CoupledViewsStayCoupled) {
  TSplitFixture f(Lines(100));
  TVQEditorText& e = *f.E;
  SetRows(f.View, e, 20);
  SetRows(f.Alt, e, 20);
  e.SetViewCoupling(1);
  e.ScrollToLine(avMain, 10);
  ASSERT_EQ(e.TopLines[avAlternate], 30);
  SetRows(f.View, e, 10);  // the active main view's page is shorter: the alternate view follows it
  EXPECT_EQ(e.TopLines[avMain], 10);
  EXPECT_EQ(e.TopLines[avAlternate], 20);
  e.SetActiveView(avAlternate);
  SetRows(f.View, e, 15);  // an inactive coupled view places itself by the active one
  EXPECT_EQ(e.TopLines[avAlternate], 20);
  EXPECT_EQ(e.TopLines[avMain], 5);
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

// A shown view with both scroll bars over Text; the buffer and the undo manager outlive the view.
struct TShownView {
  explicit TShownView(const std::string& Text) : Buffer(TVQEditorDataBuffered::CreateFromEncoded(Text, dfUtf8)) {
    View.SetScrollBars(ssBoth);
    View.resize(400, 200);
    View.show();
    QApplication::processEvents();
    View.InitEditor();
    E = &View.Ed();
    E->UndoManager = &Undo;
    E->SetData(Buffer.get());
    E->LayoutChanged();
    QApplication::processEvents();
  }
  ~TShownView() {
    E->SetData(nullptr);
    E->UndoManager = nullptr;
  }
  TUndoBase Undo;
  std::unique_ptr<TVQEditorData> Buffer;
  TFixedWidthView View;
  TVQEditorText* E = nullptr;
};

TEST(EditorTextScrollWidget, ResizingAWrappingViewKeepsItsTextAndCaretInView) {
  TShownView s(Paragraphs(60, 20));
  TVQEditorText& e = *s.E;
  e.SetWordWrap(-1, 0);
  e.SetTopLine(avMain, 40);
  const int64_t caretOffset = e.LineEntry(avMain, 40).Start + 3;
  e.SetCaretOffset(caretOffset);
  ASSERT_TRUE(e.CaretInView(avMain));

  for (const QSize size : {QSize(260, 200), QSize(520, 300), QSize(200, 90)}) {
    const int64_t topStart = e.LineEntry(avMain, e.TopLines[avMain]).Start;
    s.View.resize(size);
    QApplication::processEvents();
    EXPECT_EQ(e.TextWidth[avMain], s.View.TextRect.width()) << size.width();
    EXPECT_EQ(e.ScrollX[avMain], 0) << size.width();
    ExpectLineHolds(e, avMain, e.TopLines[avMain], topStart);
    EXPECT_EQ(e.ActiveCaret().Offset, caretOffset);
    ExpectLineHolds(e, avMain, e.ActiveCaret().Line, caretOffset);
    EXPECT_TRUE(e.CaretInView(avMain)) << size.width();
    // The bar shows the new line count.
    EXPECT_EQ(s.View.VerticalScrollBar()->maximum(), e.LineCounts[avMain] - 2 - e.VisibleLines[avMain] + 1)
        << size.width();
  }
}

TEST(EditorTextScrollWidget, SideBySideViewsSharingTheLayoutFollowAResizedWindow) {
  // Two views side by side, the main one twice as wide; the alternate view wraps at the main view's width.
  TUndoBase undo;
  auto buffer = TVQEditorDataBuffered::CreateFromEncoded(Paragraphs(60, 20), dfUtf8);
  QWidget frame;
  auto* layout = new QHBoxLayout(&frame);
  auto* view = new TFixedWidthView;
  auto* alt = new TFixedWidthView;
  layout->addWidget(view, 2);
  layout->addWidget(alt, 1);
  frame.resize(600, 200);
  frame.show();
  QApplication::processEvents();
  view->InitEditor();
  TVQEditorText& e = view->Ed();
  e.UndoManager = &undo;
  e.SetData(buffer.get());
  e.LayoutChanged();
  e.SetWordWrap(-1, 0);
  alt->Editor = &e;
  alt->ViewIndex = avAlternate;
  e.SetAlternateView(alt, true);
  ASSERT_NE(alt->TextRect.width(), view->TextRect.width());
  ASSERT_EQ(e.DisplayLines[avAlternate], e.DisplayLines[avMain]);
  e.SetTopLine(avMain, 10);
  e.SetTopLine(avAlternate, 40);
  const int64_t altCaret = e.LineEntry(avAlternate, 41).Start + 2;
  e.SetViewCaretOffset(avAlternate, altCaret);

  for (const int width : {420, 900}) {
    const int64_t mainTop = e.LineEntry(avMain, e.TopLines[avMain]).Start;
    const int64_t altTop = e.LineEntry(avAlternate, e.TopLines[avAlternate]).Start;
    frame.resize(width, 200);
    QApplication::processEvents();
    EXPECT_EQ(e.TextWidth[avMain], view->TextRect.width()) << width;
    EXPECT_EQ(e.TextWidth[avAlternate], e.TextWidth[avMain]) << width;
    EXPECT_EQ(e.DisplayLines[avAlternate], e.DisplayLines[avMain]) << width;
    EXPECT_EQ(e.LineCounts[avAlternate], e.LineCounts[avMain]) << width;
    ExpectLineHolds(e, avMain, e.TopLines[avMain], mainTop);
    ExpectLineHolds(e, avAlternate, e.TopLines[avAlternate], altTop);
    EXPECT_EQ(e.Carets[avAlternate]->Offset, altCaret);
    ExpectLineHolds(e, avAlternate, e.Carets[avAlternate]->Line, altCaret);
    EXPECT_EQ(e.ScrollX[avAlternate], 0);
  }
  e.SetAlternateView(nullptr, false);
  alt->Editor = nullptr;
  e.SetData(nullptr);
  e.UndoManager = nullptr;
}

TEST(EditorTextScrollWidget, ScrollBarsScrollTheView) {
  TShownView s(Lines(100, std::string(100, 'x')));
  TVQEditorText& e = *s.E;
  QScrollBar& vbar = *s.View.VerticalScrollBar();
  QScrollBar& hbar = *s.View.HorizontalScrollBar();
  const int rows = e.VisibleLines[avMain];
  ASSERT_TRUE(vbar.isEnabled());
  const QPoint below(vbar.width() / 2, vbar.height() - vbar.width() - 4);  // the groove below the handle
  QTest::mouseClick(&vbar, Qt::LeftButton, {}, below);
  EXPECT_EQ(e.TopLines[avMain], rows);
  QApplication::processEvents();
  EXPECT_EQ(vbar.value(), rows);
  vbar.setSliderPosition(50);  // dragging the handle
  EXPECT_EQ(e.TopLines[avMain], 50);
  vbar.triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_EQ(e.TopLines[avMain], 100 - rows);
  QTest::mouseClick(&vbar, Qt::LeftButton, {}, QPoint(vbar.width() / 2, vbar.width() / 2));  // the up arrow
  EXPECT_EQ(e.TopLines[avMain], 99 - rows);
  EXPECT_EQ(e.ActiveCaret().Offset, 0);  // the caret stays where it was

  // Horizontally the arrow steps 4 characters, the groove a page, within the widest extent seen.
  e.MaxLineWidth[avMain] = 100 * 10 + 8 * 10;
  s.View.UpdateScrollBars();
  ASSERT_TRUE(hbar.isEnabled());
  QTest::mouseClick(&hbar, Qt::LeftButton, {}, QPoint(hbar.width() - hbar.height() / 2, hbar.height() / 2));
  EXPECT_EQ(e.ScrollX[avMain], 40);
  QTest::mouseClick(&hbar, Qt::LeftButton, {}, QPoint(hbar.width() - hbar.height() - 4, hbar.height() / 2));
  EXPECT_EQ(e.ScrollX[avMain], 40 + e.PageWidth(avMain));
  hbar.triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_EQ(e.ScrollX[avMain], e.MaxLineWidth[avMain] - e.PageWidth(avMain));
}

}  // namespace

// The caret's rectangle is placed once, when the update lock ends, not for every move made under it.
TEST(EditorTextScroll, CaretRectangleWaitsForTheEndOfTheUpdate) {
  TTextFixture f(Lines(10));
  f.E->SetCaretOffset(0);
  f.E->UpdateCaretPos(avMain);
  const QRect before = f.E->CaretRects[avMain];
  f.E->BeginUpdate();
  f.E->SetCaretOffset(Lines(3).size() + 1);  // the start of line 3
  f.E->UpdateCaretPos(avMain);
  EXPECT_EQ(f.E->CaretRects[avMain], before);
  f.E->EndUpdate();
  EXPECT_EQ(f.E->CaretRects[avMain].top(), before.top() + 3 * f.E->LineHeight);
}

TEST(EditorTextScrollBars, WrappingToTheWindowTakesTheHorizontalBarAway) {
  // Wrapped to the window nothing can scroll sideways: the bar goes, and the text gets its room. Any other wrap
  // keeps the bar (disabled when everything fits).
  TShownFixture f(Lines(40, std::string(120, 'x')));
  f.View->SetScrollBars(ssBoth);
  QApplication::processEvents();
  QScrollBar& bar = *f.View->HorizontalScrollBar();
  const int height = f.View->TextRect.height();
  for (int wrap : {0, -1, 30, -1}) {
    f.E->SetWordWrap(wrap, 0);
    f.View->UpdateScrollBars();
    QApplication::processEvents();
    EXPECT_EQ(bar.isHidden(), wrap == -1) << wrap;
    EXPECT_EQ(f.View->TextRect.height(), wrap == -1 ? height + bar.height() : height) << wrap;
  }
}
