// The commands a docked panel shows on its toolbar and in its menu: groups of actions with separators between
// them, the separators owned by the panel's frame.
#pragma once

#include <QAction>
#include <QList>
#include <initializer_list>

inline QList<QAction*> GroupedCommands(QObject* Owner, std::initializer_list<std::initializer_list<QAction*>> Groups) {
  QList<QAction*> commands;
  for (const auto& group : Groups) {
    if (!commands.isEmpty()) {
      auto* separator = new QAction(Owner);
      separator->setSeparator(true);
      commands.append(separator);
    }
    for (QAction* action : group)
      if (action) commands.append(action);
  }
  return commands;
}
