// The main window: the docking frame that holds every panel, its toolbars and commands, and its state.
//
// Nine docking panels ("PanelFileSelector" ... "PanelForum") each hold one frame with its own toolbars above it;
// the menu bar and the view toolbar sit at the top of the window. The window restores its state and every
// panel's from the settings file at creation and saves it on close, at a new instance, at logout and after the
// preferences; the toolbars go to "Bars.ini" and the docking arrangement to "Dock.ini" beside the settings file
// (in portable mode "<program>Bars.ini" and "<program>Dock.ini" beside the program). Four commands arrange the
// panels anew; two of them use a second monitor and are disabled with one.
#pragma once

#include <QMainWindow>
#include <QRect>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "windowbase/PanelHost.h"
#include "windowbase/RunHost.h"

class QComboBox;
class QDockWidget;
class QLineEdit;
class QMenu;
class QToolBar;
class TDockingLayoutMenu;
class IForumHost;
class TFrameAssistant;
class TFormTarvexPrefs;
class TMemIniFile;
class TTarvexPrefs;
// ---- Command line
class TTarvexCommandLine;
// ---- Keys
namespace keys {
class TKeyRouter;
}  // namespace keys
// ---- Runs
class TFormTarvexRuns;
namespace plat {
class TEventLoop;
}  // namespace plat

// The monitors and the resolution the window works with; tests give their own.
class IScreens {
 public:
  virtual ~IScreens() = default;
  virtual int Count() const = 0;
  // The whole bounds of monitor Index in desktop coordinates.
  virtual QRect Bounds(int Index) const = 0;
  // The monitor that holds Point (0 when none does).
  virtual int IndexAt(const QPoint& Point) const = 0;
  // Logical dots per inch of the window's monitor.
  virtual int Dpi() const = 0;
};
// The desktop's monitors.
std::shared_ptr<IScreens> DesktopScreens();

// Layout commands.
enum class TWindowLayout { Restore, SideBySide, DualMonitorTabbed, DualMonitorSide };

struct TFormTarvexSetup {
  // Null: the desktop's.
  std::shared_ptr<IScreens> Screens;
  // A panel's frame and calls; null: a placeholder. The assistant's entry is ignored (the window makes it).
  // The window does not own these objects; they must outlive it.
  std::array<wb::IPanel*, wb::kPanelCount> Panels{};
  // ---- Forum panel
  // Made by the program (the window comes before the forum in the library order); null: a placeholder. The
  // window docks its content, which goes with the window from then on.
  IForumHost* Forum = nullptr;
  // ---- Runs
  // The loop the run controller reports on (the platform loop hosted by Qt's); null: runs do not start.
  plat::TEventLoop* Loop = nullptr;
};

class TFormTarvex : public QMainWindow, public wb::IWindowHost {
 public:
  explicit TFormTarvex(QWidget* Parent = nullptr);
  explicit TFormTarvex(TFormTarvexSetup Setup, QWidget* Parent = nullptr);
  ~TFormTarvex() override;
  TFormTarvex(const TFormTarvex&) = delete;
  TFormTarvex& operator=(const TFormTarvex&) = delete;

  // True while a run is active: closing the window, logging out and "/uninstall" are refused meanwhile.
  bool IsRunActive() const override;
  // Ends the program on a termination request: aborts a run, saves the window state and closes the window.
  void AbortRunAndClose();
  // Set by the run controller while it runs.
  void SetRunActive(bool Active);
  // The desktop session is ending: false (the logout is to be cancelled) while a run is active; otherwise the
  // state is saved and true.
  bool QueryEndSession();

  // ---- IWindowHost.
  void UpdateCaption() override;
  void OpenHelpLink(std::u16string_view Link, bool FromAssistant) override;
  void ShowAssistantError(const std::u16string& Title, const std::u16string& Message) override;
  void ClearAssistantError() override;

  // ---- State.
  // Reads the settings file (its section "State", the panels', the layouts') and the two layout files.
  void LoadState();
  // Writes them; errors of the panels propagate after the settings file was written.
  void SaveState();
  void ApplyPrefs();
  void ArrangePanels(TWindowLayout Layout);
  // The dock widths (and heights) of an arrangement, in parts of the window's size.
  void SizeDocks(TWindowLayout Layout);
  // The first start's sizes (no stored arrangement): the default arrangement's, with a file selector wide
  // enough for names (NameColumnWidth, within a third of the window).
  void SizeFirstStartDocks();
  int NameColumnWidth() const;
  // Toolbars and docking panels to and from a pair of layout files; a file that cannot be read leaves the
  // arrangement as it is and returns false.
  bool LoadLayoutFiles(const std::u16string& BarsFile, const std::u16string& DockFile);
  void SaveLayoutFiles(const std::u16string& BarsFile, const std::u16string& DockFile);
  std::u16string BarsFileName() const;
  std::u16string DockFileName() const;

  // ---- Looks.
  void SetLockToolbars(bool Locked);
  bool LockToolbars() const { return locked_; }
  void SetLargeIcons(bool Large);
  bool LargeIcons() const { return largeIcons_; }
  void SetOffice11(bool On);
  bool Office11() const { return office11_; }

