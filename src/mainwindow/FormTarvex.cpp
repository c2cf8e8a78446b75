/*
 * Builds the main window and connects its parts: a dock for each panel, the commands, menus and
 * toolbars, the assistant, the forum and the stored layout. Tables at the top drive the
 * construction, and commands, toolbars and menus are found again later by object name, so those
 * names tie the code together. The constructor runs the steps in a fixed order, since later ones
 * look up what earlier ones made, and loads the saved state near its end. After that, commands
 * lead to ShowPanel, ArrangePanels or a dialog. One flag, runActive_, keeps the window from
 * closing during a run.
 */
#include "mainwindow/FormTarvex.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDockWidget>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QSessionManager>
#include <QToolBar>
#include <QVBoxLayout>
#include <utility>

#include "core/TarvexCommandLine.h"
#include "editorservices/DMSearchModules.h"
#include "editorservices/FontData.h"
#include "mainwindow/DockingLayoutMenu.h"
#include "mainwindow/FileSelectorPanel.h"
#include "mainwindow/FormAbout.h"
#include "mainwindow/FormSupport.h"
#include "mainwindow/FormTarvexRun.h"
#include "mainwindow/ForumHost.h"
#include "mainwindow/FrameAssistant.h"
#include "mainwindow/Help.h"
#include "mainwindow/KeyRouting.h"
#include "platform/process.h"
#include "platform/stream.h"
#include "platform/sysinfo.h"
#include "text/AppLocation.h"
#include "windowbase/FormPlacement.h"
#include "windowbase/PanelExchange.h"
#include "windowbase/TarvexPrefs.h"

using wb::TPanelId;

namespace {

// The desktop's monitors in the order window placements store them (the primary one first), so the window's
// layout commands and its stored "Monitor" count alike.
class TDesktopScreens : public IScreens {
 public:
  // The monitors are asked for again on each call, so nothing here goes stale when the desktop
  // changes.
  int Count() const override { return static_cast<int>(wb::DesktopMonitors().size()); }
  QRect Bounds(int Index) const override {
    const std::vector<QRect> monitors = wb::DesktopMonitors();
    // An index outside the list, such as a stored monitor that is no longer connected, gives a
    // null rectangle instead of reading past the end.
    return Index >= 0 && Index < static_cast<int>(monitors.size()) ? monitors[static_cast<size_t>(Index)] : QRect();
  }
  // The first monitor that contains the point wins. A point on none of them counts as index 0, the
  // primary monitor, so callers always get an index and need not handle "not found".
  int IndexAt(const QPoint& Point) const override {
    const std::vector<QRect> monitors = wb::DesktopMonitors();
    for (size_t i = 0; i < monitors.size(); ++i)
      if (monitors[i].contains(Point)) return static_cast<int>(i);
    return 0;
  }
  int Dpi() const override {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen the usual 96 dots per inch stand in, so that a scale worked out
    // from the result is never based on zero.
    return screen ? qRound(screen->logicalDotsPerInch()) : 96;
  }
};

// One docking panel. Name is glued to prefixes to form object names and to "ActionView" to find
// the command that shows the panel, so a new name also needs its row in kCommandRows; "Undo", for
// instance, needs "ActionViewUndo".
struct TPanelRow {
  TPanelId Id;
  const char* Name;     // "FileSelector": PanelFileSelector, FrameFileSelector, BarFileSelector, ...
  const char* Caption;  // the docking panel's title
  const char* Link;     // the target of assistant links, in lower case
};
// One row for each panel id. The array is sized by kPanelCount, so a row left out would still
// compile and leave null names at the end. Code that needs a panel's slot uses the row's Id, not
// its position; the order here decides in which order the docks are created.
constexpr TPanelRow kPanelRows[wb::kPanelCount] = {
    {TPanelId::FileSelector, "FileSelector", "File Selector", "fileselector"},
    {TPanelId::Assistant, "Assistant", "Assistant", ""},
    {TPanelId::Action, "Action", "Action", "action"},
    {TPanelId::Sequence, "Sequence", "Sequence", "sequence"},
    {TPanelId::Library, "Library", "Library", "library"},
    {TPanelId::Results, "Results", "Results", "results"},
    {TPanelId::Editor, "Editor", "Editor", "editor"},
    {TPanelId::Undo, "Undo", "Undo History", "undo"},
    {TPanelId::Forum, "Forum", "Forum", "forum"},
};

// One window command. Name becomes the action's object name, by which Command finds it, so it must
// be unique among the window's actions.
struct TCommandRow {
  const char* Name;
  const char* Caption;
  const char* Hint;  // "short|long"
};
// CreateCommands makes one action from each row and attaches the handlers by name afterwards. The
// text of Hint before the bar serves as the tool tip, the whole of it as the status tip.
constexpr TCommandRow kCommandRows[] = {
    {"ActionViewFileSelector", "&File Selector", "File Selector|Select the files and folders to search through."},
    {"ActionViewAssistant", "A&ssistant", "Assistant|Show the assistant, which explains what you are working with."},
    {"ActionViewAction", "&Action", "Action|Define what to search for and what to replace it with."},
    {"ActionViewSequence", "Se&quence", "Sequence|Run several actions one after the other."},
    {"ActionViewLibrary", "&Library", "Library|Keep actions you use again in a library."},
    {"ActionViewResults", "&Results", "Results|See what the last search found."},
    {"ActionViewEditor", "&Editor", "Editor|Look at and edit a file with its matches highlighted."},
    {"ActionViewUndo", "&Undo History", "Undo History|Undo replacements made by earlier runs."},
    {"ActionViewForum", "F&orum", "Forum|Discuss Tarvex with other users."},
    {"ActionViewRestore", "&Default Layout", "Default Layout|Arrange all panels in the default layout."},
    {"ActionViewSideBySide", "&Side by Side", "Side by Side|Arrange the panels side by side on a wide screen."},
    {"ActionViewDualMonitorTabbed", "Dual Monitor, &Tabbed",
     "Dual Monitor, Tabbed|Put the sequence, results and forum panels on the second monitor."},
    {"ActionViewDualMonitorSide", "Dual Monitor, Side by Si&de",
     "Dual Monitor, Side by Side|Put the editor and results panels on the second monitor."},
    {"ActionViewLockToolbars", "Lock &Toolbars", "Lock Toolbars|Keep the toolbars where they are."},
    {"ActionViewOffice", "&Flat Look",
     "Flat Look|Switch between the flat and the classic look of panels and toolbars."},
    {"ActionViewLargeIcons", "Lar&ge Icons", "Large Icons|Show large icons on the toolbars."},
    {"ActionPrefs", "&Preferences...", "Preferences|Change how Tarvex works."},
    {"ActionNewInstance", "&New Window", "New Window|Start another Tarvex window."},
    {"ActionExit", "E&xit", "Exit|Close Tarvex."},
    {"ActionHelpContents", "&Contents", "Help Contents|Open the help."},
    {"ActionHelpStart", "&Getting Started", "Getting Started|Learn how to start working with Tarvex."},
    {"ActionHelpExamples", "&Examples", "Examples|Examples of searches and replacements."},
    {"ActionHelpKeyboard", "&Keyboard", "Keyboard|The keyboard shortcuts of Tarvex."},
    {"ActionHelpCommandLine", "Co&mmand Line", "Command Line|How to run Tarvex from the command line."},
    {"ActionHelpRegexQuick", "Regular Expressions &Quick Start",
     "Regular Expressions Quick Start|A short introduction to regular expressions."},
    {"ActionHelpRegex", "&Regular Expressions", "Regular Expressions|The regular expression syntax of Tarvex."},
    {"ActionHelpWeb", "Tarvex on the &Web", "Tarvex on the Web|Open the Tarvex web site in your browser."},
    {"ActionHelpVersion", "Check for &Updates", "Check for Updates|See whether a newer version of Tarvex exists."},
    {"ActionHelpSupport", "Technical &Support...", "Technical Support|How to get help with Tarvex."},
    {"ActionHelpAbout", "&About...", "About|The version of Tarvex."},
    {"ActionHelpRemovableDrive", "Install to &Removable Drive...",
     "Install to Removable Drive|Install Tarvex to a removable drive."},
    {"ActionAttachFileSelector", "&File Selection", "Attach File Selection|Attach the file selection to a forum post."},
    {"ActionAttachAction", "&Action", "Attach Action|Attach the action to a forum post."},
    {"ActionAttachSequenceAction", "&Sequence", "Attach Sequence|Attach the sequence to a forum post."},
    {"ActionAttachLibrary", "&Library", "Attach Library|Attach the library to a forum post."},
    {"ActionAttachResults", "&Results", "Attach Results|Attach the results to a forum post."},
    {"ActionAttachSequenceResults", "Sequence &with Results",
     "Attach Sequence with Results|Attach the sequence with its results to a forum post."},
    {"ActionAttachEditor", "&Editor File", "Attach Editor File|Attach the editor's file to a forum post."},
    {"BtnAssistantMouse", "Explain Under &Mouse",
     "Explain Under Mouse|Let the assistant explain the control under the mouse too."},
    {"BtnAssistantFont", "Assistant &Font...", "Assistant Font|Choose the assistant's font."},
};

// The commands that show a panel, in menu order, and those that attach to a forum post.
constexpr const char* kViewCommands[] = {"ActionViewFileSelector", "ActionViewAction",  "ActionViewSequence",
                                         "ActionViewLibrary",      "ActionViewResults", "ActionViewEditor",
                                         "ActionViewUndo",         "ActionViewForum",   "ActionViewAssistant"};
// Each name needs its row in kCommandRows, because the loops over this list use the result of
// Command without a null check. CreateCommands disables them all at first.
constexpr const char* kAttachCommands[] = {
    "ActionAttachFileSelector", "ActionAttachAction",          "ActionAttachSequenceAction", "ActionAttachLibrary",
    "ActionAttachResults",      "ActionAttachSequenceResults", "ActionAttachEditor"};

// A panel whose own frame is not built yet: an empty frame under its title.
class TPlaceholderPanel : public wb::IPanel {
 public:
  // The frame is created without a parent; CreatePanels moves it into the dock's body, which then
  // owns and deletes it.
  explicit TPlaceholderPanel(const TPanelRow& Row) {
    frame_ = new QWidget;
    frame_->setObjectName(QStringLiteral("Frame") + QLatin1String(Row.Name));
    auto* layout = new QVBoxLayout(frame_);
    auto* label = new QLabel(QObject::tr(Row.Caption), frame_);
    label->setEnabled(false);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
  }
  QWidget* Frame() override { return frame_; }

