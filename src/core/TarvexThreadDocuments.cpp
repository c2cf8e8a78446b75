// Documents that are archives (a word-processor file holding its parts as zip items) written by a replace, delete,
// search or collect: a document is one file to its user, so its target is the document as a whole. The first item
// of a document that gets new content makes the document's own target: the document itself ("same") or a copy of
// it below the target folder, backed up first when it exists, after the owner's before-write call. Each item is
// then written into that target document, in place of the same item, so the parts that were not changed stay in
// it and the copy is a complete document. No item gets a backup or an undo record of its own: the document does,
// once the archives of the walk have been written. "copy all" copies a document none of whose items changed as it
// is.
//
// The items' new content is written into temporary files of the temporary folder while the document is walked;
// the document's target is made only when the first item is committed, so that no archive is opened for writing
// before the copy it must hold exists.
#include <exception>

#include "core/TarvexCore.h"
#include "core/TarvexTargetCore.h"
#include "core/TarvexThread.h"
#include "model/TarvexArchiveItems.h"
#include "model/TarvexBackupControl.h"
#include "model/TarvexExceptions.h"
#include "model/TarvexFileSelection.h"
#include "model/TarvexResults.h"
#include "model/TarvexTargetControl.h"
#include "platform/archive.h"

struct TTarvexThread::TDocumentWrite {
  TFSArchive* Archive = nullptr;
  std::u16string Path;                             // the document searched
  std::unique_ptr<TResultsFileTargetCore> Target;  // the document's target, once made
  bool Failed = false;                             // it could not be made: no item of the document is written
};

bool TTarvexThread::BeginDocument(TFSArchive& Archive, const std::u16string& Path) {
  // Items of a document nested in another belong to the outer one, which is written as a whole.
  if (Document || ExecutionMode == emPreview || !WritesFileTarget()) return false;
  Document = std::make_shared<TDocumentWrite>();
  Document->Archive = &Archive;
  Document->Path = Path;
  return true;
}

bool TTarvexThread::InDocument() const { return Document != nullptr; }

void TTarvexThread::EndDocument() {
  if (!Document) return;
  // "copy all": a document without changed items is copied as it is; not while the run is ending on an error
  // (the walk is being left by an exception) or an abort.
  if (!Document->Target && !Document->Failed && Action->TargetType == ttCopyAll && std::uncaught_exceptions() == 0 &&
      !CheckAbort()) {
    try {
      MakeDocumentTarget();
    } catch (const ETarvexCoreException& e) {
      DocumentFailure(e.ErrorType, e.Message());
    } catch (const Exception& e) {
      DocumentFailure(tveTargetFail, e.Message());
    } catch (...) {
      // Called on the way out of the walk, which must not fail here: the document is left as it was.
      Document->Target.reset();
    }
  }
  if (Document->Target) WrittenDocuments.push_back(std::move(Document->Target));
  Document.reset();
}

void TTarvexThread::DocumentFailure(TTarvexErrorType Kind, std::u16string Text) {
  Document->Failed = true;
  Document->Target.reset();
  TFSArchive* Archive = Document->Archive;
  Shared([&] { Results->AddArchiveError(Archive, Kind, std::move(Text)); });
}

