// The undo manager's histories and request handling (see UndoManager.h).
#include "managers/UndoManager.h"

#include "managers/UndoExecute.h"
#include "model/TarvexTypes.h"
#include "platform/SafeFileWriter.h"
#include "platform/dirlist.h"
#include "platform/fileinfo.h"
#include "platform/fileops.h"
#include "platform/paths.h"
#include "textbuffer/VQXMLread.h"

namespace {

const std::u16string kCRLF2 = u"\r\n\r\n";

std::u16string Quoted(const std::u16string& Before, const std::u16string& Name, const std::u16string& After) {
  return Before + u"\"" + Name + u"\"" + After;
}

// Writes Bytes to FileName through the safe writer, making its folder first; the history's own errors.
void WriteHistoryFile(const std::u16string& FileName, const std::string& Bytes) {
  const std::u16string Folder = plat::ExcludeTrailingPathDelimiter(plat::ExtractFilePath(FileName));
  try {
    if (!Folder.empty()) plat::ForceFolders(Folder);
  } catch (const Exception&) {
    // Raised as ETarvexUndo so that UndoRequestErrorText passes the sentence to the client
    // unchanged. The folder is named without its trailing delimiter, so /a/b/undo.xml reports
    // /a/b.
    throw ETarvexUndo(Quoted(u"Unable to create the folder path ", Folder, u" for saving the undo history."));
  }
  try {
    WriteUndoHistoryFile(FileName, Bytes);
  } catch (const Exception& E) {
    throw ETarvexUndo(Quoted(u"Unable to save the undo history into the file ", FileName, u".") + kCRLF2 + E.Message());
  }
}

}  // namespace

const TManagerTexts& UndoManagerTexts() {
  // A function-local static is built once, on the first call, and lives until the program ends, so
  // callers may keep the returned reference.
  static const TManagerTexts Texts{
      u"Tarvex Undo Manager",
      u"The Tarvex Undo Manager is used internally by Tarvex to manage the Undo History and keep it sychronized "
      u"between multiple Tarvex instances.\r\nWhile you use Tarvex, one instance of the Undo Manager will be active "
      u"in the background on your computer.\r\nYou cannot start or shut down the Undo Manager directly by yourself.  "
      u"Tarvex will do so for you.",
      u"The Tarvex Undo Manager is running, but Tarvex cannot communicate with it.\r\n\r\nThis happens if you run "
      u"one instance of Tarvex with elevated privileges (as administrator) and another instance with normal "
      u"privileges at the same time.  If also happens if another user is also logged onto your computer and is "
      u"running Tarvex at the same time you are.\r\n\r\nClose all Tarvex instances and then try again."};
  return Texts;
}

std::u16string UndoRequestErrorText(const std::exception& Error, const std::u16string& Name) {
  const auto* E = dynamic_cast<const Exception*>(&Error);
  // An Exception brings its text as UTF-16; the what() of another standard exception is taken as
  // UTF-8 and converted.
  const std::u16string Message = E ? E->Message() : plat::Utf8ToUtf16(Error.what());
  // These messages are already written for the user and name their file, so nothing is put around
  // them; the cases below wrap the raw message in a sentence with Name.
  if (dynamic_cast<const ETarvexUndo*>(&Error)) return Message;
  if (dynamic_cast<const EVQXMLReader*>(&Error))
    return u"An error occurred while reading the XML structure of the file " + Name +
           u".  If this file was saved by Tarvex, it may have been truncated or damaged.  If you created this file "
           u"outside of Tarvex, make sure to validate it against Tarvex's XML schema, as explained in the help "
           u"file." +
           kCRLF2 + Message;
  if (dynamic_cast<const EReadError*>(&Error))
    return u"Unable to read the file " + Name + u" from disk." + kCRLF2 + Message;
  return u"An unexpected error occurred when processing file " + Name + kCRLF2 + Message;
}

// The thread was given references to this history and its Lock, so it must end while both still
// exist, whatever the order of the members.
TManagedUndoHistory::~TManagedUndoHistory() { StatusThread.reset(); }

TUndoManager::TUndoManager(plat::TEventLoop& Loop, TManagerOptions Options, TUndoStatusBudgets Budgets,
                           TManagedUndoDrives::TOptions Drives)
    : TManagerFrame(Loop, kUndoManagerName, std::move(Options)), budgets_(Budgets), controls_(std::move(Drives)) {}

TUndoManager::~TUndoManager() {
  // The status threads stop (and the records leave the drive trees) before the clients and the controls go.
  std::vector<std::pair<std::u16string, std::unique_ptr<TManagedUndoHistory>>> Histories;
  {
    plat::TLockHold Hold(historyListLock_);
    // The list is emptied under its lock but the threads are stopped outside it, so the lock is
    // not held while a thread finishes.
    Histories.swap(histories_);
  }
  // Two passes: every thread is stopped before the first history is freed. A thread may still be
  // inside MarkChanged, which needs ClientListLock and the client list, and neither is held or
  // gone at this point.
  for (auto& H : Histories) H.second->StatusThread.reset();
  Histories.clear();
}

