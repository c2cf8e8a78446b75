// Archives as folders: the process-wide list of open archives, shared by every thread that reads or changes
// files inside them.
//
// A file inside an archive has the archive's path, "::" and its path inside the archive ("/data/a.zip::docs/b.txt");
// archives nest ("/data/a.zip::inner.tar::x.txt"). TListedArchive is one open archive: its entries as items, the
// files extracted from it, and the changes (added, replaced, deleted, renamed items) not yet written. TArchiveList
// (the one object ArchiveList) hands out open archives by path with reference counts: the first acquisition opens
// and lists an archive, later ones share it, and the last release writes the changes (a nested archive into its
// temporary copy, which then goes back into its parent) and frees it.
//
// Sound forms kept throughout:
// - Entry names that are absolute, carry a drive, hold "." or ".." levels, empty levels or "::" are not listed
//   (each leaves a note in SkippedEntries); links, hard links and devices are never listed as items. Such
//   entries are still copied unchanged when the archive is written back.
// - Item names are compared as file names are on this system (letter case counts).
// - Nesting depth and extracted bytes are capped (MaxNesting, MaxItemBytes, and MaxArchiveBytes with the expansion
//   ratio for a top-level archive and everything nested in it, over all their openings, with MaxSeconds for the
//   openings of the nested ones); exceeding a cap raises plat::EArchiveLimit (EArchiveBudgetSpent for the shared
//   budget, naming the top-level file), a per-file error of the caller that reports the archive as skipped with the
//   reason, once for a top-level file (ClaimLimitReport).
// - A changed archive is written out of place and renamed over the old one; a failure leaves the old archive.
// - A release with Discard puts every file that AddFile moved aside (Take with Snapshot) back where it was.
// - DeleteIfEmpty deletes only an archive that this process created or emptied by its own deletions.
//
// Locks: the list's mutex guards the list and every reference count, and is never held while an archive is
// opened, listed, extracted or written: an entry being opened or closed is marked busy and others acquiring
// its path wait for it. Each archive's own mutex serialises its item operations. Order: list, then archive.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "model/TarvexWords.h"
#include "platform/archive.h"
#include "platform/datetime.h"
#include "platform/exceptions.h"
#include "platform/fileinfo.h"
#include "platform/lockrules.h"

// The date archive listings use for "no date": 1980-01-01.
inline constexpr TDateTime ArchiveNoDate = 29221.0;

// Budgets; ArchiveList copies them into fields that tests can lower.
inline constexpr int kArchiveMaxNesting = 8;                        // "::" levels in one path
inline constexpr int64_t kArchiveMaxItemBytes = int64_t{16} << 30;  // one extracted entry
// Everything extracted from one top-level archive and the archives nested in it, together: at most the hard
// cap, and no more than kArchiveExpansionRatio times the top-level file's size unless that is below the floor.
// A small file of nested archives (a decompression bomb) thus stops after about a gigabyte, while a large archive
// of ordinary compressed text keeps room for what it holds.
inline constexpr int64_t kArchiveMaxArchiveBytes = int64_t{64} << 30;
inline constexpr int64_t kArchiveExpansionRatio = 256;
inline constexpr int64_t kArchiveMinExpansionBytes = int64_t{1} << 30;
// How long the openings and releases of archives nested in one top-level archive may take together (each opening
// extracts the nested archive from its outer ones and lists it): a small file of archives nested deep and wide
// spends its time there, while the search of the members themselves is not counted.
inline constexpr int64_t kArchiveMaxSeconds = 5;
// What a top-level archive has extracted is remembered across its openings (a listing of the archives nested in
// it opens the outer ones again for each) until none of them is open and none was used for this long.
inline constexpr int64_t kArchiveAccountIdleMs = 5000;

inline constexpr char16_t kArchivePasswordMessage[] = u"Archive is password-protected";
// The suffix of a file that AddFile moved aside, followed by a number.
inline constexpr char16_t kArchiveAsideSuffix[] = u".~Tarvex~Archive~";

// The budget of a top-level archive is spent (its bytes or its time): nothing more is extracted from it or from
// the archives nested in it until it is left alone for a while. The message names the top-level archive.
class EArchiveBudgetSpent : public plat::EArchiveLimit {
 public:
  using plat::EArchiveLimit::EArchiveLimit;
};

