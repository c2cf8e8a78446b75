// Undo of files and actions, and deleting backups (see UndoExecute.h).
#include "managers/UndoExecute.h"

#include "managers/UndoStatus.h"
#include "model/TarvexExceptions.h"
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

std::u16string StoppedText(const ETarvexCoreException& E) {
  const std::u16string What = E.ErrorType == tveUnZipOnly ? u"the archive cannot be written" : u"it is read-only";
  return u"Unable to undo \"" + E.Message() + u"\": " + What + u". The undo stopped at this file.";
}

}  // namespace

void Undo(TUndoControls& C, TUndoFile& Record, TUndoOutcome& Outcome) {
  std::lock_guard Hold(C.Lock);
  Record.Unindex();
  TUndoStatusFile S = usfUndone;
  bool Ok = true, Trashed = false;
  try {
    if (!Record.BackupNeeded) {
      if (C.TargetControl.Locate(Record.TargetFile)) {
        if (Record.MovedFile)
          Ok = MoveBack(C, Record, Outcome);
        else if ((Ok = KeepChangedTarget(C, Record, Outcome, Trashed)) && !Trashed)
          C.TargetControl.DeleteFile();
      }
    } else if (!Record.BackupFile.empty() && C.BackupControl.Locate(Record.BackupFile)) {
      if (C.TargetControl.Locate(Record.TargetFile))
        Ok = Record.MovedFile ? MoveBack(C, Record, Outcome) : KeepChangedTarget(C, Record, Outcome, Trashed);
      if (Ok) {
        C.TargetControl.Locate(Record.TargetFile);
        Ok = Restore(C.BackupControl, C.TargetControl, Outcome);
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

TUndoOutcome Undo(TUndoControls& C, TUndoAction& Action) {
  std::lock_guard Hold(C.Lock);
  TUndoOutcome Outcome;
  bool Failed = false;
  try {
    for (size_t I = Action.Files.size(); I-- > 0;) {
      Undo(C, *Action.Files[I], Outcome);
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

void DeleteBackup(TUndoControls& C, TUndoFile& Record) {
  std::lock_guard Hold(C.Lock);
  Record.Unindex();
  if (!Record.BackupFile.empty() && C.BackupControl.Locate(Record.BackupFile)) C.BackupControl.DeleteFile();
  Record.UndoStatus = usfBackupDeleted;
  Record.StatusCurrent = true;
}

TUndoOutcome DeleteBackups(TUndoControls& C, TUndoAction& Action) {
  std::lock_guard Hold(C.Lock);
  TUndoOutcome Outcome;
  for (size_t I = Action.Files.size(); I-- > 0;) DeleteBackup(C, *Action.Files[I]);
  Action.UndoStatus = usaNo;
  Action.StatusCurrent = true;
  AddError(Outcome, C.ReleaseArchives());
  return Outcome;
}
