// The forum panel's views: building the controls, filling the four lists from the copy, their order, the filter,
// the selection that drives the current items, the body editor, caption editing, the thread rows and the notices
// the threads post.
#include <QAbstractItemView>
#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <mutex>

#include "editorservices/QtText.h"
#include "editorservices/VQEditControl.h"
#include "forum/FrameForum.h"
#include "platform/datetime.h"
#include "windowbase/ControlNames.h"
#include "windowbase/QueuedCall.h"
#include "windowbase/URLLabel.h"

namespace forum {

namespace {

using edsvc::ToQ;
std::u16string U(const QString& S) { return S.toStdU16String(); }

// Gives back the object whose address SetData stored in column 0, or null for a missing item or a
// row without one. T must be the type SetData was called with, since only the bare address is kept
// and nothing can check it.
template <class T>
T* Data(QTreeWidgetItem* Item) {
  return Item ? reinterpret_cast<T*>(Item->data(0, Qt::UserRole).value<quintptr>()) : nullptr;
}
// The row does not own the object, and the address does not tell whether the object still exists.
// That is why the selection handlers look for it in the store before they make it current.
template <class T>
void SetData(QTreeWidgetItem& Item, T* Object) {
  Item.setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(Object)));
}

QTreeWidget* MakeList(QWidget* Parent, const QStringList& Headers) {
  auto* list = new QTreeWidget(Parent);
  list->setColumnCount(static_cast<int>(Headers.size()));
  list->setHeaderLabels(Headers);
  list->setHeaderHidden(Headers.size() <= 1);
  list->setRootIsDecorated(false);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setAllColumnsShowFocus(true);
  list->setUniformRowHeights(true);
  // No click or key opens an editor by itself. FillConversations and FillMessages make the one row
  // editable and open it with editItem.
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  return list;
}

// Compares addresses only and does not read through C, so the question can be asked even about a
// conversation the list no longer holds.
bool Holds(const TForumList<TForumClientConversation>& List, const TForumClientConversation* C) {
  return std::any_of(List.Items.begin(), List.Items.end(), [&](const auto& p) { return p.get() == C; });
}

}  // namespace

// A stored undo item is taken as the sign that the body was edited. It is passed to the base
// first, so Changed is called with the item already in the undo list.
TUndoItem* TForumBodyUndo::AddItem(TUndoItemPtr Item) {
  TUndoItem* stored = TUndoBase::AddItem(std::move(Item));
  if (Changed) Changed();
  return stored;
}

