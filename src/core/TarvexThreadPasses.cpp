// The passes of a replace or delete action, streamed through the file's target.
//
// Each pass writes what it produces (the unmatched parts of its input and the replacements) into a temporary
// file of the target, never into memory: the output of a 1 GB file costs no more memory than its search. The
// finished pass is read back as the next pass's input (a memory buffer up to the worker's memory limit, a
// forward reader above it), and the next pass writes the other temporary file, so the file being read is never
// the one being written. The two files alternate for as many passes as there are; a pass without a match
// writes nothing and leaves its input to the next pass. The file of the last pass is the one committed over
// the target; a stateful target format is written as UTF-16 first and converted into the other temporary file
// at the end.
//
// In a preview the temporary files lie in the temporary folder and only serve to chain the passes, so that the
// matches of a later pass are those of the text the earlier passes produced.
#include "core/TarvexCore.h"
#include "core/TarvexMatcher.h"
#include "core/TarvexTargetCore.h"
#include "core/TarvexThread.h"
#include "model/TarvexBackupControl.h"
#include "model/TarvexFSItems.h"
#include "model/TarvexResults.h"
#include "model/TarvexSearchPrefs.h"
#include "model/TarvexTargetControl.h"
#include "platform/paths.h"
#include "textbuffer/VQEditData.h"
#include "textbuffer/VQEditDataBigBuffer.h"
#include "textbuffer/VQEditDataBinary.h"
#include "textbuffer/VQEditDataBuffered.h"
#include "textbuffer/VQEditDataSignatures.h"
#include "textbuffer/VQEditDataStreamReader.h"

namespace {

// Output bytes are gathered up to this size before they are written; unmatched ranges longer than this go
// from the input straight to the temporary file.
constexpr size_t kPassWriteChunk = 262144;

bool IsStateful(uint8_t Format) { return StatefulDataFormats.Contains(static_cast<TVQEditDataFormat>(Format)); }

}  // namespace

bool TTarvexThread::PassesWrite() const {
  const TActionType type = Action->ActionType;
  if (type != atReplace && type != atDelete) return false;
  if (ExecutionMode != emPreview) return WritesFileTarget();
  // A preview chains passes too, so that each finds what the ones before it left.
  if (MainMatcher() && MainMatcher()->PassCount > 1) return true;
  return Action->IsSectioning() && SectionMatcher() && SectionMatcher()->PassCount > 1;
}

void TTarvexThread::PrepareFileTargetPath() {
  // The search root of a file is the marked folder it was listed from. Backups get it also for a file replaced
  // in place: a folder-tree backup mirrors the folders below it, so that a/x.txt and b/x.txt keep apart.
  std::u16string Root;
  Shared([&] { Root = MarkedFolderAbove(Item); });
  if (Action->TargetType != ttSame) TargetControl->SetSearchRoot(Root);
  if (BackupControl) BackupControl->SetSearchRoot(Root);
  TargetControl->PrepareTarget(ItemPath, false, Target->FileName);
}

void TTarvexThread::OpenTarget() {
  Target = std::make_unique<TResultsFileTargetCore>(ItemPath);
  Target->Binary = Source && Source->Binary;
  MakeFileControls();
  const bool two = IsStateful(DataFormat) || (MainMatcher() && MainMatcher()->PassCount > 1) ||
                   (Action->IsSectioning() && SectionMatcher() && SectionMatcher()->PassCount > 1);
  if (ExecutionMode == emPreview) {
    TargetControl->CreateTempFilesInTempFolder(two, plat::ExtractFileName(ItemPath));
    return;
  }
  // An item of a document learns its target when it is committed (the document's target is made then).
  const bool document = InDocument();
  if (document)
    Target->FileName = ItemPath;
  else
    PrepareFileTargetPath();
  LinkTargetRecord();
  // The byte-order mark of the file as it was read decides the target's (through the preferences' rule).
  SourceHadSignature = false;
  if (auto* Bin = dynamic_cast<TVQEditorDataBinary*>(PassInput == 0 ? Data.get() : nullptr))
    SourceHadSignature = Bin->HasSignature;
  Target->WithSignature =
      HasSearchPrefs() ? SearchPrefs().WriteBOMOf(Target->FileName, SourceHadSignature, true) : SourceHadSignature;
  if (document) {
    TargetControl->CreateTempFilesInTempFolder(two, LastLevelName(ItemPath));
  } else {
    if (!TargetControl->InsideArchive()) Core.JournalFolder(TargetControl->Folder);
    TargetControl->CreateTempFiles(two);
  }
}

void TTarvexThread::BeginPassOutput() {
  // Searches and collects write every pass into one output (TarvexThreadCollect.cpp): only passes that rewrite
  // the file start afresh.
  PassActive = Data && PassesWrite();
  if (!PassActive) return;
  PassCopied = 0;
  PassWriting = 0;
  PassPending.clear();
}

