// The font styles of the colouring runs in the plain layouts: a run whose colour is bold, italic, underlined or
// struck out is painted in that style united with the view font's (selected text keeps it), layout 1 draws the
// styled glyphs in its fixed cells, and in layout 0 with a proportional font the caret, a click and a long line's
// remembered states measure each character in its run's style, so that they agree with what is painted. Text
// without a parser, a parser whose colours carry no style, and dropping the colouring paint and measure in the view
// font's style.
#include <gtest/gtest.h>

#include <QFont>
#include <string>
#include <vector>

#include "editorsyntax_fixture.h"

using namespace syntest;

namespace {

// Proportional widths: 'i' 5 pixels, other characters 10; bold adds 4 to each but the space.
int StyledWidth(char16_t C, TFontStyleIndex Style) {
  if (IsCombiningMark(C)) return 0;
  if (C == u' ') return 10;
  return (C == u'i' ? 5 : 10) + ((Style & 1) != 0 ? 4 : 0);
}

// Records the font style of every text piece painted, and measures pieces with the same widths as the walks.
class TStyleView : public TSyntaxView {
 public:
  struct TStyled {
    int X = 0, Y = 0;
    std::u16string Text;
    TFontStyleIndex Style = 0;
  };
  std::vector<TStyled> Styled;

  int MeasureCharWidth(TFontMetricsArray&, char16_t Ch, TFontStyleIndex Style) override {
    return StyledWidth(Ch, Style);
  }
  int TextWidth(std::u16string_view Text, TFontStyleIndex Style) override {
    int w = 0;
    for (char16_t c : Text) w += StyledWidth(c, Style);
    return w;
  }
  int TextWidthOverhang(std::u16string_view Text, TFontStyleIndex Style, int& O) override {
    O = 0;
    return TextWidth(Text, Style);
  }
  void PaintText(const QPoint& Pos, const QSize& Size, TFontStyleIndex Style, const QColor& Background,
                 const QColor& TextColor, std::u16string_view Text) override {
    Styled.push_back({Pos.x(), Pos.y(), std::u16string(Text), Style});
    TSyntaxView::PaintText(Pos, Size, Style, Background, TextColor, Text);
  }
};

struct TStyleFixture {
  explicit TStyleFixture(std::string_view Text, uint8_t Layout = 0, bool BoldFont = false)
      : View(std::make_unique<TStyleView>()) {
    View->resize(400, 200);
    if (BoldFont) {
      QFont f = View->font();
      f.setBold(true);
      View->setFont(f);
    }
    View->UpdateTextRect();
    (void)View->winId();
    View->InitEditor();
    E = &View->Syn();
    E->UndoManager = &Undo;
    Buffer = TVQEditorDataBuffered::CreateFromEncoded(Text, dfUtf8);
    E->SetData(Buffer.get());
    if (Layout != 0) E->SetTextLayout(Layout, false, nullptr);
    E->LayoutChanged();
    E->UpdateVisibleLines(avMain);
  }
  ~TStyleFixture() {
    E->SetSyntaxParser(nullptr);
    E->SetData(nullptr);
    E->UndoManager = nullptr;
    View.reset();
  }
  TStyleFixture(const TStyleFixture&) = delete;
  TStyleFixture& operator=(const TStyleFixture&) = delete;

  int Left() const { return View->TextRect.left() + E->LeftMargin; }
  int Top() const { return View->TextRect.top() + E->TopMargin; }
  void PaintAll() {
    View->Styled.clear();
    E->PaintLines(0, E->VisibleLines[avMain] - 1, avMain);
  }
  // The style each painted piece of line 0 that is not blank was drawn in, as "text:style" in painting order.
  std::vector<std::string> Pieces() const {
    std::vector<std::string> out;
    for (const TStyleView::TStyled& s : View->Styled) {
      if (s.Y != Top() || s.Text.find_first_not_of(u' ') == std::u16string::npos) continue;
      out.push_back(QString::fromStdU16String(s.Text).toStdString() + ":" + std::to_string(s.Style));
    }
    return out;
  }
  // The painted x (from the text's left edge) of each non-blank piece of line 0.
  std::vector<int> PieceXs() const {
    std::vector<int> out;
    for (const TStyleView::TStyled& s : View->Styled)
      if (s.Y == Top() && s.Text.find_first_not_of(u' ') != std::u16string::npos) out.push_back(s.X - Left());
    return out;
  }
  // The caret's x (from the text's left edge) at Offset on line 0.
  int CaretX(int64_t Offset) {
    TTextCaretPos c;
    E->BeginNoUndo();
    E->MoveCaretToOffset(c, avMain, false, false, Offset);
    E->EndNoUndo();
    QRect r;
    bool rtl = false;
    E->PointFromPos(c, avMain, r, rtl);
    return r.left() - Left() + E->ScrollX[avMain];
  }
  // The offset a click at X (from the text's left edge) on line 0 places the caret at.
  int64_t ClickAt(int X) {
    TCaretPosPtr p = E->PosFromPoint(Left() + X - E->ScrollX[avMain], Top() + 4, false, false, avMain);
    const auto* c = dynamic_cast<const TTextCaretPos*>(p.get());
    return c ? c->Offset : -1;
  }