TFrameForumUni::TFrameForumUni(QWidget* Parent) : QWidget(Parent) {
  // -1 marks a kind without a row, and in ForumImages a forum image that is not set. Zero would
  // not do, as it is a valid row and image index.
  progressRows_.fill(-1);
  ForumImages.fill(-1);
  State.SetPanel(&threadSide_);
  // Dialogs and the opening of links and files go through function members, so they can be
  // exchanged by assigning others. The two file dialogs answer a cancel with an empty path, which
  // callers must take as "do nothing".
  MsgError = [this](const std::u16string& Text) { QMessageBox::warning(this, tr("Forum"), ToQ(Text)); };
  OpenUrl = [](const QUrl& Url) { QDesktopServices::openUrl(Url); };
  OpenFile = [](const std::u16string& Path) { QDesktopServices::openUrl(QUrl::fromLocalFile(ToQ(Path))); };
  DialogAddAttachment = [this] { return U(QFileDialog::getOpenFileName(this, tr("Attach a file"))); };
  DialogDownloadAttachment = [this](const std::u16string& Name, const std::u16string& Extension) {
    QFileDialog dialog(this, tr("Download the attachment"), ToQ(Name));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(ToQ(Extension));
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? U(dialog.selectedFiles().front())
                                                                                   : std::u16string();
  };
  MsgMeta = [this](const std::u16string& Subject) {
    QMessageBox box(QMessageBox::Question, tr("Forum"),
                    tr("The conversation \"%1\" does not exist yet. Do you want to start it?").arg(ToQ(Subject)),
                    QMessageBox::NoButton, this);
    QPushButton* with = box.addButton(tr("&Start it"), QMessageBox::AcceptRole);
    QPushButton* without = box.addButton(tr("Start &without the subject"), QMessageBox::ActionRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(with);
    box.exec();
    // 2 starts the conversation with the subject, 1 starts it without, and 0 is the cancel button
    // or a closed box.
    return box.clickedButton() == with ? 2 : box.clickedButton() == without ? 1 : 0;
  };
  BuildControls();
  BuildActions();
  UpdateActions();
}

TFrameForumUni::~TFrameForumUni() {
  // The state is closed first: once it has dropped the panel, no thread reaches it (not even one that outlives the
  // close bound below, which finds the state alive and closed), and nothing of the panel has gone yet.
  State.Close();
  Close();
  // The parser and the undo list are members, while the editor is a child widget that QWidget's
  // destructor deletes after the members have gone. Without these two calls the editor would be
  // left pointing at destroyed objects in between.
  EditMessage->SetSyntaxParser(nullptr);
  EditMessage->SetUndo(nullptr);
}

void TFrameForumUni::BuildControls() {
  ListGroups = MakeList(this, {tr("Forum")});
  ListConversations = MakeList(this, {tr("Subject"), tr("Messages"), tr("Started"), tr("Last post")});
  ListMessages = MakeList(this, {tr("Summary"), tr("Author"), tr("Posted"), tr("Edited")});
  ListAttachments = MakeList(this, {tr("Type"), tr("File name"), tr("Size")});
  ListProgress = MakeList(this, {tr("Request"), tr("Status")});
  ListProgress->setHeaderHidden(true);
  // These two lists sort by a header click and take the copy and delete keys, which reach ListKey
  // through eventFilter.
  for (QTreeWidget* list : {ListConversations, ListMessages}) {
    list->header()->setSectionsClickable(true);
    list->installEventFilter(this);
  }
  EditMessage = new TVQStringEditorControl(this);
  EditMessage->SetUndo(&UndoMessage);
  EditMessage->SetWordWrap(-1);
  EditMessage->SetSyntaxParser(&syntaxParserURL_);
  // Read-only until ShowBody finds a current message in the editing state, so nothing can be typed
  // that has no message to go to.
  EditMessage->SetReadOnly(true);
  syntaxParserURL_.OnClickURL = [this](TVQLinearEditor*, const std::u16string& S) { ClickAddress(S, false); };
  syntaxParserURL_.OnClickMail = [this](TVQLinearEditor*, const std::u16string& S) { ClickAddress(S, true); };
  // Changed is called from within the edit, so BodyChanged waits for the event loop and reads the
  // text once that edit has finished. The timer is bound to the panel and dies with it.
  UndoMessage.Changed = [this] { QTimer::singleShot(0, this, [this] { BodyChanged(); }); };
  TimerFilter = new QTimer(this);
  TimerFilter->setInterval(static_cast<int>(kForumFilterTick.count()));
  connect(TimerFilter, &QTimer::timeout, this, [this] { TimerFilterTimer(); });

  // Forums | conversations over messages | body over attachments, with the thread rows at the bottom.
  SplitterMessages = new QSplitter(Qt::Vertical);
  // Adding a widget to a splitter makes the splitter its parent. The layout at the end brings the
  // outermost splitter back under the panel, so the controls are still deleted with it.
  SplitterMessages->addWidget(ListConversations);
  SplitterMessages->addWidget(ListMessages);
  SplitterExtra = new QSplitter(Qt::Vertical);
  SplitterExtra->addWidget(EditMessage);
  SplitterExtra->addWidget(ListAttachments);
  SplitterExtra->setStretchFactor(0, 3);
  SplitterSubjects = new QSplitter(Qt::Horizontal);
  SplitterSubjects->addWidget(ListGroups);
  SplitterSubjects->addWidget(SplitterMessages);
  SplitterSubjects->addWidget(SplitterExtra);
  SplitterSubjects->setStretchFactor(1, 2);
  SplitterSubjects->setStretchFactor(2, 3);
  SplitterProgress = new QSplitter(Qt::Vertical);
  SplitterProgress->addWidget(SplitterSubjects);
  SplitterProgress->addWidget(ListProgress);
  SplitterProgress->setStretchFactor(0, 5);
  SplitterProgress->setSizes({600, 80});  // a few thread rows; the lists take the rest
  LabelNoForums = new QLabel(
      tr("The forum is read from the maker's server: it needs a connection to the Internet, and an account to "
         "post. Choose Sign in to load the forums."),
      this);
  LabelNoForums->setWordWrap(true);
  LabelNoForums->setMargin(8);
  for (auto [Control, Name] :
       std::initializer_list<std::pair<QObject*, const char*>>{{ListGroups, "ListGroups"},
                                                               {ListConversations, "ListConversations"},
                                                               {ListMessages, "ListMessages"},
                                                               {ListAttachments, "ListAttachments"},
                                                               {ListProgress, "ListProgress"},
                                                               {EditMessage, "EditMessage"},
                                                               {SplitterMessages, "SplitterMessages"},
                                                               {SplitterExtra, "SplitterExtra"},
                                                               {SplitterSubjects, "SplitterSubjects"},
                                                               {SplitterProgress, "SplitterProgress"},
                                                               {LabelNoForums, "LabelNoForums"}})
    Control->setObjectName(Name);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(LabelNoForums);
  layout->addWidget(SplitterProgress);

  connect(ListGroups, &QTreeWidget::itemSelectionChanged, this, [this] { GroupsSelectionChanged(); });
  connect(ListConversations, &QTreeWidget::itemSelectionChanged, this, [this] { ConversationsSelectionChanged(); });
  connect(ListMessages, &QTreeWidget::itemSelectionChanged, this, [this] { MessagesSelectionChanged(); });
  connect(ListAttachments, &QTreeWidget::itemSelectionChanged, this, [this] { AttachmentsSelectionChanged(); });
  connect(ListConversations->header(), &QHeaderView::sectionClicked, this, [this](int c) { SortConversationsBy(c); });
  connect(ListMessages->header(), &QHeaderView::sectionClicked, this, [this](int c) { SortMessagesBy(c); });
  // itemChanged also comes when code changes a row's text, icon or flags. The methods that do so
  // set filling_ first, and CaptionEdited ignores the signal while it is set.
  connect(ListConversations, &QTreeWidget::itemChanged, this,
          [this](QTreeWidgetItem* i, int c) { CaptionEdited(i, c); });
  connect(ListMessages, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* i, int c) { CaptionEdited(i, c); });
  connect(ListAttachments, &QTreeWidget::itemDoubleClicked, this, [this] { OpenCurrentAttachment(); });
}

QIcon TFrameForumUni::IconOf(TForumIcon Icon) const {
  // The style makes a new icon at every call, which costs more than the rest of a list row: a refill of the
  // conversations asks for one per row, so each is made once.
  QIcon& cached = icons_[static_cast<size_t>(Icon)];
  if (cached.isNull() && Icon != TForumIcon::None) cached = MakeIcon(Icon);
  return cached;
}

