// The forum panel tests' fixture: a forum test server started by the test, and a panel signed in to it with its
// dialogs answered and what it opens, copies and refuses recorded.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>
#include <functional>
#include <memory>

#include "editorservices/VQEditControl.h"
#include "forum/ForumTestSupport.h"
#include "forum/FrameForum.h"
#include "platform/qtdispatcher.h"
#include "support/TestFolders.h"
#include "support/WidgetParts.h"

namespace forum_panel_fixture {

using namespace forum;
using forumtest::TForumServer;

inline constexpr int kHangMs = 90000;

inline QString Q(const std::u16string& S) { return QString::fromStdU16String(S); }

// The panel's lists and body editor, found by their object names.
using testsupport::Part;
inline QTreeWidget* Forums(const QWidget& P) { return Part<QTreeWidget>(P, "ListGroups"); }
inline QTreeWidget* Conversations(const QWidget& P) { return Part<QTreeWidget>(P, "ListConversations"); }
inline QTreeWidget* Messages(const QWidget& P) { return Part<QTreeWidget>(P, "ListMessages"); }
inline QTreeWidget* Attachments(const QWidget& P) { return Part<QTreeWidget>(P, "ListAttachments"); }
inline TVQStringEditorControl* Body(const QWidget& P) { return Part<TVQStringEditorControl>(P, "EditMessage"); }

class ForumPanel : public ::testing::Test {
 public:
  ForumPanel() { plat::SetMainThreadDispatcher(&dispatcher_); }
  ~ForumPanel() override {
    panel_.reset();
    plat::SetMainThreadDispatcher(nullptr);
  }

  // A panel signed in as User to a server in Mode, with the forum list shown and the listings done.
  TFrameForumDXUni& SignIn(const std::u16string& User = u"ann", const std::u16string& Password = u"secret",
                           const std::string& Mode = "good") {
    server_ = std::make_unique<TForumServer>(Mode);
    panel_ = std::make_unique<TFrameForumDXUni>();
    TFrameForumDXUni& p = *panel_;
    // Each panel its own store: a draft one case leaves must not show up in the next.
    store_ = "forum" + std::to_string(++panels_) + ".store";
    p.SetStoreFileName(dir_.Name(store_));
    p.State.OpenFolder = dir_.Name("");
    p.MsgError = [this](const std::u16string& Text) { errors_.push_back(Text); };
    p.CopyText = [this](const std::u16string& Text) { copied_ = Text; };
    p.OpenUrl = [this](const QUrl& Url) { opened_.push_back(Url.toString().toStdU16String()); };
    p.OpenFile = [this](const std::u16string& Path) { opened_.push_back(Path); };
    const std::string url = server_->Connection().Url;
    p.DialogSignIn = [=](const TForumSignInData&) {
      TForumSignInData d;
      d.Server = std::u16string(url.begin(), url.end());
      d.User = User;
      d.Password = Password;
      return std::optional<TForumSignInData>(d);
    };
    TForumConnection c = server_->Connection();
    p.State.SetConnection(c);
    p.resize(1000, 700);
    p.show();
    p.Login();
    EXPECT_TRUE(Until([&] { return p.SignedIn() && Forums(p)->topLevelItemCount() > 0 && Listed(); }));
    // The threads' notices are posted by now; the panel shows the copy once they are handled.
    QCoreApplication::sendPostedEvents();
    return p;
  }
  // The listings are done when no forum has a range left to list and every thread is idle, looked at in that
  // order: a listing thread is idle between two forums as well, and an empty range list seen first means the idle
  // status seen after it is the one set once the last reply was applied and its notices posted.
  bool Listed() {
    panel_->State.DataLock.BeginRead();
    bool done = true;
    for (const auto& g : panel_->State.Store.Forums.Items)
      for (const TForumListingTracker* t : {&g->ConversationTracker, &g->MessageTracker, &g->AttachmentTracker})
        done = done && t->Ranges.Items.empty();
    panel_->State.DataLock.EndRead();
    if (!done) return false;
    std::lock_guard hold(panel_->State.SlotLock);
    for (int k : {kForumSignIn, kForumListConversations, kForumListMessages, kForumListAttachments})
      if (panel_->State.Slots[static_cast<size_t>(k)] &&
          panel_->State.Slots[static_cast<size_t>(k)]->Status() != TForumStatus::Idle)
        return false;
    return panel_->State.Slots[kForumListConversations] != nullptr;
  }
  bool Until(const std::function<bool()>& Done) { return QTest::qWaitFor(Done, kHangMs); }
  // Body's result, read under a read hold of the forum data lock (the threads change the copy under a write hold).
  template <class F>
  auto Read(F Body) {
    TForumReadHold hold(panel_->State.DataLock);
    return Body();
  }
  static QStringList Captions(QTreeWidget* List, int Column = 0) {
    QStringList out;
    for (int i = 0; i < List->topLevelItemCount(); ++i) out << List->topLevelItem(i)->text(Column);
    return out;
  }
  static QTreeWidgetItem* Find(QTreeWidget* List, const QString& Caption) {
    for (int i = 0; i < List->topLevelItemCount(); ++i)
      if (List->topLevelItem(i)->text(0) == Caption) return List->topLevelItem(i);
    return nullptr;
  }
  // Selects a forum and a conversation by caption and waits for the conversation's messages.
  void Open(const QString& Forum, const QString& Conversation = {}) {
    TFrameForumDXUni& p = *panel_;
    ASSERT_NE(Find(Forums(p), Forum), nullptr) << Forum.toStdString();
    Forums(p)->setCurrentItem(Find(Forums(p), Forum));
    if (Conversation.isEmpty()) return;
    ASSERT_TRUE(Until([&] { return Find(Conversations(p), Conversation) != nullptr; }));
    Conversations(p)->setCurrentItem(Find(Conversations(p), Conversation));
    ASSERT_TRUE(Until([&] { return Messages(p)->topLevelItemCount() > 0; }));
  }

  testsupport::TTempFolder dir_;
  plat::TQtMainThreadDispatcher dispatcher_;
  std::unique_ptr<TForumServer> server_;
  std::unique_ptr<TFrameForumDXUni> panel_;
  std::vector<std::u16string> errors_, opened_;
  std::u16string copied_;
  std::string store_;
  int panels_ = 0;
};

}  // namespace forum_panel_fixture
