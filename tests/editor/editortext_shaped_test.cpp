// The text editor in its shaped layouts (2 left to right, 3 right to left) on a shown window with DejaVu Sans: the
// arrow keys move the caret visually through a line of Latin and Hebrew, clicks land in right-to-left text, every
// caret place survives the trip to a point and back, layout 3 stands at the right edge, and columns count in logical
// order. Pixels are compared only with what the editor itself answers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "editor/UndoBase.h"
#include "editor/VQEditorText.h"
#include "editor/VQEditorWindow.h"
#include "editortext_fixture.h"
#include "textbuffer/VQEditDataBuffered.h"

namespace {

// A real view that also notes where line-break glyphs and pilcrows are painted.
class TShapedView : public edtext::TTextEditorView {
 public:
  struct TMark {
    QPoint Pos;
    int Width = 0;
    int Index = 0;  // the glyph index, or -1 for a pilcrow
    bool operator==(const TMark&) const = default;
    friend void PrintTo(const TMark& M, std::ostream* Out) {
      *Out << "(" << M.Pos.x() << "," << M.Pos.y() << " w" << M.Width << " #" << M.Index << ")";
    }
  };
  std::vector<TMark> Marks;
  void PaintGlyph(const QPoint& Pos, const QSize& Size, const QColor& Background, const QColor& TextColor,
                  int Index) override {
    Marks.push_back({Pos, Size.width(), Index});
    edtext::TTextEditorView::PaintGlyph(Pos, Size, Background, TextColor, Index);
  }
  // Each glyph piece painted: its row's top, its origin and its glyph count.
  struct TGlyphs {
    int RowTop = 0;
    QPoint Origin;
    int Count = 0;
    bool operator==(const TGlyphs&) const = default;
    friend void PrintTo(const TGlyphs& G, std::ostream* Out) {
      *Out << "(row " << G.RowTop << " at " << G.Origin.x() << "," << G.Origin.y() << " #" << G.Count << ")";
    }
  };
  std::vector<TGlyphs> Glyphs;
  void PaintGlyphPieces(const QRect& Row, const std::vector<TGlyphPiece>& Pieces) override {
    for (const TGlyphPiece& p : Pieces) {
      int count = 0;
      for (const QGlyphRun& g : *p.Runs) count += static_cast<int>(g.glyphIndexes().size());
      Glyphs.push_back({Row.top(), p.Origin, count});
    }
    edtext::TTextEditorView::PaintGlyphPieces(Row, Pieces);
  }
  void PaintText(const QPoint& Pos, const QSize& Size, TFontStyleIndex Style, const QColor& Background,
                 const QColor& TextColor, std::u16string_view Text) override {
    if (Text == u"\u00B6") Marks.push_back({Pos, Size.width(), -1});
    edtext::TTextEditorView::PaintText(Pos, Size, Style, Background, TextColor, Text);
  }
};

// abc, space, a Hebrew word (bytes 4..12), space, def (12..16).
const std::string kMixed = "abc \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D def";

struct TShapedFixture {
  TShapedFixture(const std::string& Utf8, uint8_t Layout)
      : Buffer(TVQEditorDataBuffered::CreateFromEncoded(Utf8, dfUtf8)) {
    View = std::make_unique<TShapedView>();
    View->setFont(QFont(QStringLiteral("DejaVu Sans"), 12));
    View->resize(500, 200);
    View->show();
    QApplication::processEvents();
    View->InitEditor();
    E = &View->Ed();
    E->UndoManager = &Undo;
    E->SetData(Buffer.get());
    E->LayoutChanged();
    E->SetTextLayout(Layout, false, std::make_unique<QStringList>(QStringList{QStringLiteral("DejaVu Sans")}));
  }
  ~TShapedFixture() {
    E->SetData(nullptr);
    E->UndoManager = nullptr;
    View.reset();
  }
  // The client point in the middle of the caret cell of Offset (Trailing: the side after a direction change).
  QPoint PointOf(int64_t Offset, bool Trailing) {
    TTextCaretPos c;
    E->BeginNoUndo();
    E->MoveCaretToOffset(c, avMain, false, false, Offset);
    E->EndNoUndo();
    c.AtLineEnd = Trailing;
    QRect r;
    bool rtl = false;
    E->PointFromPos(c, avMain, r, rtl);
    return QPoint(rtl ? r.right() + 1 : r.left(), r.center().y());
  }
  std::vector<TUniscribeCaretPlace> Places() {
    std::vector<TUniscribeCaretPlace> places;
    TUniscribeLine* l = E->GetShapedLine(avMain, 0);
    l->CaretPlaces(places);
    E->PutShapedLine(avMain, l);
    return places;
  }

