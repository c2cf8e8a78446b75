// The file-system item tree of a file selection: drives at the top, folders and files below, each carrying
// the user's marks, what the last scan found on disk, and what was computed for the next run.
//
// The tree mirrors the disk. On this system there is one drive item, named "/", at the top of a selection.
// Child lists are sorted by plat::CompareFileNames (letter case ignored first, then case decides), so
// "a.txt" and "A.txt" are two items; a child is found by binary search, and new children go in at their
// sorted place. A scan never descends a link to a folder and never opens FIFOs, sockets or device nodes.
//
// Each drive's readers-writer lock guards its whole subtree: operations that change items take the write
// lock, walks the read lock, unless the caller says the lock is held already (Locked); nested calls always
// pass Locked. In selections that are not thread-safe the drive has no lock.
//
// What the items read of their selection (search archives, the date and size filters, whether listings are
// kept) lives in TFSSelectionBase, from which the file selection derives.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "model/TarvexResultsLink.h"
#include "model/TarvexWords.h"
#include "pattern/VQFileMasks.h"
#include "platform/datetime.h"
#include "platform/dirlist.h"
#include "platform/folderwatch.h"
#include "platform/rwsync.h"
#include "platform/slabpool.h"

class TFSItem;
class TFSFile;
class TFSFolder;
class TFSDriveBase;
class TFSNetServer;
class TFSCopyProgress;
class TTarvexXMLWriter;
class TTarvexXMLReader;
class TVQXMLReader;
class TResultsFileSource;
class TResultsFileTarget;

// How an item of an archive format is treated.
enum TArchiveKind : uint8_t { akNone, akCompressedFile, akArchive, akReadOnlyArchive, akZipDocument, akHelpFile };
TArchiveKind ArchiveKindOf(TArchiveFormat Format);
// Kinds akArchive to akHelpFile are opened as folders.
inline bool IsOpenedAsFolder(TArchiveKind Kind) { return Kind >= akArchive; }

enum TFSCopyMode : uint8_t { fcmAll, fcmTakeResults, fcmMarks, fcmResults, fcmMatched, fcmUnmatched, fcmTargets };
enum TFSSaveScope : uint8_t { fssMarks, fssIncluded, fssResults, fssAll };

// An item's name, in 16 bytes: up to six characters in place, longer ones in a block of the shared block pool
// (no heap header, no spare capacity). It reads as a std::u16string_view.
class TFSName {
 public:
  TFSName() = default;
  TFSName(std::u16string_view Text) { Assign(Text); }  // NOLINT(google-explicit-constructor): a name is its text
  TFSName(const TFSName& Other) : TFSName(Other.View()) {}
  TFSName(TFSName&& Other) noexcept;
  TFSName& operator=(const TFSName& Other) {
    if (this != &Other) Assign(Other.View());
    return *this;
  }
  TFSName& operator=(TFSName&& Other) noexcept;
  TFSName& operator=(std::u16string_view Text) {
    Assign(Text);
    return *this;
  }
  ~TFSName() { Drop(); }

  std::u16string_view View() const { return {data(), size_}; }
  operator std::u16string_view() const { return View(); }  // NOLINT(google-explicit-constructor)
  std::u16string Str() const { return std::u16string(View()); }
  operator std::u16string() const { return Str(); }  // NOLINT(google-explicit-constructor)
  const char16_t* data() const { return size_ <= kLocal ? local_ : Outside(); }
  size_t size() const { return size_; }
  size_t length() const { return size_; }
  bool empty() const { return size_ == 0; }
  const char16_t* begin() const { return data(); }
  const char16_t* end() const { return data() + size_; }
  char16_t operator[](size_t Index) const { return data()[Index]; }
  char16_t front() const { return data()[0]; }
  char16_t back() const { return data()[size_ - 1]; }
  bool starts_with(std::u16string_view Text) const { return View().starts_with(Text); }
  bool ends_with(std::u16string_view Text) const { return View().ends_with(Text); }
  size_t find(char16_t C, size_t From = 0) const { return View().find(C, From); }
  size_t rfind(char16_t C, size_t From = std::u16string_view::npos) const { return View().rfind(C, From); }
  std::u16string_view substr(size_t From, size_t Count = std::u16string_view::npos) const {
    return View().substr(From, Count);
  }
  void clear() { Assign({}); }

