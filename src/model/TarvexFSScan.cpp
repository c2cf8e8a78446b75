// Reading folders from disk into the item tree (Scan, Glob, FindPath), the tree order a run hands files out in,
// and the file counts shown to the user.
//
// Only regular files and real folders become items. Links to folders are never descended (a link loop or a
// link to "/" would otherwise walk the disk for ever or leave the selection): a folder only keeps their names
// to show; special files are never opened.
#include <algorithm>
#include <new>

#include "model/TarvexArchiveItems.h"
#include "model/TarvexFSItems.h"
#include "model/TarvexSearchPrefs.h"
#include "platform/dirlist.h"
#include "platform/paths.h"
#include "platform/scopeguard.h"
#include "platform/strings.h"

namespace {

bool IsRecycleFolder(std::u16string_view Name) {
  for (std::u16string_view n : {u"Recycled", u"Recycler", u"$RECYCLE.BIN", u"System Volume Information", u"_restore"})
    if (plat::CompareFileNamesIgnoringCase(Name, n) == 0) return true;
  return false;
}

std::u16string Trim(std::u16string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] == u' ') ++b;
  while (e > b && s[e - 1] == u' ') --e;
  return std::u16string(s.substr(b, e - b));
}

// Kind rank in tree order: files, then archives, then folders.
int KindRank(const TFSItem* Item) {
  if (!Item->IsFolder()) return 0;
  return static_cast<const TFSFolder*>(Item)->IsArchive() ? 1 : 2;
}

}  // namespace

void TFSFolder::Scan(bool RecurseScan, bool HasMarkedAncestor, bool HasRecursiveAncestor) {
  std::u16string error;
  ScanFolder(RecurseScan, HasMarkedAncestor, HasRecursiveAncestor, error);
}

bool TFSFolder::ScanFolder(bool RecurseScan, bool HasMarkedAncestor, bool HasRecursiveAncestor, std::u16string& error) {
  return ScanListed(RecurseScan, HasMarkedAncestor, HasRecursiveAncestor, error, nullptr);
}

namespace {

// Child lists of a folder listed for the first time get room for what the listing holds, not the doubling of one
// insertion after another; what is left unused is given back after the scan.
template <class TFileList, class TFolderList>
void ReserveForListing(TFileList& Files, TFolderList& Folders, const std::vector<plat::TDirEntry>& Entries) {
  if (!Files.empty() && !Folders.empty()) return;
  size_t files = 0, folders = 0;
  for (const plat::TDirEntry& e : Entries) (e.Kind == plat::TDirEntryKind::Folder ? folders : files)++;
  if (Files.empty()) Files.reserve(files);
  if (Folders.empty()) Folders.reserve(folders);
}

}  // namespace

void PrepareListing(const std::u16string& FolderPath, std::vector<plat::TDirEntry>& Entries) {
  if (HasSearchPrefs()) {
    TTarvexSearchPrefs& prefs = SearchPrefs();
    std::u16string full = FolderPath;  // each entry's path, in one buffer for the whole folder
    std::erase_if(Entries, [&](const plat::TDirEntry& e) {
      full.resize(FolderPath.size());
      full += e.Name;
      switch (e.Kind) {
        case plat::TDirEntryKind::Folder:
        case plat::TDirEntryKind::FolderLink: return prefs.IsExcludedFolder(full, e.Name);
        case plat::TDirEntryKind::File: return prefs.IsExcludedFile(full, e.Name);
        default: return false;
      }
    });
  }
  plat::SortByFileName(Entries, [](const plat::TDirEntry& e) -> const std::u16string& { return e.Name; });
}

