// The worker side of the edit bracket: registration, the answers to a restart, synchronising with the main
// thread, and leaving the buffer's list.
#include "textbuffer/VQEditDataThread.h"

#include <algorithm>

#include "textbuffer/VQEditData.h"

TThreadVQEditData::TThreadVQEditData(TVQEditorData& Buffer) : buffer_(&Buffer) {
  std::lock_guard lock(Buffer.ThreadLock);
  Buffer.Threads.push_back(this);
  registered_.store(true);
}

TThreadVQEditData::~TThreadVQEditData() { Shutdown(); }

void TThreadVQEditData::Start() {
  if (registered_.load()) {
    // Holding the worker lock while the thread starts keeps the start out of another thread's edit bracket.
    if (buffer_->ThreadLock.LockUnless([this] { return !registered_.load(); })) {
      plat::TThread::Start();
      buffer_->ThreadLock.unlock();
      return;
    }
  }
  plat::TThread::Start();
}

void TThreadVQEditData::Shutdown() {
  Terminate();
  WakeIfPaused();
  // Inside an edit bracket this thread holds the worker lock, which the ending worker would wait for to leave
  // the list: take it off here first.
  if (registered_.load() && buffer_->ThreadLock.HeldByCurrentThread()) {
    if (registered_.exchange(false)) std::erase(buffer_->Threads, this);
    buffer_->ThreadLock.NotifyWaiters();
  }
  WaitFor();
  // A worker that never ran has not left the list by itself.
  if (registered_.load() && buffer_->ThreadLock.LockUnless([this] { return !registered_.load(); })) {
    if (registered_.exchange(false)) std::erase(buffer_->Threads, this);
    buffer_->ThreadLock.unlock();
  }
}

void TThreadVQEditData::Restart(int64_t Offset) {
  RestartOffset.store(Offset);
  if (!Terminated()) RestartPending.store(true);
}

void TThreadVQEditData::SafeSynchronize(const std::function<void()>& Method) {
  {
    std::lock_guard lock(syncLock_);
    Synchronizing.store(true);
    // An edit on the main thread restarted this worker before it became synchronizing and now waits for its
    // answer, while the worker is about to wait for the main thread: answer now, as a synchronizing worker
    // would have been spared the restart.
    if (restartFromMain_.load() && RestartPending.exchange(false)) IdleEvent.Set();
  }
  struct TClear {
    std::atomic<bool>& Flag;
    ~TClear() { Flag.store(false); }
  };
  TClear clearHere{Synchronizing};  // when the call cannot be made at all
  // The flag is cleared on the main thread as the call completes: once the main thread goes on to an edit,
  // the worker is running again and must be restarted and waited for like any other.
  Synchronize([&] {
    TClear clearOnMain{Synchronizing};
    Method();
  });
}

void TThreadVQEditData::StopForRestart() {
  RestartPending.store(false);
  Terminate();
  IdleEvent.Set();
}

bool TThreadVQEditData::PauseForRestart() {
  Paused.store(true);
  ResumeWanted.store(true);
  ResumeEvent.Reset();
  RestartPending.store(false);
  IdleEvent.Set();
  // Shutdown sets Terminated before it signals ResumeEvent: seen here, or the signal comes after the reset.
  if (!Terminated()) ResumeEvent.Wait();
  Paused.store(false);
  return !Terminated();
}

void TThreadVQEditData::WakeIfPaused() {
  Paused.store(false);
  ResumeWanted.store(false);
  ResumeEvent.Set();
}

void TThreadVQEditData::DoTerminate() {
  Terminate();
  if (RestartPending.exchange(false)) {
    Paused.store(false);
    ResumeWanted.store(false);
    IdleEvent.Set();  // an edit waiting for this worker goes on
  }
  Paused.store(false);
  // The buffer may be waiting for this thread to end while it holds the lock and has already taken the worker
  // off its list: then registered_ turns false and the wait for the lock is given up.
  if (registered_.load() && buffer_->ThreadLock.LockUnless([this] { return !registered_.load(); })) {
    if (registered_.exchange(false)) std::erase(buffer_->Threads, this);
    buffer_->ThreadLock.unlock();
  }
}
