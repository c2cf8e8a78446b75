/*
 * Starts a real main window on a chosen settings folder and on made-up screens, runs at most one
 * layout command, then grabs the window and prints where its docks ended up. The environment
 * variable and the application font are set first, since the window is constructed after them.
 * TShotScreens takes the place of the real monitors, so the layout commands don't depend on the
 * machine.
 */
#include "tvshot_main.h"

#include <stdlib.h>

#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

#include "mainwindow/FormTarvex.h"
#include "text/MemIniFile.h"
#include "tvshot_display.h"

namespace {

// Equal monitors side by side from x = 0. With a width of 1100 and two monitors, x = 1500 is on
// monitor 1, and points beyond either end count as the nearest monitor.
class TShotScreens : public IScreens {
 public:
  TShotScreens(QSize Size, int Monitors, int Dpi) : size_(Size), monitors_(Monitors), dpi_(Dpi) {}
  int Count() const override { return monitors_; }
  QRect Bounds(int Index) const override { return QRect(QPoint(Index * size_.width(), 0), size_); }
  int IndexAt(const QPoint& Point) const override {
    return std::clamp(Point.x() / std::max(1, size_.width()), 0, monitors_ - 1);
  }
  int Dpi() const override { return dpi_; }

 private:
  QSize size_;
  int monitors_, dpi_;
};

}  // namespace

QPixmap MainWindowShot(TMemIniFile& Ini, QSize Size, const QFont* Font) {
  const QSize size = Size.isValid() ? Size : QSize(1100, 720);
  QString config = QString::fromStdU16String(Ini.ReadString(u"Main", u"Config", u""));
  // Declared before the window, so the folder still exists while the window is destroyed; it is
  // removed on return.
  QTemporaryDir own;
  if (config.isEmpty()) {
    config = own.path();
  } else if (QFileInfo(config).isRelative()) {
    const QString base = QFileInfo(QString::fromStdU16String(Ini.FileName())).absolutePath();
    config = QDir(base).absoluteFilePath(config);
  }
  ::setenv("XDG_CONFIG_HOME", QFile::encodeName(config).constData(), 1);
  if (Font) QApplication::setFont(*Font);
  const int monitors = std::clamp(Ini.ReadInteger(u"Main", u"Monitors", 1), 1, 2);
  TFormTarvexSetup setup;
  setup.Screens = std::make_shared<TShotScreens>(size, monitors, Ini.ReadInteger(u"Main", u"Dpi", 96));
  TFormTarvex window(setup);
  window.resize(size);
  window.move(0, 0);
  const QString layout = QString::fromStdU16String(Ini.ReadString(u"Main", u"Layout", u"none")).toLower();
  const struct {
    const char* Name;
    const char* Command;
  } commands[] = {{"restore", "ActionViewRestore"},
                  {"sidebyside", "ActionViewSideBySide"},
                  {"dualtabbed", "ActionViewDualMonitorTabbed"},
                  {"dualside", "ActionViewDualMonitorSide"}};
  // "none" or an unknown name matches no entry, and the window keeps its starting layout.
  for (const auto& c : commands)
    if (layout == QLatin1String(c.Name)) window.Command(c.Command)->trigger();
  window.show();
  QApplication::processEvents();
  const QPixmap shot = GrabShot(window);
  std::printf("caption: %s\n", window.windowTitle().toUtf8().constData());
  for (QDockWidget* dock : window.findChildren<QDockWidget*>()) {
    const QRect r = dock->geometry();
    // Hidden is tested first, so a dock that is both floating and hidden is printed as hidden.
    const char* how = dock->isHidden() ? "hidden" : dock->isFloating() ? "floating" : "docked";
    std::printf("%s: %s %d,%d %dx%d\n", dock->objectName().toUtf8().constData(), how, r.x(), r.y(), r.width(),
                r.height());
  }
  // The scene ends here: the window is not closed (that would write the settings folder).
  window.hide();
  return shot;
}
