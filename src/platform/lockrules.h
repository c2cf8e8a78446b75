// Lock rules the compiler checks. State that a lock guards is declared TV_GUARDED_BY(lock); a function that
// expects the caller to hold a lock is declared TV_REQUIRES(lock). Clang's thread-safety analysis
// (-Wthread-safety, run over the run controller by tools/check_lock_rules.py) then reports every read or write of
// guarded state without its lock, and every call that needs a lock the caller does not hold. Other compilers see
// no attributes: the macros are empty and TMutex is a plain std::mutex.
//
// The analysis knows only locks whose types say how they are taken: TCheckedLock (TMutex, or
// TCheckedLock<plat::TReentrantLock>), held by TLockHold or taken by their own lock, try_lock and unlock.
// std::lock_guard over them compiles but is invisible to the analysis.
#pragma once

#include <mutex>

#if defined(__clang__)
#define TV_LOCK_ATTRIBUTE(x) __attribute__((x))
#else
#define TV_LOCK_ATTRIBUTE(x)
#endif

#define TV_CAPABILITY(name) TV_LOCK_ATTRIBUTE(capability(name))
#define TV_SCOPED_CAPABILITY TV_LOCK_ATTRIBUTE(scoped_lockable)
#define TV_GUARDED_BY(lock) TV_LOCK_ATTRIBUTE(guarded_by(lock))
#define TV_REQUIRES(...) TV_LOCK_ATTRIBUTE(requires_capability(__VA_ARGS__))
#define TV_ACQUIRE(...) TV_LOCK_ATTRIBUTE(acquire_capability(__VA_ARGS__))
#define TV_RELEASE(...) TV_LOCK_ATTRIBUTE(release_capability(__VA_ARGS__))
#define TV_TRY_ACQUIRE(...) TV_LOCK_ATTRIBUTE(try_acquire_capability(__VA_ARGS__))

namespace plat {

// A lock with lock, try_lock and unlock (std::mutex, plat::TReentrantLock) that the analysis knows.
template <typename TLock>
class TV_CAPABILITY("mutex") TCheckedLock {
 public:
  TCheckedLock() = default;
  TCheckedLock(const TCheckedLock&) = delete;
  TCheckedLock& operator=(const TCheckedLock&) = delete;

  void lock() TV_ACQUIRE() { lock_.lock(); }
  bool try_lock() TV_TRY_ACQUIRE(true) { return lock_.try_lock(); }
  void unlock() TV_RELEASE() { lock_.unlock(); }

 private:
  TLock lock_;
};

using TMutex = TCheckedLock<std::mutex>;

// Holds Lock for the holder's scope, or until Release (std::lock_guard for the analysis, with the early release of
// std::unique_lock).
template <typename TLock>
class TV_SCOPED_CAPABILITY TLockHold {
 public:
  explicit TLockHold(TLock& lock) TV_ACQUIRE(lock) : lock_(lock) { lock_.lock(); }
  ~TLockHold() TV_RELEASE() {
    if (held_) lock_.unlock();
  }
  TLockHold(const TLockHold&) = delete;
  TLockHold& operator=(const TLockHold&) = delete;
  void Release() TV_RELEASE() {
    held_ = false;
    lock_.unlock();
  }

 private:
  TLock& lock_;
  bool held_ = true;
};

}  // namespace plat
