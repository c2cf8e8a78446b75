// The editor panel: one file at a time in a match editor, opened by hand, from the history or the favourites, or
// at a file, match or context chosen in the results. The panel offers the file commands (new, open, save, save
// as), the edit commands, word wrap, line numbers and auto indent, navigation between matches and between the
// files of the results, replacing and reverting matches at the caret or in the whole file, code folding and the
// text layouts. Joined with the results panel, the replaced flags either side changes show in both.
//
// Unsaved edits are protected twice: the close question before anything replaces the document (Yes saves, No
// gives the results back the replaced flags of the file as saved, anything else keeps the document and drops the
// command), and the before-write hook of a run: a worker about to back up or write the open file waits while the
// window thread closes it (silently when unchanged, after asking when modified). The hook never keeps a worker
// waiting on a window thread that waits for it: an aborted run is answered at once, and a question still open
// when the run is aborted (by the user, the abort countdown or the program's end) is taken down.
//
// Files: FrameEditor.cpp (making, commands, state), FrameEditorResults.cpp (the link with the results and the
// navigation), FrameEditorRun.cpp (the run's part).
#pragma once

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/fileinfo.h"
#include "windowbase/TextLayoutCommands.h"

class QAction;
class QMenu;
class QTimer;
class TMemIniFile;
class TResultsContext;
class TResultsFile;
class TResultsMatch;
class TTarvexCore;
class TFrameResults;
class TTarvexFileSelection;
class TTarvexMatchesEditor;
class TTarvexPrefs;
class TTarvexResults;
class TTarvexSequenceStep;
namespace edsvc {
class TFileHistoryMenu;
class TFavorites;
class TTextLayoutMenu;
class TVQEditorPrintPreview;
}  // namespace edsvc
namespace wb {
class TUndo;
}  // namespace wb

// Message box answers the panel's questions use.
enum TEditorAnswer : int { eaAbort = 3, eaRetry = 4, eaYes = 6, eaNo = 7, eaCancel = 2 };

// Texts of the panel (%s: a file name).
inline constexpr char16_t kEditorModifiedText[] =
    u"The file %s has been modified.\r\nDo you want to save the file before closing it?\r\nIf you do not save it, all "
    u"modifications since the last save will be abandoned.";
inline constexpr char16_t kEditorUntitledModifiedText[] =
    u"The current, untitled file has been modified.\r\nDo you want to save the file before closing it?\r\nIf you do "
    u"not save it, all modifications since the last save will be abandoned.";
inline constexpr char16_t kEditorRunWritesText[] =
    u"You have modified the file %s in the editor.  This file is about to be written to by the Tarvex action you are "
    u"executing.\r\nDo you want to save the file before closing it in the editor?\r\nIf you save the file, the backup "
    u"copy made by the action will include the modifications you made in the editor.\r\nIf you are not sure, you can "
    u"pause the action, save or close the file as you like, and then resume the action.";
inline constexpr char16_t kEditorMissingText[] = u"%s does not seem to exist any longer";
inline constexpr char16_t kEditorNoPrintersTitle[] = u"No Pinters Available";
inline constexpr char16_t kEditorNoPrintersText[] =
    u"The file cannot be printed because there do not seem to be any printers installed on your computer.";
inline constexpr char16_t kEditorPrintTitle[] = u"Tarvex - ";
// A file that could not be opened (%s: its name; the reason follows).
inline constexpr char16_t kEditorOpenFailedTitle[] = u"Unable to Open File";
inline constexpr char16_t kEditorOpenFailedText[] = u"The file %s could not be opened in the editor.<br>";

