// The results view: a read-only code editor that shows a results or messages text, builds every new text on a
// thread of its own and swaps it in on the window thread while keeping the caret and the scroll position.
//
// A build runs in a TTarvexResultsBuildThread. Starting a build stops the running one first (its loops end at
// the next file or match and its text is dropped), so texts never arrive out of order. A finished text is handed
// to the view under a lock and the swap is queued through the main-thread dispatcher; a swap that arrives after
// a cancel or a newer start finds nothing to do. The text shown is also the previous text of the next build with
// the same results and options, whose unchanged file blocks it shares.
#pragma once

#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "editorviews/VQEditIDE.h"
#include "mainwindow/SyntaxParserTarvex.h"
#include "mainwindow/TarvexData.h"
#include "platform/lockrules.h"
#include "platform/thread.h"

// The editor's side of replacing and reverting single matches from the results: the editor document core
// provides it (TTarvexEditorCoreReplacer); without one the results commands that need it stay disabled.
class IResultsMatchReplacer {
 public:
  virtual ~IResultsMatchReplacer() = default;
  // Replaces (Revert: restores) Matches of Results, all in File and in file order; the number of matches changed.
  virtual int ReplaceMatches(TTarvexResults& Results, TResultsFileSource& File,
                             const std::vector<TResultsMatch*>& Matches, bool Revert) = 0;
  // Around the files of one command: their saves make one undo action.
  virtual void BeginBatch() {}
  virtual void EndBatch() {}
  // The results shown are going: a file still held with edits is saved and let go.
  virtual void ReleaseResults() {}
};

class TTarvexEditorCore;
class TTarvexEditorCoreReplacer;

// True when File is no longer as the run saw it (another size or date than its file item recorded, or gone, or
// never recorded): offsets the run found would land on other text.
bool ResultsFileChangedSinceRun(const TResultsFile& File);

// The stretches of a text C taken over from A, given those of B taken over from A (First) and those of C taken over
// from B (Second): the parts of Second's stretches that lie in First's, in C's order.
TTextMoves ComposeTextMoves(const TTextMoves& First, const TTextMoves& Second);

// Builds one text on a thread of its own; destroying it stops the build and waits for the thread.
class TTarvexResultsBuildThread {
 public:
  // Called on the build thread with the finished text, unless the thread was told to stop.
  using TDeliver = std::function<void(std::unique_ptr<TTarvexData> Text)>;

  TTarvexResultsBuildThread(std::unique_ptr<TTarvexData> Data, const TTarvexData* Previous, bool ForMessages,
                            TDeliver Deliver, plat::TThreadPriority Priority = plat::TThreadPriority::Normal);
  ~TTarvexResultsBuildThread();
  TTarvexResultsBuildThread(const TTarvexResultsBuildThread&) = delete;
  TTarvexResultsBuildThread& operator=(const TTarvexResultsBuildThread&) = delete;

 private:
  void Execute();

  std::unique_ptr<TTarvexData> data_;
  TTarvexData* const building_;
  const TTarvexData* const previous_;
  const bool forMessages_;
  TDeliver deliver_;
  // Guards the hand-over against the stop: once delivered, the text is no longer the thread's to abort.
  plat::TMutex lock_;
  bool stop_ TV_GUARDED_BY(lock_) = false;
  bool delivered_ TV_GUARDED_BY(lock_) = false;
  std::thread thread_;
};

// The editor of the results view: read-only, hanging indents from the text's table, Enter follows the link.
class TTarvexResultsEditor : public TVQEditorIDE {
 public:
  using TVQEditorIDE::TVQEditorIDE;
  // The text shown, for its hanging indents; set by the view with every text it attaches.
  const TTarvexData* Shown = nullptr;

  int ParaWrapIndent(int Para) override;
  int LineWrapIndent(int Line, TAlternateView View) override;
  // Enter opens the file, context or match at the caret.
  void NewLine() override { FollowLinkAtCaret(); }
  // The margin mark of a display line: 1 to 10 for the results' bookmarks 0 to 9 when a piece that starts on the
  // line shows a bookmarked record (the last such piece; the lowest bookmark when one record holds several),
  // else 0.
  int BookmarkOnLine(int Line, TAlternateView View);

 protected:
  void PaintMarginColors(int Line) override;
};

class TTarvexResultsView : public TVQEditorFoldingView {
 public:
  // The shortest build duration counted: a panel waits three of them between automatic rebuilds.
  static constexpr int64_t kMinBuildMs = 1000;
  static constexpr int64_t kMinBuildMsWithoutDisplay = 100;
  static constexpr const char16_t* kUpdatingText = u"Updating results display...";
  // How often a text whose paragraphs are still being scanned is checked for its fold ranges.
  static constexpr int kFoldPollMs = 20;

