// Manual-reset events over a mutex and a condition variable.
#include "platform/events.h"

#include <algorithm>

namespace plat {

// Lets threads block until a flag guarded by a mutex turns true; it stays true until reset, so
// late waiters pass at once. The wait for several events takes them in turn.
void TManualResetEvent::Set() {
  {
    std::lock_guard lock(mutex_);
    signalled_ = true;
  }
  cv_.notify_all();
}

void TManualResetEvent::Reset() {
  std::lock_guard lock(mutex_);
  signalled_ = false;
}

bool TManualResetEvent::IsSet() const {
  std::lock_guard lock(mutex_);
  return signalled_;
}

void TManualResetEvent::Wait() const {
  std::unique_lock lock(mutex_);
  cv_.wait(lock, [this] { return signalled_; });
}

bool TManualResetEvent::WaitFor(std::chrono::milliseconds Timeout) const {
  std::unique_lock lock(mutex_);
  return cv_.wait_for(lock, Timeout, [this] { return signalled_; });
}

bool WaitForAll(std::span<const TManualResetEvent* const> Events, std::chrono::milliseconds Timeout) {
  const auto deadline = std::chrono::steady_clock::now() + Timeout;
  for (const TManualResetEvent* e : Events) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // One deadline covers the whole list: of 100 ms, a first wait of 70 leaves about 30. Past it,
    // a zero wait still accepts an event already signalled.
    if (!e->WaitFor(std::max(left, std::chrono::milliseconds(0)))) return false;
  }
  return true;
}

}  // namespace plat
