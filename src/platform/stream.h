// Byte streams with 64-bit positions.
//
// TStream is the one stream interface of the system: buffers load from it, writers write to it. Read and
// Write return the number of bytes moved, which may be fewer than asked; ReadBuffer and WriteBuffer insist
// on the full count and raise EReadError or EWriteError otherwise. TFileStream reads and writes with
// pread/pwrite at its own position, so a short transfer (a full disk, a file shrunk by another program)
// is seen by the caller and never hidden.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/exceptions.h"

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
 public:
  virtual ~TStream() = default;

  virtual int64_t Read(void* buffer, int64_t count) = 0;
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  // Returns the new position; positions before 0 raise EStreamError.
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  virtual int64_t Size() = 0;
  virtual void SetSize(int64_t newSize) = 0;

  int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(int64_t pos) { Seek(pos, TSeekOrigin::soBeginning); }

  // Full transfers: raise on a short count.
  void ReadBuffer(void* buffer, int64_t count);
  void WriteBuffer(const void* buffer, int64_t count);
  // Copies count bytes from source (all of it from its start when count is 0); returns the count copied.
  int64_t CopyFrom(TStream& source, int64_t count);
};

// A growable stream in memory.
class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::string bytes) : data_(std::move(bytes)) {}

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return static_cast<int64_t>(data_.size()); }
  void SetSize(int64_t newSize) override;

  const std::string& Bytes() const { return data_; }
  std::string& Bytes() { return data_; }
  void Clear() { data_.clear(), pos_ = 0; }

 private:
  std::string data_;
  int64_t pos_ = 0;
};

// A file opened by name. Modes follow the usual set: open for reading, open for reading and writing,
// or create (truncate) for writing. File names are UTF-16 and go through the lossless file-name mapping.
class TFileStream : public TStream {
 public:
  enum Mode { fmOpenRead, fmOpenReadWrite, fmCreate };

  TFileStream(const std::u16string& fileName, Mode mode);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override;
  void SetSize(int64_t newSize) override;

  int Handle() const { return fd_; }
  const std::u16string& FileName() const { return fileName_; }
  // Flushes the file's data to the device (fsync); raises EWriteError on failure.
  void Sync();
  // Writes count bytes of the open file in at offset from at this stream's position, copied in the kernel where the
  // two files allow it (no pass through a buffer of ours). Raises EWriteError when the copy fails and EReadError
  // when in ends before count bytes.
  void WriteFrom(int in, int64_t from, int64_t count);

 protected:
  // Adopts a descriptor that is already open for reading and writing; the stream closes it.
  TFileStream(int fd, std::u16string fileName) : fileName_(std::move(fileName)), fd_(fd) {}
  // Closes the descriptor now; a failing close (a delayed write error) raises EWriteError.
  void Close();

 private:
  std::u16string fileName_;
  int fd_ = -1;
  int64_t pos_ = 0;
};

namespace plat {

// Copies up to count bytes from offset from of descriptor in to offset to of descriptor out, fewer only where in
// ends; copied gives how many. copy_file_range where the kernel can (across file systems it may refuse: then, and
// after any other failure of it, the rest goes through a buffer, whose read or write tells the real error). Returns
// 0 or the errno of the failing read or write (ENOSPC for a write that takes nothing).
int CopyDescriptorRange(int in, int64_t from, int out, int64_t to, int64_t count, int64_t& copied);

namespace testing_hooks {
// The kernel copy CopyDescriptorRange tries first; tests replace it to see the buffered way taken.
extern ssize_t (*CopyFileRange)(int in, off_t* from, int out, off_t* to, size_t count, unsigned flags);
}  // namespace testing_hooks

}  // namespace plat
