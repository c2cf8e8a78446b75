// The target control: target paths by type and destination, temporary files, committing and saving.
#include "model/TarvexTargetControl.h"

#include <atomic>

#include "model/TarvexExceptions.h"
#include "model/TarvexSearchPrefs.h"
#include "platform/SafeFileWriter.h"
#include "platform/fileinfo.h"
#include "platform/filemove.h"
#include "platform/fileops.h"
#include "platform/filetree.h"
#include "platform/strings.h"
#include "textbuffer/VQEditData.h"
#include "textbuffer/VQEditDataBinary.h"

namespace {

// Works out where each result goes, collects the new content in temporary files and swaps the
// finished one into place. PrepareTarget or SetSourceAndTarget has to run first, because the later
// steps use the path, TypePath and TargetName they set; targets built from a root folder or root
// archive also need SetSearchRoot before that. CreateTempFiles then fills one or two slots,
// TempStream hands out their streams, and CommitTempFile consumes one slot and discards the other.
// Moving to another target drops leftover temporaries. The counter is shared by all instances, so
// workers running side by side draw different name suffixes.
std::atomic<uint32_t> TempCounter{1};

// Takes digits from the low end and puts each in front: 26 gives 'A' (26 & 15 = 10), then '1' (26
// >> 4 = 1), so "1A". The test comes after the first pass, so 0 yields "0" and not an empty
// suffix.
std::u16string Hex(uint32_t Value) {
  static const char16_t Digits[] = u"0123456789ABCDEF";
  std::u16string Out;
  do {
    Out.insert(Out.begin(), Digits[Value & 15]);
    Value >>= 4;
  } while (Value);
  return Out;
}

}  // namespace

// One temporary file: a safe writer beside the target, or a plain stream onto a file of the temporary folder.
struct TTargetControl::TTemp {
  std::unique_ptr<plat::SafeFileWriter> Writer;
  std::unique_ptr<TFileStream> Stream;
  // Set only for a file of the temporary folder; beside a target the writer keeps the name. An
  // empty Name with no stream means there is no file left here to delete.
  std::u16string Name;
  // Without a writer the stream must be open; TempStream makes sure of that before it calls this.
  TStream& Get() { return Writer ? static_cast<TStream&>(*Writer) : *Stream; }
  // Closes the stream of a temporary-folder file (its name stays).
  void Close() { Stream.reset(); }
  void Drop() {
    if (Writer) Writer->Abandon();
    Writer.reset();
    // Name outlives Close, so a file whose stream is already closed is still deleted.
    // CommitTempFile clears Name once the file has been handed on, which turns this step off.
    if (Stream || !Name.empty()) {
      Stream.reset();
      plat::RemoveFile(Name);
    }
  }
};

// The next temporary name uses exactly this value, since fetch_add returns the old one: after
// setting 255 the suffixes are "FF" and then "100".
void TTargetControl::SetTempCounter(uint32_t Value) { TempCounter = Value; }

TTargetControl::TTargetControl(bool KeepArchivesOpen, TTargetType TargetType, TTargetDest TargetDest,
                               std::u16string Location, TTargetFileHistory* FileHistory,
                               TSearchRootHistory* RootHistory, TNumberPlaceholderHistory* ArchiveNumberHistory,
                               TNumberPlaceholderHistory* FolderNumberHistory)
    : TFileControl(KeepArchivesOpen, RootHistory, ArchiveNumberHistory, FolderNumberHistory),
      TargetType(TargetType),
      TargetDest(TargetDest),
      Location(std::move(Location)),
      FileHistory(FileHistory) {}

TTargetControl::~TTargetControl() { DeleteTempFiles(); }

