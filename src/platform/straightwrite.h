// Writing into a file that is not replaced: a terminal, a pipe, a device, or a descriptor's name such as
// /dev/stdout. Such a file cannot take a temporary beside it nor seek, so the bytes go straight in, in order.
#pragma once

#include <string>
#include <string_view>

namespace plat {

// A file opened for writing straight in, written a piece at a time as its bytes are made: a reader at the other end
// of a pipe gets them while the writer goes on.
class TStraightWriter {
 public:
  // Opens FileName for writing (creating or truncating a regular file); raises EFCreateError with the reason when it
  // cannot be opened. A descriptor's name (/dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N) is not opened
  // again: the writer writes to a duplicate of that descriptor as it stands, so a file the shell opened for appending
  // is appended to, nothing is truncated, and the shell's later writes come after the text, not over it.
  explicit TStraightWriter(const std::u16string& FileName);
  // Closes the file if Close was not called, quietly: a writer left by an error has reported it already.
  ~TStraightWriter();
  TStraightWriter(const TStraightWriter&) = delete;
  TStraightWriter& operator=(const TStraightWriter&) = delete;

  // Writes Bytes after those before; raises EWriteError with the reason when a write fails.
  void Write(std::string_view Bytes);
  // Closes the file; raises EWriteError when the close fails (a delayed write error).
  void Close();

 private:
  std::u16string fileName_;
  int fd_ = -1;
};

// True when a save to FileName goes straight in: a name under /dev or /proc, or a name whose chain of the user's own
// links ends in a terminal, a pipe, a socket or a device. Another user's link is never written through: the safe
// writer replaces it.
bool WritesStraightTo(const std::u16string& FileName);

// The descriptor of this process that a name stands for (/dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N or
// /proc/PID/fd/N with this process's id); -1 for any other name.
int DescriptorNamed(const std::u16string& FileName);

// Opens FileName as TStraightWriter does, writes Bytes and closes it.
void WriteStraight(const std::u16string& FileName, std::string_view Bytes);

}  // namespace plat
