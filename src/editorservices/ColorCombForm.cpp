// The colour palette window: the comb's geometry and colours, marking a colour on opening, the layout, painting,
// and the keys and mouse that pick a colour.
#include "editorservices/ColorCombForm.h"

#include <qdrawutil.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>
#include <QStyle>
#include <QtMath>
#include <algorithm>
#include <cmath>

#include "editorservices/ColorCombButton.h"
#include "editorviews/SyntaxViewColors.h"

namespace edsvc {

namespace {

// Builds, paints and runs a popup palette whose lower part unfolds into a hexagonal comb, a grey
// row and a brightness slider. CalcLayout turns the font, the Default entry and expanded_ into
// rectangles; painting and hit tests both read these, so a change of expanded_ needs CalcLayout
// before the next repaint. Keys and mouse move hot_, selected_ and combChoice_, and Finish turns
// them into a colour that the button receives after the window is hidden. combChoice_ is an index
// rather than a colour, so a choice follows the slider when the comb is recoloured.
constexpr int kSliderWidth = 11;
constexpr int kGap = 6;  // between the comb and the slider, and above the grey row

// A colour component 0..1 as a byte, halves to even.
int Component(double C) { return static_cast<int>(std::lrint(std::clamp(C, 0.0, 1.0) * 255.0)); }

TColor Rgb(double R, double G, double B) {
  return static_cast<TColor>(Component(R)) | static_cast<TColor>(Component(G)) << 8 |
         static_cast<TColor>(Component(B)) << 16;
}

struct TRgbF {
  double R, G, B;
};
TRgbF Lerp(const TRgbF& A, const TRgbF& B, double T) {
  return {A.R + (B.R - A.R) * T, A.G + (B.G - A.G) * T, A.B + (B.B - A.B) * T};
}
QPointF Lerp(const QPointF& A, const QPointF& B, double T) { return A + (B - A) * T; }

// A flat-topped hexagon (neighbours lie along the corner directions of the comb).
QPolygonF Hexagon(const QPointF& Center, double Radius) {
  QPolygonF poly;
  for (int k = 0; k < 6; ++k) {
    const double a = qDegreesToRadians(60.0 * k);
    poly << Center + QPointF(Radius * std::cos(a), Radius * std::sin(a));
  }
  return poly;
}

double Distance(const QPointF& A, const QPointF& B) { return std::hypot(A.x() - B.x(), A.y() - B.y()); }

}  // namespace

// Returns the centre, then rings 1 to 7 with 6 * j cells each. Ring j starts at index 1 + 3 * j *
// (j - 1), so ring 7 starts at 127 and ends at 168. combChoice_ depends on this order, which
// therefore has to be the same at each brightness.
std::vector<TCombCell> CombCells(double Brightness) {
  // Corner directions (degrees, counter-clockwise from the right, y pointing up) and their colours.
  static const double angles[6] = {90, 30, -30, -90, -150, -210};
  static const TRgbF colours[6] = {{1, 0, 1}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}};
  const QPointF centre(kCombRadius, kCombRadius);
  const double reach = kCombRadius * std::cos(qDegreesToRadians(30.0));
  QPointF corners[6];
  for (int k = 0; k < 6; ++k) {
    const double a = qDegreesToRadians(angles[k]);
    corners[k] = centre + QPointF(reach * std::cos(a), -reach * std::sin(a));
  }
  // Brightness enters through the centre alone. At t = 1 nothing of it is left, so the outer ring
  // keeps its pure colours at each slider position while the inner rings darken.
  const TRgbF white{Brightness, Brightness, Brightness};
  std::vector<TCombCell> cells;
  cells.reserve(kCombCellCount);
  cells.push_back({centre, Rgb(white.R, white.G, white.B)});
  for (int j = 1; j <= kCombRings; ++j) {
    const double t = static_cast<double>(j) / kCombRings;
    for (int k = 0; k < 6; ++k) {
      const int next = (k + 1) % 6;
      const QPointF from = Lerp(centre, corners[k], t), to = Lerp(centre, corners[next], t);
      const TRgbF cFrom = Lerp(white, colours[k], t), cTo = Lerp(white, colours[next], t);
      // Stops before i = j, because that point is the next sector's first cell; including it would
      // double the corners and exceed 169 cells.
      for (int i = 0; i < j; ++i) {
        const double u = static_cast<double>(i) / j;
        // At brightness 1, ring 2, first sector, i = 1: the ends are (1, 5/7, 1) and (1, 5/7,
        // 5/7), halfway is (1, 0.714, 0.857), and Rgb makes it 255, 182, 219.
        const TRgbF c = Lerp(cFrom, cTo, u);
        cells.push_back({Lerp(from, to, u), Rgb(c.R, c.G, c.B)});
      }
    }
  }
  return cells;
}

