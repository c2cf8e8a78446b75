// The forum client state and the request threads that talk to the server.
//
// Every request kind runs in a thread of its own, so the panel never waits for the network. A kind's thread keeps
// a queue of work items, sends one request per item through its own carrier, applies the reply to the forum copy
// under the forum data lock, reports its status to the panel by posted notices and shows errors through the
// panel's messenger on the window thread. Threads live in thirteen slots indexed by kind; a kind's thread is made
// on first need, woken for later items and clears its own slot when it ends.
//
// The state is shared: the owner holds it through a TForumClient and every thread holds it too, so a thread that
// outlives its owner's wait (one stuck in a call that ignores the abort) still finds its state alive. When the owner
// lets go, the state is closed: it drops its panel, stops every thread and makes no new one; the last thread to end
// frees it.
//
// Lock order (every path takes them in this order, so no cycle arises): the forum data lock, then the slot lock,
// then a thread's queue lock (several only from the slot lock, in slot order), then the session lock. The
// connection, pending-view, open-queue and panel locks are leaves: nothing of ours is taken while one is held (a post
// takes only the event queue's own lock). A thread never
// holds its own queue lock while it changes the copy, so the removal notices that a change sends (slot lock, then
// every thread's queue lock) never meet a lock the thread holds. Statuses are atomics. Waits that a stop must end
// (the wake, the retry pause) are manual-reset events that Stop sets; a request in flight is aborted. Each lock
// declares what it guards and the lock it is taken after (TV_GUARDED_BY, TV_ACQUIRED_AFTER): Clang's thread-safety
// analysis (tools/check_lock_rules.py) checks both.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "forum/ForumClient.h"
#include "forum/ForumExchange.h"
#include "forum/ForumStore.h"
#include "platform/events.h"
#include "platform/lockrules.h"
#include "platform/rwsync.h"
#include "platform/thread.h"

namespace forum {

// Request kinds: the slot index of each kind's thread.
enum TForumKind : int32_t {
  kForumSignIn = 0,
  kForumListForums = 1,
  kForumListConversations = 2,
  kForumListMessages = 3,
  kForumListAttachments = 4,
  kForumDownloadConversation = 5,
  kForumDownloadAttachment = 6,
  kForumDeleteConversation = 7,
  kForumDeleteMessage = 8,
  kForumDeleteAttachment = 9,
  kForumPostMessage = 10,
  kForumPostAttachment = 11,
  kForumArchiveConversations = 12,
};
inline constexpr int kForumKinds = 13;
// The panel's progress caption of a kind ("Login", "Download forums", ...).
const char16_t* ForumKindCaption(int Kind);

enum class TForumStatus : uint8_t {
  Idle = 0,
  Connecting = 1,
  Transferring = 2,
  Processing = 3,
  NotLoggedIn = 4,
  NoConnection = 5,
  Error = 6,
};
const char16_t* ForumStatusCaption(TForumStatus Status);

// Notices posted to the panel (message numbers above the window's user base; wParam as noted).
inline constexpr int kForumNoticeStatus = 1;         // wParam: the kind whose status changed or that ended
inline constexpr int kForumNoticeForums = 2;         // the forum list changed
inline constexpr int kForumNoticeConversations = 3;  // conversations of the current forum changed
inline constexpr int kForumNoticeMessages = 4;       // messages of the current conversation changed
inline constexpr int kForumNoticeAttachments = 5;    // attachments of the current message changed
inline constexpr int kForumNoticeOpen = 6;           // a downloaded attachment waits in the open queue
inline constexpr int kForumNoticePendingView = 8;    // the pending view target can be shown

// How long a thread whose exchange failed waits before it sends again while other work is under way. A stop ends
// the pause at once.
inline constexpr std::chrono::milliseconds kForumRetryPause{30000};
// Items asked for in one listing request.
inline constexpr int32_t kForumListingLimit = 200;

// The panel's error messenger: an error dialog that may already be showing.
class TForumMessenger {
 public:
  virtual ~TForumMessenger() = default;
  virtual bool Showing() const = 0;
  // Appends lines to the showing dialog and lays it out again.
  virtual void AddLines(const std::vector<std::u16string>& Lines) = 0;
  // Shows Text in a new dialog.
  virtual void ExecuteMessage(const std::u16string& Text) = 0;
};

// What the threads need of the panel.
class TForumPanel {
 public:
  virtual ~TForumPanel() = default;
  // Any thread: queues a notice for the panel's window; never waits. The threads call it under the state's panel
  // lock (TForumClientState::PostToPanel).
  virtual void PostNotice(int Notice, int WParam) = 0;
  virtual bool WindowExists() const { return true; }
  // Window thread only.
  virtual TForumMessenger* Messenger() = 0;
};

class TForumThread;

// The forum data lock, and its holds for writing and for reading for a scope.
using TForumDataLock = plat::TCheckedReadWriteLock<plat::TtdReadWriteSync>;
using TForumWriteHold = plat::TLockHold<TForumDataLock>;
using TForumReadHold = plat::TReadHold<TForumDataLock>;

// The shared state of the forum client: the copy and who works on it. Always owned by shared pointers (made by a
// TForumClient): each of its threads keeps it alive while the thread runs.
class TForumClientState : public TForumRemovalNotice, public std::enable_shared_from_this<TForumClientState> {
 public:
  TForumClientState() = default;
  // Nothing to wait for: a thread that still runs holds the state, so none is left once this runs.
  ~TForumClientState() override = default;
  TForumClientState(const TForumClientState&) = delete;
  TForumClientState& operator=(const TForumClientState&) = delete;

