// A window's place in an INI section (see FormPlacement.h).
#include "windowbase/FormPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <climits>

#include "text/MemIniFile.h"

namespace wb {

namespace {

constexpr char16_t kMax[] = u"Max", kMonitor[] = u"Monitor", kLeft[] = u"Left", kTop[] = u"Top", kWidth[] = u"Width",
                   kHeight[] = u"Height";

// QRect::right() is the last column inside, so the edges are built from the width: left 100 and
// width 50 give 150 here, where right() would say 149.
TScreenRect ToScreenRect(const QRect& R) { return {R.left(), R.top(), R.left() + R.width(), R.top() + R.height()}; }
QRect ToQRect(const TScreenRect& R) { return QRect(R.Left, R.Top, R.Width(), R.Height()); }

QRect Around(const std::vector<QRect>& Monitors) {
  // An empty QRect adds nothing to a union, so the result starts with the first monitor and stays
  // empty without monitors.
  QRect All;
  for (const QRect& M : Monitors) All = All.united(M);
  return All;
}

// Zero for a point inside R, else the squared distance to its nearest edge or corner. For columns
// 0 to 1919 and x = 2000, Dx is 81. The sum is formed in long long because squares of desktop
// distances can overflow an int.
long long DistanceSquared(const QRect& R, const QPoint& P) {
  const long long Dx = P.x() < R.left() ? R.left() - P.x() : P.x() > R.right() ? P.x() - R.right() : 0;
  const long long Dy = P.y() < R.top() ? R.top() - P.y() : P.y() > R.bottom() ? P.y() - R.bottom() : 0;
  return Dx * Dx + Dy * Dy;
}

// Qt reports a widget without a maximum size as QWIDGETSIZE_MAX; the constraints get 0 instead of
// that number.
int Limit(int Size) { return Size >= QWIDGETSIZE_MAX ? 0 : Size; }

}  // namespace

// The position in this list is the number stored under "Monitor", so the order here decides which
// screen a stored number means.
std::vector<QRect> DesktopMonitors() {
  std::vector<QRect> Monitors;
  if (QScreen* Primary = QGuiApplication::primaryScreen()) Monitors.push_back(Primary->geometry());
  for (QScreen* S : QGuiApplication::screens())
    if (S != QGuiApplication::primaryScreen()) Monitors.push_back(S->geometry());
  return Monitors;
}

int MonitorAt(const std::vector<QRect>& Monitors, const QPoint& Point) {
  int Best = -1;
  long long BestDistance = LLONG_MAX;
  for (int I = 0; I < static_cast<int>(Monitors.size()); ++I) {
    const long long D = DistanceSquared(Monitors[I], Point);
    // The strict comparison lets the earlier monitor win a tie, which favours the primary one.
    if (D < BestDistance) {
      Best = I;
      BestDistance = D;
    }
  }
  return Best;
}

// Works on its arguments alone and touches no window, so a desktop of any layout can be passed in.
// Changed tells the caller whether Bounds must be applied; Maximized is reported separately.
TPlacement ReadFormPlacement(const TMemIniFile& Ini, const std::u16string& Section, const QRect& Current,
                             int CurrentMonitor, const std::vector<QRect>& Monitors,
                             const TSizeConstraints& Constraints) {
  TPlacement P;
  P.Bounds = Current;
  const int Count = static_cast<int>(Monitors.size());
  if (Ini.ReadBool(Section, kMax, false)) {
    P.Maximized = true;
    const int Monitor = Ini.ReadInteger(Section, kMonitor, -1);
    // A monitor that is gone leaves the window maximised on the one it is on.
    if (Monitor >= 0 && Monitor < Count && CurrentMonitor >= 0 && CurrentMonitor < Count && Monitor != CurrentMonitor) {
      // The offset within the monitor is kept: a window at (2020, 50) on a monitor starting at
      // (1920, 0) goes to (100, 50) on one starting at (0, 0).
      P.Bounds.translate(Monitors[Monitor].topLeft() - Monitors[CurrentMonitor].topLeft());
      P.Changed = true;
    }
    return P;
  }
  // A missing key falls back to the window's current value, so an empty section yields Current and
  // no change.
  QRect Wanted(Ini.ReadInteger(Section, kLeft, Current.left()), Ini.ReadInteger(Section, kTop, Current.top()),
               Ini.ReadInteger(Section, kWidth, Current.width()), Ini.ReadInteger(Section, kHeight, Current.height()));
  // A damaged size keeps the window's own.
  if (Wanted.width() <= 0 || Wanted.height() <= 0) Wanted.setSize(Current.size());
  // Without monitors there is nothing to fit into, and MonitorAt would return -1 as an index
  // below.
  if (Wanted == Current || Count == 0) return P;
  TScreenRect R = ToScreenRect(Wanted);
  FitRectToDesktop(R, Constraints, ToScreenRect(Around(Monitors)));
  QRect Fitted = ToQRect(R);
  const QPoint Middle = Fitted.center();
  bool OnAMonitor = false;
  // The rectangle around all monitors can have gaps. With 1920x1080 at (0, 0) and 1280x720 at
  // (1920, 0), a middle of (2500, 900) is on neither; it is 581 from the first and 181 from the
  // second, so the second is used.
  for (const QRect& M : Monitors) OnAMonitor = OnAMonitor || M.contains(Middle);
  if (!OnAMonitor) {
    R = ToScreenRect(Fitted);
    FitRectToDesktop(R, Constraints, ToScreenRect(Monitors[MonitorAt(Monitors, Middle)]));
    Fitted = ToQRect(R);
  }
  P.Bounds = Fitted;
  P.Changed = Fitted != Current;
  return P;
}

void WriteFormPlacement(TMemIniFile& Ini, const std::u16string& Section, const QRect& Bounds, bool Maximized,
                        int Monitor) {
  Ini.WriteBool(Section, kMax, Maximized);
  // A maximised window's bounds are not written, so the keys of its last normal place stay in the
  // section as they were.
  if (Maximized) {
    Ini.WriteInteger(Section, kMonitor, Monitor);
    return;
  }
  Ini.WriteInteger(Section, kLeft, Bounds.left());
  Ini.WriteInteger(Section, kTop, Bounds.top());
  Ini.WriteInteger(Section, kWidth, Bounds.width());
  Ini.WriteInteger(Section, kHeight, Bounds.height());
}

void LoadFormPlacement(const TMemIniFile& Ini, const std::u16string& Section, QWidget& Form) {
  const std::vector<QRect> Monitors = DesktopMonitors();
  const QRect Current = Form.geometry();
  const TSizeConstraints Constraints{Form.minimumWidth(), Form.minimumHeight(), Limit(Form.maximumWidth()),
                                     Limit(Form.maximumHeight())};
  const TPlacement P =
      ReadFormPlacement(Ini, Section, Current, MonitorAt(Monitors, Current.center()), Monitors, Constraints);
  // The move comes before maximising, because a window is maximised on the monitor it is on.
  if (P.Changed) Form.setGeometry(P.Bounds);
  if (P.Maximized) Form.setWindowState(Form.windowState() | Qt::WindowMaximized);
}

void SaveFormPlacement(TMemIniFile& Ini, const std::u16string& Section, const QWidget& Form) {
  const std::vector<QRect> Monitors = DesktopMonitors();
  const bool Maximized = Form.windowState().testFlag(Qt::WindowMaximized);
  // geometry() leaves out the frame, matching the setGeometry call that restores it.
  WriteFormPlacement(Ini, Section, Form.geometry(), Maximized, MonitorAt(Monitors, Form.geometry().center()));
}

}  // namespace wb
