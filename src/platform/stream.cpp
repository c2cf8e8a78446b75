// Memory and file streams.
#include "platform/stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/openread.h"

// Moves bytes between callers, memory and files through one position per stream. ReadBuffer,
// WriteBuffer and CopyFrom loop over the virtual Read and Write, which may move less than asked.
// TFileStream passes its own pos_ to pread and pwrite, so the descriptor's own offset plays no
// part and pos_ advances by what was really moved. Both ways of opening by name go through
// OpenDescriptor, and WriteFrom hands bulk copies to CopyDescriptorRange, which falls back from
// the kernel's copy to a buffer.
void TStream::ReadBuffer(void* buffer, int64_t count) {
  int64_t done = 0;
  while (done < count) {
    int64_t n = Read(static_cast<char*>(buffer) + done, count - done);
    // A Read that gives 0 would give it again, so the loop must end here; the bytes already read
    // stay in buffer and the position stays advanced.
    if (n <= 0) throw EReadError("Stream read error");
    done += n;
  }
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
  int64_t done = 0;
  while (done < count) {
    int64_t n = Write(static_cast<const char*>(buffer) + done, count - done);
    if (n <= 0) throw EWriteError("Stream write error");
    done += n;
  }
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  // Only a count of 0 rewinds the source; any other count copies from where the source stands. An
  // empty source leaves count at 0 and nothing is copied.
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  // The buffer holds at most 1 MiB and one byte: a count of 3000000 goes in pieces of 1048577,
  // 1048577 and 902846 bytes.
  std::vector<char> buf(static_cast<size_t>(std::min<int64_t>(count, 1 << 20)) + 1);
  int64_t left = count;
  while (left > 0) {
    int64_t n = std::min<int64_t>(left, static_cast<int64_t>(buf.size()));
    source.ReadBuffer(buf.data(), n);
    WriteBuffer(buf.data(), n);
    left -= n;
  }
  return count;
}

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  // Seek allows a position past the end; testing for it here keeps the subtraction below from
  // going negative.
  if (count <= 0 || pos_ >= Size()) return 0;
  int64_t n = std::min(count, Size() - pos_);
  std::memcpy(buffer, data_.data() + pos_, static_cast<size_t>(n));
  pos_ += n;
  return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  // Writing past the end fills the gap with zeros: with 4 bytes held and pos_ at 10, writing 2
  // makes the size 12 and bytes 4 to 9 zero.
  if (pos_ + count > Size()) data_.resize(static_cast<size_t>(pos_ + count));
  std::memcpy(data_.data() + pos_, buffer, static_cast<size_t>(count));
  pos_ += count;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  // From the end, the offset is added to the size: -4 in a stream of 10 bytes gives 6. No upper
  // limit is checked, and seeking alone does not grow the data.
  int64_t base = origin == TSeekOrigin::soBeginning ? 0 : origin == TSeekOrigin::soCurrent ? pos_ : Size();
  if (base + offset < 0) throw EStreamError("Invalid stream position");
  pos_ = base + offset;
  return pos_;
}

void TMemoryStream::SetSize(int64_t newSize) {
  if (newSize < 0) throw EStreamError("Invalid stream size");
  data_.resize(static_cast<size_t>(newSize));
  // Shrinking pulls the position back to the new end; growing leaves it where it was.
  pos_ = std::min(pos_, newSize);
}

namespace {
std::u16string ErrorText(const char* what, const std::u16string& name, int err) {
  return plat::AsciiToUtf16(what) + name + u". " + plat::Utf8ToUtf16(std::strerror(err));
}
}  // namespace

namespace {
// Opens the file for the mode and refuses a folder; St (when given) gets the status that check took, and Known
// whether it could be taken.
int OpenDescriptor(const std::u16string& fileName, TFileStream::Mode mode, struct stat* St, bool& Known) {
  const std::string path = plat::UnicodeToFileName(fileName);
  int flags = O_CLOEXEC;
  switch (mode) {
    case TFileStream::fmOpenRead: flags |= O_RDONLY; break;
    case TFileStream::fmOpenReadWrite: flags |= O_RDWR; break;
    case TFileStream::fmCreate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
  }
  const int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) {
    int err = errno;
    if (mode == TFileStream::fmCreate) throw EFCreateError(ErrorText("Cannot create file ", fileName, err));
    throw EFOpenError(ErrorText("Cannot open file ", fileName, err));
  }
  struct stat own;
  struct stat& st = St ? *St : own;
  // When the status cannot be taken, the folder check is skipped and the descriptor is still
  // returned, with Known false.
  Known = ::fstat(fd, &st) == 0;
  // Linux opens a folder for reading without complaint, so it has to be refused here, and its
  // descriptor closed before the raise.
  if (Known && S_ISDIR(st.st_mode)) {
    ::close(fd);
    throw EFOpenError(ErrorText("Cannot open file ", fileName, EISDIR));
  }
  return fd;
}

// A stream on a descriptor opened here.
class TOpenedFileStream : public TFileStream {
 public:
  // Makes the protected adopting constructor reachable for make_unique.
  TOpenedFileStream(int fd, const std::u16string& fileName) : TFileStream(fd, fileName) {}
};
}  // namespace

TFileStream::TFileStream(const std::u16string& fileName, Mode mode) : fileName_(fileName) {
  bool known = false;
  fd_ = OpenDescriptor(fileName, mode, nullptr, known);
}

