// The run controller's set-up and steps: the action, sequence and working selection of a run, compiling them,
// starting a run or a sequence step, the end of a step (FinishRun), the hand-over of results and undo records,
// progress counters and the messages to the owner's windows.
#include <cassert>
#include <exception>
#include <new>
#include <thread>
#include <utility>

#include "core/TarvexCore.h"
#include "core/TarvexThread.h"
#include "core/TarvexThreadBase.h"
#include "model/TarvexExceptions.h"
#include "model/TarvexFileControl.h"
#include "model/TarvexInvariants.h"
#include "model/TarvexSearchPrefs.h"
#include "platform/dispatcher.h"
#include "platform/fileinfo.h"
#include "platform/paths.h"
#include "platform/scopeguard.h"
#include "platform/strings.h"
#include "platform/thread.h"

bool TTarvexCore::Aborted() const { return Flags->Aborted.load(); }
bool TTarvexCore::Stopped() const { return Flags->Stopped.load(); }
bool TTarvexCore::Paused() const { return Flags->Paused.load(); }

TTarvexAction& TTarvexCore::ActionToCompile() {
  assert(!Running);
  if (!Action) Action = std::make_unique<TTarvexAction>();
  return *Action;
}

TRunProgressSnapshot TTarvexCore::Progress() const {
  plat::TLockHold hold(ProgressLock);
  TRunProgressSnapshot P;
  P.BytesSearched = BytesSearched;
  P.BytesListed = BytesListed;
  P.FilesSearched = FilesSearched;
  P.FilesListed = FilesListed;
  P.FilesExamined = FilesExamined;
  P.ArchivesUpdated = ArchivesUpdated;
  P.ArchivesToUpdate = ArchivesToUpdate;
  P.ListingActive = ListingActive;
  P.WorkersStarted = WorkersStarted;
  P.Phase = Phase;
  return P;
}

void TTarvexCore::SetAction(const TTarvexAction& NewAction) {
  Sequence = nullptr;
  CurrentStep = nullptr;
  if (!Action) Action = std::make_unique<TTarvexAction>();
  Action->Assign(NewAction);
  Action->PrepareForRun();
}

void TTarvexCore::SetSequence(TTarvexSequence* NewSequence) {
  Sequence = NewSequence;
  StepIndex = FirstStep = LastStep = -1;
  CurrentStep = nullptr;
}

void TTarvexCore::SetFileSelection(TTarvexFileSelection& Selection, bool IsResultsSelection) {
  WaitForSelectionCopy();
  copyProgress_.reset();
  Results.reset();  // its records point into the previous selection
  FileSelection.reset();
  FileSelectionIsResults = IsResultsSelection;
  FileSelection = TTarvexFileSelection::CreateCopy(Selection, true, true, IsResultsSelection ? fcmAll : fcmMarks);
}