// What the panel asks of the window; tests answer themselves.
class TEditorHost {
 public:
  virtual ~TEditorHost() = default;
  // The close question (kEditorModifiedText): eaYes, eaNo, anything else cancels.
  virtual int AskCanClose(const std::u16string& Text) = 0;
  // The run's question (kEditorRunWritesText): eaAbort, eaYes, eaNo, anything else pauses the run. The question
  // is taken down, answered eaAbort, once Released says so (polled while it is open).
  virtual int AskRunWrites(const std::u16string& Text, const std::function<bool()>& Released) = 0;
  // "%s does not seem to exist any longer": true to try again.
  virtual bool AskRetryMissingFile(const std::u16string& Text) = 0;
  // File dialogs: the chosen name, or empty for Cancel.
  virtual std::u16string AskOpenFile(const std::u16string& StartName) = 0;
  virtual std::u16string AskSaveFile(const std::u16string& StartName) = 0;
  virtual void ShowAssistantError(const std::u16string& Title, const std::u16string& Text) { (void)Title, (void)Text; }
  // The panel's dock to the front (a file was opened for the user to look at).
  virtual void ShowEditorPanel() {}
  // The focus request may move the focus into the panel: the window is shown and the panel's dock is the active
  // one.
  virtual bool MayTakeFocus() { return true; }
  virtual void UpdateCaption() {}
  // The results panel's file order (its sort-files option) and whether files it filters out are skipped.
  virtual int ResultsFileOrder() { return 0; }
  // The results panel shows a file or a match the editor moved to.
  virtual void ShowInResults(const TResultsFile& File, const TResultsMatch* Match) { (void)File, (void)Match; }
  // A default external editor takes the file instead of the panel (Line: 0 for none); true when one did.
  virtual bool OpenWithDefaultEditor(const std::u16string& FileName, int64_t Line) {
    (void)FileName, (void)Line;
    return false;
  }
  // Whether the system lists a printer; without one printing explains instead of previewing.
  virtual bool PrintersInstalled();
  // The settings file that keeps the print preview's settings (section "Print"), written after the preview; null:
  // none is kept.
  virtual TMemIniFile* SettingsFile() { return nullptr; }
  virtual void SaveSettingsFile() {}
  // The run: abort (with the window's countdown) and pause.
  virtual void AbortRun(TTarvexCore& Core);
  virtual void PauseRun(TTarvexCore& Core);
};

class TFrameEditor : public QWidget {
 public:
  // Polling period of an open run question, to take it down once the run is aborted.
  static constexpr int kReleasePollMs = 50;

  explicit TFrameEditor(TEditorHost& Host, QWidget* Parent = nullptr);
  ~TFrameEditor() override;
  TFrameEditor(const TFrameEditor&) = delete;
  TFrameEditor& operator=(const TFrameEditor&) = delete;

  TTarvexMatchesEditor* Editor;
  wb::TUndo* Undo;
  edsvc::TFileHistoryMenu* FileHistory;
  edsvc::TFavorites* Favorites;
  // The preferences; null: the program's.
  TTarvexPrefs* Prefs = nullptr;

  QAction *ActionNew, *ActionOpen, *ActionSave, *ActionSaveAs, *ActionPrint, *ActionUndo, *ActionRedo;
  QAction *ActionCut, *ActionCopy, *ActionPaste, *ActionSelectAll, *ActionDelete;
  QAction *ActionWordWrap, *ActionNumberLines, *ActionAutoIndent;
  QAction *ActionNextMatch, *ActionPrevMatch, *ActionNextFile, *ActionPrevFile;
  QAction *ActionReplace, *ActionRevert, *ActionReplaceFile, *ActionRevertFile;
  QAction *ActionFold, *ActionUnfold, *ActionFoldAll, *ActionUnfoldAll, *ActionFavorites;
  // The editor's text layouts: the right-to-left toggle and the sub-menu (TextLayoutPopup, the menu of
  // ActionTextLayout) that chooses a layout or configures them.
  QAction *ActionToggleRTL, *ActionTextLayout;
  edsvc::TTextLayoutMenu* TextLayoutMenu;
  QMenu* TextLayoutPopup;

  // ---- The document.
  // The open file's name (empty: untitled).
  std::u16string FileName() const;
  bool Modified() const;
  // Opens FileName with its results record (null: none). The file already open and unchanged on disk: nothing
  // is done. A missing file (its outermost archive for an archive member) is asked about again while the user
  // chooses Retry. False when nothing was opened.
  bool OpenFile(const std::u16string& FileName, TResultsFile* ResultsFile = nullptr);
  // OpenFile with the record the shown selection holds for the file, or none.
  bool OpenPath(const std::u16string& FileName);
  bool OpenResultsFile(TResultsFile& File);
  // Opens a file for the user: the panel shown and focused, the caret at Line (1-based; 0 leaves it at the
  // start). What the external editors menu and the command line call.
  bool OpenInEditorPanel(const std::u16string& FileName, int64_t Line = 0);
  // Asks about unsaved edits, then empties the document; false when the user kept it.
  bool CloseFile();
  bool Save();
  bool SaveAs();
  // Previews and prints the document (its selection only, when it has one), titled "Tarvex - " and its name.
  void Print();
  // Shows the print preview, set up with the document (tests look at it instead); modal when unset.
  std::function<void(edsvc::TVQEditorPrintPreview& Preview)> OnShowPreview;

