/*
 * Holds the numbers and texts behind a progress bar and decides when a change is big enough to
 * repaint. A setter first brings its value and the related bounds into order, then usually ends in
 * UpdateShown, which compares the current members with the shown ones. A true answer has to be
 * acted on at once, because the shown members have already moved on and the next call compares
 * with them. The free functions keep no state and turn values into colours, texts and pixel
 * lengths.
 */
#include "windowbase/ProgressState.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

namespace wb {

namespace {

// The setters keep bounds one step away from these limits, so that pushing the other bound by one
// cannot overflow.
constexpr int32_t kMin32 = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax32 = std::numeric_limits<int32_t>::max();

std::u16string Ascii(const char* Text) { return std::u16string(Text, Text + std::char_traits<char>::length(Text)); }

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

TRgb SpeedColor(int32_t Speed, int32_t MinSpeed, int32_t MaxSpeed) {
  // Computed in 64 bits, as the difference of two int32 values can overflow 32.
  const int64_t range = int64_t{MaxSpeed} - MinSpeed;
  if (range < 2) return {255, 255, 128};
  const int64_t s = std::clamp<int64_t>(int64_t{Speed} - MinSpeed, 0, range);
  // For 0 to 100, speed 25 gives green 128 + 127 * 25 / 50 = 191. The halves round differently so
  // that an odd range stays within 255 too.
  if (s < (range + 1) / 2) return {255, static_cast<int>(128 + 127 * s / (range / 2)), 128};
  return {static_cast<int>(128 + 127 * (range - s) / ((range + 1) / 2)), 255, 128};
}

TRgb HalfColor(TRgb C) { return {C.R / 2, C.G / 2, C.B / 2}; }

std::u16string TimeLeftText(int32_t Seconds) {
  char buf[48];
  if (Seconds < 60)
    std::snprintf(buf, sizeof buf, "%d\"", Seconds);
  else if (Seconds < 3600)
    std::snprintf(buf, sizeof buf, "%d'%.2d\"", Seconds / 60, Seconds % 60);
  else
    std::snprintf(buf, sizeof buf, "%dh%.2d'%.2d\"", Seconds / 3600, Seconds / 60 % 60, Seconds % 60);
  return Ascii(buf);
}

std::u16string FitCaption(std::u16string Caption, int Room, const std::function<int(const std::u16string&)>& Width) {
  static constexpr std::u16string_view kDelimiters = u";,\\/ \"'";
  while (!Caption.empty() && Width(Caption) > Room) {
    // The added dots are no delimiter, so each pass cuts further left and the loop ends: "copy
    // a/b" becomes "copy a...", then "copy...", then nothing.
    const size_t cut = Caption.find_last_of(kDelimiters);
    if (cut == std::u16string::npos || cut == 0) return {};
    Caption.resize(cut);
    Caption += u"...";
  }
  return Caption;
}

int BarLength(int Width, int32_t Progress, int32_t MinValue, int32_t MaxValue) {
  const double range = double(MaxValue) - MinValue;
  if (range <= 0) return 0;
  return static_cast<int>(std::trunc(Width / range * (double(Progress) - MinValue)));
}

TProgressState::TProgressState() : Clock(SteadyMs) {}

bool TProgressState::SetCaption(const std::u16string& Value) {
  caption_ = Value;
  captionChanged_ = true;
  return UpdateShown();
}

bool TProgressState::SetMaxSpeed(int32_t Value) {
  maxSpeed_ = std::max(Value, kMin32 + 1);
  speed_ = std::min(speed_, maxSpeed_);
  if (minSpeed_ >= maxSpeed_) minSpeed_ = maxSpeed_ - 1;
  return UpdateShown();
}

bool TProgressState::SetMinSpeed(int32_t Value) {
  minSpeed_ = std::min(Value, kMax32 - 1);
  speed_ = std::max(speed_, minSpeed_);
  if (maxSpeed_ < minSpeed_) maxSpeed_ = minSpeed_ + 1;
  return UpdateShown();
}

bool TProgressState::SetMaxValue(int32_t Value) {
  maxValue_ = std::max(Value, kMin32 + 1);
  progress_ = std::min(progress_, maxValue_);
  if (minValue_ >= maxValue_) minValue_ = maxValue_ - 1;
  return UpdateShown();
}

bool TProgressState::SetMinValue(int32_t Value) {
  minValue_ = std::min(Value, kMax32 - 1);
  progress_ = std::max(progress_, minValue_);
  // Equal bounds are pushed apart too, because UpdateShown divides by this range.
  if (maxValue_ <= minValue_) maxValue_ = minValue_ + 1;
  return UpdateShown();
}

bool TProgressState::SetSpeed(int32_t Value) {
  speed_ = std::clamp(Value, minSpeed_, std::max(minSpeed_, maxSpeed_));
  return UpdateShown();
}

bool TProgressState::SetProgress(int32_t Value) {
  progress_ = std::clamp(Value, minValue_, maxValue_);
  // After SetSecondsLeft the time spent is -1, so the estimate from outside survives progress
  // changes.
  if (secondsDone_ >= 0) ComputeSecondsLeft();
  return UpdateShown();
}

bool TProgressState::SetSecondsDone(int32_t Value) {
  secondsDone_ = Value;
  if (Value < 0) return false;
  ComputeSecondsLeft();
  return UpdateShown();
}

bool TProgressState::SetSecondsLeft(int32_t Value) {
  secondsLeft_ = Value;
  secondsDone_ = -1;
  return UpdateShown();
}

bool TProgressState::SetPaused(bool Value) {
  if (paused_ == Value) return false;
  paused_ = Value;
  return true;
}

void TProgressState::ComputeSecondsLeft() {
  // Without time spent or progress there is no rate to project, and the division below would be by
  // zero.
  if (secondsDone_ <= 0 || progress_ <= minValue_) {
    secondsLeft_ = -1;
    return;
  }
  // Rounded to the nearest second, halves to the even one (the default rounding mode).
  const double left =
      std::nearbyint(double(secondsDone_) / (double(progress_) - minValue_) * (double(maxValue_) - progress_));
  // Converting a double beyond int32 is undefined, hence the cap. Normally 30 seconds for 25 of
  // 100 gives 30 / 25 * 75 = 90.
  secondsLeft_ = left >= kMax32 ? kMax32 : static_cast<int32_t>(left);
}

bool TProgressState::UpdateShown() {
  bool repaint = false;
  const double range = double(maxValue_) - minValue_;
  // Truncated, so 199 of 200 shows 99 and 100 appears only at the maximum.
  const auto percent = static_cast<int32_t>(std::trunc((double(progress_) - minValue_) / range * 100));
  if (percent != shownPercent_) {
    shownPercent_ = percent;
    repaint = true;
  }
  // The time left follows drops of more than 5 seconds or 5 percent at once, and rises only when they exceed both
  // 2 seconds and 10 percent, so that an estimate wobbling from file to file does not flicker.
  if (secondsDone_ != shownDone_ || secondsDone_ < 0) {
    // From 100 seconds, 94 or 111 repaints, while 96 or 109 does not.
    const double now = secondsLeft_, before = shownLeft_;
    shownDone_ = secondsDone_;
    shownLeft_ = secondsLeft_;
    // Without an estimate before and after there is nothing to show (the percentage rules would see -1 as a drop
    // below 95 % of -1 and repaint on every call).
    if (now != before &&
        (now < 0 || before < 0 || now < before - 5 || now < 0.95 * before || (now > before + 2 && now > 1.1 * before)))
      repaint = true;
  }
  // The speed compares with the colour on screen, which only a repaint changes.
  if (0.9 * speed_ > shownSpeed_ || shownSpeed_ > 1.1 * speed_) repaint = true;
  if (captionChanged_) {
    const int64_t now = Clock();
    // The first caption shows at once. One that comes too early keeps its flag, so a later call
    // from any setter can still show it.
    if (!captionShown_ || now - captionShownAt_ > kCaptionRepaintMs) {
      captionChanged_ = false;
      captionShown_ = true;
      captionShownAt_ = now;
      repaint = true;
    }
  }
  // From 50 on screen, it takes 56 (0.9 * 56 = 50.4) or 45 (1.1 * 45 = 49.5) to repaint for speed
  // alone.
  if (repaint) shownSpeed_ = speed_;
  return repaint;
}

std::u16string TProgressState::PercentText() const { return Ascii((std::to_string(shownPercent_) + "%").c_str()); }

bool TProgressState::TakeLauncherValue(uint64_t& Completed, uint64_t& Total) {
  // Only the progress is compared, so a changed range alone sends nothing.
  if (progress_ == lastSent_) return false;
  lastSent_ = progress_;
  // The launcher knows no negative values: a range below 0 is shown from its start.
  Completed = static_cast<uint64_t>(std::max<int64_t>(0, progress_));
  Total = static_cast<uint64_t>(int64_t{maxValue_} - minValue_);
  return true;
}

}  // namespace wb