void TTarvexThread::FlushPassOutput() {
  if (PassPending.empty() || PassWriting == 0) return;
  TargetControl->TempStream(PassWriting).WriteBuffer(PassPending.data(), int64_t(PassPending.size()));
  Target->Size += int64_t(PassPending.size());
  PassPending.clear();
}

int64_t TTarvexThread::PassOutputSize() const {
  // Nothing written yet: the output so far is the input up to where the pass copied it.
  if (PassWriting == 0) return PassCopied;
  return Target->Size + int64_t(PassPending.size()) - PassHeaderSize;
}

void TTarvexThread::WritePassBytes(std::string_view Bytes) {
  PassPending.append(Bytes);
  if (PassPending.size() >= kPassWriteChunk) FlushPassOutput();
}

void TTarvexThread::WritePassRange(int64_t From, int64_t To) {
  if (To <= From) return;
  PosVQEdit Pos;
  Pos.Offset = From;
  Data->InitPos(Pos);
  if (To - From < int64_t(kPassWriteChunk)) {
    ByteString Bytes;
    Data->GetRangeBytes(Pos, Bytes, To);
    WritePassBytes(Bytes);
    return;
  }
  FlushPassOutput();
  Target->Size += Data->WriteRangeToStream(TargetControl->TempStream(PassWriting), Pos, To);
}

void TTarvexThread::StartPassOutput() {
  if (!Target) OpenTarget();
  // Never the file the pass reads.
  PassWriting = PassInput == 1 ? 2 : 1;
  TStream& Stream = TargetControl->TempStream(PassWriting);
  Stream.Seek(0, TSeekOrigin::soBeginning);
  Stream.SetSize(0);
  Target->Current = PassWriting;
  Target->Size = 0;
  PassPending.clear();
  // A stateful format gets its signature from the conversion at the end.
  const std::string_view Signature = Target->WithSignature && !IsStateful(DataFormat)
                                         ? SignatureBytes(static_cast<TVQEditDataFormat>(Data->DataFormat))
                                         : std::string_view{};
  PassHeaderSize = int32_t(Signature.size());
  WritePassBytes(Signature);
  Target->Changes.BeginPass();
}

void TTarvexThread::AppendToPassOutput(std::u16string_view Replacement) {
  if (!PassActive) return;
  if (PassWriting == 0) StartPassOutput();
  WritePassRange(PassCopied, MatchStart);
  const int64_t Start = PassOutputSize();
  WritePassBytes(EncodeForTarget(Replacement, Data->DataFormat));
  // The change is recorded where the output has it; the landing waits for its match (LandLastItem).
  Target->LastStart = Start;
  Target->LastStop = PassOutputSize();
  Target->Changes.AddReplace(Start, MatchStop - MatchStart, Target->LastStop - Start);
  PassCopied = MatchStop > PassCopied ? MatchStop : PassCopied;
}

bool TTarvexThread::EndPassOutput() {
  if (!PassActive) return false;
  PassActive = false;
  // A pass without a match leaves its input as it was.
  if (PassWriting == 0) return false;
  WritePassRange(PassCopied, Data->Size);
  LoadPassOutput();
  // The replacements of earlier passes move by this pass's changes; this pass's join them.
  if (WritesFileTarget()) Target->SettleLandings(true);
  return true;
}

void TTarvexThread::LoadPassOutput() {
  FlushPassOutput();
  const auto Format = static_cast<TVQEditDataFormat>(Data->DataFormat);
  // The previous input (the file, or the other temporary file) is let go before the new one is read.
  SettleReadContent();
  Data.reset();
  TStream& Stream = TargetControl->TempStream(PassWriting);
  const int64_t Size = Stream.Size() - PassHeaderSize;
  if (Size > MemoryBufferLimit) {
    Data = std::make_unique<TVQEditorDataStreamReader>(Stream, PassHeaderSize, Size, Format, false, ReaderWindowSize);
  } else {
    Stream.Seek(PassHeaderSize, TSeekOrigin::soBeginning);
    Data = TVQEditorDataBigBuffer::CreateFromStream(Stream, Size, Format, false);
  }
  Quiet = {};
  PassInput = PassWriting;
  PassWriting = 0;
  PassCopied = 0;
}

int32_t TTarvexThread::FinishPasses() {
  int32_t Final = PassInput;
  if (Final != 0 && IsStateful(DataFormat)) {
    const int32_t Other = Final == 1 ? 2 : 1;
    TStream& Stream = TargetControl->TempStream(Other);
    Stream.Seek(0, TSeekOrigin::soBeginning);
    Stream.SetSize(0);
    Target->Size = Data->WriteStateful(Stream, static_cast<TVQEditDataFormat>(DataFormat), Target->WithSignature);
    Target->Current = Other;
    Final = Other;
  }
  ReleasePassInput();
  return Final;
}

void TTarvexThread::ReleasePassInput() {
  if (PassInput != 0) Data.reset();
  PassInput = 0;
  PassWriting = 0;
  PassActive = false;
  PassPending.clear();
}