  // ---- Under the forum data lock ----
  TForumDataLock DataLock;
  TForumStore Store TV_GUARDED_BY(DataLock);
  TForumClientGroup* CurrentForum TV_GUARDED_BY(DataLock) = nullptr;
  TForumClientConversation* CurrentConversation TV_GUARDED_BY(DataLock) = nullptr;
  TForumClientMessage* CurrentMessage TV_GUARDED_BY(DataLock) = nullptr;
  TForumClientAttachment* CurrentAttachment TV_GUARDED_BY(DataLock) = nullptr;
  double ClockOffset TV_GUARDED_BY(DataLock) = 0;  // server clock minus local clock, days
  char16_t Role TV_GUARDED_BY(DataLock) = 0;       // j and m see deleted items
  TForumClientUser User TV_GUARDED_BY(DataLock);

  bool PrivilegedRole() const TV_REQUIRES_SHARED(DataLock) { return Role == u'j' || Role == u'm'; }
  TForumDraftContext DraftContext() TV_REQUIRES(DataLock);
  // Replaces the forum list by Incoming: known forums keep their copy and take the new name and kind, new ones are
  // added, forums no longer listed are announced and dropped.
  void MergeForumList(TForumList<TForumClientGroup>& Incoming) TV_REQUIRES(DataLock);

  // ---- The panel (its own lock) ----
  // The threads reach the panel only through PostToPanel, which holds the panel lock while it looks at the panel
  // and posts. Once SetPanel(nullptr) has returned, no thread reaches the old panel any more, not even one that
  // outlived a shutdown; the window thread waits at most for one post under way (a queued call, quick).
  void SetPanel(TForumPanel* Panel);
  // The panel, or null without one. Only the window thread may use it; another thread may only test it for null.
  TForumPanel* Panel() const;
  // Any thread: posts Notice to the panel unless there is none or its window is closing; true when posted.
  bool PostToPanel(int Notice, int WParam);

  // ---- The server ----
  std::chrono::milliseconds RetryPause = kForumRetryPause;
  void SetConnection(const TForumConnection& Connection);
  TForumConnection Connection() const;
  // The folder opened attachments are written to (empty: this process's private temporary folder).
  std::u16string OpenFolder;
  // OpenFolder, or the private temporary folder when it is empty.
  std::u16string AttachmentFolder() const;

