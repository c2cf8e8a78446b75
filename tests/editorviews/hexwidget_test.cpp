// The hex editor in a real window driven by QTest: keys, clicks, drags, the wheel and the scroll bars, asserting
// the caret's offset, pane and digit and the selection.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QWheelEvent>

#include "editorviews/HexFixture.h"

using hextest::Counting;
using hextest::kCell;
using hextest::kRow;
using hextest::THexFixture;

// The steps run as one chain, so an expectation depends on the caret the step before it left. The
// expected text is the offset, then c for the character pane or h and the digit for the hex pane.
// With 8 bytes a row and 10 rows, Down takes 2 to 10 and PageDown takes 8 to 88; Ctrl+End stops at
// 800, one past the last byte.
TEST(HexWidget, ArrowKeysTabHomeEndAndPagesMoveTheCaret) {
  THexFixture f(Counting(800), 43, 10);
  TVQHexView& v = f.view;
  struct Step {
    int key;
    Qt::KeyboardModifiers mods;
    const char* where;
  };
  const Step steps[] = {
      {Qt::Key_Right, Qt::NoModifier, "1c"},      {Qt::Key_Tab, Qt::NoModifier, "1h1"},
      {Qt::Key_Right, Qt::NoModifier, "1h2"},     {Qt::Key_Right, Qt::NoModifier, "2h1"},
      {Qt::Key_Left, Qt::NoModifier, "1h2"},      {Qt::Key_Right, Qt::ControlModifier, "2h1"},
      {Qt::Key_Down, Qt::NoModifier, "10h1"},     {Qt::Key_End, Qt::NoModifier, "15h1"},
      {Qt::Key_Home, Qt::NoModifier, "8h1"},      {Qt::Key_PageDown, Qt::NoModifier, "88h1"},
      {Qt::Key_Up, Qt::NoModifier, "80h1"},       {Qt::Key_Backtab, Qt::ShiftModifier, "80c"},
      {Qt::Key_End, Qt::ControlModifier, "800c"}, {Qt::Key_Home, Qt::ControlModifier, "0c"},
  };
  for (const Step& s : steps) {
    QTest::keyClick(&v, static_cast<Qt::Key>(s.key), s.mods);
    EXPECT_EQ(f.where(), s.where) << "after key " << std::hex << s.key;
  }
  QTest::keyClick(&v, Qt::Key_End, Qt::ControlModifier);
  // Offset 800 lies in row 800 / 8 = 100, so the ten visible rows are 91 to 100.
  EXPECT_EQ(f.hex().TopRow[avMain], 100 - 10 + 1);  // the caret's row is the last visible one
}

TEST(HexWidget, ShiftWithArrowsSelects) {
  THexFixture f(Counting(100));
  TVQHexView& v = f.view;
  f.place(10, true);
  QTest::keyClick(&v, Qt::Key_Right, Qt::ShiftModifier);
  QTest::keyClick(&v, Qt::Key_Right, Qt::ShiftModifier);
  QTest::keyClick(&v, Qt::Key_Down, Qt::ShiftModifier);
  // The pair is anchor, then caret: 10 + 1 + 1 + 8 = 20.
  EXPECT_EQ(f.sel(), std::make_pair(int64_t{10}, int64_t{20}));
  EXPECT_EQ(f.where(), "20h1");
  QTest::keyClick(&v, Qt::Key_Left);
  EXPECT_FALSE(f.hex().HasSelection());
}

