// The run controller's threads: starting a listing thread per marked drive, starting workers by the thread
// rules as drives start (or finish) listing, handing out files (own drive first, then round robin), the end of
// threads, errors from threads, pause, abort and giving up on threads that do not end.
#include <algorithm>
#include <new>
#include <thread>

#include "core/TarvexCore.h"
#include "core/TarvexThread.h"
#include "core/TarvexThreadBase.h"
#include "model/TarvexExceptions.h"
#include "model/TarvexFileSelection.h"
#include "platform/strings.h"

namespace {

template <class T, class U>
void EraseValue(std::vector<T>& List, const U& Value) {
  List.erase(std::remove(List.begin(), List.end(), Value), List.end());
}

// Whether the user marked the drive (or something on it) and did not exclude it.
bool DriveIsMarked(const TFSDrive& Drive) { return (Drive.Marked || Drive.HasMarks) && !Drive.Unmarked; }

}  // namespace

int32_t ListersForProcessors(int32_t Processors) {
  return std::clamp(Processors, int32_t{1}, TTarvexRunSetup::DefaultListersPerDrive);
}

bool TTarvexCore::StartListing() {
  plat::TLockHold hold(ThreadLock);
  RoundRobinIndex = -1;
  HasSharedDrives = false;
  ClearThreadLists();
  // Workers start on the first listed files unless one worker must see every drive listed first, or the
  // inclusion of files waits for the results of the last run (they are detached once the listing is over).
  const bool handOff = !SingleThreaded && !FileSelection->OnlyFilesWithResults;
  const bool recordsFound = ListingRecordsFound();
  std::vector<TFSDrive*> marked;
  for (auto& Drive : FileSelection->Drives)
    if (DriveIsMarked(*Drive)) marked.push_back(Drive.get());
  // Shares of stored documents; the network itself is never enumerated here.
  if (TFSNetwork* Net = FileSelection->Network.get()) {
    for (int s = 0; s < Net->GetFolderCount(); ++s) {
      TFSNetServer* Server = Net->GetServer(s);
      for (int d = 0; d < Server->GetFolderCount(); ++d) {
        TFSDrive* Share = Server->GetShare(d);
        const bool shareMarked = Net->Marked || Server->Marked || Share->Marked || Share->HasMarks;
        if (shareMarked && !Share->Unmarked && !Server->Unmarked) marked.push_back(Share);
      }
    }
  }
  for (TFSDrive* Drive : marked)
    ListingThreads.push_back(std::make_shared<TTarvexGlobbingThread>(
        *this, FileSelection, *Drive, handOff && !recordsFound ? std::make_shared<TDriveFeed>() : nullptr,
        copyProgress_, recordsFound));
  // Every listing thread is in the list before the first one starts, so none can end the run early; fed drives
  // go to the workers now, and the workers wait for their first files.
  for (auto& Thread : ListingThreads)
    if (Thread->Feed) AddDriveForWorkers(Thread->Drive, Thread->Feed);
  for (auto& Thread : ListingThreads) plat::TThread::StartDetached(Thread);
  return !ListingThreads.empty();
}

bool TTarvexCore::ListingRecordsFound() const {
  // Files listed by name: a worker would record each one without opening it (TTarvexThread::ProcessFile), and
  // nothing is written from it (a preview, or no target) nor shared with a target.
  const TTarvexAction& A = *Action;
  return setup_.ListingsRecordFound && A.ActionType == atFind && !MainHasTerms && !FilterMatcher() &&
         (mode_ == emPreview || A.TargetType == ttNone) && !FileSelection->OnlyFilesWithResults;
}

void TTarvexCore::CreateWorker(TFSDrive* Drive, int32_t Index) {
  auto Worker = std::make_shared<TTarvexThread>(*this, CloneForWorker(), Results->Mode);
  WorkersStarted = true;
  if (!Drive)
    SharedWorkers.push_back(Worker.get());
  else if (Index < 0)
    DriveWorkers.push_back(Worker.get());
  else
    DriveWorkers[size_t(Index)] = Worker.get();
  Workers.push_back(Worker);
  plat::TThread::StartDetached(Worker);
}

