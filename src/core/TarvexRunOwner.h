// The owner of a run without windows: the endpoint on the owner's event loop that receives the run
// controller's WM_RUNFINISHED, and the handling of SIGINT and SIGTERM. A signal aborts the run; threads that
// have not ended some time after the abort are given up on (TTarvexCore::TerminateThreads), so the run still
// finishes and the owner still saves what it has. The windowless run and the tools share it.
#pragma once

#include <chrono>
#include <functional>

#include "core/TarvexCore.h"
#include "platform/endpoint.h"
#include "platform/eventloop.h"

// How long after an abort by signal the run's threads are given up on.
inline constexpr std::chrono::milliseconds kAbortGiveUpDelay(10000);

class TTarvexRunOwner {
 public:
  // On Loop's thread. Becomes Core's owner window and receives the process's termination signals.
  TTarvexRunOwner(plat::TEventLoop& Loop, TTarvexCore& Core, std::function<void()> OnRunFinished);
  ~TTarvexRunOwner();
  TTarvexRunOwner(const TTarvexRunOwner&) = delete;
  TTarvexRunOwner& operator=(const TTarvexRunOwner&) = delete;

  // True once a signal asked for the abort.
  bool Interrupted() const { return interrupted_; }
  std::chrono::milliseconds GiveUpDelay = kAbortGiveUpDelay;

 private:
  intptr_t Handle(plat::TMessageId Msg, intptr_t WParam);
  void GiveUp();

  plat::TEventLoop& loop_;
  TTarvexCore& core_;
  std::function<void()> onRunFinished_;
  plat::TEndpoint endpoint_;
  bool interrupted_ = false;
  plat::TEventLoop::TTimerId timer_ = 0;
};