  // ---- Slot lock ----
  plat::TMutex SlotLock TV_ACQUIRED_AFTER(DataLock);
  std::condition_variable_any SlotsChanged;  // a slot was cleared
  std::array<std::shared_ptr<TForumThread>, kForumKinds> Slots TV_GUARDED_BY(SlotLock);
  // The thread of a kind, made suspended and stored when the slot is empty; the caller holds SlotLock. Created
  // is set when it is new (the caller queues its items, then starts it). Null once the state is closed.
  template <class T, class... A>
  T* ThreadFor(bool& Created, A&&... Args) TV_REQUIRES(SlotLock);
  // Queues work with Enqueue on the kind's thread (made and started on first need); nothing once closed.
  template <class T>
  void Request(const std::function<void(T&)>& Enqueue);
  // Tells every thread to stop and waits, at most Timeout, until every slot is empty; serves the threads' calls to
  // the window thread meanwhile. True when all ended. The state stays usable (a new sign-in may follow).
  bool Shutdown(std::chrono::milliseconds Timeout);
  // The owner lets go (TForumClient does it): no thread is made from now on, the panel is dropped and every thread
  // is told to stop. Does not wait: a thread that goes on keeps the state alive and finds it closed.
  void Close();
  bool Closed() const { return closed_.load(); }
  // Starts the sign-in unless one is under way (or the state is closed); false when none was started.
  bool SignIn(const std::u16string& UserName, const std::u16string& Password);
  // Starts a forum list download unless one is under way (or the state is closed).
  bool ListForums();
  // The refresh: opens a listing round in every forum and wakes (or starts) the three listing threads.
  void Refresh();
  bool AllIdle();

  // ---- Session lock ----
  plat::TMutex SessionLock TV_ACQUIRED_AFTER(SlotLock);
  std::unique_ptr<TForumSession> Session TV_GUARDED_BY(SessionLock);
  bool SignedIn();

  // ---- Open queue (its own lock) ----
  void PushOpen(TForumClientAttachment* Attachment);
  TForumClientAttachment* PopOpen();
  bool InOpenQueue(const TForumClientAttachment* Attachment);

  // ---- Pending view target (its own lock) ----
  void SetPendingView(int32_t Forum, int32_t Conversation, const std::u16string& LinkName);
  bool HasPendingView();

  // Removal notices (under the forum data lock, held for writing; the analysis cannot see that through the
  // notice interface, whose other users hold no such lock).
  void AttachmentRemoved(TForumClientAttachment& Attachment) TV_REQUIRES(DataLock) override;
  void MessageRemoved(TForumClientMessage& Message) TV_REQUIRES(DataLock) override;
  void ConversationRemoved(TForumClientConversation& Conversation) TV_REQUIRES(DataLock) override;

 private:
  // The leaves: nothing else is taken while one of them is held.
  mutable plat::TMutex connectionLock_ TV_ACQUIRED_AFTER(SessionLock);
  TForumConnection connection_ TV_GUARDED_BY(connectionLock_);
  plat::TMutex openLock_ TV_ACQUIRED_AFTER(SessionLock);
  std::deque<TForumClientAttachment*> openQueue_ TV_GUARDED_BY(openLock_);
  plat::TMutex viewLock_ TV_ACQUIRED_AFTER(SessionLock);
  int32_t viewForum_ TV_GUARDED_BY(viewLock_) = 0;
  int32_t viewConversation_ TV_GUARDED_BY(viewLock_) = 0;
  std::u16string viewLink_ TV_GUARDED_BY(viewLock_);
  mutable plat::TMutex panelLock_ TV_ACQUIRED_AFTER(SessionLock);
  TForumPanel* panel_ TV_GUARDED_BY(panelLock_) = nullptr;
  std::atomic<bool> closed_{false};  // set under the slot lock, so ThreadFor sees it

  // Tells every thread to stop and empties the slots of those never started (nobody else would).
  void StopAll();
};

// The owner's hold on a client state (the panel's, a test's). The state is shared with its request threads and
// lives until the last of them ends; dropping this hold closes it (TForumClientState::Close) without waiting. An
// owner that must see its threads end waits with Shutdown before it lets go.
class TForumClient {
 public:
  TForumClient() : state_(std::make_shared<TForumClientState>()) {}
  ~TForumClient() { state_->Close(); }
  TForumClient(const TForumClient&) = delete;
  TForumClient& operator=(const TForumClient&) = delete;

