/*
 * Turns label text into an address that may be opened, and drives a link label's colours and
 * clicks. The mouse handlers share pressed_ and normal_, the colour to go back to: entering or
 * pressing records it, leaving restores it. A release on the label after a press sends the address
 * through LinkToOpen and hands the result to OpenLink. The string holder at the end keeps its
 * lines in order once sorting is on.
 */
#include "windowbase/URLLabel.h"

#include <QDesktopServices>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <algorithm>

namespace wb {

std::optional<QUrl> LinkToOpen(const QString& Address) {
  const QString text = Address.trimmed();
  if (text.isEmpty()) return std::nullopt;
  // A scheme is letters, digits, "+", "-" and "." before the first colon, starting with a letter.
  const qsizetype colon = text.indexOf(':');
  // A colon at position 0 is no scheme; requiring more than 0 also means there is a first
  // character to look at.
  bool hasScheme = colon > 0 && text[0].isLetter();
  for (qsizetype i = 0; hasScheme && i < colon; ++i)
    hasScheme = text[i].isLetterOrNumber() || text[i] == '+' || text[i] == '-' || text[i] == '.';
  QUrl url;
  // Strict mode makes an address with characters not allowed in it invalid, where the tolerant
  // mode would try to correct it.
  if (hasScheme)
    url = QUrl(text, QUrl::StrictMode);
  else if (text.contains('@'))
    url = QUrl(QStringLiteral("mailto:") + text, QUrl::StrictMode);
  else
    url = QUrl(QStringLiteral("http://") + text, QUrl::StrictMode);
  if (!url.isValid()) return std::nullopt;
  const QString scheme = url.scheme().toLower();
  // A mail address has no host; its recipient is in the path, so the "@" is looked for there.
  if (scheme == QLatin1String("mailto")) return url.path().contains('@') ? std::optional<QUrl>(url) : std::nullopt;
  if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty()) return url;
  return std::nullopt;
}

TURLLabel::TURLLabel(QWidget* Parent) : QLabel(Parent) {
  setCursor(Qt::PointingHandCursor);
  setTextFormat(Qt::PlainText);  // an ampersand shows as itself
  OpenLink = [](const QUrl& Url) { QDesktopServices::openUrl(Url); };
  normal_ = palette().color(QPalette::WindowText);
}

QColor TURLLabel::TextColor() const { return palette().color(QPalette::WindowText); }

void TURLLabel::SetTextColor(const QColor& C) {
  QPalette p = palette();
  p.setColor(QPalette::WindowText, C);
  setPalette(p);
}

bool TURLLabel::OnLabel(const QPoint& P) const {
  return P.x() >= 0 && P.y() >= 0 && P.x() <= width() && P.y() <= height();
}

void TURLLabel::enterEvent(QEnterEvent* Event) {
  QLabel::enterEvent(Event);
  // Read again at each entry, so a colour set while the mouse was elsewhere is the one restored.
  normal_ = TextColor();
  SetTextColor(pressed_ ? ColorClick : ColorMoveOver);
}

void TURLLabel::leaveEvent(QEvent* Event) {
  QLabel::leaveEvent(Event);
  SetTextColor(normal_);
}

void TURLLabel::mousePressEvent(QMouseEvent* Event) {
  // A press can come without an entry before it. The current colour is then the normal one, unless
  // it is already one of the link's two colours.
  if (!pressed_ && TextColor() != ColorMoveOver && TextColor() != ColorClick) normal_ = TextColor();
  pressed_ = true;
  SetTextColor(ColorClick);
  Event->accept();
}

void TURLLabel::mouseMoveEvent(QMouseEvent* Event) {
  // While a button is held the label keeps the mouse: leaving and coming back show on the colour.
  if (pressed_) SetTextColor(OnLabel(Event->position().toPoint()) ? ColorClick : normal_);
  QLabel::mouseMoveEvent(Event);
}

void TURLLabel::mouseReleaseEvent(QMouseEvent* Event) {
  Event->accept();
  // The flag is cleared before the link opens, so Pressed() is already false when OpenLink runs. A
  // release without a press opens nothing.
  const bool wasPressed = pressed_;
  pressed_ = false;
  if (!OnLabel(Event->position().toPoint())) {
    SetTextColor(normal_);
    return;
  }
  if (wasPressed && OpenLink)
    if (const std::optional<QUrl> url = LinkToOpen(URL.isEmpty() ? text() : URL)) OpenLink(*url);
  SetTextColor(ColorMoveOver);
}

void TSomeStrings::SetStrings(const QStringList& Lines) {
  strings_ = Lines;
  if (sorted_) strings_.sort();
}

void TSomeStrings::Add(const QString& Line) {
  if (!sorted_) {
    strings_.append(Line);
    return;
  }
  // Goes before the first line that is not less, which keeps the order sort made without sorting
  // again. Duplicates are kept.
  strings_.insert(std::lower_bound(strings_.begin(), strings_.end(), Line), Line);
}

// Turning sorting off leaves the lines in their present order; the earlier order is not kept.
void TSomeStrings::SetSorted(bool Value) {
  sorted_ = Value;
  if (sorted_) strings_.sort();
}

void TSomeStrings::AssignTo(QPlainTextEdit& Box) const { Box.setPlainText(strings_.join('\n')); }

}  // namespace wb
