// The windowless run's undo client (see TarvexUndoClient.h): the link a program installed, or none, in which
// case nothing is started, no callback is ever called and every wait ends by its timeout.
#include "core/TarvexUndoClient.h"

#include <mutex>

#include "platform/stream.h"

namespace {
std::mutex FactoryLock;
TUndoManagerLinkFactory& Factory() {
  static TUndoManagerLinkFactory F;
  return F;
}
}  // namespace

void SetUndoManagerLinkFactory(TUndoManagerLinkFactory Factory) {
  std::lock_guard Hold(FactoryLock);
  ::Factory() = std::move(Factory);
}

TTarvexUndoClient::TTarvexUndoClient(plat::TEventLoop& Loop, std::u16string HistoryFile,
                                     TUndoConnectedCallback OnConnected, TUndoErrorCallback OnError)
    : loop_(&Loop),
      historyFile_(std::move(HistoryFile)),
      onConnected_(std::move(OnConnected)),
      onError_(std::move(OnError)) {
  TUndoManagerLinkFactory Make;
  {
    std::lock_guard Hold(FactoryLock);
    Make = Factory();
  }
  if (Make) link_ = Make(Loop, historyFile_, *this);
}

TTarvexUndoClient::~TTarvexUndoClient() = default;

void TTarvexUndoClient::Connected() {
  if (onConnected_) onConnected_(*this);
}

void TTarvexUndoClient::ReportError(const std::u16string& ErrorText, std::u16string& PendingName) {
  if (onError_) onError_(*this, ErrorText, PendingName);
}

bool TTarvexUndoClient::WaitConnected(const std::function<bool()>& Connected, std::chrono::milliseconds Timeout) {
  return loop_->RunUntil(Connected, Timeout);
}

bool TTarvexUndoClient::WaitIdle(std::chrono::milliseconds Timeout) {
  if (link_) return link_->Idle() || loop_->RunUntil([this] { return link_->Idle(); }, Timeout);
  if (pendingName_.empty()) return true;
  return loop_->RunUntil([this] { return pendingName_.empty(); }, Timeout);
}

std::unique_ptr<std::string> TTarvexUndoClient::AddAction(std::unique_ptr<TUndoAction> Action) {
  if (!Action) return nullptr;
  if (link_ && link_->AddAction(*Action)) return nullptr;
  // Nobody took it: the caller gets its stored form.
  TTarvexUndo One;
  One.Actions.push_back(std::move(Action));
  TMemoryStream Stream;
  One.SaveToStream(Stream);
  return std::make_unique<std::string>(std::move(Stream.Bytes()));
}