  // ---- Parts.
  QDockWidget* Panel(wb::TPanelId Id) const { return docks_[static_cast<size_t>(Id)]; }
  wb::IPanel& PanelCalls(wb::TPanelId Id) const { return *panels_[static_cast<size_t>(Id)]; }
  TFrameAssistant* FrameAssistant() const { return assistant_; }
  TDockingLayoutMenu* DockingLayoutMenu() const { return layoutMenu_; }
  TTarvexPrefs& Prefs() const { return *prefs_; }
  // Shows a panel's dock and brings it to the front of its tab group.
  void ShowPanel(wb::TPanelId Id);
  IScreens& Screens() const { return *screens_; }
  // A command, toolbar, menu or control by its object name ("ActionViewRestore", "BarView", "ComboEditorSearch").
  QAction* Command(const char* Name) const;
  QToolBar* ToolBar(const char* Name) const;
  QMenu* MenuNamed(const char* Name) const;
  QComboBox *ComboResultsSearch = nullptr, *ComboEditorSearch = nullptr, *ComboEditorReplace = nullptr,
            *ComboLibrarySearch = nullptr;
  QLineEdit* EditForumFilter = nullptr;

  // Searches Parent's child widgets, last to first and each one's own children before its previous sibling, for
  // one named Name (letter case ignored); focuses it when it can take the focus. True when found, focusable or not.
  static bool FocusControlByName(const QString& Name, QWidget* Parent);

  // ---- Forum panel
  IForumHost* Forum() const { return forum_; }
  // Enables the attach commands by what the forum panel can take and the panels can give now (also done each
  // time the attach menu opens).
  void UpdateAttachCommands();
  // A forum link of a "tarvex:" address (the path after "tarvex:forum/"): true when the forum panel can show it;
  // ShowForumLink shows the forum panel with it and brings the window to the front.
  bool CanShowForumLink(std::u16string_view Path) const;
  bool ShowForumLink(std::u16string_view Path);

  // ---- Preferences dialog
  // The preferences command: the dialog (made on first use and kept); after OK the window state is saved, the
  // undo and conversion managers are told, and every panel applies the preferences again.
  void ShowPrefs();
  TFormTarvexPrefs* PrefsDialog() const { return prefsDialog_; }
  // Runs the dialog (default: its Execute); tests press OK or Cancel themselves.
  std::function<int(TFormTarvexPrefs& Dialog)> ExecutePrefs;
  // Tells a running conversion manager that the preferences changed (default: a client that waits for the
  // manager; failures are ignored, as the manager reads the settings file again at its next start).
  std::function<void()> NotifyConversionPrefs;
  // ---- Runs (FormTarvexRun.cpp): the run controller, its start, abort and end.
  TFormTarvexRuns& Runs() const { return *runs_; }
  // The same while the window lives; null once it is being destroyed.
  wb::IRunHost* RunHost() const;
  void StartRun(bool Sequence, wb::TRunMode Mode);
  void AbortRun();
  // ---- Command line (FormTarvexOpen.cpp)
  // The parsed command line the window applies; a new one replaces the previous one.
  void SetCommandLine(std::unique_ptr<TTarvexCommandLine> CommandLine);
  TTarvexCommandLine* CommandLine() const { return commandLine_.get(); }
  // Applies the command line to the panels: AtStart for the program's own, false for one handed over by a later
  // start (which never ends the program).
  void OpenFiles(bool AtStart);
  // Opens a file in the editor panel (set by whoever docks the editor panel; empty: editor files are not opened).
  std::function<bool(const std::u16string& Path)> OpenEditorFile;
  // Shows a message box about the command line (default: an error box over the window).
  std::function<void(const std::u16string& Title, const std::u16string& Text)> ShowCommandLineMessage =
      [this](const std::u16string& Title, const std::u16string& Text) { DefaultCommandLineMessage(Title, Text); };
  // ---- Keys: routed keys and application commands to the panels' commands (KeyRouting.h).
  keys::TKeyRouter* KeyRouter() const { return keyRouter_; }

 protected:
  void closeEvent(QCloseEvent* Event) override;
  // The first start's dock widths are given again once the window is shown: a hidden window's docks take no width.
  void showEvent(QShowEvent* Event) override;

 private:
  void CreateCommands();
  void CreateMenus();
  void CreatePanels();
  void CreateSearchToolbars();
  void DockToolbarsBack();
  void LoadStateFromIni(TMemIniFile& Ini);
  void SaveStateToIni(TMemIniFile& Ini);
  void ApplyFirstStartDefaults();
  void NewInstance();
  void SaveStateIgnoringErrors();
  void ShowSupport();
  void ShowAbout();
  // Window placement in section "MainForm".
  void RestorePlacement(TMemIniFile& Ini);
  void SavePlacement(TMemIniFile& Ini) const;
  // ---- Forum panel
  void DockForum();
  // The attach commands' handlers, and the attach menu's check (FormTarvexAttach.cpp).
  void ConnectAttachCommands();

  std::shared_ptr<IScreens> screens_;
  std::unique_ptr<TTarvexPrefs> prefs_;
  bool sizeDocksOnShow_ = false;  // no stored docking arrangement was loaded
  std::array<QDockWidget*, wb::kPanelCount> docks_{};
  std::array<wb::IPanel*, wb::kPanelCount> panels_{};
  std::vector<std::unique_ptr<wb::IPanel>> ownPanels_;
  TFrameAssistant* assistant_ = nullptr;
  TDockingLayoutMenu* layoutMenu_ = nullptr;
  QByteArray defaultState_;
  bool runActive_ = false;
  bool locked_ = false;
  bool largeIcons_ = false;
  bool office11_ = false;
  // ---- Forum panel
  IForumHost* forum_ = nullptr;
  bool forumFilterTyped_ = false;  // typing in the filter box stops its clearing on entry
  // ---- Preferences dialog
  TFormTarvexPrefs* prefsDialog_ = nullptr;
  // ---- Runs
  std::unique_ptr<TFormTarvexRuns> runs_;
  // ---- Command line
  void DefaultCommandLineMessage(const std::u16string& Title, const std::u16string& Text);
  std::unique_ptr<TTarvexCommandLine> commandLine_;
  // ---- Keys
  keys::TKeyRouter* keyRouter_ = nullptr;
};
