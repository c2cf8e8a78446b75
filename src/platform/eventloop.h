// A plain event loop: the main-thread dispatcher of the programs without windows and of the tests.
//
// The thread that creates the loop owns it. Post queues a task; the owner runs queued tasks and waiting
// synchronize calls with ProcessPending, or keeps doing so with Run until Quit. Synchronize calls are served
// before posted tasks, so a worker is never held up behind a long queue of posts.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "platform/dispatcher.h"

namespace plat {

class TEventLoop : public TMainThreadDispatcher {
 public:
  TEventLoop() = default;
  ~TEventLoop() override = default;

  void Post(TTask Task) override;

  // Owner only. Runs the synchronize calls and posted tasks that wait now; returns how many posted tasks ran.
  int ProcessPending();
  // Owner only. Runs tasks as they come until Quit is called (from a task or another thread).
  void Run();
  // Owner only. Runs tasks as they come until Done() is true or Timeout has passed; true when Done() held.
  bool RunUntil(const std::function<bool()>& Done, std::chrono::milliseconds Timeout);
  // Any thread: makes Run return once the task running now has finished.
  void Quit();

 protected:
  void WakeMainThread() override;

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<TTask> tasks_;
  bool wake_ = false;  // a synchronize call or Quit arrived since the loop last looked
  bool quit_ = false;
};

}  // namespace plat
