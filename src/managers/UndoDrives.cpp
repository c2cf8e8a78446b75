// The undo manager's drive table, path trees and change watching (see UndoDrives.h).
#include "managers/UndoDrives.h"

#include <chrono>
#include <future>
#include <unordered_map>

#include "managers/UndoStatus.h"
#include "platform/eventloop.h"
#include "platform/folderwatch.h"
#include "platform/strings.h"

// Leads a changed path on disk back to the undo records that name it, so that the next status pass
// computes those again. Lookup picks a path's drive entry by mount point; Index puts a record into
// one of the entry's two trees and counts it on its watched folder, and Unindex takes both back.
// Reports arrive on the watch thread in HandleChanges, which finds the entry and walks its trees,
// ending in MarkForRecheck for the records found. No function here holds an entry's lock and the
// table's lock together.
void MarkForRecheck(TUndoFile& Record) {
  const TUndoStatusFile S = Record.UndoStatus.load(std::memory_order_relaxed);
  if (S == usfBackupDeleted || S == usfNoBackupCreated || S == usfUndone) return;
  TUndoAction* Action = Record.Action;
  if (Action) {
    const TUndoStatusAction A = Action->UndoStatus.load(std::memory_order_relaxed);
    if (A == usaNo || A == usaAllDeleted || A == usaAllUndone) return;
  }
  Record.StatusCurrent.store(false, std::memory_order_relaxed);
  if (Action) Action->StatusCurrent.store(false, std::memory_order_relaxed);
}

// --- Path trees -------------------------------------------------------------------------------------------------

namespace {

// Hashing that finds a std::u16string key by a view, so lookups allocate nothing.
struct TNameHash {
  using is_transparent = void;
  size_t operator()(std::u16string_view Name) const { return std::hash<std::u16string_view>{}(Name); }
};

}  // namespace

struct TUndoPathTree::TNode {
  // Folders ("docs" of "docs/") and archives ("pack.zip" of "pack.zip::") by name, each a list of its own.
  std::unordered_map<std::u16string, std::unique_ptr<TNode>, TNameHash, std::equal_to<>> Folders;
  // Apart from Folders, so "pack.zip/a" and "pack.zip::a" never meet, and VisitFolder can enter a
  // folder's archives without its subfolders.
  std::unordered_map<std::u16string, std::unique_ptr<TNode>, TNameHash, std::equal_to<>> Archives;
  // The records are not owned: an entry must be removed before its record is freed, or a later
  // visit follows a dangling pointer.
  std::unordered_multimap<std::u16string, TUndoFile*, TNameHash, std::equal_to<>> Files;
};

namespace {

// Cuts a relative path into its components: Step(name, is an archive) for every folder or archive, and returns
// the file name. Empty folder levels ("a//b") are skipped.
template <class TStep>
std::u16string_view ForEachComponent(std::u16string_view Path, TStep&& Step) {
  // "docs/pack.zip::sub/a.txt" gives the steps docs (folder), pack.zip (archive) and sub (folder),
  // and returns "a.txt". A path that ends with a separator returns an empty name.
  size_t Start = 0;
  for (size_t I = 0; I < Path.size(); ++I) {
    if (Path[I] == u'/') {
      if (I > Start) Step(Path.substr(Start, I - Start), false);
      Start = I + 1;
    } else if (Path[I] == u':' && I + 1 < Path.size() && Path[I + 1] == u':') {
      Step(Path.substr(Start, I - Start), true);
      Start = I + 2;
      // Moves onto the second colon; the loop's own step then passes it, so it cannot start
      // another separator.
      ++I;
    }
  }
  return Path.substr(Start);
}

}  // namespace

TUndoPathTree::TUndoPathTree() : root_(std::make_unique<TNode>()) {}
TUndoPathTree::~TUndoPathTree() = default;

// Walks down from the root and makes the lists that are missing. A record entered twice under one
// path is held twice and needs two calls of Remove.
void TUndoPathTree::Add(std::u16string_view RelativePath, TUndoFile* Record) {
  TNode* Node = root_.get();
  const std::u16string_view Name = ForEachComponent(RelativePath, [&](std::u16string_view Component, bool Archive) {
    auto& List = Archive ? Node->Archives : Node->Folders;
    auto It = List.find(Component);
    if (It == List.end()) It = List.emplace(std::u16string(Component), std::make_unique<TNode>()).first;
    Node = It->second.get();
  });
  Node->Files.emplace(std::u16string(Name), Record);
  ++records_;
}

