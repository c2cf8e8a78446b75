// The thread class over std::thread.
#include "platform/thread.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/dispatcher.h"
#include "platform/exceptions.h"

namespace plat {

void SetCurrentThreadPriority(TThreadPriority Priority) {
  // PRIO_PROCESS with a thread's id sets that thread alone; the process id names the main thread.
  errno = 0;
  // A nice value of -1 is legal, so only errno, cleared beforehand, tells a failed call from it.
  const int base = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
  if (base == -1 && errno != 0) return;
  // With the main thread at 0 this gives 10; at 12 the sum of 22 is capped to 19.
  const int nice = Priority == TThreadPriority::Background ? std::min(base + kBackgroundNice, 19) : base;
  (void)setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), nice);
}

TThread::~TThread() {
  if (thread_.joinable()) {
    Terminate();
    WaitFor();
  }
}

void TThread::Start() {
  // The exchange lets one caller win, and StartDetached tests the same flag, so an object runs
  // once at most.
  if (started_.exchange(true)) return;
  thread_ = std::thread([this] { Run(); });
  id_.store(thread_.get_id());
}

void TThread::StartDetached(const std::shared_ptr<TThread>& Thread) {
  if (Thread->started_.exchange(true)) return;
  Thread->detached_.store(true);
  // The running thread holds a reference of its own, so the object outlives every other holder if it must.
  std::thread t([Keep = Thread] { Keep->Run(); });
  Thread->id_.store(t.get_id());
  t.detach();
}

void TThread::Run() {
  // The starter stores this id too, but perhaps later; storing it here makes IsCurrentThread right
  // from the start of Execute.
  id_.store(std::this_thread::get_id());
  if (priority_ != TThreadPriority::Normal) SetCurrentThreadPriority(priority_);
  try {
    Execute();
  } catch (...) {
    fatal_ = std::current_exception();
  }
  try {
    DoTerminate();
  } catch (...) {
    if (!fatal_) fatal_ = std::current_exception();
  }
  // Set before the wake-up, because the waiting main thread tests this flag; fatal_ must not be
  // written after it.
  finished_.Set();
  NotifyMainThreadWaiters();
}

void TThread::WaitFor() {
  if (detached_.load()) {
    if (IsCurrentThread()) return;
    TMainThreadDispatcher* d = MainThreadDispatcher();
    if (d && d->IsMainThread())
      d->RunSynchronizeUntil([this] { return finished_.IsSet(); });
    else
      finished_.Wait();
    return;
  }
  if (!thread_.joinable() || IsCurrentThread()) return;
  TMainThreadDispatcher* d = MainThreadDispatcher();
  // Joining at once would deadlock with a thread blocked in Synchronize, so the main thread serves
  // such calls until finished_ is set.
  if (d && d->IsMainThread()) d->RunSynchronizeUntil([this] { return finished_.IsSet(); });
  thread_.join();
}

void TThread::Synchronize(const std::function<void()>& Method) {
  TMainThreadDispatcher* d = MainThreadDispatcher();
  if (!d) throw Exception("No main-thread dispatcher is installed: a worker thread cannot reach the main thread");
  d->Synchronize(Method);
}

}  // namespace plat