bool TFSFolder::ScanListed(bool RecurseScan, bool HasMarkedAncestor, bool HasRecursiveAncestor, std::u16string& error,
                           const TFSGlobCallbacks* Glob) {
  for (auto& f : Folders) f->Exists = false;
  for (auto& f : Files) f->Exists = false;
  FolderLinks.clear();
  TTarvexSearchPrefs* prefs = HasSearchPrefs() ? &SearchPrefs() : nullptr;
  const std::u16string path = GetPath(true);
  std::vector<plat::TDirEntry> entries;
  const bool hidden = prefs && prefs->HiddenFiles;
  const bool keep = Selection && Selection->KeepListings && !(Drive && Drive->WatchFailed);
  // A recursive scan that keeps no listing makes no item for a new file that would not be included: on a large
  // tree most files fall to the masks, and an item for each would only be built, checked and dropped again.
  // Items made before (marked, or with results) stay as they are.
  TFSFolder* const masksFolder = RecurseScan && HasMarkedAncestor && !keep ? MarkedAncestor(false) : nullptr;
  // Such a scan reads the size and date only of the files it makes items of (or all, when a date or size filter
  // needs them), when its masks may leave files out or no file becomes an item; the listing gives the kinds.
  const bool lean = !keep && RecurseScan &&
                    (!HasMarkedAncestor || (Selection && Selection->SkipsFileInfo) ||
                     (masksFolder && MasksMayLeaveFilesOut(Selection, *masksFolder)));
  const plat::TListDetail detail = lean ? plat::TListDetail::KindOnly : plat::TListDetail::Full;
  const bool listed = Glob && Glob->ListFolder ? Glob->ListFolder(path, hidden, entries, error)
                                               : plat::ListFolder(path, hidden, entries, error, detail);
  if (!listed) return false;
  if (!(Glob && Glob->ListFolder && Glob->ListsPrepared)) PrepareListing(path, entries);
  const bool atRoot = Parent == nullptr;
  FilesLeftOut = 0;
  const bool newFilesIn = !(Selection && Selection->OnlyFilesWithResults && Selection->ResultsAvailable);
  std::u16string relative;  // each file's path below masksFolder, in one buffer for the whole folder
  if (masksFolder) relative = GetRelativePath(masksFolder, true);
  const size_t relativeBase = relative.size();
  const bool filtersNeedInfo = SelectionFiltersNeedInfo(Selection);  // a date or size filter is set
  const bool statusless = !keep && Selection && Selection->SkipsFileInfo && !filtersNeedInfo;
  ReserveForListing(Files, Folders, entries);
  std::u16string full = path;  // each entry's path, in one buffer for the whole folder
  for (plat::TDirEntry& e : entries) {
    full.resize(path.size());
    full += e.Name;
    if (e.Kind == plat::TDirEntryKind::Folder) {
      if (atRoot && IsRecycleFolder(e.Name)) continue;
      if (atRoot && Name == u"/" && (e.Name == u"proc" || e.Name == u"sys")) continue;
      size_t at = 0;
      TFSFolder* f = FindChild(Folders, e.Name, at);
      if (!f && (!RecurseScan || HasRecursiveAncestor || keep)) f = AddFolder(e.Name);
      if (!f) continue;
      f->Exists = true;
      if (!RecurseScan) f->UpdateIncluded(false, false, true);
    } else if (e.Kind == plat::TDirEntryKind::FolderLink) {
      FolderLinks.push_back(e.Name);
    } else if (e.Kind == plat::TDirEntryKind::File) {
      bool asDocument = false;
      const TArchiveFormat format = prefs ? prefs->ArchiveFormatOfItem(full, e.Name, asDocument) : afNone;
      size_t at = 0;
      if (IsListedAsArchive(format, asDocument)) {
        // Archives are folders of their own class, listed by the archive layer when globbed.
        TFSFolder* existing = FindChild(Folders, e.Name, at);
        if (!existing && RecurseScan && !HasMarkedAncestor) continue;
        if (!plat::FillEntryDetails(full, e) || e.Kind != plat::TDirEntryKind::File) continue;  // gone meanwhile
        TFSArchive* a = AddArchive(this, e.Name, format);
        a->Exists = true;
        a->SetFileInfo(e.LastWrite, e.Size);
        if (!RecurseScan) a->UpdateIncluded(false, false, true);
        continue;
      }
      // Archives opened as folders are read by the archive layer; until then they stay files of no format.
      const TArchiveFormat compressed = IsOpenedAsFolder(ArchiveKindOf(format)) && !asDocument ? afNone : format;
      TFSFile* f = FindChild(Files, e.Name, at);
      if (!f && masksFolder) {
        relative.resize(relativeBase);
        relative += e.Name;
        if (filtersNeedInfo && (!plat::FillEntryDetails(full, e) || e.Kind != plat::TDirEntryKind::File)) continue;
        if (!newFilesIn ||
            !IncludedBelowMark(Selection, *masksFolder, relative, e.Name, e.LastWrite, e.Size, compressed)) {
          ++FilesLeftOut;
          continue;
        }
      }
      if (!f && RecurseScan && !HasMarkedAncestor) continue;
      // Gone (or no longer a file) since the listing: as if the listing had not seen it.
      if (!statusless && (!plat::FillEntryDetails(full, e) || e.Kind != plat::TDirEntryKind::File)) continue;
      if (!f) f = AddFile(e.Name);
      f->Exists = true;
      f->Compressed = compressed;
      f->SetFileInfo(e.LastWrite, e.Size);
      if (!RecurseScan) f->UpdateIncluded(false, false, true);
    }
  }
  if (Files.capacity() > Files.size()) Files.shrink_to_fit();
  if (Folders.capacity() > Folders.size()) Folders.shrink_to_fit();
  if (keep) {
    Scanned = true;
    if (Selection->Watching && Drive) {
      Drive->Watch(this);
      if (Drive->WatchFailed) Scanned = false;
    }
  }
  return true;
}