TColor GreyCellColor(int Index) {
  // Indexes outside the row fall to black or white. Index 9 gives 127.5, rounded to 128, and the
  // product with 0x010101 repeats that byte: 0x808080.
  const int v = Index <= 0 ? 0 : Index >= kGreyCellCount - 1 ? 255 : Component(Index / 18.0);
  return static_cast<TColor>(v) * 0x010101u;
}

TColorCombButtonForm::TColorCombButtonForm(TColorCombButton& Button)
    : QWidget(&Button, Qt::Popup | Qt::FramelessWindowHint), button_(Button) {
  setFont(Button.font());
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Button);
  comb_ = CombCells(brightness_);
  CalcLayout();
}

bool TColorCombButtonForm::HasDefault() const { return button_.DefaultColor() != clNone; }

void TColorCombButtonForm::SetBrightness(double Brightness) {
  brightness_ = std::clamp(Brightness, 0.0, 1.0);
  comb_ = CombCells(brightness_);
  update();
}

// With the 148-pixel slider this is 144 / 8 = 18 steps, hence 19 positions. The lower limit of 1
// keeps the divisions by the step count valid.
int TColorCombButtonForm::SliderSteps() const { return std::max((slider_.height() - 4) / kSliderStep, 1); }

TColor TColorCombButtonForm::CombChoiceColor() const {
  if (combChoice_ > 0 && combChoice_ <= static_cast<int>(comb_.size())) return comb_[combChoice_ - 1].Color;
  if (combChoice_ < 0 && -combChoice_ <= kGreyCellCount) return GreyCellColor(-combChoice_ - 1);
  return clNone;
}

// Resets the marks, then looks in a fixed order: Default entry, named cells, greys, comb at the
// current brightness, comb at the slider's positions. The first match wins, so a colour found both
// as a named cell and in the comb marks the cell and leaves the comb folded.
void TColorCombButtonForm::SelectColor(TColor Color) {
  selected_ = hot_ = ciNone;
  combChoice_ = 0;
  dragZone_ = 0;
  leftDown_ = false;
  if (Color == clDefault) {
    if (HasDefault()) selected_ = ciDefault;
  } else if (Color != clNone) {
    const TColor rgb = ColorToRGB(Color) & 0xFFFFFFu;
    for (int i = 0; i < kColorCombCells && selected_ == ciNone; ++i)
      if (kColorCombColors[i].Color == rgb) selected_ = i;
    auto findInComb = [&] {
      for (size_t k = 0; k < comb_.size(); ++k)
        if (comb_[k].Color == rgb) {
          combChoice_ = static_cast<int>(k) + 1;
          return true;
        }
      return false;
    };
    if (selected_ == ciNone) {
      for (int j = 0; j < kGreyCellCount && combChoice_ == 0; ++j)
        if (GreyCellColor(j) == rgb) combChoice_ = -j - 1;
      if (combChoice_ == 0 && !findInComb()) {
        // The current comb does not hold the colour, so the slider positions are tried from bright
        // to dark: 1, 17/18, 16/18 and so on to 0. Each try replaces comb_, and an unsuccessful
        // search has to put the old brightness back.
        const double kept = brightness_;
        const int steps = SliderSteps();
        bool found = false;
        for (int step = 0; step <= steps && !found; ++step) {
          SetBrightness(1.0 - static_cast<double>(step) / steps);
          found = findInComb();
        }
        if (!found) SetBrightness(kept);
      }
      if (combChoice_ != 0) selected_ = ciMoreColors;
    }
  }
  expanded_ = selected_ == ciMoreColors;
  CalcLayout();
  update();
}

