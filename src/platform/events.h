// Manual-reset events and the wait for all of several events.
//
// A manual-reset event stays signalled once set, until someone resets it, and releases every waiter. The edit
// bracket of the text buffers uses two per worker thread: one the worker signals when it has stopped or paused
// for an edit, one the editing thread signals to resume it. Waiting for all of several manual-reset events is
// the same as waiting for each in turn (nothing resets them during the wait), so WaitForAll has no limit on the
// number of events.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <span>

namespace plat {

// Invariant: Signalled only changes under the mutex, and every change to true wakes all waiters.
class TManualResetEvent {
 public:
  TManualResetEvent() = default;
  TManualResetEvent(const TManualResetEvent&) = delete;
  TManualResetEvent& operator=(const TManualResetEvent&) = delete;

  void Set();
  void Reset();
  bool IsSet() const;
  // Waits without time limit until the event is signalled (returns at once when it already is).
  void Wait() const;
  // Waits at most Timeout; true when the event is signalled.
  bool WaitFor(std::chrono::milliseconds Timeout) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
  bool signalled_ = false;
};

// Waits until every event of Events is signalled, at most Timeout in all; true when all are. An empty list
// is signalled at once.
bool WaitForAll(std::span<const TManualResetEvent* const> Events, std::chrono::milliseconds Timeout);

}  // namespace plat
