// The manager client behind the windowless run's undo client (see InstallUndoManagerClient).
#include "core/TarvexUndoClient.h"
#include "managers/UndoClient.h"

namespace {

// Joins a TUndoManagerClient to a TTarvexUndoClient: the client's ready and error callbacks go to
// the owner, and the owner's actions go to the client. InstallUndoManagerClient registers the
// factory that makes these links.
class TManagerUndoLink : public TUndoManagerLink {
 public:
  TManagerUndoLink(plat::TEventLoop& Loop, const std::u16string& HistoryFile, TTarvexUndoClient& Owner,
                   const TUndoManagerClient::TOptions& Options)
      : client_(Loop, HistoryFile, Options) {
    // Both callbacks hold Owner by reference, so it must outlive this link.
    client_.OnReady = [&Owner] { Owner.Connected(); };
    client_.OnError = [&Owner](const std::u16string& Text, std::u16string& Pending) {
      Owner.ReportError(Text, Pending);
    };
    client_.Start();
  }
  // A lost connection counts as idle, since no reply can come any more to clear the waiting path.
  bool Idle() const override { return client_.WaitingRequest().empty() || client_.Lost(); }
  bool AddAction(TUndoAction& Action) override { return client_.AddAction(Action); }

 private:
  TUndoManagerClient client_;
};

}  // namespace

void InstallUndoManagerClient(TUndoManagerClient::TOptions Options) {
  SetUndoManagerLinkFactory([Options](plat::TEventLoop& Loop, const std::u16string& HistoryFile,
                                      TTarvexUndoClient& Owner) -> std::unique_ptr<TUndoManagerLink> {
    return std::make_unique<TManagerUndoLink>(Loop, HistoryFile, Owner, Options);
  });
}