void TTarvexCore::GlobbingDone(TTarvexGlobbingThread& Thread) {
  bool finish = false;
  {
    plat::TLockHold hold(ThreadLock);
    try {
      HandListedDrive(Thread);
    } catch (const std::bad_alloc&) {
      ReportErrorAndSettle(tveOutOfMemory, {}, true);
    } catch (const ETarvexOverallException& e) {
      ReportErrorAndSettle(e.ErrorType, e.Message(), true);
    } catch (const Exception& e) {
      ReportErrorAndSettle(tveException, e.Message(), false);
    } catch (const std::exception& e) {
      ReportErrorAndSettle(tveException, plat::Utf8ToUtf16(e.what()), false);
    }
    // Decided in the same hold as the lists changed: once the lock is left, a worker may end the run, and the
    // controller is not touched again.
    finish = RunIsOver() && !finishing_;
    if (finish) finishing_ = true;
  }
  if (finish) FinishRun();
}

void TTarvexCore::HandListedDrive(TTarvexGlobbingThread& Thread) {
  std::erase_if(ListingThreads, [&](const auto& T) { return T.get() == &Thread; });
  ListingActive = !ListingThreads.empty();
  TFSDrive& Drive = Thread.Drive;
  if (Thread.Feed) {
    // The drive is with the workers already: its archives follow its files, and the feed ends.
    {
      plat::TLockHold hold(Thread.Feed->Lock);
      if (!Aborted() && !Stopped())
        Thread.Feed->Items.insert(Thread.Feed->Items.end(), Thread.HeldArchives.begin(), Thread.HeldArchives.end());
      Thread.Feed->Listing = false;
    }
    Flags->NoteWork(true);
  } else if (Thread.RecordsFound) {
    // The listing recorded the drive's files: its archives alone go to the workers.
    if (!Aborted() && !Stopped() && !Thread.HeldArchives.empty()) {
      auto Archives = std::make_shared<TDriveFeed>();
      {
        plat::TLockHold hold(Archives->Lock);
        Archives->Items.assign(Thread.HeldArchives.begin(), Thread.HeldArchives.end());
        Archives->Listing = false;
      }
      AddDriveForWorkers(Drive, std::move(Archives));
    }
  } else if (!Aborted() && !Stopped() && Drive.HasIncluded) {
    // An aborted or stopped run, or a drive without a file to search, only ends the listing.
    AddDriveForWorkers(Drive, nullptr);
  }
  // One worker, and only once every drive has been listed.
  if (SingleThreaded && !Aborted() && !Stopped() && ListingThreads.empty() && !ListedDrives.empty() && Workers.empty())
    CreateWorker(nullptr, -1);
}

void TTarvexCore::AddDriveForWorkers(TFSDrive& Drive, std::shared_ptr<TDriveFeed> Feed) {
  {
    ListedDrives.push_back(&Drive);
    DriveCursors.push_back(nullptr);
    DriveFeeds.push_back(std::move(Feed));
    const bool remote = Drive.IsRemote();
    if (SingleThreaded) {
      DriveWorkers.push_back(nullptr);
      HasSharedDrives = true;
    } else if ((setup_.GrepThreadsLocalDrives && !remote) || (setup_.GrepThreadsNetworkDrives && remote)) {
      if (!SharedWorkers.empty()) {
        DriveWorkers.push_back(SharedWorkers.front());
        SharedWorkers.erase(SharedWorkers.begin());
      } else {
        CreateWorker(&Drive, -1);
      }
    } else {
      DriveWorkers.push_back(nullptr);
      HasSharedDrives = true;
    }
    if (!SingleThreaded)
      while (!Aborted() && !Stopped() && int32_t(Workers.size()) < std::max(setup_.GrepThreadsMin, 1))
        CreateWorker(nullptr, -1);
  }
}

