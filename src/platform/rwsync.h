// The readers-writer lock that guards data shared between the windows and the background threads.
//
// Any number of threads hold it for reading at once; one thread at a time holds it for writing, and then nobody
// reads. Writers are preferred over newly arriving readers: a reader that comes while a writer holds or waits for
// the lock queues. A finishing writer lets every queued reader in at once, before the next writer; the last reader
// out lets exactly one writer in. A writer may step down to a reader (DowngradeToRead) without another writer
// getting in between, and may try to enter without waiting (TryBeginWrite).
//
// Hand-over: whoever releases the lock counts the threads it wakes as holders (the writer flag set, the active
// reader count raised) before it lets go of the guard, so a woken thread owns the lock the moment its wait ends
// and no third thread gets in between. The two waiting rooms are counting permits under one mutex with a
// condition variable each (standard primitives, no limit on the number of blocked readers).
//
// The lock records no owner and is not re-entrant: a thread that holds it never asks for it again.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace plat {

class TtdReadWriteSync {
 public:
  TtdReadWriteSync() = default;
  TtdReadWriteSync(const TtdReadWriteSync&) = delete;
  TtdReadWriteSync& operator=(const TtdReadWriteSync&) = delete;

  void BeginRead();
  void EndRead();
  void BeginWrite();
  void EndWrite();
  // Takes the write hold only when nobody holds the lock; never waits. A failed try changes nothing and does
  // not count as a waiting writer.
  bool TryBeginWrite();
  // Turns the caller's write hold into a read hold, letting the waiting readers in with it; waiting writers
  // wait until every reader, the caller included, has ended.
  void DowngradeToRead();

  // The counters, for tests and diagnostics.
  struct TState {
    int32_t ActiveReaders = 0;
    bool Writer = false;
    int32_t WaitingReaders = 0;
    int32_t WaitingWriters = 0;
    bool operator==(const TState&) const = default;
  };
  TState State() const;

 private:
  mutable std::mutex guard_;
  std::condition_variable readersCv_, writersCv_;
  int32_t activeReaders_ = 0;
  bool writer_ = false;
  int32_t waitingReaders_ = 0;
  int32_t waitingWriters_ = 0;
  int64_t readerPermits_ = 0;  // readers admitted by a hand-over whose wait has not yet returned
  int64_t writerPermits_ = 0;
};

}  // namespace plat
