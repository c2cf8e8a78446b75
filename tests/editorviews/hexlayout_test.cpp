// The hex editor's geometry: bytes per row and pane widths by the window's width, cell width and line height with
// the extra spacings, the row text, points and positions both ways, scroll bars, scrolling, the coupling of the
// two views, the caret's visibility, selection rectangles and page starts. All in 8 x 16 pixel cells.
#include <gtest/gtest.h>

#include <QScrollBar>

#include "editorviews/HexFixture.h"

using hextest::Counting;
using hextest::kCell;
using hextest::kRow;
using hextest::THexFixture;

TEST(HexLayout, BytesPerRowFollowTheWindowsWidthOrTheFixedCount) {
  struct Case {
    int cells, fixed, perRow, hexWidth, rowWidth;
  };
  const Case cases[] = {
      {43, 0, 8, 25, 43},     {75, 0, 8, 25, 43},   {76, 0, 16, 50, 76},  {20, 0, 8, 25, 43},
      {200, 0, 40, 125, 175}, {43, 10, 10, 32, 52}, {43, 16, 16, 50, 76}, {43, 1, 1, 4, 15},
  };
  for (const Case& c : cases) {
    THexFixture f(Counting(100), c.cells, 4);
    if (c.fixed > 0) f.hex().SetBytesPerRow(c.fixed);
    const TVQEditorHex& h = f.hex();
    EXPECT_EQ(h.BytesPerRow[avMain], c.perRow) << c.cells << " cells, fixed " << c.fixed;
    EXPECT_EQ(h.HexWidth[avMain], c.hexWidth) << c.cells << " cells, fixed " << c.fixed;
    EXPECT_EQ(h.CharWidth[avMain], c.perRow);
    EXPECT_EQ(h.RowWidth[avMain], c.rowWidth) << c.cells << " cells, fixed " << c.fixed;
    EXPECT_EQ(h.HorzScrollMax[avMain], std::max(0, c.rowWidth - c.cells));
  }
}

TEST(HexLayout, ExtraSpacingIsIgnoredWhenItWouldShrinkACellToThreePixels) {
  THexFixture f(Counting(100), 43, 10);
  TVQEditorHex& h = f.hex();
  EXPECT_EQ(h.CellWidth, 8);
  EXPECT_EQ(h.LineHeight, 16);
  h.SetExtraSpacing(0, 0, -10);
  EXPECT_EQ(h.CellWidth, 8);
  h.SetExtraSpacing(-13, 0, -5);
  EXPECT_EQ(h.CellWidth, 8);  // 8 - 5 = 3 is not above 3: ignored
  EXPECT_EQ(h.LineHeight, 16);
  h.SetExtraSpacing(-12, 0, -4);
  EXPECT_EQ(h.CellWidth, 4);
  EXPECT_EQ(h.LineHeight, 4);
  h.SetExtraSpacing(4, 4, 2);
  EXPECT_EQ(h.CellWidth, 10);
  EXPECT_EQ(h.LineHeight, 20);
  EXPECT_EQ(h.RowPitch(), 24);
  EXPECT_EQ(h.VisibleRows[avMain], 160 / 24);
  // Inside a layout change the spacing is applied once, at its end.
  h.BeginLayoutChange();
  h.SetExtraSpacing(0, 0, 0);
  EXPECT_EQ(h.CellWidth, 10);
  h.EndLayoutChange();
  EXPECT_EQ(h.CellWidth, 8);
}

