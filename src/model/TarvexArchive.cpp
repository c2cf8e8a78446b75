// The open archives and their list: see TarvexArchive.h.
#include "model/TarvexArchive.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

#include "model/TarvexFSItems.h"
#include "model/TarvexSearchPrefs.h"
#include "platform/dirlist.h"
#include "platform/fileinfo.h"
#include "platform/filemove.h"
#include "platform/fileops.h"
#include "platform/paths.h"
#include "platform/stream.h"
#include "platform/strings.h"
#include "platform/tempfiles.h"

// Opens, edits and rewrites archives, including archives stored inside other archives, and shares
// each open one by reference count. Acquiring a path opens its outer archive first, extracts the
// inner one to a temporary file and lists its entries. Edits only change the item list in memory;
// the file is written when the last reference is released and the archive closes. A changed inner
// archive is then added back to its parent, which is released in turn, so changes travel outward.
// A top-level archive and those nested in it draw on one account of extracted bytes and nesting
// time. The list's lock is dropped during slow work, and a busy mark makes other threads wait for
// that entry.
TArchiveList ArchiveList;

namespace {

bool EndsWithText(std::u16string_view Name, std::u16string_view Suffix) {
  return Name.size() >= Suffix.size() && plat::SameTextAscii(Name.substr(Name.size() - Suffix.size()), Suffix);
}

// Formats without a case of their own are written as zip. Close asks for a write format only when
// Open did not set OpenedReadOnly, so a format that IsWritableArchiveFormat refuses does not reach
// the default.
plat::TArchiveWriteFormat WriteFormatOf(TArchiveFormat Format) {
  switch (Format) {
    case af7z: return plat::TArchiveWriteFormat::SevenZip;
    case afTar: return plat::TArchiveWriteFormat::Tar;
    case afTarGZ: return plat::TArchiveWriteFormat::TarGZ;
    case afTarBZ2: return plat::TArchiveWriteFormat::TarBZ2;
    default: return plat::TArchiveWriteFormat::Zip;
  }
}

// The name written for a path inside an archive.
std::string RawNameOf(const std::u16string& PackedName, bool IsFolder) {
  std::string raw = plat::UnicodeToFileName(PackedName);
  // CheckArchiveEntryName strips the trailing slash from a listed name, so it is put back here;
  // Open takes it as one mark of a folder.
  if (IsFolder) raw += '/';
  return raw;
}

// A file whose status cannot be read counts as 0 bytes, and Date is then left as the caller had
// it.
int64_t SizeOfFile(const std::u16string& FileName, TDateTime* Date) {
  plat::TFileStatus st;
  if (!plat::GetFileStatus(FileName, st)) return 0;
  if (Date) *Date = plat::LocalDateTimeOf(st.LastWrite);
  return st.Size;
}

// The budget of a top-level archive is spent: the first reason stays, and is raised.
[[noreturn]] void Spend(TArchiveAccount& Account, std::u16string Reason) {
  // The throw below releases this hold as it unwinds. A caller must not hold Account.Lock itself
  // when it comes here.
  plat::TLockHold hold(Account.Lock);
  if (Account.Spent.empty()) Account.Spent = std::move(Reason);
  throw EArchiveBudgetSpent(Account.Spent);
}

int64_t NanosSince(std::chrono::steady_clock::time_point Start) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - Start).count();
}

std::u16string SpentBytesText(const TListedArchive& Top) {
  return u"The archive holds more data than the extraction limit allows: " + Top.LogicalPath;
}

// The second and later file entries of one name are listed under names of their own (DuplicateEntryName), each
// kept distinct from every other name of the archive.
void NameDuplicateEntries(std::vector<TListedArchiveItem>& Items) {
  // The set starts with every listed name, not just those passed so far, so a made-up name cannot
  // collide with a later entry. With "a.txt", "a.txt", "a (2).txt" the second entry tries "a
  // (2).txt", finds it taken and becomes "a (3).txt".
  std::unordered_set<std::u16string> names;
  for (const TListedArchiveItem& item : Items) names.insert(item.PackedName);
  if (names.size() == Items.size()) return;
  std::unordered_map<std::u16string, int> seen;
  for (TListedArchiveItem& item : Items) {
    // Folders that repeat a name keep it, and so does the first file of each name; only later
    // files are renamed.
    if (item.IsFolder || ++seen[item.PackedName] == 1) continue;
    std::u16string listed;
    for (int order = seen[item.PackedName];; ++order) {
      listed = DuplicateEntryName(item.PackedName, order);
      if (names.insert(listed).second) break;
    }
    // The original name has to be saved before PackedName is overwritten: Close writes the entry
    // under NameInFile, so the made-up name stays out of the archive.
    item.NameInFile = std::move(item.PackedName);
    item.PackedName = std::move(listed);
  }
}

}  // namespace

// Puts the number in front of the extension of the last level: "docs/a.txt" with 2 has its level
// at 5 and its dot at 6, and gives "docs/a (2).txt". A dot in a folder name, as in "a.d/file",
// lies before the level and is not taken for an extension.
std::u16string DuplicateEntryName(std::u16string_view PackedName, int Order) {
  const size_t slash = PackedName.rfind(u'/');
  const size_t level = slash == std::u16string_view::npos ? 0 : slash + 1;
  size_t dot = PackedName.rfind(u'.');
  // A name whose only dot leads its level (".profile") has no extension.
  if (dot == std::u16string_view::npos || dot <= level) dot = PackedName.size();
  // A compressed tar keeps both of its extensions.
  const size_t tar = dot >= level + 4 ? dot - 4 : std::u16string_view::npos;
  // For "x.tar.gz" the dot moves from 5 back to 1, giving "x (2).tar.gz". In ".tar.gz" the ".tar"
  // leads the level, so the dot stays at 4 and the result is ".tar (2).gz".
  if (tar != std::u16string_view::npos && tar > level && plat::SameTextAscii(PackedName.substr(tar, 4), u".tar"))
    dot = tar;
  std::u16string name(PackedName.substr(0, dot));
  name += u" (" + plat::AsciiToUtf16(std::to_string(Order)) + u")";
  name += PackedName.substr(dot);
  return name;
}

TArchiveFormat ArchiveFormatOfName(std::u16string_view Path, std::u16string_view Name) {
  // Once search preferences exist they decide, and they see the whole path as well; the built-in
  // table serves only until then.
  if (HasSearchPrefs()) return SearchPrefs().ArchiveFormatOf(Path, Name);
  return DefaultArchiveFormatOfName(Name);
}

