// The worker's loop: items from the controller one at a time, the dispatch per item, the hand-over of each
// file's record, per-file error records, progress inside a file, the results memory check and the
// before-write notification.
#include "core/TarvexThread.h"

#include <algorithm>
#include <new>
#include <optional>

#include "core/TarvexCore.h"
#include "core/TarvexTargetCore.h"
#include "model/TarvexArchiveItems.h"
#include "model/TarvexBackupControl.h"
// ---- byname: the delete control ----
#include "model/TarvexDeleteControl.h"
// ---- end byname ----
#include "model/TarvexExceptions.h"
#include "model/TarvexResults.h"
#include "model/TarvexTargetControl.h"
#include "platform/endpoint.h"
#include "platform/scopeguard.h"
#include "platform/strings.h"
#include "textbuffer/VQEditData.h"

TTarvexThread::TTarvexThread(TTarvexCore& Core, std::unique_ptr<TTarvexWorkerMatchers> WorkerClones,
                             TExecutionMode Mode)
    : TTarvexThreadBase(Core),
      ExecutionMode(Mode),
      Clones(std::move(WorkerClones)),
      Results(Core.Results.get()),
      Action(Core.Action->Clone()),
      MainHasTerms(Core.MainHasTerms),
      SingleThreaded(Core.SingleThreaded),
      RunStart(Core.RunStart),
      itemHook_(Core.Setup().OnWorkerItem),
      resultsWindow_(Core.Setup().ResultsWindow) {}

TTarvexThread::~TTarvexThread() {
  // An abandoned worker's record still points at an item of a tree that may be gone: it is left alone.
  if (Abandoned()) (void)Source.release();
}

TTarvexMatcher* TTarvexThread::FilterMatcher() const { return Clones->Matchers[kPartFileFilter].get(); }
TTarvexMatcher* TTarvexThread::SectionMatcher() const { return Clones->Matchers[kPartFileSectioning].get(); }
TTarvexMatcher* TTarvexThread::MainMatcher() const { return Clones->Matchers[kPartMain].get(); }
TTarvexMatcher* TTarvexThread::ExtraMatcher() const { return Clones->Matchers[kPartExtra].get(); }
TTarvexMatcher* TTarvexThread::ContextMatcher() const { return Clones->Matchers[kPartContext].get(); }

void TTarvexThread::AbortMatchers() {
  for (auto& M : Clones->Matchers)
    if (M) M->Abort();
}

std::u16string TTarvexThread::CurrentPath() const {
  std::lock_guard<std::mutex> hold(pathLock_);
  return currentPath_;
}

void TTarvexThread::Execute() {
  // The controller hears of the end whatever happens (unless it gave up on this worker).
  plat::TScopeExit done([this] {
    try {
      Shared([&] { Core.WorkerDone(*this); });
    } catch (...) {
      // Nothing may leave the worker thread; a controller that gave up on it expects no word.
    }
  });
  if (CheckAbort()) return;
  LiteralOnly = true;
  for (auto& M : Clones->Matchers)
    if (M && M->IsRegex()) LiteralOnly = false;
  // A run whose matchers all search the reader's window as fast as memory (literal text, or regular expressions
  // within a line found by a literal or a chain) reads anything beyond a small array through the reader, whose
  // window is that array. Most large files are UTF-8; one of another format that the scans cannot read in the
  // window is read whole all the same.
  if (SearchesWindowsAsFast(dfUtf8)) {
    LoadArrays.KeptBytes = kLiteralKeptLoadBytes;
    ReaderWindowSize = std::min<int32_t>(ReaderWindowSize, int32_t{kLiteralKeptLoadBytes});
  }
  PartBytes = PartBytesOfRun();
  // A run that sets its matches aside frees them soon after making them: this thread makes its next ones in
  // their place.
  std::optional<TRecordRecycling> recycling;
  if (PartBytes > 0) recycling.emplace();
  // Matches are at least a hundred bytes of estimate each: a look every thousand of them overshoots a part of tens
  // of megabytes by little, and a tiny part (tests) is looked at after every match.
  PartCheckStep = static_cast<size_t>(std::clamp<int64_t>(PartBytes / 16384, 1, 1024));
  const int32_t terms = MainMatcher() ? MainMatcher()->TermCount : 0;
  if (SingleThreaded) Shared([&] { Core.TermTotals.assign(size_t(terms), 0); });
  FilterFound.assign(FilterMatcher() ? size_t(FilterMatcher()->TermCount) : 0, false);
  TermCounts.assign(size_t(terms), 0);
  SectionTermCounts.assign(size_t(terms), 0);
  // The action-level placeholders take the run's start, and the matchers rebuild what holds them.
  TTarvexPlaceholders& P = *Clones->Placeholders;
  if (!P.Empty(plAction)) {
    if (MainMatcher() && MainMatcher()->IsBinary())
      P.UpdateActionDateAnsi(RunStart);
    else
      P.UpdateActionDate(RunStart);
    for (auto& M : Clones->Matchers)
      if (M) M->RefreshPlaceholderTexts(false, TPlaceholderListSet(1) << plAction);
  }
  try {
    for (TFSItem* Next = TakeNext(); Next; Next = TakeNext()) ProcessItem(Next);
  } catch (const ETarvexOverallException& e) {
    Shared([&] { Core.ReportError(e.ErrorType, e.Message(), true); });
  } catch (const std::bad_alloc&) {
    Shared([&] { Core.ReportError(tveOutOfMemory, {}, true); });
  } catch (const Exception& e) {
    Shared([&] { Core.ReportError(tveException, e.Message(), false); });
  } catch (const std::exception& e) {
    Shared([&] { Core.ReportError(tveException, plat::Utf8ToUtf16(e.what()), false); });
  }
  // Archives a control still holds are written before the controller hears of the end.
  try {
    ReleaseControlArchives(nullptr);
  } catch (...) {
    // Nothing may leave the worker thread; the archive's write errors were reported as they happened.
  }
  SetCurrentPath({});
}