TEST(HexLayout, RowTextShowsTheAddressTheDigitsAndTheCharacters) {
  TVQHexView bare;
  bare.InitEditor();
  TVQEditorHex& h = bare.Hex();
  const uint8_t abc[] = {0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48};
  EXPECT_EQ(h.RowAddressText(0) + h.RowPaneText(avMain, abc, 8), u"00000000  41 42 43 44 45 46 47 48  ABCDEFGH");
  const uint8_t some[] = {0x09, 0x41, 0x00, 0xFF};
  EXPECT_EQ(h.RowPaneText(avMain, some, 4), u"09 41 00 FF              \u00B7A\u00B7\u00FF    ");
  EXPECT_EQ(h.RowAddressText(0x10), u"00000010  ");
  EXPECT_EQ(h.RowPaneText(avMain, nullptr, 0), std::u16string(33, u' '));  // the empty last row
  EXPECT_EQ(TVQEditorHex::ByteChar(0x09), u'\u00B7');
  EXPECT_EQ(TVQEditorHex::ByteChar(0x41), u'A');
  // Addresses of 4 GB and more take more digits.
  EXPECT_EQ(h.AddressDigitsFor(0xFFFFFFFFLL), 8);
  EXPECT_EQ(h.AddressDigitsFor(0x100000000LL), 9);
  EXPECT_EQ(h.AddressDigitsFor(0x5000000000LL), 10);
  h.AddressDigits = 9;
  EXPECT_EQ(h.RowAddressText(0x123456780LL), u"123456780  ");
}

TEST(HexLayout, SixteenBytesWithEightPerRowMakeThreeRows) {
  THexFixture f(Counting(16), 43, 10);
  f.view.Record = true;
  f.view.repaint();
  f.view.Record = false;
  EXPECT_EQ(f.hex().LastRow(avMain), 2);
  std::vector<std::u16string> addresses;
  for (const std::u16string& t : f.view.Texts())
    if (t.size() == 10 && t.substr(8) == u"  ") addresses.push_back(t);
  EXPECT_EQ(addresses, (std::vector<std::u16string>{u"00000000  ", u"00000008  ", u"00000010  "}));
}

// The point in the middle of row cell Cell (0: the address's first cell) of visible row Row.
TEST(HexLayout, PointsGiveCaretsInBothPanes) {
  struct Case {
    int cell, row;
    bool exact;
    const char* expected;  // "" for none
  };
  // 8 bytes per row, 20 bytes: rows 0..2, the last one holds 4 bytes. Address cells 0..9, hexadecimal pane
  // 10..34 (byte k at 10 + 3k + k div 8), character pane 35..42.
  const Case cases[] = {
      {10, 0, true, "0h1"},   {11, 0, true, "0h2"},  {12, 0, true, "1h1"},  // the space belongs to the next byte
      {13, 0, true, "1h1"},   {14, 0, true, "1h2"},  {31, 0, true, "7h1"},  {32, 0, true, "7h2"},
      {33, 0, true, "7h2"},   {34, 0, false, "0c"},  {34, 0, true, ""},     {35, 1, true, "8c"},
      {42, 1, true, "15c"},   {43, 1, false, "15c"}, {43, 1, true, "15c"},  {44, 1, true, ""},
      {50, 1, false, "15c"},  {50, 2, false, "20c"}, {12, 2, true, "17h1"}, {30, 2, true, ""},
      {30, 2, false, "20h1"}, {5, 1, true, ""},      {5, 1, false, "8h1"},  {12, 5, true, ""},
      {12, 5, false, "17h1"},
  };
  THexFixture f(Counting(20), 60, 8);
  for (const Case& c : cases) {
    const QPoint p = f.cellPoint(c.cell, c.row);
    TCaretPosPtr pos = f.hex().PosFromPoint(p.x(), p.y(), false, c.exact, avMain);
    std::string got;
    if (pos != nullptr) {
      const auto& h = dynamic_cast<const THexCaretPos&>(*pos);
      got = std::to_string(h.Offset) + (h.InHexPane ? (h.SecondNibble ? "h2" : "h1") : "c");
    }
    EXPECT_EQ(got, c.expected) << "cell " << c.cell << " row " << c.row << (c.exact ? " exact" : "");
  }
  // Above and below the text area.
  EXPECT_EQ(f.hex().PosFromPoint(f.cellPoint(12, 0).x(), 0, false, true, avMain), nullptr);
  EXPECT_NE(f.hex().PosFromPoint(f.cellPoint(12, 0).x(), 0, false, false, avMain), nullptr);
}

