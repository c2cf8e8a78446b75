// The undo panel (see FrameUndo.h).
#include "mainwindow/FrameUndo.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "editorservices/QtText.h"
#include "editorservices/TextLayoutApply.h"
#include "editorviews/VQEditorSyntax.h"
#include "platform/SafeFileWriter.h"
#include "platform/datetime.h"
#include "platform/paths.h"
#include "platform/xdg.h"
#include "text/MemIniFile.h"
#include "windowbase/TarvexPrefs.h"

namespace {

// Set by the constructor and cleared by the destructor; the panel is not owned through it.
TFrameUndo* gUndoPanel = nullptr;

using edsvc::ToQ;

// The undo status words of the list.
std::u16string StatusWord(TUndoStatusAction Status) {
  switch (Status) {
    case usaFully: return u"fully";
    case usaPartially: return u"partially";
    case usaNo: return u"no";
    case usaNoDrive: return u"drive unavailable";
    case usaAllDeleted: return u"already deleted";
    case usaAllUndone: return u"already undone";
    case usaError: return u"error";
  }
  // Reached only for a value outside the listed ones, which gives an empty cell.
  return {};
}

// The system's short date and long time.
QString DateText(TDateTime Date) {
  const plat::DateTimeParts P = plat::DecodeDateTime(Date);
  const QLocale Locale = QLocale::system();
  return Locale.toString(QDate(P.year, P.month, P.day), QLocale::ShortFormat) + QLatin1Char(' ') +
         Locale.toString(QTime(P.hour, P.minute, P.second), QLocale::LongFormat);
}

// The status is atomic and is loaded once, so both comparisons judge the same value even if it
// changes in between.
bool CanBeUndone(const TUndoAction& A) {
  const TUndoStatusAction S = A.UndoStatus.load();
  return S == usaFully || S == usaPartially;
}

bool Holds(const std::vector<int32_t>& Ids, int32_t Id) { return std::find(Ids.begin(), Ids.end(), Id) != Ids.end(); }

// The role under which column 0 of each row keeps the address of its TUndoAction. The address is
// valid only as long as the history it came from, which is why FillList rebuilds every row.
constexpr int kActionRole = Qt::UserRole;

}  // namespace

TFrameUndo* TFrameUndo::Instance() { return gUndoPanel; }

