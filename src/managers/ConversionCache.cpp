// The conversion cache: answering queries, recording outcomes, trimming, clearing, following a change of the
// cache folder, and turning the cache into its index and back.
#include "managers/ConversionCache.h"

#include <climits>
#include <cstdlib>
#include <iterator>

#include "platform/SafeFileWriter.h"
#include "platform/dirlist.h"
#include "platform/exceptions.h"
#include "platform/fileinfo.h"
#include "platform/filemove.h"
#include "platform/fileops.h"
#include "platform/paths.h"
#include "platform/storage.h"

namespace {

std::u16string SlotFolder(const TTarvexConvertPrefs& Paths, int32_t Id) {
  return plat::ExtractFilePath(Paths.CacheTextFileName(static_cast<uint32_t>(Id)));
}

void RemoveSlotFiles(const TTarvexConvertPrefs& Paths, int32_t Id) {
  plat::RemoveFile(Paths.CacheTextFileName(static_cast<uint32_t>(Id)));
  plat::RemoveFile(Paths.CacheHeaderFileName(static_cast<uint32_t>(Id)));
}

// Removes emptied slot subfolders while many items are deleted in list order: a folder is tried once the walk
// has left it, and the last one at the end (a folder that still holds files stays).
class TFolderSweeper {
 public:
  TFolderSweeper() = default;
  TFolderSweeper(const TFolderSweeper&) = delete;
  TFolderSweeper& operator=(const TFolderSweeper&) = delete;
  ~TFolderSweeper() { Finish(); }
  void Note(const std::u16string& Folder) {
    if (Folder == last_) return;
    Finish();
    last_ = Folder;
  }
  void Finish() {
    if (!last_.empty()) plat::RemoveEmptyFolder(last_);
    last_.clear();
  }

 private:
  std::u16string last_;
};

// Moves one slot file into the new cache folder. A file that is not there leaves nothing behind at the new
// place either (an older file of that name there would otherwise be taken for this item's).
bool MoveSlotFile(const std::u16string& From, const std::u16string& To) {
  if (!plat::FileExists(From)) {
    plat::RemoveFile(To);
    return true;
  }
  return plat::MoveOrCopyFile(From, To, true);
}

bool ValidOutcome(int32_t Code) { return Code >= coStored && Code <= kMaxRecordedStatus; }

}  // namespace

// ---- TConversionListCache ----

bool TConversionListCache::TNameOrder::operator()(std::u16string_view A, std::u16string_view B) const {
  return plat::CompareFileNames(A, B) < 0;
}

TConversionCacheItem* TConversionListCache::Find(std::u16string_view Name) const {
  auto it = byKey_.find(Name);
  return it == byKey_.end() ? nullptr : it->second->second.get();
}

TConversionCacheItem* TConversionListCache::FindId(int32_t Id) const {
  auto it = byId_.find(Id);
  return it == byId_.end() ? nullptr : it->second;
}

TConversionCacheItem& TConversionListCache::Add(std::unique_ptr<TConversionCacheItem> Item) {
  TConversionCacheItem& item = *Item;
  byId_[item.Id] = &item;
  auto it = byName_.emplace(item.Name, std::move(Item)).first;
  byKey_.emplace(std::u16string_view(it->first), it);
  return item;
}

void TConversionListCache::Remove(const TConversionCacheItem& Item) {
  byId_.erase(Item.Id);
  auto it = byKey_.find(std::u16string_view(Item.Name));
  if (it == byKey_.end()) return;
  const TOrdered::iterator entry = it->second;
  byKey_.erase(it);
  byName_.erase(entry);
}

void TConversionListCache::Clear() {
  byId_.clear();
  byKey_.clear();
  byName_.clear();
}

std::vector<TConversionCacheItem*> TConversionListCache::Items() const {
  std::vector<TConversionCacheItem*> items;
  items.reserve(byName_.size());
  for (const auto& entry : byName_) items.push_back(entry.second.get());
  return items;
}

// ---- TConversionCache ----

TConversionCache::TConversionCache(TTarvexConvertPrefs& Prefs) : prefs_(Prefs) {}

TConversionCache::~TConversionCache() = default;

TDateTime TConversionCache::Now() const { return plat::Now(); }

bool TConversionCache::SourceTime(const std::u16string& Path, TDateTime& Time) const {
  return plat::GetFileLastWriteTime(Path, Time);
}

bool TConversionCache::SameFileSystem(const std::u16string& A, const std::u16string& B) const {
  plat::TFileStatus a, b;
  return plat::GetFileStatus(A, a) && plat::GetFileStatus(B, b) && a.Identity.Device == b.Identity.Device;
}

