// The part of an event loop that other threads touch: the queues of posted tasks and blocking sends, the wake-up
// descriptor and the loop's state. Held by the loop and by every endpoint reference, so that it outlives both.
// Internal to the platform layer.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/endpoint.h"
#include "platform/messages.h"

namespace plat {

class TEndpoint;

struct TEndpointState {
  std::shared_ptr<struct TLoopShared> Loop;
  TEndpoint* Target = nullptr;  // read and written on the loop's thread only; null once the endpoint is gone
};

// One blocking send, shared by the sender (who waits on it) and the loop (which answers it).
struct TSendCall {
  enum TState { Queued, Running, Done, Failed, Abandoned };
  std::shared_ptr<TEndpointState> Target;
  TMessageId Msg = 0;
  intptr_t WParam = 0, LParam = 0;
  std::mutex Mutex;
  std::condition_variable Cv;
  TState State = Queued;
  intptr_t Result = 0;

  // Takes the call for answering; false when it was abandoned or answered already.
  bool Start() {
    std::lock_guard lock(Mutex);
    if (State != Queued) return false;
    State = Running;
    return true;
  }
  void Finish(TState S, intptr_t R = 0) {
    {
      std::lock_guard lock(Mutex);
      if (State != Queued && State != Running) return;
      State = S;
      Result = R;
    }
    Cv.notify_all();
  }
};

struct TLoopShared {
  std::thread::id Owner = std::this_thread::get_id();
  std::mutex Mutex;
  std::deque<std::function<void()>> Tasks;
  std::deque<std::shared_ptr<TSendCall>> Sends;
  // The wake-up descriptor: open as long as the block lives, so that a wake-up given after the lock is released
  // never reaches a closed (or reused) descriptor, even when the loop is destroyed meanwhile.
  int EventFd = -1;
  bool Quit = false;
  bool Wake = false;         // a synchronize call arrived since the loop last looked
  bool RefuseSends = false;  // the loop has quit (until it runs again) or is destroyed
  bool Destroyed = false;

  TLoopShared() = default;
  TLoopShared(const TLoopShared&) = delete;
  TLoopShared& operator=(const TLoopShared&) = delete;
  ~TLoopShared();

  // Counts the wake-up descriptor up, so that a loop waiting for it wakes. Called with Mutex released: the loop's
  // thread, woken, takes Mutex at once, and a waker still holding it (a background thread that the woken thread
  // has just pushed off its processor) would keep the loop's thread waiting until the waker runs again.
  void WakeUp() const;
  // False when the loop is destroyed. Only a post into an empty queue wakes the loop: the loop empties the whole
  // queue each time it looks, and looks again before it sleeps.
  bool Post(std::function<void()>&& Task) {
    bool wake = false;
    {
      std::lock_guard lock(Mutex);
      if (Destroyed) return false;
      wake = Tasks.empty();
      Tasks.push_back(std::move(Task));
    }
    if (wake) WakeUp();
    return true;
  }
  bool QueueSend(const std::shared_ptr<TSendCall>& Call) {
    {
      std::lock_guard lock(Mutex);
      if (RefuseSends || Destroyed) return false;
      Sends.push_back(Call);
    }
    WakeUp();
    return true;
  }
  // Answers every waiting send "not delivered"; from now on sends are refused.
  void RefuseWaitingSends() {
    std::deque<std::shared_ptr<TSendCall>> waiting;
    {
      std::lock_guard lock(Mutex);
      RefuseSends = true;
      waiting.swap(Sends);
    }
    for (auto& c : waiting) c->Finish(TSendCall::Failed);
  }
};

// The way into an endpoint's handler and the loop's shared block, for the loop and the endpoints.
struct TEndpointAccess {
  static intptr_t Call(TEndpoint& E, TMessageId Msg, intptr_t W, intptr_t L) { return E.handler_(Msg, W, L); }
  static const std::shared_ptr<TLoopShared>& Shared(TEventLoop& Loop) { return Loop.shared_; }
  static const std::shared_ptr<TEndpointState>& State(const TEndpointRef& Ref) { return Ref.state_; }
};

}  // namespace plat
