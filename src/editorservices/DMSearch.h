// The search panel module: the quick search of one editor control with its texts, options, commands, history
// and favourites.
//
// A module works on the editor its owner assigns (View, a target naming the window it shows); it never opens
// files. It owns the actions that find, count, copy, cut and replace matches, the option actions with their
// coupling rules, three recent-item lists (complete searches, search texts, replacement texts) and a favourites
// tree of searches, and it keeps its state in the settings file under the owner's section.
//
// Actions are real QActions found by their object names ("ActionFindNext", ...). Their enabled and checked
// states follow the module: UpdateActions applies the rules, and the module runs it after every change it makes
// itself; an owner runs it when something outside changes (the editor's selection, its read-only state).
//
// The flash: a command that finds nothing shows NotFoundImage on its action for five ticks of FlashImageTimer,
// one that wrapped shows WrappedImage, then the action's own image returns; a second flash on the same action
// starts the count again and still returns to the image the action had before the first.
//
// Every search command keeps the busy cursor up while it looks for matches (also when it fails), and adds the
// search to the history before it runs. ExecuteCommand is that frame (history, cursor, flashes, the count
// message); RunSearch does the work over the editor (DMSearchRun.cpp): find first, next, previous, last and the
// N-th match, count, copy matches and fold to matching lines; the replacing commands and Cut Matches are in
// DMSearchReplace.cpp, the Escape that stops a long command in DMSearchAbort.cpp.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "editorservices/DMSearchHandoff.h"
#include "editorservices/DMSearchSeams.h"
#include "editorservices/HistoryMenus.h"
#include "editorservices/SearchHistory.h"
#include "platform/exceptions.h"
#include "textbuffer/IVQLinearEditor.h"

class QAction;
class QIcon;
class QTimer;
class TMemIniFile;
class TSelectionRange;
class TVQEditorData;
class TVQLinearEditor;
class TVQViewableEditor;
class TPatternMatcher;
class TPatternMatcherReplacer;
class TRegexParser;
class TRegexOptions;
class TRegexReplaceParser;

namespace edsvc {

class TEscapeWatch;

// A text that should be an integer and is not one.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// The commands that run the search over the editor.
enum class TSearchCommand : uint8_t {
  FindFirst,
  FindNext,
  FindPrev,
  FindLast,
  Replace,
  ReplaceNext,
  ReplacePrev,
  ReplaceAll,
  ReplaceAllNext,
  ReplaceAllPrev,
  CutMatches,
  CopyMatches,
  Count,
  Fold,
};

// What one search command achieved.
struct TSearchOutcome {
  bool Found = false;  // at least one match (for Fold: the editor now shows only matching lines)
  bool Wrapped = false;
  int Count = 0;        // matches found by the command
  bool Silent = false;  // nothing to search in: no flash, no message
};

class TDMSearch : public QObject {
 public:
  // ---- Components.
  QList<QAction*> Actions;  // every action below, in declaration order
  QAction *ActionSearch, *ActionSelSearch, *ActionSelReplace, *ActionOptions, *ActionSearchPanel;
  QAction *ActionFindFirst, *ActionFindFirst10, *ActionFindFirst100, *ActionFindFirstN;
  QAction *ActionFindNext, *ActionFindNext10, *ActionFindNext100, *ActionFindNextN, *ActionFindNextFile;
  QAction *ActionFindPrev, *ActionFindPrev10, *ActionFindPrev100, *ActionFindPrevN, *ActionFindPrevFile;
  QAction* ActionFindLast;
  QAction *ActionReplace, *ActionReplaceNext, *ActionReplacePrev;
  QAction *ActionReplaceAll, *ActionReplaceAllNext, *ActionReplaceAllPrev;
  QAction *ActionCutMatches, *ActionCopyMatches, *ActionCount, *ActionFold;
  QAction *ActionHighlight, *ActionInstantHighlight, *ActionInstantNext, *ActionInstantPrev, *ActionIncremental;
  QAction *ActionSearchHistory, *ActionSearchFavorites, *ActionMirelo, *ActionSondrix;
  QAction *ActionOptionRegex, *ActionOptionDotAll, *ActionOptionCase, *ActionOptionCaseAdaptive, *ActionOptionWords;
  QAction *ActionOptionLines, *ActionOptionInvert, *ActionOptionSelection, *ActionOptionLoop;
  QAction *ActionOptionAllFiles, *ActionOptionAllProjects, *ActionOptionClosed;

