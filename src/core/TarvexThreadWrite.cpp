// The worker's target stage for replace and delete actions: each pass of the search writes the text it produces
// (the unmatched parts of its input and the replacements) into an output, which becomes the input of the next
// pass, so terms searched one after another apply to the text the earlier terms produced. At the end of the file
// the final text goes into the file's target ("same": the file itself; "copy modified" and "copy all": a file
// below the target folder) through a temporary file beside the target, which is renamed over it only once it
// is complete; a file on disk is therefore always either its old or its new content. Before an existing target
// is replaced a complete backup copy is made (the owner's before-write call comes first), and once the new
// content is in place the run's undo action gets a record of the file.
#include "core/TarvexCore.h"
#include "core/TarvexTargetCore.h"
#include "core/TarvexThread.h"
#include "model/TarvexBackupControl.h"
#include "model/TarvexExceptions.h"
#include "model/TarvexFSItems.h"
#include "model/TarvexResults.h"
#include "model/TarvexSearchPrefs.h"
#include "model/TarvexTargetControl.h"
#include "platform/fileinfo.h"
#include "platform/paths.h"
#include "textbuffer/VQEditData.h"
#include "textbuffer/VQEditDataBinary.h"
#include "textbuffer/VQEditDataBuffered.h"

bool TTarvexThread::WritesFileTarget() const {
  if (ExecutionMode == emPreview) return false;
  const TActionType type = Action->ActionType;
  if (type != atReplace && type != atDelete) return false;
  const TTargetType target = Action->TargetType;
  return target == ttSame || target == ttCopyModified || target == ttCopyAll;
}

void TTarvexThread::MakeFileControls() {
  if (TargetControl) return;
  // The histories belong to the controller; their own locks guard them, so the controls may use them freely.
  TargetControl = std::make_unique<TTargetControl>(false, Action->TargetType, Action->TargetDest,
                                                   Action->TargetLocation, &Core.TargetFiles, &Core.TargetRoots,
                                                   &Core.TargetArchiveNumbers, &Core.TargetFolderNumbers);
  if (Action->BackupType != btNone)
    BackupControl =
        std::make_unique<TBackupControl>(false, Action->BackupType, Action->BackupDest, Action->BackupLocation,
                                         &Core.BackupRoots, &Core.BackupArchiveNumbers, &Core.BackupFolderNumbers);
}

void TTarvexThread::BeginPassOutput() {
  PassOutput.reset();
  PassCopied = 0;
  if (!WritesFileTarget() || !Data) return;
  if (!Target) {
    if (auto* Bin = dynamic_cast<TVQEditorDataBinary*>(Data.get())) SourceHadSignature = Bin->HasSignature;
  }
  PassOutput = TVQEditorDataBuffered::CreateFromText(std::u16string_view{}, Data->DataFormat);
}

void TTarvexThread::AppendToPassOutput(std::u16string_view Replacement) {
  if (!PassOutput) return;
  if (MatchStart > PassCopied) {
    PosVQEdit From;
    From.Offset = PassCopied;
    Data->InitPos(From);
    PassOutput->AppendRange(*Data, From, MatchStart);
  }
  if (!Replacement.empty()) PassOutput->AppendText(Replacement);
  PassCopied = MatchStop > PassCopied ? MatchStop : PassCopied;
}

bool TTarvexThread::EndPassOutput() {
  if (!PassOutput) return false;
  std::unique_ptr<TVQEditorData> Out = std::move(PassOutput);
  // A pass without a match leaves its input as it was.
  if (PassCopied == 0 && Out->Size == 0) return false;
  if (Data->Size > PassCopied) {
    PosVQEdit From;
    From.Offset = PassCopied;
    Data->InitPos(From);
    Out->AppendRange(*Data, From, Data->Size);
  }
  if (!Target) Target = std::make_unique<TResultsFileTargetCore>(ItemPath);
  Data = std::move(Out);
  PassCopied = 0;
  return true;
}

void TTarvexThread::DiscardTarget() {
  Target.reset();
  PassOutput.reset();
  if (TargetControl) TargetControl->DeleteTempFiles();
}

bool TTarvexThread::PrepareTargetWrite(bool MoveBackup) {
  TResultsFileTargetCore& T = *Target;
  T.WrittenBefore = Core.IsBackedUpTarget(T.FileName);
  T.Existed = !T.WrittenBefore && TargetControl->FileExists();
  if (T.Existed && BackupControl) {
    BackupControl->PrepareBackup(*TargetControl, true, T.BackupFile);
    if (!NotifyBeforeWrite(T.BackupFile, T.FileName)) return false;
    if (!BackupControl->CreateBackup(*TargetControl, MoveBackup)) {
      const std::u16string Text =
          BackupControl->BackupErrorText.empty() ? BackupControl->ErrorText : BackupControl->BackupErrorText;
      if (Source) {
        Source->ErrorType = tveBackupFail;
        Source->ErrorText = Text;
      } else {
        Shared([&] { Core.ReportError(tveBackupFail, Text, false); });
      }
      T.BackupFile.clear();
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
  T.RecordUndo(Core);
}

void TTarvexThread::CommitFileTarget() {
  if (!WritesFileTarget() || !Source || Source->ErrorType != tveNone || CheckAbort()) {
    DiscardTarget();
    return;
  }
  // Terms that all had to be found and were not leave the file as it was.
  if (Source->MatchCountValue == 0) Target.reset();
  const bool copyUnchanged = !Target && Action->TargetType == ttCopyAll;
  if (!Target && !copyUnchanged) return;
  if (!Target) Target = std::make_unique<TResultsFileTargetCore>(ItemPath);
  Target->Binary = Source->Binary;
  try {
    MakeFileControls();
    if (Action->TargetType != ttSame) {
      // The search root of a file is the marked folder it was listed from.
      std::u16string Root;
      Shared([&] {
        for (TFSItem* P = Item ? Item->Parent : nullptr; P; P = P->Parent)
          if (P->Marked) {
            Root = P->GetPath(false);
            break;
          }
      });
      if (!Root.empty() && Root.back() != u'/') Root += u'/';
      TargetControl->SetSearchRoot(Root);
      if (BackupControl) BackupControl->SetSearchRoot(Root);
    }
    TargetControl->PrepareTarget(ItemPath, false, Target->FileName);
    if (Action->TargetType != ttSame) TargetControl->ForceTargetFolder();
    if (!PrepareTargetWrite(false)) {
      DiscardTarget();
      return;
    }
    TDateTime FileDate = 0;
    plat::TFileStatus Status;
    if (HasSearchPrefs() && SearchPrefs().PreserveFileDate && plat::GetFileStatus(ItemPath, Status))
      FileDate = plat::LocalDateTimeOf(Status.LastWrite);
    bool Written;
    if (copyUnchanged) {
      Written = TargetControl->CopySourceFile(false);
    } else {
      const bool Signature =
          HasSearchPrefs() ? SearchPrefs().WriteBOMOf(Target->FileName, SourceHadSignature, true) : SourceHadSignature;
      Written = TargetControl->SaveData(*Data, static_cast<TVQEditDataFormat>(DataFormat), Signature, FileDate);
    }
    if (!Written) {
      Source->ErrorType = tveTargetFail;
      Source->ErrorText = TargetControl->ErrorText;
      DiscardTarget();
      return;
    }
    TargetWritten();
  } catch (const ETarvexCoreException& e) {
    Source->ErrorType = e.ErrorType;
    Source->ErrorText = e.Message();
    DiscardTarget();
    return;
  }
  Target.reset();
}