  friend bool operator==(const TFSName& A, std::u16string_view B) { return A.View() == B; }
  friend bool operator==(const TFSName& A, const TFSName& B) { return A.View() == B.View(); }
  friend std::u16string operator+(const TFSName& A, std::u16string_view B) { return A.Str().append(B); }
  friend std::u16string operator+(std::u16string_view A, const TFSName& B) { return std::u16string(A).append(B); }
  friend std::u16string operator+(const TFSName& A, char16_t B) { return A.Str() + B; }

 private:
  static constexpr uint32_t kLocal = 6;
  void Assign(std::u16string_view Text);
  void Drop();
  const char16_t* Outside() const {
    const char16_t* p;
    std::memcpy(&p, local_, sizeof p);
    return p;
  }
  alignas(8) char16_t local_[kLocal] = {};  // the characters, or where they lie
  uint32_t size_ = 0;
};

// What the items read of the selection they belong to.
class TFSSelectionBase {
 public:
  TFSSelectionBase() : ItemPool(plat::TBlockPool::Create()) {}
  virtual ~TFSSelectionBase() { ItemPool->Release(); }
  TFSSelectionBase(const TFSSelectionBase&) = delete;
  TFSSelectionBase& operator=(const TFSSelectionBase&) = delete;
  // The memory of the selection's items (MakeFSItem): a large tree's items cost no heap header each and go back
  // to the system together, with the last of them once the selection is gone.
  plat::TBlockPool* const ItemPool;
  bool ThreadSafe = true;             // drives get a readers-writer lock
  bool SearchArchives = false;        // compressed files and archives are searched
  bool OnlyFilesWithResults = false;  // search only the files that had matches...
  bool ResultsAvailable = false;      // ...when there are results to go by
  bool KeepListings = false;          // folders stay Scanned
  // Nothing reads the date or size of a file item (a windowless run that saves text): a scan that keeps no
  // listing takes a file's kind from its folder's listing and reads no status for it, unless a date or size
  // filter needs one. Such items have date and size 0; a file gone since its folder was listed fails as the run
  // opens it.
  bool SkipsFileInfo = false;
  bool Watching = false;                   // scanned folders are watched for changes
  std::atomic<bool> DeferChanges = false;  // change reports queue until the drives apply them
  TTimeSpanType TimeSpan = tstNone;
  TDateTime TimeSpanStart = 0;  // "since" and "between": midnight of the first day
  TDateTime TimeSpanStop = 0;   // "between": the last second of the last day
  TDateTime RelativeStart = 0;  // the relative spans (hours ... years): the computed start
  bool TimeSpanNegate = false;
  int64_t MinSize = 0;
  int64_t MaxSize = 0;       // 0: no upper limit
  bool GlobalMasks = false;  // marked folders take these masks
  std::u16string GlobalIncludeMasks, GlobalExcludeMasks;
  bool GlobalRegexMasks = false;
  plat::TtdReadWriteSync Lock;  // for items without a drive
};

// Holds a drive's lock for writing (reading) unless it is null or the caller holds it already (Locked).
class TFSWriteHold {
 public:
  TFSWriteHold(plat::TtdReadWriteSync* Lock, bool Locked) : lock_(Locked ? nullptr : Lock) {
    if (lock_) lock_->BeginWrite();
  }
  ~TFSWriteHold() {
    if (lock_) lock_->EndWrite();
  }
  TFSWriteHold(const TFSWriteHold&) = delete;
  TFSWriteHold& operator=(const TFSWriteHold&) = delete;

 private:
  plat::TtdReadWriteSync* lock_;
};

class TFSReadHold {
 public:
  TFSReadHold(plat::TtdReadWriteSync* Lock, bool Locked) : lock_(Locked ? nullptr : Lock) {
    if (lock_) lock_->BeginRead();
  }
  ~TFSReadHold() {
    if (lock_) lock_->EndRead();
  }
  TFSReadHold(const TFSReadHold&) = delete;
  TFSReadHold& operator=(const TFSReadHold&) = delete;

 private:
  plat::TtdReadWriteSync* lock_;
};

