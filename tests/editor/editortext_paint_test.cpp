// Painting of the text editor's lines, checked without pixels: a recording view logs the text pieces (position,
// text, colours) and the fills the painter asks for, and the tests compare those logs.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "editortext_fixture.h"

using namespace edtext;

namespace {

struct TPiece {
  int X, Y;
  std::u16string Text;
  QColor Background, Color;
};

// The fixed-width view that also records its text pieces; text widths are 10 pixels per character that is not a
// combining mark.
class TRecordingView : public TFixedWidthView {
 public:
  std::vector<TPiece> Pieces;
  void PaintText(const QPoint& Pos, const QSize&, TFontStyleIndex, const QColor& Background, const QColor& TextColor,
                 std::u16string_view Text) override {
    Pieces.push_back({Pos.x(), Pos.y(), std::u16string(Text), Background, TextColor});
  }
  int TextWidthOverhang(std::u16string_view Text, TFontStyleIndex, int& Overhang) override {
    Overhang = 0;
    return TextWidth(Text, 0);
  }
  int TextWidth(std::u16string_view Text, TFontStyleIndex) override {
    int w = 0;
    for (char16_t c : Text) w += MeasureCharWidth(GetWidthTable(false, false), c, 0);
    return w;
  }
  void Clear() {
    Pieces.clear();
    Fills.clear();
  }
};

// The text fixture over a recording view of Width pixels.
struct TPaintFixture {
  explicit TPaintFixture(std::string_view Text, int Width = 400) : View(new TRecordingView) {
    View->resize(Width, 200);
    View->UpdateTextRect();
    (void)View->winId();
    View->InitEditor();
    E = &View->Ed();
    E->UndoManager = &Undo;
    Buffer = TVQEditorDataBuffered::CreateFromEncoded(Text, dfUtf8);
    E->SetData(Buffer.get());
    E->LayoutChanged();
    E->UpdateVisibleLines(avMain);
  }
  ~TPaintFixture() {
    E->SetData(nullptr);
    E->UndoManager = nullptr;
    delete View;
  }
  TTextCaretPos At(int64_t Offset) { return CaretAt(*E, Offset); }
  std::vector<std::u16string> Texts() const {
    std::vector<std::u16string> r;
    for (const TPiece& p : View->Pieces) r.push_back(p.Text);
    return r;
  }
  QColor Base() const { return View->palette().color(QPalette::Base); }
  QColor Highlight() const { return View->palette().color(QPalette::Highlight); }