TEST(HexWidget, ClicksAndDragsInBothPanes) {
  THexFixture f(Counting(100), 43, 10);
  TVQHexView& v = f.view;
  // Row cells: address 0..9, byte k's digits at 10 + 3k + k div 8, characters from 35.
  QTest::mouseClick(&v, Qt::LeftButton, Qt::NoModifier, f.cellPoint(10 + 9 + 1, 1));
  // Byte 3 has its digits in cells 19 and 20, so cell 20 is the second digit; row 1 adds 8, giving
  // 11.
  EXPECT_EQ(f.where(), "11h2");
  QTest::mouseClick(&v, Qt::LeftButton, Qt::NoModifier, f.cellPoint(35 + 5, 2));
  EXPECT_EQ(f.where(), "21c");
  QTest::mouseClick(&v, Qt::LeftButton, Qt::NoModifier, f.cellPoint(10 + 5, 0));  // the space before byte 2
  // Cell 15 belongs to no digit; the click goes to the byte after it, whose first digit is in cell
  // 16.
  EXPECT_EQ(f.where(), "2h1");
  EXPECT_FALSE(f.hex().HasSelection());
  hextest::Drag(v, f.cellPoint(10 + 6, 0), f.cellPoint(10 + 18, 1));  // byte 2 to byte 14 (row 1, byte 6)
  EXPECT_EQ(f.sel(), std::make_pair(int64_t{2}, int64_t{14}));
  EXPECT_EQ(f.where(), "14h1");
  hextest::Drag(v, f.cellPoint(35 + 7, 3), f.cellPoint(35 + 1, 2));  // backwards in the character pane
  // The pair is not sorted: the drag starts at 3 * 8 + 7 = 31 and ends at 2 * 8 + 1 = 17, so the
  // anchor is the larger offset.
  EXPECT_EQ(f.sel(), std::make_pair(int64_t{31}, int64_t{17}));
  EXPECT_EQ(f.where(), "17c");
  // Shift+click beyond the anchor's side keeps the selected bytes: the far end becomes the anchor.
  QTest::mouseClick(&v, Qt::LeftButton, Qt::ShiftModifier, f.cellPoint(35 + 3, 5));
  EXPECT_EQ(f.sel(), std::make_pair(int64_t{17}, int64_t{43}));
  QTest::mouseClick(&v, Qt::LeftButton, Qt::ShiftModifier, f.cellPoint(35 + 3, 4));
  // The anchor stays at 17 now, as this click is still on the same side of it; the selection just
  // shrinks to 4 * 8 + 3 = 35.
  EXPECT_EQ(f.sel(), std::make_pair(int64_t{17}, int64_t{35}));
}

TEST(HexWidget, TheWheelScrollsAndTheBarsShowScaledPositions) {
  THexFixture f(Counting(800000), 43, 10);  // a last row of 100,000
  TVQHexView& v = f.view;
  v.SetScrollBars(ssBoth);
  QApplication::processEvents();
  const int lines = QApplication::wheelScrollLines();
  // An angle delta of -120 is one wheel notch down. The pixel delta is left empty, so only the
  // angle can cause the scrolling.
  QWheelEvent down(QPointF(50, 50), v.mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&v, &down);
  // The lines per notch come from the desktop settings, so the expectation is computed; one notch
  // moves at most a page.
  EXPECT_EQ(f.hex().TopRow[avMain], std::min(lines, f.hex().VisibleRows[avMain]));
  f.hex().ScrollToRow(avMain, 60000);
  QApplication::processEvents();
  QScrollBar* bar = v.VerticalScrollBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(v.ScrollScaleY, 4);
  // Row 60000 divided by the scale of 4 gives 15000.
  EXPECT_EQ(bar->value(), 15000);
  // Dragging the thumb scrolls by the scale.
  bar->setSliderPosition(20000);
  // The action is passed on by hand after the slider is placed; 20000 * 4 gives row 80000.
  v.ScrollBarAction(Qt::Vertical, QAbstractSlider::SliderMove);
  EXPECT_EQ(f.hex().TopRow[avMain], 80000);
}

TEST(HexWidget, ASplitWindowHasItsOwnCaretAndFollowsUnderCoupling) {
  THexFixture f(Counting(4000), 43, 10);
  // Built from the first view, this one works on the same editor. It is declared after the fixture
  // and so is destroyed before it.
  TVQHexView alternate(f.view, nullptr);
  alternate.SetScrollBars(ssNone);
  // The same size in cells as the fixture's window, and no scroll bars, so that points from
  // f.cellPoint hit the same cells here.
  alternate.resize(hextest::WindowFor(43, 10));
  alternate.show();
  QApplication::processEvents();
  TVQEditorHex& h = f.hex();
  QTest::mouseClick(&alternate, Qt::LeftButton, Qt::NoModifier, f.cellPoint(35 + 2, 0));
  EXPECT_EQ(h.ActiveView, avAlternate);
  // The caret offset is that of the active view, counted from whatever row the alternate view
  // shows at its top.
  EXPECT_EQ(h.GetCaretOffset(), h.TopRow[avAlternate] * 8 + 2);
  EXPECT_EQ(h.GetViewCaretOffset(avMain), 0);
  h.SetViewCoupling(1);
  QTest::keyClick(&alternate, Qt::Key_PageDown);
  // Under this coupling the main view shows the page just before the alternate one, ten rows
  // higher.
  EXPECT_EQ(h.TopRow[avMain], h.TopRow[avAlternate] - 10);
}
