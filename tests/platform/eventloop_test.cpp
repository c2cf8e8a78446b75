// The main-thread dispatcher and the plain event loop: posts, blocking synchronize calls from other threads,
// exceptions carried back, and running synchronize calls while the main thread waits.
#include "platform/eventloop.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "platform/endpoint.h"
#include "platform/exceptions.h"
#include "platform/loopshared.h"
#include "support/WaitUntil.h"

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
  ASSERT_TRUE(testsupport::WaitUntil([&] { return loop.HasPendingWork(); })) << "the call waits in the queue";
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

// A thread that wakes the loop must not hold the loop's lock meanwhile: the loop's thread, woken, wants that lock
// at once, and a background waker that the woken thread pushed off its processor would keep it waiting. The
// wake-up descriptor is swapped for a full pipe, so each waker gets stuck in its wake-up; the loop's thread must
// still find the lock free and the request queued, and serve it.
TEST(EventLoop, AWakerStuckInItsWakeUpHoldsNoLockTheLoopNeeds) {
  struct TCase {
    const char* Name;
    std::function<void(plat::TEventLoop& Loop, const plat::TEndpointRef& Target)> Wake;
    std::function<bool(const plat::TLoopShared& Shared)> Queued;
    std::vector<plat::TMessageId> Handled;  // what the endpoint got in the end
  };
  const TCase cases[] = {
      {"post",
       [](plat::TEventLoop& L, const plat::TEndpointRef&) { L.Post([] {}); },
       [](const plat::TLoopShared& S) { return !S.Tasks.empty(); },
       {}},
      {"message",
       [](plat::TEventLoop&, const plat::TEndpointRef& T) { plat::PostMessage(T, 1); },
       [](const plat::TLoopShared& S) { return !S.Tasks.empty(); },
       {1}},
      {"blocking send",
       [](plat::TEventLoop&, const plat::TEndpointRef& T) { plat::SendMessage(T, 2); },
       [](const plat::TLoopShared& S) { return !S.Sends.empty(); },
       {2}},
      {"synchronize",
       [](plat::TEventLoop& L, const plat::TEndpointRef&) { L.Synchronize([] {}); },
       [](const plat::TLoopShared& S) { return S.Wake; },
       {}},
      {"quit",
       [](plat::TEventLoop& L, const plat::TEndpointRef&) { L.Quit(); },
       [](const plat::TLoopShared& S) { return S.Quit; },
       {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    plat::TEventLoop loop;
    std::vector<plat::TMessageId> handled;
    plat::TEndpoint endpoint(loop, [&](plat::TMessageId Msg, intptr_t, intptr_t) {
      handled.push_back(Msg);
      return intptr_t(0);
    });
    plat::TLoopShared& shared = *plat::TEndpointAccess::Shared(loop);
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    ::fcntl(pipe[0], F_SETFL, O_NONBLOCK);
    ::fcntl(pipe[1], F_SETFL, O_NONBLOCK);
    const uint64_t one = 1;
    while (::write(pipe[1], &one, sizeof one) > 0) {
    }
    ::fcntl(pipe[1], F_SETFL, 0);  // full, and blocking: the next wake-up waits for a reader
    const int wakeFd = shared.EventFd;
    shared.EventFd = pipe[1];
    std::atomic<bool> done{false};
    std::thread waker([&] {
      c.Wake(loop, endpoint.Ref());
      done = true;
    });
    const bool seen = testsupport::WaitUntil(
        [&] {
          std::unique_lock lock(shared.Mutex, std::try_to_lock);
          return lock.owns_lock() && c.Queued(shared);
        },
        5s);
    EXPECT_TRUE(seen) << "the request never showed with the loop's lock free";
    // Served while the waker is still stuck (a quit is taken by Run, not by ProcessPending).
    if (seen) loop.ProcessPending();
    // The pipe drained, the waker returns (a blocking send or a synchronize call once it has been served).
    EXPECT_TRUE(testsupport::WaitUntil([&] {
      char buffer[4096];
      while (::read(pipe[0], buffer, sizeof buffer) > 0) {
      }
      loop.ProcessPending();
      return done.load();
    }));
    waker.join();
    shared.EventFd = wakeFd;
    ::close(pipe[0]);
    ::close(pipe[1]);
    EXPECT_EQ(handled, c.Handled);
  }
}
