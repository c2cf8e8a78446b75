// Undo of files and actions, and deleting backups (see UndoExecute.h).
#include "managers/UndoExecute.h"

#include "managers/UndoRecordPlace.h"
#include "managers/UndoStatus.h"
#include "model/TarvexExceptions.h"
#include "platform/SafeFileWriter.h"
#include "platform/fileinfo.h"
#include "platform/strings.h"
#include "platform/trash.h"

namespace {

void AddError(TUndoOutcome& Outcome, const std::u16string& Text) {
  if (Text.empty()) return;
  if (!Outcome.ErrorText.empty()) Outcome.ErrorText += u"\r\n";
  Outcome.ErrorText += Text;
}

// Moves From's file onto To's; false (with the error in Outcome) when it failed. A destination that may not be
// written raises.
bool Restore(TUndoControl& From, TUndoControl& To, TUndoOutcome& Outcome) {
  bool Ok;
  To.ErrorText.clear();
  try {
    Ok = From.RestoreTo(To);
  } catch (const ETarvexCoreException&) {
    throw;
  } catch (const Exception& E) {
    To.ErrorText = E.Message();
    Ok = false;
  }
  if (!Ok)
    AddError(Outcome, u"Unable to restore \"" + To.FullPath + u"\" from \"" + From.FullPath + u"\"" +
                          (To.ErrorText.empty() ? u"" : u"\r\n" + To.ErrorText));
  return Ok;
}

// The located target back to the record's source path.
bool MoveBack(TUndoControls& C, TUndoFile& Record, TUndoOutcome& Outcome) {
  C.SourceControl.Locate(Record.SourceFile);
  return Restore(C.TargetControl, C.SourceControl, Outcome);
}

// Whether the located target differs from what the action left.
bool TargetChanged(TUndoControls& C, const TUndoFile& Record) {
  TDateTime Date;
  int64_t Size;
  C.TargetControl.LocatedInfo(Date, Size);
  return UndoDatesDiffer(Date, Record.TargetAge) || Size != Record.TargetSize;
}

// Moves the located target out of the way when it changed since the action: to the trash. False (with the
// error) when it changed and could not be trashed. A changed member of an archive has no trash to go to, so it
// is left as it is (false with the error).
bool KeepChangedTarget(TUndoControls& C, const TUndoFile& Record, TUndoOutcome& Outcome, bool& Trashed) {
  Trashed = false;
  if (!TargetChanged(C, Record)) return true;
  if (C.TargetControl.InsideArchive()) {
    AddError(Outcome, u"The file \"" + C.TargetControl.FullPath +
                          u"\" changed since the action and lies inside an archive, so it was left as it is");
    return false;
  }
  try {
    plat::MoveToTrash(C.TargetControl.FullPath);
    Trashed = true;
    return true;
  } catch (const Exception& E) {
    AddError(Outcome, u"The file \"" + C.TargetControl.FullPath +
                          u"\" changed since the action and could not be moved to the trash, so it was left as it "
                          u"is\r\n" +
                          E.Message());
    return false;
  }
}

// A history can be edited and the folders it names can hold other people's links, so a record is checked
// against what its action stored (UndoRecordPlace.h) and against the disk before anything is acted on. Each check gives
// the reason to refuse, or nothing.

std::u16string Refused(const std::u16string& Path, const std::u16string& Why) { return UndoRefusal(Path, Why); }

// The backup must be the file the run made: a regular file under that name (no link), of the size and time the
// run recorded (and of its device and inode where the record holds them), made by this user or by the owner of the file
// it goes back to (TargetOwner, -1: none).
std::u16string BackupFault(const TUndoControl& B, const TUndoFile& Record, int64_t TargetOwner) {
  if (B.InsideArchive()) return {};
  plat::TFileStatus S;
  bool Link = false;
  if (!plat::GetLinkStatus(B.FullPath, S, Link)) return {};
  if (Link) return Refused(B.FullPath, u"the backup is a symbolic link, not the file the run made.");
  if (!S.IsRegular) return Refused(B.FullPath, u"the backup is not a regular file.");
  if (S.Size != Record.BackupSize || UndoDatesDiffer(plat::LocalDateTimeOf(S.LastWrite), Record.BackupAge))
    return Refused(B.FullPath, u"the backup is not the file the run made (its size or time differs from the record).");
  if (Record.BackupInode != 0 &&
      (uint64_t(S.Identity.Inode) != Record.BackupInode || uint64_t(S.Identity.Device) != Record.BackupDevice))
    return Refused(B.FullPath, u"the backup is not the file the run made (another file has its name now).");
  if (S.Owner != plat::EffectiveUserId() && int64_t(S.Owner) != TargetOwner)
    return Refused(B.FullPath, u"the backup belongs to another user than the file it would restore.");
  return {};
}

// Where the target stands on disk. A target reached through a symbolic link is restored into the file the link
// leads to (the link stays) when that file is as the run left it; a link whose file changed, a dangling link
// and anything that is not a regular file are refused.
struct TTargetOnDisk {
  std::u16string Fault;
  std::u16string Resolved;  // the file a link at the target leads to; empty when the target is no link
  int64_t Owner = -1;       // the owner of the file restored into; -1 when none exists
};

TTargetOnDisk TargetOnDisk(const TUndoControl& T, const TUndoFile& Record) {
  TTargetOnDisk Out;
  if (T.InsideArchive()) return Out;
  plat::TFileStatus S;
  bool Link = false;
  if (!plat::GetLinkStatus(T.FullPath, S, Link)) return Out;
  if (Link) {
    std::u16string End;
    try {
      End = plat::FileNameToUnicode(plat::ResolveLinkChain(plat::UnicodeToFileName(T.FullPath)));
    } catch (const Exception&) {
      // A loop or a dangling link: End stays empty and the record is refused below.
    }
    bool EndIsLink = false;
    if (End.empty() || !plat::GetLinkStatus(End, S, EndIsLink) || !S.IsRegular) {
      Out.Fault = Refused(T.FullPath, u"the target is a symbolic link that does not lead to a regular file.");
      return Out;
    }
    if (!Record.BackupNeeded || S.Size != Record.TargetSize ||
        UndoDatesDiffer(plat::LocalDateTimeOf(S.LastWrite), Record.TargetAge)) {
      Out.Fault = Refused(T.FullPath, u"the target is a symbolic link to a file that is not as the run left it.");
      return Out;
    }
    Out.Resolved = End;
  } else if (!S.IsRegular) {
    Out.Fault = Refused(T.FullPath, u"the target is not a regular file.");
    return Out;
  }
  Out.Owner = S.Owner;
  return Out;
}

std::u16string StoppedText(const ETarvexCoreException& E) {
  const std::u16string What = E.ErrorType == tveUnZipOnly ? u"the archive cannot be written" : u"it is read-only";
  return u"Unable to undo \"" + E.Message() + u"\": " + What + u". The undo stopped at this file.";
}

// Undo of one record of an action that stored Folders (see UndoRecordPlace.h).
void UndoRecord(TUndoControls& C, TUndoFile& Record, const std::vector<std::u16string>& Folders,
                TUndoOutcome& Outcome) {
  Record.Unindex();
  TUndoStatusFile S = usfUndone;
  bool Ok = true, Trashed = false;
  // A refused record is left as it is, with its reason.
  const auto Refuse = [&](const std::u16string& Fault) {
    if (Fault.empty()) return false;
    AddError(Outcome, Fault);
    Ok = false;
    return true;
  };
  try {
    if (Refuse(UndoRecordPlaceFault(Folders, Record))) {
      // Nothing is touched.
    } else if (!Record.BackupNeeded) {
      if (C.TargetControl.Locate(Record.TargetFile) && !Refuse(TargetOnDisk(C.TargetControl, Record).Fault)) {
        if (Record.MovedFile)
          Ok = MoveBack(C, Record, Outcome);
        else if ((Ok = KeepChangedTarget(C, Record, Outcome, Trashed)) && !Trashed)
          C.TargetControl.DeleteFile();
      }
    } else if (!Record.BackupFile.empty() && C.BackupControl.Locate(Record.BackupFile)) {
      const bool TargetThere = C.TargetControl.Locate(Record.TargetFile);
      const TTargetOnDisk OnDisk = TargetOnDisk(C.TargetControl, Record);
      if (!Refuse(OnDisk.Fault) && !Refuse(BackupFault(C.BackupControl, Record, OnDisk.Owner))) {
        if (TargetThere && OnDisk.Resolved.empty())
          Ok = Record.MovedFile ? MoveBack(C, Record, Outcome) : KeepChangedTarget(C, Record, Outcome, Trashed);
        if (Ok) {
          // Through a link the file it leads to gets the backup, and the link stays.
          C.TargetControl.Locate(OnDisk.Resolved.empty() ? Record.TargetFile : OnDisk.Resolved);
          Ok = Restore(C.BackupControl, C.TargetControl, Outcome);
        }
      }
    } else {
      S = usfBackupDeleted;
      if (Record.MovedFile && C.TargetControl.Locate(Record.TargetFile)) Ok = MoveBack(C, Record, Outcome);
    }
  } catch (...) {
    // The undo stops here: the record is as it was and is looked at again.
    Record.StatusCurrent = false;
    throw;
  }
  Record.UndoStatus = Ok ? S : usfError;
  Record.StatusCurrent = true;
}

void DeleteRecordBackup(TUndoControls& C, TUndoFile& Record, const std::vector<std::u16string>& Folders,
                        TUndoOutcome& Outcome) {
  Record.Unindex();
  std::u16string Fault = UndoRecordPlaceFault(Folders, Record);
  if (Fault.empty() && !Record.BackupFile.empty() && C.BackupControl.Locate(Record.BackupFile)) {
    // Only the file the run made is deleted; the owner of the target does not matter here.
    Fault = BackupFault(C.BackupControl, Record, int64_t(plat::EffectiveUserId()));
    if (Fault.empty()) C.BackupControl.DeleteFile();
  }
  if (!Fault.empty()) {
    AddError(Outcome, Fault);
    Record.UndoStatus = usfError;
    Record.StatusCurrent = true;
    return;
  }
  Record.UndoStatus = usfBackupDeleted;
  Record.StatusCurrent = true;
}

std::vector<std::u16string> FoldersOf(const TUndoFile& Record) {
  return Record.Action ? UndoActionFolders(*Record.Action) : std::vector<std::u16string>();
}

}  // namespace

