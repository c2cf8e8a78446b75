// The thread class: a thread that is created suspended, started by its owner, asked to terminate by a flag
// that its own code tests, and waited for.
//
// Execute runs on the new thread; DoTerminate runs there too, right after Execute returns or raises. An
// exception that escapes Execute is kept (FatalException) rather than ending the process. Synchronize runs a
// method on the main thread through the installed dispatcher (platform/dispatcher.h).
//
// The thread object belongs to its creator; nothing frees it behind the creator's back. Because Execute is
// virtual, a subclass whose Execute uses its own members must end the thread in its own destructor (Terminate,
// then WaitFor, or whatever its protocol needs); the base destructor does the same only as a last resort.
//
// A thread started with StartDetached instead keeps its own object alive (a shared reference held by the running
// thread) and is never joined: its object goes when the last reference goes, after the thread has finished. Such
// a thread can be given up on: the owner forgets it, and it ends on its own whenever its work returns.
//
// Priority: a background thread yields the processor to the process's other threads (a window's thread above
// all) wherever they compete for it. On Linux each thread has its own nice value, which threads it starts
// inherit; a background thread runs kBackgroundNice steps below the process's main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <thread>

#include "platform/events.h"

namespace plat {

enum class TThreadPriority : uint8_t { Normal, Background };
// How far below the main thread a background thread's nice value lies (capped at the lowest priority, 19).
constexpr int kBackgroundNice = 10;
// Sets the calling thread's priority. Best effort: a system that refuses leaves the thread as it was.
void SetCurrentThreadPriority(TThreadPriority Priority);

class TThread {
 public:
  TThread() = default;
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;
  virtual ~TThread();

  // Starts the thread; a second call does nothing.
  void Start();
  // Starts Thread detached (see above); a second start does nothing.
  static void StartDetached(const std::shared_ptr<TThread>& Thread);
  // Asks the thread to end; its Execute sees it through Terminated.
  void Terminate() { terminated_.store(true); }
  bool Terminated() const { return terminated_.load(); }
  // The priority the thread takes as it starts; set before Start.
  void SetPriority(TThreadPriority Priority) { priority_ = Priority; }
  bool Started() const { return started_.load(); }
  // True once Execute and DoTerminate have returned.
  bool Finished() const { return finished_.IsSet(); }
  // Owner only. Waits until the thread has finished; nothing when it was never started or is the calling thread. On the
  // main thread it runs synchronize calls while it waits, so a thread blocked in Synchronize still ends. A detached
  // thread is waited for in the same way (without a join).
  void WaitFor();
  bool IsCurrentThread() const { return std::this_thread::get_id() == id_.load(); }
  // The exception that escaped Execute, or null.
  std::exception_ptr FatalException() const { return fatal_; }

 protected:
  virtual void Execute() = 0;
  // Runs on the thread after Execute, also when Execute raised. The default does nothing.
  virtual void DoTerminate() {}
  // Runs Method on the main thread and returns when it has run. Raises Exception when no dispatcher is
  // installed.
  static void Synchronize(const std::function<void()>& Method);

 private:
  void Run();

  std::thread thread_;
  std::atomic<std::thread::id> id_{};
  std::atomic<bool> terminated_{false};
  std::atomic<bool> started_{false};
  std::atomic<bool> detached_{false};
  TThreadPriority priority_ = TThreadPriority::Normal;
  TManualResetEvent finished_;
  std::exception_ptr fatal_;  // written by the thread before finished_ is set
};

}  // namespace plat
