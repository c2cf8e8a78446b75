// Escape during a long search command (see DMSearchAbort.h).
#include "editorservices/DMSearchAbort.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>

#include "editorservices/DMSearch.h"

namespace edsvc {

namespace {

// The events a user makes: none of them may reach a window while a command changes its text.
bool IsUserInput(QEvent::Type Type) {
  switch (Type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::Close: return true;
    default: return false;
  }
}

}  // namespace

// The clock starts with the watch, so a command that ends within the first interval never pumps
// events here.
TEscapeWatch::TEscapeWatch(int IntervalMs) : interval_(IntervalMs) { clock_.start(); }

TEscapeWatch::~TEscapeWatch() = default;

bool TEscapeWatch::Pressed() {
  // With an interval of 100, a call at 40 ms returns the flag at once and one at 100 ms looks.
  // After Escape no further look is made, and looking_ stops a handler run by processEvents from
  // pumping events again.
  if (pressed_ || looking_ || clock_.elapsed() < interval_) return pressed_;
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return false;
  looking_ = true;
  // On the application object the filter sees events before their receivers do; outside a look,
  // input is delivered normally.
  app->installEventFilter(this);
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  app->removeEventFilter(this);
  looking_ = false;
  // Restarting after delivery keeps the time spent in handlers out of the next interval.
  clock_.restart();
  return pressed_;
}

bool TEscapeWatch::eventFilter(QObject* Watched, QEvent* Event) {
  if (!IsUserInput(Event->type())) return QObject::eventFilter(Watched, Event);
  if (Event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Escape) pressed_ = true;
  // True ends delivery, so Escape itself does not reach the focused widget either.
  return true;
}

TEscapeWatchScope::TEscapeWatchScope(TDMSearch& Module, bool Watch) : module_(Module), watch_(Watch) {
  // Cleared even without a watch, so an earlier command's stop does not carry over.
  module_.Aborted = false;
  if (watch_) module_.EscapeWatch = std::make_unique<TEscapeWatch>(module_.AbortPollMs);
}

TEscapeWatchScope::~TEscapeWatchScope() {
  if (watch_) module_.EscapeWatch.reset();
}

// Without a watch the search may always go on.
bool TDMSearch::CanContinue() { return !(EscapeWatch && EscapeWatch->Pressed()); }

}  // namespace edsvc
