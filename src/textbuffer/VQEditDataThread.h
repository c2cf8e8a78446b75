// The base class of every background worker that reads a text buffer while the buffer is edited (syntax
// colouring, folding, navigation, paragraph layout).
//
// The protocol keeps workers and edits apart without locking every read. A worker registers with its buffer
// when it is created. The outermost BeginChange of an edit calls Restart on every running worker and waits
// until each has answered at one of its safe points, by stopping or by pausing, and signalled IdleEvent. The
// outermost EndChange tells each worker by how many bytes the buffer grew or shrank (DataChanged) and resumes
// the paused ones. A worker blocked in SafeSynchronize is neither restarted nor waited for by an edit made on
// the main thread, since the main thread would otherwise wait for a worker that waits for the main thread.
//
// What Execute must do:
//   1. Test RestartPending (and Terminated) often, at points where it holds no position that an edit could
//      invalidate.
//   2. When RestartPending is set, answer with StopForRestart() and leave Execute, or with PauseForRestart()
//      and continue from RestartOffset when it returns true (leave Execute when it returns false).
//   3. Reach the main thread only through SafeSynchronize.
//
// Ownership: the worker belongs to its creator. The buffer never frees it: ClearData and the buffer's
// destructor stop it (terminate, wake, wait) and take it off the list. A subclass calls Shutdown() first in
// its destructor, so that Execute has ended before the subclass's members go.
//
// The flags are atomics; the events order them: a worker writes its flags before it signals IdleEvent, and
// the editing thread writes Paused and ResumeWanted before it signals ResumeEvent.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

#include "platform/events.h"
#include "platform/thread.h"

class TVQEditorData;

class TThreadVQEditData : public plat::TThread {
 public:
  // Creates the worker suspended and registers it with Buffer (which must outlive the registration: the
  // buffer takes it off its list when it stops it). The owner starts it with Start.
  explicit TThreadVQEditData(TVQEditorData& Buffer);
  // Shutdown, then the thread's own end.
  ~TThreadVQEditData() override;

  // Starts the thread. Waits while another thread holds an edit bracket of the buffer, so that a worker never
  // begins reading in the middle of someone else's edit.
  void Start();
  // Asks the thread to end, wakes it when it is paused, and waits for it. May be called inside an edit bracket of
  // the buffer (from an observer's report): the worker is then taken off the buffer's list first.
  void Shutdown();

  // RestartOffset := Offset; RestartPending := true unless the thread has been told to terminate. A subclass
  // may extend it. Called only by BeginChange and ClearData, on the editing thread, with the worker lock held.
  virtual void Restart(int64_t Offset);
  // Delta bytes were inserted (negative: removed) over a whole edit bracket at RestartOffset: shift the offsets
  // the worker keeps. Called on the editing thread with the worker lock held, while the worker is stopped,
  // paused, blocked in SafeSynchronize, or not started.
  virtual void DataChanged(int64_t Delta) = 0;

  // Runs Method on the main thread while the worker counts as Synchronizing. The flag is cleared on the main
  // thread when Method has run, before the main thread can begin another edit. Entering it while an edit on
  // the main thread waits for this worker's answer gives that answer (the worker is out of the edit's way
  // until the main thread serves the call, which it does only after the edit).
  void SafeSynchronize(const std::function<void()>& Method);

  TVQEditorData* Buffer() const { return buffer_; }
  bool IsRegistered() const { return registered_.load(); }

  std::atomic<bool> Synchronizing{false};   // the worker waits in SafeSynchronize for the main thread
  std::atomic<bool> RestartPending{false};  // an edit asked the worker to stop or pause at its next safe point
  plat::TManualResetEvent IdleEvent;        // signalled when the worker has stopped or paused for an edit
  std::atomic<bool> Paused{false};          // the worker waits on ResumeEvent
  std::atomic<bool> ResumeWanted{false};    // the next outermost EndChange must wake the worker
  plat::TManualResetEvent ResumeEvent;      // a paused worker waits on it
  std::atomic<int64_t> RestartOffset{0};    // byte offset of the edit that asked for the restart

 protected:
  // The answers to a restart request, for Execute. StopForRestart: clears RestartPending, marks the thread
  // terminated and signals IdleEvent; Execute must then return. PauseForRestart: sets Paused and ResumeWanted,
  // resets ResumeEvent, clears RestartPending, signals IdleEvent and waits on ResumeEvent; true when the
  // worker should go on from RestartOffset, false when it was woken to terminate.
  void StopForRestart();
  bool PauseForRestart();

  // Marks the thread terminated; when a restart is pending, answers it (so an edit waiting for this worker is
  // released); then leaves the buffer's list of workers.
  void DoTerminate() override;

 private:
  friend class TVQEditorData;

  // Wakes a paused worker (clears Paused and ResumeWanted, signals ResumeEvent).
  void WakeIfPaused();

  TVQEditorData* const buffer_;
  // True while the worker is on its buffer's list. Cleared by the buffer (under its worker lock) when it
  // stops the worker, or by the worker when it leaves the list itself.
  std::atomic<bool> registered_{false};
  // Set by BeginChange before it restarts the worker: the edit runs on the main thread.
  std::atomic<bool> restartFromMain_{false};
  // Makes "BeginChange decides whether the worker is synchronizing and restarts it" and "SafeSynchronize
  // marks the worker synchronizing and looks for a pending restart" exclude each other.
  std::mutex syncLock_;
};
