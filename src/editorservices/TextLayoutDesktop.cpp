// The window system's answers for the text layout defaults: the font database's families and the input method's
// reading direction.
#include "editorservices/TextLayoutDesktop.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QInputMethod>

namespace edsvc {
namespace {

// True while a window application runs: before it (or in a plain core application) Qt Gui may not be asked.
bool WindowSystemUp() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

}  // namespace

void InstallWindowSystemLayoutFacts() {
  TWindowSystemLayoutFacts Facts;
  Facts.FontFamilies = [] {
    std::vector<std::u16string> families;
    if (!WindowSystemUp()) return families;
    for (const QString& f : QFontDatabase::families()) families.push_back(f.toStdU16String());
    return families;
  };
  Facts.RightToLeftKeyboard = [] {
    return WindowSystemUp() && QGuiApplication::inputMethod()->locale().textDirection() == Qt::RightToLeft;
  };
  SetWindowSystemLayoutFacts(Facts);
}

}  // namespace edsvc