void TFSFolder::Glob(bool RecurseGlob, bool Locked, const TFSGlobCallbacks& Callbacks) {
  plat::TtdReadWriteSync* lock = Locked ? nullptr : DriveLock();
  TFSWriteHold hold(lock, false);
  if (lock && Callbacks.OnFolderListed) {
    // A glob that hands its folders on as it goes (a run's listing) lets waiting readers in after each folder:
    // the text of the results found so far reads the files' paths under this lock, and would otherwise wait for
    // the whole listing. They see the folders globbed so far; across that pause the glob keeps only pointers to
    // folders, and a run's workers take no hold on the tree.
    TFSGlobCallbacks yielding = Callbacks;
    yielding.OnFolderListed = [&](TFSFolder& Folder) {
      Callbacks.OnFolderListed(Folder);
      lock->EndWrite();
      // Taken back whatever the callback raises: the hold above ends it.
      plat::TScopeExit retake([&] { lock->BeginWrite(); });
      if (Callbacks.OnFolderReleased) Callbacks.OnFolderReleased();
    };
    GlobLocked(RecurseGlob, yielding);
  } else {
    GlobLocked(RecurseGlob, Callbacks);
  }
  if (!RecurseGlob) UpdateIncluded(true, false, true);
}

void TFSFolder::GlobLocked(bool RecurseGlob, const TFSGlobCallbacks& Callbacks) {
  struct TStep {
    TFSFolder* Folder;
    bool Done;  // children globbed: recompute and report
  };
  std::vector<TStep> stack{{this, false}};
  while (!stack.empty()) {
    const TStep step = stack.back();
    stack.pop_back();
    TFSFolder* f = step.Folder;
    try {
      if (step.Done) {
        f->UpdateIncludedLocked(false);
        f->GlobDone();
        if (Callbacks.OnFolderListed) Callbacks.OnFolderListed(*f);
        if (Callbacks.OnFolderDone) {
          // The folder's own files: its totals without those of the folders and archives below it.
          int32_t ownIncluded = f->IncludedFiles;
          int64_t ownSize = f->IncludedSize;
          for (auto& sub : f->Folders) {
            ownIncluded -= sub->IncludedFiles;
            ownSize -= sub->IncludedSize;
          }
          if (!Callbacks.OnFolderDone(ownIncluded, f->GetFileCount() + f->FilesLeftOut, ownSize)) throw EFSGlobAbort{};
        }
        continue;
      }
      if (Callbacks.AwaitCopy) Callbacks.AwaitCopy(f);
      TFSFolder* marked = f->MarkedAncestor(false);
      TFSFolder* recursive = f->MarkedAncestor(true);
      const bool needsScan = marked || !RecurseGlob || f->HasMarkedFile();
      if (needsScan && !f->Scanned) {
        if (Callbacks.OnFolderStart && !Callbacks.OnFolderStart(f->GetPath(true))) continue;
        // A listing (an archive's above all) may change what lies below the folder.
        if (Callbacks.AwaitCopy) Callbacks.AwaitCopy(nullptr);
        std::u16string error;
        // A folder that cannot be listed is reported once and the glob goes on with the others.
        // Plain folders may be read by the caller's listers; archives and what lies inside them list themselves.
        const bool plain = Callbacks.ListFolder && !f->IsArchive() && !f->ArchiveOfFolder();
        const bool listed = plain
                                ? f->ScanListed(RecurseGlob, marked != nullptr, recursive != nullptr, error, &Callbacks)
                                : f->ScanFolder(RecurseGlob, marked != nullptr, recursive != nullptr, error);
        if (!listed && f->Exists && Callbacks.OnError) Callbacks.OnError(f->GetPath(true), error);
      }
      // Folders that are gone go with what lies below them.
      if (Callbacks.AwaitCopy &&
          std::any_of(f->Folders.begin(), f->Folders.end(), [](const auto& c) { return !c->Exists; }))
        Callbacks.AwaitCopy(nullptr);
      std::erase_if(f->Folders, [](const std::unique_ptr<TFSFolder>& c) { return !c->Exists && !c->HasMarks; });
      std::erase_if(f->Files,
                    [](const std::unique_ptr<TFSFile>& c) { return !c->Exists && !c->Marked && !c->Unmarked; });
      stack.push_back({f, true});
      for (auto it = f->Folders.rbegin(); it != f->Folders.rend(); ++it) {
        TFSFolder* c = it->get();
        if (!c->Exists) {
          c->PruneMissing();
        } else if (RecurseGlob && !c->Unmarked && (c->HasMarks || recursive)) {
          stack.push_back({c, false});
          // Below a recursive mark every folder is listed: its listing may start now.
          if (recursive && Callbacks.OnFolderAhead && !c->Scanned && !c->IsArchive() && !c->ArchiveOfFolder())
            Callbacks.OnFolderAhead(c->GetPath(true));
        }
      }
    } catch (const EFSGlobAbort&) {
      throw;
    } catch (const std::bad_alloc&) {
      // Running out of memory is no fault of one folder: the listing ends and its caller reports it.
      throw;
    } catch (const std::exception& e) {
      if (!Callbacks.OnError) throw;
      Callbacks.OnError(f->GetPath(true), plat::Utf8ToUtf16(e.what()));
    }
  }
}

