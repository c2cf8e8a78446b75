// The forum panel's commands: new conversations and replies, editing and sending, deleting and archiving,
// attachments (files, the clipboard, the window's streams), downloading and opening, copying links, the view
// target of a forum link, the sign-in and the shutdown.
#include <QAction>
#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QTimer>
#include <QTreeWidget>

#include "editor/EditorClipboard.h"
#include "editorservices/QtText.h"
#include "editorservices/VQEditControl.h"
#include "forum/FormForumSignIn.h"
#include "forum/FrameForum.h"
#include "platform/secretstore.h"
#include "platform/strings.h"
#include "text/MemIniFile.h"
#include "text/VQEditDataFormats.h"
#include "textbuffer/VQEditDataUnicodeString.h"
#include "windowbase/ProxySettings.h"
#include "windowbase/TarvexPrefs.h"

namespace forum {

const char16_t* const kForumAnnouncementsOnly =
    u"This forum is for announcements only.  You do not have permission to post messages in it.  \r\n\r\nPlease "
    u"select a discussion forum in the drop-down list to post your message.";
const char16_t* const kForumOtherUserEdit =
    u"This message was posted by somebody else.  You can only edit your own messages.";
const char16_t* const kForumSummaryNeeded = u"Please type a short summary for your message in the list of messages.";
const char16_t* const kForumOthersParticipated =
    u"Other people have participated in this conversation.  You can only delete conversations that nobody else "
    u"participated in.\r\n\r\nHowever, you can delete your own replies to this conversation.";
const char16_t* const kForumOtherUserDelete =
    u"This message was posted by somebody else.  You can only delete your own messages.";
const char16_t* const kForumOtherUserAttachmentDelete =
    u"This attachment was posted by somebody else.  You can only delete your own attachments.";
const char16_t* const kForumOtherUserAttach =
    u"This message was posted by somebody else.  You add attachments to your own messages.";
const char16_t* const kForumSearchMissing = u"Forum search not yet implemented";

namespace {

constexpr char16_t kForumStateSection[] = u"Forum";

using edsvc::ToQ;

// The key a remembered password is kept under in the secret store.
std::string SecretKey(const std::u16string& Server, const std::u16string& User) {
  // The parts are joined with colons, so server "s1" and user "ann" give "tarvex-forum:s1:ann".
  // Login looks up, stores and removes through this one function; a changed format would leave
  // passwords already stored out of reach.
  return "tarvex-forum:" + plat::Utf16ToUtf8(Server) + ":" + plat::Utf16ToUtf8(User);
}

}  // namespace

void TFrameForumUni::BuildActions() {
  // The frame is the parent and so the owner of the new action. Adding the action to the frame as
  // well is what makes its shortcut work there and lets the loop over actions() below find it.
  auto make = [this](const char* Name, const QString& Caption, std::function<void()> Run) {
    auto* a = new QAction(Caption, this);
    a->setObjectName(Name);
    connect(a, &QAction::triggered, this, [Run = std::move(Run)] { Run(); });
    addAction(a);
    return a;
  };
  ActionLogin = make("ActionLogin", tr("Sign in..."), [this] { Login(); });
  ActionNewConversation = make("ActionNewConversation", tr("New conversation"), [this] { NewConversation(); });
  ActionReplyConversation = make("ActionReplyConversation", tr("Reply"), [this] { ReplyConversation(); });
  ActionDeleteConversation =
      make("ActionDeleteConversation", tr("Delete conversation"), [this] { DeleteConversation(); });
  ActionSearchForum = make("ActionSearchForum", tr("Search forum"), [this] { MsgError(kForumSearchMissing); });
  ActionEditMessage = make("ActionEditMessage", tr("Edit message"), [this] { EditCurrentMessage(); });
  ActionDeleteMessage = make("ActionDeleteMessage", tr("Delete message"), [this] { DeleteMessage(); });
  ActionSendMessage = make("ActionSendMessage", tr("Send"), [this] { SendMessage(); });
  ActionAddAttachment = make("ActionAddAttachment", tr("Attach file..."), [this] { AddAttachment(); });
  ActionAttachClipboard = make("ActionAttachClipboard", tr("Attach clipboard"), [this] { AttachClipboard(); });
  ActionAttachELF = make("ActionAttachELF", QString(), [] {});
  ActionAttachELF->setVisible(false);
  ActionDownloadAttachment =
      make("ActionDownloadAttachment", tr("Download attachment..."), [this] { DownloadAttachment(); });
  ActionOpenAttachment = make("ActionOpenAttachment", tr("Open attachment"), [this] { OpenCurrentAttachment(); });
  ActionDeleteAttachment = make("ActionDeleteAttachment", tr("Delete attachment"), [this] { DeleteAttachment(); });
  ActionRefresh = make("ActionRefresh", tr("Refresh"), [this] { Refresh(); });
  ActionFeeds = make("ActionFeeds", tr("Feeds"), [] {});
  ActionMsgTextCut = make("ActionMsgTextCut", tr("Cut"), [this] { EditMessage->TextEditor()->CutToClipboard(false); });
  ActionMsgTextCopy =
      make("ActionMsgTextCopy", tr("Copy"), [this] { EditMessage->TextEditor()->CopyToClipboard(false); });
  ActionMsgTextPaste =
      make("ActionMsgTextPaste", tr("Paste"), [this] { EditMessage->TextEditor()->PasteFromClipboard(false); });
  ActionMsgTextSelectAll =
      make("ActionMsgTextSelectAll", tr("Select all"), [this] { EditMessage->TextEditor()->SelectAll(); });
  // With this context a shortcut fires only while the keyboard focus is in the frame or one of its
  // children, so keys for cutting or pasting stay free for the rest of the window.
  for (QAction* a : actions()) a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  // The enabled states follow the copy and the threads; a cheap check a few times a second keeps them current.
  auto* timer = new QTimer(this);
  connect(timer, &QTimer::timeout, this, [this] { UpdateActions(); });
  // 250 ms gives four checks a second. The timer belongs to the frame and ends with it.
  timer->start(250);
}

// The facts are collected first, each lock held in its own short scope and not nested in the
// other, and the actions are set only after both are released. The result is a snapshot: a thread
// may change things right after it, so the commands test their conditions again when they run.
void TFrameForumUni::UpdateActions() {
  const bool signedIn = SignedIn();
  bool loginRunning = false, listingIdle = true;
  {
    plat::TLockHold slotHold(State.SlotLock);
    loginRunning = State.Slots[kForumSignIn] != nullptr;
    // An empty slot counts as idle, and one busy listing of these three kinds is enough to block
    // Refresh.
    for (int k : {kForumListConversations, kForumListMessages, kForumListAttachments})
      if (State.Slots[static_cast<size_t>(k)] && State.Slots[static_cast<size_t>(k)]->Status() != TForumStatus::Idle)
        listingIdle = false;
  }
  bool forum = false, conversation = false, message = false, attachment = false;
  {
    TForumReadHold hold(State.DataLock);
    // Only the fact that each pointer is set leaves the hold. The objects themselves may change
    // once the lock is released, so nothing below looks into them.
    forum = State.CurrentForum, conversation = State.CurrentConversation, message = State.CurrentMessage,
    attachment = State.CurrentAttachment;
  }
  const bool readOnly = EditMessage->LinearEditor()->GetReadOnly();
  QTreeWidgetItem* selected = ListMessages->currentItem();
  ActionLogin->setEnabled(!signedIn && !loginRunning);
  ActionNewConversation->setEnabled(signedIn && forum);
  ActionReplyConversation->setEnabled(signedIn && conversation);
  ActionDeleteConversation->setEnabled(signedIn && conversation);
  ActionSearchForum->setEnabled(signedIn && forum);
  ActionEditMessage->setEnabled(signedIn && message);
  ActionDeleteMessage->setEnabled(signedIn && message);
  // Send follows the icon kept in column 1 of the selected row, not the message itself.
  // SendMessage therefore checks under the lock that the message is still pending.
  ActionSendMessage->setEnabled(signedIn && selected &&
                                selected->data(1, Qt::UserRole).toInt() == static_cast<int>(TForumIcon::Edit));
  ActionAddAttachment->setEnabled(CanAttach());
  ActionAttachClipboard->setEnabled(CanAttach());
  ActionDownloadAttachment->setEnabled(signedIn && attachment);
  ActionOpenAttachment->setEnabled(signedIn && attachment && OnOpenAttachment != nullptr);
  ActionDeleteAttachment->setEnabled(signedIn && attachment);
  ActionRefresh->setEnabled(signedIn && storeOpen_ && listingIdle);
  ActionFeeds->setEnabled(signedIn && conversation);
  ActionMsgTextCut->setEnabled(!readOnly);
  ActionMsgTextPaste->setEnabled(!readOnly);
}

// The lists hand out the members that BuildActions fills, so that has to run first. The frame
// keeps the ownership; a value outside the enumeration gives an empty list.
QList<QAction*> TFrameForumUni::BarCommands(TForumBar Bar) {
  switch (Bar) {
    case TForumBar::Conversation:
      return {ActionLogin, ActionRefresh, ActionNewConversation, ActionReplyConversation, ActionDeleteConversation};
    case TForumBar::Message: return {ActionEditMessage, ActionSendMessage, ActionDeleteMessage};
    case TForumBar::Attachment:
      return {ActionAddAttachment, ActionAttachClipboard, ActionDownloadAttachment, ActionOpenAttachment,
              ActionDeleteAttachment};
  }
  return {};
}

// This asks only for a sign-in and a current message. Whose message it is gets tested when the
// command runs, by OwnCurrentMessage, which can then explain the refusal instead of leaving a
// greyed button.
bool TFrameForumUni::CanAttach() {
  if (!SignedIn()) return false;
  TForumReadHold hold(State.DataLock);
  return State.CurrentMessage != nullptr;
}

// ---- Store, sign-in, settings, shutdown ----

void TFrameForumUni::LoadState(TMemIniFile& Ini) {
  // The present value is passed as the default, so a missing entry leaves the address as it was.
  // Only server and user go through the ini file; a remembered password is kept in the secret
  // store.
  ServerAddress = Ini.ReadString(kForumStateSection, u"Server", ServerAddress);
  UserName = Ini.ReadString(kForumStateSection, u"User", UserName);
}

void TFrameForumUni::SaveState(TMemIniFile& Ini) {
  Ini.WriteString(kForumStateSection, u"Server", ServerAddress);
  Ini.WriteString(kForumStateSection, u"User", UserName);
}

void TFrameForumUni::ApplyPrefs(TTarvexPrefs& Prefs) {
  Prefs.ApplyForumEditPrefs(*EditMessage);
  // The connection is fetched as a copy, gets the proxy options and is put back whole, so the
  // address set by Login survives a change of preferences.
  TForumConnection connection = State.Connection();
  Prefs.Proxy().ApplyToHTTP(connection.Options);
  State.SetConnection(connection);
}

void TFrameForumUni::Open() {
  {
    TForumWriteHold hold(State.DataLock);
    // The load replaces data that request threads read, hence the write hold. If it throws,
    // storeOpen_ stays false, and Close will then not write the store back over the file.
    if (!storeFileName_.empty()) State.Store.LoadFromFile(storeFileName_);
  }
  storeOpen_ = true;
  // This runs after the hold has ended because filling a list takes holds of its own.
  FillForums();
}

// Known values prefill the dialog, and nothing is kept until the user has confirmed and the
// address has been accepted. Then the connection is set, the local store opened if needed, and the
// sign-in started; its result arrives later, not from this call.
void TFrameForumUni::Login() {
  if (SignedIn()) return;
  TForumSignInData known;
  known.Server = ServerAddress;
  known.User = UserName;
  if (!known.Server.empty() && !known.User.empty()) {
    if (auto stored = plat::SecretStore().Lookup(SecretKey(known.Server, known.User))) {
      known.Password = plat::Utf8ToUtf16(*stored);
      // The flag does double duty: it ticks the choice in the dialog and records that a stored
      // password was found, which is tested further down when the user no longer wants it kept.
      known.Remember = true;
    }
  }
  const std::optional<TForumSignInData> data = DialogSignIn ? DialogSignIn(known) : ShowForumSignIn(this, known);
  if (!data) return;
  TForumConnection connection = State.Connection();
  try {
    // The address is converted before any member changes. A bad one throws here, and the server,
    // user and connection of the last sign-in stay as they were.
    connection.Url = ForumEndpoint(data->Server);
  } catch (const Exception& e) {
    MsgError(e.Message());
    return;
  }
  ServerAddress = data->Server;
  UserName = data->User;
  // The password stays in memory for this sign-in only, unless the user asked to keep it in the secret store.
  if (data->Remember) {
    plat::SecretStore().Store(SecretKey(data->Server, data->User), "Tarvex forum password",
                              plat::Utf16ToUtf8(data->Password));
  } else if (known.Remember) {
    plat::SecretStore().Remove(SecretKey(data->Server, data->User));
  }
  State.SetConnection(connection);
  if (!storeOpen_) Open();
  // The flag is set before the request goes out, so that it is already in place however quickly
  // the answer comes.
  listAfterSignIn_ = true;
  State.SignIn(data->User, data->Password);
  UpdateActions();
}

// The order matters: threads end first, then the current pointers and the rows go, then the store
// is saved, and last the session is dropped. Saving or dropping earlier could meet a request still
// at work.
void TFrameForumUni::Close() {
  closing_ = true;
  {
    plat::TLockHold slotHold(State.SlotLock);
    // Every running thread is told to stop before Shutdown is called, so they can wind down side
    // by side instead of one after the other.
    for (auto& t : State.Slots)
      if (t) t->Stop();
  }
  State.Shutdown(closeBound_);
  closing_ = false;
  // The ended threads' last notices were not taken while closing: the rows follow the empty slots now.
  for (int k = 0; k < kForumKinds; ++k) UpdateProgressRow(k);
  closing_ = true;
  {
    TForumWriteHold hold(State.DataLock);
    // The current pointers are cleared before the lists, so a row that vanishes cannot lead back
    // to an object through them.
    State.CurrentAttachment = nullptr;
    State.CurrentMessage = nullptr;
    State.CurrentConversation = nullptr;
    State.CurrentForum = nullptr;
  }
  // Clearing a QTreeWidget can change its current item and emit signals; the flag is up during
  // that time so that handlers can tell this from a choice by the user.
  filling_ = true;
  for (QTreeWidget* list : {ListGroups, ListConversations, ListMessages, ListAttachments}) list->clear();
  filling_ = false;
  // A store that was not opened holds nothing from the file, and saving it would overwrite the
  // good copy with an empty one.
  if (storeOpen_ && !storeFileName_.empty()) {
    try {
      TForumReadHold hold(State.DataLock);
      State.Store.SaveToFile(storeFileName_);
    } catch (const Exception&) {
      // The copy is a cache of the server: a failed write costs a longer listing next time.
    }
  }
  {
    plat::TLockHold session(State.SessionLock);
    State.Session.reset();
  }
  closing_ = false;
}

// ---- Queuing ----

void TFrameForumUni::Queue(int Kind, TForumItem Item) {
  // The argument is a null pointer used only for its type: T is read from it and it is not
  // dereferenced. That lets one lambda serve every thread class whose Enqueue takes a whole item.
  auto queue = [&](auto* Tag) {
    using T = std::remove_pointer_t<decltype(Tag)>;
    State.Request<T>([&](T& t) { t.Enqueue(Item); });
  };
  switch (Kind) {
    case kForumDownloadConversation: queue(static_cast<TForumThreadDownloadConversation*>(nullptr)); break;
    case kForumDownloadAttachment: queue(static_cast<TForumThreadDownloadAttachment*>(nullptr)); break;
    case kForumDeleteConversation: queue(static_cast<TForumThreadDeleteConversation*>(nullptr)); break;
    case kForumDeleteMessage: queue(static_cast<TForumThreadDeleteMessage*>(nullptr)); break;
    case kForumDeleteAttachment: queue(static_cast<TForumThreadDeleteAttachment*>(nullptr)); break;
    case kForumPostMessage: queue(static_cast<TForumThreadPostMessage*>(nullptr)); break;
    case kForumPostAttachment: queue(static_cast<TForumThreadPostAttachment*>(nullptr)); break;
    case kForumArchiveConversations:
      // Archiving stands apart because its Enqueue takes the group and the conversation
      // separately. Message and attachment in the item are ignored here.
      State.Request<TForumThreadArchiveConversation>(
          [&](TForumThreadArchiveConversation& t) { t.Enqueue(Item.Group, Item.Conversation); });
      break;
    default: break;
  }
}

// No lock is taken here: the caller must hold the data lock, or the four pointers might not belong
// together.
TForumItem TFrameForumUni::CurrentItem() const {
  TForumItem item;
  item.Group = State.CurrentForum;
  item.Conversation = State.CurrentConversation;
  item.Message = State.CurrentMessage;
  item.Attachment = State.CurrentAttachment;
  return item;
}

// With three rows, row 0 moves on to row 1, while row 2 stays since 3 < 3 fails. Changing the
// current item emits signals whose handlers may want the data lock, so call this after releasing
// it.
void TFrameForumUni::SelectNext(QTreeWidget* List) {
  QTreeWidgetItem* item = List->currentItem();
  if (!item) return;
  const int index = List->indexOfTopLevelItem(item);
  if (index + 1 < List->topLevelItemCount()) List->setCurrentItem(List->topLevelItem(index + 1));
}

// ---- Conversations and messages ----
//
// Commands that set a state letter (sending, deleted, downloading, opening) hold the forum data lock for writing:
// the request threads read those letters under their own holds.

void TFrameForumUni::NewConversation() {
  bool refused = false;
  {
    TForumWriteHold hold(State.DataLock);
    TForumClientGroup* g = State.CurrentForum;
    if (!g) return;
    // A group of kind 'p' takes conversations from anyone; in other kinds only the role 'j' may
    // start one. The refusal is just noted here and shown after the hold, because a message box
    // runs the window's loop.
    if (g->Kind != u'p' && State.Role != u'j') {
      refused = true;
    } else {
      g->NewDraftConversation(State.DraftContext());
    }
  }
  if (refused) return MsgError(kForumAnnouncementsOnly);
  ListConversations->setFocus();
  FillConversations(true);
}

void TFrameForumUni::ReplyConversation() {
  {
    TForumWriteHold hold(State.DataLock);
    TForumClientConversation* c = State.CurrentConversation;
    if (!c) return;
    // A conversation with a pending message gets no second one: Reply leads back to the first
    // pending item, so pressing it twice returns to the same draft.
    TForumClientMessage* m =
        c->HasPending() ? c->Pending->Items.front().get() : &c->NewDraftMessage(State.DraftContext());
    State.CurrentMessage = m;
  }
  ListMessages->setFocus();
  FillConversations(false);
  FillMessages(true);
}

void TFrameForumUni::EditCurrentMessage() {
  bool other = false;
  {
    TForumWriteHold hold(State.DataLock);
    TForumClientMessage* m = State.CurrentMessage;
    TForumClientConversation* c = State.CurrentConversation;
    if (!m || !c) return;
    // Ownership alone decides here. Unlike the delete commands, editing makes no exception for a
    // privileged role.
    if (!m->Own) {
      other = true;
    } else if (c->ContainsPending(*m)) {
      // A pending message is itself the editable version, so there is nothing to copy.
      return;
    } else {
      // The edit happens in a pending copy that becomes the current message. The posted message
      // stays untouched, and deleting the copy through DeleteMessage cancels the edit.
      State.CurrentMessage = &c->NewEditCopy(*m, State.DraftContext());
    }
  }
  if (other) return MsgError(kForumOtherUserEdit);
  FillMessages(true);
}

void TFrameForumUni::SendMessage() {
  // Text still being typed is not in the message yet. The open caption is closed and the body
  // taken over first, so that the summary check and the post see what is on the screen. Both come
  // before the lock because CaptionEdited takes it for writing.
  if (editingConversation_ || editingMessage_) EndCaptionEdit();
  BodyChanged();
  bool needSummary = false;
  TForumItem item;
  {
    TForumWriteHold hold(State.DataLock);
    TForumClientConversation* c = State.CurrentConversation;
    TForumClientMessage* m = State.CurrentMessage;
    // Only a pending message can be sent, which also stops a command that comes after the
    // selection has moved to a posted one.
    if (!c || !m || !c->ContainsPending(*m)) return;
    needSummary = ForumSummaryRequired(m->Summary, m->Body);
    if (!needSummary) {
      // Both letters change in the same hold that tested the message, so a thread cannot see the
      // conversation as sending and its message as not.
      c->State = kStateSending;
      m->State = kStateSending;
      item.Group = State.CurrentForum;
      item.Conversation = c;
      item.Message = m;
    }
  }
  if (needSummary) {
    MsgError(kForumSummaryNeeded);
    ListMessages->setFocus();
    if (QTreeWidgetItem* selected = ListMessages->currentItem()) {
      // The row must carry the editable flag before editItem can open an editor on it. With
      // editingMessage_ set, the next Send closes that editor first and so picks up the new
      // summary.
      selected->setFlags(selected->flags() | Qt::ItemIsEditable);
      editingMessage_ = true;
      ListMessages->editItem(selected, 0);
    }
    return;
  }
  char16_t role = 0;
  {
    TForumReadHold hold(State.DataLock);
    role = State.Role;
  }
  // Without the lock: an item that changes reaches CaptionEdited, which takes the lock for writing.
  if (QTreeWidgetItem* selected = ListMessages->currentItem()) SetStateIcon(*selected, kStateSending, role);
  if (QTreeWidgetItem* selected = ListConversations->currentItem()) SetStateIcon(*selected, kStateSending, role);
  // The editor is locked before the request is queued, so the text cannot change while it is being
  // posted.
  EditMessage->SetReadOnly(true);
  Queue(kForumPostMessage, item);
  UpdateActions();
}

// There are three ways out: a draft is removed locally without a request, a conversation with
// posts by others is refused unless the role is privileged, and the rest is queued. Archiving
// skips the test for other participants.
void TFrameForumUni::DeleteConversation(bool Archive) {
  bool refused = false, local = false;
  {
    TForumWriteHold hold(State.DataLock);
    TForumClientGroup* g = State.CurrentForum;
    TForumClientConversation* c = State.CurrentConversation;
    if (!g || !c) return;
    if (g->IsDraft(*c)) {
      local = true;
    } else if (!Archive && !State.PrivilegedRole() && c->HasOthers()) {
      refused = true;
    } else {
      TForumItem item = CurrentItem();
      // Message and attachment are cleared so that the request names the conversation as a whole,
      // not what happens to be selected inside it.
      item.Message = nullptr, item.Attachment = nullptr;
      Queue(Archive ? kForumArchiveConversations : kForumDeleteConversation, item);
      if (Archive) {
        c->State = kStateArchived;
      } else {
        SetStateUnlessSticky(c->State, kStateDeleted);
      }
      // The icon is drawn from the letter the conversation now has, not from kStateDeleted,
      // because SetStateUnlessSticky may have kept the earlier one.
      if (QTreeWidgetItem* selected = ListConversations->currentItem()) SetStateIcon(*selected, c->State, State.Role);
    }
  }
  if (refused) return MsgError(kForumOthersParticipated);
  if (local) {
    editingConversation_ = editingMessage_ = false;
    TForumWriteHold hold(State.DataLock);
    // The lock was released in between, so the pointers are read and tested again instead of being
    // carried over from the first hold.
    if (State.CurrentForum && State.CurrentConversation)
      State.CurrentForum->RemoveConversation(*State.CurrentConversation, &State);
  }
  SelectNext(ListConversations);
  if (local) FillConversations(false);
}

void TFrameForumUni::DeleteMessage() {
  bool refused = false, local = false, conversationGone = false;
  {
    TForumWriteHold hold(State.DataLock);
    TForumClientConversation* c = State.CurrentConversation;
    TForumClientMessage* m = State.CurrentMessage;
    if (!c || !m) return;
    // A pending message is unknown to the server as such, so it is dropped locally, and no
    // question of ownership arises.
    if (c->ContainsPending(*m)) {
      local = true;
    } else if (!State.PrivilegedRole() && !m->Own) {
      refused = true;
    } else {
      TForumItem item = CurrentItem();
      item.Attachment = nullptr;
      Queue(kForumDeleteMessage, item);
      SetStateUnlessSticky(m->State, kStateDeleted);
      if (QTreeWidgetItem* selected = ListMessages->currentItem()) SetStateIcon(*selected, m->State, State.Role);
    }
  }
  if (refused) return MsgError(kForumOtherUserDelete);
  if (local) {
    TForumWriteHold hold(State.DataLock);
    TForumClientGroup* g = State.CurrentForum;
    TForumClientConversation* c = State.CurrentConversation;
    TForumClientMessage* m = State.CurrentMessage;
    if (g && c && m) {
      // A draft conversation goes together with its message, since nothing would be left of it. In
      // a conversation already on the server only the pending reply or edit is cancelled, and the
      // other messages stay.
      if (g->IsDraft(*c)) {
        editingConversation_ = editingMessage_ = false;
        g->RemoveConversation(*c, &State);
        conversationGone = true;
      } else {
        editingMessage_ = false;
        c->CancelPending(*m, &State);
      }
    }
  }
  SelectNext(ListMessages);
  if (local) {
    // The conversation list moves on only if its row has lost its conversation; after a cancelled
    // reply the same conversation stays selected.
    if (conversationGone) SelectNext(ListConversations);
    FillConversations(false);
  }
}

void TFrameForumUni::DeleteAttachment() {
  bool refused = false, local = false;
  {
    TForumWriteHold hold(State.DataLock);
    TForumClientMessage* m = State.CurrentMessage;
    TForumClientAttachment* a = State.CurrentAttachment;
    if (!m || !a) return;
    // An attachment the message does not contain is still a draft, so it is removed here without a
    // request. For the others the message's owner decides, not a separate owner of the attachment.
    if (!m->Contains(*a)) {
      local = true;
    } else if (!State.PrivilegedRole() && !m->Own) {
      refused = true;
    } else {
      Queue(kForumDeleteAttachment, CurrentItem());
      SetStateUnlessSticky(a->State, kStateDeleted);
      if (QTreeWidgetItem* selected = ListAttachments->currentItem()) SetStateIcon(*selected, a->State, State.Role);
    }
  }
  if (refused) return MsgError(kForumOtherUserAttachmentDelete);
  if (local) {
    TForumWriteHold hold(State.DataLock);
    if (State.CurrentMessage && State.CurrentAttachment)
      State.CurrentMessage->RemoveAttachment(*State.CurrentAttachment, &State);
  }
  SelectNext(ListAttachments);
  if (local) FillAttachments();
}

// ---- Attachments ----

bool TFrameForumUni::OwnCurrentMessage(bool ShowError) {
  bool own = false, others = false;
  {
    TForumReadHold hold(State.DataLock);
    own = State.CurrentMessage && State.CurrentMessage->Own;
    others = State.CurrentMessage && !own;
  }
  // The message box runs the window's loop: never under the lock.
  if (others && ShowError) MsgError(kForumOtherUserAttach);
  return own;
}

void TFrameForumUni::PostCurrentAttachment() {
  // The caller must hold the data lock for writing: the pointers are read and a letter is set
  // without a hold here. AddAttachmentFromStream and AddAttachment both call it inside theirs.
  TForumClientConversation* c = State.CurrentConversation;
  TForumClientMessage* m = State.CurrentMessage;
  TForumClientAttachment* a = State.CurrentAttachment;
  // A message not sent yet takes its attachments along when it is posted.
  if (!c || !m || !a || c->ContainsPending(*m)) return;
  a->State = kStateSending;
  Queue(kForumPostAttachment, CurrentItem());
}

void TFrameForumUni::AddAttachmentFromStream(std::unique_ptr<TMemoryStream> Stream, const std::u16string& Name,
                                             const std::u16string& Description, int32_t Type) {
  {
    TForumWriteHold hold(State.DataLock);
    TForumClientMessage* m = State.CurrentMessage;
    if (!m) return;
    TForumClientAttachment& a = m->NewDraftAttachment(&State.CurrentAttachment);
    a.SetFromStream(std::move(Stream), ForumSafeFileName(Name), Description, Type);
    // The new draft has to be current before the next call, which finds the attachment to post
    // through that pointer.
    State.CurrentAttachment = &a;
    PostCurrentAttachment();
  }
  FillAttachments();
}

void TFrameForumUni::AddAttachment() {
  if (!OwnCurrentMessage(true)) return;
  const std::u16string path = DialogAddAttachment ? DialogAddAttachment() : std::u16string();
  if (path.empty()) return;
  try {
    TForumWriteHold hold(State.DataLock);
    // The dialog ran without the lock, so the current message is fetched only now and may be gone.
    TForumClientMessage* m = State.CurrentMessage;
    if (!m) return;
    TForumClientAttachment& a = m->NewDraftAttachment(&State.CurrentAttachment);
    State.CurrentAttachment = &a;
    try {
      a.LoadFromFile(path);
    } catch (...) {
      // A file that cannot be read must not leave an empty attachment behind. The draft is taken
      // out while the lock is still held, then the error goes on to the outer handler.
      m->RemoveAttachment(a, &State);
      throw;
    }
    PostCurrentAttachment();
  } catch (const Exception& e) {
    // The hold lived inside the try block and has ended by now, so the box does not run under the
    // lock.
    MsgError(e.Message());
  }
  FillAttachments();
}

// The first source that delivers wins: the window's own stream, then a picture, then editor data,
// then plain text. With none of them nothing is attached.
void TFrameForumUni::AttachClipboard() {
  if (!OwnCurrentMessage(true)) return;
  int32_t type = 0;
  std::u16string description;
  std::unique_ptr<TMemoryStream> stream;
  if (OnClipboardAttachment) OnClipboardAttachment(type, description, stream);
  if (!stream) {
    // The handler may have set a description without delivering a stream; it must not end up on
    // data from another source.
    description.clear();
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    if (mime && mime->hasImage()) {
      // A picture goes as PNG without transparency.
      QImage image = qvariant_cast<QImage>(mime->imageData()).convertToFormat(QImage::Format_RGB32);
      QByteArray png;
      QBuffer buffer(&png);
      buffer.open(QIODevice::WriteOnly);
      image.save(&buffer, "PNG");
      stream = std::make_unique<TMemoryStream>(png.toStdString());
      type = 3;
    } else {
      TVQEditorDataPtr data;
      TEditorClipboard& clipboard = EditorClipboard();
      if (clipboard.HasEditorData()) {
        data = clipboard.GetAsEditorData(false, 0);
      } else if (clipboard.HasText()) {
        data = std::make_unique<TVQEditorDataUnicodeString>(clipboard.GetText(0));
      }
      if (!data) return;
      stream = std::make_unique<TMemoryStream>();
      data->WriteToStream(*stream);
      const auto format = static_cast<size_t>(data->DataFormat);
      // The format number is an index into the name table, and 0 counts as having no name. With a
      // table of five names, 1 to 4 give type 1 and the name as description; anything else gives
      // type 2 and no description.
      if (format != 0 && format < DataFormatNames.size()) {
        type = 1;
        description = std::u16string(DataFormatNames[format]);
      } else {
        type = 2;
      }
    }
  }
  AddAttachmentFromStream(std::move(stream), u"Clipboard", description, type);
}

void TFrameForumUni::AttachStream(std::unique_ptr<TMemoryStream> Stream, const std::u16string& FileName,
                                  const std::u16string& Description, int32_t Type) {
  if (!OwnCurrentMessage(true)) return;  // the stream is freed
  AddAttachmentFromStream(std::move(Stream), FileName, Description, Type);
}

void TFrameForumUni::DownloadAttachment() {
  std::u16string name, extension;
  {
    TForumWriteHold hold(State.DataLock);
    TForumClientAttachment* a = State.CurrentAttachment;
    if (!a) return;
    name = ForumSafeLeafName(a->FileName);
    const size_t dot = name.rfind(u'.');
    // "notes.tar.gz" gives "gz". A name without a dot falls back to the extension of the
    // attachment's type, while one ending in a dot gives an empty extension.
    extension = dot != std::u16string::npos ? name.substr(dot + 1) : a->TypeExtension();
  }
  const std::u16string target = DialogDownloadAttachment ? DialogDownloadAttachment(name, extension) : std::u16string();
  if (target.empty()) return;
  try {
    TForumWriteHold hold(State.DataLock);
    TForumClientAttachment* a = State.CurrentAttachment;
    if (!a) return;
    // Content already here is written at once. Otherwise a request is queued with the target path;
    // OpenCurrentAttachment queues the same kind without one, which is how the two purposes
    // differ.
    if (a->HasContent()) {
      a->SaveToFile(target);
    } else {
      TForumItem item = CurrentItem();
      item.Target = target;
      Queue(kForumDownloadAttachment, item);
      SetStateUnlessSticky(a->State, kStateDownloading);
    }
  } catch (const Exception& e) {
    MsgError(e.Message());
  }
  SelectNext(ListAttachments);
  FillAttachments();
}

void TFrameForumUni::OpenCurrentAttachment() {
  TForumClientAttachment* now = nullptr;
  {
    TForumWriteHold hold(State.DataLock);
    TForumClientAttachment* a = State.CurrentAttachment;
    if (!a) return;
    if (a->HasContent()) {
      // The pointer is only noted, because OpenAttachment takes the write hold itself and must be
      // called after this one has ended.
      now = a;
    } else {
      Queue(kForumDownloadAttachment, CurrentItem());
      SetStateUnlessSticky(a->State, kStateOpening);
      if (QTreeWidgetItem* selected = ListAttachments->currentItem()) SetStateIcon(*selected, a->State, State.Role);
    }
  }
  if (now) OpenAttachment(*now);
  SelectNext(ListAttachments);
}

void TFrameForumUni::OpenAttachment(TForumClientAttachment& Attachment) {
  bool handled = false;
  try {
    TForumWriteHold hold(State.DataLock);
    if (OnOpenAttachment) {
      // The handler is called under the write hold, so it must not take the data lock again. If it
      // leaves handled false, the attachment is opened from the temporary folder.
      OnOpenAttachment(Attachment.Type, Attachment.FileName, handled, Attachment.GetContent(), Attachment.Description);
    }
    if (!handled) Attachment.OpenInTempFolder(State.AttachmentFolder(), OpenFile);
  } catch (const Exception& e) {
    MsgError(e.Message());
  }
  TForumReadHold hold(State.DataLock);
  // The list is refilled only if the attachment belongs to the message now shown; after a download
  // the user may long have moved on.
  if (State.CurrentMessage && State.CurrentMessage->Contains(Attachment)) PostNotice(kForumNoticeAttachments, 0);
}

void TFrameForumUni::Refresh() {
  if (!SignedIn() || !storeOpen_) return;
  State.Refresh();
}

// ---- Links ----

bool TFrameForumUni::CopyConversationLink(bool SubjectWithId) {
  std::u16string text;
  {
    TForumReadHold hold(State.DataLock);
    TForumClientConversation* c = State.CurrentConversation;
    if (!c || !State.CurrentForum) return false;
    text = SubjectWithId ? ForumSubjectWithId(c->Subject, c->Id)
                         : ForumConversationLink(LinkPrefix, State.CurrentForum->Id, c->Id);
  }
  // CopyText, when set, takes the place of the clipboard. Either way the call comes after the
  // hold, with text that is already a copy.
  CopyText ? CopyText(text) : QGuiApplication::clipboard()->setText(ToQ(text));
  return true;
}

bool TFrameForumUni::CopyMessageLink() {
  std::u16string text;
  {
    TForumReadHold hold(State.DataLock);
    TForumClientMessage* m = State.CurrentMessage;
    if (!m || !State.CurrentConversation || !State.CurrentForum) return false;
    text = ForumMessageLink(LinkPrefix, State.CurrentForum->Id, State.CurrentConversation->Id, m->Id);
  }
  CopyText ? CopyText(text) : QGuiApplication::clipboard()->setText(ToQ(text));
  return true;
}

// ---- The view target ----

bool TFrameForumUni::IsForumLink(std::u16string_view Path) {
  TForumViewTarget target;
  // The parser expects a full link, so the prefix is put back: with prefix "app", the path "3/12"
  // becomes "app:forum/3/12". Only the verdict is used here, while ShowLink also keeps the parsed
  // target.
  return ParseForumLink(LinkPrefix + u":forum/" + std::u16string(Path), LinkPrefix, target);
}

bool TFrameForumUni::ShowLink(std::u16string_view Path) {
  TForumViewTarget target;
  if (!ParseForumLink(LinkPrefix + u":forum/" + std::u16string(Path), LinkPrefix, target)) return false;
  SetViewTarget(target);
  return true;
}

void TFrameForumUni::KeepViewTarget(const TForumViewTarget& Target) {
  pendingView_ = Target;
  // The threads' readiness check wants a conversation or a link name; a target naming only a forum still counts.
  State.SetPendingView(Target.Forum, Target.Conversation > 0 ? Target.Conversation : 0,
                       Target.LinkName.empty() && Target.Conversation <= 0 ? u"-" : Target.LinkName);
}

void TFrameForumUni::SetViewTarget(const TForumViewTarget& Target) {
  // The target is stored before the slots are checked. A listing that finishes in between then
  // already finds it, where the other order could leave the target waiting with no notice to come.
  KeepViewTarget(Target);
  // With the listings idle (or none under way) nothing else will say when the copy is ready: show it now.
  bool idle = true;
  {
    plat::TLockHold slotHold(State.SlotLock);
    for (int k : {kForumSignIn, kForumListForums, kForumListConversations, kForumListMessages})
      if (State.Slots[static_cast<size_t>(k)] && State.Slots[static_cast<size_t>(k)]->Status() != TForumStatus::Idle)
        idle = false;
  }
  if (idle && storeOpen_) PostNotice(kForumNoticePendingView, 0);
}

// The path is walked from forum to conversation to message, and a list is refilled only where the
// current item really changes. A null C or M ends the walk there with success.
bool TFrameForumUni::SelectViewTarget(TForumClientGroup* G, TForumClientConversation* C, TForumClientMessage* M) {
  // Each list is filled without the lock (it takes its own holds); the current item is set and tested under one.
  bool changed = false;
  {
    TForumWriteHold hold(State.DataLock);
    changed = State.CurrentForum != G;
    State.CurrentForum = G;
  }
  if (changed) {
    FillForums();
    TForumReadHold hold(State.DataLock);
    // Filling may have chosen another row, or another change may have come between the holds. The
    // deeper steps would then mix items of different forums, so the walk stops.
    if (State.CurrentForum != G) return false;
  }
  if (!C) return true;
  {
    TForumWriteHold hold(State.DataLock);
    changed = State.CurrentConversation != C;
    State.CurrentConversation = C;
  }
  if (changed) {
    FillConversations(false);
    TForumReadHold hold(State.DataLock);
    if (State.CurrentConversation != C) return false;
  }
  if (!M) return true;
  {
    TForumWriteHold hold(State.DataLock);
    changed = State.CurrentMessage != M;
    State.CurrentMessage = M;
  }
  if (changed) FillMessages(false);
  return true;
}

void TFrameForumUni::ShowPendingView() {
  if (!storeOpen_) return;
  TForumViewTarget target = pendingView_;
  // The target is taken out before it is shown, so a later notice does not show it again. If it
  // has to wait, KeepViewTarget puts it back.
  pendingView_ = {};
  State.SetPendingView(0, 0, u"");
  if (target.Forum <= 0) return;
  TForumClientGroup* g = nullptr;
  TForumClientConversation* c = nullptr;
  TForumClientMessage* m = nullptr;
  {
    TForumReadHold hold(State.DataLock);
    auto& forums = State.Store.Forums.Items;
    // The test comes before the decrement takes effect: with three forums i runs 2, 1, 0, and with
    // none the loop ends at once without wrapping. Of two forums with the same id the later one is
    // found.
    for (size_t i = forums.size(); i-- > 0 && !g;)
      if (forums[i]->Id == target.Forum) g = forums[i].get();
    if (g && g->Kind != u'h') {
      // A conversation number takes precedence, and the link name is looked up only without one. A
      // message that is not found leaves m null, and the conversation is still shown.
      if (target.Conversation > 0) {
        c = g->FindConversation(target.Conversation);
        if (c && target.Message > 0) m = c->FindMessage(target.Message);
      } else if (!target.LinkName.empty()) {
        c = g->FindConversationByLink(target.LinkName);
      }
    }
  }
  // A link that arrives before the sign-in may name what the copy from the last session does not hold yet: it
  // waits for the listings of the sign-in (a new conversation cannot be started before it either).
  if (!c && !SignedIn()) {
    KeepViewTarget(target);
    return;
  }
  if (!g || g->Kind == u'h' || (target.Conversation > 0 && !c)) return;
  // Either the selection was moved elsewhere, or the conversation was found and is now on view. In
  // both cases there is nothing to offer.
  if (!SelectViewTarget(g, c, m) || c) return;
  if (target.Conversation > 0) return;
  // No such conversation: offer to start it.
  const int answer = MsgMeta ? MsgMeta(target.Subject) : 2;
  if (answer == 0) return;
  // An answer of 1 starts a blank conversation; any other except 0 keeps the link name and subject
  // from the target. Without MsgMeta the answer is 2, so both are kept.
  if (answer == 1) target.LinkName.clear(), target.Subject.clear();
  {
    TForumWriteHold hold(State.DataLock);
    // The question was asked without the lock, so the user or a thread may have changed the
    // current forum meanwhile. The draft is made only if it is still the same one and of kind 'p'.
    if (State.CurrentForum != g || g->Kind != u'p') return;
    TForumClientConversation& made = g->NewDraftConversation(State.DraftContext());
    made.LinkName = target.LinkName;
    made.Subject = target.Subject;
  }
  // With a link name the draft carries the target's subject, so the focus goes to its message.
  // Without one it starts in the conversation list, at the new conversation's own row.
  if (!target.LinkName.empty()) {
    FillConversations(false);
    ListMessages->setFocus();
    FillMessages(true);
  } else {
    ListConversations->setFocus();
    FillConversations(true);
  }
}

}  // namespace forum
