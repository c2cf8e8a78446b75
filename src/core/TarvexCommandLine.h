// The main program's command line: the text of the process (or a text handed over by another instance) parsed
// once into stored files to open, an action and a file selection built from option words, run flags and the
// file a windowless run saves into.
//
// Splitting: items are separated by blanks (any code unit up to U+0020); a double quote opens a quoted stretch
// in which blanks belong to the item and two double quotes stand for one; the closing quote ends the stretch,
// not the item. JoinCommandLine writes an argument vector in that form, so a vector joined and split again
// gives the same items (the program joins its argv this way before parsing, and a hand-over sends that text).
//
// Parsing stops at the first error, which ErrorText then holds; later items are not read. Option words are
// matched without regard to letter case, their parameters keep theirs. Bare items are joined with blanks until
// they name an existing file, so a path with blanks needs no quotes; a bare name is filed by its extension.
// Relative paths are taken from the current folder.
//
// The windowless run (TarvexSilentRun.h) reads the fields after Parse; the state fields at the end are its own.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/TarvexAction.h"
#include "model/TarvexFileSelection.h"
#include "model/TarvexResults.h"
#include "model/TarvexSequence.h"
#include "text/VQEditDataFormats.h"

class TTarvexUndoClient;

// The title of every message box about the command line.
inline constexpr char16_t kCommandLineErrorTitle[] = u"Tarvex Command Line Error";

// The largest file "searchtextfile" and "searchbytesfile" read.
inline constexpr int64_t kSearchTermsFileLimit = 64 << 20;

// The forum path of a "tarvex:" address given on the command line; empty when none.
extern std::u16string PendingURL;

// Splits a command line text into its items (item 0 is the program).
std::vector<std::u16string> SplitCommandLine(std::u16string_view Text);
// Joins items into a text that SplitCommandLine splits back into the same items; an item with a blank, a
// control character or a double quote, and an empty item, is quoted.
std::u16string JoinCommandLine(const std::vector<std::u16string>& Items);

class TTarvexCommandLine {
 public:
  TTarvexCommandLine();
  ~TTarvexCommandLine();
  TTarvexCommandLine(const TTarvexCommandLine&) = delete;
  TTarvexCommandLine& operator=(const TTarvexCommandLine&) = delete;

  std::u16string ContextFile;
  std::u16string ContextFolder;
  bool ContextFolderRecurse = false;
  std::unique_ptr<TTarvexFileSelection> FileSelection;
  std::unique_ptr<TTarvexAction> Action;
  std::unique_ptr<TTarvexSequence> Sequence;
  std::unique_ptr<TTarvexResults> Results;
  // The working selection a windowless run searched; Results of a single action point into it.
  std::shared_ptr<TTarvexFileSelection> RunSelection;
  TResultsOptions ResultsOptions;
  bool HasResultsOptions = false;
  bool NoUndo = false, NoUndoManager = false, NoCache = false, Preview = false, Execute = false, Quick = false,
       Silent = false, Reuse = false, Quit = false;
  // The bare file names, by kind (a later name of a kind replaces an earlier one).
  std::u16string FileSelectionFile, ActionFile, SequenceFile, LibraryFile, ResultsFile, OpenFile, UndoHistoryFile;
  std::u16string SaveFile;
  TVQEditDataFormat SaveEncoding = dfBytes;
  std::u16string ErrorText;  // the first error; empty while there is none
  // Files and folders named to be searched that do not exist (so a run that has nothing to search can say why).
  std::vector<std::u16string> MissingFiles, MissingFolders;
  // A sentence for each of them ("The folder %s does not exist."), each after a blank line; empty when all exist.
  std::u16string MissingNamesText() const;

  // State of the windowless run.
  std::unique_ptr<TTarvexUndoClient> UndoClient;
  bool UndoConnected = false, UndoFailed = false;
  bool Finished = false;

  // Parses the whole text, program first. Nothing is done when it holds only the program.
  void Parse(std::u16string_view Text);
  // The parsed text again with every path the parse resolved made absolute (bare names, the files and folders of
  // the options that name them, the "save" file, the items of "sendto"), so that another process, whatever its
  // current folder, reads the same files; switches, texts and the target and backup locations (meant relative
  // to the files searched) stay as given, and items after a parse error too. A bare name spread over several
  // items becomes one item.
  std::u16string AbsolutePathsText() const;