  TForumClientState& operator*() const { return *state_; }
  TForumClientState* operator->() const { return state_.get(); }

 private:
  std::shared_ptr<TForumClientState> state_;
};

class TForumThread : public plat::TThread {
 public:
  // State must be owned by shared pointers (a TForumClient's): the thread keeps it alive while it exists.
  explicit TForumThread(TForumClientState& State) : FStateHold(State.shared_from_this()), FState(State) {}
  ~TForumThread() override;

  virtual const char16_t* ErrorCaption() const = 0;
  virtual int Kind() const = 0;
  // Asks the thread to end: ends its waits and aborts its request in flight.
  virtual void Stop();

  // Removal notices: drop the object from the queue and the item in flight.
  virtual void ConversationRemoved(TForumClientConversation&) {}
  virtual void MessageRemoved(TForumClientMessage&) {}
  virtual void AttachmentRemoved(TForumClientAttachment&) {}

  TForumStatus Status() const { return FStatus.load(); }
  void SetStatus(TForumStatus Status);

 protected:
  void Execute() override;
  // One request (the loop threads: the queue loop).
  virtual void Run();
  virtual bool PrepareRequest() = 0;
  virtual void ProcessReply() = 0;

  // The header and the session; false without a session (status 4 unless 5 or 6).
  bool WriteRequestHeader(const char16_t* Name);
  // The reply's status word; empty after "ERROR" (shown) and "NEEDLOGIN" (signed out).
  std::u16string ReadReplyStatus();
  // Shows the collected error text on the window thread and clears it; nothing once told to stop.
  void ShowError();
  void Notify(int Notice);
  void DropSession();
  void Exchange();

  const std::shared_ptr<TForumClientState> FStateHold;  // keeps FState alive, however long this thread runs
  TForumClientState& FState;
  std::atomic<TForumStatus> FStatus{TForumStatus::Idle};
  std::u16string FErrorText;
  TForumDataPost FPost;
  plat::THttpAbort FAbort;
  plat::TManualResetEvent FStopped;  // set by Stop; ends the retry pause
};

// A thread that works through a queue until it is stopped.
class TForumThreadLoop : public TForumThread {
 public:
  using TForumThread::TForumThread;
  void Stop() override;
  void Wake() { FWake.Set(); }

 protected:
  void Run() override;
  // Puts the item in flight back into the queue.
  virtual void Requeue() = 0;
  // After a failed exchange: true when nothing else is under way, and then the user is signed out.
  bool GiveUp();

  plat::TMutex FQueueLock TV_ACQUIRED_AFTER(FState.SlotLock) TV_ACQUIRED_BEFORE(FState.SessionLock);
  plat::TManualResetEvent FWake;
};

// ---- The kinds ----

// Kind 0: signs in and fills the session, the clock offset, the role, the user and the forum list.
class TForumThreadSignIn : public TForumThread {
 public:
  TForumThreadSignIn(TForumClientState& State, std::u16string User, std::u16string Password)
      : TForumThread(State), FUser(std::move(User)), FPassword(std::move(Password)) {}
  const char16_t* ErrorCaption() const override { return u"An exception occurred while signing in"; }
  static constexpr int kKind = kForumSignIn;
  int Kind() const override { return kKind; }

 protected:
  bool PrepareRequest() override;
  void ProcessReply() override;

 private:
  std::u16string FUser, FPassword;
};

// Kind 1: the forum list again (after the sign-in).
class TForumThreadListForums : public TForumThread {
 public:
  using TForumThread::TForumThread;
  const char16_t* ErrorCaption() const override { return u"An exception occurred while downloading the forums"; }
  static constexpr int kKind = kForumListForums;
  int Kind() const override { return kKind; }

 protected:
  bool PrepareRequest() override;
  void ProcessReply() override;
};

// Kinds 2 to 4: list the ids still to be listed of every forum, newest ranges first, a limited number of items per
// request, until every tracker is empty. The panel's refresh opens new ranges (StartListingRound) and wakes them.
class TForumThreadListing : public TForumThreadLoop {
 public:
  using TForumThreadLoop::TForumThreadLoop;