QIcon TFrameForumUni::MakeIcon(TForumIcon Icon) const {
  QStyle* s = style();
  switch (Icon) {
    case TForumIcon::Download: return s->standardIcon(QStyle::SP_ArrowDown);
    case TForumIcon::Edit: return s->standardIcon(QStyle::SP_FileDialogDetailedView);
    case TForumIcon::Login: return s->standardIcon(QStyle::SP_DialogYesButton);
    case TForumIcon::Open: return s->standardIcon(QStyle::SP_DialogOpenButton);
    case TForumIcon::Reply: return s->standardIcon(QStyle::SP_ArrowBack);
    case TForumIcon::Send: return s->standardIcon(QStyle::SP_ArrowForward);
    case TForumIcon::Delete: return s->standardIcon(QStyle::SP_TrashIcon);
    case TForumIcon::None: break;
  }
  return {};
}

void TFrameForumUni::SetStateIcon(QTreeWidgetItem& Item, char16_t StateLetter, char16_t Role) {
  const TForumIcon icon = ForumStateIcon(StateLetter, Role);
  Item.setIcon(0, IconOf(icon));
  // The icon's number is kept beside the image, since a QIcon cannot be asked which command it
  // stands for. It goes to column 1 because the same role in column 0 holds the object's address.
  Item.setData(1, Qt::UserRole, static_cast<int>(icon));
}

bool TFrameForumUni::JudgeRole() {
  TForumReadHold hold(State.DataLock);
  return State.Role == u'j';
}

// ---- Filling ----

void TFrameForumUni::FillForums() {
  // While filling_ is set the selection handlers return at once. Clearing and refilling the list
  // therefore cannot change the current forum halfway through, when the rows and the state do not
  // yet agree.
  filling_ = true;
  ListGroups->clear();
  QTreeWidgetItem* select = nullptr;
  bool noCurrent = false;
  {
    // For writing: a hidden forum stops being the current one.
    TForumWriteHold hold(State.DataLock);
    for (const auto& g : State.Store.Forums.Items) {
      if (g->Kind == u'h') {
        if (State.CurrentForum == g.get()) State.CurrentForum = nullptr;
        continue;
      }
      auto* item = new QTreeWidgetItem(ListGroups, {ToQ(g->Name)});
      SetData(*item, g.get());
      const int image = ForumImageOf(g->Name);
      // Stored one role above the object's address, so that the two do not overwrite each other.
      if (image >= 0) item->setData(0, Qt::UserRole + 1, ForumImages[static_cast<size_t>(image)]);
      if (image >= 0) item->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
      if (State.CurrentForum == g.get()) select = item;
    }
    // The current forum keeps its row. Without one the default forum is chosen, and if that is not
    // listed either, the first row.
    if (!select) {
      for (int i = 0; i < ListGroups->topLevelItemCount() && !select; ++i)
        if (Data<TForumClientGroup>(ListGroups->topLevelItem(i))->Id == DefaultForumId)
          select = ListGroups->topLevelItem(i);
    }
    if (!select && ListGroups->topLevelItemCount() > 0) select = ListGroups->topLevelItem(0);
    noCurrent = !State.CurrentForum;
  }
  // filling_ is still set, so this marks the row without running the handler. The conversations
  // are not refilled when the current forum is merely shown again.
  if (select) ListGroups->setCurrentItem(select);
  LabelNoForums->setVisible(ListGroups->topLevelItemCount() == 0);
  filling_ = false;
  // With no forum current yet, the handler is run by hand: it makes the marked forum current and
  // fills the conversations.
  if (noCurrent && select) GroupsSelectionChanged();
  // Without a forum there is nothing to select, so the lists and the body are emptied through the
  // same path as an empty conversation list.
  if (!select) FillConversations(false);
  UpdateActions();
}

void TFrameForumUni::FillConversations(bool EditCaption) {
  // The fill applies the filter as it now stands, so a refill still waiting on the timer would
  // only repeat it.
  TimerFilter->stop();
  filling_ = true;
  ListConversations->clear();
  QTreeWidgetItem* select = nullptr;
  {
    // For writing: an empty list clears the current conversation, message and attachment.
    TForumWriteHold hold(State.DataLock);
    TForumClientGroup* g = State.CurrentForum;
    std::vector<TForumClientConversation*> shown;
    if (g) {
      // Drafts are kept in a list of their own and are filtered like the rest. The order they are
      // gathered in matters only for rows the comparison finds equal, since stable_sort leaves
      // those as they are.
      for (const auto& c : g->Drafts.Items)
        if (filter_.empty() || c->Matches(filter_)) shown.push_back(c.get());
      for (const auto& c : g->Conversations.Items)
        if (c->State != kStatePlaceholder && (filter_.empty() || c->Matches(filter_))) shown.push_back(c.get());
    }
    std::stable_sort(shown.begin(), shown.end(),
                     [this](auto* a, auto* b) { return ForumConversationBefore(*a, *b, conversationSort_); });
    const TDateTime now = plat::Now();
    QList<QTreeWidgetItem*> items;
    for (TForumClientConversation* c : shown) {
      const int32_t pending = c->HasPending() ? static_cast<int32_t>(c->Pending->Count()) : 0;
      QStringList columns{ToQ(c->Subject), ToQ(ForumCountsText(c->OwnCount(), pending, c->MessageCount)),
                          ToQ(RelativeTimeText(c->Started, now, State.ClockOffset))};
      // The last column stays empty when nothing was posted after the start. A row with fewer
      // texts than columns is valid in Qt.
      if (c->LastPost > c->Started) columns << ToQ(RelativeTimeText(c->LastPost, now, State.ClockOffset));
      auto* item = new QTreeWidgetItem(columns);
      SetData(*item, c);
      SetStateIcon(*item, c->State, State.Role);
      if (c == State.CurrentConversation) select = item;
      items << item;
    }
    // Rows made apart and added at once: the list lays itself out once, not once per row.
    ListConversations->addTopLevelItems(items);
    // Cleared only when no row is left. If the filter merely hides the current conversation, the
    // first remaining row is selected below and its handler sets the new one.
    if (!select && ListConversations->topLevelItemCount() == 0) {
      State.CurrentConversation = nullptr;
      State.CurrentMessage = nullptr;
      State.CurrentAttachment = nullptr;
    }
  }
  filling_ = false;
  if (select) {
    // filling_ is off by now, so this runs ConversationsSelectionChanged. The hold has ended as
    // well, which matters because that handler takes DataLock for writing itself.
    ListConversations->setCurrentItem(select);
    ListConversations->scrollToItem(select);
    // A refill during a caption edit has deleted the row and its editor with it, so the flag opens
    // the editor again on the new row.
    if (EditCaption || editingConversation_) {
      filling_ = true;
      // Changing the flags sends itemChanged. Without filling_ around it, CaptionEdited could take
      // it for the end of an edit.
      select->setFlags(select->flags() | Qt::ItemIsEditable);
      filling_ = false;
      editingConversation_ = true;
      captionBefore_ = U(select->text(0));
      ListConversations->editItem(select, 0);
    }
    FillMessages(false);
  } else if (ListConversations->topLevelItemCount() == 0) {
    // No selection is left to lead to the other lists, so they and the body are emptied here
    // directly.
    ListMessages->clear();
    ListAttachments->clear();
    loadingBody_ = true;
    EditMessage->SetText(u"");
    EditMessage->SetReadOnly(true);
    loadingBody_ = false;
  } else {
    // The current conversation is not among the rows. Selecting the first one makes it current
    // through the selection handler, which then fills the messages.
    ListConversations->setCurrentItem(ListConversations->topLevelItem(0));
  }
  UpdateActions();
}

