// The results panel: one set of results at a time (of a run, a sequence step or a results file) shown in a
// results view with its six display options, and a messages view below it for the run's errors and the
// occurrences of a unique match, shown only while it has text.
//
// Options. Each combo box stores its option; options that the shown results cannot honour are corrected (the
// combo box follows) and explained in the assistant panel. Results of an action that groups identical matches
// put the panel in grouping mode: the options are forced to what such results hold and the user's options are
// kept aside until results of another action come.
//
// Files. Results are read from and saved to results files (".tvr"); a reading failure is explained in the
// assistant and leaves what is shown. The text can be exported in any data format the save format dialog lists.
//
// What the panel needs of the window goes through TResultsHost. Commands of later panels (replace and revert,
// the editors, copy, move and delete of files) are slots: their actions stay disabled until they are set.
#pragma once

#include <QWidget>
#include <array>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "core/TarvexRunPhase.h"
#include "mainwindow/FileOperationDialogs.h"
#include "mainwindow/SyntaxParserTarvex.h"
#include "mainwindow/TarvexResultsView.h"
#include "model/TarvexWords.h"
#include "platform/messages.h"

class QAction;
class QComboBox;
class QTimer;
class QLabel;
class QSplitter;
class TMemIniFile;
class TStream;
class TTarvexAction;
class TTarvexFileSelection;
class TTarvexResults;
class TTarvexCore;
class TTarvexSequenceStep;
namespace plat {
class TEventLoop;
class TEndpoint;
}  // namespace plat
namespace wb {
class TTarvexProgress;
}  // namespace wb
namespace edsvc {
class TFileHistoryMenu;
class TFavorites;
class TVQEditorPrintPreview;
}  // namespace edsvc

// Texts of the panel that other code and tests name.
inline constexpr char16_t kUnableToOpenResultsTitle[] = u"Unable to Open Tarvex Results";
inline constexpr char16_t kCannotWrapTitle[] = u"Cannot wrap aligned matches";
inline constexpr char16_t kNoPrintersTitle[] = u"No Printers Available";
inline constexpr char16_t kPrintTitle[] = u"Tarvex Results";
inline constexpr char16_t kFilesChangedTitle[] = u"Files changed since the search";
inline constexpr char16_t kResultsFileExt[] = u".tvr";

class TResultsHost {
 public:
  virtual ~TResultsHost() = default;
  // The assistant panel: an error with its title, or no error any more.
  virtual void ShowAssistantError(const std::u16string& Title, const std::u16string& Text) = 0;
  virtual void ClearAssistantError() = 0;
  // The window's caption names the open results file: called after it changes.
  virtual void UpdateCaption() {}
  // Shows the panel's dock (a results file was opened).
  virtual void ShowResultsPanel() {}
  // "%s does not seem to exist any longer": true to try again (Retry), false to give up.
  virtual bool AskRetryMissingFile(const std::u16string& Text) = 0;
  // A run is going on and not paused: option changes wait for it.
  virtual bool RunActive() { return false; }
  // The "ShowBackupFiles" preference, read at every rebuild.
  virtual bool ShowBackupFiles() { return false; }
  // Where file dialogs start without a results file; empty for the last folder used.
  virtual std::u16string DocumentsFolder() { return {}; }
  // A results file was opened: its file selection goes to the file selector, its action to the action panel.
  virtual void ResultsFileLoaded(TTarvexFileSelection&, const TTarvexAction&) {}
  // The shown results were cleared: the file selector drops its results marks.
  virtual void ResultsCleared() {}
  // Results the panel owns are about to be freed: whatever still links to them lets go first.
  virtual void ResultsFreeing() {}
  // Whether the system lists a printer; without one the print command explains instead of previewing.
  virtual bool PrintersInstalled();
  // The settings file that keeps the print preview's settings ("Print"), saved after they changed; null when the
  // window keeps none.
  virtual TMemIniFile* SettingsFile() { return nullptr; }
  virtual void SaveSettingsFile() {}
  // ---- Runs
  // The panel's abort command: the window aborts the run and has the panel count down.
  virtual void AbortRun() {}
};

class TFrameResults : public QWidget {
 public:
  // The options a new panel starts with: match context number, file, after group, alpha inc, none, inline.
  static TResultsOptions DefaultOptions();
  static constexpr int kBookmarkCount = 10;
  static constexpr int kMessagesHeight = 100;

  explicit TFrameResults(TResultsHost& Host, QWidget* Parent = nullptr);
  ~TFrameResults() override;
  TFrameResults(const TFrameResults&) = delete;
  TFrameResults& operator=(const TFrameResults&) = delete;

