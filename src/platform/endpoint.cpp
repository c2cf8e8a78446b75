// Endpoints and the messages posted and sent to them (see endpoint.h).
#include "platform/endpoint.h"

#include <cassert>

#include "platform/loopshared.h"

namespace plat {

TEndpoint::TEndpoint(TEventLoop& Loop, TMessageHandler Handler)
    : loop_(Loop), handler_(std::move(Handler)), state_(std::make_shared<TEndpointState>()) {
  assert(Loop.IsMainThread() && "an endpoint lives on its loop's thread");
  state_->Loop = TEndpointAccess::Shared(Loop);
  state_->Target = this;
}

TEndpoint::~TEndpoint() {
  // The loop may be gone already: its shared block says which thread owned it.
  assert(state_->Loop->Owner == std::this_thread::get_id() && "an endpoint is destroyed on its loop's thread");
  state_->Target = nullptr;
}

bool PostMessage(const TEndpointRef& Target, TMessageId Msg, intptr_t WParam, intptr_t LParam) {
  const auto& state = TEndpointAccess::State(Target);
  if (!state) return false;
  return state->Loop->Post([state, Msg, WParam, LParam] {
    if (TEndpoint* e = state->Target) TEndpointAccess::Call(*e, Msg, WParam, LParam);
  });
}

std::optional<intptr_t> SendMessage(const TEndpointRef& Target, TMessageId Msg, intptr_t WParam, intptr_t LParam,
                                    const std::function<bool()>& Abort) {
  const auto& state = TEndpointAccess::State(Target);
  if (!state) return std::nullopt;
  if (state->Loop->Owner == std::this_thread::get_id()) {
    // On the loop's own thread: at once, as a direct call. Target is ours to read here.
    if (TEndpoint* e = state->Target) return TEndpointAccess::Call(*e, Msg, WParam, LParam);
    return std::nullopt;
  }
  auto call = std::make_shared<TSendCall>();
  call->Target = state;
  call->Msg = Msg;
  call->WParam = WParam;
  call->LParam = LParam;
  if (!state->Loop->QueueSend(call)) return std::nullopt;
  std::unique_lock lock(call->Mutex);
  for (;;) {
    if (call->State == TSendCall::Done) return call->Result;
    if (call->State == TSendCall::Failed) return std::nullopt;
    if (!Abort) {
      call->Cv.wait(lock);
      continue;
    }
    if (call->State == TSendCall::Queued) {
      lock.unlock();
      bool abort = Abort();
      lock.lock();
      if (abort && call->State == TSendCall::Queued) {
        call->State = TSendCall::Abandoned;
        return std::nullopt;
      }
    }
    call->Cv.wait_for(lock, kSendAbortPollInterval);
  }
}

}  // namespace plat
