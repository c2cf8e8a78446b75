// The archive side of the file controls: opening and handing back archives through the process-wide archive
// list, items as the control's file, and copies, commits, backups and deletions inside archives.
#include <algorithm>

#include "model/TarvexArchive.h"
#include "model/TarvexBackupControl.h"
#include "model/TarvexDeleteControl.h"
#include "model/TarvexExceptions.h"
#include "model/TarvexFSItems.h"
#include "model/TarvexFileControl.h"
#include "model/TarvexTargetControl.h"
#include "platform/fileops.h"
#include "platform/filetree.h"

namespace {

// Each archive comes from the shared ArchiveList by its path, and a reference taken there has to
// be handed back, at once or in ReleaseArchives. The item methods work on CurrentArchive, so
// OpenArchive or UseArchive comes first. An archive can be held without being open, which is why
// the code tests IsOpen and not just the pointer. Content passes through temporary files when it
// must be converted or goes from one archive to another. Exceptions from adding or extracting an
// item are caught here and become an error text and a false result.
bool IsOpen(const TListedArchive* A) { return A && A->Opened; }

// Hands an archive back, keeping a failure to write it as the control's error text.
void Release(TFileControl& C, TListedArchive* A, bool Discard) {
  // Nothing may escape from here: the guard in CopySourceFileArchive calls this from a destructor,
  // where an exception would end the program, and ReleaseArchives must go on to its next archive.
  try {
    ArchiveList.ReleaseArchive(A, true, Discard);
  } catch (const Exception& E) {
    C.ErrorText = E.Message();
  }
}

}  // namespace

// Tries the current archive, then the kept ones, and asks the list last. An archive that was
// acquired but is not open still becomes current, so that NotOpenText can show its own reason.
bool TFileControl::OpenArchive(bool Create) {
  // The same path again takes no second reference, and an archive that failed to open is not tried
  // again.
  if (CurrentArchive && CurrentArchive->LogicalPath == ArchivePath) return CurrentArchive->Opened;
  if (keepArchives_)
    for (TListedArchive* A : keptArchives_)
      if (A->LogicalPath == ArchivePath) return (CurrentArchive = A)->Opened;
  // Stays null when acquiring raises. CurrentArchive then becomes null below, so later calls
  // cannot work on the previous archive by mistake.
  TListedArchive* Acquired = nullptr;
  try {
    Acquired = ArchiveList.AcquireArchive(ArchivePath, Create);
  } catch (const Exception& E) {
    ErrorText = E.Message();
  }
  // When archives are kept, the previous one remains in keptArchives_ until ReleaseArchives.
  // Otherwise the control holds one at a time, and the previous one is handed back here with its
  // changes, without asking OnQueryDiscard.
  if (keepArchives_) {
    if (Acquired) keptArchives_.push_back(Acquired);
  } else if (CurrentArchive) {
    Release(*this, CurrentArchive, false);
  }
  CurrentArchive = Acquired;
  return IsOpen(CurrentArchive);
}

void TFileControl::UseArchive(TListedArchive* Archive) {
  if (!Archive || Archive == CurrentArchive) return;
  // The reference is taken first and given back below if the archive is already kept:
  // keptArchives_ has one entry per archive, because ReleaseArchives releases once per entry.
  ArchiveList.AddReference(Archive);
  if (keepArchives_) {
    if (std::find(keptArchives_.begin(), keptArchives_.end(), Archive) == keptArchives_.end())
      keptArchives_.push_back(Archive);
    else
      ArchiveList.ReleaseArchive(Archive, false, false);  // the list holds it once
  } else if (CurrentArchive) {
    Release(*this, CurrentArchive, false);
  }
  CurrentArchive = Archive;
}

void TFileControl::ReleaseArchives() {
  if (keepArchives_) {
    // Cleared before the archives are handed back, since the pointer may not be used after that.
    CurrentArchive = nullptr;
    ArchiveList.DropExtraReferences(keptArchives_);
    // With three kept archives the callback gets 3, then -1 three times, so the sum returns to
    // zero.
    if (!keptArchives_.empty() && OnProgress) OnProgress(static_cast<int32_t>(keptArchives_.size()));
    for (TListedArchive* A : keptArchives_) {
      // The question is put again for each archive, so a run aborted halfway still discards the
      // remaining ones. Without a callback the changes are kept.
      Release(*this, A, OnQueryDiscard && OnQueryDiscard());
      if (OnProgress) OnProgress(-1);
    }
    keptArchives_.clear();
  } else if (CurrentArchive) {
    if (OnProgress) OnProgress(1);
    TListedArchive* A = CurrentArchive;
    CurrentArchive = nullptr;
    Release(*this, A, OnQueryDiscard && OnQueryDiscard());
    if (OnProgress) OnProgress(-1);
  }
}

