// The Qt-backed main-thread dispatcher (see qtdispatcher.h). Calls reach the loop as queued calls on a receiver
// object of the GUI thread; deleting the receiver drops the calls still queued for it. The receiver is reached
// under a lock shared with the posting threads, so that a post racing the dispatcher's end is simply dropped.
#include "platform/qtdispatcher.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <mutex>

#include "platform/handover.h"

namespace plat {

// The dispatcher's queued calls carry their tasks to the GUI thread in the same way (platform/handover.h).
std::mutex& QueuedCallHandOverLock() {
  static std::mutex lock;
  return lock;
}

struct TQtMainThreadDispatcher::TShared {
  std::mutex Lock;
  QObject* Receiver = nullptr;  // null once the dispatcher is gone
};

TQtMainThreadDispatcher::TQtMainThreadDispatcher() : shared_(std::make_shared<TShared>()) {
  shared_->Receiver = new QObject;
}

TQtMainThreadDispatcher::~TQtMainThreadDispatcher() {
  QObject* receiver = nullptr;
  {
    std::lock_guard lock(shared_->Lock);
    receiver = shared_->Receiver;
    shared_->Receiver = nullptr;
  }
  delete receiver;
}

void TQtMainThreadDispatcher::Post(TTask Task) {
  std::lock_guard lock(shared_->Lock);
  if (shared_->Receiver == nullptr) return;
  std::lock_guard handOver(QueuedCallHandOverLock());
  // A task that raises an exception raises it out of the event loop, as on the plain loop.
  QMetaObject::invokeMethod(
      shared_->Receiver,
      [task = std::move(Task)] {
        { std::lock_guard received(QueuedCallHandOverLock()); }
        task();
      },
      Qt::QueuedConnection);
}

void TQtMainThreadDispatcher::WakeMainThread() {
  std::lock_guard lock(shared_->Lock);
  if (shared_->Receiver == nullptr) return;
  std::lock_guard handOver(QueuedCallHandOverLock());
  QMetaObject::invokeMethod(
      shared_->Receiver,
      [this] {
        { std::lock_guard received(QueuedCallHandOverLock()); }
        CheckSynchronize();
      },
      Qt::QueuedConnection);
}

}  // namespace plat
