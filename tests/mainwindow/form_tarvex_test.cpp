// The main window offscreen: its parts by name, the monitors the layout commands use, the order in which the
// panels are told to load and save, the layout files and the version that discards them, the caption, the
// refusal to close or log out during a run, and the links of the assistant.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDockWidget>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStandardItemModel>
#include <QStyle>
#include <QTabBar>
#include <QToolBar>
#include <QUrlQuery>

#include "FormFixture.h"
#include "editorservices/DMSearchModules.h"
#include "mainwindow/DockingLayoutMenu.h"
#include "mainwindow/FrameAssistant.h"
#include "text/AppLocation.h"
#include "text/VQIniFiles.h"
#include "windowbase/TarvexPrefs.h"

using namespace form_fixture;
using wb::TPanelId;

namespace {

using FormTarvex = FormTest;

// Types Text into W key by key, as the user would.
void TypeText(QWidget* W, const QString& Text) {
  // Key code 0 is enough because a line edit inserts the text the event carries. sendEvent
  // delivers at once and does not take ownership, so the event can live on the stack and its
  // effect is in place when this returns.
  for (QChar c : Text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(W, &press);
  }
}

// The lookups go by object name and type, so a renamed part or a different widget class gives
// null. EXPECT rather than ASSERT lets one run report every missing name.
TEST_F(FormTarvex, HasEveryPanelToolbarAndControlByName) {
  auto w = MakeWindow();
  for (const char* name : {"PanelFileSelector", "PanelAssistant", "PanelAction", "PanelSequence", "PanelLibrary",
                           "PanelResults", "PanelEditor", "PanelUndo", "PanelForum"})
    EXPECT_NE(w->findChild<QDockWidget*>(QLatin1String(name)), nullptr) << name;
  for (const char* name :
       {"BarView", "BarFileSelector", "BarAction", "BarSequence", "BarLibrary", "BarResults", "BarResultsSearch",
        "BarEditor", "BarEditorSearch", "BarUndo", "BarForumConversation", "BarForumMessage", "BarForumAttachment"})
    EXPECT_NE(w->ToolBar(name), nullptr) << name;
  for (const char* name : {"ComboResultsSearch", "ComboEditorSearch", "ComboEditorReplace", "ComboLibrarySearch"})
    EXPECT_NE(w->findChild<QComboBox*>(QLatin1String(name)), nullptr) << name;
  for (const char* name : {"MenuTarvex", "MenuView", "MenuHelp", "MenuViewCustomLayouts"})
    EXPECT_NE(w->MenuNamed(name), nullptr) << name;
  // Both ways must lead to the same menu object, otherwise saved layouts would be listed in a menu
  // the user never opens.
  EXPECT_EQ(w->DockingLayoutMenu()->Menu(), w->MenuNamed("MenuViewCustomLayouts"));
  // The search combos sit in their panels, not in the window's toolbar areas.
  EXPECT_TRUE(w->Panel(TPanelId::Editor)->isAncestorOf(w->ComboEditorReplace));
  EXPECT_TRUE(w->Panel(TPanelId::Results)->isAncestorOf(w->ComboResultsSearch));
}

TEST_F(FormTarvex, DualMonitorCommandsNeedTwoMonitorsAndUseTheOtherOne) {
  {
    // This window lives in its own block, so it is gone before the monitor list changes and the
    // next window is made.
    auto w = MakeWindow();
    EXPECT_FALSE(w->Command("ActionViewDualMonitorTabbed")->isEnabled());
    EXPECT_FALSE(w->Command("ActionViewDualMonitorSide")->isEnabled());
    // A layout command that cannot work leaves the arrangement alone.
    w->ArrangePanels(TWindowLayout::DualMonitorTabbed);
    EXPECT_FALSE(w->Panel(TPanelId::Sequence)->isFloating());
  }
  // The second monitor starts where the first ends, at x = 1920, and has another size, so a panel
  // placed by the wrong monitor's rectangle shows up.
  Screens->Monitors = {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
  auto w = MakeWindow();
  ASSERT_TRUE(w->Command("ActionViewDualMonitorTabbed")->isEnabled());
  // At x = 100 the window lies on the first monitor, so the other one is the second, and the
  // sequence panel must fill exactly its 1280 by 1024.
  w->setGeometry(100, 100, 1000, 700);
  w->Command("ActionViewDualMonitorTabbed")->trigger();
  QDockWidget* sequence = w->Panel(TPanelId::Sequence);
  EXPECT_TRUE(sequence->isFloating());
  EXPECT_EQ(sequence->geometry(), QRect(1920, 0, 1280, 1024));
  EXPECT_FALSE(w->Panel(TPanelId::Action)->isFloating());
  // From the second monitor the panel goes to the first; Side puts the editor in that monitor's upper half.
  w->setGeometry(2000, 100, 1000, 700);
  // The window now starts at x = 2000, so the target is the first monitor; half of its 1080 rows
  // gives the 540 below. The editor's test is containment, not equality, so it may be smaller than
  // that half.
  w->Command("ActionViewDualMonitorSide")->trigger();
  // A layout command starts from docked panels and does not add to the layout before it: the panel
  // floated by Tabbed is docked again.
  EXPECT_FALSE(sequence->isFloating());
  QDockWidget* editor = w->Panel(TPanelId::Editor);
  EXPECT_TRUE(editor->isFloating());
  EXPECT_TRUE(QRect(0, 0, 1920, 540).contains(editor->geometry()));
  // Every layout shows all nine panels and the welcome text again.
  w->Panel(TPanelId::Undo)->hide();
  w->FrameAssistant()->ShowText(QStringLiteral("something else"));
  w->Command("ActionViewRestore")->trigger();
  // The cast relies on the panel ids running from 0 to kPanelCount - 1 without gaps.
  for (int i = 0; i < wb::kPanelCount; ++i) {
    EXPECT_FALSE(w->Panel(static_cast<TPanelId>(i))->isHidden()) << i;
    EXPECT_FALSE(w->Panel(static_cast<TPanelId>(i))->isFloating()) << i;
  }
  EXPECT_EQ(w->FrameAssistant()->ShownText(), TFrameAssistant::WelcomeText());
}

// Comparing whole vectors checks the order and also that no panel is missed or called twice.
// Loading takes the action panel before the file selector, while preferences and saving take the
// file selector first.
TEST_F(FormTarvex, PanelsLoadAndSaveInTheirOrder) {
  auto w = MakeWindow();
  EXPECT_EQ(Calls(".Load"),
            (std::vector<std::string>{"Action", "FileSelector", "Sequence", "Library", "Results", "Editor", "Undo"}));
  EXPECT_EQ(Calls(".Prefs"),
            (std::vector<std::string>{"FileSelector", "Action", "Sequence", "Library", "Results", "Editor", "Undo"}));
  // Drops the calls made during the start, so that what follows comes from SaveState alone.
  Log.clear();
  w->SaveState();
  EXPECT_EQ(Calls(".Save"),
            (std::vector<std::string>{"FileSelector", "Action", "Sequence", "Library", "Results", "Editor", "Undo"}));
  TVQMemIniFile ini((SettingsFolder() / "Tarvex4.ini").u16string());
  // The default of 0 makes a missing key fail like a wrong version. These two numbers are what the
  // next start compares to decide whether the stored layouts still apply.
  EXPECT_EQ(ini.ReadInteger(u"State", u"ToolbarVersion", 0), 400);
  EXPECT_EQ(ini.ReadInteger(u"State", u"DockingVersion", 0), 400);
  EXPECT_TRUE(std::filesystem::is_regular_file(SettingsFolder() / "Bars.ini"));
  EXPECT_TRUE(std::filesystem::is_regular_file(SettingsFolder() / "Dock.ini"));
}

TEST_F(FormTarvex, StateRoundTripsThroughTheSettingsAndLayoutFiles) {
  // Both windows get the same two monitors: the dual layout needs them, and the floating panel
  // must find its monitor again on the second start.
  Screens->Monitors = {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
  {
    auto w = MakeWindow();
    w->SetLockToolbars(true);
    w->SetOffice11(true);
    w->ComboLibrarySearch->addItems({QStringLiteral("first"), QStringLiteral("second line")});
    // The texts are set in the module but read back from the combos of the second window, so both
    // the stored settings and the link from module to combo are covered.
    edsvc::FindSearchModule(u"DMSearchEditor")->SetSearchText(u"needle");
    edsvc::FindSearchModule(u"DMSearchEditor")->SetReplacementText(u"thread");
    w->ArrangePanels(TWindowLayout::DualMonitorTabbed);
    // Hidden after the layout command, not before, because a layout shows all panels and would
    // undo it.
    w->Panel(TPanelId::Forum)->hide();
    w->SaveState();
  }
  // The modules went with the first window; the second makes its own and reads them from the settings.
  ASSERT_EQ(edsvc::FindSearchModule(u"DMSearchEditor"), nullptr);
  auto w = MakeWindow();
  EXPECT_TRUE(w->LockToolbars());
  // The flag alone is not enough: the restored lock must also have reached the toolbars.
  EXPECT_FALSE(w->ToolBar("BarView")->isMovable());
  EXPECT_TRUE(w->Office11());
  ASSERT_EQ(w->ComboLibrarySearch->count(), 2);
  EXPECT_EQ(w->ComboLibrarySearch->itemText(1), QStringLiteral("second line"));
  EXPECT_EQ(w->ComboEditorSearch->currentText(), QStringLiteral("needle"));
  EXPECT_EQ(w->ComboEditorReplace->currentText(), QStringLiteral("thread"));
  EXPECT_TRUE(w->Panel(TPanelId::Sequence)->isFloating());
  EXPECT_TRUE(w->Panel(TPanelId::Forum)->isHidden());
}

TEST_F(FormTarvex, DamagedDockFileFallsBackToTheDefaultArrangement) {
  // Three kinds of damage: text that is not base64, base64 that is no arrangement, and no State
  // entry at all.
  for (const std::string& state :
       {std::string("State=not base64 at all %%%"), std::string("State=AAAAAP////8="), std::string("")}) {
    Screens->Monitors = {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    {
      auto w = MakeWindow();
      w->ArrangePanels(TWindowLayout::DualMonitorTabbed);
      w->SaveState();
    }
    // The version stays at the current 400, so the file is not turned down for its version and the
    // state itself has to fail. The sequence panel was floating when the settings were saved, so a
    // docked one shows that the defaults were applied.
    WriteFile(SettingsFolder() / "Dock.ini", "[Docking]\nVersion=400\n" + state + "\n");
    auto w = MakeWindow();
    for (int i = 0; i < wb::kPanelCount; ++i) {
      EXPECT_FALSE(w->Panel(static_cast<TPanelId>(i))->isFloating()) << state << " " << i;
      EXPECT_FALSE(w->Panel(static_cast<TPanelId>(i))->isHidden()) << state << " " << i;
    }
  }
}

TEST_F(FormTarvex, AnotherLayoutVersionAppliesFirstStartDefaultsAndDiscardsSavedLayouts) {
  // Stored by an older version: a toolbar file asking for large icons, and one saved layout.
  WriteFile(SettingsFolder() / "Bars.ini", "[Toolbars]\nVersion=400\nLargeIcons=1\n");
  // These two belong to the layout "Wide:3" by the number after its colon. Their content does not
  // matter here, only whether they still exist afterwards.
  WriteFile(SettingsFolder() / "Bars3.ini", "x");
  WriteFile(SettingsFolder() / "Dock3.ini", "x");
  const std::string layouts = "[DockingLayouts]\nCount=1\nDL0=Wide:3\n";
  // Only the toolbar version is old. One differing version is enough to discard everything, even
  // though Bars.ini itself says 400.
  WriteFile(SettingsFolder() / "Tarvex4.ini", "[State]\nToolbarVersion=300\nDockingVersion=400\n" + layouts);
  {
    auto w = MakeWindow();
    // LargeIcons=1 in Bars.ini was passed over in favour of the first start's small icons.
    EXPECT_FALSE(w->LargeIcons());
    EXPECT_TRUE(w->DockingLayoutMenu()->Layouts().empty());
    EXPECT_FALSE(std::filesystem::exists(SettingsFolder() / "Bars3.ini"));
    EXPECT_FALSE(std::filesystem::exists(SettingsFolder() / "Dock3.ini"));
  }
  // The current version reads them.
  WriteFile(SettingsFolder() / "Bars3.ini", "x");
  // Dock3.ini was deleted by the first window and is not written again; the layout is listed all
  // the same, so the list comes from the settings and not from the files present.
  WriteFile(SettingsFolder() / "Tarvex4.ini", "[State]\nToolbarVersion=400\nDockingVersion=400\n" + layouts);
  {
    auto w = MakeWindow();
    EXPECT_TRUE(w->LargeIcons());
    EXPECT_EQ(w->DockingLayoutMenu()->Layouts(), std::vector<std::u16string>{u"Wide:3"});
    EXPECT_TRUE(std::filesystem::exists(SettingsFolder() / "Bars3.ini"));
  }
}

TEST_F(FormTarvex, IconSizeFollowsTheResolution) {
  // 120 dots per inch already starts with large icons but still leaves the choice to the user;
  // from 144 on the command disappears.
  const struct {
    int Dpi;
    bool Large, CommandVisible;
  } cases[] = {{96, false, true}, {120, true, true}, {144, true, false}, {192, true, false}};
  for (const auto& c : cases) {
    // Without this the choice saved in the previous pass would be read, and the pass would not be
    // a first start.
    std::filesystem::remove_all(SettingsFolder());
    Screens->DotsPerInch = c.Dpi;
    auto w = MakeWindow();
    EXPECT_EQ(w->LargeIcons(), c.Large) << c.Dpi;
    EXPECT_EQ(w->ToolBar("BarView")->iconSize().width(), c.Large ? 24 : 16) << c.Dpi;
    EXPECT_EQ(w->Command("ActionViewLargeIcons")->isVisible(), c.CommandVisible) << c.Dpi;
    // At high resolutions a stored choice of small icons does not apply.
    w->SetLargeIcons(false);
    w->SaveState();
    // The second window reads what was just saved. At 120 the stored small icons win over the
    // large default; at 144 and 192 they are ignored.
    auto again = MakeWindow();
    EXPECT_EQ(again->LargeIcons(), c.Dpi >= 144) << c.Dpi;
  }
}

TEST_F(FormTarvex, ShowCommandsLetHiddenPanelsFreshenFirst) {
  auto w = MakeWindow();
  // The undo history is visible after the start and was filled then.
  EXPECT_EQ(Calls(".Freshen"), std::vector<std::string>{"Undo"});
  // Clears the start's entries, since the whole log is compared below and not just one kind of
  // call.
  Log.clear();
  w->Panel(TPanelId::Library)->hide();
  // Triggered twice, with the panel hidden the first time and visible the second. Together they
  // must log one FreshenHidden followed by one Freshen, and nothing from another panel.
  w->Command("ActionViewLibrary")->trigger();
  w->Command("ActionViewLibrary")->trigger();
  EXPECT_EQ(Log, (std::vector<std::string>{"Library.FreshenHidden", "Library.Freshen"}));
  EXPECT_FALSE(w->Panel(TPanelId::Library)->isHidden());
}

// A panel brought to the front by its tab becomes the active one: the window handles it as its show command.
TEST_F(FormTarvex, APanelBroughtToTheFrontByItsTabIsShownAsByItsCommand) {
  auto w = MakeWindow();
  // The tab bars of docked panels are filled by Qt when the window is laid out, so it must be
  // shown and its events processed before they can be searched.
  w->show();
  QApplication::processEvents();
  QTabBar* bar = nullptr;
  int editor = -1;
  // QMainWindow gives no direct access to the tab bars of its docks, so the right one is found by
  // the title of its tab.
  for (QTabBar* b : w->findChildren<QTabBar*>())
    for (int i = 0; i < b->count(); ++i)
      if (b->tabText(i) == QStringLiteral("Editor")) bar = b, editor = i;
  ASSERT_NE(bar, nullptr) << "the editor panel shares a tab group by default";
  ASSERT_GT(bar->count(), 1);
  // Another tab must be in front first: selecting the tab that is already current emits no signal,
  // and the test would see nothing.
  bar->setCurrentIndex(editor == 0 ? 1 : 0);
  QApplication::processEvents();
  // Cleared only after the events of the first switch are processed, so that just the switch back
  // to the editor is counted.
  Log.clear();
  bar->setCurrentIndex(editor);
  QApplication::processEvents();
  EXPECT_EQ(Calls(".Freshen"), std::vector<std::string>{"Editor"});
}

TEST_F(FormTarvex, PlacementIsFittedToAMonitorThatStillExists) {
  const struct {
    const char* Placement;
    QRect Expected;
  } cases[] = {
      {"Left=100\nTop=50\nWidth=800\nHeight=600", QRect(100, 50, 800, 600)},
      // Left on a second monitor that is gone: back on the first, whole.
      {"Left=2500\nTop=100\nWidth=800\nHeight=600", QRect(1120, 100, 800, 600)},
      // Larger than the monitor: as large as it.
      {"Left=-50\nTop=-50\nWidth=4000\nHeight=3000", QRect(0, 0, 1920, 1080)},
  };
  // The expected values assume one monitor of 1920 by 1080. Left = 2500 with a width of 800 comes
  // back to 1920 - 800 = 1120, while Top = 100 stays because 100 + 600 still fits.
  for (const auto& c : cases) {
    WriteFile(SettingsFolder() / "Tarvex4.ini", std::string("[MainForm]\n") + c.Placement + "\n");
    // The placement is read while the window is built, so each case needs a new one.
    auto w = MakeWindow();
    EXPECT_EQ(w->geometry(), c.Expected) << c.Placement;
  }
}

// A first start (no settings) on monitors large and small: the window fits its monitor, and once shown the file
// selector's tree shows a folder's whole name five levels down (the symptom was a tree of icons without names).
TEST_F(FormTarvex, FirstStartFitsTheMonitorAndGivesTheFileSelectorRoomForNames) {
  const QString name = QStringLiteral("Quarterly reports 2026");
  for (const QRect& monitor : {QRect(0, 0, 1600, 1000), QRect(0, 0, 1024, 768), QRect(0, 0, 1920, 1080)}) {
    SCOPED_TRACE(monitor.width());
    // Clears the settings in each pass, since a stored placement would replace the first start's
    // own choice of size.
    std::filesystem::remove_all(SettingsFolder());
    Screens->Monitors = {monitor};
    auto w = MakeWindow();
    EXPECT_TRUE(monitor.contains(w->geometry()));
    // On the 1024 wide monitor this asks for 1024, which together with the check above means the
    // full width.
    EXPECT_GE(w->width(), std::min(1100, monitor.width()));

    QStandardItemModel model;
    QStandardItem* parent = model.invisibleRootItem();
    const QIcon icon = w->style()->standardIcon(QStyle::SP_DirIcon);
    // Each item becomes the parent of the next, giving a chain of five. After the loop parent is
    // the deepest item, whose row is measured below.
    for (int level = 0; level < 5; ++level) {
      auto* item = new QStandardItem(icon, name);
      parent->appendRow(item);
      parent = item;
    }
    QTreeView* tree = PanelOf(*w, TPanelId::FileSelector).Tree;
    tree->setHeaderHidden(true);
    tree->setModel(&model);
    tree->expandAll();
    w->show();
    // The panel gets its final width only after several rounds of layout events, and the rectangle
    // measured next depends on it.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();

    const QRect deepest = tree->visualRect(model.indexFromItem(parent));
    const int iconWidth = w->style()->pixelMetric(QStyle::PM_SmallIconSize);
    // The left edge already includes the indentation of all levels. Adding the icon and the width
    // of the name gives the right end of the text, which must not pass the visible part of the
    // tree.
    EXPECT_LE(deepest.left() + iconWidth + tree->fontMetrics().horizontalAdvance(name), tree->viewport()->width())
        << "file selector " << w->Panel(TPanelId::FileSelector)->width() << " of " << w->width();
    // The model is destroyed before the window, being declared later, so the tree lets go of it
    // first.
    tree->setModel(nullptr);
  }
}

TEST_F(FormTarvex, PortableLayoutFilesLieBesideTheProgram) {
  auto w = MakeWindow();
  EXPECT_EQ(w->BarsFileName(), plat::FileNameToUnicode((SettingsFolder() / "Bars.ini").string()));
  EXPECT_EQ(w->DockFileName(), plat::FileNameToUnicode((SettingsFolder() / "Dock.ini").string()));
  // These are globals shared with other tests and are put back by hand at the end. The checks in
  // between must stay EXPECT, since a failing ASSERT would return early and leave the changed
  // values behind.
  const auto folder = AppFolder, exe = AppExeName;
  const bool portable = IsRemovableDrive;
  AppFolder = u"/media/stick/tv/";
  AppExeName = u"/media/stick/tv/Tarvex4";
  IsRemovableDrive = true;
  // The window was made before the globals changed, so the names are worked out at each call. The
  // portable name is the program's path with "Bars.ini" appended directly.
  EXPECT_EQ(w->BarsFileName(), u"/media/stick/tv/Tarvex4Bars.ini");
  EXPECT_EQ(w->DockFileName(), u"/media/stick/tv/Tarvex4Dock.ini");
  AppFolder = folder;
  AppExeName = exe;
  IsRemovableDrive = portable;
}

TEST_F(FormTarvex, CaptionListsTheOpenFiles) {
  auto w = MakeWindow();
  w->UpdateCaption();
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Tarvex"));
  EXPECT_EQ(w->windowIconText(), QStringLiteral("Tarvex"));
  // Sets the stub panels' files directly; the caption follows only when UpdateCaption is called.
  PanelOf(*w, TPanelId::Editor).File = u"/data/src/main.c";
  PanelOf(*w, TPanelId::Results).File = u"/data/found.tvr";
  PanelOf(*w, TPanelId::Library).File = u"/data/lib.tvl";
  w->UpdateCaption();
  // The order is fixed by panel, not by when the files were set. The editor's file appears with
  // its full path, the others by name only.
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Tarvex - [lib.tvl] [found.tvr] [/data/src/main.c]"));
  // The icon text has room for one file: the results file comes before the library's and the
  // editor's.
  EXPECT_EQ(w->windowIconText(), QStringLiteral("[found.tvr] - Tarvex"));
  // This preference also shortens the editor's path in the caption, from /data/src/main.c to
  // main.c.
  w->Prefs().ResultsRelativePaths = true;
  PanelOf(*w, TPanelId::Sequence).File = u"/data/seq.tvs";
  w->UpdateCaption();
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Tarvex - [seq.tvs] [lib.tvl] [found.tvr] [main.c]"));
  // A sequence file takes the place of the results file once there is one.
  EXPECT_EQ(w->windowIconText(), QStringLiteral("[seq.tvs] - Tarvex"));
}

TEST_F(FormTarvex, ClosingAndLoggingOutAreRefusedDuringARun) {
  auto w = MakeWindow();
  w->show();
  w->SetRunActive(true);
  // close returns false when the window ignores the close event.
  EXPECT_FALSE(w->close());
  EXPECT_TRUE(w->isVisible());
  EXPECT_FALSE(w->QueryEndSession());
  // The refusal must come before anything else: no panel may have been asked to close or save
  // while the run goes on.
  EXPECT_TRUE(Calls(".Save").empty());
  EXPECT_TRUE(Calls(".Close").empty());
  // A termination request ends the run and closes, saving the state.
  w->AbortRunAndClose();
  EXPECT_FALSE(w->isVisible());
  EXPECT_FALSE(w->IsRunActive());
  // Just these two panels are asked before closing; the 7 saves below are one for each panel in
  // the saving order.
  EXPECT_EQ(Calls(".Close"), (std::vector<std::string>{"Library", "Editor"}));
  EXPECT_EQ(Calls(".Save").size(), 7u);
  EXPECT_TRUE(w->QueryEndSession());
}

TEST_F(FormTarvex, AssistantLinksShowPanelsAndFocusControls) {
  auto w = MakeWindow();
  w->show();
  QApplication::setActiveWindow(w.get());
  QTreeView* tree = PanelOf(*w, TPanelId::FileSelector).Tree;
  // Panel and control names match in any case. The error is cleared only if both are found, so a
  // link without a control part leaves it standing.
  const struct {
    const char* Link;
    bool Clears;
  } links[] = {{"FileSelector.Tree", true},           {"fileselector.TREE", true}, {"FILESELECTOR.tree", true},
               {"FileSelector.NoSuchControl", false}, {"Nowhere.Tree", false},     {"FileSelector", false}};
  // Each pass sets up the same start: panel hidden, error showing, and focus away from the tree,
  // so no result can be left over from the link before.
  for (const auto& link : links) {
    w->Panel(TPanelId::FileSelector)->hide();
    w->Panel(TPanelId::Assistant)->show();
    w->setFocus();
    w->ShowAssistantError(u"Broken", u"A <A HREF=\"FileSelector.Tree\">link</A>");
    w->OpenHelpLink(QString::fromLatin1(link.Link).toStdU16String(), true);
    EXPECT_EQ(!w->FrameAssistant()->ShowingError(), link.Clears) << link.Link;
    EXPECT_EQ(w->focusWidget() == tree, link.Clears) << link.Link;
    // A known panel is shown even if its control is not found: "FileSelector.NoSuchControl" opens
    // the panel and keeps the error, while "Nowhere.Tree" opens nothing.
    const bool shown = QString::fromLatin1(link.Link).startsWith(u"fileselector", Qt::CaseInsensitive);
    EXPECT_EQ(w->Panel(TPanelId::FileSelector)->isVisible(), shown) << link.Link;
    w->ClearAssistantError();
  }
  // Not from the assistant: the error stays.
  w->ShowAssistantError(u"Broken", u"x");
  w->OpenHelpLink(u"FileSelector.Tree", false);
  EXPECT_TRUE(w->FrameAssistant()->ShowingError());
  // The dismiss link of an error, in any case.
  w->FrameAssistant()->AnchorClicked(QStringLiteral("clearERROR"));
  EXPECT_FALSE(w->FrameAssistant()->ShowingError());
}

TEST_F(FormTarvex, FocusControlByNameFindsLastMatchAndCountsUnfocusableOnes) {
  QWidget root;
  auto* a = new QWidget(&root);
  auto* first = new QLineEdit(a);
  first->setObjectName(QStringLiteral("Edit"));
  auto* b = new QWidget(&root);
  auto* second = new QLineEdit(b);
  second->setObjectName(QStringLiteral("edit"));
  auto* label = new QLabel(&root);
  label->setObjectName(QStringLiteral("Caption"));
  // The last child's subtree is searched first.
  EXPECT_TRUE(TFormTarvex::FocusControlByName(QStringLiteral("EDIT"), &root));
  // Two edits match without regard to case; the one under b is taken because b was added after a.
  // The root is never shown, but focusWidget still tells which child would get the focus.
  EXPECT_EQ(root.focusWidget(), second);
  // A label takes no focus by default, yet finding it counts as success and the edit keeps the
  // focus.
  EXPECT_TRUE(TFormTarvex::FocusControlByName(QStringLiteral("caption"), &root));
  EXPECT_EQ(root.focusWidget(), second);
  // A disabled control cannot take the focus either; the call still reports true because a match
  // exists.
  second->setEnabled(false);
  EXPECT_TRUE(TFormTarvex::FocusControlByName(QStringLiteral("Edit"), &root));
  EXPECT_FALSE(TFormTarvex::FocusControlByName(QStringLiteral("Missing"), &root));
  // An empty name must match nothing, although a and b have no object name and would compare equal
  // to it.
  EXPECT_FALSE(TFormTarvex::FocusControlByName(QString(), &root));
  EXPECT_FALSE(TFormTarvex::FocusControlByName(QStringLiteral("Edit"), nullptr));
  (void)first;
}

TEST_F(FormTarvex, HelpLinksAndCommandsOpenInstalledPagesAndTheMakersAddresses) {
  auto w = MakeWindow();
  w->OpenHelpLink(u"Help.Start", true);
  w->OpenHelpLink(u"HELP.regex", true);
  w->OpenHelpLink(u"Help.Unknown", true);
  w->Command("ActionHelpKeyboard")->trigger();
  // Four requests but three pages: the unknown help name opens nothing. ASSERT is needed because
  // the entries are indexed next.
  ASSERT_EQ(Opened.size(), 3u);
  EXPECT_TRUE(Opened[0].isLocalFile());
  EXPECT_TRUE(Opened[0].toLocalFile().endsWith(QStringLiteral("/help/start.html")));
  EXPECT_TRUE(Opened[1].toLocalFile().endsWith(QStringLiteral("/help/regex.html")));
  EXPECT_TRUE(Opened[2].toLocalFile().endsWith(QStringLiteral("/help/keyboard.html")));
  // The pages must really be installed, not just be named correctly.
  for (const QUrl& page : Opened) EXPECT_TRUE(QFileInfo(page.toLocalFile()).isFile()) << page.toString().toStdString();
  Opened.clear();
  w->Command("ActionHelpVersion")->trigger();
  w->Command("ActionHelpWeb")->trigger();
  ASSERT_EQ(Opened.size(), 2u);
  EXPECT_EQ(QUrlQuery(Opened[0]).queryItemValue(QStringLiteral("ver")), QStringLiteral("421"));
  EXPECT_EQ(Opened[1], QUrl(QString::fromLatin1(tvhelp::kMakerWebSite)));
}

TEST(Help, PagesByContextAndOnlySafeSchemes) {
  EXPECT_EQ(tvhelp::HelpPageName(tvhelp::kHelpCommandLine), QStringLiteral("commandline.html"));
  // A context number without a page of its own falls back to the index.
  EXPECT_EQ(tvhelp::HelpPageName(12345), QStringLiteral("index.html"));
  std::vector<QUrl> opened;
  // Takes the place of the real opener, so no browser starts. It refers to the local vector and
  // must be removed before this test returns.
  tvhelp::SetUrlOpener([&](const QUrl& U) {
    opened.push_back(U);
    return true;
  });
  // Includes a plain path without a scheme and an empty address; both are refused like the
  // unwanted schemes.
  for (const char* bad : {"javascript:alert(1)", "ftp://host/x", "/usr/bin/xterm", "smb://host/share", ""})
    EXPECT_FALSE(tvhelp::OpenUrl(QUrl(QString::fromLatin1(bad)))) << bad;
  for (const char* good :
       {"https://example.org/", "HTTP://example.org/", "mailto:someone@example.org", "file:///tmp/page.html"})
    EXPECT_TRUE(tvhelp::OpenUrl(QUrl(QString::fromLatin1(good)))) << good;
  // Exactly the four accepted addresses arrived, so the refused ones were stopped before reaching
  // the opener.
  EXPECT_EQ(opened.size(), 4u);
  tvhelp::SetUrlOpener(nullptr);
}

TEST_F(FormTarvex, SearchCombosFeedTheirModules) {
  auto w = MakeWindow();
  auto* results = edsvc::FindSearchModule(u"DMSearchResults");
  auto* editor = edsvc::FindSearchModule(u"DMSearchEditor");
  ASSERT_TRUE(results && editor);
  // The keys go to the line edit inside the combo, as real typing does, so the module is fed by
  // the edit signals and not by a direct call.
  TypeText(w->ComboResultsSearch->lineEdit(), QStringLiteral("abc"));
  EXPECT_EQ(results->SearchText, u"abc");
  TypeText(w->ComboEditorReplace->lineEdit(), QStringLiteral("xyz"));
  EXPECT_EQ(editor->ReplacementText, u"xyz");
  // The replacement combo must not write into the search text of the module it shares with the
  // search combo.
  EXPECT_NE(editor->SearchText, u"xyz");
  // Leaving the combo shows the module's text again.
  w->ComboResultsSearch->setEditText(QStringLiteral("not taken"));
  // setEditText does not count as typing, so the module still holds "abc". The focus event goes to
  // the combo itself, which then takes its text from the module.
  QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(w->ComboResultsSearch, &out);
  EXPECT_EQ(w->ComboResultsSearch->currentText(), QStringLiteral("abc"));
}

}  // namespace
