// Tarvex4: the main program. Its command line is parsed first (after the preferences); a forum address goes to a
// running main window,
// "/silent" runs the action or sequence without any window, and "/reuse" hands the whole command line to a
// running main window. The windows themselves are not part of this build yet: any other start says so on
// standard error and exits with status 2.
#include <cstdio>
#include <string>
#include <vector>

#include "convert/TarvexConvertCore.h"
#include "core/TarvexCommandLine.h"
#include "core/TarvexSilentRun.h"
#include "managers/UndoClient.h"
#include "model/TarvexSearchPrefs.h"
#include "platform/exceptions.h"
#include "platform/strings.h"
#include "windowbase/TarvexPrefs.h"

int main(int argc, char** argv) {
  // The argument vector as one text whose items split back into the same arguments (program first).
  std::vector<std::u16string> Items;
  for (int I = 0; I < argc; ++I) Items.push_back(plat::FileNameToUnicode(argv[I]));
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

  TTarvexCommandLine CommandLine;
  CommandLine.Parse(Text);
  if (HandOverURL()) return 0;
  InstallConverterFactory();
  InstallUndoManagerClient();

  if (CommandLine.Silent) {
    TSilentRunOptions Options;
    Options.DefaultUndoHistoryFile = DefaultUndoHistoryFile();
    return RunSilent(CommandLine, Options);
  }
  if (HandToRunningInstance(CommandLine, Text)) return 0;
  if (!CommandLine.ErrorText.empty()) PrintMessageBox(kCommandLineErrorTitle, CommandLine.ErrorText);
  std::fputs("Tarvex4: the windows are not available in this build; add /silent to run an action without them.\n",
             stderr);
  return 2;
}