// Works downwards with y as the running top edge. With a 2-pixel frame, 23-pixel entries and a
// Default entry, the comb starts at y = 173; the window is 175 pixels high when folded and 366
// when expanded.
void TColorCombButtonForm::CalcLayout() {
  edge_ = std::max(1, style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this));
  const QFontMetrics fm(font());
  const int buttonH = std::max(fm.height() + 8, 23);
  const int cellsW = kCombColumns * kCombCellSize;
  // Counts towards the width even when folded, so the window keeps its width as the comb opens.
  // The sum is 148 + 6 + 11 + 6 = 171, its last gap being room for the slider's triangle.
  const int extW = 2 * kCombRadius + kGap + kSliderWidth + kGap;
  const int contentW =
      std::max({cellsW, fm.horizontalAdvance(QStringLiteral("Default")) + 2 * kCombMargin,
                fm.horizontalAdvance(QStringLiteral("More Colors")) + kCombCellSize + 3 * kCombMargin, extW});
  const int w = contentW + 2 * (edge_ + kCombMargin);
  const int left = edge_ + kCombMargin;
  const int entryLeft = edge_ + 4, entryW = w - 2 * entryLeft;
  int y = edge_ + 4;
  default_ = QRect();
  if (HasDefault()) {
    default_ = QRect(entryLeft, y, entryW, buttonH);
    y += buttonH + 4;
  }
  cells_ = QRect(left + (contentW - cellsW) / 2, y, cellsW, kCombRows * kCombCellSize);
  y += cells_.height() + 4;
  more_ = QRect(entryLeft, y, entryW, buttonH);
  y += buttonH + 4;
  separatorY_ = y;
  y += 4;
  // Comb, slider and grey row are placed even while folded, since SliderSteps needs the slider's
  // height; the window then simply ends above them.
  combOrigin_ = QPoint(left, y);
  slider_ = QRect(left + 2 * kCombRadius + kGap, y, kSliderWidth, 2 * kCombRadius);
  greyRow_ = QRect(left, y + 2 * kCombRadius + kGap, contentW, 3 * kCombCellRadius);
  if (expanded_) y = greyRow_.bottom() + 1 + 4;
  setFixedSize(w, y + edge_);
}

QRect TColorCombButtonForm::ItemRect(int Item) const {
  if (Item >= 0 && Item < kColorCombCells)
    return QRect(cells_.left() + Item % kCombColumns * kCombCellSize,
                 cells_.top() + Item / kCombColumns * kCombCellSize, kCombCellSize, kCombCellSize);
  if (Item == ciDefault) return default_;
  if (Item == ciMoreColors) return more_;
  return {};
}

QPoint TColorCombButtonForm::CombCellPos(int Index) const {
  return combOrigin_ + comb_[static_cast<size_t>(Index)].Center.toPoint();
}

QPoint TColorCombButtonForm::GreyCellPos(int Index) const {
  // Black and white at the ends; the greys between them in a zig-zag of two lines.
  const int r = kCombCellRadius;
  if (Index <= 0) return QPoint(greyRow_.left() + r, greyRow_.top() + r + r / 4);
  if (Index >= kGreyCellCount - 1) return QPoint(greyRow_.right() - r, greyRow_.top() + r + r / 4);
  const double from = greyRow_.left() + 2 * r + 4, to = greyRow_.right() - 2 * r - 4;
  // Index 1 falls on from and index 17 on to, with 16 gaps between. In a 171-pixel row the spacing
  // is 118 / 16, about 7.4 pixels.
  const double x = from + (to - from) * (Index - 1) / (kGreyCellCount - 3);
  return QPoint(static_cast<int>(std::lround(x)), greyRow_.top() + (Index % 2 == 1 ? r / 2 + 1 : r + r / 2 + 2));
}

int TColorCombButtonForm::ItemAt(const QPoint& P) const {
  if (default_.contains(P)) return ciDefault;
  if (more_.contains(P)) return ciMoreColors;
  if (cells_.contains(P))
    return (P.y() - cells_.top()) / kCombCellSize * kCombColumns + (P.x() - cells_.left()) / kCombCellSize;
  return ciNone;
}

