// The run controller: the single controller of every search run. It compiles the action into matchers (the
// compiling half, TarvexCoreCompile.cpp), then runs it over a file selection with listing threads and workers
// (TarvexCoreRun.cpp: set-up, steps of sequences, the end of a run, undo; TarvexCoreThreads.cpp: the thread and
// drive lists, handing out files, pause, abort and giving up on threads).
//
// Compiling: CompileAction runs on the thread that starts the run while no worker exists. It holds the lock of
// the process-wide flavour parsers for its whole length, so two compilations (two windows, a windowless run)
// take turns. A failed compile raises ESearchTextException or EQVXRegexParser naming the text box, the term and
// the range at fault (Step -1 for a single action; Compile fills in the step of a sequence); whatever was
// compiled is freed by the next compile.
//
// Running: the owner (main thread, on its event loop) sets the action or sequence and the file selection,
// compiles and starts. One listing thread per marked drive lists it; the drive goes to the workers, which take
// files one at a time (NextFile, under the short thread lock). With several workers the drive goes to them when
// its listing starts, and the listing hands each finished folder's files on through the drive's feed; in
// single-thread mode, and when only the files with results are searched, the drive goes once it is listed. The thread
// that ends last finishes the run and posts WM_RUNFINISHED to OwnerWindow; progress goes to ResultsWindow as
// WM_RUNPROGRESS and WM_RESULTSCHANGED (all posted with both parameters 0: the receiver reads the fields). The main
// thread never waits for a thread of the run: Abort only sets flags, TerminateThreads only tries the thread lock and
// gives up on threads that still run (TarvexThreadBase.h).
//
// Drives: this system's selection has the one drive "/", listed by one listing thread; the workers of a run
// search it together (shared workers), or one dedicated worker with "GrepThreadsLocalDrives". Shares of stored
// documents ("\\server\share") are network drives for the thread rules.
//
// Locks, in order: ThreadLock (re-entrant) before the results' lock and before a drive's read lock; UndoLock,
// ProgressLock, TargetLock and a drive feed's lock are held alone and nothing is waited for under them (a
// listing takes the feed's and the progress lock under its drive's lock, never ThreadLock). None is held while a worker
// reads or searches a file. The state each lock guards is declared with it below, TV_GUARDED_BY that lock, and the
// functions that expect a lock held say TV_REQUIRES: Clang's thread-safety analysis checks both
// (tools/check_lock_rules.py).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/TarvexMatcher.h"
#include "core/TarvexRegexFlavour.h"
#include "core/TarvexRunPhase.h"
#include "core/TarvexTargetShared.h"  // ---- shared
#include "model/TarvexAction.h"
#include "model/TarvexPlaceholders.h"
#include "model/TarvexResults.h"
#include "model/TarvexRunHistories.h"
#include "model/TarvexSequence.h"
#include "model/TarvexUndo.h"
#include "model/TarvexUndoJournal.h"
#include "platform/datetime.h"
#include "platform/endpoint.h"
#include "platform/flushgroup.h"
#include "platform/lockrules.h"
#include "platform/reentrantlock.h"
#include "platform/sysinfo.h"

class TTarvexThread;
class TTarvexThreadBase;
class TTarvexGlobbingThread;
struct TTarvexRunFlags;
struct TDriveFeed;
class TFSDrive;
class TFSCopyProgress;
class TTargetControl;

// The before-write handler: the backup path and the target path of a file about to be saved.
using TBeforeWriteHandler = std::function<void(const std::u16string& BackupPath, const std::u16string& TargetPath)>;
// Runs Handler on the owner's thread: a blocking call from another thread, a direct call on the owner's thread
// (or without a dispatcher).
void RunBeforeWrite(const TBeforeWriteHandler& Handler, const std::u16string& BackupPath,
                    const std::u16string& TargetPath);

