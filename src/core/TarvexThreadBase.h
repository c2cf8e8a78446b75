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
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "model/TarvexWords.h"
#include "platform/events.h"
#include "platform/thread.h"

class TTarvexCore;
class TTarvexFileSelection;
class TFSDrive;

// The flags every thread of a run reads without a lock: the controller sets them, each thread holds a
// reference, so a thread that outlives the controller still reads valid memory.
struct TTarvexRunFlags {
  std::atomic<bool> Aborted{false};
  std::atomic<bool> Stopped{false};  // a thread reported a fatal error
  std::atomic<bool> Paused{false};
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
class TTarvexGlobbingThread : public TTarvexThreadBase {
 public:
  TTarvexGlobbingThread(TTarvexCore& Core, std::shared_ptr<TTarvexFileSelection> Selection, TFSDrive& Drive);

  TFSDrive& Drive;

 protected:
  void Execute() override;

 private:
  // The listing's callbacks.
  void GlobError(const std::u16string& Path, const std::u16string& Message);
  bool GlobProgress(int32_t IncludedFiles, int32_t ListedFiles, int64_t IncludedBytes);

  std::shared_ptr<TTarvexFileSelection> selection_;  // kept alive while the listing runs
  // Errors of folders, added to the results once the drive's lock is released (the results' lock is never
  // taken under a drive's lock).
  std::vector<std::pair<TTarvexErrorType, std::u16string>> errors_;
};

// The text of a listing error: the folder or archive, then the system's message.
std::u16string GlobErrorText(const std::u16string& Path, const std::u16string& Message);