const TUndoPathTree::TNode* TUndoPathTree::FindParent(std::u16string_view RelativePath,
                                                      std::u16string_view& Name) const {
  const TNode* Node = root_.get();
  Name = ForEachComponent(RelativePath, [&](std::u16string_view Component, bool Archive) {
    // Step cannot end the walk, so after a missing component the rest fall through here. Name is
    // set all the same, as a view into RelativePath that lives no longer than the caller's string.
    if (!Node) return;
    const auto& List = Archive ? Node->Archives : Node->Folders;
    auto It = List.find(Component);
    Node = It == List.end() ? nullptr : It->second.get();
  });
  return Node;
}

bool TUndoPathTree::Remove(std::u16string_view RelativePath, TUndoFile* Record) {
  std::u16string_view Name;
  // The node belongs to this tree, which is not const here; FindParent is const only because the
  // visits share it.
  TNode* Node = const_cast<TNode*>(FindParent(RelativePath, Name));
  if (!Node) return false;
  auto [First, Last] = Node->Files.equal_range(Name);
  for (auto It = First; It != Last; ++It) {
    // Several actions may have touched one file, so the name alone does not tell which entry to
    // erase; the pointer does.
    if (It->second != Record) continue;
    Node->Files.erase(It);
    --records_;
    return true;
  }
  return false;
}

// Visit must not add or remove entries, because the loops hold iterators into the lists.
void TUndoPathTree::VisitBelow(const TNode& Node, const TVisit& Visit) {
  // An explicit stack: the depth of a tree follows the recorded paths.
  std::vector<const TNode*> Stack{&Node};
  while (!Stack.empty()) {
    const TNode* N = Stack.back();
    Stack.pop_back();
    for (const auto& [Name, Record] : N->Files) Visit(Record);
    for (const auto& [Name, Child] : N->Folders) Stack.push_back(Child.get());
    for (const auto& [Name, Child] : N->Archives) Stack.push_back(Child.get());
  }
}

// Folders of that name are not entered: a change reported for "docs" reaches a file record called
// docs, but none of those inside the folder docs.
void TUndoPathTree::VisitPath(std::u16string_view RelativePath, const TVisit& Visit) const {
  std::u16string_view Name;
  const TNode* Node = FindParent(RelativePath, Name);
  if (!Node) return;
  auto [First, Last] = Node->Files.equal_range(Name);
  for (auto It = First; It != Last; ++It) Visit(It->second);
  // A changed archive file: its members may have changed too.
  auto Archive = Node->Archives.find(Name);
  if (Archive != Node->Archives.end()) VisitBelow(*Archive->second, Visit);
}

void TUndoPathTree::VisitFolder(std::u16string_view RelativeFolder, const TVisit& Visit) const {
  const TNode* Node = root_.get();
  if (!RelativeFolder.empty()) {
    std::u16string Folder(RelativeFolder);
    // FindParent takes what follows the last separator as the file name. "docs" would therefore
    // stop at the root, while "docs/" leads to the list of docs with an empty name.
    if (Folder.back() != u'/') Folder += u'/';
    std::u16string_view Name;
    Node = FindParent(Folder, Name);
  }
  if (!Node) return;
  // Records in subfolders are left out, as each is watched through its own folder. Members of
  // archives are included, because their archive lies in this folder.
  for (const auto& [Name, Record] : Node->Files) Visit(Record);
  for (const auto& [Name, Child] : Node->Archives) VisitBelow(*Child, Visit);
}

void TUndoPathTree::VisitAll(const TVisit& Visit) const { VisitBelow(*root_, Visit); }

// --- Drive entries ------------------------------------------------------------------------------------------------

std::u16string_view TManagedUndoDrive::RelativeOf(std::u16string_view Path) const {
  if (Path.size() <= Root.size()) return {};
  // Root "/" has its separator built in, so "/etc/hosts" loses 1 character and gives "etc/hosts".
  // With root "/mnt/usb", 8 + 1 characters go and "/mnt/usb/a.txt" gives "a.txt". Path must lie on
  // this drive; that is not checked here.
  return Path.substr(Root == u"/" ? 1 : Root.size() + 1);
}