void TConversionCache::Hold(TConversionCacheItem& Item, TCacheClient Client) {
  Release(Item);
  Item.Holder = Client;
  held_[Client].insert(&Item);
}

void TConversionCache::Release(TConversionCacheItem& Item) {
  if (Item.Holder == kNoCacheClient) return;
  auto it = held_.find(Item.Holder);
  if (it != held_.end()) {
    it->second.erase(&Item);
    if (it->second.empty()) held_.erase(it);
  }
  Item.Holder = kNoCacheClient;
}

size_t TConversionCache::HeldCount(TCacheClient Client) const {
  auto it = held_.find(Client);
  return it == held_.end() ? 0 : it->second.size();
}

void TConversionCache::StartConversion(TConversionCacheItem& Item) {
  // Whatever an earlier owner of the slot left (a lost item's text, a header file the new conversion may not
  // write) must not be read as this conversion's result.
  RemoveSlotFiles(prefs_, Item.Id);
  totalSize_ -= Item.Size;
  Item.Size = 0;
  Item.Status = csConverting;
  // Clearing and trimming remove emptied subfolders, so any slot may find its subfolder gone.
  const std::u16string folder = SlotFolder(prefs_, Item.Id);
  if (!plat::FolderExists(folder)) plat::ForceFolders(folder, 0700);
}

int32_t TConversionCache::Query(TCacheList Which, std::u16string_view Path, TCacheClient Client) {
  TConversionListCache& list = ListOf(Which);
  const TDateTime now = Now();
  TConversionCacheItem* item = list.Find(Path);
  if (item == nullptr) {
    // Nothing to convert for an empty name; and slot numbers do not run past the int32 range.
    if (Path.empty() || nextId_ == INT32_MAX) return csFailed;
    auto made = std::make_unique<TConversionCacheItem>();
    made->Name = std::u16string(Path);
    made->Id = nextId_++;
    made->LastUse = now;
    made->List = Which;
    TDateTime time = 0;
    made->FileTime = SourceTime(made->Name, time) ? time : 0;
    TConversionCacheItem& added = list.Add(std::move(made));
    Hold(added, Client);
    StartConversion(added);
    return -added.Id;
  }
  item->LastUse = now;
  if (item->Holder == Client) {
    if (item->Status == csConverting) return -item->Id;
    if (item->Status == csStored) return item->Id;
    return item->Status;
  }
  if (item->Holder != kNoCacheClient) return kCacheAnswerBusy;
  // Any change of the source's time (a newer save, or an older copy put back) makes the text stale, and a
  // verdict (no text, a password, a failure) too: the file may have been mended.
  TDateTime time = 0;
  if (SourceTime(item->Name, time) && time != item->FileTime) {
    Hold(*item, Client);
    item->FileTime = time;
    StartConversion(*item);
    return -item->Id;
  }
  if (item->Status != csStored) return item->Status;
  Hold(*item, Client);
  return item->Id;
}

int32_t TConversionCache::FailureSlot(TCacheList Which, std::u16string_view Path) const {
  const TConversionCacheItem* item = List(Which).Find(Path);
  return item && item->Status == csFailed && item->Holder == kNoCacheClient ? item->Id : csFailed;
}

int32_t TConversionCache::QueryByDataCode(uint32_t DataCode, std::u16string_view Path, TCacheClient Client) {
  if (DataCode == cdQueryConvert) return Query(TCacheList::Converter, Path, Client);
  if (DataCode == cdQueryIFilter) return Query(TCacheList::IFilter, Path, Client);
  if (DataCode == cdFailureConvert) return FailureSlot(TCacheList::Converter, Path);
  if (DataCode == cdFailureIFilter) return FailureSlot(TCacheList::IFilter, Path);
  return csFailed;
}

void TConversionCache::DeleteItem(TConversionCacheItem& Item, const TTarvexConvertPrefs& Paths) {
  RemoveSlotFiles(Paths, Item.Id);
  plat::RemoveEmptyFolder(SlotFolder(Paths, Item.Id));
  totalSize_ -= Item.Size;
  Release(Item);
  ListOf(Item.List).Remove(Item);
}