void TFileControl::CheckArchiveWritable() {
  ReadOnly = false;
  if (!IsOpen(CurrentArchive)) return;  // the write reports the archive that could not be opened
  // Two flags are told apart: an archive with ReadOnly set only passes that on to the control,
  // while one that was merely opened read-only raises.
  ReadOnly = CurrentArchive->ReadOnly;
  if (!ReadOnly && CurrentArchive->OpenedReadOnly) throw ETarvexCoreException(tveUnZipOnly, FullPath);
}

bool TFileControl::ArchiveHasItem(const std::u16string& Name) {
  return IsOpen(CurrentArchive) && CurrentArchive->IndexOfItem(Name) >= 0;
}

// Date and Size are left as they were when the archive is not open or lacks the item, so the
// caller must set them beforehand.
void TFileControl::ArchiveItemInfo(TDateTime& Date, int64_t& Size) {
  if (!IsOpen(CurrentArchive)) return;
  const int Index = CurrentArchive->IndexOfItem(ItemName);
  if (Index < 0) return;
  const TListedArchiveItem Item = CurrentArchive->GetItem(Index);
  Date = Item.Date;
  Size = Item.Size;
}

namespace {

// The text for an archive that exists but is not open, with the archive's own reason.
std::u16string NotOpenText(const TFileControl& C, std::u16string_view What, const TListedArchive* A) {
  std::u16string Text = std::u16string(u"Unable to save ") + std::u16string(What) + QuotedText(u" ", C.ItemName) +
                        QuotedText(u" in archive ", C.ArchivePath) + u"\r\nThe archive exists but could not be opened";
  if (A && !A->ErrorText.empty()) Text += u"\r\n" + A->ErrorText;
  return Text;
}

}  // namespace

bool TFileControl::CopySourceFileArchive(bool Move, TArchiveFormat SF, TArchiveFormat TF) {
  // Sep counts from 1 and points at the first colon. For "/in/a.zip::b.txt" it is 10: the first 9
  // characters are the archive, and the text from index 11 is the member "b.txt".
  const int Sep = FindArchiveSeparator(SourcePath);
  if (Sep <= 0) return CopyFileIntoArchive(Move, SF, TF);
  const std::u16string SourceArchive = SourcePath.substr(0, static_cast<size_t>(Sep - 1));
  const std::u16string Inner = SourcePath.substr(static_cast<size_t>(Sep + 1));
  const std::u16string ExtractText =
      QuotedText(u"Unable to extract source file ", Inner) + QuotedText(u" from archive ", SourceArchive);
  TListedArchive* Src = nullptr;
  try {
    Src = ArchiveList.AcquireArchive(SourceArchive, false);
  } catch (const Exception&) {
    // Src stays null: the member is not found below and ExtractText is the error.
  }
  // Gives back the source's reference on every way out, after the member of a move has been
  // deleted. Discard is false, so that deletion is kept.
  struct TGuard {
    TFileControl& C;
    TListedArchive* A;
    ~TGuard() {
      if (A) Release(C, A, false);
    }
  } Guard{*this, Src};
  const int Index = IsOpen(Src) ? Src->IndexOfItem(Inner) : -1;
  if (Index < 0) {
    ErrorText = ExtractText;
    return false;
  }
  // A move within one archive with equal formats needs no extraction. With different formats the
  // content must be converted, so it takes the long way below.
  if (Move && Src == CurrentArchive && SF == TF) {
    Src->RenameItem(Index, ItemName);
    return true;
  }
  const bool Ok = InsideArchive() ? CopyMemberIntoArchive(*Src, Index, ExtractText, SF, TF)
                                  : ExtractMemberToFile(*Src, Index, ExtractText, SF, TF);
  if (Ok && Move) {
    // The index is looked up again because the copy may have added an item to this same archive.
    // The member is deleted only after a successful copy, so a failed move leaves it in place.
    const int Now = Src->IndexOfItem(Inner);
    if (Now >= 0) Src->DeleteItem(Now);
  }
  return Ok;
}

