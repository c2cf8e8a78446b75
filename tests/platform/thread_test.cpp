// The thread class: suspended until started, terminate flag, end processing on the thread, kept exceptions,
// waiting on the main thread for a thread that is blocked in Synchronize, and background priority.
#include "platform/thread.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include "platform/eventloop.h"
#include "support/WaitUntil.h"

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
      std::this_thread::sleep_for(1ms);  // a round of work that takes a while: the thread runs until told to end
    }
  }
  void DoTerminate() override { EndedOnThread = IsCurrentThread(); }
};

}  // namespace

TEST(Thread, CreatedSuspendedThenRunsUntilTerminated) {
  TCounter t;
  // Nothing to wait for: a thread that must not run is given the time in which a wrongly started one would.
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
    ASSERT_TRUE(testsupport::WaitUntil([&] { return loop.HasPendingWork(); }))
        << "the thread waits for the main thread";
    t.Terminate();
    t.WaitFor();  // would never return if the call were not served here
    EXPECT_TRUE(t.Synced);
  }
  plat::SetMainThreadDispatcher(nullptr);
}

// A detached thread keeps its own object alive: the starter may drop every reference at once, and the object
// goes on the thread once it has finished. WaitFor waits for it without a join.
TEST(Thread, ADetachedThreadOutlivesItsStarter) {
  class TOwnLife : public plat::TThread {
   public:
    TOwnLife(plat::TManualResetEvent& Release, std::atomic<bool>& Destroyed)
        : release_(Release), destroyed_(Destroyed) {}
    ~TOwnLife() override { destroyed_ = true; }

   protected:
    void Execute() override { release_.Wait(); }

   private:
    plat::TManualResetEvent& release_;
    std::atomic<bool>& destroyed_;
  };
  plat::TManualResetEvent Release;
  std::atomic<bool> Destroyed{false};
  auto T = std::make_shared<TOwnLife>(Release, Destroyed);
  plat::TThread::StartDetached(T);
  EXPECT_TRUE(T->Started());
  std::weak_ptr<TOwnLife> Watch = T;
  T.reset();
  EXPECT_FALSE(Destroyed);  // the running thread holds it
  auto Again = Watch.lock();
  ASSERT_NE(Again, nullptr);
  Release.Set();
  Again->WaitFor();
  EXPECT_TRUE(Again->Finished());
  Again.reset();
  testsupport::WaitUntil([&] { return Destroyed.load(); });
  EXPECT_TRUE(Destroyed);
}

namespace {

// The nice value of the calling thread (Linux gives every thread its own).
int OwnNice() { return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())); }

class TNiceProbe : public plat::TThread {
 public:
  ~TNiceProbe() override { WaitFor(); }
  std::atomic<int> Nice{-100}, NiceOfHelper{-100};

 protected:
  void Execute() override {
    Nice = OwnNice();
    // A thread this one starts inherits its priority.
    std::thread([this] { NiceOfHelper = OwnNice(); }).join();
  }
};

}  // namespace

TEST(Thread, ABackgroundThreadRunsBelowTheProcessAndItsOwnThreadsInheritThat) {
  const int base = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
  TNiceProbe background, normal;
  background.SetPriority(plat::TThreadPriority::Background);
  background.Start();
  normal.Start();
  background.WaitFor();
  normal.WaitFor();
  EXPECT_EQ(normal.Nice.load(), base);
  EXPECT_EQ(background.Nice.load(), std::min(base + plat::kBackgroundNice, 19));
  EXPECT_EQ(background.NiceOfHelper.load(), background.Nice.load());
  EXPECT_EQ(OwnNice(), base) << "the starting thread keeps its own priority";
}
