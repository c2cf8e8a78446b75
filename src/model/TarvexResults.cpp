// The results model: adding file records without waiting, the counters, the memory limit, the global unique
// entries, navigation among files and the item lists of the file selection.
#include "model/TarvexResults.h"

#include <algorithm>

#include "model/TarvexAction.h"
#include "model/TarvexArchiveItems.h"
#include "model/TarvexResultsPositions.h"
#include "model/TarvexSearchPrefs.h"
#include "textbuffer/VQEditDataBigBuffer.h"

namespace {

// Bytes read as text in the system code page.
std::u16string AnsiBytesToText(std::string_view Bytes) {
  std::u16string Text;
  // Empty input skips the buffer, so the text stays empty.
  if (!Bytes.empty()) TVQEditorDataBigBuffer::CreateFromAnsi(Bytes)->GetText(Text);
  return Text;
}

}  // namespace

TResultsItemLookup ResultsLookupInTree(TFSFolder& Root) {
  // The lookup holds the tree by reference, so Root must outlive every copy of the returned
  // function.
  return [&Root](std::u16string_view Path) -> TFSItem* {
    // An archive already in the tree is the item of a record of the archive as a whole; any other path is a
    // file, made when missing.
    if (auto* archive = dynamic_cast<TFSArchive*>(Root.FindPath(Path, true, false, false, false, false)))
      return archive;
    return Root.FindPath(Path, false, false, false, true, false);
  };
}

TTarvexResults::TTarvexResults() {
  // A preference of zero or less, or no preferences at all, leaves the limit the member starts
  // with.
  if (HasSearchPrefs() && SearchPrefs().ResultsMemoryUsage > 0) MemoryLimitMegabytes = SearchPrefs().ResultsMemoryUsage;
}

TTarvexResults::~TTarvexResults() {
  pending_.clear();
  // The list by count holds plain pointers into UniqueMatches, so it is emptied before the entries
  // are freed.
  UniqueMatchesByCount.clear();
  UniqueMatches.clear();
  // Targets refer to the matches and unique entries of the sources: they go first.
  TargetFiles.Clear();
  SourceFiles.Clear();
}

void TTarvexResults::SetupForAction(const TTarvexAction& Action) {
  ActionType = Action.ActionType;
  CaseSensitive = Action.CaseSensitive;
  GroupMatches = Action.GroupsIdenticalMatches();
  // Uniques can be merged across files only when identical matches are grouped at all, so
  // GroupFiles is false without GroupMatches.
  GroupFiles = Action.GroupFiles && GroupMatches;
  CollectSort = Action.CollectSort;
  // Zero means no minimum; a minimum applies only to grouped results of a search or a collect
  // action.
  CollectMinimum = GroupMatches && (ActionType == atSearch || ActionType == atCollect) ? Action.CollectMinimum : 0;
  TargetType = Action.TargetType;
  // Context numbers are shown where the context applies (not grouped) and numbering is asked for; line numbers
  // need contexts that are lines, unless extra context comes in lines.
  const TContextType ct = Action.Context.ContextType;
  const TSectionType st = Action.Sectioning.SectionType;
  NumberContexts = Action.ContextApplies() && Action.Context.Numbering &&
                   (Action.Context.Extra == ceLines || ct == ctNone || ct == ctLine ||
                    (ct == ctSection && (st == sctLine || st == sctLineBreaks)));
  Binary = IsBinarySearchType(Action.SearchType);
}

// The item gets a pointer back to the new record. A null Item gives a record without name or link.
std::unique_ptr<TResultsFileSource> TTarvexResults::CreateFileSource(TFSFile* Item) const {
  auto f = std::make_unique<TResultsFileSource>();
  f->FileItem = Item;
  if (Item) {
    f->FileName = Item->GetPath(false);
    Item->SetSourceResults(f.get());
  }
  return f;
}

std::unique_ptr<TResultsFileSource> TTarvexResults::CreateArchiveSource(TFSArchive* ArchiveItem) const {
  auto f = std::make_unique<TResultsFileSource>();
  f->ArchiveItem = ArchiveItem;
  if (ArchiveItem) {
    f->FileName = ArchiveItem->GetPath(false);
    ArchiveItem->SetSourceResults(f.get());
  }
  return f;
}

// ---------------------------------------------------------------------------------------------------------
// Adding files