class TFSItem {
 public:
  explicit TFSItem(TFSFolder* Parent);
  virtual ~TFSItem() = default;
  TFSItem(const TFSItem&) = delete;
  TFSItem& operator=(const TFSItem&) = delete;
  // Items are blocks of a selection's pool (MakeFSItem); one made with plain new belongs to the pool of no
  // selection. Items larger than a pool's blocks are heap blocks.
  static void* operator new(size_t Size) { return Allocate(Size, nullptr); }
  static void operator delete(void* Item, size_t Size) { Deallocate(Item, Size); }
  static void* Allocate(size_t Size, TFSSelectionBase* Selection);
  static void Deallocate(void* Item, size_t Size);

  TFSSelectionBase* Selection = nullptr;
  TFSDriveBase* Drive = nullptr;
  TFSFolder* Parent = nullptr;
  TFSName Name;
  // The window's icon of the item (an index into its icon list), -1 until it is known. The small fields come
  // last and pack with those of the derived items: a file item stays within 88 bytes (a listing holds one per
  // file).
  int16_t ImageIndex = -1;
  bool Exists = false;
  bool Marked = false;
  bool Unmarked = false;

  virtual bool IsFolder() const { return false; }
  // The full path; with WithSlash a folder's path ends in "/".
  virtual std::u16string GetPath(bool WithSlash) const;
  // What follows this item's name in the paths of the items below it ("/" for a folder, "::" for an archive).
  virtual std::u16string_view LevelEnd() const { return {}; }
  // False for the items that name their own path (drives and the network's nodes): the paths below them start
  // with theirs.
  virtual bool PathFromParent() const { return true; }
  // The path below Base (which must be an ancestor), "" for Base itself.
  std::u16string GetRelativePath(const TFSItem* Base, bool WithSlash) const;
  bool IsAncestorOf(const TFSItem* Item) const;
  virtual void ClearMarks(bool ClearMarked, bool ClearUnmarked, bool Locked) = 0;
  virtual void UpdateIncluded(bool NotifyParent, bool Recurse, bool Locked) = 0;
  virtual void ClearIncluded() = 0;
  plat::TtdReadWriteSync* DriveLock() const;
};

// What a file item holds only in some runs: its date and size (a windowless search may never read them), and the
// results entries that stand for it (a run that lets go of each file's entry links a file only while it is
// searched). Kept beside the item, in its selection's pool, while any of it is set.
struct TFSFileInfo {
  TDateTime FileDate = 0;
  int64_t FileSize = 0;
  // In a copied tree the entries may be shared with the file they were copied from.
  TResultsLink<TResultsFileSource> SourceResults;
  TResultsLink<TResultsFileTarget> TargetResults;
};

class TFSFile : public TFSItem {
 public:
  using TFSItem::TFSItem;
  // Results entries that stand for this file forget it: an entry may outlive the tree.
  ~TFSFile() override;
  // The one-byte fields come first: they fill the item's tail padding (a listing holds one file item per file).
  TArchiveFormat Compressed = afNone;
  bool Included = false;
  bool Matched = false;

  TDateTime FileDate() const { return info_ ? info_->FileDate : 0; }
  int64_t FileSize() const { return info_ ? info_->FileSize : 0; }
  TResultsFileSource* SourceResults() const { return info_ ? info_->SourceResults.get() : nullptr; }
  TResultsFileTarget* TargetResults() const { return info_ ? info_->TargetResults.get() : nullptr; }
  void SetFileInfo(TDateTime Date, int64_t Size);
  void SetFileDate(TDateTime Date) { SetFileInfo(Date, FileSize()); }
  void SetFileSize(int64_t Size) { SetFileInfo(FileDate(), Size); }
  void SetSourceResults(TResultsFileSource* Entry);
  void SetTargetResults(TResultsFileTarget* Entry);
  // Whether the side record is held (for tests).
  bool HoldsInfo() const { return info_ != nullptr; }