// One worker's copies: its placeholder tables, its named-group chain and its clones of the five matchers.
class TTarvexWorkerMatchers {
 public:
  TTarvexWorkerMatchers() = default;
  ~TTarvexWorkerMatchers();
  TTarvexWorkerMatchers(const TTarvexWorkerMatchers&) = delete;
  TTarvexWorkerMatchers& operator=(const TTarvexWorkerMatchers&) = delete;

  std::unique_ptr<TTarvexPlaceholders> Placeholders;
  std::unique_ptr<TTarvexPathExtracter> PathExtracter;
  TPatternGroup* Groups = nullptr;                                         // owned chain
  std::array<std::unique_ptr<TTarvexMatcher>, kActionPartCount> Matchers;  // by part; null for a part not in use
};

// The listers of a drive for a process that may run on Processors processors: one each, up to
// TTarvexRunSetup::DefaultListersPerDrive, and at least the glob's own.
int32_t ListersForProcessors(int32_t Processors);

// What the owner sets before Start, as one: where the run reports, how it keeps undo, its thread rules and the
// hooks it calls. The run's threads read it while the run goes on; nobody changes it then.
struct TTarvexRunSetup {
  plat::TEndpointRef OwnerWindow;    // WM_RUNFINISHED
  plat::TEndpointRef ResultsWindow;  // WM_RUNPROGRESS, WM_RESULTSCHANGED; none in a windowless run
  // With OneMessageEach the workers post WM_RUNPROGRESS and WM_RESULTSCHANGED only while no message of that kind
  // waits in the window's queue: a file's worth of messages each thousands of times a second would keep the
  // window's loop busy and its queue's lock contended. The window calls MessageTaken as it handles one, before it
  // reads what the message reports, so that any later change posts again.
  bool OneMessageEach = false;
  bool NoUndo = false;
  // The run's undo journal, when its owner keeps one: each file's undo record is on disk before the file changes.
  std::unique_ptr<TUndoJournal> Journal;
  // Called on the owner's thread before a target file is saved.
  TBeforeWriteHandler OnBeforeWrite;
  // Called by a worker just before it compares a file replaced in place with what it read and swaps it (tests
  // play another program here).
  std::function<void(const std::u16string& Path)> BeforeTargetSwap;
  // A test and diagnostics hook: called by a worker (outside every lock) before it processes an item.
  std::function<void(TTarvexThread& Worker)> OnWorkerItem;
  // A test hook: called by a listing thread each time it has handed a folder's files to the workers (under its
  // drive's lock, outside the controller's locks).
  std::function<void()> OnFilesHandedOut;
  // A test hook: called on the thread of SetFileSelectionAsync once the outline of the copy is in place (a run
  // waiting for it has started), before the drives' contents are copied.
  std::function<void()> OnSelectionOutlined;
  // The run's threads (the copy of the selection, listings, their helpers, workers) run at background priority,
  // below the owner's thread: a window stays responsive while the run keeps every processor busy.
  bool BackgroundThreads = false;
  // The thread rules of the run (from the preferences at Compile; tests may change them before Start).
  int32_t GrepThreadsMin = 1;
  bool GrepThreadsLocalDrives = false;
  bool GrepThreadsNetworkDrives = false;
  // Threads that list one drive, its glob included: the others read folders ahead (TFolderListers). Listing is
  // mostly waiting for the file system, so they are not counted among the workers; but a warm cache makes it
  // work for the processor, and more listers than processors only wait for each other: at most one per processor
  // the process may run on (ListersForProcessors).
  static constexpr int32_t DefaultListersPerDrive = 4;
  int32_t ListersPerDrive = ListersForProcessors(plat::ProcessorCount());
  // A run that lists files by name has its listings record the files (ListingRecordsFound); off, the workers
  // record them as in any other run (tests compare the two).
  bool ListingsRecordFound = true;
  // Bytes a part of a target fed by several files keeps in memory before it goes to a temporary file.
  int64_t SharedPartMemoryLimit = kSharedPartMemoryLimit;
};

