/*
 * Turns each command's "short|long" status tip into titled help text and hands the short part to
 * the tooltip, with PlainCaption supplying the title where a hint has no bar.
 */
#include "windowbase/ActionHints.h"

#include <QAction>

namespace wb {

namespace {

constexpr QLatin1StringView kTitleStart("<B>");
constexpr QLatin1StringView kTitleEnd("</B><BR><BR>");

}  // namespace

QString PlainCaption(const QString& Caption) {
  QString out;
  for (qsizetype i = 0; i < Caption.size(); ++i) {
    // In "&&" the first marker is skipped and the second copied, so "Cut && &Paste" gives "Cut &
    // Paste"; a lone "&" at the end is dropped.
    if (Caption[i] == u'&' && i + 1 < Caption.size())
      ++i;
    else if (Caption[i] == u'&')
      continue;
    out += Caption[i];
  }
  return out;
}

void PrepareActionHints(const QList<QAction*>& Commands) {
  for (qsizetype i = Commands.size() - 1; i >= 0; --i) {
    QAction* action = Commands[i];
    if (!action) continue;
    const QString hint = action->statusTip();
    if (hint.isEmpty()) continue;
    const qsizetype bar = hint.indexOf(u'|');
    // The title sits at the very start when the hint had no bar and right after the bar otherwise,
    // so both places are checked before a second title could be added.
    if (hint.startsWith(kTitleStart) || (bar >= 0 && QStringView(hint).mid(bar + 1).startsWith(kTitleStart))) continue;
    if (bar >= 0) {
      const QString shortHint = hint.left(bar);
      action->setStatusTip(hint.left(bar + 1) + kTitleStart + shortHint + kTitleEnd + hint.mid(bar + 1));
      // A tooltip that was set to something other than the plain caption is kept.
      if (action->toolTip().isEmpty() || action->toolTip() == PlainCaption(action->text()))
        action->setToolTip(shortHint);
    } else {
      action->setStatusTip(kTitleStart + PlainCaption(action->text()) + kTitleEnd + hint);
    }
  }
}

}  // namespace wb