  bool HasResults() const { return SourceResults() != nullptr || TargetResults() != nullptr; }
  void ClearMarks(bool ClearMarked, bool ClearUnmarked, bool Locked) override;
  void UpdateIncluded(bool NotifyParent, bool Recurse, bool Locked) override;
  void ClearIncluded() override { Included = false; }
  // Keeps only name, existence, date, size and format.
  void ClearAll();
  // Whether the date and size filters of the selection let an otherwise included file through.
  bool PassesFilters() const;
  // The "file" element; WithState adds existence, date, size, format and inclusion.
  void WriteXML(TTarvexXMLWriter& Writer, bool WithState) const;
  // Reads the "file" element whose start tag was just read.
  void ReadXML(TTarvexXMLReader& Reader);
  // Takes the stored state of a file read on its own (name excepted).
  void TakeFrom(const TFSFile& Source);

 private:
  // The side record, made on the first write of a value and let go once all its values are back to none.
  TFSFileInfo* Info();
  void DropInfoIfEmpty();
  TFSFileInfo* info_ = nullptr;
};

// The callbacks of a glob. OnFolderStart answers false to stop the glob of that folder; OnFolderDone gets the
// folder's own included files and their size (those of folders below it are reported with them) and the number
// of its files, and answers false to abort the whole glob (the silent abort); OnError receives the failures of
// folders. OnFolderListed comes just before OnFolderDone, under the drive's lock, with the folder whose
// children are all globbed: the glob never changes the folder's own files again (their inclusion is final),
// so a caller may hand them on while the glob goes on with other folders.
struct TFSGlobCallbacks {
  std::function<void(const std::u16string& Path, const std::u16string& Message)> OnError;
  std::function<bool(int32_t IncludedFiles, int32_t Files, int64_t IncludedSize)> OnFolderDone;
  std::function<void(TFSFolder& Folder)> OnFolderListed;
  // Called after OnFolderListed while the glob has let its drive's lock go (only a glob that takes the lock
  // itself lets it go): what must not run under that lock (adding to a run's results) is done here.
  std::function<void()> OnFolderReleased;
  std::function<bool(const std::u16string& Path)> OnFolderStart;
  // Lists a plain folder in place of plat::ListFolder, with its contract (listers that read ahead of the glob).
  std::function<bool(const std::u16string& Path, bool IncludeHidden, std::vector<plat::TDirEntry>& Entries,
                     std::u16string& Error)>
      ListFolder;
  // ListFolder hands the entries as PrepareListing leaves them: the listers do that work on their own threads,
  // and the glob, which builds the tree alone, does not repeat it.
  bool ListsPrepared = false;
  // A plain folder the glob will list later; called in the reverse of the order the glob comes to them, so the
  // last one named is the next one listed.
  std::function<void(const std::u16string& Path)> OnFolderAhead;
  // The glob of a tree still being copied (TFSCopyProgress::Await): called with a folder before the glob reads
  // its children, and with nullptr before it changes more than that folder's own lists; returns once that much
  // of the copy is in place.
  std::function<void(const TFSFolder* Folder)> AwaitCopy;
};

// Raised by Glob when OnFolderDone asks to abort; never reaches OnError.
struct EFSGlobAbort {};

// A folder's entries as a scan takes them: without those the permanent exclusions leave out (folders and links
// to folders by the folder masks, files by the file masks; other entries stay), in name order
// (plat::CompareFileNames). FolderPath is the folder's path with its final slash. Safe on any thread.
void PrepareListing(const std::u16string& FolderPath, std::vector<plat::TDirEntry>& Entries);

class TFSFolder : public TFSItem {
 public:
  using TFSItem::TFSItem;
  ~TFSFolder() override;

  bool HasMarks = false;
  bool HasIncluded = false;
  bool HasResults = false;
  int32_t IncludedFiles = 0;
  // Files the last scan listed and made no item for: a recursive scan that keeps no listing leaves out the new
  // files its marked folder's masks and the selection's filters exclude (see ScanListed).
  int32_t FilesLeftOut = 0;
  int32_t MatchedFiles = 0;
  int32_t MatchCount = 0;
  int64_t IncludedSize = 0;
  std::u16string IncludeMasks, ExcludeMasks;
  bool RegexMasks = false;
  std::unique_ptr<TFileMasks> IncludeFileMasks, ExcludeFileMasks;
  std::vector<std::unique_ptr<TFSFolder>> Folders;
  std::vector<std::unique_ptr<TFSFile>> Files;
  bool Scanned = false;
  bool Recurse = false;
  // Names of the links to folders that the last listing found, in the order of the child lists. They are shown
  // to the user but are no items: nothing marks, searches or descends them (a link to an ancestor or to "/"
  // would otherwise walk the disk for ever or leave the selection).
  std::vector<std::u16string> FolderLinks;

