// A colouring parser and the editors that colour with it may go in either order: a parser freed first leaves
// every editor it coloured plain and working (also while its thread was colouring in the background), and an
// editor freed or switched to another parser leaves nothing of itself with the old parser.
#include <gtest/gtest.h>

#include <QApplication>
#include <chrono>
#include <memory>

#include "editorfeatures/SyntaxTestParsers.h"
#include "editorsyntax_fixture.h"
#include "editorviews/HexFixture.h"
#include "editorviews/VQEditHexSyntax.h"

using namespace syntest;

namespace {

const TSyntaxArray kRuns = {{0, 1}, {3, 0}, {8, 2}, {10, 0}};  // over "int x = 42;"

TEST(SyntaxParserLifetime, AParserFreedFirstLeavesItsTextEditorsPlainAndWorking) {
  TSyntaxFixture f("int x = 42;\n");
  TSyntaxFixture g("int x = 42;\n");
  auto parser = std::make_unique<TColourTable>(3, kRuns);
  f.E->SetSyntaxParser(parser.get());
  g.E->SetSyntaxParser(parser.get());
  f.PaintAll();
  ASSERT_EQ(f.Colours(0)[0], Q(TColourTable::Fg(1)));
  EXPECT_EQ(parser->UserCount(), 2u);

  parser.reset();
  for (TSyntaxFixture* x : {&f, &g}) {
    EXPECT_EQ(x->E->GetSyntaxParser(), nullptr);
    EXPECT_EQ(x->E->SyntaxData(avMain), nullptr);
    x->PaintAll();
    EXPECT_EQ(x->Letters(0, {x->Font()}), "aaaaaaaaaaa");
    x->Caret(0);
    x->E->InsertString(u"zz");
    EXPECT_EQ(x->E->DataSize(), 14);
  }
  // Another parser takes over as if none had been there.
  TColourTable next(3, kRuns);
  f.E->SetSyntaxParser(&next);
  f.PaintAll();
  EXPECT_EQ(f.Colours(0)[0], Q(TColourTable::Fg(1)));
}

TEST(SyntaxParserLifetime, AThreadedParserFreedWhileColouringStopsAndLetsGo) {
  TSyntaxFixture f("int x = 42;\nint y = 43;\nint z = 44;\n");
  auto parser = std::make_unique<synt::TGateParser>(2);
  parser->QuickWait = std::chrono::milliseconds(1);
  parser->GatePos = 4;  // the thread holds after committing nothing past position 4
  f.E->SetSyntaxParser(parser.get());
  f.PaintAll();
  ASSERT_TRUE(parser->Reached.WaitFor(std::chrono::seconds(20)));
  ASSERT_TRUE(parser->IsBackgroundParsing());

  parser.reset();  // stops the held thread, then the editor lets go
  EXPECT_EQ(f.E->GetSyntaxParser(), nullptr);
  EXPECT_EQ(f.E->SyntaxData(avMain), nullptr);
  QApplication::processEvents();  // a report posted before the stop finds a plain editor
  f.PaintAll();
  EXPECT_EQ(f.Letters(0, {f.Font()}), "aaaaaaaaaaa");
}

TEST(SyntaxParserLifetime, AParserFreedFirstLeavesItsHexEditorPlain) {
  hextest::THexFixture f(hextest::Counting(48), 80, 6, true);
  auto& syn = static_cast<TVQEditorHexSyntax&>(f.hex());
  auto parser = std::make_unique<TColourTable>(3, TSyntaxArray{{0, 1}, {8, 0}});
  syn.SetSyntaxParser(parser.get());
  f.view.repaint();
  ASSERT_TRUE(syn.ColoringUsable(avMain));

  parser.reset();
  EXPECT_EQ(syn.GetSyntaxParser(), nullptr);
  EXPECT_FALSE(syn.ColoringUsable(avMain));
  f.view.repaint();
  f.place(0, true);
  QTest::keyClicks(&f.view, "ff");
  EXPECT_EQ(f.hex().DataSize(), 49);
}

TEST(SyntaxParserLifetime, EditorsFreedOrSwitchedLeaveNothingWithTheOldParser) {
  TColourTable first(3, kRuns), second(3, kRuns);
  TSyntaxFixture f("int x = 42;\n");
  f.E->SetSyntaxParser(&first);
  EXPECT_EQ(first.UserCount(), 1u);
  f.E->SetSyntaxParser(&second);
  EXPECT_EQ(first.UserCount(), 0u);
  EXPECT_EQ(second.UserCount(), 1u);
  // Editors that go with their parser still set.
  {
    hextest::THexFixture h(hextest::Counting(16), 80, 6, true);
    static_cast<TVQEditorHexSyntax&>(h.hex()).SetSyntaxParser(&second);
    TSyntaxView v;
    v.InitEditor();
    v.Syn().SetSyntaxParser(&second);
    EXPECT_EQ(second.UserCount(), 3u);
  }
  EXPECT_EQ(second.UserCount(), 1u);
}

}  // namespace