 protected:
  bool PrepareRequest() override;
  void ProcessReply() override;
  void Requeue() override {}  // the range stays in its tracker until a reply covers it
  virtual const char16_t* RequestName() const = 0;
  virtual TForumListingTracker& Tracker(TForumClientGroup& Group) const = 0;
  // Reads the listed items from the carrier and applies them to Group (under the write hold).
  virtual void ApplyItems(TForumClientGroup& Group) TV_REQUIRES(FState.DataLock) = 0;

  // The forum and range in flight (the forum by id: the forum list may change meanwhile).
  int32_t FForumId = 0;
  int32_t FFrom = 0, FTo = 0;
  TDateTime FSince = 0;
};

class TForumThreadListConversations : public TForumThreadListing {
 public:
  using TForumThreadListing::TForumThreadListing;
  const char16_t* ErrorCaption() const override { return u"An exception occurred while listing conversations"; }
  static constexpr int kKind = kForumListConversations;
  int Kind() const override { return kKind; }

 protected:
  const char16_t* RequestName() const override { return u"LISTCONVERSATIONS"; }
  TForumListingTracker& Tracker(TForumClientGroup& Group) const override { return Group.ConversationTracker; }
  void ApplyItems(TForumClientGroup& Group) TV_REQUIRES(FState.DataLock) override;
};

class TForumThreadListMessages : public TForumThreadListing {
 public:
  using TForumThreadListing::TForumThreadListing;
  const char16_t* ErrorCaption() const override { return u"An exception occurred while listing messages"; }
  static constexpr int kKind = kForumListMessages;
  int Kind() const override { return kKind; }

 protected:
  const char16_t* RequestName() const override { return u"LISTMESSAGES"; }
  TForumListingTracker& Tracker(TForumClientGroup& Group) const override { return Group.MessageTracker; }
  void ApplyItems(TForumClientGroup& Group) TV_REQUIRES(FState.DataLock) override;
};

class TForumThreadListAttachments : public TForumThreadListing {
 public:
  using TForumThreadListing::TForumThreadListing;
  const char16_t* ErrorCaption() const override { return u"An exception occurred while listing attachments"; }
  static constexpr int kKind = kForumListAttachments;
  int Kind() const override { return kKind; }

 protected:
  const char16_t* RequestName() const override { return u"LISTATTACHMENTS"; }
  TForumListingTracker& Tracker(TForumClientGroup& Group) const override { return Group.AttachmentTracker; }
  void ApplyItems(TForumClientGroup& Group) TV_REQUIRES(FState.DataLock) override;
};

struct TForumItem {
  TForumClientGroup* Group = nullptr;
  TForumClientConversation* Conversation = nullptr;
  TForumClientMessage* Message = nullptr;
  TForumClientAttachment* Attachment = nullptr;
  std::u16string Target;  // downloads: the file to write; empty: open the attachment
  bool Empty() const { return !Conversation && !Message && !Attachment; }
  bool SameObject(const TForumItem& Other) const {
    return Conversation == Other.Conversation && Message == Other.Message && Attachment == Other.Attachment;
  }
};

// Kinds 5 to 11: one item in flight at a time. Queuing an item already queued moves it to the front (kind 5: to
// the end); an item in flight is left alone.
class TForumThreadQueue : public TForumThreadLoop {
 public:
  using TForumThreadLoop::TForumThreadLoop;
  virtual void Enqueue(TForumItem Item);
  void ConversationRemoved(TForumClientConversation& Conversation) override;
  void MessageRemoved(TForumClientMessage& Message) override;
  void AttachmentRemoved(TForumClientAttachment& Attachment) override;
  // For tests and the panel: the queued items and the item in flight, under the queue lock.
  std::vector<TForumItem> Queued();
  TForumItem InFlight();

