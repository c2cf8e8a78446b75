// The forum panel against the forum test server (tests/tools/tvforumd) started by the test: it signs in, lists,
// and the real lists, body editor and commands are driven as a user would, offscreen. The dialogs are answered
// through the panel's replaceable dialog functions.
#include <QLabel>

#include "forum/PanelFixture.h"

using namespace forum;
using namespace forum_panel_fixture;

TEST_F(ForumPanel, ListsFollowTheCopyAndTheSelection) {
  TFrameForumDXUni& p = SignIn();
  EXPECT_EQ(Captions(Forums(p)), (QStringList{"General", "Announcements"})) << "a forum of kind h is never listed";
  EXPECT_EQ(p.ProgressRow(kForumSignIn), -1) << "the ended sign-in thread has no row";
  Open("General", "Welcome");
  // The messages of the current conversation, the body read-only (not a draft), the attachments of the message.
  EXPECT_EQ(Captions(Messages(p)).size(), 2);
  // The listing brings the messages without bodies; the conversation's download brings the bodies, and the
  // current message's body is shown when it arrives.
  ASSERT_TRUE(Until([&] {
    if (QTreeWidgetItem* hello = Find(Messages(p), "Hello")) Messages(p)->setCurrentItem(hello);
    return Body(p)->Text() == u"First line\r\nGrüße aus Köln\r\n";
  }));
  EXPECT_TRUE(Body(p)->LinearEditor()->GetReadOnly());
  ASSERT_TRUE(Until([&] { return Attachments(p)->topLevelItemCount() == 1; }));
  EXPECT_EQ(Attachments(p)->topLevelItem(0)->text(1), "notes.txt");
  EXPECT_NE(p.State.CurrentAttachment, nullptr);
  // Counts: ann owns one of the two messages.
  EXPECT_EQ(Find(Conversations(p), "Welcome")->text(1), "1/2");

  // Sort by subject ascending, then descending.
  p.SortConversationsBy(0);
  EXPECT_EQ(Captions(Conversations(p)), (QStringList{"Bob's topic", "Welcome"}));
  p.SortConversationsBy(0);
  EXPECT_EQ(Captions(Conversations(p)), (QStringList{"Welcome", "Bob's topic"}));

  // Link copying by key: Ctrl+C, Ctrl+Shift+C in the conversations, Ctrl+C in the messages.
  Conversations(p)->setCurrentItem(Find(Conversations(p), "Welcome"));
  QTest::keyClick(Conversations(p), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(copied_, u"tarvex:forum/view/1/10");
  QTest::keyClick(Conversations(p), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(copied_, u"Welcome (10)");
  ASSERT_TRUE(Until([&] { return Find(Messages(p), "Hello") != nullptr; }));
  Messages(p)->setCurrentItem(Find(Messages(p), "Hello"));
  QTest::keyClick(Messages(p), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(copied_, u"tarvex:forum/view/1/10/100");
  EXPECT_TRUE(errors_.empty());
}

TEST_F(ForumPanel, AFilterMatchingAMessageOnlyListsItsConversationWithThatMessage) {
  TFrameForumDXUni& p = SignIn();
  Open("General", "Welcome");  // the bodies of conversation 10 are in the copy now
  p.SetFilter(u"  KÖLN ");
  EXPECT_EQ(p.Filter(), u"köln");
  ASSERT_TRUE(Until([&] { return Conversations(p)->topLevelItemCount() == 1; }));
  EXPECT_EQ(Conversations(p)->topLevelItem(0)->text(0), "Welcome");
  ASSERT_TRUE(Until([&] { return Messages(p)->topLevelItemCount() == 1; }));
  EXPECT_EQ(Messages(p)->topLevelItem(0)->text(0), "Hello") << "only the matching message";
  p.SetFilter(u"");
  ASSERT_TRUE(Until([&] { return Conversations(p)->topLevelItemCount() == 2; }));
}

TEST_F(ForumPanel, NewConversationsFollowTheForumKindAndTheRole) {
  struct Case {
    const char16_t* user;
    const char16_t* password;
    const char* forum;
    bool allowed;
  } cases[] = {{u"ann", u"secret", "General", true},
               {u"bob", u"hunter2", "General", true},
               {u"ann", u"secret", "Announcements", true},
               {u"bob", u"hunter2", "Announcements", false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.forum) + (k.allowed ? " allowed" : " refused"));
    errors_.clear();
    panel_.reset();
    TFrameForumDXUni& p = SignIn(k.user, k.password);
    Open(k.forum);
    const int before = Conversations(p)->topLevelItemCount();
    p.NewConversation();
    if (!k.allowed) {
      ASSERT_EQ(errors_.size(), 1u);
      EXPECT_EQ(errors_[0], kForumAnnouncementsOnly);
      EXPECT_EQ(Conversations(p)->topLevelItemCount(), before);
      continue;
    }
    EXPECT_TRUE(errors_.empty());
    ASSERT_EQ(Conversations(p)->topLevelItemCount(), before + 1);
    EXPECT_EQ(Conversations(p)->topLevelItem(0), Conversations(p)->currentItem()) << "drafts on top";
    EXPECT_FALSE(Body(p)->LinearEditor()->GetReadOnly()) << "a draft's body can be typed";
  }
}

TEST_F(ForumPanel, ASubjectLongerThanACaptionIsCutAndKeptInTheBody) {
  TFrameForumDXUni& p = SignIn();
  Open("General");
  p.NewConversation();
  QTreeWidgetItem* item = Conversations(p)->currentItem();
  ASSERT_NE(item, nullptr);
  const std::u16string typed = std::u16string(150, u's');
  item->setText(0, Q(typed));  // what the caption editor stores when editing ends
  EXPECT_EQ(item->text(0).size(), 100);
  EXPECT_TRUE(item->text(0).endsWith("..."));
  EXPECT_EQ(p.State.CurrentConversation->Subject, std::u16string(97, u's') + u"...");
  EXPECT_EQ(p.State.CurrentMessage->Summary, p.State.CurrentConversation->Subject) << "the empty summary follows";
  EXPECT_EQ(p.State.CurrentMessage->Body, typed) << "the whole text is kept in the empty body";
  ASSERT_EQ(errors_.size(), 1u) << "the user is told";
}

TEST_F(ForumPanel, SendAsksForASummaryWhenTheBodyCannotServe) {
  TFrameForumDXUni& p = SignIn();
  Open("General", "Welcome");
  struct Case {
    size_t body;
    bool sends;
  } cases[] = {{140, false}, {0, false}, {40, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.body);
    errors_.clear();
    p.ReplyConversation();
    ASSERT_NE(p.State.CurrentMessage, nullptr);
    TForumClientMessage* reply = p.State.CurrentMessage;
    Body(p)->SetText(std::u16string(k.body, u'b'));
    p.SendMessage();
    if (!k.sends) {
      ASSERT_EQ(errors_.size(), 1u);
      EXPECT_EQ(errors_[0], kForumSummaryNeeded);
      EXPECT_EQ(reply->State, kStateEditing);
      continue;
    }
    EXPECT_TRUE(errors_.empty());
    ASSERT_TRUE(
        Until([&] { return Read([&] { return reply->Id > 0 && !p.State.CurrentConversation->HasPending(); }); }));
    EXPECT_EQ(Read([&] { return reply->Body; }), std::u16string(40, u'b') + u"\r\n") << "as the server keeps it";
  }
}

TEST_F(ForumPanel, DeletingDraftsDropsOnlyWhatIsLocal) {
  TFrameForumDXUni& p = SignIn();
  Open("General", "Welcome");
  // A reply draft of a posted conversation: only the draft goes.
  p.ReplyConversation();
  TForumClientConversation* welcome = p.State.CurrentConversation;
  ASSERT_TRUE(welcome->HasPending());
  p.DeleteMessage();
  EXPECT_FALSE(welcome->HasPending());
  EXPECT_NE(Find(Conversations(p), "Welcome"), nullptr);
  // The single draft message of a new conversation: the conversation goes.
  const int before = Conversations(p)->topLevelItemCount();
  p.NewConversation();
  ASSERT_EQ(Conversations(p)->topLevelItemCount(), before + 1);
  p.EndCaptionEdit();
  p.DeleteMessage();
  EXPECT_EQ(Conversations(p)->topLevelItemCount(), before);
  EXPECT_TRUE(p.State.CurrentForum->Drafts.Items.empty());
  EXPECT_TRUE(errors_.empty());
}

TEST_F(ForumPanel, DownloadsWriteAtOnceWhenTheContentIsPresentAndLinksOpenOnlyTheWeb) {
  TFrameForumDXUni& p = SignIn();
  Open("General", "Welcome");
  Messages(p)->setCurrentItem(Find(Messages(p), "Hello"));
  ASSERT_TRUE(Until([&] { return p.State.CurrentAttachment != nullptr; }));
  TForumClientAttachment* notes = p.State.CurrentAttachment;
  // The first download goes to the server.
  p.DialogDownloadAttachment = [&](const std::u16string& Name, const std::u16string& Extension) {
    EXPECT_EQ(Name, u"notes.txt");
    EXPECT_EQ(Extension, u"txt");
    return dir_.Name("first.txt");
  };
  p.DownloadAttachment();
  ASSERT_TRUE(Until([&] { return std::filesystem::exists(dir_.Path() / "first.txt"); }));
  // With the content present (an opened attachment keeps it), the next one is written at once, with no request.
  p.State.DataLock.BeginWrite();
  notes->Content = std::make_unique<TMemoryStream>("present");
  p.State.DataLock.EndWrite();
  p.State.CurrentAttachment = notes;
  p.DialogDownloadAttachment = [&](const std::u16string&, const std::u16string&) { return dir_.Name("second.txt"); };
  server_.reset();  // nobody would answer a request now
  p.DownloadAttachment();
  EXPECT_EQ(testsupport::ReadBytes(dir_.Path() / "second.txt"), "present");

  // A body's addresses: web and mail open, a file address does not.
  p.SyntaxParserURL().OnClickURL(nullptr, u"file:///etc/passwd");
  p.SyntaxParserURL().OnClickURL(nullptr, u"https://example.com/a");
  p.SyntaxParserURL().OnClickMail(nullptr, u"ann@example.com");
  EXPECT_EQ(opened_, (std::vector<std::u16string>{u"https://example.com/a", u"mailto:ann@example.com"}));
  EXPECT_TRUE(errors_.empty());
}

TEST_F(ForumPanel, AViewTargetNamingAMissingLinkOffersANewConversation) {
  TFrameForumDXUni& p = SignIn();
  struct Case {
    int answer;  // 0 cancel, 1 ignore, 2 start with the subject
    bool made;
    const char16_t* subject;
  } cases[] = {{0, false, u""}, {1, true, u""}, {2, true, u"Asked"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.answer);
    std::u16string asked;
    p.MsgMeta = [&](const std::u16string& Subject) {
      asked = Subject;
      return k.answer;
    };
    const size_t drafts = p.State.Store.FindForum(1)->Drafts.Items.size();
    TForumViewTarget t;
    t.Forum = 1;
    t.LinkName = u"no-such-link";
    t.Subject = u"Asked";
    p.SetViewTarget(t);
    ASSERT_TRUE(Until([&] { return asked == u"Asked"; }));
    QTest::qWait(0);
    TForumClientGroup* general = p.State.Store.FindForum(1);
    ASSERT_EQ(general->Drafts.Items.size(), drafts + (k.made ? 1 : 0));
    if (!k.made) continue;
    EXPECT_EQ(general->Drafts.Items.front()->Subject, k.subject);
    EXPECT_EQ(p.State.CurrentForum, general);
  }
  // A target naming a known conversation and message makes them current.
  TForumViewTarget known;
  known.Forum = 1;
  known.Conversation = 10;
  p.SetViewTarget(known);
  ASSERT_TRUE(Until([&] { return p.State.CurrentConversation && p.State.CurrentConversation->Id == 10; }));
}

// A forum link that comes before the sign-in, naming what the copy does not hold yet, waits for the sign-in's
// listings and is shown then; one naming no link at all is refused.
TEST_F(ForumPanel, ALinkBeforeTheSignInIsShownOnceTheListingsHoldIt) {
  server_ = std::make_unique<TForumServer>("good");
  panel_ = std::make_unique<TFrameForumDXUni>();
  TFrameForumDXUni& p = *panel_;
  p.SetStoreFileName(dir_.Name("early.store"));
  p.MsgError = [this](const std::u16string& Text) { errors_.push_back(Text); };
  const std::string url = server_->Connection().Url;
  p.DialogSignIn = [=](const TForumSignInData&) {
    return std::optional<TForumSignInData>(TForumSignInData{std::u16string(url.begin(), url.end()), u"ann", u"secret"});
  };
  p.State.SetConnection(server_->Connection());
  p.Open();
  EXPECT_FALSE(p.IsForumLink(u"view/1"));
  EXPECT_FALSE(p.ShowLink(u"edit/1/10"));
  ASSERT_TRUE(p.ShowLink(u"view/1/11"));
  QTest::qWait(0);
  EXPECT_EQ(p.State.CurrentConversation, nullptr);
  p.Login();
  ASSERT_TRUE(Until(
      [&] { return Read([&] { return p.State.CurrentConversation && p.State.CurrentConversation->Id == 11; }); }));
  EXPECT_TRUE(errors_.empty());
}

// Close with a request in flight to a server that never answers: the stop aborts it, every slot empties, and
// the copy is written.
TEST_F(ForumPanel, CloseStopsEveryThreadAndWritesTheStore) {
  TFrameForumDXUni& p = SignIn();
  Open("General", "Welcome");
  Messages(p)->setCurrentItem(Find(Messages(p), "Hello"));
  ASSERT_TRUE(Until([&] { return p.State.CurrentAttachment != nullptr; }));
  TForumServer silent("silent");
  p.State.SetConnection(silent.Connection());
  p.OpenCurrentAttachment();
  ASSERT_TRUE(Until([&] {
    std::lock_guard hold(p.State.SlotLock);
    const auto& t = p.State.Slots[kForumDownloadAttachment];
    return t && t->Status() == TForumStatus::Transferring;
  })) << "the request went out and waits";
  ASSERT_TRUE(Until([&] { return p.ProgressRow(kForumDownloadAttachment) >= 0; })) << "its thread row";
  p.Close();
  EXPECT_EQ(p.ProgressRow(kForumDownloadAttachment), -1);
  {
    std::lock_guard hold(p.State.SlotLock);
    for (const auto& t : p.State.Slots) EXPECT_EQ(t, nullptr);
  }
  EXPECT_FALSE(p.SignedIn());
  EXPECT_EQ(Conversations(p)->topLevelItemCount(), 0);
  TForumStore stored;
  ASSERT_TRUE(stored.LoadFromFile(dir_.Name(store_)));
  ASSERT_NE(stored.FindForum(1), nullptr);
  EXPECT_NE(stored.FindForum(1)->FindConversation(10), nullptr);
}

// A request that fails while another is under way waits before it is tried again; Close ends that pause at once
// (a pause of an hour here: were it not ended, the threads would outlast Close's bound and stay in their slots).
TEST_F(ForumPanel, CloseEndsARetryPause) {
  TFrameForumDXUni& p = SignIn();
  p.State.RetryPause = std::chrono::hours(1);
  Open("General", "Welcome");
  Messages(p)->setCurrentItem(Find(Messages(p), "Hello"));
  ASSERT_TRUE(Until([&] { return p.State.CurrentAttachment != nullptr; }));
  // A download that waits on a server that never answers keeps the session from being given up...
  TForumServer silent("silent");
  p.State.SetConnection(silent.Connection());
  p.OpenCurrentAttachment();
  ASSERT_TRUE(Until([&] {
    std::lock_guard hold(p.State.SlotLock);
    const auto& t = p.State.Slots[kForumDownloadAttachment];
    return t && t->Status() == TForumStatus::Transferring;
  }));
  // ...so a reply sent to a server that closes every connection goes into the retry pause.
  TForumServer closing("close");
  p.State.SetConnection(closing.Connection());
  p.ReplyConversation();
  Body(p)->SetText(std::u16string(40, u'b'));
  p.SendMessage();
  ASSERT_TRUE(Until([&] {
    std::lock_guard hold(p.State.SlotLock);
    const auto& t = p.State.Slots[kForumPostMessage];
    return t && t->Status() == TForumStatus::NoConnection;
  })) << "the post failed and waits";
  p.Close();
  std::lock_guard hold(p.State.SlotLock);
  for (const auto& t : p.State.Slots) EXPECT_EQ(t, nullptr);
  EXPECT_EQ(p.ProgressRow(kForumPostMessage), -1);
}

// Bob (role u) on ann's conversation: every command on what is not his is refused with its text, and nothing is
// queued or changed.
TEST_F(ForumPanel, RefusalsByRoleLeaveTheCopyUnchanged) {
  TFrameForumDXUni& p = SignIn(u"bob", u"hunter2");
  Open("General", "Welcome");
  Messages(p)->setCurrentItem(Find(Messages(p), "Hello"));
  ASSERT_TRUE(Until([&] { return p.State.CurrentAttachment != nullptr; }));
  TForumClientMessage* hello = p.State.CurrentMessage;
  const char16_t helloState = hello->State;
  struct Case {
    const char* name;
    std::function<void()> command;
    const char16_t* error;
  } cases[] = {
      {"edit", [&] { p.EditCurrentMessage(); }, kForumOtherUserEdit},
      {"delete message", [&] { p.DeleteMessage(); }, kForumOtherUserDelete},
      {"delete conversation", [&] { p.DeleteConversation(); }, kForumOthersParticipated},
      {"delete attachment", [&] { p.DeleteAttachment(); }, kForumOtherUserAttachmentDelete},
      {"attach a stream", [&] { p.AttachStream(std::make_unique<TMemoryStream>("x"), u"x.txt", u"", 1); },
       kForumOtherUserAttach},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    errors_.clear();
    p.State.CurrentMessage = hello;
    p.State.CurrentAttachment = hello->Attachments.Items[0].get();
    k.command();
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_EQ(errors_[0], k.error);
    EXPECT_EQ(hello->State, helloState);
    EXPECT_EQ(hello->Attachments.Items[0]->State, kStateNone);
    EXPECT_FALSE(hello->HasPendingAttachments());
    EXPECT_FALSE(p.State.CurrentConversation->HasPending());
  }
  std::lock_guard hold(p.State.SlotLock);
  for (int k : {kForumDeleteConversation, kForumDeleteMessage, kForumDeleteAttachment, kForumPostAttachment})
    EXPECT_EQ(p.State.Slots[static_cast<size_t>(k)], nullptr) << k;
}

// Until a forum is listed the panel says what it needs: the Internet, an account, and the sign-in.
TEST_F(ForumPanel, ANoteSaysWhatThePanelNeedsUntilAForumIsListed) {
  {
    TFrameForumDXUni fresh;
    fresh.SetStoreFileName(dir_.Name("fresh.store"));
    fresh.resize(800, 600);
    fresh.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(Forums(fresh)->topLevelItemCount(), 0);
    EXPECT_TRUE(Part<QLabel>(fresh, "LabelNoForums")->isVisible());
    EXPECT_TRUE(Part<QLabel>(fresh, "LabelNoForums")->text().contains("Internet"));
    EXPECT_TRUE(Part<QLabel>(fresh, "LabelNoForums")->text().contains("Sign in"));
  }
  TFrameForumDXUni& p = SignIn();
  EXPECT_FALSE(Part<QLabel>(p, "LabelNoForums")->isVisible());
}
