// The pause and abort test of a run's threads, their gate to shared state, and the listing thread.
#include "core/TarvexThreadBase.h"

#include <new>

#include "core/TarvexCore.h"
#include "core/TarvexFolderListers.h"
#include "model/TarvexExceptions.h"
#include "model/TarvexFSCopyProgress.h"
#include "model/TarvexFileSelection.h"
#include "model/TarvexSearchPrefs.h"
#include "platform/messages.h"
#include "platform/strings.h"

uint64_t TTarvexRunFlags::WorkGeneration() const {
  std::lock_guard<std::mutex> hold(workLock_);
  return workGeneration_;
}

void TTarvexRunFlags::NoteWork(bool All) {
  {
    std::lock_guard<std::mutex> hold(workLock_);
    ++workGeneration_;
  }
  if (All)
    workChanged_.notify_all();
  else
    workChanged_.notify_one();
}

void TTarvexRunFlags::WaitForWork(uint64_t Seen, std::chrono::milliseconds Timeout) {
  std::unique_lock<std::mutex> hold(workLock_);
  workChanged_.wait_for(hold, Timeout, [&] { return workGeneration_ != Seen; });
}

TTarvexThreadBase::TTarvexThreadBase(TTarvexCore& Core) : Core(Core), Flags(Core.Flags) {
  if (Core.Setup().BackgroundThreads) SetPriority(plat::TThreadPriority::Background);
  // Threads are made under the controller's thread lock, as Pause and Resume run: one made while the run is
  // paused starts paused.
  if (!Flags->Paused.load()) PauseEvent.Set();
}

TTarvexThreadBase::~TTarvexThreadBase() = default;

bool TTarvexThreadBase::CheckAbort() {
  if (Terminated() || abandoned_.load()) return true;
  // Resume sets the event after clearing the flag, so a pause that ends between the test and the wait does not
  // hold the thread.
  if (Flags->Paused.load()) PauseEvent.Wait();
  return Terminated() || abandoned_.load() || Flags->Aborted.load() || Flags->Stopped.load();
}

bool TTarvexThreadBase::TryAbandon() {
  std::unique_lock<std::mutex> hold(gate_, std::try_to_lock);
  if (!hold.owns_lock()) return false;
  abandoned_.store(true);
  Terminate();
  PauseEvent.Set();
  return true;
}

// A folder that cannot be listed (no permission, gone during the run) is an ordinary error, named with its
// reason.
std::u16string GlobErrorText(const std::u16string& Path, const std::u16string& Message) {
  return u"Unable to list the folder or archive " + Path + (Message.empty() ? u"" : u": " + Message);
}

TTarvexGlobbingThread::TTarvexGlobbingThread(TTarvexCore& Core, std::shared_ptr<TTarvexFileSelection> Selection,
                                             TFSDrive& Drive, std::shared_ptr<TDriveFeed> Feed,
                                             std::shared_ptr<TFSCopyProgress> Copy, bool RecordsFound)
    : TTarvexThreadBase(Core),
      Drive(Drive),
      Feed(std::move(Feed)),
      RecordsFound(RecordsFound),
      handedHook_(Core.Setup().OnFilesHandedOut),
      listers_(Core.Setup().ListersPerDrive),
      selection_(std::move(Selection)),
      copy_(std::move(Copy)) {}

TTarvexGlobbingThread::~TTarvexGlobbingThread() {
  // Records never added (an abandoned listing) point at items of a tree that may be gone: they are left alone.
  for (auto& f : found_) (void)f.release();
}

void TTarvexGlobbingThread::FolderListed(TFSFolder& Folder) {
  // What lies inside an archive is never a run item: the archive goes as one unit, once the listing is over.
  if (Folder.ArchiveOfFolder()) return;
  if (RecordsFound) {
    RecordFolder(Folder);
    return;
  }
  batch_.clear();
  for (const auto& File : Folder.Files)
    if (File->Included) batch_.push_back(File.get());
  if (batch_.empty()) return;
  const bool handed = Shared([&] {
    plat::TLockHold hold(Feed->Lock);
    Feed->Items.insert(Feed->Items.end(), batch_.begin(), batch_.end());
  });
  if (!handed) return;
  Flags->NoteWork(false);
  if (handedHook_) handedHook_();
}

void TTarvexGlobbingThread::RecordFolder(TFSFolder& Folder) {
  // As a worker records a file it lists without opening: its record, marked found.
  Shared([&] {
    const TTarvexResults& results = *Core.Results;
    for (const auto& File : Folder.Files) {
      if (!File->Included) continue;
      found_.push_back(results.CreateFileSource(File.get()));
      found_.back()->MarkMatched();
      foundBytes_ += File->FileSize();
    }
  });
}

void TTarvexGlobbingThread::AddFound() {
  if (found_.empty()) return;
  const int32_t files = int32_t(found_.size());
  Shared([&] {
    TTarvexResults* results = Core.Results.get();
    for (auto& f : found_) results->AddFile(std::move(f), 0);
    found_.clear();
    Core.AddGrepped(files, foundBytes_);
    foundBytes_ = 0;
    if (Core.UpdateRequested.exchange(false) || Core.AutoUpdate.load())
      Core.PostToResultsWindow(Core.Setup().ResultsWindow, plat::WM_RESULTSCHANGED);
  });
}

