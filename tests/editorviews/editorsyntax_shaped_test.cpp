// The syntax-coloured editor in the shaped layouts: a line of Latin keywords around an Arabic word is built in the
// font styles of its colouring runs (bold and italic change the shaping), a change of the palette's styles restyles
// the cached line in place, a colouring run that starts inside a word cuts the line's runs there, and a line whose
// colouring went back to plain text takes the view font's style.
#include <gtest/gtest.h>

#include <QFont>
#include <utility>
#include <vector>

#include "editorsyntax_fixture.h"

namespace editorsyntax_shaped_test {

using namespace syntest;

namespace {

// "if", space, an Arabic word (bytes 3..11, characters 3..6), space, "else" (bytes 12..16, characters 8..11).
const char* const kLine = "if \xD9\x83\xD8\xAA\xD8\xA7\xD8\xA8 else\n";

struct TShapedSyntax : TSyntaxFixture {
  explicit TShapedSyntax(uint8_t Layout) : TSyntaxFixture(kLine) {
    View->setFont(QFont(QStringLiteral("DejaVu Sans"), 12));
    E->SetTextLayout(Layout, false, std::make_unique<QStringList>(QStringList{QStringLiteral("DejaVu Sans")}));
  }
  // Each text run of line 0 as (first character, font style).
  std::vector<std::pair<int, int>> TextRuns() {
    std::vector<std::pair<int, int>> out;
    TUniscribeLine* l = E->GetShapedLine(avMain, 0);
    for (int r = 0; r < l->RunCount; ++r)
      if (IsTextRunKind(l->RunInfo(r).Kind)) out.emplace_back(l->RunFirstChar(r), l->RunInfo(r).FontStyle);
    E->PutShapedLine(avMain, l);
    return out;
  }
  // The width of the text run starting at character First.
  int RunWidth(int First) {
    int width = -1;
    TUniscribeLine* l = E->GetShapedLine(avMain, 0);
    for (int r = 0; r < l->RunCount; ++r)
      if (l->RunFirstChar(r) == First) width = l->RunInfo(r).Width;
    E->PutShapedLine(avMain, l);
    return width;
  }
};

using TRuns = std::vector<std::pair<int, int>>;

TEST(EditorSyntaxShaped, LinesTakeTheStylesOfTheirColouringRuns) {
  for (uint8_t layout : {2, 3}) {
    SCOPED_TRACE(layout);
    TShapedSyntax f(layout);
    const int plainIf = f.RunWidth(0);
    // "if" bold, "else" italic, the Arabic word plain.
    TColourTable parser(3, {{0, 1}, {2, 0}, {12, 2}, {16, 0}});
    parser.colors_[1].Style = fsBold;
    parser.colors_[2].Style = fsItalic;
    f.E->SetSyntaxParser(&parser);
    f.PaintAll();
    EXPECT_EQ(f.TextRuns(), (TRuns{{0, usfBold}, {3, 0}, {8, usfItalic}}));
    // The bold run was shaped in bold.
    EXPECT_GT(f.RunWidth(0), plainIf);

    // The palette changes its styles: the cached line is restyled in place and shaped again.
    TUniscribeLine* before = f.E->GetShapedLine(avMain, 0);
    f.E->PutShapedLine(avMain, before);
    parser.colors_[1].Style = 0;
    parser.colors_[2].Style = fsBold | fsUnderline;
    f.E->Repaint();
    EXPECT_EQ(f.TextRuns(), (TRuns{{0, 0}, {3, 0}, {8, usfBold | usfUnderline}}));
    TUniscribeLine* after = f.E->GetShapedLine(avMain, 0);
    f.E->PutShapedLine(avMain, after);
    EXPECT_EQ(after, before);
    EXPECT_EQ(f.RunWidth(0), plainIf);

    // Without colouring every run takes the view font's style.
    f.E->SetSyntaxParser(nullptr);
    EXPECT_EQ(f.TextRuns(), (TRuns{{0, 0}, {3, 0}, {8, 0}}));
  }
}

TEST(EditorSyntaxShaped, StylesFollowTheViewFontAndCutRunsInsideWords) {
  TShapedSyntax f(2);
  // A bold view font: every run is bold, the coloured ones add their own style. "se" of "else" is italic: the run
  // is cut at character 10; the Arabic word's first two letters are coloured without a style of their own.
  QFont bold(QStringLiteral("DejaVu Sans"), 12);
  bold.setBold(true);
  f.View->setFont(bold);
  TColourTable parser(3, {{0, 0}, {3, 1}, {7, 0}, {14, 2}});
  parser.colors_[2].Style = fsItalic;
  f.E->SetSyntaxParser(&parser);
  f.PaintAll();
  EXPECT_EQ(f.TextRuns(), (TRuns{{0, usfBold}, {3, usfBold}, {8, usfBold}, {10, usfBold | usfItalic}}));
  // The colouring moves the italic start into the next character: the line is built again with the new cut.
  f.E->SetSyntaxParser(nullptr);
  TColourTable later(3, {{0, 0}, {15, 2}});
  later.colors_[2].Style = fsItalic;
  f.E->SetSyntaxParser(&later);
  f.PaintAll();
  EXPECT_EQ(f.TextRuns(), (TRuns{{0, usfBold}, {3, usfBold}, {8, usfBold}, {11, usfBold | usfItalic}}));
}

}  // namespace

}  // namespace editorsyntax_shaped_test
