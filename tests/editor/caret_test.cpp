// The caret family on an image canvas and in the window mode (repaint requests and paint-time drawing): shape
// geometry, clipping, background restore, blinking and alternating behaviour, setters and the input-method
// rectangle.
#include <gtest/gtest.h>

#include <QPainter>
#include <QWidget>
#include <vector>

#include "editor/VQCaret.h"

namespace {

const QRect kCell(10, 5, 8, 14);  // columns 10..17, rows 5..18

QImage Canvas() {
  QImage img(40, 30, QImage::Format_RGB32);
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) img.setPixel(x, y, qRgb(x * 6, y * 8, 200));
  return img;
}

struct TShapeCase {
  TCaretShape Shape;
  bool RightEdge;
  bool Below;
  QRect Expected;
};

TEST(CaretShape, GeometryWithoutClip) {
  const TShapeCase cases[] = {
      {csBar, false, false, QRect(9, 5, 2, 14)},
      {csBar, true, false, QRect(17, 5, 2, 14)},
      {csFlag, false, false, QRect(9, 5, 6, 14)},
      {csFlag, true, false, QRect(13, 5, 6, 14)},
      {csSquare, false, false, kCell},
      {csHalf, false, false, QRect(10, 12, 8, 7)},
      {csBottom, false, false, QRect(10, 17, 8, 2)},
      // Below with height 2: the cell's last row (18) and the row under it.
      {csBottom, false, true, QRect(10, 18, 8, 2)},
  };
  for (const TShapeCase& c : cases) {
    TVQCaretPainted caret(c.Shape, nullptr);
    caret.SetBelow(c.Below);
    caret.SetPosition(kCell, c.RightEdge);
    EXPECT_EQ(caret.ShapeRect(), c.Expected) << c.Shape << " rtl " << c.RightEdge;
  }
  EXPECT_TRUE(TVQCaretBar().BetweenChars);
  EXPECT_FALSE(TVQCaretHalf().BetweenChars);
}

TEST(CaretShape, ClippingWidensOnlyTheBarOnePixelToTheLeft) {
  TVQCaretBar bar;
  bar.ClipRect = QRect(10, 0, 30, 10);  // text starts at column 10, ends at row 9
  bar.SetPosition(kCell, false);
  EXPECT_EQ(bar.ShapeRect(), QRect(9, 5, 2, 5));  // left pixel column kept

  TVQCaretFlag flag;
  flag.ClipRect = QRect(10, 0, 30, 10);
  flag.SetPosition(kCell, false);
  EXPECT_EQ(flag.ShapeRect(), QRect(9, 5, 6, 5));  // only top and bottom taken from the clip

  TVQCaretSquare square;
  square.ClipRect = QRect(12, 0, 30, 10);
  square.SetPosition(kCell, false);
  EXPECT_EQ(square.ShapeRect(), QRect(12, 5, 6, 5));
}

TEST(CaretShape, OutsideTheClipDrawsNothingAndErasesNothing) {
  for (TCaretShape shape : {csBar, csFlag, csSquare, csHalf, csBottom}) {
    QImage img = Canvas();
    const QImage before = img;
    int repaints = 0;
    TVQCaretPainted caret(shape, nullptr);
    caret.SetCanvas(&img);
    caret.ClipRect = QRect(25, 0, 10, 30);
    caret.SetPosition(kCell, false);
    caret.Show();
    EXPECT_TRUE(caret.Drawn);
    EXPECT_FALSE(caret.HasArea) << shape;
    EXPECT_EQ(img, before);
    caret.RepaintCallback = [&](TVQCaret&, const QRect&) { ++repaints; };
    caret.Hide();
    EXPECT_EQ(repaints, 0);
    EXPECT_EQ(img, before);
  }
}

