// The results panel docked in the main window: its frame in the panel's dock, its commands on the panel's
// toolbar, its state in the window's settings, its requests reaching the window, and a results file opened in it
// handing its selection to the file selector.
#include <QAction>
#include <QDockWidget>
#include <QToolBar>

#include "FormFixture.h"
#include "ResultsFixture.h"
#include "mainwindow/ActionPanel.h"
#include "mainwindow/FileSelectorPanel.h"
#include "mainwindow/FrameAssistant.h"
#include "mainwindow/ResultsPanel.h"
#include "model/TarvexAction.h"
#include "model/TarvexFileSelection.h"
#include "model/TarvexResults.h"
#include "model/TarvexTypes.h"
#include "panels/FrameAction.h"
#include "text/VQIniFiles.h"

namespace {

using form_fixture::FormTest;
using wb::TPanelId;

class FormResults : public FormTest {};

TEST_F(FormResults, DockedWithItsCommandsAndItsRequestsReachTheWindow) {
  TFileSelectorPanel selector;
  TResultsPanel results;  // all three outlive the window, which docks their frames
  TActionPanel actionPanel;
  results.SetFileSelector(&selector);
  TFormTarvexSetup setup;
  setup.Screens = Screens;
  setup.Panels[static_cast<size_t>(TPanelId::FileSelector)] = &selector;
  setup.Panels[static_cast<size_t>(TPanelId::Results)] = &results;
  setup.Panels[static_cast<size_t>(TPanelId::Action)] = &actionPanel;
  const std::u16string file = (SettingsFolder() / "found.tvr").u16string();
  {
    TFormTarvex w(setup);
    selector.SetWindow(&w);
    results.SetWindow(&w);
    actionPanel.SetWindow(&w);
    TFrameResults* frame = results.Results();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(w.Panel(TPanelId::Results)->isAncestorOf(frame));
    const QList<QAction*> bar = w.ToolBar("BarResults")->actions();
    EXPECT_TRUE(bar.contains(frame->ActionOpen) && bar.contains(frame->ActionNextMatch));
    EXPECT_FALSE(frame->ActionEditor->isEnabled());  // the editor panel registers later

    results.ShowAssistantError(u"Cannot display matches", u"list files");
    EXPECT_TRUE(w.FrameAssistant()->ShowingError());
    results.ClearAssistantError();
    EXPECT_FALSE(w.FrameAssistant()->ShowingError());
    w.SetRunActive(true);
    EXPECT_TRUE(results.RunActive());
    w.SetRunActive(false);

    // An opened results file shows the dock, gives its selection to the file selector and its action to the action
    // panel.
    TTarvexResults found;
    TTarvexAction action;
    action.Reset();
    action.ActionType = atSearch;
    action.SearchText = u"needle";
    action.SearchTexts = {u"needle"};
    action.TextEnabled = {true};
    found.SetupForAction(action);
    results_fixture::AddFile(found, u"/data/a.txt", {u"a needle"}, u"needle");
    // The document carries the file selection of its run, as a run's results file does.
    TTarvexFileSelection searched(true, false);
    searched.FindPath(SettingsFolder().u16string(), true, false, true, true);
    TResultsSelectionHooks hooks;
    hooks.Write = [&](TTarvexXMLWriter& Writer) {
      Writer.WriteOpeningTag("fileselection");
      searched.SaveToXML(Writer, fssResults);
      Writer.WriteClosingTag("fileselection");
    };
    SaveResultsFile(file, found, TFrameResults::DefaultOptions(), action, &hooks);
    w.Panel(TPanelId::Results)->hide();
    ASSERT_TRUE(frame->LoadResults(file));
    EXPECT_FALSE(w.Panel(TPanelId::Results)->isHidden());
    EXPECT_TRUE(selector.Selector()->Selection().ResultsAvailable);
    ASSERT_NE(actionPanel.Action(), nullptr);
    EXPECT_EQ(actionPanel.Action()->Action().SearchText, u"needle");
    frame->Clear();
    w.SaveState();
  }
  EXPECT_EQ(results.Results(), nullptr);
  TVQMemIniFile ini((SettingsFolder() / "Tarvex4.ini").u16string());
  EXPECT_TRUE(ini.SectionExists(u"ResultsOptions"));
  EXPECT_EQ(ini.ReadString(u"ResultsHistory", u"Item0", u"").empty(), false);
}

}  // namespace