int TColorCombButtonForm::CombCellAt(const QPoint& P) const {
  if (!expanded_) return -1;
  int best = -1;
  // Neighbouring cells are closer together than twice this 5.5 radius, so a point can lie in two
  // circles; bestD shrinks with each hit and the nearest centre wins.
  double bestD = kCombCellRadius / 2.0;
  for (size_t k = 0; k < comb_.size(); ++k)
    if (const double d = Distance(QPointF(P), combOrigin_ + comb_[k].Center); d <= bestD) {
      best = static_cast<int>(k);
      bestD = d;
    }
  return best;
}

int TColorCombButtonForm::GreyCellAt(const QPoint& P) const {
  if (!expanded_) return -1;
  int best = -1;
  double bestD = 1e9;
  for (int j = 0; j < kGreyCellCount; ++j) {
    const double radius = j == 0 || j == kGreyCellCount - 1 ? kCombCellRadius : kCombCellRadius / 2;
    if (const double d = Distance(QPointF(P), QPointF(GreyCellPos(j))); d <= radius && d < bestD) {
      best = j;
      bestD = d;
    }
  }
  return best;
}

void TColorCombButtonForm::CloseSelf() {
  // hide() delivers hideEvent before it returns, and the flag tells it that the palette closed
  // itself, so the button gets no PaletteDeactivated call.
  closingSelf_ = true;
  hide();
  closingSelf_ = false;
}

void TColorCombButtonForm::ChooseColor(TColor Color) {
  CloseSelf();
  button_.ColorPicked(Color);
}

void TColorCombButtonForm::Finish(int Item) {
  if (Item >= 0 && Item < kColorCombCells) {
    ChooseColor(kColorCombColors[Item].Color);
  } else if (Item == ciDefault) {
    ChooseColor(clDefault);
  } else if (Item == ciMoreColors && combChoice_ != 0) {
    ChooseColor(CombChoiceColor());
  } else {
    CloseSelf();
  }
}

// More Colors as a click: the first opens the comb; on the open comb, the system's colour dialog offers the rest.
void TColorCombButtonForm::MoreColors() {
  selected_ = ciMoreColors;
  if (!expanded_) {
    expanded_ = true;
    CalcLayout();
    button_.PositionDropDown();
    update();
    return;
  }
  // Without a comb choice the dialog is given the button's present colour. If AskColor is unset or
  // returns false, the palette stays closed and no colour is reported.
  TColor colour = combChoice_ != 0 ? CombChoiceColor() : button_.SwatchColor();
  CloseSelf();
  if (button_.AskColor && button_.AskColor(colour)) button_.ColorPicked(colour);
}

// The keys walk the cells row by row and pass through the Default and More Colors entries at the ends.
int TColorCombButtonForm::MoveKey(int Key, int From) const {
  // Left from cell 0 goes to Default, then More Colors, then cell 39, and Right runs the other
  // way. Up from cell 3 leads to Default, Down from cell 35 to More Colors; the column is not
  // remembered, so Down from Default lands on cell 0.
  const bool d = HasDefault();
  const int last = kColorCombCells - 1;
  if (From == ciNone) return 0;
  switch (Key) {
    case Qt::Key_Left:
      if (From > 0) return From - 1;
      if (From == 0) return d ? ciDefault : ciMoreColors;
      if (From == ciDefault) return ciMoreColors;
      return last;
    case Qt::Key_Right:
      if (From >= 0 && From < last) return From + 1;
      if (From == last) return ciMoreColors;
      if (From == ciMoreColors) return d ? ciDefault : 0;
      return 0;
    case Qt::Key_Up:
      if (From >= kCombColumns) return From - kCombColumns;
      if (From >= 0) return d ? ciDefault : ciMoreColors;
      if (From == ciDefault) return ciMoreColors;
      return last;
    case Qt::Key_Down:
      if (From >= 0 && From < kColorCombCells - kCombColumns) return From + kCombColumns;
      if (From >= 0) return ciMoreColors;
      if (From == ciMoreColors) return d ? ciDefault : 0;
      return 0;
    default: return From;
  }
}

void TColorCombButtonForm::keyPressEvent(QKeyEvent* Event) {
  const int at = hot_ != ciNone ? hot_ : selected_;
  switch (Event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      if (at == ciNone) {
        CloseSelf();
      } else if (at == ciMoreColors && combChoice_ == 0) {
        MoreColors();
      } else {
        selected_ = at;
        Finish(at);
      }
      return;
    case Qt::Key_Escape: CloseSelf(); return;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
      hot_ = MoveKey(Event->key(), at);
      update();
      return;
    default: QWidget::keyPressEvent(Event);
  }
}