 private:
  // Not deleted here: once the frame has been put into a dock it belongs to that dock's widgets.
  QWidget* frame_;
};

// ---- Forum panel
// The forum panel behind the window's panel calls: its content in the dock and the conversation toolbar's
// commands. Its settings and preferences the window hands it itself, after every other panel's.
class TForumDockPanel : public wb::IPanel {
 public:
  // Keeps only a reference, so the host must outlive this panel, which the window owns through
  // ownPanels_.
  explicit TForumDockPanel(IForumHost& Host) : host_(Host) {}
  QWidget* Frame() override { return host_.DockContent(); }
  // Supplies the conversation commands alone, because CreatePanels puts a panel's commands on its
  // first toolbar. DockForum fills the message and attachment toolbars.
  QList<QAction*> Commands() override { return host_.BarCommands(TForumBar::Conversation); }
  void FocusPanel() override { host_.DockContent()->setFocus(Qt::OtherFocusReason); }

 private:
  IForumHost& host_;
};

// Runs a function when its widget takes the focus.
class TFocusInFilter : public QObject {
 public:
  // Parent owns the filter. Passing the watched widget as Parent makes both go together, so Run is
  // not called for a widget that is gone.
  TFocusInFilter(QObject* Parent, std::function<void()> Run) : QObject(Parent), run_(std::move(Run)) {}
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() == QEvent::FocusIn) run_();
    // The event is passed on, so the widget still receives its focus and Run merely happens before
    // that.
    return QObject::eventFilter(Watched, Event);
  }

 private:
  std::function<void()> run_;
};

// A search toolbar's combo: the drop-down is filled just before it opens, and leaving the combo shows the
// module's text again (what was typed may have been changed by the module, or not taken).
class TSearchCombo : public QComboBox {
 public:
  using QComboBox::QComboBox;
  // Both are optional and are tested before the call.
  std::function<void()> BeforePopup, AfterLeave;
  void showPopup() override {
    if (BeforePopup) BeforePopup();
    QComboBox::showPopup();
  }

 protected:
  // The base class finishes its own handling first, so the text set by AfterLeave is the one that
  // stays.
  void focusOutEvent(QFocusEvent* Event) override {
    QComboBox::focusOutEvent(Event);
    if (AfterLeave) AfterLeave();
  }
};

}  // namespace

std::shared_ptr<IScreens> DesktopScreens() { return std::make_shared<TDesktopScreens>(); }

