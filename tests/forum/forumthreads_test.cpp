// The request threads against the forum test server (tests/tools/tvforumd), good and bad, and their queues.
//
// Nothing here sleeps: the tests wait on the event loop for the notices the threads post, with a generous bound
// that only a hang reaches.
#include "forum/ForumThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>

#include "forum/ForumTestSupport.h"
#include "forum/StuckForumThread.h"
#include "platform/dispatcher.h"
#include "platform/eventloop.h"
#include "support/TestFolders.h"

using namespace forum;
using forumtest::TForumServer;

namespace {

// The bound for waits on the loop and for shutting a client state down; a test that reaches it
// fails.
constexpr std::chrono::seconds kHang{90};

// The panel's side: records the notices and what the messenger was asked to show.
class TTestPanel : public TForumPanel, public TForumMessenger {
 public:
  explicit TTestPanel(plat::TEventLoop& Loop) : loop_(Loop) {}
  // Request threads call this, hence the mutex. The empty task, posted once the lock is released,
  // gives the loop something to run, so that a test waiting in Until gets to look at its condition
  // again.
  void PostNotice(int Notice, int WParam) override {
    {
      std::lock_guard lock(mutex_);
      notices_.emplace_back(Notice, WParam);
    }
    loop_.Post([] {});
  }
  TForumMessenger* Messenger() override { return this; }
  // The flag chooses the way an error takes: into a dialog that is already open through AddLines,
  // or into a new one through ExecuteMessage.
  bool Showing() const override { return ShowingDialog; }
  void AddLines(const std::vector<std::u16string>& Lines) override {
    Added.insert(Added.end(), Lines.begin(), Lines.end());
  }
  void ExecuteMessage(const std::u16string& Text) override { Shown.push_back(Text); }

  // A negative WParam, the default, counts the notice whatever came with it.
  int Count(int Notice, int WParam = -1) {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count_if(notices_.begin(), notices_.end(), [&](const auto& n) {
      return n.first == Notice && (WParam < 0 || n.second == WParam);
    }));
  }

  bool ShowingDialog = false;
  std::vector<std::u16string> Shown, Added;  // window thread only

 private:
  plat::TEventLoop& loop_;
  std::mutex mutex_;
  std::vector<std::pair<int, int>> notices_;
};

// A loop on this thread as the window thread, a panel, a server and the client state (ended first).
class ForumThreads : public ::testing::Test {
 public:
  ForumThreads() : panel_(loop_) { plat::SetMainThreadDispatcher(&loop_); }
  ~ForumThreads() override {
    // The threads have to end while the loop is still the dispatcher, since they may hand it work
    // up to their last moment.
    EndState();
    plat::SetMainThreadDispatcher(nullptr);
  }

  // Stops every thread of the client state (each must end) and drops the state.
  void EndState() {
    // Tests that go through several servers call this at the start of each pass, also before the
    // first one, when there is no state yet.
    if (state_) {
      EXPECT_TRUE(state_->Shutdown(kHang));
    }
    client_.reset();
    // The client held the state, so this pointer must not outlive the reset above.
    state_ = nullptr;
  }

  TForumClientState& Start(const std::string& Mode, const std::vector<std::string>& Extra = {}) {
    // The server of an earlier pass goes away here, so EndState has to come first: no thread
    // should still be talking to it.
    server_ = std::make_unique<TForumServer>(Mode, Extra);
    client_ = std::make_unique<TForumClient>();
    state_ = &**client_;
    state_->SetPanel(&panel_);
    state_->SetConnection(server_->Connection());
    state_->OpenFolder = dir_.Name("");
    return *state_;
  }

  // Runs the loop on the calling thread, which plays the window thread, so Done may look at data
  // that belongs to that thread. False means the bound was reached.
  bool Until(const std::function<bool()>& Done) { return loop_.RunUntil(Done, kHang); }
  template <class F>
  auto Read(F Body) {
    // Body has to return something, as its result is kept over EndRead; callers with nothing to
    // tell return 0. The result should be a plain value: what a pointer into the store leads to is
    // no longer guarded afterwards.
    state_->DataLock.BeginRead();
    auto result = Body();
    state_->DataLock.EndRead();
    return result;
  }
  // An empty slot is how the tests see that a thread of this kind has finished.
  bool SlotEmpty(int Kind) {
    std::lock_guard slots(state_->SlotLock);
    return !state_->Slots[static_cast<size_t>(Kind)];
  }
  TForumStatus StatusOf(int Kind) {
    std::lock_guard slots(state_->SlotLock);
    const auto& t = state_->Slots[static_cast<size_t>(Kind)];
    // With no thread in the slot the status is Idle, so this cannot tell a finished thread from
    // one without work; SlotEmpty can.
    return t ? t->Status() : TForumStatus::Idle;
  }
  // A session of our own making, for servers that answer nothing else.
  void FakeSession() {
    // Puts a session in place without a sign-in exchange, so SignedIn holds from the start and a
    // test can see the session being dropped.
    std::lock_guard lock(state_->SessionLock);
    state_->Session = std::make_unique<TForumSession>();
    state_->Session->Key = u"made up";
  }
  // A forum with conversation 10, message 100 (own) and attachment 200, as a listing would have left them.
  void LocalCopy() {
    // The objects are joined from the bottom up, since a unique_ptr that has been moved no longer
    // gives access to its object. No lock is taken, so this has to be called before the first
    // request is queued.
    auto g = std::make_unique<TForumClientGroup>();
    g->Id = 1;
    auto c = std::make_unique<TForumClientConversation>();
    c->Id = 10;
    c->GroupId = 1;
    c->LastPost = 46000;
    auto m = std::make_unique<TForumClientMessage>();
    m->Id = 100;
    m->ConversationId = 10;
    m->Own = true;
    auto a = std::make_unique<TForumClientAttachment>();
    a->Id = 200;
    a->MessageId = 100;
    m->Attachments.Items.push_back(std::move(a));
    c->Messages.Items.push_back(std::move(m));
    g->Conversations.Items.push_back(std::move(c));
    state_->Store.Forums.Items.push_back(std::move(g));
  }
  // True when no tracker of any forum has a range left to list.
  bool AllListed() {
    // Also true when there are no forums. An empty tracker does not mean that the listing thread
    // is done, so callers wait for AllIdle as well.
    return Read([&] {
      for (const auto& g : state_->Store.Forums.Items)
        for (TForumListingTracker* t : {&g->ConversationTracker, &g->MessageTracker, &g->AttachmentTracker})
          if (t->Ranges.Count() > 0) return false;
      return true;
    });
  }
  // These three take the first entry without a check and so need LocalCopy to have run.
  TForumClientGroup& Forum() { return *state_->Store.Forums.Items[0]; }
  TForumClientConversation& Conversation() { return *Forum().Conversations.Items[0]; }
  TForumClientMessage& FirstMessage() { return *Conversation().Messages.Items[0]; }