  // Controls, as the panel's form lays them out.
  QWidget* PanelOptions;
  QLabel *LabelDisplay, *LabelGroup, *LabelTotals, *LabelSortFiles, *LabelSortMatches, *LabelReplace;
  QComboBox *ComboDisplay, *ComboGroup, *ComboTotals, *ComboSortFiles, *ComboSortMatches, *ComboReplace;
  QSplitter* SplitterDetails;
  TTarvexResultsView* ResultsView;
  TTarvexResultsView* MessagesView;
  TSyntaxParserTarvex Parser;
  edsvc::TFileHistoryMenu* FileHistory;
  edsvc::TFavorites* Favorites;

  QAction *ActionOpen, *ActionSave, *ActionExport, *ActionPrint, *ActionClear, *ActionUpdate, *ActionAutoUpdate;
  QAction *ActionWordWrap, *ActionNextFile, *ActionPrevFile, *ActionNextMatch, *ActionPrevMatch;
  std::array<QAction*, kBookmarkCount> ActionBookmarkSet{}, ActionBookmarkGoTo{};
  QAction *ActionFold, *ActionUnfold, *ActionFoldAll, *ActionUnfoldAll;
  QAction *ActionCopy, *ActionCopyAppend, *ActionSelectAll, *ActionErrorCopy, *ActionErrorCopyAppend,
      *ActionErrorSelectAll;
  QAction *ActionEditor, *ActionFileSel;
  // Replacing and reverting the selected matches: enabled once the editor core sets ResultsView->Replacer.
  QAction *ActionReplace, *ActionRevert;
  // ... all matches of the selected files, and all matches.
  QAction *ActionReplaceFile = nullptr, *ActionRevertFile = nullptr, *ActionReplaceAll = nullptr,
          *ActionRevertAll = nullptr;
  // The file at the caret selected in the file selector and marked (Include) or unmarked there.
  QAction *ActionFileSelInclude = nullptr, *ActionFileSelExclude = nullptr;
  // Copying, moving and deleting the files of the selection, the matched, the unmatched or the target files; the
  // twelve sit in the menu of ActionFileOperations.
  using TFileOperation = ::TFileOperation;
  QAction *ActionCopyFiles = nullptr, *ActionMoveFiles = nullptr, *ActionDeleteFiles = nullptr;
  QAction *ActionCopyMatchedFiles = nullptr, *ActionMoveMatchedFiles = nullptr, *ActionDeleteMatchedFiles = nullptr;
  QAction *ActionCopyUnmatchedFiles = nullptr, *ActionMoveUnmatchedFiles = nullptr,
          *ActionDeleteUnmatchedFiles = nullptr;
  QAction *ActionCopyTargetFiles = nullptr, *ActionMoveTargetFiles = nullptr, *ActionDeleteTargetFiles = nullptr;
  QAction* ActionFileOperations = nullptr;

  // Commands of other panels: each action is enabled only while its slot is set (and its own rule allows it).
  std::function<void(const TResultsFile& File, const TResultsMatch* Match, const TResultsContext* Context, bool Target)>
      OnOpenInEditor;
  std::function<void(const TResultsFile& File)> OnShowInFileSelector;
  // Selects the file's item in the file selector and marks (Include) or unmarks it.
  std::function<void(const TResultsFile& File, bool Include)> OnMarkInFileSelector;
  // The copy, move or delete dialog on Items (file items, else archive items); true when it did something.
  std::function<bool(TFileOperation Operation, const std::vector<TFSItem*>& Items)> OnFileOperation;
  // Editor panel: the shown results leave the panel (and may be freed next).
  std::function<void(const TTarvexResults* Results)> OnResultsFreed;
  // File dialogs (tests answer them): the chosen name, or empty for Cancel; the export also gives the data format.
  std::function<std::u16string(const std::u16string&StartName)> OnAskOpenFile, OnAskSaveFile;
  std::function<std::u16string(const std::u16string& StartName, int& DataFormat)> OnAskExportFile;
  // Shows the print preview, set up with the printed text (tests look at it instead); modal when unset.
  std::function<void(edsvc::TVQEditorPrintPreview& Preview)> OnShowPreview;

  // ---- What is shown.
  bool HasResults() const { return results_ != nullptr; }
  TTarvexResults* Results() const { return results_; }
  TTarvexFileSelection* Selection() const { return selection_; }
  const TTarvexAction* Action() const { return action_.get(); }
  const TResultsOptions& Options() const { return options_; }
  const std::u16string& FileName() const { return fileName_; }
  bool GroupingMode() const { return grouping_; }
  bool AutoUpdate() const { return autoUpdate_; }
  bool UpdatePending() const { return updatePending_; }

