// Endpoints on the event loop: posted and sent messages, the cases where a send is not delivered, timers,
// descriptor readiness and the termination signals as messages.
#include "platform/endpoint.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/loopshared.h"
#include "support/WaitUntil.h"

using namespace std::chrono_literals;

namespace {
constexpr plat::TMessageId kMsgTest = plat::WM_USER + 500;

// True once a send waits in Loop's queue for the loop to serve it.
bool SendQueued(plat::TEventLoop& Loop) {
  plat::TLoopShared& Shared = *plat::TEndpointAccess::Shared(Loop);
  std::lock_guard lock(Shared.Mutex);
  return !Shared.Sends.empty();
}
}  // namespace

// Every sender's posts arrive in its own order, none lost, while eight threads post at once.
TEST(Endpoint, PostsFromEightThreadsArriveInEachSendersOrder) {
  constexpr int kThreads = 8, kPerThread = 1250;
  plat::TEventLoop loop;
  std::vector<intptr_t> next(kThreads, 0);
  int received = 0, outOfOrder = 0;
  plat::TEndpoint ep(loop, [&](plat::TMessageId msg, intptr_t w, intptr_t l) -> intptr_t {
    EXPECT_EQ(msg, kMsgTest);
    if (next[w] != l) ++outOfOrder;
    next[w] = l + 1;
    ++received;
    return 0;
  });
  std::vector<std::thread> senders;
  for (int t = 0; t < kThreads; ++t)
    senders.emplace_back([&, t, ref = ep.Ref()] {
      for (int i = 0; i < kPerThread; ++i) EXPECT_TRUE(plat::PostMessage(ref, kMsgTest, t, i));
    });
  EXPECT_TRUE(loop.RunUntil([&] { return received == kThreads * kPerThread; }, 30s));
  for (auto& s : senders) s.join();
  EXPECT_EQ(outOfOrder, 0);
  EXPECT_EQ(received, kThreads * kPerThread);
}

TEST(Endpoint, SendReturnsTheResultAndRunsAtOnceOnTheLoopsThread) {
  plat::TEventLoop loop;
  std::thread::id ranOn;
  plat::TEndpoint ep(loop, [&](plat::TMessageId /*msg*/, intptr_t w, intptr_t l) -> intptr_t {
    ranOn = std::this_thread::get_id();
    return w * 10 + l;
  });
  EXPECT_EQ(plat::SendMessage(ep.Ref(), kMsgTest, 4, 2), 42);  // direct: no loop runs here
  std::optional<intptr_t> answer;
  std::atomic<bool> done{false};
  std::thread sender([&] {
    answer = plat::SendMessage(ep.Ref(), kMsgTest, 7, 1);
    done = true;
  });
  EXPECT_TRUE(loop.RunUntil([&] { return done.load(); }, 10s));
  sender.join();
  EXPECT_EQ(answer, 71);
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

// The four ways a message goes undelivered: the endpoint is gone, the loop quit, the caller aborted, the loop
// is destroyed. In none of them does the handler run.
TEST(Endpoint, UndeliveredMessagesNeverReachTheHandler) {
  plat::TEventLoop loop;
  int calls = 0;
  auto handler = [&](plat::TMessageId, intptr_t, intptr_t) -> intptr_t { return ++calls; };

  // A destroyed endpoint: posts queued before are dropped, sends fail, on the loop's thread and from others.
  plat::TEndpointRef gone;
  {
    plat::TEndpoint ep(loop, handler);
    gone = ep.Ref();
    EXPECT_TRUE(plat::PostMessage(gone, kMsgTest));
  }
  EXPECT_FALSE(plat::SendMessage(gone, kMsgTest).has_value());
  std::optional<intptr_t> fromThread = 0;
  std::atomic<bool> answered{false};
  std::thread t1([&] {
    fromThread = plat::SendMessage(gone, kMsgTest);
    answered = true;
  });
  EXPECT_TRUE(loop.RunUntil([&] { return answered.load(); }, 10s));
  t1.join();
  EXPECT_FALSE(fromThread.has_value());
  loop.ProcessPending();
  EXPECT_EQ(calls, 0);

  plat::TEndpoint ep(loop, handler);
  // A send while the loop quits: Quit is called, then the send arrives before Run returns.
  std::optional<intptr_t> duringQuit = 0;
  std::thread t2;
  std::atomic<bool> sent{false};
  loop.Post([&] {
    loop.Quit();
    t2 = std::thread([&] {
      duringQuit = plat::SendMessage(ep.Ref(), kMsgTest);
      sent = true;
    });
    EXPECT_TRUE(testsupport::WaitUntil([&] { return SendQueued(loop) || sent; }));
  });
  loop.Run();
  t2.join();
  EXPECT_FALSE(duringQuit.has_value());
  // After Run returned the loop refuses sends until it runs again.
  std::optional<intptr_t> afterQuit = 0;
  std::thread([&] { afterQuit = plat::SendMessage(ep.Ref(), kMsgTest); }).join();
  EXPECT_FALSE(afterQuit.has_value());

  // The caller's abort test fires while its send waits in the queue.
  EXPECT_FALSE(loop.RunUntil([] { return false; }, 1ms));  // runs again: sends are taken
  std::atomic<bool> abort{false};
  std::optional<intptr_t> aborted = 0;
  std::thread t3([&] { aborted = plat::SendMessage(ep.Ref(), kMsgTest, 0, 0, [&] { return abort.load(); }); });
  EXPECT_TRUE(testsupport::WaitUntil([&] { return SendQueued(loop); }));
  abort = true;
  t3.join();
  EXPECT_FALSE(aborted.has_value());
  loop.ProcessPending();
  EXPECT_EQ(calls, 0);

  // A send waiting when the loop is destroyed, and a post after that.
  auto other = std::make_unique<plat::TEventLoop>();
  std::optional<intptr_t> destroyed = 0;
  plat::TEndpointRef ref;
  {
    plat::TEndpoint e2(*other, handler);
    ref = e2.Ref();
  }
  auto e3 = std::make_unique<plat::TEndpoint>(*other, handler);
  ref = e3->Ref();
  std::thread t4([&] { destroyed = plat::SendMessage(ref, kMsgTest); });
  EXPECT_TRUE(testsupport::WaitUntil([&] { return SendQueued(*other); }));
  e3.reset();
  other.reset();
  t4.join();
  EXPECT_FALSE(destroyed.has_value());
  EXPECT_FALSE(plat::PostMessage(ref, kMsgTest));
  EXPECT_FALSE(plat::PostMessage(plat::TEndpointRef(), kMsgTest));
  EXPECT_EQ(calls, 0);
}

TEST(EventLoop, TimersFireRepeatAndMayRemoveThemselves) {
  plat::TEventLoop loop;
  int once = 0, repeated = 0, selfRemoving = 0;
  loop.AddTimer(
      1ms, [&] { ++once; }, false);
  plat::TEventLoop::TTimerId self = 0;
  self = loop.AddTimer(1ms, [&] {
    ++selfRemoving;
    loop.RemoveTimer(self);  // from inside its own call
  });
  auto rep = loop.AddTimer(2ms, [&] { ++repeated; });
  EXPECT_TRUE(loop.RunUntil([&] { return repeated >= 3; }, 10s));
  loop.RemoveTimer(rep);
  loop.RemoveTimer(12345);  // unknown: ignored
  int before = repeated;
  loop.RunUntil([] { return false; }, 20ms);
  EXPECT_EQ(once, 1);
  EXPECT_EQ(selfRemoving, 1);
  EXPECT_EQ(repeated, before);
}

TEST(EventLoop, DescriptorReadinessCallsItsHandlerUntilRemoved) {
  plat::TEventLoop loop;
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
  std::string got;
  plat::TEventLoop::TWatchId id = loop.AddFdWatch(fds[0], plat::TEventLoop::kFdReadable, [&](uint32_t ev) {
    char buf[16];
    ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n > 0) got.append(buf, static_cast<size_t>(n));
    if (ev & plat::TEventLoop::kFdHangUp) loop.RemoveFdWatch(id);
  });
  std::thread writer([&] { EXPECT_EQ(::write(fds[1], "ping", 4), 4); });
  EXPECT_TRUE(loop.RunUntil([&] { return got == "ping"; }, 10s));
  writer.join();
  ::close(fds[1]);
  loop.RunUntil([] { return false; }, 10ms);  // the hang-up removes the watch; no busy loop after it
  ::close(fds[0]);
  EXPECT_EQ(got, "ping");
}