// "/home/a/pack.zip::sub/b" is cut at the first "::" and then at the last slash, giving "/home/a";
// "/x" gives "/". A path without a slash, such as "C:\a", gives an empty folder, which WatchFolder
// ignores.
std::u16string WatchFolderOf(std::u16string_view Path) {
  const size_t Archive = Path.find(u"::");
  const std::u16string_view OnDisk = Archive == std::u16string_view::npos ? Path : Path.substr(0, Archive);
  const size_t Slash = OnDisk.rfind(u'/');
  if (Slash == std::u16string_view::npos) return {};
  return Slash == 0 ? u"/" : std::u16string(OnDisk.substr(0, Slash));
}

void TManagedUndoDrive::Index(TUndoTree Tree, const std::u16string& Path, TUndoFile* Record) {
  {
    plat::TLockHold Hold(lock_);
    (Tree == TUndoTree::Target ? targetTree_ : backupTree_).Add(RelativeOf(Path), Record);
  }
  // Comes after the record is in the tree, so that a report arriving as soon as the watch begins
  // already finds it.
  owner_.WatchFolder(this, WatchFolderOf(Path));
}

void TManagedUndoDrive::Unindex(TUndoTree Tree, const std::u16string& Path, TUndoFile* Record) {
  bool Removed;
  {
    plat::TLockHold Hold(lock_);
    Removed = (Tree == TUndoTree::Target ? targetTree_ : backupTree_).Remove(RelativeOf(Path), Record);
  }
  // Only an entry really removed lowers the folder's count; otherwise a second Unindex could end a
  // watch that other records still need.
  if (Removed) owner_.UnwatchFolder(WatchFolderOf(Path));
}

void TManagedUndoDrive::MarkPath(std::u16string_view RelativePath) {
  plat::TLockHold Hold(lock_);
  auto Mark = [](TUndoFile* Record) { MarkForRecheck(*Record); };
  // Both trees are searched, since one file can be the target of one record and the backup of
  // another.
  targetTree_.VisitPath(RelativePath, Mark);
  backupTree_.VisitPath(RelativePath, Mark);
}

void TManagedUndoDrive::MarkFolder(std::u16string_view RelativeFolder) {
  plat::TLockHold Hold(lock_);
  auto Mark = [](TUndoFile* Record) { MarkForRecheck(*Record); };
  targetTree_.VisitFolder(RelativeFolder, Mark);
  backupTree_.VisitFolder(RelativeFolder, Mark);
}

void TManagedUndoDrive::MarkAll() {
  plat::TLockHold Hold(lock_);
  auto Mark = [](TUndoFile* Record) { MarkForRecheck(*Record); };
  targetTree_.VisitAll(Mark);
  backupTree_.VisitAll(Mark);
}

size_t TManagedUndoDrive::RecordCount(TUndoTree Tree) {
  plat::TLockHold Hold(lock_);
  return (Tree == TUndoTree::Target ? targetTree_ : backupTree_).RecordCount();
}

// --- The table ------------------------------------------------------------------------------------------------------

namespace {

// The drive string of a path of another system's form: "C:" (upper case) or "\\server\share"; empty for others.
std::u16string ForeignRoot(std::u16string_view Path) {
  if (Path.size() >= 2 && Path[1] == u':' &&
      ((Path[0] >= u'a' && Path[0] <= u'z') || (Path[0] >= u'A' && Path[0] <= u'Z'))) {
    std::u16string Root(Path.substr(0, 2));
    // One case for the letter makes "c:\a" and "C:\b" share the entry "C:".
    if (Root[0] >= u'a') Root[0] = char16_t(Root[0] - u'a' + u'A');
    return Root;
  }
  if (Path.size() > 2 && Path[0] == u'\\' && Path[1] == u'\\') {
    size_t End = Path.find(u'\\', 2);
    // "\\Srv\Share\a.txt" is cut at the backslash after the share and becomes "\\srv\share". When
    // no such backslash follows, End is npos and the whole path is the root.
    if (End != std::u16string_view::npos) End = Path.find(u'\\', End + 1);
    std::u16string Root(Path.substr(0, End));
    // Server and share names are compared without regard to letter case.
    for (char16_t& C : Root)
      if (C >= u'A' && C <= u'Z') C = char16_t(C - u'A' + u'a');
    return Root;
  }
  return {};
}

}  // namespace

TManagedUndoDrives::TManagedUndoDrives() : TManagedUndoDrives(TOptions()) {}

TManagedUndoDrives::TManagedUndoDrives(TOptions Options) : options_(std::move(Options)) {
  // Started in the body, when all members are built, because the new thread uses the lock and the
  // pointers at once.
  if (options_.Watch) StartWatching();
}