  template <class T>
  void Queue(TForumItem Item) {
    // Request hands the callback the state's thread of type T, and the item goes into that
    // thread's queue.
    state_->Request<T>([&](T& t) { t.Enqueue(Item); });
  }
  TForumItem Item(TForumClientGroup* G, TForumClientConversation* C, TForumClientMessage* M = nullptr,
                  TForumClientAttachment* A = nullptr) {
    TForumItem i;
    i.Group = G, i.Conversation = C, i.Message = M, i.Attachment = A;
    return i;
  }

  // Members are destroyed from the bottom up: the client before the server its threads talk to,
  // then the panel before the loop it posts to, and the folder last.
  testsupport::TTempFolder dir_;
  plat::TEventLoop loop_;
  TTestPanel panel_;
  std::unique_ptr<TForumServer> server_;
  std::unique_ptr<TForumClient> client_;
  TForumClientState* state_ = nullptr;
};

}  // namespace

TEST_F(ForumThreads, AWholeSessionAgainstTheGoodServer) {
  TForumClientState& s = Start("good");
  // Sign in.
  ASSERT_TRUE(s.SignIn(u"ann", u"secret"));
  EXPECT_FALSE(s.SignIn(u"ann", u"secret")) << "one sign-in at a time";
  // The slot empties when the sign-in thread has finished, so what it stored can be looked at from
  // here on.
  ASSERT_TRUE(Until([&] { return SlotEmpty(kForumSignIn); }));
  ASSERT_TRUE(s.SignedIn());
  EXPECT_GE(panel_.Count(kForumNoticeForums), 1);
  EXPECT_EQ(Read([&] { return s.Store.Forums.Count(); }), 3u);
  EXPECT_EQ(s.Role, u'j');
  EXPECT_EQ(s.User.Name, u"ann");

  // The forum list again.
  ASSERT_TRUE(s.ListForums());
  ASSERT_TRUE(Until([&] { return SlotEmpty(kForumListForums); }));
  EXPECT_EQ(Read([&] { return s.Store.Forums.Count(); }), 3u);

  // Download conversation 10 (known from a listing as a placeholder).
  TForumClientGroup* general = s.Store.FindForum(1);
  ASSERT_NE(general, nullptr);
  TForumClientConversation* welcome = nullptr;
  {
    // The entry is put in by hand under the write lock. Its LastPost of 1 is newer than its
    // messages, which were never listed, so it does not count as up to date before the download.
    s.DataLock.BeginWrite();
    auto c = std::make_unique<TForumClientConversation>();
    c->Id = 10;
    c->GroupId = 1;
    c->State = kStatePlaceholder;
    c->LastPost = 1;
    // Moving the unique_ptr leaves the object where it is, so this pointer stays good after the
    // push.
    welcome = c.get();
    general->Conversations.Items.push_back(std::move(c));
    s.CurrentForum = general;
    s.DataLock.EndWrite();
  }
  Queue<TForumThreadDownloadConversation>(Item(general, welcome));
  // The download fills the same object in place: the placeholder state gives way to new, and the
  // pointer stays usable for the steps that follow.
  ASSERT_TRUE(Until([&] { return Read([&] { return welcome->Messages.Count() == 2 && welcome->UpToDate(); }); }));
  EXPECT_EQ(welcome->State, kStateNew);
  EXPECT_EQ(welcome->Subject, u"Welcome");
  TForumClientMessage* hello = welcome->FindMessage(100);
  ASSERT_NE(hello, nullptr);
  EXPECT_EQ(hello->Body, u"First line\r\nGrüße aus Köln\r\n");
  ASSERT_EQ(hello->Attachments.Count(), 1u);
  TForumClientAttachment* notes = hello->Attachments.Items[0].get();
  EXPECT_EQ(notes->FileName, u"notes.txt");

  // Download to a file, then download and open.
  TForumItem save = Item(general, welcome, hello, notes);
  // The target decides what happens to the bytes: with a path they are written there, and without
  // one, as in the second request, the attachment is lined up for PopOpen and the panel gets the
  // open notice.
  save.Target = dir_.Name("saved.txt");
  Queue<TForumThreadDownloadAttachment>(save);
  ASSERT_TRUE(Until([&] { return std::filesystem::exists(dir_.Path() / "saved.txt"); }));
  EXPECT_EQ(testsupport::ReadBytes(dir_.Path() / "saved.txt"), "hello attachment");
  Queue<TForumThreadDownloadAttachment>(Item(general, welcome, hello, notes));
  ASSERT_TRUE(Until([&] { return panel_.Count(kForumNoticeOpen) == 1; }));
  TForumClientAttachment* toOpen = s.PopOpen();
  ASSERT_EQ(toOpen, notes);
  std::u16string opened;
  std::filesystem::create_directories(dir_.Path() / "open");
  toOpen->OpenInTempFolder(dir_.Name("open"), [&](const std::u16string& p) { opened = p; });
  EXPECT_EQ(opened, dir_.Name("open/notes.txt"));

  // A new conversation with two attachments.
  s.DataLock.BeginWrite();
  // A new draft conversation comes with its first message already pending, and that is the one
  // filled in here.
  TForumClientConversation& draft = general->NewDraftConversation(s.DraftContext());
  draft.Subject = u"New topic";
  TForumClientMessage& first = *draft.PendingMessages().Items[0];
  first.Body = u"Body of the new topic\r\n";
  first.NewDraftAttachment().SetFromStream(std::make_unique<TMemoryStream>(std::string(5000, 'z')), u"big", u"", 1);
  first.NewDraftAttachment().SetFromStream(std::make_unique<TMemoryStream>("tiny"), u"small", u"", 0);
  s.DataLock.EndWrite();
  // Posting goes in stages: the conversation and its message get their ids first, then the
  // attachments follow in requests of their own, as they need the message's id. The wait below
  // covers the last stage.
  Queue<TForumThreadPostMessage>(Item(general, &draft, &first));
  ASSERT_TRUE(Until([&] {
    return Read([&] { return draft.Id > 0 && first.Attachments.Count() == 2 && !first.HasPendingAttachments(); });
  }));
  EXPECT_FALSE(general->IsDraft(draft));
  // The posted message is the same object that was the draft, so references to it stay valid.
  EXPECT_EQ(draft.FindMessage(first.Id), &first);
  for (const auto& a : first.Attachments.Items) {
    EXPECT_GT(a->Id, 0);
    EXPECT_EQ(a->State, kStateNone);
    EXPECT_EQ(a->MessageId, first.Id);
  }
  EXPECT_EQ(first.Attachments.Items[0]->Id > first.Attachments.Items[1]->Id, true) << "ids descending";

  // A reply, then an edit of it.
  s.DataLock.BeginWrite();
  TForumClientMessage& reply = draft.NewDraftMessage(s.DraftContext());
  reply.Body = u"a reply\r\n";
  s.DataLock.EndWrite();
  Queue<TForumThreadPostMessage>(Item(general, &draft, &reply));
  ASSERT_TRUE(Until([&] { return Read([&] { return reply.Id > 0 && !draft.HasPending(); }); }));
  EXPECT_EQ(draft.Messages.Count(), 2u);
  s.DataLock.BeginWrite();
  // The edit copy is a message of its own beside the original. Once posted it takes the original's
  // place, so the list still holds two messages, and reply must not be used after that.
  TForumClientMessage& edit = draft.NewEditCopy(reply, s.DraftContext());
  edit.Body = u"an edited reply\r\n";
  s.DataLock.EndWrite();
  Queue<TForumThreadPostMessage>(Item(general, &draft, &edit));
  ASSERT_TRUE(Until([&] { return Read([&] { return !draft.HasPending(); }); }));
  ASSERT_EQ(draft.Messages.Count(), 2u);
  EXPECT_EQ(draft.Messages.Items[0].get(), &edit);
  EXPECT_EQ(edit.Body, u"an edited reply\r\n");

  // Delete the reply; archive the conversation; delete it.
  Queue<TForumThreadDeleteMessage>(Item(general, &draft, &edit));
  ASSERT_TRUE(Until([&] { return Read([&] { return draft.Messages.Count() == 1; }); }));
  // This thread queues a forum and a conversation rather than a TForumItem, so the Queue helper
  // does not fit.
  state_->Request<TForumThreadArchiveConversation>(
      [&](TForumThreadArchiveConversation& t) { t.Enqueue(general, &draft); });
  ASSERT_TRUE(Until([&] { return Read([&] { return draft.State == kStateArchived; }); }));
  EXPECT_EQ(first.State, kStateArchived);
  // Kept apart because the deletion removes the conversation, and draft can then no longer be
  // asked for its id.
  const int32_t draftId = draft.Id;
  Queue<TForumThreadDeleteConversation>(Item(general, &draft));
  ASSERT_TRUE(Until([&] { return Read([&] { return general->FindConversation(draftId) == nullptr; }); }));
  EXPECT_TRUE(panel_.Shown.empty()) << plat::Utf16ToUtf8(panel_.Shown.empty() ? u"" : panel_.Shown[0]);
}