// One consistent set of the progress counters, read under the progress lock.
struct TRunProgressSnapshot {
  int64_t BytesSearched = 0, BytesListed = 0;
  int32_t FilesSearched = 0, FilesListed = 0, FilesExamined = 0, ArchivesUpdated = 0, ArchivesToUpdate = 0;
  bool ListingActive = false;   // listing threads still run
  bool WorkersStarted = false;  // the workers are searching
  TRunPhase Phase = kPhaseListing;
};

// Whether a run by Setup's thread rules keeps every one of Processors busy (its workers and its listing thread): only
// then does a window put the run's threads below its own. Below that a processor is left for the window anyway,
// and threads at background priority lose their share to every other program of a busy machine (such a run took
// three times as long as the same run windowless).
bool RunFillsProcessors(const TTarvexRunSetup& Setup, int Processors);

class TTarvexCore : public TTarvexPlaceholderFactory {
 public:
  TTarvexCore();
  ~TTarvexCore() override;
  TTarvexCore(const TTarvexCore&) = delete;
  TTarvexCore& operator=(const TTarvexCore&) = delete;

  // ==== Compiling.

  TTarvexMatcher* FilterMatcher() const { return Matchers[kPartFileFilter].get(); }
  TTarvexMatcher* SectionMatcher() const { return Matchers[kPartFileSectioning].get(); }
  TTarvexMatcher* MainMatcher() const { return Matchers[kPartMain].get(); }
  TTarvexMatcher* ExtraMatcher() const { return Matchers[kPartExtra].get(); }
  TTarvexMatcher* ContextMatcher() const { return Matchers[kPartContext].get(); }

  // Compiles the owned action into the matchers.
  void CompileAction();
  // The action CompileAction compiles, for callers that fill it in place and compile without a run (tests,
  // benchmarks); an empty one is made the first time. A run sets it with SetAction.
  TTarvexAction& ActionToCompile();
  // A worker's copies of the compiled run.
  std::unique_ptr<TTarvexWorkerMatchers> CloneForWorker() const;
  // What the last compile made: the action of the run (a copy prepared for it; null before SetAction), its
  // placeholder tables, its path extracter (null when no placeholder needs one), and whether the run keeps to
  // one worker after every listing has ended (the preferences ask for it, or a placeholder numbers matches
  // across the whole run).
  const TTarvexAction* RunAction() const { return Action.get(); }
  const TTarvexPlaceholders* CompiledPlaceholders() const { return Placeholders.get(); }
  const TTarvexPathExtracter* CompiledPathExtracter() const { return PathExtracter.get(); }
  bool IsSingleThreaded() const { return SingleThreaded; }

  // ==== Run control. Set-up and control on the owner's thread; the calls below "threads" come from the run's
  // threads. See TarvexCoreRun.cpp and TarvexCoreThreads.cpp.

