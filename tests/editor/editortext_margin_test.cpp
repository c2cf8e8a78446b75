// The text editor's line-number margin under the mouse (hit test, double click selecting the caret's line or
// paragraph) and instant search for the word at the caret or a one-line selection.
#include <gtest/gtest.h>

#include <QTest>
#include <string>
#include <utility>

#include "editortext_fixture.h"

namespace editortext_margin_test {

using namespace edtext;

namespace {

using TPair = std::pair<int64_t, int64_t>;

TPair Sel(TVQEditorText& E) { return {E.Selection(avMain).StartOffset(), E.Selection(avMain).EndOffset()}; }

TEST(EditorTextMargin, PointInMarginBothLayouts) {
  TTextFixture f("one\ntwo");
  TVQEditorText& e = *f.E;
  const QRect r = f.View.TextRect;
  const int right = r.left() + r.width();
  e.LeftMargin = 30;
  e.RightMargin = 30;
  e.DigitWidth = 8;
  e.DigitCellWidth = 10;  // the strip is the wider of the two
  e.TopMargin = 4;
  struct Case {
    uint8_t Layout;
    int X, Y;
    bool Whole, In;
  };
  const int edge = r.left() + 30, rightEdge = right - 30, y = r.top() + 10;
  const Case cases[] = {
      {0, r.left(), y, true, true},         {0, r.left(), y, false, false},     {0, edge - 10, y, false, true},
      {0, edge - 11, y, false, false},      {0, edge, y, true, false},          {0, edge - 1, r.top() + 3, true, false},
      {3, rightEdge, y, true, true},        {3, rightEdge - 1, y, true, false}, {3, rightEdge + 9, y, false, true},
      {3, rightEdge + 10, y, false, false}, {3, right - 1, y, true, true},
  };
  for (const Case& c : cases) {
    e.TextLayout = c.Layout;
    EXPECT_EQ(e.PointInMargin(c.X, c.Y, c.Whole, avMain), c.In)
        << "layout " << int(c.Layout) << " x " << c.X << " y " << c.Y << " whole " << c.Whole;
  }
  e.TextLayout = 0;
}

TEST(EditorTextMargin, DoubleClickSelectsTheCaretsLine) {
  TTextFixture f("one\ntwo two\nthree");
  TVQEditorText& e = *f.E;
  e.LeftMargin = 30;
  const QRect r = f.View.TextRect;
  e.SetCaretOffset(6);
  EXPECT_FALSE(e.MouseDown(mbLeft, 0, r.left() + 5, r.top() + 20));           // a single click
  EXPECT_FALSE(e.MouseDown(mbLeft, ssDouble, r.left() + 100, r.top() + 20));  // in the text
  EXPECT_TRUE(e.Selection(avMain).IsEmpty());
  EXPECT_TRUE(e.MouseDown(mbLeft, ssDouble, r.left() + 5, r.top() + 20));
  EXPECT_EQ(Sel(e), (TPair{4, 12}));
  // The last line has no line break.
  e.SetCaretOffset(14);
  EXPECT_TRUE(e.MouseDown(mbLeft, ssDouble, r.left() + 5, r.top() + 40));
  EXPECT_EQ(Sel(e), (TPair{12, 17}));
  // Without a margin nothing is handled.
  e.LeftMargin = 0;
  EXPECT_FALSE(e.MouseDown(mbLeft, ssDouble, r.left(), r.top() + 20));
}

TEST(EditorTextMargin, DoubleClickWithWrapSelectsLineOrParagraph) {
  TTextFixture f("aaaa bbbb cccc dddd\nxx");
  TVQEditorText& e = *f.E;
  e.SetWordWrap(6, 0);
  ASSERT_GT(e.LineCount(avMain), 3);  // the first paragraph wraps
  e.LeftMargin = 30;
  const QRect r = f.View.TextRect;
  e.SetCaretOffset(7);
  const int line = e.Caret(avMain).Line;
  ASSERT_GT(line, 0);
  EXPECT_TRUE(e.MouseDown(mbLeft, ssDouble, r.left() + 1, r.top()));
  EXPECT_EQ(Sel(e), (TPair{e.LineEntry(avMain, line).Start, e.LineEntry(avMain, line + 1).Start}));
  e.SetNumberLines(numParas);
  EXPECT_TRUE(e.MouseDown(mbLeft, ssDouble, r.left() + 1, r.top()));
  EXPECT_EQ(Sel(e), (TPair{0, 20}));
}

TEST(EditorTextInstantSearch, FindsTheWordAtTheCaretIgnoringCase) {
  TTextFixture f("int counter; Counter++; counter");
  TVQEditorText& e = *f.E;
  e.SetCaretOffset(6);  // inside the first "counter"
  e.InstantSearch(false);
  EXPECT_EQ(Sel(e), (TPair{13, 20}));
  EXPECT_EQ(e.GetCaretOffset(), 20);
  // The one-line selection holding the caret is the term now.
  e.InstantSearch(false);
  EXPECT_EQ(Sel(e), (TPair{24, 31}));
  // The last occurrence: nothing further, nothing changes, no wrapping around.
  e.InstantSearch(false);
  EXPECT_EQ(Sel(e), (TPair{24, 31}));
  EXPECT_EQ(e.GetCaretOffset(), 31);
  // Backward: the selection runs from the match's end to its start, the caret at the start.
  e.InstantSearch(true);
  EXPECT_EQ(Sel(e), (TPair{20, 13}));
  EXPECT_EQ(e.GetCaretOffset(), 13);
  e.InstantSearch(true);
  EXPECT_EQ(Sel(e), (TPair{11, 4}));
  e.InstantSearch(true);
  EXPECT_EQ(Sel(e), (TPair{11, 4}));
}

TEST(EditorTextInstantSearch, TwoLineSelectionSearchesTheWordAtTheCaret) {
  TTextFixture f("alpha beta\nbeta alpha\nalpha beta");
  TVQEditorText& e = *f.E;
  e.SelectOffsets(false, 0, 13);
  e.SetCaretOffset(13);  // inside "beta" of the second line
  e.InstantSearch(false);
  EXPECT_EQ(Sel(e), (TPair{28, 32}));
  // Between two blanks there is no word: nothing happens.
  TTextFixture g("a  b");
  g.E->SetCaretOffset(2);
  g.E->InstantSearch(false);
  EXPECT_TRUE(g.E->Selection(avMain).IsEmpty());
  EXPECT_EQ(g.E->GetCaretOffset(), 2);
}

TEST(EditorTextInstantSearch, CtrlAltDownAndUpInAShownView) {
  TShownFixture f("counter = Counter + counter");
  TVQEditorText& e = *f.E;
  TMacroRecording rec(*f.View);
  e.SetCaretOffset(3);
  QTest::keyClick(f.View.get(), Qt::Key_Down, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(Sel(e), (TPair{10, 17}));
  QTest::keyClick(f.View.get(), Qt::Key_Up, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(Sel(e), (TPair{7, 0}));
  EXPECT_EQ(rec.Names(), (std::vector<QString>{"InstantSearch", "InstantSearch"}));
  ASSERT_EQ(rec.Recorder.Macro.size(), 2u);
  EXPECT_TRUE(rec.Recorder.Macro[0].Params.isEmpty());
  EXPECT_EQ(rec.Recorder.Macro[1].Params, QStringList{"Backward=1"});
}

}  // namespace

}  // namespace editortext_margin_test