TFSItem* TFSFolder::FindPath(std::u16string_view Path, bool AcceptFolder, bool Locked, bool ScanFound, bool Create,
                             bool CheckDisk) {
  TFSWriteHold hold(DriveLock(), Locked);  // a read hold would do without Create; the write hold is never wrong
  TTarvexSearchPrefs* prefs = HasSearchPrefs() ? &SearchPrefs() : nullptr;
  TFSFolder* folder = this;
  // An existing archive that the path goes on into is listed first (unless its listing is kept), so that the
  // items inside it are found as they are in the archive. One that cannot be listed stays empty.
  const auto listArchive = [](TFSFolder* Folder) {
    if (!Folder->IsArchive() || !Folder->Exists || Folder->Scanned) return;
    try {
      Folder->GlobLocked(false, {});
    } catch (const std::exception&) {
      // An archive that cannot be listed stays empty (see above); the path is resolved without its items.
    }
    Folder->UpdateIncluded(true, false, true);
  };
  std::u16string_view rest = Path;
  while (true) {
    while (!rest.empty() && plat::IsPathDelimiter(rest.front())) rest.remove_prefix(1);
    if (rest.empty()) return folder;
    // "::" ends an archive's name as a delimiter ends a folder's.
    size_t cut = 0;
    const auto archiveSeparatorAt = [&](size_t i) {
      return rest[i] == u':' && i + 1 < rest.size() && rest[i + 1] == u':';
    };
    while (cut < rest.size() && !plat::IsPathDelimiter(rest[cut]) && !archiveSeparatorAt(cut)) ++cut;
    const std::u16string name = Trim(rest.substr(0, cut));
    rest = cut < rest.size() ? rest.substr(cut + (archiveSeparatorAt(cut) ? 2 : 1)) : std::u16string_view();
    const bool more = !rest.empty();
    if (name.empty()) continue;
    size_t at = 0;
    TFSFolder* sub = (more || AcceptFolder) ? FindChild(folder->Folders, name, at) : nullptr;
    if (sub) {
      folder = sub;
      if (more) listArchive(folder);
      continue;
    }
    if (TFSFile* file = FindChild(folder->Files, name, at)) return more ? nullptr : file;
    if (!Create) return nullptr;
    const std::u16string full = folder->GetPath(true) + name;
    plat::TDirEntry entry;
    // Inside an archive there is no disk to look at.
    const bool onDisk = folder->Exists && !folder->ArchiveOfFolder() && plat::GetEntryKind(full, entry);
    const bool isDir = onDisk && entry.Kind == plat::TDirEntryKind::Folder;
    const bool isFile = onDisk && entry.Kind == plat::TDirEntryKind::File;
    bool asDocument = false;
    const TArchiveFormat format = prefs ? prefs->ArchiveFormatOfItem(full, name, asDocument) : afNone;
    if ((more || AcceptFolder) && !isDir && IsListedAsArchive(format, asDocument)) {
      if (CheckDisk && (!isFile || (prefs && prefs->IsExcludedFile(full, name)))) return nullptr;
      TFSArchive* a = AddArchive(folder, name, format);
      a->Exists = isFile;
      if (isFile) a->SetFileInfo(entry.LastWrite, entry.Size);
      folder = a;
      if (more) listArchive(folder);
      continue;
    }
    const bool makeFolder = (more || AcceptFolder) && (isDir || (more && !isFile && format == afNone));
    if (makeFolder) {
      if (CheckDisk && (!isDir || (prefs && prefs->IsExcludedFolder(full, name)))) return nullptr;
      TFSFolder* f = folder->AddFolder(name);
      f->Exists = isDir;
      if (isDir && ScanFound && more) f->Scan(false, f->MarkedAncestor(false), f->MarkedAncestor(true));
      folder = f;
      continue;
    }
    if (CheckDisk && (!isFile || (prefs && prefs->IsExcludedFile(full, name)))) return nullptr;
    TFSFile* f = folder->AddFile(name);
    f->Exists = isFile;
    if (isFile) f->SetFileInfo(entry.LastWrite, entry.Size);
    return more ? nullptr : f;
  }
}