void TTarvexResults::AddFile(std::unique_ptr<TResultsFile> File, int64_t PreviousMemory) {
  if (!File) return;
  // Targets are kept whatever they hold; a source needs results of its own unless KeepsEmptyFiles
  // is set. The test for a target comes before the cast, which is valid for sources only.
  const bool kept = KeepsEmptyFiles || File->IsTarget() || static_cast<const TResultsFileSource&>(*File).HoldsResults();
  // A record that is not kept takes back what its worker accounted for it: it is freed right here.
  if (!(Mode == emQuick || ActionType == atFind || ActionType == atFindName || ActionType == atMerge))
    AccountMemory(kept ? File->MemoryUsage() - PreviousMemory : -PreviousMemory);
  if (!kept) return;  // its destructor unlinks it from its item
  // A worker never waits here for readers of the results: when the lock is not free at once, the
  // record goes to the queue instead.
  if (Lock.TryBeginWrite()) {
    try {
      // Records queued earlier go in first, so they keep their place ahead of this one.
      DrainQueue();
      AddNow(std::move(File));
    } catch (...) {
      Lock.EndWrite();
      throw;
    }
    Lock.EndWrite();
    return;
  }
  plat::TLockHold hold(pendingLock_);
  // The record stays queued until a later AddFile gets the lock or FlushQueue runs, so the
  // counters do not include it yet.
  pending_.push_back(std::move(File));
}

// The caller must hold the write lock, because AddNow changes the file lists and the counters.
void TTarvexResults::DrainQueue() {
  std::deque<std::unique_ptr<TResultsFile>> queued;
  {
    plat::TLockHold hold(pendingLock_);
    // The swap empties the queue in one short step, so other workers can go on queuing while these
    // records are added.
    queued.swap(pending_);
  }
  // Added outside the queue lock: adding may take drive locks, and nothing is taken under PendingLock.
  for (auto& f : queued) AddNow(std::move(f));
}

size_t TTarvexResults::PendingCount() const {
  // This takes the queue lock only, so it can be asked while the results themselves are locked.
  plat::TLockHold hold(pendingLock_);
  return pending_.size();
}

// Unlike AddFile, this waits for the write lock, so what was queued before the call is in the
// lists when it returns.
void TTarvexResults::FlushQueue() {
  Lock.BeginWrite();
  try {
    DrainQueue();
    // When every counted match is also stored, nothing was left out, and the mark set by
    // AccountMemory is taken back.
    if (StoredMatchCount == MatchCount) TooManyMatches = false;
  } catch (...) {
    Lock.EndWrite();
    throw;
  }
  Lock.EndWrite();
}

// The write lock must be held. The record passes from the unique_ptr to its list, and is counted
// and linked after that.
void TTarvexResults::AddNow(std::unique_ptr<TResultsFile> File) {
  if (File->IsTarget()) {
    auto* t = static_cast<TResultsFileTarget*>(File.release());
    TargetFiles.Add(t);
    AddTargetNow(t);
  } else {
    auto* s = static_cast<TResultsFileSource*>(File.release());
    SourceFiles.Add(s);
    AddSourceNow(s);
  }
}

void TTarvexResults::AddSourceNow(TResultsFileSource* File) {
  if (File->Filtered) {
    ++FilteredFileCount;
  } else if (File->Matched) {
    ++MatchedFileCount;
    MatchCount += File->MatchCount();
    // MatchCount is what was found and StoredMatchCount what is held. The two differ when a record
    // counts more matches than it has in Matches; FlushQueue compares them.
    StoredMatchCount += static_cast<int64_t>(File->Matches.size());
    if (File->MatchCount() > 0) {
      if (GroupFiles) {
        // The merge copies counts and texts into the global entries, so the file's own entries can
        // be freed right after it. The order by count is only marked stale, and one rebuild in
        // UpdateUniqueMatches then serves many added files.
        MergeFileUniques(*File);
        File->UniqueMatchesByCount.clear();
        UniqueOrderStale = true;
        File->UniqueMatches.clear();
      } else {
        // Without grouping over files the entries stay with their record, and UpdateUniqueMatches
        // links them to global ones later.
        HasFileUniques = true;
      }
    }
    DeletedMatchCount += File->DeletedMatchCount;
    DeletedUniqueMatchCount += File->DeletedUniqueMatchCount;
  }
  if (Mode == emQuick) {
    // Targets must not keep pointing at the records that go.
    std::vector<TResultsFileTarget*> targets;
    if (File->TargetFile) targets.push_back(File->TargetFile);
    for (const auto& m : File->Matches)
      if (m->Target) targets.push_back(m->Target);
    for (const auto& u : File->UniqueMatches)
      if (u->Target) targets.push_back(u->Target);
    // Many matches can share one target; sorting and removing duplicates lets each target be
    // cleared once.
    std::sort(targets.begin(), targets.end());
    targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
    for (TResultsFileTarget* t : targets) t->ClearMatches();
    File->ClearResults();
  }
  // The hook runs last, under the write lock. In quick mode it sees the record after its results
  // were cleared.
  if (OnSourceAdded) OnSourceAdded(*File);
}

