// The progress bar: its rules without a widget (time left, repaint thresholds, colours, texts, ranges) and the
// control over them, which mirrors its progress on the launcher only while it is shown.
#include <gtest/gtest.h>

#include <QApplication>
#include <algorithm>
#include <limits>
#include <string>

#include "windowbase/ProgressState.h"
#include "windowbase/TarvexProgress.h"

namespace {

using wb::TProgressState;
using wb::TRgb;

std::string U8(const std::u16string& S) { return QString::fromStdU16String(S).toStdString(); }

TEST(ProgressState, TimeLeftFollowsTheTimeSpent) {
  struct Case {
    int32_t Min, Max, Progress, Done, Left;
  } cases[] = {
      {0, 100, 50, 30, 30},  // half done after 30 s
      {0, 100, 50, 0, -1},   // no time spent yet: no estimate
      {0, 100, 0, 30, -1},   // nothing done yet
      {10, 20, 15, 40, 40},  // the range need not start at 0
      {0, 3, 2, 3, 2},       // 1.5 goes to the even 2
      {0, 3, 2, 5, 2},       // 2.5 goes to the even 2
      {0, 3, 2, 7, 4},       // 3.5 goes to 4
      {0, 100, 100, 80, 0},  // finished
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Progress << " of " << c.Min << ".." << c.Max << " after " << c.Done);
    TProgressState s;
    s.SetMaxValue(c.Max);
    s.SetMinValue(c.Min);
    s.SetProgress(c.Progress);
    s.SetSecondsDone(c.Done);  // the time left on screen moves with the time spent
    EXPECT_EQ(s.SecondsLeft(), c.Left);
    EXPECT_EQ(s.ShownSecondsLeft(), c.Left);
  }
  // An estimate given from outside forgets the time spent, so later progress does not overwrite it.
  TProgressState s;
  s.SetSecondsDone(30);
  s.SetSecondsLeft(500);
  s.SetProgress(50);
  EXPECT_EQ(s.SecondsDone(), -1);
  EXPECT_EQ(s.SecondsLeft(), 500);
}

TEST(ProgressState, TimeTexts) {
  const std::pair<int32_t, const char*> cases[] = {{0, "0\""},          {59, "59\""},         {60, "1'00\""},
                                                   {125, "2'05\""},     {3599, "59'59\""},    {3600, "1h00'00\""},
                                                   {3725, "1h02'05\""}, {90061, "25h01'01\""}};
  for (const auto& [seconds, text] : cases) EXPECT_EQ(U8(wb::TimeLeftText(seconds)), text) << seconds;
}

TEST(ProgressState, RepaintsOnlyOnVisibleChanges) {
  // The time left on screen follows drops of more than 5 s or 5 %, rises only beyond both 2 s and 10 %.
  const std::pair<int32_t, bool> estimates[] = {{96, false}, {94, true},   {95, false},  {109, false},
                                                {111, true}, {102, false}, {103, false}, {-1, true}};
  for (const auto& [left, repaint] : estimates) {
    SCOPED_TRACE(left);
    TProgressState s;
    ASSERT_TRUE(s.SetSecondsLeft(100));
    EXPECT_EQ(s.SetSecondsLeft(left), repaint);
    EXPECT_EQ(s.ShownSecondsLeft(), left);  // the value is taken either way; the next comparison starts from it
  }
  // The percentage: a change inside the same whole percent is no repaint.
  TProgressState p;
  p.SetMaxValue(1000);
  EXPECT_FALSE(p.SetProgress(9));
  EXPECT_TRUE(p.SetProgress(10));
  EXPECT_EQ(U8(p.PercentText()), "1%");
  EXPECT_FALSE(p.SetProgress(19));
  // The speed: moves of less than 10 % are not shown. Without time spent the time-left check runs on every update;
  // it must not take the new speed as painted, or no speed change would ever repaint.
  TProgressState v;
  EXPECT_FALSE(v.SetSpeed(54));
  EXPECT_TRUE(v.SetSpeed(56));
  EXPECT_FALSE(v.SetSpeed(51));
  EXPECT_TRUE(v.SetSpeed(50));
}

