// A label that works as a link: blue while the mouse is over it, red while a button is held on it, and a click
// (press and release on it) opens its address, or its caption when it has none, through the desktop. Only web and
// mail addresses open: a label's text may come from outside (a shared scheme, a forum), and a file or script
// address must not run anything. TSomeStrings holds lines that a form copies into a text box.
#pragma once

#include <QColor>
#include <QLabel>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>

class QPlainTextEdit;

namespace wb {

// The address a link opens: http, https or mailto (a bare address with "@" and no scheme is a mail address, one
// with no scheme otherwise a web address); none for any other scheme or a text that is no address.
std::optional<QUrl> LinkToOpen(const QString& Address);

class TURLLabel : public QLabel {
 public:
  explicit TURLLabel(QWidget* Parent = nullptr);

  QString URL;  // empty: the caption is the address
  QColor ColorMoveOver{0, 0, 255};
  QColor ColorClick{255, 0, 0};
  // How an address is opened (the desktop's opener unless a test sets another).
  std::function<void(const QUrl&)> OpenLink;

  QColor TextColor() const;
  bool Pressed() const { return pressed_; }

 protected:
  void enterEvent(QEnterEvent* Event) override;
  void leaveEvent(QEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;

 private:
  // The right and bottom edges count as on the label.
  bool OnLabel(const QPoint& P) const;
  void SetTextColor(const QColor& C);

  QColor normal_;
  bool pressed_ = false;
};

class TSomeStrings {
 public:
  const QStringList& Strings() const { return strings_; }
  void SetStrings(const QStringList& Lines);
  void Add(const QString& Line);
  bool Sorted() const { return sorted_; }
  // Sorting keeps the lines sorted from then on; a new holder keeps them in the order given.
  void SetSorted(bool Value);
  // Replaces the lines of a list or of a text box with the held ones.
  void AssignTo(QStringList& Lines) const { Lines = strings_; }
  void AssignTo(QPlainTextEdit& Box) const;

 private:
  QStringList strings_;
  bool sorted_ = false;
};

}  // namespace wb