void TTarvexGlobbingThread::GlobError(const std::u16string& Path, const std::u16string& Message) {
  errors_.emplace_back(tveGlob, GlobErrorText(Path, Message));
}

bool TTarvexGlobbingThread::GlobProgress(int32_t IncludedFiles, int32_t ListedFiles, int64_t IncludedBytes) {
  if (CheckAbort()) return false;
  if (ListedFiles > 0) Shared([&] { Core.AddGlobbed(IncludedFiles, ListedFiles, IncludedBytes); });
  return true;
}

void TTarvexGlobbingThread::Execute() {
  TTarvexErrorType failure = tveNone;
  std::u16string failureText;
  bool stop = false;
  try {
    TFSGlobCallbacks callbacks;
    callbacks.OnError = [this](const std::u16string& Path, const std::u16string& Message) { GlobError(Path, Message); };
    callbacks.OnFolderDone = [this](int32_t Included, int32_t Listed, int64_t Bytes) {
      return GlobProgress(Included, Listed, Bytes);
    };
    if (Feed || RecordsFound) callbacks.OnFolderListed = [this](TFSFolder& Folder) { FolderListed(Folder); };
    if (RecordsFound) callbacks.OnFolderReleased = [this] { AddFound(); };
    // A selection still being copied: the glob follows the copy of the drive folder by folder.
    if (copy_ && copy_->Covers(Drive)) callbacks.AwaitCopy = [this](const TFSFolder* Folder) { copy_->Await(Folder); };
    // Helpers read folders ahead of the glob; they end (and are joined) before the drive goes to the workers.
    std::unique_ptr<TFolderListers> listers;
    if (listers_ > 1) {
      if (copy_ && !selection_->KeepListings) copy_->Await(nullptr);  // the marks of the whole drive are read next
      // Without kept listings, and with masks that leave files out, the glob reads the size and date of the files
      // it keeps only, and none when the run reads none (see ScanListed); otherwise every file is kept and the
      // helpers read them as they list.
      const auto detail =
          !selection_->KeepListings && (selection_->SkipsFileInfo || MasksMayLeaveFilesOut(selection_.get(), Drive))
              ? plat::TListDetail::KindOnly
              : plat::TListDetail::Full;
      // The exclusions and the order of each listing are settled by the helpers: the glob builds the tree alone.
      listers = std::make_unique<TFolderListers>(listers_ - 1, HasSearchPrefs() && SearchPrefs().HiddenFiles, Flags,
                                                 detail, PrepareListing);
      callbacks.ListFolder = [&](const std::u16string& Path, bool IncludeHidden, std::vector<plat::TDirEntry>& Entries,
                                 std::u16string& Error) { return listers->List(Path, IncludeHidden, Entries, Error); };
      callbacks.ListsPrepared = true;
      callbacks.OnFolderAhead = [&](const std::u16string& Path) { listers->Ahead(Path); };
    }
    Drive.Glob(true, false, callbacks);
    listers.reset();
    if (copy_) copy_->Await(nullptr);
    if (selection_->OnlyFilesWithResults) Drive.DetachResults();
  } catch (const EFSGlobAbort&) {
    // The run was aborted, stopped or paused into an abort: nothing to report.
  } catch (const ETarvexOverallException& e) {
    failure = e.ErrorType;
    failureText = e.Message();
    stop = true;
  } catch (const std::bad_alloc&) {
    failure = tveOutOfMemory;
    stop = true;
  } catch (const Exception& e) {
    failure = tveException;
    failureText = e.Message();
  } catch (const std::exception& e) {
    failure = tveException;
    failureText = plat::Utf8ToUtf16(e.what());
  }
  // The end of the listing reads the whole tree, and the owner takes it back once the run is over.
  if (copy_) copy_->Await(nullptr);
  // The archives follow the files once the listing is over (also a listing that failed part way: what it
  // listed is searched, as a drive handed over as a whole would be).
  if ((Feed || RecordsFound) && !stop) {
    try {
      HeldArchives = Drive.IncludedArchives(false);
    } catch (const std::bad_alloc&) {
      failure = tveOutOfMemory;
      stop = true;
    }
  }
  // What the last folders found (a glob that held its drive's lock throughout adds it all here), also when the
  // listing ended early: those files were found, as files a worker took before an abort are.
  try {
    AddFound();
  } catch (const std::bad_alloc&) {
    failure = tveOutOfMemory;
    stop = true;
  }
  Shared([&] {
    if (!errors_.empty()) {
      TTarvexResults* results = Core.Results.get();
      for (auto& [kind, text] : errors_) results->AddError(kind, std::move(text), false);
    }
    if (failure != tveNone) Core.ReportError(failure, std::move(failureText), stop);
    Core.GlobbingDone(*this);
  });
}
