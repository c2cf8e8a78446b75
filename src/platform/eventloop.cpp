// The plain event loop.
#include "platform/eventloop.h"

#include <algorithm>
#include <cassert>

namespace plat {

namespace {
// How long RunUntil sleeps at most before it tests its condition again.
constexpr std::chrono::milliseconds kRunUntilSlice(5);
}  // namespace

void TEventLoop::Post(TTask Task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(Task));
  }
  cv_.notify_all();
}

void TEventLoop::WakeMainThread() {
  {
    std::lock_guard lock(mutex_);
    wake_ = true;
  }
  cv_.notify_all();
}

void TEventLoop::Quit() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  cv_.notify_all();
}

int TEventLoop::ProcessPending() {
  assert(IsMainThread() && "only the loop's owner runs its tasks");
  std::deque<TTask> now;
  {
    std::lock_guard lock(mutex_);
    wake_ = false;
    now.swap(tasks_);
  }
  CheckSynchronize();
  int ran = 0;
  for (TTask& t : now) {
    t();
    ++ran;
    CheckSynchronize();
  }
  return ran;
}

void TEventLoop::Run() {
  for (;;) {
    ProcessPending();
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return quit_ || wake_ || !tasks_.empty(); });
    if (quit_) {
      quit_ = false;
      return;
    }
  }
}

bool TEventLoop::RunUntil(const std::function<bool()>& Done, std::chrono::milliseconds Timeout) {
  const auto deadline = std::chrono::steady_clock::now() + Timeout;
  for (;;) {
    ProcessPending();
    if (Done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // Done() may turn true on another thread without a task arriving: look again after a short slice.
    std::unique_lock lock(mutex_);
    cv_.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() + kRunUntilSlice),
                   [this] { return wake_ || !tasks_.empty(); });
  }
}

}  // namespace plat
