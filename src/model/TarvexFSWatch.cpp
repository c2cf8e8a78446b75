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
  QueueLocked(Folder);
}

void TFSDrive::QueueLocked(std::u16string_view Folder) {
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

bool TFSDrive::DeferChange(const plat::TFolderChange& Change, const std::u16string& Relative) {
  // Decided under the pending lock: the selection's end of deferring clears the flag before it applies what is
  // pending under that lock, so a report is either queued before that or applied here, never left queued.
  std::lock_guard guard(PendingLock);
  if (!Selection || !Selection->DeferChanges) return false;
  if (Change.Kind == plat::TFolderChange::Overflow)
    PendingOverflow = true;
  else
    QueueLocked(Relative);
  return true;
}

void TFSDrive::HandleChanges(const std::vector<plat::TFolderChange>& Changes) {
  for (const plat::TFolderChange& c : Changes) {
    std::u16string relative;
    if (c.Kind != plat::TFolderChange::Overflow && !RelativeToRoot(c.Folder, relative)) continue;
    if (DeferChange(c, relative)) continue;
    if (c.Kind == plat::TFolderChange::Overflow)
      ClearScanned();  // reports were lost: no listing of the drive can be trusted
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