TEST_F(ForumThreads, StatusWordsOfABadServer) {
  const std::u16string kErrorCaption = u"An exception occurred while deleting a message\r\n\r\n";
  struct Case {
    const char* mode;
    int kind;
    std::function<bool(ForumThreads&)> done;  // the reply has been applied
    std::u16string shown;                     // the error shown, if any
    bool signedOut;
  };
  // True when the item is back in the queue and nothing is in flight, so the failed request has
  // been put back in full. The slot holds a general thread pointer; an empty slot or a thread
  // without a queue gives false.
  auto queuedDelete = [](ForumThreads& t) {
    std::lock_guard slots(t.state_->SlotLock);
    auto* d = dynamic_cast<TForumThreadQueue*>(t.state_->Slots[kForumDeleteMessage].get());
    return d && d->Queued().size() == 1 && d->InFlight().Empty();
  };
  // The two lines a and b of the error server appear joined as ab under the caption. The error and
  // needlogin rows end the session and keep the item queued; the others leave the session alone.
  const Case cases[] = {
      {"error", kForumDeleteMessage,
       [&](ForumThreads& t) { return t.StatusOf(kForumDeleteMessage) == TForumStatus::Error && queuedDelete(t); },
       kErrorCaption + u"ab", true},
      {"needlogin", kForumDeleteMessage,
       [&](ForumThreads& t) { return t.StatusOf(kForumDeleteMessage) == TForumStatus::NotLoggedIn && queuedDelete(t); },
       u"", true},
      {"otheruser", kForumDeleteMessage, [](ForumThreads& t) { return t.panel_.Shown.size() == 1; },
       u"This message was posted by somebody else.  You can only delete your own messages.", false},
      {"hasreplies", kForumDeleteConversation, [](ForumThreads& t) { return t.panel_.Shown.size() == 1; },
       u"Other people have participated in this conversation.  You can only delete conversations that nobody else "
       u"participated in.\r\n\r\nHowever, you can delete your own replies to this conversation.",
       false},
      {"deleted", kForumDownloadAttachment,
       [](ForumThreads& t) {
         return t.Read([&] { return t.FirstMessage().Attachments.Items[0]->State == kStateDeleted; });
       },
       u"", false},
      {"version", kForumDeleteAttachment, [](ForumThreads& t) { return t.SlotEmpty(kForumDeleteAttachment); },
       u"An exception occurred while deleting an attachment\r\n\r\nServer responded with an incorrect version", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    EndState();
    // Cleared after the old state has ended, so that a late text of the last server is not counted
    // for this one.
    panel_.Shown.clear();
    TForumClientState& s = Start(c.mode);
    FakeSession();
    LocalCopy();
    TForumItem item = Item(&Forum(), &Conversation(), &FirstMessage(), FirstMessage().Attachments.Items[0].get());
    switch (c.kind) {
      case kForumDeleteMessage: Queue<TForumThreadDeleteMessage>(item); break;
      case kForumDeleteConversation: Queue<TForumThreadDeleteConversation>(item); break;
      case kForumDownloadAttachment: Queue<TForumThreadDownloadAttachment>(item); break;
      case kForumDeleteAttachment: Queue<TForumThreadDeleteAttachment>(item); break;
    }
    ASSERT_TRUE(Until([&] { return c.done(*this); }));
    // The first condition can hold before the error has come up on this thread, so the text gets a
    // wait of its own.
    ASSERT_TRUE(Until([&] { return c.shown.empty() || !panel_.Shown.empty(); }));
    if (c.shown.empty()) {
      EXPECT_TRUE(panel_.Shown.empty());
    } else {
      ASSERT_EQ(panel_.Shown.size(), 1u);
      EXPECT_EQ(panel_.Shown[0], c.shown);
    }
    EXPECT_EQ(!s.SignedIn(), c.signedOut);
    EXPECT_EQ(Read([&] { return Conversation().Messages.Count(); }), 1u) << "nothing removed";
  }
}

TEST_F(ForumThreads, AnErrorWhileTheDialogShowsIsAddedToIt) {
  Start("otheruser");
  FakeSession();
  LocalCopy();
  panel_.ShowingDialog = true;
  Queue<TForumThreadDeleteMessage>(Item(&Forum(), &Conversation(), &FirstMessage()));
  // An empty line sets the new error apart from the text already in the dialog, so one error makes
  // two lines.
  ASSERT_TRUE(Until([&] { return panel_.Added.size() == 2; }));
  EXPECT_EQ(panel_.Added[0], u"");
  EXPECT_EQ(panel_.Added[1], u"This message was posted by somebody else.  You can only delete your own messages.");
  EXPECT_TRUE(panel_.Shown.empty());
}

TEST_F(ForumThreads, AReadOnlyForumRemovesTheDraftConversation) {
  TForumClientState& s = Start("readonly");
  FakeSession();
  LocalCopy();
  s.DataLock.BeginWrite();
  TForumClientConversation& draft = Forum().NewDraftConversation(s.DraftContext());
  TForumClientMessage& first = *draft.PendingMessages().Items[0];
  // Gives the draft something at all three levels, conversation, message and attachment, when it
  // is removed.
  first.NewDraftAttachment();
  s.DataLock.EndWrite();
  EXPECT_EQ(s.CurrentConversation, &draft);
  Queue<TForumThreadPostMessage>(Item(&Forum(), &draft, &first));
  // From here on draft and first refer to objects that have been removed and must not be used. The
  // state's current pointers have to be null for the same reason.
  ASSERT_TRUE(Until([&] { return Read([&] { return Forum().Drafts.Count() == 0; }); }));
  EXPECT_EQ(s.CurrentConversation, nullptr);
  EXPECT_EQ(s.CurrentMessage, nullptr);
  EXPECT_EQ(s.CurrentAttachment, nullptr);
  ASSERT_TRUE(Until([&] { return panel_.Shown.size() == 1; }));
  EXPECT_EQ(panel_.Shown[0].substr(0, 40), u"This forum is for announcements only.  Y");
}

TEST_F(ForumThreads, BrokenRepliesSignOutWhenNothingElseIsGoingOn) {
  for (const char* mode : {"close", "truncated", "badzlib", "negativeattachment", "empty", "status500"}) {
    SCOPED_TRACE(mode);
    EndState();
    TForumClientState& s = Start(mode);
    FakeSession();
    LocalCopy();
    Queue<TForumThreadDeleteMessage>(Item(&Forum(), &Conversation(), &FirstMessage()));
    // Signing out and the status are separate changes made on behalf of the request thread, so
    // both are waited for.
    ASSERT_TRUE(Until([&] { return !s.SignedIn() && StatusOf(kForumDeleteMessage) == TForumStatus::NoConnection; }));
    // Held to the end of the pass, so the thread cannot leave its slot while d is in use.
    std::lock_guard slots(s.SlotLock);
    auto* d = dynamic_cast<TForumThreadQueue*>(s.Slots[kForumDeleteMessage].get());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Queued().size(), 1u) << "the item waits for the next wake";
  }
}

