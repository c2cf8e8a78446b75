// The undo manager's client (see UndoClient.h).
#include "managers/UndoClient.h"

#include "managers/UndoManager.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/xdg.h"

std::u16string DefaultUndoHistoryFile() {
  return plat::IncludeTrailingPathDelimiter(plat::XdgUserDir("DOCUMENTS")) + kDefaultUndoHistoryName;
}

TUndoManagerClient::TUndoManagerClient(plat::TEventLoop& Loop, std::u16string HistoryFile, TOptions Options)
    : loop_(Loop), options_(std::move(Options)), waiting_(std::move(HistoryFile)) {
  if (waiting_.empty()) waiting_ = DefaultUndoHistoryFile();
  options_.Start.MaxPayload = std::max(options_.Start.MaxPayload, kUndoClientMaxHistory);
  // The manager's command line carries a number as the caller's mark; ours is the process id.
  if (options_.Start.Arguments.empty())
    options_.Start.Arguments.push_back(plat::Utf8ToUtf16(std::to_string(plat::CurrentProcessId())));
}

TUndoManagerClient::TUndoManagerClient(plat::TEventLoop& Loop, std::u16string HistoryFile)
    : TUndoManagerClient(Loop, std::move(HistoryFile), TOptions{}) {}

TUndoManagerClient::~TUndoManagerClient() {
  *alive_ = false;
  // Replies that still come while we leave reach nobody.
  OnHistory = nullptr;
  OnError = nullptr;
  OnReady = nullptr;
  OnPrefsChanged = nullptr;
  if (link_ && !link_->Closed() && sender_) SendLinkMessage(*link_, WM_MANAGERUNREGISTER, 0, options_.WaitTimeout);
  sender_.reset();
  link_.reset();
}

bool TUndoManagerClient::Start() {
  // A manager that was just quitting may take the connection and close it: one more try starts a new one.
  for (int Try = 0; Try < 2; ++Try) {
    link_ = ConnectManager(kUndoManagerName, options_.Start);
    if (!link_) return false;
    std::weak_ptr<bool> Alive = alive_;
    link_->Attach(
        loop_, [this](const plat::TSocketRequest& R) { return Received(R); }, [] {});
    if (SendLinkMessage(*link_, WM_MANAGERREGISTER, 0, options_.WaitTimeout) == 1) return true;
    link_.reset();
  }
  return false;
}

bool TUndoManagerClient::Lost() const { return !link_ || link_->Closed(); }

bool TUndoManagerClient::WaitReady(std::chrono::milliseconds Timeout) {
  return loop_.RunUntil([this] { return Ready() || Lost(); }, Timeout) && Ready();
}

bool TUndoManagerClient::WaitIdle(std::chrono::milliseconds Timeout) {
  if (waiting_.empty()) return true;
  return loop_.RunUntil([this] { return waiting_.empty() || Lost(); }, Timeout) && waiting_.empty();
}

void TUndoManagerClient::SendWaiting() {
  if (!sender_ || waiting_.empty()) return;
  sender_->SetText(saveAs_ ? cdSaveHistoryAs : cdOpenHistory, waiting_);
  sender_->Send();
}

plat::TSocketAnswer TUndoManagerClient::Received(const plat::TSocketRequest& Request) {
  TLinkMessage M;
  if (!DecodeLinkMessage(Request, M)) return {};
  switch (M.Msg) {
    case WM_MANAGERREADY:
      if (!sender_) {
        sender_ = std::make_unique<TCopyDataTalk>(*link_, options_.WaitTimeout);
        if (OnReady) OnReady();
        SendWaiting();
      }
      return {};
    case WM_UNDOUNCHANGED: waiting_.clear(); return {};
    case WM_PREFSCHANGED: ReloadPrefs(0); return {};
    case plat::WM_COPYDATA: break;
    default: return {};
  }
  if (M.WParam == cdHistory) {
    const std::u16string Name = waiting_.empty() ? current_ : waiting_;
    try {
      TCopyDataStream Stream(M.Data);
      history_ = TTarvexUndo::CreateFromStream(Name, Stream);
    } catch (const Exception& E) {
      ReportError(E.Message());
      return {1, {}};
    }
    current_ = Name;
    waiting_.clear();
    saveAs_ = false;
    if (!selectAfter_.empty()) {
      // The change is in this history: it goes to the file chosen meanwhile, after this handler.
      waiting_ = std::move(selectAfter_);
      selectAfter_.clear();
      saveAs_ = true;
      PostSendWaiting();
    } else {
      changePending_ = false;
    }
    if (OnHistory) OnHistory();
    return {1, {}};
  }
  if (M.WParam == cdErrorText) {
    ReportError(CopyDataText(M.Data));
    return {1, {}};
  }
  return {};
}

