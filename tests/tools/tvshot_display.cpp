#include "tvshot_display.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QThread>
#include <QWidget>
#include <QWindow>
#include <cstring>

namespace {

// How long the window system may take to map and expose a window.
constexpr int kExposeWaitMs = 5000;
// Event rounds after the window is exposed, so that its first paint has reached the screen.
constexpr int kPaintRounds = 10;

}  // namespace

bool& ShowOnDisplay() {
  static bool on = false;
  return on;
}

QPixmap GrabShot(QWidget& Widget) {
  if (!ShowOnDisplay()) return Widget.grab();
  Widget.show();
  Widget.raise();
  Widget.activateWindow();
  QElapsedTimer timer;
  timer.start();
  while (!(Widget.windowHandle() && Widget.windowHandle()->isExposed()) && timer.elapsed() < kExposeWaitMs) {
    QApplication::processEvents(QEventLoop::AllEvents, 50);
    QThread::msleep(10);
  }
  for (int i = 0; i < kPaintRounds; ++i) {
    QApplication::processEvents(QEventLoop::AllEvents, 50);
    QThread::msleep(10);
  }
  QScreen* screen = Widget.screen() ? Widget.screen() : QGuiApplication::primaryScreen();
  return screen ? screen->grabWindow(Widget.winId()) : QPixmap();
}

std::vector<char*> QtArguments(int argc, char** argv, int& Argc) {
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i)
    if (std::strcmp(argv[i], "--display") != 0) args.push_back(argv[i]);
  Argc = static_cast<int>(args.size());
  args.push_back(nullptr);
  return args;
}
