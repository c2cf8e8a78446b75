// Endpoints: the receivers of numbered messages on an event loop (what a window is to a window procedure).
//
// An endpoint lives on the thread of its loop and is created and destroyed there. Other threads reach it through
// a TEndpointRef, a copyable reference that stays valid (and harmless) after the endpoint or even its loop is
// gone. A message is a number with two integer parameters.
//   - PostMessage queues the message and returns at once, from any thread; messages of one sender arrive in
//     the order they were posted, behind the tasks that sender posted to the loop before them. A message whose
//     endpoint is destroyed before it is handled is dropped.
//   - SendMessage waits for the handler's result. On the loop's own thread the handler runs at once. From
//     another thread the call waits in the loop's queue of blocking calls (served before posted messages) and
//     gives "not delivered" (nullopt) when the loop has quit or is destroyed, when the endpoint is gone, or when
//     the caller's abort test turns true before the handler started. A handler that has started is waited for.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/eventloop.h"
#include "platform/messages.h"

namespace plat {

struct TEndpointState;

// The handler's answer is the message's result (what a window procedure returns).
using TMessageHandler = std::function<intptr_t(TMessageId Msg, intptr_t WParam, intptr_t LParam)>;

// How often a blocking send that has an abort test looks at it while it waits.
inline constexpr std::chrono::milliseconds kSendAbortPollInterval(10);

class TEndpointRef {
 public:
  TEndpointRef() = default;
  // False for a reference that never pointed anywhere (it stays true after the endpoint is gone).
  explicit operator bool() const { return state_ != nullptr; }
  bool operator==(const TEndpointRef& Other) const { return state_ == Other.state_; }

 private:
  friend class TEndpoint;
  friend struct TEndpointAccess;
  explicit TEndpointRef(std::shared_ptr<TEndpointState> State) : state_(std::move(State)) {}
  std::shared_ptr<TEndpointState> state_;
};

class TEndpoint {
 public:
  // Owner of Loop only.
  TEndpoint(TEventLoop& Loop, TMessageHandler Handler);
  // On the loop's thread only, before or after the loop itself. Messages still queued for the endpoint are
  // dropped; blocking sends to it get "not delivered".
  ~TEndpoint();
  TEndpoint(const TEndpoint&) = delete;
  TEndpoint& operator=(const TEndpoint&) = delete;

  TEndpointRef Ref() const { return TEndpointRef(state_); }
  // Valid while the loop lives.
  TEventLoop& Loop() const { return loop_; }

 private:
  friend struct TEndpointAccess;
  TEventLoop& loop_;
  TMessageHandler handler_;
  std::shared_ptr<TEndpointState> state_;
};

// Any thread. False when the message could not be queued (no endpoint, or its loop is destroyed).
bool PostMessage(const TEndpointRef& Target, TMessageId Msg, intptr_t WParam = 0, intptr_t LParam = 0);

// Any thread. The handler's result, or nullopt when the message was not delivered (see above). Abort, when
// given, is called on the sending thread about every kSendAbortPollInterval while the call waits.
std::optional<intptr_t> SendMessage(const TEndpointRef& Target, TMessageId Msg, intptr_t WParam = 0,
                                    intptr_t LParam = 0, const std::function<bool()>& Abort = {});

}  // namespace plat
