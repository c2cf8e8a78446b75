/*
 * Paints a run's progress bar from state_ and mirrors the fraction on the desktop launcher. The
 * value setters pass their value to state_ and its answer to Changed, which counts and schedules
 * the repaint; SetPaused does this itself because it also switches the launcher's state. Painting
 * keeps nothing between calls: it asks state_ for texts, colours and bar length anew. Launcher
 * calls go through TaskbarProgress, so a mirror set with SetTaskbarProgress gets them in place of
 * the D-Bus signal.
 */
#include "windowbase/TarvexProgress.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFontMetrics>
#include <QPainter>
#include <QVariantMap>
#include <algorithm>
#include <cmath>

namespace wb {

namespace {

// The program's entry in the desktop launcher: progress as a fraction with the launcher-entry signal. The signal
// carries no paused state, so a paused run keeps its bar. The launcher draws no finer than a thousandth, so only
// changes of a thousandth go on the bus, however often a run moves the bar.
class TLauncherEntry : public ITaskbarProgress {
 public:
  void StateNormal() override {
    visible_ = true;
    Send();
  }
  void StateNone() override {
    visible_ = false;
    Send();
  }
  void StatePaused() override {}
  void ProgressValue(uint64_t Completed, uint64_t Total) override {
    // The fraction is capped at 1 and cut to a whole thousandth: 1 of 3 gives 333, 5 of 4 gives
    // 1000. A total of 0 gives 0 without dividing.
    const int64_t permille =
        Total == 0 ? 0 : static_cast<int64_t>(std::min<double>(1.0, double(Completed) / double(Total)) * 1000);
    // permille_ starts at -1, which no real value equals, so the first value is sent even when it
    // is 0.
    if (permille == permille_) return;
    permille_ = permille;
    Send();
  }