  THistoryMenu* History;         // complete searches (objects: TSearchHistoryItem)
  THistoryMenu* HistorySearch;   // search texts
  THistoryMenu* HistoryReplace;  // replacement texts
  TCustomFavorites* Favorites;   // favourite searches (entries: TSearchFavoritesItem)
  QTimer* FlashImageTimer;
  std::unique_ptr<IMessenger> MsgNth, MsgCount, MsgNewFavorite;
  // Icons by image index for the actions (none: the image index is only recorded).
  std::vector<QIcon>* Images = nullptr;

  // ---- State.
  int FlashSavedImage = -1;
  QAction* FlashAction = nullptr;
  int FlashTicks = 0;
  // Incremental search: each search text tried since the last reset, with the selection it found (or none).
  std::map<std::u16string, std::unique_ptr<TSelectionRange>> VisitedTexts;
  std::unique_ptr<TSelectionRange> StartSelection;
  bool InIncremental = false;
  int NotFoundImage = 0, WrappedImage = 0;  // 0: no flash
  bool Wrapped = false;
  TVQLinearEditor* Editor = nullptr;  // fixed by a search command, cleared when a search runs out of text
  TVQEditorData* Data = nullptr;
  int64_t Position = 0, Limit = 0, WrapStart = 0, WrapStop = 0, MatchStart = 0;
  bool CanWrap = false;
  std::u16string SearchText, ReplacementText;
  std::string SearchAnsi, ReplaceAnsi;
  std::u16string HighlightText;
  std::string HighlightBytes;
  std::u16string PreparedSearch, PreparedReplace;
  int MatchCount = 0;
  bool SkipEmptyAtStart = false;
  bool InReplaceAll = false;
  TSearchOptions Opt;
  bool Incremental = false;
  bool Highlight = false;
  bool FoldActive = false;
  uint8_t SavedFoldingMode = 0;
  // The compiled search: a matcher for a regular expression (none for literal text), made by PrepareSearch.
  std::unique_ptr<TPatternMatcher> Matcher;
  std::unique_ptr<TRegexParser> RegexParser;
  std::unique_ptr<TRegexOptions> RegexOptions;
  bool PreparedWords = false;
  bool PreparedRegex = false;

  explicit TDMSearch(QObject* Parent = nullptr);
  ~TDMSearch() override;

  // ---- The owner's side.
  void SetView(std::shared_ptr<ISearchTarget> Target);
  ISearchTarget* View() const { return view_.get(); }
  // The window and editor the view shows now (null when no view is set or it shows none).
  TVQEditorView* ShownView() const;
  TVQViewableEditor* ShownEditor() const;

  void SetSearchText(const std::u16string& Text);
  void SetReplacementText(const std::u16string& Text);
  void RefreshSearch();
  void ResetIncrementalSearch();
  void UpdateActions();
  // The shown editor was replaced or went away, or shows another document: a search in progress ends (its range
  // and editor belong to the old one), a code editor shown folded to the matches gets its own folding back, the
  // incremental search is forgotten, and the actions follow the editor shown now. Called before the module turns
  // to another editor, and after the shown one changed.
  void ShownEditorChanged();

  // ---- Persistence, history and favourites.
  virtual void LoadFromIni(TMemIniFile& Ini, const std::u16string& Section);
  virtual void SaveToIni(TMemIniFile& Ini, const std::u16string& Section, bool KeepHistory);
  std::unique_ptr<TSearchHistoryItem> CurrentAsHistoryItem() const;
  void ApplyHistoryItem(const TSearchHistoryItem& Item);
  void AddToHistory(bool AddSearchText, bool AddReplacementText);
  // The organise dialog of the favourites (made once, shared by every module).
  void FavoritesMaintainFavorites();

  // ---- Commands.
  // The frame of a search command: history, busy cursor, RunSearch, then the flash (or the count message).
  void ExecuteCommand(TSearchCommand Command, int N = 1);
  // Errors of commands run by actions (a regular expression that does not compile, ...) go here; by default a
  // message box shows them.
  std::function<void(const std::exception& Error)> OnError;
  // Asks N with MsgNth; false when cancelled. A text that is not an integer raises EConvertError.
  bool AskN(int& N);