void TConversionCache::RecordOutcome(TCacheList Which, int32_t Answer, int32_t Code, TCacheClient Client) {
  if (Answer == INT32_MIN || !ValidOutcome(Code)) return;
  TConversionCacheItem* item = ListOf(Which).FindId(std::abs(Answer));
  // Only the client converting or reading the item reports on it.
  if (item == nullptr || item->Holder != Client) return;
  Release(*item);
  switch (Code) {
    case coStored: {
      plat::TFileStatus status;
      totalSize_ -= item->Size;
      item->Size =
          plat::GetFileStatus(prefs_.CacheTextFileName(static_cast<uint32_t>(item->Id)), status) ? status.Size : 0;
      totalSize_ += item->Size;
      item->Status = csStored;
      Trim(prefs_.ConvertCacheSizeMBRunning);
      break;
    }
    case coNotStored:
    case coAborted:
    case coCacheUnreadable: DeleteItem(*item, prefs_); break;
    case coCacheUsed:
      // Nothing was converted into a slot handed out for converting: nobody would ever store it.
      if (item->Status == csConverting) DeleteItem(*item, prefs_);
      break;
    default: item->Status = Code; break;
  }
}

void TConversionCache::ClientLeft(TCacheClient Client) {
  auto it = held_.find(Client);
  if (it == held_.end()) return;
  const std::vector<TConversionCacheItem*> items(it->second.begin(), it->second.end());
  for (TConversionCacheItem* item : items) {
    Release(*item);
    // A conversion nobody will report on would answer "busy" to every later query.
    if (item->Status == csConverting) DeleteItem(*item, prefs_);
  }
}

bool TConversionCache::LastClientLeft() {
  Trim(prefs_.ConvertCacheSizeMBPersist);
  return WriteIndex();
}

void TConversionCache::ResetIfEmpty() {
  if (!lists_[0].Empty() || !lists_[1].Empty()) return;
  nextId_ = kFirstCacheSlotId;
  totalSize_ = 0;
}

void TConversionCache::ClearWith(const TTarvexConvertPrefs& Paths) {
  for (TConversionListCache& list : lists_) {
    TFolderSweeper sweeper;
    const std::vector<TConversionCacheItem*> items = list.Items();
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
      TConversionCacheItem& item = **it;
      if (item.Holder != kNoCacheClient) continue;
      RemoveSlotFiles(Paths, item.Id);
      sweeper.Note(SlotFolder(Paths, item.Id));
      totalSize_ -= item.Size;
      list.Remove(item);
    }
  }
  ResetIfEmpty();
}

void TConversionCache::Clear() { ClearWith(prefs_); }

void TConversionCache::Trim(int64_t LimitMB) { TrimWith(LimitMB, prefs_); }

void TConversionCache::TrimWith(int64_t LimitMB, const TTarvexConvertPrefs& Paths) {
  if (lists_[0].Empty() && lists_[1].Empty()) return;
  if (LimitMB <= 0) {
    ClearWith(Paths);
    return;
  }
  const int64_t limit = LimitMB * 1024 * 1024;
  if (totalSize_ <= limit) return;
  // The unheld items with text, oldest use first (equal times in visiting order). Each candidate is first
  // counted as deleted; then the newest ones are given back as long as they still fit under the limit.
  std::multimap<TDateTime, TConversionCacheItem*> selection;
  int64_t remaining = totalSize_;
  for (TConversionListCache& list : lists_) {
    for (TConversionCacheItem* item : list.Items()) {
      if (item->Holder != kNoCacheClient || item->Size <= 0) continue;
      selection.emplace(item->LastUse, item);
      remaining -= item->Size;
      while (remaining < limit && !selection.empty()) {
        auto newest = std::prev(selection.end());
        if (remaining + newest->second->Size > limit) break;
        remaining += newest->second->Size;
        selection.erase(newest);
      }
    }
  }
  TFolderSweeper sweeper;
  for (auto it = selection.rbegin(); it != selection.rend(); ++it) {
    TConversionCacheItem& item = *it->second;
    if (remaining + item.Size < limit) {
      remaining += item.Size;
      continue;
    }
    RemoveSlotFiles(Paths, item.Id);
    sweeper.Note(SlotFolder(Paths, item.Id));
    ListOf(item.List).Remove(item);
  }
  sweeper.Finish();
  totalSize_ = remaining;
}

void TConversionCache::MoveCache(const TTarvexConvertPrefs& Old) {
  std::u16string lastMade;
  TFolderSweeper oldFolders;
  for (TConversionListCache& list : lists_) {
    const std::vector<TConversionCacheItem*> items = list.Items();
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
      TConversionCacheItem& item = **it;
      if (item.Holder != kNoCacheClient) continue;
      // The item may be removed below: what is needed of it afterwards is taken now.
      const int32_t slot = item.Id;
      const auto id = static_cast<uint32_t>(slot);
      const std::u16string newFolder = SlotFolder(prefs_, slot);
      if (newFolder != lastMade) {
        plat::ForceFolders(newFolder, 0700);
        lastMade = newFolder;
      }
      const bool moved = MoveSlotFile(Old.CacheTextFileName(id), prefs_.CacheTextFileName(id)) &&
                         MoveSlotFile(Old.CacheHeaderFileName(id), prefs_.CacheHeaderFileName(id));
      if (!moved) {
        // Half an item in either folder is worse than none: it goes, from both places.
        RemoveSlotFiles(Old, slot);
        RemoveSlotFiles(prefs_, slot);
        totalSize_ -= item.Size;
        list.Remove(item);  // destroys the item
      }
      oldFolders.Note(SlotFolder(Old, slot));
    }
  }
}

