// The archive side of the file controls. Until the archive list is part of the model, no archive can be opened:
// a target, backup or source inside an archive is refused as an archive that cannot be written.
#include "model/TarvexBackupControl.h"
#include "model/TarvexDeleteControl.h"
#include "model/TarvexExceptions.h"
#include "model/TarvexFileControl.h"
#include "model/TarvexTargetControl.h"
#include "platform/fileops.h"

bool TFileControl::OpenArchive(bool) {
  CurrentArchive = nullptr;
  return false;
}

void TFileControl::UseArchive(TListedArchive*) {}

void TFileControl::ReleaseArchives() { CurrentArchive = nullptr; }

void TFileControl::CheckArchiveWritable() {
  ReadOnly = false;
  throw ETarvexCoreException(tveUnZipOnly, FullPath);
}

bool TFileControl::ArchiveHasItem(const std::u16string&) { return false; }

void TFileControl::ArchiveItemInfo(TDateTime&, int64_t&) {}

bool TFileControl::CopySourceFileArchive(bool, TArchiveFormat, TArchiveFormat) {
  ErrorText = ArchiveNotOpenText(u"target file") + u"\r\nThe archive exists but could not be opened";
  return false;
}

bool TTargetControl::CommitIntoArchive(const std::u16string& Temp, TDateTime) {
  plat::RemoveFile(Temp);
  ErrorText = ArchiveNotOpenText(u"target file") + u"\r\nThe archive exists but could not be opened";
  return false;
}

bool TBackupControl::CreateBackupArchive(TTargetControl&, bool) {
  BackupErrorText = ArchiveNotOpenText(u"backup file") + u"\r\nThe archive exists but could not be opened";
  return false;
}

bool TDeleteControl::DeleteArchiveFile() {
  ErrorText = u"Unable to open archive \"" + ArchivePath + u"\"";
  return false;
}