  TUndoBase Undo;
  std::unique_ptr<TVQEditorData> Buffer;
  std::unique_ptr<TStyleView> View;
  TVQEditorSyntax* E = nullptr;
};

using TStrings = std::vector<std::string>;

// "if" (bold), " x ", "then" (italic and underlined), " ", "fix" (struck out), " end".
const char* const kLine = "if x then fix end\n";
struct TStyledParser : TColourTable {
  TStyledParser() : TColourTable(4, {{0, 1}, {2, 0}, {5, 2}, {9, 0}, {10, 3}, {13, 0}}) {
    colors_[1].Style = fsBold;
    colors_[2].Style = fsItalic | fsUnderline;
    colors_[3].Style = fsStrikeOut;
  }
};

TEST(EditorSyntaxRunStyles, RunsArePaintedInTheirStylesInBothPlainLayouts) {
  for (uint8_t layout : {0, 1}) {
    SCOPED_TRACE(layout);
    TStyleFixture f(kLine, layout);
    TStyledParser parser;
    f.E->SetSyntaxParser(&parser);
    f.PaintAll();
    EXPECT_EQ(f.Pieces(), (TStrings{"if:1", "x:0", "then:6", "fix:8", "end:0"}));

    // Selected and bracket-highlighted text keeps its run's style; the runs after it get theirs back.
    f.E->SelectOffsets(false, 3, 12);
    f.PaintAll();
    EXPECT_EQ(f.Pieces(), (TStrings{"if:1", "x:0", "then:6", "fi:8", "x:8", "end:0"}));
    f.E->SelectOffsets(false, 0, 0);

    // A bold view font: every run adds its style to the font's.
    TStyleFixture bold(kLine, layout, true);
    bold.E->SetSyntaxParser(&parser);
    bold.PaintAll();
    EXPECT_EQ(bold.Pieces(), (TStrings{"if:1", "x:1", "then:7", "fix:9", "end:1"}));
  }
}

TEST(EditorSyntaxRunStyles, CaretsAndClicksMeasureBoldRunsInBold) {
  TStyleFixture f(kLine);
  ASSERT_FALSE(f.E->FixedPitch);
  TStyledParser parser;
  f.E->SetSyntaxParser(&parser);
  f.PaintAll();
  // "if" in bold is 9 + 14; " x " 30; "then" 40 (italic keeps the widths), " " 10, "fix" 25, " end" 40.
  EXPECT_EQ(f.PieceXs(), (std::vector<int>{0, 33, 53, 103, 138}));
  struct TCase {
    int64_t Offset;
    int X;
  };
  for (const TCase& c : {TCase{1, 9}, TCase{2, 23}, TCase{3, 33}, TCase{5, 53}, TCase{9, 93}, TCase{10, 103},
                         TCase{11, 113}, TCase{13, 128}, TCase{17, 168}}) {
    SCOPED_TRACE(c.Offset);
    EXPECT_EQ(f.CaretX(c.Offset), c.X);
    // A click just right of the caret's place comes back to it.
    EXPECT_EQ(f.ClickAt(c.X + 1), c.Offset);
  }
  // A click inside the bold "f" goes to its nearer side.
  EXPECT_EQ(f.ClickAt(9 + 5), 1);
  EXPECT_EQ(f.ClickAt(9 + 9), 2);
}

TEST(EditorSyntaxRunStyles, PlainTextAndUnstyledColoursMeasureInTheViewFont) {
  TStyleFixture f(kLine);
  f.PaintAll();
  EXPECT_EQ(f.Pieces(), (TStrings{"if:0", "x:0", "then:0", "fix:0", "end:0"}));
  EXPECT_EQ(f.CaretX(2), 15);
  EXPECT_EQ(f.CaretX(17), 160);

  // Colours without a font style change nothing of the widths.
  TColourTable unstyled(4, {{0, 1}, {2, 0}, {5, 2}, {9, 0}, {10, 3}, {13, 0}});
  f.E->SetSyntaxParser(&unstyled);
  f.PaintAll();
  for (const std::string& p : f.Pieces()) EXPECT_EQ(p.substr(p.find(':')), ":0") << p;
  EXPECT_EQ(f.CaretX(2), 15);
  EXPECT_EQ(f.CaretX(17), 160);
}

TEST(EditorSyntaxRunStyles, ParserSwitchAndDroppedColouringResetStyles) {
  TStyleFixture f(kLine);
  TStyledParser styled;
  f.E->SetSyntaxParser(&styled);
  f.PaintAll();
  ASSERT_EQ(f.CaretX(17), 168);

  TColourTable other(2, {{0, 0}, {13, 1}});
  other.colors_[1].Style = fsBold;
  f.E->SetSyntaxParser(&other);
  f.PaintAll();
  EXPECT_EQ(f.Pieces(), (TStrings{"if:0", "x:0", "then:0", "fix:0", "end:1"}));
  EXPECT_EQ(f.CaretX(13), 120);
  EXPECT_EQ(f.CaretX(17), 120 + 10 + 3 * 14);

  f.E->SetSyntaxParser(nullptr);
  f.PaintAll();
  for (const std::string& p : f.Pieces()) EXPECT_EQ(p.substr(p.find(':')), ":0") << p;
  EXPECT_EQ(f.CaretX(17), 160);
}

TEST(EditorSyntaxRunStyles, LongLinesForgetNoStyleChange) {
  // A line long enough for walks to remember their states: measured plain first, then with its second word bold
  // (every state remembered by the plain walks lies after it, the line starts plain), then plain again.
  std::string text = "x if " + std::string(20000, 'a') + "\n";
  TStyleFixture f(text);
  const int plainEnd = 45 + 20000 * 10;
  EXPECT_EQ(f.CaretX(20005), plainEnd);
  EXPECT_EQ(f.ClickAt(plainEnd - 10 + 1), 20004);

  TColourTable parser(2, {{0, 0}, {2, 1}, {4, 0}});
  parser.colors_[1].Style = fsBold;
  f.E->SetSyntaxParser(&parser);
  f.PaintAll();
  EXPECT_EQ(f.CaretX(20005), plainEnd + 8);
  EXPECT_EQ(f.CaretX(20004), plainEnd + 8 - 10);
  EXPECT_EQ(f.ClickAt(plainEnd + 8 - 10 + 1), 20004);

  f.E->SetSyntaxParser(nullptr);
  EXPECT_EQ(f.CaretX(20005), plainEnd);
  EXPECT_EQ(f.ClickAt(plainEnd - 10 + 1), 20004);
}

TEST(EditorSyntaxRunStyles, WrappingMeasuresRunsInTheirStyles) {
  // Text coloured bold throughout wraps where the same text wraps in a bold view font, not where plain text does.
  std::string text;
  for (int i = 0; i < 12; ++i) text += "abcd ";
  text += "\n";
  auto starts = [](TStyleFixture& F) {
    std::vector<int64_t> s;
    for (int i = 0; i + 1 < F.E->LineCount(avMain); ++i) s.push_back(F.E->LineEntry(avMain, i).Start);
    return s;
  };
  TStyleFixture plain(text), bold(text, 0, true), coloured(text);
  for (TStyleFixture* f : {&plain, &bold, &coloured}) f->E->SetWordWrap(-1, 0);
  TColourTable parser(2, {{0, 1}});
  parser.colors_[1].Style = fsBold;
  coloured.E->SetSyntaxParser(&parser);
  coloured.PaintAll();
  coloured.E->LayoutChanged();
  ASSERT_NE(starts(bold), starts(plain));
  EXPECT_EQ(starts(coloured), starts(bold));
  // The caret at the end of the first display line stands where the painted text ends.
  coloured.PaintAll();
  const int64_t firstEnd = starts(coloured)[1];
  EXPECT_EQ(coloured.CaretX(firstEnd - 1), coloured.PieceXs().back() + 4 * 14);
}

}  // namespace
