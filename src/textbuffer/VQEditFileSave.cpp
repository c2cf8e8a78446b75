// The file text buffer: saving (see VQEditFile.h for how a save over the open file works here).
//
// The order of a save: the content goes to the safe file writer's temporary file beside the target (blocks that
// were never loaded are read from the kept stream, which refuses bytes of a file changed meanwhile); then the
// backup is made, when one is asked for; only then does the new file replace the target. Any failure before that
// last step leaves the target as it was and removes the temporary file; the buffer keeps its content and stream.
#include <memory>

#include "platform/SafeFileWriter.h"
#include "platform/fileinfo.h"
#include "platform/filelock.h"
#include "platform/filemove.h"
#include "textbuffer/VQEditDataSignatures.h"
#include "textbuffer/VQEditFile.h"

namespace {

// A stream on a file just saved, to read the buffer's blocks from: for reading and writing with other writers
// denied, or for reading when writing is not allowed; null when it cannot be opened at all.
std::unique_ptr<plat::TSharedFileStream> OpenSavedFile(const std::u16string& Name) {
  using plat::TFileShare;
  using plat::TSharedFileStream;
  try {
    return std::make_unique<TSharedFileStream>(Name, TFileStream::fmOpenReadWrite, TFileShare::DenyWrite);
  } catch (const Exception&) {
    // Not writable: opened for reading below.
  }
  try {
    return std::make_unique<TSharedFileStream>(Name, TFileStream::fmOpenRead, TFileShare::DenyWrite);
  } catch (const Exception&) {
    // Not readable either: null, as said above.
  }
  return nullptr;
}

// The bytes of the signature that SaveToStream just wrote in front of the content.
int32_t SignatureLengthWritten(const TVQEditorDataBinary& Data) {
  return Data.HasSignature ? static_cast<int32_t>(SignatureBytes(Data.DataFormat).size()) : 0;
}

}  // namespace

void TVQEditorFile::CheckWriteAllowed(const std::u16string& Name) const {
  if (plat::WritersDeniedByOthers(Name, KeptFile()))
    throw EFCreateError(u"Cannot create file " + Name +
                        u". The file is being used by another process that does not allow it to be written");
}

void TVQEditorFile::SaveToFile(const std::u16string& Name, const std::u16string& BackupName, bool MoveToBackup,
                               bool WithSignature, TVQEditDataFormat StatefulFormat) {
  const bool ownFile = !FileName.empty() && plat::SameFile(Name, FileName);
  const bool stateful = StatefulFormat != dfBytes;  // the text re-encoded, not the bytes
  // A file that is gone (deleted by another program) has nothing to back up; the save simply makes it anew.
  plat::TFileStatus existing;
  const bool withBackup = ownFile && !stateful && !BackupName.empty() && plat::GetFileStatus(Name, existing);
  if (withBackup && plat::SameFile(Name, BackupName))
    throw EFCreateError(u"The backup of " + Name + u" cannot be made: " + BackupName + u" is the file itself");
  CheckWriteAllowed(Name);
  // The text saved in a stateful format no longer matches the blocks' bytes on disk: every block comes into
  // memory first (a failing read stops the save here, with nothing written).
  if (ownFile && stateful && BackingStream()) ReleaseStream(true);
  const bool followSaved = ownFile && !stateful && KeptFile() != nullptr;

  plat::SafeFileWriter out(Name);
  if (stateful)
    WriteStateful(out, StatefulFormat, WithSignature);
  else
    SaveToStream(out, WithSignature);
  if (withBackup) {
    // The file the name leads to is what is backed up (a link would otherwise be moved instead of the file).
    const std::u16string real = out.TargetName();
    if (!plat::MoveOrCopyFile(real, BackupName, MoveToBackup))
      throw EFCreateError(u"Cannot create the backup file " + BackupName + u" of " + Name +
                          u". The file was not saved");
    // The new file takes the place of the one moved away and keeps its mode and owner.
    if (MoveToBackup) out.TakeAttributesFrom(BackupName);
  }
  out.Commit();
  if (followSaved) FollowSavedFile(Name);
}

void TVQEditorFile::FollowSavedFile(const std::u16string& Name) {
  std::unique_ptr<plat::TSharedFileStream> saved = OpenSavedFile(Name);
  if (!saved) return;
  AttachStream(std::move(saved), true, SignatureLengthWritten(*this));
}

void TVQEditorFile::Save(const std::u16string& BackupName, bool MoveToBackup, bool WithSignature,
                         TVQEditDataFormat StatefulFormat) {
  if (ReadOnlyAttribute) {
    plat::TFileStatus status;
    if (plat::GetFileStatus(FileName, status) && status.ReadOnly && !plat::ClearReadOnlyAttribute(FileName))
      throw EInOutError(u"The file " + FileName +
                        u" could not be saved because it has the read only attribute set, and the read only "
                        u"attribute could not be removed");
    ReadOnlyAttribute = false;
  }
  SaveToFile(FileName, BackupName, MoveToBackup, WithSignature, StatefulFormat);
  Modified = false;
  ReadFileDate(FileName);
  ReadOnly = false;
}

void TVQEditorFile::SaveAsWithBackup(const std::u16string& Name, const std::u16string& BackupName, bool MoveToBackup,
                                     bool WithSignature, TVQEditDataFormat StatefulFormat) {
  if (!FileName.empty() && plat::SameFile(Name, FileName)) {
    Save(BackupName, MoveToBackup, WithSignature, StatefulFormat);
    return;
  }
  SaveToFile(Name, BackupName, MoveToBackup, WithSignature, StatefulFormat);
  FileName = Name;
  ReadOnly = false;
  ReadOnlyAttribute = false;
  if (BackingStream()) {
    if (StatefulFormat == dfBytes) {
      FollowSavedFile(Name);
    } else {
      // The new file holds other bytes than the blocks: they cannot refer to it, and the old file is no longer
      // the buffer's. Every block comes into memory.
      ReleaseStream(true);
    }
  }
  Modified = false;
  ReadFileDate(Name);
}

void TVQEditorFile::SaveAs(const std::u16string& Name, bool WithSignature, TVQEditDataFormat StatefulFormat) {
  SaveAsWithBackup(Name, std::u16string(), true, WithSignature, StatefulFormat);
}