bool TFileControl::CopyFileIntoArchive(bool Move, TArchiveFormat SF, TArchiveFormat TF) {
  if (!IsOpen(CurrentArchive)) {
    ErrorText = NotOpenText(*this, u"target file", CurrentArchive);
    return false;
  }
  // Empty until a temporary file exists, which tells the handler whether there is one to remove.
  std::u16string File;
  try {
    if (SF == TF) {
      CurrentArchive->AddFile(SourcePath, ItemName, Move, false);
      return true;
    }
    File = CreateTempFileName(kTempPrefixTargetFile);
    if (!ConvertFile(SourcePath, File, SF, TF, Move)) {
      plat::RemoveFile(File);
      return false;
    }
    // The temporary file is moved in, whatever Move says about the source.
    CurrentArchive->AddFile(File, ItemName, true, false);
    return true;
  } catch (const Exception& E) {
    if (!File.empty()) plat::RemoveFile(File);
    ErrorText = ArchiveNotOpenText(u"target file") + u"\r\n" + E.Message();
    return false;
  }
}

bool TFileControl::CopyMemberIntoArchive(TListedArchive& Src, int Index, const std::u16string& ExtractText,
                                         TArchiveFormat SF, TArchiveFormat TF) {
  std::u16string File, Result;
  try {
    Src.ExtractItem(Index, false, File);
  } catch (const Exception& E) {
    ErrorText = ExtractText + u"\r\n" + E.Message();
    return false;
  }
  // Result is the file that will be added: the extracted one, or its converted form. Conversion
  // deletes the extracted file, so from there on only Result needs removing.
  Result = File;
  if (SF != TF) {
    try {
      Result = CreateTempFileName(kTempPrefixTargetFile);
    } catch (const Exception& E) {
      ErrorText = ExtractText + u"\r\n" + E.Message();
      plat::RemoveFile(File);
      return false;
    }
    if (!ConvertFile(File, Result, SF, TF, true)) {
      plat::RemoveFile(File);
      plat::RemoveFile(Result);
      return false;
    }
  }
  if (!IsOpen(CurrentArchive)) {
    ErrorText = NotOpenText(*this, u"target file", CurrentArchive);
    plat::RemoveFile(Result);
    return false;
  }
  try {
    CurrentArchive->AddFile(Result, ItemName, true, false);
    return true;
  } catch (const Exception& E) {
    ErrorText = ArchiveNotOpenText(u"target file") + u"\r\n" + E.Message();
    plat::RemoveFile(Result);
    return false;
  }
}

bool TFileControl::ExtractMemberToFile(TListedArchive& Src, int Index, const std::u16string& ExtractText,
                                       TArchiveFormat SF, TArchiveFormat TF) {
  // Write permission is lifted just for the replacement; RestoreReadOnly at the end takes it away
  // again, after a failed extraction too.
  if (ReadOnly && !ClearReadOnly()) return false;
  if (!ForceFolder()) {
    ErrorText = QuotedText(u"Unable to create target folder ", Folder);
    return false;
  }
  bool Ok = false;
  std::u16string File;
  try {
    // Equal formats are written straight to the target. Otherwise the member goes to a temporary
    // file, which the conversion deletes.
    if (SF == TF) {
      Src.ExtractItemTo(Index, FullPath);
      Ok = true;
    } else {
      Src.ExtractItem(Index, false, File);
      Ok = ConvertFile(File, FullPath, SF, TF, true);
      if (!Ok) plat::RemoveFile(File);
    }
    const TListedArchiveItem Item = Src.GetItem(Index);
    // A converted file would otherwise carry the time of writing. A member without a date leaves
    // the file's date alone.
    if (Ok && Item.Date != ArchiveNoDate) plat::SetFileLastWriteTime(FullPath, Item.Date);
  } catch (const Exception& E) {
    ErrorText = ExtractText + u"\r\n" + E.Message();
    if (!File.empty()) plat::RemoveFile(File);
    Ok = false;
  }
  if (ReadOnly) RestoreReadOnly();
  return Ok;
}