TFormTarvex::TFormTarvex(QWidget* Parent) : TFormTarvex(TFormTarvexSetup{}, Parent) {}

// Setup is taken by value and only its Screens member is moved from, so the body can still read
// Panels, Loop and Forum. When no screens are given, the real desktop's are used.
TFormTarvex::TFormTarvex(TFormTarvexSetup Setup, QWidget* Parent)
    : QMainWindow(Parent), screens_(Setup.Screens ? std::move(Setup.Screens) : DesktopScreens()) {
  setObjectName(QStringLiteral("FormTarvex"));
  setWindowTitle(QStringLiteral("Tarvex"));
  setWindowIconText(QStringLiteral("Tarvex"));
  setDockNestingEnabled(true);
  setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks | QMainWindow::AllowTabbedDocks |
                 QMainWindow::GroupedDragging);
  resize(1100, 720);
  // The defaults first: LoadState reads the settings file over them, and every key the file lacks keeps its
  // default; a set without them would write empty masks and zero counts back on the way out.
  prefs_ = std::make_unique<TTarvexPrefs>();
  prefs_->LoadDefaults();
  // These are plain pointers to panels the caller supplied. Empty places are filled with panels
  // that ownPanels_ owns: the forum's just below, placeholders in CreatePanels.
  panels_ = Setup.Panels;
  // ---- Runs
  runs_ = std::make_unique<TFormTarvexRuns>(*this, Setup.Loop);
  // ---- Forum panel
  forum_ = Setup.Forum;
  // A forum panel supplied by the caller is kept. Without a forum host the place stays empty here
  // and CreatePanels puts a placeholder there. This has to happen before CreatePanels, which would
  // otherwise take the empty place.
  if (forum_ && !panels_[static_cast<size_t>(TPanelId::Forum)]) {
    ownPanels_.push_back(std::make_unique<TForumDockPanel>(*forum_));
    panels_[static_cast<size_t>(TPanelId::Forum)] = ownPanels_.back().get();
  }
  // The search modules are found by name across the program, so existing ones are reused rather
  // than created twice. They must exist before CreateSearchToolbars looks them up.
  if (!edsvc::FindSearchModule(u"DMSearchResults")) edsvc::CreateSearchModules(this);

  // The order matters. CreatePanels gives the assistant the About command, CreateMenus reads the
  // panels' commands, CreateSearchToolbars inserts into the docks' layouts, and DockForum moves
  // toolbars and connects the filter box, both made by CreatePanels.
  CreateCommands();
  CreatePanels();
  CreateMenus();
  CreateSearchToolbars();
  DockForum();
  // ---- Keys
  keyRouter_ = new keys::TKeyRouter(*this);

  // Installing to a removable drive makes no sense from one; the dual-monitor layouts need a second monitor.
  Command("ActionHelpRemovableDrive")->setVisible(!IsRemovableDrive);
  Command("ActionHelpRemovableDrive")->setEnabled(false);
  // The count comes from the screens handed in with Setup, so with other screens the same rule
  // applies without a second real monitor.
  const bool dual = screens_->Count() >= 2;
  Command("ActionViewDualMonitorTabbed")->setEnabled(dual);
  Command("ActionViewDualMonitorSide")->setEnabled(dual);

  // The assistant explains the window's commands and those of every panel.
  QList<QAction*> own;
  // Every row had its action created by CreateCommands, so none of these is null.
  for (const TCommandRow& row : kCommandRows) own << Command(row.Name);
  TFrameAssistant::PrepareActionHints(own);
  for (wb::IPanel* panel : panels_)
    if (panel) TFrameAssistant::PrepareActionHints(panel->Commands());
  // A missing module is passed over. Looking at direct children alone keeps to the actions that
  // belong to the module itself.
  for (const char* name : {"DMSearchResults", "DMSearchEditor"}) {
    if (edsvc::TDMSearch* module = edsvc::FindSearchModule(QString::fromLatin1(name).toStdU16String()))
      TFrameAssistant::PrepareActionHints(module->findChildren<QAction*>(Qt::FindDirectChildrenOnly));
  }

  layoutMenu_ = new TDockingLayoutMenu(this);
  layoutMenu_->setObjectName(QStringLiteral("DockingLayoutMenu"));
  {
    // Keeps the path up to and including its last slash, so "/home/me/settings.ini" gives
    // "/home/me/". Without a slash rfind gives npos, which plus one wraps to zero, and the folder
    // is empty.
    const std::u16string settings = SettingsFileName();
    layoutMenu_->Folder = settings.substr(0, settings.rfind(u'/') + 1);
  }
  // The menu decides which pair of files is meant; the window, which owns the toolbars and docks,
  // does the writing and, below, the reading.
  layoutMenu_->SaveFiles = [this](const std::u16string& Bars, const std::u16string& Dock) {
    SaveLayoutFiles(Bars, Dock);
  };
  layoutMenu_->LoadFiles = [this](const std::u16string& Bars, const std::u16string& Dock) {
    LoadLayoutFiles(Bars, Dock);
  };
  layoutMenu_->SetMenu(MenuNamed("MenuViewCustomLayouts"));

  // The arrangement before any was saved, and the one a damaged docking file falls back to.
  ArrangePanels(TWindowLayout::Restore);
  // Taken after the default arrangement and before LoadState changes it. The number is the state's
  // version: restoreState refuses data saved under a different one, so both calls must use the
  // same.
  defaultState_ = saveState(400);

  SetLargeIcons(false);
  LoadState();
  assistant_->ShowWelcome();

  // The cast fails for an application object without a user interface, and the two connections are
  // then left out. Naming this window as their context ends them when it is destroyed.
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    // Back in the program: files and histories that other programs may have changed are looked at again.
    connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState State) {
      if (State != Qt::ApplicationActive) return;
      // A hidden panel is skipped because ShowPanel freshens it when it is next shown.
      for (TPanelId id : {TPanelId::Library, TPanelId::Undo})
        if (!Panel(id)->isHidden()) PanelCalls(id).Freshen(false);
    });
    connect(app, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& Manager) {
      // When the window can't let the session end, because a run is active, it may stop the logout
      // only if the session manager allows interaction at this point.
      if (!QueryEndSession() && Manager.allowsInteraction()) Manager.cancel();
    });
  }
}

// The panels' frames go with their docks; the assistant unhooks itself.
TFormTarvex::~TFormTarvex() {
  // ---- Runs: the controller goes first, and panels that ask for it while their frames go find none.
  runs_.reset();
  // Closing moves the focus, and the panels' focus handlers ask the window for its run host: hidden here, while
  // the window is still whole, rather than by QWidget's destructor after this part of it is gone.
  hide();
}