void TTarvexResults::AddTargetNow(TResultsFileTarget* File) {
  // Quick execute keeps counts only: the sources' matches are (or will be) dropped.
  if (Mode == emQuick) File->ClearMatches();
  // These back links are what AddSourceNow follows in quick mode to find the targets of a record
  // it is about to clear.
  if (File->SourceFile) File->SourceFile->TargetFile = File;
  for (TResultsMatch* m : File->Replacements) m->Target = File;
  for (TResultsUniqueMatch* u : File->Collected) u->Target = File;
  // A merge builds one target from several sources, so each of them is linked to it.
  if (ActionType == atMerge && File->CombinedFiles)
    for (TResultsFileSource* s : *File->CombinedFiles) s->TargetFile = File;
}

TResultsUniqueGlobalMatch* TTarvexResults::FindOrInsertGlobal(bool IsBytes, std::u16string_view Text,
                                                              std::string_view Bytes, bool CaseSens, size_t From,
                                                              size_t& Index, bool& Created) {
  // A binary search over entries sorted by the same comparison, from From onwards; what lies
  // before From is not looked at. The caller must pass the CaseSens the list was built with. From
  // may be past the end, which the clamp turns into an append.
  size_t lo = std::min(From, UniqueMatches.size()), hi = UniqueMatches.size();
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    const TResultsUniqueGlobalMatch& e = *UniqueMatches[mid];
    const int c = IsBytes ? CompareUniqueBytes(e.Bytes, Bytes, CaseSens) : CompareUniqueTexts(e.Text, Text, CaseSens);
    if (c == 0) {
      Index = mid;
      Created = false;
      return UniqueMatches[mid].get();
    }
    if (c < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  // Here lo is the first entry greater than the value, so inserting there keeps the order. Looking
  // for d in a, c, e: c is smaller, so lo becomes 2; e is greater, so hi becomes 2, and d goes in
  // at 2.
  auto g = std::make_unique<TResultsUniqueGlobalMatch>();
  if (IsBytes)
    g->Bytes = std::string(Bytes);
  else
    g->Text = std::u16string(Text);
  // The pointer stays valid when the vector grows or shifts, since only the owning pointers move,
  // not the entries.
  TResultsUniqueGlobalMatch* raw = g.get();
  UniqueMatches.insert(UniqueMatches.begin() + static_cast<ptrdiff_t>(lo), std::move(g));
  Index = lo;
  Created = true;
  return raw;
}

void TTarvexResults::MergeFileUniques(TResultsFileSource& File) {
  // The file's entries must be in the order of the global list, as each search starts after the
  // previous hit. Merging b and d into a, b, c finds b at 1, then searches from 2 and inserts d at
  // 3.
  size_t bound = 0;
  for (const auto& e : File.UniqueMatches) {
    size_t index = 0;
    bool created = false;
    TResultsUniqueGlobalMatch* g = FindOrInsertGlobal(Binary, e->Text, e->Bytes, CaseSensitive, bound, index, created);
    g->MatchCount += e->MatchCount;
    // The rising bound keeps two entries of one file from reaching the same global entry, so this
    // counts files.
    ++g->FileCount;
    if (created) ++UniqueMatchCount;
    bound = index + 1;
  }
}

void TTarvexResults::AddArchiveError(TFSArchive* ArchiveItem, TTarvexErrorType ErrorType, std::u16string ErrorText) {
  auto f = CreateArchiveSource(ArchiveItem);
  f->ErrorType = ErrorType;
  f->ErrorText = std::move(ErrorText);
  // Nothing was charged for this record before, hence the 0; like any record it may be queued
  // first.
  AddFile(std::move(f), 0);
}

void TTarvexResults::AddError(TTarvexErrorType ErrorType, std::u16string ErrorText, bool Locked) {
  // Locked says that the caller already holds the write lock.
  if (!Locked) Lock.BeginWrite();
  // The two lists run in parallel: a type and its text have the same index.
  ErrorTypes.push_back(ErrorType);
  ErrorTexts.push_back(std::move(ErrorText));
  if (!Locked) Lock.EndWrite();
}

void TTarvexResults::LetGoSourceFile(TResultsFileSource* File) {
  // The record is deleted only when the list held it and owns its objects; otherwise it is left
  // alone.
  if (SourceFiles.Remove(File) && SourceFiles.OwnsObjects()) delete File;
}

bool TTarvexResults::HandOverPart(const TResultsFileSource& File, size_t Count) {
  // The hooks do not throw: a failure to take the lines answers false.
  Lock.BeginWrite();
  const bool taken = OnSourcePart && OnSourcePart(File, Count);
  // Lines that were taken count as stored at once. MatchCount is not touched here; it grows when
  // the record itself is added.
  if (taken) StoredMatchCount += static_cast<int64_t>(Count);
  Lock.EndWrite();
  return taken;
}

void TTarvexResults::VoidParts(const TResultsFileSource& File, int64_t Count) {
  Lock.BeginWrite();
  // Takes back what HandOverPart added, so Count must be the number of matches handed over for
  // this file.
  StoredMatchCount -= Count;
  if (OnSourcePartsVoid) OnSourcePartsVoid(File);
  Lock.EndWrite();
}

bool TTarvexResults::AccountMemory(int64_t Delta) {
  plat::TLockHold hold(memoryLock_);
  memoryUsed_ += Delta;
  // The mark is set once twice the used memory exceeds the limit, that is, at half of it: a limit
  // of 100 megabytes trips above 52428800 bytes. A later negative Delta does not clear the mark.
  if (memoryUsed_ > 0 && memoryUsed_ * 2 > MemoryLimitMegabytes * 1048576) {
    TooManyMatches = true;
    return true;
  }
  return false;
}

bool TTarvexResults::AccountMatch(const TResultsMatch& Match, int64_t& Reported) {
  const int64_t size = Match.MemoryUsage();
  // Small matches are not charged one by one, which spares the lock; their size comes in with the
  // whole record in AddFile. Reported sums what was charged early, so that it can be subtracted
  // there.
  if (size < kResultsLargeMatchBytes) return false;
  Reported += size;
  return AccountMemory(size);
}

void TTarvexResults::NoteMemory(int64_t Delta) {
  plat::TLockHold hold(memoryLock_);
  // Changes the sum without testing the limit, so it never sets TooManyMatches.
  memoryUsed_ += Delta;
}

int64_t TTarvexResults::MemoryUsed() const {
  plat::TLockHold hold(memoryLock_);
  return memoryUsed_;
}

// ---------------------------------------------------------------------------------------------------------
// Global unique entries

void TTarvexResults::UpdateUniqueMatches(bool CaseSens, bool UseReplacement) {
  if (HasFileUniques) {
    HasFileUniques = false;
    for (TResultsFileSource* f : SourceFiles) {
      f->UpdateUniqueMatches(CaseSens, UseReplacement);
      for (const auto& e : f->UniqueMatches) {
        // An entry that already has its global entry was counted by an earlier call; skipping it
        // keeps the totals right when files are added in between.
        if (e->GlobalMatch) continue;
        size_t index = 0;
        bool created = false;
        // In a text run a binary file's bytes are turned into text first, so they can meet equal
        // entries of text files. The search starts at 0 each time and so does not depend on the
        // order of the file's entries. The temporary text lives until the call returns, and a new
        // entry makes its own copy.
        TResultsUniqueGlobalMatch* g = Binary
                                           ? FindOrInsertGlobal(true, {}, e->Bytes, CaseSens, 0, index, created)
                                           : FindOrInsertGlobal(false, f->Binary ? AnsiBytesToText(e->Bytes) : e->Text,
                                                                {}, CaseSens, 0, index, created);
        g->AddFileMatch(e.get());
      }
    }
    UniqueMatchCount = static_cast<int64_t>(UniqueMatches.size());
    UniqueOrderStale = true;
  }
  if (UniqueOrderStale) {
    UniqueOrderStale = false;
    results_positions::RebuildByCount(UniqueMatches, UniqueMatchesByCount, false);  // ties in text order
  }
}

void TTarvexResults::PruneBelowMinimum(int64_t Minimum) {
  results_positions::PruneBelow<TResultsUniqueMatch>(UniqueMatches, UniqueMatchesByCount, Minimum,
                                                     [&](TResultsUniqueGlobalMatch* g) {
                                                       // The matches move from the live count to the
                                                       // deleted count, so the sum of the two stays the
                                                       // same.
                                                       MatchCount -= g->MatchCount;
                                                       DeletedMatchCount += g->MatchCount;
                                                       ++DeletedUniqueMatchCount;
                                                       --UniqueMatchCount;
                                                       // File entries and bookmarks that point to the
                                                       // dropped entry are reset, so that none refers to it
                                                       // afterwards.
                                                       for (TResultsUniqueFileMatch* f : g->FileMatches)
                                                         if (f->GlobalMatch == g) f->GlobalMatch = nullptr;
                                                       for (auto& b : Bookmarks)
                                                         if (b.Object == g) b = TResultsBookmark{};
                                                     });
}

void TTarvexResults::ShareGlobalUniqueTexts() {
  for (size_t i = UniqueMatches.size(); i-- > 0;) UniqueMatches[i]->ExpandMatchCount();
}

void TTarvexResults::ClearGlobalUniques() {
  // Bookmarks and the file entries' links are reset before the global entries they point to are
  // freed.
  for (auto& b : Bookmarks)
    if (b.Kind == rbkGlobalUnique) b = TResultsBookmark{};
  for (TResultsFileSource* f : SourceFiles)
    for (auto& e : f->UniqueMatches) e->GlobalMatch = nullptr;
  UniqueMatchesByCount.clear();
  UniqueMatches.clear();
}

int32_t TTarvexResults::MaxColumn(int32_t TabSize) {
  int32_t most = 0;
  for (TResultsFileSource* f : SourceFiles) {
    // A negative MaxColumn means not computed yet. A record that has its value keeps it, so
    // TabSize counts only for records still without one.
    if (f->MaxColumn < 0) f->ComputeColumns(TabSize);
    most = std::max(most, f->MaxColumn);
  }
  return most;
}

TResultsUniqueGlobalMatch* TTarvexResults::GetUniqueMatch(int32_t i) const {
  // An index out of range, negative ones included, gives null.
  return i >= 0 && static_cast<size_t>(i) < UniqueMatches.size() ? UniqueMatches[i].get() : nullptr;
}

TResultsUniqueGlobalMatch* TTarvexResults::GetUniqueMatchByCount(int32_t i) const {
  return i >= 0 && static_cast<size_t>(i) < UniqueMatchesByCount.size() ? UniqueMatchesByCount[i] : nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// Items and navigation

std::vector<TFSItem*> TTarvexResults::ListSourceItems(bool Matched, bool Unmatched) const {
  std::vector<TFSItem*> items;
  Lock.BeginRead();
  // Only a size hint; the loop decides what goes in.
  items.reserve(static_cast<size_t>(Matched ? MatchedFileCount : 0) +
                (Unmatched ? static_cast<size_t>(SourceFiles.Count()) : 0));
  // The file's state picks which of the two flags applies to it; records without an item are left
  // out.
  for (TResultsFileSource* f : SourceFiles)
    if ((f->Matched ? Matched : Unmatched) && f->FSItem()) items.push_back(f->FSItem());
  Lock.EndRead();
  return items;
}

std::vector<TFSItem*> TTarvexResults::ListTargetItems() const {
  std::vector<TFSItem*> items;
  Lock.BeginRead();
  items.reserve(static_cast<size_t>(TargetFiles.Count()));
  for (TResultsFileTarget* f : TargetFiles)
    if (f->FSItem()) items.push_back(f->FSItem());
  Lock.EndRead();
  return items;
}

TResultsFile* TTarvexResults::NextFile(const TResultsFile* File, int Order, bool All) {
  // Orders above rsfReverse need a sorted order, and preparing it changes the lists, hence the
  // write lock. Downgrading, rather than unlocking and locking again, lets no writer in between
  // the sort and the step. Both branches end with a read lock, which the one EndRead releases.
  if (Order > rsfReverse) {
    Lock.BeginWrite();
    SourceFiles.PrepareSortOrder(Order);
    TargetFiles.PrepareSortOrder(Order);
    Lock.DowngradeToRead();
  } else {
    Lock.BeginRead();
  }
  // Stays null when File is null. A target is followed only by targets and a source only by
  // sources.
  TResultsFile* next = nullptr;
  if (File && File->IsTarget())
    next = TargetFiles.NextFile(static_cast<const TResultsFileTarget*>(File), Order, All);
  else if (File)
    next = SourceFiles.NextFile(static_cast<const TResultsFileSource*>(File), Order, All);
  Lock.EndRead();
  return next;
}

TResultsFile* TTarvexResults::PreviousFile(const TResultsFile* File, int Order, bool All) {
  // Orders come in pairs that differ in the lowest bit, so flipping it reverses the direction: 2
  // becomes 3, and 3 becomes 2.
  return NextFile(File, Order ^ 1, All);
}