  TUndoBase Undo;
  std::unique_ptr<TVQEditorData> Buffer;
  std::unique_ptr<TShapedView> View;
  TVQEditorText* E = nullptr;
};

std::vector<int64_t> Presses(TShapedFixture& F, Qt::Key Key, int Count) {
  std::vector<int64_t> seen;
  for (int i = 0; i < Count; ++i) {
    QTest::keyClick(F.View.get(), Key);
    seen.push_back(F.E->GetCaretOffset());
  }
  return seen;
}

}  // namespace

// With CaretBiDi, Right and Left walk the screen: through the Hebrew word the offsets run backwards, and each edge
// of the word is visited once on the way.
TEST(EditorTextShaped, ArrowKeysMoveVisually) {
  TShapedFixture f(kMixed, 2);
  f.E->CaretBiDi = true;
  EXPECT_EQ(Presses(f, Qt::Key_Right, 13), (std::vector<int64_t>{1, 2, 3, 4, 10, 8, 6, 4, 13, 14, 15, 16, 16}));
  EXPECT_EQ(Presses(f, Qt::Key_Left, 12), (std::vector<int64_t>{15, 14, 13, 12, 6, 8, 10, 12, 3, 2, 1, 0}));
}

// Without CaretBiDi the arrows move in logical order.
TEST(EditorTextShaped, ArrowKeysLogicalWithoutBiDi) {
  TShapedFixture f(kMixed, 2);
  EXPECT_EQ(Presses(f, Qt::Key_Right, 6), (std::vector<int64_t>{1, 2, 3, 4, 6, 8}));
}

// A click just inside either edge of the Hebrew word lands on the logical position there.
TEST(EditorTextShaped, ClickIntoRightToLeftText) {
  TShapedFixture f(kMixed, 2);
  const QPoint left = f.PointOf(12, true), right = f.PointOf(4, false);
  ASSERT_LT(left.x(), right.x());
  QTest::mouseClick(f.View.get(), Qt::LeftButton, Qt::NoModifier, left + QPoint(1, 0));
  EXPECT_EQ(f.E->GetCaretOffset(), 12);
  QTest::mouseClick(f.View.get(), Qt::LeftButton, Qt::NoModifier, right - QPoint(1, 0));
  EXPECT_EQ(f.E->GetCaretOffset(), 4);
  // The middle of the word's second letter from the right: between the first and the second letter, or the
  // second and the third.
  const QPoint second = f.PointOf(6, false);
  QTest::mouseClick(f.View.get(), Qt::LeftButton, Qt::NoModifier, second - QPoint(1, 0));
  EXPECT_EQ(f.E->GetCaretOffset(), 6);
}

// Every caret place of a mixed line, in both layouts: its point maps back to its offset.
TEST(EditorTextShaped, CaretPlacesRoundTrip) {
  for (uint8_t layout : {2, 3}) {
    SCOPED_TRACE(static_cast<int>(layout));
    TShapedFixture f(kMixed + " \xD8\xB9\xD8\xAF\xD8\xAF 123", layout);
    for (const TUniscribeCaretPlace& p : f.Places()) {
      SCOPED_TRACE(p.Offset);
      const QPoint at = f.PointOf(p.Offset, p.Trailing);
      TCaretPosPtr back = f.E->PosFromPoint(at.x(), at.y(), false, false, avMain);
      ASSERT_TRUE(back);
      // A spot shared by two offsets may answer either.
      const int64_t o = OffsetOf(*back);
      bool same = o == p.Offset;
      for (const TUniscribeCaretPlace& q : f.Places())
        if (q.Offset == o && q.X == p.X) same = true;
      EXPECT_TRUE(same) << o;
    }
  }
}