// Reads the flag that closeEvent and QueryEndSession check before they let the window go.
bool TFormTarvex::IsRunActive() const { return runActive_; }

void TFormTarvex::SetRunActive(bool Active) { runActive_ = Active; }

// The flag has to be cleared before close(), since closeEvent ignores the request while it is set.
// The library panel can still keep the window open, because closeEvent asks it as usual.
void TFormTarvex::AbortRunAndClose() {
  if (runs_) runs_->AbortRun();
  runActive_ = false;
  close();
}

// Refuses while a run is active. Otherwise the state is saved at once, without waiting for
// closeEvent, and the files that panels have open are left as they are.
bool TFormTarvex::QueryEndSession() {
  if (runActive_) return false;
  SaveStateIgnoringErrors();
  return true;
}

// Finds an action by object name anywhere below the window, or gives null. Most callers use the
// result unchecked, so a misspelt name fails as soon as the line runs.
QAction* TFormTarvex::Command(const char* Name) const { return findChild<QAction*>(QLatin1String(Name)); }

QToolBar* TFormTarvex::ToolBar(const char* Name) const { return findChild<QToolBar*>(QLatin1String(Name)); }

QMenu* TFormTarvex::MenuNamed(const char* Name) const { return findChild<QMenu*>(QLatin1String(Name)); }

// Creates the actions first and connects them afterwards by name. This must run before the panels,
// menus and toolbars are built, because those take the same action objects and so share their
// enabled and checked state.
void TFormTarvex::CreateCommands() {
  for (const TCommandRow& row : kCommandRows) {
    auto* action = new QAction(tr(row.Caption), this);
    action->setObjectName(QLatin1String(row.Name));
    action->setStatusTip(tr(row.Hint));
    // Takes the part before the bar: "Exit|Close Tarvex." gives the tool tip "Exit".
    action->setToolTip(tr(row.Hint).section(u'|', 0, 0));
    addAction(action);
  }
  for (const TPanelRow& row : kPanelRows) {
    const TPanelId id = row.Id;
    // Joins the prefix and the panel's name, so "Undo" leads to "ActionViewUndo". The id is
    // captured by value, as the loop variable is gone when the command is used.
    connect(Command((QByteArray("ActionView") + row.Name).constData()), &QAction::triggered, this,
            [this, id] { ShowPanel(id); });
  }
  // Pairs each layout command with the arrangement it asks for. The table is local, so the
  // handlers copy the value rather than refer to a row.
  const struct {
    const char* Name;
    TWindowLayout Layout;
  } layouts[] = {{"ActionViewRestore", TWindowLayout::Restore},
                 {"ActionViewSideBySide", TWindowLayout::SideBySide},
                 {"ActionViewDualMonitorTabbed", TWindowLayout::DualMonitorTabbed},
                 {"ActionViewDualMonitorSide", TWindowLayout::DualMonitorSide}};
  for (const auto& layout : layouts) {
    const TWindowLayout which = layout.Layout;
    connect(Command(layout.Name), &QAction::triggered, this, [this, which] { ArrangePanels(which); });
  }
  QAction* lock = Command("ActionViewLockToolbars");
  lock->setCheckable(true);
  // The checkable commands use triggered, which setChecked does not emit. Code that sets the check
  // mark to match a preference therefore doesn't run the handler again; the user's click does.
  connect(lock, &QAction::triggered, this, [this](bool On) { SetLockToolbars(On); });
  QAction* office = Command("ActionViewOffice");
  office->setCheckable(true);
  connect(office, &QAction::triggered, this, [this](bool On) { SetOffice11(On); });
  QAction* large = Command("ActionViewLargeIcons");
  large->setCheckable(true);
  connect(large, &QAction::triggered, this, [this](bool On) { SetLargeIcons(On); });
  QAction* mouse = Command("BtnAssistantMouse");
  mouse->setCheckable(true);
  // The choice goes both to the preferences and to the assistant at work. When it is switched off,
  // the assistant is pointed back at the control with the focus, or it would go on explaining the
  // last one under the mouse.
  connect(mouse, &QAction::triggered, this, [this](bool On) {
    prefs_->AssistantMouse = On;
    assistant_->MouseHints = On;
    if (!On) assistant_->ActiveControlChanged(focusWidget());
  });
  connect(Command("BtnAssistantFont"), &QAction::triggered, this, [this] { assistant_->ChooseFont(); });

  connect(Command("ActionPrefs"), &QAction::triggered, this, [this] { ShowPrefs(); });
  connect(Command("ActionNewInstance"), &QAction::triggered, this, [this] { NewInstance(); });
  connect(Command("ActionExit"), &QAction::triggered, this, [this] { close(); });
  // Help commands that differ only in the page they open. The page number is copied into the
  // handler, since this table ends with the method.
  const struct {
    const char* Name;
    int Context;
  } help[] = {{"ActionHelpContents", tvhelp::kHelpContents},
              {"ActionHelpStart", tvhelp::kHelpStart},
              {"ActionHelpExamples", tvhelp::kHelpExamples},
              {"ActionHelpKeyboard", tvhelp::kHelpKeyboard},
              {"ActionHelpCommandLine", tvhelp::kHelpCommandLine},
              {"ActionHelpRegexQuick", tvhelp::kHelpRegexQuick},
              {"ActionHelpRegex", tvhelp::kHelpRegex}};
  for (const auto& page : help) {
    const int context = page.Context;
    connect(Command(page.Name), &QAction::triggered, this, [context] { tvhelp::OpenHelpContext(context); });
  }
  connect(Command("ActionHelpWeb"), &QAction::triggered, this,
          [] { tvhelp::OpenUrl(QUrl(QString::fromLatin1(tvhelp::kMakerWebSite))); });
  connect(Command("ActionHelpVersion"), &QAction::triggered, this, [] { tvhelp::OpenUrl(tvhelp::VersionCheckUrl()); });
  connect(Command("ActionHelpSupport"), &QAction::triggered, this, [this] { ShowSupport(); });
  connect(Command("ActionHelpAbout"), &QAction::triggered, this, [this] { ShowAbout(); });
  // Attaching to a forum post needs a forum panel that can take an attachment.
  for (const char* name : kAttachCommands) Command(name)->setEnabled(false);
}