void TFrameForumUni::FillMessages(bool EditCaption) {
  filling_ = true;
  ListMessages->clear();
  QTreeWidgetItem* select = nullptr;
  TForumClientMessage* current = nullptr;
  {
    // For writing: an empty list clears the current message and attachment.
    TForumWriteHold hold(State.DataLock);
    TForumClientConversation* c = State.CurrentConversation;
    std::vector<TForumClientMessage*> shown;
    if (c) {
      // If the conversation itself matches the filter, all its messages are shown. Otherwise it is
      // listed for the sake of some message, and each message has to match on its own.
      const bool each = !filter_.empty() && !c->MatchesItself(filter_);
      auto take = [&](TForumClientMessage* m) {
        if (!each || m->Matches(filter_)) shown.push_back(m);
      };
      if (c->Pending)
        for (const auto& m : c->Pending->Items) take(m.get());
      for (const auto& m : c->Messages.Items) {
        if (m->State == kStatePlaceholder) continue;
        // A posted message that is being edited has a pending copy with the same Id. Only the
        // pending one is listed, or the message would appear twice.
        const bool edited = c->Pending && std::any_of(c->Pending->Items.begin(), c->Pending->Items.end(),
                                                      [&](const auto& p) { return p->Id == m->Id; });
        if (!edited) take(m.get());
      }
    }
    std::stable_sort(shown.begin(), shown.end(),
                     [this](auto* a, auto* b) { return ForumMessageBefore(*a, *b, messageSort_); });
    const TDateTime now = plat::Now();
    QList<QTreeWidgetItem*> items;
    for (TForumClientMessage* m : shown) {
      QStringList columns{ToQ(m->Summary), ToQ(m->Author), ToQ(RelativeTimeText(m->Posted, now, State.ClockOffset))};
      // As with the last post of a conversation, the column stays empty unless the edit is later
      // than the posting.
      if (m->Edited > m->Posted) columns << ToQ(RelativeTimeText(m->Edited, now, State.ClockOffset));
      auto* item = new QTreeWidgetItem(columns);
      SetData(*item, m);
      SetStateIcon(*item, m->State, State.Role);
      if (m == State.CurrentMessage) select = item;
      items << item;
    }
    ListMessages->addTopLevelItems(items);
    if (!select) {
      // A draft first; else the last new or updated message; else the first.
      for (int i = 0; i < ListMessages->topLevelItemCount() && !select; ++i) {
        const char16_t s = Data<TForumClientMessage>(ListMessages->topLevelItem(i))->State;
        if (s == kStateEditing || s == kStateReply || s == kStateSending) select = ListMessages->topLevelItem(i);
      }
      for (int i = ListMessages->topLevelItemCount(); i-- > 0 && !select;) {
        const char16_t s = Data<TForumClientMessage>(ListMessages->topLevelItem(i))->State;
        if (s == kStateNew || s == kStateUpdated) select = ListMessages->topLevelItem(i);
      }
      if (!select && ListMessages->topLevelItemCount() > 0) select = ListMessages->topLevelItem(0);
      if (!select) {
        State.CurrentMessage = nullptr;
        State.CurrentAttachment = nullptr;
      }
    }
    // Read while the lock is held, because the comparison with the selected row takes place after
    // it has been released.
    current = State.CurrentMessage;
  }
  filling_ = false;
  if (select) {
    const bool same = Data<TForumClientMessage>(select) == current;
    ListMessages->setCurrentItem(select);
    ListMessages->scrollToItem(select);
    // The message was already the current one, but its body or attachments may have changed, so
    // the handler is run explicitly to load both again.
    if (same) MessagesSelectionChanged();
    // Works as in FillConversations: the editor is opened on request, or again when a refill has
    // removed it during an edit.
    if (EditCaption || editingMessage_) {
      filling_ = true;
      select->setFlags(select->flags() | Qt::ItemIsEditable);
      filling_ = false;
      editingMessage_ = true;
      captionBefore_ = U(select->text(0));
      ListMessages->editItem(select, 0);
    }
  } else {
    loadingBody_ = true;
    EditMessage->SetText(u"");
    EditMessage->SetReadOnly(true);
    loadingBody_ = false;
    ListAttachments->clear();
  }
  UpdateActions();
}

