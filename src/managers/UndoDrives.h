// The undo manager's drive table: which mounted file system ("drive") holds each recorded target and backup,
// whether it is there now, and per drive two path trees that find the file records of a changed file without
// scanning the histories.
//
// A drive is a mount point from the mount table (read through a reader that tests replace). A path in a media
// folder ("/media/<user>/<label>/...", "/run/media/...", "/mnt/<name>/...") whose medium is not mounted belongs
// to a missing drive rooted where the medium would be mounted, so its files count as on a missing drive, never
// as deleted. Paths of another system's form ("C:\...", "\\server\share\...") belong to drives that never exist
// here. A drive's presence is decided anew at every lookup, from a mount table at most MountTableMaxAgeMs old
// (or read afresh when the caller asks).
//
// Path trees: a path below its drive's root is cut into components, each ending with its separator: "docs/"
// (a folder), "pack.zip::" (an archive), and the last one, the file name. Folder and archive components lead to
// child lists, file names to the records; several records may share a name (several actions touched one file).
// Names compare as file names do on this system (letter case counts), so the lists are hashed (looked up by
// views of the path, without copying).
//
// Change watching: the folder that holds each indexed file on disk (for a member of an archive, the archive's
// folder) is watched with the platform's inotify watcher on a thread of the table's own. A change of a name in
// such a folder marks the records of that path for recheck, and the records inside it when it is an archive;
// a lost watch marks the records of its folder, a queue overflow every record of every drive. A folder that
// cannot be watched is remembered, and MarkUnwatched marks its records so that a status pass looks at them.
//
// Locks: each drive entry's lock guards its trees; the table's lock guards the entries, the mount table and the
// watched folders. Order: entry, then table. The watch thread takes the table's lock to find an entry, releases
// it, then takes the entry's lock. Entries live as long as the table.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "model/TarvexUndo.h"
#include "platform/lockrules.h"
#include "platform/mounts.h"

namespace plat {
class TEventLoop;
class TFolderWatcher;
struct TFolderChange;
}  // namespace plat

// Clears the Current flags of Record and of its action, so that the next status pass computes them again;
// nothing when a final status forbids it (the record is backupdeleted, nobackupcreated or undone, or its action
// is no, alldeleted or allundone). Any thread.
void MarkForRecheck(TUndoFile& Record);

// A tree of path components leading to file records. Not locked: the drive entry's lock guards it.
class TUndoPathTree {
 public:
  TUndoPathTree();
  ~TUndoPathTree();
  TUndoPathTree(const TUndoPathTree&) = delete;
  TUndoPathTree& operator=(const TUndoPathTree&) = delete;

  using TVisit = std::function<void(TUndoFile*)>;

  // Enters Record under RelativePath (a path below the drive's root, "/" and "::" separators).
  void Add(std::u16string_view RelativePath, TUndoFile* Record);
  // Takes the entry holding Record out of the list of RelativePath's name; false when there is none. Child
  // lists stay.
  bool Remove(std::u16string_view RelativePath, TUndoFile* Record);
  // Every record under exactly RelativePath's name, and when that name is an archive, every record inside it.
  // Nothing when a folder or archive on the way is missing.
  void VisitPath(std::u16string_view RelativePath, const TVisit& Visit) const;
  // Every record of the folder RelativeFolder ("" for the root) and inside the archives in it.
  void VisitFolder(std::u16string_view RelativeFolder, const TVisit& Visit) const;
  void VisitAll(const TVisit& Visit) const;
  size_t RecordCount() const { return records_; }

 private:
  struct TNode;
  // The child of the components before the name, or nullptr; Name receives the last component.
  const TNode* FindParent(std::u16string_view RelativePath, std::u16string_view& Name) const;
  static void VisitBelow(const TNode& Node, const TVisit& Visit);

  std::unique_ptr<TNode> root_;
  size_t records_ = 0;
};

class TManagedUndoDrives;

// One drive: its root, whether it is there, and its two trees.
class TManagedUndoDrive : public TUndoDrive {
 public:
  TManagedUndoDrive(TManagedUndoDrives& Owner, std::u16string Root) : Root(std::move(Root)), owner_(Owner) {}

  // The mount point without a trailing "/" (but "/" itself), or a root of another system ("C:", "\\srv\share").
  const std::u16string Root;

