// Command hints for the assistant panel.
//
// A hint is "short|long": tooltips show the short part, the assistant the long one. Commands keep their hint in the
// status tip; PrepareActionHints turns the long part into a bold title (the short hint, or the caption when the
// hint has no "|") followed by its explanation. A hint that was prepared already is left as it is, so a command
// that several owners prepare (its panel, then the window) keeps one title.
#pragma once

#include <QList>
#include <QString>

class QAction;

namespace wb {

// A command's caption without its hot-key markers ("&&" stays one "&").
QString PlainCaption(const QString& Caption);
void PrepareActionHints(const QList<QAction*>& Commands);

}  // namespace wb
