// Lock rules the compiler checks. State that a lock guards is declared TV_GUARDED_BY(lock) (what a guarded pointer
// points to: TV_PT_GUARDED_BY); a function that expects the caller to hold a lock is declared TV_REQUIRES(lock)
// (TV_REQUIRES_SHARED: held at least for reading), one that takes the lock itself TV_EXCLUDES(lock). A lock that is
// taken while another is held names that one: TV_ACQUIRED_AFTER(outer). Clang's thread-safety analysis
// (-Wthread-safety and -Wthread-safety-beta, run over every library with threads by tools/check_lock_rules.py)
// then reports every read or write of guarded state without its lock, every call that needs a lock the caller
// does not hold, and every pair of locks taken against the declared order. Other compilers see no attributes:
// the macros are empty and TMutex is a plain std::mutex.
//
// The analysis knows only locks whose types say how they are taken: TCheckedLock (TMutex, TRecursiveMutex, or
// TCheckedLock<plat::TReentrantLock>), held by TLockHold or taken by their own lock, try_lock and unlock, and
// TCheckedReadWriteLock, held by TLockHold for writing and TReadHold for reading. std::lock_guard over them
// compiles but is invisible to the analysis. The analysis does not count re-entries: a recursive lock that a
// function takes again while it holds it is reported, and a function that is entered both with and without the
// lock is declared TV_EXCLUDES and takes the lock itself. A condition variable waits on the lock itself
// (std::condition_variable_any), in a loop that tests the guarded state under the hold: a predicate lambda is a
// function of its own, which holds no lock.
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
#define TV_PT_GUARDED_BY(lock) TV_LOCK_ATTRIBUTE(pt_guarded_by(lock))
#define TV_REQUIRES_SHARED(...) TV_LOCK_ATTRIBUTE(requires_shared_capability(__VA_ARGS__))
#define TV_ACQUIRE_SHARED(...) TV_LOCK_ATTRIBUTE(acquire_shared_capability(__VA_ARGS__))
#define TV_RELEASE_SHARED(...) TV_LOCK_ATTRIBUTE(release_shared_capability(__VA_ARGS__))
#define TV_EXCLUDES(...) TV_LOCK_ATTRIBUTE(locks_excluded(__VA_ARGS__))
#define TV_ACQUIRED_AFTER(...) TV_LOCK_ATTRIBUTE(acquired_after(__VA_ARGS__))
#define TV_ACQUIRED_BEFORE(...) TV_LOCK_ATTRIBUTE(acquired_before(__VA_ARGS__))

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
using TRecursiveMutex = TCheckedLock<std::recursive_mutex>;

// A readers-writer lock with BeginRead, EndRead, BeginWrite, EndWrite, TryBeginWrite and DowngradeToRead
// (plat::TtdReadWriteSync) that the analysis knows. Native gives the lock itself to code that takes it by hand
// (outside the analysis).
template <typename TLock>
class TV_CAPABILITY("mutex") TCheckedReadWriteLock {
 public:
  TCheckedReadWriteLock() = default;
  TCheckedReadWriteLock(const TCheckedReadWriteLock&) = delete;
  TCheckedReadWriteLock& operator=(const TCheckedReadWriteLock&) = delete;

  void lock() TV_ACQUIRE() { lock_.BeginWrite(); }
  bool try_lock() TV_TRY_ACQUIRE(true) { return lock_.TryBeginWrite(); }
  void unlock() TV_RELEASE() { lock_.EndWrite(); }
  void lock_shared() TV_ACQUIRE_SHARED() { lock_.BeginRead(); }
  void unlock_shared() TV_RELEASE_SHARED() { lock_.EndRead(); }
  // The write hold becomes a read hold, with no other writer in between.
  void DowngradeToRead() TV_RELEASE() TV_ACQUIRE_SHARED() { lock_.DowngradeToRead(); }
  // The names of the lock itself, for code that takes it by hand.
  void BeginWrite() TV_ACQUIRE() { lock_.BeginWrite(); }
  void EndWrite() TV_RELEASE() { lock_.EndWrite(); }
  void BeginRead() TV_ACQUIRE_SHARED() { lock_.BeginRead(); }
  void EndRead() TV_RELEASE_SHARED() { lock_.EndRead(); }
  TLock& Native() { return lock_; }

 private:
  TLock lock_;
};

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

// Holds Lock for reading for the holder's scope.
template <typename TLock>
class TV_SCOPED_CAPABILITY TReadHold {
 public:
  explicit TReadHold(TLock& lock) TV_ACQUIRE_SHARED(lock) : lock_(lock) { lock_.lock_shared(); }
  ~TReadHold() TV_RELEASE() { lock_.unlock_shared(); }
  TReadHold(const TReadHold&) = delete;
  TReadHold& operator=(const TReadHold&) = delete;

 private:
  TLock& lock_;
};

}  // namespace plat