// Layout 3 aligns the line to the right edge of the text area: the line's logical start is at the right, and the
// painted text lies in the right part of the window.
TEST(EditorTextShaped, RightToLeftLayoutStandsAtTheRight) {
  TShapedFixture f("\xD8\xB9\xD8\xAF\xD8\xAF abc", 3);
  const QRect tr = f.View->TextRect;
  const QPoint start = f.PointOf(0, false);
  EXPECT_EQ(start.x(), tr.right() + 1 - f.E->RightMargin);
  const QPoint end = f.PointOf(f.E->DataSize(), true);
  EXPECT_LT(end.x(), start.x());
  const QImage shot = f.View->grab().toImage();
  const QRgb base = f.View->palette().color(QPalette::Base).rgb();
  int leftInk = 0, rightInk = 0;
  for (int y = tr.top(); y < tr.top() + f.E->LineHeight; ++y)
    for (int x = tr.left(); x <= tr.right(); ++x)
      if (shot.pixel(x, y) != base) (x < tr.center().x() ? leftInk : rightInk)++;
  EXPECT_EQ(leftInk, 0);
  EXPECT_GT(rightInk, 0);
}

// Columns count in logical order, marks add none; a caret placed by column lands on the same offset.
TEST(EditorTextShaped, ColumnsInLogicalOrder) {
  TShapedFixture f(kMixed, 2);
  for (int64_t offset : {0, 3, 4, 6, 12, 16}) {
    TTextCaretPos c;
    f.E->MoveCaretToOffset(c, avMain, false, false, offset);
    const int expected = offset <= 4    ? static_cast<int>(offset)
                         : offset <= 12 ? 4 + static_cast<int>(offset - 4) / 2
                                        : static_cast<int>(offset) - 4;
    EXPECT_EQ(c.Column, expected) << offset;
    TTextCaretPos d = c;
    f.E->MoveCaretToColumn(d, c.Column, false, false, avMain, true, true, false);
    EXPECT_EQ(d.Offset, offset);
  }
}

// Layout 2 paints its shaped text from the left edge.
TEST(EditorTextShaped, LeftToRightLayoutPaintsAtTheLeft) {
  TShapedFixture f(kMixed, 2);
  const QRect tr = f.View->TextRect;
  const QImage shot = f.View->grab().toImage();
  const QRgb base = f.View->palette().color(QPalette::Base).rgb();
  int leftInk = 0, rightInk = 0;
  for (int y = tr.top(); y < tr.top() + f.E->LineHeight; ++y)
    for (int x = tr.left(); x <= tr.right(); ++x)
      if (shot.pixel(x, y) != base) (x < tr.center().x() ? leftInk : rightInk)++;
  EXPECT_GT(leftInk, 0);
  EXPECT_EQ(rightInk, 0);
}

// In layout 3 the arrow keys still move on the screen: Left from the line's start (at the right edge) goes through
// the Arabic word towards its end; Right at the right edge stays.
TEST(EditorTextShaped, RightToLeftLayoutKeys) {
  TShapedFixture f("\xD8\xB9\xD8\xAF\xD8\xAF abc", 3);
  f.E->CaretBiDi = true;
  EXPECT_EQ(Presses(f, Qt::Key_Right, 1), (std::vector<int64_t>{0}));
  // Arabic (0..6), space (6..7), abc (7..10): on the screen abc stands left of the Arabic word.
  EXPECT_EQ(Presses(f, Qt::Key_Left, 3), (std::vector<int64_t>{2, 4, 6}));
  EXPECT_EQ(Presses(f, Qt::Key_Right, 3), (std::vector<int64_t>{4, 2, 0}));
}