// Creates one dock for each row. Its body stacks a strip of toolbars above the panel's frame; the
// assistant gets its frame alone. The wiring after the loop uses the assistant and toolbars made
// in it, so it can't move up.
void TFormTarvex::CreatePanels() {
  for (const TPanelRow& row : kPanelRows) {
    const size_t index = static_cast<size_t>(row.Id);
    auto* dock = new QDockWidget(tr(row.Caption), this);
    // QMainWindow's saveState and restoreState recognise docks by object name. Changing one would
    // make stored layouts lose track of that panel.
    dock->setObjectName(QStringLiteral("Panel") + QLatin1String(row.Name));
    docks_[index] = dock;
    auto* body = new QWidget(dock);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The assistant is no IPanel made here: it has no toolbar strip, and panels_ gets no entry for
    // it. Code that walks panels_ has to test for null or leave this id out.
    if (row.Id == TPanelId::Assistant) {
      assistant_ = new TFrameAssistant(body);
      layout->addWidget(assistant_);
      dock->setWidget(body);
      continue;
    }
    // From here on the place is filled, so the rest of the loop treats placeholders and real
    // panels alike.
    if (!panels_[index]) {
      ownPanels_.push_back(std::make_unique<TPlaceholderPanel>(row));
      panels_[index] = ownPanels_.back().get();
    }
    // The panel's toolbars sit in a strip of their own above the frame.
    auto* strip = new QWidget(body);
    strip->setObjectName(QStringLiteral("BarDock") + QLatin1String(row.Name));
    auto* stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(0, 0, 0, 0);
    stripLayout->setSpacing(0);
    QStringList bars;
    // The forum has three toolbars, the others one. The first in the list receives the panel's
    // commands, so the conversation toolbar must stay in front.
    if (row.Id == TPanelId::Forum)
      bars = {QStringLiteral("BarForumConversation"), QStringLiteral("BarForumMessage"),
              QStringLiteral("BarForumAttachment")};
    else
      bars = {QStringLiteral("Bar") + QLatin1String(row.Name)};
    for (const QString& name : bars) {
      auto* bar = new QToolBar(name, strip);
      bar->setObjectName(name);
      // These toolbars sit in an ordinary layout, not in the main window's toolbar areas, so there
      // is nowhere to drag them.
      bar->setMovable(false);
      stripLayout->addWidget(bar);
    }
    stripLayout->addStretch(1);
    layout->addWidget(strip);
    QToolBar* first = strip->findChild<QToolBar*>(bars.first());
    first->addActions(panels_[index]->Commands());
    // The reading-direction buttons of the three text panels are shown only with a right-to-left keyboard.
    if (row.Id == TPanelId::Action || row.Id == TPanelId::Results || row.Id == TPanelId::Editor) {
      // The name is built from the row, such as "BtnEditorRightToLeft". The action starts hidden.
      auto* rtl = new QAction(tr("Right to Left"), first);
      rtl->setObjectName(QStringLiteral("Btn") + QLatin1String(row.Name) + QStringLiteral("RightToLeft"));
      rtl->setStatusTip(tr("Right to Left|Show the text from right to left."));
      rtl->setCheckable(true);
      rtl->setVisible(false);
      first->addAction(rtl);
    }
    QWidget* frame = panels_[index]->Frame();
    // Gives the frame to the dock's body, which deletes it later. The stretch of 1 on the next
    // line lets the frame take the space that the strip leaves.
    frame->setParent(body);
    layout->addWidget(frame, 1);
    dock->setWidget(body);
  }
  // A panel brought to the front by its tab becomes the active one: it takes the focus as when a command shows it.
  connect(this, &QMainWindow::tabifiedDockWidgetActivated, this, [this](QDockWidget* Dock) {
    // Finds the panel that belongs to the dock. The assistant is left out: it explains the control
    // being worked with, and ShowPanel gives it no focus either.
    for (const TPanelRow& row : kPanelRows)
      if (row.Id != TPanelId::Assistant && Panel(row.Id) == Dock) ShowPanel(row.Id);
  });
  // A panel behind another's tab counts as shown: only closing it hides it.
  assistant_->PanelVisible = [this] { return !Panel(TPanelId::Assistant)->isHidden(); };
  assistant_->ShowPanel = [this] { ShowPanel(TPanelId::Assistant); };
  assistant_->HidePanel = [this] { Panel(TPanelId::Assistant)->hide(); };
  // Links clicked in the assistant go through the same method as others, marked as coming from it,
  // so that an error on show is cleared once the control it points to was found.
  assistant_->OpenLink = [this](const QString& Link) { OpenHelpLink(Link.toStdU16String(), true); };
  assistant_->AboutAction = Command("ActionHelpAbout");
  // Records the chosen font in the preferences in their own form; prefs_ must therefore exist
  // before the assistant can be used.
  assistant_->FontChosen = [this](const QFont& Font) { edsvc::FontToFontData(Font, prefs_->AssistantFont); };

  ComboLibrarySearch = new QComboBox(this);
  ComboLibrarySearch->setObjectName(QStringLiteral("ComboLibrarySearch"));
  ComboLibrarySearch->setEditable(true);
  ComboLibrarySearch->setMinimumWidth(140);
  // Adding the box to the toolbar makes the toolbar its parent. The toolbar was created in the
  // loop above, so this can't run earlier.
  ToolBar("BarLibrary")->addWidget(ComboLibrarySearch);
  EditForumFilter = new QLineEdit(this);
  EditForumFilter->setObjectName(QStringLiteral("EditForumFilter"));
  EditForumFilter->setPlaceholderText(tr("Filter"));
  EditForumFilter->setMaximumWidth(160);
  ToolBar("BarForumConversation")->addWidget(EditForumFilter);
}