  explicit TTarvexResultsView(QWidget* Parent = nullptr);
  ~TTarvexResultsView() override;

  // Assigned by the panel; not owned.
  TSyntaxParserTarvex* Parser = nullptr;
  // The preferences the texts depend on.
  TResultsTextSettings Settings;
  // A new text was swapped in, or the text was cleared.
  std::function<void()> OnBuilt;

  TTarvexResultsEditor& ResultsEditor() { return *static_cast<TTarvexResultsEditor*>(Editor); }
  const TTarvexData& Data() const { return *data_; }
  // The shown text, for recolouring its matches after a replace (TTarvexData::RefreshMatchStates); a rebuild
  // may be copying it meanwhile, which the run store's lock orders.
  TTarvexData& Data() { return *data_; }

  // Starts building the text of Results with Options. KeepShowing: the shown text stays until the new one
  // arrives (and, for the same results and options, lends it its blocks); otherwise "Updating results
  // display..." shows meanwhile.
  void StartBuild(TTarvexResults* Results, const TResultsOptions& Options, bool ShowBackupFiles, bool KeepShowing,
                  bool ForMessages);
  // Builds the text of the shown results and options anew without showing it, while no build goes on: the next
  // build starts from it and only adds what came since (a run's results grow between the rebuilds it shows, and
  // the last one then waits only for the run's last files). OnStaged follows when it is done.
  void StageBuild(TTarvexResults* Results, const TResultsOptions& Options, bool ShowBackupFiles);
  bool Staging() const { return staging_; }
  std::function<void()> OnStaged;
  // When the last text built ahead began, and the milliseconds it took.
  std::chrono::steady_clock::time_point StageStart() const { return stageStart_; }
  int64_t LastStageMs() const { return lastStageMs_; }
  // Stops a build, drops a finished text not yet shown and clears the text.
  void Cancel();
  // Cancels and shows Text without colours, the caret at its start.
  void ShowText(const std::u16string& Text);
  // Cancels and lists the occurrences of one file's unique match, or of one unique match over all files, built
  // at once on the window thread (the listing reads only the match's own list).
  void ShowUniqueFileMatch(TTarvexResults* Results, const TResultsOptions& Options,
                           const TResultsUniqueFileMatch& Entry);
  void ShowUniqueGlobalMatch(TTarvexResults* Results, const TResultsOptions& Options,
                             const TResultsUniqueGlobalMatch& Match);
  bool Building() const { return building_; }
  // Builds, and the frees of texts no longer shown, run at background priority from the next build on: a run
  // that keeps its own threads there sets it, so that rebuilding a growing text never takes a processor from the
  // window's thread.
  void SetBackgroundBuilds(bool On) { backgroundBuilds_ = On; }
  // When the last build began (steady clock).
  std::chrono::steady_clock::time_point BuildStart() const { return buildStart_; }
  // Milliseconds the last build took, at least kMinBuildMs (kMinBuildMsWithoutDisplay for Display none).
  int64_t BuildDuration() const { return buildDuration_; }
  // Milliseconds the last build really took, without the floor.
  int64_t LastBuildMs() const { return lastBuildMs_; }

  // The user's word wrap; aligned displays never wrap.
  void SetWordWrap(bool On);
  bool WordWrap() const { return wordWrap_; }

  // ---- Replacing and reverting single matches.
  using TFileMatches = std::vector<std::pair<TResultsFileSource*, std::vector<TResultsMatch*>>>;
  IResultsMatchReplacer* Replacer = nullptr;  // not owned
  // Makes the view's own replacer (an editor document core in results mode) its Replacer; PanelCore (may be
  // null), the editor panel's core, lets go of a file this core is to open and the other way round.
  void UseEditorCore(TTarvexEditorCore* PanelCore);
  TTarvexEditorCoreReplacer* OwnReplacer() const { return ownReplacer_.get(); }
  // The matches that the selection touches (the match at the caret without one), grouped by source file.
  TFileMatches SelectedMatches();
  // Which file a target or source record stands for when files are gathered from the selection.
  enum class TFileSide { AsShown, Source, Target };
  // The results files of the runs in the selection (or of the run at the caret, or just before it), each turned to
  // Side (a source without a target drops out of Target), each once; with WithMatches only those holding matches.
  std::vector<TResultsFile*> FilesInSelection(bool WithMatches, TFileSide Side);
  bool HasFilesInSelection(bool WithMatches, TFileSide Side) { return !FilesInSelection(WithMatches, Side).empty(); }
  // The files of the runs in the selection (or at the caret) that hold matches, each once, with all their matches.
  TFileMatches SelectedFiles();
  bool CanReplaceSelected() { return Replacer && !SelectedMatches().empty(); }
  bool CanReplaceAll() const;
  bool CanReplaceSelectedFiles() { return Replacer && !SelectedFiles().empty(); }
  // Replaces or reverts the selected matches, all matches, or the matches of the selected files, file by file
  // (last to first; more than one file is one undo action); a file changed on disk since the run is refused
  // (its name is returned) and left as it is.
  std::vector<std::u16string> ReplaceSelected(bool Revert);
  std::vector<std::u16string> ReplaceAll(bool Revert);
  std::vector<std::u16string> ReplaceInSelectedFiles(bool Revert);
  std::vector<std::u16string> ReplaceInFiles(const TFileMatches& Files, bool Revert);

