// The Qt-backed main-thread dispatcher (see qtdispatcher.h). Calls reach the loop as queued calls on a receiver
// object of the GUI thread; deleting the receiver drops the calls still queued for it. The receiver is reached
// under a lock shared with the posting threads, so that a post racing the dispatcher's end is simply dropped.
#include "platform/qtdispatcher.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <mutex>

namespace plat {

namespace {

// A queued call carries its task from the posting thread to the GUI thread through Qt's event queue, whose own
// locking the thread sanitizer cannot see. Holding this lock while the call is made, and taking it again before
// the call runs, states that ordering where it can be seen; it is never held for long.
std::mutex& HandOverLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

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
  std::lock_guard handOver(HandOverLock());
  // A task that raises an exception raises it out of the event loop, as on the plain loop.
  QMetaObject::invokeMethod(
      shared_->Receiver,
      [task = std::move(Task)] {
        { std::lock_guard received(HandOverLock()); }
        task();
      },
      Qt::QueuedConnection);
}

void TQtMainThreadDispatcher::WakeMainThread() {
  std::lock_guard lock(shared_->Lock);
  if (shared_->Receiver == nullptr) return;
  std::lock_guard handOver(HandOverLock());
  QMetaObject::invokeMethod(
      shared_->Receiver,
      [this] {
        { std::lock_guard received(HandOverLock()); }
        CheckSynchronize();
      },
      Qt::QueuedConnection);
}

}  // namespace plat