  // The command line's action: a pending action file (its selection kept when there is none yet), else a
  // pending results file, else a new action; made on first use.
  TTarvexAction& GetAction();
  // The command line's file selection: a pending selection file, else (when there is none) the selection of a
  // pending action file or results file, else a new empty one; made on first use.
  TTarvexFileSelection& GetFileSelection();
  // Replaces the file selection with the one of a results file and marks exactly its matched files.
  void MarkResults(const std::u16string& FileName);
  // "1" true, "0" false; anything else sets the error and gives false.
  bool ParseBoolean(const std::u16string& Text);
  // Pairs of hexadecimal digits into bytes, blanks skipped, a lone last digit dropped; any other character
  // sets the error (reading goes on).
  void ParseHex(const std::u16string& Text, std::string& Bytes);
  // Mark each path of a list (split at "," and ";" outside double quotes); the list back with each path absolute.
  std::u16string MarkFiles(const std::u16string& Paths, bool Exclude);
  std::u16string MarkFolders(const std::u16string& Paths, bool Recurse, bool Exclude);
  // The items from item 2 on, marked in a new selection (folders recursed with Recurse).
  void SendTo(bool Recurse);
  // The data format named by the next item (consumed) or the default one (the item left for the walk).
  TVQEditDataFormat EncodingParameter();
  // EncodingParameter for an option whose file may be followed by its encoding: an item left that can only have
  // been meant as an encoding (no option, no stored document, and with NameMayFollow nothing that exists) is an
  // error naming Option; none given is Default.
  TVQEditDataFormat CheckedEncodingParameter(std::u16string_view Option, bool NameMayFollow, TVQEditDataFormat Default);
  // EncodingParameter for /save: an item left that can only have been meant as an encoding is an error; none
  // given is the format of new text files.
  TVQEditDataFormat SaveEncodingParameter();
  // The caller takes the file selection and the results over; the command line forgets them.
  void ReleaseModel(std::unique_ptr<TTarvexFileSelection>& TakenSelection,
                    std::unique_ptr<TTarvexResults>& TakenResults);

 private:
  void Walk();
  void ClassifyPending();
  void Classify(const std::u16string& Name);
  void DispatchOption(const std::u16string& Word);
  // The next item as a parameter; false (and Missing as the error) when none is left.
  bool NextParameter(std::u16string& Value, const char16_t* Missing);
  void SetError(std::u16string Text);
  void LoadSearchTextFile(bool Bytes);
  // The handlers of the option words that read parameters; each is given the word it was called for.
  void ContextPathOption(const std::u16string& Word);
  void SearchTermOption(const std::u16string& Word);
  void SearchTextFileOption(const std::u16string& Word);
  void SearchKindOption(const std::u16string& Word);
  void DelimiterOption(const std::u16string& Word);
  void ActionSwitchOption(const std::u16string& Word);
  void ContextTypeOption(const std::u16string& Word);
  void ContextExtraOption(const std::u16string& Word);
  void TargetOption(const std::u16string& Word);
  void BackupOption(const std::u16string& Word);
  void SelectionSwitchOption(const std::u16string& Word);
  void MarkResultsOption(const std::u16string& Word);
  void FolderOption(const std::u16string& Word);
  void FileOption(const std::u16string& Word);
  void MasksOption(const std::u16string& Word);
  void ResultsOptionsOption(const std::u16string& Word);
  void SaveOption(const std::u16string& Word);
  struct TOptionHandler {
    std::u16string_view Word;
    void (TTarvexCommandLine::*Handle)(const std::u16string& Word);
  };
  struct TOptionFlag {
    std::u16string_view Word;
    bool TTarvexCommandLine::*Flag;
  };
  static const TOptionHandler kOptionHandlers[];
  static const TOptionFlag kOptionFlags[];
  void NewEmptySelection();
  std::u16string MarkPaths(const std::u16string& Paths, bool Files, bool Recurse, bool Exclude);

  // Records Path as the absolute form of item Index (for AbsolutePathsText).
  void KeepAbsolute(size_t Index, std::u16string Path);

  std::vector<std::u16string> items_;
  size_t next_ = 0;  // the index of the item the walk reads next
  std::u16string pending_;
  size_t pendingFirst_ = 0, pendingLast_ = 0;  // the items the pending name was joined from
  // items_ with the paths the parse resolved replaced; a null entry was joined into an earlier item.
  std::vector<std::optional<std::u16string>> absolute_;
};

// A name as the command line means it: a file URL or a link entry resolved, made absolute against the current
// folder.
std::u16string ResolveCommandLineName(const std::u16string& Name);
