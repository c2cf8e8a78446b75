// The assistant panel: the focus hint at once, a hover hint after two ticks and only with mouse hints on, errors
// that hold the view until dismissed and hide the panel again when they had to show it, the commands' hints, the
// welcome text and the font.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QStatusTipEvent>
#include <QTextBrowser>
#include <QTimer>

#include "mainwindow/FrameAssistant.h"
#include "mainwindow/Help.h"

namespace {

class Assistant : public ::testing::Test {
 protected:
  void SetUp() override {
    A.PanelVisible = [this] { return Visible; };
    A.ShowPanel = [this] {
      Visible = true;
      ++Shown;
    };
    A.HidePanel = [this] { Visible = false; };
    A.OpenLink = [this](const QString& Link) { Links << Link; };
  }
  TFrameAssistant A;
  bool Visible = true;
  int Shown = 0;
  QStringList Links;
};

TEST_F(Assistant, FocusShowsTheLongHintWholeWithoutBar) {
  QLineEdit edit;
  const struct {
    const char* Hint;
    const char* Shown;
  } cases[] = {{"Short|Long <B>text</B>", "Long <B>text</B>"},
               {"No bar at all", "No bar at all"},
               {"A|B|C", "B|C"},
               {"|only long", "only long"}};
  for (const auto& c : cases) {
    edit.setStatusTip(QString::fromLatin1(c.Hint));
    A.ActiveControlChanged(&edit);
    EXPECT_EQ(A.FocusHint(), QLatin1String(c.Shown)) << c.Hint;
    EXPECT_EQ(A.ShownText(), QLatin1String(c.Shown)) << c.Hint;
  }
  // A control without a hint leaves what is shown.
  QLineEdit plain;
  A.ActiveControlChanged(&plain);
  EXPECT_EQ(A.ShownText(), QStringLiteral("only long"));
}

TEST_F(Assistant, HoverHintWaitsTwoTicksAndOnlyWithMouseHints) {
  A.ShowText(QStringLiteral("focus"));
  A.ApplicationHint(QStringLiteral("hover"));
  EXPECT_TRUE(A.Timer->isActive());
  A.TimerTick();
  EXPECT_EQ(A.ShownText(), QStringLiteral("focus"));
  // The same hint again does not start the wait over.
  A.ApplicationHint(QStringLiteral("hover"));
  A.TimerTick();
  EXPECT_EQ(A.ShownText(), QStringLiteral("hover"));
  EXPECT_FALSE(A.Timer->isActive());
  // An empty hint (the mouse left) changes nothing; with mouse hints off nothing waits.
  A.ApplicationHint(QString());
  EXPECT_FALSE(A.Timer->isActive());
  A.MouseHints = false;
  A.ApplicationHint(QStringLiteral("other"));
  EXPECT_FALSE(A.Timer->isActive());
  EXPECT_EQ(A.ShownText(), QStringLiteral("hover"));
}

TEST_F(Assistant, StatusTipsOfTheApplicationReachTheHoverHint) {
  QLineEdit edit;
  QStatusTipEvent tip(QStringLiteral("Button|What the button does"));
  QApplication::sendEvent(&edit, &tip);
  EXPECT_EQ(A.PendingHint(), QStringLiteral("What the button does"));
  A.UnhookEvents();
  QStatusTipEvent later(QStringLiteral("Other|Not seen"));
  QApplication::sendEvent(&edit, &later);
  EXPECT_EQ(A.PendingHint(), QStringLiteral("What the button does"));
}

TEST_F(Assistant, ErrorHoldsTheViewAndDismissRestoresThePanelsVisibility) {
  QLineEdit edit;
  edit.setStatusTip(QStringLiteral("Edit|Type here"));
  A.ActiveControlChanged(&edit);
  for (const bool wasVisible : {true, false}) {
    Visible = wasVisible;
    A.ShowError(QStringLiteral("Bad regex"), QStringLiteral("Unclosed group"));
    EXPECT_TRUE(Visible);
    const QString html = A.HTMLabel->toHtml();
    EXPECT_TRUE(html.contains(QStringLiteral("Bad regex"))) << wasVisible;
    EXPECT_TRUE(html.contains(QStringLiteral("Dismiss"))) << wasVisible;
    // Hints wait until the error goes; a second error keeps the first one's view of the panel.
    A.ApplicationHint(QStringLiteral("hover"));
    EXPECT_FALSE(A.Timer->isActive());
    A.ShowText(QStringLiteral("hint"));
    EXPECT_TRUE(A.HTMLabel->toHtml().contains(QStringLiteral("Bad regex")));
    A.ShowError(QStringLiteral("Second"), QStringLiteral("message"));
    A.AnchorClicked(QStringLiteral("ClearError"));
    EXPECT_FALSE(A.ShowingError());
    EXPECT_EQ(Visible, wasVisible);
    EXPECT_EQ(A.ShownText(), wasVisible ? QStringLiteral("Type here") : QString());
  }
  // Dismissing without an error does nothing.
  Visible = true;
  A.ClearError();
  EXPECT_TRUE(Visible);
  // Other links go to the window.
  A.AnchorClicked(QStringLiteral("Help.Start"));
  EXPECT_EQ(Links, QStringList{QStringLiteral("Help.Start")});
}

TEST_F(Assistant, PrepareActionHintsMakesATitleOfTheShortHint) {
  const struct {
    const char* Caption;
    const char* Hint;
    const char* Prepared;
  } cases[] = {
      {"&Open", "Open|Opens a file.", "Open|<B>Open</B><BR><BR>Opens a file."},
      {"Save &As...", "Saves under a new name.", "<B>Save As...</B><BR><BR>Saves under a new name."},
      {"Fish && &Chips", "No bar", "<B>Fish & Chips</B><BR><BR>No bar"},
      {"&Empty", "", ""},
  };
  QList<QAction*> actions;
  for (const auto& c : cases) {
    auto* action = new QAction(QString::fromLatin1(c.Caption), &A);
    action->setStatusTip(QString::fromLatin1(c.Hint));
    actions << action;
  }
  TFrameAssistant::PrepareActionHints(actions);
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(actions[static_cast<qsizetype>(i)]->statusTip(), QLatin1String(cases[i].Prepared)) << cases[i].Caption;
  EXPECT_EQ(actions[0]->toolTip(), QStringLiteral("Open"));
  // The assistant shows the long part of a prepared hint.
  EXPECT_EQ(TFrameAssistant::LongHint(actions[0]->statusTip()), QStringLiteral("<B>Open</B><BR><BR>Opens a file."));
}

TEST_F(Assistant, WelcomeTextCarriesVersionAndReleaseDateAndBecomesTheAboutHint) {
  QAction about;
  A.AboutAction = &about;
  A.ShowWelcome();
  const QString welcome = TFrameAssistant::WelcomeText();
  EXPECT_TRUE(welcome.contains(QStringLiteral("Tarvex version 4.2.1, released on ") + tvhelp::ReleaseDateText()));
  EXPECT_TRUE(welcome.contains(QStringLiteral("HREF=\"Help.Start\"")));
  EXPECT_EQ(A.FocusHint(), welcome);
  EXPECT_EQ(A.ShownText(), welcome);
  EXPECT_EQ(about.statusTip(), welcome);
  EXPECT_EQ(tvhelp::ReleaseDateText(), QStringLiteral("14 December 2026"));
}

TEST_F(Assistant, ChosenFontIsAppliedAndKeptCancelChangesNothing) {
  QFont chosen(QStringLiteral("Serif"), 17);
  QFont kept;
  bool answer = false;
  A.FontDialog = [&](QFont& Font) {
    Font = chosen;
    return answer;
  };
  A.FontChosen = [&](const QFont& Font) { kept = Font; };
  const int before = A.HTMLabel->font().pointSize();
  A.ChooseFont();
  EXPECT_EQ(A.HTMLabel->font().pointSize(), before);
  answer = true;
  A.ChooseFont();
  EXPECT_EQ(A.HTMLabel->font().pointSize(), 17);
  EXPECT_EQ(kept.pointSize(), 17);
}

}  // namespace
