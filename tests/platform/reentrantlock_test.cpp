// The re-entrant lock: nesting by its owner, exclusion of others, giving up a wait, and giving way to lock() callers.
#include "platform/reentrantlock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "support/WaitUntil.h"

using namespace std::chrono_literals;

TEST(ReentrantLock, OwnerNestsOthersWait) {
  plat::TReentrantLock lock;
  lock.lock();
  lock.lock();
  EXPECT_TRUE(lock.HeldByCurrentThread());
  std::atomic<bool> got{false}, tried{false};
  std::thread other([&] {
    EXPECT_FALSE(lock.try_lock());
    tried = true;
    lock.lock();
    got = true;
    lock.unlock();
  });
  // The other thread must have met the lock held before the owner lets go of it at all.
  while (!tried) std::this_thread::yield();
  ASSERT_TRUE(testsupport::WaitUntil([&] { return lock.LockWaiters() == 1; })) << "the other thread waits in lock()";
  lock.unlock();
  EXPECT_TRUE(lock.HeldByCurrentThread()) << "still held once";
  EXPECT_FALSE(got);
  lock.unlock();
  other.join();
  EXPECT_TRUE(got);
  EXPECT_FALSE(lock.HeldByCurrentThread());
}

TEST(ReentrantLock, LockUnlessGivesUpWhenItsConditionTurnsTrue) {
  plat::TReentrantLock lock;
  std::atomic<bool> giveUp{false};
  lock.lock();
  std::atomic<int> result{-1};
  std::atomic<bool> asked{false};
  std::thread waiter([&] {
    const bool locked = lock.LockUnless([&] {
      asked = true;
      return giveUp.load();
    });
    result = locked ? 1 : 0;
  });
  ASSERT_TRUE(testsupport::WaitUntil([&] { return asked.load(); })) << "the waiter tests its condition";
  EXPECT_EQ(result, -1);
  giveUp = true;
  lock.NotifyWaiters();
  waiter.join();
  EXPECT_EQ(result, 0) << "gave up without the lock";
  lock.unlock();
  EXPECT_TRUE(lock.LockUnless([] { return false; }));
  lock.unlock();
}

TEST(ReentrantLock, LockYieldingGivesWayToLockCallers) {
  plat::TReentrantLock lock;
  lock.lock();
  std::mutex orderMutex;
  std::string order;
  auto record = [&](char c) {
    std::lock_guard g(orderMutex);
    order += c;
  };
  // The yielding thread waits first, the plain locker second; both are waiting when the owner lets go. Each wait is
  // seen in the lock's own state (the yielding thread's condition has been tested, a lock() caller is counted), so
  // the order holds however slowly the threads are scheduled.
  std::atomic<bool> yieldingWaits{false};
  std::thread yielding([&] {
    ASSERT_TRUE(lock.LockYielding([&] {
      yieldingWaits = true;
      return false;
    }));
    record('y');
    lock.unlock();
  });
  ASSERT_TRUE(testsupport::WaitUntil([&] { return yieldingWaits.load(); }));
  std::thread plain([&] {
    lock.lock();
    record('p');
    lock.unlock();
  });
  ASSERT_TRUE(testsupport::WaitUntil([&] { return lock.LockWaiters() == 1; }));
  lock.unlock();
  plain.join();
  yielding.join();
  EXPECT_EQ(order, "py") << "the lock() caller goes first";
}
