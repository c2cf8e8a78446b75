// Journal files (see journalfile.h).
#include "platform/journalfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/SafeFileWriter.h"
#include "platform/strings.h"

namespace plat {

namespace {

std::u16string Message(const char* what, const std::u16string& name, int err) {
  return AsciiToUtf16(what) + name + u". " + Utf8ToUtf16(std::strerror(err));
}

}  // namespace

TJournalFile::TJournalFile(const std::u16string& FileName) : fileName_(FileName) {
  const std::string path = UnicodeToFileName(FileName);
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_APPEND, 0600);
  if (fd_ < 0) throw EFCreateError(Message("Cannot create file ", FileName, errno));
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    ::close(fd_);
    ::unlink(path.c_str());
    fd_ = -1;
    throw EFCreateError(Message("Cannot lock file ", FileName, err));
  }
  // The folder entry must outlive a crash as well as the records.
  try {
    SyncFolder(FolderOf(path));
  } catch (const Exception&) {
    // The journal itself is open and locked; a folder that cannot be flushed only weakens crash safety.
  }
}

TJournalFile::~TJournalFile() {
  if (fd_ >= 0) ::close(fd_);
}

void TJournalFile::Append(std::string_view Bytes) {
  if (fd_ < 0) throw EWriteError(Message("Cannot write file ", fileName_, EBADF));
  for (;;) {
    const ssize_t n = ::write(fd_, Bytes.data(), Bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n == static_cast<ssize_t>(Bytes.size())) {
      size_ += n;
      return;
    }
    const int err = n < 0 ? errno : ENOSPC;
    // A torn record is taken back, so that the next one starts on a line of its own.
    if (n > 0 && ::ftruncate(fd_, size_) != 0) {
      // The torn tail stays; a reader drops a last line without its end.
    }
    throw EWriteError(Message("Cannot write file ", fileName_, err));
  }
}

void TJournalFile::Sync() {
  if (fd_ >= 0 && ::fdatasync(fd_) != 0) throw EWriteError(Message("Cannot write file ", fileName_, errno));
}

void TJournalFile::Remove() noexcept {
  if (fd_ < 0) return;
  ::unlink(UnicodeToFileName(fileName_).c_str());
  ::close(fd_);
  fd_ = -1;
}

bool ReadLeftJournal(const std::u16string& FileName, TLeftJournal& Journal) {
  const std::string path = UnicodeToFileName(FileName);
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  bool ok =
      ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  if (ok) {
    Journal.Owner = st.st_uid;
    Journal.Bytes.clear();
    char buf[65536];
    for (;;) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) ok = false;
      if (n <= 0) break;
      Journal.Bytes.append(buf, static_cast<size_t>(n));
    }
  }
  ::close(fd);
  return ok;
}

}  // namespace plat
