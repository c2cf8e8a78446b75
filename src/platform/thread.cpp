// The thread class over std::thread.
#include "platform/thread.h"

#include "platform/dispatcher.h"
#include "platform/exceptions.h"

namespace plat {

TThread::~TThread() {
  if (thread_.joinable()) {
    Terminate();
    WaitFor();
  }
}

void TThread::Start() {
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
  id_.store(std::this_thread::get_id());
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
  if (d && d->IsMainThread()) d->RunSynchronizeUntil([this] { return finished_.IsSet(); });
  thread_.join();
}

void TThread::Synchronize(const std::function<void()>& Method) {
  TMainThreadDispatcher* d = MainThreadDispatcher();
  if (!d) throw Exception("No main-thread dispatcher is installed: a worker thread cannot reach the main thread");
  d->Synchronize(Method);
}

}  // namespace plat
