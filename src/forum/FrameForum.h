// The forum panel: the forums, the conversations of the current forum, the messages of the current conversation
// with the body of the current one, its attachments, and a row per request thread with its status. It follows
// the forum copy and the request threads (which post their notices to it as queued calls), turns the user's
// commands into changes of the copy and work for the threads, and offers the main window its forum side
// (IForumHost).
//
// Everything here runs on the window thread. Lists are rebuilt from the copy under a read hold of the forum data
// lock; edits of captions and of the body take a write hold. No dialog is shown while a lock is held. Dialogs go
// through replaceable functions so that a test can answer them.
#pragma once

#include <QIcon>
#include <QWidget>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "editor/UndoBase.h"
#include "editorfeatures/SyntaxURL.h"
#include "forum/ForumThreads.h"
#include "forum/FrameForumText.h"
#include "mainwindow/ForumHost.h"

class QAction;
class QImage;
class QMessageBox;
class QSplitter;
class QTimer;
class QLabel;
class QTreeWidget;
class QTreeWidgetItem;
class QUrl;
class TVQStringEditorControl;

namespace forum {

// The body editor's undo list, which also tells the panel that the body changed.
class TForumBodyUndo : public TUndoBase {
 public:
  using TUndoBase::TUndoBase;
  std::function<void()> Changed;
  TUndoItem* AddItem(TUndoItemPtr Item) override;
};

// What the sign-in dialog returns.
struct TForumSignInData {
  std::u16string Server, User, Password;
  bool Remember = false;
};

// How long Close waits for the request threads before it gives up on them.
inline constexpr std::chrono::milliseconds kForumCloseBound{10000};

class TFrameForumUni : public QWidget, public IForumHost, public TForumMessenger {
 public:
  explicit TFrameForumUni(QWidget* Parent = nullptr);
  ~TFrameForumUni() override;

  // ---- The client ----
 private:
  TForumClient client_;  // before State, which refers to what it holds

 public:
  // The client state, shared with the request threads: one that outlives the panel keeps it alive.
  TForumClientState& State = *client_;
  // Where the copy is kept (empty: none; the store counts as open once Open ran).
  const std::u16string& StoreFileName() const { return storeFileName_; }
  void SetStoreFileName(std::u16string Name) { storeFileName_ = std::move(Name); }
  // Loads the copy from StoreFileName and lists it. The store is open afterwards, also when the file was missing.
  void Open();
  bool StoreOpen() const { return storeOpen_; }

  // ---- Host properties ----
  // (type, file name, handled, content, description): opens an attachment in the program itself.
  std::function<void(int32_t Type, const std::u16string& FileName, bool& Handled, TMemoryStream* Content,
                     const std::u16string& Description)>
      OnOpenAttachment;
  // (type, description, stream): an attachment of the host's making for "attach the clipboard".
  std::function<void(int32_t& Type, std::u16string& Description, std::unique_ptr<TMemoryStream>& Stream)>
      OnClipboardAttachment;

  // ---- Dialogs (replaceable) ----
  // The refusals and information of the commands.
  std::function<void(const std::u16string& Text)> MsgError;
  // The question of a view target that names no conversation: the subject goes in for %s. Returns 0 for cancel,
  // 1 for "start without the subject", 2 for "start with it".
  std::function<int(const std::u16string& Subject)> MsgMeta;
  // The file to attach; empty: cancelled.
  std::function<std::u16string()> DialogAddAttachment;
  // The file to download to, given the proposed name and extension; empty: cancelled.
  std::function<std::u16string(const std::u16string& Name, const std::u16string& Extension)> DialogDownloadAttachment;
  // The sign-in dialog, given what is known; nullopt: cancelled.
  std::function<std::optional<TForumSignInData>(const TForumSignInData& Known)> DialogSignIn;
  // Opens a clicked address (only http, https and mailto ever reach it).
  std::function<void(const QUrl& Url)> OpenUrl;
  // Opens a file written for an attachment (the desktop's opener by default).
  std::function<void(const std::u16string& Path)> OpenFile;
  // Puts text on the clipboard.
  std::function<void(const std::u16string& Text)> CopyText;

