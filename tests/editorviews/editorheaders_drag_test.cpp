// Dragging in the header strip of a shown window selects whole columns: on every line without a selection, on the
// selection's lines with one, on every line again with Ctrl; a press over the line-number margin is taken and does
// nothing; beyond the text area's edge the view scrolls; a proportional font leaves the strip inert.
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QTest>

#include "editorheaders_fixture.h"

using namespace hdrtest;

namespace {

const char kTenLines[] =
    "0123456789abcdef\n0123456789abcdef\n0123456789abcdef\n0123456789abcdef\n0123456789abcdef\n"
    "0123456789abcdef\n0123456789abcdef\n0123456789abcdef\n0123456789abcdef\n0123456789abcdef\n";

struct TShownHeaders : edtext::TShownFixtureOf<THeaderView> {
  explicit TShownHeaders(std::string_view Text) : TShownFixtureOf(Text), H(View->H()) {
    View->setFocus();
    QApplication::processEvents();
    H.SetColumnHeaders(&Initial);
    H.SetColumnRuler(-1);
  }
  // A point in the strip at the left edge of a column (the caret stands between characters, so the column is
  // rounded to the nearest boundary).
  QPoint Strip(int Column) const {
    return QPoint(View->TextRect.left() + H.LeftMargin + Column * 10 + 1, View->TextRect.top() + 8);
  }
  void Move(const QPoint& P, Qt::KeyboardModifiers Mods = Qt::NoModifier) {
    QMouseEvent e(QEvent::MouseMove, P, View->mapToGlobal(P), Qt::NoButton, Qt::LeftButton, Mods);
    QApplication::sendEvent(View.get(), &e);
  }
  void Drag(int From, int To, Qt::KeyboardModifiers Mods = Qt::NoModifier) {
    QTest::mousePress(View.get(), Qt::LeftButton, Mods, Strip(From));
    Move(Strip(To), Mods);
    QTest::mouseRelease(View.get(), Qt::LeftButton, Mods, Strip(To));
  }
  // The block selected: low and high column, low and high line.
  std::array<int, 4> Block() const {
    std::array<int, 4> b{};
    E->Selection(avMain).GetBlockBounds(b[0], b[1], b[2], b[3]);
    return b;
  }

