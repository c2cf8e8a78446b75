// The colour button's drop-down palette: the Default entry, 8 x 5 named colour cells, the More Colors entry and,
// expanded, a hexagonal comb of 169 colours with a brightness slider and a row of 19 greys.
//
// Items are numbered 0 to 39 for the cells, ciDefault and ciMoreColors for the two entries, ciNone for nothing.
// The comb choice says which comb or grey cell is picked: 0 none, k > 0 comb cell k - 1, k < 0 grey cell -k - 1.
// The comb's centre is white times the brightness; its six corners are magenta, red, yellow, green, cyan and
// blue; cells lie on seven rings, placed and coloured by linear interpolation (CombCells is that rule, apart from
// the window, so tests and the colour search share it).
#pragma once

#include <QPointF>
#include <QRect>
#include <QWidget>
#include <vector>

#include "editorfeatures/SyntaxColors.h"

namespace edsvc {

class TColorCombButton;

constexpr int ciNone = -1, ciMoreColors = -2, ciDefault = -3;

// Geometry of the palette in pixels.
constexpr int kCombCellSize = 21, kCombMargin = 8, kCombColumns = 8, kCombRows = 5;
constexpr int kCombRadius = 74;      // round(8 * 21 * 7 / 16), halves to even
constexpr int kCombCellRadius = 11;  // round(74 / 7 + 0.5)
constexpr int kCombRings = 7;
constexpr int kCombCellCount = 169;  // 1 + 6 * (1 + ... + 7)
constexpr int kGreyCellCount = 19;   // black, 17 greys, white
constexpr int kSliderStep = 8;       // pixels per brightness step

struct TCombCell {
  QPointF Center;  // in the comb's square of side 2 * kCombRadius
  TColor Color;    // $00BBGGRR
};
// The comb at Brightness (0 to 1): the centre cell, then ring by ring, sector by sector from magenta.
std::vector<TCombCell> CombCells(double Brightness);
// Grey cell j: black, round(j / 18 * 255) for j = 1 to 17, white.
TColor GreyCellColor(int Index);

class TColorCombButtonForm : public QWidget {
 public:
  explicit TColorCombButtonForm(TColorCombButton& Button);

  // Marks Color for opening: clNone nothing, clDefault the Default entry, a named cell, or a grey or comb cell
  // (expanded, at the first brightness from the top where the comb holds the colour). Unknown: nothing marked,
  // brightness unchanged.
  void SelectColor(TColor Color);
  // Places the entries for the current state (expanded or not, Default entry or not) and sizes the window.
  void CalcLayout();
  // Chooses Item: a cell's colour, the comb choice for More Colors, clDefault for Default; then closes.
  void Finish(int Item);

  int SelectedItem() const { return selected_; }
  int HotItem() const { return hot_; }
  bool Expanded() const { return expanded_; }
  double Brightness() const { return brightness_; }
  void SetBrightness(double Brightness);
  int CombChoice() const { return combChoice_; }
  // The comb choice's colour; clNone when there is none.
  TColor CombChoiceColor() const;
  const std::vector<TCombCell>& Comb() const { return comb_; }
  // Brightness steps of the slider (the slider offers 1 - step / steps for step 0 .. steps).
  int SliderSteps() const;

  // Where things are, in the window's coordinates: an item's rectangle (empty when not shown), a comb or grey
  // cell's centre, the slider.
  QRect ItemRect(int Item) const;
  QPoint CombCellPos(int Index) const;
  QPoint GreyCellPos(int Index) const;
  QRect SliderRect() const { return slider_; }
  // The item, comb cell or grey cell at a point; ciNone / -1 when none.
  int ItemAt(const QPoint& P) const;
  int CombCellAt(const QPoint& P) const;
  int GreyCellAt(const QPoint& P) const;

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void hideEvent(QHideEvent* Event) override;

 private:
  bool HasDefault() const;
  int MoveKey(int Key, int From) const;
  void ChooseColor(TColor Color);
  void CloseSelf();
  void MoreColors();
  void Drag(const QPoint& P);
  void PaintItem(QPainter& P, int Item);

  TColorCombButton& button_;
  int selected_ = ciNone, hot_ = ciNone;
  bool expanded_ = false;
  double brightness_ = 1.0;
  std::vector<TCombCell> comb_;
  int combChoice_ = 0;
  int dragZone_ = 0;  // 0 none, 1 comb, 2 grey row, 3 slider
  bool leftDown_ = false;
  bool closingSelf_ = false;
  int edge_ = 2;
  QRect default_, cells_, more_, slider_, greyRow_;
  QPoint combOrigin_;
  int separatorY_ = 0;
};

}  // namespace edsvc