void TTarvexThread::MakeDocumentTarget() {
  TDocumentWrite& D = *Document;
  if (!DocumentControl) MakeControls(DocumentControl, DocumentBackup);
  std::u16string Root;
  Shared([&] { Root = MarkedFolderAbove(D.Archive); });
  if (Action->TargetType != ttSame) DocumentControl->SetSearchRoot(Root);
  if (DocumentBackup) DocumentBackup->SetSearchRoot(Root);
  auto T = std::make_unique<TResultsFileTargetCore>(D.Path);
  DocumentControl->PrepareTarget(D.Path, false, T->FileName);
  T->WrittenBefore = Core.IsBackedUpTarget(T->FileName);
  T->Existed = !T->WrittenBefore && DocumentControl->FileExists();
  if (T->Existed && DocumentBackup) {
    DocumentBackup->PrepareBackup(*DocumentControl, DocumentBackup->BackupRoot.empty(), T->BackupFileName);
    if (!NotifyBeforeWrite(T->BackupFileName, T->FileName)) {
      D.Failed = true;
      return;
    }
    // The original is moved aside to be the backup: its record, naming the original's size and time as the
    // backup's, is in the journal before it moves, so a killed run's backup is never taken for a spare copy.
    if (!DocumentBackup->InsideArchive()) Core.JournalBackup(DocumentBackup->Folder, T->BackupFileName);
    TDateTime Date = 0;
    int64_t Size = 0;
    DocumentControl->GetFileInfo(Date, Size);
    Core.JournalTarget(T->SourcePath, T->FileName, T->BackupFileName, T->Binary, true, 0, 0, Size, Date);
    if (!DocumentBackup->CreateBackup(*DocumentControl, true)) {
      DocumentFailure(tveBackupFail, DocumentBackup->BackupErrorText.empty() ? DocumentBackup->ErrorText
                                                                             : DocumentBackup->BackupErrorText);
      return;
    }
    DocumentBackup->GetFileInfo(T->BackupDate, T->BackupSize);
    Core.AddBackedUpTarget(T->FileName);
  } else if (!NotifyBeforeWrite({}, T->FileName)) {
    D.Failed = true;
    return;
  }
  // The document is written with the archives of the walk, its date and size known only then: a document
  // without a backup has its record in the journal, without them, before the copy is made at its name.
  if (!T->WrittenBefore && T->BackupFileName.empty())
    Core.JournalTarget(T->SourcePath, T->FileName, {}, T->Binary, T->Existed, 0, 0, 0, 0);
  // The copy holds every part of the document; "same" has nothing to copy.
  if (!DocumentControl->CopySourceFile(false)) {
    DocumentFailure(tveTargetFail, DocumentControl->ErrorText);
    return;
  }
  D.Target = std::move(T);
}

bool TTarvexThread::PrepareDocumentItem() {
  TDocumentWrite& D = *Document;
  if (!D.Target && !D.Failed) MakeDocumentTarget();
  if (D.Failed || !D.Target) return false;
  // The item goes into the document's target in place of the same item.
  const std::u16string Inner = ItemPath.substr(D.Path.size() + 2);
  const std::u16string Path = D.Target->FileName + u"::" + Inner;
  TargetControl->SourcePath = ItemPath;
  TargetControl->SetFile(Path);
  if (!TargetControl->OpenArchive(true)) {
    Source->ErrorType = tveTargetFail;
    Source->ErrorText = QuotedText(u"Unable to open the target document ", D.Target->FileName);
    return false;
  }
  TargetControl->CheckWritable();
  Target->FileName = Path;
  if (!D.Target->BackupFileName.empty()) Target->BackupFileName = D.Target->BackupFileName + u"::" + Inner;
  return true;
}

void TTarvexThread::FinishDocuments() {
  for (auto& T : WrittenDocuments) {
    // Now that the archives of the walk are written, the document has its final date and size.
    const size_t Level = T->FileName.find(u"::");
    if (Level == std::u16string::npos) {
      GetFileDateAndSize(T->FileName, T->TargetDate, T->TargetSize);
    } else if (T->FileName.find(u"::", Level + 2) == std::u16string::npos) {
      // A document inside an archive on disk: its entry there, as the archive was just written.
      const std::u16string Inner = T->FileName.substr(Level + 2);
      try {
        for (const plat::TArchiveEntryInfo& E : plat::ListArchiveFile(T->FileName.substr(0, Level)))
          if (E.Name == Inner) {
            T->TargetSize = E.Size;
            T->TargetDate = E.HasTime ? E.LastWrite : 0;
          }
      } catch (const Exception&) {
        // The record keeps no date and size.
      }
    }
    T->RecordUndo(Core);
    Shared([&] { Results->AddFile(std::move(T), 0); });
    if (T) (void)T.release();  // an abandoned worker leaves the record
  }
  WrittenDocuments.clear();
}
