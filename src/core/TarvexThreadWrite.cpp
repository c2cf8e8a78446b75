// The worker's target stage for replace and delete actions: the passes write the file's new text into temporary
// files beside its target (TarvexThreadPasses.cpp). At the end of the file the temporary file of the last pass
// goes into the file's target ("same": the file itself; "copy modified" and "copy all": a file below the target
// folder): it is renamed over the target only once it is complete, so a file on disk is always either its old or
// its new content. Before an existing target is replaced a complete backup copy is made (the owner's before-write
// call comes first), and once the new content is in place the run's undo action gets a record of the file.
#include <mutex>

#include "core/TarvexCore.h"
#include "core/TarvexTargetCore.h"
#include "core/TarvexThread.h"
#include "model/TarvexBackupControl.h"
#include "model/TarvexExceptions.h"
#include "model/TarvexFSItems.h"
#include "model/TarvexFileSelection.h"
#include "model/TarvexResults.h"
#include "model/TarvexSearchPrefs.h"
#include "model/TarvexTargetControl.h"
#include "platform/fileinfo.h"
#include "platform/fileops.h"
#include "platform/paths.h"
#include "textbuffer/VQEditData.h"
#include "textbuffer/VQEditDataBinary.h"
#include "textbuffer/VQEditDataBuffered.h"

namespace {

// The next commit of temporary file Which replaces the target only while it is still the file that was read (and
// holds the bytes read, where their hash is known), and the new file is claimed before it takes the name: a worker
// that opens it through another name afterwards finds it replaced by this run already.
void ReplaceOnlyIfUnchanged(TTargetControl& Control, TTarvexCore& Core, const plat::TFileStatus& Read,
                            std::optional<uint64_t> Content, int Which) {
  Control.ReplaceOnlyIf(Read, Content);
  dev_t device = 0;
  ino_t inode = 0;
  if (Control.NewFileIdentity(Which, device, inode)) Core.ClaimReplacedFile(device, inode);
}

}  // namespace

bool TTarvexThread::WritesFileTarget() const {
  if (ExecutionMode == emPreview) return false;
  const TActionType type = Action->ActionType;
  if (type != atReplace && type != atDelete && type != atSearch && type != atCollect) return false;
  const TTargetType target = Action->TargetType;
  return target == ttSame || target == ttCopyModified || target == ttCopyAll;
}

void TTarvexThread::MakeFileControls() {
  if (!TargetControl) MakeControls(TargetControl, BackupControl);
}

void TTarvexThread::MakeControls(std::unique_ptr<TTargetControl>& Target, std::unique_ptr<TBackupControl>& Backup) {
  // The histories belong to the controller; their own locks guard them, so the controls may use them freely.
  Target = std::make_unique<TTargetControl>(false, Action->TargetType, Action->TargetDest, Action->TargetLocation,
                                            &Core.TargetFiles, &Core.TargetRoots, &Core.TargetArchiveNumbers,
                                            &Core.TargetFolderNumbers);
  Target->FlushGroup = Core.FlushGroup.get();
  if (Action->BackupType != btNone) {
    Backup = std::make_unique<TBackupControl>(false, Action->BackupType, Action->BackupDest, Action->BackupLocation,
                                              &Core.BackupRoots, &Core.BackupArchiveNumbers, &Core.BackupFolderNumbers);
    Backup->FlushGroup = Core.FlushGroup.get();
  }
}

void TTarvexThread::DiscardTarget() {
  // A Data that reads a temporary file goes before the file does.
  ReleasePassInput();
  // The file's matches must not point at a record that goes.
  if (Target) Target->Unlink();
  Target.reset();
  if (TargetControl) TargetControl->DeleteTempFiles();
}

std::u16string TTarvexThread::ChangedSinceRead() {
  if (!ReadStatusKnown || Action->TargetType != ttSame || !Target || Target->FileName != ItemPath) return {};
  if (Core.Setup().BeforeTargetSwap) Core.Setup().BeforeTargetSwap(ItemPath);
  // Handed out before another worker put a backup at this name, and read after it did.
  if (Core.IsWrittenByRun(ItemPath))
    return QuotedText(u"The file is a backup or copy this run wrote and was left as it is: ", ItemPath);
  plat::TFileStatus Now;
  if (!plat::GetFileStatus(ItemPath, Now)) return QuotedText(u"The file disappeared during the run: ", ItemPath);
  const auto Same = [](const timespec& A, const timespec& B) { return A.tv_sec == B.tv_sec && A.tv_nsec == B.tv_nsec; };
  if (Now.Identity != ReadStatus.Identity || Now.Size != ReadStatus.Size || !Same(Now.LastWrite, ReadStatus.LastWrite))
    return QuotedText(u"The file was changed by another program during the run and was left as it is: ", ItemPath);
  return {};
}