// Builds the controls, the default dialog hooks and the connections, but no client: EnsureClient
// makes that on first need, so LoadSettings and changes to ClientOptions can still come before it.
TFrameUndo::TFrameUndo(plat::TEventLoop& Loop, TFrameUndoHost& Host, QWidget* Parent)
    : QWidget(Parent), loop_(Loop), host_(Host), historyFile_(DefaultUndoHistoryFileName()) {
  setObjectName(QStringLiteral("FrameUndo"));
  gUndoPanel = this;
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  Splitter = new QSplitter(Qt::Vertical, this);
  Splitter->setObjectName(QStringLiteral("Splitter"));
  Layout->addWidget(Splitter);
  List = new QTreeWidget(Splitter);
  List->setObjectName(QStringLiteral("List"));
  List->setColumnCount(3);
  List->setHeaderLabels({tr("Date"), tr("Undo"), tr("Description")});
  List->setRootIsDecorated(false);
  List->setSelectionMode(QAbstractItemView::ExtendedSelection);
  List->setContextMenuPolicy(Qt::CustomContextMenu);
  // Date and status as wide as they need; the description takes the rest.
  List->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  List->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  List->header()->setStretchLastSection(true);
  View = new TTarvexUndoEditor(Splitter);
  View->setObjectName(QStringLiteral("View"));
  // The view works with the panel's own parser, the one whose colors ApplyPrefs sets.
  View->SetParser(&parser_);
  parser_.OnOpenFile = [this](const std::u16string& Path) { host_.OpenInEditor(Path); };
  // The list and the action's text share the height.
  Splitter->setStretchFactor(0, 1);
  Splitter->setStretchFactor(1, 1);
  View->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  CreateCommands();

  // ChangePending selects both the button texts and the meaning of the retry button: aRetryWait
  // when a change is pending, aRetryFile when a history was being loaded. Anything but the first
  // two buttons counts as cancelled.
  AskUndoError = [this](const std::u16string& Text, bool ChangePending) {
    QMessageBox Box(QMessageBox::Warning, tr("Undo History"), ToQ(Text), QMessageBox::NoButton, this);
    QPushButton* Choose =
        Box.addButton(ChangePending ? tr("&Save As...") : tr("&Select File..."), QMessageBox::AcceptRole);
    QPushButton* Retry = Box.addButton(ChangePending ? tr("&Retry") : tr("Retry &Loading"), QMessageBox::ResetRole);
    Box.addButton(QMessageBox::Cancel);
    Box.exec();
    if (Box.clickedButton() == Choose) return int(aChooseFile);
    if (Box.clickedButton() == Retry) return int(ChangePending ? aRetryWait : aRetryFile);
    return int(aCancel);
  };
  AskUndoFail = [this](const std::u16string& Text, bool RetryShown) {
    QMessageBox Box(QMessageBox::Warning, tr("Undo History"), ToQ(Text), QMessageBox::NoButton, this);
    QPushButton* Save = Box.addButton(tr("&Save..."), QMessageBox::AcceptRole);
    QPushButton* Retry = RetryShown ? Box.addButton(tr("&Retry"), QMessageBox::ResetRole) : nullptr;
    Box.exec();
    if (Box.clickedButton() == Save) return int(aChooseFile);
    // Without a retry button Retry is null, and the check keeps a null clicked button from being
    // taken for it.
    return int(Retry && Box.clickedButton() == Retry ? aRetryWait : aCancel);
  };
  const QString Filter = tr("Tarvex undo histories (*.tvu);;All files (*)");
  // Name is the starting point on the way in and is overwritten only when a file was chosen; the
  // save hook below works the same way.
  ChooseOpenFile = [this, Filter](std::u16string& Name) {
    const QString File = QFileDialog::getOpenFileName(this, tr("Select Undo History"), ToQ(Name), Filter);
    if (File.isEmpty()) return false;
    Name = File.toStdU16String();
    return true;
  };
  ChooseSaveFile = [this, Filter](std::u16string& Name) {
    const QString File = QFileDialog::getSaveFileName(this, tr("Save Undo History"), ToQ(Name), Filter);
    if (File.isEmpty()) return false;
    Name = File.toStdU16String();
    return true;
  };
  ShowWriteError = [this](const std::u16string& Text) { QMessageBox::critical(this, tr("Tarvex"), ToQ(Text)); };

  // From the first drag on, resizeEvent leaves the user's division alone.
  connect(Splitter, &QSplitter::splitterMoved, this, [this] { splitterMoved_ = true; });
  // CurrentAction depends on the current row and on whether that row is selected, and either can
  // change without the other, so both signals are needed.
  connect(List, &QTreeWidget::itemSelectionChanged, this, [this] { SelectionChanged(); });
  connect(List, &QTreeWidget::currentItemChanged, this, [this] { SelectionChanged(); });
  // The position arrives in the coordinates of the list's viewport, not of the list, hence the
  // mapping through the viewport.
  connect(List, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& At) { PopupMenu->popup(List->viewport()->mapToGlobal(At)); });
  UpdateActions();
}

TFrameUndo::~TFrameUndo() {
  // The view lets go of the records before the history that holds them goes with the client.
  View->ClearText();
  // Freed here instead of with the members: the client's callbacks use the panel, whose other
  // members still exist at this point.
  client_.reset();
  if (gUndoPanel == this) gUndoPanel = nullptr;
}

void TFrameUndo::CreateCommands() {
  // Slot is the member to fill, taken by reference. Run is auto so that every command can pass its
  // own lambda.
  auto Make = [this](QAction*& Slot, const char* Name, const QString& Text, const QString& Tip, auto Run) {
    Slot = new QAction(Text, this);
    Slot->setObjectName(QString::fromLatin1(Name));
    Slot->setToolTip(Tip);
    connect(Slot, &QAction::triggered, this, Run);
  };
  Make(ActionUndo, "ActionUndo", tr("&Undo Action"), tr("Undo the selected actions"), [this] { UndoOrWipe(false); });
  Make(ActionUse, "ActionUse", tr("U&se Action"), tr("Load the action and its file selection into the panels"),
       [this] { Use(); });
  Make(ActionSelect, "ActionSelect", tr("Select &History..."), tr("Attach another undo history file"),
       [this] { SelectHistory(); });
  Make(ActionClean, "ActionClean", tr("&Clean History"), tr("Remove the actions that can no longer be undone"),
       [this] { Clean(); });
  Make(ActionDelete, "ActionDelete", tr("&Delete Action"), tr("Remove the selected actions from the history"),
       [this] { Forget(); });
  Make(ActionWipe, "ActionWipe", tr("Delete &Backup Files"), tr("Delete the backup files of the selected actions"),
       [this] { UndoOrWipe(true); });
  PopupMenu = new QMenu(this);
  PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
  PopupMenu->addActions({ActionUndo, ActionUse});
  PopupMenu->addSeparator();
  PopupMenu->addActions({ActionSelect, ActionClean});
  PopupMenu->addSeparator();
  PopupMenu->addActions({ActionDelete, ActionWipe});
}