// Word wrap at the view's width over the shaped runs: lines start at words, none is wider than the limit, and a word
// wider than the view is cut between clusters into lines of about the view's width.
TEST(EditorTextShaped, WordWrapAtShapedBreaks) {
  std::string text;
  for (int i = 0; i < 12; ++i) text += i % 2 ? "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D " : "word ";
  std::string longWord;
  for (int i = 0; i < 120; ++i) longWord += "\xD8\xA8";
  for (uint8_t layout : {2, 3}) {
    SCOPED_TRACE(static_cast<int>(layout));
    TShapedFixture f(text + "\n" + longWord, layout);
    f.View->resize(200, 200);
    QApplication::processEvents();
    f.E->SetWordWrap(-1, 0);
    const int limit = f.E->WrapLimit(avMain);
    const int lines = f.E->LineCount(avMain) - 1;
    ASSERT_GT(lines, 4);
    int64_t previous = -1;
    for (int i = 0; i < lines; ++i) {
      SCOPED_TRACE(i);
      const int64_t start = f.E->LineEntry(avMain, i).Start;
      EXPECT_GT(start, previous);
      previous = start;
      TUniscribeLine* l = f.E->GetShapedLine(avMain, i);
      ASSERT_NE(l, nullptr);
      EXPECT_GT(l->CharCount(), 0);
      // Trailing spaces may hang past the edge; the text before them fits.
      int width = l->LineWidth();
      if (l->RunCount > 0 && l->Runs[l->RunCount - 1].Kind >= urkSpacesLTR) width -= l->Runs[l->RunCount - 1].Width;
      // A word cut between clusters is shaped again as two pieces whose cut ends take their final and initial
      // forms: those may be a little wider than in the whole word.
      const bool inWord = start > static_cast<int64_t>(text.size());
      EXPECT_LE(width, limit + (inWord ? 2 * f.E->CharWidth : 0));
      // In the first paragraph every line starts a word.
      if (start > 0 && start < static_cast<int64_t>(text.size())) {
        int64_t s = start;
        EXPECT_EQ(f.E->CharBefore(start, s), u' ') << start;
      }
      f.E->PutShapedLine(avMain, l);
    }
  }
}

// A text large enough for the layout worker: it wraps the paragraphs over the shaped runs too, and the window
// thread's lines agree with a layout made on the window thread alone.
TEST(EditorTextShaped, LayoutWorkerWrapsShapedText) {
  std::string text;
  while (text.size() <= static_cast<size_t>(TVQEditorText::kBackgroundScanAbove))
    text +=
        "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D abc \xD8\xB9\xD8\xAF\xD8\xAF defgh \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D ij\r\n";
  TShapedFixture f(text, 2);
  f.View->resize(160, 200);
  QApplication::processEvents();
  f.E->SetWordWrap(-1, 0);
  f.E->LockScannedTo(f.E->DataSize());
  f.E->Unlock();
  f.E->LockLinesTo(INT_MAX, avMain);
  f.E->Unlock();
  const int lines = f.E->LineCount(avMain);
  ASSERT_GT(lines, f.E->ParaCount() + 1);
  std::vector<int64_t> starts;
  for (int i = 0; i < lines; ++i) starts.push_back(f.E->LineEntry(avMain, i).Start);
  EXPECT_TRUE(std::is_sorted(starts.begin(), starts.end()));
  // The same layout once more, by the window thread.
  f.E->StopLayoutThread();
  f.E->LayoutViewNow(avMain);
  std::vector<int64_t> again;
  for (int i = 0; i < f.E->LineCount(avMain); ++i) again.push_back(f.E->LineEntry(avMain, i).Start);
  EXPECT_EQ(again, starts);
}

// Layout 3: a line wider than the view reaches past the left edge; the widest extent counts it from the right edge,
// so that the view can scroll to its far end.
TEST(EditorTextShaped, RightToLeftExtentCountsFromTheRight) {
  std::string word;
  for (int i = 0; i < 200; ++i) word += "\xD8\xA8\xD9\x83 ";
  TShapedFixture f(word, 3);
  (void)f.View->grab();
  TUniscribeLine* l = f.E->GetShapedLine(avMain, 0);
  ASSERT_NE(l, nullptr);
  EXPECT_GT(l->LineWidth(), f.E->PageWidth(avMain));
  EXPECT_GE(f.E->MaxLineWidth[avMain], l->LineWidth());
  f.E->PutShapedLine(avMain, l);
}

