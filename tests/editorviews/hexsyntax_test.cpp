// The syntax-coloured hex editor in a real window: bytes painted in their runs' colours in both panes, the byte
// under the caret and the selection over the runs, an underline running on through the gap between two groups of
// 8, a failing parser leaving a plain working editor, a double click running an action, and the colouring rebuilt
// when bytes arrive in an empty text.
#include <gtest/gtest.h>

#include <optional>

#include "editorfeatures/SyntaxTestParsers.h"
#include "editorfeatures/customscheme_fixtures.h"
#include "editorviews/HexFixture.h"
#include "editorviews/VQEditHexSyntax.h"

using hextest::Counting;
using hextest::kCell;
using hextest::kRow;
using hextest::THexFixture;

namespace {

const QColor kRed(255, 0, 0), kBlue(0, 0, 255), kCaretBg(0, 128, 0), kCaretFg(255, 255, 255);

// Colour 1: red text; colour 2: underlined on blue; colour 3: with an action. Counts its parses; Throw makes the
// next parse fail.
class THexTable : public synt::TTableParser {
 public:
  explicit THexTable(TSyntaxArray Table) : TTableParser(4, std::move(Table)) {
    colors_[0] = TSyntaxColor(clDefault, clDefault);
    colors_[1] = TSyntaxColor(0x0000FF, clDefault);
    colors_[2] = TSyntaxColor(clDefault, 0xFF0000, fsUnderline);
    colors_[3] = TSyntaxColor(0x0000FF, clDefault);
  }
  int Parses = 0;
  bool Throw = false;
  std::vector<int64_t> Actions;
  bool Parse(int64_t& From, int64_t& To, int64_t RangeFrom, int64_t RangeTo, bool Brackets, bool Quick) override {
    ++Parses;
    if (Throw) throw std::runtime_error("bad scheme");
    return TTableParser::Parse(From, To, RangeFrom, RangeTo, Brackets, Quick);
  }
  bool DoAction(TVQLinearEditor*, int64_t Pos) override {
    int64_t start = 0;
    if (Data->GetRunAt(start, Pos) != 3) return false;
    Actions.push_back(Pos);
    return true;
  }
};

struct TColoured {
  explicit TColoured(const std::string& Bytes, TSyntaxArray Table) : f(Bytes, 80, 6, true), parser(std::move(Table)) {
    f.hex().SetBytesPerRow(16);
    f.view.CurrentByteColor = kCaretBg;
    f.view.CurrentByteTextColor = kCaretFg;
    syn().SetSyntaxParser(&parser);
  }
  ~TColoured() { syn().SetSyntaxParser(nullptr); }
  TVQEditorHexSyntax& syn() { return static_cast<TVQEditorHexSyntax&>(f.hex()); }
  void paint() {
    f.view.Calls.clear();
    f.view.Record = true;
    f.view.repaint();
    f.view.Record = false;
  }
  // The last text call that painted cell Cell (from the hexadecimal pane's start) of visible row Row.
  std::optional<hextest::TRecordingHexView::TCall> at(int Cell, int Row) {
    const QPoint p =
        f.view.TextRect.topLeft() + QPoint((f.hex().AddressDigits + 2 + Cell) * kCell + kCell / 2, Row * kRow + 2);
    std::optional<hextest::TRecordingHexView::TCall> found;
    for (const auto& c : f.view.Calls)
      if (c.Text && c.Area.contains(p)) found = c;
    return found;
  }
  // Hex cell of byte K of a 16-byte row, and its character cell.
  static int hexCell(int K) { return 3 * K + K / 8; }
  static int charCell(int K) { return 16 * 3 + 2 + K; }

  THexFixture f;
  THexTable parser;
};

}  // namespace

