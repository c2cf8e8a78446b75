// Where each part of a message dialog goes, worked out from the measurements of its parts and the screen: the
// picture and the message side by side, under them the gauge, the edit line and the choices, then the button row
// centred and the don't-show-again box. TMessenger (Messenger.h) measures its widgets, asks this, and places them.
#pragma once

#include <QRect>
#include <QSize>
#include <functional>
#include <vector>

namespace wb {

struct TMessengerMeasures {
  int Spacing = 12;  // at 96 dots per inch
  int Dpi = 96;
  QSize Screen{1920, 1080};
  QSize Picture;                                // invalid: no picture
  int WidestLine = 0;                           // of the message, in the dialog's font
  bool HasLines = false;                        // the message has lines (they may all be blank)
  std::function<int(int Width)> MessageHeight;  // the wrapped message's height at a width
  int Buttons = 0;                              // visible buttons
  QSize Button{100, 28};                        // at 96 dots per inch
  std::vector<int> ChoiceWidths;                // each choice's text
  int ChoiceHeight = 0;
  bool Gauge = false;
  int GaugeHeight = 25;  // at 96 dots per inch
  bool Edit = false;
  int EditHeight = 0;
  bool DontShowAgain = false;
  int DontShowAgainHeight = 17;
};

struct TMessengerPlaces {
  int S = 12;  // the spacing on this screen
  QSize Client;
  QRect Picture, Message, Gauge, Edit, DontShowAgain;
  std::vector<QRect> Choices, Buttons;
};

// Above 96 dots per inch sizes grow with the screen; at or below they stay as given.
int ScaleToScreen(int Value, int Dpi);
// The widest a dialog grows before its message wraps: a tenth of the smaller of 6 screen widths and 8 screen
// heights (so about 60 % of a 16:10 screen's width).
int MessengerWidthLimit(QSize Screen);
TMessengerPlaces ArrangeMessenger(const TMessengerMeasures& M);

}  // namespace wb