void TTarvexCore::SetFileSelectionAsync(TTarvexFileSelection& Selection, std::function<void()> Taken) {
  WaitForSelectionCopy();
  Results.reset();  // its records point into the previous selection
  FileSelection.reset();
  FileSelectionIsResults = false;
  // The object is made here, so that the owner sees the run's selection from the start; only the copying thread
  // touches what it holds until the run starts.
  FileSelection = std::make_shared<TTarvexFileSelection>(true, false);
  copyError_ = nullptr;
  copyProgress_ = std::make_shared<TFSCopyProgress>();
  copyProgress_->OnOutline = [this] { CopyOutlined(); };
  {
    plat::TLockHold hold(SelectionCopyLock);
    copyPending_ = true;
    copyOutlined_ = startWhenCopied_ = startedBeforeCopyEnds_ = finishWhenCopied_ = false;
  }
  try {
    selectionCopy_ = std::thread([this, &Selection, Taken, progress = copyProgress_] {
      if (setup_.BackgroundThreads) plat::SetCurrentThreadPriority(plat::TThreadPriority::Background);
      try {
        FileSelection->CopyFrom(Selection, true, fcmMarks, progress.get());
      } catch (...) {
        copyError_ = std::current_exception();  // the step raises it, as a failure of its start
      }
      bool early = false;
      {
        plat::TLockHold hold(SelectionCopyLock);
        early = startedBeforeCopyEnds_;
        if (copyError_) copyOutlined_ = false;  // a Start from now on waits for the end, which raises the error
      }
      // A run that started on the outline stops on a copy that failed part way.
      if (early && copyError_) {
        try {
          std::rethrow_exception(std::exchange(copyError_, nullptr));
        } catch (const std::bad_alloc&) {
          ReportError(tveOutOfMemory, {}, true);
        } catch (const Exception& e) {
          ReportError(tveException, e.Message(), true);
        } catch (const std::exception& e) {
          ReportError(tveException, plat::Utf8ToUtf16(e.what()), true);
        }
      }
      if (Taken) Taken();
      // The listings see the whole copy from here on, and may end the run.
      progress->Finish();
      bool start = false, finish = false;
      {
        plat::TLockHold hold(SelectionCopyLock);
        copyPending_ = false;
        start = std::exchange(startWhenCopied_, false);
        finish = std::exchange(finishWhenCopied_, false);
      }
      if (start)
        StartStep();
      else if (finish)
        FinishRun();
    });
  } catch (...) {
    // No thread: nothing waits for a copy, and the owner has its selection back.
    {
      plat::TLockHold hold(SelectionCopyLock);
      copyPending_ = false;
    }
    copyProgress_->Finish();
    if (Taken) Taken();
    throw;
  }
}

void TTarvexCore::CopyOutlined() {
  bool start = false;
  {
    plat::TLockHold hold(SelectionCopyLock);
    copyOutlined_ = true;
    start = startWhenCopied_ && StartsBeforeCopyEnds();
    if (start) {
      startWhenCopied_ = false;
      startedBeforeCopyEnds_ = true;
    }
  }
  if (start) StartStep();
  if (setup_.OnSelectionOutlined) setup_.OnSelectionOutlined();
}

bool TTarvexCore::StartsBeforeCopyEnds() const {
  return !Sequence && !(FileSelection->ImportList && FileSelection->ImportList->HasListings());
}

void TTarvexCore::WaitForSelectionCopy() {
  if (selectionCopy_.joinable()) selectionCopy_.join();
}

void TTarvexCore::CompileSequenceStep(int32_t Index) {
  if (!Action) Action = std::make_unique<TTarvexAction>();
  Action->Assign(*Sequence->GetStep(Index)->Action);
  Action->PrepareForRun();
  try {
    CompileAction();
  } catch (ESearchTextException& e) {
    e.Step = Index;
    throw;
  } catch (EQVXRegexParser& e) {
    e.Step = Index;
    throw;
  }
}

void TTarvexCore::Compile() {
  Flags = std::make_shared<TTarvexRunFlags>();
  if (HasSearchPrefs()) {
    const TTarvexSearchPrefs& P = SearchPrefs();
    setup_.GrepThreadsMin = P.GrepThreadsMin;
    setup_.GrepThreadsLocalDrives = P.GrepThreadsLocalDrives;
    setup_.GrepThreadsNetworkDrives = P.GrepThreadsNetworkDrives;
  }
  SingleThreaded = setup_.GrepThreadsMin <= 1 && !setup_.GrepThreadsLocalDrives && !setup_.GrepThreadsNetworkDrives;
  if (!Sequence) {
    CompileAction();
  } else {
    FirstStep = LastStep = -1;
    for (int32_t i = 0; i < Sequence->StepCount(); ++i)
      if (Sequence->GetStep(i)->Enabled && Sequence->GetStep(i)->Action) {
        FirstStep = i;
        break;
      }
    if (FirstStep < 0) throw Exception(u"The sequence has no enabled step");
    // Backwards, so that the first enabled step's action stays compiled.
    for (int32_t i = Sequence->StepCount() - 1; i >= FirstStep; --i) {
      TTarvexSequenceStep* Step = Sequence->GetStep(i);
      if (!Step->Enabled || !Step->Action) continue;
      if (LastStep < 0) LastStep = i;
      CompileSequenceStep(i);
    }
    StepIndex = FirstStep;
    CurrentStep = Sequence->GetStep(FirstStep);
  }
  {
    plat::TLockHold hold(UndoLock);
    UndoAction.reset();
  }
  NewResults(emPreview);
}