TFSItem* TTarvexThread::TakeNext() {
  TFSItem* Next = nullptr;
  for (;;) {
    // Read before asking: files handed out between the answer and the wait end the wait at once.
    const uint64_t seen = Flags->WorkGeneration();
    bool wait = false;
    if (!Shared([&] {
          Next = Core.NextFile(*this, wait);
          if (Next) {
            ItemPath = Next->GetPath(false);
            ReadStatusKnown = false;
            ItemSize = Next->IsFolder() ? static_cast<TFSArchive*>(Next)->ArchiveSize
                                        : static_cast<TFSFile*>(Next)->FileSize();
          }
        }))
      return nullptr;
    if (Next || !wait) break;
    // Nothing yet while the listing goes on. The time limit only bounds how late a worker that was given up
    // on notices it.
    Flags->WaitForWork(seen, kWorkWaitLimit);
    if (CheckAbort()) return nullptr;
  }
  Item = Next;
  SetCurrentPath(Next ? ItemPath : std::u16string());
  return Next;
}

void TTarvexThread::SetCurrentPath(std::u16string Path) {
  std::lock_guard<std::mutex> hold(pathLock_);
  currentPath_ = std::move(Path);
}

void TTarvexThread::ProcessItem(TFSItem* Next) {
  if (itemHook_) itemHook_(*this);
  if (CheckAbort()) return;
  const bool byName = (Action->ActionType == atFindName || Action->ActionType == atRename) && !FilterMatcher();
  if (Next->IsFolder()) {
    auto& Archive = static_cast<TFSArchive&>(*Next);
    if (byName)
      ProcessArchiveByName(Archive);
    else
      ProcessArchive(Archive);
  } else {
    auto& File = static_cast<TFSFile&>(*Next);
    // A backup or copy this run put where the listing had seen a file of that name is not a source.
    if (Core.IsWrittenByRun(ItemPath)) return;
    if (byName)
      ProcessByName(File);
    else
      ProcessFile(File);
  }
}

