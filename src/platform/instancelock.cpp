// Single-instance lock files (see instancelock.h).
#include "platform/instancelock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/exceptions.h"
#include "platform/runtimefolder.h"
#include "platform/strings.h"

namespace plat {

TInstanceLock::TInstanceLock(const std::u16string& Name, const std::u16string& Folder)
    : path_((Folder.empty() ? RuntimeFolder() : Folder) + u"/" + Name + u".lock") {
  std::string bytes = UnicodeToFileName(path_);
  // O_CLOEXEC matters to the lock itself: an flock lives as long as any descriptor of this open
  // file, so a program started by exec that inherited it would keep the lock after this process
  // ended.
  fd_ = ::open(bytes.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ < 0) throw EFCreateError(u"Cannot create file " + path_ + u". " + Utf8ToUtf16(std::strerror(errno)));
}

TInstanceLock::~TInstanceLock() { ::close(fd_); }

// The lock belongs to the open file, not to the process, so a second object on the same path is
// refused even within one process.
bool TInstanceLock::TryAcquire() {
  if (held_) return true;
  while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    // Only an interrupted call is retried; a lock held elsewhere and any other error both give
    // false.
    if (errno != EINTR) return false;
  }
  held_ = true;
  return true;
}

void TInstanceLock::Release() {
  if (!held_) return;
  ::flock(fd_, LOCK_UN);
  held_ = false;
}

}  // namespace plat