  // The set-up of the runs to come. The threads read it without a lock, so it changes while no run goes on; the
  // one exception is an owner going away during a run, which clears its OnBeforeWrite (the workers copy that
  // handler inside their gate).
  TTarvexRunSetup& EditSetup() { return setup_; }
  const TTarvexRunSetup& Setup() const { return setup_; }
  // Forgets any sequence; the action is copied and prepared for the run.
  void SetAction(const TTarvexAction& NewAction);
  // The sequence to run (not owned).
  void SetSequence(TTarvexSequence* NewSequence);
  // The working selection: a thread-safe copy of Selection with all its items.
  void SetFileSelection(TTarvexFileSelection& Selection, bool IsResultsSelection = false);
  // The same working selection, copied on a thread of its own that begins now, so that a selection holding a
  // big tree does not keep the caller: Selection must stay alive and unchanged until Taken has run (on that
  // thread, once the copy is made). The run starts as soon as the outline of the copy (options, drives) is in
  // place, and its listings follow the copy folder by folder (TFSCopyProgress): a Start that comes earlier
  // returns at once and the copying thread starts the run. A sequence, or imported listings, wait for the whole
  // copy. The run does not end before the copy does.
  void SetFileSelectionAsync(TTarvexFileSelection& Selection, std::function<void()> Taken);
  // Prepares the run: compiles the action or every enabled step (a step's error carries its index) and makes
  // new results.
  void Compile();
  void Start(TExecutionMode Mode);
  // From the WM_RUNFINISHED handler while the run is still on: the next enabled step of the sequence. When the
  // step cannot start (its compile fails), the run is over and the error goes on to the caller.
  void NextStep();
  void Abort();
  void Pause();
  void Resume();
  // Gives up on the threads that still run (after an abort that they did not answer): tveLockup for each
  // worker's file, then the end of the run. False when the thread lock or a thread's gate is busy just now.
  bool TerminateThreads();
  // Hands the results and the working selection to the owner (with a sequence the step keeps its results).
  void DetachResults(std::unique_ptr<TTarvexResults>& TakenResults,
                     std::shared_ptr<TTarvexFileSelection>& TakenSelection);
  // Lends the results and the working selection of a single action's run to Use (to save them, say); Use may
  // move them out if it puts them back before it returns.
  void LendResults(const std::function<void(std::unique_ptr<TTarvexResults>& Results,
                                            std::shared_ptr<TTarvexFileSelection>& Selection)>& Use);
  // The owner takes the results of the step that just ended: the step no longer gets them when the run moves on.
  std::unique_ptr<TTarvexResults> TakeStepResults();
  std::unique_ptr<TUndoAction> TakeUndoAction();
  // The files of the run's undo action so far (0 before the first).
  int32_t UndoFileCount();
  // Adds the run's undo action in front of the undo history in FileName (made when missing or unreadable).
  void SaveUndoToFile(const std::u16string& FileName);
  // The results window asks the workers for WM_RESULTSCHANGED: once (RequestUpdate), or after every file
  // (SetAutoUpdate).
  void RequestUpdate(bool Wanted = true) { UpdateRequested = Wanted; }
  void SetAutoUpdate(bool On) { AutoUpdate = On; }

  // ---- Threads.
  void AddGlobbed(int32_t FilesIncluded, int32_t FilesSeen, int64_t Bytes);
  void GlobbingDone(TTarvexGlobbingThread& Thread);
  void ReportError(TTarvexErrorType ErrorType, std::u16string Text, bool Stop);
  void ReportErrorAndSettle(TTarvexErrorType ErrorType, std::u16string Text, bool Stop);
  // The next item for Worker (a TFSFile, or a TFSArchive as one unit), or nullptr: the worker ends, unless
  // Wait is set (nothing just now, but a listing still hands out files: the worker asks again once more came).
  TFSItem* NextFile(TTarvexThread& Worker, bool& Wait);
  void WorkerDone(TTarvexThread& Worker);
  void AddGrepped(int32_t Files, int64_t Bytes);
  void CountArchiveUpdates(int32_t Count);
  void RecordUndoFile(const std::u16string& SourceFile, const std::u16string& TargetFile,
                      const std::u16string& BackupFile, bool Hexadecimal, bool BackupNeeded, int64_t TargetSize,
                      TDateTime TargetAge, int64_t BackupSize, TDateTime BackupAge);
  bool IsBackedUpTarget(const std::u16string& Path);
  void AddBackedUpTarget(const std::u16string& Path);
  // Files this run or step writes besides its sources (backups, and copies placed elsewhere), named before they
  // are written: a worker that is handed one of them later leaves it, since the listing saw the name before the
  // run wrote there.
  void AddWrittenByRun(const std::u16string& Path);
  bool IsWrittenByRun(const std::u16string& Path);
  // Claims the file (device and inode) a worker read to replace it in place; false when another name reached it
  // first in this run: a file is replaced once per run, whatever names lead to it.
  bool ClaimReplacedFile(dev_t Device, ino_t Inode);
  // Calls OnBeforeWrite on the owner's thread (a blocking call from a thread, directly on the owner's thread).
  void CallBeforeWrite(const std::u16string& BackupPath, const std::u16string& TargetPath);
  void MessageTaken(plat::TMessageId Msg);
  // Posts Msg to ResultsWindow (or to Window, the worker's copy of it), unless OneMessageEach holds one back.
  void PostToResultsWindow(const plat::TEndpointRef& Window, plat::TMessageId Msg);
  // Notes a folder where temporary files are about to be made, when a journal is kept.
  void JournalFolder(const std::u16string& Folder);
  // Notes a backup about to be made in Folder, when a journal is kept.
  void JournalBackup(const std::u16string& Folder, const std::u16string& Backup);
  // Puts a target's undo record into the journal (flushed), when one is kept, before the target's new content
  // replaces the old. A target inside an archive ("a.zip::x.txt") notes the folder of the archive file, where
  // rewriting the archive makes its temporary.
  void JournalTarget(const std::u16string& SourceFile, const std::u16string& TargetFile,
                     const std::u16string& BackupFile, bool Hexadecimal, bool BackupNeeded, int64_t TargetSize,
                     TDateTime TargetAge, int64_t BackupSize, TDateTime BackupAge);
  // The results ran out of memory: the match lists of every shared target are emptied (once per run).
  void DropTargetMatches();

