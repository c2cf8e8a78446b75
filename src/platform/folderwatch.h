// Watching folders for changes (inotify): one watch per folder, changes reported by folder.
//
// The watcher runs on an event loop: the kernel's events are read when the inotify descriptor is ready and
// handed over in one batch per read, one entry per folder that changed (a folder is named once however many of
// its files changed). Two events need the caller's fallback and are reported as such: the kernel's queue
// overflowed (events were lost: every watched folder may have changed) and a watch was lost (its folder was
// deleted, moved away or unmounted). A folder that cannot be watched (no permission, the per-user watch limit)
// makes AddFolder return false, so the caller can fall back at once.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/eventloop.h"

namespace plat {

struct TFolderChange {
  enum TKind { Changed, Overflow, WatchLost };
  TKind Kind = Changed;
  std::u16string Folder;  // empty for Overflow
  bool operator==(const TFolderChange&) const = default;
};

class TFolderWatcher {
 public:
  using TChangesHandler = std::function<void(const std::vector<TFolderChange>&)>;
  // Owner of Loop only. Raises EInOutError when inotify is not available.
  TFolderWatcher(TEventLoop& Loop, TChangesHandler OnChanges);
  ~TFolderWatcher();
  TFolderWatcher(const TFolderWatcher&) = delete;
  TFolderWatcher& operator=(const TFolderWatcher&) = delete;

  // Watches the folder itself (not its subfolders, nor through a link). False when it cannot be watched.
  // AddFolder and RemoveFolder may be called from any thread, so that a thread listing folders never waits
  // for the loop (which may be busy handing reports to that thread's data).
  bool AddFolder(const std::u16string& Folder);
  void RemoveFolder(const std::u16string& Folder);
  size_t Count() const {
    std::lock_guard guard(lock_);
    return folders_.size();
  }

 private:
  void Readable();

  TEventLoop& loop_;
  TChangesHandler onChanges_;
  int fd_ = -1;
  TEventLoop::TWatchId watch_ = 0;
  mutable std::mutex lock_;                // guards folders_; never held while reporting
  std::map<int, std::u16string> folders_;  // by watch descriptor
};

}  // namespace plat