// Fills the menu bar and the view toolbar with the existing actions. No handler is connected here;
// a command acts the same wherever it is chosen. It needs the panels, whose commands make up their
// menus.
void TFormTarvex::CreateMenus() {
  QMenuBar* bar = menuBar();
  bar->setObjectName(QStringLiteral("BarMainMenu"));
  // Creates a top-level menu and gives it the object name by which MenuNamed finds it.
  auto menu = [&](const char* Name, const QString& Title) {
    QMenu* m = bar->addMenu(Title);
    m->setObjectName(QLatin1String(Name));
    return m;
  };
  QMenu* tarvex = menu("MenuTarvex", tr("&Tarvex"));
  tarvex->addAction(Command("ActionPrefs"));
  tarvex->addAction(Command("ActionNewInstance"));
  tarvex->addSeparator();
  tarvex->addAction(Command("ActionExit"));
  // The forum and the assistant have no menu of their own; their commands are reached through the
  // View menu and the toolbars.
  const struct {
    const char* Menu;
    const char* Title;
    TPanelId Id;
  } panelMenus[] = {{"MenuFileSelector", "&File Selector", TPanelId::FileSelector},
                    {"MenuAction", "&Action", TPanelId::Action},
                    {"MenuSequence", "&Sequence", TPanelId::Sequence},
                    {"MenuLibrary", "&Library", TPanelId::Library},
                    {"MenuResults", "&Results", TPanelId::Results},
                    {"MenuEditor", "&Editor", TPanelId::Editor},
                    {"MenuUndo", "&Undo", TPanelId::Undo}};
  for (const auto& row : panelMenus) {
    QMenu* m = menu(row.Menu, tr(row.Title));
    m->addActions(PanelCalls(row.Id).Commands());
    // A panel that offers no commands, or only hidden ones, has its menu taken off the bar instead
    // of showing an empty one.
    m->menuAction()->setVisible(!m->isEmpty());
  }
  QMenu* view = menu("MenuView", tr("&View"));
  for (const char* name : kViewCommands) view->addAction(Command(name));
  view->addSeparator();
  for (const char* name :
       {"ActionViewRestore", "ActionViewSideBySide", "ActionViewDualMonitorTabbed", "ActionViewDualMonitorSide"})
    view->addAction(Command(name));
  // Left empty here. The constructor passes it by name to the docking layout menu, which needs it
  // to exist by then.
  QMenu* custom = view->addMenu(tr("&Custom Layouts"));
  custom->setObjectName(QStringLiteral("MenuViewCustomLayouts"));
  view->addSeparator();
  for (const char* name :
       {"ActionViewLockToolbars", "ActionViewLargeIcons", "ActionViewOffice", "BtnAssistantMouse", "BtnAssistantFont"})
    view->addAction(Command(name));
  QMenu* attach = view->addMenu(tr("Attach to &Forum Post"));
  attach->setObjectName(QStringLiteral("MenuAttach"));
  for (const char* name : kAttachCommands) attach->addAction(Command(name));
  QMenu* help = menu("MenuHelp", tr("&Help"));
  for (const char* name : {"ActionHelpContents", "ActionHelpStart", "ActionHelpExamples", "ActionHelpKeyboard",
                           "ActionHelpCommandLine", "ActionHelpRegexQuick", "ActionHelpRegex"})
    help->addAction(Command(name));
  help->addSeparator();
  for (const char* name : {"ActionHelpWeb", "ActionHelpVersion", "ActionHelpSupport", "ActionHelpRemovableDrive"})
    help->addAction(Command(name));
  help->addSeparator();
  help->addAction(Command("ActionHelpAbout"));

  auto* viewBar = new QToolBar(tr("View"), this);
  // Like the docks, a toolbar needs an object name for saveState and restoreState to recognise it.
  viewBar->setObjectName(QStringLiteral("BarView"));
  for (const char* name : kViewCommands) viewBar->addAction(Command(name));
  viewBar->addSeparator();
  viewBar->addAction(Command("BtnAssistantMouse"));
  addToolBar(Qt::TopToolBarArea, viewBar);
}

// Adds a second strip, with the search boxes and find buttons, to the results and editor panels.
// The module holds the texts and the history; a box passes on what is typed and shows the module's
// text again when it is left. It relies on the bodies and layouts made by CreatePanels.
void TFormTarvex::CreateSearchToolbars() {
  struct TSearchBar {
    TPanelId Id;
    const char* Bar;
    const char* Module;
  };
  for (const TSearchBar& row : {TSearchBar{TPanelId::Results, "BarResultsSearch", "DMSearchResults"},
                                TSearchBar{TPanelId::Editor, "BarEditorSearch", "DMSearchEditor"}}) {
    QWidget* body = Panel(row.Id)->widget();
    auto* strip = new QWidget(body);
    // Drops the leading "Bar" before adding the prefix, so "BarResultsSearch" gives
    // "BarDockResultsSearch".
    strip->setObjectName(QStringLiteral("BarDock") + QLatin1String(row.Bar).mid(3));
    auto* stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QToolBar(QLatin1String(row.Bar), strip);
    bar->setObjectName(QLatin1String(row.Bar));
    bar->setMovable(false);
    stripLayout->addWidget(bar);
    stripLayout->addStretch(1);
    // Place 1 lies between the panel's own strip at 0 and its frame. The cast holds because
    // CreatePanels gives each body a QVBoxLayout.
    static_cast<QVBoxLayout*>(body->layout())->insertWidget(1, strip);
    // The module may go before the boxes do. The pointer then turns null, and the handlers below
    // test it before each use.
    QPointer<edsvc::TDMSearch> module = edsvc::FindSearchModule(QString::fromLatin1(row.Module).toStdU16String());
    // Builds one box, for the search text or, with Replace, for the replacement. It captures the
    // loop's variables by reference and is called within the same pass; the handlers it connects
    // live longer and so copy what they need.
    auto addCombo = [&](const char* Name, bool Replace) {
      auto* combo = new TSearchCombo(bar);
      combo->setObjectName(QLatin1String(Name));
      combo->setEditable(true);
      // Pressing Enter must not add the typed text to the list, because the list is filled from
      // the module's history.
      combo->setInsertPolicy(QComboBox::NoInsert);
      combo->setMinimumWidth(180);
      combo->lineEdit()->setPlaceholderText(Replace ? tr("Replace with") : tr("Search for"));
      bar->addWidget(combo);
      // Gives the text the module holds now, or an empty one when the module is gone.
      auto text = [module, Replace] {
        if (!module) return QString();
        return QString::fromStdU16String(Replace ? module->ReplacementText : module->SearchText);
      };
      // textEdited reports the user's typing alone, not setEditText, so refreshing the box from
      // the module doesn't send the text back to it.
      connect(combo->lineEdit(), &QLineEdit::textEdited, combo, [module, Replace](const QString& Text) {
        if (!module) return;
        if (Replace)
          module->SetReplacementText(Text.toStdU16String());
        else
          module->SetSearchText(Text.toStdU16String());
      });
      // Enter finds the next match from the search box; the replacement box has no such shortcut,
      // so Enter there starts nothing.
      if (!Replace)
        connect(combo->lineEdit(), &QLineEdit::returnPressed, combo, [module] {
          // A busy module has its find commands disabled; the incremental search shows its match already.
          if (module && !module->Incremental && module->ActionFindNext->isEnabled()) module->ActionFindNext->trigger();
        });
      combo->BeforePopup = [combo, module, Replace, text] {
        if (!module) return;
        QStringList items;
        (Replace ? module->HistoryReplace : module->HistorySearch)->CopyToStrings(items);
        // Clearing the list also clears the edit line, so the text is kept first and put back
        // after the items are added. If the line was empty, the module's text appears instead.
        const QString current = combo->currentText();
        combo->clear();
        combo->addItems(items);
        combo->setEditText(current.isEmpty() ? text() : current);
      };
      combo->AfterLeave = [combo, text] { combo->setEditText(text()); };
      // Starts the box with what the module already holds, which may come from earlier use when
      // the module was not created by this window.
      combo->setEditText(text());
      return static_cast<QComboBox*>(combo);
    };
    if (row.Id == TPanelId::Results) {
      ComboResultsSearch = addCombo("ComboResultsSearch", false);
    } else {
      ComboEditorSearch = addCombo("ComboEditorSearch", false);
      ComboEditorReplace = addCombo("ComboEditorReplace", true);
    }
    // The buttons are the module's own actions, so they turn grey here whenever the module
    // disables them. Without a module the bar has just its boxes.
    if (module)
      for (QAction* action : {module->ActionFindPrev, module->ActionFindNext})
        if (action) bar->addAction(action);
  }
}

