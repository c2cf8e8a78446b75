// Waiting for a condition instead of a fixed time: a test that sleeps "long enough" is slow where the machine is
// idle and fails where it is loaded. WaitUntil polls until the condition holds, and gives up only after the hang
// guard for the limit (see HangGuard.h), so a slow build is not mistaken for a fault.
#pragma once

#include <chrono>
#include <thread>

#include "support/HangGuard.h"

namespace testsupport {

// Polls Done until it returns true (true) or until the hang guard for Limit has passed (false). For a condition
// another thread or process makes true; a test on Qt's event loop uses QTest::qWaitFor, which serves events.
template <class TDone>
bool WaitUntil(TDone&& Done, std::chrono::milliseconds Limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + HangGuard(Limit);
  for (;;) {
    if (Done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace testsupport
