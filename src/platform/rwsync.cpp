// The readers-writer lock (see rwsync.h). Every step runs under the guard; waits leave it.
#include "platform/rwsync.h"

#include <cassert>

namespace plat {

void TtdReadWriteSync::BeginRead() {
  std::unique_lock lock(guard_);
  if (writer_ || waitingWriters_ > 0) {
    ++waitingReaders_;
    readersCv_.wait(lock, [this] { return readerPermits_ > 0; });
    --readerPermits_;
    return;  // counted as an active reader by whoever handed over
  }
  ++activeReaders_;
}

void TtdReadWriteSync::BeginWrite() {
  std::unique_lock lock(guard_);
  if (writer_ || activeReaders_ != 0) {
    ++waitingWriters_;
    writersCv_.wait(lock, [this] { return writerPermits_ > 0; });
    --writerPermits_;
    return;  // the writer flag was set by whoever handed over
  }
  writer_ = true;
}

bool TtdReadWriteSync::TryBeginWrite() {
  std::lock_guard lock(guard_);
  if (writer_ || activeReaders_ != 0) return false;
  writer_ = true;
  return true;
}

void TtdReadWriteSync::EndRead() {
  bool wakeWriter = false;
  {
    std::lock_guard lock(guard_);
    assert(activeReaders_ > 0 && !writer_ && "EndRead without a read hold");
    if (--activeReaders_ == 0 && waitingWriters_ > 0) {
      --waitingWriters_;
      writer_ = true;
      ++writerPermits_;
      wakeWriter = true;
    }
    // Notified under the guard: a woken thread may end and destroy the lock right after it is let in.
    if (wakeWriter) writersCv_.notify_one();
  }
}

void TtdReadWriteSync::EndWrite() {
  bool wakeReaders = false, wakeWriter = false;
  {
    std::lock_guard lock(guard_);
    assert(writer_ && activeReaders_ == 0 && "EndWrite without the write hold");
    writer_ = false;
    if (waitingReaders_ > 0) {
      activeReaders_ = waitingReaders_;
      readerPermits_ += waitingReaders_;
      waitingReaders_ = 0;
      wakeReaders = true;
    } else if (waitingWriters_ > 0) {
      --waitingWriters_;
      writer_ = true;
      ++writerPermits_;
      wakeWriter = true;
    }
    if (wakeReaders) readersCv_.notify_all();
    if (wakeWriter) writersCv_.notify_one();
  }
}

void TtdReadWriteSync::DowngradeToRead() {
  bool wakeReaders = false;
  {
    std::lock_guard lock(guard_);
    assert(writer_ && activeReaders_ == 0 && "DowngradeToRead without the write hold");
    writer_ = false;
    activeReaders_ = waitingReaders_ + 1;
    if (waitingReaders_ > 0) {
      readerPermits_ += waitingReaders_;
      waitingReaders_ = 0;
      wakeReaders = true;
    }
    if (wakeReaders) readersCv_.notify_all();
  }
}

TtdReadWriteSync::TState TtdReadWriteSync::State() const {
  std::lock_guard lock(guard_);
  return {activeReaders_, writer_, waitingReaders_, waitingWriters_};
}

}  // namespace plat
