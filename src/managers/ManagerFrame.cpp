// The frame of the manager programs (see ManagerFrame.h).
#include "managers/ManagerFrame.h"

#include <algorithm>
#include <cstdio>
#include <thread>

#include "convert/TarvexConvertPrefs.h"
#include "model/TarvexSearchPrefs.h"
#include "platform/runtimefolder.h"
#include "platform/strings.h"

bool ManagerArgumentsValid(const std::vector<std::string>& Args, int IntegerCount) {
  if (Args.size() != static_cast<size_t>(IntegerCount) + 1 || Args[0] != kManagerCaller) return false;
  for (size_t I = 1; I < Args.size(); ++I) {
    const std::string& A = Args[I];
    size_t Start = !A.empty() && A[0] == '-' ? 1 : 0;
    if (A.size() == Start || A.size() - Start > 19) return false;
    for (size_t J = Start; J < A.size(); ++J)
      if (A[J] < '0' || A[J] > '9') return false;
  }
  return true;
}

void PrintManagerBox(const std::u16string& Caption, const std::u16string& Text) {
  std::u16string Lines;
  for (char16_t C : Text)
    if (C != u'\r') Lines.push_back(C);
  std::fprintf(stderr, "%s: %s\n", plat::Utf16ToUtf8(Caption).c_str(), plat::Utf16ToUtf8(Lines).c_str());
}

int RunManagerProgram(int argc, char** argv, const TManagerTexts& Texts, int IntegerCount,
                      const std::function<int(plat::TEventLoop& Loop, TTarvexConvertPrefs& Prefs)>& Serve) {
  const std::vector<std::string> Args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (!ManagerArgumentsValid(Args, IntegerCount)) {
    PrintManagerBox(Texts.Caption, Texts.Usage);
    return 2;
  }
  TTarvexConvertPrefs Prefs;
  Prefs.LoadDefaults();
  TSearchPrefsScope Scope(Prefs);
  ReloadConvertPrefs(true);
  plat::TEventLoop Loop;
  return Serve(Loop, Prefs);
}

TManagerClient::TManagerClient(intptr_t Id, std::unique_ptr<plat::TMessageLink> Link,
                               std::chrono::milliseconds ReplyTimeout)
    : Id(Id), Sender(*Link, ReplyTimeout), link_(std::move(Link)) {}

TManagerClient::~TManagerClient() = default;

TManagerFrame::TManagerFrame(plat::TEventLoop& Loop, std::u16string Name, TManagerOptions Options)
    : Loop(Loop),
      Options(std::move(Options)),
      name_(std::move(Name)),
      self_(Loop, [this](plat::TMessageId Msg, intptr_t WParam, intptr_t LParam) {
        return OwnMessage(Msg, WParam, LParam);
      }) {
  // Before any thread of the manager starts (threads inherit the blocked signals), so that SIGTERM reaches the
  // loop instead of ending the process where it stands.
  Loop.DeliverSignals(self_);
}

TManagerFrame::~TManagerFrame() {
  listener_.reset();
  plat::TLockHold Hold(ClientListLock);
  Clients.clear();
  leaving_.clear();
}

TManagerStart TManagerFrame::Start() {
  const std::u16string Folder = Options.RuntimeFolder.empty() ? plat::RuntimeFolder() : Options.RuntimeFolder;
  try {
    lock_ = std::make_unique<plat::TInstanceLock>(name_, Folder);
  } catch (const Exception&) {
    return TManagerStart::CannotCommunicate;
  }
  const std::u16string Socket = ManagerSocketPath(name_, Folder);
  // Another manager holds the lock: it must answer (it may still be getting ready), or it is on its way out (its
  // listener already closed, the lock not yet released), and then this start takes over once the lock is free.
  const auto Deadline = std::chrono::steady_clock::now() + Options.HandOverTimeout;
  while (!lock_->TryAcquire()) {
    plat::TSendStatus Status;
    if (auto Link = plat::TMessageLink::Connect(Socket, Status)) {
      if (SendLinkMessage(*Link, plat::WM_QUERYENDSESSION, 0, Options.ReplyTimeout) == 1)
        return TManagerStart::HandedOver;
    }
    if (std::chrono::steady_clock::now() >= Deadline) return TManagerStart::CannotCommunicate;
    std::this_thread::sleep_for(Options.HandOverDelay);
  }
  try {
    listener_ = std::make_unique<plat::TLinkListener>(
        Loop, Socket, [this](std::unique_ptr<plat::TMessageLink> Link) { Accept(std::move(Link)); },
        std::min(Options.MaxPayload, Options.UnregisteredMaxPayload));
  } catch (const Exception&) {
    lock_->Release();
    return TManagerStart::CannotCommunicate;
  }
  Loop.AddTimer(
      Options.FirstClientTimeout,
      [this] {
        if (!everRegistered_) Quit();
      },
      false);
  return TManagerStart::Serve;
}

