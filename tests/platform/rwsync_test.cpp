// The readers-writer lock: the hand-over order as a table of scenes, and a stress run for ThreadSanitizer.
#include "platform/rwsync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "support/WaitUntil.h"

using namespace std::chrono_literals;
using TState = plat::TtdReadWriteSync::TState;

namespace {

// A thread that performs one blocking step on the lock and records when it got through.
struct TActor {
  std::thread Thread;
  std::atomic<bool> Entered{false};
  void Start(std::function<void()> Step) {
    Thread = std::thread([this, Step] {
      Step();
      Entered = true;
    });
  }
  ~TActor() {
    if (Thread.joinable()) Thread.join();
  }
};

// Waits until the lock's counters reach Want (a blocked actor has registered itself).
bool Reaches(plat::TtdReadWriteSync& L, TState Want) {
  return testsupport::WaitUntil([&] { return L.State() == Want; });
}

}  // namespace

// Each scene sets the lock up from the test thread and actor threads, then checks the counters and who got in.
TEST(RWSync, HandOverOrder) {
  // A reader holds, a writer waits: a new reader queues behind the writer and enters with EndWrite.
  {
    plat::TtdReadWriteSync L;
    L.BeginRead();
    TActor w, r;
    w.Start([&] { L.BeginWrite(); });
    ASSERT_TRUE(Reaches(L, {1, false, 0, 1}));
    r.Start([&] { L.BeginRead(); });
    ASSERT_TRUE(Reaches(L, {1, false, 1, 1}));
    L.EndRead();  // the last reader out lets the writer in
    w.Thread.join();
    EXPECT_TRUE(w.Entered);
    EXPECT_EQ(L.State(), (TState{0, true, 1, 0}));
    EXPECT_FALSE(r.Entered);
    L.EndWrite();
    r.Thread.join();
    EXPECT_EQ(L.State(), (TState{1, false, 0, 0}));
    L.EndRead();
  }
  // Readers and writers wait on a writer: EndWrite admits every reader at once; the writers follow one by one
  // after the last of those readers.
  {
    plat::TtdReadWriteSync L;
    L.BeginWrite();
    TActor r1, r2, w1, w2;
    r1.Start([&] { L.BeginRead(); });
    r2.Start([&] { L.BeginRead(); });
    w1.Start([&] { L.BeginWrite(); });
    ASSERT_TRUE(Reaches(L, {0, true, 2, 1}));
    w2.Start([&] { L.BeginWrite(); });
    ASSERT_TRUE(Reaches(L, {0, true, 2, 2}));
    L.EndWrite();
    r1.Thread.join();
    r2.Thread.join();
    EXPECT_EQ(L.State(), (TState{2, false, 0, 2}));
    L.EndRead();
    EXPECT_FALSE(w1.Entered || w2.Entered);
    L.EndRead();  // one writer enters
    ASSERT_TRUE(Reaches(L, {0, true, 0, 1}));
    // The lock says a writer is in; its thread marks itself a moment later (a loaded machine may take long).
    ASSERT_TRUE(testsupport::WaitUntil([&] { return w1.Entered || w2.Entered; }));
    // Nothing to wait for: a second writer that wrongly entered too is given the time to mark itself.
    std::this_thread::sleep_for(10ms);
    EXPECT_EQ(int(w1.Entered) + int(w2.Entered), 1);
    L.EndWrite();  // the other
    ASSERT_TRUE(Reaches(L, {0, true, 0, 0}));
    w1.Thread.join();
    w2.Thread.join();
    L.EndWrite();
    EXPECT_EQ(L.State(), (TState{}));
  }
  // DowngradeToRead with three readers waiting: four readers, the waiting writer stays out until all four end.
  {
    plat::TtdReadWriteSync L;
    L.BeginWrite();
    TActor r[3], w;
    for (auto& a : r) a.Start([&] { L.BeginRead(); });
    ASSERT_TRUE(Reaches(L, {0, true, 3, 0}));
    w.Start([&] { L.BeginWrite(); });
    ASSERT_TRUE(Reaches(L, {0, true, 3, 1}));
    L.DowngradeToRead();
    for (auto& a : r) a.Thread.join();
    EXPECT_EQ(L.State(), (TState{4, false, 0, 1}));
    for (int i = 0; i < 3; ++i) L.EndRead();
    EXPECT_FALSE(w.Entered);
    L.EndRead();
    w.Thread.join();
    EXPECT_EQ(L.State(), (TState{0, true, 0, 0}));
    L.EndWrite();
  }
  // TryBeginWrite: false at once under a reader, counting nothing; true on an idle lock, then readers queue.
  {
    plat::TtdReadWriteSync L;
    L.BeginRead();
    EXPECT_FALSE(L.TryBeginWrite());
    EXPECT_EQ(L.State(), (TState{1, false, 0, 0}));
    L.BeginRead();  // a failed try holds back no reader
    L.EndRead();
    L.EndRead();
    EXPECT_TRUE(L.TryBeginWrite());
    EXPECT_FALSE(L.TryBeginWrite());
    TActor r;
    r.Start([&] { L.BeginRead(); });
    ASSERT_TRUE(Reaches(L, {0, true, 1, 0}));
    L.EndWrite();
    r.Thread.join();
    L.EndRead();
  }
  // A writer woken by EndRead already holds the flag: a try at that moment fails.
  {
    plat::TtdReadWriteSync L;
    L.BeginRead();
    TActor w;
    w.Start([&] { L.BeginWrite(); });
    ASSERT_TRUE(Reaches(L, {1, false, 0, 1}));
    L.EndRead();
    EXPECT_FALSE(L.TryBeginWrite());
    w.Thread.join();
    L.EndWrite();
    EXPECT_EQ(L.State(), (TState{}));
  }
}

// Readers never see a half-written pair; writers never overlap; everyone finishes (no lost hand-over).
TEST(RWSync, StressReadersWritersAndDowngrades) {
  plat::TtdReadWriteSync L;
  int64_t a = 0, b = 0;  // guarded by L: a == b whenever nobody writes
  std::atomic<int> writers{0}, torn{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        L.BeginRead();
        if (a != b || writers.load() != 0) ++torn;
        L.EndRead();
      }
    });
  for (int t = 0; t < 2; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        bool got = (i % 3 == 0) ? L.TryBeginWrite() : (L.BeginWrite(), true);
        if (!got) continue;
        if (writers.fetch_add(1) != 0) ++torn;
        ++a;
        ++b;
        writers.fetch_sub(1);
        if (t == 0 && i % 2 == 0) {
          L.DowngradeToRead();
          if (a != b) ++torn;
          L.EndRead();
        } else {
          L.EndWrite();
        }
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(a, b);
  EXPECT_EQ(L.State(), (TState{}));
}