void TTargetControl::SetSearchRoot(const std::u16string& Root) {
  // The same root is computed again while both results are empty, so a first call with an empty
  // root is not mistaken for a repeat.
  if (Root == SearchRoot && !(RootFolder.empty() && RootArchive.empty())) return;
  SearchRoot = Root;
  if (TargetDest == tdPlaceholders) {
    PathResolver.SetPath(Root);
    return;
  }
  const bool Archive = TargetDest == tdArchive || TargetDest == tdNumberedArchive;
  ComputeRoot(Root, Location, Archive, TargetDest == tdNumberedArchive, RootFolder, RootArchive);
}

// The type is tested before the destination: ttSingle and ttSame ignore TargetDest, which matters
// only for the remaining types. Only ttSame marks the folder as ready, because the target then
// lies in the source's own folder.
void TTargetControl::PrepareTarget(const std::u16string& Source, bool AsText, std::u16string& Target) {
  DeleteTempFiles();
  // LinkRule later compares this with FullPath to tell an in-place replacement from a target made
  // elsewhere.
  SourcePath = Source;
  if (TargetType == ttSingle) {
    SetFile(Location);
    if (InsideArchive()) OpenArchive(true);
    FolderReady = false;
  } else if (TargetType == ttSame) {
    SetFile(Source);
    if (InsideArchive()) OpenArchive(true);
    FolderReady = true;
  } else if (TargetType == ttPlaceholders || TargetDest == tdPlaceholders) {
    PathResolver.SetPath(Source);
    SetFile(PathResolver.Expand(Location, true));
    if (!IsValidPath(FullPath)) throw ETarvexCoreException(tveInvalidTargetPlaceholders, FullPath);
    if (InsideArchive()) {
      // The number is settled before OpenArchive, so that the archive opened is the one with the
      // final name.
      ArchivePath = ExpandArchiveNumber(ArchivePath);
      OpenArchive(true);
    } else {
      Folder = ExpandFolderNumber(Folder);
    }
    ItemName = ExpandFileNumber(ItemName);
    // The placeholder numbers were expanded in the separate parts, so FullPath is stale until it
    // is put together again.
    RebuildFullPath();
    FolderReady = false;
  } else {
    // The last name is the fallback; a source below the search root keeps its relative path. With
    // root "/src/" and source "/src/a/b.txt", substr(5) leaves "a/b.txt". A source equal to the
    // root keeps the last name, because the relative part would be empty.
    std::u16string Relative = LastLevelName(Source);
    if (TargetDest != tdSingleFolder && !SearchRoot.empty() && Source.size() > SearchRoot.size() &&
        Source.compare(0, SearchRoot.size(), SearchRoot) == 0)
      Relative = Source.substr(SearchRoot.size());
    // The pieces are joined without adding a separator, so RootFolder and Relative must supply the
    // one between them.
    if (TargetDest == tdSingleFolder || TargetDest == tdFolderTree)
      SetFile(RootFolder + Relative);
    else
      SetFile(RootArchive + u"::" + Relative);
    if (!IsValidPath(FullPath)) throw ETarvexCoreException(tveTargetFail, FullPath);
    if (InsideArchive()) OpenArchive(true);
    FolderReady = false;
  }
  TargetName = LastLevelName(ItemName);
  TypePath = InsideArchive() ? ItemName : FullPath;
  if (AsText && HasSearchPrefs()) {
    auto& P = SearchPrefs();
    // A file that will be converted to text gets ".txt" after its old extension, as in
    // "report.doc.txt". The path, item name and target name must change together, and TypePath is
    // derived again from them.
    if (P.ConvertFormatOf(TypePath, TargetName, P.ArchiveFormatOf(TypePath, TargetName)) != cffNone) {
      ItemName += u".txt";
      FullPath += u".txt";
      TargetName += u".txt";
      TypePath = InsideArchive() ? ItemName : FullPath;
    }
  }
  Target = FullPath;
  CheckWritable();
  // Comes after the write check, so a target refused there does not enter the history.
  if (FileHistory) FileHistory->Add(Target);
}

