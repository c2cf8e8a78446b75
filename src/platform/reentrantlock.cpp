// The re-entrant lock over a mutex and a condition variable.
#include "platform/reentrantlock.h"

#include <cassert>

namespace plat {

void TReentrantLock::lock() {
  const auto me = std::this_thread::get_id();
  std::unique_lock g(mutex_);
  if (depth_ > 0 && owner_ == me) {
    ++depth_;
    return;
  }
  // Counted before the wait gives up mutex_, so that LockYielding callers see this thread and hold
  // back.
  ++lockWaiters_;
  cv_.wait(g, [this] { return depth_ == 0; });
  // Needs no notify: the lock is taken before mutex_ is released, and the unlock() that frees it
  // wakes the LockYielding waiters.
  --lockWaiters_;
  owner_ = me;
  depth_ = 1;
}

bool TReentrantLock::try_lock() {
  const auto me = std::this_thread::get_id();
  std::lock_guard g(mutex_);
  if (depth_ > 0 && owner_ != me) return false;
  owner_ = me;
  ++depth_;
  return true;
}

void TReentrantLock::unlock() {
  std::lock_guard g(mutex_);
  assert(depth_ > 0 && owner_ == std::this_thread::get_id() && "unlock by a thread that does not hold the lock");
  if (--depth_ > 0) return;
  owner_ = std::thread::id();
  // Under the mutex: once a waiter can take the lock, this thread no longer touches the object, so the next
  // owner may destroy it.
  cv_.notify_all();
}

bool TReentrantLock::LockUnless(const std::function<bool()>& GiveUp) {
  const auto me = std::this_thread::get_id();
  std::unique_lock g(mutex_);
  if (depth_ > 0 && owner_ == me) {
    ++depth_;
    return true;
  }
  cv_.wait(g, [&] { return depth_ == 0 || GiveUp(); });
  // depth_ decides, not GiveUp(): a lock found free is taken even when GiveUp() is true.
  if (depth_ != 0) return false;
  owner_ = me;
  depth_ = 1;
  return true;
}

bool TReentrantLock::LockYielding(const std::function<bool()>& GiveUp) {
  const auto me = std::this_thread::get_id();
  std::unique_lock g(mutex_);
  if (depth_ > 0 && owner_ == me) {
    ++depth_;
    return true;
  }
  cv_.wait(g, [&] { return GiveUp() || (depth_ == 0 && lockWaiters_ == 0); });
  // With depth_ 0 and lockWaiters_ 1, a true GiveUp() ends the wait without the lock; with both 0
  // the lock is taken all the same.
  if (depth_ != 0 || lockWaiters_ != 0) return false;
  owner_ = me;
  depth_ = 1;
  return true;
}

// Passing through mutex_ closes the gap between a waiter's test and its sleep: a condition made
// true before this call is either seen by that test or followed by a notify that finds the waiter
// asleep.
void TReentrantLock::NotifyWaiters() {
  { std::lock_guard g(mutex_); }
  cv_.notify_all();
}

bool TReentrantLock::HeldByCurrentThread() const {
  std::lock_guard g(mutex_);
  return depth_ > 0 && owner_ == std::this_thread::get_id();
}

int TReentrantLock::LockWaiters() const {
  std::lock_guard g(mutex_);
  return lockWaiters_;
}

}  // namespace plat