  // ---- Lists (Part of the view) ----
  // The fills and selection changes take the forum data lock themselves.
  void FillForums() TV_EXCLUDES(State.DataLock);
  void FillConversations(bool EditCaption) TV_EXCLUDES(State.DataLock);
  void FillMessages(bool EditCaption) TV_EXCLUDES(State.DataLock);
  void FillAttachments() TV_EXCLUDES(State.DataLock);
  void ShowBody() TV_EXCLUDES(State.DataLock);
  void SetStateIcon(QTreeWidgetItem& Item, char16_t StateLetter, char16_t Role);
  bool JudgeRole() TV_EXCLUDES(State.DataLock);
  // Makes G, C and M (each may be null, and then the ones after it too) the current items, filling the lists that
  // change; false when a fill chose another item.
  bool SelectViewTarget(TForumClientGroup* G, TForumClientConversation* C, TForumClientMessage* M)
      TV_EXCLUDES(State.DataLock);
  TForumConversationSort ConversationSortMode() const { return conversationSort_; }
  TForumMessageSort MessageSortMode() const { return messageSort_; }
  void SortConversationsBy(int Column) TV_EXCLUDES(State.DataLock);
  void SortMessagesBy(int Column) TV_EXCLUDES(State.DataLock);
  const std::u16string& Filter() const { return filter_; }
  // The row index of a kind's thread in ListProgress, -1 without one.
  int ProgressRow(int Kind) const { return progressRows_[static_cast<size_t>(Kind)]; }
  // Ends a caption edit and stores its text (what leaving the editor does).
  void EndCaptionEdit();

  // ---- Commands ----
  void Login();
  void NewConversation();
  void ReplyConversation();
  void EditCurrentMessage();
  void SendMessage();
  void DeleteConversation(bool Archive = false);
  void DeleteMessage();
  void DeleteAttachment();
  void AddAttachment() TV_EXCLUDES(State.DataLock);
  void AttachClipboard() TV_EXCLUDES(State.DataLock);
  void DownloadAttachment();
  void OpenCurrentAttachment();
  void Refresh();
  void OpenAttachment(TForumClientAttachment& Attachment) TV_EXCLUDES(State.DataLock);
  // Ctrl+C and Ctrl+Shift+C in the conversations, Ctrl+C in the messages; Ctrl+A archives (role j).
  bool CopyConversationLink(bool SubjectWithId);
  bool CopyMessageLink();
  // Updates every action's enabled state.
  void UpdateActions() TV_EXCLUDES(State.DataLock);
  bool SignedIn() { return State.SignedIn(); }
  // Shows the pending view target (the threads say when the listings are done).
  void ShowPendingView() TV_EXCLUDES(State.DataLock);

  // ---- IForumHost ----
  QWidget* DockContent() override { return this; }
  QWidget* ConversationBarDock() override { return nullptr; }
  QWidget* MessageBarDock() override { return nullptr; }
  QWidget* AttachmentBarDock() override { return nullptr; }
  QList<QAction*> BarCommands(TForumBar Bar) override;
  bool CanAttach() TV_EXCLUDES(State.DataLock) override;
  void AttachStream(std::unique_ptr<TMemoryStream> Stream, const std::u16string& FileName,
                    const std::u16string& Description, int32_t Type) TV_EXCLUDES(State.DataLock) override;
  void SetFilter(const std::u16string& Text) TV_EXCLUDES(State.DataLock) override;
  void SetViewTarget(const TForumViewTarget& Target) override;
  bool IsForumLink(std::u16string_view Path) override;
  bool ShowLink(std::u16string_view Path) override;
  void SignIn() override { Login(); }
  // Section "Forum": "Server" and "User".
  void LoadState(TMemIniFile& Ini) override;
  void SaveState(TMemIniFile& Ini) override;
  void ApplyPrefs(TTarvexPrefs& Prefs) override;
  // Stops every thread (waiting at most CloseBound), empties the lists, writes the store and drops the session.
  void Close() override;
  void SetCloseBound(std::chrono::milliseconds Bound) { closeBound_ = Bound; }