  TVQEditorColumnHeaderList Initial = Headers({{0, u"A"}, {8, u"B"}});
  TVQEditorColumnHeaders& H;
};

TEST(EditorHeadersDrag, SelectsColumnsOnTheLinesItFinds) {
  struct TCase {
    const char* Name;
    bool Select;  // lines 5 to 8 selected before the drag
    Qt::KeyboardModifiers Mods;
    int FirstLine, LastLine;
  };
  const TCase cases[] = {
      {"no selection: every line", false, Qt::NoModifier, 0, 10},
      {"selection of lines 5 to 8", true, Qt::NoModifier, 5, 8},
      {"Ctrl: every line", true, Qt::ControlModifier, 0, 10},
  };
  for (const TCase& c : cases) {
    TShownHeaders w(kTenLines);
    if (c.Select) w.E->SelectOffsets(false, 5 * 17 + 1, 8 * 17 + 3);
    w.Drag(2, 5, c.Mods);
    EXPECT_FALSE(w.H.HeaderDragging()) << c.Name;
    ASSERT_TRUE(w.E->Selection(avMain).Rectangular) << c.Name;
    EXPECT_EQ(w.Block(), (std::array<int, 4>{2, 5, c.FirstLine, c.LastLine})) << c.Name;
  }
}

TEST(EditorHeadersDrag, FollowsThePointerBothWays) {
  TShownHeaders w(kTenLines);
  QTest::mousePress(w.View.get(), Qt::LeftButton, Qt::NoModifier, w.Strip(6));
  EXPECT_TRUE(w.H.HeaderDragging());
  w.Move(w.Strip(9));
  EXPECT_EQ(w.Block(), (std::array<int, 4>{6, 9, 0, 10}));
  w.Move(w.Strip(3));  // back over the start: the block reaches to the left of it
  EXPECT_EQ(w.Block(), (std::array<int, 4>{3, 6, 0, 10}));
  // Beyond the right edge the view scrolls instead; back inside the scrolling stops.
  w.Move(QPoint(w.View->TextRect.right() + 2, w.Strip(0).y()));
  EXPECT_TRUE(w.View->EditorDrivenScroll);
  EXPECT_EQ(w.Block(), (std::array<int, 4>{3, 6, 0, 10}));
  w.Move(w.Strip(4));
  EXPECT_FALSE(w.View->EditorDrivenScroll);
  EXPECT_EQ(w.Block(), (std::array<int, 4>{4, 6, 0, 10}));
  QTest::mouseRelease(w.View.get(), Qt::LeftButton, Qt::NoModifier, w.Strip(4));
  EXPECT_FALSE(w.H.HeaderDragging());
  // Moves after the release select nothing more.
  w.Move(w.Strip(1));
  EXPECT_EQ(w.Block(), (std::array<int, 4>{4, 6, 0, 10}));
}

TEST(EditorHeadersDrag, PressOverTheMarginIsTakenAndDoesNothing) {
  TShownHeaders w(kTenLines);
  w.E->SetNumberLines(numLines);
  ASSERT_GT(w.H.LeftMargin, 0);
  w.E->SetCaretOffset(20);
  const QPoint margin(w.View->TextRect.left() + 2, w.View->TextRect.top() + 8);
  QTest::mousePress(w.View.get(), Qt::LeftButton, Qt::NoModifier, margin);
  w.Move(w.Strip(5));
  QTest::mouseRelease(w.View.get(), Qt::LeftButton, Qt::NoModifier, w.Strip(5));
  EXPECT_FALSE(w.H.HeaderDragging());
  EXPECT_EQ(w.E->GetCaretOffset(), 20);
  EXPECT_FALSE(w.E->HasSelection());
}

TEST(EditorHeadersDrag, ProportionalFontStripIsInert) {
  TShownHeaders w(kTenLines);
  w.View->Width = [](char16_t C) { return C == u'i' ? 4 : 10; };
  w.E->LayoutChanged();
  ASSERT_FALSE(w.E->FixedPitch);
  w.Drag(2, 5);
  EXPECT_FALSE(w.H.HeaderDragging());
  EXPECT_FALSE(w.E->Selection(avMain).Rectangular);
}

// A text selection dragged up over the strip scrolls up as it would above the text area.
TEST(EditorHeadersDrag, TextSelectionDraggedOverTheStripScrollsUp) {
  TShownHeaders w(kTenLines);
  const int lineTop = w.View->TextRect.top() + w.H.TopMargin;
  const QPoint inText(w.View->TextRect.left() + w.H.LeftMargin + 31, lineTop + 25);
  QTest::mousePress(w.View.get(), Qt::LeftButton, Qt::NoModifier, inText);
  ASSERT_FALSE(w.H.HeaderDragging());
  w.Move(QPoint(inText.x(), lineTop + 3));
  EXPECT_EQ(w.View->Directions & sdUp, 0) << "still over the text";
  w.Move(w.Strip(3));
  EXPECT_NE(w.View->Directions & sdUp, 0);
  QTest::mouseRelease(w.View.get(), Qt::LeftButton, Qt::NoModifier, w.Strip(3));
}

TEST(EditorHeadersDrag, WithoutAHeaderLineThePressGoesToTheText) {
  TShownHeaders w(kTenLines);
  w.H.SetColumnRuler(0);
  QTest::mousePress(w.View.get(), Qt::LeftButton, Qt::NoModifier, w.Strip(3));
  EXPECT_FALSE(w.H.HeaderDragging());
  EXPECT_EQ(w.E->GetCaretOffset(), 3) << "the press placed the caret on line 0";
  QTest::mouseRelease(w.View.get(), Qt::LeftButton, Qt::NoModifier, w.Strip(3));
}

}  // namespace