namespace {

// A thread that is never started and shows the status it is given: another request under way.
class TOtherThread : public TForumThreadLoop {
 public:
  using TForumThreadLoop::TForumThreadLoop;
  // A kind other than the delete thread's, so both can stand in the state's slots at once.
  static constexpr int kKind = kForumListMessages;
  const char16_t* ErrorCaption() const override { return u""; }
  int Kind() const override { return kKind; }

 protected:
  bool PrepareRequest() override { return false; }
  void ProcessReply() override {}
  void Requeue() override {}
};

// Counts the requests it sends.
class TCountingDelete : public TForumThreadDeleteMessage {
 public:
  using TForumThreadDeleteMessage::TForumThreadDeleteMessage;
  // Atomic because the request thread counts while the test reads.
  std::atomic<int> Sent{0};

 protected:
  bool PrepareRequest() override {
    // False from the base class means that there was nothing to send, so such calls are left out
    // of the count.
    const bool sent = TForumThreadDeleteMessage::PrepareRequest();
    if (sent) ++Sent;
    return sent;
  }
};

}  // namespace

TEST_F(ForumThreads, AFailureWhileAnotherThreadConnectsIsRetriedAndAStopEndsThePause) {
  for (const bool longPause : {false, true}) {
    SCOPED_TRACE(longPause ? "stop in the pause" : "retry");
    EndState();
    TForumClientState& s = Start("close");
    // Without a pause the retry comes at once; the long one would outlast the test's bound unless a stop ends it.
    s.RetryPause = longPause ? std::chrono::hours(1) : std::chrono::milliseconds(0);
    FakeSession();
    LocalCopy();
    std::shared_ptr<TCountingDelete> deleter;
    {
      std::lock_guard slots(s.SlotLock);
      bool created = false;
      // This status is what makes the coming failure a retry: with another request under way the
      // session is kept, whereas the test before this one, where nothing else is going on, ends
      // signed out.
      s.ThreadFor<TOtherThread>(created)->SetStatus(TForumStatus::Connecting);
      // Made and put into the slot by hand, so that the thread at work is the one that counts.
      deleter = std::make_shared<TCountingDelete>(s);
      s.Slots[kForumDeleteMessage] = deleter;
      deleter->Enqueue(Item(&Forum(), &Conversation(), &FirstMessage()));
    }
    // Started last, with its item queued and the slot lock released, so that its first look at the
    // queue finds something to send.
    plat::TThread::StartDetached(deleter);
    if (!longPause) {
      // The first sending and at least two repeats of the one item that was queued.
      ASSERT_TRUE(Until([&] { return deleter->Sent >= 3; })) << "the same item is sent again";
      EXPECT_TRUE(s.SignedIn()) << "another request is under way: nobody is signed out";
    } else {
      ASSERT_TRUE(Until([&] { return deleter->Status() == TForumStatus::NoConnection; }));
      // One sending so far: the thread is in its pause and not going round.
      EXPECT_EQ(deleter->Sent, 1);
      deleter->Stop();
      ASSERT_TRUE(Until([&] { return SlotEmpty(kForumDeleteMessage); })) << "the stop ends the pause";
      EXPECT_TRUE(s.SignedIn());
    }
    deleter.reset();
  }
}