 protected:
  void Requeue() override;
  // The first item goes in flight with the header of RequestName and the values of WriteValues.
  bool PrepareRequest() override;
  // The reply's status word, then (under the write hold, the item in flight taken) Apply; an empty word queues the
  // item again.
  void ProcessReply() override;
  virtual const char16_t* RequestName() const { return u""; }
  virtual void WriteValues(const TForumItem& Item) = 0;
  virtual void Apply(const std::u16string& Word, const TForumItem& Item) TV_REQUIRES(FState.DataLock) = 0;
  // Takes the first item in flight after writing the header, or returns false (queue unchanged).
  bool TakeFirst(const char16_t* Name) TV_REQUIRES(FQueueLock);
  // The item in flight, or an empty one when a removal notice took it meanwhile; clears it when Clear is set.
  TForumItem Current(bool Clear = false);
  void Finish() { Current(true); }
  // Which removal notices a kind heeds (the table of the kinds).
  virtual bool HeedsConversation() const { return false; }
  virtual bool HeedsMessage() const { return false; }
  virtual bool HeedsAttachment() const { return false; }

  std::deque<TForumItem> FQueue TV_GUARDED_BY(FQueueLock);
  TForumItem FInFlight TV_GUARDED_BY(FQueueLock);
};

class TForumThreadDownloadConversation : public TForumThreadQueue {
 public:
  using TForumThreadQueue::TForumThreadQueue;
  const char16_t* ErrorCaption() const override { return u"An exception occurred while downloading a conversation"; }
  static constexpr int kKind = kForumDownloadConversation;
  int Kind() const override { return kKind; }
  void Enqueue(TForumItem Item) override;

 protected:
  const char16_t* RequestName() const override { return u"DOWNLOADCONVERSATION"; }
  void WriteValues(const TForumItem& Item) override;
  void ProcessReply() override;
  void Apply(const std::u16string&, const TForumItem&) TV_REQUIRES(FState.DataLock) override {}
  bool HeedsConversation() const override { return true; }
};

class TForumThreadDownloadAttachment : public TForumThreadQueue {
 public:
  using TForumThreadQueue::TForumThreadQueue;
  const char16_t* ErrorCaption() const override { return u"An exception occurred while downloading an attachment"; }
  static constexpr int kKind = kForumDownloadAttachment;
  int Kind() const override { return kKind; }
  void Enqueue(TForumItem Item) override;

 protected:
  const char16_t* RequestName() const override { return u"DOWNLOADATTACHMENT"; }
  void WriteValues(const TForumItem& Item) override;
  void Apply(const std::u16string& Word, const TForumItem& Item) TV_REQUIRES(FState.DataLock) override;
  bool HeedsAttachment() const override { return true; }
};

class TForumThreadDeleteConversation : public TForumThreadQueue {
 public:
  using TForumThreadQueue::TForumThreadQueue;
  const char16_t* ErrorCaption() const override { return u"An exception occurred while deleting a conversation"; }
  static constexpr int kKind = kForumDeleteConversation;
  int Kind() const override { return kKind; }

 protected:
  const char16_t* RequestName() const override { return u"DELETECONVERSATION"; }
  void WriteValues(const TForumItem& Item) override;
  void Apply(const std::u16string& Word, const TForumItem& Item) TV_REQUIRES(FState.DataLock) override;
  bool HeedsConversation() const override { return true; }
};

class TForumThreadDeleteMessage : public TForumThreadQueue {
 public:
  using TForumThreadQueue::TForumThreadQueue;
  const char16_t* ErrorCaption() const override { return u"An exception occurred while deleting a message"; }
  static constexpr int kKind = kForumDeleteMessage;
  int Kind() const override { return kKind; }

 protected:
  const char16_t* RequestName() const override { return u"DELETEMESSAGE"; }
  void WriteValues(const TForumItem& Item) override;
  void Apply(const std::u16string& Word, const TForumItem& Item) TV_REQUIRES(FState.DataLock) override;
  bool HeedsMessage() const override { return true; }
};

class TForumThreadDeleteAttachment : public TForumThreadQueue {
 public:
  using TForumThreadQueue::TForumThreadQueue;
  const char16_t* ErrorCaption() const override { return u"An exception occurred while deleting an attachment"; }
  static constexpr int kKind = kForumDeleteAttachment;
  int Kind() const override { return kKind; }