// Freshens, shows and raises a panel, then gives it the focus. The assistant is shown without
// being freshened or focused, so the control being explained keeps the focus.
void TFormTarvex::ShowPanel(TPanelId Id) {
  QDockWidget* dock = Panel(Id);
  // Whether the dock was hidden must be read before show() changes it. The panel learns from it
  // whether it is being opened or was on show already.
  if (Id != TPanelId::Assistant) panels_[static_cast<size_t>(Id)]->Freshen(dock->isHidden());
  dock->show();
  dock->raise();
  if (Id == TPanelId::Assistant) return;
  // The frame takes the focus once the panel is shown and laid out.
  QPointer<QDockWidget> guard = dock;
  wb::IPanel* panel = panels_[static_cast<size_t>(Id)];
  // Queued, so it runs after the current event is done. By then the dock may be closed, disabled
  // or deleted, so the guard and the state are checked again.
  QMetaObject::invokeMethod(
      this,
      [guard, panel] {
        if (guard && guard->isVisible() && guard->isEnabled()) panel->FocusPanel();
      },
      Qt::QueuedConnection);
}

// Builds the title from the files open in the panels. With the action file "/w/fix.act" and the
// editor file "/w/a.txt" it reads "Tarvex - [fix.act] [/w/a.txt]", and the icon text is "[fix.act]
// - Tarvex".
void TFormTarvex::UpdateCaption() {
  // The part after the last slash. Without a slash, npos plus one wraps to zero and the whole path
  // is returned.
  auto name = [](const std::u16string& Path) { return Path.substr(Path.rfind(u'/') + 1); };
  auto file = [this](TPanelId Id) { return PanelCalls(Id).OpenFile(); };
  std::u16string part;
  for (TPanelId id :
       {TPanelId::FileSelector, TPanelId::Action, TPanelId::Sequence, TPanelId::Library, TPanelId::Results}) {
    const std::u16string path = file(id);
    if (!path.empty()) part += u"[" + name(path) + u"] ";
  }
  const std::u16string editor = file(TPanelId::Editor);
  // The editor's file appears with its full path unless relative paths are preferred, in which
  // case the name alone is shown.
  if (!editor.empty()) part += u"[" + (prefs_->ResultsRelativePaths ? name(editor) : editor) + u"] ";
  // Each part ends in a space; the last one is taken off. The test matters, as pop_back on an
  // empty string is undefined.
  if (!part.empty()) part.pop_back();
  setWindowTitle(part.empty() ? QStringLiteral("Tarvex")
                              : QStringLiteral("Tarvex - ") + QString::fromStdU16String(part));
  QString icon = QStringLiteral("Tarvex");
  // The icon text has room for one file, so the first panel in this order with an open file names
  // it: a sequence goes before results, and those before an action.
  for (TPanelId id : {TPanelId::Sequence, TPanelId::Results, TPanelId::Action, TPanelId::FileSelector, TPanelId::Editor,
                      TPanelId::Library}) {
    const std::u16string path = file(id);
    if (path.empty()) continue;
    icon = QStringLiteral("[") + QString::fromStdU16String(name(path)) + QStringLiteral("] - Tarvex");
    break;
  }
  setWindowIconText(icon);
}

bool TFormTarvex::FocusControlByName(const QString& Name, QWidget* Parent) {
  // Unnamed widgets abound; an empty name names none of them.
  if (!Parent || Name.isEmpty()) return false;
  // Depth first without recursion: the last child is looked at first, and a child's own children before its
  // previous sibling.
  std::vector<QWidget*> pending;
  // Puts a widget's child widgets on the stack and passes over children that are no widgets, such
  // as layouts and actions.
  auto pushChildren = [&pending](QWidget* Of) {
    for (QObject* child : Of->children())
      if (child->isWidgetType()) pending.push_back(static_cast<QWidget*>(child));
  };
  pushChildren(Parent);
  while (!pending.empty()) {
    // Taking from the end makes the search go deep first. For children A and B, B is looked at,
    // then everything inside B, then A.
    QWidget* widget = pending.back();
    pending.pop_back();
    if (widget->objectName().compare(Name, Qt::CaseInsensitive) == 0) {
      // The first widget with the name ends the search even if it can't take the focus. The result
      // true means that it was found, not that it has the focus.
      if (widget->isEnabled() && widget->focusPolicy() != Qt::NoFocus) widget->setFocus(Qt::OtherFocusReason);
      return true;
    }
    pushChildren(widget);
  }
  return false;
}

// Splits a link at its first dot: "Editor.Memo" names the panel "editor" and the control "Memo",
// while "editor" alone just shows the panel. The target "help" opens a help page instead. Unknown
// targets and pages do nothing.
void TFormTarvex::OpenHelpLink(std::u16string_view Link, bool FromAssistant) {
  const QString link = QString::fromUtf16(Link.data(), static_cast<qsizetype>(Link.size()));
  const qsizetype dot = link.indexOf(u'.');
  const QString target = (dot < 0 ? link : link.left(dot)).toLower();
  // Keeps its case, as the control search ignores case. Without a dot it is empty, and
  // FocusControlByName then finds nothing.
  const QString name = dot < 0 ? QString() : link.mid(dot + 1);
  if (target == u"help") {
    const QString page = name.toLower();
    if (page == u"start")
      Command("ActionHelpStart")->trigger();
    else if (page == u"regex")
      Command("ActionHelpRegex")->trigger();
    return;
  }
  for (const TPanelRow& row : kPanelRows) {
    // The assistant's row has an empty target and is skipped, or a link without any text before
    // the dot would match it.
    if (!*row.Link || target != QLatin1String(row.Link)) continue;
    // Goes through the command, so the link shows the panel exactly as the menu does. It comes
    // before the search, because a control in a hidden panel can't take the focus.
    Command((QByteArray("ActionView") + row.Name).constData())->trigger();
    const bool found = FocusControlByName(name, panels_[static_cast<size_t>(row.Id)]->Frame());
    // The error stays on show when the control was not found, and when the link came from
    // elsewhere.
    if (found && FromAssistant) assistant_->ClearError();
    return;
  }
}

