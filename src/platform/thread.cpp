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
  if (TMainThreadDispatcher* d = MainThreadDispatcher()) d->NotifySynchronizeWaiters();
}

void TThread::WaitFor() {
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
