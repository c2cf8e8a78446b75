// The text editor in a real view with DejaVu Sans Mono, clicked with QTest: the click's caret offset and column
// follow from the font's measured cell, whatever size the font renders at. The view here turns a left click into
// CaretToPoint; the window's own mouse handling is the window's business.
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QtTest/QTest>

#include "editor/UndoBase.h"
#include "editor/VQCaret.h"
#include "editor/VQEditorText.h"
#include "editor/VQEditorWindow.h"
#include "editortext_fixture.h"
#include "textbuffer/VQEditDataBuffered.h"

namespace {

class TClickView : public edtext::TTextEditorView {
 public:
  TClickView() {
    QFont f("DejaVu Sans Mono");
    f.setPointSize(12);
    setFont(f);
    resize(500, 300);
  }

 protected:
  void mousePressEvent(QMouseEvent* Event) override {
    if (Event->button() == Qt::LeftButton)
      Editor->CaretToPoint(Event->position().toPoint().x(), Event->position().toPoint().y());
  }
};

struct TClickFixture {
  explicit TClickFixture(std::string_view Text, TCaretShape Shape) {
    View.show();
    QApplication::processEvents();
    View.InitEditor();
    View.SetCaret(NewPaintedCaret(Shape, cbSteady, &View));
    E = &View.Ed();
    E->UndoManager = &Undo;
    Buffer = TVQEditorDataBuffered::CreateFromEncoded(Text, dfUtf8);
    E->SetData(Buffer.get());
    E->LayoutChanged();
  }
  ~TClickFixture() {
    E->SetData(nullptr);
    E->UndoManager = nullptr;
  }
  // A point inside character Column of display line Line, at Fraction of its width.
  QPoint Cell(int Column, int Line, double Fraction) const {
    return {View.TextRect.left() + static_cast<int>((Column + Fraction) * E->CharWidth),
            View.TextRect.top() + Line * E->LineHeight + E->LineHeight / 2};
  }

  TClickView View;
  TUndoBase Undo;
  std::unique_ptr<TVQEditorData> Buffer;
  TVQEditorText* E = nullptr;
};

TEST(EditorTextClick, TheFontIsMonospacedAndMeasured) {
  TClickFixture f("abc", csBar);
  EXPECT_TRUE(f.E->FixedPitch);
  EXPECT_GT(f.E->CharWidth, 3);
  EXPECT_GT(f.E->LineHeight, 8);
  EXPECT_EQ(f.E->SpaceWidth, f.E->CharWidth);
  EXPECT_TRUE(f.E->RectangularAllowed);
}

TEST(EditorTextClick, ClicksPlaceTheCaret) {
  struct {
    TCaretShape Shape;
    int Column, Line;
    double Fraction;
    int64_t Offset;
    int CaretColumn;
  } cases[] = {
      {csBar, 2, 0, 0.25, 2, 2},     // left half of "c": before it
      {csBar, 2, 0, 0.75, 3, 3},     // right half: after it
      {csSquare, 2, 0, 0.75, 2, 2},  // a block caret stays on the character
      {csBar, 1, 1, 0.25, 6, 1},     // second line "x\ty": the "\t" at column 1
      {csBar, 5, 1, 0.5, 7, 8},      // inside the tab's span, in its right half: after the tab
      {csBar, 3, 1, 0.2, 6, 1},      // its left half: before it
      {csBar, 40, 0, 0.0, 4, 4},     // beyond the end without editBeyondEOL: the line end
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "shape " << c.Shape << " column " << c.Column << " line " << c.Line);
    TClickFixture f("abcd\nx\ty", c.Shape);
    QTest::mouseClick(&f.View, Qt::LeftButton, Qt::NoModifier, f.Cell(c.Column, c.Line, c.Fraction));
    EXPECT_EQ(f.E->GetCaretOffset(), c.Offset);
    EXPECT_EQ(f.E->ActiveCaret().Column, c.CaretColumn);
    EXPECT_EQ(f.E->ActiveCaret().Line, c.Line);
    EXPECT_EQ(f.View.Caret()->Rect.left(), f.E->CaretRects[avMain].left());
  }
}

TEST(EditorTextClick, BeyondTheEndWithEditBeyondEOL) {
  TClickFixture f("abcd\nx", csBar);
  TVQEditorOptions o = f.E->Options;
  o.Include(editBeyondEOL);
  f.E->SetOptions(o);
  QTest::mouseClick(&f.View, Qt::LeftButton, Qt::NoModifier, f.Cell(9, 0, 0.1));
  EXPECT_EQ(f.E->GetCaretOffset(), 4);
  EXPECT_EQ(f.E->ActiveCaret().VirtualSpace, 5);
  EXPECT_EQ(f.E->ActiveCaret().Column, 9);
}

}  // namespace
