// The syntax-coloured editor in a shown window driven by QTest: typed text moves the bracket highlight along, a
// double click on text whose scheme element has a click action reaches the action handler instead of selecting the
// word, and the window's own paints show the colours.
#include <gtest/gtest.h>

#include <QTest>

#include "editorfeatures/customscheme_fixtures.h"
#include "editorsyntax_fixture.h"

using namespace syntest;

namespace {

// A shown window over its own buffer.
struct TShownSyntax {
  explicit TShownSyntax(std::string_view Text) : Buffer(TVQEditorDataBuffered::CreateFromEncoded(Text, dfUtf8)) {
    View = std::make_unique<TSyntaxView>();
    View->resize(400, 200);
    View->show();
    QApplication::processEvents();
    View->InitEditor();
    E = &View->Syn();
    E->UndoManager = &Undo;
    E->SetData(Buffer.get());
    E->LayoutChanged();
    View->setFocus();
    QApplication::processEvents();
  }
  ~TShownSyntax() {
    E->SetSyntaxParser(nullptr);
    E->SetData(nullptr);
    E->UndoManager = nullptr;
    View.reset();
  }
  // The middle of the character at Column of Line, in window coordinates.
  QPoint At(int Column, int Line) const {
    return QPoint(View->TextRect.left() + E->LeftMargin + Column * 10 + 5, View->TextRect.top() + Line * 16 + 8);
  }
  std::string Text() const { return edtext::BufferBytes(*Buffer); }

  TUndoBase Undo;
  std::unique_ptr<TVQEditorData> Buffer;
  std::unique_ptr<TSyntaxView> View;
  TVQEditorSyntax* E = nullptr;
};

TEST(EditorSyntaxWidget, TypingBeforeAHighlightedBracketMovesTheHighlight) {
  TShownSyntax w("call(a, b);\n");
  TColourTable parser(2, {{0, 1}, {4, 0}});
  w.E->SetSyntaxParser(&parser);
  w.E->SetMatchBrackets(true);
  w.E->SetCaretOffset(4);
  ASSERT_EQ(w.E->Brackets(avMain).BracketStart, 4);
  ASSERT_EQ(w.E->Brackets(avMain).MatchStart, 9);
  QTest::keyClicks(w.View.get(), "xy");
  QApplication::processEvents();
  EXPECT_EQ(w.Text(), "callxy(a, b);\n");
  EXPECT_EQ(w.E->Brackets(avMain).BracketStart, 6);
  EXPECT_EQ(w.E->Brackets(avMain).MatchStart, 11);
  // The window's paint shows the bracket colours where the brackets are now.
  w.View->Pieces.clear();
  w.View->repaint();
  std::vector<QColor> backgrounds;
  for (const TSyntaxView::TPiece& p : w.View->Pieces)
    if (p.Text == u"(" || p.Text == u")") backgrounds.push_back(p.Background);
  ASSERT_EQ(backgrounds.size(), 2u);
  EXPECT_EQ(backgrounds[0], w.E->BracketColors[0]);
  EXPECT_EQ(backgrounds[1], w.E->BracketColors[0]);
}

TEST(EditorSyntaxWidget, DoubleClickOnAnActionGoesToTheHandler) {
  using namespace cscs;
  El link;
  link.regex = "go:\\w+";
  link.action = actOpenBrowser;
  const auto parser = Load(With({link}));
  std::vector<std::string> events;
  parser->OnAction = [&](TVQLinearEditor* Editor, TCSCSAction A, int64_t Start, int64_t Stop, const std::u16string& S,
                         const std::u16string&, const std::u16string&) {
    events.push_back(std::to_string(A) + " " + std::to_string(Start) + "-" + std::to_string(Stop) + " " + N(S) +
                     (Editor != nullptr ? " editor" : ""));
  };
  TShownSyntax w("see go:there and more\n");
  w.E->SetSyntaxParser(parser.get());
  w.View->repaint();
  ASSERT_TRUE(w.E->ColoringActive(avMain));
  QTest::mouseDClick(w.View.get(), Qt::LeftButton, Qt::NoModifier, w.At(6, 0));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], "4 4-12 go:there editor");
  EXPECT_FALSE(w.E->HasSelection());  // the word was not selected
  // A double click on plain text selects the word as ever.
  QTest::mouseDClick(w.View.get(), Qt::LeftButton, Qt::NoModifier, w.At(15, 0));
  EXPECT_EQ(events.size(), 1u);
  std::u16string selected;
  w.E->GetSelectedText(selected);
  EXPECT_EQ(selected, u"and");
}

}  // namespace