  // ---- State of the run, read by the owner (and by tests). The results and the working selection are the
  // run's: the owner reads them, and takes them with DetachResults once the run is over.
  bool Aborted() const;
  bool Stopped() const;
  bool Paused() const;
  bool IsRunning() const { return Running; }
  TTarvexSequence* RunSequence() const { return Sequence; }
  int32_t RunStepIndex() const { return StepIndex; }  // -1 without a sequence
  TTarvexResults* RunResults() const { return Results.get(); }
  const std::shared_ptr<TTarvexFileSelection>& WorkingSelection() const { return FileSelection; }
  // The working selection came from the file selector and goes back to it with the run's results.
  bool UsesSelectorFiles() const { return UsesSelectorSelection; }
  // Per main term over the run, counted in single-thread mode.
  const std::vector<int64_t>& RunTermTotals() const { return TermTotals; }
  // The run gave up on its threads (TerminateThreads); a stuck listing may still hold its drive's lock.
  bool GaveUpOnThreads() const { return ThreadsAbandoned; }
  // The progress counters as one consistent set.
  TRunProgressSnapshot Progress() const;
  TRunPhase CurrentPhase() const { return Phase; }

  // ---- The thread lock and the thread lists it guards.

  // The run's threads and the drives they serve. The four drive lists run in parallel. A drive with a feed went
  // to the workers when its listing started and is served from the feed; one without is walked by its cursor
  // once it is listed.
  plat::TCheckedLock<plat::TReentrantLock> ThreadLock;
  // The listing threads and the workers that still run (tests and diagnostics look at them).
  const std::vector<std::shared_ptr<TTarvexGlobbingThread>>& ListingThreadList() const TV_REQUIRES(ThreadLock) {
    return ListingThreads;
  }
  std::vector<std::shared_ptr<TTarvexThread>>& WorkerList() TV_REQUIRES(ThreadLock) { return Workers; }

  // ---- The placeholder factory of the flavour parsers and of literal terms.
  TPatternPlaceholder* CreatePlaceholder(std::u16string_view Text, uint8_t Kind, int64_t EndPos, int64_t StartPos,
                                         bool IsReplacement, bool SectionsAreLines, bool SectionInUse,
                                         int32_t TermIndex) override;
  TReplaceToken* CreateReplaceToken(uint8_t PlaceholderKind, uint8_t Style,
                                    std::unique_ptr<TPlaceholderOptions> Options, TPatternGroup* Group) override;
  TTarvexPlaceholder* FindOrAddText(std::u16string_view Text) { return Placeholders->FindOrAddText(Text); }
  TTarvexPlaceholder* FindOrAddTextAnsi(std::string_view Bytes) { return Placeholders->FindOrAddTextAnsi(Bytes); }

