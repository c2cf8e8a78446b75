// The plain event loop hosted by Qt's: its timers, endpoint messages, synchronize calls, socket server and
// descriptor watches all run on the GUI thread while QCoreApplication::exec runs, also when the work is queued
// from other threads in a storm (a wake-up consumed while the loop was busy must not strand a post) or timers are
// added from Qt code; an exception of a task goes to the error handler and the loop goes on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/endpoint.h"
#include "platform/eventloop.h"
#include "platform/qteventhost.h"
#include "platform/socketmsg.h"
#include "platform/strings.h"
#include "support/TestFolders.h"

using namespace std::chrono_literals;

namespace {

// Runs Qt's loop until Quit is called or a generous time has passed; false on the time-out.
bool ExecWithWatchdog() {
  bool timedOut = false;
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [&] {
    timedOut = true;
    QCoreApplication::quit();
  });
  watchdog.start(20000);
  QCoreApplication::exec();
  return !timedOut;
}

TEST(QtEventLoopHost, TimersAddedBeforeAndFromQtCodeFireInOrder) {
  plat::TEventLoop loop;
  plat::TQtEventLoopHost host(loop);
  std::string order;
  loop.AddTimer(
      30ms, [&] { order += "b"; }, false);
  loop.AddTimer(
      0ms, [&] { order += "a"; }, false);
  int repeats = 0;
  plat::TEventLoop::TTimerId repeating = 0;
  repeating = loop.AddTimer(5ms, [&] {
    if (++repeats == 3) loop.RemoveTimer(repeating);
  });
  // A timer added by Qt code, outside any work of the loop: the host must notice it before Qt sleeps.
  QTimer::singleShot(50, [&] {
    loop.AddTimer(
        10ms,
        [&] {
          order += "c";
          QCoreApplication::quit();
        },
        false);
  });
  ASSERT_TRUE(ExecWithWatchdog());
  EXPECT_EQ(order, "abc");
  EXPECT_EQ(repeats, 3);
}

TEST(QtEventLoopHost, MessagesAndSynchronizeCallsFromOtherThreadsAllArrive) {
  plat::TEventLoop loop;
  plat::TQtEventLoopHost host(loop);
  constexpr int kThreads = 3, kPerThread = 2000;
  int received = 0, offThread = 0;
  std::atomic<int> synchronized{0};
  plat::TEndpoint endpoint(loop, [&](plat::TMessageId Msg, intptr_t, intptr_t) -> intptr_t {
    if (!loop.IsMainThread()) ++offThread;
    if (Msg == plat::WM_USER && ++received == kThreads * kPerThread) QCoreApplication::quit();
    return 7;
  });
  std::atomic<int> sendAnswers{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t)
    workers.emplace_back([&, ref = endpoint.Ref()] {
      for (int i = 0; i < kPerThread; ++i) {
        plat::PostMessage(ref, plat::WM_USER);
        if (i % 500 == 0) {
          if (plat::SendMessage(ref, plat::WM_USER + 1) == 7) ++sendAnswers;
          loop.Synchronize([&] { synchronized += loop.IsMainThread() ? 1 : 100; });
        }
      }
    });
  const bool finished = ExecWithWatchdog();
  for (std::thread& w : workers) w.join();
  ASSERT_TRUE(finished) << received << " of " << kThreads * kPerThread << " messages";
  EXPECT_EQ(received, kThreads * kPerThread);
  EXPECT_EQ(offThread, 0);
  EXPECT_EQ(sendAnswers, kThreads * kPerThread / 500);
  EXPECT_EQ(synchronized, kThreads * kPerThread / 500);
}

TEST(QtEventLoopHost, SocketServerAnswersWhileQtRuns) {
  testsupport::TTempFolder tmp;
  plat::TEventLoop loop;
  plat::TQtEventLoopHost host(loop);
  const std::u16string path = plat::FileNameToUnicode(tmp.Bytes("s.sock"));
  plat::TMessageServer server(loop, path, [&](const plat::TSocketRequest& R) {
    return plat::TSocketAnswer{static_cast<int64_t>(R.Code) + 1, R.Bytes + "!"};
  });
  plat::TSocketReply reply;
  std::thread client([&] {
    reply = plat::SendSocketMessage(path, 41, "hi", 10s);
    // Through the hosted loop, whose lock orders the post with the call: a call queued with Qt's own
    // invokeMethod is handed over under Qt's locks, which the thread sanitizer does not see.
    loop.Post([] { QCoreApplication::quit(); });
  });
  const bool finished = ExecWithWatchdog();
  client.join();
  ASSERT_TRUE(finished);
  EXPECT_EQ(reply.Status, plat::TSendStatus::Answered);
  EXPECT_EQ(reply.Value, 42);
  EXPECT_EQ(reply.Bytes, "hi!");
}

TEST(QtEventLoopHost, DescriptorWatchAndAFailingTaskThatDoesNotStopTheLoop) {
  plat::TEventLoop loop;
  std::string errors;
  plat::TQtEventLoopHost host(loop, [&](std::exception_ptr E) {
    try {
      std::rethrow_exception(E);
    } catch (const std::exception& X) {
      errors += X.what();
    }
  });
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_NONBLOCK), 0);
  std::string read;
  plat::TEventLoop::TWatchId watch = loop.AddFdWatch(fds[0], plat::TEventLoop::kFdReadable, [&](uint32_t) {
    char c;
    while (read.size() < 2 && ::read(fds[0], &c, 1) == 1) read += c;
    if (read.size() == 2) QCoreApplication::quit();
  });
  // The task behind the failing one in the same batch still runs.
  loop.Post([] { throw std::runtime_error("task failed"); });
  loop.Post([&] { (void)!::write(fds[1], "x", 1); });
  std::thread writer([&] {
    std::this_thread::sleep_for(20ms);  // the point: the second byte comes later, while Qt's loop waits
    (void)!::write(fds[1], "y", 1);
  });
  const bool finished = ExecWithWatchdog();
  writer.join();
  loop.RemoveFdWatch(watch);
  ::close(fds[0]);
  ::close(fds[1]);
  ASSERT_TRUE(finished);
  EXPECT_EQ(read, "xy");
  EXPECT_EQ(errors, "task failed");
}

}  // namespace