void TTarvexThread::JournalTarget(int32_t Final) {
  // A member of an archive is recorded once it is in the archive's listing (TargetWritten), with the date and
  // size the archive gives it; the archive file itself is rewritten only later.
  if (!Core.Setup().Journal || Core.Setup().NoUndo || !Target || Target->WrittenBefore ||
      Target->FileName.find(u"::") != std::u16string::npos)
    return;
  TResultsFileTargetCore& T = *Target;
  // The new file keeps its temporary's size and time through the rename: the record names the file the run
  // leaves, as the final record will.
  TDateTime Date = 0;
  int64_t Size = 0;
  TargetControl->TempFileInfo(Final, Date, Size);
  Core.JournalTarget(T.SourcePath, T.FileName, T.BackupFileName, T.Binary, T.Existed, Size, Date, T.BackupSize,
                     T.BackupDate);
}

bool TTarvexThread::PrepareTargetWrite(bool MoveBackup) {
  TResultsFileTargetCore& T = *Target;
  T.WrittenBefore = Core.IsBackedUpTarget(T.FileName);
  T.Existed = !T.WrittenBefore && TargetControl->FileExists();
  if (T.FileName != ItemPath) Core.AddWrittenByRun(T.FileName);
  if (T.Existed && BackupControl) {
    // The search root set with the target path serves; a file listed without one takes its own folder.
    BackupControl->PrepareBackup(*TargetControl, BackupControl->BackupRoot.empty(), T.BackupFileName);
    Core.AddWrittenByRun(T.BackupFileName);
    if (!BackupControl->InsideArchive()) Core.JournalBackup(BackupControl->Folder, T.BackupFileName);
    if (!NotifyBeforeWrite(T.BackupFileName, T.FileName)) return false;
    if (!BackupControl->CreateBackup(*TargetControl, MoveBackup)) {
      const std::u16string Text =
          BackupControl->BackupErrorText.empty() ? BackupControl->ErrorText : BackupControl->BackupErrorText;
      if (Source) {
        Source->ErrorType = tveBackupFail;
        Source->ErrorText = Text;
      } else {
        Shared([&] { Core.ReportError(tveBackupFail, Text, false); });
      }
      T.BackupFileName.clear();
      return false;
    }
    BackupControl->GetFileInfo(T.BackupDate, T.BackupSize);
    Core.AddBackedUpTarget(T.FileName);
    return true;
  }
  return NotifyBeforeWrite({}, T.FileName);
}

void TTarvexThread::TargetWritten() {
  TResultsFileTargetCore& T = *Target;
  TargetControl->GetFileInfo(T.TargetDate, T.TargetSize);
  // An item of a document is recorded with its document (TarvexThreadDocuments.cpp).
  if (InDocument()) return;
  // The selection learns the target's new date and size; a copy written into it is not searched by this run.
  // Targets inside archives are left out: finding them would list an archive this worker may hold open.
  if (T.FileName.find(u"::") != std::u16string::npos) {
    if (!T.WrittenBefore)
      Core.JournalTarget(T.SourcePath, T.FileName, T.BackupFileName, T.Binary, T.Existed, T.TargetSize, T.TargetDate,
                         T.BackupSize, T.BackupDate);
    T.RecordUndo(Core);
    return;
  }
  Shared([&] {
    TFSItem* Found = Item;
    if (T.FileName != ItemPath)
      Found = Core.FileSelection ? Core.FileSelection->FindPath(T.FileName, false, false, true, false) : nullptr;
    if (auto* File = dynamic_cast<TFSFile*>(Found)) {
      File->SetFileInfo(T.TargetDate, T.TargetSize);
      if (File != Item) File->ClearIncluded();
    }
  });
  T.RecordUndo(Core);
}

