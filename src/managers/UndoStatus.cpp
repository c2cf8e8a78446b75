// Status rules of recorded files and actions, and the status thread of a history (see UndoStatus.h).
#include "managers/UndoStatus.h"

#include <chrono>
#include <cmath>

#include "platform/exceptions.h"
#include "platform/scopeguard.h"

// Decides whether recorded files and actions can still be undone, and keeps the answers current in
// a background thread. The check of a record looks at its backup, then its target, and enters it
// in the trees of the drives where they were found; the check of an action updates its records and
// sums up their statuses. The thread runs action checks under the history's lock until a deadline
// passes, reports the slice and pauses with that lock free. StatusCurrent carries the progress
// from one slice to the next. Ticks come from a steady clock, so setting the system time moves no
// deadline.
uint64_t UndoTickCount() {
  return uint64_t(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

bool UndoDatesDiffer(TDateTime A, TDateTime B) {
  // In whole milliseconds first, so that a difference of exactly three seconds is not read as 2.999...
  const long long Ms = std::llround(std::fabs(A - B) * 86400000.0);
  // The division drops the rest: 2999 ms gives 2 and the dates count as equal, 3000 ms gives 3 and
  // they differ.
  return Ms / 1000 > 2;
}

namespace {

bool IsFinal(TUndoStatusFile S) { return S == usfNoBackupCreated || S == usfBackupDeleted || S == usfUndone; }
bool IsFinal(TUndoStatusAction S) { return S == usaNo || S == usaAllDeleted || S == usaAllUndone; }

// Puts Record into Drive's tree by Path, leaving the tree of another drive that held it.
void IndexOn(TManagedUndoDrive* Drive, TUndoTree Tree, const std::u16string& Path, TUndoFile& Record) {
  TUndoDrive*& Slot = Tree == TUndoTree::Target ? Record.TargetDrive : Record.BackupDrive;
  if (Slot == Drive) return;
  if (Slot) Slot->Unindex(Tree, Path, &Record);
  // The slot is empty while the record moves, so if Index throws, it does not name a drive whose
  // tree the record has left.
  Slot = nullptr;
  Drive->Index(Tree, Path, &Record);
  Slot = Drive;
}

struct TSide {
  TUndoTree Tree;
  TUndoStatusFile DriveMissing, Deleted, Modified;
};
constexpr TSide kBackupSide{TUndoTree::Backup, usfBackupDrive, usfBackupDeleted, usfBackupModified};
constexpr TSide kTargetSide{TUndoTree::Target, usfTargetDrive, usfTargetDeleted, usfTargetModified};

// The status one side (backup or target) of a record gives.
TUndoStatusFile CheckSide(TUndoControls& C, TUndoControl& Control, TUndoFile& Record, const TSide& Side,
                          const std::u16string& Path, TDateTime Age, int64_t Size) {
  TManagedUndoDrive* Drive = C.Drives.Lookup(Path);
  if (!Drive) throw Exception(u"Not a full path: " + Path);
  if (!Drive->Exists()) return Side.DriveMissing;
  if (!Control.Locate(Path)) {
    // An unreadable archive says nothing of the file inside, so this ends as usfError in
    // CheckStatus and not as the final usfBackupDeleted.
    if (Control.ArchiveUnreadable) throw Exception(u"The archive cannot be read: " + Control.ArchivePath);
    // A medium taken out since the mount table was read is a missing drive, not a deleted file.
    Drive = C.Drives.Lookup(Path, true);
    if (!Drive || !Drive->Exists()) return Side.DriveMissing;
    // A deleted target may come back: its folder stays watched. A deleted backup is final.
    if (Side.Tree == TUndoTree::Target) IndexOn(Drive, Side.Tree, Path, Record);
    return Side.Deleted;
  }
  TDateTime Date;
  int64_t Now;
  Control.LocatedInfo(Date, Now);
  IndexOn(Drive, Side.Tree, Path, Record);
  return UndoDatesDiffer(Date, Age) || Now != Size ? Side.Modified : usfOk;
}

}  // namespace

void CheckStatus(TUndoControls& C, TUndoFile& Record) {
  std::lock_guard Hold(C.Lock);
  // Set before the files are looked at: if the flag is cleared while the check runs, nothing below
  // sets it again, and the record gets another look.
  Record.StatusCurrent = true;
  if (IsFinal(Record.UndoStatus.load())) return;
  TUndoStatusFile S = usfOk;
  try {
    if (Record.BackupNeeded) {
      if (Record.BackupFile.empty())
        S = usfNoBackupCreated;
      else
        S = CheckSide(C, C.BackupControl, Record, kBackupSide, Record.BackupFile, Record.BackupAge, Record.BackupSize);
    }
    // A backup that is missing or changed decides the status alone; the target counts only when
    // the backup is in order or not needed.
    if (S == usfOk)
      S = CheckSide(C, C.TargetControl, Record, kTargetSide, Record.TargetFile, Record.TargetAge, Record.TargetSize);
  } catch (...) {
    S = usfError;
  }
  Record.UndoStatus = S;
}

bool CheckStatus(TUndoControls& C, TUndoAction& Action, uint64_t Deadline) {
  if (Action.StatusCurrent) return true;
  Action.StatusCurrent = true;
  if (IsFinal(Action.UndoStatus.load())) return true;
  const plat::TScopeExit Release([&C] { C.ReleaseArchives(); });
  try {
    bool DriveMissing = false;
    size_t Undoable = 0, Deleted = 0;
    for (size_t I = Action.Files.size(); I-- > 0;) {
      TUndoFile& File = *Action.Files[I];
      if (!File.StatusCurrent) {
        CheckStatus(C, File);
        // Tested only after a file was computed, so a call that gives up has settled at least one
        // file, which stays current for the next slice.
        if (UndoTickCount() > Deadline) {
          Action.StatusCurrent = false;
          return false;
        }
      }
      switch (File.UndoStatus.load()) {
        case usfBackupDrive:
        case usfTargetDrive: DriveMissing = true; break;
        case usfOk:
        case usfTargetModified: ++Undoable; break;
        case usfTargetDeleted:
          // A deleted target whose record needs a backup enters neither sum, which keeps the
          // action from usaFully.
          if (!File.BackupNeeded) ++Deleted;
          break;
        default: break;
      }
    }
    const size_t All = Action.Files.size();
    TUndoStatusAction S;
    // One missing drive outweighs all counts. Of five files with three usfOk, one usfTargetDeleted
    // without a backup and one usfBackupDeleted, Undoable is 3 and Deleted 1; 4 is not 5, so the
    // action gets usaPartially. Without files, Deleted equals All and the result is usaAllDeleted.
    if (DriveMissing)
      S = usaNoDrive;
    else if (Deleted == All)
      S = usaAllDeleted;
    else if (Undoable == 0)
      S = usaNo;
    else if (Undoable + Deleted == All)
      S = usaFully;
    else
      S = usaPartially;
    Action.UndoStatus = S;
  } catch (...) {
    Action.UndoStatus = usaError;
  }
  return true;
}

void IndexInDrives(TUndoControls& C, TUndoFile& Record) {
  std::lock_guard Hold(C.Lock);
  auto Enter = [&](TUndoTree Tree, const std::u16string& Path) {
    if (Path.empty()) return;
    TManagedUndoDrive* Drive = C.Drives.Lookup(Path);
    if (Drive && Drive->Exists()) IndexOn(Drive, Tree, Path, Record);
  };
  Enter(TUndoTree::Target, Record.TargetFile);
  Enter(TUndoTree::Backup, Record.BackupFile);
}

// --- The status thread ------------------------------------------------------------------------------------------

TUndoHistoryStatusThread::TUndoHistoryStatusThread(TUndoControls& Controls, TTarvexUndo& History,
                                                   std::mutex& HistoryLock, std::function<void()> OnSlice,
                                                   TUndoStatusBudgets Budgets)
    : controls_(Controls),
      history_(History),
      historyLock_(HistoryLock),
      onSlice_(std::move(OnSlice)),
      budgets_(Budgets) {}

// The thread takes the history's lock on each pass, so whoever destroys this object must not hold
// that lock: the join would never end.
TUndoHistoryStatusThread::~TUndoHistoryStatusThread() {
  Terminate();
  if (thread_.joinable()) thread_.join();
}

void TUndoHistoryStatusThread::Start() {
  if (!thread_.joinable()) thread_ = std::thread([this] { Execute(); });
}

void TUndoHistoryStatusThread::Terminate() {
  // Without the lock, a flag set between the thread's test and its sleep would miss the
  // notification, and the pause would run its full time.
  std::lock_guard Hold(waitLock_);
  terminated_ = true;
  wake_.notify_all();
}

void TUndoHistoryStatusThread::Wake() {
  std::lock_guard Hold(waitLock_);
  // Stays set until a pause ends, so a call made during a pass is not lost but cuts short the
  // pause that follows.
  woken_ = true;
  wake_.notify_all();
}

namespace {

// Records on a drive that was missing are looked at again now and then: the medium may be back.
void MarkMissingDrives(TTarvexUndo& History) {
  for (const auto& Action : History.Actions)
    for (const auto& File : Action->Files) {
      const TUndoStatusFile S = File->UndoStatus.load();
      if (S == usfBackupDrive || S == usfTargetDrive || S == usfError) MarkForRecheck(*File);
    }
}

}  // namespace

void TUndoHistoryStatusThread::Execute() {
  uint64_t LastLook = UndoTickCount();
  for (;;) {
    uint64_t Wait = budgets_.IdleMs;
    {
      std::lock_guard Hold(historyLock_);
      const uint64_t Now = UndoTickCount();
      if (Now - LastLook >= budgets_.UnwatchedRecheckMs) {
        controls_.Drives.MarkUnwatched();
        MarkMissingDrives(history_);
        LastLook = Now;
      }
      size_t First = 0;
      const size_t Count = history_.Actions.size();
      while (First < Count && history_.Actions[First]->StatusCurrent) ++First;
      if (First < Count) {
        const uint64_t Deadline = UndoTickCount() + budgets_.SliceMs;
        for (size_t I = First; I < Count; ++I)
          if (!CheckStatus(controls_, *history_.Actions[I], Deadline)) break;
        ++slices_;
        if (onSlice_) onSlice_();
        Wait = budgets_.PauseMs;
      }
    }
    // The history's lock is free by now, so requests can use the history during the pause.
    std::unique_lock Hold(waitLock_);
    wake_.wait_for(Hold, std::chrono::milliseconds(Wait), [this] { return terminated_ || woken_; });
    woken_ = false;
    if (terminated_) return;
  }
}
