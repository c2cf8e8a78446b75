// The window's external editors menus in their places: the file selector tree's "Edit With" for the selected
// file, and the results view's context menu for the file and match at the caret.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QThread>
#include <QTreeWidget>

#include "FormFixture.h"
#include "ResultsFixture.h"
#include "mainwindow/FileSelectorPanel.h"
#include "mainwindow/PopupExternalEditorsWindow.h"
#include "mainwindow/ResultsPanel.h"
#include "model/TarvexAction.h"
#include "model/TarvexFileSelection.h"
#include "model/TarvexResults.h"
#include "panels/FrameFileSelector.h"
#include "windowbase/TarvexPrefs.h"

namespace {

using wb::TPanelId;

class PopupExternalEditorsWindow : public form_fixture::FormTest {};

std::vector<std::string> ItemsOf(const QMenu& Menu) {
  std::vector<std::string> out;
  for (QAction* a : Menu.actions()) out.push_back(a->isSeparator() ? "-" : a->text().toStdString());
  return out;
}

TEST_F(PopupExternalEditorsWindow, TheFileSelectorAndTheResultsViewOfferTheirMenus) {
  TFileSelectorPanel selector;
  TResultsPanel results;
  results.SetFileSelector(&selector);
  TFormTarvexSetup setup;
  setup.Screens = Screens;
  setup.Panels[static_cast<size_t>(TPanelId::FileSelector)] = &selector;
  setup.Panels[static_cast<size_t>(TPanelId::Results)] = &results;
  TFormTarvex w(setup);
  selector.SetWindow(&w);
  results.SetWindow(&w);
  auto pad = std::make_unique<TTarvexEditorPrefs>();
  pad->Caption = u"Pad";
  pad->CommandLine = u"pad %FILE%";
  pad->Extensions = u"*.txt";
  pad->CompileMasks();
  w.Prefs().Editors.push_back(std::move(pad));
  const TExternalEditorsMenus menus = InstallExternalEditors(w, selector, results);
  ASSERT_TRUE(menus.FileSelector && menus.Results);
  int adverts = 0;
  for (TPopupExternalEditors* m : {menus.FileSelector.data(), menus.Results.data()}) {
    m->Desktop.DefaultApp = [](const std::u16string&) { return TDesktopApp{}; };
    m->OnShowEditorAdvert = [&adverts] { ++adverts; };
  }

  // The file selector: the tree's context menu has "Edit With", filled for the selected file.
  TFrameFileSelector& fs = *selector.Selector();
  const std::filesystem::path file = Sandbox.Temp().Path() / "docs" / "a.txt";
  WriteFile(file, "one needle\n");
  TFSItem* item = fs.Selection().FindPath(file.u16string(), false, false, true, true);
  ASSERT_NE(item, nullptr);
  QTreeWidgetItem* node = fs.SelectItem(item);
  ASSERT_NE(node, nullptr);
  fs.Tree->clearSelection();
  node->setSelected(true);
  fs.Tree->setCurrentItem(node, 0, QItemSelectionModel::NoUpdate);
  QMenu* editWith = nullptr;
  for (QAction* a : fs.Tree->actions())
    if (a->menu()) editWith = a->menu();
  ASSERT_NE(editWith, nullptr);
  emit editWith->aboutToShow();
  const std::string folder = file.parent_path().string();
  EXPECT_EQ(ItemsOf(*editWith), (std::vector<std::string>{"&Edit a.txt with Pad", "-", "E&dit a.txt with Kelvaro Pro",
                                                          "-", "E&xplore folder " + folder}));
  // The panel's text editor command shows the text editor's information.
  fs.UpdateActions();
  ASSERT_TRUE(fs.ActionKelvaro->isEnabled());
  fs.ActionKelvaro->trigger();
  EXPECT_EQ(adverts, 1);

  // The results view: its context menu holds the results menu, built for the match at the caret.
  TFrameResults& frame = *results.Results();
  ASSERT_NE(frame.ResultsView->PopupMenu, nullptr);
  EXPECT_TRUE(frame.ResultsView->PopupMenu->actions().contains(menus.Results->menuAction()));
  TTarvexResults found;
  TTarvexAction action;
  action.ActionType = atSearch;
  found.SetupForAction(action);
  TResultsFileSource* source = results_fixture::AddFile(found, u"/d/x.txt", {u"first", u"a needle"}, u"needle");
  frame.TakeResults(&found, nullptr, action, false);
  for (int i = 0; i < 60000 && frame.ResultsView->Building(); ++i) {
    QApplication::processEvents();
    QThread::msleep(1);
  }
  ASSERT_FALSE(frame.ResultsView->Building());
  const TTarvexData& text = frame.ResultsView->Data();
  frame.ResultsView->ResultsEditor().SetCaretOffset(text.StartOf(text.IndexOfMatch(source->Matches[0].get())));
  emit menus.Results->aboutToShow();
  EXPECT_EQ(ItemsOf(*menus.Results).front(), "&Edit x.txt with Pad");
  EXPECT_EQ(menus.Results->FilePath(), u"/d/x.txt");
  EXPECT_EQ(menus.Results->Position().Line, 2);
  EXPECT_EQ(menus.Results->Position().Col, 3);
  frame.ResultsReleased(&found);
  // Without results the menu has nothing to offer.
  emit menus.Results->aboutToShow();
  EXPECT_EQ(ItemsOf(*menus.Results), std::vector<std::string>{"No editors available"});
}

}  // namespace