void TTarvexThread::ProcessFile(TFSFile& File) {
  ReportedBytes = 0;
  Quiet = {};
  AccountedMemory = 0;
  NextPartCheck = PartCheckStep;
  PartBase = 0;
  HandedMatches = 0;
  HandedContexts = 0;
  if (!Shared([&] { Source = Results->CreateFileSource(&File); })) return;
  try {
    // A find-files action without terms and without a filter lists the file without opening it.
    if (Action->ActionType == atFind && !MainHasTerms && !FilterMatcher()) {
      MarkMatched();
    } else if (ReadFile()) {
      if (MainHasTerms)
        SearchWholeFile();
      else
        MarkMatched();
      // Before anything is written from it: the file must still have been there when it was read.
      CheckMappedFileKept();
      CommitFileTarget();
    } else {
      // A skip or a filter's verdict taken on lost pages is no verdict.
      CheckMappedFileKept();
    }
    // ---- byname: a found file copied, moved or deleted; an item of a document found as the document ----
    FinishFoundFile();
    // ---- end byname ----
  } catch (const ETarvexOverallException& e) {
    // The whole run ends; the error names the file when it has no text of its own.
    DiscardTarget();
    ReleaseFile();
    DropSource();
    if (e.Message().empty()) throw ETarvexOverallException(e.ErrorType, ItemPath);
    throw;
  } catch (const std::bad_alloc&) {
    DiscardTarget();
    ReleaseFile();
    DropSource();
    throw;
  } catch (const ETarvexCoreException& e) {
    FailFile(e.ErrorType, e.Message());
  } catch (const Exception& e) {
    FailFile(tveFileException, e.Message());
  } catch (const std::exception& e) {
    FailFile(tveFileException, plat::Utf8ToUtf16(e.what()));
  }
  // ---- shared: the file's parts join their targets, or go ----
  FinishSharedOutput();
  // ---- end shared ----
  DiscardTarget();
  ReleaseFile();
  FinishFile();
}

void TTarvexThread::MarkMatched() {
  // The mark goes on the item too, which belongs to the shared tree.
  if (Source && !Source->Matched) Shared([&] { Source->MarkMatched(); });
}

void TTarvexThread::DropSource() {
  // A written target's record goes with the file's record it points into.
  WrittenTarget.reset();
  // The record's destructor unlinks it from its item, which belongs to the shared tree.
  if (!Shared([&] {
        SettleParts(true);
        Source.reset();
      }))
    (void)Source.release();
}

void TTarvexThread::FinishFile() {
  const int64_t rest = ItemSize - ReportedBytes;
  bool post = false;
  Shared([&] {
    SettleParts(false);
    if (Source) Results->AddFile(std::move(Source), AccountedMemory);
    AccountedMemory = 0;
    Core.AddGrepped(1, rest > 0 ? rest : 0);
    post = Core.UpdateRequested.exchange(false) || Core.AutoUpdate.load();
  });
  // The file's written target follows its record.
  HandWrittenTarget();
  ReportedBytes = ItemSize;
  if (post) Core.PostToResultsWindow(resultsWindow_, plat::WM_RESULTSCHANGED);
}

void TTarvexThread::FailFile(TTarvexErrorType Kind, std::u16string Text) {
  // The target unlinks itself from the file's matches first: the results may drop an erroneous file's matches
  // as soon as they take the file.
  DiscardTarget();
  RecordFileError(Kind, std::move(Text));
}

void TTarvexThread::RecordFileError(TTarvexErrorType Kind, std::u16string Text) {
  if (!Source) return;
  Source->ErrorType = Kind;
  Source->ErrorText = std::move(Text);
  Shared([&] {
    SettleParts(false);
    Results->AddFile(std::move(Source), AccountedMemory);
    AccountedMemory = 0;
  });
}

void TTarvexThread::ReportProgressAt(int64_t Position) {
  const int64_t bufferSize = Data ? Data->Size : 0;
  int64_t value = Position;
  int64_t step = kProgressStepBytes;
  if (bufferSize > ItemSize && bufferSize > 0) {
    value = int64_t(double(Position) * double(ItemSize) / double(bufferSize));
    step = kProgressStepScaledBytes;
  }
  if (value - ReportedBytes <= step) {
    Quiet = {Position + (step - (value - ReportedBytes)) - 1, ReportedBytes, ItemSize, Data.get(), bufferSize};
    return;
  }
  const int64_t delta = value - ReportedBytes;
  if (Shared([&] { Core.AddGrepped(0, delta); })) ReportedBytes = value;
}