  // ---- The flash of an action's image.
  void Flash(int Image, QAction* Action);
  void StopFlash();
  void FlashTimerTick();
  static int ImageIndex(const QAction* Action);
  void SetImageIndex(QAction* Action, int Index);

  // The count message ("... found once." or "... found %d times.").
  static std::u16string CountMessage(int Count);

  virtual bool GoToNextFile() { return false; }
  virtual bool GoToPreviousFile() { return false; }
  virtual void ReportNotFound() { SearchDone(); }
  virtual void SearchDone() {}
  // Asked before every step of a search: false once the user pressed Escape during a long command (count, copy,
  // cut, replace all), which then ends as it stands.
  virtual bool CanContinue();
  virtual void HighlightMatches() {}

  // ---- Replace and cut ----
  // One replacement of a regular-expression replace all, applied when the bracket closes (no Data: the match is
  // removed).
  struct TReplacement {
    TVQEditorDataPtr Data;
    int64_t Start = 0, Stop = 0;
  };
  // Filled while a regular-expression replace all searches; the text changes only when the bracket closes.
  std::vector<TReplacement> PendingReplacements;
  // The literal replacement in the document's format, made once per bracket. The module keeps it: the editor
  // always inserts copies of it.
  TVQEditorDataPtr PreparedReplacement;
  // The replacement in the letter case of the last adapted match, and that case.
  uint8_t AdaptedKind = 0;
  std::u16string AdaptedText;
  // Receives the removed matches of Cut Matches, in document order, each ending in a line break.
  TVQEditorDataPtr CutTarget;
  uint8_t CutKind = 0;  // the clipboard kind of CutTarget
  // The editor whose replace-all bracket is open (one undo step for all its replacements).
  TVQLinearEditor* ReplaceEditor = nullptr;
  std::unique_ptr<TRegexReplaceParser> ReplaceParser;
  // Escape: the command in progress was stopped by CanContinue; a long command looks at the input that came in
  // at most every AbortPollMs milliseconds (tests lower it).
  bool Aborted = false;
  int AbortPollMs = 100;
  std::unique_ptr<TEscapeWatch> EscapeWatch;

  // Compiles the replacement (against the compiled search for a regular expression); an error is raised, or with
  // Quiet makes the result false.
  bool PrepareReplace(bool Quiet);
  // The literal replacement as a buffer, unless every match gets one of its own (regex, adapted letter case).
  void PrepareReplacementData();
  // Cutting replaces every match by nothing.
  void ClearPreparedReplace();
  // Whether the editor's selection is a match of the prepared search; MatchStart and Position become its ends.
  bool SelectionIsMatch();
  // Replaces the selection when it is a match; false when nothing changed.
  bool ReplaceCurrent();
  void ReplaceForwardStep();
  void ReplaceBackwardStep();
  void BeginReplaceAll(bool Cut);
  void EndReplaceAll();
  TSearchOutcome ReplaceAll(bool FromCaret, bool Backward, bool Cut);
  virtual void ReportProgress(bool /*Done*/) {}

 protected:
  // Looks for matches of the current search in the editor for Command (N-th match where the command seeks one).
  virtual TSearchOutcome RunSearch(TSearchCommand Command, int N);
  // One incremental step for the current search text.
  virtual void IncrementalFind();
  // A copy of the editor's selection by its offsets (null without an editor).
  virtual std::unique_ptr<TSelectionRange> SaveSelection() const;