TArchiveFormat DefaultArchiveFormatOfName(std::u16string_view Name) {
  struct TRule {
    std::u16string_view Suffix;
    TArchiveFormat Format;
  };
  // The first matching suffix wins, so ".tar.gz" and ".tar.bz2" must stand before ".gz" and
  // ".bz2". Otherwise "x.tar.gz" would be taken for a single compressed file.
  static constexpr TRule kRules[] = {
      {u".tar.gz", afTarGZ}, {u".tgz", afTarGZ},      {u".tar.bz2", afTarBZ2}, {u".tbz", afTarBZ2},
      {u".tbz2", afTarBZ2},  {u".zip", afZipArchive}, {u".jar", afZipArchive}, {u".7z", af7z},
      {u".tar", afTar},      {u".gz", afGZ},          {u".bz2", afBZ2},        {u".docx", afZipDoc},
      {u".xlsx", afZipDoc},  {u".pptx", afZipDoc},    {u".odt", afZipDoc},     {u".ods", afZipDoc},
      {u".epub", afZipDoc},  {u".chm", afCHM},        {u".arj", afARJ},        {u".cab", afCAB},
      {u".deb", afDEB},      {u".iso", afISO},        {u".lha", afLHA},        {u".lzh", afLHA},
      {u".rar", afRAR},      {u".rpm", afRPM},        {u".wim", afWIM},        {u".xar", afXAR}};
  for (const TRule& r : kRules)
    if (EndsWithText(Name, r.Suffix)) return r.Format;
  return afNone;
}

bool IsWritableArchiveFormat(TArchiveFormat Format) { return ArchiveKindOf(Format) == akArchive || Format == afZipDoc; }