// A host loop sees work through the poll descriptor and the next timer, and drives this loop with ProcessPending.
TEST(EventLoop, HostLoopDrivesItThroughThePollDescriptor) {
  plat::TEventLoop loop;
  int got = 0;
  plat::TEndpoint ep(loop, [&](plat::TMessageId, intptr_t, intptr_t) -> intptr_t { return ++got; });
  EXPECT_EQ(loop.NextTimeout().count(), -1);
  pollfd p{loop.PollFd(), POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 0), 0) << "nothing waits";
  std::thread([&] { plat::PostMessage(ep.Ref(), kMsgTest); }).join();
  ASSERT_EQ(::poll(&p, 1, 5000), 1);
  loop.ProcessPending();
  EXPECT_EQ(got, 1);
  EXPECT_EQ(::poll(&p, 1, 0), 0) << "taken";
  loop.AddTimer(10000ms, [] {});
  EXPECT_GT(loop.NextTimeout().count(), 9000);
}

TEST(EventLoop, TerminationSignalsArriveAsMessages) {
  sigset_t before;
  ::pthread_sigmask(SIG_SETMASK, nullptr, &before);
  {
    plat::TEventLoop loop;
    std::vector<intptr_t> signals;
    plat::TEndpoint ep(loop, [&](plat::TMessageId msg, intptr_t w, intptr_t) -> intptr_t {
      if (msg == plat::kMsgSignal) signals.push_back(w);
      return 0;
    });
    loop.DeliverSignals(ep);
    ::raise(SIGTERM);  // blocked: waits in the signal descriptor instead of ending the test
    ::raise(SIGINT);
    EXPECT_TRUE(loop.RunUntil([&] { return signals.size() == 2; }, 10s));
    std::sort(signals.begin(), signals.end());
    EXPECT_EQ(signals, (std::vector<intptr_t>{SIGINT, SIGTERM}));
  }
  sigset_t after;
  ::pthread_sigmask(SIG_SETMASK, nullptr, &after);
  EXPECT_EQ(sigismember(&after, SIGTERM), sigismember(&before, SIGTERM)) << "the old mask comes back";
}