void TTarvexCore::NewResults(TExecutionMode Mode) {
  Results = std::make_unique<TTarvexResults>();
  Results->SetupForAction(*Action);
  Results->Mode = Mode;
}

void TTarvexCore::Start(TExecutionMode Mode) {
  Running = true;
  // A message of an earlier run that never reached its handler holds nothing back any more.
  progressQueued_ = false;
  resultsChangedQueued_ = false;
  mode_ = Mode;
  Results->Mode = Mode;
  UsesSelectorSelection = true;
  {
    plat::TLockHold hold(SelectionCopyLock);
    if (copyPending_) {
      if (!copyOutlined_ || !StartsBeforeCopyEnds()) {
        startWhenCopied_ = true;  // the copying thread starts the run once its copy (or its outline) is made
        return;
      }
      startedBeforeCopyEnds_ = true;
    }
  }
  StartStep();
}

void TTarvexCore::LoadStepSelection() {
  TTarvexSequenceStep& Step = *CurrentStep;
  TTarvexSequenceStep* From = nullptr;
  if (Step.TakesStepFiles()) {
    if (Step.FileSelectionStep < 0 || Step.FileSelectionStep >= Sequence->StepCount())
      throw ETarvexOverallException(tveException, u"The step whose files this step searches does not exist");
    From = Sequence->GetStep(Step.FileSelectionStep);
    if (!From->FileSelection)
      throw ETarvexOverallException(tveException, u"The step whose files this step searches has not run");
  }
  switch (Step.FileSelectionType) {
    case sfsFileSelector:
      if (!UsesSelectorSelection && SelectorSelection) {
        FileSelection->Assign(*SelectorSelection, fcmMarks);
        UsesSelectorSelection = true;
      }
      break;
    case sfsOwn:
      UsesSelectorSelection = false;
      if (Step.FileSelection) FileSelection->Assign(*Step.FileSelection, fcmMarks);
      break;
    case sfsStep:
      UsesSelectorSelection = false;
      FileSelection->Assign(*From->FileSelection, fcmMarks);
      break;
    case sfsStepMatched:
      UsesSelectorSelection = false;
      FileSelection->Assign(*From->FileSelection, fcmMatched);
      break;
    case sfsStepUnmatched:
      UsesSelectorSelection = false;
      FileSelection->Assign(*From->FileSelection, fcmUnmatched);
      break;
    case sfsStepTargets: {
      UsesSelectorSelection = false;
      const bool locked = From->Results != nullptr;
      if (locked) From->Results->Lock.BeginRead();
      plat::TScopeExit release([&] {
        if (locked) From->Results->Lock.EndRead();
      });
      FileSelection->Assign(*From->FileSelection, fcmTargets);
      break;
    }
  }
}