  // ---- Navigation.
  // The caret to the start of piece Index; with Select and a selection present, the piece becomes the selection.
  void SelectItem(int32_t Index, bool Select);
  // The first piece of the next (previous) file; past the last the caret goes to the end (start).
  void NextFile(bool Backward);
  // The next (previous) match or unique match, selected; the match reached, or null for a unique match or none.
  const TResultsMatch* NextMatch(bool Backward);

 protected:
  TVQViewableEditor* CreateEditor() override { return new TTarvexResultsEditor(this); }

 private:
  // Called on the build thread: keeps the text of build Generation and queues the swap.
  void Deliver(uint64_t Generation, std::unique_ptr<TTarvexData> Text);
  // Window thread: shows the pending text.
  void Swap();
  // Attaches Text to the editor with its runs and fold ranges; the previous text goes to Release.
  void Attach(std::unique_ptr<TTarvexData> Text, TSyntaxParserTarvex* WithParser);
  // Frees a text no longer shown on a thread of its own: freeing a large text's storage took the window thread
  // milliseconds in every swap. The previous release is waited for first.
  void Release(std::unique_ptr<TTarvexData> Old);
  // Word wrap, tab mode and tab stops for a display.
  void ApplyWrap(TResultsDisplayOption Display);
  void ApplyTabs(TResultsDisplayOption Display);
  void ClearText(const std::u16string& Text);
  // Hands the shown text's fold ranges and the blocks carried into it to the editor once its paragraphs are all
  // scanned (polled until then).
  void ApplyFoldRangesWhenScanned();
  // Every block of the shown text is in the editor (none waits in its ranges or in carry_).
  bool FoldingPlaced() const { return data_->FoldRanges.empty() && carry_.Empty(); }
  // Detaches the shown text, makes a layout change and attaches it again, its blocks kept.
  void Relayout(const std::function<void(TTarvexResultsEditor& Editor)>& Change);
  void ShowBuiltNow(TTarvexResults* Results, const TResultsOptions& Options,
                    const std::function<void(TTarvexData& Text)>& Build);
  struct TBuildKey;
  // Starts the build thread for Key from Previous.
  void Launch(const TBuildKey& Key, const TTarvexData* Previous);
  // Stops the build or the build ahead going on and drops its text.
  void StopBuild();
  // A text built ahead replaces the one before it; its stretches become stretches of the shown text.
  void KeepStaged(std::unique_ptr<TTarvexData> Text);
  void MovesFromShown(TTarvexData& Text) const;
  void DropStaged();

  // What the build going on (or the last one) builds.
  struct TBuildKey {
    TTarvexResults* Results = nullptr;
    TResultsOptions Options;
    bool ShowBackupFiles = false;
    TResultsTextSettings Settings;
    bool ForMessages = false;
    bool operator==(const TBuildKey&) const = default;
  };

  std::unique_ptr<TTarvexData> data_;
  std::unique_ptr<TTarvexEditorCoreReplacer> ownReplacer_;
  std::unique_ptr<TTarvexResultsBuildThread> thread_;
  std::thread releaser_;
  plat::TMutex pendingLock_;
  std::unique_ptr<TTarvexData> pending_ TV_GUARDED_BY(pendingLock_);
  uint64_t generation_ TV_GUARDED_BY(pendingLock_) = 0;  // the build whose text is wanted
  std::atomic<bool> building_ = false;
  TBuildKey buildKey_;
  bool followUp_ = false;                // another build of buildKey_ starts once the one going on is done
  bool staging_ = false;                 // the build going on is a build ahead
  std::unique_ptr<TTarvexData> staged_;  // the last text built ahead, newer than the one shown
  std::chrono::steady_clock::time_point stageStart_;
  int64_t lastStageMs_ = 0;
  std::chrono::steady_clock::time_point buildStart_;
  int64_t buildDuration_ = kMinBuildMs;
  int64_t lastBuildMs_ = 0;
  bool wordWrap_ = false;
  bool backgroundBuilds_ = false;
  // Queued swaps check it, so that a swap after the view is gone does nothing.
  std::shared_ptr<TTarvexResultsView*> alive_;
  QTimer foldTimer_;
  // Blocks of the previous text (or of this one before a layout change) waiting to be placed in the shown text.
  TFoldingCarry carry_;
};