// Each client made here is a TUndoInstance, which is what the static_casts from TManagerClient
// elsewhere in this class rely on.
std::unique_ptr<TManagerClient> TUndoManager::CreateClient(intptr_t Id, std::unique_ptr<plat::TMessageLink> Link) {
  return std::make_unique<TUndoInstance>(Id, std::move(Link), Options.ReplyTimeout);
}

void TUndoManager::ReloadPreferences() { ReloadConvertPrefs(true); }

size_t TUndoManager::HistoryCount() {
  plat::TLockHold Hold(historyListLock_);
  return histories_.size();
}

// Sends nothing: it only sets the flag that a client's next WM_UNDOPOLL looks at. The status
// threads call it too, through the callback given in AttachHistory, hence the lock on the client
// list.
void TUndoManager::MarkChanged(TManagedUndoHistory& History) {
  plat::TLockHold Hold(ClientListLock);
  for (auto& C : Clients) {
    auto& R = static_cast<TUndoInstance&>(*C);
    if (R.History == &History) R.Changed = true;
  }
}

void TUndoManager::AttachHistory(TUndoInstance& Record, const std::u16string& Path) {
  // Opening the same file again keeps the history that is attached; CopyData still answers with
  // its current content.
  if (Record.History && plat::SameFileName(Path, Record.FileName)) return;
  TManagedUndoHistory* Found = nullptr;
  {
    // Held from the search through the load to the insertion, so two clients that open the same
    // path at once share one history instead of loading it twice.
    plat::TLockHold Hold(historyListLock_);
    for (auto& [Key, H] : histories_)
      if (plat::SameFileName(Key, Path)) Found = H.get();
    if (!Found) {
      auto History = std::make_unique<TManagedUndoHistory>();
      if (plat::FileExists(Path)) {
        // A file that cannot be read or parsed throws here, before anything is added to
        // histories_, so a later open starts afresh.
        std::unique_ptr<TTarvexUndo> Loaded = TTarvexUndo::CreateFromFile(Path);
        History->Actions = std::move(Loaded->Actions);
        History->MaxActionId = Loaded->MaxActionId;
      } else {
        // No file yet means an empty history. Its folder is made now, so that a path that cannot
        // be created is reported on opening and not first when an action is saved.
        const std::u16string Folder = plat::ExcludeTrailingPathDelimiter(plat::ExtractFilePath(Path));
        try {
          if (!Folder.empty()) plat::ForceFolders(Folder);
        } catch (const Exception&) {
          throw ETarvexUndo(Quoted(u"Unable to create the folder path ", Folder, u" for saving the undo history."));
        }
      }
      // The raw pointer stays valid after the move below and when the vector grows, because the
      // history itself stays at its place on the heap. The thread, its callback and the clients
      // all keep this address.
      TManagedUndoHistory* H = History.get();
      H->StatusThread = std::make_unique<TUndoHistoryStatusThread>(
          controls_, *H, H->Lock, [this, H] { MarkChanged(*H); }, budgets_);
      histories_.emplace_back(Path, std::move(History));
      // Started only once the list owns the history; had the insertion thrown, no thread would be
      // running on it.
      H->StatusThread->Start();
      Found = H;
    }
  }
  // Taken after historyListLock_ was released; SaveHistoryAs also takes the two one after the
  // other and not nested, which rules out a deadlock between them.
  plat::TLockHold Hold(ClientListLock);
  Record.History = Found;
  Record.FileName = Path;
  Record.Changed = true;
}

// The caller holds the history's Lock, which the status thread shares. The flag is cleared because
// this client is about to get the current state, so a caller that marks all clients must call
// MarkChanged before this, not after.
std::unique_ptr<TMemoryStream> TUndoManager::Serialize(TUndoInstance& Record) {
  auto Stream = std::make_unique<TMemoryStream>();
  Record.History->SaveToStream(*Stream);
  Record.Changed = false;
  return Stream;
}

std::unique_ptr<TMemoryStream> TUndoManager::SaveHistory(TUndoInstance& Record) {
  return SaveHistoryAs(Record, Record.FileName);
}