TEST(HexLayout, ClicksPlaceTheCaretByTheSameCellsButRightOfARowMeansTheNextRow) {
  struct Case {
    int cell, row;
    const char* expected;
  };
  const Case cases[] = {
      {10, 0, "0h1"}, {11, 0, "0h2"}, {12, 0, "1h1"}, {33, 0, "8h1"}, {34, 0, "8h1"}, {35, 0, "0c"},
      {42, 0, "7c"},  {43, 0, "8c"},  {55, 0, "8c"},  {55, 2, "20c"}, {55, 6, "20c"}, {2, 1, "8h1"},
  };
  THexFixture f(Counting(20), 60, 8);
  for (const Case& c : cases) {
    const QPoint p = f.cellPoint(c.cell, c.row);
    f.hex().CaretToPoint(p.x(), p.y());
    EXPECT_EQ(f.where(), c.expected) << "cell " << c.cell << " row " << c.row;
  }
}

TEST(HexLayout, TheCaretCellMatchesThePointOfEachPosition) {
  THexFixture f(Counting(64), 60, 8);
  for (const auto& [offset, hex, second] : {std::tuple{0, true, false}, std::tuple{9, true, true},
                                            std::tuple{12, false, false}, std::tuple{63, true, true}}) {
    const QRect cell = f.hex().CaretCell(THexCaretPos(hex, second, offset), avMain);
    EXPECT_EQ(cell.size(), QSize(kCell, kRow));
    TCaretPosPtr back = f.hex().PosFromPoint(cell.center().x(), cell.center().y(), false, true, avMain);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->Equals(THexCaretPos(hex, second, offset))) << offset;
  }
}

TEST(HexLayout, ScrollBarsScaleRowsIntoSixteenBits) {
  struct Case {
    int64_t size;
    int scale, max;
  };
  // 8 bytes per row: a last row of 100,000 is 800,000 bytes.
  const Case cases[] = {{800000, 4, 25000}, {32767 * 8, 1, 32767}, {32768 * 8, 2, 16384}, {0, 1, 0}};
  for (const Case& c : cases) {
    THexFixture f(std::string(static_cast<size_t>(c.size), 'a'), 43, 10);
    TVQScrollInfo info;
    int scale = 1;
    f.hex().ScrollToRow(avMain, 1000);
    f.hex().GetScrollInfo(Qt::Vertical, info, avMain, scale);
    EXPECT_EQ(scale, c.scale) << c.size;
    EXPECT_EQ(info.Max, c.max) << c.size;
    EXPECT_EQ(info.Page, 10 / c.scale);
    EXPECT_EQ(info.Pos, f.hex().TopRow[avMain] / c.scale);
  }
  THexFixture f(Counting(100), 20, 4);
  TVQScrollInfo info;
  int scale = 1;
  f.hex().SetHorzScroll(avMain, 5);
  f.hex().GetScrollInfo(Qt::Horizontal, info, avMain, scale);
  EXPECT_EQ(scale, 1);
  EXPECT_EQ(info.Max, 42);
  EXPECT_EQ(info.Page, 20);
  EXPECT_EQ(info.Pos, 5);
}

TEST(HexLayout, ScrollingIsLimitedAndTellsWhetherItCanGoOn) {
  THexFixture f(Counting(800), 20, 10);  // rows 0..100, 10 visible, rows 43 cells wide
  TVQEditorHex& h = f.hex();
  EXPECT_TRUE(h.ScrollBy(sdDown, avMain, 3, false, false));
  EXPECT_EQ(h.TopRow[avMain], 3);
  h.ScrollBy(sdDown, avMain, 50, false, false);  // at most a page
  EXPECT_EQ(h.TopRow[avMain], 13);
  h.ScrollBy(sdDown, avMain, 1, false, true);
  EXPECT_EQ(h.TopRow[avMain], 23);
  EXPECT_FALSE(h.ScrollBy(sdDown, avMain, 1, true, false));
  EXPECT_EQ(h.TopRow[avMain], 91);
  EXPECT_TRUE(h.ScrollBy(sdUp, avMain, 1, false, true));
  EXPECT_EQ(h.TopRow[avMain], 81);
  h.ScrollToRow(avMain, -5);
  EXPECT_EQ(h.TopRow[avMain], 0);
  EXPECT_TRUE(h.ScrollBy(sdRight, avMain, 4, false, false));
  EXPECT_EQ(h.HorzScroll[avMain], 4);
  EXPECT_FALSE(h.ScrollBy(sdRight, avMain, 1, false, true));
  EXPECT_EQ(h.HorzScroll[avMain], 23);
  EXPECT_FALSE(h.ScrollBy(sdLeft, avMain, 1, true, false));
  EXPECT_EQ(h.HorzScroll[avMain], 0);
}

