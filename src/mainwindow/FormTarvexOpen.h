// A parsed command line applied to the main window's panels: the program's own when the window first shows, or
// one that a later start handed over.
//
// The order is fixed: undo history, editor file, library, results file, sequence, action, file selection (or the
// context folder or file), then the command line's results or results options. Each of the first three, and a
// sequence or action that reached its panel, names the panel to show at the end; a later one replaces an earlier
// choice. A results, sequence, action or selection file that its panel cannot open (the panel says why) fails the
// command line: the other files stay open but no run starts. A parse error shows one message box and nothing else
// happens.
//
// A run is requested by "preview", "execute" or "quick" (tested in that order); it needs exactly one of an action
// and a sequence. The run saves to the command line's "save" file, and the program ends after it only for its own
// command line with "quit" (a preview only when it also saves): a handed-over command line never ends the program.
#pragma once

#include <memory>
#include <string>

#include "model/TarvexResults.h"
#include "text/VQEditDataFormats.h"
#include "windowbase/RunHost.h"

class TTarvexAction;
class TTarvexCommandLine;
class TTarvexFileSelection;
class TTarvexSequence;

// The two refusals of a requested run.
inline constexpr char16_t kBothActionAndSequence[] =
    u"You specified both an action and a sequence to be executed on the command line.  Please specify an action or "
    u"a sequence but not both.";
inline constexpr char16_t kNoActionOrSequence[] =
    u"You specified the /preview, /execute, or /quickexecute command line parameter, but you did not specify an "
    u"action or sequence to be executed.";

// What a command line's run saves and whether the program ends after it.
struct TCommandLineRun {
  std::u16string SaveFileName;
  TVQEditDataFormat SaveFormat = dfBytes;
  bool HasSaveOptions = false;
  TResultsOptions SaveOptions{};
  bool QuitAfterRun = false;
};

// The panels as a command line reaches them. Opening calls report their own failures and return false then.
class ICommandLinePanels {
 public:
  virtual ~ICommandLinePanels() = default;
  // A message box with the error icon and the command line's caption.
  virtual void ShowError(const std::u16string& Text) = 0;
  virtual void OpenUndoHistory(const std::u16string& FileName) = 0;
  virtual void OpenEditorFile(const std::u16string& FileName) = 0;
  virtual void OpenLibrary(const std::u16string& FileName) = 0;
  virtual bool OpenResults(const std::u16string& FileName) = 0;
  // False when the panel is missing.
  virtual bool UseSequence(const TTarvexSequence& Sequence) = 0;
  virtual bool OpenSequence(const std::u16string& FileName) = 0;
  virtual bool UseAction(const TTarvexAction& Action) = 0;
  virtual bool OpenAction(const std::u16string& FileName) = 0;
  virtual void UseFileSelection(TTarvexFileSelection& Selection) = 0;
  virtual bool OpenFileSelection(const std::u16string& FileName) = 0;
  // Clears the file selector's marks and includes only Path (a folder with its subfolders when Recurse); false
  // when Path does not exist (the marks are left as they are).
  virtual bool SelectOnly(const std::u16string& Path, bool Recurse) = 0;
  // Results that point into Selection; Action: the command line's (null: a default one).
  virtual void TakeResults(std::unique_ptr<TTarvexResults> Results, std::unique_ptr<TTarvexFileSelection> Selection,
                           const TTarvexAction* Action) = 0;
  virtual void ApplyResultsOptions(const TResultsOptions& Options) = 0;
  // Runs the preview, execute or quick-execute command of the action or the sequence panel with Run's save and
  // quit; the run keeps neither when it does not start.
  virtual void StartRun(bool Sequence, wb::TRunMode Mode, const TCommandLineRun& Run) = 0;
  // Executes a window command ("ActionViewLibrary", ...).
  virtual void ShowCommand(const char* Name) = 0;
};

// Applies CommandLine to Panels; AtStart for the program's own command line. The command line's results and
// selection go to the panels that take them.
void ApplyCommandLine(TTarvexCommandLine& CommandLine, bool AtStart, ICommandLinePanels& Panels);
