// The thread class: suspended until started, terminate flag, end processing on the thread, kept exceptions,
// and waiting on the main thread for a thread that is blocked in Synchronize.
#include "platform/thread.h"

#include <gtest/gtest.h>

#include <atomic>

#include "platform/eventloop.h"

using namespace std::chrono_literals;

namespace {

class TCounter : public plat::TThread {
 public:
  ~TCounter() override {
    Terminate();
    WaitFor();
  }
  std::atomic<int> Rounds{0};
  std::atomic<bool> EndedOnThread{false}, Throw{false}, SyncOnce{false}, Synced{false};

 protected:
  void Execute() override {
    if (Throw) throw std::runtime_error("boom");
    while (!Terminated()) {
      ++Rounds;
      if (SyncOnce.exchange(false)) Synchronize([this] { Synced = true; });
      std::this_thread::sleep_for(1ms);
    }
  }
  void DoTerminate() override { EndedOnThread = IsCurrentThread(); }
};

}  // namespace

TEST(Thread, CreatedSuspendedThenRunsUntilTerminated) {
  TCounter t;
  std::this_thread::sleep_for(10ms);
  EXPECT_EQ(t.Rounds, 0);
  EXPECT_FALSE(t.Started());
  t.WaitFor();  // never started: returns at once
  t.Start();
  t.Start();  // a second start does nothing
  while (t.Rounds == 0) std::this_thread::yield();
  t.Terminate();
  t.WaitFor();
  EXPECT_TRUE(t.Finished());
  EXPECT_TRUE(t.EndedOnThread);
  EXPECT_EQ(t.FatalException(), nullptr);
}

TEST(Thread, AnEscapingExceptionIsKeptAndTheEndStillRuns) {
  TCounter t;
  t.Throw = true;
  t.Start();
  t.WaitFor();
  EXPECT_NE(t.FatalException(), nullptr);
  EXPECT_TRUE(t.EndedOnThread);
}

TEST(Thread, SynchronizeWithoutADispatcherRaises) {
  TCounter t;
  t.SyncOnce = true;
  t.Start();
  t.WaitFor();
  EXPECT_NE(t.FatalException(), nullptr);
  EXPECT_FALSE(t.Synced);
}

TEST(Thread, WaitingOnTheMainThreadServesTheThreadsSynchronizeCall) {
  plat::TEventLoop loop;
  plat::SetMainThreadDispatcher(&loop);
  {
    TCounter t;
    t.SyncOnce = true;
    t.Start();
    while (t.Rounds == 0) std::this_thread::yield();
    std::this_thread::sleep_for(10ms);  // the thread now waits for the main thread
    t.Terminate();
    t.WaitFor();  // would never return if the call were not served here
    EXPECT_TRUE(t.Synced);
  }
  plat::SetMainThreadDispatcher(nullptr);
}
