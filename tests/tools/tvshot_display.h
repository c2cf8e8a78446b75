// tvshot's --display switch (tvshot_display.cpp): the dialog scenes shown on the real display instead of the
// offscreen platform and grabbed from the screen, so that a picture shows what an X server draws (run it under
// "xvfb-run -a" where there is no desktop).
#pragma once

#include <QPixmap>
#include <vector>

class QWidget;

// Whether --display was given (the application then starts on the system's platform).
bool& ShowOnDisplay();
// The widget's picture: with --display it is shown, waited for until the window system has exposed and painted it,
// and grabbed from the screen; otherwise rendered by the widget itself.
QPixmap GrabShot(QWidget& Widget);
// The arguments for QApplication: Qt reads "--display NAME" as the X display to open, so our switch stays out. The
// list ends with a null pointer that Argc does not count.
std::vector<char*> QtArguments(int argc, char** argv, int& Argc);
