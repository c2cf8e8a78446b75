// Escape during a long search command (count, copy matches, cut matches, replace all).
//
// These commands run on the window thread and can take seconds on a large text. While one runs, the module asks
// its escape watch before every step; at most every so many milliseconds the watch lets the event loop deliver
// what came in. Escape sets the watch's flag, and every other key, click, wheel turn, drag or close request is
// dropped, so nothing the user does can change the text or close the window under the command. Timers and paint
// requests still run: the editor holds its painting back while a replace-all bracket is open.
#pragma once

#include <QElapsedTimer>
#include <QObject>

namespace edsvc {

class TDMSearch;

class TEscapeWatch : public QObject {
 public:
  explicit TEscapeWatch(int IntervalMs);
  ~TEscapeWatch() override;

  // Delivers the input that came in when IntervalMs have passed since the last look; true once Escape was pressed.
  bool Pressed();

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  QElapsedTimer clock_;
  int interval_;
  bool pressed_ = false;
  bool looking_ = false;
};

// Gives the module an escape watch for one command (none when Watch is false).
class TEscapeWatchScope {
 public:
  TEscapeWatchScope(TDMSearch& Module, bool Watch);
  ~TEscapeWatchScope();
  TEscapeWatchScope(const TEscapeWatchScope&) = delete;
  TEscapeWatchScope& operator=(const TEscapeWatchScope&) = delete;

 private:
  TDMSearch& module_;
  bool watch_;
};

}  // namespace edsvc