void TFrameForumUni::FillAttachments() {
  filling_ = true;
  ListAttachments->clear();
  QTreeWidgetItem* select = nullptr;
  {
    // For writing: an empty list clears the current attachment.
    TForumWriteHold hold(State.DataLock);
    std::vector<TForumClientAttachment*> shown;
    if (TForumClientMessage* m = State.CurrentMessage) {
      // Attachments waiting to be sent are listed together with the posted ones. The sort by file
      // name then mixes the two groups, and only the state icon tells them apart.
      if (m->Pending)
        for (const auto& a : m->Pending->Items) shown.push_back(a.get());
      for (const auto& a : m->Attachments.Items)
        if (a->State != kStatePlaceholder) shown.push_back(a.get());
    }
    std::stable_sort(shown.begin(), shown.end(), [](auto* a, auto* b) { return ForumAttachmentBefore(*a, *b); });
    for (TForumClientAttachment* a : shown) {
      auto* item =
          new QTreeWidgetItem(ListAttachments, {ToQ(a->TypeCaption()), ToQ(a->FileName), ToQ(SizeText(a->Size))});
      SetData(*item, a);
      SetStateIcon(*item, a->State, State.Role);
      if (a == State.CurrentAttachment) select = item;
    }
    // The current attachment is kept if it is still listed, else the first takes its place, so a
    // message with attachments has one selected after a fill.
    if (!select && ListAttachments->topLevelItemCount() > 0) select = ListAttachments->topLevelItem(0);
    if (!select) State.CurrentAttachment = nullptr;
  }
  filling_ = false;
  if (select) {
    ListAttachments->setCurrentItem(select);
    ListAttachments->scrollToItem(select);
    // Stores the selected row as the current attachment, also when it is a different one from
    // before the fill. It comes after the hold has ended, because the handler takes the lock
    // itself.
    AttachmentsSelectionChanged();
  }
  UpdateActions();
}

void TFrameForumUni::ShowBody() {
  loadingBody_ = true;
  {
    TForumReadHold hold(State.DataLock);
    if (TForumClientMessage* m = State.CurrentMessage) {
      EditMessage->SetText(m->Body);
      // Only a message in the editing state can be typed into. Drafts in the reply or sending
      // state are shown read-only, like posted messages.
      EditMessage->SetReadOnly(m->State != kStateEditing);
    } else {
      EditMessage->SetText(u"");
      EditMessage->SetReadOnly(true);
    }
  }
  // The undo items belong to the text shown before. If they stayed, an undo could bring parts of
  // another message into this one.
  UndoMessage.Clear();
  loadingBody_ = false;
}

void TFrameForumUni::BodyChanged() {
  // A text that is being loaded or is read-only is not the user's work and must not be written
  // back.
  if (loadingBody_ || EditMessage->LinearEditor()->GetReadOnly()) return;
  TForumWriteHold hold(State.DataLock);
  // The call comes through the event loop, so the current message is looked up and its state
  // tested again under the lock. The whole text is copied, not just the change.
  if (State.CurrentMessage && State.CurrentMessage->State == kStateEditing)
    State.CurrentMessage->Body = EditMessage->Text();
}

// ---- Order ----

void TFrameForumUni::SortConversationsBy(int Column) {
  // Signed out, a header click leaves both the order and the list as they are.
  if (!SignedIn()) return;
  conversationSort_ = ForumNextConversationMode(Column, conversationSort_);
  FillConversations(false);
}

void TFrameForumUni::SortMessagesBy(int Column) {
  if (!SignedIn()) return;
  {
    TForumReadHold hold(State.DataLock);
    if (!State.CurrentConversation) return;
  }
  // The lock is needed only for the test above and has been released by now, since FillMessages
  // takes it for writing.
  messageSort_ = ForumNextMessageMode(Column, messageSort_);
  FillMessages(false);
}

// ---- Filter ----

void TFrameForumUni::SetFilter(const std::u16string& Text) {
  const std::u16string f = ForumFilterText(Text);
  // Compared in the trimmed, lower-case form, so typing a blank at the end or changing the case
  // does not start a refill.
  if (f == filter_) return;
  filter_ = f;
  bool forum = false;
  {
    TForumReadHold hold(State.DataLock);
    forum = State.CurrentForum;
  }
  if (forum) {
    // Each change sets the count back to zero, so the list is refilled only after a pause in the
    // typing. Without a current forum the filter is still stored and takes effect at the next
    // fill.
    filterTicks_ = 0;
    TimerFilter->start();
  }
}

void TFrameForumUni::TimerFilterTimer() {
  // The timer repeats until the count is reached. With a limit of 3, for example, the first two
  // ticks return here and the third refills the list.
  if (++filterTicks_ < kForumFilterTicks) return;
  TimerFilter->stop();
  {
    TForumReadHold hold(State.DataLock);
    if (!State.CurrentForum) return;
  }
  FillConversations(false);
}

// ---- Selection ----

void TFrameForumUni::GroupsSelectionChanged() {
  if (filling_) return;
  auto items = ListGroups->selectedItems();
  TForumClientGroup* g = items.isEmpty() ? nullptr : Data<TForumClientGroup>(items.front());
  {
    TForumWriteHold hold(State.DataLock);
    // A forum that the store no longer finds is treated as no selection, so it cannot become the
    // current one.
    if (g && !State.Store.FindForum(g->Id)) g = nullptr;
    // Selecting the same forum again must not refill the conversations, which would build every
    // row anew for nothing.
    if (g == State.CurrentForum) return;
    State.CurrentForum = g;
  }
  FillConversations(false);
}