// What a top-level archive file and every archive nested in it have extracted, over all their openings.
struct TArchiveAccount {
  int64_t Budget = 0;                   // bytes, fixed when the account is made
  int64_t FileSize = 0;                 // of the top-level file then: another file of its name gets a new account
  struct timespec LastWrite {};         // likewise
  std::atomic<int64_t> Bytes{0};        // extracted so far
  std::atomic<int64_t> NestedNanos{0};  // spent opening and releasing the archives nested in it
  plat::TMutex Lock;                    // a leaf: guards what follows
  std::chrono::steady_clock::time_point LastUse TV_GUARDED_BY(Lock);
  std::u16string Spent TV_GUARDED_BY(Lock);   // why the budget is spent; empty while it is not
  bool Reported TV_GUARDED_BY(Lock) = false;  // a caller said it reports the spent budget (ClaimLimitReport)
};

// An encrypted entry was to be extracted.
class EArchivePassword : public Exception {
 public:
  EArchivePassword() : Exception(std::u16string(kArchivePasswordMessage)) {}
};

// The format of an archive file by its name: the preferences' archive masks, or built-in defaults when no
// preferences are set.
TArchiveFormat ArchiveFormatOfName(std::u16string_view Path, std::u16string_view Name);
// The built-in rules: the usual extensions of each format.
TArchiveFormat DefaultArchiveFormatOfName(std::u16string_view Name);
// Whether archives of the format can be written.
bool IsWritableArchiveFormat(TArchiveFormat Format);

// Checks an entry name of an archive. Backslashes count as separators, a leading "./" is dropped and a
// trailing "/" (a folder entry) is dropped; Clean receives the result with "/" separators. False (with Reason)
// for a name that must not become an item: empty, absolute, with a drive, with ".", ".." or empty levels,
// with "::" or a NUL.
bool CheckArchiveEntryName(std::u16string_view Name, std::u16string& Clean, std::u16string& Reason);

// The SourceIndex of an item added anew: it goes after the entries of the archive on disk.
inline constexpr size_t kNoArchiveSource = SIZE_MAX;

struct TListedArchiveItem {
  std::u16string PackedName;  // path inside the archive, "/" separators
  int64_t Size = 0;
  TDateTime Date = ArchiveNoDate;  // ArchiveNoDate when the entry has none
  bool Encrypted = false;
  bool IsFolder = false;  // a folder entry
  int Mode = -1;          // the stored permission bits; -1: none stored
  // Where the content comes from when the archive is written: an entry of the archive on disk, or a file. A file
  // that replaced an entry keeps that entry's SourceIndex as its place, so that the archive keeps its order.
  bool FromSource = true;
  size_t SourceIndex = kNoArchiveSource;
  std::u16string File;
  // For a file that replaced an entry: that entry's stored name ("./a.txt" for "a.txt"), written again as long
  // as the item keeps the name; empty otherwise.
  std::string StoredName;
  // For the second and later entries of one name: the name all of them have in the archive, while PackedName is
  // the name this one is listed under, with its order ("dup (2).txt"). Each is searched, replaced and written back
  // under the name it has, in its place.
  std::u16string NameInFile;
  std::u16string Extracted;  // a pre-extracted temporary file, or empty
};

// The listed name of the Order-th entry (2, 3, ...) of the name PackedName: the order before the extension of its
// last level ("dir/a (2).txt"), so that masks and formats by extension still apply.
std::u16string DuplicateEntryName(std::u16string_view PackedName, int Order);

class TArchiveList;

class TListedArchive {
 public:
  TListedArchive(const TListedArchive&) = delete;
  TListedArchive& operator=(const TListedArchive&) = delete;
  ~TListedArchive();

  // --- Set when opened; read without the lock afterwards ---
  TArchiveFormat Format = afNone;
  bool CreatedNew = false;
  std::u16string ArchiveFile;  // the file opened: for a nested archive its temporary copy
  std::u16string LogicalPath;  // the path it is known by
  TListedArchive* Parent = nullptr;
  std::u16string InnerName;  // its path inside Parent
  std::u16string ErrorText;  // why opening failed
  bool Opened = false;
  bool ReadOnly = false;                       // the file (or the parent's) is read-only
  bool OpenedReadOnly = false;                 // no changes can be made
  std::vector<std::u16string> SkippedEntries;  // "name: reason" of entries left out of the listing