bool TTarvexCore::DriveStillListing(size_t Index) const {
  TDriveFeed* Feed = DriveFeeds[Index].get();
  if (!Feed) return false;
  plat::TLockHold hold(Feed->Lock);
  return Feed->Listing;
}

TFSItem* TTarvexCore::NextOnDrive(size_t Index) {
  if (TDriveFeed* Feed = DriveFeeds[Index].get()) {
    plat::TLockHold hold(Feed->Lock);
    if (Feed->Items.empty()) return nullptr;
    TFSItem* Item = Feed->Items.front();
    Feed->Items.pop_front();
    if (!Feed->Items.empty()) Flags->NoteWork(false);
    return Item;
  }
  TFSDrive* Drive = ListedDrives[Index];
  TFSItem* Cursor = DriveCursors[Index];
  TFSItem* Next = Cursor ? Drive->NextIncludedItem(Cursor, false) : Drive->FirstIncludedItem(false);
  if (Next) DriveCursors[Index] = Next;
  return Next;
}

void TTarvexCore::DropDrive(size_t Index) {
  ListedDrives.erase(ListedDrives.begin() + ptrdiff_t(Index));
  DriveCursors.erase(DriveCursors.begin() + ptrdiff_t(Index));
  DriveFeeds.erase(DriveFeeds.begin() + ptrdiff_t(Index));
  DriveWorkers.erase(DriveWorkers.begin() + ptrdiff_t(Index));
  // The position that was served last moves with the list.
  if (RoundRobinIndex >= int32_t(Index)) --RoundRobinIndex;
}

void TTarvexCore::RemoveWorker(TTarvexThread& Worker) {
  std::replace(DriveWorkers.begin(), DriveWorkers.end(), &Worker, static_cast<TTarvexThread*>(nullptr));
  EraseValue(SharedWorkers, &Worker);
  std::erase_if(Workers, [&](const auto& W) { return W.get() == &Worker; });
}

TFSItem* TTarvexCore::NextFile(TTarvexThread& Worker, bool& Wait) {
  Wait = false;
  if (Aborted() || Stopped()) return nullptr;
  plat::TLockHold hold(ThreadLock);
  if (Stopped()) return nullptr;
  // A dedicated worker serves its own drive first (and waits for it while it is listed).
  auto own = std::find(DriveWorkers.begin(), DriveWorkers.end(), &Worker);
  if (own != DriveWorkers.end()) {
    const size_t i = size_t(own - DriveWorkers.begin());
    if (TFSItem* Item = NextOnDrive(i)) return Item;
    if (DriveStillListing(i)) {
      Wait = true;
      return nullptr;
    }
    DropDrive(i);
    if (ListedDrives.empty() || int32_t(Workers.size()) > setup_.GrepThreadsMin) {
      RemoveWorker(Worker);
      return nullptr;
    }
    SharedWorkers.push_back(&Worker);
  }
  // Round robin over the drives. A drive that is empty just now but still being listed stays; once every
  // drive left is such a drive, the worker waits.
  size_t waiting = 0;  // drives passed in a row that are empty but still listed
  while (!ListedDrives.empty() && waiting < ListedDrives.size()) {
    RoundRobinIndex = RoundRobinIndex + 1 >= int32_t(ListedDrives.size()) ? 0 : RoundRobinIndex + 1;
    const size_t i = size_t(RoundRobinIndex);
    if (HasSharedDrives && DriveWorkers[i]) {
      const bool allDedicated =
          std::none_of(DriveWorkers.begin(), DriveWorkers.end(), [](TTarvexThread* W) { return W == nullptr; });
      if (!allDedicated) continue;
      HasSharedDrives = false;
      if (int32_t(Workers.size()) > setup_.GrepThreadsMin) {
        RemoveWorker(Worker);
        return nullptr;
      }
    }
    if (TFSItem* Item = NextOnDrive(i)) return Item;
    if (DriveStillListing(i)) {
      ++waiting;
      continue;
    }
    DropDrive(i);
    waiting = 0;
  }
  for (size_t i = 0; i < ListedDrives.size() && !Wait; ++i) Wait = DriveStillListing(i);
  return nullptr;
}

