// The conversion manager's cache of converted text: which source files have text in which slot, who is
// converting or reading which of them, and how the slots on disk are kept under the size limits.
//
// The cache keeps two lists of items, one for the converters and one for the text filters, each keyed by the
// source file's full path (one item per path and list; names compare as file names do here, so letter case
// counts). An item owns a slot: a number from 4096 up, never given to two items at once, whose text file
// "%05X/%08X.txt" and column-header file "%05X/%08X.dat" lie below the cache folder ("%05X" is the slot number
// shifted right by 12 bits, so 4096 slots share one subfolder).
//
// Clients ask for a path (Query) and get an answer: -n "convert now into slot n", +n "slot n holds current
// text", 0 "busy, ask again", or the status recorded earlier (2 no text, 3 password-protected, 4 failed, or a
// status a client recorded). An answer of -n or +n makes the client the item's holder until it reports the
// outcome (RecordOutcome) or leaves (ClientLeft); while one client holds an item every other client is told
// "busy". After every stored text the cache is trimmed to the running limit, least recently used unheld items
// first; held items are never trimmed, moved or deleted.
//
// Clients are opaque handles that the program around the cache supplies (one per connection). The cache does
// no messaging of its own and is used by one thread: the program feeds it the messages in the order they come.
//
// Soundness beyond the bare protocol: only the outcome codes 1 to 6, 10 and 11 and recorded statuses from 5 to
// 4095 are accepted (a status of 4096 or more would read as a slot, 0 or less as "convert"); a stored text, and
// a verdict of no text, a password or a failure, is converted again whenever the source's last-write time
// differs from the one it was converted at; a slot's old
// files are removed whenever it is handed out for a new conversion, so a stale header file can never be read as
// the new text's; and a client that leaves abandons the conversions it had not reported, which are deleted
// rather than left answering "busy" for ever.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "convert/ConversionCacheProtocol.h"
#include "convert/TarvexConvertPrefs.h"
#include "managers/ConversionCacheIndex.h"
#include "platform/datetime.h"

// Which list a query or an outcome is about (the copy-data codes cdQueryConvert and cdQueryIFilter; the outcome
// messages for converters and for text filters).
enum class TCacheList { Converter = 0, IFilter = 1 };

// A client as the program identifies it (a connection); kNoCacheClient is nobody.
using TCacheClient = uint64_t;
inline constexpr TCacheClient kNoCacheClient = 0;

// One converted source file.
struct TConversionCacheItem {
  std::u16string Name;  // the source's full path
  TCacheClient Holder = kNoCacheClient;
  int32_t Id = 0;
  int32_t Status = csConverting;
  int64_t Size = 0;        // bytes of the slot's text at its last stored outcome; 0 when none
  TDateTime LastUse = 0;   // made, and every query since
  TDateTime FileTime = 0;  // the source's last write when the slot was last handed out; 0 when unreadable
  TCacheList List = TCacheList::Converter;
};

// One list: items by path, in file-name order, and by slot.
class TConversionListCache {
 public:
  TConversionCacheItem* Find(std::u16string_view Name) const;
  TConversionCacheItem* FindId(int32_t Id) const;
  // Adds an item whose path and slot are not in the list yet.
  TConversionCacheItem& Add(std::unique_ptr<TConversionCacheItem> Item);
  void Remove(const TConversionCacheItem& Item);
  void Clear();
  size_t Count() const { return byName_.size(); }
  bool Empty() const { return byName_.empty(); }
  // The items in list order (a snapshot: the list may change while the caller walks it).
  std::vector<TConversionCacheItem*> Items() const;

 private:
  struct TNameOrder {
    using is_transparent = void;
    bool operator()(std::u16string_view A, std::u16string_view B) const;
  };
  using TOrdered = std::map<std::u16string, std::unique_ptr<TConversionCacheItem>, TNameOrder>;
  // The list order; lookups by exact name go through the hash, so that queries and removals never pay for the
  // letter-case-folding comparison of the order.
  TOrdered byName_;
  std::unordered_map<std::u16string_view, TOrdered::iterator> byKey_;
  std::unordered_map<int32_t, TConversionCacheItem*> byId_;
};

// The cache. It reads the cache folder and the two limits from the preferences it is given, which the program
// owns and keeps current; slot paths follow them.
class TConversionCache {
 public:
  explicit TConversionCache(TTarvexConvertPrefs& Prefs);
  virtual ~TConversionCache();
  TConversionCache(const TConversionCache&) = delete;
  TConversionCache& operator=(const TConversionCache&) = delete;