  // ---- The threads' side ----
  // Any thread: queues a notice for the window thread; never waits.
  void PostNotice(int Notice, int WParam);
  // False while the panel closes: the threads post nothing then.
  bool WindowExists() const { return !closing_; }
  // ---- TForumMessenger (window thread) ----
  bool Showing() const override;
  void AddLines(const std::vector<std::u16string>& Lines) override;
  void ExecuteMessage(const std::u16string& Text) override;
  // The thread errors shown so far (the dialog's text), for the host and tests.
  std::u16string ErrorDialogText() const { return errorText_; }
  // The body editor's address parser, whose click handlers open what the body links to.
  TSyntaxParserURL& SyntaxParserURL() { return syntaxParserURL_; }

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

  // The controls, which the docked variant rearranges. They carry their names as object names: tests find them by
  // those.
  QTreeWidget* ListGroups = nullptr;
  QTreeWidget* ListConversations = nullptr;
  QTreeWidget* ListMessages = nullptr;
  QTreeWidget* ListAttachments = nullptr;
  QTreeWidget* ListProgress = nullptr;
  // Shown while no forum is listed: what the panel needs before it shows anything.
  QLabel* LabelNoForums = nullptr;
  QSplitter* SplitterSubjects = nullptr;
  QSplitter* SplitterMessages = nullptr;
  QSplitter* SplitterExtra = nullptr;
  QSplitter* SplitterProgress = nullptr;
  TVQStringEditorControl* EditMessage = nullptr;
  QTimer* TimerFilter = nullptr;

  QAction *ActionLogin = nullptr, *ActionNewConversation, *ActionReplyConversation, *ActionDeleteConversation,
          *ActionSearchForum, *ActionEditMessage, *ActionDeleteMessage, *ActionSendMessage, *ActionAddAttachment,
          *ActionAttachClipboard, *ActionAttachELF, *ActionDownloadAttachment, *ActionOpenAttachment,
          *ActionDeleteAttachment, *ActionRefresh, *ActionFeeds, *ActionMsgTextCut, *ActionMsgTextCopy,
          *ActionMsgTextPaste, *ActionMsgTextSelectAll;

 private:
  void BuildControls();
  void BuildActions();
  void HandleNotice(int Notice, int WParam);
  void UpdateProgressRow(int Kind);
  void GroupsSelectionChanged() TV_EXCLUDES(State.DataLock);
  void ConversationsSelectionChanged() TV_EXCLUDES(State.DataLock);
  void MessagesSelectionChanged() TV_EXCLUDES(State.DataLock);
  void AttachmentsSelectionChanged() TV_EXCLUDES(State.DataLock);
  void TimerFilterTimer() TV_EXCLUDES(State.DataLock);
  void BodyChanged() TV_EXCLUDES(State.DataLock);
  void CaptionEdited(QTreeWidgetItem* Item, int Column);
  bool ListKey(QTreeWidget* List, QKeyEvent& Key) TV_EXCLUDES(State.DataLock);
  void ClickAddress(const std::u16string& Address, bool Mail);
  QIcon IconOf(TForumIcon Icon) const;
  QIcon MakeIcon(TForumIcon Icon) const;
  void SelectNext(QTreeWidget* List);
  // A work item of the current forum, conversation, message and attachment.
  TForumItem CurrentItem() const TV_REQUIRES_SHARED(State.DataLock);
  void Queue(int Kind, TForumItem Item);
  bool OwnCurrentMessage(bool ShowError) TV_EXCLUDES(State.DataLock);
  void AddAttachmentFromStream(std::unique_ptr<TMemoryStream> Stream, const std::u16string& Name,
                               const std::u16string& Description, int32_t Type) TV_EXCLUDES(State.DataLock);
  void PostCurrentAttachment() TV_REQUIRES_SHARED(State.DataLock);
  // Makes Target the pending view target, shown once the copy is ready.
  void KeepViewTarget(const TForumViewTarget& Target);