std::unique_ptr<TFileStream> plat::OpenForReading(const std::u16string& FileName, TFileStatus& Status, bool& Known) {
  struct stat st;
  const int fd = OpenDescriptor(FileName, TFileStream::fmOpenRead, &st, Known);
  std::unique_ptr<TFileStream> stream;
  // Until the stream exists nothing owns fd, so a failed allocation must close it here.
  try {
    stream = std::make_unique<TOpenedFileStream>(fd, FileName);
  } catch (...) {
    ::close(fd);
    throw;
  }
  if (Known) StatusOfStat(st, Status);
  return stream;
}

TFileStream::~TFileStream() {
  if (fd_ >= 0) ::close(fd_);
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
  int64_t done = 0;
  while (done < count) {
    ssize_t n = ::pread(fd_, static_cast<char*>(buffer) + done, static_cast<size_t>(count - done), pos_ + done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // An error after some bytes is held back: the call returns the partial count, and the next
      // call, starting at the failing place with done at 0, raises if the error persists.
      if (done == 0) throw EReadError(ErrorText("Cannot read file ", fileName_, errno));
      break;
    }
    if (n == 0) break;
    done += n;
  }
  pos_ += done;
  return done;
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
  int64_t done = 0;
  while (done < count) {
    ssize_t n = ::pwrite(fd_, static_cast<const char*>(buffer) + done, static_cast<size_t>(count - done), pos_ + done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // As in Read, bytes already written are reported first; WriteBuffer then calls again and
      // meets the error itself.
      if (done == 0) throw EWriteError(ErrorText("Cannot write file ", fileName_, errno));
      break;
    }
    if (n == 0) break;
    done += n;
  }
  pos_ += done;
  return done;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = origin == TSeekOrigin::soBeginning ? 0 : origin == TSeekOrigin::soCurrent ? pos_ : Size();
  if (base + offset < 0) throw EStreamError("Invalid stream position");
  pos_ = base + offset;
  return pos_;
}

// Asks the system each time, so a size changed by another program is seen.
int64_t TFileStream::Size() {
  struct stat st;
  if (::fstat(fd_, &st) != 0) throw EReadError(ErrorText("Cannot read file ", fileName_, errno));
  return static_cast<int64_t>(st.st_size);
}

void TFileStream::SetSize(int64_t newSize) {
  if (::ftruncate(fd_, newSize) != 0) throw EWriteError(ErrorText("Cannot write file ", fileName_, errno));
  pos_ = std::min(pos_, newSize);
}

void TFileStream::Close() {
  if (fd_ < 0) return;
  int fd = fd_;
  // Given up before the close, so the destructor cannot close the number a second time when this
  // raises.
  fd_ = -1;
  // On Linux the descriptor is released even when close is interrupted, so EINTR is no failure and
  // must not be retried.
  if (::close(fd) != 0 && errno != EINTR) throw EWriteError(ErrorText("Cannot write file ", fileName_, errno));
}

void TFileStream::Sync() {
  if (::fsync(fd_) != 0) throw EWriteError(ErrorText("Cannot write file ", fileName_, errno));
}

void TFileStream::WriteFrom(int in, int64_t from, int64_t count) {
  int64_t copied = 0;
  const int err = plat::CopyDescriptorRange(in, from, fd_, pos_, count, copied);
  // Moved before the checks, so that after a raise the position stands behind the bytes counted as
  // copied.
  pos_ += copied;
  if (err != 0) throw EWriteError(ErrorText("Cannot write file ", fileName_, err));
  if (copied < count) throw EReadError("Stream read error");
}

namespace plat {

namespace testing_hooks {
ssize_t (*CopyFileRange)(int in, off_t* from, int out, off_t* to, size_t count, unsigned flags) = &::copy_file_range;
}  // namespace testing_hooks

namespace {

// The buffered way of CopyDescriptorRange, from copied on.
int CopyThroughBuffer(int in, int64_t from, int out, int64_t to, int64_t count, int64_t& copied) {
  // The caller comes here only with copied below count, so the buffer has at least one byte and at
  // most 256 KiB.
  std::vector<char> buf(static_cast<size_t>(std::min<int64_t>(count - copied, int64_t{1} << 18)));
  while (copied < count) {
    const size_t want = static_cast<size_t>(std::min<int64_t>(count - copied, static_cast<int64_t>(buf.size())));
    const ssize_t n = ::pread(in, buf.data(), want, from + copied);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    // The end of in is no error here; the caller sees it from copied being less than count.
    if (n == 0) return 0;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::pwrite(out, buf.data() + done, static_cast<size_t>(n - done), to + copied + done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return w < 0 ? errno : ENOSPC;
      done += w;
    }
    // Counted only once the whole block is written: if a write fails midway, copied leaves out
    // that block's bytes.
    copied += n;
  }
  return 0;
}

}  // namespace

int CopyDescriptorRange(int in, int64_t from, int out, int64_t to, int64_t count, int64_t& copied) {
  copied = 0;
  while (copied < count) {
    // With offsets passed by pointer the kernel leaves both descriptors' own offsets alone. It
    // updates these two, which are computed afresh from copied in each round.
    off_t inAt = from + copied, outAt = to + copied;
    const size_t want = static_cast<size_t>(std::min<int64_t>(count - copied, int64_t{1} << 30));
    const ssize_t n = testing_hooks::CopyFileRange(in, &inAt, out, &outAt, want, 0);
    if (n < 0 && errno == EINTR) continue;
    // A failure, or nothing copied (the end of in, or a file system that copies nothing this way): the buffer
    // tells which.
    if (n <= 0) return CopyThroughBuffer(in, from, out, to, count, copied);
    copied += n;
  }
  return 0;
}

}  // namespace plat
