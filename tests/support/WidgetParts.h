// A window's controls found by their object names: the names a window gives its controls are what tests address,
// as the assistant does, so that a test needs no reach into the window's members.
#pragma once

#include <QObject>
#include <QString>
#include <stdexcept>
#include <string>

namespace testsupport {

// The control named Name below Window, of class T (any class derived from QObject, with or without Q_OBJECT).
// Raises std::logic_error when there is none: a test that names a control the window lacks fails there.
template <class T>
T* Part(const QObject& Window, const char* Name) {
  for (QObject* Child : Window.findChildren<QObject*>(QLatin1String(Name)))
    if (auto* Control = dynamic_cast<T*>(Child)) return Control;
  throw std::logic_error(std::string("no control named ") + Name);
}

}  // namespace testsupport
