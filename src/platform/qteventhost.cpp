// The Qt host of the plain event loop (see qteventhost.h).
#include "platform/qteventhost.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>

namespace plat {

namespace {

void PrintError(std::exception_ptr Error) {
  try {
    std::rethrow_exception(Error);
  } catch (const std::exception& E) {
    std::fprintf(stderr, "%s\n", E.what());
  } catch (...) {
    std::fputs("An unknown error occurred.\n", stderr);
  }
}

}  // namespace

struct TQtEventLoopHost::TImpl {
  TEventLoop& Loop;
  TErrorHandler OnError;
  QObject Context;  // receiver of the queued look and owner of the notifier and the timer
  QSocketNotifier* Notifier = nullptr;
  QTimer* Timer = nullptr;
  QMetaObject::Connection BeforeSleep;
  bool LookQueued = false;
  // The deadline the timer is armed for; none while the loop has no timer.
  std::chrono::steady_clock::time_point ArmedFor{};
  bool Armed = false;

  TImpl(TEventLoop& L, TErrorHandler E) : Loop(L), OnError(E ? std::move(E) : TErrorHandler(PrintError)) {}

  void Process() {
    try {
      Loop.ProcessPending();
    } catch (...) {
      OnError(std::current_exception());
    }
    Arm();
  }

  // Points the single-shot timer at the loop's next due timer. Restarted only when that moment moved, so that
  // the look before every sleep stays cheap.
  void Arm() {
    const std::chrono::milliseconds Left = Loop.NextTimeout();
    if (Left.count() < 0) {
      if (Armed) Timer->stop();
      Armed = false;
      return;
    }
    const auto Due = std::chrono::steady_clock::now() + Left;
    if (Armed && Timer->isActive() && Due >= ArmedFor && Due - ArmedFor < std::chrono::milliseconds(1)) return;
    ArmedFor = Due;
    Armed = true;
    Timer->start(static_cast<int>(std::min<int64_t>(Left.count(), INT32_MAX)));
  }

  void BeforeQtSleeps() {
    if (!LookQueued && Loop.HasPendingWork()) {
      LookQueued = true;
      QMetaObject::invokeMethod(
          &Context,
          [this] {
            LookQueued = false;
            Process();
          },
          Qt::QueuedConnection);
    }
    Arm();
  }
};

TQtEventLoopHost::TQtEventLoopHost(TEventLoop& Loop, TErrorHandler OnError)
    : impl_(std::make_unique<TImpl>(Loop, std::move(OnError))) {
  TImpl* I = impl_.get();
  I->Notifier = new QSocketNotifier(Loop.PollFd(), QSocketNotifier::Read, &I->Context);
  QObject::connect(I->Notifier, &QSocketNotifier::activated, &I->Context, [I] { I->Process(); });
  I->Timer = new QTimer(&I->Context);
  I->Timer->setSingleShot(true);
  I->Timer->setTimerType(Qt::PreciseTimer);
  QObject::connect(I->Timer, &QTimer::timeout, &I->Context, [I] {
    I->Armed = false;
    I->Process();
  });
  if (QAbstractEventDispatcher* Dispatcher = QAbstractEventDispatcher::instance(QThread::currentThread()))
    I->BeforeSleep = QObject::connect(Dispatcher, &QAbstractEventDispatcher::aboutToBlock, &I->Context,
                                      [I] { I->BeforeQtSleeps(); });
  // Work queued before the host existed runs, and its timers are armed, as soon as the Qt loop runs.
  QMetaObject::invokeMethod(
      &I->Context, [I] { I->Process(); }, Qt::QueuedConnection);
}

TQtEventLoopHost::~TQtEventLoopHost() {
  QObject::disconnect(impl_->BeforeSleep);
  // The context's destruction takes the notifier, the timer and the queued look with it.
}

TEventLoop& TQtEventLoopHost::Loop() const { return impl_->Loop; }

}  // namespace plat
