// A re-entrant lock whose waiters can give up when a condition of theirs turns true.
//
// The text buffer's worker lock is held by the editing thread across a whole edit (nested edits lock it
// again). A worker that ends takes the lock only to leave the buffer's list of workers, and must stop waiting
// for the lock when the buffer has already taken it off that list while holding the lock (otherwise the
// buffer, waiting for the worker to end, and the worker, waiting for the lock, would block each other).
// LockUnless gives exactly that: it returns without the lock once the caller's condition holds; whoever makes
// the condition true calls NotifyWaiters.
//
// A background thread that should give way to the owning thread (the editor's layout worker) takes the lock with
// LockYielding: besides giving up on its condition, it waits while any lock() caller waits, so a thread calling
// lock() never waits behind more than the hold in progress.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace plat {

// Invariant: Depth is 0 exactly when no thread owns the lock; only the owner changes Depth.
class TReentrantLock {
 public:
  TReentrantLock() = default;
  TReentrantLock(const TReentrantLock&) = delete;
  TReentrantLock& operator=(const TReentrantLock&) = delete;

  void lock();
  bool try_lock();
  // Releases one level; the lock is free when every lock of the owner is matched.
  void unlock();
  // Waits for the lock unless GiveUp() is or becomes true; true when the lock was taken. GiveUp is tested
  // with the lock's internal mutex held, so it must not block.
  bool LockUnless(const std::function<bool()>& GiveUp);
  // As LockUnless, but also waits while a lock() caller waits for the lock (lock() callers go first).
  bool LockYielding(const std::function<bool()>& GiveUp);
  // Wakes LockUnless and LockYielding waiters so that they test their conditions again.
  void NotifyWaiters();
  bool HeldByCurrentThread() const;
  // How many lock() callers wait for the lock now (a test waits on this instead of sleeping).
  int LockWaiters() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::thread::id owner_{};
  int depth_ = 0;
  int lockWaiters_ = 0;  // lock() callers waiting for the lock
};

}  // namespace plat