TEST_F(ForumThreads, QueuesMoveRepeatsForwardAndLeaveTheItemInFlightAlone) {
  TForumClientState& s = Start("silent");
  FakeSession();
  LocalCopy();
  // Three messages to delete; a thread that is never started, so the queue can be looked at.
  for (int32_t id : {101, 102}) {
    // Added at the back, so messages[0] to messages[2] are 100, 101 and 102.
    auto m = std::make_unique<TForumClientMessage>();
    m->Id = id;
    Conversation().Messages.Items.push_back(std::move(m));
  }
  auto& messages = Conversation().Messages.Items;
  // The using declaration makes PrepareRequest public in the probe, so the test can play the
  // thread's loop one step at a time.
  struct TProbe : TForumThreadDeleteMessage {
    using TForumThreadDeleteMessage::PrepareRequest;
    using TForumThreadDeleteMessage::TForumThreadDeleteMessage;
  } probe(s);
  for (auto& m : messages) probe.Enqueue(Item(&Forum(), &Conversation(), m.get()));
  auto order = [&] {
    std::vector<int32_t> ids;
    for (const TForumItem& i : probe.Queued()) ids.push_back(i.Message->Id);
    return ids;
  };
  EXPECT_EQ(order(), (std::vector<int32_t>{100, 101, 102}));
  probe.Enqueue(Item(&Forum(), &Conversation(), messages[2].get()));
  EXPECT_EQ(order(), (std::vector<int32_t>{102, 100, 101})) << "a repeat moves to the front";
  // Moves the front item, 102, from the queue into flight.
  ASSERT_TRUE(probe.PrepareRequest());
  EXPECT_EQ(probe.InFlight().Message->Id, 102);
  probe.Enqueue(Item(&Forum(), &Conversation(), messages[2].get()));
  EXPECT_EQ(order(), (std::vector<int32_t>{100, 101})) << "the item in flight is left alone";
  // A removal notice takes the message out of the queue and out of flight.
  s.DataLock.BeginWrite();
  {
    std::lock_guard slots(s.SlotLock);
    // The probe lives on the stack, so the pointer gets a deleter that does nothing. It has to be
    // in the slot for the removals below to reach it, since they are given just the state.
    s.Slots[kForumDeleteMessage] = std::shared_ptr<TForumThread>(&probe, [](TForumThread*) {});
  }
  // Back to front: taking out messages[0] first would move 102 to index 1.
  Conversation().RemoveMessage(*messages[2], &s);
  Conversation().RemoveMessage(*messages[0], &s);
  {
    std::lock_guard slots(s.SlotLock);
    // Emptied before the probe goes out of scope, so the state is not left with a pointer to it.
    s.Slots[kForumDeleteMessage].reset();
  }
  s.DataLock.EndWrite();
  EXPECT_TRUE(probe.InFlight().Empty());
  EXPECT_EQ(order(), (std::vector<int32_t>{101}));
  // Without a session nothing leaves the queue, and the thread says why.
  s.Session.reset();
  EXPECT_FALSE(probe.PrepareRequest());
  EXPECT_EQ(probe.Status(), TForumStatus::NotLoggedIn);
  EXPECT_EQ(order(), (std::vector<int32_t>{101}));
}