TEST(HexLayout, TheCaretScrollsTwelveCellsPastTheEdgeItLeavesBy) {
  THexFixture f(Counting(800), 20, 10);
  TVQEditorHex& h = f.hex();
  h.SetHorzScroll(avMain, 20);
  // Row cell 20 is the first visible one: byte 3's second digit (10 + 9 + 1).
  f.place(3, true, true);
  EXPECT_EQ(h.HorzScroll[avMain], 8);
  h.SetHorzScroll(avMain, 0);
  f.place(5, false);                    // character pane cell 40, beyond the 20 visible cells
  EXPECT_EQ(h.HorzScroll[avMain], 23);  // (overhang 164 px div 8) + 12, limited to the largest scroll
  EXPECT_TRUE(h.CaretCell(h.ViewCaret(avMain), avMain).right() <= f.view.TextRect.right());
  // Rows: a caret below the view becomes the last visible row, one above it the top row.
  f.place(500, true);
  EXPECT_EQ(h.TopRow[avMain], 500 / 8 - 10 + 1);
  f.place(16, true);
  EXPECT_EQ(h.TopRow[avMain], 2);
  h.ScrollToRow(avMain, 50);
  h.CenterCaret(true);
  EXPECT_EQ(h.TopRow[avMain], 0);  // row 2 minus half of 10 rows, limited
}

TEST(HexLayout, CoupledViewsFollowEachOther) {
  THexFixture f(Counting(8 * 400), 43, 30);
  TVQHexView alternate(f.view, nullptr);
  alternate.SetScrollBars(ssNone);
  alternate.resize(hextest::WindowFor(43, 30));
  alternate.show();
  QApplication::processEvents();
  TVQEditorHex& h = f.hex();
  ASSERT_EQ(h.VisibleRows[avAlternate], 30);
  h.SetViewCoupling(1);
  h.ScrollToRow(avMain, 100);
  EXPECT_EQ(h.TopRow[avAlternate], 130);
  h.ScrollToRow(avAlternate, 200);
  EXPECT_EQ(h.TopRow[avMain], 170);
  h.SetViewCoupling(2);
  EXPECT_EQ(h.CoupledDistance, 30 * 8);
  h.ScrollToRow(avMain, 10);
  EXPECT_EQ(h.TopRow[avAlternate], 40);
  h.SetViewCoupling(0);
  h.ScrollToRow(avMain, 0);
  EXPECT_EQ(h.TopRow[avAlternate], 40);
}

TEST(HexLayout, SelectionRectanglesAndPageStarts) {
  THexFixture f(Counting(800), 60, 30);
  TVQEditorHex& h = f.hex();
  const QRect text = f.view.TextRect;
  QRect r;
  EXPECT_FALSE(h.GetSelectionRect(avMain, r));
  h.SelectOffsets(false, 4, 2);  // one row: from byte 2's digits to byte 3's character
  ASSERT_TRUE(h.GetSelectionRect(avMain, r));
  EXPECT_EQ(r.left(), text.left() + kCell * (10 + 6));
  EXPECT_EQ(r.right(), text.left() + kCell * (35 + 3 + 1) - 1);
  h.SelectOffsets(false, 20, 2);  // rows 0..2: the caret's pane from edge to edge
  f.place(20, false);
  ASSERT_TRUE(h.GetSelectionRect(avMain, r));
  EXPECT_EQ(r.left(), text.left() + kCell * 35);
  EXPECT_EQ(r.right(), text.left() + kCell * 43 - 1);
  EXPECT_EQ(r.top(), text.top());
  EXPECT_EQ(r.bottom(), text.top() + 3 * kRow - 1);

  std::vector<int64_t> pages;
  h.GetPageStarts(pages, nullptr, false);  // 100 rows, 30 a page
  EXPECT_EQ(pages, (std::vector<int64_t>{0, 30, 60, 90, 100}));
  THexSelectionRange range(100, 17);
  h.GetPageStarts(pages, &range, false);
  EXPECT_EQ(pages, (std::vector<int64_t>{2, 13}));
}
