// The main-thread dispatcher: how worker threads reach the thread that owns the windows (or the event loop of
// a windowless program).
//
// "Posting a message" becomes Post, a call queued onto the owner's loop; "synchronize" becomes Synchronize,
// a blocking call that runs on the owner's thread while the caller waits. The GUI programs back it with the
// Qt event loop, the managers and the windowless run and the tests with TEventLoop (platform/eventloop.h).
//
// Synchronize calls wait in a queue of their own, apart from posted calls, so that a main thread that waits
// for a worker to end (TThread::WaitFor) can run just those calls and nothing else: a worker blocked in
// Synchronize then still ends, and nothing else re-enters the main thread's code.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace plat {

class TMainThreadDispatcher {
 public:
  using TTask = std::function<void()>;

  TMainThreadDispatcher(const TMainThreadDispatcher&) = delete;
  TMainThreadDispatcher& operator=(const TMainThreadDispatcher&) = delete;
  virtual ~TMainThreadDispatcher();

  // True on the thread that owns this dispatcher (the one that created it).
  bool IsMainThread() const { return std::this_thread::get_id() == owner_; }

  // Queues Task to run later on the main thread, after the tasks posted before it; returns at once.
  virtual void Post(TTask Task) = 0;

  // Runs Method on the main thread and returns when it has run; an exception it raises is raised again here.
  // On the main thread itself Method runs at once.
  void Synchronize(const TTask& Method);

  // Main thread only: runs the synchronize calls that wait now; true when it ran any.
  bool CheckSynchronize();

  // Main thread only: waits until Done() is true, running synchronize calls meanwhile. Whoever makes Done()
  // true must call NotifySynchronizeWaiters afterwards.
  void RunSynchronizeUntil(const std::function<bool()>& Done);
  void NotifySynchronizeWaiters();

 protected:
  TMainThreadDispatcher();
  // Asks the main thread's loop to call CheckSynchronize soon (a synchronize call is waiting).
  virtual void WakeMainThread() = 0;

 private:
  struct TSyncCall;
  std::thread::id owner_;
  std::mutex mutex_;
  std::condition_variable cv_;  // a call was queued, or a RunSynchronizeUntil condition may have changed
  std::deque<TSyncCall*> calls_;
};

// The process's dispatcher, or nullptr when none is installed (a program without a main loop). Installed by
// the program (or a test) before the first worker thread starts; the pointer is not owned.
TMainThreadDispatcher* MainThreadDispatcher();
// Once it has returned, no thread still notifies the previous dispatcher (see NotifyMainThreadWaiters), so that
// one may be destroyed.
void SetMainThreadDispatcher(TMainThreadDispatcher* Dispatcher);
// NotifySynchronizeWaiters of the installed dispatcher, if any: what a finishing thread calls, safe against the
// dispatcher being replaced and destroyed meanwhile.
void NotifyMainThreadWaiters();
// True on the installed dispatcher's thread; false when none is installed.
bool IsMainThread();

}  // namespace plat
