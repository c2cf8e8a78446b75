// Manual-reset events and the wait for all of several events.
#include "platform/events.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace std::chrono_literals;

TEST(ManualResetEvent, StaysSignalledUntilResetAndReleasesEveryWaiter) {
  plat::TManualResetEvent e;
  EXPECT_FALSE(e.IsSet());
  EXPECT_FALSE(e.WaitFor(10ms));
  std::vector<std::thread> waiters;
  for (int i = 0; i < 4; ++i) waiters.emplace_back([&] { e.Wait(); });
  e.Set();
  for (auto& t : waiters) t.join();
  EXPECT_TRUE(e.WaitFor(0ms));
  e.Reset();
  EXPECT_FALSE(e.IsSet());
}

TEST(WaitForAll, WaitsForEveryEventAndTimesOut) {
  std::vector<plat::TManualResetEvent> events(70);  // more than a Windows wait could cover
  std::vector<const plat::TManualResetEvent*> all;
  for (auto& e : events) all.push_back(&e);
  EXPECT_TRUE(plat::WaitForAll({}, 0ms));
  for (size_t i = 0; i + 1 < events.size(); ++i) events[i].Set();
  EXPECT_FALSE(plat::WaitForAll(all, 20ms)) << "one is still not signalled";
  std::thread late([&] {
    std::this_thread::sleep_for(20ms);  // the point: the last event comes while the wait below is under way
    events.back().Set();
  });
  EXPECT_TRUE(plat::WaitForAll(all, 5000ms));
  late.join();
}