  // ---- The results.
  void SetResults(TTarvexFileSelection* Selection, TTarvexResults* Results, bool Force);
  void SetSequenceStepResults(TTarvexSequenceStep& Step);
  void ClearResultsLink();
  // Results are about to be freed: the link goes when they are the panel's.
  void ResultsFreed(const TTarvexResults* Results);
  TTarvexResults* Results() const { return results_; }
  TTarvexFileSelection* Selection() const { return selection_; }
  void ShowResultsFile(TResultsFile& File);
  void ShowMatch(const TResultsMatch& Match, bool UseTarget);
  void ShowContext(const TResultsContext& Context, TResultsFile& File);
  // What the results panel's open command gives: a file, a match or a context of a record.
  void ShowFromResults(const TResultsFile& File, const TResultsMatch* Match, const TResultsContext* Context,
                       bool Target);
  void NextMatch(bool Backward);
  void NextFile(bool Backward);
  // Joins the panel with the results panel (null: none): replacing and reverting from the results go through the
  // editor for the file it shows, and the replaced flags the document changes show in both panels.
  void ConnectResults(TFrameResults* Results);
  // Replaced flags changed: the open record's matches are coloured again, and the results panel shows them.
  void MatchesChanged(const std::vector<TResultsMatch*>& Matches);

  // ---- The run.
  // A run starts: the hook goes to Core, the results link goes.
  void PrepareRun(TTarvexCore& Core);
  // Called on the window thread while a worker of the run waits (see the file's head).
  void BeforeFileWrite(const std::u16string& BackupPath, const std::u16string& TargetPath);
  // The run's controller is going: the hook forgets it.
  void RunGone();
  bool AskingRunQuestion() const { return askingRun_; }

  // ---- Settings.
  void ApplyPrefs();
  void SetWordWrap(bool On);
  void SetNumberLines(bool On);
  void SetAutoIndent(bool On);
  bool WordWrap() const;
  bool NumberLines() const;
  bool AutoIndent() const;
  void LoadState(TMemIniFile& Ini);
  void SaveState(TMemIniFile& Ini);
  void UpdateActions();
  // The panel became the active one: the editor takes the focus, unless the focus is already inside the panel or
  // on a tool bar, or the host says no.
  void RequestFocus();

 private:
  void BuildActions();
  void ConnectActions();
  void ConnectEditorEvents();
  TTarvexPrefs* ActivePrefs() const;
  std::u16string DialogStart() const;
  int DefaultFormat() const;
  void Opened(const std::u16string& FileName);
  // The document is left empty and the reason shown in the assistant.
  void OpenFailed(const std::u16string& FileName, const std::u16string& Reason);
  // An empty untitled document, without asking.
  void EmptyDocument();
  void RememberDiskState();
  bool ChangedOnDisk() const;
  // The record the shown selection holds for FileName, or null.
  TResultsFile* RecordInSelection(const std::u16string& FileName) const;
  bool IsOpenFile(const std::u16string& Path) const;
  // The next (previous) record of the results in the results panel's order that has a file item; null: none.
  TResultsFile* AdjacentFile(const TResultsFile& From, bool Backward) const;
  void ShowAndFocus();
  // Brings the selected match into view again once the panel shown for it has its size.
  void RevealWhenLaidOut();
  void ReplaceMatches(bool All, bool Revert);
  // The editor's text layouts in the preferences.
  wb::TTextLayoutArea LayoutArea();

  TEditorHost& host_;
  QTimer* updateTimer_ = nullptr;
  std::unique_ptr<edsvc::TVQEditorPrintPreview> preview_;  // made on first use
  TTarvexFileSelection* selection_ = nullptr;
  TTarvexResults* results_ = nullptr;
  QPointer<TFrameResults> resultsPanel_;
  TTarvexCore* runCore_ = nullptr;
  bool askingRun_ = false;
  // Date and size of the open file on disk (its outer archive for a member) when it was opened or saved.
  bool diskKnown_ = false;
  plat::TFileStatus disk_{};
};
