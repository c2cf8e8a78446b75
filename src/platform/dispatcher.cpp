// The main-thread dispatcher's synchronize queue and the process-wide dispatcher pointer.
#include "platform/dispatcher.h"

#include <atomic>
#include <exception>

namespace plat {

// One waiting Synchronize: lives on the calling worker's stack until Done is set under the dispatcher's mutex.
struct TMainThreadDispatcher::TSyncCall {
  const TTask* Method;
  std::exception_ptr Error;
  bool Done = false;
};

TMainThreadDispatcher::TMainThreadDispatcher() : owner_(std::this_thread::get_id()) {}

TMainThreadDispatcher::~TMainThreadDispatcher() = default;

void TMainThreadDispatcher::Synchronize(const TTask& Method) {
  if (IsMainThread()) {
    Method();
    return;
  }
  TSyncCall call{&Method, nullptr};
  {
    std::lock_guard lock(mutex_);
    calls_.push_back(&call);
  }
  cv_.notify_all();
  WakeMainThread();
  {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return call.Done; });
  }
  if (call.Error) std::rethrow_exception(call.Error);
}

bool TMainThreadDispatcher::CheckSynchronize() {
  bool ran = false;
  for (;;) {
    TSyncCall* call;
    {
      std::lock_guard lock(mutex_);
      if (calls_.empty()) break;
      call = calls_.front();
      calls_.pop_front();
    }
    std::exception_ptr error;
    try {
      (*call->Method)();
    } catch (...) {
      error = std::current_exception();
    }
    {
      std::lock_guard lock(mutex_);
      call->Error = std::move(error);  // the caller holds the only reference: it frees what it rethrows
      call->Done = true;
    }
    cv_.notify_all();
    ran = true;
  }
  return ran;
}

void TMainThreadDispatcher::RunSynchronizeUntil(const std::function<bool()>& Done) {
  for (;;) {
    CheckSynchronize();
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return !calls_.empty() || Done(); });
    if (calls_.empty()) return;  // Done() holds and no call waits
  }
}

void TMainThreadDispatcher::NotifySynchronizeWaiters() {
  { std::lock_guard lock(mutex_); }  // a waiter between its test and its wait sees the change or the notify
  cv_.notify_all();
}

namespace {
std::atomic<TMainThreadDispatcher*> gDispatcher{nullptr};
// Held while the pointer changes and while a finishing thread notifies through it.
std::mutex gDispatcherLock;
}  // namespace

TMainThreadDispatcher* MainThreadDispatcher() { return gDispatcher.load(); }

void SetMainThreadDispatcher(TMainThreadDispatcher* Dispatcher) {
  std::lock_guard hold(gDispatcherLock);
  gDispatcher.store(Dispatcher);
}

void NotifyMainThreadWaiters() {
  std::lock_guard hold(gDispatcherLock);
  if (TMainThreadDispatcher* d = gDispatcher.load()) d->NotifySynchronizeWaiters();
}

bool IsMainThread() {
  TMainThreadDispatcher* d = gDispatcher.load();
  return d && d->IsMainThread();
}

}  // namespace plat