TEST(CaretPainting, EveryShapePaintsItsAreaAndRestoresTheBackground) {
  for (TCaretShape shape : {csBar, csFlag, csSquare, csHalf, csBottom}) {
    for (bool rtl : {false, true}) {
      QImage img = Canvas();
      const QImage before = img;
      TVQCaretPainted caret(shape, nullptr);
      caret.SetColor(Qt::black);
      caret.SetCanvas(&img);
      caret.SetPosition(kCell, rtl);
      caret.Show();
      ASSERT_TRUE(caret.HasArea);
      // The bar part (or the underline) is in the colour; a block or half block inverts what it covers, so that the
      // letter under it stays readable. Nothing outside DrawRect changed.
      QPoint inBar =
          shape == csFlag ? (rtl ? caret.DrawRect.topRight() : caret.DrawRect.topLeft()) : caret.DrawRect.bottomLeft();
      const QRgb under = before.pixel(inBar);
      const bool inverts = shape == csSquare || shape == csHalf;
      EXPECT_EQ(img.pixel(inBar),
                inverts ? qRgb(255 - qRed(under), 255 - qGreen(under), 255 - qBlue(under)) : qRgb(0, 0, 0))
          << shape << rtl;
      for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
          if (!caret.DrawRect.contains(x, y)) {
            ASSERT_EQ(img.pixel(x, y), before.pixel(x, y)) << x << "," << y;
          }
      caret.Hide();
      EXPECT_EQ(img, before) << shape << rtl;
    }
  }
}

TEST(CaretPainting, TheFlagPointsInTheWritingDirection) {
  QImage img = Canvas();
  TVQCaretFlag flag;
  flag.SetCanvas(&img);
  flag.SetPosition(kCell, false);
  flag.Show();
  // Bar at columns 9-10; the flag's top row reaches to the right, not below its tip.
  EXPECT_EQ(img.pixel(12, 5), qRgb(0, 0, 0));
  EXPECT_NE(img.pixel(12, 12), qRgb(0, 0, 0));
  flag.Hide();
  flag.SetPosition(kCell, true);
  flag.Show();
  // Bar at columns 17-18; the flag reaches to the left.
  EXPECT_EQ(img.pixel(15, 5), qRgb(0, 0, 0));
  EXPECT_NE(img.pixel(20, 5), qRgb(0, 0, 0));
}

TEST(CaretSetters, ShapeChangesRedrawAndFlagSizeWaitsForTheNextDraw) {
  QImage img = Canvas();
  const QImage before = img;
  TVQCaretFlag flag;
  flag.SetCanvas(&img);
  flag.SetPosition(kCell, false);
  flag.Show();
  flag.SetFlagSize(8);
  EXPECT_EQ(flag.DrawRect, QRect(9, 5, 6, 14));
  flag.SetWidth(4);  // erase, store, draw: the new flag size shows too
  EXPECT_EQ(flag.DrawRect, QRect(8, 5, 12, 14));
  flag.SetColor(Qt::green);
  EXPECT_EQ(img.pixel(8, 10), QColor(Qt::green).rgb());
  flag.Hide();
  EXPECT_EQ(img, before);

  TVQCaretBottom bottom;
  bottom.SetHeight(3);  // not drawn: only stored
  EXPECT_FALSE(bottom.Drawn);
  bottom.SetPosition(kCell, false);
  EXPECT_EQ(bottom.ShapeRect(), QRect(10, 16, 8, 3));
}

TEST(CaretPainting, BeginAndEndPaintHideAndRestoreOnAnImageCanvas) {
  QImage img = Canvas();
  const QImage before = img;
  TVQCaretSquare caret;
  caret.SetCanvas(&img);
  caret.SetPosition(kCell, false);
  caret.Show();
  caret.BeginPaint();
  EXPECT_FALSE(caret.Visible);
  EXPECT_EQ(img, before);
  caret.EndPaint();
  EXPECT_TRUE(caret.Visible);
  EXPECT_TRUE(caret.Drawn);
  caret.BeginPaint();
  caret.Hide();
  caret.EndPaint();  // visible again: EndPaint restores what BeginPaint saw
  EXPECT_TRUE(caret.Visible);
}

