// The end of a run's shared targets (TarvexTargetShared.h), on the thread that ends the run after every worker
// has ended: the list of matched files of a find into its single target, the grouped unique texts of all files,
// then every target in turn: its parts in the target order between the target header and footer, the backup of
// what was there (once per target in a sequence), the new file renamed into place, the undo record, the record
// in the results with each match's target position shifted from its part, and the target's item in the file
// selection. A target that fails loses only itself.
#include <algorithm>

#include "core/TarvexCore.h"
#include "core/TarvexTargetCore.h"
#include "core/TarvexTargetShared.h"
#include "model/TarvexBackupControl.h"
#include "model/TarvexExceptions.h"
#include "model/TarvexFSItems.h"
#include "model/TarvexFileSelection.h"
#include "model/TarvexResults.h"
#include "model/TarvexSearchPrefs.h"
#include "model/TarvexTargetControl.h"
#include "platform/scopeguard.h"
#include "platform/stream.h"
#include "text/VQEditDataFormats.h"
#include "textbuffer/VQEditDataBuffered.h"
#include "textbuffer/VQEditDataSignatures.h"

void TTarvexCore::DropTargetMatches() {
  if (SharedTargets && !SharedTargets->MatchesDropped()) SharedTargets->DropMatches();
}

void TTarvexCore::FinishSharedTargets() {
  if (!SharedTargets) return;
  const TActionType T = Action->ActionType;
  const bool Single = Action->TargetType == ttSingle;
  const bool FileList = Single && (T == atFind || T == atFindName);
  const bool Grouped = Single && Action->GroupMatches && Action->GroupFiles && (T == atSearch || T == atCollect);
  try {
    if (FileList || Grouped) {
      // The run's one part of these targets is made here, from the results.
      const std::u16string& Path = Action->TargetLocation;
      if (!TFileControl::IsValidPath(Path))
        throw ETarvexCoreException(tveTargetFail, QuotedText(u"Unable to create target file ", Path));
      TSharedTargetPart Part(SharedTargets->PartMemoryLimit);
      Part.Path = Path;
      if (FileList)
        WriteFileListTarget(Part);
      else
        WriteGroupedTarget(Part);
    }
  } catch (const ETarvexCoreException& e) {
    Results->AddError(e.ErrorType, e.Message(), false);
  } catch (const Exception& e) {
    Results->AddError(tveTargetFail, e.Message(), false);
  }
  CheckInvariants(*SharedTargets, "a run step");
  std::vector<std::unique_ptr<TSharedTargets::TTarget>> Targets = SharedTargets->TakeAll();
  for (auto& Target : Targets) {
    if (Aborted() || Stopped()) break;
    try {
      WriteSharedTarget(*Target);
    } catch (const ETarvexCoreException& e) {
      Results->AddError(e.ErrorType, e.Message(), false);
    } catch (const Exception& e) {
      Results->AddError(tveTargetFail, e.Message(), false);
    }
  }
}

namespace {

// The format of a single target no file has fixed: the action's target encoding, else UTF-8.
uint8_t SingleFormat(const TTarvexAction& A) {
  if (A.IsBinary() && A.ActionType != atFind && A.ActionType != atFindName) return dfBytes;
  return A.TargetEncoding != kOriginalTargetEncoding ? A.TargetEncoding : uint8_t(dfUtf8);
}

// The path of a matched file by the action's path part: its name, its path below the marked folder it was
// listed from, or its full path.
std::u16string ListedPath(const TResultsFileSource& S, TPathPart Part) {
  const TFSItem* Item = S.FSItem();
  const std::u16string Full = Item ? Item->GetPath(false) : S.FileName;
  if (Part == ppFull) return Full;
  if (Part == ppName) {
    const size_t Slash = Full.find_last_of(u'/');
    return Slash == std::u16string::npos ? Full : Full.substr(Slash + 1);
  }
  const std::u16string Root = MarkedFolderAbove(Item);
  if (Full.size() > Root.size() && Full.compare(0, Root.size(), Root) == 0) return Full.substr(Root.size());
  return Full;
}

}  // namespace