 private:
  void Send() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusMessage signal =
        QDBusMessage::createSignal(QStringLiteral("/org/tarvex/Tarvex4"),
                                   QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
    QVariantMap properties;
    // The lower limit matters when visibility changes before any value came: the -1 goes out as 0.
    properties.insert(QStringLiteral("progress"), double(std::max<int64_t>(0, permille_)) / 1000);
    properties.insert(QStringLiteral("progress-visible"), visible_);
    signal << QStringLiteral("application://tarvex4.desktop") << properties;
    bus.send(signal);
  }
  bool visible_ = false;
  int64_t permille_ = -1;
};

// Returns a reference to the pointer itself, so that SetTaskbarProgress can assign through it.
ITaskbarProgress*& MirrorSlot() {
  static ITaskbarProgress* mirror = nullptr;
  return mirror;
}

// Texts are drawn twice, black and then white one pixel up and left, so that they read on every bar colour.
void DrawText(QPainter& P, int X, int Y, const QString& Text) {
  P.setPen(Qt::black);
  P.drawText(X, Y, Text);
  P.setPen(Qt::white);
  P.drawText(X - 1, Y - 1, Text);
}

QColor ToQ(TRgb C) { return QColor(C.R, C.G, C.B); }

// Pixels from the edges to the percentage and to the time left.
constexpr int kTextInset = 3;

}  // namespace

ITaskbarProgress& TaskbarProgress() {
  static TLauncherEntry launcher;
  // The slot is read at every call, so a mirror set or removed later also serves bars that already
  // exist.
  return MirrorSlot() != nullptr ? *MirrorSlot() : launcher;
}

void SetTaskbarProgress(ITaskbarProgress* Mirror) { MirrorSlot() = Mirror; }

// With this attribute Qt does not erase the widget before painting, so paintEvent must cover every
// pixel; its first fill does.
TTarvexProgress::TTarvexProgress(QWidget* Parent) : QWidget(Parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

// Launcher is true for the setters that can move the fraction: the progress and its two limits.
void TTarvexProgress::Changed(bool Repaint, bool Launcher) {
  if (Repaint) {
    ++repaints_;
    update();
  }
  uint64_t completed = 0, total = 0;
  // Visibility is tested first, so a hidden bar neither takes a value from state_ nor drives the
  // launcher.
  if (Launcher && isVisible() && state_.TakeLauncherValue(completed, total))
    TaskbarProgress().ProgressValue(completed, total);
}

void TTarvexProgress::SetCaption(const QString& Value) { Changed(state_.SetCaption(Value.toStdU16String()), false); }
void TTarvexProgress::SetMinSpeed(int32_t Value) { Changed(state_.SetMinSpeed(Value), false); }
void TTarvexProgress::SetMaxSpeed(int32_t Value) { Changed(state_.SetMaxSpeed(Value), false); }
void TTarvexProgress::SetMinValue(int32_t Value) { Changed(state_.SetMinValue(Value), true); }
void TTarvexProgress::SetMaxValue(int32_t Value) { Changed(state_.SetMaxValue(Value), true); }
void TTarvexProgress::SetProgress(int32_t Value) { Changed(state_.SetProgress(Value), true); }
void TTarvexProgress::SetSpeed(int32_t Value) { Changed(state_.SetSpeed(Value), false); }
void TTarvexProgress::SetSecondsDone(int32_t Value) { Changed(state_.SetSecondsDone(Value), false); }
void TTarvexProgress::SetSecondsLeft(int32_t Value) { Changed(state_.SetSecondsLeft(Value), false); }

// An unchanged value ends here, without a repaint or a launcher call. A hidden bar still repaints
// its state later but leaves the launcher alone.
void TTarvexProgress::SetPaused(bool Value) {
  if (!state_.SetPaused(Value)) return;
  ++repaints_;
  update();
  if (!isVisible()) return;
  if (Value)
    TaskbarProgress().StatePaused();
  else
    TaskbarProgress().StateNormal();
}

void TTarvexProgress::showEvent(QShowEvent* Event) {
  QWidget::showEvent(Event);
  TaskbarProgress().StateNormal();
}

void TTarvexProgress::hideEvent(QHideEvent* Event) {
  QWidget::hideEvent(Event);
  TaskbarProgress().StateNone();
}

QString TTarvexProgress::PercentText() const { return QString::fromStdU16String(state_.PercentText()); }

QString TTarvexProgress::TimeText() const {
  // A negative number of seconds means there is no time to show, and the text stays empty.
  const int32_t left = state_.ShownSecondsLeft();
  return left < 0 ? QString() : QString::fromStdU16String(TimeLeftText(left));
}

int TTarvexProgress::TextRoomUsed() const {
  const QFontMetrics fm(font());
  return std::max(fm.horizontalAdvance(PercentText()), fm.horizontalAdvance(TimeText()));
}

QString TTarvexProgress::ShownCaption() const {
  // An empty caption skips the fitting and its text measuring.
  if (state_.Caption().empty()) return {};
  const QFontMetrics fm(font());
  // The caption is centred, so it gives up the wider side text's room on both sides, and a third
  // such room as gaps. At a width of 400 with texts of 40, the caption gets 280 and spans 60 to
  // 340, while the side texts end at 43 and start at 357.
  return QString::fromStdU16String(
      FitCaption(state_.Caption(), width() - 3 * TextRoomUsed(),
                 [&fm](const std::u16string& Text) { return fm.horizontalAdvance(QString::fromStdU16String(Text)); }));
}

QColor TTarvexProgress::BarColor() const {
  // The paused colour wins over a colour that was set, and that one wins over the speed colour.
  // BackColor keeps the same order, so bar and background change together.
  if (state_.Paused()) return ColorPausedFront;
  if (ColorFront.isValid()) return ColorFront;
  return ToQ(SpeedColor(state_.Speed(), state_.MinSpeed(), state_.MaxSpeed()));
}

QColor TTarvexProgress::BackColor() const {
  if (state_.Paused()) return ColorPausedBack;
  if (ColorBack.isValid()) return ColorBack;
  return ToQ(HalfColor(SpeedColor(state_.Speed(), state_.MinSpeed(), state_.MaxSpeed())));
}

QSize TTarvexProgress::sizeHint() const {
  const QFontMetrics fm(font());
  return {fm.averageCharWidth() * 60, fm.height() + 2 * kTextInset};
}

QSize TTarvexProgress::minimumSizeHint() const {
  const QFontMetrics fm(font());
  return {fm.averageCharWidth() * 10, fm.height() + 2 * kTextInset};
}

void TTarvexProgress::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), BackColor());
  p.fillRect(0, 0, BarLength(width(), state_.Progress(), state_.MinValue(), state_.MaxValue()), height(), BarColor());
  p.setFont(font());
  const QFontMetrics fm(font());
  // drawText takes the baseline, not the top of the text. A height of 26 with a font 20 high and
  // an ascent of 16 gives 3 + 16 = 19.
  const int baseline = (height() - fm.height()) / 2 + fm.ascent();
  DrawText(p, kTextInset, baseline, PercentText());
  const QString time = TimeText();
  if (!time.isEmpty()) DrawText(p, width() - fm.horizontalAdvance(time) - kTextInset, baseline, time);
  const QString caption = ShownCaption();
  if (!caption.isEmpty()) DrawText(p, (width() - fm.horizontalAdvance(caption) + 1) / 2, baseline, caption);
}

}  // namespace wb
