// The threads of a run: the base every listing thread and worker shares (one pause and abort test, and the
// gate through which a thread reaches the run's shared state), and the listing thread that walks one drive.
//
// Threads are started detached (plat::TThread::StartDetached): each keeps its own object alive while it runs,
// and the controller holds further references in its lists. No thread of a run is ever killed. When the
// controller gives up on a thread that does not end after an abort (TTarvexCore::TerminateThreads), the thread
// is abandoned: its gate is closed, so from then on it never reaches the controller, the results or the file
// selection again (every such access goes through Shared, which tests the mark under the gate), and it ends on
// its own whenever the call it hangs in returns. What it still reads while it hangs stays alive by reference
// counting: the run's flags, the thread object with everything it owns, and (for a listing thread) the working
// file selection.
//
// Lock order: a thread's gate before the controller's locks. The controller takes a gate only with a try while
// it holds its thread lock, so the two never wait for each other.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "model/TarvexWords.h"
#include "platform/events.h"
#include "platform/lockrules.h"
#include "platform/thread.h"

class TTarvexCore;
class TTarvexFileSelection;
class TFSCopyProgress;
class TFSDrive;
class TFSFolder;
class TFSItem;
class TResultsFileSource;

// The flags every thread of a run reads without a lock: the controller sets them, each thread holds a
// reference, so a thread that outlives the controller still reads valid memory.
struct TTarvexRunFlags {
  std::atomic<bool> Aborted{false};
  std::atomic<bool> Stopped{false};  // a thread reported a fatal error
  std::atomic<bool> Paused{false};

  // Workers that find nothing to take while a listing goes on wait for more work here. Every hand-off of
  // listed items, the end of a listing and an abort count the generation up; a worker reads it before it asks
  // for an item, so a hand-off between its question and its wait is never missed.
  uint64_t WorkGeneration() const;
  // All: every waiting worker must look again (a listing ended, an abort); else one waiting worker is woken
  // for new files, and a worker that takes one of several wakes the next.
  void NoteWork(bool All);
  // Waits until the generation differs from Seen, at most Timeout.
  void WaitForWork(uint64_t Seen, std::chrono::milliseconds Timeout);

 private:
  mutable std::mutex workLock_;
  std::condition_variable workChanged_;
  uint64_t workGeneration_ = 0;
};

// The items a listing hands to the workers while it goes on (one per drive, shared by the listing thread and
// the controller's drive list): the listing appends a folder's files at a time, the workers take from the front
// (TTarvexCore::NextFile), and Listing turns false once nothing more will come. Lock is held alone: nothing is
// taken or waited for under it, so the listing may take it under its drive's lock.
struct TDriveFeed {
  plat::TMutex Lock;
  std::deque<TFSItem*> Items TV_GUARDED_BY(Lock);
  bool Listing TV_GUARDED_BY(Lock) = true;
};

class TTarvexThreadBase : public plat::TThread {
 public:
  explicit TTarvexThreadBase(TTarvexCore& Core);
  ~TTarvexThreadBase() override;

  // Set: the thread runs; reset while the run is paused. Created set unless the run is paused.
  plat::TManualResetEvent PauseEvent;

  // The one pause and abort test of the run's threads: true when the thread must stop (told to terminate,
  // abandoned, the run aborted or stopped); waits while the run is paused.
  bool CheckAbort();
  void Pause() { PauseEvent.Reset(); }
  void Resume() { PauseEvent.Set(); }

  // Runs Work with the run's shared state, unless the thread has been abandoned; false when it has.
  template <class TWork>
  bool Shared(TWork&& Work) {
    std::lock_guard<std::mutex> hold(gate_);
    if (abandoned_.load()) return false;
    Work();
    return true;
  }
  // Controller, under its thread lock: abandons the thread when its gate is free at once; false when the thread
  // is inside Shared just now (the caller tries again later). The thread is also told to terminate and woken
  // from a pause.
  bool TryAbandon();
  bool Abandoned() const { return abandoned_.load(); }

 protected:
  // Reached only inside Shared.
  TTarvexCore& Core;
  std::shared_ptr<TTarvexRunFlags> Flags;

 private:
  std::mutex gate_;
  std::atomic<bool> abandoned_{false};
};

// The listing thread of one drive: lists its folders, marks the included files and reports the counts, then
// hands the drive to the workers (TTarvexCore::GlobbingDone).
//
// With a feed the workers start while the listing goes on: each folder's included files go to the
// controller as soon as the glob has finished the folder (TFSGlobCallbacks::OnFolderListed), a batch per
// folder. Archives follow when the listing has ended (HeldArchives): a worker that opens one lists inside it
// under the drive's lock, which the listing holds throughout.
//
// A run that only lists files by name (nothing read from them, nothing written) has no work for a worker in a
// plain file: the listing records each folder's included files as found itself (RecordsFound), and only the
// archives go to workers once the listing is over.
class TTarvexGlobbingThread : public TTarvexThreadBase {
 public:
  // Feed: where the listing hands out the drive's files while it goes on; nullptr when the drive goes to the
  // workers only once it is listed, or when the listing records the files itself (RecordsFound).
  // Copy: the progress of the selection's copy, which the listing follows while it goes on (may be null).
  TTarvexGlobbingThread(TTarvexCore& Core, std::shared_ptr<TTarvexFileSelection> Selection, TFSDrive& Drive,
                        std::shared_ptr<TDriveFeed> Feed, std::shared_ptr<TFSCopyProgress> Copy = nullptr,
                        bool RecordsFound = false);
  ~TTarvexGlobbingThread() override;

  TFSDrive& Drive;
  const std::shared_ptr<TDriveFeed> Feed;
  // The listing adds a found record for every included file itself; the workers get the archives only.
  const bool RecordsFound;
  // The drive's archives that a run hands out, in tree order: collected when the listing has ended.
  std::vector<TFSItem*> HeldArchives;

 protected:
  void Execute() override;

 private:
  // The listing's callbacks.
  void GlobError(const std::u16string& Path, const std::u16string& Message);
  bool GlobProgress(int32_t IncludedFiles, int32_t ListedFiles, int64_t IncludedBytes);
  void FolderListed(TFSFolder& Folder);
  // RecordsFound: a folder's included files become found records (under the drive's lock, which guards the
  // items), and join the results once the lock is let go (AddFound; the results' lock is never taken under a
  // drive's lock).
  void RecordFolder(TFSFolder& Folder);
  void AddFound();

  std::vector<TFSItem*> batch_;                             // one folder's files on their way to the controller
  std::vector<std::unique_ptr<TResultsFileSource>> found_;  // RecordsFound: records on their way to the results
  int64_t foundBytes_ = 0;
  std::function<void()> handedHook_;
  const int32_t listers_;  // threads that list the drive, the glob's own included

  std::shared_ptr<TTarvexFileSelection> selection_;  // kept alive while the listing runs
  const std::shared_ptr<TFSCopyProgress> copy_;
  // Errors of folders, added to the results once the drive's lock is released (the results' lock is never
  // taken under a drive's lock).
  std::vector<std::pair<TTarvexErrorType, std::u16string>> errors_;
};

// The text of a listing error: the folder or archive, then the system's message.
std::u16string GlobErrorText(const std::u16string& Path, const std::u16string& Message);
