// The owner endpoint of a run without windows (see TarvexRunOwner.h).
#include "core/TarvexRunOwner.h"

#include "platform/messages.h"

TTarvexRunOwner::TTarvexRunOwner(plat::TEventLoop& Loop, TTarvexCore& Core, std::function<void()> OnRunFinished)
    : loop_(Loop),
      core_(Core),
      onRunFinished_(std::move(OnRunFinished)),
      endpoint_(Loop, [this](plat::TMessageId Msg, intptr_t WParam, intptr_t) { return Handle(Msg, WParam); }) {
  loop_.DeliverSignals(endpoint_);
  core_.EditSetup().OwnerWindow = endpoint_.Ref();
}

TTarvexRunOwner::~TTarvexRunOwner() {
  if (timer_) loop_.RemoveTimer(timer_);
  core_.EditSetup().OwnerWindow = {};
}

intptr_t TTarvexRunOwner::Handle(plat::TMessageId Msg, intptr_t) {
  switch (Msg) {
    case plat::kMsgSignal:
      if (!interrupted_) {
        interrupted_ = true;
        core_.Abort();
        timer_ = loop_.AddTimer(
            GiveUpDelay, [this] { GiveUp(); }, false);
      }
      return 0;
    case plat::WM_RUNFINISHED:
      if (onRunFinished_) onRunFinished_();
      return 0;
    case plat::WM_QUERYENDSESSION: return 1;
    default: return 0;
  }
}

// TerminateThreads refuses while a thread holds the lock just now: it is tried again shortly.
void TTarvexRunOwner::GiveUp() {
  timer_ = 0;
  if (!core_.TerminateThreads())
    timer_ = loop_.AddTimer(
        std::chrono::milliseconds(100), [this] { GiveUp(); }, false);
}