  TUndoBase Undo;
  std::unique_ptr<TVQEditorData> Buffer;
  TRecordingView* View;
  TVQEditorText* E = nullptr;
};

TEST(EditorTextPaint, LongWordsArePaintedInPiecesOfAtMost129Characters) {
  TPaintFixture f(std::string(200, 'a'), 2200);
  f.E->PaintLines(0, 0, avMain);
  ASSERT_EQ(f.View->Pieces.size(), 2u);
  EXPECT_EQ(f.View->Pieces[0].Text.size(), 129u);
  EXPECT_EQ(f.View->Pieces[1].Text.size(), 71u);
  EXPECT_EQ(f.View->Pieces[1].X - f.View->Pieces[0].X, 1290);
  // The widest extent: the line plus 8 character widths.
  EXPECT_EQ(f.E->MaxLineWidth[avMain], 2000 + 80);
}

TEST(EditorTextPaint, CombiningMarksStayWithTheirBase) {
  // 129 letters, the last followed by a combining acute (U+0301), then one more letter.
  TPaintFixture f(std::string(129, 'a') + "\xCC\x81" + "b", 2200);
  f.E->PaintLines(0, 0, avMain);
  ASSERT_EQ(f.View->Pieces.size(), 2u);
  EXPECT_EQ(f.View->Pieces[0].Text.size(), 130u);
  EXPECT_EQ(f.View->Pieces[0].Text.back(), u'\u0301');
  EXPECT_EQ(f.View->Pieces[1].Text, u"b");
  EXPECT_EQ(f.View->Pieces[1].X - f.View->Pieces[0].X, 1290);
}

TEST(EditorTextPaint, SelectionAndSearchRangeCutTheColourRuns) {
  TPaintFixture f("hello world");
  TVQEditorText& e = *f.E;
  e.SetSelection(TTextSelectionRange(f.At(2), f.At(8)));
  e.PaintLines(0, 0, avMain);
  const std::vector<std::u16string> want{u"he", u"llo", u" ", u"wo", u"rld"};
  EXPECT_EQ(f.Texts(), want);
  const std::vector<bool> selected{false, true, true, true, false};
  for (size_t i = 0; i < f.View->Pieces.size() && i < selected.size(); ++i)
    EXPECT_EQ(f.View->Pieces[i].Background == f.Highlight(), selected[i]) << i;
  EXPECT_EQ(f.View->Pieces[3].X - f.View->Pieces[0].X, 60);

  // A search range equal to the selection is not shown apart from it; another one is.
  e.SetSearchRange(TTextSelectionRange(f.At(2), f.At(8)));
  f.View->Clear();
  e.PaintLines(0, 0, avMain);
  EXPECT_EQ(f.Texts(), want);
  e.SetSelection(TTextSelectionRange(f.At(0), f.At(0)));
  e.SetSearchRange(TTextSelectionRange(f.At(6), f.At(11)));
  f.View->Clear();
  e.PaintLines(0, 0, avMain);
  const std::vector<std::u16string> searched{u"hello", u" ", u"world"};
  EXPECT_EQ(f.Texts(), searched);
  EXPECT_EQ(f.View->Pieces[2].Background, f.View->SearchRangeColor);
  EXPECT_NE(f.View->Pieces[0].Background, f.View->SearchRangeColor);
}

TEST(EditorTextPaint, TabsAndSpacesAdvanceByTheirCells) {
  TPaintFixture f("a\tb  c");
  f.E->PaintLines(0, 0, avMain);
  const std::vector<std::u16string> want{u"a", u"b", u"  ", u"c"};
  ASSERT_EQ(f.Texts(), want);
  const int x0 = f.View->Pieces[0].X;
  EXPECT_EQ(f.View->Pieces[1].X - x0, 80);  // the tab reaches column 8
  EXPECT_EQ(f.View->Pieces[3].X - x0, 110);
  // Visible spaces are painted as middle dots.
  f.E->SetShowSpaces(true);
  f.View->Clear();
  f.E->PaintLines(0, 0, avMain);
  ASSERT_EQ(f.View->Pieces.size(), 4u);
  EXPECT_EQ(f.View->Pieces[2].Text, u"\u00B7\u00B7");
}

TEST(EditorTextPaint, RowEndsAndTheAreaBelowTheLastLineAreFilled) {
  TPaintFixture f("ab\ncd");
  TVQEditorText& e = *f.E;
  e.PaintLines(0, e.VisibleLines[avMain] - 1, avMain);
  const QRect& tr = f.View->TextRect;
  const int right = tr.left() + tr.width() - e.RightMargin;
  // Each of the two rows is filled from its text's end to the right edge; below them the rest of the area.
  int rowEnds = 0;
  bool below = false;
  for (const auto& [r, c] : f.View->Fills) {
    if (r.left() == tr.left() + e.LeftMargin + 20 && r.right() == right - 1 && r.height() == e.LineHeight) ++rowEnds;
    if (r.top() == tr.top() + e.TopMargin + 2 * (e.LineHeight + e.ExtraLineSpacing) && c == f.Base()) below = true;
  }
  EXPECT_EQ(rowEnds, 2);
  EXPECT_TRUE(below);
}

TEST(EditorTextPaint, PaintingWhileUpdatesAreLockedWaitsForTheUnion) {
  std::string text;
  for (int i = 0; i < 10; ++i) text += "line\n";
  TPaintFixture f(text);
  TVQEditorText& e = *f.E;
  e.BeginUpdate();
  e.PaintLines(2, 2, avMain);
  e.PaintLines(5, 6, avMain);
  EXPECT_TRUE(f.View->Pieces.empty());
  EXPECT_EQ(e.PendingFirst[avMain], 2);
  EXPECT_EQ(e.PendingLast[avMain], 6);
  // A paint while the range is pending covers it too.
  e.EndUpdateNoScroll();
  e.PendingFirst[avMain] = 2;
  e.PendingLast[avMain] = 6;
  f.View->Clear();
  e.PaintLines(4, 4, avMain);
  EXPECT_EQ(f.View->Pieces.size(), 5u);
  EXPECT_EQ(e.PendingLast[avMain], -1);
}

TEST(EditorTextPaint, PaintRectPaintsTheLinesItMeets) {
  std::string text;
  for (int i = 0; i < 30; ++i) text += "x" + std::to_string(i) + "\n";
  TPaintFixture f(text);
  TVQEditorText& e = *f.E;
  const int step = e.LineHeight + e.ExtraLineSpacing;
  const QRect& tr = f.View->TextRect;
  e.SetTopLine(avMain, 10);
  e.PendingFirst[avMain] = INT_MAX;  // the scroll's invalidation counts as painted
  e.PendingLast[avMain] = -1;
  e.PaintRect(QRect(tr.left(), tr.top() + e.TopMargin + 2 * step, tr.width(), step), avMain);
  EXPECT_EQ(f.Texts(), std::vector<std::u16string>{u"x12"});  // the third row only
  f.View->Clear();
  e.PaintRect(QRect(tr.left(), tr.top() + e.TopMargin + 2 * step, tr.width(), step + 1), avMain);
  EXPECT_EQ(f.Texts(), (std::vector<std::u16string>{u"x12", u"x13"}));  // one pixel into the fourth
  // An empty buffer is only filled.
  TPaintFixture empty("");
  empty.E->PaintRect(empty.View->TextRect, avMain);
  EXPECT_TRUE(empty.View->Pieces.empty());
  ASSERT_EQ(empty.View->Fills.size(), 1u);
  EXPECT_EQ(empty.View->Fills[0].second, empty.Base());
}

}  // namespace
