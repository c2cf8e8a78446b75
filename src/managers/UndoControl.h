// The file controls of the undo manager: locating recorded files on disk and inside archives, deleting them and
// moving one control's file onto another's, with the archives kept open until the controls hand them back.
//
// TUndoControls is the process-wide set: the drive table and the backup, target and source controls, with one
// lock. The controls and the table are shared by every history's status thread and by the undo requests, so
// each use of a control (one file's status, one action's undo, handing the archives back) holds Lock from start
// to end. Histories and their records must be freed before the TUndoControls whose drive trees hold them.
#pragma once

#include <mutex>
#include <string>

#include "managers/UndoDrives.h"
#include "model/TarvexFileControl.h"

class TUndoControl : public TFileControl {
 public:
  TUndoControl() : TFileControl(true, nullptr, nullptr, nullptr) {}

  // Makes Path the control's file and tells whether it exists: an item of the archive before the last "::"
  // (opened through the control, never created), else a file on disk (not a folder).
  bool Locate(const std::u16string& Path);
  // After a failed Locate inside an archive: the archive exists but could not be opened or listed.
  bool ArchiveUnreadable = false;
  // Date and size of the file found by the last Locate (read once with it for a file on disk).
  void LocatedInfo(TDateTime& Date, int64_t& Size);
  // Deletes the located file: the archive item when it was found, else the file on disk. Failures are ignored.
  void DeleteFile();
  // Moves this control's file onto Destination's located file (into, out of and between archives, packing or
  // unpacking gz and bz2 as the names ask). Raises ETarvexCoreException when Destination may not be written
  // (an archive that can only be read, or a read-only file while overwriting those is off); false with
  // Destination.ErrorText when the move failed.
  bool RestoreTo(TUndoControl& Destination);

 private:
  TDateTime locatedDate_ = 0;
  int64_t locatedSize_ = 0;
};

class TUndoControls {
 public:
  TUndoControls() = default;
  explicit TUndoControls(TManagedUndoDrives::TOptions Options) : Drives(std::move(Options)) {}

  std::recursive_mutex Lock;
  TManagedUndoDrives Drives;
  TUndoControl BackupControl;
  TUndoControl TargetControl;
  TUndoControl SourceControl;

  // Hands back the archives of the target, backup and source controls in that order (their changes written);
  // the text of a failure to write one, or empty.
  std::u16string ReleaseArchives();
};