std::unique_ptr<TMemoryStream> TUndoManager::SaveHistoryAs(TUndoInstance& Record, const std::u16string& Path) {
  std::unique_ptr<TMemoryStream> Stream = Serialize(Record);
  // Written before any name changes: when it throws, the list and the clients keep the old path.
  WriteHistoryFile(Path, Stream->Bytes());
  // SaveHistory passes Record.FileName itself as Path, so the two are equal and the loop below,
  // which assigns to FileName, is not entered with Path referring to a string it overwrites.
  if (Path != Record.FileName) {
    TManagedUndoHistory* History = Record.History;
    {
      plat::TLockHold Hold(historyListLock_);
      // The history moves to the new path for everyone: its key changes, so a later open of that
      // path finds it, and then the file name of each client attached to it.
      for (auto& [Key, H] : histories_)
        if (H.get() == History) Key = Path;
    }
    plat::TLockHold Hold(ClientListLock);
    for (auto& C : Clients) {
      auto& R = static_cast<TUndoInstance&>(*C);
      if (R.History == History) R.FileName = Path;
    }
  }
  // The same bytes that went to disk, so the caller can send them without serializing again.
  return Stream;
}

// The sent data is a whole history, of which only the first action is taken. Parsing and the check
// for an empty list come before History is touched, so bad data leaves it as it was.
TUndoAction* TUndoManager::AddActionFromStream(TManagedUndoHistory& History, TStream& Stream) {
  std::unique_ptr<TTarvexUndo> Sent = TTarvexUndo::CreateFromStream(u"", Stream);
  if (Sent->Actions.empty()) throw ETarvexUndo(u"The history holds no action.");
  std::unique_ptr<TUndoAction> Action = std::move(Sent->Actions.front());
  // The move left an empty pointer in this slot; it is removed so that Sent does not hold a null
  // action.
  Sent->Actions.erase(Sent->Actions.begin());
  TUndoAction* Added = Action.get();
  History.AddAction(std::move(Action));
  for (auto& File : Added->Files) IndexInDrives(controls_, *File);
  return Added;
}

bool TUndoManager::Purge(TTarvexUndo& History) {
  bool Removed = false;
  // Backwards, as an erase shifts only the entries behind it: after removing index 2 the next one
  // looked at, 1, has not moved. With an empty list the test fails at once and the unsigned index
  // is not used.
  for (size_t I = History.Actions.size(); I-- > 0;) {
    const TUndoStatusAction S = History.Actions[I]->UndoStatus.load();
    // DeleteBackups leaves usaNo behind on success, so such actions go too, while one with
    // usaError stays in the list.
    if (S == usaNo || S == usaAllDeleted || S == usaAllUndone) {
      History.Actions.erase(History.Actions.begin() + static_cast<std::ptrdiff_t>(I));
      Removed = true;
    }
  }
  return Removed;
}

// Searches from the end, as Forget does, so both pick the same action should an id occur twice.
// The pointer is good only until that action is erased, so the caller keeps the history's Lock
// while using it.
TUndoAction* TUndoManager::FindAction(TTarvexUndo& History, int32_t Id) {
  for (size_t I = History.Actions.size(); I-- > 0;)
    if (History.Actions[I]->Id == Id) return History.Actions[I].get();
  return nullptr;
}

bool TUndoManager::Forget(TTarvexUndo& History, int32_t Id) {
  for (size_t I = History.Actions.size(); I-- > 0;)
    if (History.Actions[I]->Id == Id) {
      History.Actions.erase(History.Actions.begin() + static_cast<std::ptrdiff_t>(I));
      return true;
    }
  return false;
}

void TUndoManager::ExportHistory(TTarvexUndo& History, const std::u16string& Path) { History.SaveToFile(Path); }

int64_t TUndoManager::HandleClientMessage(TManagerClient& Client, const TLinkMessage& Message) {
  auto& Record = static_cast<TUndoInstance&>(Client);
  switch (Message.Msg) {
    case plat::WM_COPYDATA: return CopyData(Record, Message);
    case WM_UNDOPOLL:
      if (Record.History && Record.Changed) {
        // The lock covers serializing, so the status thread cannot alter records halfway through
        // the stream.
        std::lock_guard Hold(Record.History->Lock);
        Record.Sender.SetStream(cdHistory, Serialize(Record));
      } else {
        PostLinkMessage(Record.Link(), WM_UNDOUNCHANGED, 0);
      }
      return 0;
    case WM_UNDOPURGE:
    case WM_UNDOFORGET:
    case WM_UNDODELETEBACKUPS:
    case WM_UNDOACTION:
    case WM_UNDOFORGETQUIET:
    case WM_UNDODELETEBACKUPSQUIET:
    // The result 1 only says that the request was taken, even when no history is open; the outcome
    // reaches the client through its Sender.
    case WM_UNDOACTIONQUIET: HistoryRequest(Record, Message); return 1;
    default: return 0;
  }
}