void TUndoManagerClient::ReportError(const std::u16string& Text) {
  std::u16string Pending = waiting_;
  if (OnError) OnError(Text, Pending);
  // A changed history is saved under the path asked for next, so the change is not lost with the old file; a
  // file chosen while the failed request was outstanding comes before a retry of the old one.
  saveAs_ = (saveAs_ && Pending == waiting_) || changePending_;
  waiting_ = Pending.empty() ? Pending : selectAfter_.empty() ? Pending : selectAfter_;
  selectAfter_.clear();
  PostSendWaiting();
}

void TUndoManagerClient::PostSendWaiting() {
  // Neither side sends inside a handler: the waiting path is asked for after this one.
  if (waiting_.empty()) return;
  std::weak_ptr<bool> Alive = alive_;
  loop_.Post([this, Alive] {
    if (auto A = Alive.lock(); A && *A) SendWaiting();
  });
}

void TUndoManagerClient::PostRequest(plat::TMessageId Msg, int64_t WParam, bool Waits, bool Changes) {
  if (!link_ || !sender_) return;
  if (Waits && waiting_.empty()) waiting_ = current_;
  if (!PostLinkMessage(*link_, Msg, WParam)) {
    if (Waits) waiting_.clear();
    return;
  }
  if (Changes) changePending_ = true;
}

void TUndoManagerClient::Open(const std::u16string& Path) {
  waiting_ = Path;
  saveAs_ = false;
  SendWaiting();
}

void TUndoManagerClient::SaveAs(const std::u16string& Path) {
  waiting_ = Path;
  saveAs_ = true;
  SendWaiting();
}

void TUndoManagerClient::SelectHistory(const std::u16string& Path) {
  if (changePending_ && !waiting_.empty()) {
    selectAfter_ = Path;
    return;
  }
  if (changePending_)
    SaveAs(Path);
  else
    Open(Path);
}

// Quiet requests change nothing here: the ordinary request sent after them brings the history back.
void TUndoManagerClient::Poll() { PostRequest(WM_UNDOPOLL, 0, true, false); }
void TUndoManagerClient::Purge() { PostRequest(WM_UNDOPURGE, 0, true, true); }
void TUndoManagerClient::Forget(int32_t Id, bool Quiet) {
  PostRequest(Quiet ? WM_UNDOFORGETQUIET : WM_UNDOFORGET, Id, !Quiet, !Quiet);
}
void TUndoManagerClient::DeleteBackups(int32_t Id, bool Quiet) {
  PostRequest(Quiet ? WM_UNDODELETEBACKUPSQUIET : WM_UNDODELETEBACKUPS, Id, !Quiet, !Quiet);
}
void TUndoManagerClient::UndoAction(int32_t Id, bool Quiet) {
  PostRequest(Quiet ? WM_UNDOACTIONQUIET : WM_UNDOACTION, Id, !Quiet, !Quiet);
}

bool TUndoManagerClient::Export(const std::u16string& Path) {
  if (!sender_) return false;
  sender_->SetText(cdExportHistory, Path);
  return sender_->Send() == 1;
}

bool TUndoManagerClient::AddAction(TUndoAction& Action) {
  if (!sender_) return false;
  // A history that holds only this action; the action is lent to it for the writing.
  TTarvexUndo One;
  One.Actions.emplace_back(&Action);
  auto Stream = std::make_unique<TMemoryStream>();
  try {
    One.SaveToStream(*Stream);
  } catch (...) {
    (void)One.Actions.back().release();
    throw;
  }
  (void)One.Actions.back().release();
  if (waiting_.empty()) waiting_ = current_;
  sender_->SetStream(cdAddAction, std::move(Stream));
  if (sender_->Send() == 1) {
    changePending_ = true;
    return true;
  }
  waiting_.clear();
  return false;
}

void TUndoManagerClient::PreferencesChanged() {
  if (link_) PostLinkMessage(*link_, WM_PREFSCHANGED, 0);
}

void TUndoManagerClient::ReloadPrefs(int Retry) {
  try {
    if (OnPrefsChanged) OnPrefsChanged();
  } catch (const std::exception&) {
    if (Retry >= options_.PrefsRetries) return;
    std::weak_ptr<bool> Alive = alive_;
    loop_.AddTimer(
        options_.PrefsRetryDelay,
        [this, Alive, Retry] {
          if (auto A = Alive.lock(); A && *A) ReloadPrefs(Retry + 1);
        },
        false);
  }
}
