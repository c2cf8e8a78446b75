// The undo client that never connects (see TarvexUndoClient.h): no manager program exists yet, so nothing is
// started, no callback is ever called, and every wait ends by its timeout.
#include "core/TarvexUndoClient.h"

TTarvexUndoClient::TTarvexUndoClient(plat::TEventLoop& Loop, std::u16string HistoryFile,
                                     TUndoConnectedCallback OnConnected, TUndoErrorCallback OnError)
    : loop_(&Loop),
      historyFile_(std::move(HistoryFile)),
      onConnected_(std::move(OnConnected)),
      onError_(std::move(OnError)) {}

TTarvexUndoClient::~TTarvexUndoClient() = default;

bool TTarvexUndoClient::WaitConnected(const std::function<bool()>& Connected, std::chrono::milliseconds Timeout) {
  return loop_->RunUntil(Connected, Timeout);
}

bool TTarvexUndoClient::WaitIdle(std::chrono::milliseconds Timeout) {
  if (pendingName_.empty()) return true;
  return loop_->RunUntil([this] { return pendingName_.empty(); }, Timeout);
}

std::unique_ptr<std::string> TTarvexUndoClient::AddAction(std::unique_ptr<TUndoAction> Action) {
  // No manager takes it: the caller gets a (here empty) stored form back to free.
  Action.reset();
  return std::make_unique<std::string>();
}
