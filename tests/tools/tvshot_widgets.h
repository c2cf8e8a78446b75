// tvshot's small widget scenes (tvshot_widgets.cpp): the font combo box and the colour button, each closed or with
// its drop-down open ("--open"); the colour button shows "--color C" (a number as the INI file stores colours,
// "$BBGGRR" in hexadecimal, or clDefault / clNone). Each scene prints what it shows on standard output.
#pragma once

#include <QFont>
#include <QPixmap>
#include <QSize>
#include <string>

// The options of the two scenes: whether Name is one of them, and whether it takes a value.
bool IsWidgetShotOption(const std::string& Name);
bool WidgetShotOptionTakesValue(const std::string& Name);
// Reads one option of Scene ("fontcombo" or "colorbutton"); false for an option the scene does not take or a
// malformed value.
bool ParseWidgetShotOption(const std::string& Scene, const std::string& Name, const std::string& Value);
// The font combo box filled with the installed families ("fonts: N", then with --open the chosen entry and the
// sample window's font); Size invalid: the box's own size (grown to show the open list).
QPixmap FontComboShot(QSize Size, const QFont* Font);
// The colour button in its colour ("color: $00BBGGRR"; with --open the marked item, whether the palette is
// expanded and its brightness).
QPixmap ColorButtonShot(QSize Size, const QFont* Font);