TEST_F(ForumThreads, OpenRequestsAndArchiveBatches) {
  TForumClientState& s = Start("silent");
  FakeSession();
  LocalCopy();
  TForumClientAttachment* a = FirstMessage().Attachments.Items[0].get();
  struct TProbe : TForumThreadDownloadAttachment {
    using TForumThreadDownloadAttachment::PrepareRequest;
    using TForumThreadDownloadAttachment::TForumThreadDownloadAttachment;
  } probe(s);
  TForumItem open = Item(&Forum(), &Conversation(), &FirstMessage(), a);
  // Puts the attachment in line for opening, as a finished download would.
  s.PushOpen(a);
  probe.Enqueue(open);
  EXPECT_TRUE(probe.Queued().empty()) << "it already waits to be opened";
  // Takes it out of the line again, so the requests that follow are not passed over.
  EXPECT_EQ(s.PopOpen(), a);
  TForumItem save = open;
  save.Target = u"/x/first";
  probe.Enqueue(save);
  save.Target = u"/x/second";
  probe.Enqueue(save);
  ASSERT_EQ(probe.Queued().size(), 1u);
  EXPECT_EQ(probe.Queued()[0].Target, u"/x/second") << "the target is replaced in place";
  ASSERT_TRUE(probe.PrepareRequest());
  // Asking to open what is in flight clears its target instead of queuing a second download.
  probe.Enqueue(open);
  EXPECT_TRUE(probe.Queued().empty());
  EXPECT_EQ(probe.InFlight().Target, u"") << "the item in flight now opens";

  // Requeue is made public too, so that the test can put a batch back by hand as a failed request
  // would.
  struct TArchive : TForumThreadArchiveConversation {
    using TForumThreadArchiveConversation::PrepareRequest;
    using TForumThreadArchiveConversation::Requeue;
    using TForumThreadArchiveConversation::TForumThreadArchiveConversation;
  } archive(s);
  archive.Enqueue(&Forum(), &Conversation());
  ASSERT_TRUE(archive.PrepareRequest());
  archive.Enqueue(&Forum(), &Conversation());
  EXPECT_FALSE(archive.PrepareRequest()) << "a conversation in the batch in flight is not queued again";
  archive.Requeue();
  EXPECT_TRUE(archive.PrepareRequest()) << "the requeued batch goes again";
}