void TFrameForumUni::ConversationsSelectionChanged() {
  if (filling_) return;
  auto items = ListConversations->selectedItems();
  auto* c = items.isEmpty() ? nullptr : Data<TForumClientConversation>(items.front());
  bool download = false;
  {
    TForumWriteHold hold(State.DataLock);
    TForumClientGroup* g = State.CurrentForum;
    // The row's address is accepted only if the current forum holds it among its posted
    // conversations or its drafts. Otherwise nothing is made current.
    if (c && !(g && (Holds(g->Conversations, c) || Holds(g->Drafts, c)))) c = nullptr;
    State.CurrentConversation = c;
    // A posted conversation whose messages the copy lacks (or has older than its last post) is downloaded; the
    // thread of kind 5 is started for it when none runs.
    bool running = false;
    {
      // SlotLock is taken while DataLock is held. Code that needs both must take them in this
      // order, or two threads could wait for each other.
      plat::TLockHold slotHold(State.SlotLock);
      running = State.Slots[kForumDownloadConversation] != nullptr;
    }
    // A draft is never queued, as the server has no messages for it. While the slot is taken, the
    // tests for being up to date and signed in are skipped.
    download = c && !g->IsDraft(*c) && (running || (!c->UpToDate() && SignedIn()));
    if (download) {
      TForumItem item;
      item.Group = g;
      item.Conversation = c;
      Queue(kForumDownloadConversation, item);
    }
  }
  // Called after the hold has ended, because FillMessages takes DataLock for writing itself.
  FillMessages(false);
}

void TFrameForumUni::MessagesSelectionChanged() {
  if (filling_) return;
  auto items = ListMessages->selectedItems();
  auto* m = items.isEmpty() ? nullptr : Data<TForumClientMessage>(items.front());
  {
    TForumWriteHold hold(State.DataLock);
    TForumClientConversation* c = State.CurrentConversation;
    // The message must belong to the current conversation, either as the posted one found under
    // its Id or as a pending one. The comparison of addresses matters, since a posted message and
    // its pending copy share the Id.
    if (m && !(c && (c->FindMessage(m->Id) == m || c->ContainsPending(*m)))) m = nullptr;
    // An attachment belongs to its message, so it is dropped when the message changes. When the
    // same message is selected again it stays, and FillAttachments can find its row.
    if (State.CurrentMessage != m) State.CurrentAttachment = nullptr;
    State.CurrentMessage = m;
  }
  ShowBody();
  FillAttachments();
}

void TFrameForumUni::AttachmentsSelectionChanged() {
  if (filling_) return;
  auto items = ListAttachments->selectedItems();
  auto* a = items.isEmpty() ? nullptr : Data<TForumClientAttachment>(items.front());
  TForumWriteHold hold(State.DataLock);
  TForumClientMessage* m = State.CurrentMessage;
  // Accepts an attachment only from the current message, posted or pending. A row left over from
  // another message clears the current attachment.
  const bool mine = a && m &&
                    (m->Contains(*a) || (m->Pending && std::any_of(m->Pending->Items.begin(), m->Pending->Items.end(),
                                                                   [&](const auto& p) { return p.get() == a; })));
  State.CurrentAttachment = mine ? a : nullptr;
}

// ---- Caption editing ----

void TFrameForumUni::CaptionEdited(QTreeWidgetItem* Item, int Column) {
  if (filling_ || Column != 0) return;
  const bool conversation = Item->treeWidget() == ListConversations;
  // A change of column 0 counts as a caption edit only while the flag of that list is set. This
  // separates it from other changes of the row.
  if (conversation ? !editingConversation_ : !editingMessage_) return;
  const std::u16string full = U(Item->text(0));
  const std::u16string cut = ForumCutCaption(full);
  filling_ = true;
  // The row was made editable for this one edit. The next edit has to come through a fill with
  // EditCaption, which sets the flag again.
  Item->setFlags(Item->flags() & ~Qt::ItemIsEditable);
  if (cut != full) Item->setText(0, ToQ(cut));
  {
    TForumWriteHold hold(State.DataLock);
    TForumClientConversation* c = State.CurrentConversation;
    TForumClientMessage* m = State.CurrentMessage;
    if (conversation) {
      editingConversation_ = false;
      if (c) {
        // This must come before the subject is overwritten below, because it compares with the old
        // one. If subject and summary are both "Help" and the subject becomes "Help me", the
        // summary follows; a summary that already differs is kept.
        if (m && (m->Summary.empty() || m->Summary == c->Subject)) {
          m->Summary = cut;
          if (auto* selected = ListMessages->currentItem()) selected->setText(0, ToQ(cut));
        }
        c->Subject = cut;
      }
    } else {
      editingMessage_ = false;
      // The reverse case: a conversation without a subject takes it from the summary just typed,
      // while an existing subject is left alone.
      if (c && c->Subject.empty()) {
        c->Subject = cut;
        if (auto* selected = ListConversations->currentItem()) selected->setText(0, ToQ(cut));
      }
      if (m) m->Summary = cut;
    }
    // A cut text is kept whole in an empty body, so that nothing the user typed is lost.
    if (cut != full && m && m->State == kStateEditing && m->Body.empty()) {
      m->Body = full;
      loadingBody_ = true;
      EditMessage->SetText(full);
      loadingBody_ = false;
    }
  }
  filling_ = false;
  // Shown only after the lock is released. The message box runs its own event loop, in which
  // notices are handled, and the fills they start need DataLock.
  if (cut != full) MsgError(u"The text was shortened to " + std::u16string(u"100") + u" characters.");
  if (EditMessage->isEnabled() && EditMessage->isVisible()) EditMessage->setFocus();
}

