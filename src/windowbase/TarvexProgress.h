// The progress bar of a run and of the message dialog's gauge: the percentage on the left, the time left on the
// right, a caption in the middle, a bar coloured by a speed from red through yellow to green and greyed while
// paused. The rules are TProgressState's; this control paints them and repaints only when they say so, because a
// run moves it for every file. While shown it mirrors the progress on the program's entry in the desktop launcher.
#pragma once

#include <QColor>
#include <QWidget>
#include <cstdint>
#include <string>

#include "windowbase/ProgressState.h"

namespace wb {

// Where the progress of a run shows outside the program's windows. One per process; every visible progress bar
// drives it.
class ITaskbarProgress {
 public:
  virtual ~ITaskbarProgress() = default;
  virtual void StateNormal() = 0;  // progress shown
  virtual void StateNone() = 0;    // no progress shown
  virtual void StatePaused() = 0;
  virtual void ProgressValue(uint64_t Completed, uint64_t Total) = 0;
};

// The process's mirror: the launcher entry of the desktop (the launcher-entry signal on the session D-Bus), made on
// first use; it does nothing when no session bus answers.
ITaskbarProgress& TaskbarProgress();
// Puts another mirror in place (tests, benchmarks); null restores the launcher entry. The caller keeps it alive
// while it is set.
void SetTaskbarProgress(ITaskbarProgress* Mirror);

class TTarvexProgress : public QWidget {
 public:
  explicit TTarvexProgress(QWidget* Parent = nullptr);

  // Colours; an invalid colour means the speed colour (bar) or half of it (background).
  QColor ColorFront, ColorBack;
  QColor ColorPausedFront{192, 192, 192}, ColorPausedBack{128, 128, 128};

  const TProgressState& State() const { return state_; }
  // Tests give the caption rule a clock of their own.
  void SetClock(std::function<int64_t()> Clock) { state_.Clock = std::move(Clock); }

  QString Caption() const { return QString::fromStdU16String(state_.Caption()); }
  void SetCaption(const QString& Value);
  int32_t MinSpeed() const { return state_.MinSpeed(); }
  int32_t MaxSpeed() const { return state_.MaxSpeed(); }
  int32_t MinValue() const { return state_.MinValue(); }
  int32_t MaxValue() const { return state_.MaxValue(); }
  int32_t Progress() const { return state_.Progress(); }
  int32_t Speed() const { return state_.Speed(); }
  int32_t SecondsDone() const { return state_.SecondsDone(); }
  int32_t SecondsLeft() const { return state_.SecondsLeft(); }
  bool Paused() const { return state_.Paused(); }
  void SetMinSpeed(int32_t Value);
  void SetMaxSpeed(int32_t Value);
  void SetMinValue(int32_t Value);
  void SetMaxValue(int32_t Value);
  void SetProgress(int32_t Value);
  void SetSpeed(int32_t Value);
  void SetSecondsDone(int32_t Value);
  void SetSecondsLeft(int32_t Value);
  void SetPaused(bool Value);

  // A line of its font with room above and below: a layout would otherwise give the bar no height at all.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  // Repaints asked for since the control was made (the rules' verdicts, not Qt's merged paints).
  int RepaintRequests() const { return repaints_; }

  // The texts as painted now: the percentage, the time left (empty when none) and the caption cut to the room.
  QString PercentText() const;
  QString TimeText() const;
  QString ShownCaption() const;
  // The colours the bar and the background are painted in now.
  QColor BarColor() const;
  QColor BackColor() const;

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void showEvent(QShowEvent* Event) override;
  void hideEvent(QHideEvent* Event) override;

 private:
  void Changed(bool Repaint, bool Launcher);
  int TextRoomUsed() const;

  TProgressState state_;
  int repaints_ = 0;
};

}  // namespace wb
