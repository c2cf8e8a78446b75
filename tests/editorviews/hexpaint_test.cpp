// Painting the hex editor through a recording window: the runs of a row and their colours, only the visible rows,
// rows collected while updates are locked, and the pixels of the byte under the caret.
#include <gtest/gtest.h>

#include <QImage>

#include "editorviews/HexFixture.h"

using hextest::Counting;
using hextest::kCell;
using hextest::kRow;
using hextest::THexFixture;

namespace {

// The recorded text runs that start on visible row Row, in order, with their background colours.
std::vector<std::pair<std::u16string, QColor>> RunsOfRow(const hextest::TRecordingHexView& V, int Row) {
  std::vector<std::pair<std::u16string, QColor>> out;
  for (const auto& c : V.Calls)
    if (c.Text && c.Area.top() == V.TextRect.top() + Row * kRow) out.emplace_back(c.Chars, c.Background);
  return out;
}

}  // namespace

TEST(HexPaint, ARowIsPaintedInRunsBySelectionSearchRangeAndCaret) {
  THexFixture f("@ABCDEFGHIJKLMNO", 43, 4);
  f.view.SelectionColor = Qt::blue;
  f.view.SearchRangeColor = Qt::yellow;
  f.view.CurrentByteColor = Qt::red;
  TVQEditorHex& h = f.hex();
  f.place(3, false);
  h.SearchRange->Set(6, 8);
  h.SelectOffsets(false, 5, 1);
  f.view.Record = true;
  f.view.repaint();
  f.view.Record = false;
  const QColor base = f.view.palette().color(QPalette::Base);
  const std::vector<std::pair<std::u16string, QColor>> expected = {
      {u"00000000  ", base}, {u"40", base},     {u"@", base},      // byte 0
      {u" ", base},                                                // the gap before the selection is not selected
      {u"41 42", Qt::blue},  {u"AB", Qt::blue}, {u" ", Qt::blue},  // the gap inside the selection is
      {u"43", Qt::red},      {u"C", Qt::red},                      // the byte under the caret, a run of its own
      {u" ", Qt::blue},      {u"44", Qt::blue}, {u"D", Qt::blue},       {u" ", base},        {u"45", base},
      {u"E", base},          {u" ", base},      {u"46 47", Qt::yellow}, {u"FG", Qt::yellow},
  };
  EXPECT_EQ(RunsOfRow(f.view, 0), expected);
  // The last row holds nothing but its address and spaces.
  const auto last = RunsOfRow(f.view, 2);
  ASSERT_FALSE(last.empty());
  EXPECT_EQ(last.front().first, u"00000010  ");
  for (size_t i = 1; i < last.size(); ++i) EXPECT_EQ(last[i].first.find_first_not_of(u' '), std::u16string::npos);
}

TEST(HexPaint, OnlyTheVisibleRowsAreReadAndPainted) {
  THexFixture f(Counting(1 << 20), 43, 10);
  f.hex().ScrollToRow(avMain, 5000);
  f.view.Record = true;
  f.view.repaint();
  f.view.Record = false;
  std::vector<std::u16string> addresses;
  for (const std::u16string& t : f.view.Texts())
    if (t.size() == 10 && t.substr(8) == u"  ") addresses.push_back(t);
  ASSERT_EQ(addresses.size(), 10u);
  EXPECT_EQ(addresses.front(), f.hex().RowAddressText(5000 * 8));
  EXPECT_EQ(addresses.back(), f.hex().RowAddressText(5009 * 8));
}

TEST(HexPaint, RowsAreCollectedWhileUpdatesAreLockedAndPaintedOnce) {
  THexFixture f(Counting(400), 43, 20);
  TVQEditorHex& h = f.hex();
  h.BeginUpdate();
  f.place(3 * 8, true);
  f.place(7 * 8 + 2, true);
  EXPECT_EQ(h.PendingFirstRow[avMain], 0);
  EXPECT_EQ(h.PendingLastRow[avMain], 7);
  h.EndUpdate();
  EXPECT_EQ(h.PendingFirstRow[avMain], TVQEditorHex::kNoPendingFirst);
  EXPECT_EQ(h.PendingLastRow[avMain], -1);
  h.InvalidateView(avMain);  // the whole view: every row
  EXPECT_EQ(h.PendingFirstRow[avMain], 0);
  EXPECT_EQ(h.PendingLastRow[avMain], INT64_MAX);
}

TEST(HexPaint, TheByteUnderTheCaretShowsItsOwnColours) {
  THexFixture f(Counting(64), 43, 4);
  f.view.CurrentByteColor = QColor(255, 0, 0);
  f.view.ActiveLineHighlight = alhNever;
  f.place(9, true);  // row 1, byte 1
  const QImage shot = f.view.grab().toImage();
  const QRect text = f.view.TextRect;
  auto at = [&](int Cell, int Row) {
    return QColor(shot.pixel(text.left() + Cell * kCell + 1, text.top() + Row * kRow + 1));
  };
  EXPECT_EQ(at(10 + 3, 1), QColor(255, 0, 0));  // its digits
  EXPECT_EQ(at(35 + 1, 1), QColor(255, 0, 0));  // its character
  EXPECT_NE(at(10 + 6, 1), QColor(255, 0, 0));  // the next byte
  EXPECT_NE(at(10 + 3, 0), QColor(255, 0, 0));  // the row above
}