  // Shows Results of Action with Selection. Owns: the panel frees them when they go (a finished run handed them
  // over, or they were read from a file); otherwise they stay with the caller, who must call ResultsReleased
  // before freeing them.
  void TakeResults(TTarvexResults* Results, TTarvexFileSelection* Selection, const TTarvexAction& Action, bool Owns);
  // The caller is about to free Results: when they are the ones shown, they are cleared first.
  void ResultsReleased(const TTarvexResults* Results);

  // ---- Files.
  // Asks again as long as the file is missing and Retry is chosen, then LoadResults; false when not opened.
  bool ReopenResults(const std::u16string& FileName);
  // Reads a results file and shows it; a failure is explained in the assistant and keeps what was shown.
  bool LoadResults(const std::u16string& FileName);
  // Writes the shown results with their selection, action and options (through the safe writer).
  void SaveResults(const std::u16string& FileName);
  // The same document written to Stream (nothing without results).
  void WriteResults(TStream& Stream) const;
  // Writes the results view's text in DataFormat (a data format of the save format dialog).
  void ExportText(const std::u16string& FileName, int DataFormat);
  void Clear();
  // Previews and prints the results view's text (its selection only, when it has one) below a heading.
  void Print();

  // ---- Options.
  // Options given from outside (a command line's results options): shown in the combo boxes and applied.
  void UseOptions(const TResultsOptions& Options);
  // Grouping mode entered or left for the panel's action, then the combo boxes set.
  void AdjustOptionsForGrouping();
  void ShowOptions();
  // Both views rebuilt from the results; Incremental keeps the shown text meanwhile.
  void Rebuild(bool Incremental);
  // Three columns of equal width across the panel, the left margin kept between and around them.
  void ArrangeOptions();
  // The combo handlers: the combo's item becomes the option, then the checks and the rebuild.
  void ComboDisplayClick();
  void ComboGroupClick();
  void ComboTotalsClick();
  void ComboSortFilesClick();
  void ComboSortMatchesClick();
  void ComboReplaceClick();
  // The results palette for the views and for printing (kept by the preferences, which outlive the panel).
  // The screen palette, and the one printing uses (white paper; the screen's when none is given). Both stay the
  // caller's.
  void SetResultsColors(const TSyntaxColors& Palette, const TSyntaxColors* PrintPalette = nullptr);
  void SetAutoUpdate(bool On);
  void SetWordWrap(bool On);

  // ---- The editor panel's document.
  // Replacing and reverting from the results work through the view's own document core, made as Core's companion
  // (one file is never held with edits in both); a file the editor panel shows goes to ReplaceInEditor first,
  // which answers true when it made the change there.
  using TReplaceInEditor =
      std::function<bool(bool Revert, TResultsFile& File, const std::vector<TResultsMatch*>& Matches)>;
  void ConnectEditor(TTarvexEditorCore* Core, TReplaceInEditor ReplaceInEditor);
  // Replaced flags changed outside the panel's own commands (the editor's replace and revert, their undo and redo,
  // edits given up): both views recolour those matches; with Select each moves to the first one, unless the
  // change came from the panel's own command.
  void MatchesChanged(const std::vector<TResultsMatch*>& Matches, bool Select);
  bool Replacing() const { return replacing_; }

  void UpdateActions();
  void LoadState(TMemIniFile& Ini);
  void SaveState(TMemIniFile& Ini);

  // ---- Runs (RunProgressFrame.cpp). The run controller reports progress and new results to the panel by
  // message; the window calls the panel at the start of a run, at an abort and at the end of a run or step.
  wb::TTarvexProgress* ProgressResults = nullptr;  // shown from a run's start until its final text is built
  QTimer* TimerAbort = nullptr;                    // the countdown after an abort, once a second
  QTimer* TimerProgress = nullptr;                 // shows the counters of messages that came too soon
  QAction* ActionAbort = nullptr;
  // Becomes the controller's receiver of progress messages (an endpoint on Loop) and shows "Preparing...".
  void RunStarting(TTarvexCore& Core, plat::TEventLoop& Loop);
  void WMRunProgress();
  void WMResultsChanged();
  // A results message held back as too early (see WMResultsChanged): taken and the text rebuilt once a rebuild is
  // due, else the retry timer set for that moment.
  void HeldResultsChangeDue();
  void StartAbortCountdown();
  void TimerAbortTimer();
  // The controller's results: while the run goes on shown without owning them; Finished takes them over from
  // the controller (DetachResults) and hides the bar once their text is built.
  void ShowRunResults(bool Finished);
  // A step's results (the step keeps them).
  void ShowStepResults(TTarvexSequenceStep& Step);
  void HideProgress();
  // The controller is going: whatever of it is shown is dropped first.
  void RunControllerGone(TTarvexCore& Core);
  int AbortCount() const { return abortCount_; }

