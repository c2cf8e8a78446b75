// The backup control: before a worker replaces or moves a target file that exists, the file's current content
// goes into a backup file, whose path the undo record keeps.
//
// The backup path comes from the target by the action's backup type ("report.txt.bak", "report.~txt",
// "report.txt.bak3", "Backup 2 of report.txt", "report.txt", a placeholder template, or "__history/report.txt.~8~")
// and backup destination (the target's folder, a subfolder of it, one folder, a folder tree mirrored below one
// folder, an archive or a numbered archive). On disk the backup is a copy: the target stays whole in its place
// until its new content replaces it.
#pragma once

#include <string>

#include "model/TarvexFileControl.h"

class TTargetControl;
namespace plat {
class TFlushGroup;
}

class TBackupControl : public TFileControl {
 public:
  TBackupControl(bool KeepArchivesOpen, TBackupType BackupType, TBackupDest BackupDest, std::u16string Location,
                 TSearchRootHistory* RootHistory, TNumberPlaceholderHistory* ArchiveNumberHistory,
                 TNumberPlaceholderHistory* FolderNumberHistory);

  std::u16string BackupErrorText;
  TBackupType BackupType;
  TBackupDest BackupDest;
  std::u16string Location;
  std::u16string BackupRoot;
  std::u16string BackupFolder;  // with its trailing "/"
  std::u16string BackupArchive;
  // Where a backup copy leaves its flushes (a run that replaces many files); none: each copy is flushed at once.
  plat::TFlushGroup* FlushGroup = nullptr;

  // Computes BackupFolder or BackupArchive for Root (on every call).
  void SetSearchRoot(const std::u16string& Root);
  // Makes the backup of Target's current file the control's file; BackupPath receives its path. RootFromTarget
  // takes the target's folder (or its archive's) as the search root first. A placeholder template that gives no
  // valid path raises tveBackupFail.
  void PrepareBackup(TTargetControl& Target, bool RootFromTarget, std::u16string& BackupPath);
  // Puts the target file's current content into the backup file; false with BackupErrorText. Move lets a backup
  // inside the target's own archive rename the item.
  bool CreateBackup(TTargetControl& Target, bool Move);

 private:
  // PrepareBackup's three ways to place the backup of Target's file Name (Inner: its folder inside the target's
  // archive): by the placeholder template, in the numbered history folder, or at the backup destination.
  void PlaceByTemplate(TTargetControl& Target);
  void PlaceInHistory(TTargetControl& Target, const std::u16string& Name, const std::u16string& Inner);
  // True when the backup goes beside the target file.
  bool PlaceAtDestination(TTargetControl& Target, const std::u16string& Name, const std::u16string& Inner);
  // Opens the place's archive: the target's own when it is that file.
  void EnterArchive(TTargetControl& Target);
  // The name of the backup within its place (Prefix: the folder inside an archive) by the backup type.
  std::u16string BackupName(const std::u16string& Prefix, const std::u16string& Name);
  bool CreateBackupArchive(TTargetControl& Target, bool Move);
};

// "name.~n~" in a "__history" folder: the number of such a name, 0 when Entry is none for Name.
int HistoryNumber(std::u16string_view Entry, std::u16string_view Name);
