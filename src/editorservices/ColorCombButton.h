// A button that shows a colour swatch and drops down a palette to pick a colour from: 40 named colours, the
// "default" entry, and behind "More Colors" a hexagonal comb of colours with a grey row and a brightness slider.
//
// The palette (TColorCombButtonForm) is a popup window made on the first click and kept with the button. Opening
// marks the button's colour in it: a named cell, the Default entry, or a comb or grey cell (then the palette
// opens expanded at the brightness where the colour occurs). A click outside closes it; a click on the button
// within 200 ms after such a close does not open it again, so the click that closed it is not also an opening.
// OnChange fires only when the user picks a colour; setting SelectedColor from code never fires it.
#pragma once

#include <QPushButton>
#include <cstdint>
#include <functional>
#include <memory>

#include "editorfeatures/SyntaxColors.h"

namespace edsvc {

class TColorCombButtonForm;

// One of the palette's 40 colours (5 rows of 8). The names are not shown; they are how the program calls them.
struct TNamedColor {
  const char* Name;
  TColor Color;  // $00BBGGRR
};
constexpr int kColorCombCells = 40;
extern const TNamedColor kColorCombColors[kColorCombCells];

class TColorCombButton : public QPushButton {
 public:
  explicit TColorCombButton(QWidget* Parent = nullptr);
  ~TColorCombButton() override;

  // The chosen colour (default clDefault: the swatch shows DefaultColor). Setting it repaints the swatch and
  // fires nothing.
  TColor SelectedColor() const { return selected_; }
  void SetSelectedColor(TColor Color);
  // The colour that clDefault stands for; clNone (the default) leaves the Default entry out of the palette.
  TColor DefaultColor() const { return default_; }
  void SetDefaultColor(TColor Color);
  // The colour the swatch shows: SelectedColor, or DefaultColor while SelectedColor is clDefault.
  TColor SwatchColor() const { return selected_ == clDefault ? default_ : selected_; }

  int Margin = 8;   // from the left edge to the swatch
  int Spacing = 8;  // from the swatch to the caption

  // The user picked a colour in the palette.
  std::function<void(TColorCombButton& Sender)> OnChange;
  // Asks for any colour beyond the comb (More Colors on the expanded palette); false: cancelled. The default
  // asks with the system's colour dialog; tests answer themselves.
  std::function<bool(TColor& Color)> AskColor;
  // Milliseconds of a steady clock; tests turn it by hand.
  std::function<int64_t()> Clock;

  // The palette, or null before the first click.
  TColorCombButtonForm* Form() const { return form_.get(); }
  // What a click does: close the open palette, or open it unless it closed by losing the focus just now.
  void DropDown();
  // Places the palette below the button (right-aligned or above it where the monitor ends).
  void PositionDropDown();
  // The palette closed because the user clicked elsewhere: the button does not reopen it for 200 ms.
  void PaletteDeactivated();
  // The two images of the swatch: the colour with a frame, and the grey block shown while disabled.
  QPixmap Glyph(bool Enabled) const;
  // Hands a picked colour over: the swatch, then OnChange.
  void ColorPicked(TColor Color);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* Event) override;

 private:
  int64_t Now() const;

  TColor selected_ = clDefault;
  TColor default_ = clNone;
  std::unique_ptr<TColorCombButtonForm> form_;
  int64_t reopenAt_ = 0;
};

}  // namespace edsvc
