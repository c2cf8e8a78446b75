// The colour button: its swatch, the 40 named colours, and opening and placing the palette.
#include "editorservices/ColorCombButton.h"

#include <QColorDialog>
#include <QPainter>
#include <QScreen>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <chrono>

#include "editorservices/ColorCombForm.h"
#include "editorviews/SyntaxViewColors.h"

namespace edsvc {

// Blue is the high byte and red the low one: Brown, 0x003399, is red 0x99, green 0x33 and blue 0.
const TNamedColor kColorCombColors[kColorCombCells] = {
    {"Black", 0x000000},
    {"Brown", 0x003399},
    {"Olive Green", 0x003333},
    {"Dark Green", 0x003300},
    {"Dark Teal", 0x663300},
    {"Dark blue", 0x800000},
    {"Indigo", 0x993333},
    {"Gray-80%", 0x333333},
    {"Dark Red", 0x000080},
    {"Orange", 0x0066FF},
    {"Dark Yellow", 0x008080},
    {"Green", 0x008000},
    {"Teal", 0x808000},
    {"Blue", 0xFF0000},
    {"Blue-Gray", 0x996666},
    {"Gray-50%", 0x808080},
    {"Red", 0x0000FF},
    {"Light Orange", 0x0099FF},
    {"Lime", 0x00CC99},
    {"Sea Green", 0x669933},
    {"Aqua", 0xCCCC33},
    {"Light Blue", 0xFF6633},
    {"Violet", 0x800080},
    {"Grey-40%", 0x969696},
    {"Pink", 0xFF00FF},
    {"Gold", 0x00CCFF},
    {"Yellow", 0x00FFFF},
    {"Bright Green", 0x00FF00},
    {"Turquoise", 0xFFFF00},
    {"Sky Blue", 0xFFCC00},
    {"Plum", 0x663399},
    {"Gray-25%", 0xC0C0C0},
    {"Rose", 0xCC99FF},
    {"Tan", 0x99CCFF},
    {"Light Yellow", 0x99FFFF},
    {"Light Green", 0xCCFFCC},
    {"Light Turquoise", 0xFFFFCC},
    {"Pale Blue", 0xFFCC99},
    {"Lavender", 0xFF99CC},
    {"White", 0xFFFFFF},
};

namespace {

// The swatch's size at 96 pixels per inch; the glyph holds it twice (normal and disabled).
constexpr int kSwatchW = 18, kSwatchH = 13;
// How long after the palette lost the focus a click on the button does not reopen it.
constexpr int64_t kReopenGuardMs = 200;

// A steady clock, so that setting the system time neither stretches nor cuts short the reopen
// guard.
int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

TColorCombButton::TColorCombButton(QWidget* Parent) : QPushButton(Parent) {
  // Color is written only when the dialog returns a valid colour; a cancelled dialog leaves the
  // caller's value as it was.
  AskColor = [this](TColor& Color) {
    const QColor picked =
        QColorDialog::getColor(SyntaxQColor(Color == clNone || Color == clDefault ? 0 : Color), window(), QString());
    if (!picked.isValid()) return false;
    Color = ColorFromQColor(picked);
    return true;
  };
  connect(this, &QPushButton::clicked, this, [this] { DropDown(); });
}

// Defined here because the header only forward-declares TColorCombButtonForm, and the unique_ptr
// needs the complete type to delete it.
TColorCombButton::~TColorCombButton() {
  // The palette is a child window; free it before the button's own children go.
  form_.reset();
}

int64_t TColorCombButton::Now() const { return Clock ? Clock() : SteadyMs(); }

void TColorCombButton::SetSelectedColor(TColor Color) {
  selected_ = Color;
  update();
}

void TColorCombButton::SetDefaultColor(TColor Color) {
  default_ = Color;
  // The default colour is visible in the swatch only while clDefault is selected; otherwise
  // nothing needs repainting.
  if (selected_ == clDefault) update();
}

// The colour is stored before OnChange runs, so a handler that reads SelectedColor gets the new
// one.
void TColorCombButton::ColorPicked(TColor Color) {
  SetSelectedColor(Color);
  if (OnChange) OnChange(*this);
}

void TColorCombButton::DropDown() {
  if (!form_) form_ = std::make_unique<TColorCombButtonForm>(*this);
  if (form_->isVisible()) {
    form_->hide();
    return;
  }
  // With the focus lost at 1000 ms, reopenAt_ is 1200: a click at 1150 is ignored, one at 1200
  // opens the palette.
  if (Now() < reopenAt_) return;
  // Selecting comes before positioning, because a comb or grey colour opens the palette expanded
  // and PositionDropDown works from the form's current size.
  form_->SelectColor(selected_);
  PositionDropDown();
  form_->show();
  form_->setFocus();
}

void TColorCombButton::PaletteDeactivated() { reopenAt_ = Now() + kReopenGuardMs; }

void TColorCombButton::PositionDropDown() {
  if (!form_) return;
  const QScreen* screen = window()->screen();
  // Without a screen the rectangle is invalid, both edge checks below are skipped and the palette
  // stays under the button.
  const QRect monitor = screen != nullptr ? screen->geometry() : QRect();
  const QSize size = form_->size();
  QPoint at = mapToGlobal(QPoint(0, height()));
  // QRect::right() is the last column inside, hence the + 1. On a monitor from 0 to 1919, a button
  // at x 1800 that is 100 wide with a palette 200 wide would reach 2000, so the palette moves to
  // 1900 - 200 = 1700, flush with the button's right edge.
  if (monitor.isValid() && at.x() + size.width() >= monitor.right() + 1)
    at.setX(mapToGlobal(QPoint(width(), 0)).x() - size.width());
  // The same test downwards; the palette then ends at the button's top edge instead of covering
  // the button.
  if (monitor.isValid() && at.y() + size.height() >= monitor.bottom() + 1)
    at.setY(mapToGlobal(QPoint(0, 0)).y() - size.height());
  form_->move(at);
}

QPixmap TColorCombButton::Glyph(bool Enabled) const {
  const double scale = logicalDpiX() / 96.0;
  // Sizes are cut to whole pixels: at 144 pixels per inch the scale is 1.5 and the swatch is 27 by
  // 19.
  const QSize size(static_cast<int>(kSwatchW * scale), static_cast<int>(kSwatchH * scale));
  QPixmap pm(size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  // One less each way, because drawRect with a one-pixel pen paints one pixel beyond the
  // rectangle's width and height.
  const QRect box(0, 0, size.width() - 1, size.height() - 1);
  if (!Enabled) {
    p.fillRect(QRect(QPoint(0, 0), size), SyntaxQColor(clGrayText));
    return pm;
  }
  const TColor colour = SwatchColor();
  // Without a real colour to show, the inside stays transparent and only the frame is drawn.
  if (colour != clNone && colour != clDefault) p.fillRect(box, SyntaxQColor(colour));
  p.setPen(SyntaxQColor(clBtnText));
  p.drawRect(box);
  return pm;
}

QSize TColorCombButton::sizeHint() const {
  const QSize base = QPushButton::sizeHint();
  const int textW = fontMetrics().horizontalAdvance(text());
  // At 96 pixels per inch with the default Margin and Spacing, a caption 50 wide gives 8 + 18 + 8
  // + 50 + 8 = 92. The style's own hint still applies when it is wider.
  const int w = Margin + Glyph(true).width() + (text().isEmpty() ? 0 : Spacing + textW) + Margin;
  return QSize(std::max(w, base.width()), base.height());
}

void TColorCombButton::paintEvent(QPaintEvent*) {
  QStylePainter p(this);
  QStyleOptionButton opt;
  initStyleOption(&opt);
  // Only the bevel is left to the style; swatch and caption are drawn by hand below, so that the
  // caption starts right after the swatch.
  p.drawControl(QStyle::CE_PushButtonBevel, opt);
  const QPixmap glyph = Glyph(isEnabled());
  const QRect r = style()->subElementRect(QStyle::SE_PushButtonContents, &opt, this);
  // Swatch and caption move by one pixel together while the button is held down.
  const int shift = isDown() ? 1 : 0;
  p.drawPixmap(Margin + shift, r.center().y() - glyph.height() / 2 + shift, glyph);
  if (!text().isEmpty()) {
    const QRect textRect(Margin + glyph.width() + Spacing + shift, r.top() + shift,
                         r.right() - Margin - glyph.width() - Spacing, r.height());
    style()->drawItemText(&p, textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextShowMnemonic, palette(), isEnabled(),
                          text(), QPalette::ButtonText);
  }
}

}  // namespace edsvc