void TColorCombButtonForm::Drag(const QPoint& P) {
  if (dragZone_ == 3) {
    const int steps = SliderSteps();
    // 75 pixels below the slider's top gives step 9 and, of 18, brightness 0.5. Above the top
    // counts as step 0; far below, the step passes 18 and SetBrightness clamps the negative result
    // to 0.
    const int step = std::max(P.y() - slider_.top(), 0) / kSliderStep;
    SetBrightness(1.0 - static_cast<double>(step) / steps);
    return;
  }
  // Comb and grey row are both tried whichever of them the drag began in, so a drag can cross
  // over. In the gaps the last choice stays; outside comb, grey row and slider it is dropped, and
  // a release there picks nothing.
  if (const int k = CombCellAt(P); k >= 0) {
    combChoice_ = k + 1;
  } else if (const int j = GreyCellAt(P); j >= 0) {
    combChoice_ = -j - 1;
  } else if (!QRect(combOrigin_, QSize(2 * kCombRadius, 2 * kCombRadius)).contains(P) && !greyRow_.contains(P) &&
             !slider_.contains(P)) {
    combChoice_ = 0;
  }
  update();
}

void TColorCombButtonForm::mouseMoveEvent(QMouseEvent* Event) {
  const QPoint p = Event->position().toPoint();
  const int item = ItemAt(p);
  if (item != hot_) {
    hot_ = item;
    update();
  }
  if ((Event->buttons() & Qt::LeftButton) && dragZone_ != 0) Drag(p);
}

void TColorCombButtonForm::mousePressEvent(QMouseEvent* Event) {
  const QPoint p = Event->position().toPoint();
  // A Qt popup also receives presses outside its own area. close() runs without closingSelf_, so
  // hideEvent reports this to the button as a deactivation.
  if (!rect().contains(p)) {
    close();  // a click elsewhere: the palette loses the focus
    return;
  }
  if (Event->button() != Qt::LeftButton) return;
  leftDown_ = true;
  hot_ = ItemAt(p);
  if (hot_ == ciNone && expanded_) {
    if (slider_.adjusted(0, 0, kGap, 0).contains(p))
      dragZone_ = 3;
    else if (greyRow_.contains(p))
      dragZone_ = 2;
    else if (QRect(combOrigin_, QSize(2 * kCombRadius, 2 * kCombRadius)).contains(p))
      dragZone_ = 1;
    if (dragZone_ != 0) Drag(p);
  }
  update();
}

void TColorCombButtonForm::mouseReleaseEvent(QMouseEvent* Event) {
  if (Event->button() != Qt::LeftButton) return;
  leftDown_ = false;
  const QPoint p = Event->position().toPoint();
  // Copied because the field is reset on each path. After the comb or grey row a release finishes
  // the choice; after the slider the palette stays open, so a colour can be picked at the new
  // brightness.
  const int zone = dragZone_;
  dragZone_ = 0;
  if (zone == 1 || zone == 2) {
    if (combChoice_ != 0) {
      selected_ = ciMoreColors;
      Finish(ciMoreColors);
    } else {
      update();
    }
    return;
  }
  if (zone == 3) {
    update();
    return;
  }
  const int item = ItemAt(p);
  if (item == ciMoreColors) {
    MoreColors();
  } else if (item != ciNone) {
    selected_ = item;
    Finish(item);
  }
}

void TColorCombButtonForm::hideEvent(QHideEvent* Event) {
  QWidget::hideEvent(Event);
  // Clears the momentary states, since the release that would end a press may not arrive at a
  // hidden window. selected_, combChoice_ and expanded_ stay until the next SelectColor.
  hot_ = ciNone;
  dragZone_ = 0;
  leftDown_ = false;
  if (!closingSelf_) button_.PaletteDeactivated();
}