  // ---- The search run over the editor (DMSearchRun.cpp).
  // Ranges: each takes Editor from the view and Data from Editor and clears Wrapped. At the caret, the pass
  // starts at the caret or at an end of the selection (its far end in the search direction with SkipSelection).
  virtual void BeginRangeAtCaret(bool Backward, bool SkipSelection);
  virtual void BeginRangeFromStart();
  virtual void BeginRangeFromEnd();
  // At the end of a pass: the wrapped pass when looping is on and possible, else the search ends (Editor and
  // Data cleared).
  virtual void ContinueForward();
  virtual void ContinueBackward();
  void EndSearch();
  // Compiles the search; an error is raised, or with Quiet makes the result false.
  virtual bool PrepareSearch(bool Quiet);
  // Compiles again only when the search text's mode (literal or regex) changed since it was prepared.
  virtual void RefreshPreparedSearch();
  // One step from Position toward Limit; a match lies between MatchStart and Position.
  bool MatchForward();
  bool MatchBackward();
  // One literal step toward Limit (whole words when asked); MatchStart and Position as the buffer's find sets them.
  bool MatchLiteral(bool Forward);
  // Lines and inverted lines turn a step into the line it was searched in; counts a match.
  bool FinishStep(bool Found, int64_t LineStart, int64_t LineEnd);
  // The N-th match on from Position, across the stretches of the scope and the wrap (N below 1 counts as 1).
  bool FindNextMatch(int N);
  bool FindPreviousMatch(int N);
  // Selects the last match with the caret at its far end.
  virtual void ShowMatch();
  // Puts a selection back in the editor with the caret on it, centred when it is out of sight.
  virtual void RestoreSelection(const TSelectionRange& Selection);
  // Ends "only matching lines": the editor's own folding returns unless the user changed the folding since.
  virtual void Unfold();
  void SetHighlightText(const std::u16string& Text);
  void SetHighlightBytes(const std::string& Bytes);

 private:
  TSearchOutcome RunFindLast();
  TSearchOutcome RunFold();
  TSearchOutcome RunCopyMatches();
  // ---- Replace and cut ----
  TSearchOutcome RunReplace(TSearchCommand Command);
  // The replacement of the match between MatchStart and Position: a buffer of its own (Owned) or the prepared
  // one (Kept, which stays the module's); both null for none.
  struct TMatchReplacement {
    TVQEditorDataPtr Owned;
    TVQEditorData* Kept = nullptr;
    bool Empty() const { return !Owned && !Kept; }
  };
  TMatchReplacement GetReplacementData();
  // Where the replacement of the current match ends (with Lines: before the line's break).
  int64_t ReplacedEnd() const;
  // The regex replacement of the current search, or null (literal text, no replacement).
  TPatternMatcherReplacer* Replacer() const;
  bool MatchWholeWordForward();
  bool MatchWholeWordBackward();
  bool IsWordAt(int64_t Offset, bool Before) const;
  QAction* MakeAction(const char* Name, bool Checkable = false);
  void CreateActions();
  void ConnectActions();
  void ConnectHistory();
  void ToggleOption(bool TSearchOptions::*Option, bool Refresh);
  // The action whose image shows a command's not-found flash.
  QAction* CommandAction(TSearchCommand Command) const;
  void RunN(TSearchCommand Command, int N);
  void RunAskedN(TSearchCommand Command);
  void FindFile(bool Next);
  void InstantHighlight();
  void ToggleHighlight();
  void ToggleIncremental();
  void SearchHistoryBack();

  std::shared_ptr<ISearchTarget> view_;

  // ---- Hand-off to the sibling regex tools ----
 public:
  // Handing the search to the regex editing tool and the generator (DMSearchHandoff.cpp, DMSearchHandoff.h).
  // The module's connections to the editing tool and the generator (made at first use, then kept).
  TMireloConnection Mirelo;
  TSondrixConnection Sondrix;
  std::u16string SondrixFormula;  // the formula the generator returned last, handed back next time; not stored

  // The automation the tools are reached through (by default the platform's: not installed).
  void SetSiblingTools(std::shared_ptr<ISiblingTools> Tools);
  ISiblingTools& SiblingTools();
  // The handlers of ActionMirelo and ActionSondrix: connect when not connected yet, then hand over.
  void ActionMireloExecute();
  void ActionSondrixExecute();
  // The tools' answers: the edited action array, and the generated expression with its options and formula.
  // An element that cannot be converted raises EVariantError; what was set before it stays set.
  void MireloIntfFinishAction(const QVariantList& Action);
  void SondrixIntfFinishRegex(const std::u16string& Regex, const std::u16string& Replacement,
                              const QVariantList& Options, const std::u16string& Formula);

 private:
  // Runs an action or an answer of a tool: errors go to OnError, then the actions are updated.
  void RunGuarded(const std::function<void()>& Handler);
  bool ConnectMirelo();
  bool ConnectSondrix();
  std::shared_ptr<ISiblingTools> siblingTools_;
};

}  // namespace edsvc