  bool IsFolder() const override { return true; }
  std::u16string_view LevelEnd() const override { return u"/"; }
  int GetFolderCount() const { return static_cast<int>(Folders.size()); }
  TFSFolder* GetFolder(int Index) const { return Folders[Index].get(); }
  int GetFileCount() const { return static_cast<int>(Files.size()); }
  TFSFile* GetFile(int Index) const { return Files[Index].get(); }
  bool HasChild(const TFSItem* Item) const { return Item && Item->Parent == this; }

  // Binary search in a sorted child list: the item or nullptr, and the index to insert at.
  template <class T>
  static T* FindChild(const std::vector<std::unique_ptr<T>>& List, std::u16string_view Name, size_t& Index);
  // A new child of the kind, inserted at its sorted place (or the one already there).
  TFSFolder* AddFolder(std::u16string_view Name);
  TFSFile* AddFile(std::u16string_view Name);

  TFSFolder* MarkedAncestor(bool RecursiveOnly);
  // One step of MarkedAncestor: what this folder says on its own (archives have rules of their own), and
  // whether the step above asks for recursion only.
  enum class TMarkStep : uint8_t { Stop, Found, Up };
  virtual TMarkStep MarkStep(bool RecursiveOnly, bool& NextRecursiveOnly) const;
  // Whether the masks decide; Included tells how.
  bool MatchesMasks(std::u16string_view RelativePath, std::u16string_view Name, bool& Included);
  // Whether the masks take every file below the folder (no exclusions; none, "*" or "*.*" to include).
  bool MasksTakeEveryFile() const;
  void SetMasks(const std::u16string& Include, const std::u16string& Exclude, bool Locked, bool DropInvalid,
                bool Regex);
  bool CheckMasks(bool& InInclude, std::u16string& ErrorText, bool Locked, int& ErrorPos, int& ErrorLen);
  void UpdateMasks(bool Recursive);

  void ClearMarks(bool ClearMarked, bool ClearUnmarked, bool Locked) override;
  void UpdateIncluded(bool NotifyParent, bool Recurse, bool Locked) override;
  void ClearIncluded() override;
  void ClearScanned();
  void Clear();
  void DetachResults();
  void MarkMatched();
  void UnmarkMatched();
  void CountMatched(bool Recursive);
  void PruneMissing();
  void Prune();
  TFSItem* FirstMarkedItem();

  // Reads the folder from disk (see the notes in the source).
  void Scan(bool Recurse, bool HasMarkedAncestor, bool HasRecursiveAncestor);
  void Glob(bool Recurse, bool Locked, const TFSGlobCallbacks& Callbacks);
  TFSItem* FindPath(std::u16string_view Path, bool AcceptFolder, bool Locked, bool ScanFound, bool Create,
                    bool CheckDisk);

  TFSFile* FirstIncludedFile(bool Locked);
  TFSFile* NextIncludedFile(TFSFile* Item, bool Locked);
  // The items a run hands out, in tree order: included files, and archives with anything included as one unit
  // each (a TFSFile or a TFSArchive); the walk never goes into an archive. Item lies below this folder.
  TFSItem* FirstIncludedItem(bool Locked);
  TFSItem* NextIncludedItem(TFSItem* Item, bool Locked);
  // The archives among the items a run hands out (those of FirstIncludedItem and NextIncludedItem), in tree order.
  std::vector<TFSItem*> IncludedArchives(bool Locked);
  // Counts all files below and sums their sizes; with Scan, unlisted folders are listed first. Complete is
  // false when a folder below was never listed; AnyScanned tells whether any was.
  int32_t CountFiles(bool Scan, bool Locked, int64_t& Size, bool& Complete, bool& AnyScanned);
  std::u16string GetFileCountText(bool Scan, bool MultiLine);