bool TTargetControl::CommitIntoArchive(const std::u16string& Temp, TDateTime FileDate) {
  if (!IsOpen(CurrentArchive)) {
    ErrorText = NotOpenText(*this, u"target file", CurrentArchive);
    plat::RemoveFile(Temp);
    return false;
  }
  std::u16string File = Temp;
  try {
    // The item's name decides: with masks that cover gz files, "docs/a.txt.gz" gets its new
    // content compressed before it is added.
    const TArchiveFormat Compression = CompressionOf(ItemName, LastLevelName(ItemName));
    if (Compression != afNone) {
      File = CreateTempFileName(kTempPrefixTargetFile);
      if (!CompressAndDeleteSource(Temp, File, Compression)) {
        plat::RemoveFile(File);
        return false;
      }
    }
    // Set after compression, on the file that is really added, because compressing creates a new
    // file with its own date.
    if (FileDate > 0) plat::SetFileLastWriteTime(File, FileDate);
    CurrentArchive->AddFile(File, ItemName, true, false);
    return true;
  } catch (const Exception& E) {
    ErrorText = ArchiveNotOpenText(u"target file") + u"\r\n" + E.Message();
    plat::RemoveFile(Temp);
    if (File != Temp) plat::RemoveFile(File);
    return false;
  }
}

// At least one of target and backup must lie inside an archive; the last case uses CurrentArchive
// untested because of this. Inside one archive the item is renamed, between two archives it passes
// through a temporary file, and otherwise it is extracted to disk or added from disk.
bool TBackupControl::CreateBackupArchive(TTargetControl& T, bool) {
  if (InsideArchive() && !IsOpen(CurrentArchive)) {
    BackupErrorText = NotOpenText(*this, u"backup file", CurrentArchive);
    return false;
  }
  const std::u16string SaveText = ArchiveNotOpenText(u"backup file");
  if (T.InsideArchive()) {
    // An archive that is not open and an item that is not there both give -1, and so the same
    // error.
    const int Index = IsOpen(T.CurrentArchive) ? T.CurrentArchive->IndexOfItem(T.ItemName) : -1;
    if (Index < 0) {
      BackupErrorText = QuotedText(u"Unable to create backup file ", FullPath);
      return false;
    }
    if (InsideArchive()) {
      std::u16string File;
      try {
        if (CurrentArchive == T.CurrentArchive) {
          // The item takes the backup name; the new target is added under the old one.
          CurrentArchive->RenameItem(Index, ItemName);
          return true;
        }
        T.CurrentArchive->ExtractItem(Index, false, File);
        CurrentArchive->AddFile(File, ItemName, true, false);
        return true;
      } catch (const Exception& E) {
        if (!File.empty()) plat::RemoveFile(File);
        BackupErrorText = SaveText + u"\r\n" + E.Message();
        return false;
      }
    }
    try {
      // The folder is made first, as for backups on disk.
      if (!ForceFolder()) throw Exception(QuotedText(u"Unable to create backup folder ", Folder));
      T.CurrentArchive->ExtractItemTo(Index, FullPath);
      return true;
    } catch (const Exception& E) {
      BackupErrorText = QuotedText(u"Unable to create backup file ", FullPath) + u"\r\n" + E.Message();
      return false;
    }
  }
  // A target on disk goes into the archive as a copy: the target keeps its place until it is replaced, and an
  // archive that is discarded leaves nothing to put back.
  try {
    CurrentArchive->AddFile(T.FullPath, ItemName, false, true);
    return true;
  } catch (const Exception& E) {
    BackupErrorText = SaveText + u"\r\n" + E.Message();
    return false;
  }
}

bool TDeleteControl::DeleteArchiveFile() {
  // The order matters: ArchiveHasItem looks into CurrentArchive, which OpenArchive sets.
  if (!OpenArchive(false) || !ArchiveHasItem(ItemName)) {
    ErrorText = QuotedText(u"Unable to delete ", ItemName) + QuotedText(u" from archive ", ArchivePath);
    return false;
  }
  try {
    DeleteArchiveItem(ItemName, CurrentArchive);
    return true;
  } catch (const Exception& E) {
    ErrorText =
        QuotedText(u"Unable to delete ", ItemName) + QuotedText(u" from archive ", ArchivePath) + u"\r\n" + E.Message();
    return false;
  }
}