 private:
  // The run's own threads share its state by design: they read the set-up and the compiled run, write the
  // results, the term totals and the target histories, and take the locks below as this header says.
  friend class TTarvexThreadBase;
  friend class TTarvexThread;
  friend class TTarvexGlobbingThread;

  // ==== Owned by the owner's thread: set before Start, read by the threads while the run goes on.
  TTarvexRunSetup setup_;
  // The compiled run (CompileAction, Compile).
  std::unique_ptr<TTarvexAction> Action;  // the action of the run (a copy prepared for it)
  // The matchers by part of the action (TActionPartKind).
  std::array<std::unique_ptr<TTarvexMatcher>, kActionPartCount> Matchers;
  std::unique_ptr<TTarvexPlaceholders> Placeholders;
  std::unique_ptr<TTarvexPathExtracter> PathExtracter;
  TPatternGroup* SharedGroups = nullptr;  // owned chain of the named groups of all regular expressions
  bool MainHasTerms = false;
  bool SingleThreaded = false;
  TTarvexCompileContext context_;
  // The run and its steps: changed on the owner's thread between steps, read by the threads during one.
  TDateTime RunStart = 0;
  TTarvexSequence* Sequence = nullptr;
  int32_t StepIndex = -1, FirstStep = -1, LastStep = -1;
  TTarvexSequenceStep* CurrentStep = nullptr;
  std::atomic<bool> Running{false};
  TExecutionMode mode_ = emPreview;
  std::shared_ptr<TTarvexFileSelection> FileSelection;  // also held by the listing threads while they run
  bool FileSelectionIsResults = false;
  bool UsesSelectorSelection = false;
  std::unique_ptr<TTarvexFileSelection> SelectorSelection;
  // The results: the workers add to them under the results' own lock.
  std::unique_ptr<TTarvexResults> Results;
  // The run's flags, shared with its threads.
  std::shared_ptr<TTarvexRunFlags> Flags;

  // ==== Written by the workers (inside TTarvexThreadBase::Shared, or thread-safe themselves); cleared when a run
  // or a step starts.
  std::vector<int64_t> TermTotals;  // single-thread mode only
  // The histories every worker's target and backup controls share.
  TTargetFileHistory TargetFiles;
  TSearchRootHistory TargetRoots, BackupRoots;
  TNumberPlaceholderHistory TargetArchiveNumbers, TargetFolderNumbers, BackupArchiveNumbers, BackupFolderNumbers;
  // Set by the results window, read and cleared by the workers.
  std::atomic<bool> UpdateRequested{false};
  std::atomic<bool> AutoUpdate{false};
  std::atomic<bool> progressQueued_{false}, resultsChangedQueued_{false};

  // ==== Under ThreadLock.
  std::vector<std::shared_ptr<TTarvexGlobbingThread>> ListingThreads TV_GUARDED_BY(ThreadLock);
  std::vector<TFSDrive*> ListedDrives TV_GUARDED_BY(ThreadLock);
  std::vector<TFSItem*> DriveCursors TV_GUARDED_BY(ThreadLock);
  std::vector<std::shared_ptr<TDriveFeed>> DriveFeeds TV_GUARDED_BY(ThreadLock);
  std::vector<TTarvexThread*> DriveWorkers TV_GUARDED_BY(ThreadLock);  // null: the drive is served by shared workers
  std::vector<TTarvexThread*> SharedWorkers TV_GUARDED_BY(ThreadLock);
  std::vector<std::shared_ptr<TTarvexThread>> Workers TV_GUARDED_BY(ThreadLock);
  int32_t RoundRobinIndex TV_GUARDED_BY(ThreadLock) = -1;
  bool HasSharedDrives TV_GUARDED_BY(ThreadLock) = false;
  bool finishing_ TV_GUARDED_BY(ThreadLock) = false;  // FinishRun is under way or done for this step
  // Set under ThreadLock, read without it by the end of the run and by the owner.
  std::atomic<bool> ThreadsAbandoned{false};

