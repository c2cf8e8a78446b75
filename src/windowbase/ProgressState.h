// What the progress bar of a run shows and when it must repaint, without any widget: the values and their rules
// (ranges that always stay ordered, the remaining time worked out from the time spent), the change detection that
// lets a run move the bar for every file while the bar repaints only when the picture would visibly change, and
// the texts and colours of the picture. TTarvexProgress (TarvexProgress.h) paints it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace wb {

struct TRgb {
  int R = 0, G = 0, B = 0;
  bool operator==(const TRgb&) const = default;
};

// The bar's colour for a speed: light red at Min through yellow at the middle to light green at Max. A range
// below 2 has no middle to divide by and gives the middle colour.
TRgb SpeedColor(int32_t Speed, int32_t MinSpeed, int32_t MaxSpeed);
// Each of red, green and blue halved (the background behind the bar).
TRgb HalfColor(TRgb C);
// Seconds as 59", 2'05" or 1h02'05".
std::u16string TimeLeftText(int32_t Seconds);
// The caption cut to fit Room pixels as Width measures it: while too wide it loses what follows its last
// delimiter (; , \ / blank " ') and ends in "..."; a caption that cannot be cut that way is dropped.
std::u16string FitCaption(std::u16string Caption, int Room, const std::function<int(const std::u16string&)>& Width);
// The bar's length in pixels for a control Width wide.
int BarLength(int Width, int32_t Progress, int32_t MinValue, int32_t MaxValue);

class TProgressState {
 public:
  // A caption change repaints at most this often; a later one waits for the next update.
  static constexpr int64_t kCaptionRepaintMs = 100;
  // Milliseconds of some clock (the steady clock unless a test sets another).
  std::function<int64_t()> Clock;

  TProgressState();

  // ---- The values; every setter answers whether the bar must repaint.
  const std::u16string& Caption() const { return caption_; }
  int32_t MinSpeed() const { return minSpeed_; }
  int32_t MaxSpeed() const { return maxSpeed_; }
  int32_t MinValue() const { return minValue_; }
  int32_t MaxValue() const { return maxValue_; }
  int32_t Progress() const { return progress_; }
  int32_t Speed() const { return speed_; }
  int32_t SecondsDone() const { return secondsDone_; }  // -1: no value
  int32_t SecondsLeft() const { return secondsLeft_; }  // -1: no estimate
  bool Paused() const { return paused_; }

  bool SetCaption(const std::u16string& Value);
  // The ranges stay ordered: a bound that passes the other pushes it one further, and the value follows.
  bool SetMinSpeed(int32_t Value);
  bool SetMaxSpeed(int32_t Value);
  bool SetMinValue(int32_t Value);
  bool SetMaxValue(int32_t Value);
  bool SetSpeed(int32_t Value);
  // Clamped into the range; with time spent known, the time left is worked out anew.
  bool SetProgress(int32_t Value);
  // A negative value only clears it (no repaint check); otherwise the time left follows from it.
  bool SetSecondsDone(int32_t Value);
  // An estimate from outside: the time spent is forgotten.
  bool SetSecondsLeft(int32_t Value);
  // True when the state changed (the look changes at once; the change detection is not run).
  bool SetPaused(bool Value);

  // ---- The picture as last decided.
  int32_t ShownPercent() const { return shownPercent_; }
  int32_t ShownSecondsLeft() const { return shownLeft_; }
  std::u16string PercentText() const;

  // The launcher's value: true (with the numbers) when Progress differs from what was last sent, which it then is.
  bool TakeLauncherValue(uint64_t& Completed, uint64_t& Total);

 private:
  bool UpdateShown();
  void ComputeSecondsLeft();

  std::u16string caption_;
  int32_t minSpeed_ = 0, maxSpeed_ = 100, minValue_ = 0, maxValue_ = 100, progress_ = 0, speed_ = 50;
  int32_t secondsDone_ = -1, secondsLeft_ = -1;
  bool paused_ = false;
  // What the bar shows now (the initial values are those of the initial picture).
  int32_t shownPercent_ = 0, shownLeft_ = -1, shownDone_ = -1, shownSpeed_ = 50;
  bool captionChanged_ = false, captionShown_ = false;
  int64_t captionShownAt_ = 0;
  int64_t lastSent_ = -1;  // no value sent yet
};

}  // namespace wb