void TManagerFrame::Run() {
  if (!quitting_) Loop.Run();
}

int TManagerFrame::Main(TManagerFrame& Frame, const TManagerTexts& Texts) {
  switch (Frame.Start()) {
    case TManagerStart::HandedOver: return 0;
    case TManagerStart::CannotCommunicate: PrintManagerBox(Texts.Caption, Texts.Communication); return 1;
    case TManagerStart::Serve: break;
  }
  Frame.Run();
  return 0;
}

size_t TManagerFrame::ClientCount() {
  plat::TLockHold Hold(ClientListLock);
  size_t N = 0;
  for (const auto& C : Clients) N += C->Registered ? 1 : 0;
  return N;
}

int TManagerFrame::Refused() const { return listener_ ? listener_->Refused() : 0; }

std::unique_ptr<TManagerClient> TManagerFrame::CreateClient(intptr_t Id, std::unique_ptr<plat::TMessageLink> Link) {
  return std::make_unique<TManagerClient>(Id, std::move(Link), Options.ReplyTimeout);
}

void TManagerFrame::Accept(std::unique_ptr<plat::TMessageLink> Link) {
  if (quitting_) return;
  {
    plat::TLockHold Hold(ClientListLock);
    if (Clients.size() >= kManagerMaxConnections) return;  // the link closes as it goes
  }
  const intptr_t Id = nextId_++;
  plat::TMessageLink* Raw = Link.get();
  {
    plat::TLockHold Hold(ClientListLock);
    Clients.push_back(CreateClient(Id, std::move(Link)));
  }
  Raw->Attach(
      Loop, [this, Id](const plat::TSocketRequest& Request) { return Received(Id, Request); },
      [this, Id] { Remove(Id); });
}

TManagerClient* TManagerFrame::FindClient(intptr_t Id) {
  plat::TLockHold Hold(ClientListLock);
  for (auto It = Clients.rbegin(); It != Clients.rend(); ++It)
    if ((*It)->Id == Id) return (*It)->Registered ? It->get() : nullptr;
  return nullptr;
}

void TManagerFrame::QueueErrorText(TManagerClient& Client, const std::u16string& Text) {
  Client.Sender.SetText(cdErrorText, Text);
}

size_t TManagerFrame::RequestLimit(intptr_t Id, plat::TFrameKind Kind, int64_t Value, std::string_view Prefix,
                                   size_t Length) {
  if (Kind == plat::TFrameKind::Answer) return kManagerMaxAnswer;
  if (Value < 0 || Value > int64_t(UINT32_MAX)) return 0;  // no message the manager knows
  // The data code is the first word of the payload; a payload too short for it is no copy.
  uint64_t Code = 0;
  for (size_t I = Prefix.size(); I-- > 0;) Code = (Code << 8) | static_cast<unsigned char>(Prefix[I]);
  const size_t Most = std::max(kManagerMaxParamRequest, MaxRequestBytes(plat::TMessageId(Value), int64_t(Code)));
  if (Most <= kManagerMaxTextRequest) return Most;
  // A long request (an added action): those of every client being received at once stay within the overall
  // limit together, so that many clients cannot each make the manager hold that much.
  size_t Others = 0;
  for (const auto& [Client, Bytes] : longRequests_)
    if (Client != Id) Others += Bytes;
  const size_t Limit = std::min(Most, Options.MaxPayload > Others ? Options.MaxPayload - Others : size_t(0));
  if (Length <= Limit) longRequests_[Id] = Length;
  return Limit;
}

size_t TManagerFrame::MaxRequestBytes(plat::TMessageId Msg, int64_t /*DataCode*/) const {
  return Msg == plat::WM_COPYDATA ? kManagerMaxTextRequest : kManagerMaxParamRequest;
}

