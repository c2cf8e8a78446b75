// Change watching of a drive's scanned folders: what a report of the inotify watcher does to the tree, and
// the thread that runs the watcher.
#include <algorithm>

#include "model/TarvexFSItems.h"
#include "platform/dirlist.h"
#include "platform/eventloop.h"

bool TFSDrive::RelativeToRoot(std::u16string_view Path, std::u16string& Relative) const {
  const std::u16string root = GetPath(true);
  if (Path.substr(0, root.size()) != root && Path != GetPath(false)) return false;
  Relative = Path.size() > root.size() ? std::u16string(Path.substr(root.size())) : std::u16string();
  while (!Relative.empty() && Relative.back() == u'/') Relative.pop_back();
  return true;
}

void TFSDrive::Watch(TFSFolder* Folder) {
  if (WatchFailed || !AddWatch) return;
  if (!AddWatch(Folder->GetPath(false))) WatchFailed = true;  // listings of this drive are no longer kept
}

void TFSDrive::FolderChanged(std::u16string_view Folder, bool Locked) {
  TFSWriteHold hold(Lock.get(), Locked);
  TFSItem* item = Folder.empty() ? this : FindPath(Folder, true, true, false, false, false);
  if (auto* f = dynamic_cast<TFSFolder*>(item)) f->Scanned = false;
}

void TFSDrive::QueueChangedFolder(std::u16string_view Folder) {
  std::lock_guard guard(PendingLock);
  auto it =
      std::lower_bound(PendingFolders.begin(), PendingFolders.end(), Folder,
                       [](const std::u16string& a, std::u16string_view b) { return plat::CompareFileNames(a, b) < 0; });
  if (it == PendingFolders.end() || *it != Folder) PendingFolders.insert(it, std::u16string(Folder));
}

void TFSDrive::ApplyPendingChanges() {
  std::lock_guard guard(PendingLock);
  if (PendingOverflow) {
    ClearScanned();
    PendingOverflow = false;
    PendingFolders.clear();
    return;
  }
  TFSWriteHold hold(Lock.get(), false);
  for (auto it = PendingFolders.rbegin(); it != PendingFolders.rend(); ++it) FolderChanged(*it, true);
  PendingFolders.clear();
}

void TFSDrive::HandleChanges(const std::vector<plat::TFolderChange>& Changes) {
  const bool defer = Selection && Selection->DeferChanges;
  for (const plat::TFolderChange& c : Changes) {
    if (c.Kind == plat::TFolderChange::Overflow) {
      // Reports were lost: no listing of the drive can be trusted.
      if (defer) {
        std::lock_guard guard(PendingLock);
        PendingOverflow = true;
      } else {
        ClearScanned();
      }
      continue;
    }
    std::u16string relative;
    if (!RelativeToRoot(c.Folder, relative)) continue;
    if (defer)
      QueueChangedFolder(relative);
    else
      FolderChanged(relative, false);
  }
}

TFSWatchThread::TFSWatchThread(TFSDrive& Drive) : drive_(Drive) {
  std::promise<void> started;
  std::future<void> ready = started.get_future();
  thread_ = std::thread([this, &started] { Execute(started); });
  try {
    ready.get();
  } catch (...) {
    thread_.join();
    throw;
  }
  drive_.AddWatch = [watcher = watcher_](const std::u16string& Folder) { return watcher->AddFolder(Folder); };
}

TFSWatchThread::~TFSWatchThread() {
  drive_.AddWatch = nullptr;
  loop_->Quit();
  thread_.join();
}

void TFSWatchThread::Execute(std::promise<void>& Started) {
  std::unique_ptr<plat::TEventLoop> loop;
  std::unique_ptr<plat::TFolderWatcher> watcher;
  try {
    loop = std::make_unique<plat::TEventLoop>();
    watcher = std::make_unique<plat::TFolderWatcher>(
        *loop, [this](const std::vector<plat::TFolderChange>& Changes) { drive_.HandleChanges(Changes); });
  } catch (...) {
    Started.set_exception(std::current_exception());
    return;
  }
  loop_ = loop.get();
  watcher_ = watcher.get();
  Started.set_value();
  loop->Run();
  // The watcher goes before its loop.
  watcher.reset();
}