void TTargetControl::SetSourceAndTarget(const std::u16string& Source, const std::u16string& Target) {
  DeleteTempFiles();
  SourcePath = Source;
  SetFile(Target);
  TargetName = LastLevelName(ItemName);
  TypePath = InsideArchive() ? ItemName : FullPath;
  if (InsideArchive()) OpenArchive(true);
  FolderReady = false;
  CheckWritable();
}

void TTargetControl::ForceTargetFolder() {
  if (TempInTempFolder) return;
  if (!ForceFolder()) throw ETarvexCoreException(tveTargetFail, QuotedText(u"Unable to create target folder ", Folder));
}

void TTargetControl::MakeTempInFolder(int Index) {
  auto T = std::make_unique<TTemp>();
  T->Name = CreateTempFileName(kTempPrefixTargetFile);
  T->Stream = std::make_unique<TFileStream>(T->Name, TFileStream::fmOpenReadWrite);
  temps_[Index] = std::move(T);
}

plat::TLinkAtName TTargetControl::LinkRule() const {
  // Only a searched file replaced in place is written through its link; a target the run makes (a copy below a
  // target folder, a single target) replaces whatever link was planted at its name.
  return TargetType == ttSame && SourcePath == FullPath ? plat::TLinkAtName::Follow : plat::TLinkAtName::Replace;
}

void TTargetControl::MakeTempBeside(int Index) {
  // The temporary lies beside the file the target's links lead to, so that the rename replaces that file.
  const plat::TLinkAtName Links = LinkRule();
  const std::u16string Base = Links == plat::TLinkAtName::Follow
                                  ? plat::FileNameToUnicode(plat::ResolveLinkChain(plat::UnicodeToFileName(FullPath)))
                                  : FullPath;
  // Only a taken name leads to another pass, and each pass draws a fresh counter value. Other
  // errors leave the loop and reach CreateTempFiles.
  for (;;) {
    // With base "/d/a.txt" and counter 26 the name is "/d/a.txt.Tarvex~Temp~1A".
    const std::u16string Name = Base + kTargetTempInfix + Hex(TempCounter.fetch_add(1));
    try {
      auto T = std::make_unique<TTemp>();
      // The writer is given the target path itself together with the link rule, while the
      // temporary name may already lie beside the resolved file.
      T->Writer = std::make_unique<plat::SafeFileWriter>(FullPath, Name, Links);
      T->Writer->DeferFlushTo(FlushGroup);
      temps_[Index] = std::move(T);
      return;
    } catch (const plat::ETempNameTaken&) {
      // Another writer took the name first: the loop tries the next counter value.
    }
  }
}

void TTargetControl::CreateTempFiles(bool Two) {
  DeleteTempFiles();
  try {
    if (InsideArchive()) {
      TempInTempFolder = true;
      for (int I = 0; I < (Two ? 2 : 1); ++I) MakeTempInFolder(I);
    } else {
      // Has to be reset before ForceTargetFolder, which does nothing while the flag is still set
      // from an earlier target inside an archive.
      TempInTempFolder = false;
      ForceTargetFolder();
      // A read-only target is made writable only while its temporary files are created; the new file takes
      // the target's permissions when it replaces it.
      const bool Cleared = ReadOnly && ClearReadOnly();
      try {
        for (int I = 0; I < (Two ? 2 : 1); ++I) MakeTempBeside(I);
      } catch (...) {
        // The attribute goes back on failure as well as on success, and only if this call removed
        // it.
        if (Cleared) RestoreReadOnly();
        throw;
      }
      if (Cleared) RestoreReadOnly();
    }
  } catch (const ETarvexCoreException&) {
    // With two files the first may already exist when the second fails, so both slots are emptied
    // before the error goes on.
    DeleteTempFiles();
    throw;
  } catch (const Exception& E) {
    // Other errors are turned into tveTargetFail with the target path in front, so callers can
    // rely on one exception type.
    DeleteTempFiles();
    throw ETarvexCoreException(tveTargetFail,
                               QuotedText(u"Unable to create target file ", FullPath) + u"\r\n" + E.Message());
  }
  // The public names mirror the slots; an unused slot gives an empty string.
  Temp1 = temps_[0] ? temps_[0]->Writer ? temps_[0]->Writer->TempName() : temps_[0]->Name : u"";
  Temp2 = temps_[1] ? temps_[1]->Writer ? temps_[1]->Writer->TempName() : temps_[1]->Name : u"";
}