  // --- Every operation below takes the archive's lock ---
  bool Modified() const;
  bool Pending() const;
  int ItemCount() const;
  TListedArchiveItem GetItem(int Index) const;
  // The index whose packed name equals PackedName as file names compare; -1 when none. Entries that share a name
  // in the archive are listed under names of their own (TListedArchiveItem::NameInFile).
  int IndexOfItem(std::u16string_view PackedName) const;
  // The item's content in a file: a file pre-extracted by ExtractItems, else a new "tvz" temporary file. Unless
  // KeepListed the caller owns the file afterwards (it leaves TempFiles). Raises EArchivePassword for an
  // encrypted item, plat::EArchiveLimit past a budget.
  void ExtractItem(int Index, bool KeepListed, std::u16string& FileName);
  // Extracts, in one pass, every item named in Names that has no extracted file yet, each into a "tvz"
  // temporary file kept in TempFiles.
  void ExtractItems(const std::vector<std::u16string>& Names);
  // Reads the items Hand and Keep (indexes) from the archive on disk in one pass in stored order. Each item of
  // Hand goes to Done as soon as it is read, while the pass waits: in memory (an array from Allocate) when its
  // size is at most MemoryBound, else in a "tvz" temporary file (Done clears Data.File to keep it, else it is
  // deleted). ReadAhead: as plat::ReadArchiveEntries (Allocate is then not used). Each item of Keep is
  // extracted into a temporary file kept for ExtractItem, as ExtractItems does. The archive's lock is not held
  // while Done runs, so Done may work on the archive. Items of Hand that the pass cannot give (not in the file on
  // disk, or extracted already) are put in Left for ExtractItem. A damaged item goes to Damaged and the pass goes
  // on after it. Raises EArchivePassword for an encrypted item (before anything is read) and plat::EArchiveLimit
  // past a budget, plat::EArchiveError when the archive cannot be read on.
  void ReadItems(const std::vector<int>& Hand, const std::vector<int>& Keep, int64_t MemoryBound, int64_t ReadAhead,
                 const std::function<std::shared_ptr<uint8_t[]>(size_t)>& Allocate,
                 const std::function<void(int Index, plat::TArchiveEntryData& Data)>& Done,
                 const std::function<void(int Index, const plat::EArchiveError& Error)>& Damaged,
                 std::vector<int>& Left);
  // The item's content in FileName (a pre-extracted file is moved there), replacing what was there.
  void ExtractItemTo(int Index, const std::u16string& FileName);
  // Adds FileName under PackedName, replacing an item of that name. Snapshot: the archive works on a private
  // copy (Take moves the file aside to FileName + ".~Tarvex~Archive~" + n, else it is copied); without
  // Snapshot FileName itself is added, and Take makes it the archive's to delete when closed.
  void AddFile(const std::u16string& FileName, const std::u16string& PackedName, bool Take, bool Snapshot);
  void DeleteItem(int Index);
  void RenameItem(int Index, const std::u16string& NewName);
  void RenameItemByName(std::u16string_view OldName, const std::u16string& NewName);
  bool IsOpenAndEmpty() const;
  bool ParentIsReadOnly() const;
  // Writes the changes when Commit (and there are any), deletes the temporary files; without Commit files
  // moved aside by AddFile go back.
  void Close(bool Commit);

 private:
  friend class TArchiveList;
  TListedArchive(TArchiveList& List, std::u16string ArchiveFile, std::u16string LogicalPath, std::u16string InnerName,
                 TListedArchive* Parent);
  void Open(bool Exists);
  void CheckWritable() const;
  void ExtractLocked(const std::vector<size_t>& Indexes);
  // The top-level archive this one lies in (itself for a top-level one), and its account.
  TListedArchive* Top();
  TArchiveAccount& Account() { return *Top()->account_; }
  // The bytes the account has left; raises EArchiveBudgetSpent when none (or it was spent before).
  int64_t BytesLeft();
  void DeleteTempFile(const std::u16string& Name);
  int IndexLocked(std::u16string_view PackedName) const;
  void ItemsChanged() { nameIndexValid_ = false; }
  // Item's name is left (renamed or deleted): remembered in vacated_.
  void Vacate(const TListedArchiveItem& Item);

  TArchiveList& list_;
  mutable std::mutex lock_;
  std::vector<TListedArchiveItem> items_;
  std::vector<size_t> hiddenSources_;     // entries not listed but kept when written back
  std::vector<std::string> sourceNames_;  // the stored name of every entry of the file on disk
  // A set: every extracted entry leaves it again, which a list would make quadratic in the number of entries.
  std::unordered_set<std::u16string> tempFiles_;
  // The last index of every packed name, built on first lookup and dropped whenever items_ changes.
  mutable std::unordered_map<std::u16string, size_t> nameIndex_;
  mutable bool nameIndexValid_ = false;
  std::vector<std::pair<std::u16string, std::u16string>> asides_;  // moved-aside file, original name
  // The names that renamed or deleted items left (a backup made by renaming the original, an undo deleting the
  // new content): an item added under such a name takes the place, stored name and permissions of the item that
  // had it, and one renamed to it its stored name.
  std::unordered_map<std::u16string, TListedArchiveItem> vacated_;
  bool modified_ = false;
  bool pending_ = false;
  bool deletedAny_ = false;  // this process deleted items of it
  // A top-level archive's account (shared with the list, which keeps it across openings); none for a nested one.
  std::shared_ptr<TArchiveAccount> account_;
  // Owned by the list's lock:
  int32_t refCount_ = 1;
  bool busy_ = false;  // being opened or closed outside the list's lock
  bool inList_ = false;
};

