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
  // cannot be opened.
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

// Opens FileName as TStraightWriter does, writes Bytes and closes it.
void WriteStraight(const std::u16string& FileName, std::string_view Bytes);

}  // namespace plat
