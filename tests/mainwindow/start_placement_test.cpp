// A window's place in an INI section: a maximised window goes back to its monitor (or stays where it is when that
// monitor is gone), a normal one is fitted onto the desktop with its size limits and never lands where no monitor
// shows it; a real widget's place survives a save and a load.
#include <gtest/gtest.h>

#include <QWidget>

#include "text/MemIniFile.h"
#include "windowbase/FormPlacement.h"

namespace {

constexpr char16_t kSection[] = u"MainForm";

// Two monitors of different heights side by side: below the right one lies a strip that no monitor shows.
const std::vector<QRect> kMonitors = {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};

// The two monitors span a desktop of 3200 by 1080. A place is first fitted into that rectangle and
// then checked against the monitors. In the strip case, top 1040 plus height 40 ends at 1080 and
// fits the desktop, but the right monitor ends at 1024, so the window moves up to 1024 - 40 = 984.
TEST(StartPlacement, ReadsWhatTheSectionAsksOnTwoMonitors) {
  struct TCase {
    const char* Name;
    // Only the keys listed are written. A missing one falls back to the matching value of Current,
    // as the row with nothing but a new left edge shows.
    std::vector<std::pair<std::u16string, std::u16string>> Keys;
    QRect Current;
    int CurrentMonitor;
    // Minimum width and height come first. A zero sets no limit, so rows with {} are bounded by
    // the desktop alone.
    TSizeConstraints Constraints;
    QRect Want;
    // In these rows Changed is true exactly when Want differs from Current. A window maximised on
    // its own monitor is therefore Maximized but not Changed.
    bool Maximized, Changed;
  };
  // For the other monitor this rectangle moves by the distance between the monitors' origins, 1920
  // to the right, and keeps its size and its offset: left 100 becomes 2020. For a place too far
  // right the left edge is pulled back by the window's width: 3500 with width 500 becomes 3200 -
  // 500 = 2700.
  const QRect Cur(100, 100, 800, 600);
  const TCase kCases[] = {
      {"nothing stored", {}, Cur, 0, {}, Cur, false, false},
      {"maximised on the other monitor",
       {{u"Max", u"1"}, {u"Monitor", u"1"}},
       Cur,
       0,
       {},
       Cur.translated(1920, 0),
       true,
       true},
      {"maximised on its own monitor", {{u"Max", u"1"}, {u"Monitor", u"0"}}, Cur, 0, {}, Cur, true, false},
      {"maximised on a monitor that is gone", {{u"Max", u"1"}, {u"Monitor", u"2"}}, Cur, 0, {}, Cur, true, false},
      {"maximised without a monitor", {{u"Max", u"1"}}, Cur, 1, {}, Cur, true, false},
      {"inside the desktop",
       {{u"Max", u"0"}, {u"Left", u"2000"}, {u"Top", u"50"}, {u"Width", u"640"}, {u"Height", u"480"}},
       Cur,
       0,
       {},
       QRect(2000, 50, 640, 480),
       false,
       true},
      {"partly off the right edge keeps its size",
       {{u"Left", u"3000"}, {u"Top", u"10"}, {u"Width", u"640"}, {u"Height", u"480"}},
       Cur,
       0,
       {},
       QRect(3200 - 640, 10, 640, 480),
       false,
       true},
      {"on a third monitor that is gone",
       {{u"Left", u"3500"}, {u"Top", u"-900"}, {u"Width", u"500"}, {u"Height", u"400"}},
       Cur,
       0,
       {},
       QRect(2700, 0, 500, 400),
       false,
       true},
      {"larger than the desktop is shrunk",
       {{u"Left", u"-50"}, {u"Top", u"-50"}, {u"Width", u"5000"}, {u"Height", u"2000"}},
       Cur,
       0,
       {},
       QRect(0, 0, 3200, 1080),
       false,
       true},
      {"in the strip no monitor shows",
       {{u"Left", u"2500"}, {u"Top", u"1040"}, {u"Width", u"200"}, {u"Height", u"40"}},
       Cur,
       0,
       {},
       QRect(2500, 984, 200, 40),
       false,
       true},
      {"below the minimum size",
       {{u"Left", u"10"}, {u"Top", u"10"}, {u"Width", u"100"}, {u"Height", u"100"}},
       Cur,
       0,
       {300, 200, 0, 0},
       QRect(10, 10, 300, 200),
       false,
       true},
      {"a damaged size keeps the window's own",
       {{u"Left", u"10"}, {u"Top", u"20"}, {u"Width", u"0"}, {u"Height", u"-5"}},
       Cur,
       0,
       {},
       QRect(10, 20, 800, 600),
       false,
       true},
      {"only a new left edge", {{u"Left", u"300"}}, Cur, 0, {}, QRect(300, 100, 800, 600), false, true},
  };
  for (const TCase& C : kCases) {
    TMemIniFile Ini;
    // The values go in as text, so the damaged sizes "0" and "-5" take the same way as those of a
    // file edited by hand.
    for (const auto& [Key, Value] : C.Keys) Ini.WriteString(kSection, Key, Value);
    const wb::TPlacement P =
        wb::ReadFormPlacement(Ini, kSection, C.Current, C.CurrentMonitor, kMonitors, C.Constraints);
    EXPECT_EQ(P.Bounds, C.Want) << C.Name;
    EXPECT_EQ(P.Maximized, C.Maximized) << C.Name;
    EXPECT_EQ(P.Changed, C.Changed) << C.Name;
  }
}

TEST(StartPlacement, WritesTheMonitorOfAMaximisedWindowElseItsBounds) {
  TMemIniFile Ini;
  wb::WriteFormPlacement(Ini, kSection, QRect(5, 6, 700, 500), false, 1);
  // The defaults in this test differ from the values expected, so a key that was not written
  // cannot pass for one that was.
  EXPECT_FALSE(Ini.ReadBool(kSection, u"Max", true));
  EXPECT_EQ(Ini.ReadInteger(kSection, u"Left", 0), 5);
  EXPECT_EQ(Ini.ReadInteger(kSection, u"Top", 0), 6);
  EXPECT_EQ(Ini.ReadInteger(kSection, u"Width", 0), 700);
  EXPECT_EQ(Ini.ReadInteger(kSection, u"Height", 0), 500);
  // The monitor was passed as 1, but a normal window does not store it: getting the default -7
  // back proves that the key is absent.
  EXPECT_EQ(Ini.ReadInteger(kSection, u"Monitor", -7), -7);

  TMemIniFile Max;
  wb::WriteFormPlacement(Max, kSection, QRect(5, 6, 700, 500), true, 1);
  EXPECT_TRUE(Max.ReadBool(kSection, u"Max", false));
  EXPECT_EQ(Max.ReadInteger(kSection, u"Monitor", -1), 1);
  // A maximised window stores no bounds, since its rectangle is only the monitor's area.
  EXPECT_EQ(Max.ReadInteger(kSection, u"Left", -1), -1);
}

TEST(StartPlacement, MonitorAtTakesTheNearestWhenNoneHoldsThePoint) {
  EXPECT_EQ(wb::MonitorAt(kMonitors, QPoint(10, 10)), 0);
  EXPECT_EQ(wb::MonitorAt(kMonitors, QPoint(2000, 10)), 1);
  // The point lies in the strip below the right monitor, about 26 pixels under its edge but some
  // 580 from the left monitor, so the right one is nearest.
  EXPECT_EQ(wb::MonitorAt(kMonitors, QPoint(2500, 1050)), 1);
  EXPECT_EQ(wb::MonitorAt(kMonitors, QPoint(-500, 500)), 0);
  // Without any monitor there is no index to give, so callers must be ready for -1.
  EXPECT_EQ(wb::MonitorAt({}, QPoint(0, 0)), -1);
}

TEST(StartPlacement, AWidgetsPlaceSurvivesSaveAndLoad) {
  // The test needs at least one screen; at(0) fails on an empty list.
  const QRect Screen = wb::DesktopMonitors().at(0);
  QWidget Saved;
  // A half-size window near the top left corner lies wholly inside the screen. Loading then has no
  // reason to fit it, and its geometry can be compared exactly.
  Saved.setGeometry(Screen.left() + 40, Screen.top() + 30, Screen.width() / 2, Screen.height() / 2);
  TMemIniFile Ini;
  wb::SaveFormPlacement(Ini, kSection, Saved);
  QWidget Loaded;
  wb::LoadFormPlacement(Ini, kSection, Loaded);
  EXPECT_EQ(Loaded.geometry(), Saved.geometry());
  EXPECT_FALSE(Loaded.windowState().testFlag(Qt::WindowMaximized));

  Saved.setWindowState(Qt::WindowMaximized);
  // The same Ini is written again, so this save has to replace the Max value that the first one
  // left as false.
  wb::SaveFormPlacement(Ini, kSection, Saved);
  QWidget Maximised;
  wb::LoadFormPlacement(Ini, kSection, Maximised);
  EXPECT_TRUE(Maximised.windowState().testFlag(Qt::WindowMaximized));
}

}  // namespace