TFSFile* TFSFolder::FirstIncludedFileLocked() {
  std::vector<TFSFolder*> stack{this};
  while (!stack.empty()) {
    TFSFolder* f = stack.back();
    stack.pop_back();
    if (!f->HasIncluded) continue;
    for (auto& file : f->Files)
      if (file->Included) return file.get();
    for (auto it = f->Folders.rbegin(); it != f->Folders.rend(); ++it)
      if ((*it)->HasIncluded) stack.push_back(it->get());
  }
  return nullptr;
}

TFSFile* TFSFolder::FirstIncludedFile(bool Locked) {
  TFSReadHold readHold(DriveLock(), Locked);
  TFSFile* r = FirstIncludedFileLocked();
  return r;
}

TFSFile* TFSFolder::NextIncludedFile(TFSFile* Item, bool Locked) {
  TFSReadHold readHold(DriveLock(), Locked);
  TFSFile* result = nullptr;
  TFSFolder* f = Item->Parent;
  size_t at = 0;
  FindChild(f->Files, Item->Name, at);
  for (size_t i = at + 1; i < f->Files.size() && !result; ++i)
    if (f->Files[i]->Included) result = f->Files[i].get();
  // Then the subfolders of the file's folder, then the following siblings of each ancestor, up to this folder.
  size_t next = 0;
  for (TFSItem* below = nullptr; !result && f;) {
    if (below)
      FindChild(f->Folders, below->Name, next), ++next;
    else
      next = 0;
    for (size_t i = next; i < f->Folders.size() && !result; ++i)
      if (f->Folders[i]->HasIncluded) result = f->Folders[i]->FirstIncludedFileLocked();
    if (f == this) break;
    below = f;
    f = f->Parent;
  }
  return result;
}