  // ==== Under UndoLock: the run's undo action, filled by the workers as they change files.
  plat::TMutex UndoLock;
  std::unique_ptr<TUndoAction> UndoAction TV_GUARDED_BY(UndoLock);

  // ==== Under ProgressLock: the progress counters, written together so that Progress reads one consistent set.
  mutable plat::TMutex ProgressLock;
  std::atomic<int64_t> BytesSearched TV_GUARDED_BY(ProgressLock){0};
  std::atomic<int64_t> BytesListed TV_GUARDED_BY(ProgressLock){0};
  std::atomic<int32_t> FilesSearched TV_GUARDED_BY(ProgressLock){0};
  std::atomic<int32_t> FilesListed TV_GUARDED_BY(ProgressLock){0};
  std::atomic<int32_t> FilesExamined TV_GUARDED_BY(ProgressLock){0};
  std::atomic<int32_t> ArchivesUpdated TV_GUARDED_BY(ProgressLock){0};
  std::atomic<int32_t> ArchivesToUpdate TV_GUARDED_BY(ProgressLock){0};
  // Single atomics, also set alone as listings end and workers start; the results window reads Phase without
  // the lock.
  std::atomic<bool> ListingActive{false};
  std::atomic<bool> WorkersStarted{false};
  std::atomic<TRunPhase> Phase{kPhaseListing};

  // ==== Under TargetLock: the targets already backed up in this sequence, the files the run writes besides its
  // sources, and the list of the targets fed by several files.
  plat::TMutex TargetLock;
  std::unique_ptr<std::set<std::u16string>> BackedUpTargets TV_GUARDED_BY(TargetLock);
  std::set<std::u16string> WrittenByRun TV_GUARDED_BY(TargetLock);
  std::atomic<bool> AnyWrittenByRun{false};  // spares a search-only run the lock per file
  std::set<std::pair<dev_t, ino_t>> ReplacedFiles TV_GUARDED_BY(TargetLock);
  // ---- shared: targets fed by several files (TarvexTargetShared.h, TarvexCoreTargets.cpp) ----
  // Made at the first step; destroyed before TargetLock, which it uses.
  std::unique_ptr<TSharedTargets> SharedTargets;
  // ---- end shared ----
  // The flushes of the files the workers replace, backups and journal records, made together (flushgroup.h): one
  // flush of the file system per group of files and one at the end of the run instead of several per file.
  std::unique_ptr<plat::TFlushGroup> FlushGroup;

