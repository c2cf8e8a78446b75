// Watching folders for changes (inotify): one watch per folder, changes reported by folder.
//
// The watcher runs on an event loop: the kernel's events are read when the inotify descriptor is ready and
// handed over in one batch per read, one entry per folder that changed (a folder is named once however many of
// its files changed). Two events need the caller's fallback and are reported as such: the kernel's queue
// overflowed (events were lost: every watched folder may have changed) and a watch was lost (its folder was
// deleted, moved away or unmounted). A folder that cannot be watched (no permission, the per-user watch limit)
// makes AddFolder return false, so the caller can fall back at once.
//
// A watcher made with ReportNames reports each changed name of a folder instead (one entry per folder and
// name per batch), for callers that keep records of single files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/eventloop.h"

namespace plat {

struct TFolderChange {
  enum TKind { Changed, Overflow, WatchLost };
  TKind Kind = Changed;
  std::u16string Folder;  // empty for Overflow
  std::u16string Name;    // the changed name inside Folder, with ReportNames; empty for the folder itself
  bool operator==(const TFolderChange&) const = default;
};

class TFolderWatcher {
 public:
  using TChangesHandler = std::function<void(const std::vector<TFolderChange>&)>;
  // Owner of Loop only. Raises EInOutError when inotify is not available.
  TFolderWatcher(TEventLoop& Loop, TChangesHandler OnChanges, bool ReportNames = false);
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
  bool reportNames_;
  int fd_ = -1;
  TEventLoop::TWatchId watch_ = 0;
  mutable std::mutex lock_;                // guards folders_; never held while reporting
  std::map<int, std::u16string> folders_;  // by watch descriptor
};

// Walks the inotify records in the first Size bytes of Buffer: Visit(watch, mask, name) per record, the name
// cut at its first NUL. Each record's header and name length are checked against the bytes left; a record that
// would run past them ends the walk.
void ParseInotifyEvents(const char* Buffer, size_t Size,
                        const std::function<void(int Watch, uint32_t Mask, std::string_view Name)>& Visit);

}  // namespace plat
