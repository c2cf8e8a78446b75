// The undo manager's file controls (see UndoControl.h).
#include "managers/UndoControl.h"

#include "model/TarvexArchive.h"
#include "model/TarvexFSItems.h"
#include "platform/fileops.h"

bool TUndoControl::Locate(const std::u16string& Path) {
  SetFile(Path);
  ArchiveUnreadable = false;
  ErrorText.clear();
  // The folder may have gone since the last file: make it again when something is put there.
  FolderReady = false;
  LastForcedFolder.clear();
  if (InsideArchive()) {
    if (OpenArchive(false)) return ArchiveHasItem(ItemName);
    ArchiveUnreadable = CurrentArchive != nullptr;
    return false;
  }
  locatedDate_ = 0;
  locatedSize_ = 0;
  return GetFileDateAndSize(FullPath, locatedDate_, locatedSize_);
}

void TUndoControl::LocatedInfo(TDateTime& Date, int64_t& Size) {
  if (InsideArchive()) return GetFileInfo(Date, Size);
  Date = locatedDate_;
  Size = locatedSize_;
}

void TUndoControl::DeleteFile() {
  if (InsideArchive()) {
    if (!CurrentArchive || !CurrentArchive->Opened) return;
    try {
      DeleteArchiveItem(ItemName, CurrentArchive);
    } catch (const Exception&) {
      // Removal is best effort here, as for a plain file below: a member that cannot be deleted stays.
    }
    return;
  }
  plat::RemoveFile(FullPath);
}

bool TUndoControl::RestoreTo(TUndoControl& Destination) {
  Destination.SourcePath = FullPath;
  Destination.CheckWritable();
  return Destination.CopySourceFile(true);
}

std::u16string TUndoControls::ReleaseArchives() {
  std::lock_guard Hold(Lock);
  std::u16string Errors;
  for (TUndoControl* C : {&TargetControl, &BackupControl, &SourceControl}) {
    C->ErrorText.clear();
    C->ReleaseArchives();
    if (!C->ErrorText.empty()) Errors += (Errors.empty() ? u"" : u"\r\n") + C->ErrorText;
  }
  return Errors;
}
