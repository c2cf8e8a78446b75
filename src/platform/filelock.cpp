// Sharing locks and the watched file stream (see filelock.h).
#include "platform/filelock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/fileinfo.h"
#include "platform/strings.h"

namespace plat {

std::atomic<int64_t> TSharedFileStream::totalRead_{0};

namespace {

// The whole file, from 0 to any length.
struct flock WholeFile(short Type) {
  struct flock l;
  std::memset(&l, 0, sizeof l);
  l.l_type = Type;
  l.l_whence = SEEK_SET;
  return l;
}

bool SameTime(const struct timespec& A, const struct timespec& B) {
  return A.tv_sec == B.tv_sec && A.tv_nsec == B.tv_nsec;
}

}  // namespace

bool WritersDenied(int Handle) {
  // A write lock would conflict with every read lock held through another descriptor: that is the question.
  struct flock l = WholeFile(F_WRLCK);
  if (::fcntl(Handle, F_OFD_GETLK, &l) != 0) return false;
  return l.l_type != F_UNLCK;
}

void AllowWriters(int Handle) {
  struct flock l = WholeFile(F_UNLCK);
  [[maybe_unused]] const int ignored = ::fcntl(Handle, F_OFD_SETLK, &l);
}

bool DenyWriters(int Handle) {
  struct flock l = WholeFile(F_RDLCK);
  if (::fcntl(Handle, F_OFD_SETLK, &l) == 0) return true;
  return errno != EAGAIN && errno != EACCES;
}

bool WritersDeniedByOthers(const std::u16string& FileName, TSharedFileStream* Own) {
  const int fd = ::open(UnicodeToFileName(FileName).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  TFileStatus mine, target;
  const bool ownLock = Own && Own->Share() == TFileShare::DenyWrite && GetHandleStatus(Own->Handle(), mine) &&
                       GetHandleStatus(fd, target) && mine.Identity == target.Identity;
  // Own's lock must not count: it is dropped for the look and taken again.
  if (ownLock) AllowWriters(Own->Handle());
  const bool denied = WritersDenied(fd);
  if (ownLock) DenyWriters(Own->Handle());
  ::close(fd);
  return denied;
}

TSharedFileStream::TSharedFileStream(const std::u16string& FileName, Mode OpenMode, TFileShare Share)
    : TFileStream(FileName, OpenMode == fmOpenReadWrite ? fmOpenReadWrite : fmOpenRead), share_(Share) {
  if ((OpenMode == fmOpenReadWrite && WritersDenied(Handle())) ||
      (Share == TFileShare::DenyWrite && !DenyWriters(Handle()))) {
    throw EFOpenError(u"Cannot open file " + FileName +
                      u". The file is being used by another process that does not allow it to be written");
  }
  Remember();
}

void TSharedFileStream::Remember() {
  TFileStatus s;
  if (!GetHandleStatus(Handle(), s)) return;
  size_ = s.Size;
  lastWrite_ = s.LastWrite;
}

bool TSharedFileStream::Unchanged() const {
  TFileStatus s;
  return GetHandleStatus(Handle(), s) && s.Size == size_ && SameTime(s.LastWrite, lastWrite_);
}

void TSharedFileStream::CheckUnchanged() const {
  if (!Unchanged())
    throw EReadError(u"The file " + FileName() +
                     u" was changed by another program while it was open; its content can no longer be read "
                     u"without mixing old and new text. Open it again.");
}

int64_t TSharedFileStream::Read(void* Buffer, int64_t Count) {
  CheckUnchanged();
  const int64_t n = TFileStream::Read(Buffer, Count);
  // A change made while the bytes were read shows afterwards: those bytes must not be used either.
  CheckUnchanged();
  if (n > 0) totalRead_.fetch_add(n, std::memory_order_relaxed);
  return n;
}

int64_t TSharedFileStream::Write(const void* Buffer, int64_t Count) {
  const bool was = Unchanged();
  const int64_t n = TFileStream::Write(Buffer, Count);
  if (was) Remember();
  return n;
}

void TSharedFileStream::SetSize(int64_t NewSize) {
  const bool was = Unchanged();
  TFileStream::SetSize(NewSize);
  if (was) Remember();
}

}  // namespace plat