plat::TSocketAnswer TManagerFrame::Received(intptr_t Id, const plat::TSocketRequest& Request) {
  longRequests_.erase(Id);  // the request is whole
  TLinkMessage Message;
  if (!DecodeLinkMessage(Request, Message)) return {};
  switch (Message.Msg) {
    case plat::WM_QUERYENDSESSION: return {1, {}};
    case plat::WM_ENDSESSION: return {};
    case WM_MANAGERREGISTER: {
      TManagerClient* Record = nullptr;
      {
        plat::TLockHold Hold(ClientListLock);
        for (auto& C : Clients)
          if (C->Id == Id) Record = C.get();
      }
      // A second registration of the same connection changes nothing.
      if (Record && Record->Registered) return {1, {}};
      if (!Record || quitting_) return {};
      {
        plat::TLockHold Hold(ClientListLock);
        Record->Registered = true;
      }
      Record->Link().SetMaxPayload(Options.MaxPayload);
      Record->Link().SetPayloadLimit(
          [this, Id](plat::TFrameKind Kind, int64_t Value, std::string_view Prefix, size_t Length) {
            return RequestLimit(Id, Kind, Value, Prefix, Length);
          });
      everRegistered_ = true;
      PostLinkMessage(Record->Link(), WM_MANAGERREADY, 0);
      return {1, {}};
    }
    case WM_MANAGERUNREGISTER:
      if (!FindClient(Id)) return {};
      Remove(Id);
      return {1, {}};
    case WM_PREFSCHANGED:
      if (FindClient(Id)) PreferencesChanged(0, Id);
      return {};
    case WM_SENDPENDING: return {};  // the manager's own reminder; a client cannot post it
    default: break;
  }
  TManagerClient* Client = FindClient(Id);
  if (!Client) return {};
  const int64_t Answer = HandleClientMessage(*Client, Message);
  // The client may have been removed by the handler (it cannot, but a derived manager might).
  if (FindClient(Id) == Client && Client->Sender.Pending()) plat::PostMessage(self_.Ref(), WM_SENDPENDING, 0, Id);
  return {Answer, {}};
}

intptr_t TManagerFrame::OwnMessage(plat::TMessageId Msg, intptr_t WParam, intptr_t LParam) {
  switch (Msg) {
    case WM_SENDPENDING: {
      TManagerClient* Client = FindClient(LParam);
      if (!Client || !Client->Sender.Pending()) return 1;
      Client->Sender.Send();
      // A client that is gone, or did not take its reply in time, is dropped.
      if (Client->Link().Closed()) Remove(LParam);
      return 1;
    }
    case WM_PREFSCHANGED: PreferencesChanged(static_cast<int>(WParam), LParam); return 0;
    case plat::kMsgSignal: Quit(); return 0;
    default: return 0;
  }
}

void TManagerFrame::PreferencesChanged(int Retry, intptr_t From) {
  try {
    ReloadPreferences();
  } catch (const std::exception&) {
    if (Retry < Options.PrefsRetries) {
      plat::TEndpointRef Self = self_.Ref();
      Loop.AddTimer(
          Options.PrefsRetryDelay, [Self, Retry, From] { plat::PostMessage(Self, WM_PREFSCHANGED, Retry + 1, From); },
          false);
      return;
    }
  }
  std::vector<plat::TMessageLink*> Others;
  {
    plat::TLockHold Hold(ClientListLock);
    for (auto& C : Clients)
      if (C->Registered && C->Id != From) Others.push_back(&C->Link());
  }
  for (plat::TMessageLink* Link : Others) PostLinkMessage(*Link, WM_PREFSCHANGED, 0);
}

void TManagerFrame::Remove(intptr_t Id) {
  longRequests_.erase(Id);
  bool Last = false;
  // The leaving client, for ClientLeaving.
  TManagerClient* Leaving = nullptr;
  {
    plat::TLockHold Hold(ClientListLock);
    for (auto It = Clients.end(); It != Clients.begin();) {
      --It;
      if ((*It)->Id != Id) continue;
      const bool WasClient = (*It)->Registered;
      (*It)->Registered = false;
      leaving_.push_back(std::move(*It));
      Clients.erase(It);
      if (WasClient) {
        Leaving = leaving_.back().get();  // cmgr49
        Last = true;
        for (auto& C : Clients) Last = Last && !C->Registered;
      }
      break;
    }
  }
  // The record may be in the middle of its own handler: it is freed after it.
  Loop.Post([this] {
    plat::TLockHold Hold(ClientListLock);
    leaving_.clear();
  });
  // Tell the manager before it may quit.
  if (Leaving) ClientLeaving(*Leaving, Last);
  if (Last) Quit();
}

void TManagerFrame::Quit() {
  if (quitting_) return;
  quitting_ = true;
  Quitting();  // cmgr49: still holding the lock
  // Nobody finds the socket any more before the lock is free for the next manager.
  listener_.reset();
  if (lock_) lock_->Release();
  Loop.Quit();
}