void TTarvexCore::StartStep() {
  {
    plat::TLockHold hold(ThreadLock);
    finishing_ = false;
    ThreadsAbandoned = false;
  }
  bool listing = false;
  try {
    RunStart = plat::Now();
    InitTempFolder();
    {
      plat::TLockHold hold(ProgressLock);
      BytesSearched = 0;
      BytesListed = 0;
      FilesSearched = FilesListed = FilesExamined = ArchivesUpdated = ArchivesToUpdate = 0;
      ListingActive = true;
      WorkersStarted = false;
      Phase = kPhaseListing;
    }
    if (!FileSelection) throw ETarvexOverallException(tveException, u"No file selection is set for the run");
    // A run that starts before its copy ends: the copying thread reports its error, and the copy, by marks,
    // holds no results to clear.
    const bool copying = copyProgress_ && !copyProgress_->Finished();
    if (!copying && copyError_) std::rethrow_exception(std::exchange(copyError_, nullptr));
    FileSelection->UpdateRelativeStart();
    if (!FileSelectionIsResults && !copying) FileSelection->ClearResults();
    if ((!Sequence || Sequence->UsesFileSelector()) && FileSelection->ImportList &&
        FileSelection->ImportList->HasListings())
      FileSelection->ImportList->Import(*FileSelection);
    if (Sequence && StepIndex == FirstStep) {
      SelectorSelection.reset();
      UsesSelectorSelection = true;
      if (Sequence->UsesFileSelector() && Sequence->HasStepSelections())
        SelectorSelection = TTarvexFileSelection::CreateCopy(*FileSelection, false, true, fcmMarks);
      if (Sequence->StepCount() > 1) {
        plat::TLockHold hold(TargetLock);
        if (BackedUpTargets)
          BackedUpTargets->clear();
        else
          BackedUpTargets = std::make_unique<std::set<std::u16string>>();
      }
    } else if (!Sequence || Sequence->StepCount() <= 1) {
      plat::TLockHold hold(TargetLock);
      BackedUpTargets.reset();
    }
    if (Sequence) {
      CurrentStep = Sequence->GetStep(StepIndex);
      LoadStepSelection();
    } else {
      CurrentStep = nullptr;
    }
    ResetStepTargets();
    // Targets fed by several files start empty, with the texts and order of this step's action.
    if (!SharedTargets) {
      SharedTargets = std::make_unique<TSharedTargets>(TargetLock);
      SharedTargets->PartMemoryLimit = setup_.SharedPartMemoryLimit;
    }
    SharedTargets->Start(*Action);
    // A single target whose path cannot be written ends the run before anything is searched.
    if (mode_ != emPreview && Action->TargetType == ttSingle && Action->HasCollectedTarget() &&
        !TFileControl::IsValidPath(Action->TargetLocation))
      throw ETarvexOverallException(tveTargetFail,
                                    QuotedText(u"Unable to create target file ", Action->TargetLocation));
    listing = StartListing();
  } catch (...) {
    RecordStartError();
    // Threads already started end the run themselves.
    plat::TLockHold hold(ThreadLock);
    listing = !RunIsOver();
  }
  if (!listing) {
    {
      plat::TLockHold hold(ThreadLock);
      if (finishing_) return;
      finishing_ = true;
    }
    {
      // The owner takes the working selection back at the end: a copy still under way ends the run itself.
      plat::TLockHold hold(SelectionCopyLock);
      if (copyPending_) {
        finishWhenCopied_ = true;
        return;
      }
    }
    FinishRun();
  }
}

void TTarvexCore::ResetStepTargets() {
  // Target names, roots and numbers start afresh with every run and step.
  TargetFiles.Clear();
  TargetRoots.Clear();
  BackupRoots.Clear();
  TargetArchiveNumbers.Clear();
  TargetFolderNumbers.Clear();
  BackupArchiveNumbers.Clear();
  BackupFolderNumbers.Clear();
  TermTotals.clear();
  {
    plat::TLockHold hold(TargetLock);
    WrittenByRun.clear();
    AnyWrittenByRun = false;
    ReplacedFiles.clear();
  }
  if (!FlushGroup) FlushGroup = std::make_unique<plat::TFlushGroup>();
  if (setup_.Journal && !setup_.NoUndo) setup_.Journal->DeferFlushTo(FlushGroup.get());
}

void TTarvexCore::RecordStartError() {
  try {
    throw;
  } catch (const ETarvexOverallException& e) {
    Results->AddError(e.ErrorType, e.Message(), false);
  } catch (const std::bad_alloc&) {
    Results->AddError(tveOutOfMemory, {}, false);
  } catch (const Exception& e) {
    Results->AddError(tveException, e.Message(), false);
  } catch (const std::exception& e) {
    Results->AddError(tveException, plat::Utf8ToUtf16(e.what()), false);
  }
}