void TTargetControl::CreateTempFilesInTempFolder(bool Two, const std::u16string& Name) {
  DeleteTempFiles();
  TempInTempFolder = true;
  TargetName = Name;
  for (int I = 0; I < (Two ? 2 : 1); ++I) MakeTempInFolder(I);
  Temp1 = temps_[0]->Name;
  Temp2 = Two ? temps_[1]->Name : u"";
}

TStream& TTargetControl::TempStream(int Which) {
  // 1 selects the first slot and every other value the second.
  auto& T = temps_[Which == 1 ? 0 : 1];
  if (!T) throw Exception("No temporary file " + std::to_string(Which));
  // Neither a writer nor a stream means a temporary-folder file whose stream was released; it is
  // opened again by its kept name.
  if (!T->Writer && !T->Stream) T->Stream = std::make_unique<TFileStream>(T->Name, TFileStream::fmOpenReadWrite);
  return T->Get();
}

void TTargetControl::TempFileInfo(int Which, TDateTime& Date, int64_t& Size) {
  // Zeroed first, so each early return below reports "unknown".
  Date = 0;
  Size = 0;
  const auto& T = temps_[Which == 1 ? 0 : 1];
  plat::TFileStatus Status;
  // A compressed target is made from the temporary: its size and time are not known yet.
  if (!T || !T->Writer || CompressionOf(FullPath, LastLevelName(FullPath)) != afNone) return;
  if (!plat::GetHandleStatus(T->Writer->Handle(), Status)) return;
  Date = plat::LocalDateTimeOf(Status.LastWrite);
  Size = Status.Size;
}

// Can be called at any time, also with empty slots, which is why it opens the methods that start
// on a new target.
void TTargetControl::DeleteTempFiles() {
  for (auto& T : temps_) {
    if (T) T->Drop();
    T.reset();
  }
  Temp1.clear();
  Temp2.clear();
}

bool TTargetControl::MoveTempToTarget(const std::u16string& Temp) {
  if (plat::MoveOrCopyFile(Temp, FullPath, true)) return true;
  ErrorText = QuotedText(u"Unable to create target file ", FullPath);
  // The temporary file is gone after a failure too, so the caller can't retry with it.
  plat::RemoveFile(Temp);
  return false;
}

bool TTargetControl::NewFileIdentity(int Which, dev_t& Device, ino_t& Inode) const {
  const auto& T = temps_[Which == 1 ? 0 : 1];
  if (!T || !T->Writer) return false;
  T->Writer->NewFileIdentity(Device, Inode);
  return true;
}

