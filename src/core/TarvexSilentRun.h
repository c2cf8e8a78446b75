// The main program's start-up roads that need no window: the hand-over of a command line or a forum address
// to a running main window, and the windowless run of an action or sequence.
//
// Hand-over: a running main window listens on "main.<pid>.sock" in the runtime folder (0700, peers checked by
// user id). The command line goes over as data code 1, the address as 256 and 257, each as UTF-16 text with
// its terminating NUL; an answer 1 to code 1 means taken. A window that does not answer within the timeout, or
// answers garbage, counts as refusing.
//
// Windowless run: the checks in a fixed order, each showing one message box and ending the run; then the run
// on the owner's event loop; then the save by the extension of the save file. Message boxes print their title
// and text on standard error (or go to the sink a test gives). The result is an exit status as grep's: 0 the
// run finished with matches, 1 without, 2 after any message box or an overall error of the run (aborted, too
// complex, out of memory, threads given up on).
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "core/TarvexCommandLine.h"
#include "core/TarvexUndoClient.h"

class TTarvexCore;
class TSpilledResultsText;

using TMessageBoxSink = std::function<void(const std::u16string& Title, const std::u16string& Text)>;
// Prints "TITLE: TEXT" on standard error, CR LF pairs of the text as line ends.
void PrintMessageBox(const std::u16string& Title, const std::u16string& Text);

// The role under which a main window listens in the runtime folder, and under which it is found.
inline constexpr char16_t kMainRole[] = u"main";

// How long a running window may take to answer a hand-over.
inline constexpr std::chrono::milliseconds kHandOverTimeout(3000);

// True when a running main window took the whole command line (only with "reuse"). Text is the command line
// as handed over; Folder the runtime folder (empty: the real one).
bool HandToRunningInstance(const TTarvexCommandLine& CommandLine, std::u16string_view Text,
                           std::chrono::milliseconds Timeout = kHandOverTimeout, const std::u16string& Folder = {});
// True when the pending forum address was shown by or offered to a running main window.
bool HandOverURL(std::chrono::milliseconds Timeout = kHandOverTimeout, const std::u16string& Folder = {});

// The text with every "<...>" tag (no "<" or ">" inside, at least one character) removed; a "<br>" tag
// becomes a line break (CR LF).
std::u16string StripTags(std::u16string_view Text);

// The results of a finished run saved for a command line's "save", by the extension of FileName: ".tvr" a
// results file (of a sequence: its last step with results), ".tvsr" the sequence (a single action as a sequence of
// one step) with its results, anything else the results as text in Encoding. Results and Selection are the run's,
// taken from the controller; they come back whole.
struct TRunResultsSave {
  std::u16string FileName;
  TVQEditDataFormat Encoding = dfBytes;
  TResultsOptions Options;
  TTarvexSequence* Sequence = nullptr;  // a sequence run: its steps hold the results
  const TTarvexAction* Action = nullptr;
  std::unique_ptr<TTarvexResults>* Results = nullptr;
  std::shared_ptr<TTarvexFileSelection>* Selection = nullptr;
  std::vector<std::u16string> Warnings;          // text saves list them after the results
  const TSpilledResultsText* Spilled = nullptr;  // a text save's files whose lines were set aside during the run
};
void SaveRunResults(TRunResultsSave& What);

// What the selection leaves out of a run although it searches archives: each archive directly in a folder
// marked without its subfolders (an archive is entered like a subfolder), as the note the run prints, in
// path order.
std::vector<std::u16string> ArchivesLeftOut(TTarvexFileSelection& Selection);
// The files marked in the selection that a listing without hidden files leaves out (a name starting with a dot,
// theirs or a folder's on their path), as the note the run prints, in path order.
std::vector<std::u16string> HiddenFilesLeftOut(TTarvexFileSelection& Selection);

// The matches a worker holds of a file, in bytes of estimate, before a run that sets its text aside takes their lines.
inline constexpr int64_t kTextAsidePartBytes = int64_t{16} << 20;

struct TSilentRunOptions {
  TMessageBoxSink ShowMessage = PrintMessageBox;
  std::chrono::milliseconds UndoConnectTimeout = kUndoConnectTimeout;
  std::chrono::milliseconds GiveUpDelay = std::chrono::milliseconds(10000);
  // Called after the core is set up, before it compiles (tests set the thread rules here).
  std::function<void(TTarvexCore& Core)> OnCoreReady;
  // The undo manager's history when the command line names none: the run's undo journal lies beside it.
  std::u16string DefaultUndoHistoryFile;
  // A run whose only output is its text save writes each finished file's lines to a temporary file and frees its
  // matches, instead of holding every match until the save (false: held, the text made whole at the end).
  bool SetsTextAside = true;
  // Such a run also sets a file's lines aside while the file is searched, each time its matches held have grown by
  // this many bytes of estimate (at most an eighth of the results memory limit): a file with a great many matches
  // then keeps them all, in little memory.
  int64_t TextAsidePartBytes = kTextAsidePartBytes;
};

// The windowless run of CommandLine on this thread (it makes its own event loop); the exit status.
int RunSilent(TTarvexCommandLine& CommandLine, const TSilentRunOptions& Options = {});

// The checks of the windowless run; each shows its box through Show and gives false on failure.
bool CheckAction(TTarvexCommandLine& CommandLine, const TMessageBoxSink& Show);
bool CheckSequence(TTarvexCommandLine& CommandLine, const TMessageBoxSink& Show);
bool CheckFileSelection(TTarvexCommandLine& CommandLine, const TMessageBoxSink& Show);
bool CheckFolderMasks(TFSFolder& Folder, const TMessageBoxSink& Show);
