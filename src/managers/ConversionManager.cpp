// The conversion manager (see ConversionManager.h).
#include "managers/ConversionManager.h"

#include "convert/TarvexConvertClient.h"

const TManagerTexts& ConversionManagerTexts() {
  static const TManagerTexts Texts{
      u"Tarvex Conversion Manager",
      u"The Tarvex Conversion Manager is used internally by Tarvex to convert files in proprietary formats and "
      u"share a cache of converted files between multiple Tarvex instances.\r\n"
      u"While you use Tarvex, one instance of the Conversion Manager will be active in the background on your "
      u"computer.\r\n"
      u"You cannot start or shut down the Conversion Manager directly by yourself.  Tarvex will do so for you.",
      u"The Tarvex Conversion Manager is running, but Tarvex cannot communicate with it.\r\n\r\n"
      u"This happens if you run one instance of Tarvex with elevated privileges (as administrator) and another "
      u"instance with normal privileges at the same time.  If also happens if another user is also logged onto "
      u"your computer and is running Tarvex at the same time you are.\r\n\r\n"
      u"Close all Tarvex instances and then try again."};
  return Texts;
}

TConversionManager::TConversionManager(plat::TEventLoop& Loop, TManagerOptions Options, TTarvexConvertPrefs& Prefs)
    : TManagerFrame(Loop, kConversionManagerName, std::move(Options)),
      prefs_(Prefs),
      cache_(std::make_unique<TConversionCache>(Prefs)) {}

TConversionManager::~TConversionManager() = default;

int TConversionManager::Main() {
  switch (Start()) {
    case TManagerStart::HandedOver: return 0;
    case TManagerStart::CannotCommunicate:
      PrintManagerBox(ConversionManagerTexts().Caption, ConversionManagerTexts().Communication);
      return 1;
    case TManagerStart::Serve: break;
  }
  cache_->LoadIndex();
  Run();
  return 0;
}

int64_t TConversionManager::HandleClientMessage(TManagerClient& Client, const TLinkMessage& Message) {
  const auto Id = static_cast<TCacheClient>(Client.Id);
  switch (Message.Msg) {
    case plat::WM_COPYDATA:
      return QueryAnswerToWire(
          cache_->QueryByDataCode(static_cast<uint32_t>(Message.WParam), CopyDataText(Message.Data), Id));
    case WM_CONVERTED:
    case WM_CONVERTEDIFILTER:
      try {
        cache_->RecordOutcome(Message.Msg == WM_CONVERTED ? TCacheList::Converter : TCacheList::IFilter,
                              OutcomeAnswerOf(Message.WParam), OutcomeOf(Message.WParam), Id);
      } catch (const std::exception&) {
        // Trimming after a stored text touches files; a failure there leaves the cache as it stands.
      }
      return 0;
    case WM_CLEARCONVERSIONCACHE: try { cache_->Clear();
      } catch (const std::exception&) {
        // A clear that stops part way leaves the cache consistent, only less empty; the client asked nothing more.
      }
      return 0;
    default: return 0;
  }
}

void TConversionManager::ReadPreferences() { ReloadConvertPrefs(true); }

void TConversionManager::ReloadPreferences() {
  if (!pendingOld_) {
    pendingOld_ = std::make_unique<TTarvexConvertPrefs>();
    pendingOld_->Assign(prefs_);
  }
  ReadPreferences();
  cache_->PreferencesChanged(*pendingOld_);
  pendingOld_.reset();
}

void TConversionManager::ClientLeaving(TManagerClient& Client, bool) {
  try {
    cache_->ClientLeft(static_cast<TCacheClient>(Client.Id));
  } catch (const std::exception&) {
    // The client is gone either way; a slot its leaving could not free is left as it stands.
  }
}

void TConversionManager::Quitting() {
  // On SIGTERM clients may still be registered: what they were converting is abandoned like theirs who leave.
  std::vector<intptr_t> Ids;
  {
    plat::TLockHold Hold(ClientListLock);
    for (const auto& C : Clients)
      if (C->Registered) Ids.push_back(C->Id);
  }
  try {
    for (intptr_t Id : Ids) cache_->ClientLeft(static_cast<TCacheClient>(Id));
    cache_->LastClientLeft();
  } catch (const std::exception&) {
    // An index that cannot be written leaves the one of the previous run; the next start begins with that.
  }
}