// The order here is its own and differs from that of the popup menu.
QList<QAction*> TFrameUndo::Commands() const {
  return {ActionUndo, ActionWipe, ActionDelete, ActionClean, ActionUse, ActionSelect};
}

// ---- The client.

void TFrameUndo::EnsureClient(bool Wait) {
  // The history file and the options are read when the client is made; setting them later does not
  // affect a client that exists.
  if (!client_) {
    client_ = std::make_unique<TUndoWindowClient>(
        loop_, historyFile_, [this](TUndoWindowClient&) { HistoryArrived(); },
        [this](TUndoWindowClient&, const std::u16string& Text, std::u16string& Pending, bool ChangePending) {
          ClientError(Text, Pending, ChangePending);
        },
        ClientOptions);
    // Both callbacks lead to UpdateActions, because the enabled state depends on the client being
    // idle and not waiting.
    client_->OnWaitChanged = [this] { UpdateActions(); };
    client_->OnIdle = [this] { UpdateActions(); };
    // Without a manager the client never becomes idle: the wait below reports it.
    client_->Start();
    UpdateActions();
  }
  // connected_ stays true once the first history has arrived, so later calls return here without
  // waiting.
  if (!Wait || connected_) return;
  // Cleared first, or an error from an earlier attempt would end the new wait at once.
  errorShown_ = false;
  // HistoryArrived and ClientError set the two flags during the wait. A history that came wins
  // even if an error was shown; an error alone gives EUndoWaitAbandoned, and neither within the
  // timeout gives the connection message.
  client_->WaitUntil([this] { return connected_ || errorShown_; }, WaitTimeout);
  if (connected_) return;
  if (errorShown_) throw EUndoWaitAbandoned();
  throw Exception(kUndoConnectFailed + plat::XdgUserDir("DOCUMENTS") + kUndoConnectFailedEnd);
}

// The present file name is passed as the fallback for a missing setting.
void TFrameUndo::LoadSettings(const TMemIniFile& Ini) { historyFile_ = ReadUndoFileSetting(Ini, historyFile_); }

// Without a client, or while its file name is empty, nothing is written and the stored setting
// stays as it is.
void TFrameUndo::SaveSettings(TMemIniFile& Ini) const {
  if (client_ && !client_->HistoryFile().empty()) Ini.WriteString(kUndoSection, kUndoFileKey, client_->HistoryFile());
}

// Can raise the exceptions of EnsureClient, so callers have to expect them.
void TFrameUndo::NotifyPrefsChanged() {
  EnsureClient(true);
  client_->NotifyPrefsChanged();
}

// selecting_ holds polling back while SelectHistory has its dialog open, since that dialog runs an
// event loop in which polls could still be triggered.
bool TFrameUndo::PollHistory() { return !selecting_ && connected_ && client_ && client_->Poll(); }

// If the client does not become idle within WaitTimeout, the request is dropped without a message;
// only a failed connection raises.
void TFrameUndo::OpenHistoryFile(const std::u16string& FileName) {
  EnsureClient(true);
  if (client_->WaitIdle(WaitTimeout)) client_->SelectHistory(FileName);
}

void TFrameUndo::HistoryArrived() {
  connected_ = true;
  errorShown_ = false;
  // The arriving history answers the outstanding undo or deletion, so the marks end here. They
  // must go before FillList, which shows the selected action with them.
  undoingIds_.clear();
  deletingIds_.clear();
  FillList();
  UpdateActions();
}