TEST(HexSyntax, BytesTakeTheirRunsColoursUnderTheCaretAndSelection) {
  TColoured c(Counting(48), {{0, 0}, {2, 1}, {5, 0}, {6, 2}, {12, 0}});
  c.f.place(3, true);
  c.f.hex().SelectOffsets(false, 5, 3);  // bytes 3 and 4, the caret on byte 3
  c.paint();
  ASSERT_TRUE(c.at(TColoured::hexCell(2), 0).has_value());
  EXPECT_EQ(c.at(TColoured::hexCell(2), 0)->Foreground, kRed);
  EXPECT_EQ(c.at(TColoured::charCell(2), 0)->Foreground, kRed);
  EXPECT_EQ(c.at(TColoured::hexCell(3), 0)->Background, kCaretBg);  // the caret byte wins over the selection
  EXPECT_EQ(c.at(TColoured::charCell(3), 0)->Background, kCaretBg);
  const QColor selection = c.f.view.palette().color(QPalette::Highlight);
  EXPECT_EQ(c.at(TColoured::hexCell(4), 0)->Background, selection);
  EXPECT_EQ(c.at(TColoured::charCell(4), 0)->Background, selection);
  EXPECT_NE(c.at(TColoured::hexCell(5), 0)->Foreground, kRed);
  // Bytes 6 to 11 run underlined on blue, also over the gap between the groups of 8 (two cells after byte 7).
  for (int k : {6, 7, 8, 11}) {
    EXPECT_EQ(c.at(TColoured::hexCell(k), 0)->Background, kBlue) << k;
    EXPECT_NE(c.at(TColoured::hexCell(k), 0)->Style & TVQEditorHex::kUnderlineStyle, 0) << k;
    EXPECT_EQ(c.at(TColoured::charCell(k), 0)->Background, kBlue) << k;
  }
  for (int gap : {TColoured::hexCell(7) + 2, TColoured::hexCell(7) + 3}) {
    ASSERT_TRUE(c.at(gap, 0).has_value()) << gap;
    EXPECT_EQ(c.at(gap, 0)->Background, kBlue) << gap;
    EXPECT_NE(c.at(gap, 0)->Style & TVQEditorHex::kUnderlineStyle, 0) << gap;
  }
  // After the run the gap is plain again.
  EXPECT_EQ(c.at(TColoured::hexCell(11) + 2, 0)->Style & TVQEditorHex::kUnderlineStyle, 0);
  EXPECT_NE(c.at(TColoured::hexCell(11) + 2, 0)->Background, kBlue);
}

TEST(HexSyntax, AFailingParserLeavesAPlainWorkingEditor) {
  TColoured c(Counting(32), {{0, 1}});
  c.parser.Throw = true;
  c.paint();
  EXPECT_EQ(c.syn().GetSyntaxParser(), nullptr);
  c.paint();
  EXPECT_EQ(c.at(TColoured::hexCell(1), 0)->Foreground, c.f.view.palette().color(QPalette::Text));
  c.f.place(0, true);
  QTest::keyClicks(&c.f.view, "ff");
  EXPECT_EQ(c.f.hex().DataSize(), 33);
}

TEST(HexSyntax, ADoubleClickRunsTheActionASingleClickDoesNot) {
  TColoured c(Counting(32), {{0, 0}, {4, 3}, {8, 0}});
  c.paint();
  const QPoint byte5 = c.f.cellPoint(10 + TColoured::hexCell(5), 0);
  QTest::mouseClick(&c.f.view, Qt::LeftButton, Qt::NoModifier, byte5);
  EXPECT_TRUE(c.parser.Actions.empty());
  EXPECT_EQ(c.f.caret().Offset, 5);
  QTest::mouseDClick(&c.f.view, Qt::LeftButton, Qt::NoModifier, byte5);
  EXPECT_EQ(c.parser.Actions, std::vector<int64_t>{5});
  QTest::mouseDClick(&c.f.view, Qt::LeftButton, Qt::NoModifier, c.f.cellPoint(10 + TColoured::hexCell(9), 0));
  EXPECT_EQ(c.parser.Actions.size(), 1u);  // no action there: the click goes on as usual
}

