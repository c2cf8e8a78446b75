// Files held open while other programs may use them: advisory sharing locks and the check that the file is
// still the one that was opened.
//
// Windows lets the opener of a file deny other writers. Linux cannot: any program with permission may write a
// file that we hold open. Two things stand in for it here:
//   - an advisory lock (an open-file-description lock, F_OFD_SETLK) taken by an opener that denies writers and
//     looked for by every opener of this system that wants to write, so cooperating processes of this system
//     (and threads of this one, each with its own descriptor) still see the sharing; other programs do not;
//   - a stream that remembers the file's size and last-write time (to the nanosecond) when it is opened, and
//     refuses to read once they differ, so that a file changed underneath is reported instead of read as a
//     mix of old and new bytes. The status-change time is not compared: it also moves when the file is only
//     renamed, deleted or replaced by another file under its name, and the bytes we hold open then stay as they
//     were. A writer that puts back the old last-write time on a file of the same size goes unnoticed.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <string>

#include "platform/stream.h"

namespace plat {

enum class TFileShare { DenyNone, DenyWrite };

// True when another open descriptor of the file holds the lock that denies writers.
bool WritersDenied(int Handle);
// Gives the lock up again (the descriptor stays open).
void AllowWriters(int Handle);
// Takes the lock that denies writers on Handle (shared with other holders of the same lock); false when it
// cannot be had (a conflicting lock). A file system without such locks counts as success: the lock is advisory.
bool DenyWriters(int Handle);

class TSharedFileStream;

// True when a holder other than Own (which may be null) denies writers of the file FileName leads to. False when
// there is no such file or it cannot be opened for the look.
bool WritersDeniedByOthers(const std::u16string& FileName, TSharedFileStream* Own);

// A file opened for reading (fmOpenRead) or reading and writing (fmOpenReadWrite) with a sharing mode, whose
// reads fail once the file has been changed by someone else. Opening raises EFOpenError when the file cannot be
// opened, and with a message about sharing when it is to be written while another holder denies writers.
class TSharedFileStream : public TFileStream {
 public:
  TSharedFileStream(const std::u16string& FileName, Mode OpenMode, TFileShare Share);

  // Raise EReadError (CheckUnchanged) when the file changed since it was opened or last written through here.
  int64_t Read(void* Buffer, int64_t Count) override;
  // Writes through this stream are our own: the remembered state follows them.
  int64_t Write(const void* Buffer, int64_t Count) override;
  void SetSize(int64_t NewSize) override;

  // The size and last-write time are as remembered. A file we can no longer query counts as changed.
  bool Unchanged() const;
  // Raises EReadError naming the file when Unchanged is false.
  void CheckUnchanged() const;

  // The sharing this stream was opened with (DenyWrite: it holds the lock).
  TFileShare Share() const { return share_; }

  // Bytes read through any stream of this kind in this process (for tests and benchmarks).
  static int64_t TotalBytesRead() { return totalRead_.load(std::memory_order_relaxed); }

 private:
  void Remember();

  TFileShare share_;
  int64_t size_ = 0;
  struct timespec lastWrite_ {};
  static std::atomic<int64_t> totalRead_;
};

}  // namespace plat