void TTarvexThread::CommitFileTarget() {
  if (!WritesFileTarget() || !Source || Source->ErrorType != tveNone || CheckAbort()) {
    DiscardTarget();
    return;
  }
  // Terms that all had to be found and were not leave the file as it was.
  if (Source->MatchCountValue == 0) DiscardTarget();
  try {
    if (!Target && Source->MatchCountValue > 0 && CollectsUniqueIntoFileTarget()) WriteUniqueCollect();
  } catch (const ETarvexCoreException& e) {
    Source->ErrorType = e.ErrorType;
    Source->ErrorText = e.Message();
    DiscardTarget();
    return;
  }
  // An unchanged item of a document is in the document's copy already.
  const bool copyUnchanged = !Target && Action->TargetType == ttCopyAll && !InDocument();
  if (!Target && !copyUnchanged) return;
  try {
    if (copyUnchanged) {
      Target = std::make_unique<TResultsFileTargetCore>(ItemPath);
      Target->Binary = Source->Binary;
      MakeFileControls();
      PrepareFileTargetPath();
      LinkTargetRecord();
    }
    if (!copyUnchanged && CollectsIntoFileTarget()) EndCollectOutput();
    // Items still waiting (collected ones, which no later pass moves) join the record; a replaced file's
    // contexts take their places in the new text.
    Target->SettleLandings(false);
    if (Action->ActionType == atReplace || Action->ActionType == atDelete) Target->PlaceContexts();
    const int32_t Final = copyUnchanged ? 0 : FinishPasses();
    // A file another program changed (or removed) since it was read is left as that program left it.
    const auto LeftAlone = [&](const std::u16string& Why) {
      if (Why.empty()) return false;
      Source->ErrorType = tveTargetFail;
      Source->ErrorText = Why;
      DiscardTarget();
      return true;
    };
    if (!InDocument() && LeftAlone(ChangedSinceRead())) return;
    if (!(InDocument() ? PrepareDocumentItem() : PrepareTargetWrite(false))) {
      DiscardTarget();
      return;
    }
    TDateTime FileDate = 0;
    plat::TFileStatus Status;
    if (HasSearchPrefs() && SearchPrefs().PreserveFileDate && plat::GetFileStatus(ItemPath, Status))
      FileDate = plat::LocalDateTimeOf(Status.LastWrite);
    if (!InDocument() && !copyUnchanged) {
      // Checked again just before the swap: the backup took a moment, and the record of the file is made durable
      // before its new content replaces the old.
      const std::u16string Why = ChangedSinceRead();
      if (!Why.empty()) {
        // The backup made a moment ago is a copy of what the other program left; it is no record of this run.
        if (!Target->BackupFileName.empty()) plat::RemoveFile(Target->BackupFileName);
        LeftAlone(Why);
        return;
      }
      JournalTarget(Final);
    }
    // The swap itself checks once more: what another program wrote up to that moment is never replaced.
    if (!copyUnchanged && ReadStatusKnown && Action->TargetType == ttSame && Target->FileName == ItemPath) {
      SettleReadContent();
      ReplaceOnlyIfUnchanged(*TargetControl, Core, ReadStatus, ReadContent, Final);
    }
    const bool Written =
        copyUnchanged ? TargetControl->CopySourceFile(false) : TargetControl->CommitTempFile(Final, FileDate);
    if (!Written && TargetControl->TargetChanged) {
      if (!Target->BackupFileName.empty()) plat::RemoveFile(Target->BackupFileName);
      LeftAlone(QuotedText(TargetControl->TargetChanged == 2
                               ? u"The file disappeared during the run: "
                               : u"The file was changed by another program during the run and was left as it is: ",
                           ItemPath));
      return;
    }
    if (!Written) {
      Source->ErrorType = tveTargetFail;
      Source->ErrorText = TargetControl->ErrorText;
      DiscardTarget();
      return;
    }
    TargetWritten();
    // The record joins the results behind the file's own (FinishFile).
    WrittenTarget = std::move(Target);
    if (Core.FlushGroup) Core.FlushGroup->FileDone();
    return;
  } catch (const ETarvexCoreException& e) {
    Source->ErrorType = e.ErrorType;
    Source->ErrorText = e.Message();
    DiscardTarget();
    return;
  } catch (const Exception& e) {
    // A temporary file that could not be written or read back.
    Source->ErrorType = tveTargetFail;
    Source->ErrorText = e.Message();
    DiscardTarget();
    return;
  }
}

void TTarvexThread::LinkTargetRecord() {
  if (!Source || !Target || ExecutionMode == emPreview) return;
  Target->SourceFile = Source.get();
  Source->TargetFile = Target.get();
}

void TTarvexThread::LandLastItem(bool Replaced) {
  if (!Target || !WritesFileTarget()) return;
  TResultsFileTargetCore& T = *Target;
  if (LastStoredMatch && T.LastStart >= 0) T.Pending.push_back({LastStoredMatch, T.LastStart, T.LastStop, Replaced});
  T.LastStart = T.LastStop = -1;
}

void TTarvexThread::DropTargetLandings() {
  if (Target) Target->ForgetMatches();
}

void TTarvexThread::HandWrittenTarget() {
  if (!WrittenTarget) return;
  std::unique_ptr<TResultsFileTargetCore> T = std::move(WrittenTarget);
  // Targets inside archives are not linked with an item: finding them would list an archive this worker may
  // hold open.
  const bool inArchive = T->FileName.find(u"::") != std::u16string::npos;
  const bool handed = Shared([&] {
    if (!inArchive && Core.FileSelection) {
      // Linking marks every parent folder as holding results, and workers share parents: one at a time.
      static std::mutex TargetLinks;
      std::lock_guard<std::mutex> hold(TargetLinks);
      TFSItem* Found = Core.FileSelection->FindPath(T->FileName, false, false, true, false);
      if (auto* File = dynamic_cast<TFSFile*>(Found)) T->SetFileItem(File);
    }
    Results->AddFile(std::move(T), 0);
  });
  // An abandoned worker leaves the record, as it leaves its source record.
  if (!handed) (void)T.release();
}