  // The answer to a client's query for the source file Path (see above). Handing out a new slot removes its old
  // files and makes its subfolder when that is missing.
  int32_t Query(TCacheList List, std::u16string_view Path, TCacheClient Client);
  // A query as its copy-data code names the list (cdQueryConvert, cdQueryIFilter), or the question for a
  // failure's slot (cdFailureConvert, cdFailureIFilter: FailureSlot); any other code answers 4.
  int32_t QueryByDataCode(uint32_t DataCode, std::u16string_view Path, TCacheClient Client);
  // The slot of Path's item when it failed and nobody holds it (its text file holds the reason a client
  // wrote); csFailed otherwise.
  int32_t FailureSlot(TCacheList List, std::u16string_view Path) const;
  // Records a client's outcome for the item of slot |Answer| (the answer as the client received it, with its
  // sign). Ignored for an unknown slot, an item that another client holds, an unknown code, and INT32_MIN.
  // After a stored text the cache is trimmed to the running limit.
  void RecordOutcome(TCacheList List, int32_t Answer, int32_t Code, TCacheClient Client);
  // A client left (unregistered or its connection dropped): the items it held are released, and those it was
  // still converting are deleted with their slot files.
  void ClientLeft(TCacheClient Client);
  // The last client left: trims to the persistent limit and writes the index (see WriteIndex).
  bool LastClientLeft();

  // Deletes every item that nobody holds, with its slot files; an emptied cache starts again at slot 4096.
  void Clear();
  // Trims to LimitMB megabytes, least recently used unheld items first (0 or less: Clear).
  void Trim(int64_t LimitMB);

  // Follows a change of the preferences: the preferences given to the constructor hold the new settings and Old
  // the settings before. A smaller running limit trims; another cache folder on the same file system gets the
  // unheld items' slot files moved into it (an item whose files could not be moved is deleted); another file
  // system, or a cache that is no longer used, loses the unheld items. Raises when the new folder cannot be made.
  void PreferencesChanged(const TTarvexConvertPrefs& Old);

  // Reads the index file from the cache folder; false (an empty cache) when it is missing or unusable.
  bool LoadIndex();
  // Takes the items of an index (none held). False, and an empty cache, when the index is not consistent: a
  // slot below 4096 or not below NextId, a slot or a path twice, a negative size, a status outside 0 to 4095.
  // Items still at status 0 were abandoned: their slot files are removed and they are not taken.
  bool LoadFrom(const TCacheIndex& Index);
  // Writes the index file into the cache folder through the safe file writer. False when the cache folder is
  // not there and cannot be made; a failing write raises.
  bool WriteIndex();

  int32_t NextId() const { return nextId_; }
  int64_t TotalSize() const { return totalSize_; }
  const TConversionListCache& List(TCacheList Which) const { return lists_[static_cast<int>(Which)]; }
  // The number of items Client holds.
  size_t HeldCount(TCacheClient Client) const;
  // The index as it would be written now.
  TCacheIndex ToIndex() const;

 protected:
  // The clock and the source files' times; tests replace them.
  virtual TDateTime Now() const;
  virtual bool SourceTime(const std::u16string& Path, TDateTime& Time) const;
  // Whether two existing folders lie on one file system (device numbers).
  virtual bool SameFileSystem(const std::u16string& A, const std::u16string& B) const;

 private:
  TConversionListCache& ListOf(TCacheList Which) { return lists_[static_cast<int>(Which)]; }
  void Hold(TConversionCacheItem& Item, TCacheClient Client);
  void Release(TConversionCacheItem& Item);
  // Hands the item's slot out for a new conversion: old files removed, subfolder made, status 0.
  void StartConversion(TConversionCacheItem& Item);
  void Reset();
  // Deletes the item, its slot files and (when emptied) its subfolder; the item is freed.
  void DeleteItem(TConversionCacheItem& Item, const TTarvexConvertPrefs& Paths);
  void ClearWith(const TTarvexConvertPrefs& Paths);
  void TrimWith(int64_t LimitMB, const TTarvexConvertPrefs& Paths);
  void MoveCache(const TTarvexConvertPrefs& Old);
  void ResetIfEmpty();

  TTarvexConvertPrefs& prefs_;
  int32_t nextId_ = kFirstCacheSlotId;
  int64_t totalSize_ = 0;
  TConversionListCache lists_[2];
  std::unordered_map<TCacheClient, std::unordered_set<TConversionCacheItem*>> held_;
};
