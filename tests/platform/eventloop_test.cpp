// The main-thread dispatcher and the plain event loop: posts, blocking synchronize calls from other threads,
// exceptions carried back, and running synchronize calls while the main thread waits.
#include "platform/eventloop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "platform/exceptions.h"

using namespace std::chrono_literals;

TEST(EventLoop, PostedTasksRunInOrderOnTheOwner) {
  plat::TEventLoop loop;
  std::vector<int> order;
  std::thread t([&] {
    for (int i = 0; i < 5; ++i) loop.Post([&order, i] { order.push_back(i); });
  });
  t.join();
  EXPECT_EQ(loop.ProcessPending(), 5);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(loop.ProcessPending(), 0);
}

TEST(EventLoop, SynchronizeBlocksUntilTheOwnerRanItAndCarriesExceptions) {
  plat::TEventLoop loop;
  EXPECT_TRUE(loop.IsMainThread());
  std::atomic<bool> ranOnOwner{false}, returned{false};
  std::string error;
  std::thread worker([&] {
    EXPECT_FALSE(loop.IsMainThread());
    loop.Synchronize([&] { ranOnOwner = loop.IsMainThread(); });
    returned = true;
    try {
      loop.Synchronize([] { throw Exception("failed on the main thread"); });
    } catch (const Exception& e) {
      error = e.what();
    }
    loop.Post([&] { loop.Quit(); });
  });
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(returned) << "the worker waits for the main thread";
  loop.Run();
  worker.join();
  EXPECT_TRUE(ranOnOwner);
  EXPECT_EQ(error, "failed on the main thread");
  int direct = 0;
  loop.Synchronize([&] { direct = 1; });  // on the owner: runs at once
  EXPECT_EQ(direct, 1);
}

TEST(EventLoop, RunUntilServesSynchronizeCallsAndGivesUpAtTheTimeout) {
  plat::TEventLoop loop;
  std::atomic<int> done{0};
  std::thread worker([&] {
    for (int i = 0; i < 3; ++i) loop.Synchronize([&] { ++done; });
  });
  EXPECT_TRUE(loop.RunUntil([&] { return done == 3; }, 5000ms));
  worker.join();
  EXPECT_FALSE(loop.RunUntil([] { return false; }, 20ms));
}

TEST(Dispatcher, ProcessWideDispatcherAndMainThread) {
  EXPECT_EQ(plat::MainThreadDispatcher(), nullptr);
  EXPECT_FALSE(plat::IsMainThread());
  plat::TEventLoop loop;
  plat::SetMainThreadDispatcher(&loop);
  EXPECT_TRUE(plat::IsMainThread());
  bool other = true;
  std::thread([&] { other = plat::IsMainThread(); }).join();
  EXPECT_FALSE(other);
  plat::SetMainThreadDispatcher(nullptr);
}