void TUndoManager::HistoryRequest(TUndoInstance& Record, const TLinkMessage& Message) {
  // A client that has not opened a history yet has nothing to change.
  if (!Record.History) return;
  TManagedUndoHistory& History = *Record.History;
  const plat::TMessageId Msg = Message.Msg;
  const int32_t Id = static_cast<int32_t>(Message.WParam);
  const bool Quiet = Msg == WM_UNDOFORGETQUIET || Msg == WM_UNDODELETEBACKUPSQUIET;
  std::lock_guard Hold(History.Lock);
  try {
    bool Changed = false;
    std::u16string ErrorText;
    if (Msg == WM_UNDOPURGE) {
      Changed = Purge(History);
    } else if (Msg == WM_UNDOFORGET || Msg == WM_UNDOFORGETQUIET) {
      Changed = Forget(History, Id);
    } else if (TUndoAction* Action = FindAction(History, Id)) {
      // Set before the attempt, since an undo that fails midway has still changed the statuses of
      // some files, and these must be saved.
      Changed = true;
      try {
        const TUndoOutcome Outcome = Msg == WM_UNDODELETEBACKUPS || Msg == WM_UNDODELETEBACKUPSQUIET
                                         ? DeleteBackups(controls_, *Action)
                                         : Undo(controls_, *Action);
        ErrorText = Outcome.ErrorText;
      } catch (const Exception& E) {
        // A destination that may not be written stopped the undo: the statuses reached are kept and saved.
        ErrorText = E.Message();
      }
    }
    if (Quiet) {
      // The quiet forms neither write the file nor send the history; clients learn of the change
      // when they poll.
      if (Changed) MarkChanged(History);
      return;
    }
    if (!Changed) {
      // Nothing was removed or the id is unknown: the file is not rewritten, but the client still
      // gets the history as its reply.
      Record.Sender.SetStream(cdHistory, Serialize(Record));
      return;
    }
    // Before the save on purpose: SaveHistory clears the flag of the requesting client, which gets
    // the result directly, and the other clients keep theirs.
    MarkChanged(History);
    std::unique_ptr<TMemoryStream> Written = SaveHistory(Record);
    if (ErrorText.empty()) {
      Record.Sender.SetStream(cdHistory, std::move(Written));
    } else {
      // One reply waits at a time: the error goes now, the history with the client's next poll.
      Record.Changed = true;
      QueueErrorText(Record, ErrorText);
    }
  } catch (const Exception& E) {
    QueueErrorText(Record, E.Message());
  }
}

size_t TUndoManager::MaxRequestBytes(plat::TMessageId Msg, int64_t DataCode) const {
  // An added action carries its whole file list, so it may be as large as the payload limit; other
  // requests keep the frame's limits.
  if (Msg == plat::WM_COPYDATA && DataCode == cdAddAction) return Options.MaxPayload;
  return TManagerFrame::MaxRequestBytes(Msg, DataCode);
}

int64_t TUndoManager::CopyData(TUndoInstance& Record, const TLinkMessage& Message) {
  plat::TLockHold CopyDataHold(copyDataLock_);
  const int64_t Code = Message.WParam;
  std::u16string Path;
  if (Code == cdOpenHistory || Code == cdSaveHistoryAs || Code == cdExportHistory) {
    Path = CopyDataText(Message.Data);
    if (Path.empty() || Path[0] != u'/') return 0;  // only full paths name a history
  }
  try {
    switch (Code) {
      case cdOpenHistory: {
        // Comes before the lock because Record.History is set only by this call.
        AttachHistory(Record, Path);
        std::lock_guard Hold(Record.History->Lock);
        Record.Sender.SetStream(cdHistory, Serialize(Record));
        return 1;
      }
      case cdAddAction: {
        if (!Record.History) return 0;
        std::lock_guard Hold(Record.History->Lock);
        try {
          TCopyDataStream Stream(Message.Data);
          AddActionFromStream(*Record.History, Stream);
        } catch (const std::exception&) {
          return 0;  // a payload that is no history is refused silently
        }
        MarkChanged(*Record.History);
        // Outside the inner try, so a failed write is reported to the client as an error text,
        // unlike a payload that could not be parsed.
        Record.Sender.SetStream(cdHistory, SaveHistoryAs(Record, Record.FileName));
        return 1;
      }
      case cdSaveHistoryAs: {
        if (!Record.History) return 0;
        std::lock_guard Hold(Record.History->Lock);
        Record.Sender.SetStream(cdHistory, SaveHistoryAs(Record, Path));
        return 1;
      }
      case cdExportHistory: {
        if (!Record.History) return 0;
        std::lock_guard Hold(Record.History->Lock);
        try {
          // Writes a copy only: the history keeps its path and the clients their flags. Success or
          // failure is told by the return value alone, with no reply queued.
          ExportHistory(*Record.History, Path);
        } catch (const std::exception&) {
          return 0;
        }
        return 1;
      }
      default: return 0;
    }
  } catch (const std::exception& E) {
    QueueErrorText(Record, UndoRequestErrorText(E, plat::ExtractFileName(Path)));
    return 0;
  }
}