// Brings a name to the one form used as an item's key: ".\docs\a.txt\" becomes "docs/a.txt". Open,
// AddFile and RenameItem all pass names through here, so lookups compare like with like. On false,
// Reason is set and Clean may be only partly converted.
bool CheckArchiveEntryName(std::u16string_view Name, std::u16string& Clean, std::u16string& Reason) {
  Clean.assign(Name);
  std::replace(Clean.begin(), Clean.end(), u'\\', u'/');
  if (Clean.find(u'\0') != std::u16string::npos) {
    Reason = u"the name holds a NUL character";
    return false;
  }
  // "::" separates an archive from the path inside it, so an item with such a name could not be
  // told from a nested archive.
  if (Clean.find(u"::") != std::u16string::npos) {
    Reason = u"the name holds \"::\"";
    return false;
  }
  while (Clean.size() >= 2 && Clean[0] == u'.' && Clean[1] == u'/') Clean.erase(0, 2);
  // Only one trailing slash is forgiven. "a//" becomes "a/" here and is refused by the level check
  // below.
  if (!Clean.empty() && Clean.back() == u'/') Clean.pop_back();
  if (Clean.empty() || Clean == u".") {
    Reason = u"the name is empty";
    return false;
  }
  // Tested after the "./" prefixes are gone, so that ".//etc", which has become "/etc", is caught
  // too.
  if (Clean[0] == u'/') {
    Reason = u"the name is absolute";
    return false;
  }
  if (Clean.size() >= 2 && Clean[1] == u':' &&
      ((Clean[0] >= u'A' && Clean[0] <= u'Z') || (Clean[0] >= u'a' && Clean[0] <= u'z'))) {
    Reason = u"the name begins with a drive";
    return false;
  }
  size_t start = 0;
  // The bound is <= so that a slash at the very end still yields a last, empty level: for "a/" of
  // size 2 the pass with start 2 finds it.
  while (start <= Clean.size()) {
    size_t end = Clean.find(u'/', start);
    if (end == std::u16string::npos) end = Clean.size();
    const std::u16string_view level(Clean.data() + start, end - start);
    if (level.empty()) {
      Reason = u"the name has an empty level";
      return false;
    }
    if (level == u"." || level == u"..") {
      Reason = u"the name has a \".\" or \"..\" level";
      return false;
    }
    start = end + 1;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------------------
// TListedArchive

TListedArchive::TListedArchive(TArchiveList& List, std::u16string File, std::u16string Logical, std::u16string Inner,
                               TListedArchive* ParentArchive)
    : ArchiveFile(std::move(File)),
      LogicalPath(std::move(Logical)),
      Parent(ParentArchive),
      InnerName(std::move(Inner)),
      list_(List) {}

// Close empties tempFiles_, so this removes files only when the archive goes away without having
// been closed or got new ones afterwards.
TListedArchive::~TListedArchive() {
  for (const std::u16string& f : tempFiles_) plat::RemoveFile(f);
}

// Lists the archive into items_. A failed listing is not thrown when it is an Exception: the
// archive stays in the list with Opened false and ErrorText set, and callers have to look at
// Opened.
void TListedArchive::Open(bool Exists) {
  std::lock_guard<std::mutex> hold(lock_);
  // The format of a nested archive comes from its name in the parent, because ArchiveFile is then
  // a temporary file whose name says nothing of it.
  Format = Parent ? ArchiveFormatOfName(InnerName, plat::ExtractFileName(InnerName))
                  : ArchiveFormatOfName(LogicalPath, plat::ExtractFileName(LogicalPath));
  plat::TFileStatus st;
  ReadOnly = Parent ? Parent->ReadOnly : (Exists && plat::GetFileStatus(ArchiveFile, st) && st.ReadOnly);
  const bool overwrite = HasSearchPrefs() && SearchPrefs().OverwriteReadOnly;
  // A nested archive can be no more writable than its parent, since its new content has to be
  // added there when it is released.
  OpenedReadOnly = (ReadOnly && !overwrite) || (Parent && Parent->OpenedReadOnly) || !IsWritableArchiveFormat(Format);
  // A new archive has no file to list yet, so it counts as opened with no items.
  if (!Exists) {
    Opened = true;
    return;
  }
  try {
    // A search lists an archive to choose its items and then opens it once more to read them, and listing a
    // compressed tar decompresses all of it: a top-level one unchanged since its last listing is not listed again.
    // A plain tar lists fast and ends in zeros, which tell nothing of its content.
    TArchiveFileState state;
    // The state is read before the listing. If the file is written in between, the new listing is
    // kept under the old state, and the next comparison fails and lists again.
    const bool keep = !Parent && Format != afTar && ArchiveFileStateOf(ArchiveFile, state);
    std::vector<plat::TArchiveEntryInfo> entries;
    if (!keep || !list_.TakeListing(ArchiveFile, state, entries)) entries = plat::ListArchiveFile(ArchiveFile);
    // TakeListing moved the kept copy out, so it is stored again here even when it was just
    // reused.
    if (keep) list_.KeepListing(ArchiveFile, state, entries);
    items_.reserve(entries.size());
    // The index counts every entry of the file, skipped ones too, because SourceIndex and
    // sourceNames_ both go by position in the file. Each path through the loop must therefore add
    // exactly one name to sourceNames_.
    for (size_t i = 0; i < entries.size(); ++i) {
      const plat::TArchiveEntryInfo& e = entries[i];
      std::u16string clean, reason;
      if (e.Type == plat::TArchiveEntryType::Link || e.Type == plat::TArchiveEntryType::Other) {
        reason = u"links and special files are not extracted";
      } else if (!CheckArchiveEntryName(e.Name, clean, reason)) {
      } else {
        TListedArchiveItem item;
        item.PackedName = std::move(clean);
        item.Size = e.Size;
        item.Date = e.HasTime ? e.LastWrite : ArchiveNoDate;
        item.Encrypted = e.Encrypted;
        item.Mode = e.Mode;
        // The raw name is examined here, since the cleaned one has already lost its trailing
        // slash.
        item.IsFolder = e.Type == plat::TArchiveEntryType::Folder ||
                        (!e.Name.empty() && (e.Name.back() == u'/' || e.Name.back() == u'\\'));
        item.SourceIndex = i;
        items_.push_back(std::move(item));
        sourceNames_.push_back(e.RawName);
        continue;
      }
      SkippedEntries.push_back(e.Name + u": " + reason);
      // A skipped entry is hidden from users of the archive but remembered, so that Close carries
      // it over when the archive is rewritten.
      hiddenSources_.push_back(i);
      sourceNames_.push_back(e.RawName);
    }
    NameDuplicateEntries(items_);
    Opened = true;
  } catch (const Exception& e) {
    // Entries listed before the failure are dropped, so an archive that did not open shows no
    // partial content.
    items_.clear();
    ItemsChanged();
    ErrorText = e.Message();
    Opened = false;
  }
}

bool TListedArchive::Modified() const {
  std::lock_guard<std::mutex> hold(lock_);
  return modified_;
}

bool TListedArchive::Pending() const {
  std::lock_guard<std::mutex> hold(lock_);
  return pending_;
}

int TListedArchive::ItemCount() const {
  std::lock_guard<std::mutex> hold(lock_);
  return static_cast<int>(items_.size());
}

// Returns a copy, which stays valid after the lock is released while other threads change items_.
// An index out of range makes at() throw, a negative one included, as the cast turns it into a
// huge number.
TListedArchiveItem TListedArchive::GetItem(int Index) const {
  std::lock_guard<std::mutex> hold(lock_);
  return items_.at(static_cast<size_t>(Index));
}

// File names compare exactly (plat::SameFileName), so the packed name itself is the key; a name held twice maps
// to its last index, as a scan from the end would find it.
int TListedArchive::IndexLocked(std::u16string_view PackedName) const {
  // The map is rebuilt on the first lookup after nameIndexValid_ was cleared. The caller must hold
  // lock_, because even this const method writes to the map.
  if (!nameIndexValid_) {
    nameIndex_.clear();
    nameIndex_.reserve(items_.size());
    for (size_t i = 0; i < items_.size(); ++i) nameIndex_.insert_or_assign(items_[i].PackedName, i);
    nameIndexValid_ = true;
  }
  const auto found = nameIndex_.find(std::u16string(PackedName));
  return found == nameIndex_.end() ? -1 : static_cast<int>(found->second);
}

int TListedArchive::IndexOfItem(std::u16string_view PackedName) const {
  std::lock_guard<std::mutex> hold(lock_);
  return IndexLocked(PackedName);
}

void TListedArchive::CheckWritable() const {
  if (!Opened) throw plat::EArchiveError(u"The archive is not open: " + LogicalPath);
  if (OpenedReadOnly) throw plat::EArchiveError(u"The archive can only be read: " + LogicalPath);
}

void TListedArchive::DeleteTempFile(const std::u16string& Name) {
  plat::RemoveFile(Name);
  tempFiles_.erase(Name);
}

// Gives each wanted file item a temporary copy named in its Extracted field; the caller holds
// lock_. Entries that must be read from the archive are collected and read in one call, while
// folders are passed over.
void TListedArchive::ExtractLocked(const std::vector<size_t>& Indexes) {
  std::vector<plat::TArchiveExtractJob> jobs;
  std::vector<size_t> targets;
  for (size_t index : Indexes) {
    TListedArchiveItem& item = items_.at(index);
    // An earlier copy is used again as long as it still exists; if it has gone, the item is
    // extracted anew.
    if (!item.Extracted.empty() && plat::FileExists(item.Extracted)) continue;
    if (item.IsFolder) continue;
    if (item.Encrypted) throw EArchivePassword();
    const std::u16string temp = plat::CreateTempFileName(plat::kTempPrefixArchive);
    tempFiles_.insert(temp);
    if (!item.FromSource) {
      // The file is copied rather than moved, because Close still has to read item.File when it
      // writes the archive.
      plat::MoveOrCopyFile(item.File, temp, false);
      item.Extracted = temp;
      continue;
    }
    jobs.push_back({item.SourceIndex, temp});
    targets.push_back(index);
  }
  if (jobs.empty()) return;
  // The budget is shared by the top-level archive and every archive nested in it, over all their openings.
  TArchiveAccount& account = Account();
  // Throws if the account is already spent. Otherwise the reader gets two bounds, MaxItemBytes for
  // one entry and this remainder for the whole batch.
  const int64_t left = BytesLeft();
  try {
    plat::ExtractArchiveEntries(ArchiveFile, jobs, list_.MaxItemBytes, left);
  } catch (const plat::EArchiveEncrypted&) {
    for (const auto& j : jobs) DeleteTempFile(j.Dest);
    throw EArchivePassword();
  } catch (const plat::EArchiveTotalLimit&) {
    for (const auto& j : jobs) DeleteTempFile(j.Dest);
    Spend(account, SpentBytesText(*Top()));
  } catch (...) {
    for (const auto& j : jobs) DeleteTempFile(j.Dest);
    throw;
  }
  // Extracted is set only once the whole batch has succeeded, so after a failure no item names one
  // of the files deleted above. The sizes found on disk are what the account is charged.
  for (size_t k = 0; k < jobs.size(); ++k) {
    items_[targets[k]].Extracted = jobs[k].Dest;
    account.Bytes += SizeOfFile(jobs[k].Dest, nullptr);
  }
}

TListedArchive* TListedArchive::Top() {
  TListedArchive* top = this;
  while (top->Parent) top = top->Parent;
  return top;
}

// Returns what the shared budget still allows and throws when nothing is left: a budget of 100
// with 60 used gives 40, and with 100 used it is spent. Each call also renews LastUse, which keeps
// AccountLocked from dropping the account as idle.
int64_t TListedArchive::BytesLeft() {
  TArchiveAccount& account = Account();
  {
    // The hold ends with this block because Spend takes the same lock.
    plat::TLockHold hold(account.Lock);
    account.LastUse = std::chrono::steady_clock::now();
    if (!account.Spent.empty()) throw EArchiveBudgetSpent(account.Spent);
  }
  const int64_t left = account.Budget - account.Bytes.load();
  if (left <= 0) Spend(account, SpentBytesText(*Top()));
  return left;
}

// With KeepListed false the file passes to the caller, who must delete it, as Close no longer
// knows of it. Extracted is cleared either way, so the next extraction makes a new file. A folder
// yields an empty FileName.
void TListedArchive::ExtractItem(int Index, bool KeepListed, std::u16string& FileName) {
  std::lock_guard<std::mutex> hold(lock_);
  ExtractLocked({static_cast<size_t>(Index)});
  TListedArchiveItem& item = items_.at(static_cast<size_t>(Index));
  FileName = item.Extracted;
  if (!KeepListed) tempFiles_.erase(FileName);
  item.Extracted.clear();
}

void TListedArchive::ExtractItems(const std::vector<std::u16string>& Names) {
  std::lock_guard<std::mutex> hold(lock_);
  std::vector<size_t> indexes;
  for (const std::u16string& n : Names) {
    const int i = IndexLocked(n);
    // Names that the archive does not hold are passed over without an error.
    if (i >= 0) indexes.push_back(static_cast<size_t>(i));
  }
  // Duplicates must go: Extracted is set only at the end of a batch, so an index given twice would
  // get two temporary files. Indexes 5, 2, 5 become 2, 5.
  std::sort(indexes.begin(), indexes.end());
  indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
  ExtractLocked(indexes);
}

// Reads many entries in one call without holding lock_ meanwhile, so Done may call back into this
// archive. Items in Hand are passed to Done as data; items in Keep become temporary files for
// later extraction. Left receives the Hand items that this reading does not deliver and that the
// caller has to get another way.
void TListedArchive::ReadItems(const std::vector<int>& Hand, const std::vector<int>& Keep, int64_t MemoryBound,
                               int64_t ReadAhead, const std::function<std::shared_ptr<uint8_t[]>(size_t)>& Allocate,
                               const std::function<void(int Index, plat::TArchiveEntryData& Data)>& Done,
                               const std::function<void(int Index, const plat::EArchiveError& Error)>& Damaged,
                               std::vector<int>& Left) {
  struct TWanted {
    size_t Source;
    int Index;
    bool Handed;
    std::u16string Name;  // of a kept item: items may change while Done runs
  };
  std::vector<TWanted> wanted;
  TArchiveAccount& account = Account();
  {
    std::lock_guard<std::mutex> hold(lock_);
    const auto want = [&](int index, bool handed) {
      const TListedArchiveItem& item = items_.at(static_cast<size_t>(index));
      if (item.IsFolder) return;
      if (item.Encrypted) throw EArchivePassword();
      // An added file or one already extracted needs no reading from the archive. A kept item is
      // thus done, while a handed one goes back to the caller through Left.
      if (!item.FromSource || !item.Extracted.empty()) {
        if (handed) Left.push_back(index);
        return;
      }
      wanted.push_back({item.SourceIndex, index, handed, handed ? std::u16string() : item.PackedName});
    };
    for (int index : Hand) want(index, true);
    for (int index : Keep) want(index, false);
    if (wanted.empty()) return;
  }
  const int64_t left = BytesLeft();
  // Entries are read in their stored order. Handed items were collected before kept ones and the
  // sort is stable, so when both want the same entry the handed one comes first and wins.
  std::stable_sort(wanted.begin(), wanted.end(),
                   [](const TWanted& a, const TWanted& b) { return a.Source < b.Source; });
  std::vector<plat::TArchiveReadJob> jobs;
  std::vector<TWanted> unique;
  for (TWanted& w : wanted) {
    // An entry is read once. A second handed request for it goes to Left, and a kept one is
    // dropped.
    if (!jobs.empty() && jobs.back().Index == w.Source) {
      if (w.Handed) Left.push_back(w.Index);
      continue;
    }
    jobs.push_back({w.Source, !w.Handed});
    // jobs and unique grow in step, which lets the callbacks use a job number as an index into
    // unique.
    unique.push_back(std::move(w));
  }
  plat::TArchiveReadCalls calls;
  calls.Allocate = Allocate;
  calls.Done = [&](size_t job, plat::TArchiveEntryData& data) {
    // Charged as each entry arrives rather than at the end, so entries already read count even if
    // the reading later fails.
    account.Bytes += data.Size;
    const TWanted& w = unique[job];
    if (w.Handed) {
      Done(w.Index, data);
      return;
    }
    std::lock_guard<std::mutex> hold(lock_);
    // The item is looked up again by name, because its index may have shifted while the lock was
    // free. The tests below make sure that it still stands for the entry just read and has no copy
    // yet.
    const int index = IndexLocked(w.Name);
    TListedArchiveItem* item = index < 0 ? nullptr : &items_[static_cast<size_t>(index)];
    if (item && item->FromSource && item->SourceIndex == w.Source && item->Extracted.empty()) {
      // The archive takes the file over: Extracted offers it to later extractions, tempFiles_ has
      // Close delete it, and the name is cleared in data.
      item->Extracted = data.File;
      tempFiles_.insert(data.File);
      data.File.clear();
    }
  };
  calls.Damaged = [&](size_t job, const plat::EArchiveError& error) { Damaged(unique[job].Index, error); };
  try {
    plat::ReadArchiveEntries(ArchiveFile, jobs, list_.MaxItemBytes, left, MemoryBound, plat::kTempPrefixArchive,
                             ReadAhead, calls);
  } catch (const plat::EArchiveEncrypted&) {
    throw EArchivePassword();
  } catch (const plat::EArchiveTotalLimit&) {
    Spend(account, SpentBytesText(*Top()));
  }
}

void TListedArchive::ExtractItemTo(int Index, const std::u16string& FileName) {
  std::lock_guard<std::mutex> hold(lock_);
  ExtractLocked({static_cast<size_t>(Index)});
  TListedArchiveItem& item = items_.at(static_cast<size_t>(Index));
  // If the move fails, the file stays in tempFiles_ and in Extracted, so Close still removes it.
  if (!plat::MoveOrCopyFile(item.Extracted, FileName, true))
    throw EInOutError(u"Cannot move the extracted file to " + FileName);
  tempFiles_.erase(item.Extracted);
  item.Extracted.clear();
}

// Records a file to be written at Close. Take alone hands the file over, to be deleted at Close;
// Snapshot alone copies it now, so later changes to the original do not matter. Both together move
// it aside under a new name. With neither, the file is read where it lies and must stay there
// until Close.
void TListedArchive::AddFile(const std::u16string& FileName, const std::u16string& PackedName, bool Take,
                             bool Snapshot) {
  std::lock_guard<std::mutex> hold(lock_);
  CheckWritable();
  std::u16string clean, reason;
  if (!CheckArchiveEntryName(PackedName, clean, reason))
    throw plat::EArchiveError(u"Cannot add \"" + PackedName + u"\" to an archive: " + reason);
  std::u16string source = FileName;
  if (Snapshot) {
    if (Take) {
      // The first free number is used, so a file already moved aside from the same place is not
      // overwritten.
      for (int n = 1;; ++n) {
        source = FileName + kArchiveAsideSuffix + plat::AsciiToUtf16(std::to_string(n));
        if (!plat::FileExists(source)) break;
      }
      if (!plat::MoveOrCopyFile(FileName, source, true)) throw EInOutError(u"Cannot move aside " + FileName);
      // The pair lets a Close without commit move the file back to its original place.
      asides_.emplace_back(source, FileName);
    } else {
      source = plat::CreateTempFileName(plat::kTempPrefixArchive);
      try {
        plat::MoveOrCopyFile(FileName, source, false);
      } catch (...) {
        plat::RemoveFile(source);
        throw;
      }
    }
    tempFiles_.insert(source);
  } else if (Take) {
    tempFiles_.insert(source);
  }
  const int old = IndexLocked(clean);
  TListedArchiveItem item;
  // A member replaced by new content keeps its permissions (an executable script stays executable), its stored
  // name (a tar's "./" prefix, the name it shares with another entry) and its place; so does a member added
  // under the name that a renamed one left.
  const auto vacated = old >= 0 ? vacated_.end() : vacated_.find(clean);
  if (old >= 0 || vacated != vacated_.end()) {
    const TListedArchiveItem& was = old >= 0 ? items_[size_t(old)] : vacated->second;
    item.Mode = was.Mode;
    // The new item no longer comes from the source, and Close looks into sourceNames_ only for
    // items that do. The stored name has to be copied into the item here.
    item.StoredName = was.FromSource ? sourceNames_[was.SourceIndex] : was.StoredName;
    item.NameInFile = was.NameInFile;
    // With FromSource false this index no longer says where to read; it only keeps the item's
    // place when Close sorts.
    item.SourceIndex = was.SourceIndex;
  }
  item.PackedName = clean;
  item.Size = SizeOfFile(source, &item.Date);
  item.FromSource = false;
  item.File = source;
  if (vacated != vacated_.end()) vacated_.erase(vacated);
  if (old >= 0)
    items_[size_t(old)] = std::move(item);
  else
    items_.push_back(std::move(item));
  ItemsChanged();
  // pending_ is cleared once Close has written, while modified_ stays. That is how ReleaseLocked
  // can tell after Close that a nested archive must be put back into its parent.
  modified_ = pending_ = true;
}

// Remembers an item under the name it is about to give up, so that AddFile or RenameItem can later
// take over its stored name. The caller holds lock_ and must call this before the item is erased
// or changed.
void TListedArchive::Vacate(const TListedArchiveItem& Item) {
  TListedArchiveItem& left = vacated_[Item.PackedName];
  left = Item;
  if (left.FromSource) left.StoredName = sourceNames_[left.SourceIndex];
}

void TListedArchive::DeleteItem(int Index) {
  std::lock_guard<std::mutex> hold(lock_);
  CheckWritable();
  // at() also checks the index before the erase below relies on it.
  Vacate(items_.at(static_cast<size_t>(Index)));
  items_.erase(items_.begin() + Index);
  ItemsChanged();
  // ReleaseLocked needs this to tell an archive emptied by deletion from one that was empty when
  // opened.
  deletedAny_ = true;
  modified_ = pending_ = true;
}

// Renames in memory and replaces an item that already has the new name. A new name equal to the
// old one leaves the item as it is but still marks the archive for writing.
void TListedArchive::RenameItem(int Index, const std::u16string& NewName) {
  std::lock_guard<std::mutex> hold(lock_);
  CheckWritable();
  std::u16string clean, reason;
  if (!CheckArchiveEntryName(NewName, clean, reason))
    throw plat::EArchiveError(u"Cannot rename an item to \"" + NewName + u"\": " + reason);
  if (items_.at(static_cast<size_t>(Index)).PackedName != clean) {
    Vacate(items_[static_cast<size_t>(Index)]);
    // Another item of the new name is replaced.
    for (size_t i = 0; i < items_.size(); ++i)
      if (static_cast<int>(i) != Index && plat::SameFileName(items_[i].PackedName, clean)) {
        // The replaced item is remembered under the new name, so the lookup below finds it and the
        // renamed item takes over its stored name.
        Vacate(items_[i]);
        items_.erase(items_.begin() + static_cast<ptrdiff_t>(i));
        // Erasing an earlier item moves the wanted one down: with Index 5 and a replaced item at
        // 2, it is now at 4.
        if (static_cast<int>(i) < Index) --Index;
        break;
      }
    // The reference is taken only after the erase, which moves the elements behind it.
    TListedArchiveItem& renamed = items_[static_cast<size_t>(Index)];
    renamed.NameInFile.clear();
    renamed.StoredName.clear();
    // A backup renamed back over the name its original left (an undo) is written under that item's own name.
    const auto left = vacated_.find(clean);
    if (left != vacated_.end()) {
      renamed.NameInFile = left->second.NameInFile;
      renamed.StoredName = left->second.StoredName;
      vacated_.erase(left);
    }
    renamed.PackedName = clean;
  }
  ItemsChanged();
  modified_ = pending_ = true;
}

void TListedArchive::RenameItemByName(std::u16string_view OldName, const std::u16string& NewName) {
  int index;
  {
    std::lock_guard<std::mutex> hold(lock_);
    index = IndexLocked(OldName);
  }
  // RenameItem locks lock_ itself, and one thread cannot lock a std::mutex twice, so the hold
  // above has to end first.
  if (index >= 0) RenameItem(index, NewName);
}

bool TListedArchive::IsOpenAndEmpty() const {
  std::lock_guard<std::mutex> hold(lock_);
  return Opened && items_.empty();
}

bool TListedArchive::ParentIsReadOnly() const { return Parent && Parent->OpenedReadOnly; }

// Writes the archive if Commit is given and changes are pending, then removes the temporary files
// whether or not the writing worked. An error is held back until that is done and rethrown at the
// end.
void TListedArchive::Close(bool Commit) {
  std::lock_guard<std::mutex> hold(lock_);
  const bool write = Commit && pending_ && Opened && !OpenedReadOnly;
  bool restoreReadOnly = false;
  std::exception_ptr error;
  try {
    // A read-only archive gets this far only if the preferences allowed overwriting when it was
    // opened. A nested one needs no such step, as its file is a temporary copy.
    if (write && ReadOnly && !Parent && plat::FileExists(ArchiveFile)) {
      if (!plat::ClearReadOnlyAttribute(ArchiveFile))
        throw EInOutError(u"Cannot make the archive writable: " + ArchiveFile);
      restoreReadOnly = true;
    }
    if (write) {
      // Every entry stays in its place: the entries of the archive on disk (listed or not, replaced or not) in
      // their stored order, the items added anew after them.
      std::vector<plat::TArchiveWriteItem> out;
      bool fromSource = false;
      for (size_t i : hiddenSources_) {
        out.push_back({true, i, {}, sourceNames_[i], false});
        fromSource = true;
      }
      for (const TListedArchiveItem& item : items_) {
        plat::TArchiveWriteItem w;
        w.FromSource = item.FromSource;
        w.SourceIndex = item.SourceIndex;
        w.File = item.File;
        w.IsFolder = item.IsFolder;
        w.Mode = item.Mode;
        // An entry listed under a made-up name for duplicates is written under its original one.
        const std::u16string& inFile = item.NameInFile.empty() ? item.PackedName : item.NameInFile;
        w.RawName = RawNameOf(inFile, item.IsFolder);
        // An unrenamed entry, or a file that replaced one or took the name one left, keeps the stored name (its
        // own separators and prefixes).
        if (item.FromSource) fromSource = true;
        const std::string* candidates[] = {item.FromSource ? &sourceNames_[item.SourceIndex] : nullptr,
                                           &item.StoredName};
        for (const std::string* stored : candidates) {
          std::u16string clean, reason;
          // The stored spelling is kept only if it still cleans to the name being written.
          // "./docs/a.txt" fits "docs/a.txt" and is reused; after a rename to "docs/b.txt" it no
          // longer fits, and RawNameOf's result stands.
          if (stored && !stored->empty() && CheckArchiveEntryName(plat::FileNameToUnicode(*stored), clean, reason) &&
              clean == inFile) {
            w.RawName = *stored;
            break;
          }
        }
        out.push_back(std::move(w));
      }
      // Two items can share an index: after "a.txt" is renamed to "a.bak" and a new "a.txt" is
      // added, both carry the old place. The stable sort then leaves them in list order.
      std::stable_sort(out.begin(), out.end(), [](const plat::TArchiveWriteItem& a, const plat::TArchiveWriteItem& b) {
        return a.SourceIndex < b.SourceIndex;
      });
      // The archive is named as its own source only when some entry is copied from it; a new
      // archive has no file to read.
      plat::WriteArchiveFile(ArchiveFile, WriteFormatOf(Format), fromSource ? ArchiveFile : std::u16string(), out);
      pending_ = false;
    }
  } catch (...) {
    error = std::current_exception();
  }
  if (!Commit) {
    // Files moved aside for the archive go back where they were.
    for (const auto& [aside, original] : asides_)
      if (plat::MoveOrCopyFile(aside, original, true)) tempFiles_.erase(aside);
  }
  asides_.clear();
  for (const std::u16string& f : tempFiles_) plat::RemoveFile(f);
  tempFiles_.clear();
  // The files behind these names have just been deleted, so a later extraction must not look for
  // them.
  for (TListedArchiveItem& item : items_) item.Extracted.clear();
  if (restoreReadOnly) plat::SetReadOnlyAttribute(ArchiveFile);
  if (error) std::rethrow_exception(error);
}

// ---------------------------------------------------------------------------------------------------------
// TArchiveList

TArchiveList::~TArchiveList() = default;

// Size and last-write time alone could match after a rewrite that sets the time back. The file's
// identity, its status-change time and its last bytes are therefore compared as well.
bool TArchiveFileState::operator==(const TArchiveFileState& B) const {
  const auto same = [](const timespec& X, const timespec& Y) { return X.tv_sec == Y.tv_sec && X.tv_nsec == Y.tv_nsec; };
  return Status.Identity == B.Status.Identity && Status.Size == B.Status.Size &&
         same(Status.LastWrite, B.Status.LastWrite) && same(Status.StatusChange, B.Status.StatusChange) &&
         Tail == B.Tail;
}

// False means that the state could not be determined, and Open then neither reuses nor keeps a
// listing.
bool ArchiveFileStateOf(const std::u16string& File, TArchiveFileState& State) {
  if (!plat::GetFileStatus(File, State.Status) || !State.Status.IsRegular) return false;
  try {
    TFileStream in(File, TFileStream::fmOpenRead);
    const int64_t size = in.Size();
    // At most the last 4096 bytes are read: a file of 10000 bytes is read from 5904, one of 100
    // bytes from its start.
    const int64_t tail = std::min<int64_t>(size, 4096);
    State.Tail.resize(static_cast<size_t>(tail));
    in.SetPosition(size - tail);
    return in.Read(State.Tail.data(), tail) == tail;
  } catch (const Exception&) {
    return false;
  }
}

// Takes the listing of this file out of the cache whether it fits or not: a fitting one is moved
// to the caller, an outdated one is dropped. The caller stores it again with KeepListing.
bool TArchiveList::TakeListing(const std::u16string& File, const TArchiveFileState& State,
                               std::vector<plat::TArchiveEntryInfo>& Entries) {
  plat::TLockHold hold(keptLock_);
  for (auto it = kept_.begin(); it != kept_.end(); ++it) {
    if (it->File != File) continue;
    const bool same = it->State == State;
    if (same) Entries = std::move(it->Entries);
    kept_.erase(it);
    return same;
  }
  return false;
}

void TArchiveList::KeepListing(const std::u16string& File, const TArchiveFileState& State,
                               const std::vector<plat::TArchiveEntryInfo>& Entries) {
  plat::TLockHold hold(keptLock_);
  std::erase_if(kept_, [&](const TKeptListing& k) { return k.File == File; });
  // Checked after the older listing of the file has been erased, so an archive grown too long
  // leaves no outdated listing behind.
  if (Entries.size() > kKeptListingEntries) return;
  kept_.push_back({File, State, Entries});
  // New listings go to the end, so the first is the one stored longest ago. As Open stores a
  // reused listing again, files in use stay.
  if (kept_.size() > kKeptListings) kept_.erase(kept_.begin());
}

int TArchiveList::Count() {
  std::lock_guard<std::mutex> hold(lock_);
  return static_cast<int>(list_.size());
}

TListedArchive* TArchiveList::FindLocked(std::u16string_view Path) {
  for (auto& a : list_)
    if (plat::SameFileName(a->LogicalPath, Path)) return a.get();
  return nullptr;
}

void TArchiveList::RemoveLocked(TListedArchive* Archive) {
  // Erasing the pointer destroys the archive, so callers read what they still need, such as
  // Parent, beforehand.
  std::erase_if(list_, [&](const std::unique_ptr<TListedArchive>& a) { return a.get() == Archive; });
}

// Returns null if the archive does not exist and Create is false. The clock starts before the lock
// is taken, so time spent waiting counts as well.
TListedArchive* TArchiveList::AcquireArchive(const std::u16string& Path, bool Create) {
  const auto start = std::chrono::steady_clock::now();
  std::unique_lock<std::mutex> hold(lock_);
  TListedArchive* a = AcquireLocked(hold, Path, Create, 0);
  // The whole opening of a nested archive counts, its outer ones opened again included.
  if (a && a->Parent) a->Account().NestedNanos += NanosSince(start);
  return a;
}

// Called with the list's lock held and returns with it held, but releases it while waiting or
// opening, so nothing read from the list before a call can be relied on after it.
TListedArchive* TArchiveList::AcquireLocked(std::unique_lock<std::mutex>& Hold, const std::u16string& Path, bool Create,
                                            int Depth) {
  // An entry being opened or closed by another thread is waited for.
  const auto findReady = [&]() -> TListedArchive* {
    // The search is repeated after each wait, because the entry may have been removed while this
    // thread slept.
    while (true) {
      TListedArchive* a = FindLocked(Path);
      if (!a || !a->busy_) return a;
      idle_.wait(Hold);
    }
  };
  if (TListedArchive* a = findReady()) {
    ++a->refCount_;
    return a;
  }
  const int sep = FindArchiveSeparator(Path);
  // The entry is in the list (busy) while it opens outside the lock.
  const auto opened = [&](std::unique_ptr<TListedArchive> Entry, auto&& OpenIt) -> TListedArchive* {
    TListedArchive* a = Entry.get();
    a->busy_ = true;
    a->inList_ = true;
    // Listed before the lock is dropped, so another thread asking for the same path finds the busy
    // entry and waits instead of opening the file a second time.
    list_.push_back(std::move(Entry));
    Hold.unlock();
    bool keep = true;
    std::exception_ptr error;
    try {
      keep = OpenIt(a);
    } catch (...) {
      error = std::current_exception();
    }
    Hold.lock();
    a->busy_ = false;
    idle_.notify_all();
    if (error || !keep) {
      if (a->Parent && a->ArchiveFile != a->Parent->ArchiveFile) plat::RemoveFile(a->ArchiveFile);
      TListedArchive* parent = a->Parent;
      RemoveLocked(a);
      // The failed archive held a reference to its parent. It is given back with Discard set, so a
      // failed opening does not cause the parent to be written.
      if (parent) ReleaseLocked(Hold, parent, false, true);
      if (error) std::rethrow_exception(error);
      return nullptr;
    }
    return a;
  };
  if (sep == 0) {
    plat::TFileStatus st;
    const bool exists = plat::GetFileStatus(Path, st) && st.IsRegular;
    if (!exists && (!Create || plat::FileExists(Path))) return nullptr;
    auto entry = std::unique_ptr<TListedArchive>(new TListedArchive(*this, Path, Path, {}, nullptr));
    entry->account_ = AccountLocked(Path);
    return opened(std::move(entry), [&](TListedArchive* a) {
      if (!exists) {
        // Only the folder is made now. The archive file itself appears when Close writes it, so a
        // new archive that stays empty leaves no file.
        plat::ForceFolders(plat::ExtractFilePath(Path));
        a->CreatedNew = true;
      }
      a->Open(exists);
      return true;
    });
  }
  // Counts the levels below the top-level archive. With MaxNesting 2 and nothing open yet,
  // "a::b::c" passes with 1 and 2, while "a::b::c::d" reaches 3 and fails before any archive is
  // opened.
  if (Depth + 1 > MaxNesting) throw plat::EArchiveLimit(u"Archives are nested too deeply: " + Path);
  // The separator index points at the second colon: for "a.zip::b.zip" it is 6, so the outer path
  // is the first 5 characters and the inner name begins at 7.
  const std::u16string outerPath = Path.substr(0, static_cast<size_t>(sep) - 1);
  std::u16string inner = Path.substr(static_cast<size_t>(sep) + 1);
  std::replace(inner.begin(), inner.end(), u'\\', u'/');
  TListedArchive* outer = AcquireLocked(Hold, outerPath, Create, Depth + 1);
  if (!outer) return nullptr;
  // When the outer archive could not be opened, the caller gets an entry that carries its error
  // text. It stays out of list_, so path searches do not find it, and it holds the outer reference
  // until ReleaseLocked gives that back.
  if (!outer->Opened) {
    auto entry = std::unique_ptr<TListedArchive>(new TListedArchive(*this, {}, Path, inner, outer));
    entry->ErrorText = outer->ErrorText;
    unlisted_.push_back(std::move(entry));
    return unlisted_.back().get();
  }
  // Another thread may have opened the nested archive while the outer one was being opened.
  if (TListedArchive* a = findReady()) {
    ++a->refCount_;
    // The nested archive found holds its own reference to the outer one, so the one just acquired
    // is surplus.
    ReleaseLocked(Hold, outer, false, false);
    return a;
  }
  return opened(
      std::unique_ptr<TListedArchive>(new TListedArchive(*this, {}, Path, inner, outer)), [&](TListedArchive* a) {
        const int index = outer->IndexOfItem(inner);
        if (index >= 0) {
          // Opening a nested archive is where a file of archives nested deep and wide spends its time.
          TArchiveAccount& account = outer->Account();
          if (account.NestedNanos.load() > MaxSeconds * 1000000000)
            Spend(account,
                  u"The archive takes longer to unpack than the time limit allows: " + outer->Top()->LogicalPath);
          // Called only for its check: if the item was already extracted, ExtractLocked would
          // return without looking at the budget.
          outer->BytesLeft();
          // KeepListed is false, so the file now belongs to the nested archive and outlives a
          // Close of the outer one. ReleaseLocked deletes it or hands it to the parent.
          outer->ExtractItem(index, false, a->ArchiveFile);
          a->Open(true);
        } else if (Create) {
          a->ArchiveFile = plat::CreateTempFileName(plat::kTempPrefixArchive);
          a->CreatedNew = true;
          a->Open(false);
        } else {
          return false;
        }
        return true;
      });
}

// Finds or makes the account of a top-level file. It outlives the open archive, so closing and
// reopening the same file does not bring a fresh budget.
std::shared_ptr<TArchiveAccount> TArchiveList::AccountLocked(const std::u16string& File) {
  const auto now = std::chrono::steady_clock::now();
  // Accounts that no open archive holds and nobody used for a while are dropped.
  std::erase_if(accounts_, [&](const auto& Entry) {
    // A count above 1 means that something besides this map, such as an open archive, still holds
    // the account.
    if (Entry.second.use_count() > 1) return false;
    plat::TLockHold hold(Entry.second->Lock);
    return now - Entry.second->LastUse > AccountIdle;
  });
  plat::TFileStatus st;
  if (!plat::GetFileStatus(File, st) || !st.IsRegular) st = {};
  std::shared_ptr<TArchiveAccount>& account = accounts_[File];
  if (account && (account->FileSize != st.Size || account->LastWrite.tv_sec != st.LastWrite.tv_sec ||
                  account->LastWrite.tv_nsec != st.LastWrite.tv_nsec))
    account.reset();  // another file now, or the same one written since
  if (!account) {
    account = std::make_shared<TArchiveAccount>();
    const int64_t ratio = std::max<int64_t>(1, ExpansionRatio);
    // Dividing first avoids an overflow in the product.
    const int64_t byRatio = st.Size > INT64_MAX / ratio ? INT64_MAX : st.Size * ratio;
    // The size-based budget is raised to the floor and then cut to the ceiling. With ratio 100,
    // floor 1000 and ceiling 5000, files of 5, 20 and 80 bytes get 1000, 2000 and 5000.
    account->Budget = std::min(MaxArchiveBytes, std::max(MinExpansionBytes, byRatio));
    account->FileSize = st.Size;
    account->LastWrite = st.LastWrite;
  }
  plat::TLockHold hold(account->Lock);
  account->LastUse = now;
  return account;
}

// Lets the spent limit of one top-level archive be reported once: the first call after it is spent
// returns true, later ones false. While no limit is spent, or no account is known, every caller
// may report.
bool TArchiveList::ClaimLimitReport(std::u16string_view Path) {
  const std::u16string top(Path.substr(0, Path.find(u"::")));
  std::lock_guard<std::mutex> hold(lock_);
  const auto it = accounts_.find(top);
  if (it == accounts_.end()) return true;
  plat::TLockHold account(it->second->Lock);
  if (it->second->Spent.empty()) return true;
  if (it->second->Reported) return false;
  it->second->Reported = true;
  return true;
}

void TArchiveList::AddReference(TListedArchive* Archive) {
  std::lock_guard<std::mutex> hold(lock_);
  ++Archive->refCount_;
}

// Leaves in List only archives whose last reference it stands for; these still need
// ReleaseArchive, which closes and writes them. An archive with three references that is listed
// three times loses two entries and keeps one.
void TArchiveList::DropExtraReferences(std::vector<TListedArchive*>& List) {
  std::lock_guard<std::mutex> hold(lock_);
  std::erase_if(List, [](TListedArchive* a) {
    if (a->refCount_ <= 1) return false;
    --a->refCount_;
    return true;
  });
}

bool TArchiveList::ReleaseArchive(TListedArchive* Archive, bool DeleteIfEmpty, bool Discard) {
  const auto start = std::chrono::steady_clock::now();
  // So does the release of a nested archive (its temporary files deleted, the outer ones closed).
  std::shared_ptr<TArchiveAccount> account = Archive && Archive->Parent ? Archive->Top()->account_ : nullptr;
  std::unique_lock<std::mutex> hold(lock_);
  const bool last = ReleaseLocked(hold, Archive, DeleteIfEmpty, Discard);
  // Archive may have been destroyed by now, which is why its account was fetched beforehand and is
  // held by a shared pointer.
  if (account) account->NestedNanos += NanosSince(start);
  return last;
}

// Returns true when the archive is gone and false when other references remain. The lock is held
// on entry and on return but dropped while the archive closes.
bool TArchiveList::ReleaseLocked(std::unique_lock<std::mutex>& Hold, TListedArchive* Archive, bool DeleteIfEmpty,
                                 bool Discard) {
  for (auto it = unlisted_.begin(); it != unlisted_.end(); ++it) {
    if (it->get() != Archive) continue;
    // Read before the erase below destroys the entry.
    TListedArchive* outer = Archive->Parent;
    unlisted_.erase(it);
    ReleaseLocked(Hold, outer, DeleteIfEmpty, Discard);
    return true;
  }
  if (!Archive->inList_) return false;
  if (Archive->refCount_ > 1) {
    --Archive->refCount_;
    return false;
  }
  // The last reference: closed (and written) outside the list's lock; acquirers of the path wait meanwhile.
  Archive->busy_ = true;
  Hold.unlock();
  std::exception_ptr error;
  try {
    // An archive with nothing in it is not written: either it was new and got no items, or
    // deletions emptied it and the caller asked for its removal. One that was already empty when
    // opened has deletedAny_ false and is kept.
    const bool emptied =
        Archive->IsOpenAndEmpty() && (Archive->CreatedNew || (DeleteIfEmpty && !Discard && Archive->deletedAny_));
    if (emptied) {
      Archive->Close(false);
      if (Archive->Parent) {
        plat::RemoveFile(Archive->ArchiveFile);
        // This changes the parent and may empty it too; the release further down passes
        // DeleteIfEmpty on, so the removal can continue outward. A new archive that the parent
        // never held is simply not found there.
        DeleteArchiveItem(Archive->InnerName, Archive->Parent);
      } else if (!Archive->CreatedNew) {
        plat::RemoveFile(Archive->ArchiveFile);
      }
    } else {
      Archive->Close(Archive->Opened && !Discard);
      if (Archive->Parent) {
        if (!Discard && Archive->Modified())
          Archive->Parent->AddFile(Archive->ArchiveFile, Archive->InnerName, true, false);
        else
          plat::RemoveFile(Archive->ArchiveFile);
      }
    }
  } catch (...) {
    error = std::current_exception();
    if (Archive->Parent) plat::RemoveFile(Archive->ArchiveFile);
  }
  Hold.lock();
  // Taken before RemoveLocked destroys the archive.
  TListedArchive* parent = Archive->Parent;
  Archive->busy_ = false;
  RemoveLocked(Archive);
  idle_.notify_all();
  if (parent) {
    try {
      // The parent's reference is given back even after an error, or it would stay open. If both
      // releases fail, the first error is the one reported.
      ReleaseLocked(Hold, parent, DeleteIfEmpty, Discard);
    } catch (...) {
      if (!error) error = std::current_exception();
    }
  }
  if (error) std::rethrow_exception(error);
  return true;
}

// A name that the archive does not hold is ignored, so callers need not check for it first.
void DeleteArchiveItem(const std::u16string& InnerPath, TListedArchive* Archive) {
  const int index = Archive->IndexOfItem(InnerPath);
  if (index >= 0) Archive->DeleteItem(index);
}