void TFrameForumUni::EndCaptionEdit() {
  for (QTreeWidget* list : {ListConversations, ListMessages}) {
    QTreeWidgetItem* item = list->currentItem();
    // indexWidget returns the open editor of the current cell, or null when none is open, and such
    // a list is passed over.
    QWidget* editor = item ? list->indexWidget(list->currentIndex()) : nullptr;
    if (!editor) continue;
    // What leaving the editor does: the text is stored, then the editor closes.
    QMetaObject::invokeMethod(list, "commitData", Q_ARG(QWidget*, editor));
    QMetaObject::invokeMethod(list, "closeEditor", Q_ARG(QWidget*, editor),
                              Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
  }
  EditMessage->setFocus();
}

// ---- Keys and clicks ----

bool TFrameForumUni::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::KeyPress && (Watched == ListConversations || Watched == ListMessages)) {
    // While a caption is being edited, the keys are left to the normal handling. Otherwise true is
    // returned for a handled key, which keeps the list from acting on it too.
    if (!editingConversation_ && !editingMessage_ &&
        ListKey(static_cast<QTreeWidget*>(Watched), *static_cast<QKeyEvent*>(Event)))
      return true;
  }
  return QWidget::eventFilter(Watched, Event);
}

bool TFrameForumUni::ListKey(QTreeWidget* List, QKeyEvent& Key) {
  // Reduced to the three modifiers so that they can be compared exactly: Ctrl+Shift+C is then not
  // taken for Ctrl+C, and a keypad flag does not disturb the test.
  const auto mods = Key.modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
  if (List == ListConversations) {
    if (Key.key() == Qt::Key_C && mods == Qt::ControlModifier) return CopyConversationLink(false), true;
    if (Key.key() == Qt::Key_C && mods == (Qt::ControlModifier | Qt::ShiftModifier))
      return CopyConversationLink(true), true;
    // Without the judge role the key is not taken and goes on to the list's own handling.
    if (Key.key() == Qt::Key_A && mods == Qt::ControlModifier && JudgeRole()) {
      DeleteConversation(true);
      return true;
    }
  } else if (Key.key() == Qt::Key_C && mods == Qt::ControlModifier) {
    CopyMessageLink();
    return true;
  }
  return false;
}

void TFrameForumUni::ClickAddress(const std::u16string& Address, bool Mail) {
  QString text = ToQ(Address);
  // A mail address in a body usually comes without a scheme and would not be recognised as mail.
  // One that already has it, in any case of letters, is left as it is.
  if (Mail && !text.startsWith(QStringLiteral("mailto:"), Qt::CaseInsensitive)) text.prepend(QStringLiteral("mailto:"));
  // A body comes from the forum: only web and mail addresses are opened, never a file or another scheme.
  if (const std::optional<QUrl> url = wb::LinkToOpen(text)) OpenUrl(*url);
}

// ---- Threads ----

void TFrameForumUni::PostNotice(int Notice, int WParam) {
  // A notice still queued when the panel goes is dropped with it (the queued call belongs to the panel).
  wb::PostQueued(this, [this, Notice, WParam] { HandleNotice(Notice, WParam); });
}

void TFrameForumUni::HandleNotice(int Notice, int WParam) {
  if (closing_) return;
  // Handled before the test for an open store, because the thread rows do not depend on the store.
  // The other notices fill lists from it and are dropped while it is closed.
  if (Notice == kForumNoticeStatus) {
    UpdateProgressRow(WParam);
    UpdateActions();
    return;
  }
  if (!storeOpen_) return;
  switch (Notice) {
    case kForumNoticeForums:
      FillForums();
      // The first forum list after a sign-in starts the listings.
      if (listAfterSignIn_ && SignedIn()) {
        // Cleared before the call, so that further forum lists arriving later do not start the
        // listings again.
        listAfterSignIn_ = false;
        Refresh();
      }
      break;
    case kForumNoticeConversations: FillConversations(false); break;
    case kForumNoticeMessages: FillMessages(false); break;
    case kForumNoticeAttachments: FillAttachments(); break;
    case kForumNoticeOpen: {
      TForumClientAttachment* a = nullptr;
      {
        TForumReadHold hold(State.DataLock);
        a = State.PopOpen();
      }
      if (a) OpenAttachment(*a);
      break;
    }
    case kForumNoticePendingView: ShowPendingView(); break;
    default: break;
  }
}

void TFrameForumUni::UpdateProgressRow(int Kind) {
  if (Kind < 0 || Kind >= kForumKinds) return;
  // Holds the row number of this kind in ListProgress, or -1 for none. It is a reference, so
  // assigning to it updates progressRows_ itself.
  int& row = progressRows_[static_cast<size_t>(Kind)];
  // Held for the whole method, so the thread found in the slot is still there when its status is
  // read.
  plat::TLockHold slotHold(State.SlotLock);
  const auto& thread = State.Slots[static_cast<size_t>(Kind)];
  if (thread) {
    if (row < 0) {
      new QTreeWidgetItem(ListProgress, {ToQ(ForumKindCaption(Kind)), QString()});
      row = ListProgress->topLevelItemCount() - 1;
    }
    QTreeWidgetItem* item = ListProgress->topLevelItem(row);
    const TForumStatus status = thread->Status();
    item->setText(1, ToQ(ForumStatusCaption(status)));
    const int s = static_cast<int>(status);
    // Status 0 has no icon, 1 to 3 show the running one, and anything above shows a warning.
    item->setIcon(1, s == 0   ? QIcon()
                     : s <= 3 ? IconOf(TForumIcon::Login)
                              : style()->standardIcon(QStyle::SP_MessageBoxWarning));
  } else if (row >= 0) {
    delete ListProgress->takeTopLevelItem(row);
    // The rows below move up by one, so their numbers must follow. If row 0 goes while other kinds
    // have rows 1 and 2, these become 0 and 1. This kind's own number is reset only afterwards,
    // because the loop compares with it.
    for (int& other : progressRows_)
      if (other > row) --other;
    row = -1;
  }
}