 protected:
  const char16_t* RequestName() const override { return u"DELETEATTACHMENT"; }
  void WriteValues(const TForumItem& Item) override;
  void Apply(const std::u16string& Word, const TForumItem& Item) TV_REQUIRES(FState.DataLock) override;
  bool HeedsAttachment() const override { return true; }
};

class TForumThreadPostMessage : public TForumThreadQueue {
 public:
  using TForumThreadQueue::TForumThreadQueue;
  const char16_t* ErrorCaption() const override { return u"An exception occurred while posting a message"; }
  static constexpr int kKind = kForumPostMessage;
  int Kind() const override { return kKind; }

 protected:
  bool PrepareRequest() override;
  void ProcessReply() override;
  void WriteValues(const TForumItem&) override {}
  void Apply(const std::u16string&, const TForumItem&) TV_REQUIRES(FState.DataLock) override {}
  void Requeue() override;
  bool HeedsMessage() const override { return true; }

 private:
  // Requeue for a caller that holds the forum data lock for writing.
  void RequeueLocked() TV_REQUIRES(FState.DataLock);
  void CommonTail(TForumClientConversation& Conversation, TForumClientMessage& Message,
                  TForumMessageListReply Messages);
  void PostPendingAttachments(TForumClientConversation& Conversation, TForumClientMessage& Message);
};

class TForumThreadPostAttachment : public TForumThreadQueue {
 public:
  using TForumThreadQueue::TForumThreadQueue;
  const char16_t* ErrorCaption() const override { return u"An exception occurred while posting an attachment"; }
  static constexpr int kKind = kForumPostAttachment;
  int Kind() const override { return kKind; }

 protected:
  const char16_t* RequestName() const override { return u"POSTATTACHMENT"; }
  void WriteValues(const TForumItem& Item) override;
  void Apply(const std::u16string& Word, const TForumItem& Item) TV_REQUIRES(FState.DataLock) override;
  bool HeedsAttachment() const override { return true; }
};

// Kind 12: every queued conversation goes in one request.
class TForumThreadArchiveConversation : public TForumThreadLoop {
 public:
  using TForumThreadLoop::TForumThreadLoop;
  const char16_t* ErrorCaption() const override { return u"An exception occurred while deleting a conversation"; }
  static constexpr int kKind = kForumArchiveConversations;
  int Kind() const override { return kKind; }
  void Enqueue(TForumClientGroup* Group, TForumClientConversation* Conversation);
  void ConversationRemoved(TForumClientConversation& Conversation) override;

 protected:
  bool PrepareRequest() override;
  void ProcessReply() override;
  void Requeue() override;

 private:
  std::deque<TForumItem> FQueue TV_GUARDED_BY(FQueueLock);
  std::vector<TForumItem> FBatch TV_GUARDED_BY(FQueueLock);
};

// ---- Templates ----

template <class T, class... A>
T* TForumClientState::ThreadFor(bool& Created, A&&... Args) {
  std::shared_ptr<TForumThread>& slot = Slots[static_cast<size_t>(T::kKind)];
  Created = false;
  // After the owner let go, work goes nowhere: a thread made now would hold a state nobody owns any more.
  if (Closed()) return nullptr;
  if (auto* present = dynamic_cast<T*>(slot.get())) return present;
  auto made = std::make_shared<T>(*this, std::forward<A>(Args)...);
  slot = made;
  Created = true;
  return made.get();
}

template <class T>
void TForumClientState::Request(const std::function<void(T&)>& Enqueue) {
  std::shared_ptr<plat::TThread> start;
  {
    plat::TLockHold slotHold(SlotLock);
    bool created = false;
    T* thread = ThreadFor<T>(created);
    if (!thread) return;
    Enqueue(*thread);
    if (created) {
      start = Slots[static_cast<size_t>(thread->Kind())];
    } else {
      thread->Wake();
    }
  }
  if (start) plat::TThread::StartDetached(start);
}

}  // namespace forum