 protected:
  void resizeEvent(QResizeEvent* Event) override;

 private:
  // A panel command: named, shortcuts while the focus is inside the panel.
  static QAction* MakeAction(QWidget* Owner, const char* Name, const QString& Caption, bool Checkable = false);
  void BuildControls();
  void BuildActions();
  void ConnectHandlers();
  // After a combo handler's checks: rebuild now or leave the update pending.
  void OptionChanged(bool NeedsResults);
  void ShowCannot(const std::u16string& Title, int Text);
  // Display options that grouped results hold; true when an option changed.
  bool ForceGroupedOptions();
  // InBackground: owned results are freed on a thread of their own (a run's results with their selection take a
  // while), which only a caller may ask for that knows nothing else points into them any more.
  void DropResults(bool InBackground = false);
  void ReportOpenError(const std::u16string& FileName, const std::exception& Error);
  std::u16string DialogStartName() const;
  void ActionOpenExecute();
  void ActionSaveExecute();
  void ActionExportExecute();
  void OpenFromHistory(const std::u16string& Name, bool FromHistory);
  void CopyView(TTarvexResultsView& View, bool Append);
  void ParserFile(const TResultsFile& File);
  void ParserMatch(const TResultsMatch& Match, bool Target);
  void ParserContext(const TResultsContext& Context);
  void UniqueFileMatchClicked(const TResultsUniqueFileMatch& Entry);
  void UniqueGlobalMatchClicked(const TResultsUniqueGlobalMatch& Match);
  void MessagesViewBuilt();
  // Shows the messages below the results with room for a few lines at least.
  void ShowMessagesView();
  void BookmarkSet(int Slot);
  void BookmarkGoTo(int Slot);
  void OpenAtCaret();
  void ReplaceSelected(bool Revert);
  // ---- Replacing in files and file operations (FrameResultsOperations.cpp).
  void BuildOperationActions();
  void ConnectOperationActions();
  void UpdateOperationActions(bool Shown, bool HasText, bool Idle);
  void ReportRefused(const std::vector<std::u16string>& Refused);
  // Runs one of the view's replace commands with the replacing flag set, then reports the files it refused.
  using TReplaceCommand = std::vector<std::u16string> (TTarvexResultsView::*)(bool Revert);
  void RunReplace(TReplaceCommand Command, bool Revert);
  void FileOperation(TFileOperation Operation, const std::vector<TFSItem*>& Items);
  const TResultsFile* FileAtCaret() const;

  TResultsHost& host_;
  TTarvexResults* results_ = nullptr;
  TTarvexFileSelection* selection_ = nullptr;
  std::unique_ptr<TTarvexAction> action_;
  bool owns_ = false;
  std::u16string fileName_;
  TResultsOptions options_;
  bool showBackupFiles_ = false;
  bool updatePending_ = false;
  bool grouping_ = false;
  TResultsOptions savedOptions_;
  bool autoUpdate_ = true;
  bool replacing_ = false;  // one of the panel's replace or revert commands runs
  int leftMargin_ = -1;
  bool settingCombos_ = false;
  std::unique_ptr<edsvc::TVQEditorPrintPreview> preview_;  // made on first use
  // ---- Runs
  void BuildRunControls();
  bool RunGoingOn() const;
  TTarvexCore* runCore_ = nullptr;
  std::unique_ptr<plat::TEndpoint> runEndpoint_;
  int64_t runStartMs_ = 0;
  // When the counters were last shown (-1: not yet in this run) and in which phase.
  int64_t progressShownMs_ = -1;
  TRunPhase progressShownPhase_ = kPhaseListing;
  void ShowRunProgress();
  // Lets the controller post the next message of the kind Msg.
  void TakeRunMessage(plat::TMessageId Msg);
  bool resultsMessageHeld_ = false;  // a WM_RESULTSCHANGED not yet taken
  int abortCount_ = 0;
  bool hideProgressWhenBuilt_ = false;
  std::shared_ptr<TTarvexFileSelection> runSelection_;  // the selection of owned run results
  std::vector<std::future<void>> freeing_;              // frees of the results that DropResults(true) dropped
  bool closing_ = false;                                // the frame is being destroyed
  const TSyntaxColors* palette_ = nullptr;              // the screen's colours (the preferences')
  const TSyntaxColors* printPalette_ = nullptr;         // the printed colours; none: the screen's
};
