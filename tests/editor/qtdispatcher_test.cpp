// The Qt-backed main-thread dispatcher: posts from any thread run on the GUI thread in order, synchronize calls
// run there while the caller waits (an exception comes back to it), and calls still queued when the dispatcher
// ends are dropped.
#include "platform/qtdispatcher.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace qtdispatcher_test {

namespace {

// Runs the event loop until Done() or a generous time has passed.
template <class TDone>
bool PumpUntil(TDone Done) {
  QElapsedTimer t;
  t.start();
  while (!Done() && t.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return Done();
}

TEST(QtDispatcher, PostsRunOnTheGuiThreadInOrder) {
  plat::TQtMainThreadDispatcher d;
  std::vector<int> order;
  std::atomic<int> offThread{0};
  d.Post([&] { order.push_back(1); });
  std::thread worker([&] {
    for (int i = 2; i <= 4; ++i)
      d.Post([&, i] {
        if (!d.IsMainThread()) ++offThread;
        order.push_back(i);
      });
  });
  worker.join();
  EXPECT_TRUE(order.empty());  // nothing runs before the loop does
  ASSERT_TRUE(PumpUntil([&] { return order.size() == 4; }));
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(offThread, 0);
}

TEST(QtDispatcher, SynchronizeRunsOnTheGuiThreadAndReturnsItsException) {
  plat::TQtMainThreadDispatcher d;
  std::atomic<bool> done{false}, ranOnMain{false}, caught{false};
  std::thread worker([&] {
    d.Synchronize([&] { ranOnMain = d.IsMainThread(); });
    try {
      d.Synchronize([] { throw std::runtime_error("refused"); });
    } catch (const std::runtime_error&) {
      caught = true;
    }
    done = true;
  });
  EXPECT_TRUE(PumpUntil([&] { return done.load(); }));
  worker.join();
  EXPECT_TRUE(ranOnMain);
  EXPECT_TRUE(caught);
  // On the GUI thread itself a synchronize call runs at once.
  bool direct = false;
  d.Synchronize([&] { direct = true; });
  EXPECT_TRUE(direct);
}

TEST(QtDispatcher, CallsQueuedWhenTheDispatcherEndsAreDropped) {
  bool ran = false;
  {
    plat::TQtMainThreadDispatcher d;
    d.Post([&] { ran = true; });
  }
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents();
  EXPECT_FALSE(ran);
}

}  // namespace

}  // namespace qtdispatcher_test