TEST(CaretPainting, WindowModeAsksForRepaintsAndDrawsInEndPaint) {
  TVQCaretBar caret;
  std::vector<QRect> repaints;
  caret.RepaintCallback = [&](TVQCaret&, const QRect& r) { repaints.push_back(r); };
  caret.SetPosition(kCell, false);
  caret.Show();
  ASSERT_EQ(repaints, (std::vector<QRect>{QRect(9, 5, 2, 14)}));
  caret.SetPosition(QRect(20, 5, 8, 14), false);  // old area and new area
  ASSERT_EQ(repaints.size(), 3u);
  EXPECT_EQ(repaints[1], QRect(9, 5, 2, 14));
  EXPECT_EQ(repaints[2], QRect(19, 5, 2, 14));

  // The window's paint: BeginPaint leaves the caret alone, EndPaint draws it over the fresh pixels.
  QImage img = Canvas();
  QPainter p(&img);
  caret.BeginPaint();
  EXPECT_TRUE(caret.Visible);
  caret.Painter = &p;
  caret.EndPaint();
  caret.Painter = nullptr;
  p.end();
  EXPECT_EQ(img.pixel(19, 10), qRgb(0, 0, 0));
  EXPECT_EQ(img.pixel(21, 10), Canvas().pixel(21, 10));
  caret.Hide();
  EXPECT_EQ(repaints.back(), QRect(19, 5, 2, 14));
}

TEST(CaretBlinking, TicksToggleAndAMovedCaretShowsAtOnce) {
  QImage img = Canvas();
  TVQCaretBlinkingBar caret;
  caret.SetCanvas(&img);
  caret.SetPosition(kCell, false);
  EXPECT_FALSE(caret.Timer.isActive());
  caret.Show();
  EXPECT_TRUE(caret.Drawn);
  EXPECT_TRUE(caret.Timer.isActive());
  caret.BlinkTick();
  EXPECT_FALSE(caret.Drawn);
  EXPECT_EQ(img, Canvas());
  caret.SetPosition(QRect(20, 5, 8, 14), false);  // in the off phase
  EXPECT_TRUE(caret.Drawn);
  EXPECT_TRUE(caret.Timer.isActive());
  EXPECT_EQ(img.pixel(19, 10), qRgb(0, 0, 0));
  caret.BlinkTick();
  caret.BlinkTick();
  EXPECT_TRUE(caret.Drawn);
  caret.Hide();
  EXPECT_FALSE(caret.Timer.isActive());
  caret.BlinkTick();  // hidden: ticks do nothing
  EXPECT_FALSE(caret.Drawn);
  EXPECT_EQ(img, Canvas());
}

TEST(CaretAlternating, TicksSwapTheColourWhileDrawn) {
  // On white a block shows its own colour (it inverts what it covers relative to that colour).
  QImage img(40, 30, QImage::Format_RGB32);
  img.fill(Qt::white);
  const QImage white = img;
  TVQCaretAlternatingSquare caret;
  EXPECT_TRUE(caret.Timer.isActive());
  EXPECT_EQ(caret.BlinkInterval(), kCaretBlinkInterval);
  caret.SetCanvas(&img);
  caret.SetPosition(kCell, false);
  caret.Show();
  EXPECT_EQ(img.pixel(12, 10), qRgb(0, 0, 0));
  caret.BlinkTick();
  EXPECT_EQ(img.pixel(12, 10), qRgb(255, 0, 0));
  caret.SetColorAlternate(Qt::blue);
  EXPECT_EQ(img.pixel(12, 10), qRgb(0, 0, 255));
  caret.Hide();
  EXPECT_EQ(img, white);
  caret.Detach();
  EXPECT_FALSE(caret.Timer.isActive());
}

TEST(CaretInputMethod, FollowsTheReferenceLineWhileVisibleInAWindow) {
  QWidget window;
  TVQCaretWindows caret;
  caret.RepaintCallback = [](TVQCaret&, const QRect&) {};
  caret.SetControl(&window);
  caret.SetPosition(kCell, true);  // moved while hidden to a right-to-left position
  EXPECT_TRUE(caret.ImeRect.isNull());
  caret.Show();
  EXPECT_EQ(caret.ImeRect, QRect(18, 5, 1, 14));
  EXPECT_EQ(caret.DrawRect, QRect(17, 5, 2, 14));  // drawn at the right edge
  caret.SetPosition(QRect(3, 2, 8, 10), false);
  EXPECT_EQ(caret.ImeRect, QRect(3, 2, 1, 10));
  QWidget other;
  caret.SetControl(&other);  // a change of window hides first
  EXPECT_FALSE(caret.Visible);
  EXPECT_TRUE(caret.ImeRect.isNull());
  caret.Show();
  caret.Detach();
  EXPECT_EQ(caret.Control, nullptr);
  EXPECT_FALSE(caret.Visible);
  EXPECT_FALSE(caret.Drawn);
}

}  // namespace