  // What the request threads reach of the panel (through the client state, under its panel lock). A member of
  // its own rather than the panel itself: the threads may call it while a derived panel is being destroyed, up
  // to the moment the destructor takes it from the state, and its type, unlike the panel's, stays the same then.
  class TThreadSide final : public TForumPanel {
   public:
    explicit TThreadSide(TFrameForumUni& Panel) : panel_(Panel) {}
    void PostNotice(int Notice, int WParam) override { panel_.PostNotice(Notice, WParam); }
    bool WindowExists() const override { return panel_.WindowExists(); }
    TForumMessenger* Messenger() override { return &panel_; }

   private:
    TFrameForumUni& panel_;
  };
  TThreadSide threadSide_{*this};

  TForumBodyUndo UndoMessage;
  TSyntaxParserURL syntaxParserURL_;
  std::u16string storeFileName_;
  std::u16string LinkPrefix = u"tarvex";
  int32_t DefaultForumId = 0;
  std::array<int, kForumImageWords> ForumImages{};  // -1: none (set to -1 at creation)
  // The sign-in settings the host keeps: the server address and the user name.
  std::u16string ServerAddress, UserName;
  std::chrono::milliseconds closeBound_ = kForumCloseBound;

  bool storeOpen_ = false;
  bool listAfterSignIn_ = false;
  std::atomic<bool> closing_{false};  // set by the window thread, read by the request threads
  bool filling_ = false;              // a list is being rebuilt: its selection signals change nothing
  bool editingConversation_ = false, editingMessage_ = false, loadingBody_ = false;
  std::u16string captionBefore_;  // the caption as it was when its edit began
  TForumConversationSort conversationSort_ = TForumConversationSort::StartedOldest;
  TForumMessageSort messageSort_ = TForumMessageSort::PostedOldest;
  std::u16string filter_;
  int filterTicks_ = 0;
  std::array<int, kForumKinds> progressRows_{};
  int errorImage_ = -1;
  TForumViewTarget pendingView_;
  std::u16string errorText_;
  QMessageBox* errorBox_ = nullptr;
  int metaResult_ = 0;
  mutable std::array<QIcon, 8> icons_;  // by TForumIcon, made at first use
};

// The variant the main window docks: three toolbar docks above the conversations, the messages and the
// attachments, into which the window puts its forum toolbars.
class TFrameForumDXUni : public TFrameForumUni {
 public:
  explicit TFrameForumDXUni(QWidget* Parent = nullptr);
  QWidget* ConversationBarDock() override { return BarDockConversation; }
  QWidget* MessageBarDock() override { return BarDockMessage; }
  QWidget* AttachmentBarDock() override { return BarDockAttachment; }

 protected:
  void resizeEvent(QResizeEvent* Event) override;

 private:
  void FitColumnsToToolbars();
  QWidget* BarDockConversation = nullptr;
  QWidget* BarDockMessage = nullptr;
  QWidget* BarDockAttachment = nullptr;
  bool fitQueued_ = false;
  bool columnsMovedByUser_ = false;
};

// The widths of the forums, conversations and body columns when the docked panel is first shown: the middle
// column gets what its toolbars ask for (the conversation commands and the filter box) as far as the body column
// keeps a third of the panel; the forums column keeps at most an eighth (at least LeftMin); a column already wide
// enough keeps its width.
std::array<int, 3> FitForumColumns(int Total, const std::array<int, 3>& Current, int MiddleNeed, int LeftMin);

// The filter's pause: the conversations are refilled after this many ticks of TimerFilter without typing.
inline constexpr int kForumFilterTicks = 6;
inline constexpr std::chrono::milliseconds kForumFilterTick{50};

// The texts of the commands' refusals.
extern const char16_t* const kForumAnnouncementsOnly;
extern const char16_t* const kForumOtherUserEdit;
extern const char16_t* const kForumSummaryNeeded;
extern const char16_t* const kForumOthersParticipated;
extern const char16_t* const kForumOtherUserDelete;
extern const char16_t* const kForumOtherUserAttachmentDelete;
extern const char16_t* const kForumOtherUserAttach;
extern const char16_t* const kForumSearchMissing;

}  // namespace forum