void TConversionCache::PreferencesChanged(const TTarvexConvertPrefs& Old) {
  if (prefs_.ConvertCacheSizeMBRunning < Old.ConvertCacheSizeMBRunning) TrimWith(prefs_.ConvertCacheSizeMBRunning, Old);
  // Folder names are compared as names: one that differs only in letter case is another folder here.
  if (plat::SameFileName(prefs_.ConvertCacheFolder, Old.ConvertCacheFolder)) return;
  // The index describes the cache where it lies now; a copy left in the old folder would be stale.
  plat::RemoveFile(Old.ConvertCacheFolder + kCacheIndexFileName);
  if (!prefs_.UsesCache()) {
    ClearWith(Old);
    return;
  }
  const std::u16string oldFolder = plat::ExcludeTrailingPathDelimiter(Old.ConvertCacheFolder);
  const std::u16string newFolder = plat::ExcludeTrailingPathDelimiter(prefs_.ConvertCacheFolder);
  if (!prefs_.CreateCacheFolder()) {
    // No item could be served from the new folder; the old one is no longer the cache.
    ClearWith(Old);
    throw Exception(kCacheFolderFailedMessage);
  }
  if (!plat::FolderExists(oldFolder) || !SameFileSystem(oldFolder, newFolder)) {
    ClearWith(Old);
    return;
  }
  MoveCache(Old);
}

// ---- the index ----

TCacheIndex TConversionCache::ToIndex() const {
  TCacheIndex index;
  index.NextId = nextId_;
  index.TotalSize = totalSize_;
  for (int i = 0; i < 2; ++i) {
    for (const TConversionCacheItem* item : lists_[i].Items())
      index.Lists[static_cast<size_t>(i)].push_back(
          {item->Name, item->Id, item->Status, item->Size, item->LastUse, item->FileTime});
  }
  return index;
}

void TConversionCache::Reset() {
  for (TConversionListCache& list : lists_) list.Clear();
  held_.clear();
  nextId_ = kFirstCacheSlotId;
  totalSize_ = 0;
}

bool TConversionCache::LoadFrom(const TCacheIndex& Index) {
  Reset();
  // Ids must be slots this cache could have handed out, each once; sizes and statuses what outcomes give.
  bool ok = Index.NextId >= kFirstCacheSlotId;
  std::unordered_set<int32_t> ids;
  std::vector<int32_t> abandoned;
  int64_t total = 0;
  for (size_t i = 0; ok && i < 2; ++i) {
    TConversionListCache& list = lists_[i];
    for (const TCacheIndexItem& stored : Index.Lists[i]) {
      if (stored.Id < kFirstCacheSlotId || stored.Id >= Index.NextId || !ids.insert(stored.Id).second ||
          stored.Size < 0 || stored.Size > INT64_MAX - total || stored.Status < csConverting ||
          stored.Status > kMaxRecordedStatus || stored.Name.empty() || list.Find(stored.Name) != nullptr) {
        ok = false;
        break;
      }
      // A conversion that was under way when the index was written will never be reported.
      if (stored.Status == csConverting) {
        abandoned.push_back(stored.Id);
        continue;
      }
      auto item = std::make_unique<TConversionCacheItem>();
      *item = {stored.Name, kNoCacheClient, stored.Id,       stored.Status,
               stored.Size, stored.LastUse, stored.FileTime, static_cast<TCacheList>(i)};
      total += stored.Size;
      list.Add(std::move(item));
    }
  }
  if (!ok) {
    Reset();
    return false;
  }
  for (int32_t id : abandoned) RemoveSlotFiles(prefs_, id);
  nextId_ = Index.NextId;
  totalSize_ = total;
  return true;
}

bool TConversionCache::LoadIndex() {
  Reset();
  TCacheIndex index;
  std::u16string error;
  return ReadCacheIndexFile(prefs_.ConvertCacheFolder + kCacheIndexFileName, index, error) && LoadFrom(index);
}

bool TConversionCache::WriteIndex() {
  if (!prefs_.CreateCacheFolder() || !plat::FolderExists(prefs_.ConvertCacheFolder)) return false;
  plat::WriteFileAtomically(prefs_.ConvertCacheFolder + kCacheIndexFileName, EncodeCacheIndex(ToIndex()));
  return true;
}