void TTarvexCore::FinishRun() {
  // Every step below may raise; the end of the run is posted whatever happens.
  plat::TScopeExit post([this] {
    // Whatever was not put in place (an abort, a stop, a failure) leaves no file behind.
    if (SharedTargets) SharedTargets->DiscardAll();
    if (Aborted() || Stopped() || !Sequence || StepIndex >= LastStep) Running = false;
    // Every file the run replaced is on the device before the owner hears of the end (and saves the undo history
    // that names them).
    if (FlushGroup) {
      try {
        FlushGroup->Flush();
      } catch (const Exception& e) {
        Results->AddError(tveTargetFail, e.Message(), false);
      }
    }
    const plat::TEndpointRef owner = setup_.OwnerWindow;
    // The last touch of the controller by a run's thread: the owner may take the results from here on.
    plat::PostMessage(owner, plat::WM_RUNFINISHED);
  });
  try {
    SetPhase(kPhaseAddingFiles);
    Results->FlushQueue();
    SetPhase(kPhasePruning);
    const TActionType T = Action->ActionType;
    if (Action->GroupFiles && Action->GroupMatches && (T == atSimple || T == atSearch || T == atCollect)) {
      Results->Lock.BeginWrite();
      plat::TScopeExit release([&] { Results->Lock.EndWrite(); });
      Results->UpdateUniqueMatches(Action->CaseSensitive, false);
      if (Action->CollectMinimum > 0) Results->PruneBelowMinimum(Action->CollectMinimum);
      // The per-file entries show the counts of the whole run.
      if (Placeholders && Placeholders->UsesMatchCount) Results->ShareGlobalUniqueTexts();
    }
    SetPhase(kPhaseSavingTargets);
    if (Aborted()) {
      Results->AddError(tveAbortedByUser, {}, false);
    } else if (!Stopped()) {
      if (mode_ != emPreview && !ThreadsAbandoned) FinishSharedTargets();
      if (FileSelectionIsResults && Results->MatchCount == 0) Results->AddError(tveWarnNoResults, {}, false);
    }
    SetPhase(kPhaseUpdatingSelector);
    // A listing thread that was given up on may still hold its drive's lock: the counts wait for the owner.
    if (!ThreadsAbandoned) FileSelection->CountMatched();
    if (mode_ == emQuick) Results->ClearGlobalUniques();
    // The step's data is complete: checked before the owner takes it (the selection only when no thread that was
    // given up on may still be changing a drive).
    CheckInvariants(*Results, "a run step");
    if (!ThreadsAbandoned) CheckInvariants(*FileSelection, "a run step");
  } catch (...) {
    try {
      RecordStartError();
    } catch (...) {
      // The run is ending on a failure already; one in recording it leaves nothing more to tell.
    }
  }
}

void TTarvexCore::NextStep() {
  if (!Sequence || !Running) return;
  int32_t Next = StepIndex + 1;
  while (Next <= LastStep && !(Sequence->GetStep(Next)->Enabled && Sequence->GetStep(Next)->Action)) ++Next;
  if (Next > LastStep) {
    Running = false;
    return;
  }
  if (CurrentStep) CurrentStep->SetResults(*FileSelection, std::move(Results));
  StepIndex = Next;
  try {
    CompileSequenceStep(Next);
    NewResults(mode_);
    StartStep();
  } catch (...) {
    // No step runs now: the run is over, or its owner would wait for its end for ever.
    Running = false;
    throw;
  }
}

std::unique_ptr<TTarvexResults> TTarvexCore::TakeStepResults() {
  // The step has them now: it must not get (empty) results again when the run moves on.
  CurrentStep = nullptr;
  return std::move(Results);
}

void TTarvexCore::LendResults(const std::function<void(std::unique_ptr<TTarvexResults>& Results,
                                                       std::shared_ptr<TTarvexFileSelection>& Selection)>& Use) {
  assert(!Sequence);
  TTarvexResults* Lent = Results.get();
  Use(Results, FileSelection);
  assert(Results.get() == Lent);
  (void)Lent;
}

