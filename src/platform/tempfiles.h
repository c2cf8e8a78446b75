// Private temporary files: archive items, target files and decompressed files that live only while we use them.
//
// They go to the "TempFolder" preference when the program has set one, else to one folder of this process, made
// with mkdtemp (mode 0700) under $TMPDIR or the system temporary folder on first use and removed with everything
// in it when the process exits normally. Every file is created exclusively (O_EXCL, no link followed, mode 0600)
// under a three-letter prefix followed by a random part, so no other user can plant or predict one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/stream.h"

namespace plat {

inline constexpr char16_t kTempPrefixArchive[] = u"tvz";       // archive items
inline constexpr char16_t kTempPrefixTarget[] = u"tvt";        // target files
inline constexpr char16_t kTempPrefixDecompressed[] = u"tvc";  // decompressed single files
inline constexpr char16_t kTempPrefixEditor[] = u"pge";        // gz and bz2 files decompressed for the editor
inline constexpr char16_t kTempPrefixSpill[] = u"tvs";         // text set aside until a save (unlinked at once)

// The folder the preference names; empty: the private folder of this process. Any thread.
void SetTempFolderPreference(const std::u16string& Folder);

// Where private temporary files go now (makes this process's folder when needed). Raises EFCreateError when the
// folder cannot be made.
std::u16string PrivateTempFolder();

// Creates a new empty temporary file named Prefix plus a random part and returns its full name. Raises
// EFCreateError when that fails.
std::u16string CreateTempFileName(const std::u16string& Prefix);

class SafeFileWriter;

// A temporary file without a name, in the folder of PrivateTempFolder: nothing is left behind however the process
// ends. Made with O_TMPFILE where the file system has it, else created as above and unlinked at once. Appends
// and reads at an offset through the file stream it is; not for several threads at once.
class TUnnamedTempFile : private TFileStream {
 public:
  // Raises EFCreateError when no such file can be made.
  TUnnamedTempFile();
  // One made with O_TMPFILE in Folder when it can be (a file that may become a file of that folder, see GiveTo), else
  // as above: the folder cannot be written, its file system has no unnamed files, or any other failure.
  explicit TUnnamedTempFile(const std::u16string& Folder);

  // Writes Size bytes after everything written so far; their offset. Raises EWriteError (a full disk among
  // others); what was written before stays readable.
  int64_t Append(const void* Data, size_t Size);
  // Reads Size bytes from Offset; raises EReadError when fewer come.
  void Read(int64_t Offset, void* Data, size_t Size);
  // Writes Size bytes from Offset at Out's position (see TFileStream::WriteFrom: in the kernel where it can).
  void CopyTo(TFileStream& Out, int64_t Offset, int64_t Size) { Out.WriteFrom(Handle(), Offset, Size); }
  // The bytes appended so far: the stream's size as its reader sees it (a failed append counts nothing).
  int64_t Size() override { return size_; }
  // True when the file lies in the folder given to the constructor.
  bool InFolderAsked() const { return inFolderAsked_; }
  // Hands the file to Out as its whole new content (see SafeFileWriter::AdoptUnnamed); false when Out cannot take it.
  // Nothing may be appended after that: the file is Out's.
  bool GiveTo(SafeFileWriter& Out);

 private:
  // The stream's own reading at its position stays private beside Read at an offset.
  using TFileStream::Read;
  TUnnamedTempFile(int Fd, const std::u16string& Folder);
  int64_t size_ = 0;
  bool inFolderAsked_ = false;
};

}  // namespace plat