// The line-break glyph stands beyond the text's far end in reading direction: right of it in layout 2 (CR then LF),
// left of it in layout 3 (CR next to the text, LF left of it); a pilcrow likewise.
TEST(EditorTextShaped, BreakGlyphStandsAfterTheTextInReadingDirection) {
  // A Hebrew word, then CR LF: in either layout the word is the whole line.
  const std::string text = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D\r\nabc";
  constexpr int kLF = 2, kCR = 3;
  struct TCase {
    uint8_t Layout;
    TVQEditorLineBreakDisplay Display;
    // Each mark: cells from the text's far edge (negative: to its left), counted in character widths, or in
    // pilcrow widths for the pilcrow (-1).
    std::vector<std::pair<int, int>> Cells;
  };
  const TCase cases[] = {
      {2, lbdStyle, {{0, kCR}, {1, kLF}}},
      {3, lbdStyle, {{-2, kLF}, {-1, kCR}}},
      {2, lbdPilcrow, {{0, -1}}},
      {3, lbdPilcrow, {{-1, -1}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "layout " << int(c.Layout) << " display " << int(c.Display));
    TShapedFixture f(text, c.Layout);
    f.E->SetLineBreakShow(lbsAlways, c.Display);
    TUniscribeLine* l = f.E->GetShapedLine(avMain, 0);
    ASSERT_NE(l, nullptr);
    const int width = l->LineWidth();
    f.E->PutShapedLine(avMain, l);
    // The text stands at the text area's left edge (layout 2) or right edge (layout 3).
    const QRect& tr = f.View->TextRect;
    const int farEdge = c.Layout == 3 ? tr.right() + 1 - f.E->RightMargin - width : tr.left() + f.E->LeftMargin + width;
    const int top = f.View->TextRect.top() + f.E->TopMargin;
    f.View->Marks.clear();
    (void)f.View->grab();
    std::vector<TShapedView::TMark> expected;
    for (const auto& [cells, index] : c.Cells) {
      const int unit = index < 0 ? f.E->PilcrowWidth : f.E->CharWidth;
      expected.push_back({QPoint(farEdge + cells * unit, top), unit, index});
    }
    EXPECT_EQ(f.View->Marks, expected);
  }
}

// Printing paints the lines asked for from the top row through the window's primitives, shaped: in layout 2 from the
// left edge, in layout 3 against the right edge.
TEST(EditorTextShaped, PrintingPaintsShapedLinesFromTheTop) {
  // Line i holds a Hebrew word of four letters i % 3 + 1 times (one run; the glyph count tells the lines apart).
  const std::string word = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D";
  std::string text;
  for (int i = 0; i < 12; ++i) {
    for (int k = 0; k <= i % 3; ++k) text += word;
    text += "\n";
  }
  for (uint8_t layout : {2, 3}) {
    SCOPED_TRACE(int(layout));
    TShapedFixture f(text, layout);
    const QRect& tr = f.View->TextRect;
    const int top = tr.top() + f.E->TopMargin, step = f.E->LineHeight + f.E->ExtraLineSpacing;
    const int ascent = QFontMetrics(f.View->font()).ascent();
    std::vector<TShapedView::TGlyphs> expected;
    for (int line = 5; line <= 7; ++line) {
      TUniscribeLine* l = f.E->GetShapedLine(avMain, line);
      ASSERT_NE(l, nullptr);
      const int x = layout == 3 ? tr.right() + 1 - f.E->RightMargin - l->LineWidth() : tr.left() + f.E->LeftMargin;
      f.E->PutShapedLine(avMain, l);
      const int row = top + (line - 5) * step;
      expected.push_back({row, QPoint(x, row + ascent), 4 * (line % 3 + 1)});
    }
    f.View->Glyphs.clear();
    f.E->PaintLinesForPrint(5, 7, false);
    EXPECT_EQ(f.View->Glyphs, expected);
    EXPECT_EQ(f.E->TopLines[avMain], 0);
  }
}