  void FreeMatchers();
  // ---- Run internals.
  // The copy of SetFileSelectionAsync: made on selectionCopy_, which also starts the run when Start came first.
  void WaitForSelectionCopy();
  // On the copying thread: the outline is in place; starts a run that waits for it when it may start now.
  void CopyOutlined();
  // Whether the run may start while its selection is still being copied (nothing at its start reads the tree).
  bool StartsBeforeCopyEnds() const;
  std::thread selectionCopy_;
  // The copy's progress, which the listings of a run started early follow; set while no run and no copy goes on.
  std::shared_ptr<TFSCopyProgress> copyProgress_;
  plat::TMutex SelectionCopyLock;
  bool copyPending_ TV_GUARDED_BY(SelectionCopyLock) = false;
  bool copyOutlined_ TV_GUARDED_BY(SelectionCopyLock) = false;
  bool startWhenCopied_ TV_GUARDED_BY(SelectionCopyLock) = false;
  bool startedBeforeCopyEnds_ TV_GUARDED_BY(SelectionCopyLock) = false;
  // A run that started early and ended before its copy did: the copying thread finishes it.
  bool finishWhenCopied_ TV_GUARDED_BY(SelectionCopyLock) = false;
  std::exception_ptr copyError_;  // written before copyPending_ is reset, read by the step the copy starts
  void CompileSequenceStep(int32_t Index);
  void NewResults(TExecutionMode Mode);
  void StartStep();
  // Clears what the targets of the last run or step left (names, roots, numbers, the files written) and sets the
  // journal's records to be flushed with the run's group.
  void ResetStepTargets();
  void LoadStepSelection();
  // Starts a listing thread per marked drive; false when there is none.
  bool StartListing();
  // Whether the listings record the files they find themselves, the workers getting archives only: a run that
  // lists files by name and neither reads nor writes them.
  bool ListingRecordsFound() const;
  void CreateWorker(TFSDrive* Drive, int32_t Index) TV_REQUIRES(ThreadLock);
  // GlobbingDone's work under ThreadLock: the drive to the workers (or the end of its feed) and the workers the
  // rules ask for.
  void HandListedDrive(TTarvexGlobbingThread& Thread) TV_REQUIRES(ThreadLock);
  // Under ThreadLock: the drive joins the drive lists (with its feed, or nullptr to walk it), with the workers
  // the thread rules ask for.
  void AddDriveForWorkers(TFSDrive& Drive, std::shared_ptr<TDriveFeed> Feed) TV_REQUIRES(ThreadLock);
  // Under ThreadLock: whether the drive at Index may still get items (its listing hands out files and goes on).
  bool DriveStillListing(size_t Index) const TV_REQUIRES(ThreadLock);
  void FinishRun();
  void SetPhase(TRunPhase NewPhase);
  void PostProgress();
  void RecordStartError();
  TFSItem* NextOnDrive(size_t Index) TV_REQUIRES(ThreadLock);
  void DropDrive(size_t Index) TV_REQUIRES(ThreadLock);
  void RemoveWorker(TTarvexThread& Worker) TV_REQUIRES(ThreadLock);
  bool RunIsOver() const TV_REQUIRES(ThreadLock) { return Workers.empty() && ListingThreads.empty(); }
  // Aborts and gives up on every thread of the run, waiting only for gates that are busy just now.
  void AbandonThreads();
  // Under ThreadLock: each thread whose gate is free is abandoned; true when every thread is.
  bool TryAbandonAll() TV_REQUIRES(ThreadLock);
  void ClearThreadLists() TV_REQUIRES(ThreadLock);
  TTarvexMatcher& NewMatcher(TActionPartKind Kind, const TTarvexActionPart& Part, uint8_t SearchPart,
                             uint8_t ReplacePart);
  void CompileMatcher(TTarvexMatcher& M);
  bool KeepPathExtracter() const;

  // ---- shared: the end of the run's shared targets (TarvexCoreTargets.cpp) ----
  void FinishSharedTargets();
  // The list of found files or the grouped texts of the whole run as the one part of the single target.
  void WriteFileListTarget(TSharedTargetPart& Part);
  void WriteGroupedTarget(TSharedTargetPart& Part);
  void WriteSharedTarget(TSharedTargets::TTarget& Target);
  // What the backup of a shared target left, for the journal and the undo record.
  struct TSharedTargetBackup {
    std::u16string Path;  // empty: nothing was backed up
    TDateTime Date = 0;
    int64_t Size = 0;
  };
  // Backs up what the target replaces (when it existed and the action backs up); false when the run was aborted
  // or the backup failed (its error recorded), and the target is not written.
  bool BackUpSharedTarget(TTargetControl& Control, const std::u16string& Path, bool Existed,
                          TSharedTargetBackup& Saved);
  // Writes the target's temporary file; returns where each part starts in the target's body.
  std::vector<int64_t> WriteSharedTargetContent(TSharedTargets::TTarget& Target,
                                                const std::vector<const TSharedTargets::TSpooled*>& Parts,
                                                TTargetControl& Control);
  // The parts' sources and matches into the target's results record, each landing shifted by its part's start.
  void RecordSharedTargetMatches(TResultsFileTarget& Record, const std::vector<const TSharedTargets::TSpooled*>& Parts,
                                 const std::vector<int64_t>& PartStart);
  // ---- end shared ----
};
