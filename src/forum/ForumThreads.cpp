// The forum client state and the request threads.
#include "forum/ForumThreads.h"

#include <algorithm>

#include "platform/datetime.h"
#include "platform/dispatcher.h"
#include "platform/tempfiles.h"

namespace forum {

namespace {

// Runs the client's requests to the forum server on background threads and merges the replies into
// the local store. Each thread sits in the slot of its kind and goes through prepare, exchange and
// process; looping threads repeat this until their work runs out, then sleep until woken. Store
// objects are shared by raw pointer under DataLock, and a removal is announced to the state and
// the slots so that pointers to the object are dropped. Nested locks are taken in the order
// DataLock, SlotLock, FQueueLock, SessionLock. The window learns of changes through notices posted
// to the panel.
constexpr const char16_t* kKindCaptions[kForumKinds] = {
    u"Login",
    u"Download forums",
    u"List conversations",
    u"List messages",
    u"List attachments",
    u"Download conversation",
    u"Download attachment",
    u"Delete conversation",
    u"Delete message",
    u"Delete attachment",
    u"Post message",
    u"Post attachment",
    u"Delete conversation",
};

constexpr const char16_t* kStatusCaptions[] = {
    u"Idle", u"Connecting", u"Transferring", u"Processing", u"Not logged in", u"No internet connection", u"Error"};

constexpr const char16_t* kHasReplies =
    u"Other people have participated in this conversation.  You can only delete conversations that nobody else "
    u"participated in.\r\n\r\nHowever, you can delete your own replies to this conversation.";
constexpr const char16_t* kOtherUserMessageDelete =
    u"This message was posted by somebody else.  You can only delete your own messages.";
constexpr const char16_t* kOtherUserAttachmentDelete =
    u"This attachment was posted by somebody else.  You can only delete your own attachments.";
constexpr const char16_t* kOtherUserMessageEdit =
    u"This message was posted by somebody else.  You can only edit your own messages.";
constexpr const char16_t* kReadOnly =
    u"This forum is for announcements only.  You do not have permission to post messages in it.  \r\n\r\nPlease "
    u"select a discussion forum in the drop-down list to post your message.";
constexpr const char16_t* kOtherUserAttachmentPost =
    u"This message was posted by somebody else.  You add attachments to your own messages.";
constexpr const char16_t* kCrLf2 = u"\r\n\r\n";

using TWriteHold = TForumWriteHold;
using TReadHold = TForumReadHold;

// A message list that lacks the message the server has just given an id (a list taken from a replica that lags
// behind, say) must not take it out of the copy: its pending attachments would never be posted. The list gets
// the message as this side knows it.
void KeepPostedMessage(TForumMessageListReply& Messages, const TForumClientMessage& Posted) {
  auto& list = Messages.Messages;  // ids descending, as ReadMessageList leaves it
  auto at = list.begin();
  while (at != list.end() && (*at)->Id > Posted.Id) ++at;
  if (at != list.end() && (*at)->Id == Posted.Id) return;
  auto kept = std::make_unique<TForumClientMessage>();
  kept->Assign(Posted);
  kept->State = Posted.State;
  // at stands on the first smaller id, so the descending order holds: posting 8 into 9, 7, 4
  // inserts before the 7 and gives 9, 8, 7, 4.
  list.insert(at, std::move(kept));
}

}  // namespace

// The kind is the index into the captions, so their order has to follow the slot numbers; a number
// outside the table gives an empty text.
const char16_t* ForumKindCaption(int Kind) { return Kind >= 0 && Kind < kForumKinds ? kKindCaptions[Kind] : u""; }

const char16_t* ForumStatusCaption(TForumStatus Status) {
  const auto i = static_cast<size_t>(Status);
  return i < std::size(kStatusCaptions) ? kStatusCaptions[i] : u"";
}

// ---- The state ----

TForumDraftContext TForumClientState::DraftContext() {
  TForumDraftContext c;
  c.UserName = User.Name;
  c.UserNumber = User.UserNumber;
  c.ClockOffset = ClockOffset;
  c.CurrentConversation = &CurrentConversation;
  c.CurrentMessage = &CurrentMessage;
  c.CurrentAttachment = &CurrentAttachment;
  return c;
}

// Keeps the existing object of a forum the server still lists, because CurrentForum and queued
// items point to it, and takes only name and kind from the reply. With 1, 2, 3 in the store and 3,
// 4 coming in, the result is the old object 3 and the new 4, while 1 and 2 are announced as gone.
// The caller must hold DataLock for writing.
void TForumClientState::MergeForumList(TForumList<TForumClientGroup>& Incoming) {
  std::vector<std::unique_ptr<TForumClientGroup>> merged;
  for (auto& in : Incoming.Items) {
    auto& items = Store.Forums.Items;
    auto known = std::find_if(items.begin(), items.end(), [&](const auto& f) { return f && f->Id == in->Id; });
    if (known == items.end()) {
      merged.push_back(std::move(in));
      continue;
    }
    (*known)->Name = in->Name;
    (*known)->Kind = in->Kind;
    // Moving leaves a null pointer in the old list, so the search tests f first and the loop below
    // takes what is not null as gone.
    merged.push_back(std::move(*known));
  }
  Incoming.Items.clear();
  for (auto& gone : Store.Forums.Items) {
    if (!gone) continue;
    // Announced while the objects still exist, since the assignment at the end destroys them with
    // the old list.
    for (auto* list : {&gone->Drafts.Items, &gone->Conversations.Items})
      for (auto& c : *list) AnnounceRemoval(this, *c);
    if (CurrentForum == gone.get()) CurrentForum = nullptr;
  }
  Store.Forums.Items = std::move(merged);
}

void TForumClientState::SetConnection(const TForumConnection& Connection) {
  plat::TLockHold lock(connectionLock_);
  connection_ = Connection;
}

TForumConnection TForumClientState::Connection() const {
  plat::TLockHold lock(connectionLock_);
  return connection_;
}

std::u16string TForumClientState::AttachmentFolder() const {
  return OpenFolder.empty() ? plat::PrivateTempFolder() : OpenFolder;
}

// Asks the threads to stop and does not wait for them. Stop is called on copies of the slot
// pointers with SlotLock free, so a finishing thread can take the lock to clear its slot.
void TForumClientState::StopAll() {
  std::vector<std::shared_ptr<TForumThread>> running;
  {
    plat::TLockHold slots(SlotLock);
    for (auto& t : Slots)
      if (t) running.push_back(t);
  }
  for (auto& t : running) t->Stop();
  running.clear();
  {
    // A thread made but never started has nobody to clear its slot (and, holding the state, would keep it alive).
    plat::TLockHold slots(SlotLock);
    for (auto& t : Slots)
      if (t && !t->Started()) t.reset();
  }
}

void TForumClientState::Close() {
  {
    // Under the slot lock, so that no ThreadFor makes a thread after this; before the panel goes, so that a thread
    // that finds no panel also finds the state closed.
    plat::TLockHold slots(SlotLock);
    closed_ = true;
  }
  SetPanel(nullptr);
  StopAll();
}

// True once every slot is empty, false when the timeout passes first. A thread empties its slot at
// the end of Execute and signals SlotsChanged.
bool TForumClientState::Shutdown(std::chrono::milliseconds Timeout) {
  StopAll();
  // A thread may be in the middle of a call to the window thread: serve those while waiting, in short slices.
  const auto deadline = std::chrono::steady_clock::now() + Timeout;
  plat::TMainThreadDispatcher* dispatcher = plat::MainThreadDispatcher();
  const bool serve = dispatcher && dispatcher->IsMainThread();
  plat::TLockHold slots(SlotLock);
  for (;;) {
    if (std::all_of(Slots.begin(), Slots.end(), [](const auto& t) { return !t; })) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    if (serve) {
      // Given up during the served calls, because a finishing thread needs SlotLock to empty its
      // slot.
      SlotLock.unlock();
      dispatcher->CheckSynchronize();
      SlotLock.lock();
    }
    // A thread asking for a window call does not signal SlotsChanged, so when serving the wait
    // lasts at most about 5 ms before the next CheckSynchronize.
    SlotsChanged.wait_for(SlotLock, std::chrono::milliseconds(serve ? 5 : 100));
  }
}

void TForumClientState::SetPanel(TForumPanel* Panel) {
  plat::TLockHold lock(panelLock_);
  panel_ = Panel;
}

TForumPanel* TForumClientState::Panel() const {
  plat::TLockHold lock(panelLock_);
  return panel_;
}

// The panel lock is held from the check to the post, so SetPanel(nullptr) cannot come in between.
// False means that the notice was not posted.
bool TForumClientState::PostToPanel(int Notice, int WParam) {
  plat::TLockHold lock(panelLock_);
  if (!panel_ || !panel_->WindowExists()) return false;
  panel_->PostNotice(Notice, WParam);
  return true;
}

bool TForumClientState::AllIdle() {
  plat::TLockHold slots(SlotLock);
  return std::all_of(Slots.begin(), Slots.end(), [](const auto& t) { return !t || t->Status() == TForumStatus::Idle; });
}

// Refused while another sign-in holds the slot. The slot pointer is copied under the lock and the
// thread is started after the lock is released; the copy keeps it alive in between.
bool TForumClientState::SignIn(const std::u16string& UserName, const std::u16string& Password) {
  std::shared_ptr<TForumThread> start;
  {
    plat::TLockHold slots(SlotLock);
    if (Slots[kForumSignIn]) return false;
    bool created = false;
    if (!ThreadFor<TForumThreadSignIn>(created, UserName, Password)) return false;
    start = Slots[kForumSignIn];
  }
  plat::TThread::StartDetached(start);
  return true;
}

bool TForumClientState::ListForums() {
  std::shared_ptr<TForumThread> start;
  {
    plat::TLockHold slots(SlotLock);
    if (Slots[kForumListForums]) return false;
    bool created = false;
    if (!ThreadFor<TForumThreadListForums>(created)) return false;
    start = Slots[kForumListForums];
  }
  plat::TThread::StartDetached(start);
  return true;
}

bool TForumClientState::SignedIn() {
  plat::TLockHold session(SessionLock);
  return Session != nullptr;
}

// The queue holds plain pointers and owns nothing; AttachmentRemoved takes an attachment out
// before it is destroyed.
void TForumClientState::PushOpen(TForumClientAttachment* Attachment) {
  plat::TLockHold lock(openLock_);
  openQueue_.push_back(Attachment);
}

TForumClientAttachment* TForumClientState::PopOpen() {
  plat::TLockHold lock(openLock_);
  if (openQueue_.empty()) return nullptr;
  TForumClientAttachment* a = openQueue_.front();
  openQueue_.pop_front();
  return a;
}

bool TForumClientState::InOpenQueue(const TForumClientAttachment* Attachment) {
  plat::TLockHold lock(openLock_);
  return std::find(openQueue_.begin(), openQueue_.end(), Attachment) != openQueue_.end();
}

void TForumClientState::SetPendingView(int32_t Forum, int32_t Conversation, const std::u16string& LinkName) {
  plat::TLockHold lock(viewLock_);
  viewForum_ = Forum, viewConversation_ = Conversation, viewLink_ = LinkName;
}

// A forum alone is not enough: forum 3 with conversation 0 and no link name is nothing to show,
// while forum 3 with a link name is.
bool TForumClientState::HasPendingView() {
  plat::TLockHold lock(viewLock_);
  return viewForum_ > 0 && (viewConversation_ > 0 || !viewLink_.empty());
}

// Has to run while the attachment still exists. The open queue's lock is released before the slots
// are visited: the download thread's Enqueue takes openLock_ while holding its queue lock, and the
// opposite order here could deadlock.
void TForumClientState::AttachmentRemoved(TForumClientAttachment& Attachment) {
  {
    plat::TLockHold lock(openLock_);
    std::erase(openQueue_, &Attachment);
  }
  if (CurrentAttachment == &Attachment) CurrentAttachment = nullptr;
  plat::TLockHold slots(SlotLock);
  for (auto& t : Slots)
    if (t) t->AttachmentRemoved(Attachment);
}

void TForumClientState::MessageRemoved(TForumClientMessage& Message) {
  if (CurrentMessage == &Message) CurrentMessage = nullptr;
  plat::TLockHold slots(SlotLock);
  for (auto& t : Slots)
    if (t) t->MessageRemoved(Message);
}

void TForumClientState::ConversationRemoved(TForumClientConversation& Conversation) {
  if (CurrentConversation == &Conversation) CurrentConversation = nullptr;
  plat::TLockHold slots(SlotLock);
  for (auto& t : Slots)
    if (t) t->ConversationRemoved(Conversation);
}

// ---- The thread base ----

TForumThread::~TForumThread() = default;

// Three signals for three places a thread can be in: the flag is tested between steps, the abort
// ends a running exchange, and FStopped cuts short the retry pause.
void TForumThread::Stop() {
  Terminate();
  FAbort.Abort();
  FStopped.Set();
}

// The status is stored before the notice goes out, so the panel can read the new value. A non-idle
// status returns before SlotLock is taken; WriteRequestHeader relies on this, as it sets a status
// while holding SessionLock, which comes later in the lock order.
void TForumThread::SetStatus(TForumStatus Status) {
  FStatus.store(Status);
  if (!Terminated()) FState.PostToPanel(kForumNoticeStatus, Kind());
  if (Status != TForumStatus::Idle || !FState.HasPendingView()) return;
  bool ready = false;
  {
    plat::TLockHold slots(FState.SlotLock);
    const auto& a = FState.Slots[kForumListConversations];
    const auto& b = FState.Slots[kForumListMessages];
    // A pending view waits until the conversation and message listings are both idle. An empty
    // slot does not count as idle here, unlike in AllIdle.
    ready = a && b && a->Status() == TForumStatus::Idle && b->Status() == TForumStatus::Idle;
  }
  if (ready && !Terminated()) FState.PostToPanel(kForumNoticePendingView, 0);
}

void TForumThread::Notify(int Notice) {
  if (!Terminated()) FState.PostToPanel(Notice, 0);
}

// Turns an exception that leaves Run into an error text under the thread's caption. Afterwards the
// request is cleared, the slot emptied and a waiting Shutdown woken.
void TForumThread::Execute() {
  try {
    Run();
  } catch (const Exception& e) {
    FErrorText = ErrorCaption() + std::u16string(kCrLf2) + e.Message();
  } catch (const std::exception& e) {
    FErrorText = ErrorCaption() + std::u16string(kCrLf2) + plat::Utf8ToUtf16(e.what());
  }
  // The error is shown while the slot still holds this thread, so that a shutdown waiting for empty slots also
  // waits for (and serves) this call. The state outlives this thread whatever its owner did meanwhile.
  ShowError();
  FPost.Clear();
  plat::TLockHold slots(FState.SlotLock);
  auto& slot = FState.Slots[static_cast<size_t>(Kind())];
  if (slot.get() == this) slot.reset();
  if (!Terminated()) FState.PostToPanel(kForumNoticeStatus, Kind());
  FState.SlotsChanged.notify_all();
}

// One request, for threads that do not loop. An exception from Exchange or ProcessReply goes up to
// Execute. Error and NotLoggedIn set by ProcessReply stay visible and are not overwritten with
// Idle.
void TForumThread::Run() {
  FPost.Clear();
  if (!PrepareRequest()) return;
  SetStatus(TForumStatus::Connecting);
  Exchange();
  if (Terminated()) return;
  SetStatus(TForumStatus::Processing);
  ProcessReply();
  ShowError();
  if (Status() != TForumStatus::Error && Status() != TForumStatus::NotLoggedIn) SetStatus(TForumStatus::Idle);
}

void TForumThread::Exchange() {
  // A private copy, because the abort object and the status callback belong to this thread alone.
  TForumConnection connection = FState.Connection();
  connection.Abort = &FAbort;
  connection.Options.OnTransferBegins = [this] { SetStatus(TForumStatus::Transferring); };
  FPost.Exchange(connection);
}

// The session lock is held until the session is written, so DropSession on another thread cannot
// free it halfway. False means that nothing was written and the caller must not send.
bool TForumThread::WriteRequestHeader(const char16_t* Name) {
  plat::TLockHold session(FState.SessionLock);
  if (!FState.Session) {
    const TForumStatus s = Status();
    // NoConnection and Error tell why the session went, so they are kept instead of the vaguer
    // NotLoggedIn.
    if (s != TForumStatus::NoConnection && s != TForumStatus::Error) SetStatus(TForumStatus::NotLoggedIn);
    return false;
  }
  FPost.WriteHeader(Name);
  FState.Session->WriteTo(FPost);
  return true;
}

// The request threads share one session: after this, WriteRequestHeader fails for them until a
// sign-in sets a new one.
void TForumThread::DropSession() {
  plat::TLockHold session(FState.SessionLock);
  FState.Session.reset();
}

// An empty result means that ERROR or NEEDLOGIN was dealt with here and the session dropped; queue
// threads then put their item back. Must be called without DataLock, since ShowError can wait for
// the window thread.
std::u16string TForumThread::ReadReplyStatus() {
  FPost.ReadVersion(kForumVersion);
  FPost.NeedLines(1);
  std::u16string word = FPost.ReadString();
  if (word == u"ERROR") {
    SetStatus(TForumStatus::Error);
    DropSession();
    TForumLines lines;
    FPost.ReadStrings(lines);
    FErrorText = ErrorCaption() + std::u16string(kCrLf2);
    for (const auto& line : lines) FErrorText += line;
    ShowError();
    return {};
  }
  if (word == u"NEEDLOGIN") {
    SetStatus(TForumStatus::NotLoggedIn);
    DropSession();
    return {};
  }
  return word;
}

// Takes the text out before anything else, so the later calls in Run and Execute do not show it
// again. Synchronize waits for the window thread, so the caller must hold no lock that thread may
// want.
void TForumThread::ShowError() {
  std::u16string text = std::move(FErrorText);
  FErrorText.clear();
  if (text.empty() || Terminated() || !FState.Panel() || !plat::MainThreadDispatcher()) return;
  try {
    Synchronize([&] {
      // The stop may have come while this call waited, or the panel may have gone: after either nothing reaches
      // the window. (The panel is cleared on this thread, so it cannot go while this runs.)
      TForumPanel* panel = FState.Panel();
      if (Terminated() || !panel || !panel->WindowExists()) return;
      TForumMessenger* messenger = panel->Messenger();
      if (!messenger) return;
      if (messenger->Showing()) {
        messenger->AddLines({u"", text});
      } else {
        messenger->ExecuteMessage(text);
      }
    });
  } catch (const Exception&) {
    // No window thread to show it on: the status already says that something failed.
  }
}

// ---- The queue loop ----

void TForumThreadLoop::Stop() {
  TForumThread::Stop();
  FWake.Set();
}

// Decides after a failed exchange whether to sign out. With another thread at Transferring, say,
// the connection may still work: false keeps the session and the caller retries. When all slots
// are empty or at Idle, NoConnection or Error, the session is dropped and the caller goes to
// sleep. Both locks are held so that judging and dropping are one step.
bool TForumThreadLoop::GiveUp() {
  plat::TLockHold slots(FState.SlotLock);
  plat::TLockHold session(FState.SessionLock);
  if (FState.Session) {
    for (const auto& t : FState.Slots) {
      if (!t) continue;
      const TForumStatus s = t->Status();
      if (s != TForumStatus::Idle && s != TForumStatus::NoConnection && s != TForumStatus::Error) return false;
    }
  }
  FState.Session.reset();
  return true;
}

// The inner loop works until PrepareRequest has nothing to send; the outer one sleeps until FWake
// is set. Only Exchange is guarded here: an error raised while a reply is processed goes up to
// Execute and ends the thread.
void TForumThreadLoop::Run() {
  while (!Terminated()) {
    FPost.Clear();
    // Reset before looking at the queue: an item queued after this point sets the event again.
    FWake.Reset();
    while (!Terminated() && PrepareRequest()) {
      SetStatus(TForumStatus::Connecting);
      try {
        Exchange();
      } catch (const EForumError&) {
        Requeue();
        // A stop aborts the request: that is no failure of the connection and signs nobody out.
        if (Terminated()) break;
        // Set before GiveUp, which looks at this thread's slot too and would otherwise take it for
        // one still working.
        SetStatus(TForumStatus::NoConnection);
        FPost.Clear();
        if (GiveUp()) break;
        // Waits on the stop event, so a stop ends the pause at once.
        if (!Terminated()) FStopped.WaitFor(FState.RetryPause);
        continue;
      }
      if (Terminated()) break;
      SetStatus(TForumStatus::Processing);
      ProcessReply();
      // Shown once the forum data lock is released: the window thread may be waiting for it.
      ShowError();
      // NotLoggedIn turns into Idle here, but if work is left the next PrepareRequest finds no
      // session and sets it again.
      if (Status() != TForumStatus::Error) SetStatus(TForumStatus::Idle);
      FPost.Clear();
    }
    if (Terminated()) break;
    FWake.Wait();
  }
}

// ---- Sign-in and forum list ----

bool TForumThreadSignIn::PrepareRequest() {
  FPost.WriteHeader(u"LOGIN");
  FPost.WriteString(FUser);
  FPost.WriteString(FPassword);
  // The password lives only as long as the request needs it.
  std::fill(FPassword.begin(), FPassword.end(), u'\0');
  FPassword.clear();
  return true;
}

void TForumThreadSignIn::ProcessReply() {
  FPassword.clear();
  const std::u16string word = ReadReplyStatus();
  if (word != u"LOGIN") return;
  // The reply is read into locals in wire order, so a malformed one throws before the state is
  // touched.
  auto session = std::make_unique<TForumSession>();
  session->ReadFrom(FPost);
  FPost.NeedLines(2);
  const TDateTime clock = FPost.ReadDateTime();
  const char16_t role = FPost.ReadChar();
  TForumClientUser user;
  user.ReadFrom(FPost);
  TForumList<TForumClientGroup> forums;
  forums.ReadFrom(FPost);
  {
    TWriteHold hold(FState.DataLock);
    // Server time minus local time: 45000.75 against 45000.50 gives 0.25. A clock of zero or less
    // resets the offset to 0, while the forum listing then keeps the earlier one.
    FState.ClockOffset = clock > 0 ? clock - plat::Now() : 0;
    FState.Role = role;
    FState.User = user;
    FState.MergeForumList(forums);
  }
  {
    plat::TLockHold lock(FState.SessionLock);
    // Published last: once the session is there other threads can send requests, and by then user,
    // role and forums are in place.
    FState.Session = std::move(session);
  }
  Notify(kForumNoticeForums);
}

bool TForumThreadListForums::PrepareRequest() { return WriteRequestHeader(u"LISTFORUMS"); }

void TForumThreadListForums::ProcessReply() {
  if (ReadReplyStatus() != u"LISTFORUMS") return;
  FPost.NeedLines(1);
  const TDateTime clock = FPost.ReadDateTime();
  TForumList<TForumClientGroup> forums;
  forums.ReadFrom(FPost);
  TWriteHold hold(FState.DataLock);
  if (clock > 0) FState.ClockOffset = clock - plat::Now();
  FState.MergeForumList(forums);
  Notify(kForumNoticeForums);
}

// ---- Listings ----

void TForumClientState::Refresh() {
  {
    TWriteHold hold(DataLock);
    for (auto& g : Store.Forums.Items) g->StartListingRound();
  }
  // The callbacks are empty because listing threads take their work from the forums' trackers and
  // have no items to queue.
  Request<TForumThreadListConversations>([](TForumThreadListConversations&) {});
  Request<TForumThreadListMessages>([](TForumThreadListMessages&) {});
  Request<TForumThreadListAttachments>([](TForumThreadListAttachments&) {});
}

// Asks for the front range of the first forum that has one left; false when none has or there is
// no session. The order of the written values is the wire format. Forum, range and date are
// remembered for ProcessReply to compare.
bool TForumThreadListing::PrepareRequest() {
  TReadHold hold(FState.DataLock);
  plat::TLockHold queue(FQueueLock);
  for (const auto& g : FState.Store.Forums.Items) {
    TForumListingTracker& t = Tracker(*g);
    if (t.Ranges.Items.empty()) continue;
    if (!WriteRequestHeader(RequestName())) return false;
    FForumId = g->Id;
    FFrom = t.Ranges.Items.front()->From;
    FTo = t.Ranges.Items.front()->To;
    FSince = t.Ranges.Items.front()->Since;
    FPost.WriteInteger(FForumId);
    if (Kind() == kForumListMessages) FPost.WriteInteger(0);  // the whole forum
    FPost.WriteInteger(FFrom);
    FPost.WriteInteger(FTo);
    FPost.WriteInteger(kForumListingLimit);
    FPost.WriteDateTime(FSince);
    return true;
  }
  return false;
}

// On an empty status word the range stays in the tracker to be asked for again. The forum is
// looked up anew by id because it may have gone while no lock was held.
void TForumThreadListing::ProcessReply() {
  const std::u16string word = ReadReplyStatus();
  TWriteHold hold(FState.DataLock);
  TForumClientGroup* g = FState.Store.FindForum(FForumId);
  if (word.empty() || !g) return;
  TForumListingTracker& t = Tracker(*g);
  // No lock is held during the exchange, so the ranges may have changed; the front one is
  // shortened or dropped only if it is still the one asked for.
  auto sameRange = [&] {
    return !t.Ranges.Items.empty() && t.Ranges.Items.front()->From == FFrom && t.Ranges.Items.front()->To == FTo &&
           t.Ranges.Items.front()->Since == FSince;
  };
  if (word == u"DELETED") {
    // The forum is gone from the server: nothing more to list in it until the forum list says otherwise.
    t.Ranges.Items.clear();
    return;
  }
  if (word != RequestName()) {
    if (sameRange()) t.Ranges.Items.erase(t.Ranges.Items.begin());
    return;
  }
  FPost.NeedLines(2);
  t.Relist.DateB = FPost.ReadDateTime();
  t.Listed(t.Relist.DateB);
  const int32_t coveredFrom = FPost.ReadInteger();
  ApplyItems(*g);
  if (!sameRange()) return;
  // A reply that covers nothing new (covered-from above the range) ends the range too, so that a server that
  // answers the same way forever cannot keep the thread busy.
  if (coveredFrom <= FFrom || coveredFrom > FTo) {
    t.Ranges.Items.erase(t.Ranges.Items.begin());
  } else {
    // Replies work downward from the top of the range: for 1 to 500 covered from 301, the next
    // request asks for 1 to 300, and a reply covered from 1 ends the range.
    t.Ranges.Items.front()->To = coveredFrom - 1;
  }
}

void TForumThreadListConversations::ApplyItems(TForumClientGroup& Group) {
  TForumList<TForumConversation> listed;
  listed.ReadFrom(FPost);
  for (auto& in : listed.Items) {
    TForumClientConversation* c = Group.FindConversation(in->Id);
    // A deleted conversation disappears for ordinary users, while a privileged role goes on and
    // merges it like any other.
    if (in->State == kStateDeleted && !FState.PrivilegedRole()) {
      if (c) Group.RemoveConversation(*c, &FState);
      continue;
    }
    if (!c) {
      auto made = std::make_unique<TForumClientConversation>();
      made->Id = in->Id;
      made->GroupId = Group.Id;
      made->State = kStatePlaceholder;
      c = &InsertById(Group.Conversations.Items, std::move(made));
    }
    c->Merge(*in);
    Group.ConversationTracker.Relist.IdB = std::max(Group.ConversationTracker.Relist.IdB, in->Id);
  }
  if (!listed.Items.empty() && FState.CurrentForum == &Group) Notify(kForumNoticeConversations);
}

void TForumThreadListMessages::ApplyItems(TForumClientGroup& Group) {
  TForumList<TForumMessage> listed;
  listed.ReadFrom(FPost);
  bool current = false;
  for (auto& in : listed.Items) {
    // Counted before any skip, so ids of messages passed over below also move the marks up: after
    // 40, a skipped 45 leaves HighestId at 45.
    Group.MessageTracker.HighestId = std::max(Group.MessageTracker.HighestId, in->Id);
    Group.MessageTracker.Relist.IdB = std::max(Group.MessageTracker.Relist.IdB, in->Id);
    // A message of a conversation not listed yet comes with that conversation's download.
    TForumClientConversation* c = Group.FindConversation(in->ConversationId);
    if (!c) continue;
    current = current || FState.CurrentConversation == c;
    TForumClientMessage* m = c->FindMessage(in->Id);
    if (in->State == kStateDeleted && !FState.PrivilegedRole()) {
      if (m) c->RemoveMessage(*m, &FState);
      continue;
    }
    if (m) {
      m->Merge(*in);
      continue;
    }
    auto made = std::make_unique<TForumClientMessage>();
    made->Merge(*in);
    // Set after Merge, so that this state is the one that stays.
    made->State = kStateNew;
    InsertById(c->Messages.Items, std::move(made));
  }
  if (current) Notify(kForumNoticeMessages);
}

void TForumThreadListAttachments::ApplyItems(TForumClientGroup& Group) {
  TForumList<TForumAttachment> listed;
  listed.ReadFrom(FPost);
  bool current = false;
  for (auto& in : listed.Items) {
    Group.AttachmentTracker.HighestId = std::max(Group.AttachmentTracker.HighestId, in->Id);
    Group.AttachmentTracker.Relist.IdB = std::max(Group.AttachmentTracker.Relist.IdB, in->Id);
    TForumClientConversation* c = Group.FindConversation(in->ConversationId);
    // With either the conversation or the message missing from the store, the attachment is passed
    // over, though its id has been counted above.
    TForumClientMessage* m = c ? c->FindMessage(in->MessageId) : nullptr;
    if (!m) continue;
    current = current || FState.CurrentMessage == m;
    TForumClientAttachment* a = m->FindAttachment(in->Id);
    if (in->State == kStateDeleted && !FState.PrivilegedRole()) {
      if (a) m->RemoveAttachment(*a, &FState);
      continue;
    }
    if (a) {
      a->Merge(*in);
      continue;
    }
    auto made = std::make_unique<TForumClientAttachment>();
    made->Merge(*in);
    InsertById(m->Attachments.Items, std::move(made));
  }
  if (current) Notify(kForumNoticeAttachments);
}

// ---- Queue threads ----

void TForumThreadQueue::Enqueue(TForumItem Item) {
  {
    // An item in flight is not queued twice. One already waiting moves to the front, a new one
    // goes to the end: with A, B, C waiting, adding C gives C, A, B and adding D gives A, B, C, D.
    plat::TLockHold queue(FQueueLock);
    if (!FInFlight.Empty() && FInFlight.SameObject(Item)) return;
    auto at = std::find_if(FQueue.begin(), FQueue.end(), [&](const TForumItem& q) { return q.SameObject(Item); });
    if (at != FQueue.end()) {
      FQueue.erase(at);
      FQueue.push_front(std::move(Item));
    } else {
      FQueue.push_back(std::move(Item));
    }
  }
  Wake();
}

std::vector<TForumItem> TForumThreadQueue::Queued() {
  plat::TLockHold queue(FQueueLock);
  return {FQueue.begin(), FQueue.end()};
}

TForumItem TForumThreadQueue::InFlight() {
  plat::TLockHold queue(FQueueLock);
  return FInFlight;
}

// Puts the failed item at the end, behind those still waiting. If a removal notice has cleared it,
// there is nothing to put back.
void TForumThreadQueue::Requeue() {
  plat::TLockHold queue(FQueueLock);
  if (!FInFlight.Empty()) FQueue.push_back(FInFlight);
  FInFlight = {};
}

bool TForumThreadQueue::TakeFirst(const char16_t* Name) {
  // Under the queue lock (the caller's): the first item goes in flight only when the header was written.
  if (FQueue.empty() || !WriteRequestHeader(Name)) return false;
  FInFlight = FQueue.front();
  FQueue.pop_front();
  return true;
}

// The read hold keeps the objects behind the item's pointers alive while WriteValues reads them.
// TakeFirst writes the header, so it must come before the values.
bool TForumThreadQueue::PrepareRequest() {
  TReadHold hold(FState.DataLock);
  plat::TLockHold queue(FQueueLock);
  if (!TakeFirst(RequestName())) return false;
  WriteValues(FInFlight);
  return true;
}

// Apply gets a copy and the in-flight place is emptied, so an answer word that Apply does not know
// drops the item. An empty word puts the item back in the queue.
void TForumThreadQueue::ProcessReply() {
  const std::u16string word = ReadReplyStatus();
  TWriteHold hold(FState.DataLock);
  if (word.empty()) {
    Requeue();
    return;
  }
  Apply(word, Current(true));
}

TForumItem TForumThreadQueue::Current(bool Clear) {
  plat::TLockHold queue(FQueueLock);
  TForumItem item = FInFlight;
  if (Clear) FInFlight = {};
  return item;
}

// Forgets waiting items that point to the conversation and empties an in-flight one. The exchange
// itself goes on; when its reply comes, the empty item tells the handler that there is nothing
// left to apply it to.
void TForumThreadQueue::ConversationRemoved(TForumClientConversation& Conversation) {
  if (!HeedsConversation()) return;
  plat::TLockHold queue(FQueueLock);
  std::erase_if(FQueue, [&](const TForumItem& q) { return q.Conversation == &Conversation; });
  if (FInFlight.Conversation == &Conversation) FInFlight = {};
}

void TForumThreadQueue::MessageRemoved(TForumClientMessage& Message) {
  if (!HeedsMessage()) return;
  plat::TLockHold queue(FQueueLock);
  std::erase_if(FQueue, [&](const TForumItem& q) { return q.Message == &Message; });
  if (FInFlight.Message == &Message) FInFlight = {};
}

void TForumThreadQueue::AttachmentRemoved(TForumClientAttachment& Attachment) {
  if (!HeedsAttachment()) return;
  plat::TLockHold queue(FQueueLock);
  std::erase_if(FQueue, [&](const TForumItem& q) { return q.Attachment == &Attachment; });
  if (FInFlight.Attachment == &Attachment) FInFlight = {};
}

// Kind 5

void TForumThreadDownloadConversation::Enqueue(TForumItem Item) {
  {
    plat::TLockHold queue(FQueueLock);
    // Nothing to fetch for a conversation without a server id or one that is up to date.
    if (!Item.Conversation || Item.Conversation->Id <= 0 || Item.Conversation->UpToDate()) return;
    if (FInFlight.Conversation == Item.Conversation) return;
    // A waiting conversation moves to the end, where the base class would move it to the front.
    std::erase_if(FQueue, [&](const TForumItem& q) { return q.Conversation == Item.Conversation; });
    FQueue.push_back(std::move(Item));
  }
  Wake();
}

void TForumThreadDownloadConversation::WriteValues(const TForumItem& Item) {
  FPost.WriteInteger(Item.Conversation->Id);
}

void TForumThreadDownloadConversation::ProcessReply() {
  const std::u16string word = ReadReplyStatus();
  // The reply is read before the write hold, so the panel waits only while it is merged.
  TForumConversation incoming;
  TForumMessageListReply messages;
  TForumList<TForumAttachment> attachments;
  if (word == u"DOWNLOADCONVERSATION") {
    incoming.ReadFrom(FPost);
    messages = ReadMessageList(FPost);
    attachments.ReadFrom(FPost);
  }
  TWriteHold hold(FState.DataLock);
  TForumItem item = Current();
  if (word.empty()) {
    Requeue();
    return;
  }
  Finish();
  if (!item.Conversation) return;
  TForumClientConversation& c = *item.Conversation;
  const bool currentForum = FState.CurrentForum == item.Group;
  if (word == u"DELETED") {
    c.State = kStateDeleted;
  } else if (word == u"DOWNLOADCONVERSATION") {
    c.Merge(incoming);
    // Merged before the attachments, so that those of new messages find their message.
    c.MergeMessageList(std::move(messages), &FState);
    for (auto& in : attachments.Items) {
      TForumClientMessage* m = c.FindMessage(in->MessageId);
      if (!m) continue;
      if (TForumClientAttachment* a = m->FindAttachment(in->Id)) {
        // Deleted attachments go for every role here, unlike in the listing, where a privileged
        // role merges them.
        if (in->State == kStateDeleted) {
          m->RemoveAttachment(*a, &FState);
        } else {
          a->Merge(*in);
        }
      } else if (in->State != kStateDeleted) {
        auto made = std::make_unique<TForumClientAttachment>();
        made->Merge(*in);
        InsertById(m->Attachments.Items, std::move(made));
      }
    }
  }
  if (currentForum) Notify(kForumNoticeConversations);
  if (FState.CurrentConversation == &c) Notify(kForumNoticeMessages);
}

// Kind 6

void TForumThreadDownloadAttachment::Enqueue(TForumItem Item) {
  {
    plat::TLockHold queue(FQueueLock);
    // Asked for again while downloading: only the target changes, and the reply goes where the
    // latest call wanted it. The null test keeps an empty in-flight place from matching an item
    // without an attachment.
    if (FInFlight.Attachment == Item.Attachment && Item.Attachment) {
      FInFlight.Target = Item.Target;
      return;
    }
    // An empty target means open, not save; an attachment that already waits to be opened needs no
    // second download.
    if (Item.Target.empty() && FState.InOpenQueue(Item.Attachment)) return;
    auto at = std::find_if(FQueue.begin(), FQueue.end(),
                           [&](const TForumItem& q) { return q.Attachment == Item.Attachment; });
    if (at != FQueue.end()) {
      at->Target = Item.Target;
    } else {
      FQueue.push_back(std::move(Item));
    }
  }
  Wake();
}

void TForumThreadDownloadAttachment::WriteValues(const TForumItem& Item) { FPost.WriteInteger(Item.Attachment->Id); }

void TForumThreadDownloadAttachment::Apply(const std::u16string& word, const TForumItem& item) {
  if (!item.Attachment) return;
  TForumClientAttachment& a = *item.Attachment;
  const bool current = FState.CurrentMessage && FState.CurrentMessage->Contains(a);
  if (word == u"DELETED") {
    a.State = kStateDeleted;
    if (current) Notify(kForumNoticeAttachments);
  } else if (word == u"DOWNLOADATTACHMENT") {
    a.TakeDownload(FPost);
    if (!item.Target.empty()) {
      // A failed save does not end the thread: the text is kept, and the loop shows it once
      // DataLock is released.
      try {
        a.SaveToFile(item.Target);
      } catch (const Exception& e) {
        FErrorText = std::u16string(ErrorCaption()) + kCrLf2 + e.Message();
      }
      if (current) Notify(kForumNoticeAttachments);
    } else {
      // Queued before the notice is posted, so whoever answers the notice can find it with
      // PopOpen.
      FState.PushOpen(&a);
      Notify(kForumNoticeOpen);
    }
  }
}

// Kind 7

void TForumThreadDeleteConversation::WriteValues(const TForumItem& Item) { FPost.WriteInteger(Item.Conversation->Id); }

// HASREPLIES is a refusal, so a local deleted mark is taken back. On success a privileged role
// only marks a conversation that has others in it; otherwise it is removed, and c must not be used
// after that.
void TForumThreadDeleteConversation::Apply(const std::u16string& word, const TForumItem& item) {
  if (!item.Conversation || !item.Group) return;
  TForumClientConversation& c = *item.Conversation;
  if (word == u"HASREPLIES") {
    FErrorText = kHasReplies;
    if (c.State == kStateDeleted) {
      c.State = kStateNone;
      Notify(kForumNoticeConversations);
    }
  } else if (word == u"DELETECONVERSATION") {
    Notify(kForumNoticeConversations);
    if (FState.PrivilegedRole() && c.HasOthers()) {
      c.MarkDeleted();
    } else {
      item.Group->RemoveConversation(c, &FState);
    }
  }
}

// Kind 8

void TForumThreadDeleteMessage::WriteValues(const TForumItem& Item) { FPost.WriteInteger(Item.Message->Id); }

// A privileged role keeps other people's messages, marked as deleted; in the other cases the
// message is taken out. The answer to a message deletion can also be DELETECONVERSATION, and the
// same choice then applies to the whole conversation.
void TForumThreadDeleteMessage::Apply(const std::u16string& word, const TForumItem& item) {
  if (!item.Message || !item.Conversation || !item.Group) return;
  TForumClientMessage& m = *item.Message;
  const bool remove = !FState.PrivilegedRole() || m.Own;
  if (word == u"OTHERUSER") {
    FErrorText = kOtherUserMessageDelete;
    if (m.State == kStateDeleted) m.State = kStateNone;
    Notify(kForumNoticeMessages);
  } else if (word == u"DELETEMESSAGE") {
    Notify(kForumNoticeMessages);
    if (remove) {
      item.Conversation->RemoveMessage(m, &FState);
    } else {
      m.MarkDeleted();
    }
  } else if (word == u"DELETECONVERSATION") {
    Notify(kForumNoticeConversations);
    if (remove) {
      item.Group->RemoveConversation(*item.Conversation, &FState);
    } else {
      item.Conversation->MarkDeleted();
    }
  }
}

// Kind 9

void TForumThreadDeleteAttachment::WriteValues(const TForumItem& Item) { FPost.WriteInteger(Item.Attachment->Id); }

// An OTHERUSER refusal takes back the deleted mark. Success removes the attachment, unless a
// privileged role deleted it from someone else's message: then it stays, marked as deleted.
void TForumThreadDeleteAttachment::Apply(const std::u16string& word, const TForumItem& item) {
  if (!item.Attachment || !item.Message) return;
  TForumClientAttachment& a = *item.Attachment;
  if (word == u"OTHERUSER") {
    FErrorText = kOtherUserAttachmentDelete;
    if (a.State == kStateDeleted) a.State = kStateNone;
    Notify(kForumNoticeAttachments);
  } else if (word == u"DELETEATTACHMENT") {
    Notify(kForumNoticeAttachments);
    if (!FState.PrivilegedRole() || item.Message->Own) {
      item.Message->RemoveAttachment(a, &FState);
    } else {
      a.State = kStateDeleted;
    }
  }
}

// Kind 10

bool TForumThreadPostMessage::PrepareRequest() {
  TReadHold hold(FState.DataLock);
  plat::TLockHold queue(FQueueLock);
  if (FQueue.empty()) return false;
  // first refers to the queue's front and dangles once TakeFirst has popped it, so the name is
  // settled before and the code after uses FInFlight.
  const TForumItem& first = FQueue.front();
  const bool draft = first.Group && first.Group->IsDraft(*first.Conversation);
  // A draft conversation is posted whole, a message with an id of 0 or less is a new reply, and
  // one with an id such as 57 is an edit.
  const char16_t* name = draft ? u"POSTCONVERSATION" : first.Message->Id <= 0 ? u"POSTMESSAGE" : u"EDITMESSAGE";
  if (!TakeFirst(name)) return false;
  if (draft) FInFlight.Conversation->WriteTo(FPost);
  FInFlight.Message->WriteTo(FPost);
  FInFlight.Message->WriteBody(FPost);
  return true;
}

// Called by the loop after a failed exchange, with no lock held. ProcessReply already has the
// write hold and calls RequeueLocked directly.
void TForumThreadPostMessage::Requeue() {
  TWriteHold hold(FState.DataLock);
  RequeueLocked();
}

void TForumThreadPostMessage::RequeueLocked() {
  TForumItem item;
  {
    plat::TLockHold queue(FQueueLock);
    item = FInFlight;
    if (!item.Empty()) FQueue.push_back(item);
    FInFlight = {};
  }
  if (item.Conversation && item.Message) {
    // A conversation that already has messages goes back to the reply state, one without any to
    // editing.
    item.Conversation->State = item.Conversation->Messages.Count() > 0 ? kStateReply : kStateEditing;
    item.Message->State = kStateEditing;
  }
  Notify(kForumNoticeConversations);
}

void TForumThreadPostMessage::ProcessReply() {
  const std::u16string word = ReadReplyStatus();
  // The reply is read before the write hold, so the panel waits only while it is applied.
  const bool posted = word == u"POSTCONVERSATION" || word == u"POSTMESSAGE" || word == u"EDITMESSAGE";
  TForumConversation incoming;
  int32_t newId = 0;
  TForumMessageListReply messages;
  if (word == u"POSTCONVERSATION") incoming.ReadFrom(FPost);
  if (posted) {
    FPost.NeedLines(1);
    newId = FPost.ReadInteger();
    messages = ReadMessageList(FPost);
  }
  TWriteHold hold(FState.DataLock);
  if (word.empty()) {
    RequeueLocked();
    return;
  }
  // Looked at but not cleared: while the item is in flight, a removal notice from a merge below
  // can empty it, and the later Current().Message tests then see that m is gone.
  TForumItem item = Current();
  if (!item.Message || !item.Conversation || !item.Group) {
    Finish();
    return;
  }
  TForumClientConversation& c = *item.Conversation;
  TForumClientMessage& m = *item.Message;
  if (word == u"DELETED") {
    // The conversation is gone on the server, so the message returns to editing instead of being
    // dropped.
    c.State = kStateDeleted;
    m.State = kStateEditing;
    Notify(kForumNoticeConversations);
  } else if (word == u"OTHERUSER") {
    FErrorText = kOtherUserMessageEdit;
    Finish();
    c.CancelPending(m, &FState);
    Notify(kForumNoticeMessages);
  } else if (word == u"READONLY") {
    FErrorText = kReadOnly;
    Finish();
    c.CancelPending(m, &FState);
    // A refused draft conversation is removed altogether; in an existing one only the pending
    // message is cancelled.
    if (item.Group->IsDraft(c)) {
      item.Group->RemoveConversation(c, &FState);
      Notify(kForumNoticeConversations);
    } else {
      Notify(kForumNoticeMessages);
    }
  } else if (word == u"POSTCONVERSATION") {
    c.Merge(incoming);
    // Needed before KeepPostedMessage, which looks for the message by this id. The conversation id
    // comes from the merge above.
    m.Id = newId;
    m.ConversationId = c.Id;
    item.Group->PublishDraft(c, m);
    KeepPostedMessage(messages, m);
    c.MergeMessageList(std::move(messages), &FState);
    if (Current().Message) PostPendingAttachments(c, m);
  } else if (word == u"POSTMESSAGE") {
    m.Id = newId;
    c.PublishPending(m);
    CommonTail(c, m, std::move(messages));
  } else if (word == u"EDITMESSAGE") {
    const int32_t oldId = m.Id;
    m.Id = newId;
    c.ReplacePosted(m, oldId, &FState);
    CommonTail(c, m, std::move(messages));
  }
  Finish();
}

// Shared end of a reply and an edit. After the merge, Message may be used only if it is still in
// flight.
void TForumThreadPostMessage::CommonTail(TForumClientConversation& Conversation, TForumClientMessage& Message,
                                         TForumMessageListReply Messages) {
  Conversation.MarkRead();
  KeepPostedMessage(Messages, Message);
  Conversation.MergeMessageList(std::move(Messages), &FState);
  // The removal notice of a merge clears the item in flight when the message went after all.
  if (!Current().Message) return;
  Conversation.LastPost = Message.Edited;
  PostPendingAttachments(Conversation, Message);
}

// Hands the message's pending attachments to the upload thread. They can go only now, because they
// carry the ids of the posted conversation and message. The caller holds DataLock for writing.
void TForumThreadPostMessage::PostPendingAttachments(TForumClientConversation& Conversation,
                                                     TForumClientMessage& Message) {
  if (Message.HasPendingAttachments()) {
    std::shared_ptr<TForumThread> start;
    {
      // Held while the thread is fetched and its queue filled, so StopAll cannot drop the
      // unstarted thread in between. A new thread is started only after the lock is released.
      plat::TLockHold slots(FState.SlotLock);
      bool created = false;
      auto* poster = FState.ThreadFor<TForumThreadPostAttachment>(created);
      if (!poster) return;  // closed: the attachments stay pending in the copy
      auto& pending = Message.Pending->Items;
      // Walks from the last to the first. The test comes before the decrement, so with three
      // entries i is 2, 1, 0, and an empty list runs no pass.
      for (size_t i = pending.size(); i-- > 0;) {
        TForumClientAttachment& a = *pending[i];
        a.ConversationId = Conversation.Id;
        a.MessageId = Message.Id;
        a.State = kStateSending;
        TForumItem item;
        item.Conversation = &Conversation;
        item.Message = &Message;
        item.Attachment = &a;
        poster->Enqueue(item);
      }
      if (created) start = FState.Slots[kForumPostAttachment];
    }
    if (start && !Terminated()) plat::TThread::StartDetached(start);
  }
  Notify(kForumNoticeConversations);
}

// Kind 11

void TForumThreadPostAttachment::WriteValues(const TForumItem& Item) { Item.Attachment->PrepareUpload(FPost); }

// DELETED marks the message as gone and returns the attachment to editing. On success the server's
// record is merged into the attachment, which is then published on its message.
void TForumThreadPostAttachment::Apply(const std::u16string& word, const TForumItem& item) {
  if (!item.Attachment || !item.Message) return;
  TForumClientAttachment& a = *item.Attachment;
  if (word == u"DELETED") {
    item.Message->State = kStateDeleted;
    a.State = kStateEditing;
  } else if (word == u"OTHERUSER") {
    FErrorText = kOtherUserAttachmentPost;
    if (a.State == kStateDeleted) a.State = kStateNone;
  } else if (word == u"POSTATTACHMENT") {
    TForumAttachment incoming;
    incoming.ReadFrom(FPost);
    a.Merge(incoming);
    item.Message->PublishAttachment(a);
  }
  Notify(kForumNoticeAttachments);
}

// Kind 12

void TForumThreadArchiveConversation::Enqueue(TForumClientGroup* Group, TForumClientConversation* Conversation) {
  {
    plat::TLockHold queue(FQueueLock);
    // One already sent and unanswered is not queued again. Otherwise the conversation goes to the
    // front, a new one too, unlike in the base queue.
    if (std::any_of(FBatch.begin(), FBatch.end(), [&](const TForumItem& b) { return b.Conversation == Conversation; }))
      return;
    std::erase_if(FQueue, [&](const TForumItem& q) { return q.Conversation == Conversation; });
    TForumItem item;
    item.Group = Group;
    item.Conversation = Conversation;
    FQueue.push_front(item);
  }
  Wake();
}

// Both lists hold plain pointers, so both have to forget the conversation before it is destroyed.
void TForumThreadArchiveConversation::ConversationRemoved(TForumClientConversation& Conversation) {
  plat::TLockHold queue(FQueueLock);
  std::erase_if(FQueue, [&](const TForumItem& q) { return q.Conversation == &Conversation; });
  std::erase_if(FBatch, [&](const TForumItem& q) { return q.Conversation == &Conversation; });
}

// Sends the whole queue in one request: for three waiting conversations it writes 3 and then their
// three ids. An empty queue or a missing session leaves everything where it is.
bool TForumThreadArchiveConversation::PrepareRequest() {
  TReadHold hold(FState.DataLock);
  plat::TLockHold queue(FQueueLock);
  if (FQueue.empty() || !WriteRequestHeader(u"ARCHIVECONVERSATIONS")) return false;
  FPost.WriteInteger(static_cast<int32_t>(FQueue.size()));
  for (const TForumItem& q : FQueue) FPost.WriteInteger(q.Conversation->Id);
  // Appended and not assigned, since an earlier batch may still be in FBatch.
  FBatch.insert(FBatch.end(), FQueue.begin(), FQueue.end());
  FQueue.clear();
  return true;
}

void TForumThreadArchiveConversation::Requeue() {
  plat::TLockHold queue(FQueueLock);
  FQueue.insert(FQueue.end(), FBatch.begin(), FBatch.end());
  FBatch.clear();
}

void TForumThreadArchiveConversation::ProcessReply() {
  const std::u16string word = ReadReplyStatus();
  TWriteHold hold(FState.DataLock);
  if (word.empty()) {
    Requeue();
    return;
  }
  if (word != u"ARCHIVECONVERSATIONS") return;  // the batch stays in flight until a later success or requeue
  std::vector<TForumItem> batch;
  {
    plat::TLockHold queue(FQueueLock);
    // Swapped out under the lock, so the marking below needs only DataLock and a finished batch is
    // not sent again by a later Requeue.
    batch.swap(FBatch);
  }
  bool current = false;
  for (const TForumItem& b : batch) {
    b.Conversation->MarkArchived();
    current = current || b.Group == FState.CurrentForum;
  }
  if (current) Notify(kForumNoticeConversations);
}

}  // namespace forum
