// The link label opens only web and mail addresses, and only for a press and release on it; the string holder
// hands its lines over in their order.
#include "windowbase/URLLabel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTest>

namespace {

using wb::TURLLabel;

TEST(LinkToOpen, OnlyWebAndMailAddresses) {
  // Blanks around the address are trimmed, and the scheme and host become lower case while the
  // path keeps its capital. An address starting with www gets the http scheme and a bare mail
  // address gets mailto. A scheme with nothing after it is refused like a foreign one.
  const std::pair<const char*, const char*> cases[] = {
      {"https://example.org/support", "https://example.org/support"},
      {"  http://example.org  ", "http://example.org"},
      {"HTTPS://Example.org/A", "https://example.org/A"},
      {"www.example.org/help", "http://www.example.org/help"},
      {"support@example.org", "mailto:support@example.org"},
      {"mailto:support@example.org?subject=Hi", "mailto:support@example.org?subject=Hi"},
      {"file:///etc/passwd", ""},
      {"javascript:alert(1)", ""},
      {"/usr/bin/xterm", ""},
      {"ftp://example.org/", ""},
      {"data:text/html,<b>x</b>", ""},
      {"smb://server/share", ""},
      {"mailto:", ""},
      {"http://", ""},
      {"", ""},
  };
  for (const auto& [address, opens] : cases) {
    SCOPED_TRACE(address);
    const std::optional<QUrl> url = wb::LinkToOpen(address);
    // A refused address comes back as no value, which is turned into an empty string here to match
    // the empty entries in the table.
    EXPECT_EQ(url ? url->toString().toStdString() : std::string(), opens);
  }
}

// A shown label of 200 by 20 whose links are recorded instead of opened. URL is left unset, so the
// caption serves as the address. The dark green text marks the label's normal colour, so the tests
// can tell when it returns. The handler captures this fixture, which must therefore outlive the
// events sent to the label.
struct LabelFixture {
  LabelFixture() {
    label.setText("https://example.org/caption");
    label.resize(200, 20);
    label.OpenLink = [this](const QUrl& U) { opened.push_back(U.toString()); };
    QPalette p = label.palette();
    p.setColor(QPalette::WindowText, Qt::darkGreen);
    label.setPalette(p);
    label.show();
  }
  void Enter() {
    // Events go through sendEvent, which delivers them before it returns, so colours and opened
    // links can be checked right after the call.
    QEnterEvent e(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&label, &e);
  }
  void Leave() {
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(&label, &e);
  }
  // Held is the state of the buttons after the event: the left button for a press or a drag, none
  // for a release. A move has no button of its own, as in Qt's own move events.
  void Send(QEvent::Type Type, QPoint At, Qt::MouseButtons Held) {
    QMouseEvent e(Type, At, label.mapToGlobal(At), Type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Held,
                  Qt::NoModifier);
    QApplication::sendEvent(&label, &e);
  }
  TURLLabel label;
  QStringList opened;
};

TEST(URLLabel, OpensOnlyForAPressAndReleaseOnIt) {
  // The far edges count as on the label: x = 200 and y = 20 still open the link although the last
  // pixels are 199 and 19, while x = 201 does not.
  struct Case {
    const char* Name;
    QPoint Release;
    bool Opens;
  } cases[] = {
      {"inside", {50, 10}, true},
      {"right edge", {200, 10}, true},
      {"bottom right corner", {200, 20}, true},
      {"one past the right edge", {201, 10}, false},
      {"above", {50, -1}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    LabelFixture f;
    f.Enter();
    EXPECT_EQ(f.label.TextColor(), f.label.ColorMoveOver);
    f.Send(QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
    EXPECT_EQ(f.label.TextColor(), f.label.ColorClick);
    f.Send(QEvent::MouseButtonRelease, c.Release, Qt::NoButton);
    EXPECT_EQ(f.opened, c.Opens ? QStringList{"https://example.org/caption"} : QStringList{});
    // After a release on the label the mouse is still over it, so the hover colour returns; after
    // a release outside, the normal colour does. The press has ended in both cases.
    EXPECT_EQ(f.label.TextColor(), c.Opens ? f.label.ColorMoveOver : QColor(Qt::darkGreen));
    EXPECT_FALSE(f.label.Pressed());
  }
}

TEST(URLLabel, LeavingWhilePressedAndComingBack) {
  LabelFixture f;
  f.Enter();
  f.Send(QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
  // Dragging off the label shows the normal colour but does not end the press, so coming back with
  // the button held brings the click colour again.
  f.Send(QEvent::MouseMove, {300, 10}, Qt::LeftButton);
  EXPECT_EQ(f.label.TextColor(), QColor(Qt::darkGreen));
  f.Send(QEvent::MouseMove, {20, 10}, Qt::LeftButton);
  EXPECT_EQ(f.label.TextColor(), f.label.ColorClick);
  f.Send(QEvent::MouseMove, {300, 10}, Qt::LeftButton);
  // The leave event arrives while the button is still held. The release that follows outside must
  // end the press, or the later release on the label would open the link.
  f.Leave();
  f.Send(QEvent::MouseButtonRelease, {300, 10}, Qt::NoButton);
  EXPECT_TRUE(f.opened.isEmpty());
  EXPECT_EQ(f.label.TextColor(), QColor(Qt::darkGreen));
  // A release with no press on the label opens nothing.
  f.Send(QEvent::MouseButtonRelease, {20, 10}, Qt::NoButton);
  EXPECT_TRUE(f.opened.isEmpty());
}

TEST(URLLabel, TheAddressWinsOverTheCaptionAndUnsafeOnesStayShut) {
  const std::pair<const char*, const char*> cases[] = {
      {"mailto:help@example.org", "mailto:help@example.org"},
      {"file:///bin/sh", ""},
      {"javascript:void(0)", ""},
  };
  for (const auto& [address, opens] : cases) {
    SCOPED_TRACE(address);
    LabelFixture f;
    // The caption is still a valid web address here, so the empty results also show that a refused
    // URL does not fall back to the caption.
    f.label.URL = address;
    f.Send(QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
    f.Send(QEvent::MouseButtonRelease, {10, 10}, Qt::NoButton);
    // The first character of an empty string is the terminating zero, which selects the empty
    // list: no call of the handler at all, rather than a call with an empty address.
    EXPECT_EQ(f.opened, *opens ? QStringList{opens} : QStringList{});
  }
  // An ampersand is shown as itself.
  TURLLabel label;
  EXPECT_EQ(label.textFormat(), Qt::PlainText);
}

TEST(SomeStrings, HandsOverItsLinesInOrder) {
  wb::TSomeStrings holder;
  holder.SetStrings({"Dear user,", "thank you.", "Bye"});
  QPlainTextEdit memo;
  // The memo starts with four lines and the holder has three, so a leftover line would show that
  // the text was added to or partly overwritten instead of replaced.
  memo.setPlainText("old\ntext\nhere\nand more");
  holder.AssignTo(memo);
  EXPECT_EQ(memo.toPlainText().split('\n'), QStringList({"Dear user,", "thank you.", "Bye"}));
  QStringList lines{"x"};
  holder.AssignTo(lines);
  EXPECT_EQ(lines, holder.Strings());
  holder.Add("Another");  // unsorted: at the end
  EXPECT_EQ(holder.Strings().back(), "Another");
  // Sorting also covers the lines added before it was switched on: "Dear user," was first and now
  // comes fourth, and "Cheers" lands between "Bye" and "Dear user,".
  holder.SetSorted(true);
  holder.Add("Cheers");
  EXPECT_EQ(holder.Strings(), QStringList({"Another", "Bye", "Cheers", "Dear user,", "thank you."}));
}

}  // namespace