void TTarvexCore::DetachResults(std::unique_ptr<TTarvexResults>& TakenResults,
                                std::shared_ptr<TTarvexFileSelection>& TakenSelection) {
  if (Sequence) {
    if (CurrentStep && Results) CurrentStep->SetResults(*FileSelection, std::move(Results));
    Results.reset();
    FileSelection.reset();
    TakenResults.reset();
    TakenSelection.reset();
    CurrentStep = nullptr;
    Sequence = nullptr;
    return;
  }
  TakenResults = std::move(Results);
  TakenSelection = std::move(FileSelection);
}

std::unique_ptr<TUndoAction> TTarvexCore::TakeUndoAction() {
  plat::TLockHold hold(UndoLock);
  return std::move(UndoAction);
}

int32_t TTarvexCore::UndoFileCount() {
  plat::TLockHold hold(UndoLock);
  return UndoAction ? static_cast<int32_t>(UndoAction->FileCount()) : 0;
}

void TTarvexCore::SaveUndoToFile(const std::u16string& FileName) {
  std::unique_ptr<TUndoAction> Taken = TakeUndoAction();
  if (!Taken) return;
  // A history that cannot be read is never replaced: its earlier actions would be lost. The reader's error
  // goes to the caller (the windowless run checked the file before it changed anything).
  std::unique_ptr<TTarvexUndo> History;
  if (plat::FileExists(FileName)) History = TTarvexUndo::CreateFromFile(FileName);
  if (!History) History = std::make_unique<TTarvexUndo>();
  History->AddAction(std::move(Taken));
  History->SaveToFile(FileName);
}

void TTarvexCore::JournalFolder(const std::u16string& Folder) {
  if (setup_.Journal && !setup_.NoUndo) setup_.Journal->NoteFolder(Folder);
}

void TTarvexCore::JournalBackup(const std::u16string& Folder, const std::u16string& Backup) {
  if (!setup_.Journal || setup_.NoUndo) return;
  setup_.Journal->NoteFolder(Folder);
  setup_.Journal->BackupBegins(Backup);
}

void TTarvexCore::JournalTarget(const std::u16string& SourceFile, const std::u16string& TargetFile,
                                const std::u16string& BackupFile, bool Hexadecimal, bool BackupNeeded,
                                int64_t TargetSize, TDateTime TargetAge, int64_t BackupSize, TDateTime BackupAge) {
  if (!setup_.Journal || setup_.NoUndo) return;
  if (const size_t Level = TargetFile.find(u"::"); Level != std::u16string::npos)
    setup_.Journal->NoteFolder(plat::ExcludeTrailingPathDelimiter(plat::ExtractFilePath(TargetFile.substr(0, Level))));
  setup_.Journal->Record(SourceFile, TargetFile, BackupFile, Hexadecimal, BackupNeeded, TargetSize, TargetAge,
                         BackupSize, BackupAge);
}

void TTarvexCore::RecordUndoFile(const std::u16string& SourceFile, const std::u16string& TargetFile,
                                 const std::u16string& BackupFile, bool Hexadecimal, bool BackupNeeded,
                                 int64_t TargetSize, TDateTime TargetAge, int64_t BackupSize, TDateTime BackupAge) {
  if (setup_.NoUndo) return;
  plat::TLockHold hold(UndoLock);
  if (!UndoAction) {
    if (!Sequence) {
      UndoAction = TUndoAction::CreateForAction(*FileSelection, *Action);
    } else {
      UndoAction = TUndoAction::CreateForSequence(UsesSelectorSelection ? FileSelection.get() : SelectorSelection.get(),
                                                  *Sequence);
      UndoAction->Kind = uakSequence;
    }
  }
  UndoAction->AddFile(SourceFile, TargetFile, BackupFile, Hexadecimal, BackupNeeded, TargetSize, TargetAge, BackupSize,
                      BackupAge);
}