bool TTarvexThread::CheckResultsMemory() {
  for (;;) {
    if (CountOnly) return true;
    if (!Results->TooManyMatches.load()) {
      if (!Source) return false;
      if (PartBytes > 0 && Source->Matches.size() >= NextPartCheck) HandOverPart();
      if ((Source->MatchCountValue & kMemoryCheckMask) != kMemoryCheckMask) return false;
      const int64_t estimate = Source->MemoryUsage();
      bool full = false;
      Shared([&] { full = Results->AccountMemory(estimate - AccountedMemory); });
      AccountedMemory = estimate;
      if (!full) return false;
      continue;
    }
    CountOnly = true;
    if (Source) Source->DropMatchesAndContexts();
    // ---- shared: the parts keep no landings on the dropped matches ----
    DropSharedLandings();
    // ---- end shared ----
    // The file's target keeps no replacements of the dropped matches.
    DropTargetLandings();
    return true;
  }
}

int64_t TTarvexThread::PartBytesOfRun() const {
  const TActionType type = Action->ActionType;
  const TTarvexMatcher* M = MainMatcher();
  if (Results->PartBytes <= 0 || !M || M->PassCount != 1) return 0;
  if (type != atSimple && type != atSearch && type != atCollect) return 0;
  if (Action->GroupMatches || Action->IsSectioning() || FindAllInForce() || CollectsIntoFileTarget() || SharesTargets())
    return 0;
  return Results->PartBytes;
}

void TTarvexThread::HandOverPart() {
  NextPartCheck = Source->Matches.size() + PartCheckStep;
  if (Source->MemoryUsage() - PartBase < PartBytes) return;
  // The matches still waiting are the last ones stored: the one whose contexts are being found (or were found
  // last) and those waiting for extra blocks after them.
  auto& Matches = Source->Matches;
  size_t count = Matches.size();
  if (count > 0 && Matches[count - 1].get() == LastStoredMatch) --count;
  if (!PendingExtraAfter.empty()) {
    const TResultsMatch* first = PendingExtraAfter.front().Match;
    size_t at = count;
    while (at > 0 && Matches[at - 1].get() != first) --at;
    count = at > 0 ? at - 1 : 0;
  }
  if (count == 0) return;
  bool taken = false;
  Shared([&] { taken = Results->HandOverPart(*Source, count); });
  if (!taken) {
    // The lines can no longer be set aside (no room for them): the worker keeps its matches from now on.
    PartBytes = 0;
    return;
  }
  // The contexts before the first that a kept match or a later block reaches go with the matches handed over.
  int64_t needed = ContextsNeededFrom();
  for (size_t i = count; i < Matches.size(); ++i) {
    const TResultsMatch& m = *Matches[i];
    if (const TResultsContext* c = m.FirstContextExtra ? m.FirstContextExtra : m.FirstContext)
      needed = std::min(needed, c->FileStart);
  }
  const auto& Contexts = Source->Contexts;
  const size_t gone = static_cast<size_t>(
      std::partition_point(Contexts.begin(), Contexts.end(),
                           [needed](const std::unique_ptr<TResultsContext>& c) { return c->FileStart < needed; }) -
      Contexts.begin());
  Source->DropLeading(count, gone);
  HandedMatches += static_cast<int64_t>(count);
  HandedContexts += static_cast<int32_t>(gone);
  // What the results were told of this record is no more than it holds now.
  PartBase = Source->MemoryUsage();
  if (AccountedMemory > PartBase) {
    const int64_t back = PartBase - AccountedMemory;
    Shared([&] { Results->NoteMemory(back); });
    AccountedMemory = PartBase;
  }
}

void TTarvexThread::SettleParts(bool Dropped) {
  if (HandedMatches > 0 && Source && (Dropped || Source->MatchCountValue < HandedMatches))
    Results->VoidParts(*Source, HandedMatches);
  HandedMatches = 0;
  HandedContexts = 0;
}

bool TTarvexThread::NotifyBeforeWrite(const std::u16string& BackupPath, const std::u16string& TargetPath) {
  TBeforeWriteHandler handler;
  if (!Shared([&] { handler = Core.Setup().OnBeforeWrite; })) return false;
  if (!handler) return true;
  for (;;) {
    BeforeWriteBackup = BackupPath;
    BeforeWriteTarget = TargetPath;
    // No lock and no gate is held while the owner's thread runs the handler.
    RunBeforeWrite(handler, BackupPath, TargetPath);
    if (!Flags->Paused.load()) return !Flags->Aborted.load() && !Abandoned();
    PauseEvent.Wait();
    if (Flags->Aborted.load() || Abandoned()) return false;
  }
}

void TTarvexThread::DoTerminate() { ReleaseFile(); }
