// The main program's start up to the window (see TarvexStart.h): the checks and the command line's roads. Nothing
// here uses Qt Gui, so that a windowless run loads none of the window's libraries; the window and the start's error
// box are reached through TWindowSide.
#include <cstdio>

#include "convert/TarvexConvertClient.h"
#include "core/TarvexCommandLine.h"
#include "core/TarvexSilentRun.h"
#include "mainwindow/TarvexStart.h"
#include "managers/UndoClient.h"
#include "managers/UndoManager.h"
#include "model/TarvexSearchPrefs.h"
#include "platform/dirlist.h"
#include "platform/endpoint.h"
#include "platform/exceptions.h"
#include "platform/fileinfo.h"
#include "platform/fileops.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/socketmsg.h"
#include "platform/strings.h"
#include "platform/sysinfo.h"
#include "platform/xdg.h"
#include "text/AppLocation.h"
#include "text/VQStringTools.h"
#include "windowbase/TarvexPrefs.h"

namespace start {

namespace {

constexpr char16_t kCRLF2[] = u"\r\n\r\n";

TStartMessage ManagerMissing(const std::u16string& Name) {
  return {u"Cannot find " + Name,
          u"The file " + Name + u" is missing.  This file is an essential part of Tarvex." + kCRLF2 +
              u"Please reinstall Tarvex from the original setup package that you can download at " + kDownloadPage};
}

const TStartMessage kUninstallRefused = {
    u"Uninstall Tarvex",
    u"Tarvex cannot be uninstalled while it is still running.  If you really want to uninstall Tarvex, please close "
    u"all Tarvex windows first."};

bool HasValue(const char* Name) {
  const std::optional<std::string> V = plat::EnvironmentValue(Name);
  return V && !V->empty();
}

// Prints the message on standard error and, when Box and somebody can see one, has the window's side show it in an
// error box too.
void ShowStartMessage(const TStartMessage& Message, bool Box, const TWindowSide& Window) {
  PrintMessageBox(Message.Caption, Message.Text);
  if (!Box || !DisplayAvailable() || InvisiblePlatform() || !Window.ShowBox) return;
  Window.ShowBox(Message);
}

}  // namespace

std::optional<TStartMessage> MissingManagerMessage(const std::u16string& ProgramFolder) {
  for (const char16_t* Name : {kUndoManagerName, kConversionManagerName}) {
    const std::u16string Path = ProgramFolder + Name;
    plat::TDirEntry Entry;
    if (!plat::GetEntryKind(Path, Entry) || Entry.Kind != plat::TDirEntryKind::File) return ManagerMissing(Name);
  }
  return std::nullopt;
}

bool IsUninstall(const std::vector<std::u16string>& Args) {
  return Args.size() > 1 && UnicodeSameText(Args[1], u"/uninstall");
}

std::u16string UninstallSettingsFolder() {
  return plat::IncludeTrailingPathDelimiter(plat::XdgConfigHome()) + kSettingsSubfolder;
}

int DeleteSettingsFiles(const std::u16string& Folder) {
  if (Folder.empty() || !plat::IsAbsolutePath(Folder)) return 0;
  std::vector<plat::TDirEntry> Entries;
  std::u16string Error;
  if (!plat::ListFolder(Folder, true, Entries, Error)) return 0;
  const std::u16string Base = plat::IncludeTrailingPathDelimiter(Folder);
  int Deleted = 0;
  for (const plat::TDirEntry& E : Entries) {
    // A real folder stays with everything in it; a link is unlinked, whatever it points at.
    if (E.Kind == plat::TDirEntryKind::Folder && !E.IsLink) continue;
    if (plat::RemoveFile(Base + E.Name)) ++Deleted;
  }
  return Deleted;
}

bool MainWindowRunning(const std::u16string& RuntimeFolder) {
  try {
    return !plat::ListRunningInstances(kMainRole, RuntimeFolder).empty();
  } catch (const Exception&) {
    return false;  // no usable runtime folder: no window can be listening
  }
}

TUninstallOutcome Uninstall(const std::u16string& SettingsFolder, bool WindowRunning) {
  if (WindowRunning) return {kExitUninstallRefused, kUninstallRefused};
  DeleteSettingsFiles(SettingsFolder);
  return {kExitUninstalled, std::nullopt};
}

bool InvisiblePlatform() {
  const std::string Name = plat::EnvironmentValue("QT_QPA_PLATFORM").value_or(std::string());
  return Name.rfind("offscreen", 0) == 0 || Name.rfind("minimal", 0) == 0;
}

bool DisplayAvailable() { return HasValue("QT_QPA_PLATFORM") || HasValue("DISPLAY") || HasValue("WAYLAND_DISPLAY"); }

int RunTarvex(int Argc, char** Argv, const TWindowSide& Window, const std::function<void(int Status)>& SilentRunEnded) {
  // The argument vector as one text whose items split back into the same arguments (program first).
  std::vector<std::u16string> Items;
  for (int I = 0; I < Argc; ++I) Items.push_back(plat::FileNameToUnicode(Argv[I]));
  const std::u16string Text = JoinCommandLine(Items);

  // The preferences come first: the command line makes the items of the paths it names, and whether a name
  // is an archive (entered as a folder) or a plain file follows the archive masks. A file of preferences
  // that cannot be read is reported by the run, which reads it again.
  TTarvexPrefs Prefs;
  Prefs.LoadDefaults();
  TSearchPrefsScope PrefsScope(Prefs);
  try {
    Prefs.Load();
    Prefs.CloseIniFile(false);
  } catch (const Exception&) {
    // Read again by the run, which reports the reason; until then the defaults stand.
  }
  auto Parsed = std::make_unique<TTarvexCommandLine>();
  TTarvexCommandLine& CommandLine = *Parsed;
  CommandLine.Parse(Text);
  // A windowless run shows its messages on standard error only.
  const bool Boxes = !CommandLine.Silent;

  if (std::optional<TStartMessage> Missing = MissingManagerMessage(AppFolder)) {
    ShowStartMessage(*Missing, Boxes, Window);
    return kExitMissingManager;
  }
  if (IsUninstall(Items)) {
    TUninstallOutcome Outcome = Uninstall(UninstallSettingsFolder(), MainWindowRunning());
    if (Outcome.Message) ShowStartMessage(*Outcome.Message, true, Window);
    return Outcome.ExitCode;
  }

  if (HandOverURL()) return 0;
  InstallConverterFactory();
  InstallUndoManagerClient();

  if (CommandLine.Silent) {
    TSilentRunOptions Options;
    Options.DefaultUndoHistoryFile = DefaultUndoHistoryFile();
    const int Status = RunSilent(CommandLine, Options);
    if (SilentRunEnded) SilentRunEnded(Status);
    return Status;
  }
  // Paths go over absolute: the window resolves them in its own folder, not in this one.
  if (HandToRunningInstance(CommandLine, CommandLine.AbsolutePathsText())) return 0;
  if (!DisplayAvailable()) {
    // The window would show the parse errors; without one they go to standard error here.
    if (!CommandLine.ErrorText.empty()) PrintMessageBox(kCommandLineErrorTitle, CommandLine.ErrorText);
    std::fputs("Tarvex4: no display to show the window on; add /silent to run an action without it.\n", stderr);
    return kExitNoDisplay;
  }
  if (!Window.Run) return kExitNoDisplay;
  return Window.Run(Argc, Argv, std::move(Parsed));
}

}  // namespace start
