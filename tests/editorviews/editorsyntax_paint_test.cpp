// Painting of the syntax-coloured editor, read back from a recording window: runs in their colours, what wins over
// them (brackets, selection), the fall back to plain text when the parser goes or fails, and a background parse
// whose report repaints the view on the window thread.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>

#include "editorsyntax_fixture.h"

namespace editorsyntax_paint_test {

using namespace syntest;

namespace {

// Runs over "int x = 42;": "int" colour 1, "42" colour 2, the rest plain.
const TSyntaxArray kRuns = {{0, 1}, {3, 0}, {8, 2}, {10, 0}};

TEST(EditorSyntaxPaint, RunsPaintInTheirColours) {
  TSyntaxFixture f("int x = 42;\nint y;\n");
  TColourTable parser(3, {{0, 1}, {3, 0}, {8, 2}, {10, 0}, {12, 1}, {15, 0}});
  f.E->SetSyntaxParser(&parser);
  f.PaintAll();
  const std::vector<QColor> palette = {f.Font(), Q(TColourTable::Fg(1)), Q(TColourTable::Fg(2))};
  EXPECT_EQ(f.Letters(0, palette), "bbbaaaaacca");
  EXPECT_EQ(f.Letters(1, palette), "bbbaaa");
  EXPECT_TRUE(f.E->ColoringActive(avMain));
  // What is coloured is not coloured again by the next paint.
  const int parses = parser.Parses;
  f.PaintAll();
  EXPECT_EQ(parser.Parses, parses);
}

TEST(EditorSyntaxPaint, SelectionAndBracketsWinOverRuns) {
  TSyntaxFixture f("f(int) x\n");
  TColourTable parser(2, {{0, 1}, {2, 0}});
  f.E->SetSyntaxParser(&parser);
  f.E->SetMatchBrackets(true);
  f.Caret(1);  // before "(": the bracket and its partner are highlighted
  f.PaintAll();
  EXPECT_EQ(f.Letters(0, {f.Font(), Q(TColourTable::Fg(1))}), "baaaaaaa");
  // The bracket colours stand on the bracket and its partner only.
  EXPECT_EQ(f.Letters(0, {f.View->palette().color(QPalette::Base), f.E->BracketColors[0]}, true), "abaaabaa");
  // A selection over coloured text takes the selection's colours; one ending on a bracket switches its highlight
  // off.
  f.E->SelectOffsets(false, 0, 2);
  f.PaintAll();
  const std::vector<QColor> bg = f.Colours(0, true);
  EXPECT_EQ(bg[0], bg[1]);
  EXPECT_NE(bg[0], f.E->BracketColors[0]);
  EXPECT_NE(f.Colours(0)[0], Q(TColourTable::Fg(1)));
}

TEST(EditorSyntaxPaint, UnmatchedBracketTakesTheUnmatchedColours) {
  TSyntaxFixture f("a(b\n");
  TColourTable parser(1, {});
  f.E->SetSyntaxParser(&parser);
  f.E->SetMatchBrackets(true);
  f.Caret(2);  // after "(": the character before the caret
  f.PaintAll();
  EXPECT_EQ(f.E->Brackets(avMain).State, 2);
  EXPECT_EQ(f.Colours(0)[1], f.E->BracketTextColors[2]);
  EXPECT_EQ(f.Colours(0, true)[1], f.E->BracketColors[2]);
}

TEST(EditorSyntaxPaint, NoParserOrFailingParserPaintsPlainText) {
  TSyntaxFixture f("int x = 42;\n");
  TColourTable parser(3, kRuns);
  f.E->SetSyntaxParser(&parser);
  f.PaintAll();
  ASSERT_NE(f.E->SyntaxData(avMain), nullptr);
  // Switching the parser off frees the data and paints plain text.
  f.E->SetSyntaxParser(nullptr);
  EXPECT_EQ(f.E->SyntaxData(avMain), nullptr);
  EXPECT_EQ(parser.Data, nullptr);
  f.PaintAll();
  EXPECT_EQ(f.Letters(0, {f.Font()}), "aaaaaaaaaaa");
  // A parser that fails switches colouring off for the editor instead of breaking the paint.
  parser.Throw = true;
  f.E->SetSyntaxParser(&parser);
  EXPECT_NO_THROW(f.PaintAll());
  EXPECT_EQ(f.E->GetSyntaxParser(), nullptr);
  EXPECT_EQ(f.E->SyntaxData(avMain), nullptr);
  EXPECT_EQ(f.Letters(0, {f.Font()}), "aaaaaaaaaaa");
}

// A parser on its own thread: the first paint waits only briefly and paints plain text; the thread's report posts
// a repaint to the window thread, which then paints the colours.
TEST(EditorSyntaxPaint, BackgroundParseRepaintsWhenItReports) {
  TSyntaxFixture f("abcdefghijklmnopqrstuvwxyz\n");
  synt::TGateParser parser(5);
  parser.Colors[1] = TSyntaxColor(Rgb(255, 0, 0), clDefault);
  parser.GatePos = 10;
  parser.QuickWait = std::chrono::milliseconds(1);
  f.E->SetSyntaxParser(&parser);
  f.PaintAll();
  ASSERT_TRUE(parser.Reached.WaitFor(std::chrono::seconds(10)));
  EXPECT_TRUE(f.E->WaitingForParse());
  EXPECT_FALSE(f.E->ColoringActive(avMain));
  EXPECT_EQ(f.Letters(0, {f.Font()}), std::string(26, 'a'));
  parser.Release();
  QElapsedTimer clock;
  clock.start();
  // The first report may cover only the start of the line: wait for the parse to end and its repaint to come.
  while ((f.E->ParsedRepaints == 0 || parser.IsBackgroundParsing()) && clock.elapsed() < 10000)
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  ASSERT_GT(f.E->ParsedRepaints, 0);
  EXPECT_FALSE(f.E->WaitingForParse());
  f.PaintAll();
  EXPECT_EQ(f.Letters(0, {f.Font(), Q(Rgb(255, 0, 0))}), "aaaaabbbbbaaaaabbbbbaaaaab");
  f.E->SetSyntaxParser(nullptr);
}

// Typing while the thread colours the text: the thread stops or pauses for the edit, the colouring starts again
// where the edit invalidated it, and the screen ends up coloured from the new text.
TEST(EditorSyntaxPaint, TypingDuringABackgroundParse) {
  TSyntaxFixture f("abcdefghijklmnopqrstuvwxyz\n");
  synt::TGateParser parser(5);
  parser.Colors[1] = TSyntaxColor(Rgb(255, 0, 0), clDefault);
  parser.GatePos = 20;
  parser.QuickWait = std::chrono::milliseconds(1);
  f.E->SetSyntaxParser(&parser);
  f.PaintAll();
  ASSERT_TRUE(parser.Reached.WaitFor(std::chrono::seconds(10)));
  f.Caret(2);
  f.E->InsertString(u"XY");
  parser.GatePos = -1;
  parser.Release();
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 10000) {
    f.PaintAll();
    if (f.E->ColoringActive(avMain) && !parser.IsBackgroundParsing()) break;
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  ASSERT_TRUE(f.E->ColoringActive(avMain));
  f.PaintAll();
  EXPECT_EQ(f.Letters(0, {f.Font(), Q(Rgb(255, 0, 0))}), "aaaaabbbbbaaaaabbbbbaaaaabbb");
  f.E->SetSyntaxParser(nullptr);
}

}  // namespace

}  // namespace editorsyntax_paint_test