// ---- The error dialog of the threads ----

bool TFrameForumUni::Showing() const { return errorBox_ && errorBox_->isVisible(); }

void TFrameForumUni::AddLines(const std::vector<std::u16string>& Lines) {
  // The text grows even when no box exists yet, but ExecuteMessage starts again from its own text.
  // Lines meant for an open box must therefore be added after that call.
  for (const auto& l : Lines) errorText_ += u"\n" + l;
  if (errorBox_) errorBox_->setText(ToQ(errorText_));
}

void TFrameForumUni::ExecuteMessage(const std::u16string& Text) {
  errorText_ = Text;
  if (!errorBox_) {
    errorBox_ = new QMessageBox(QMessageBox::Warning, tr("Forum"), QString(), QMessageBox::Ok, this);
    // Non-modal, so show returns at once and the panel stays usable. The box is made once, belongs
    // to the panel and is used again for later messages.
    errorBox_->setWindowModality(Qt::NonModal);
  }
  errorBox_->setText(ToQ(errorText_));
  errorBox_->show();
}

// ---- The docked variant ----

TFrameForumDXUni::TFrameForumDXUni(QWidget* Parent) : TFrameForumUni(Parent) {
  BarDockConversation = new QWidget(this);
  BarDockMessage = new QWidget(this);
  BarDockAttachment = new QWidget(this);
  BarDockConversation->setObjectName("BarDockConversation");
  BarDockMessage->setObjectName("BarDockMessage");
  BarDockAttachment->setObjectName("BarDockAttachment");
  // The docks start as empty boxes with a vertical layout, ready for a toolbar to be added above
  // each list.
  for (QWidget* dock : {BarDockConversation, BarDockMessage, BarDockAttachment}) {
    dock->setLayout(new QVBoxLayout);
    dock->layout()->setContentsMargins(0, 0, 0, 0);
  }
  // Each dock sits above the list its toolbar works on.
  auto wrap = [](QWidget* Dock, QWidget* List) {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Dock);
    layout->addWidget(List, 1);
    return box;
  };
  // Wrapping a list takes it out of its splitter, so the box can go in at the place that became
  // free. After this line the splitter holds the conversation box and the plain message list; the
  // next line replaces that list in the same way.
  SplitterMessages->insertWidget(0, wrap(BarDockConversation, ListConversations));
  SplitterMessages->insertWidget(1, wrap(BarDockMessage, ListMessages));
  SplitterExtra->insertWidget(1, wrap(BarDockAttachment, ListAttachments));
  // setSizes does not send splitterMoved, so the panel's own fitting is not mistaken for a move by
  // the user.
  connect(SplitterSubjects, &QSplitter::splitterMoved, this, [this] { columnsMovedByUser_ = true; });
}

// The left column only shrinks, to an eighth of the width or LeftMin. The middle only grows,
// towards its need, as long as a third is left for the right. For a total of 1200 with columns
// 400, 180 and 620, a need of 500 and a minimum of 100, the result is 150, 500 and 550. At 600
// with 200, 180 and 220 it is 100, 300 and 200.
std::array<int, 3> FitForumColumns(int Total, const std::array<int, 3>& Current, int MiddleNeed, int LeftMin) {
  const int left = std::min(Current[0], std::max(LeftMin, Total / 8));
  const int middle = std::max(Current[1], std::min(MiddleNeed, Total - left - Total / 3));
  return {left, middle, Total - left - middle};
}

void TFrameForumDXUni::resizeEvent(QResizeEvent* Event) {
  TFrameForumUni::resizeEvent(Event);
  // Until the user moves the columns, each new width of the panel is shared out again: the splitter's own share
  // left the middle column about 180 px wide, hiding the conversation commands and the filter box behind the
  // toolbar's overflow button. Once the layout has settled, so that the toolbars know their widths.
  if (columnsMovedByUser_ || fitQueued_) return;
  // Several resize events before the event loop runs again lead to one fitting, not one each.
  fitQueued_ = true;
  QTimer::singleShot(0, this, [this] {
    fitQueued_ = false;
    // Tested again, because the user may have moved a column between the resize and this call.
    if (!columnsMovedByUser_) FitColumnsToToolbars();
  });
}

void TFrameForumDXUni::FitColumnsToToolbars() {
  const QList<int> sizes = SplitterSubjects->sizes();
  // The fitting knows exactly three columns. With another number of widgets in the splitter, the
  // sizes are left alone.
  if (sizes.size() != 3) return;
  const int total = sizes[0] + sizes[1] + sizes[2];
  // Before the first layout the widths can all be zero, and there is nothing to share out.
  if (total <= 0) return;
  // The conversation and message toolbars sit in the same column, so the wider of the two sets its
  // need.
  const int middleNeed = std::max(BarDockConversation->sizeHint().width(), BarDockMessage->sizeHint().width());
  const std::array<int, 3> fitted =
      FitForumColumns(total, {sizes[0], sizes[1], sizes[2]}, middleNeed, ListGroups->minimumSizeHint().width());
  SplitterSubjects->setSizes({fitted[0], fitted[1], fitted[2]});
}

}  // namespace forum
