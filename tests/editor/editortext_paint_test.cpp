// Painting of the text editor's lines, checked without pixels: a recording view logs what the painter asks of it
// (fills, text pieces with their colours, line-break glyphs, page-break lines), in order, and the tests compare
// those logs.
#include <gtest/gtest.h>

#include <QString>
#include <climits>
#include <functional>
#include <stdexcept>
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

// One primitive call: 'f' fill, 't' text, 'g' line-break glyph (Index: the glyph painter's), 'p' page-break line.
struct TEvent {
  char Kind;
  QRect Box;
  std::u16string Text;
  QColor Background, Color;
  int Index = 0;
};

// The fixed-width view that also records everything it is asked to paint; text widths are 10 pixels per
// character that is not a combining mark, and a piece's glyphs reach Overhang pixels beyond its advance.
class TRecordingView : public TFixedWidthView {
 public:
  std::vector<TPiece> Pieces;
  std::vector<TEvent> Events;
  int Overhang = 0;
  // Makes the editor (the text editor when not set).
  std::function<TVQViewableEditor*(TVQEditorView*)> Factory;

  void FillRect(const QRect& Rect, const QColor& Color) override {
    TFixedWidthView::FillRect(Rect, Color);
    Events.push_back({'f', Rect, {}, Color, {}});
  }
  bool Throw = false;  // PaintText fails
  void PaintText(const QPoint& Pos, const QSize& Size, TFontStyleIndex, const QColor& Background,
                 const QColor& TextColor, std::u16string_view Text) override {
    if (Throw) throw std::runtime_error("paint failed");
    Pieces.push_back({Pos.x(), Pos.y(), std::u16string(Text), Background, TextColor});
    Events.push_back({'t', QRect(Pos, Size), std::u16string(Text), Background, TextColor});
  }
  void PaintTextDx(const QPoint& Pos, const QSize& Size, int, TFontStyleIndex Style, const QColor& Background,
                   const QColor& TextColor, std::u16string_view Text) override {
    PaintText(Pos, Size, Style, Background, TextColor, Text);
  }
  void PaintTextSpaced(const QPoint& Pos, const QSize& Size, int, TFontStyleIndex Style, const QColor& Background,
                       const QColor& TextColor, std::u16string_view Text) override {
    PaintText(Pos, Size, Style, Background, TextColor, Text);
  }
  void PaintGlyph(const QPoint& Pos, const QSize& Size, const QColor& Background, const QColor& TextColor,
                  int Index) override {
    Events.push_back({'g', QRect(Pos, Size), {}, Background, TextColor, Index});
  }
  void PaintPageBreak(int Y) override { Events.push_back({'p', QRect(0, Y, 1, 2), {}, {}, {}}); }
  int TextWidthOverhang(std::u16string_view Text, TFontStyleIndex, int& O) override {
    O = Overhang;
    return TextWidth(Text, 0) + Overhang;
  }
  int TextWidth(std::u16string_view Text, TFontStyleIndex) override {
    int w = 0;
    for (char16_t c : Text) w += MeasureCharWidth(GetWidthTable(false, false), c, 0);
    return w;
  }
  TVQViewableEditor* CreateEditor() override { return Factory ? Factory(this) : TFixedWidthView::CreateEditor(); }
  void Clear() {
    Pieces.clear();
    Fills.clear();
    Events.clear();
  }
};