  // Whether the drive was there at the last lookup. Written under the table's lock.
  bool Exists() const { return exists_.load(std::memory_order_relaxed); }

  // Enters Record into the tree by Path (a path on this drive, "::" inside archives), and watches its folder.
  void Index(TUndoTree Tree, const std::u16string& Path, TUndoFile* Record);
  void Unindex(TUndoTree Tree, const std::u16string& Path, TUndoFile* Record) override;
  // Marks for recheck the records of both trees under RelativePath (see TUndoPathTree::VisitPath).
  void MarkPath(std::u16string_view RelativePath);
  // The same for a folder's records, and for every record of the drive.
  void MarkFolder(std::u16string_view RelativeFolder);
  void MarkAll();
  size_t RecordCount(TUndoTree Tree);

  // Path below the root: the part after the root and its separator.
  std::u16string_view RelativeOf(std::u16string_view Path) const;

 private:
  friend class TManagedUndoDrives;
  std::atomic<bool> exists_ = false;
  TManagedUndoDrives& owner_;
  plat::TMutex lock_;  // taken after a history's lock and the controls, before the table's
  TUndoPathTree backupTree_ TV_GUARDED_BY(lock_);
  TUndoPathTree targetTree_ TV_GUARDED_BY(lock_);
};

// The drive table of the undo manager.
class TManagedUndoDrives {
 public:
  using TMountTableReader = std::function<std::vector<plat::TMountEntry>()>;
  struct TOptions {
    TMountTableReader ReadMountTable = plat::ReadMountTable;
    std::vector<plat::TMediaFolder> MediaFolders = plat::DefaultMediaFolders();
    std::string UserName = plat::CurrentUserName();
    bool Watch = true;                  // watch the folders of indexed files
    int64_t MountTableMaxAgeMs = 1000;  // a lookup reads the mount table again when it is older
  };

  TManagedUndoDrives();
  explicit TManagedUndoDrives(TOptions Options);
  ~TManagedUndoDrives();
  TManagedUndoDrives(const TManagedUndoDrives&) = delete;
  TManagedUndoDrives& operator=(const TManagedUndoDrives&) = delete;

  // The entry of the drive holding Path, made on the first lookup; Exists tells whether it is there now.
  // Fresh reads the mount table first. nullptr for a path of no drive (relative or empty).
  TManagedUndoDrive* Lookup(const std::u16string& Path, bool Fresh = false);
  // Marks the records of every drive for recheck (a queue overflow).
  void MarkAll();
  // Marks the records of the folders that could not be watched.
  void MarkUnwatched();

  // Whether changes are watched (the watcher could be started).
  bool Watching();
  // Folders watched now, and folders that could not be watched (tests).
  size_t WatchedFolderCount();
  size_t UnwatchedFolderCount();

  // A hook of tests: refuses the watch of a folder when it returns false.
  std::function<bool(const std::u16string& Folder)> AllowWatch;

  // What a report of the watcher does (called on the watch thread; tests play the kernel through it).
  void HandleChanges(const std::vector<plat::TFolderChange>& Changes);

 private:
  friend class TManagedUndoDrive;
  struct TWatched {
    TManagedUndoDrive* Drive = nullptr;
    size_t Records = 0;
    bool Watched = false;
  };
  void WatchFolder(TManagedUndoDrive* Drive, const std::u16string& Folder);
  void UnwatchFolder(const std::u16string& Folder);
  TManagedUndoDrive* DriveOfFolder(const std::u16string& Folder);
  void StartWatching();
  void StopWatching();

  TOptions options_;
  plat::TMutex lock_;  // taken after a drive entry's lock
  std::map<std::u16string, std::unique_ptr<TManagedUndoDrive>> drives_ TV_GUARDED_BY(lock_);
  std::vector<plat::TMountEntry> mounts_ TV_GUARDED_BY(lock_);
  int64_t mountsReadAt_ TV_GUARDED_BY(lock_) = -1;
  std::map<std::u16string, TWatched> folders_ TV_GUARDED_BY(lock_);
  std::thread thread_;
  plat::TEventLoop* loop_ = nullptr;
  plat::TFolderWatcher* watcher_ = nullptr;
};

// The folder on disk whose changes concern Path: the folder of Path, or of its outermost archive; without a
// trailing "/" (but "/" itself).
std::u16string WatchFolderOf(std::u16string_view Path);