namespace {

// The first item of the run order at or below Folder (an archive with included files is one item).
TFSItem* FirstRunItemIn(TFSFolder* Folder) {
  std::vector<TFSFolder*> stack{Folder};
  while (!stack.empty()) {
    TFSFolder* f = stack.back();
    stack.pop_back();
    if (!f->HasIncluded) continue;
    if (f->IsArchive()) return f;
    for (auto& file : f->Files)
      if (file->Included) return file.get();
    // Popped in this order: the archives in name order, then the subfolders in name order.
    for (auto it = f->Folders.rbegin(); it != f->Folders.rend(); ++it)
      if (!(*it)->IsArchive() && (*it)->HasIncluded) stack.push_back(it->get());
    for (auto it = f->Folders.rbegin(); it != f->Folders.rend(); ++it)
      if ((*it)->IsArchive() && (*it)->HasIncluded) stack.push_back(it->get());
  }
  return nullptr;
}

}  // namespace

TFSItem* TFSFolder::FirstIncludedItem(bool Locked) {
  TFSReadHold readHold(DriveLock(), Locked);
  return FirstRunItemIn(this);
}

TFSItem* TFSFolder::NextIncludedItem(TFSItem* Item, bool Locked) {
  TFSReadHold readHold(DriveLock(), Locked);
  if (Item == this) return nullptr;
  TFSFolder* f = Item->Parent;
  size_t at = 0;
  if (!Item->IsFolder()) {
    FindChild(f->Files, Item->Name, at);
    for (size_t i = at + 1; i < f->Files.size(); ++i)
      if (f->Files[i]->Included) return f->Files[i].get();
    at = 0;
  } else {
    FindChild(f->Folders, Item->Name, at);
    ++at;
  }
  // The archives after the item (all of them after a file), then the subfolders of its folder.
  for (size_t i = at; i < f->Folders.size(); ++i)
    if (f->Folders[i]->IsArchive() && f->Folders[i]->HasIncluded) return f->Folders[i].get();
  size_t next = 0;
  for (TFSItem* below = nullptr; f;) {
    if (below) {
      FindChild(f->Folders, below->Name, next);
      ++next;
    } else {
      next = 0;
    }
    for (size_t i = next; i < f->Folders.size(); ++i)
      if (!f->Folders[i]->IsArchive() && f->Folders[i]->HasIncluded)
        if (TFSItem* r = FirstRunItemIn(f->Folders[i].get())) return r;
    if (f == this) break;
    below = f;
    f = f->Parent;
  }
  return nullptr;
}