void TTarvexCore::WriteFileListTarget(TSharedTargetPart& Part) {
  {
    Results->Lock.BeginRead();
    plat::TScopeExit release([&] { Results->Lock.EndRead(); });
    std::vector<TResultsFileSource*> Matched;
    for (TResultsFileSource* S : Results->SourceFiles)
      if (S->Matched) Matched.push_back(S);
    if (Matched.empty()) return;
    // The target order over the whole list: by path, by count, by date; arrival (listing) order otherwise.
    const auto PathOf = [](const TResultsFileSource* S) {
      const TFSItem* I = S->FSItem();
      return I ? I->GetPath(false) : S->FileName;
    };
    switch (Action->TargetOrder) {
      case toAlphaInc:
      case toAlphaDec:
        std::stable_sort(Matched.begin(), Matched.end(), [&](auto* A, auto* B) { return PathOf(A) < PathOf(B); });
        if (Action->TargetOrder == toAlphaDec) std::reverse(Matched.begin(), Matched.end());
        break;
      case toTotalInc:
        std::stable_sort(Matched.begin(), Matched.end(),
                         [](auto* A, auto* B) { return A->MatchCount() < B->MatchCount(); });
        break;
      case toTotalDec:
        std::stable_sort(Matched.begin(), Matched.end(),
                         [](auto* A, auto* B) { return A->MatchCount() > B->MatchCount(); });
        break;
      case toNewOld:
        std::stable_sort(Matched.begin(), Matched.end(),
                         [](auto* A, auto* B) { return A->FileDate() > B->FileDate(); });
        break;
      case toOldNew:
        std::stable_sort(Matched.begin(), Matched.end(),
                         [](auto* A, auto* B) { return A->FileDate() < B->FileDate(); });
        break;
      default: break;
    }
    Part.Format = SharedTargets->FormatFor(Part.Path, SingleFormat(*Action), false);
    const TSharedTargetTexts& T = *SharedTargets->Texts;
    const std::u16string& Between = !T.Between.empty() ? T.Between : T.BetweenFiles;
    std::u16string Text;
    for (size_t i = 0; i < Matched.size(); ++i) {
      if (i > 0) Text += Between;
      Text += ListedPath(*Matched[i], Action->PathPart);
    }
    Part.SourcePath = PathOf(Matched.front());
    Part.Items = int64_t(Matched.size());
    Part.Write(EncodeTargetText(Text, {}, Part.Format));
  }
  SharedTargets->Commit(Part);
}

void TTarvexCore::WriteGroupedTarget(TSharedTargetPart& Part) {
  {
    Results->Lock.BeginRead();
    plat::TScopeExit release([&] { Results->Lock.EndRead(); });
    std::vector<TResultsUniqueMatch*> List;
    for (auto& U : Results->UniqueMatches) List.push_back(U.get());
    if (List.empty()) return;
    SortUniqueEntries(List, Action->CollectSort, Action->CaseSensitive);
    Part.Format = SharedTargets->FormatFor(Part.Path, SingleFormat(*Action), false);
    WriteUniqueEntries(Part, *SharedTargets->Texts, List, mode_ != emQuick);
  }
  SharedTargets->Commit(Part);
}

bool TTarvexCore::BackUpSharedTarget(TTargetControl& Control, const std::u16string& Path, bool Existed,
                                     TSharedTargetBackup& Saved) {
  std::unique_ptr<TBackupControl> Backup;
  if (Action->BackupType != btNone)
    Backup = std::make_unique<TBackupControl>(false, Action->BackupType, Action->BackupDest, Action->BackupLocation,
                                              &BackupRoots, &BackupArchiveNumbers, &BackupFolderNumbers);
  if (Existed && Backup) Backup->PrepareBackup(Control, true, Saved.Path);
  // No lock is held: the owner's thread runs the handler while this thread waits.
  CallBeforeWrite(Saved.Path, Path);
  if (Aborted()) return false;
  if (Saved.Path.empty()) return true;
  if (!Backup->InsideArchive()) JournalBackup(Backup->Folder, Saved.Path);
  if (!Backup->CreateBackup(Control, false)) {
    Results->AddError(tveBackupFail, Backup->BackupErrorText.empty() ? Backup->ErrorText : Backup->BackupErrorText,
                      false);
    return false;
  }
  Backup->GetFileInfo(Saved.Date, Saved.Size);
  AddBackedUpTarget(Path);
  return true;
}

std::vector<int64_t> TTarvexCore::WriteSharedTargetContent(TSharedTargets::TTarget& Target,
                                                           const std::vector<const TSharedTargets::TSpooled*>& Parts,
                                                           TTargetControl& Control) {
  const uint8_t Format = Target.Format;
  const uint8_t WriteFormat = TargetWriteFormat(Format);
  const bool Stateful = WriteFormat != Format;
  const bool Single = Action->TargetType == ttSingle;
  const bool WithBOM = Format != dfBytes &&
                       (HasSearchPrefs() ? SearchPrefs().WriteBOMOf(Target.Path, Single || Target.SourceHadBOM, !Single)
                                         : Target.SourceHadBOM);
  if (!Control.InsideArchive()) JournalFolder(Control.Folder);
  Control.CreateTempFiles(false);
  TStream& Out = Control.TempStream(1);
  TMemoryStream StatefulBody;  // a stateful format is assembled as UTF-16 and converted once
  TStream& Body = Stateful ? static_cast<TStream&>(StatefulBody) : Out;
  if (!Stateful && WithBOM) WriteSignature(Out, TVQEditDataFormat(Format));
  int64_t Size = 0;
  const auto Put = [&](const std::string& Bytes) {
    Body.WriteBuffer(Bytes.data(), int64_t(Bytes.size()));
    Size += int64_t(Bytes.size());
  };
  const TSharedTargetTexts& T = *SharedTargets->Texts;
  Put(EncodeTargetText(T.TargetHeader, T.TargetHeaderBytes, Format));
  const std::string BetweenParts =
      !T.BetweenFiles.empty() || !T.BetweenFilesBytes.empty()
          ? EncodeTargetText(T.BetweenFiles, T.BetweenFilesBytes, Format)
          : (T.DualBetween ? std::string() : EncodeTargetText(T.Between, T.BetweenBytes, Format));
  std::vector<int64_t> PartStart(Parts.size());
  for (size_t i = 0; i < Parts.size(); ++i) {
    if (i > 0) Put(BetweenParts);
    PartStart[i] = Size;
    Target.Spool->SetPosition(Parts[i]->Offset);
    Body.CopyFrom(*Target.Spool, Parts[i]->Length);
    Size += Parts[i]->Length;
  }
  Put(EncodeTargetText(T.TargetFooter, T.TargetFooterBytes, Format));
  if (Stateful) {
    std::string Bytes(size_t(StatefulBody.Size()), '\0');
    StatefulBody.SetPosition(0);
    StatefulBody.ReadBuffer(Bytes.data(), int64_t(Bytes.size()));
    TVQEditorDataBuffered::CreateFromEncoded(Bytes, dfUtf16LE)->WriteStateful(Out, TVQEditDataFormat(Format), WithBOM);
  }
  return PartStart;
}

