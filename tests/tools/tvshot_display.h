// tvshot's --display switch (tvshot_display.cpp): the dialog scenes shown on the real display instead of the
// offscreen platform and grabbed from the screen, so that a picture shows what an X server draws (run it under
// "xvfb-run -a" where there is no desktop).
#pragma once

#include <QPixmap>

class QWidget;

// Whether --display was given (the application then starts on the system's platform).
bool& ShowOnDisplay();
// The widget's picture: with --display it is shown, waited for until the window system has exposed and painted it,
// and grabbed from the screen; otherwise rendered by the widget itself.
QPixmap GrabShot(QWidget& Widget);
