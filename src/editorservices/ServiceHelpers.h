// Small pieces the menus and dialogs of this library share: text conversion to Qt, numbered INI names, the wait
// cursor of the Freshen commands and the dialogs' side buttons.
#pragma once

#include <QGuiApplication>
#include <QPushButton>
#include <QString>
#include <string>

#include "editorservices/NumberedName.h"
#include "editorservices/QtText.h"

namespace edsvc {

// The wait cursor while a Freshen runs (only in a GUI application).
class TWaitCursor {
 public:
  TWaitCursor() : on_(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
    if (on_) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~TWaitCursor() {
    if (on_) QGuiApplication::restoreOverrideCursor();
  }
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;

 private:
  bool on_;
};

// A side button of a dialog, found by its object name; Enter does not press it.
inline QPushButton* MakeDialogButton(QWidget* parent, const char* name, const QString& text) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(name);
  b->setAutoDefault(false);
  return b;
}

}  // namespace edsvc
