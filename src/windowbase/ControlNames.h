// A window's controls named after the members that hold them: tests and the assistant find a control by its object
// name, so the window need not show its members to anyone.
#pragma once

#include <QObject>
#include <initializer_list>
#include <utility>

namespace wb {

// Gives each control of the list its name as its object name.
inline void NameControls(std::initializer_list<std::pair<QObject*, const char*>> Controls) {
  for (const auto& [Control, Name] : Controls) Control->setObjectName(Name);
}

}  // namespace wb