bool TTarvexCore::IsBackedUpTarget(const std::u16string& Path) {
  plat::TLockHold hold(TargetLock);
  return BackedUpTargets && BackedUpTargets->count(Path) > 0;
}

void TTarvexCore::AddBackedUpTarget(const std::u16string& Path) {
  plat::TLockHold hold(TargetLock);
  if (BackedUpTargets) BackedUpTargets->insert(Path);
}

void TTarvexCore::AddWrittenByRun(const std::u16string& Path) {
  plat::TLockHold hold(TargetLock);
  WrittenByRun.insert(Path);
  AnyWrittenByRun = true;
}

bool TTarvexCore::ClaimReplacedFile(dev_t Device, ino_t Inode) {
  plat::TLockHold hold(TargetLock);
  return ReplacedFiles.emplace(Device, Inode).second;
}

bool TTarvexCore::IsWrittenByRun(const std::u16string& Path) {
  if (!AnyWrittenByRun) return false;
  plat::TLockHold hold(TargetLock);
  return WrittenByRun.count(Path) > 0;
}

void RunBeforeWrite(const TBeforeWriteHandler& Handler, const std::u16string& BackupPath,
                    const std::u16string& TargetPath) {
  if (!Handler) return;
  plat::TMainThreadDispatcher* d = plat::MainThreadDispatcher();
  if (!d || d->IsMainThread()) {
    Handler(BackupPath, TargetPath);
    return;
  }
  d->Synchronize([&] { Handler(BackupPath, TargetPath); });
}

void TTarvexCore::CallBeforeWrite(const std::u16string& BackupPath, const std::u16string& TargetPath) {
  RunBeforeWrite(setup_.OnBeforeWrite, BackupPath, TargetPath);
}

// ---------------------------------------------------------------------------------------------------------
// Progress

void TTarvexCore::PostProgress() { PostToResultsWindow(setup_.ResultsWindow, plat::WM_RUNPROGRESS); }

void TTarvexCore::PostToResultsWindow(const plat::TEndpointRef& Window, plat::TMessageId Msg) {
  if (!Window) return;
  if (setup_.OneMessageEach) {
    std::atomic<bool>& queued = Msg == plat::WM_RUNPROGRESS ? progressQueued_ : resultsChangedQueued_;
    // The plain load first: while a message waits, the workers only read the flag.
    if (queued.load(std::memory_order_relaxed) || queued.exchange(true)) return;
  }
  plat::PostMessage(Window, Msg);
}

void TTarvexCore::MessageTaken(plat::TMessageId Msg) {
  (Msg == plat::WM_RUNPROGRESS ? progressQueued_ : resultsChangedQueued_).store(false);
}

void TTarvexCore::SetPhase(TRunPhase NewPhase) {
  {
    plat::TLockHold hold(ProgressLock);
    Phase = NewPhase;
    WorkersStarted = false;
  }
  PostProgress();
}

void TTarvexCore::AddGlobbed(int32_t FilesIncluded, int32_t FilesSeen, int64_t Bytes) {
  bool post;
  {
    plat::TLockHold hold(ProgressLock);
    FilesListed += FilesIncluded;
    FilesExamined += FilesSeen;
    BytesListed += Bytes;
    post = FilesIncluded > 0 || !WorkersStarted;
  }
  if (post) PostProgress();
}

void TTarvexCore::AddGrepped(int32_t Files, int64_t Bytes) {
  {
    plat::TLockHold hold(ProgressLock);
    FilesSearched += Files;
    BytesSearched += Bytes;
  }
  PostProgress();
}

void TTarvexCore::CountArchiveUpdates(int32_t Count) {
  {
    plat::TLockHold hold(ProgressLock);
    if (FilesSearched >= FilesListed && Phase != kPhaseArchives) {
      Phase = kPhaseArchives;
      WorkersStarted = false;
    }
    if (Count > 0)
      ArchivesToUpdate += Count;
    else
      ArchivesUpdated += -Count;
  }
  PostProgress();
}
