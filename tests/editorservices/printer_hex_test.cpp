// The hex editor on printed pages: rows fill the page's text width in steps of four bytes, and the offsets keep
// a cell off the margin line. Measured on the painted preview and on the layout the printer view gets.
#include <gtest/gtest.h>

#include <QImage>
#include <memory>

#include "PrintFixture.h"
#include "editorviews/VQEditHex.h"
#include "editorviews/VQHexView.h"

namespace {

using edsvc::TVQEditorPrinter;

// A hex panel over 4,096 bytes and a printer view showing a copy of its editor, at zoom 100.
struct THexPrint {
  explicit THexPrint(double LeftMargin, double RightMargin) {
    std::string bytes(4096, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('A' + i % 26);
    Buffer = TVQEditorDataBuffered::CreateFromEncoded(bytes, dfBytes);
    Printer = printtest::MakePdfPrinter(Dir.filePath("out.pdf"), 0.25);
    const QFont font("DejaVu Sans Mono", 10);
    Panel.setFont(font);
    Panel.resize(600, 400);
    (void)Panel.winId();
    Panel.InitEditor();
    PanelHex().SetData(Buffer.get());
    Panel.Editor->LayoutChanged();
    View.setFont(font);
    View.SetPrinter(Printer.get());
    (void)View.winId();
    View.SetMargins(LeftMargin, 1, RightMargin, 1);
    Copy = Panel.Editor->CloneForView(&View);
    View.SetEditor(Copy.get());
    View.SetZoom(100);
  }
  ~THexPrint() {
    View.SetEditor(nullptr);
    Copy.reset();
    PanelHex().SetData(nullptr);
  }
  TVQEditorHex& PanelHex() { return Panel.Hex(); }
  TVQEditorHex& Hex() { return static_cast<TVQEditorHex&>(*Copy); }

  QTemporaryDir Dir;
  std::unique_ptr<QPrinter> Printer;
  std::unique_ptr<TVQEditorData> Buffer;
  TVQHexView Panel;
  TVQEditorPrinter View;
  std::unique_ptr<TVQViewableEditor> Copy;
};

bool Ink(const QImage& Image, int X, int Y) { return qGray(Image.pixel(X, Y)) < 128; }

TEST(PrinterHex, RowsFillThePageWidthInStepsOfFourBytes) {
  // Letter paper, 8.5 inches: the text widths of these margins hold different row lengths.
  const std::pair<double, double> margins[] = {{1, 1}, {0.5, 0.5}, {2.5, 2.5}, {1, 3}};
  for (const auto& [left, right] : margins) {
    SCOPED_TRACE(testing::Message() << "margins " << left << " and " << right);
    THexPrint p(left, right);
    TVQEditorHex& hex = p.Hex();
    const int cells = p.View.TextRect.width() / hex.CellWidth;
    const int perRow = hex.BytesPerRow[avMain];
    EXPECT_EQ(perRow % 4, 0);
    EXPECT_LE(hex.RowWidth[avMain], cells) << "the row fits";
    // Four more bytes (their hexadecimal cells, a group gap when they start a group, their characters) do not.
    const int more = 4 * 4 + (perRow % 8 == 0 ? 1 : 0);
    EXPECT_GT(hex.RowWidth[avMain] + more, cells) << "the row leaves no room for four more bytes";
    // The text of every byte of a page is painted once: the pages hold the rows of the buffer.
    EXPECT_EQ(p.View.PageStarts().back(), (4096 + perRow - 1) / perRow);
  }
}

TEST(PrinterHex, OffsetsKeepACellOffTheMarginLine) {
  THexPrint p(1, 1);
  const QImage shot = p.View.grab().toImage();
  const QRect text = p.View.PageRectToScreen(p.View.TextRect);
  const int cell = p.Hex().CellWidth * 96 / 300;  // a cell at zoom 100
  ASSERT_GT(cell, 3);
  // The band of the first row: between the margin line and the first digit no ink; the digit follows within
  // the second cell.
  const int rowTop = text.top() + 1, rowBottom = text.top() + p.Hex().LineHeight * 96 / 300 - 1;
  int firstInk = -1;
  for (int x = text.left() + 2; x < text.left() + 3 * cell && firstInk < 0; ++x)
    for (int y = rowTop; y <= rowBottom && firstInk < 0; ++y)
      if (Ink(shot, x, y)) firstInk = x;
  ASSERT_GE(firstInk, 0) << "the first row's offset is painted";
  EXPECT_GE(firstInk, text.left() + cell - 1) << "a blank cell between the margin line and the offset";
  EXPECT_LT(firstInk, text.left() + 2 * cell);
  // The row's last character stands inside the right margin line.
  int lastInk = -1;
  for (int x = text.right() - 1; x > text.left() && lastInk < 0; --x)
    for (int y = rowTop; y <= rowBottom && lastInk < 0; ++y)
      if (Ink(shot, x, y)) lastInk = x;
  EXPECT_LT(lastInk, text.right() - 1);
  EXPECT_GT(lastInk - text.left(), text.width() * 3 / 4) << "the row spans most of the line";
}

}  // namespace