void TTarvexCore::RecordSharedTargetMatches(TResultsFileTarget& Record,
                                            const std::vector<const TSharedTargets::TSpooled*>& Parts,
                                            const std::vector<int64_t>& PartStart) {
  const bool Merge = Action->ActionType == atMerge;
  for (size_t i = 0; i < Parts.size(); ++i) {
    const TSharedTargets::TSpooled& P = *Parts[i];
    if (P.Source) {
      if (Merge)
        Record.AddCombinedSource(P.Source);
      else if (i == 0)
        Record.SourceFile = P.Source;
      else
        Record.AddSource(P.Source);
    }
    for (const TSharedLanding& L : P.Landings) {
      const int64_t Start = PartStart[i] + L.Start, Stop = PartStart[i] + L.Stop;
      if (L.Match) {
        L.Match->AddToTarget(&Record, false, Start, Stop);
      } else if (L.Unique) {
        L.Unique->CollectStart = Start;
        L.Unique->CollectStop = Stop;
        L.Unique->Target = &Record;
        Record.AddUniqueMatch(L.Unique);
      }
    }
  }
}

void TTarvexCore::WriteSharedTarget(TSharedTargets::TTarget& Target) {
  const std::vector<const TSharedTargets::TSpooled*> Parts = TSharedTargets::Ordered(Target, SharedTargets->Order);
  const std::u16string& Path = Target.Path;
  const std::u16string FirstSource = Parts.front()->SourcePath;
  TTargetControl Control(false, Action->TargetType, Action->TargetDest, Action->TargetLocation, nullptr, &TargetRoots,
                         &TargetArchiveNumbers, &TargetFolderNumbers);
  Control.SetSourceAndTarget(FirstSource, Path);
  // One backup per target in a sequence: a target an earlier step wrote is not backed up again.
  const bool WrittenBefore = IsBackedUpTarget(Path);
  const bool Existed = !WrittenBefore && Control.FileExists();
  TSharedTargetBackup Backup;
  if (!BackUpSharedTarget(Control, Path, Existed, Backup)) return;

  // The new content: byte-order mark, target header, the parts with the texts between files, target footer.
  const bool Binary = Target.Format == dfBytes;
  const std::vector<int64_t> PartStart = WriteSharedTargetContent(Target, Parts, Control);
  if (!WrittenBefore) {
    // The new file keeps its temporary's size and time through the rename, as the final record will name it.
    TDateTime NewDate = 0;
    int64_t NewSize = 0;
    Control.TempFileInfo(1, NewDate, NewSize);
    JournalTarget(FirstSource, Path, Backup.Path, Binary, Existed, NewSize, NewDate, Backup.Size, Backup.Date);
  }
  if (!Control.CommitTempFile(1, 0)) {
    Results->AddError(tveTargetFail, Control.ErrorText, false);
    return;
  }
  TDateTime Date = 0;
  int64_t FileSize = 0;
  Control.GetFileInfo(Date, FileSize);

  // The results record, its matches moved in by shifting each part's landings.
  auto Record = std::make_unique<TResultsFileTarget>();
  Record->FileName = Path;
  Record->BackupFileName = Backup.Path;
  Record->Binary = Binary;
  {
    Results->Lock.BeginWrite();
    plat::TScopeExit release([&] { Results->Lock.EndWrite(); });
    RecordSharedTargetMatches(*Record, Parts, PartStart);
    if (!ThreadsAbandoned) {
      TFSItem* Item = FileSelection->FindPath(Path, false, false, true, true);
      if (Item && !Item->IsFolder()) {
        auto* File = static_cast<TFSFile*>(Item);
        Record->SetFileItem(File);
        File->SetFileInfo(Date, FileSize);
      }
    }
  }
  if (!WrittenBefore)
    RecordUndoFile(FirstSource, Path, Backup.Path, Binary, Existed, FileSize, Date, Backup.Size, Backup.Date);
  Results->AddFile(std::move(Record), 0);
}