// PendingFile carries the decision back to the client: a chosen file, the current history file to
// load it again, or empty to give up. On aRetryWait, or when the file dialog is cancelled, it
// stays as it came in.
void TFrameUndo::ClientError(const std::u16string& Text, std::u16string& PendingFile, bool ChangePending) {
  // Set before the dialog opens, so that a wait in EnsureClient can tell an error from a plain
  // timeout.
  errorShown_ = true;
  const std::u16string Message = Text + u"\r\n\r\n" + kUndoFileRequired;
  const int Answer = AskUndoError(Message, ChangePending);
  if (Answer == aChooseFile) {
    ChooseHistoryFile(PendingFile);
  } else if (Answer == aRetryFile && !ChangePending && client_) {
    PendingFile = client_->HistoryFile();
  } else if (Answer == aCancel) {
    // Cancelled: nothing is asked again (the panel stays on the history it has), so a file that keeps failing
    // does not bring the dialog back for ever.
    PendingFile.clear();
  }
  // The answer of a request that failed is over: the commands may be enabled again.
  UpdateActions();
}

bool TFrameUndo::ChooseHistoryFile(std::u16string& Name) {
  std::u16string Start = Name;
  // The documents folder is only a start for an empty name; a name that is given takes precedence.
  if (Start.empty() && useDocsFolder_ && !docsFolder_.empty()) Start = plat::IncludeTrailingPathDelimiter(docsFolder_);
  if (!ChooseOpenFile(Start)) return false;
  Name = Start;
  return true;
}

// ---- The list.

const TUndoAction* TFrameUndo::ActionOf(const QTreeWidgetItem* Item) const {
  return Item ? reinterpret_cast<const TUndoAction*>(Item->data(0, kActionRole).value<quintptr>()) : nullptr;
}

// The current row alone is not enough: in extended selection it can be deselected and still be
// current, and then no action counts as shown.
const TUndoAction* TFrameUndo::CurrentAction() const {
  const QTreeWidgetItem* Item = List->currentItem();
  return Item && Item->isSelected() ? ActionOf(Item) : nullptr;
}

void TFrameUndo::FillList() {
  // The row number is kept because clearing the list deletes the item itself.
  const int Previous = List->currentItem() ? List->indexOfTopLevelItem(List->currentItem()) : -1;
  // Clearing and refilling emit selection signals; SelectionChanged ignores them while this is
  // set, so it never works on a half-filled list.
  updating_ = true;
  List->setUpdatesEnabled(false);
  // The view shows records of the history that was just replaced: it lets go of them first.
  View->ClearText();
  List->clear();
  const TTarvexUndo* History = client_ ? client_->History() : nullptr;
  if (History) {
    QList<QTreeWidgetItem*> Items;
    Items.reserve(History->ActionCount());
    for (const auto& A : History->Actions) {
      auto* Item = new QTreeWidgetItem(
          QStringList{DateText(A->ActionDate), ToQ(StatusWord(A->UndoStatus.load())), ToQ(A->GetTitle())});
      Item->setData(0, kActionRole, QVariant::fromValue(reinterpret_cast<quintptr>(A.get())));
      Items.append(Item);
    }
    List->addTopLevelItems(Items);
  }
  if (List->topLevelItemCount() > 0) {
    // The action shown stays selected only where it was; otherwise the newest is selected.
    int Index = 0;
    // Position and Id must both match. If action 7 was shown in row 2 and a new action arrives on
    // top, row 2 now holds another Id and row 0 is selected; if only statuses changed, row 2
    // stays.
    if (Previous >= 0 && Previous < List->topLevelItemCount() &&
        ActionOf(List->topLevelItem(Previous))->Id == shownActionId_)
      Index = Previous;
    QTreeWidgetItem* Item = List->topLevelItem(Index);
    List->setCurrentItem(Item);
    // CurrentAction requires the row to be selected as well as current.
    Item->setSelected(true);
  }
  List->setUpdatesEnabled(true);
  updating_ = false;
  // The signals were ignored during the refill, so the text has to be shown explicitly.
  ShowSelected();
}

void TFrameUndo::ShowSelected() {
  const TUndoAction* A = CurrentAction();
  if (!A) {
    View->ClearText();
    return;
  }
  View->ShowAction(*A, Holds(deletingIds_, A->Id), Holds(undoingIds_, A->Id));
  // Kept when the selection becomes empty, so FillList compares with the action shown last.
  shownActionId_ = A->Id;
}

void TFrameUndo::SelectionChanged() {
  if (updating_) return;
  ShowSelected();
  // Picking an action is also an occasion to look for a newer history. No action pointer is kept
  // across the poll; UpdateActions asks for the current one afresh.
  if (CurrentAction()) PollHistory();
  UpdateActions();
}