TEST(ProgressState, CaptionRepaintsAtMostEveryHundredMilliseconds) {
  int64_t now = 1000;
  TProgressState s;
  s.Clock = [&] { return now; };
  EXPECT_TRUE(s.SetCaption(u"a"));
  now += 50;
  EXPECT_FALSE(s.SetCaption(u"b"));
  now += 50;
  EXPECT_FALSE(s.SetProgress(0));  // exactly 100 ms: not yet
  now += 1;
  EXPECT_TRUE(s.SetProgress(0));  // the waiting caption goes with the next update of any kind
  EXPECT_FALSE(s.SetProgress(0));
  EXPECT_EQ(U8(s.Caption()), "b");
}

TEST(ProgressState, SpeedColours) {
  struct Case {
    int32_t Speed, Min, Max;
    TRgb Color;
  } cases[] = {
      {50, 0, 100, {255, 255, 128}},   // yellow in the middle
      {0, 0, 100, {255, 128, 128}},    // light red
      {100, 0, 100, {128, 255, 128}},  // light green
      {25, 0, 100, {255, 191, 128}},
      {75, 0, 100, {191, 255, 128}},
      {0, 0, 1, {255, 255, 128}},  // a range of 1 has no middle to divide by
      {5, 5, 5, {255, 255, 128}},
      {std::numeric_limits<int32_t>::max(),
       std::numeric_limits<int32_t>::min(),
       std::numeric_limits<int32_t>::max(),
       {128, 255, 128}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Speed << " of " << c.Min << ".." << c.Max);
    EXPECT_EQ(wb::SpeedColor(c.Speed, c.Min, c.Max), c.Color);
  }
  EXPECT_EQ(wb::HalfColor({255, 255, 128}), (TRgb{127, 127, 64}));
}

TEST(ProgressState, RangesStayOrdered) {
  TProgressState s;
  s.SetProgress(50);
  s.SetMaxValue(-5);  // below the minimum: the minimum moves below it, the progress follows
  EXPECT_EQ(s.MinValue(), -6);
  EXPECT_EQ(s.Progress(), -5);
  s.SetMinValue(200);
  EXPECT_EQ(s.MaxValue(), 201);
  EXPECT_EQ(s.Progress(), 200);
  s.SetMinValue(std::numeric_limits<int32_t>::max());  // no overflow at the ends
  EXPECT_LT(s.MinValue(), s.MaxValue());
  s.SetMaxValue(std::numeric_limits<int32_t>::min());
  EXPECT_LT(s.MinValue(), s.MaxValue());
  EXPECT_EQ(wb::BarLength(100, s.Progress(), s.MinValue(), s.MaxValue()), 100);
  TProgressState v;
  v.SetMaxSpeed(0);  // speed and minimum follow down
  EXPECT_EQ(v.Speed(), 0);
  EXPECT_EQ(v.MinSpeed(), -1);
  v.SetMinSpeed(10);
  EXPECT_EQ(v.MaxSpeed(), 11);
  EXPECT_EQ(v.Speed(), 10);
  EXPECT_EQ(wb::BarLength(200, 25, 0, 100), 50);
  EXPECT_EQ(wb::BarLength(99, 1, 0, 2), 49);
}

TEST(ProgressState, CaptionLosesPathSegmentsToFit) {
  const auto width = [](const std::u16string& T) { return static_cast<int>(T.size()); };
  struct Case {
    const char16_t* Caption;
    int Room;
    const char* Shown;
  } cases[] = {
      {u"/home/user/projects/file.txt", 40, "/home/user/projects/file.txt"},
      {u"/home/user/projects/file.txt", 25, "/home/user/projects..."},
      {u"/home/user/projects/file.txt", 20, "/home/user..."},
      {u"/home/user/projects/file.txt", 12, "/home..."},
      {u"/home/user/projects/file.txt", 7, ""},  // the last cut would leave nothing before the delimiter
      {u"C:\\data\\a b.txt", 12, "C:\\data\\a..."},
      {u"C:\\data\\a b.txt", 11, "C:\\data..."},
      {u"averyveryverylongword", 10, ""},  // no delimiter: dropped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Room);
    EXPECT_EQ(U8(wb::FitCaption(c.Caption, c.Room, width)), c.Shown);
  }
}