// The text fixture over a recording view of Width pixels.
struct TPaintFixture {
  explicit TPaintFixture(std::string_view Text, int Width = 400,
                         std::function<TVQViewableEditor*(TVQEditorView*)> Factory = {})
      : View(new TRecordingView) {
    View->Factory = std::move(Factory);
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
  int Left() const { return View->TextRect.left() + E->LeftMargin; }
  int Right() const { return View->TextRect.left() + View->TextRect.width() - E->RightMargin; }
  int Top() const { return View->TextRect.top() + E->TopMargin; }
  int Step() const { return E->LineHeight + E->ExtraLineSpacing; }
  void PaintAll() {
    View->Clear();
    E->PaintLines(0, E->VisibleLines[avMain], avMain);
  }
  // The line-break marks painted, in order: the glyphs' letters ("CR", "LF", "FF", ...) and pilcrows ("P").
  std::vector<std::string> Marks() const {
    static const char* const kNames[] = {"??", "??", "LF", "CR", "FF", "NL", "LS", "PS"};
    std::vector<std::string> r;
    for (const TEvent& e : View->Events) {
      if (e.Kind == 'g') r.push_back(kNames[e.Index]);
      if (e.Kind == 't' && e.Text == u"\u00B6") r.push_back("P");
    }
    return r;
  }
  // The events from text x From on, on the first row, as "f 21-30" (a fill's x range), "t 20 ab" (a piece and its
  // x; "~" after it when its background is transparent), relative to the text's left edge ("end": its right edge).
  std::vector<std::string> Trace(int From = 0) const {
    std::vector<std::string> r;
    for (const TEvent& e : View->Events) {
      if (e.Box.top() != Top() || e.Box.left() < Left() + From) continue;
      const int x = e.Box.left() - Left();
      const int end = x + e.Box.width();
      if (e.Kind == 'f')
        r.push_back("f " + std::to_string(x) + "-" + (end == Right() - Left() ? "end" : std::to_string(end)));
      else if (e.Kind == 't')
        r.push_back("t " + std::to_string(x) + " " + QString::fromStdU16String(e.Text).toStdString() +
                    (e.Background == QColor(Qt::transparent) ? " ~" : ""));
    }
    return r;
  }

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
  f.E->SetShowSpaces(true);
  f.View->Clear();
  f.E->PaintLines(0, 0, avMain);
  // Visible spaces are painted as middle dots, and a tab shows its glyph.
  const std::vector<std::u16string> shown{u"a", u"\u00BB", u"b", u"\u00B7\u00B7", u"c"};
  EXPECT_EQ(f.Texts(), shown);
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

TEST(EditorTextPaint, ALongLineIsReadInWindowsAndOnlyMeasuredNearTheView) {
  std::string line;
  for (int i = 0; i < 10000; ++i) line += static_cast<char>('a' + i % 26);
  TPaintFixture f(line);
  TVQEditorText& e = *f.E;
  // Scrolled to character 9500: what shows is read from the right place of the line.
  e.ScrollX[avMain] = 95000;
  f.PaintAll();
  ASSERT_FALSE(f.View->Pieces.empty());
  const int origin = f.Left() - 95000;
  for (const TPiece& p : f.View->Pieces) {
    ASSERT_EQ((p.X - origin) % 10, 0);
    const size_t at = static_cast<size_t>((p.X - origin) / 10);
    EXPECT_EQ(QString::fromStdU16String(p.Text).toStdString(), line.substr(at, p.Text.size())) << at;
    EXPECT_GE(p.X + static_cast<int>(p.Text.size()) * 10, f.Left());  // nothing wholly left of the view is drawn
  }
  EXPECT_EQ(e.MaxLineWidth[avMain], 100000 + 80);
  // Far beyond the right edge the rest is estimated from its bytes.
  TPaintFixture wide(std::string(20000, 'a'));
  wide.PaintAll();
  EXPECT_LE(wide.View->Pieces.size(), 2u);
  EXPECT_EQ(wide.E->MaxLineWidth[avMain], 200000 + 80);
}

TEST(EditorTextPaint, TheGridLayoutGivesEveryCharacterOneCell) {
  // 'w' measures 30 pixels, but in the grid every character that takes a column is one cell of 10.
  TPaintFixture f("wwa\xCC\x81 b" + std::string(300, 'w'));
  TVQEditorText& e = *f.E;
  f.View->Width = [](char16_t C) { return C == u'w' ? 30 : 10; };
  e.TextLayout = 1;  // set directly: the layout setter does more than the painting needs
  e.LayoutChanged();
  ASSERT_EQ(e.CharWidth, 10);
  f.PaintAll();
  ASSERT_GE(f.View->Pieces.size(), 3u);
  const int x0 = f.View->Pieces[0].X;
  EXPECT_EQ(f.View->Pieces[0].Text, u"wwa\u0301");
  EXPECT_EQ(f.View->Pieces[1].X - x0, 30);
  EXPECT_EQ(f.View->Pieces[2].X - x0, 40);
  // The piece past the right edge ends the painting; the rest of the line counts by columns too.
  EXPECT_EQ(f.View->Pieces.size(), 3u);
  EXPECT_EQ(e.MaxLineWidth[avMain], 40 + 3010 + 80);
}

TEST(EditorTextPaint, LineBreakGlyphsFollowTheDisplayAndTheBreaksOfTheBuffer) {
  using TMarks = std::vector<std::string>;
  const TMarks crlf2{"CR", "LF", "CR", "LF"}, pilcrow2{"P", "P"};
  const TMarks mixed{"CR", "LF", "LF", "CR", "LF"}, pilcrow3{"P", "P", "P"};
  struct TCase {
    const char* Text;
    TVQEditorLineBreakDisplay Display;
    TMarks Want;
  } cases[] = {
      {"a\r\nb\r\nc", lbdStyle, crlf2},    {"a\r\nb\r\nc", lbdMixed, pilcrow2},
      {"a\r\nb\r\nc", lbdCRLF, pilcrow2},  {"a\r\nb\r\nc", lbdLF, crlf2},
      {"a\r\nb\r\nc", lbdCR, crlf2},       {"a\r\nb\r\nc", lbdPilcrow, pilcrow2},
      {"a\r\nb\nc\r\nd", lbdStyle, mixed}, {"a\r\nb\nc\r\nd", lbdMixed, mixed},
      {"a\r\nb\nc\r\nd", lbdCRLF, mixed},  {"a\r\nb\nc\r\nd", lbdLF, mixed},
      {"a\r\nb\nc\r\nd", lbdCR, mixed},    {"a\r\nb\nc\r\nd", lbdPilcrow, pilcrow3},
  };
  for (const TCase& c : cases) {
    TPaintFixture f(c.Text);
    f.E->SetLineBreakShow(lbsAlways, c.Display);
    f.PaintAll();
    EXPECT_EQ(f.Marks(), c.Want) << c.Text << " display " << static_cast<int>(c.Display);
  }
  // Where the glyphs go and how they look: after the line's text, one cell each, in the line-break colours.
  TPaintFixture f("a\r\nb\r\nc");
  f.E->SetLineBreakShow(lbsAlways, lbdStyle);
  f.PaintAll();
  std::vector<TEvent> glyphs;
  for (const TEvent& e : f.View->Events)
    if (e.Kind == 'g') glyphs.push_back(e);
  ASSERT_EQ(glyphs.size(), 4u);
  EXPECT_EQ(glyphs[0].Box, QRect(f.Left() + 10, f.Top(), 10, f.E->LineHeight));
  EXPECT_EQ(glyphs[1].Box.left(), f.Left() + 20);
  EXPECT_EQ(glyphs[2].Box.top(), f.Top() + f.Step());
  EXPECT_EQ(glyphs[0].Color, f.View->LineBreakTextColor);
  EXPECT_EQ(glyphs[0].Background, f.Base());
  // The glyphs count for the widest extent.
  EXPECT_EQ(f.E->MaxLineWidth[avMain], 30 + 80);
  // Never shown with lbsNever.
  f.E->SetLineBreakShow(lbsNever, lbdStyle);
  f.PaintAll();
  EXPECT_TRUE(f.Marks().empty());
}

TEST(EditorTextPaint, AFormFeedShowsItsGlyphAndAPageBreakLine) {
  TPaintFixture f("ab\fcd\nef");
  f.E->SetLineBreakShow(lbsAlways, lbdMixed);
  f.PaintAll();
  // The line feeds are all alike, so they show pilcrows; the page break keeps its letters.
  EXPECT_EQ(f.Marks(), (std::vector<std::string>{"FF", "P"}));
  std::vector<int> lines;
  for (const TEvent& e : f.View->Events)
    if (e.Kind == 'p') lines.push_back(e.Box.top());
  // Between the first and the second line: after the first one's row and again after the second one is painted.
  ASSERT_FALSE(lines.empty());
  for (int y : lines) EXPECT_EQ(y, f.Top() + f.Step());
  // The page-break line is there also when line breaks are not shown.
  f.E->SetLineBreakShow(lbsNever, lbdMixed);
  f.PaintAll();
  EXPECT_TRUE(f.Marks().empty());
  EXPECT_TRUE(std::any_of(f.View->Events.begin(), f.View->Events.end(), [](const TEvent& e) { return e.Kind == 'p'; }));
}

TEST(EditorTextPaint, WithShowOnSelectionABreakShowsOnlyInsideTheSelection) {
  struct TCase {
    int64_t From, To;
    std::vector<int> Rows;  // rows that show a break
  } cases[] = {
      {0, 0, {}},      // no selection
      {1, 4, {0}},     // across the first break
      {1, 2, {}},      // up to the first break, not including it
      {2, 3, {0}},     // just the break
      {0, 8, {0, 1}},  // the last line has no break
      {4, 1, {0}},     // backwards
  };
  for (const TCase& c : cases) {
    TPaintFixture f("ab\ncd\nef");
    ASSERT_EQ(f.E->ShowLineBreaks, lbsSelect);
    f.E->SetSelection(TTextSelectionRange(f.At(c.From), f.At(c.To)));
    f.PaintAll();
    std::vector<int> rows;
    for (const TEvent& e : f.View->Events) {
      if (e.Kind != 'g') continue;
      rows.push_back((e.Box.top() - f.Top()) / f.Step());
      // In the selection's colour on the window's background.
      EXPECT_EQ(e.Color, f.Highlight());
      EXPECT_EQ(e.Background, f.Base());
    }
    EXPECT_EQ(rows, c.Rows) << c.From << ".." << c.To;
  }
}

TEST(EditorTextPaint, ANarrowTabsOverflowingGlyphIsDrawnAfterTheNextBackground) {
  // The tab glyph is 10 pixels plus an overhang of 6; a tab of one column (10 pixels) cannot hold it.
  TPaintFixture f("abcdefg\tx");
  f.E->SetShowSpaces(true);
  f.E->TabOverhang = 6;
  f.PaintAll();
  EXPECT_EQ(f.Trace(70), (std::vector<std::string>{"f 70-80", "f 83-90", "t 70 \u00BB ~", "t 80 x ~", "f 90-end"}));
  // The glyph in the whitespace colour.
  const auto glyph =
      std::find_if(f.View->Pieces.begin(), f.View->Pieces.end(), [](const TPiece& p) { return p.Text == u"\u00BB"; });
  ASSERT_NE(glyph, f.View->Pieces.end());
  EXPECT_EQ(glyph->Color, f.View->SpacesTextColor);
  // A wide tab holds its glyph: drawn at once, and the next piece paints its own background.
  TPaintFixture wide("ab\tx");
  wide.E->SetShowSpaces(true);
  wide.E->TabOverhang = 6;
  wide.PaintAll();
  EXPECT_EQ(wide.Trace(20), (std::vector<std::string>{"f 20-80", "t 20 \u00BB ~", "t 80 x", "f 90-end"}));
}

TEST(EditorTextPaint, OverhangingPiecesAdvanceWithoutTheirOverhang) {
  // Every piece's glyphs reach 3 pixels beyond its advance.
  TPaintFixture f("ab cd");
  f.View->Overhang = 3;
  f.PaintAll();
  // "ab" waits for the spaces' background (filled from half the overhang on), the last piece is not deferred and
  // its overhang counts to the row's end.
  EXPECT_EQ(f.Trace(), (std::vector<std::string>{"f 0-23", "f 21-30", "t 0 ab ~", "t 20   ~", "f 30-53", "t 30 cd ~",
                                                 "f 53-end"}));
  EXPECT_EQ(f.E->MaxLineWidth[avMain], 53 + 80);
}

TEST(EditorTextPaint, RectangularSelectionAndSearchRangeCoverTheirColumnsOnEveryLine) {
  // Columns 1 to 4 of three lines, the middle one shorter than the block.
  struct TCase {
    bool Search;
  } cases[] = {{false}, {true}};
  for (const TCase& c : cases) {
    TPaintFixture f("abcdef\nab\nabcdef");
    TVQEditorText& e = *f.E;
    ASSERT_TRUE(e.RectangularAllowed);
    const TTextSelectionRange block(f.At(1), f.At(14), true);
    if (c.Search)
      e.SetSearchRange(block);
    else
      e.SetSelection(block);
    f.PaintAll();
    const QColor mark = c.Search ? f.View->SearchRangeColor : f.Highlight();
    const std::vector<std::u16string> want{u"a", u"bcd", u"ef", u"a", u"b", u"a", u"bcd", u"ef"};
    EXPECT_EQ(f.Texts(), want) << c.Search;
    const std::vector<bool> marked{false, true, false, false, true, false, true, false};
    for (size_t i = 0; i < f.View->Pieces.size() && i < marked.size(); ++i)
      EXPECT_EQ(f.View->Pieces[i].Background == mark, marked[i]) << i << " " << c.Search;
    // The short line's block goes on past its text, column by column, in the block's colour.
    bool virtualCells = false;
    for (const TEvent& ev : f.View->Events)
      if (ev.Kind == 'f' && ev.Box.top() == f.Top() + f.Step() && ev.Box.left() == f.Left() + 20 &&
          ev.Box.width() == 20 && ev.Background == mark)
        virtualCells = true;
    EXPECT_TRUE(virtualCells) << c.Search;
  }
}

TEST(EditorTextPaint, TheMarginNumbersLinesOrParagraphs) {
  // Wrapped after 5 columns: the first paragraph takes two display lines.
  struct TCase {
    TNumberLines Numbers;
    std::vector<std::pair<int, std::u16string>> Want;  // row, number
  } cases[] = {
      {numLines, {{0, u"1"}, {1, u"2"}, {2, u"3"}}},
      {numParas, {{0, u"1"}, {2, u"2"}}},
  };
  for (const TCase& c : cases) {
    TPaintFixture f("abcdefgh\nxy");
    TVQEditorText& e = *f.E;
    e.SetWordWrap(5, 0);
    ASSERT_EQ(e.LineCounts[avMain], 4);
    // Set directly: the numbering setter does more than the painting needs.
    e.NumberLines = c.Numbers;
    e.ApplyFontMetrics();
    EXPECT_EQ(e.LeftMargin, 10 + 4 * 10 + 5);
    f.PaintAll();
    const int marginRight = f.View->TextRect.left() + e.LeftMargin;
    std::vector<std::pair<int, std::u16string>> numbers;
    int rows = 0;
    for (const TEvent& ev : f.View->Events) {
      if (ev.Box.left() >= marginRight) continue;
      if (ev.Kind == 't') {
        numbers.emplace_back((ev.Box.top() - f.Top()) / f.Step(), ev.Text);
        // Right-aligned, one digit width before the margin's edge.
        EXPECT_EQ(ev.Box.right() + 1, marginRight - 10);
      }
      if (ev.Kind == 'f' && ev.Box.height() == e.LineHeight &&
          ev.Background == f.View->palette().color(QPalette::Button))
        ++rows;
    }
    EXPECT_EQ(numbers, c.Want) << static_cast<int>(c.Numbers);
    // Every row gets its background, numbered or not.
    EXPECT_EQ(rows, 3) << static_cast<int>(c.Numbers);
    // The text moved right by the margin.
    ASSERT_FALSE(f.View->Pieces.empty());
    EXPECT_EQ(f.View->Pieces[0].X, marginRight);
  }
}

TEST(EditorTextPaint, TheCaretLineAndTheSelectionColourTextGlyphsAndMargin) {
  TPaintFixture f("a b\ncd\nef");
  TVQEditorText& e = *f.E;
  TRecordingView& v = *f.View;
  v.ActiveLineHighlight = alhAlways;
  e.SetShowSpaces(true);
  e.SetLineBreakShow(lbsAlways, lbdStyle);
  e.NumberLines = numLines;  // set directly: the numbering setter does more than the painting needs
  e.ApplyFontMetrics();
  // The first line selected with its break; the caret at the selection's end, on the second line.
  e.SetCaret(f.At(4));
  e.SetSelection(TTextSelectionRange(f.At(0), f.At(4)));
  ASSERT_EQ(e.Carets[avMain]->Line, 1);
  ASSERT_FALSE(e.Selections[avMain]->IsEmpty());
  f.PaintAll();
  const QColor active = v.ActiveLineColor, selected = f.Highlight(), button = v.palette().color(QPalette::Button);
  const QColor selectedText = v.palette().color(QPalette::HighlightedText);
  const int marginRight = v.TextRect.left() + e.LeftMargin;
  auto row = [&](const TEvent& ev) { return (ev.Box.top() - f.Top()) / f.Step(); };
  int glyphs = 0, numbers = 0;
  for (const TEvent& ev : v.Events) {
    const bool margin = ev.Box.left() < marginRight;
    glyphs += ev.Kind == 'g';
    numbers += ev.Kind == 't' && margin;
    if (ev.Kind == 't' && !margin) {
      // Text of the selection in its colours, the caret line's on the active-line background, the rest plain.
      const QColor back = row(ev) == 0 ? selected : row(ev) == 1 ? active : f.Base();
      EXPECT_EQ(ev.Background, back) << row(ev);
    }
    if (ev.Kind == 'g') {
      // The selected break in the selection's colours, the caret line's on the active-line background.
      const QColor back = row(ev) == 0 ? selected : active;
      const QColor color = row(ev) == 0 ? selectedText : v.LineBreakTextColor;
      EXPECT_EQ(ev.Background, back) << row(ev);
      EXPECT_EQ(ev.Color, color) << row(ev);
    }
    if (ev.Kind == 't' && margin) {
      // The number of the fully selected line in the selection's colours.
      EXPECT_EQ(ev.Background, row(ev) == 0 ? selected : row(ev) == 1 ? active : button) << row(ev);
    }
    if (ev.Kind == 'f' && margin && ev.Box.height() == e.LineHeight) {
      // The strip next to the text is in the text's background, the rest in the margin's.
      const bool strip = ev.Box.left() + ev.Box.width() == marginRight && ev.Box.width() == e.MarginPadding;
      EXPECT_EQ(ev.Background, row(ev) == 1 ? active : strip ? f.Base() : button) << row(ev);
    }
  }
  EXPECT_EQ(glyphs, 2);
  EXPECT_EQ(numbers, 3);
  // Visible spaces outside the selection in the whitespace colour.
  e.SetSelection(TTextSelectionRange(f.At(8), f.At(8)));
  f.PaintAll();
  const auto dot = std::find_if(v.Pieces.begin(), v.Pieces.end(), [](const TPiece& p) { return p.Text == u"\u00B7"; });
  ASSERT_NE(dot, v.Pieces.end());
  EXPECT_EQ(dot->Color, v.SpacesTextColor);
  EXPECT_EQ(dot->Background, f.Base());
}

TEST(EditorTextPaint, TheMarginGrowsADigitPastFourDigitNumbers) {
  struct TCase {
    int Lines;  // line feeds; the buffer has one line more
    int Digits;
  } cases[] = {{9996, 4}, {9997, 5}};
  for (const TCase& c : cases) {
    std::string text;
    for (int i = 0; i < c.Lines; ++i) text += "\n";
    TPaintFixture f(text);
    f.E->NumberLines = numLines;
    f.E->ApplyFontMetrics();
    EXPECT_EQ(f.E->MarginDigits, c.Digits) << c.Lines;
    EXPECT_EQ(f.E->LeftMargin, 10 + c.Digits * 10 + 5) << c.Lines;
    f.E->NumberLines = numNone;
    f.E->ApplyFontMetrics();
    EXPECT_EQ(f.E->LeftMargin, 0);
  }
}

TEST(EditorTextPaint, AShownWindowPaintsTheMarginAndThePageBreakLine) {
  TTextEditorView v;
  v.resize(300, 200);
  v.InitEditor();
  TVQEditorText& e = v.Ed();
  TUndoBase undo;
  e.UndoManager = &undo;
  auto buffer = TVQEditorDataBuffered::CreateFromEncoded("ab\fcd", dfUtf8);
  e.SetData(buffer.get());
  v.MarginColor = Qt::green;
  v.PageBreakColor = Qt::red;
  e.NumberLines = numLines;  // set directly: the numbering setter does more than the painting needs
  v.show();
  QApplication::processEvents();
  e.ApplyFontMetrics();
  ASSERT_GT(e.LeftMargin, 0);
  const QImage shot = v.grab().toImage();
  const QRect& tr = v.TextRect;
  const int step = e.LineHeight + e.ExtraLineSpacing;
  // The margin below the numbered rows, and the page-break line between the two lines across the text.
  EXPECT_EQ(QColor(shot.pixel(tr.left() + 1, tr.top() + 3 * step)), QColor(Qt::green));
  EXPECT_EQ(QColor(shot.pixel(tr.left() + e.LeftMargin + 60, tr.top() + step)), QColor(Qt::red));
  EXPECT_NE(QColor(shot.pixel(tr.left() + e.LeftMargin + 60, tr.top() + 2 * step + 2)), QColor(Qt::red));
  e.SetData(nullptr);
  e.UndoManager = nullptr;
}

TEST(EditorTextPaint, AFailingPrimitiveStillEndsThePaintAndGivesTheLayoutLockBack) {
  TPaintFixture f("ab\ncd");
  TVQEditorText& e = *f.E;
  f.View->Throw = true;
  EXPECT_THROW(e.PaintLines(0, 1, avMain), std::runtime_error);
  EXPECT_FALSE(e.PaintLocked);
  EXPECT_EQ(e.LockDepth, 0);
  EXPECT_FALSE(f.View->Painting());
  // The next paint works.
  f.View->Throw = false;
  f.PaintAll();
  EXPECT_EQ(f.Texts(), (std::vector<std::u16string>{u"ab", u"cd"}));
}

// A derived editor that logs its paint hooks, skips a line and cuts colour runs where a colouring would.
class THookEditor : public TVQEditorText {
 public:
  using TVQEditorText::TVQEditorText;
  std::vector<std::string> Hooks;
  int SkipLine = -1;
  int64_t Cut = -1;  // colour runs end here

  void Log(const std::string& S) { Hooks.push_back(S); }
  void PaintBegin() override { Log("Begin"); }
  void PaintLineBegin(int Last) override {
    Log("LineBegin " + std::to_string(Last));
    TVQEditorText::PaintLineBegin(Last);
  }
  void PaintResetStyle(int First) override {
    Log("ResetStyle " + std::to_string(First));
    TVQEditorText::PaintResetStyle(First);
  }
  bool PaintLineOverride(int Line) override {
    Log("Line " + std::to_string(Line));
    return Line == SkipLine;
  }
  void PaintTextColors(int Line, int64_t& RunEnd, bool InSearch, bool InSelection, int64_t RunStart) override {
    TVQEditorText::PaintTextColors(Line, RunEnd, InSearch, InSelection, RunStart);
    if (Cut > RunStart && Cut < RunEnd) RunEnd = Cut;
  }
  void PaintLineEnd(const QRect&) override { Log("LineEnd"); }
  bool PaintMarginBegin(int First) override {
    Log("MarginBegin " + std::to_string(First));
    return TVQEditorText::PaintMarginBegin(First);
  }
  bool PaintMarginOverride(int Line) override {
    Log("Margin " + std::to_string(Line));
    return false;
  }
  void PaintEnd() override {
    Log("End");
    TVQEditorText::PaintEnd();
  }
};

TEST(EditorTextPaint, TheHooksRunInTheirOrderAndLetADerivedEditorSkipLinesAndCutRuns) {
  THookEditor* hooks = nullptr;
  TPaintFixture f("abcd\nef\ngh", 400, [&](TVQEditorView* V) { return hooks = new THookEditor(V); });
  ASSERT_NE(hooks, nullptr);
  TVQEditorText& e = *f.E;
  e.NumberLines = numLines;  // set directly: the numbering setter does more than the painting needs
  e.ApplyFontMetrics();
  hooks->SkipLine = 1;
  hooks->Cut = 2;
  hooks->Hooks.clear();
  f.View->Clear();
  e.PaintLines(0, 2, avMain);
  const std::vector<std::string> order{"Begin",   "LineBegin 2",   "ResetStyle 0", "Line 0",   "Line 1",   "Line 2",
                                       "LineEnd", "MarginBegin 0", "Margin 0",     "Margin 1", "Margin 2", "End"};
  EXPECT_EQ(hooks->Hooks, order);
  // The skipped line gets no row: the third line is painted in the second row. The cut splits the first line.
  EXPECT_EQ(f.Texts(), (std::vector<std::u16string>{u"ab", u"cd", u"gh", u"1", u"2", u"3"}));
  ASSERT_EQ(f.View->Pieces.size(), 6u);
  EXPECT_EQ(f.View->Pieces[2].Y, f.Top() + f.Step());
  EXPECT_EQ(e.LockDepth, 0);
  // Nothing to paint: the paint ends before any further hook, PaintEnd included.
  hooks->Hooks.clear();
  e.TopLines[avMain] = 2;
  e.PaintLines(2, 1, avMain);
  EXPECT_EQ(hooks->Hooks, std::vector<std::string>{"Begin"});
}

TEST(EditorTextPaint, PrintingPaintsTheLinesAsIfTheyWereAtTheTop) {
  std::string text;
  for (int i = 0; i < 30; ++i) text += "x" + std::to_string(i) + "\n";
  TPaintFixture f(text);
  TVQEditorText& e = *f.E;
  e.PendingFirst[avMain] = 0;  // a pending repaint of the screen does not join the printed page
  e.PendingLast[avMain] = 20;
  f.View->Clear();
  e.PaintLinesForPrint(5, 7, false);
  EXPECT_EQ(f.Texts(), (std::vector<std::u16string>{u"x5", u"x6", u"x7"}));
  ASSERT_FALSE(f.View->Pieces.empty());
  EXPECT_EQ(f.View->Pieces[0].Y, f.Top());
  EXPECT_EQ(e.TopLines[avMain], 0);
  EXPECT_EQ(e.PendingLast[avMain], -1);
}

}  // namespace