// Judges the current action only. Others in a multiple selection are filtered when UndoOrWipe
// collects them.
bool TFrameUndo::CanUndoSelected() const {
  const TUndoAction* A = CurrentAction();
  return A && CanBeUndone(*A);
}

void TFrameUndo::UpdateActions() {
  // False without a client, which is what lets the line for ActionClean use client_ directly.
  const bool Idle = client_ && client_->IsIdle() && !client_->Waiting();
  const bool Any = CurrentAction() != nullptr;
  ActionUndo->setEnabled(Idle && CanUndoSelected());
  ActionWipe->setEnabled(Idle && CanUndoSelected());
  ActionDelete->setEnabled(Idle && Any);
  ActionClean->setEnabled(Idle && client_->History() && client_->History()->ActionCount() > 0);
  ActionSelect->setEnabled(Idle);
  const TUndoAction* A = CurrentAction();
  // Using an action needs no request to the manager, so it does not depend on Idle.
  ActionUse->setEnabled(A && (A->Action || A->Sequence));
}

// ---- Commands.

void TFrameUndo::UndoOrWipe(bool Wipe) {
  // A new request may only start from an idle client, however the command was reached.
  if (!client_ || !client_->IsIdle()) return;
  const QList<QTreeWidgetItem*> Selected = List->selectedItems();
  std::vector<int32_t> Ids;  // oldest first
  if (Selected.size() == 1) {
    Ids.push_back(ActionOf(Selected[0])->Id);
  } else {
    // The newest action is in row 0, so walking upwards collects the oldest first. With Ids 9, 8,
    // 7, 6 in rows 0 to 3 and all but 7 selected and undoable, Ids becomes 6, 8, 9.
    for (int I = List->topLevelItemCount() - 1; I >= 0 && Ids.size() < size_t(Selected.size()); --I) {
      const QTreeWidgetItem* Item = List->topLevelItem(I);
      if (Item->isSelected() && CanBeUndone(*ActionOf(Item))) Ids.push_back(ActionOf(Item)->Id);
    }
  }
  if (Ids.empty()) return;
  (Wipe ? deletingIds_ : undoingIds_) = Ids;
  // Newest first and quietly; the oldest last, whose answer brings the history after all of them.
  for (size_t I = Ids.size(); I-- > 1;) {
    if (Wipe)
      client_->DeleteBackups(Ids[I], true);
    else
      client_->Undo(Ids[I], true);
  }
  if (Wipe)
    client_->DeleteBackups(Ids[0], false);
  else
    client_->Undo(Ids[0], false);
  // Shows the action again, now marked as being undone or deleted, until HistoryArrived removes
  // the mark.
  ShowSelected();
  UpdateActions();
}

// Unlike undoing, forgetting accepts actions in any undo state and goes from the oldest to the
// newest.
void TFrameUndo::Forget() {
  if (!client_ || !client_->IsIdle()) return;
  const QList<QTreeWidgetItem*> Selected = List->selectedItems();
  if (Selected.isEmpty()) return;
  if (Selected.size() == 1) {
    client_->Forget(ActionOf(Selected[0])->Id, false);
  } else {
    int32_t Newest = 0;
    bool First = true;
    for (int I = List->topLevelItemCount() - 1; I >= 0; --I) {
      const QTreeWidgetItem* Item = List->topLevelItem(I);
      if (!Item->isSelected()) continue;
      // Each Id is sent only once the next selected row is found, so the last one is left for the
      // ordinary request that ends the series. For Ids 9, 8 and 6 this sends 6 and 8 quietly, then
      // 9.
      if (!First) client_->Forget(Newest, true);
      Newest = ActionOf(Item)->Id;
      First = false;
    }
    client_->Forget(Newest, false);
  }
  UpdateActions();
}

void TFrameUndo::Clean() {
  if (!client_ || !client_->IsIdle()) return;
  client_->Clean();
  UpdateActions();
}

void TFrameUndo::SelectHistory() {
  if (!client_ || !client_->IsIdle()) return;
  // Covers the dialog only; it is cleared before the request so that polling works again.
  selecting_ = true;
  std::u16string Name = client_->HistoryFile();
  const bool Chosen = ChooseHistoryFile(Name);
  selecting_ = false;
  if (Chosen) client_->SelectHistory(Name);
  UpdateActions();
}

void TFrameUndo::Use() {
  // The same condition as in UpdateActions: an action that carries neither an action nor a
  // sequence has nothing to load.
  if (const TUndoAction* A = CurrentAction(); A && (A->Action || A->Sequence)) host_.UseAction(*A);
}

