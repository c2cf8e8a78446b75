// The action panel docked in the main window: its frame in the panel's dock, the run buttons on its toolbar with
// the captions of the current action, its state in the window's settings and its requests reaching the window.
#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

#include "FormFixture.h"
#include "mainwindow/ActionPanel.h"
#include "mainwindow/FileSelectorPanel.h"
#include "mainwindow/FrameAssistant.h"
#include "panels/FrameActionPart.h"
#include "text/VQIniFiles.h"

namespace {

using form_fixture::FormTest;
using wb::TPanelId;

class FormAction : public FormTest {};

QString ButtonText(QToolBar* Bar, QAction* Command) {
  auto* button = qobject_cast<QToolButton*>(Bar->widgetForAction(Command));
  return button ? button->text() : QString();
}

TEST_F(FormAction, DockedWithRunButtonsThatNameTheRun) {
  TFileSelectorPanel selector;
  TActionPanel action;
  action.SetFileSelector(&selector);
  TFormTarvexSetup setup;
  setup.Screens = Screens;
  setup.Panels[static_cast<size_t>(TPanelId::FileSelector)] = &selector;
  setup.Panels[static_cast<size_t>(TPanelId::Action)] = &action;
  {
    TFormTarvex w(setup);
    selector.SetWindow(&w);
    action.SetWindow(&w);
    w.show();
    panels::TFrameAction* frame = action.Action();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(w.Panel(TPanelId::Action)->isAncestorOf(frame));
    QToolBar* bar = w.ToolBar("BarAction");
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->actions().contains(frame->ActionExecute));
    EXPECT_EQ(ButtonText(bar, frame->ActionExecute), "Search");
    EXPECT_EQ(ButtonText(bar, frame->ActionQuickExecute), "Quick Search");

    TTarvexAction replace;
    replace.Reset();
    replace.ActionType = atReplace;
    replace.TargetType = ttSame;
    frame->LoadAction(replace, true);
    EXPECT_EQ(ButtonText(bar, frame->ActionExecute), "Replace");
    EXPECT_EQ(ButtonText(bar, frame->ActionQuickExecute), "Quick Replace");
    EXPECT_FALSE(w.Panel(TPanelId::Action)->isHidden());

    // No run controller yet: the start commands are enabled and start nothing; the steering ones are off.
    frame->UpdateActions();
    EXPECT_TRUE(frame->ActionExecute->isEnabled());
    EXPECT_FALSE(frame->ActionAbort->isEnabled());
    frame->ActionExecute->trigger();
    EXPECT_FALSE(w.IsRunActive());

    // A right-click in a search box pops up the panel's editing menu with its text layouts.
    frame->LoadAction(replace, true);
    QApplication::processEvents();
    QWidget* box = frame->Editors()[2]->EditSearchText;
    ASSERT_EQ(box->contextMenuPolicy(), Qt::CustomContextMenu);
    auto* popup = frame->findChild<QMenu*>("PopupActionSearchText");
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->actions().contains(frame->ActionPaste));
    EXPECT_TRUE(popup->actions().contains(frame->TextLayoutPopup->menuAction()));
    emit box->customContextMenuRequested(QPoint(2, 2));
    EXPECT_TRUE(popup->isVisible());
    popup->hide();

    action.ShowAssistantError(u"Unable to Open Tarvex Action", u"no such file");
    EXPECT_TRUE(w.FrameAssistant()->ShowingError());
    action.ClearAssistantError();
    EXPECT_FALSE(w.FrameAssistant()->ShowingError());
    EXPECT_EQ(action.Prefs(), &w.Prefs());
    w.SaveState();
  }
  EXPECT_EQ(action.Action(), nullptr) << "the dock took the frame with it";
  TVQMemIniFile ini((SettingsFolder() / "Tarvex4.ini").u16string());
  EXPECT_TRUE(ini.SectionExists(u"TargetLocationHistory1"));
}

TEST_F(FormAction, AFrameNeverDockedGoesWithThePanel) {
  TActionPanel action;
  EXPECT_NE(action.Action(), nullptr);
  EXPECT_FALSE(action.MayTakeFocus());
  EXPECT_EQ(action.Prefs(), nullptr);
  action.UpdateCaption();
  action.ShowActionPanel();
}

}  // namespace