// The thread must have ended before the members it uses are destroyed.
TManagedUndoDrives::~TManagedUndoDrives() { StopWatching(); }

TManagedUndoDrive* TManagedUndoDrives::Lookup(const std::u16string& Path, bool Fresh) {
  std::u16string Root = ForeignRoot(Path);
  bool There = false;
  plat::TLockHold Hold(lock_);
  if (Root.empty()) {
    if (Path.empty() || Path[0] != u'/') return nullptr;
    const size_t Archive = Path.find(u"::");
    const std::string OnDisk =
        plat::UnicodeToFileName(Archive == std::u16string::npos ? Path : Path.substr(0, Archive));
    const int64_t Now = static_cast<int64_t>(UndoTickCount());
    // A negative time means never read. With the default age of 1000, a table read at tick 5000
    // still serves at 5999 and is read again at 6000.
    if (Fresh || mountsReadAt_ < 0 || Now - mountsReadAt_ >= options_.MountTableMaxAgeMs) {
      mounts_ = options_.ReadMountTable ? options_.ReadMountTable() : std::vector<plat::TMountEntry>();
      mountsReadAt_ = Now;
    }
    const std::optional<plat::TMountEntry> Mount = plat::FindMountOf(OnDisk, mounts_);
    const std::string Media = plat::MediaMountPointFor(OnDisk, options_.MediaFolders, options_.UserName);
    // The longer mount point wins. If the medium's place is "/mnt/usb" and only "/" is mounted, 1
    // < 8 makes it a missing drive. Once "/mnt/usb" itself is mounted, 8 < 8 fails and the mount
    // is taken as present.
    if (!Media.empty() && (!Mount || Mount->MountPoint.size() < Media.size())) {
      Root = plat::FileNameToUnicode(Media);  // a medium that is not mounted
    } else {
      Root = Mount ? plat::FileNameToUnicode(Mount->MountPoint) : u"/";
      There = true;
    }
  }
  std::unique_ptr<TManagedUndoDrive>& Drive = drives_[Root];
  if (!Drive) Drive = std::make_unique<TManagedUndoDrive>(*this, Root);
  // Written at each lookup, so an entry made earlier follows its medium as it comes and goes.
  // Roots of another system get here with There still false.
  Drive->exists_.store(There, std::memory_order_relaxed);
  return Drive.get();
}

void TManagedUndoDrives::MarkAll() {
  std::vector<TManagedUndoDrive*> All;
  {
    plat::TLockHold Hold(lock_);
    for (auto& [Root, Drive] : drives_) All.push_back(Drive.get());
  }
  // Runs after the table's lock is released, because each call takes an entry's lock, which comes
  // first in the lock order. The pointers stay good, as entries are never dropped from the table.
  for (TManagedUndoDrive* Drive : All) Drive->MarkAll();
}

void TManagedUndoDrives::MarkUnwatched() {
  std::vector<std::pair<TManagedUndoDrive*, std::u16string>> Folders;
  {
    plat::TLockHold Hold(lock_);
    // Folder names are copied, not referenced: once the lock is released, another thread may erase
    // the entry.
    for (const auto& [Folder, W] : folders_)
      if (!W.Watched && W.Drive) Folders.emplace_back(W.Drive, Folder);
  }
  for (const auto& [Drive, Folder] : Folders) Drive->MarkFolder(Drive->RelativeOf(Folder));
}

bool TManagedUndoDrives::Watching() {
  plat::TLockHold Hold(lock_);
  return watcher_ != nullptr;
}

size_t TManagedUndoDrives::WatchedFolderCount() {
  plat::TLockHold Hold(lock_);
  size_t N = 0;
  for (const auto& [Folder, W] : folders_) N += W.Watched;
  return N;
}

size_t TManagedUndoDrives::UnwatchedFolderCount() {
  plat::TLockHold Hold(lock_);
  size_t N = 0;
  for (const auto& [Folder, W] : folders_) N += !W.Watched;
  return N;
}

void TManagedUndoDrives::WatchFolder(TManagedUndoDrive* Drive, const std::u16string& Folder) {
  if (!options_.Watch || Folder.empty()) return;
  plat::TLockHold Hold(lock_);
  TWatched& W = folders_[Folder];
  W.Drive = Drive;
  // Only a folder's first record tries to set the watch; later ones just count, even if that try
  // failed. A new try comes after the count has dropped to zero and the entry was erased.
  if (W.Records++ > 0) return;
  W.Watched = watcher_ && (!AllowWatch || AllowWatch(Folder)) && watcher_->AddFolder(Folder);
}

