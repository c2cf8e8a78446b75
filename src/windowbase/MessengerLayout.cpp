/*
 * Computes a message dialog's geometry from measured sizes, without touching a widget.
 * ArrangeMessenger settles the width first, because the wrapped message's height depends on it. It
 * then stacks the parts downward, with h as the height used so far below the top margin, and ends
 * with the button row, the don't-show-again box and the client size.
 */
#include "windowbase/MessengerLayout.h"

#include <algorithm>

namespace wb {

// Integer division drops fractions: 25 at 120 dots per inch gives 31.
int ScaleToScreen(int Value, int Dpi) { return Dpi > 96 ? Value * Dpi / 96 : Value; }

// A screen of 1920 by 1080 gives min(11520, 8640) / 10 = 864.
int MessengerWidthLimit(QSize Screen) { return std::min(6 * Screen.width(), 8 * Screen.height()) / 10; }

TMessengerPlaces ArrangeMessenger(const TMessengerMeasures& M) {
  TMessengerPlaces out;
  const int S = out.S = ScaleToScreen(M.Spacing, M.Dpi);
  const bool picture = M.Picture.isValid() && !M.Picture.isEmpty();
  const int x = picture ? M.Picture.width() + 2 * S : S;
  // The width: the message's widest line up to the limit, then whatever the buttons and choices need.
  int cw = std::min(x + M.WidestLine + S, MessengerWidthLimit(M.Screen));
  const int bw = ScaleToScreen(M.Button.width(), M.Dpi), bh = ScaleToScreen(M.Button.height(), M.Dpi);
  const int row = M.Buttons > 0 ? M.Buttons * bw + (M.Buttons - 1) * S : 0;
  // This may pass the width limit, as the row does not wrap: three buttons of 100 with spacing 12
  // need 324 + 24 = 348.
  if (M.Buttons > 0) cw = std::max(cw, row + 2 * S);
  for (int w : M.ChoiceWidths) cw = std::max(cw, w + 4 * S);
  // The message beside the picture, both centred on the taller of the two.
  int h = 0;
  if (M.HasLines) {
    const int width = cw - x - S;
    const int messageHeight = M.MessageHeight ? M.MessageHeight(width) : 0;
    h = std::max(messageHeight, picture ? M.Picture.height() : 0);
    out.Message = QRect(x, S + (h - messageHeight) / 2, width, messageHeight);
  } else {
    h = picture ? M.Picture.height() : 0;
  }
  if (picture) out.Picture = QRect(QPoint(S, S + (h - M.Picture.height()) / 2), M.Picture);
  if (M.Gauge) {
    const int gh = ScaleToScreen(M.GaugeHeight, M.Dpi);
    // The message is already placed, so it keeps its width while the parts below use the wider
    // one.
    cw = std::max(cw, 4 * gh + 2 * S);
    out.Gauge = QRect(S, 2 * S + h, cw - 2 * S, gh);
    h += S + gh;
  }
  if (M.Edit) {
    out.Edit = QRect(S, 2 * S + h, cw - 2 * S, M.EditHeight);
    h += S + M.EditHeight;
  }
  if (!M.ChoiceWidths.empty()) {
    for (size_t i = 0; i < M.ChoiceWidths.size(); ++i) {
      out.Choices.emplace_back(S, 2 * S + h, cw - 2 * S, M.ChoiceHeight);
      h += M.ChoiceHeight;
    }
    h += S;
  }
  // One spacing is the top margin, the other the gap above the buttons.
  int y = h + 2 * S;
  if (M.Buttons > 0) {
    const int x0 = (cw - row) / 2;
    for (int k = 0; k < M.Buttons; ++k) out.Buttons.emplace_back(x0 + k * (bw + S), y, bw, bh);
    y += bh + S;
  }
  if (M.DontShowAgain) {
    out.DontShowAgain = QRect(2, y, cw, M.DontShowAgainHeight);
    y += M.DontShowAgainHeight;
  }
  out.Client = QSize(cw, y);
  return out;
}

}  // namespace wb