  // Copies: a new item of the same class, name and existence; the tree below by the mode (nullptr when
  // the folder does not qualify and CopyAll is off); the children only; a merge of another tree into this.
  virtual std::unique_ptr<TFSFolder> CreateCopy(TFSFolder* NewParent) const;
  TFSFolder* CopyTree(TFSFolder* NewParent, TFSCopyMode Mode, bool CopyAll);
  // With Progress (modes whose marks need nothing from below: fcmAll, fcmTakeResults, fcmMarks) each copied folder
  // is published as soon as its children are in place, in tree order.
  void CopyChildren(TFSFolder* Dest, TFSCopyMode Mode, bool CopyAll, TFSCopyProgress* Progress = nullptr);
  void MergeFrom(TFSFolder& Source, TFSCopyMode Mode);
  // The folder's own marks, masks, flags and totals from Source by the mode (children must be in place);
  // Source gives up its results entries in fcmTakeResults.
  virtual void CopyMarksFrom(TFSFolder& Source, TFSCopyMode Mode);
  virtual bool QualifiesForCopy(TFSCopyMode Mode) const;
  // The flags and totals of this folder from its children as they stand (nothing is recomputed below).
  virtual void SumTotals();
  // A new, empty subfolder of the class this folder holds (folders inside archives are archive folders).
  virtual std::unique_ptr<TFSFolder> MakeChildFolder();
  // The archive this folder lies in (an archive's own is itself); nullptr outside archives.
  virtual class TFSArchive* ArchiveOfFolder() const { return nullptr; }
  virtual bool IsArchive() const { return false; }
  // Called when a glob has finished this folder and its children.
  virtual void GlobDone() {}
  // Stored form hooks of derived items: attributes written before "name", one attribute read (false when it
  // is not one of theirs), and the last step of reading.
  virtual void WriteLeadingAttributes(TTarvexXMLWriter& /*Writer*/, TFSSaveScope /*Scope*/) const {}
  virtual bool ReadOwnAttribute(TVQXMLReader& /*Reader*/) { return false; }
  virtual void FinishRead() {}
  // Inserts a child at its sorted place (or returns the one of that name already there).
  TFSFolder* AdoptFolder(std::unique_ptr<TFSFolder> Child);

  // The element of this folder and the items below it that the scope keeps.
  void SaveToXML(TTarvexXMLWriter& Writer, TFSSaveScope Scope) const;
  // Reads attributes and children of the element whose start tag was just read.
  void ReadXML(TTarvexXMLReader& Reader);
  // Takes marks, masks and children of a folder read on its own (name excepted).
  void TakeFrom(TFSFolder& Source);
  virtual std::string_view ElementName() const { return "folder"; }
  virtual std::u16string_view ElementName16() const { return u"folder"; }
  virtual std::u16string_view TypeName() const { return u"FSFolder"; }

 protected:
  // The walks behind the public operations, with the lock held by the caller.
  void ClearMarksLocked(bool ClearMarked, bool ClearUnmarked);
  void UpdateIncludedLocked(bool Recurse);
  void GlobLocked(bool Recurse, const TFSGlobCallbacks& Callbacks);
  TFSFile* FirstIncludedFileLocked();
  bool HasMarkedFile() const;
  // Scan that tells whether the folder could be listed (Error: why not).
  virtual bool ScanFolder(bool Recurse, bool HasMarkedAncestor, bool HasRecursiveAncestor, std::u16string& Error);
  // The scan of a plain folder on disk, its entries read by the glob's ListFolder (plat::ListFolder when none).
  bool ScanListed(bool Recurse, bool HasMarkedAncestor, bool HasRecursiveAncestor, std::u16string& Error,
                  const TFSGlobCallbacks* Glob);
};

// A new item of class T below Parent (its constructor's first argument), in the pool of Parent's selection.
template <class T, class... A>
std::unique_ptr<T> MakeFSItem(TFSFolder* Parent, A&&... Args) {
  void* memory = TFSItem::Allocate(sizeof(T), Parent ? Parent->Selection : nullptr);
  try {
    return std::unique_ptr<T>(::new (memory) T(Parent, std::forward<A>(Args)...));
  } catch (...) {
    TFSItem::Deallocate(memory, sizeof(T));
    throw;
  }
}

