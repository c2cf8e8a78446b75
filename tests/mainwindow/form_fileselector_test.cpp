// The file selector docked in the main window: its frame in the panel's dock, its commands on the panel's toolbar,
// its state in the window's settings, and its requests reaching the window.
#include <QAction>
#include <QDockWidget>
#include <QToolBar>
#include <QTreeWidget>

#include "FormFixture.h"
#include "mainwindow/FileSelectorPanel.h"
#include "mainwindow/FrameAssistant.h"
#include "text/VQIniFiles.h"

namespace {

using form_fixture::FormTest;
using wb::TPanelId;

class FormFileSelector : public FormTest {};

TEST_F(FormFileSelector, DockedWithItsCommandsAndItsRequestsReachTheWindow) {
  TFileSelectorPanel selector;  // outlives the window, which docks its frame
  TFormTarvexSetup setup;
  setup.Screens = Screens;
  setup.Panels[static_cast<size_t>(TPanelId::FileSelector)] = &selector;
  {
    TFormTarvex w(setup);
    selector.SetWindow(&w);
    TFrameFileSelector* frame = selector.Selector();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(w.Panel(TPanelId::FileSelector)->isAncestorOf(frame));
    const QList<QAction*> bar = w.ToolBar("BarFileSelector")->actions();
    EXPECT_TRUE(bar.contains(frame->ActionMark) && bar.contains(frame->ActionOpen));
    // The file operations are the panel's own dialogs: enabled exactly while a tree node is selected.
    EXPECT_TRUE(bar.contains(frame->ActionCopyFiles));
    EXPECT_EQ(frame->ActionCopyFiles->isEnabled(), !frame->Tree->selectedItems().isEmpty());

    selector.ShowAssistantError(u"Unable to Open Tarvex File Selection", u"no such file");
    EXPECT_TRUE(w.FrameAssistant()->ShowingError());
    selector.ClearAssistantError();
    EXPECT_FALSE(w.FrameAssistant()->ShowingError());

    w.Panel(TPanelId::FileSelector)->hide();
    selector.ShowFileSelector();
    EXPECT_FALSE(w.Panel(TPanelId::FileSelector)->isHidden());

    w.SaveState();
  }
  // The dock took the frame with it; the panel's own end leaves it alone.
  EXPECT_EQ(selector.Selector(), nullptr);
  TVQMemIniFile ini((SettingsFolder() / "Tarvex4.ini").u16string());
  EXPECT_TRUE(ini.SectionExists(u"FileSelector"));
}

TEST_F(FormFileSelector, AFrameNeverDockedGoesWithThePanel) {
  TFileSelectorPanel selector;
  EXPECT_NE(selector.Selector(), nullptr);
  EXPECT_FALSE(selector.MayTakeFocus());  // no window yet: requests of it are dropped
  selector.UpdateCaption();
  selector.ShowFileSelector();
  EXPECT_EQ(selector.RememberSearchTerms(), 0);
}

}  // namespace