// The name the other parts of the system know the open archive by.
using TListedJclArchive = TListedArchive;

// What tells whether an archive file changed since it was listed: its status (identity, size, times) and its last
// bytes (a compressed stream ends with the check sum and length of all it holds, a zip with its directory).
struct TArchiveFileState {
  plat::TFileStatus Status;
  std::string Tail;
  bool operator==(const TArchiveFileState& B) const;
};
// False when the file is not a regular file that can be read.
bool ArchiveFileStateOf(const std::u16string& File, TArchiveFileState& State);

class TArchiveList {
 public:
  TArchiveList() = default;
  ~TArchiveList();
  TArchiveList(const TArchiveList&) = delete;
  TArchiveList& operator=(const TArchiveList&) = delete;

  // The open archive for Path with one more reference; nullptr when it does not exist (and Create is off) or,
  // nested, when its outer archive does not hold it. An archive that exists but cannot be opened is returned
  // with Opened false and ErrorText set. Create makes a missing archive (its folder too). A path nested deeper
  // than MaxNesting raises plat::EArchiveLimit; a failure to extract a nested archive is raised.
  TListedArchive* AcquireArchive(const std::u16string& Path, bool Create);
  // Drops one reference; true when it was the last one and the archive was written (unless Discard) and freed.
  bool ReleaseArchive(TListedArchive* Archive, bool DeleteIfEmpty, bool Discard);
  void AddReference(TListedArchive* Archive);
  // For each archive of List with more than one reference: drops one and takes it out of List.
  void DropExtraReferences(std::vector<TListedArchive*>& List);
  // Open archives in the list (tests).
  int Count();
  // The listing kept for File when the file is still in State (it is taken either way); false when none.
  bool TakeListing(const std::u16string& File, const TArchiveFileState& State,
                   std::vector<plat::TArchiveEntryInfo>& Entries);
  // Keeps a copy of File's listing, made when the file was in State, for its next opening (a few archives only).
  void KeepListing(const std::u16string& File, const TArchiveFileState& State,
                   const std::vector<plat::TArchiveEntryInfo>& Entries);

  int MaxNesting = kArchiveMaxNesting;
  int64_t MaxItemBytes = kArchiveMaxItemBytes;
  int64_t MaxArchiveBytes = kArchiveMaxArchiveBytes;
  int64_t ExpansionRatio = kArchiveExpansionRatio;
  int64_t MinExpansionBytes = kArchiveMinExpansionBytes;
  int64_t MaxSeconds = kArchiveMaxSeconds;
  std::chrono::milliseconds AccountIdle{kArchiveAccountIdleMs};

  // Whether the caller is to report an error of Path (an archive or a path inside one): true, except when the
  // budget of its top-level archive is spent and a caller already claimed that report, so that a file of many
  // nested archives gets one message, not one per archive.
  bool ClaimLimitReport(std::u16string_view Path);

 private:
  TListedArchive* AcquireLocked(std::unique_lock<std::mutex>& Hold, const std::u16string& Path, bool Create, int Depth);
  bool ReleaseLocked(std::unique_lock<std::mutex>& Hold, TListedArchive* Archive, bool DeleteIfEmpty, bool Discard);
  TListedArchive* FindLocked(std::u16string_view Path);
  // The account of the top-level archive File (made, or a kept one while the file is the same).
  std::shared_ptr<TArchiveAccount> AccountLocked(const std::u16string& File);
  std::unordered_map<std::u16string, std::shared_ptr<TArchiveAccount>> accounts_;
  void RemoveLocked(TListedArchive* Archive);

  struct TKeptListing {
    std::u16string File;
    TArchiveFileState State;
    std::vector<plat::TArchiveEntryInfo> Entries;
  };
  static constexpr size_t kKeptListings = 4;
  static constexpr size_t kKeptListingEntries = 1000000;

  std::mutex lock_;
  std::condition_variable idle_;                             // an entry stopped being busy
  plat::TMutex keptLock_;                                    // a leaf
  std::vector<TKeptListing> kept_ TV_GUARDED_BY(keptLock_);  // oldest first
  std::vector<std::unique_ptr<TListedArchive>> list_;
  std::vector<std::unique_ptr<TListedArchive>> unlisted_;  // entries for archives whose outer one is not open
};

// The process-wide list.
extern TArchiveList ArchiveList;

// Deletes the item of Archive named InnerPath when there is one.
void DeleteArchiveItem(const std::u16string& InnerPath, TListedArchive* Archive);