void Undo(TUndoControls& C, TUndoFile& Record, TUndoOutcome& Outcome) {
  std::lock_guard Hold(C.Lock);
  UndoRecord(C, Record, FoldersOf(Record), Outcome);
}

TUndoOutcome Undo(TUndoControls& C, TUndoAction& Action) {
  std::lock_guard Hold(C.Lock);
  TUndoOutcome Outcome;
  bool Failed = false;
  const std::vector<std::u16string> Folders = UndoActionFolders(Action);
  try {
    for (size_t I = Action.Files.size(); I-- > 0;) {
      UndoRecord(C, *Action.Files[I], Folders, Outcome);
      Failed |= Action.Files[I]->UndoStatus == usfError;
    }
    Action.UndoStatus = Failed ? usaError : usaAllUndone;
    Action.StatusCurrent = true;
  } catch (const ETarvexCoreException& E) {
    Outcome.Stopped = true;
    AddError(Outcome, StoppedText(E));
    Action.StatusCurrent = false;
  }
  AddError(Outcome, C.ReleaseArchives());
  return Outcome;
}

void DeleteBackup(TUndoControls& C, TUndoFile& Record, TUndoOutcome& Outcome) {
  std::lock_guard Hold(C.Lock);
  DeleteRecordBackup(C, Record, FoldersOf(Record), Outcome);
}

void DeleteBackup(TUndoControls& C, TUndoFile& Record) {
  TUndoOutcome Ignored;
  DeleteBackup(C, Record, Ignored);
}

TUndoOutcome DeleteBackups(TUndoControls& C, TUndoAction& Action) {
  std::lock_guard Hold(C.Lock);
  TUndoOutcome Outcome;
  bool Failed = false;
  const std::vector<std::u16string> Folders = UndoActionFolders(Action);
  for (size_t I = Action.Files.size(); I-- > 0;) {
    DeleteRecordBackup(C, *Action.Files[I], Folders, Outcome);
    Failed |= Action.Files[I]->UndoStatus == usfError;
  }
  Action.UndoStatus = Failed ? usaError : usaNo;
  Action.StatusCurrent = true;
  AddError(Outcome, C.ReleaseArchives());
  return Outcome;
}