void TFormTarvex::ShowAssistantError(const std::u16string& Title, const std::u16string& Message) {
  assistant_->ShowError(QString::fromStdU16String(Title), QString::fromStdU16String(Message));
}

void TFormTarvex::ClearAssistantError() { assistant_->ClearError(); }

void TFormTarvex::ShowAbout() {
  TAboutBox box(this);
  box.exec();
}

// Waits in exec() until the dialog ends. Any way of closing it other than the Forum button stops
// here, without showing the forum.
void TFormTarvex::ShowSupport() {
  TFormTechSupport dialog(QString::fromStdU16String(plat::OSVersionText()), this);
  if (dialog.exec() != QDialog::Accepted) return;
  Command("ActionViewForum")->trigger();
  // Without a forum host the placeholder panel is still shown, but there is nothing to sign in to.
  if (forum_) forum_->SignIn();
}

// The library file is closed and the state is written before the new process starts, because the
// new window reads the settings file while it is being built.
void TFormTarvex::NewInstance() {
  PanelCalls(TPanelId::Library).CloseFile();
  SaveStateIgnoringErrors();
  // The program path set at startup is preferred; when it is empty, Qt's own path of the running
  // program is used.
  const std::u16string program =
      AppExeName.empty() ? QCoreApplication::applicationFilePath().toStdU16String() : AppExeName;
  try {
    plat::TSpawnOptions options;
    options.SearchPath = false;
    plat::StartDetachedProcess({program}, options);
  } catch (const plat::EProcessError& E) {
    // A failed start is reported and this window goes on, though its library file has been closed
    // by then.
    QMessageBox::warning(this, windowTitle(), QString::fromStdU16String(E.Message()));
  }
}

// Each refusal comes before anything is closed or saved, so a window that stays open has lost
// nothing. After the library agrees, files are closed, then the state is saved, and the forum ends
// last.
void TFormTarvex::closeEvent(QCloseEvent* Event) {
  if (runActive_) {
    Event->ignore();
    return;
  }
  // Library panel: unsaved changes are saved or given up first; Cancel keeps the window open.
  if (auto* library = dynamic_cast<wb::IClosingPanel*>(&PanelCalls(TPanelId::Library));
      library && !library->CanCloseFile()) {
    Event->ignore();
    return;
  }
  PanelCalls(TPanelId::Library).CloseFile();
  PanelCalls(TPanelId::Editor).CloseFile();
  SaveStateIgnoringErrors();
  // The forum's request threads end and its copy is written before the window goes.
  if (forum_) forum_->Close();
  Event->accept();
}

// ---- Forum panel

void TFormTarvex::DockForum() {
  if (!forum_) return;
  QWidget* frame = forum_->DockContent();
  // A name the host has already given is kept; otherwise the frame is named like those of the
  // other panels.
  if (frame->objectName().isEmpty()) frame->setObjectName(QStringLiteral("FrameForum"));
  // The three toolbars go into the panel's docks above the lists they work on; the conversation toolbar got its
  // commands with the other panels' toolbars.
  const struct {
    const char* Bar;
    TForumBar Which;
    QWidget* Dock;
  } bars[] = {{"BarForumConversation", TForumBar::Conversation, forum_->ConversationBarDock()},
              {"BarForumMessage", TForumBar::Message, forum_->MessageBarDock()},
              {"BarForumAttachment", TForumBar::Attachment, forum_->AttachmentBarDock()}};
  // Stays true only if every toolbar found a place in the forum's content; the strip may be hidden
  // in that case alone.
  bool allDocked = true;
  for (const auto& row : bars) {
    QToolBar* bar = ToolBar(row.Bar);
    if (row.Which != TForumBar::Conversation) {
      const QList<QAction*> commands = forum_->BarCommands(row.Which);
      bar->addActions(commands);
      TFrameAssistant::PrepareActionHints(commands);
    }
    // A toolbar without a place of its own remains in the strip, which must then stay visible.
    if (!row.Dock) {
      allDocked = false;
      continue;
    }
    // An existing layout is reused, since a widget can have just one.
    if (!row.Dock->layout()) {
      auto* layout = new QVBoxLayout(row.Dock);
      layout->setContentsMargins(0, 0, 0, 0);
    }
    // Adding the toolbar to this layout also changes its parent, which takes it out of the strip.
    row.Dock->layout()->addWidget(bar);
  }
  if (allDocked) findChild<QWidget*>(QStringLiteral("BarDockForum"))->hide();

  // Typing filters; entering the box the first time clears what it shows, without filtering.
  connect(EditForumFilter, &QLineEdit::textEdited, this, [this](const QString& Text) {
    // Set at the first typed character; from then on, entering the box leaves its text alone.
    forumFilterTyped_ = true;
    forum_->SetFilter(Text.toStdU16String());
  });
  // clear() doesn't emit textEdited, so emptying the box here leaves the current filter as it is.
  // The box is the filter's parent, and both are deleted together.
  EditForumFilter->installEventFilter(new TFocusInFilter(EditForumFilter, [this] {
    if (!forumFilterTyped_) EditForumFilter->clear();
  }));

  ConnectAttachCommands();
}

// False for every path when there is no forum host, so callers need no separate test.
bool TFormTarvex::CanShowForumLink(std::u16string_view Path) const { return forum_ && forum_->IsForumLink(Path); }

// Returns false, with nothing changed on screen, for a path that is no forum link. Otherwise the
// panel is shown before the link is opened in it, and the window is brought to the front last.
bool TFormTarvex::ShowForumLink(std::u16string_view Path) {
  if (!CanShowForumLink(Path)) return false;
  ShowPanel(TPanelId::Forum);
  forum_->ShowLink(Path);
  // Raising alone does not open a minimized window, so it is restored first.
  if (isMinimized()) showNormal();
  raise();
  activateWindow();
  return true;
}
