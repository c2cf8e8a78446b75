// The window system's answers for the text layout defaults: the font database's families and the input method's
// reading direction.
#include "editorservices/TextLayoutDesktop.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QInputMethod>

namespace edsvc {

void InstallWindowSystemLayoutFacts() {
  TWindowSystemLayoutFacts Facts;
  Facts.FontFamilies = [] { return QFontDatabase::families(); };
  Facts.RightToLeftKeyboard = [] {
    return QGuiApplication::inputMethod()->locale().textDirection() == Qt::RightToLeft;
  };
  SetWindowSystemLayoutFacts(Facts);
}

}  // namespace edsvc
