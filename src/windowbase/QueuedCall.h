// Posting a call from a worker thread to a window object's thread through Qt's event queue.
//
// Qt orders the post and the call with locks the thread sanitizer cannot see (Qt is not built with it), so the
// copy of the call that the worker makes would look unordered with the reads of the window thread. PostQueued
// hands the call over under the shared hand-over lock (platform/handover.h): the worker holds it while Qt copies
// the call, and the call takes it once before it touches any of its captures.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <mutex>
#include <utility>

#include "platform/handover.h"

namespace wb {

// Queues Call on Receiver's thread; a call still queued when Receiver goes is dropped with it. Any thread.
template <class F>
void PostQueued(QObject* Receiver, F&& Call) {
  std::lock_guard handOver(plat::QueuedCallHandOverLock());
  QMetaObject::invokeMethod(
      Receiver,
      [call = std::forward<F>(Call)]() mutable {
        { std::lock_guard received(plat::QueuedCallHandOverLock()); }
        call();
      },
      Qt::QueuedConnection);
}

}  // namespace wb