TEST(HexSyntax, BytesArrivingInAnEmptyTextAreColouredAfresh) {
  TColoured c("", {{0, 1}});
  c.paint();
  EXPECT_EQ(c.syn().SyntaxData(avMain), nullptr);  // nothing to colour yet
  c.f.place(0, false);
  c.f.hex().InsertString(u"abcd");
  c.paint();
  EXPECT_GT(c.parser.Parses, 0);
  ASSERT_NE(c.syn().SyntaxData(avMain), nullptr);
  EXPECT_EQ(c.at(TColoured::charCell(2), 0)->Foreground, kRed);
}

TEST(HexSyntax, ACustomSchemeColoursTheBytes) {
  cscs::El letters;
  letters.regex = "[A-Za-z]+";
  letters.style = 2;  // the palette's internet links: blue, underlined
  std::unique_ptr<TCSCSParser> scheme = cscs::Load(cscs::With({letters}));
  scheme->SetColors(TSyntaxColors());
  THexFixture f("12 ab 34 cd", 80, 6, true);
  f.hex().SetBytesPerRow(16);
  auto& syn = static_cast<TVQEditorHexSyntax&>(f.hex());
  syn.SetSyntaxParser(scheme.get());
  f.view.Calls.clear();
  f.view.Record = true;
  f.view.repaint();
  f.view.Record = false;
  ASSERT_EQ(syn.GetSyntaxParser(), scheme.get());
  const TSyntaxData* data = syn.SyntaxData(avMain);
  ASSERT_NE(data, nullptr);
  int64_t start = 0;
  EXPECT_EQ(data->GetRunAt(start, 3), 1);
  EXPECT_EQ(data->GetRunAt(start, 6), 0);
  // Byte 3 ("a") in the character pane: blue and underlined.
  const QPoint a = f.view.TextRect.topLeft() + QPoint((10 + 16 * 3 + 2 + 3) * kCell + kCell / 2, 2);
  bool seen = false;
  for (const auto& call : f.view.Calls)
    if (call.Text && call.Area.contains(a)) {
      seen = true;
      EXPECT_EQ(call.Foreground, QColor(0x00, 0x60, 0xE0));
      EXPECT_NE(call.Style & TVQEditorHex::kUnderlineStyle, 0);
    }
  EXPECT_TRUE(seen);
  syn.SetSyntaxParser(nullptr);
}

TEST(HexSyntax, ABackgroundParseRepaintsFromTheWindowThreadWhenItReports) {
  THexFixture f(Counting(160), 80, 12, true);
  f.hex().SetBytesPerRow(16);
  auto& syn = static_cast<TVQEditorHexSyntax&>(f.hex());
  synt::TGateParser parser(16);
  parser.Colors[1] = TSyntaxColor(0x0000FF, clDefault);
  parser.QuickWait = std::chrono::milliseconds(1);
  parser.GatePos = 0;  // the thread holds before its first run
  syn.SetSyntaxParser(&parser);
  f.view.repaint();
  ASSERT_TRUE(parser.Reached.WaitFor(std::chrono::seconds(20)));
  EXPECT_EQ(syn.ParsedRepaints, 0);
  EXPECT_FALSE(syn.ColoringUsable(avMain));  // painted plain while the parse runs
  // The parse may report the first row before it reaches the second: wait for the repaint that the reports cause
  // to paint byte 17 (second row) in its colour, not for the first report.
  const QPoint byte17 = f.view.TextRect.topLeft() + QPoint((10 + 3 * 1) * kCell + kCell / 2, kRow + 2);
  auto paintedRed = [&] {
    for (const auto& call : f.view.Calls)
      if (call.Text && call.Area.contains(byte17) && call.Foreground == kRed) return true;
    return false;
  };
  f.view.Calls.clear();
  f.view.Record = true;
  parser.Release();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!paintedRed() && std::chrono::steady_clock::now() < deadline) QApplication::processEvents();
  f.view.Record = false;
  EXPECT_GT(syn.ParsedRepaints, 0);
  EXPECT_TRUE(paintedRed());
  syn.SetSyntaxParser(nullptr);
}