TEST_F(ForumThreads, AServerNameThatLeavesTheFolderIsOpenedInsideIt) {
  // The seed file gives the server its content: one user, one forum, one conversation, one message
  // and an attachment whose name climbs two folders up.
  const std::filesystem::path seed = dir_.Path() / "evil.seed";
  testsupport::WriteBytes(seed,
                          "user\tann\tsecret\tj\t1\nforum\t1\tp\tGeneral\nconversation\t10\t1\tann\tT\t\n"
                          "message\t100\t10\tann\tS\tB\nattachment\t200\t100\t../../x.desktop\t0\t[Desktop Entry]\n");
  TForumClientState& s = Start("good", {"--seed", seed.string()});
  ASSERT_TRUE(s.SignIn(u"ann", u"secret"));
  ASSERT_TRUE(Until([&] { return SlotEmpty(kForumSignIn); }));
  TForumClientGroup* g = s.Store.FindForum(1);
  ASSERT_NE(g, nullptr);
  s.DataLock.BeginWrite();
  auto c = std::make_unique<TForumClientConversation>();
  c->Id = 10;
  c->LastPost = 1;  // known to be newer than its (never) listed messages
  TForumClientConversation* conv = c.get();
  g->Conversations.Items.push_back(std::move(c));
  s.DataLock.EndWrite();
  Queue<TForumThreadDownloadConversation>(Item(g, conv));
  ASSERT_TRUE(Until([&] {
    return Read([&] { return conv->Messages.Count() == 1 && conv->Messages.Items[0]->Attachments.Count() == 1; });
  }));
  TForumClientAttachment* a = conv->Messages.Items[0]->Attachments.Items[0].get();
  Queue<TForumThreadDownloadAttachment>(Item(g, conv, conv->Messages.Items[0].get(), a));
  ASSERT_TRUE(Until([&] { return panel_.Count(kForumNoticeOpen) == 1; }));
  // Lies inside the test's own folder, so a file that ended up one level higher would be noticed
  // below.
  const std::filesystem::path folder = dir_.Path() / "private";
  std::filesystem::create_directories(folder);
  bool opened = false;
  const std::u16string error = forumtest::ErrorText([&] {
    // The file is written under the last part of its name, x.desktop, and the refusal comes before
    // the callback is called. So the file exists although nothing was opened.
    s.PopOpen()->OpenInTempFolder(plat::FileNameToUnicode(folder.string()), [&](const auto&) { opened = true; });
  });
  EXPECT_FALSE(opened) << "a launcher is never opened";
  EXPECT_NE(error, u"(no error)");
  EXPECT_EQ(testsupport::Listing(folder), std::vector<std::string>{"x.desktop"});
  EXPECT_FALSE(std::filesystem::exists(dir_.Path() / "x.desktop"));
}

TEST_F(ForumThreads, ARefreshListsEveryForumUntilItsTrackersAreEmpty) {
  TForumClientState& s = Start("good");
  ASSERT_TRUE(s.SignIn(u"ann", u"secret"));
  ASSERT_TRUE(Until([&] { return SlotEmpty(kForumSignIn); }));
  // Set before the listing, when the copy does not yet hold conversation 10.
  s.SetPendingView(1, 10, u"");
  s.Refresh();
  auto listed = [&] { return AllListed(); };
  ASSERT_TRUE(Until([&] { return listed() && s.AllIdle(); }));
  TForumClientGroup* general = s.Store.FindForum(1);
  ASSERT_NE(general, nullptr);
  ASSERT_EQ(general->Conversations.Count(), 2u);
  EXPECT_EQ(general->Conversations.Items[0]->Id, 11) << "ids descending";
  EXPECT_EQ(general->Conversations.Items[1]->Subject, u"Welcome");
  EXPECT_EQ(general->Conversations.Items[1]->State, kStateNew);
  // The highest ids seen, 102 for messages and 200 for attachments, are where the next round's
  // search for new ones begins.
  EXPECT_EQ(general->MessageTracker.HighestId, 102);
  EXPECT_EQ(general->AttachmentTracker.HighestId, 200);
  ASSERT_TRUE(Until([&] { return panel_.Count(kForumNoticePendingView) > 0; }));
  // The next round lists only what is above the newest ids.
  s.Refresh();
  ASSERT_TRUE(Until([&] { return listed() && s.AllIdle(); }));
  // Listing again adds no second entry for a conversation that is already known.
  EXPECT_EQ(general->Conversations.Count(), 2u);
}

// Known ids are listed again in every round, asking only for changes since the last whole round: a reply that
// another user posts to a conversation the copy knows reaches the copy through the next refresh.
TEST_F(ForumThreads, ARefreshAsksForChangesOfKnownIdsSinceTheLastRound) {
  TForumClientState& s = Start("good");
  ASSERT_TRUE(s.SignIn(u"ann", u"secret"));
  ASSERT_TRUE(Until([&] { return SlotEmpty(kForumSignIn); }));
  auto listed = [&] { return AllListed(); };
  s.Refresh();
  ASSERT_TRUE(Until([&] { return listed() && s.AllIdle(); }));
  TForumClientGroup* general = s.Store.FindForum(1);
  ASSERT_NE(general, nullptr);
  TForumClientConversation* welcome = general->FindConversation(10);
  ASSERT_NE(welcome, nullptr);
  const int32_t countBefore = welcome->MessageCount;
  const TDateTime firstRound = general->ConversationTracker.RoundDate;
  EXPECT_GT(firstRound, 0);

  // Bob replies to conversation 10 through a client of his own.
  TForumClient bobsClient;
  TForumClientState& bob = *bobsClient;
  bob.SetPanel(&panel_);
  bob.SetConnection(server_->Connection());
  ASSERT_TRUE(bob.SignIn(u"bob", u"hunter2"));
  ASSERT_TRUE(Until([&] {
    // SlotEmpty looks at the fixture's client, so bob's slots are checked here directly.
    std::lock_guard slots(bob.SlotLock);
    return !bob.Slots[kForumSignIn];
  }));
  bob.DataLock.BeginWrite();
  TForumClientGroup* bobs = bob.Store.FindForum(1);
  ASSERT_NE(bobs, nullptr);
  // Bob has asked for no listing of conversations, so the one he replies to is put into his copy
  // by hand.
  auto known = std::make_unique<TForumClientConversation>();
  known->Id = 10;
  known->GroupId = 1;
  known->MessageCount = countBefore;
  TForumClientConversation& c10 = InsertById(bobs->Conversations.Items, std::move(known));
  TForumClientMessage& reply = c10.NewDraftMessage(bob.DraftContext());
  reply.Summary = u"Late reply";
  reply.Body = u"from bob\r\n";
  bob.DataLock.EndWrite();
  bob.Request<TForumThreadPostMessage>([&](TForumThreadPostMessage& t) { t.Enqueue(Item(bobs, &c10, &reply)); });
  ASSERT_TRUE(Until([&] { return bob.AllIdle() && Read([&] { return reply.Id > 0; }); }));
  // Copied out as a plain number, to be looked up in ann's copy after bob's client has stopped.
  const int32_t replyId = reply.Id;
  EXPECT_TRUE(bob.Shutdown(kHang));

  // The next round relists ids 0..11 since the first round's date and sees the change.
  s.DataLock.BeginWrite();
  // Started by hand so that the ranges can be looked at before a request uses them up. The first
  // one is for ids above 11, the second for the known ones.
  general->StartListingRound();
  ASSERT_EQ(general->ConversationTracker.Ranges.Count(), 2u);
  EXPECT_EQ(general->ConversationTracker.Ranges.Items[0]->Since, 0) << "new ids: every item";
  EXPECT_EQ(general->ConversationTracker.Ranges.Items[1]->To, 11);
  EXPECT_EQ(general->ConversationTracker.Ranges.Items[1]->Since, firstRound);
  s.DataLock.EndWrite();
  s.Refresh();
  ASSERT_TRUE(Until([&] { return listed() && s.AllIdle(); }));
  Read([&] {
    EXPECT_EQ(welcome->MessageCount, countBefore + 1);
    EXPECT_EQ(welcome->State, kStateUpdated);
    EXPECT_NE(welcome->FindMessage(replyId), nullptr) << "the message listing saw the new message";
    return 0;
  });
  EXPECT_TRUE(panel_.Shown.empty());
}

