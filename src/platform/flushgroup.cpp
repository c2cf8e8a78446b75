// Durability in groups (see flushgroup.h).
#include "platform/flushgroup.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/exceptions.h"
#include "platform/strings.h"

namespace plat {

// Collects the file systems that have unflushed writes and flushes them together. Note marks a
// device dirty, FileDone starts a flush when the file count or the interval is reached, and Flush
// waits for its turn and flushes at once. flushLock_ is taken before lock_, and lock_ is free
// during the device calls so that other threads can go on noting files. The destructor only closes
// descriptors, so pending writes need a Flush before it.
TFlushGroup::TFlushGroup(int FilesPerFlush, double Seconds)
    : filesPerFlush_(FilesPerFlush),
      interval_(
          std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(Seconds))),
      last_(std::chrono::steady_clock::now()) {}

TFlushGroup::~TFlushGroup() {
  for (auto& [Device, System] : systems_)
    if (System.Fd >= 0) ::close(System.Fd);
}

void TFlushGroup::Note(const std::string& Folder, dev_t Device) {
  std::lock_guard Hold(lock_);
  auto [At, Added] = systems_.try_emplace(Device);
  if (Added) At->second.Fd = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  At->second.Dirty = true;
}

void TFlushGroup::FileDone() {
  {
    std::lock_guard Hold(lock_);
    if (++files_ < filesPerFlush_ && std::chrono::steady_clock::now() - last_ < interval_) return;
  }
  std::unique_lock Flushing(flushLock_, std::try_to_lock);
  if (Flushing.owns_lock()) FlushHeld();
}

void TFlushGroup::Flush() {
  std::lock_guard Flushing(flushLock_);
  FlushHeld();
}

void TFlushGroup::FlushHeld() {
  std::vector<std::pair<dev_t, int>> Due;
  {
    std::lock_guard Hold(lock_);
    for (auto& [Device, System] : systems_) {
      if (!System.Dirty) continue;
      // Cleared before the flush, not after it: a file noted while syncfs runs sets it again and
      // is covered by the next flush.
      System.Dirty = false;
      Due.emplace_back(Device, System.Fd);
    }
    files_ = 0;
    last_ = std::chrono::steady_clock::now();
  }
  int Failed = 0;
  for (const auto& [Device, Fd] : Due) {
    // A file system whose folder could not be opened is flushed with all the others.
    if (Fd < 0) {
      ::sync();
      continue;
    }
    if (::syncfs(Fd) == 0) continue;
    Failed = errno;
    std::lock_guard Hold(lock_);
    // Marked again so that the next flush retries it; the remaining systems are still flushed
    // before the exception is raised.
    systems_[Device].Dirty = true;
  }
  if (Failed)
    throw EWriteError(AsciiToUtf16("Cannot write the changed files to the device. ") +
                      Utf8ToUtf16(std::strerror(Failed)));
}

}  // namespace plat