void TColorCombButtonForm::PaintItem(QPainter& P, int Item) {
  const QRect r = ItemRect(Item);
  if (r.isEmpty()) return;
  const QPalette& pal = palette();
  const bool selected = Item == selected_, hot = Item == hot_;
  P.fillRect(r, selected && !hot ? pal.color(QPalette::Light) : pal.color(QPalette::Button));
  if (selected || (hot && leftDown_))
    qDrawShadePanel(&P, r, pal, true, 1);
  else if (hot)
    qDrawShadePanel(&P, r, pal, false, 1);
  if (Item >= 0) {
    const QRect swatch = r.adjusted(2, 2, -3, -3);
    P.fillRect(swatch, SyntaxQColor(kColorCombColors[Item].Color));
    P.setPen(QColor(0x80, 0x80, 0x80));
    P.drawRect(swatch);
    return;
  }
  P.setPen(pal.color(QPalette::ButtonText));
  const QRect text = r.adjusted(kCombMargin, 0, -kCombMargin, 0);
  P.drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextShowMnemonic,
             Item == ciDefault ? QStringLiteral("&Default") : QStringLiteral("&More Colors"));
  if (Item == ciMoreColors) {
    const QRect preview(r.right() - kCombCellSize - 2, r.top() + 3, kCombCellSize - 2, r.height() - 7);
    const TColor choice = CombChoiceColor();
    if (choice != clNone) {
      P.fillRect(preview, SyntaxQColor(choice));
      P.setPen(QColor(0x80, 0x80, 0x80));
    } else {
      P.setPen(pal.color(QPalette::Dark));
    }
    P.drawRect(preview);
  }
}

void TColorCombButtonForm::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QPalette& pal = palette();
  qDrawShadePanel(&p, rect(), pal, false, edge_);
  PaintItem(p, ciDefault);
  for (int i = 0; i < kColorCombCells; ++i) PaintItem(p, i);
  PaintItem(p, ciMoreColors);
  qDrawShadeLine(&p, edge_ + 2, separatorY_, width() - edge_ - 3, separatorY_, pal, true, 1, 0);
  if (!expanded_) return;
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  for (const TCombCell& cell : comb_) {
    p.setBrush(SyntaxQColor(cell.Color));
    p.drawPolygon(Hexagon(combOrigin_ + cell.Center, kCombCellRadius / 2.0));
  }
  for (int j = 0; j < kGreyCellCount; ++j) {
    const bool large = j == 0 || j == kGreyCellCount - 1;
    p.setBrush(SyntaxQColor(GreyCellColor(j)));
    p.drawPolygon(Hexagon(GreyCellPos(j), large ? kCombCellRadius : kCombCellRadius / 2.0));
  }
  // The slider: grey squares from white to black, a triangle at the brightness.
  p.setRenderHint(QPainter::Antialiasing, false);
  const int steps = SliderSteps();
  for (int s = 0; s <= steps; ++s) {
    const int v = static_cast<int>(std::lrint((1.0 - static_cast<double>(s) / steps) * 255));
    p.fillRect(QRect(slider_.left(), slider_.top() + s * kSliderStep, kSliderWidth, kSliderStep), QColor(v, v, v));
  }
  // Rounds the brightness back to a step and points at the middle of its square: 0.5 gives 9 * 8 +
  // 4 = 76 pixels below the slider's top.
  const int at =
      slider_.top() + static_cast<int>(std::lrint((1.0 - brightness_) * steps)) * kSliderStep + kSliderStep / 2;
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(Qt::black);
  const int x = slider_.right() + 2;
  p.drawPolygon(QPolygonF({QPointF(x, at), QPointF(x + 5, at - 4), QPointF(x + 5, at + 4)}));
  // The comb choice: a white outline that shows on every colour.
  if (combChoice_ != 0) {
    const bool grey = combChoice_ < 0;
    const int index = grey ? -combChoice_ - 1 : combChoice_ - 1;
    const bool large = grey && (index == 0 || index == kGreyCellCount - 1);
    const QPointF c = grey ? QPointF(GreyCellPos(index)) : QPointF(CombCellPos(index));
    // Difference mode with white inverts what lies beneath, yellow turning blue, for instance. The
    // outline therefore has to be painted after the cells.
    p.setCompositionMode(QPainter::CompositionMode_Difference);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, 2));
    p.drawPolygon(Hexagon(c, large ? kCombCellRadius : kCombCellRadius / 2.0));
  }
}

}  // namespace edsvc
