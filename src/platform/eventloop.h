// A plain event loop: the main-thread dispatcher of the programs without windows and of the tests.
//
// The thread that creates the loop owns it. Post queues a task; the owner runs queued tasks and waiting
// synchronize calls with ProcessPending, or keeps doing so with Run until Quit. Synchronize calls are served
// before posted tasks, so a worker is never held up behind a long queue of posts.
//
// Besides tasks the loop waits for timers, for readiness of file descriptors (sockets, inotify) and for the
// termination signals; it sleeps in epoll and is woken through an eventfd. Endpoints that receive numbered
// messages (platform/endpoint.h) post into the same queue, so one sender's posts and tasks keep their order.
// Blocking sends to endpoints wait in a queue of their own and are served first, like synchronize calls.
// The queue lives in a shared block that outlives the loop object, so that a post or send to a loop that is
// gone fails cleanly instead of touching freed memory.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "platform/dispatcher.h"

namespace plat {

class TEndpoint;
struct TLoopShared;

class TEventLoop : public TMainThreadDispatcher {
 public:
  using TTimerId = uint64_t;
  using TWatchId = uint64_t;
  // Readiness of a descriptor, as asked for and as reported (the values are epoll's own).
  static constexpr uint32_t kFdReadable = 0x001, kFdWritable = 0x004, kFdError = 0x008, kFdHangUp = 0x010;
  // Called with the events that were reported (kFdReadable, kFdWritable, kFdHangUp, kFdError).
  using TFdHandler = std::function<void(uint32_t Events)>;

  // Raises EInOutError when the system refuses the loop's epoll or eventfd descriptor.
  TEventLoop();
  // Blocking sends still waiting are answered "not delivered"; posted tasks that never ran are dropped.
  ~TEventLoop() override;

  // Any thread; never waits for the loop. After the loop is destroyed, posts through endpoints are dropped.
  void Post(TTask Task) override;

  // Owner only. Runs the synchronize calls, blocking sends and posted tasks that wait now, then the timers that
  // are due and the handlers of descriptors that are ready; returns how many posted tasks ran.
  int ProcessPending();
  // Owner only. Runs tasks, timers and descriptor handlers as they come until Quit is called. Blocking sends that
  // are still waiting when it returns, and those made before the loop runs again, are answered "not delivered".
  void Run();
  // Owner only. Runs as Run does until Done() is true or Timeout has passed; true when Done() held.
  bool RunUntil(const std::function<bool()>& Done, std::chrono::milliseconds Timeout);
  // Any thread: makes Run return once the task running now has finished.
  void Quit();

  // Owner only. Calls Task after Interval, and again every Interval when Repeat is set. A timer may be removed
  // at any time, also from inside its own call; an unknown id is ignored.
  TTimerId AddTimer(std::chrono::milliseconds Interval, TTask Task, bool Repeat = true);
  void RemoveTimer(TTimerId Id);

  // Owner only. Calls Handler on the owner's thread while Fd is ready for Events (level-triggered). The caller
  // keeps the descriptor open until it removes the watch. Raises EInOutError when epoll refuses the descriptor.
  TWatchId AddFdWatch(int Fd, uint32_t Events, TFdHandler Handler);
  void RemoveFdWatch(TWatchId Id);

  // For a host loop (the window programs' Qt loop) that drives this one: PollFd turns readable whenever a task,
  // a send, a synchronize call or a watched descriptor waits; NextTimeout is how long until the next timer is
  // due (-1: none). The host calls ProcessPending when either fires.
  int PollFd() const { return epoll_; }
  std::chrono::milliseconds NextTimeout() const;
  // True while a task, a send or a synchronize call waits. A post that lands while ProcessPending runs may find
  // its wake-up already consumed, so a host looks here again before it sleeps, as Run does.
  bool HasPendingWork() const;

  // Owner only, before other threads are started: blocks SIGINT and SIGTERM in the calling thread (threads
  // started later inherit that) and delivers each as the message kMsgSignal, WParam the signal's number, to
  // Target. Calling it again replaces the target; the signals stay blocked while the loop lives, and the old
  // signal mask comes back with its destruction.
  void DeliverSignals(const TEndpoint& Target);

 protected:
  void WakeMainThread() override;

 private:
  friend class TEndpoint;
  friend struct TEndpointAccess;
  struct TTimer {
    std::chrono::steady_clock::time_point Due;
    std::chrono::milliseconds Interval;
    TTask Task;
    bool Repeat;
  };
  struct TWatch {
    int Fd;
    TFdHandler Handler;
  };

  int ServeSends();
  void RunDueTimers();
  // Waits at most Timeout (negative: without limit) for a wake-up, a ready descriptor or a due timer, and runs the
  // handlers of ready descriptors.
  void Wait(std::chrono::milliseconds Timeout);
  void RefuseWaitingSends();

  std::shared_ptr<TLoopShared> shared_;
  int epoll_ = -1;
  std::map<TTimerId, TTimer> timers_;
  std::map<TWatchId, TWatch> watches_;
  uint64_t nextId_ = 1;
  int signalFd_ = -1;
  TWatchId signalWatch_ = 0;
  bool signalsBlocked_ = false;
  std::unique_ptr<struct TSignalMask> oldMask_;  // the mask before DeliverSignals blocked the signals
};

}  // namespace plat
