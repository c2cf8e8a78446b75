// How the main program starts and ends.
//
// Every start first checks that the two manager programs lie beside the program (a message and a failure status
// when one is missing) and handles "/uninstall" as the first argument: while a main window answers in the runtime
// folder it refuses with a message (status 0), otherwise it deletes the files of the settings folder, unlinking
// links without following them and leaving subfolders alone (status 1, which the uninstaller expects). Then the
// command line is parsed; a "tarvex:" address goes to a running window; "silent" runs without a window; "reuse"
// hands the command line to a running window that takes it; every other start opens the main window.
//
// The window's program runs its plain event loop (endpoints, timers, sockets) inside Qt's, applies its own command
// line to the window once it shows, listens for hand-overs under the main role (a command line is taken while no
// run is active and applied as the program's own, except that it never ends the program; forum addresses go to the
// forum panel), and ends on SIGTERM or SIGINT the way a closed window does:
// a run is aborted and the state saved. The signals are taken through the loop's signal descriptor, so no Qt call
// ever runs in a signal handler.
//
// Messages of the start go to standard error; a box shows them too when the start is not a windowless run and a
// real display is there.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class IForumHost;
class TTarvexCommandLine;

namespace start {

// Exit statuses of the start itself (a windowless run has its own).
inline constexpr int kExitMissingManager = 2;
inline constexpr int kExitNoDisplay = 2;
inline constexpr int kExitUninstalled = 1;
inline constexpr int kExitUninstallRefused = 0;

// Where the "reinstall" message sends the user.
inline constexpr char16_t kDownloadPage[] = u"https://www.velmora.com/tarvex/download.html";

struct TStartMessage {
  std::u16string Caption, Text;
  bool operator==(const TStartMessage&) const = default;
};

// The message about the first manager program missing in ProgramFolder (ends with "/"); none when both are there.
std::optional<TStartMessage> MissingManagerMessage(const std::u16string& ProgramFolder);

// True when the first argument after the program is "/uninstall", letter case ignored.
bool IsUninstall(const std::vector<std::u16string>& Args);
// The settings folder "/uninstall" empties: below the user's configuration folder, also in portable mode (a
// portable copy keeps its settings beside the program, which the uninstaller of an installed copy must not touch).
std::u16string UninstallSettingsFolder();
// Deletes every entry of Folder that is no real folder: files, links (the link itself, never its target, also a
// link to a folder), and other special entries; subfolders and their contents stay. Entries that cannot be deleted
// stay without a message. A folder that is empty or not absolute is refused (0). The number deleted.
int DeleteSettingsFiles(const std::u16string& Folder);
// True when a main window answers under the main role in RuntimeFolder (empty: the real one).
bool MainWindowRunning(const std::u16string& RuntimeFolder = {});

struct TUninstallOutcome {
  int ExitCode = kExitUninstalled;
  std::optional<TStartMessage> Message;  // the refusal
};
// The "/uninstall" start: the refusal while WindowRunning, else the settings folder emptied.
TUninstallOutcome Uninstall(const std::u16string& SettingsFolder, bool WindowRunning);

// True when Qt can reach a display: a platform was chosen (QT_QPA_PLATFORM), or an X or Wayland display is set.
bool DisplayAvailable();
// A platform that shows nothing to anybody: a box there would wait for ever for a click.
bool InvisiblePlatform();

// ---- Forum panel
// What the program adds to its window from libraries above the window's. A "tarvex:" forum address that no
// running window took is shown by the new window's forum panel; the window answers such addresses handed over by
// later starts (offer: 1 when its forum panel can show it; show: 2 once shown).
struct TWindowParts {
  // Makes the forum panel, its copy opened, once the application exists and before the window; the window docks
  // it and owns it from then on. Empty: the forum dock keeps its placeholder.
  std::function<IForumHost*()> MakeForum;
};

// What the start needs of the window's side. The program keeps that side in a module of its own, loaded only when
// a window or a box is shown, so that a windowless run loads no window library.
struct TWindowSide {
  // Shows a start message in an error box (it is on standard error already). Empty: no box.
  std::function<void(const TStartMessage&)> ShowBox;
  // The main window until it ends; the exit status. Empty: the start ends with kExitNoDisplay.
  // The parsed command line goes with it: the window applies it once it shows.
  std::function<int(int Argc, char** Argv, std::unique_ptr<TTarvexCommandLine> CommandLine)> Run;
};

// The whole start: the checks, the command line's roads, or the window until it ends; the exit status.
// SilentRunEnded, when given, is called with a windowless run's exit status once the run has saved its results
// and printed its messages, while its results and tree are still held: a program may end the process there
// (std::exit) rather than free them one by one.
int RunTarvex(int Argc, char** Argv, const TWindowSide& Window,
              const std::function<void(int Status)>& SilentRunEnded = {});

// The window's side (Qt Widgets): the window and everything it needs, from the application object to the end of the
// Qt loop; an error box, made with an application of its own when none exists.
int RunWindow(int Argc, char** Argv, const TWindowParts& Parts, std::unique_ptr<TTarvexCommandLine> CommandLine);
void ShowStartBox(const TStartMessage& Message);

}  // namespace start
