// Reading and writing archive files through libarchive, behind a narrow interface of whole passes.
//
// The model never sees libarchive: it asks for the entries of an archive (one listing pass), for the contents
// of chosen entries in files (one extraction pass, whatever their number), for chosen entries handed over one by
// one as one pass reads them (in memory or in files), and for a new archive made of entries copied from an old one
// (renamed or not) and of files added (one writing pass). Every pass reads the
// archive from its start, so nothing here keeps an archive open between calls. The one exception reads a ZIP
// held in memory (an office package): TZipMemoryReader goes through its entries once and inflates the current
// one in blocks as its caller asks, so a part of any size passes through a bounded buffer.
//
// Entry names are given as stored (bytes) and as text: UTF-8 names (and names that libarchive can convert to
// UTF-8) become UTF-16; any other byte is kept losslessly as in file names. Nothing here judges a name: the
// model decides which entries become items. Extraction never creates files from entry names: it writes into
// files the caller names, so links, devices and hostile paths in an archive never reach the disk.
//
// A written archive goes through SafeFileWriter: the old archive stays intact until the new one is complete
// and renamed over it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/datetime.h"
#include "platform/exceptions.h"

namespace plat {

// Any failure of the archive library: the archive cannot be opened, listed, read or written.
class EArchiveError : public Exception {
 public:
  using Exception::Exception;
};

// An extraction went past a byte budget (a decompression bomb, or an archive that holds itself).
class EArchiveLimit : public EArchiveError {
 public:
  using EArchiveError::EArchiveError;
};

// The budget of the whole pass (MaxTotalBytes, TotalLeft) was spent, as opposed to one entry's.
class EArchiveTotalLimit : public EArchiveLimit {
 public:
  using EArchiveLimit::EArchiveLimit;
};

// An entry is encrypted and no password is known.
class EArchiveEncrypted : public EArchiveError {
 public:
  using EArchiveError::EArchiveError;
};

enum class TArchiveEntryType : uint8_t { File, Folder, Link, Other };

struct TArchiveEntryInfo {
  std::string RawName;  // as stored
  std::u16string Name;  // as text
  TArchiveEntryType Type = TArchiveEntryType::File;
  int64_t Size = 0;
  bool HasTime = false;
  TDateTime LastWrite = 0;  // local time
  bool Encrypted = false;
  int Mode = -1;  // the permission bits stored with the entry; -1: none
};

// The formats this layer writes.
enum class TArchiveWriteFormat : uint8_t { Zip, SevenZip, Tar, TarGZ, TarBZ2 };

// Every entry of an archive in stored order. Raises EArchiveError.
std::vector<TArchiveEntryInfo> ListArchiveFile(const std::u16string& FileName);

struct TArchiveExtractJob {
  size_t Index = 0;     // in the order of ListArchiveFile
  std::u16string Dest;  // an existing file of ours, truncated and written
};

// Extracts the entries of Jobs in one pass. An entry larger than MaxItemBytes, or more than MaxTotalBytes in all,
// raises EArchiveLimit (the file being written is left truncated); an encrypted entry raises EArchiveEncrypted.
// Jobs may come in any order; an index past the end raises EArchiveError.
void ExtractArchiveEntries(const std::u16string& FileName, const std::vector<TArchiveExtractJob>& Jobs,
                           int64_t MaxItemBytes, int64_t MaxTotalBytes);

// One entry read by ReadArchiveEntries: its bytes in memory (the first Size bytes of Bytes) or, when it is
// larger than the memory bound, in File, a new temporary file. Size is its length either way.
struct TArchiveEntryData {
  std::shared_ptr<uint8_t[]> Bytes;
  int64_t Size = 0;
  std::u16string File;
};

struct TArchiveReadJob {
  size_t Index = 0;     // in the order of ListArchiveFile
  bool ToFile = false;  // read into a file whatever its size
};

struct TArchiveReadCalls {
  // An array of at least Size bytes (contents undefined) for an entry read into memory.
  std::function<std::shared_ptr<uint8_t[]>(size_t Size)> Allocate;
  // The entry of Jobs[Job] was read whole. A receiver that keeps the file clears Data.File; a file still named
  // there when Done returns is deleted.
  std::function<void(size_t Job, TArchiveEntryData& Data)> Done;
  // The data of Jobs[Job] are damaged; the pass goes on with the entries after it.
  std::function<void(size_t Job, const EArchiveError& Error)> Damaged;
};

// Reads the entries of Jobs (sorted by index, each index once) in one pass in stored order and hands each to
// Calls.Done as soon as it is read, so that the caller works on one entry while the archive stays open at it.
// An entry whose stored size is at most MemoryBound goes into an array from Calls.Allocate (an entry longer than
// its header said goes into a file after all); a larger one, or a ToFile one, into a temporary file named with
// TempPrefix. A damaged entry goes to Calls.Damaged and the archive is opened again past it (raising the damage
// when no later entry can be reached). The budgets are those of ExtractArchiveEntries: past one raises
// EArchiveLimit, an encrypted entry EArchiveEncrypted; both end the pass.
// ReadAhead above 0: a helper thread decompresses while the caller works on the entries before, up to that many
// bytes ahead (an entry larger than that alone); Calls.Allocate is then not used, and Done and Damaged still run
// on the calling thread in stored order. An exception from Done stops the helper and goes to the caller.
void ReadArchiveEntries(const std::u16string& FileName, const std::vector<TArchiveReadJob>& Jobs, int64_t MaxItemBytes,
                        int64_t MaxTotalBytes, int64_t MemoryBound, const std::u16string& TempPrefix, int64_t ReadAhead,
                        const TArchiveReadCalls& Calls);

// The entries of a ZIP archive held in memory, one after the other, each inflated in blocks as the caller asks
// for them, so that a part of any size passes through a bounded buffer. TotalLeft is the package budget shared
// by every reader of one load (it may go through the archive more than once); an entry larger than MaxItemBytes
// or more data than TotalLeft raises EArchiveLimit, an encrypted entry EArchiveEncrypted, damage EArchiveError.
// Zip must outlive the reader.
class TZipMemoryReader {
 public:
  TZipMemoryReader(std::string_view Zip, int64_t MaxItemBytes, int64_t& TotalLeft);
  ~TZipMemoryReader();
  TZipMemoryReader(const TZipMemoryReader&) = delete;
  TZipMemoryReader& operator=(const TZipMemoryReader&) = delete;
  // Moves to the next regular file (folders and links are passed over; the data of an entry not read is
  // skipped without inflating); false at the end. Name is its stored name.
  bool NextEntry(std::string& Name);
  // Appends the next inflated block of the current entry to Out; false, with nothing appended, at its end.
  bool ReadBlock(std::string& Out);

 private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

struct TArchiveWriteItem {
  bool FromSource = false;  // copy entry SourceIndex of the old archive, else add the file File
  size_t SourceIndex = 0;
  std::u16string File;
  std::string RawName;    // the name written, as bytes (UTF-8 for text names)
  bool IsFolder = false;  // a folder entry (copied entries only)
  int Mode = -1;          // the permission bits of an added file (a replaced entry keeps its own); -1: 0644
};

// Writes Dest as a new archive of Format holding Items in the order given: entries of Source (may be empty when no
// item comes from it) copied under their new names, which must come in their stored order (each once), and the
// added files.
// gzip is written at its default level, bzip2 at level 5. Dest is replaced only when the whole archive was
// written. Raises EArchiveError, or the stream errors of the files read.
void WriteArchiveFile(const std::u16string& Dest, TArchiveWriteFormat Format, const std::u16string& Source,
                      const std::vector<TArchiveWriteItem>& Items);

class TLazyLibrary;
// libarchive, opened at the first pass of any of the above (which raise EArchiveError when it cannot be loaded);
// tests give it another file name.
TLazyLibrary& ArchiveLibrary();

}  // namespace plat