// Works once per set of temporary files: the slot is emptied at the start, so a second call fails
// with ErrorText. The chosen file then goes into the archive, is moved from the temporary folder,
// is compressed through a second writer, or is committed by its own writer.
bool TTargetControl::CommitTempFile(int Which, TDateTime FileDate) {
  const int Chosen = Which == 1 ? 0 : 1;
  if (temps_[1 - Chosen]) temps_[1 - Chosen]->Drop(), temps_[1 - Chosen].reset();
  std::unique_ptr<TTemp> T = std::move(temps_[Chosen]);
  Temp1.clear();
  Temp2.clear();
  if (!T) {
    ErrorText = QuotedText(u"Unable to create target file ", FullPath);
    return false;
  }
  if (InsideArchive()) {
    T->Close();
    const std::u16string Name = T->Name;
    T->Name.clear();  // the archive side takes the file over or removes it
    return CommitIntoArchive(Name, FileDate);
  }
  const TArchiveFormat Compression = CompressionOf(FullPath, LastLevelName(FullPath));
  bool Ok = true;
  bool Cleared = false;
  TargetChanged = 0;
  const bool Expecting = HasExpected;
  // Reset before the attempt, so an expectation never carries over from this commit to the next,
  // even if an exception ends it.
  HasExpected = false;
  try {
    if (!T->Writer) {
      // A file of the temporary folder.
      T->Close();
      if (ReadOnly) {
        if (!ClearReadOnly()) {
          T->Drop();
          return false;
        }
        Cleared = true;
      }
      if (!ForceFolder()) {
        ErrorText = QuotedText(u"Unable to create target folder ", Folder);
        T->Drop();
        return false;
      }
      if (Compression != afNone)
        Ok = CompressAndDeleteSource(T->Name, FullPath, Compression);
      else
        Ok = MoveTempToTarget(T->Name);
      // The file has been moved or removed by now, so the name is given up.
      T->Name.clear();
    } else if (Compression != afNone) {
      TStream& In = T->Get();
      // Writing left the position behind the content; without the rewind the compressor would miss
      // what was written.
      In.Seek(0, TSeekOrigin::soBeginning);
      if (ReadOnly) Cleared = ClearReadOnly();
      // The compressed bytes go to a second writer, and the target changes only at Out.Commit,
      // after the whole stream is compressed. The uncompressed temporary is then dropped, never
      // committed.
      plat::SafeFileWriter Out(FullPath, LinkRule());
      CompressStream(In, Out, Compression);
      Out.Commit();
      T->Drop();
    } else {
      // The condition must be handed over before Commit, which carries out the swap.
      if (Expecting) T->Writer->ReplaceOnlyIf(Expected, ExpectedContent);
      T->Writer->Commit();
    }
  } catch (const plat::ETargetChanged& E) {
    ErrorText = E.Message();
    TargetChanged = E.gone ? 2 : 1;
    T->Drop();
    Ok = false;
  } catch (const Exception& E) {
    ErrorText = QuotedText(u"Unable to create target file ", FullPath) + u"\r\n" + E.Message();
    T->Drop();
    Ok = false;
  }
  // The date is set once the new content is in place and before the read-only state returns. A
  // FileDate of 0 leaves the file's time alone.
  if (Ok && FileDate > 0) plat::SetFileLastWriteTime(FullPath, FileDate);
  // Also reached after an exception, since both handlers fall through to here.
  if (ReadOnly || Cleared) RestoreReadOnly();
  return Ok;
}

void WriteEditorData(TVQEditorData& Data, TVQEditDataFormat Format, bool WithSignature, TStream& Stream) {
  // The format is tested before the data's type, so binary data in a stateful format is still
  // encoded and not copied as plain bytes. Data that isn't binary takes the stateful path whatever
  // its format.
  if (StatefulDataFormats.Contains(Format)) {
    Data.WriteStateful(Stream, Format, WithSignature);
  } else if (auto* Binary = dynamic_cast<TVQEditorDataBinary*>(&Data)) {
    Binary->SaveToStream(Stream, WithSignature);
  } else {
    Data.WriteStateful(Stream, Format, WithSignature);
  }
}

// Needs a current target. Errors while creating or writing are turned into ErrorText and false
// here, with the temporary removed; the commit reports its own.
bool TTargetControl::SaveData(TVQEditorData& Data, TVQEditDataFormat Format, bool WithSignature, TDateTime FileDate) {
  try {
    CreateTempFiles(false);
    WriteEditorData(Data, Format, WithSignature, TempStream(1));
  } catch (const ETarvexCoreException& E) {
    ErrorText = E.Message();
    DeleteTempFiles();
    return false;
  } catch (const Exception& E) {
    ErrorText = (InsideArchive() ? ArchiveNotOpenText(u"target file")
                                 : QuotedText(u"Unable to create target file ", FullPath)) +
                u"\r\n" + E.Message();
    DeleteTempFiles();
    return false;
  }
  return CommitTempFile(1, FileDate);
}