// The top of a tree: owns the lock that guards it. Its name is its root ("/").
class TFSDriveBase : public TFSFolder {
 public:
  explicit TFSDriveBase(TFSSelectionBase* Selection, std::u16string RootName);
  std::u16string GetPath(bool WithSlash) const override;
  bool PathFromParent() const override { return false; }
  std::string_view ElementName() const override { return "drive"; }
  std::u16string_view ElementName16() const override { return u"drive"; }
  std::u16string_view TypeName() const override { return u"FSDrive"; }
  std::unique_ptr<plat::TtdReadWriteSync> Lock;  // nullptr when the selection is not thread-safe
  bool WatchFailed = false;                      // watching could not start: the drive keeps no listings
  // Starts watching a folder that was just listed (drives that can be watched override it).
  virtual void Watch(TFSFolder* /*Folder*/) {}
  // Whether the drive lies elsewhere than on this machine's disks (its listings are not to be trusted).
  virtual bool IsRemote() const { return WatchFailed; }
};

// A top drive. Change watching: Watch(Folder) asks AddWatch (the selection's inotify watcher) to watch a
// scanned folder; when that fails, WatchFailed is set, listings of the drive are no longer kept, and the drive
// is not watched again. The watcher hands its reports to HandleChanges: a changed folder loses Scanned (so it
// is listed again); while the selection defers changes they queue in PendingFolders until
// ApplyPendingChanges; an overflow (reports were lost) clears Scanned of the whole drive. Lock order: the
// pending lock before the drive's lock.
class TFSDrive : public TFSDriveBase {
 public:
  explicit TFSDrive(TFSSelectionBase* Selection) : TFSDriveBase(Selection, u"/") {}
  // A share of a server (named by its share name); its path is the server's followed by a backslash and the name.
  explicit TFSDrive(TFSNetServer* Server, std::u16string ShareName = {});

  // Shown before the drive's name (which then follows in parentheses): the volume label, or the remote
  // path (beginning with two backslashes) of a drive that stands for a network share.
  std::u16string Caption;
  std::u16string GetPath(bool WithSlash) const override;
  bool IsRemote() const override;
  std::unique_ptr<TFSFolder> CreateCopy(TFSFolder* NewParent) const override;

  std::function<bool(const std::u16string& Folder)> AddWatch;
  // Folders (paths below the root, no trailing "/") reported while changes are deferred; sorted, unique.
  std::vector<std::u16string> PendingFolders;
  bool PendingOverflow = false;  // reports were lost while deferred
  std::mutex PendingLock;

  void Watch(TFSFolder* Folder) override;
  void HandleChanges(const std::vector<plat::TFolderChange>& Changes);
  void QueueChangedFolder(std::u16string_view Folder);
  void ApplyPendingChanges();
  // Clears Scanned of the folder at Folder (below the root; "" for the root); items are never created.
  void FolderChanged(std::u16string_view Folder, bool Locked);
  // Relative form of a full path below this drive's root; false when it lies elsewhere.
  bool RelativeToRoot(std::u16string_view Path, std::u16string& Relative) const;

 private:
  void QueueLocked(std::u16string_view Folder);  // PendingLock held
  // Queues the change when the selection defers changes; false when it is to be applied now.
  bool DeferChange(const plat::TFolderChange& Change, const std::u16string& Relative);
};

// The network node and its servers. Stored documents name servers and their shares ("\\server\share");
// here no network is enumerated and no login is ever asked, so the node only holds what documents bring,
// and a listing of it finds nothing. The super nodes hold their children in Folders.
class TFSSuperNode : public TFSFolder {
 public:
  using TFSFolder::TFSFolder;
  bool PathFromParent() const override { return false; }
  std::mutex MaskLock;  // guards the masks of the node
};

class TFSNetwork : public TFSSuperNode {
 public:
  explicit TFSNetwork(TFSSelectionBase* Selection);
  std::u16string GetPath(bool /*WithSlash*/) const override { return {}; }
  std::string_view ElementName() const override { return "network"; }
  std::u16string_view ElementName16() const override { return u"network"; }
  std::u16string_view TypeName() const override { return u"FSNetwork"; }
  TFSNetServer* GetServer(int Index) const;
  // A listing of the network: enumeration finds nothing here (it only counts as started), and the servers
  // of documents are not listed, so nothing is asked of the user from a listing thread.
  void Glob(bool Recurse);
  // The "network" element (no name) with the servers the scope keeps; false when the node does not qualify.
  void SaveToXML(TTarvexXMLWriter& Writer, TFSSaveScope Scope) const;
  // Reads attributes and "server" children of the "network" element whose start tag was just read.
  void ReadXML(TTarvexXMLReader& Reader);
};