std::vector<TFSItem*> TFSFolder::IncludedArchives(bool Locked) {
  TFSReadHold readHold(DriveLock(), Locked);
  std::vector<TFSItem*> Archives;
  if (IsArchive()) {
    if (HasIncluded) Archives.push_back(this);
    return Archives;
  }
  // The walk of FirstRunItemIn, keeping only the archives: those of a folder come before its subfolders.
  std::vector<TFSFolder*> stack{this};
  while (!stack.empty()) {
    TFSFolder* f = stack.back();
    stack.pop_back();
    if (!f->HasIncluded) continue;
    for (auto& sub : f->Folders)
      if (sub->IsArchive() && sub->HasIncluded) Archives.push_back(sub.get());
    for (auto it = f->Folders.rbegin(); it != f->Folders.rend(); ++it)
      if (!(*it)->IsArchive() && (*it)->HasIncluded) stack.push_back(it->get());
  }
  return Archives;
}

int32_t TFSFolder::CountFiles(bool ScanFirst, bool Locked, int64_t& Size, bool& Complete, bool& AnyScanned) {
  if (ScanFirst) {
    TFSWriteHold hold(DriveLock(), Locked);
    std::vector<TFSFolder*> stack{this};
    while (!stack.empty()) {
      TFSFolder* f = stack.back();
      stack.pop_back();
      if (!f->Scanned && f->Exists) {
        f->Scan(false, f->MarkedAncestor(false), f->MarkedAncestor(true));
        f->Scanned = true;  // counted as listed, whether or not the selection keeps listings
      }
      for (auto& c : f->Folders) stack.push_back(c.get());
    }
  }
  TFSReadHold readHold(DriveLock(), Locked);
  int32_t count = 0;
  std::vector<TFSFolder*> stack{this};
  while (!stack.empty()) {
    TFSFolder* f = stack.back();
    stack.pop_back();
    if (f->Scanned)
      AnyScanned = true;
    else
      Complete = false;
    count += f->GetFileCount();
    for (auto& file : f->Files) Size += file->FileSize();
    for (auto& c : f->Folders) stack.push_back(c.get());
  }
  return count;
}

std::u16string TFSFolder::GetFileCountText(bool ScanFirst, bool MultiLine) {
  int64_t size = 0;
  bool complete = true, any = false;
  const int32_t n = CountFiles(ScanFirst, false, size, complete, any);
  if (!any) return u"files not counted";
  std::u16string text;
  if (complete)
    text = n == 1 ? u"one file" : plat::AsciiToUtf16(std::to_string(n) + " files");
  else
    text = n == 1 ? u"more than one file" : plat::AsciiToUtf16("more than " + std::to_string(n) + " files");
  text += MultiLine ? u"\r\n" : u"; ";
  const std::u16string sizeText = plat::AsciiToUtf16(std::to_string(size) + " bytes");
  text += complete ? sizeText : u"more than " + sizeText;
  return text;
}

int CompareItemChains(std::span<const TFSItem* const> A, std::span<const TFSItem* const> B) {
  if (A.empty() || B.empty() || A.back() == B.back()) return 0;
  if (A.front() != B.front()) return plat::CompareFileNames(A.front()->Name, B.front()->Name);
  size_t k = 1;
  while (k < A.size() && k < B.size() && A[k] == B[k]) ++k;
  if (k == A.size()) return -1;  // A is an ancestor of B
  if (k == B.size()) return 1;
  const TFSItem *x = A[k], *y = B[k];
  // Within one folder files come before folders, whether or not the items lie further down.
  if (KindRank(x) != KindRank(y)) return KindRank(x) < KindRank(y) ? -1 : 1;
  return plat::CompareFileNames(x->Name, y->Name);
}

void AppendItemChain(const TFSItem* Item, std::vector<const TFSItem*>& Chain) {
  const size_t from = Chain.size();
  for (const TFSItem* i = Item; i; i = i->Parent) Chain.push_back(i);
  std::reverse(Chain.begin() + static_cast<std::ptrdiff_t>(from), Chain.end());
}

int CompareItems(const TFSItem* A, const TFSItem* B) {
  if (A == B) return 0;
  std::vector<const TFSItem*> ca, cb;
  AppendItemChain(A, ca);
  AppendItemChain(B, cb);
  return CompareItemChains(ca, cb);
}