void TManagedUndoDrives::UnwatchFolder(const std::u16string& Folder) {
  if (!options_.Watch || Folder.empty()) return;
  plat::TLockHold Hold(lock_);
  auto It = folders_.find(Folder);
  // With three records in a folder, the first two calls stop here at counts 2 and 1, and the third
  // ends the watch.
  if (It == folders_.end() || --It->second.Records > 0) return;
  if (It->second.Watched && watcher_) watcher_->RemoveFolder(Folder);
  folders_.erase(It);
}

TManagedUndoDrive* TManagedUndoDrives::DriveOfFolder(const std::u16string& Folder) {
  plat::TLockHold Hold(lock_);
  auto It = folders_.find(Folder);
  return It == folders_.end() ? nullptr : It->second.Drive;
}

void TManagedUndoDrives::HandleChanges(const std::vector<plat::TFolderChange>& Changes) {
  for (const plat::TFolderChange& C : Changes) {
    if (C.Kind == plat::TFolderChange::Overflow) {
      // Reports were lost: any record may have changed.
      MarkAll();
      continue;
    }
    TManagedUndoDrive* Drive = DriveOfFolder(C.Folder);
    // The folder's last record may have been unindexed while the report was on its way.
    if (!Drive) continue;
    if (C.Kind == plat::TFolderChange::WatchLost) {
      {
        plat::TLockHold Hold(lock_);
        auto It = folders_.find(C.Folder);
        // The entry stays with its count, marked unwatched, so MarkUnwatched covers the folder
        // from now on. It is looked up again because the lock was released after DriveOfFolder.
        if (It != folders_.end()) It->second.Watched = false;
      }
      Drive->MarkFolder(Drive->RelativeOf(C.Folder));
      continue;
    }
    if (C.Name.empty()) continue;  // the folder's own attributes
    // "/" already ends with the separator: "/" and "etc" give "/etc", "/home/a" and "b.txt" give
    // "/home/a/b.txt".
    const std::u16string Path = (C.Folder == u"/" ? C.Folder : C.Folder + u"/") + C.Name;
    Drive->MarkPath(Drive->RelativeOf(Path));
  }
}

void TManagedUndoDrives::StartWatching() {
  std::promise<void> Started;
  std::future<void> Ready = Started.get_future();
  thread_ = std::thread([this, &Started] {
    std::unique_ptr<plat::TEventLoop> Loop;
    std::unique_ptr<plat::TFolderWatcher> Watcher;
    try {
      Loop = std::make_unique<plat::TEventLoop>();
      Watcher = std::make_unique<plat::TFolderWatcher>(
          *Loop, [this](const std::vector<plat::TFolderChange>& Changes) { HandleChanges(Changes); }, true);
    } catch (...) {
      Started.set_exception(std::current_exception());
      return;
    }
    {
      // Published before Started is set, so the first Index after construction finds the watcher.
      plat::TLockHold Hold(lock_);
      loop_ = Loop.get();
      watcher_ = Watcher.get();
    }
    // Nothing below may touch Started: the function waiting for it can now return and destroy it.
    Started.set_value();
    Loop->Run();
    {
      // Cleared under the lock before the watcher is destroyed, so WatchFolder and UnwatchFolder
      // cannot call one that is going away.
      plat::TLockHold Hold(lock_);
      watcher_ = nullptr;
    }
    // The watcher goes before its loop.
    Watcher.reset();
  });
  try {
    // Waits for the thread and rethrows what stopped it from building its loop or watcher. The
    // join in the handler leaves thread_ not joinable, so StopWatching then has nothing to do.
    Ready.get();
  } catch (...) {
    // No watching: every folder counts as unwatched.
    thread_.join();
  }
}

void TManagedUndoDrives::StopWatching() {
  if (!thread_.joinable()) return;
  plat::TEventLoop* Loop;
  {
    plat::TLockHold Hold(lock_);
    Loop = loop_;
  }
  if (Loop) Loop->Quit();
  // Must not hold the table's lock: the thread takes it on its way out to clear watcher_, and both
  // would wait forever.
  thread_.join();
  // The loop belonged to the thread and went with it.
  loop_ = nullptr;
}