class TFSNetServer : public TFSSuperNode {
 public:
  explicit TFSNetServer(TFSNetwork* Network) : TFSSuperNode(Network) {}
  std::u16string GetPath(bool WithSlash) const override { return WithSlash ? Name + u"\\" : Name.Str(); }
  std::string_view ElementName() const override { return "server"; }
  std::u16string_view ElementName16() const override { return u"server"; }
  std::u16string_view TypeName() const override { return u"FSNetServer"; }
  TFSDrive* GetShare(int Index) const;
  // Reads the "server" element whose start tag was just read: "name" required, "drive" children only.
  void ReadXML(TTarvexXMLReader& Reader);
};

// The thread that watches one drive's scanned folders: it runs an inotify watcher on an event loop of its
// own, serves the drive's AddWatch (from any thread, without waiting for the loop) and hands the watcher's
// reports to the drive's HandleChanges. The drive must outlive the thread; destroy the thread while no
// listing of the drive runs. Raises EInOutError when the loop or the watcher cannot be made.
class TFSWatchThread {
 public:
  explicit TFSWatchThread(TFSDrive& Drive);
  ~TFSWatchThread();
  TFSWatchThread(const TFSWatchThread&) = delete;
  TFSWatchThread& operator=(const TFSWatchThread&) = delete;

 private:
  void Execute(std::promise<void>& Started);

  TFSDrive& drive_;
  plat::TEventLoop* loop_ = nullptr;         // owned by the thread
  plat::TFolderWatcher* watcher_ = nullptr;  // owned by the thread
  std::thread thread_;
};

// Whether a folder belongs in a stored document of the scope.
bool QualifiesForSave(const TFSFolder& F, TFSSaveScope Scope);
// Whether the selection's filters (time span, size limits) let a file of this date and size through.
bool PassesSelectionFilters(const TFSSelectionBase* Selection, TDateTime Date, int64_t Size);
// Whether PassesSelectionFilters looks at the date or the size at all.
bool SelectionFiltersNeedInfo(const TFSSelectionBase* Selection);
// Whether a glob of Root may leave files out by their names: a marked folder below it (or the selection's global
// masks) has masks that do not take every file.
bool MasksMayLeaveFilesOut(const TFSSelectionBase* Selection, const TFSFolder& Root);
// Whether an item is included as a file (marks, marked ancestor and its masks, results-only, filters).
bool ComputeFileInclusion(const TFSItem& Item, TDateTime Date, int64_t Size, TArchiveFormat Compressed, bool Matched);
// Whether a file with no mark of its own, at RelativePath below MarkedFolder (its nearest marked ancestor), is
// included: the folder's masks, archives searched or not, the filters.
bool IncludedBelowMark(const TFSSelectionBase* Selection, TFSFolder& MarkedFolder, std::u16string_view RelativePath,
                       std::u16string_view Name, TDateTime Date, int64_t Size, TArchiveFormat Compressed);

// Tree order for results: -1, 0 or 1.
int CompareItems(const TFSItem* A, const TFSItem* B);
// The same order over chains of items from the root down to the item (AppendItemChain), for sorts that compare
// each item many times: the chains are walked once, under the drive's lock, and compared without it (an item's
// name and kind never change once it is in the tree).
int CompareItemChains(std::span<const TFSItem* const> A, std::span<const TFSItem* const> B);
// Appends Item's chain from the root down to Item.
void AppendItemChain(const TFSItem* Item, std::vector<const TFSItem*>& Chain);
// The 1-based position of the first colon of the last "::" that starts at position 3 or later; 0 when none.
int FindArchiveSeparator(std::u16string_view Path);

// Budget of folder levels a walk goes down (deeper folders are left out of walks and scans).
inline constexpr int kFSMaxDepth = 4096;