void TTarvexCore::WorkerDone(TTarvexThread& Worker) {
  bool finish = false;
  {
    plat::TLockHold hold(ThreadLock);
    RemoveWorker(Worker);
    if (RunIsOver() && !finishing_) finish = finishing_ = true;
  }
  if (finish) FinishRun();
}

void TTarvexCore::ReportError(TTarvexErrorType ErrorType, std::u16string Text, bool Stop) {
  plat::TLockHold hold(ThreadLock);
  if (Stop) Flags->Stopped = true;
  Results->AddError(ErrorType, std::move(Text), false);
}

void TTarvexCore::ReportErrorAndSettle(TTarvexErrorType ErrorType, std::u16string Text, bool Stop) {
  plat::TLockHold hold(ThreadLock);
  ReportError(ErrorType, std::move(Text), Stop);
  if (RunIsOver() && (Stopped() || !Sequence || StepIndex >= LastStep)) Running = false;
}

void TTarvexCore::Abort() {
  Flags->Aborted = true;  // before the lock, so running threads see it early
  Flags->NoteWork(true);  // workers waiting for listed files end
  plat::TLockHold hold(ThreadLock);
  for (auto& W : Workers) W->AbortMatchers();
  if (Paused()) Resume();
}

void TTarvexCore::Pause() {
  plat::TLockHold hold(ThreadLock);
  for (auto& T : ListingThreads) T->Pause();
  for (auto& W : Workers) W->Pause();
  Flags->Paused = true;
}

void TTarvexCore::Resume() {
  plat::TLockHold hold(ThreadLock);
  Flags->Paused = false;
  for (auto& T : ListingThreads) T->Resume();
  for (auto& W : Workers) W->Resume();
}

bool TTarvexCore::TerminateThreads() {
  if (!ThreadLock.try_lock()) return false;
  // Each thread is given up on as soon as its gate is free; one that is inside its gate just now is taken on a
  // later call, so this never waits for a thread.
  bool ended = RunIsOver(), finish = false;
  if (!ended && TryAbandonAll()) {
    for (auto& W : Workers) Results->AddError(tveLockup, W->CurrentPath(), false);
    ClearThreadLists();
    ListingActive = false;
    ThreadsAbandoned = true;
    finish = !finishing_;
    finishing_ = true;
    ended = true;
  }
  ThreadLock.unlock();
  if (finish) FinishRun();
  return ended;
}

void TTarvexCore::AbandonThreads() {
  Flags->Aborted = true;
  for (;;) {
    {
      plat::TLockHold hold(ThreadLock);
      if (TryAbandonAll()) {
        ClearThreadLists();
        return;
      }
    }
    // A gate is held only for a short hand-over; let its holder (perhaps waiting for the thread lock) go on.
    std::this_thread::yield();
  }
}

bool TTarvexCore::TryAbandonAll() {
  bool all = true;
  for (auto& T : ListingThreads) all = T->TryAbandon() && all;
  for (auto& W : Workers) all = W->TryAbandon() && all;
  return all;
}

void TTarvexCore::ClearThreadLists() {
  ListingThreads.clear();
  ListedDrives.clear();
  DriveCursors.clear();
  DriveFeeds.clear();
  DriveWorkers.clear();
  SharedWorkers.clear();
  Workers.clear();
}

bool RunFillsProcessors(const TTarvexRunSetup& Setup, int Processors) {
  // A drive's own worker is taken from the least number first: only a selection over more drives than that makes
  // more, and a selection here is of one drive but for shares of stored documents.
  return std::max(Setup.GrepThreadsMin, 1) + 1 >= Processors;
}
