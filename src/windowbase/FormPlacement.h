// A window's place on the desktop, kept in a section of an INI file: "Max" and "Monitor" for a maximised window,
// else "Left", "Top", "Width" and "Height" of its bounds (the window's own area, without the frame the desktop
// draws around it).
//
// Restoring moves a maximised window to the monitor it was on when that monitor is still there, and fits a normal
// window onto the desktop (FitRectToDesktop) with its size limits. Where the monitors do not fill the rectangle
// around them (monitors of different sizes, or one that is gone), a window whose middle would lie on no monitor
// is fitted onto the nearest one, so it never comes back out of sight.
#pragma once

#include <QRect>
#include <string>
#include <vector>

#include "text/VQWinShell.h"

class QWidget;
class TMemIniFile;

namespace wb {

// The monitors' bounds on the desktop, the primary one first.
std::vector<QRect> DesktopMonitors();
// The monitor that holds Point, else the nearest one; -1 without monitors.
int MonitorAt(const std::vector<QRect>& Monitors, const QPoint& Point);

struct TPlacement {
  QRect Bounds;
  bool Maximized = false;
  bool Changed = false;  // Bounds differ from the window's current ones
};

// What the section asks for a window now at Current on monitor CurrentMonitor.
TPlacement ReadFormPlacement(const TMemIniFile& Ini, const std::u16string& Section, const QRect& Current,
                             int CurrentMonitor, const std::vector<QRect>& Monitors,
                             const TSizeConstraints& Constraints = {});
// Writes a maximised window's monitor, or a normal window's bounds.
void WriteFormPlacement(TMemIniFile& Ini, const std::u16string& Section, const QRect& Bounds, bool Maximized,
                        int Monitor);

// The same for a window on the desktop's monitors.
void LoadFormPlacement(const TMemIniFile& Ini, const std::u16string& Section, QWidget& Form);
void SaveFormPlacement(TMemIniFile& Ini, const std::u16string& Section, const QWidget& Form);

}  // namespace wb