// A server whose reply to a post leaves the new message out of its list: the message stays (the server gave it an
// id) and its pending attachments are still posted.
TEST_F(ForumThreads, APostedMessageMissingFromTheReplysListStaysAndItsAttachmentsGoOut) {
  TForumClientState& s = Start("omitposted");
  ASSERT_TRUE(s.SignIn(u"ann", u"secret"));
  ASSERT_TRUE(Until([&] { return SlotEmpty(kForumSignIn); }));
  TForumClientGroup* general = s.Store.FindForum(1);
  ASSERT_NE(general, nullptr);
  for (const bool newConversation : {true, false}) {
    SCOPED_TRACE(newConversation ? "new conversation" : "reply");
    s.DataLock.BeginWrite();
    TForumClientConversation* c = newConversation ? &general->NewDraftConversation(s.DraftContext()) : nullptr;
    // The second pass takes the conversation at the front of the list, so it relies on the first
    // pass having posted one.
    if (!newConversation) c = general->Conversations.Items[0].get();
    TForumClientMessage& m = newConversation ? *c->PendingMessages().Items[0] : c->NewDraftMessage(s.DraftContext());
    m.Body = u"body\r\n";
    m.NewDraftAttachment().SetFromStream(std::make_unique<TMemoryStream>("attached"), u"a", u"", 0);
    s.DataLock.EndWrite();
    Queue<TForumThreadPostMessage>(Item(general, c, &m));
    ASSERT_TRUE(Until([&] {
      // The message's id alone is not enough to wait for: the attachment goes out in a later
      // request and gets its own id then.
      return Read([&] { return m.Id > 0 && m.Attachments.Count() == 1 && m.Attachments.Items[0]->Id > 0; });
    }));
    Read([&] {
      // Found under its new id as the same object, so the draft was kept and not replaced by a
      // second copy.
      EXPECT_EQ(c->FindMessage(m.Id), &m);
      EXPECT_FALSE(c->HasPending());
      return 0;
    });
  }
  EXPECT_TRUE(panel_.Shown.empty()) << plat::Utf16ToUtf8(panel_.Shown.empty() ? u"" : panel_.Shown[0]);
}

// The owner lets go of its client while a thread that ignores the stop keeps working on the state: letting go does
// not wait, the state lives on closed (its panel dropped, no thread made) until that thread ends, and goes then.
TEST_F(ForumThreads, AStateLetGoByItsOwnerLivesClosedUntilItsLastThreadEnds) {
  // Shared with the thread, which still writes into it after the client is gone.
  auto log = std::make_shared<forumtest::TStuckThreadLog>();
  auto client = std::make_unique<TForumClient>();
  (*client)->SetPanel(&panel_);
  // A weak pointer watches the state without keeping it alive. The fixture's own state is not used
  // here, so its shutdown at the end has nothing to wait for.
  const std::weak_ptr<TForumClientState> state = (*client)->weak_from_this();
  forumtest::StartStuckThread(**client, log);
  // The thread has to be at work before the owner lets go, so that it is the one holding the state
  // from then on.
  ASSERT_TRUE(Until([&] { return log->Rounds > 0; }));
  client.reset();
  EXPECT_FALSE(state.expired()) << "the thread still holds the state";
  // Taken before the thread is released, so a status notice sent while it ends would raise the
  // count.
  const int noticesAtRelease = panel_.Count(kForumNoticeStatus);
  log->Release = true;
  ASSERT_TRUE(Until([&] { return log->Ended.load(); }));
  EXPECT_TRUE(log->SawClosed);
  EXPECT_TRUE(log->MadeNothing) << "a closed state makes no thread";
  EXPECT_EQ(panel_.Count(kForumNoticeStatus), noticesAtRelease) << "nothing reaches the panel once let go";
  // Waited for rather than checked at once, because the thread may let go of the state a moment
  // after it has set Ended.
  EXPECT_TRUE(Until([&] { return state.expired(); })) << "the last thread frees the state";
}
