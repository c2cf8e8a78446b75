// Watching folders with inotify (see folderwatch.h).
#include "platform/folderwatch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/exceptions.h"
#include "platform/strings.h"

namespace plat {

namespace {
// Turns inotify events into batches of folder changes for a handler called from the event loop.
// AddFolder and RemoveFolder keep the map from watch descriptor to folder; Readable drains the
// descriptor, ParseInotifyEvents splits the bytes into records, and the map gives each record its
// folder. The handler runs after the draining with lock_ released, so it may add or remove folders
// itself.
constexpr uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM |
                                IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW |
                                IN_EXCL_UNLINK;
constexpr size_t kEventBuffer = 64 * 1024;
}  // namespace

void ParseInotifyEvents(const char* Buffer, size_t Size,
                        const std::function<void(int Watch, uint32_t Mask, std::string_view Name)>& Visit) {
  size_t at = 0;
  while (Size - at >= sizeof(inotify_event)) {
    inotify_event header;
    std::memcpy(&header, Buffer + at, sizeof header);
    const size_t nameAt = at + sizeof(inotify_event);
    if (header.len > Size - nameAt) break;
    const char* name = Buffer + nameAt;
    Visit(header.wd, header.mask, std::string_view(name, ::strnlen(name, header.len)));
    // The length counts the name with its NUL padding. In 48 bytes, a 16-byte header with length
    // 16 puts the next record at 32; a header with length 0 there ends the walk at 48.
    at = nameAt + header.len;
  }
}

TFolderWatcher::TFolderWatcher(TEventLoop& Loop, TChangesHandler OnChanges, bool ReportNames)
    : loop_(Loop), onChanges_(std::move(OnChanges)), reportNames_(ReportNames) {
  fd_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (fd_ < 0) throw EInOutError(std::string("Cannot watch folders. ") + std::strerror(errno));
  watch_ = loop_.AddFdWatch(fd_, TEventLoop::kFdReadable, [this](uint32_t) { Readable(); });
}

TFolderWatcher::~TFolderWatcher() {
  loop_.RemoveFdWatch(watch_);
  ::close(fd_);
}

bool TFolderWatcher::AddFolder(const std::u16string& Folder) {
  // Held across the kernel call: an event on the new watch that the loop reads at once must find it mapped.
  std::lock_guard guard(lock_);
  int wd = ::inotify_add_watch(fd_, UnicodeToFileName(Folder).c_str(), kWatchMask);
  if (wd < 0) return false;
  // inotify gives the same descriptor for a folder already watched, so adding it again, even by
  // another path, leaves one entry with the path given last.
  folders_[wd] = Folder;
  return true;
}

void TFolderWatcher::RemoveFolder(const std::u16string& Folder) {
  std::lock_guard guard(lock_);
  for (auto it = folders_.begin(); it != folders_.end(); ++it) {
    if (it->second != Folder) continue;
    ::inotify_rm_watch(fd_, it->first);
    folders_.erase(it);
    return;
  }
}

void TFolderWatcher::Readable() {
  std::vector<TFolderChange> changes;
  auto add = [&](TFolderChange c) {
    // Without names, three files changed in one folder give equal entries and leave one; with
    // names they leave three.
    if (std::find(changes.begin(), changes.end(), c) == changes.end()) changes.push_back(std::move(c));
  };
  alignas(inotify_event) char buf[kEventBuffer];
  for (;;) {
    ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // The descriptor is non-blocking, so an empty queue makes read fail with EAGAIN and ends the
    // loop instead of stalling the event loop.
    if (n <= 0) break;
    ParseInotifyEvents(buf, static_cast<size_t>(n), [&](int wd, uint32_t mask, std::string_view name) {
      // Tested before the lookup: an overflow record carries descriptor -1, which matches no
      // folder.
      if (mask & IN_Q_OVERFLOW) {
        add({TFolderChange::Overflow, {}, {}});
        return;
      }
      std::lock_guard guard(lock_);
      auto it = folders_.find(wd);
      if (it == folders_.end()) return;  // removed meanwhile
      if (mask & IN_IGNORED) {           // the kernel dropped the watch: folder gone or unmounted
        add({TFolderChange::WatchLost, it->second, {}});
        folders_.erase(it);
        return;
      }
      add({TFolderChange::Changed, it->second,
           reportNames_ && !name.empty() ? FileNameToUnicode(std::string(name)) : std::u16string()});
    });
  }
  if (!changes.empty()) onChanges_(changes);
}

}  // namespace plat