// A launcher mirror that counts what it is told.
struct TCountingLauncher : wb::ITaskbarProgress {
  int Normal = 0, None = 0, PausedCalls = 0, Values = 0;
  uint64_t Completed = 0, Total = 0;
  void StateNormal() override { ++Normal; }
  void StateNone() override { ++None; }
  void StatePaused() override { ++PausedCalls; }
  void ProgressValue(uint64_t C, uint64_t T) override {
    ++Values;
    Completed = C;
    Total = T;
  }
};

struct LauncherGuard {
  explicit LauncherGuard(wb::ITaskbarProgress* M) { wb::SetTaskbarProgress(M); }
  ~LauncherGuard() { wb::SetTaskbarProgress(nullptr); }
};

TEST(TarvexProgress, MirrorsOnTheLauncherOnlyWhileShown) {
  TCountingLauncher launcher;
  LauncherGuard guard(&launcher);
  wb::TTarvexProgress bar;
  bar.resize(300, 20);
  bar.SetProgress(10);
  bar.SetPaused(true);  // hidden: only the look changes
  EXPECT_EQ(launcher.Values + launcher.PausedCalls + launcher.Normal, 0);
  EXPECT_TRUE(bar.Paused());
  bar.SetPaused(false);
  bar.show();
  EXPECT_EQ(launcher.Normal, 1);
  bar.SetProgress(20);
  bar.SetProgress(20);  // unchanged: nothing sent
  bar.SetProgress(21);
  EXPECT_EQ(launcher.Values, 2);
  EXPECT_EQ(launcher.Completed, 21u);
  EXPECT_EQ(launcher.Total, 100u);
  bar.SetMaxValue(200);  // the range is sent with the next change of progress
  bar.SetProgress(30);
  EXPECT_EQ(launcher.Total, 200u);
  bar.SetPaused(true);
  bar.SetPaused(true);
  EXPECT_EQ(launcher.PausedCalls, 1);
  bar.SetPaused(false);
  EXPECT_EQ(launcher.Normal, 2);
  bar.hide();
  EXPECT_EQ(launcher.None, 1);
  const int values = launcher.Values;
  bar.SetProgress(90);
  EXPECT_EQ(launcher.Values, values);
}

TEST(TarvexProgress, PaintsTheRulesTexts) {
  TCountingLauncher launcher;
  LauncherGuard guard(&launcher);
  wb::TTarvexProgress bar;
  bar.resize(400, 20);
  bar.SetProgress(50);
  bar.SetSecondsDone(125);
  EXPECT_EQ(bar.PercentText(), "50%");
  EXPECT_EQ(bar.TimeText(), "2'05\"");
  EXPECT_EQ(bar.BarColor(), QColor(255, 255, 128));
  EXPECT_EQ(bar.BackColor(), QColor(127, 127, 64));
  bar.SetPaused(true);
  EXPECT_EQ(bar.BarColor(), QColor(192, 192, 192));
  EXPECT_EQ(bar.BackColor(), QColor(128, 128, 128));
  // A long path is cut at its segments to the room between the percentage and the time left.
  const QString path = "/srv/share/projects/tarvex/documents/" + QString(60, 'x') + "/notes.txt";
  bar.SetCaption(path);
  const QString shown = bar.ShownCaption();
  EXPECT_TRUE(shown.endsWith("...")) << shown.toStdString();
  EXPECT_TRUE(path.startsWith(shown.left(shown.size() - 3)));
  EXPECT_LE(bar.fontMetrics().horizontalAdvance(shown),
            bar.width() - 3 * std::max(bar.fontMetrics().horizontalAdvance(bar.PercentText()),
                                       bar.fontMetrics().horizontalAdvance(bar.TimeText())));
  bar.SetSecondsLeft(-1);
  EXPECT_TRUE(bar.TimeText().isEmpty());
}

}  // namespace
