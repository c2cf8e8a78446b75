// The file control base: the control's file, folders, read-only state, numbering, copying the source, and the
// unit's routines for temporary files and single-file compression.
#include "model/TarvexFileControl.h"

#include <bzlib.h>
#include <zlib.h>

#include <atomic>

#include "model/TarvexExceptions.h"
#include "model/TarvexFSItems.h"
#include "model/TarvexSearchPrefs.h"
#include "platform/SafeFileWriter.h"
#include "platform/fileinfo.h"
#include "platform/filemove.h"
#include "platform/fileops.h"
#include "platform/filetree.h"
#include "platform/paths.h"
#include "platform/storage.h"
#include "platform/strings.h"
#include "platform/tempfiles.h"

namespace {

// Bytes moved per step of compression and copying.
constexpr size_t kCompressChunk = 256 * 1024;

// Reads In until a read returns nothing and writes one gzip member to Out. The catch block frees
// the zlib state on a read or write error before passing the error on.
void CompressGz(TStream& In, TStream& Out) {
  // Window bits 15 give the 32 KB window, and the added 16 makes zlib write a gzip header and
  // trailer instead of its own.
  z_stream Z{};
  if (deflateInit2(&Z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw Exception("Cannot start gzip compression");
  std::string InBuf(kCompressChunk, '\0'), OutBuf(kCompressChunk, '\0');
  try {
    int Flush = Z_NO_FLUSH;
    do {
      const int64_t Got = In.Read(InBuf.data(), static_cast<int64_t>(InBuf.size()));
      // The empty read itself triggers the finishing call, so the trailer is written even when In
      // holds no bytes at all.
      Flush = Got == 0 ? Z_FINISH : Z_NO_FLUSH;
      Z.next_in = reinterpret_cast<Bytef*>(InBuf.data());
      Z.avail_in = static_cast<uInt>(Got);
      do {
        Z.next_out = reinterpret_cast<Bytef*>(OutBuf.data());
        Z.avail_out = static_cast<uInt>(OutBuf.size());
        deflate(&Z, Flush);
        // A full output buffer (avail_out 0) may mean that more output is waiting, so deflate runs
        // again on the same input. Space left over shows that this input is used up.
        Out.WriteBuffer(OutBuf.data(), static_cast<int64_t>(OutBuf.size() - Z.avail_out));
      } while (Z.avail_out == 0);
    } while (Flush != Z_FINISH);
  } catch (...) {
    deflateEnd(&Z);
    throw;
  }
  deflateEnd(&Z);
}

// Unpacks one or more gzip members from In into Out as one run of bytes. Rc carries the state
// across the loop: only Z_STREAM_END at the end of input counts as complete.
void DecompressGz(TStream& In, TStream& Out) {
  z_stream Z{};
  // Adding 32 to the window bits lets zlib detect a gzip or a zlib header by itself.
  if (inflateInit2(&Z, 15 + 32) != Z_OK) throw Exception("Cannot start gzip decompression");
  std::string InBuf(kCompressChunk, '\0'), OutBuf(kCompressChunk, '\0');
  int Rc = Z_OK;
  try {
    for (;;) {
      // Input is refilled only when used up. One input chunk can expand to many output buffers,
      // and reading earlier would overwrite bytes not yet unpacked.
      if (Z.avail_in == 0) {
        const int64_t Got = In.Read(InBuf.data(), static_cast<int64_t>(InBuf.size()));
        if (Got == 0) break;
        Z.next_in = reinterpret_cast<Bytef*>(InBuf.data());
        Z.avail_in = static_cast<uInt>(Got);
      }
      Z.next_out = reinterpret_cast<Bytef*>(OutBuf.data());
      Z.avail_out = static_cast<uInt>(OutBuf.size());
      Rc = inflate(&Z, Z_NO_FLUSH);
      // Z_BUF_ERROR only says that no progress was possible with the present buffers. The next
      // round supplies more input or a fresh output buffer, so it isn't treated as damage.
      if (Rc != Z_OK && Rc != Z_STREAM_END && Rc != Z_BUF_ERROR) throw Exception("The gzip data is damaged");
      Out.WriteBuffer(OutBuf.data(), static_cast<int64_t>(OutBuf.size() - Z.avail_out));
      // Concatenated members follow one another.
      if (Rc == Z_STREAM_END) {
        if (Z.avail_in == 0) {
          const int64_t Got = In.Read(InBuf.data(), static_cast<int64_t>(InBuf.size()));
          // Input that ends exactly at a member's end leaves Rc at Z_STREAM_END, which is the
          // successful way out.
          if (Got == 0) break;
          Z.next_in = reinterpret_cast<Bytef*>(InBuf.data());
          Z.avail_in = static_cast<uInt>(Got);
        }
        // The reset keeps next_in and avail_in, so unpacking goes on with the bytes right after
        // the finished member. Rc returns to Z_OK so that input ending inside the next member is
        // reported as truncated.
        inflateReset(&Z);
        Rc = Z_OK;
      }
    }
    // An empty input also ends here, since Rc is still Z_OK from its initial value.
    if (Rc != Z_STREAM_END) throw Exception("The gzip data is truncated");
  } catch (...) {
    inflateEnd(&Z);
    throw;
  }
  inflateEnd(&Z);
}

// The bzip2 counterpart of CompressGz, with blocks of 500 KB (level 5) and the library's default
// work factor. An empty input still produces a complete, empty stream.
void CompressBz2(TStream& In, TStream& Out) {
  bz_stream B{};
  if (BZ2_bzCompressInit(&B, 5, 0, 0) != BZ_OK) throw Exception("Cannot start bzip2 compression");
  std::string InBuf(kCompressChunk, '\0'), OutBuf(kCompressChunk, '\0');
  try {
    int Action = BZ_RUN, Rc = BZ_RUN_OK;
    do {
      const int64_t Got = In.Read(InBuf.data(), static_cast<int64_t>(InBuf.size()));
      Action = Got == 0 ? BZ_FINISH : BZ_RUN;
      B.next_in = InBuf.data();
      B.avail_in = static_cast<unsigned>(Got);
      do {
        B.next_out = OutBuf.data();
        B.avail_out = static_cast<unsigned>(OutBuf.size());
        Rc = BZ2_bzCompress(&B, Action);
        if (Rc < 0) throw Exception("bzip2 compression failed");
        // The two actions end differently: BZ_RUN is repeated until the chunk is consumed,
        // BZ_FINISH until the library reports the stream's end, however many output buffers that
        // takes.
        Out.WriteBuffer(OutBuf.data(), static_cast<int64_t>(OutBuf.size() - B.avail_out));
      } while (Action == BZ_FINISH ? Rc != BZ_STREAM_END : B.avail_in > 0);
    } while (Action != BZ_FINISH);
  } catch (...) {
    BZ2_bzCompressEnd(&B);
    throw;
  }
  BZ2_bzCompressEnd(&B);
}

// Unpacks one or more bzip2 streams laid end to end. As in DecompressGz, input that stops before a
// stream's end is an error, and so is an empty input.
void DecompressBz2(TStream& In, TStream& Out) {
  bz_stream B{};
  if (BZ2_bzDecompressInit(&B, 0, 0) != BZ_OK) throw Exception("Cannot start bzip2 decompression");
  std::string InBuf(kCompressChunk, '\0'), OutBuf(kCompressChunk, '\0');
  int Rc = BZ_OK;
  try {
    for (;;) {
      if (B.avail_in == 0) {
        const int64_t Got = In.Read(InBuf.data(), static_cast<int64_t>(InBuf.size()));
        if (Got == 0) break;
        B.next_in = InBuf.data();
        B.avail_in = static_cast<unsigned>(Got);
      }
      B.next_out = OutBuf.data();
      B.avail_out = static_cast<unsigned>(OutBuf.size());
      Rc = BZ2_bzDecompress(&B);
      if (Rc != BZ_OK && Rc != BZ_STREAM_END) throw Exception("The bzip2 data is damaged");
      Out.WriteBuffer(OutBuf.data(), static_cast<int64_t>(OutBuf.size() - B.avail_out));
      if (Rc == BZ_STREAM_END) {
        // Concatenated streams follow one another.
        const unsigned Left = B.avail_in;
        // Left and Next keep the unread part of InBuf, because clearing B below would lose the
        // position of the following stream.
        char* Next = B.next_in;
        // bzlib has no reset call, so the finished state is freed and a new one started for each
        // stream. When no further stream follows, the fresh state is the one that the final
        // BZ2_bzDecompressEnd frees.
        BZ2_bzDecompressEnd(&B);
        B = bz_stream{};
        if (BZ2_bzDecompressInit(&B, 0, 0) != BZ_OK) throw Exception("Cannot start bzip2 decompression");
        B.next_in = Next;
        B.avail_in = Left;
        if (Left == 0) {
          const int64_t Got = In.Read(InBuf.data(), static_cast<int64_t>(InBuf.size()));
          if (Got == 0) break;
          B.next_in = InBuf.data();
          B.avail_in = static_cast<unsigned>(Got);
        }
        Rc = BZ_OK;
      }
    }
    if (Rc != BZ_STREAM_END) throw Exception("The bzip2 data is truncated");
  } catch (...) {
    BZ2_bzDecompressEnd(&B);
    throw;
  }
  BZ2_bzDecompressEnd(&B);
}

// Anything other than afBZ2 is written as gzip, so a caller must have ruled out uncompressed
// targets.
void CompressStreamImpl(TStream& In, TStream& Out, TArchiveFormat Format) {
  (Format == afBZ2 ? CompressBz2 : CompressGz)(In, Out);
}

// Runs Step from one file to another. A missing source gives false before the target is opened,
// while other failures arrive as exceptions. Commit is reached only after Step has returned, so a
// half-written result is never committed.
bool Transform(const std::u16string& Source, const std::u16string& Target, void (*Step)(TStream&, TStream&)) {
  if (!plat::FileExists(Source)) return false;
  TFileStream In(Source, TFileStream::fmOpenRead);
  plat::SafeFileWriter Out(Target);
  Step(In, Out);
  Out.Commit();
  return true;
}

}  // namespace

// --- Unit routines ------------------------------------------------------------------------------------------

void InitTempFolder() {
  std::u16string Folder;
  if (HasSearchPrefs() && SearchPrefs().UseTempFolder && !SearchPrefs().TempFolder.empty()) {
    Folder = SearchPrefs().TempFolder;
    // Mode 0700 keeps a newly created folder to its owner. If the folder can't be made, the
    // preference is passed on as empty, just as when the setting is off.
    if (!plat::ForceFolders(Folder, 0700)) Folder.clear();
  }
  plat::SetTempFolderPreference(Folder);
}

void CompressStream(TStream& In, TStream& Out, TArchiveFormat Format) { CompressStreamImpl(In, Out, Format); }

std::u16string CreateTempFileName(const std::u16string& Prefix) { return plat::CreateTempFileName(Prefix); }

// False means only that the source doesn't exist; damaged data or read and write errors throw. The
// TFileControl methods of the same name turn those exceptions into ErrorText.
bool CompressFile(const std::u16string& Source, const std::u16string& Target, TArchiveFormat Format) {
  return Transform(Source, Target, Format == afBZ2 ? CompressBz2 : CompressGz);
}

bool DecompressFile(const std::u16string& Source, const std::u16string& Target, TArchiveFormat Format) {
  return Transform(Source, Target, Format == afBZ2 ? DecompressBz2 : DecompressGz);
}

// Folders are refused like missing files. Date and Size are left untouched when the result is
// false, so callers must set their own defaults.
bool GetFileDateAndSize(const std::u16string& FileName, TDateTime& Date, int64_t& Size) {
  plat::TFileStatus Status;
  if (!plat::GetFileStatus(FileName, Status) || Status.IsFolder) return false;
  Date = plat::LocalDateTimeOf(Status.LastWrite);
  Size = Status.Size;
  return true;
}

// An empty path stays empty; adding a slash would turn it into the root folder.
std::u16string WithTrailingSlash(std::u16string_view Path) {
  std::u16string Out(Path);
  if (!Out.empty() && Out.back() != u'/') Out += u'/';
  return Out;
}

std::u16string QuotedText(std::u16string_view Before, std::u16string_view Name) {
  return std::u16string(Before) + u"\"" + std::u16string(Name) + u"\"";
}

// Cuts after the last slash or the last "::", whichever comes later. In "/a/b.zip::c.txt" the
// slash gives a cut at 3 and the pair at index 8 a cut at 10, leaving "c.txt". A path ending in a
// slash gives an empty name.
std::u16string LastLevelName(std::u16string_view Path) {
  size_t Cut = 0;
  const size_t Slash = Path.rfind(u'/');
  if (Slash != std::u16string_view::npos) Cut = Slash + 1;
  const size_t Pair = Path.rfind(u"::");
  if (Pair != std::u16string_view::npos && Pair + 2 > Cut) Cut = Pair + 2;
  return std::u16string(Path.substr(Cut));
}

// Only the single-file formats gz and bz2 are reported. Every other format, and the state before
// the preferences exist, counts as afNone.
TArchiveFormat CompressionOf(std::u16string_view Path, std::u16string_view Name) {
  if (!HasSearchPrefs()) return afNone;
  const TArchiveFormat F = SearchPrefs().ArchiveFormatOf(Path, Name);
  return F == afGZ || F == afBZ2 ? F : afNone;
}

// One mutex for the whole process, shared by all controls. Being a local static, it is created on
// first use, even if several threads arrive together.
std::mutex& FolderLock() {
  static std::mutex Lock;
  return Lock;
}

// --- TFileControl ---------------------------------------------------------------------------------------------

TFileControl::TFileControl(bool KeepArchivesOpen, TSearchRootHistory* RootHistory,
                           TNumberPlaceholderHistory* ArchiveNumberHistory,
                           TNumberPlaceholderHistory* FolderNumberHistory)
    : RootHistory(RootHistory),
      ArchiveNumberHistory(ArchiveNumberHistory),
      FolderNumberHistory(FolderNumberHistory),
      keepArchives_(KeepArchivesOpen) {}

TFileControl::~TFileControl() {
  try {
    ReleaseArchives();
  } catch (...) {
    // A destructor must not throw; the archives' own errors were reported when they were written.
  }
}

// Splits the path into archive and item, or folder and name. FindArchiveSeparator counts from 1:
// in "/a/b.zip::c.txt" Sep is 9, so the archive is the first 8 characters and the item starts at
// index 10.
void TFileControl::SetFile(const std::u16string& Path) {
  FullPath = Path;
  const int Sep = FindArchiveSeparator(Path);
  if (Sep > 0) {
    ArchivePath = Path.substr(0, static_cast<size_t>(Sep - 1));
    ItemName = Path.substr(static_cast<size_t>(Sep + 1));
    Folder.clear();
  } else {
    ArchivePath.clear();
    ItemName = plat::ExtractFileName(Path);
    Folder = plat::ExtractFilePath(Path);
  }
}

// The reverse of SetFile, for use after a part has changed. Folder is joined without a separator,
// so it must already end in a slash.
void TFileControl::RebuildFullPath() {
  FullPath = InsideArchive() ? ArchivePath + u"::" + ItemName : Folder + ItemName;
}

// Records ReadOnly and throws unless the preferences allow overwriting such files. When they do,
// ReadOnly stays set, and CopySourceFile uses it to lift the attribute and put it back. A file
// whose status can't be read counts as writable.
void TFileControl::CheckWritable() {
  if (InsideArchive()) {
    CheckArchiveWritable();
  } else {
    plat::TFileStatus Status;
    ReadOnly = plat::GetFileStatus(FullPath, Status) && Status.ReadOnly;
  }
  if (ReadOnly && !(HasSearchPrefs() && SearchPrefs().OverwriteReadOnly))
    throw ETarvexCoreException(tveReadOnlyAttr, FullPath);
}

bool TFileControl::ClearReadOnly() {
  if (plat::ClearReadOnlyAttribute(FullPath)) return true;
  ErrorText = u"Cannot remove read-only attribute.";
  return false;
}

// Does nothing if the file is missing, as it may be after a failed copy, or already read-only.
void TFileControl::RestoreReadOnly() {
  plat::TFileStatus Status;
  if (plat::GetFileStatus(FullPath, Status) && !Status.ReadOnly) plat::SetReadOnlyAttribute(FullPath);
}

// Creates the target folder, taking over the mode of the folder ModeOf when that exists, else
// asking for 0777. A failure records nothing, so the next call tries again.
bool TFileControl::ForceFolder(const std::u16string& ModeOf) {
  if (FolderReady) return true;
  if (!LastForcedFolder.empty() && Folder == LastForcedFolder) return FolderReady = true;
  // Held while the folders are created, so that controls on different threads don't create the
  // same levels at once.
  std::lock_guard Hold(FolderLock());
  plat::TFileStatus Model;
  const bool Exact = !ModeOf.empty() && plat::GetFileStatus(ModeOf, Model) && Model.IsFolder;
  if (!plat::ForceFolders(Folder, Exact ? Model.Mode : 0777, Exact)) return false;
  LastForcedFolder = Folder;
  return FolderReady = true;
}

bool TFileControl::FileExists() {
  if (InsideArchive()) return ArchiveHasItem(ItemName);
  return plat::FileExists(FullPath);
}

// Tests another name in this file's own folder or archive, which is what ExpandFileNumber needs to
// try candidates.
bool TFileControl::NameExists(const std::u16string& Name) {
  if (InsideArchive()) return ArchiveHasItem(Name);
  return PathIsTaken(Folder + Name);
}

// A file that can't be read gives zero for both values.
void TFileControl::GetFileInfo(TDateTime& Date, int64_t& Size) {
  Date = 0;
  Size = 0;
  if (InsideArchive())
    ArchiveItemInfo(Date, Size);
  else if (!GetFileDateAndSize(FullPath, Date, Size))
    Date = 0, Size = 0;
}

namespace {

// Being outside the class, this reaches the unit's CompressFile and DecompressFile; inside a
// member those names would find the methods that call here. A missing source returns false without
// setting ErrorText.
bool RunTransform(TFileControl& C, const std::u16string& Source, const std::u16string& Target, TArchiveFormat Format,
                  bool Compress) {
  try {
    return Compress ? CompressFile(Source, Target, Format) : DecompressFile(Source, Target, Format);
  } catch (const Exception& E) {
    C.ErrorText = QuotedText(u"Unable to compress file ", C.FullPath) + u"\r\n" + E.Message();
    return false;
  }
}

}  // namespace

bool TFileControl::CompressFile(const std::u16string& Source, const std::u16string& Target, TArchiveFormat Format) {
  return RunTransform(*this, Source, Target, Format, true);
}

bool TFileControl::DecompressFile(const std::u16string& Source, const std::u16string& Target, TArchiveFormat Format) {
  return RunTransform(*this, Source, Target, Format, false);
}

// The source is removed even when compression failed, so pass only files that may be lost, such as
// the temporary file in ConvertFile.
bool TFileControl::CompressAndDeleteSource(const std::u16string& Source, const std::u16string& Target,
                                           TArchiveFormat Format) {
  const bool Ok = CompressFile(Source, Target, Format);
  plat::RemoveFile(Source);
  return Ok;
}

bool TFileControl::DecompressAndDeleteSource(const std::u16string& Source, const std::u16string& Target,
                                             TArchiveFormat Format) {
  const bool Ok = DecompressFile(Source, Target, Format);
  plat::RemoveFile(Source);
  return Ok;
}

// Tries 1, 2, 3 and so on until a path is free. A template without a placeholder comes back
// unchanged, even if that path is taken.
std::u16string TFileControl::ExpandNumberUnique(std::u16string_view Template) {
  const size_t Pos = FindNumberPlaceholder(Template);
  if (Pos == std::u16string_view::npos) return std::u16string(Template);
  for (int N = 1;; ++N) {
    std::u16string Path = InsertNumber(Template, Pos, N);
    if (!PathIsTaken(Path)) return Path;
  }
}

std::u16string TFileControl::ExpandFileNumber(std::u16string_view Template) {
  const size_t Pos = FindNumberPlaceholder(Template);
  if (Pos == std::u16string_view::npos) return std::u16string(Template);
  for (int N = 1;; ++N) {
    std::u16string Name = InsertNumber(Template, Pos, N);
    if (!NameExists(Name)) return Name;
  }
}

std::u16string TFileControl::ExpandArchiveNumber(std::u16string_view Template) {
  return ArchiveNumberHistory ? ArchiveNumberHistory->ExpandNumber(Template) : ExpandNumberUnique(Template);
}

std::u16string TFileControl::ExpandFolderNumber(std::u16string_view Template) {
  return FolderNumberHistory ? FolderNumberHistory->ExpandNumber(Template) : ExpandNumberUnique(Template);
}

// Accepts absolute paths whose levels, separated by "/" or "::", are not empty, "." or "..". For
// "/a::b" the levels are "a" and "b"; "/a/" fails because its last level is empty. A single colon
// is part of a name.
bool TFileControl::IsValidPath(std::u16string_view Path) {
  if (Path.size() < 2 || Path[0] != u'/') return false;
  size_t Start = 1;
  // The loop runs one step past the last character so that the final level is checked like the
  // others.
  for (size_t I = 1; I <= Path.size(); ++I) {
    const bool End = I == Path.size();
    const bool Slash = !End && Path[I] == u'/';
    const bool Archive = !End && Path[I] == u':' && I + 1 < Path.size() && Path[I + 1] == u':';
    if (!End && Path[I] == 0) return false;
    if (!End && !Slash && !Archive) continue;
    const std::u16string_view Level = Path.substr(Start, I - Start);
    if (Level.empty() || Level == u"." || Level == u"..") return false;
    // Steps over the second colon, so that the next level starts after the pair.
    if (Archive) ++I;
    Start = I + 1;
  }
  return true;
}

// Expects two different formats, as CopySourceFile ensures. Going from gz to bz2 or back takes two
// steps through an uncompressed temporary file.
bool TFileControl::ConvertFile(const std::u16string& Source, const std::u16string& Target, TArchiveFormat From,
                               TArchiveFormat To, bool DeleteSource) {
  bool Ok;
  if (From == afNone) {
    Ok = CompressFile(Source, Target, To);
  } else if (To == afNone) {
    Ok = DecompressFile(Source, Target, From);
  } else {
    std::u16string Middle;
    try {
      Middle = CreateTempFileName(kTempPrefixTargetFile);
    } catch (const Exception& E) {
      ErrorText = QuotedText(u"Unable to create target file ", FullPath) + u"\r\n" + E.Message();
      return false;
    }
    Ok = DecompressFile(Source, Middle, From) && CompressAndDeleteSource(Middle, Target, To);
    // Needed when unpacking fails, because CompressAndDeleteSource then never runs and the
    // temporary file would remain.
    plat::RemoveFile(Middle);
  }
  // A move gives up the source only after the whole conversion has succeeded.
  if (Ok && DeleteSource) plat::RemoveFile(Source);
  return Ok;
}

// Brings SourcePath to FullPath, converting when the two names call for different compression.
// Copies from or into an archive go to CopySourceFileArchive before any read-only or folder
// handling here.
bool TFileControl::CopySourceFile(bool Move) {
  if (SourcePath == FullPath) return true;
  const bool SourceInArchive = FindArchiveSeparator(SourcePath) > 0;
  auto FormatOf = [](const std::u16string& Path) {
    const int Sep = FindArchiveSeparator(Path);
    // For a path in an archive the format is judged by the item alone, so the archive's own name
    // has no influence.
    const std::u16string Inner = Sep > 0 ? Path.substr(static_cast<size_t>(Sep + 1)) : Path;
    return CompressionOf(Inner, plat::ExtractFileName(Inner));
  };
  const TArchiveFormat SF = FormatOf(SourcePath), TF = FormatOf(FullPath);
  if (SourceInArchive || InsideArchive()) return CopySourceFileArchive(Move, SF, TF);
  if (ReadOnly && !ClearReadOnly()) return false;
  if (!ForceFolder()) {
    ErrorText = QuotedText(u"Unable to create target folder ", Folder);
    return false;
  }
  bool Ok;
  if (SF == TF) {
    try {
      Ok = plat::MoveOrCopyFile(SourcePath, FullPath, Move);
    } catch (const Exception&) {
      Ok = false;
    }
    if (!Ok) ErrorText = QuotedText(u"Unable to create target file ", FullPath);
  } else {
    Ok = ConvertFile(SourcePath, FullPath, SF, TF, Move);
  }
  // Reached after success and failure of the copy alike, so the target gets its attribute back
  // either way.
  if (ReadOnly) RestoreReadOnly();
  return Ok;
}

// Fills either RootFolder or RootArchive and leaves the other empty. Without Numbered, the
// expanded archive name is used even if it exists already.
void TFileControl::ComputeRoot(const std::u16string& Root, const std::u16string& Location, bool Archive, bool Numbered,
                               std::u16string& RootFolder, std::u16string& RootArchive) {
  RootFolder.clear();
  RootArchive.clear();
  PathResolver.SetPath(Root);
  if (!Archive) {
    RootFolder = WithTrailingSlash(PathResolver.Expand(Location, true));
    return;
  }
  if (!Numbered) {
    RootArchive = PathResolver.Expand(Location, true);
    return;
  }
  TSearchRootHistory::THold Hold;
  std::u16string KnownFolder;
  // A root already in the history gets the same archive again. Otherwise Hold stays in use until
  // AddAndUnlock records the name chosen below.
  if (RootHistory && RootHistory->FindOrLock(Root, KnownFolder, RootArchive, Hold)) return;
  std::u16string Name = PathResolver.Expand(Location, true);
  if (FindNumberPlaceholder(Name) != std::u16string::npos) {
    Name = ExpandNumberUnique(Name);
  } else if (PathIsTaken(Name)) {
    // Only a dot in the last level counts as the start of an extension. In "/a.b/c" the search
    // stops at the slash, so ".zip" is added and Dot marks where it begins.
    size_t Dot = Name.find_last_of(u"./:");
    if (Dot == std::u16string::npos || Name[Dot] != u'.') {
      Dot = Name.size();
      Name += u".zip";
    }
    const std::u16string Base = Name;
    // Numbering starts at 2 and goes before the extension: if "/out/a.zip" is taken, "/out/a2.zip"
    // is tried, then "/out/a3.zip".
    for (int N = 2;; ++N) {
      const std::string Digits = std::to_string(N);
      Name = Base.substr(0, Dot) + std::u16string(Digits.begin(), Digits.end()) + Base.substr(Dot);
      if (!PathIsTaken(Name)) break;
    }
  }
  RootArchive = Name;
  if (RootHistory) RootHistory->AddAndUnlock(Hold, Root, std::u16string(), RootArchive);
}

// With What as "file", this gives: Unable to save file "c.txt" in archive "/a/b.zip".
std::u16string TFileControl::ArchiveNotOpenText(std::u16string_view What) const {
  return std::u16string(u"Unable to save ") + std::u16string(What) + QuotedText(u" ", ItemName) +
         QuotedText(u" in archive ", ArchivePath);
}