// ---- New actions.

void TFrameUndo::SaveStream(const std::string& Bytes, bool OneAttempt) {
  for (;;) {
    std::u16string Name;
    // Built anew in each round, so after a failed write the dialog starts in the documents folder
    // again, not at the name that failed.
    if (useDocsFolder_ && !docsFolder_.empty()) Name = plat::IncludeTrailingPathDelimiter(docsFolder_);
    if (ChooseSaveFile(Name)) {
      try {
        plat::WriteFileAtomically(Name, Bytes);
        return;
      } catch (const Exception& E) {
        ShowWriteError(E.Message());
        // Skips the check of OneAttempt: a failed write brings the dialog back in either mode,
        // while cancelling ends the loop only with OneAttempt.
        continue;  // the dialog comes again
      }
    }
    if (OneAttempt) return;
  }
}

// Takes ownership of the action and returns only when the manager has it or it has been saved to a
// file.
void TFrameUndo::SubmitAction(std::unique_ptr<TUndoAction> Action) {
  if (!Action) return;
  if (!client_) EnsureClient(false);
  // A loop, not a recursion: the user may ask to wait again as often as they like.
  for (;;) {
    if (client_ && client_->WaitIdle(WaitTimeout)) {
      // Null means that the manager took the action. Otherwise the result is the content of a
      // history file to be saved, as the action itself has been moved away.
      if (std::unique_ptr<std::string> Refused = client_->AddAction(std::move(Action))) {
        AskUndoFail(kUndoCouldNotAdd, false);
        SaveStream(*Refused, false);
      }
      UpdateActions();
      return;
    }
    // Only the save answer leaves the loop; retrying and cancelling both lead to another wait of
    // WaitTimeout.
    if (AskUndoFail(kUndoTakingLong, true) == aChooseFile) {
      SaveStream(UndoActionAsHistory(std::move(Action)), false);
      return;
    }
  }
}

// Unlike SubmitAction it does not offer another wait: a timeout is handled like a refusal, and
// cancelling the save dialog ends the matter.
void TFrameUndo::SubmitActionOnce(std::unique_ptr<TUndoAction> Action) {
  if (!Action) return;
  try {
    EnsureClient(true);
  } catch (const Exception&) {
    // No manager: the action is offered for saving below rather than dropped.
  }
  std::unique_ptr<std::string> Refused;
  // After a failed connection the client may still exist, so it gets one more chance to become
  // idle.
  if (client_ && client_->WaitIdle(WaitTimeout)) {
    Refused = client_->AddAction(std::move(Action));
  } else {
    // The action is turned into history content here, so both failures share the message and the
    // save below.
    Refused = std::make_unique<std::string>(UndoActionAsHistory(std::move(Action)));
  }
  if (Refused) {
    AskUndoFail(kUndoCouldNotAdd, false);
    SaveStream(*Refused, true);
  }
  UpdateActions();
}

// ---- The window's calls.

void TFrameUndo::ApplyPrefs(TTarvexPrefs& Prefs) {
  // The results view's font and layout (the labels line up in a monospaced font), still wrapped at the width.
  if (!Prefs.TextLayouts.Empty()) {
    edsvc::ApplyTextLayout(Prefs.TextLayouts.Config(Prefs.TextLayouts.Limit(Prefs.ResultsTextLayout)), *View,
                           &Prefs.Carets);
    // Comes after the layout, so that the wrapping set here is the one that stays.
    View->SyntaxEditor().SetWordWrap(-1, 0);
  }
  parser_.SetColors(Prefs.GetResultsColors());
  // Both values are kept for the file dialogs, which start in this folder when no name is given.
  docsFolder_ = Prefs.MyDocsFolder;
  useDocsFolder_ = Prefs.UseMyDocsFolder;
  View->update();
}

void TFrameUndo::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  // The list and the text share the height until the user drags the splitter.
  if (splitterMoved_) return;
  // Height 401 gives 200 for each part. The minimum of 1 matters while the splitter has no height
  // yet, because QSplitter treats a size of 0 as collapsed.
  const int Half = std::max(1, Splitter->height() / 2);
  Splitter->setSizes({Half, Half});
}

void TFrameUndo::FocusPanel() {
  // Focus already inside the panel, for example in the text view, is left where it is.
  if (!isVisible() || isAncestorOf(QApplication::focusWidget())) return;
  List->setFocus(Qt::OtherFocusReason);
}
