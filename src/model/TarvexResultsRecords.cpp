// The results records of one searched file: matches, contexts, unique entries, their orders, the position
// searches, offset correction, columns, count placeholders and the memory estimate.
#include "model/TarvexResultsRecords.h"

#include <algorithm>
#include <type_traits>
#include <unordered_map>

#include "model/TarvexArchiveItems.h"
#include "model/TarvexResultsPositions.h"
#include "pattern/VQPatternPlaceholder.h"
#include "platform/slabpool.h"
#include "primitives/VQOffsetCorrector.h"
#include "text/VQCollate.h"
#include "text/VQStringTools.h"
#include "text/VQUnicode.h"
#include "textbuffer/VQEditData.h"

namespace rp = results_positions;

namespace {

// Builds and maintains the match, context and unique-entry records of a searched file. AddMatch
// and InsertContext put records into the owning lists, and UpdateUniqueMatches later groups the
// matches and rebuilds the by-count view when the stale flags ask for it. Matches, contexts,
// entries and targets refer to each other by raw pointers, so the order in which lists are cleared
// matters. recordsMemory_ is a running sum that has to follow changes to matches and contexts,
// because MemoryUsage does not walk them. Matches and contexts are allocated from slab pools, with
// a per-thread list of freed records while a TRecordRecycling scope is open.
std::pair<int64_t, int64_t> MatchFileKey(const std::unique_ptr<TResultsMatch>& M) {
  return {M->FileStart, M->FileStop};
}

// The estimate counts what the records take from the heap and the slab pools, as glibc's malloc hands it out: a
// block is its request plus an 8-byte header, rounded up to 16, and never less than 32 bytes.
constexpr int64_t HeapBlock(int64_t Request) { return std::max<int64_t>(32, (Request + 8 + 15) & ~int64_t{15}); }
// Pool records carry no header: a record of 48 bytes counts as 48, where HeapBlock(48) gives 64.
constexpr int64_t SlabRecord(size_t Size) { return static_cast<int64_t>((Size + 15) & ~size_t{15}); }
constexpr int64_t kListSlot = sizeof(void*);  // one owning pointer in a record list

// A string's characters past the room inside the string object (none up to that room).
template <class CharT>
int64_t StringHeap(const std::basic_string<CharT>& S) {
  // Room for 15 chars or 7 char16_t, the sixteenth byte or eighth unit being the terminator.
  constexpr size_t inlineRoom = (16 / sizeof(CharT)) - 1;
  if (S.capacity() <= inlineRoom) return 0;
  // Capacity leaves out the terminator, hence the 1: 20 char16_t take 42 bytes and count as a
  // block of 64.
  return HeapBlock(static_cast<int64_t>((S.capacity() + 1) * sizeof(CharT)));
}

// An optional string: its string object and characters, when it has them.
template <class CharT>
int64_t StringHeap(const TRecordString<CharT>& S) {
  return S.Held() ? HeapBlock(sizeof(std::basic_string<CharT>)) + StringHeap(S.str()) : 0;
}

// A record list: the vector object behind its pointer and the vector's block.
template <class L>
int64_t ListMemory(const L& List) {
  // Capacity is counted, not size, since reserved slots take memory too. Four slots give 32 for
  // the vector object and 48 for its block, 80 in all.
  if (List.capacity() == 0) return 0;
  return HeapBlock(24) + HeapBlock(kListSlot * static_cast<int64_t>(List.capacity()));
}

// Only the slots of Matches are counted. The matches they point at belong to the file's list and
// are already in its recordsMemory_.
int64_t UniqueMemory(const TResultsUniqueFileMatch& U) {
  const int64_t matches = U.Matches.capacity() ? HeapBlock(kListSlot * static_cast<int64_t>(U.Matches.capacity())) : 0;
  return HeapBlock(sizeof(TResultsUniqueFileMatch)) + StringHeap(U.Text) + StringHeap(U.Bytes) + matches;
}

// The binary search of the unique lists: the index of the entry equal to the key (Found) or where it goes.
template <class L, class C>
size_t FindUnique(const L& List, C Compare, bool& Found) {
  // The key's place is always within [lo, hi], and Compare is negative when the entry sorts before
  // the key. With entries a, c, e and key d, c moves lo to 2, e moves hi to 2, and 2 is returned
  // as the insertion index.
  size_t lo = 0, hi = List.size();
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    const int c = Compare(*List[mid]);
    if (c == 0) {
      Found = true;
      return mid;
    }
    if (c < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  Found = false;
  return lo;
}

// Finds or makes the entry of one file's unique list for a text or bytes key.
TResultsUniqueFileMatch* FindOrInsertUnique(TResultsFileSource& File, bool IsBytes, std::u16string_view Text,
                                            std::string_view Bytes, bool CaseSensitive, bool& Created) {
  // The list is sorted by the very comparison used here, so calls for one file have to agree on
  // IsBytes and CaseSensitive; otherwise the search could miss an entry and insert a duplicate.
  bool found = false;
  const size_t i = FindUnique(
      File.UniqueMatches,
      [&](const TResultsUniqueFileMatch& e) {
        return IsBytes ? CompareUniqueBytes(e.Bytes, Bytes, CaseSensitive)
                       : CompareUniqueTexts(e.Text, Text, CaseSensitive);
      },
      found);
  Created = !found;
  // An existing entry keeps the spelling it was created with: without case sensitivity, "Foo"
  // followed by "foo" leaves one entry reading "Foo".
  if (found) return File.UniqueMatches[i].get();
  auto entry = std::make_unique<TResultsUniqueFileMatch>();
  if (IsBytes)
    entry->Bytes = std::string(Bytes);
  else
    entry->Text = std::u16string(Text);
  entry->Source = &File;
  // Taken before the move. The entry stays at its address when later inserts shift the list, so
  // matches can hold this pointer.
  TResultsUniqueFileMatch* raw = entry.get();
  File.UniqueMatches.insert(File.UniqueMatches.begin() + static_cast<ptrdiff_t>(i), std::move(entry));
  return raw;
}

// Replaces the first count placeholder of S (upper-cased copy Upper, same length) with the count formatted
// by Format(options); true when S changed.
template <class S, class F>
bool ExpandCountIn(S& Text, const S& Upper, const S& Tag, F Format) {
  // The search runs in the upper-cased copy so that the placeholder's letter case does not matter,
  // and the index is then used in Text. That works only while both have the same length.
  const size_t at = Upper.find(Tag);
  if (at == S::npos) return false;
  const size_t after = at + Tag.size();
  // A tag at the very end has no closing percent sign and stays as text.
  if (after >= Text.size()) return false;
  // The form without options. The tag "%MATCHCOUNT" has 11 characters, so 12 are replaced with the
  // closing sign.
  if (Text[after] == '%') {
    Text.replace(at, Tag.size() + 1, Format(S()));
    return true;
  }
  if (Text[after] != ':') return false;
  const size_t close = Text.find('%', after + 1);
  if (close == S::npos) return false;
  const S options = Text.substr(after, close - after);  // ":..." as the options parser wants it
  S value = Format(options);
  // An empty value means the options could not be parsed; the placeholder then stays in the text.
  if (value.empty()) return false;
  Text.replace(at, close + 1 - at, value);
  return true;
}

// Returns an empty string when the options do not parse, which ExpandCountIn takes as a sign to
// change nothing.
std::u16string FormatCountText(int64_t Count, const std::u16string& Options) {
  TPatternPlaceholder p;
  if (!Options.empty()) {
    p.Options = std::make_unique<TPlaceholderOptions>();
    if (!p.Options->ParseOptions(Options)) return {};
  }
  p.SetNumber(StoredCount(Count));
  return p.Value;
}

// The options are widened because the parser is handed UTF-16 in both variants; the result is read
// from the byte value.
std::string FormatCountBytes(int64_t Count, const std::string& Options) {
  TPatternPlaceholder p;
  if (!Options.empty()) {
    p.Options = std::make_unique<TPlaceholderOptions>();
    if (!p.Options->ParseOptions(ByteToUnicodeString(Options))) return {};
  }
  p.SetNumberAnsi(StoredCount(Count));
  return p.ValueAnsi;
}

}  // namespace

TResultsOptions DefaultResultsOptions() {
  TResultsOptions o;
  o.Display = rdoMatchContextNumber;
  o.Group = rgoFile;
  o.Totals = rtoAfterGroup;
  o.SortFiles = rsfAlphaInc;
  o.SortMatches = rsmNone;
  o.Replace = rroInline;
  return o;
}

// Decides both the order of text entries and which texts share one: a result of 0 merges them.
// Lists sorted under one rule cannot be searched under another.
int CompareUniqueTexts(std::u16string_view A, std::u16string_view B, bool CaseSensitive) {
  return LocaleCompareText(A, B, CaseSensitive);
}

int CompareUniqueBytes(std::string_view A, std::string_view B, bool CaseSensitive) {
  return CaseSensitive ? ByteCompareStr(A, B) : ByteCompareText(A, B);
}

// ---------------------------------------------------------------------------------------------------------
// TResultsMatch

void TResultsMatch::SetContext(TResultsContext* Context, int32_t Start) {
  // For a match that lies in a single context. Source and the matched text must be set before the
  // call, because the stop comes from their length: a start of 5 and a length of 3 give a stop of
  // 8. A null context gives the number 0.
  FirstContext = LastContext = Context;
  ContextNumber = Context ? Context->ContextNumber : 0;
  ContextStart = Start;
  const size_t length = Source && Source->Binary ? Bytes.size() : Text.size();
  ContextStop = Start + static_cast<int32_t>(length);
}

// For a match that spans contexts: the context number is that of the first one, and the stop is
// left to SetLastContext.
void TResultsMatch::SetFirstContext(TResultsContext* Context, int32_t Start) {
  FirstContext = Context;
  ContextNumber = Context ? Context->ContextNumber : 0;
  ContextStart = Start;
}

void TResultsMatch::SetLastContext(TResultsContext* Context, int32_t Stop) {
  LastContext = Context;
  ContextStop = Stop;
}

// The replacement is stored before the target is told of the match, so it is in place when
// AddReplacement runs.
void TResultsMatch::AddToTargetText(TResultsFileTarget* T, std::u16string R, bool Replaced, int64_t Start,
                                    int64_t Stop) {
  SetReplacement(std::move(R));
  AddToTarget(T, Replaced, Start, Stop);
}

void TResultsMatch::AddToTargetBytes(TResultsFileTarget* T, std::string R, bool Replaced, int64_t Start, int64_t Stop) {
  SetReplaceBytes(std::move(R));
  AddToTarget(T, Replaced, Start, Stop);
}

// The positions are set before AddReplacement, since the target keeps its replacements ordered by
// them. A null target clears the link and registers the match nowhere.
void TResultsMatch::AddToTarget(TResultsFileTarget* T, bool Replaced, int64_t Start, int64_t Stop) {
  Target = T;
  TargetStart = Start;
  TargetStop = Stop;
  TargetReplaced = Replaced;
  if (T) T->AddReplacement(this);
}

namespace {

// The records a thread frees while it recycles them: a list per kind, each record naming the next in its first
// bytes.
struct TKeptRecords {
  void* Head = nullptr;
  int64_t Count = 0;
};
// One per thread, so the lists need no lock. Kept is indexed by RecycledKind: matches at 0,
// contexts at 1.
struct TThreadRecycling {
  int Depth = 0;  // the scopes open in this thread
  TKeptRecords Kept[2];
};
thread_local TThreadRecycling recycling;

// KeptMatches and KeptContexts use these indexes as plain numbers, so a change here has to be made
// there too.
template <class TRecord>
constexpr int RecycledKind() {
  return std::is_same_v<TRecord, TResultsMatch> ? 0 : 1;
}

// The limit applies to each kind separately: the byte allowance divided by the rounded size of one
// record.
template <class TRecord>
constexpr int64_t RecycledMost() {
  return TRecordRecycling::kKeptBytes / SlabRecord(sizeof(TRecord));
}

// A class derived from a pooled record (none so far) would be a heap block of its own.
template <class TRecord>
void* NewRecord(size_t Size) {
  // A static in a template gives each record type its own pool, created at the first allocation.
  static plat::TSlabPool pool(sizeof(TRecord));
  if (Size != sizeof(TRecord)) return ::operator new(Size);
  TKeptRecords& kept = recycling.Kept[RecycledKind<TRecord>()];
  // Depth needs no test here: the list is filled only inside a scope and emptied when the
  // outermost one closes. The next pointer must be read before the record is handed out, since the
  // constructor overwrites it.
  if (void* record = kept.Head) {
    kept.Head = *static_cast<void**>(record);
    --kept.Count;
    return record;
  }
  return pool.Allocate();
}

template <class TRecord>
void DeleteRecord(void* Record, size_t Size) noexcept {
  // The same size test as in NewRecord, so a block goes back to the allocator it came from.
  if (Size != sizeof(TRecord)) {
    ::operator delete(Record);
    return;
  }
  TThreadRecycling& r = recycling;
  TKeptRecords& kept = r.Kept[RecycledKind<TRecord>()];
  // A freed record joins the list of the thread that frees it, whichever thread made it. Beyond
  // the limit, or outside a scope, it goes straight back to its pool.
  if (r.Depth > 0 && Record && kept.Count < RecycledMost<TRecord>()) {
    *static_cast<void**>(Record) = kept.Head;
    kept.Head = Record;
    ++kept.Count;
    return;
  }
  plat::TSlabPool::Free(Record);
}

}  // namespace

TRecordRecycling::TRecordRecycling() {
  // Scopes nest by counting. The destructor makes the same test before it counts down, which keeps
  // the two in balance.
  if (plat::TSlabPool::Pooled()) ++recycling.Depth;
}

TRecordRecycling::~TRecordRecycling() {
  TThreadRecycling& r = recycling;
  // Only the outermost scope empties the lists; an inner one leaves the kept records for the
  // scopes around it.
  if (!plat::TSlabPool::Pooled() || --r.Depth > 0) return;
  for (TKeptRecords& kept : r.Kept) {
    while (void* record = kept.Head) {
      // The next pointer lies inside the record, so it has to be read before the record is freed.
      kept.Head = *static_cast<void**>(record);
      plat::TSlabPool::Free(record);
    }
    kept.Count = 0;
  }
}

// Both counts are those of the calling thread.
int64_t TRecordRecycling::KeptMatches() { return recycling.Kept[0].Count; }
int64_t TRecordRecycling::KeptContexts() { return recycling.Kept[1].Count; }

// Through these operators std::make_unique and the owning lists reach the pools without code of
// their own.
void* TResultsMatch::operator new(size_t Size) { return NewRecord<TResultsMatch>(Size); }
void TResultsMatch::operator delete(void* Record, size_t Size) noexcept { DeleteRecord<TResultsMatch>(Record, Size); }
void* TResultsContext::operator new(size_t Size) { return NewRecord<TResultsContext>(Size); }
void TResultsContext::operator delete(void* Record, size_t Size) noexcept {
  DeleteRecord<TResultsContext>(Record, Size);
}

int64_t TResultsMatch::MemoryUsage() const {
  return SlabRecord(sizeof(TResultsMatch)) + StringHeap(Text) + StringHeap(Bytes) + StringHeap(Replacement) +
         StringHeap(ReplaceBytes);
}

int64_t TResultsContext::MemoryUsage() const {
  return SlabRecord(sizeof(TResultsContext)) + StringHeap(Text) + StringHeap(Bytes);
}

// Reports the growth or shrinkage to the source's memory count. Assigning Replacement directly
// would leave that count off by the difference.
void TResultsMatch::SetReplacement(std::u16string T) {
  const int64_t before = MemoryUsage();
  Replacement = std::move(T);
  if (Source) Source->NoteMatchMemory(MemoryUsage() - before);
}

void TResultsMatch::SetReplaceBytes(std::string B) {
  const int64_t before = MemoryUsage();
  ReplaceBytes = std::move(B);
  if (Source) Source->NoteMatchMemory(MemoryUsage() - before);
}

// ---------------------------------------------------------------------------------------------------------
// Unique entries

void TResultsUniqueMatch::AddMatch(TResultsMatch* Match) {
  // The entry lists the match without owning it, and the back pointer is what keeps
  // UpdateUniqueMatches from grouping the match twice.
  Matches.push_back(Match);
  Match->UniqueMatch = this;
  HasMatchList = true;
  ++MatchCount;
}

// The positions come from the buffer's size before and after, as encoding may change the length.
// With 100 in the buffer, 6 appended and a base of 1000, the entry lies at 1100 to 1106, and 1106
// is returned.
int64_t TResultsUniqueMatch::AppendToTarget(TVQEditorData& Buffer, int64_t BaseOffset) {
  const int64_t before = Buffer.Size;
  if (Buffer.DataFormat == dfBytes)
    Buffer.AppendEncoded(Bytes, 0);
  else
    Buffer.AppendText(Text);
  CollectStart = before + BaseOffset;
  CollectStop = Buffer.Size + BaseOffset;
  return CollectStop;
}

bool TResultsUniqueMatch::ExpandMatchCount() {
  const int64_t count = MatchCount;
  // Bytes are expanded only when there is no text; an entry with neither takes the text branch and
  // reports no change.
  if (!Bytes.empty() && Text.empty())
    return ExpandCountIn(Bytes, ByteUpperCase(Bytes), std::string("%MATCHCOUNT"),
                         [count](const std::string& o) { return FormatCountBytes(count, o); });
  return ExpandCountIn(Text, UnicodeUpperCase(Text), std::u16string(u"%MATCHCOUNT"),
                       [count](const std::u16string& o) { return FormatCountText(count, o); });
}

// Copies the expanded text into the file entries, so they show the count over all files and not
// their own.
bool TResultsUniqueGlobalMatch::ExpandMatchCount() {
  if (!TResultsUniqueMatch::ExpandMatchCount()) return false;
  for (TResultsUniqueFileMatch* f : FileMatches) {
    f->Text = Text;
    f->Bytes = Bytes;
  }
  return true;
}

// Takes the file entry's count as it is now: matches added to that entry later do not reach this
// total or the by-count order, so the file has to be finished first.
int64_t TResultsUniqueGlobalMatch::AddFileMatch(TResultsUniqueFileMatch* FileMatch) {
  ListsCreated = true;
  FileMatches.push_back(FileMatch);
  FileMatch->GlobalMatch = this;
  ++FileCount;
  const int64_t count = FileMatch->MatchCount;
  // Counts ascend and equal ones keep their order of arrival: a new 5 goes behind 2, 5, 5.
  FileMatchesByCount.insert(
      std::upper_bound(FileMatchesByCount.begin(), FileMatchesByCount.end(), count,
                       [](int64_t c, const TResultsUniqueFileMatch* e) { return c < e->MatchCount; }),
      FileMatch);
  const TDateTime date = FileMatch->Source ? FileMatch->Source->FileDate() : 0;
  // Newest first: the entry goes before the first one with an older date, behind those of the same
  // date. An entry without a source counts as date 0.
  FileMatchesByDate.insert(std::upper_bound(FileMatchesByDate.begin(), FileMatchesByDate.end(), date,
                                            [](TDateTime d, const TResultsUniqueFileMatch* e) {
                                              return d > (e->Source ? e->Source->FileDate() : 0);
                                            }),
                           FileMatch);
  // Without a source there is no item to compare, so such an entry goes to the end.
  auto byName = FileMatchesByName.end();
  if (FileMatch->Source)
    byName = std::upper_bound(FileMatchesByName.begin(), FileMatchesByName.end(), FileMatch->Source,
                              [](const TResultsFileSource* s, const TResultsUniqueFileMatch* e) {
                                return e->Source && CompareResultsFilesByItem(s, e->Source) < 0;
                              });
  FileMatchesByName.insert(byName, FileMatch);
  // An entry that was only counted has no matches to list and adds nothing but its count.
  if (FileMatch->HasMatchList) {
    HasMatchList = true;
    Matches.insert(Matches.end(), FileMatch->Matches.begin(), FileMatch->Matches.end());
  }
  MatchCount += count;
  return count;
}

// ---------------------------------------------------------------------------------------------------------
// TResultsFile

TFSItem* TResultsFile::FSItem() const {
  // The file item takes precedence; the archive item answers only when there is none.
  if (FileItem) return FileItem;
  return ArchiveItem;
}

TDateTime TResultsFile::FileDate() const {
  if (FileItem) return FileItem->FileDate();
  return ArchiveItem ? ArchiveItem->ArchiveDate : 0;
}

// The first link is held in the object itself, so the vector is needed only from the second link
// on.
void TResultsFile::AddLink(void* Link) {
  if (!firstLink_)
    firstLink_ = Link;
  else
    moreLinks_.push_back(Link);
}

void TResultsFile::RemoveLink(void* Link) {
  if (firstLink_ == Link) {
    firstLink_ = nullptr;
    // The last of the further links moves into the free place, which keeps firstLink_ set while
    // any link is left. The order of links is not preserved.
    if (!moreLinks_.empty()) {
      firstLink_ = moreLinks_.back();
      moreLinks_.pop_back();
    }
    return;
  }
  const auto at = std::find(moreLinks_.begin(), moreLinks_.end(), Link);
  if (at != moreLinks_.end()) moreLinks_.erase(at);
}

template <class T>
void TResultsFile::ForgetLinks() {
  // entry_ is cleared directly. Aim would call RemoveLink and change the list while it is being
  // walked.
  if (firstLink_) static_cast<TResultsLink<T>*>(firstLink_)->entry_ = nullptr;
  for (void* link : moreLinks_) static_cast<TResultsLink<T>*>(link)->entry_ = nullptr;
  firstLink_ = nullptr;
  moreLinks_.clear();
}
// The template is defined only in this source file, so both uses have to be instantiated here.
template void TResultsFile::ForgetLinks<TResultsFileSource>();
template void TResultsFile::ForgetLinks<TResultsFileTarget>();

template <class T>
void TResultsLink<T>::Aim(T* Entry) {
  // Aiming at the current entry, or from null to null, leaves the lists untouched.
  if (entry_ == Entry) return;
  if (entry_) static_cast<TResultsFile*>(entry_)->RemoveLink(this);
  entry_ = Entry;
  if (Entry) static_cast<TResultsFile*>(Entry)->AddLink(this);
}
// These supply the code that the header's extern template declarations promise.
template class TResultsLink<TResultsFileSource>;
template class TResultsLink<TResultsFileTarget>;

// ---------------------------------------------------------------------------------------------------------
// TResultsFileSource

TResultsFileSource::~TResultsFileSource() {
  // An item may meanwhile point at another results record, so its back pointer is cleared only
  // when it still names this one.
  if (FileItem && FileItem->SourceResults() == this) FileItem->SetSourceResults(nullptr);
  if (ArchiveItem && ArchiveItem->SourceResults == this) ArchiveItem->SourceResults = nullptr;
  // The links are stored as void pointers, and only the derived class knows which type to cast
  // them back to.
  ForgetLinks<TResultsFileSource>();
}

TResultsMatch* TResultsFileSource::AddMatch(int32_t SearchTerm, std::u16string Text, int32_t MainStep,
                                            int32_t SectionStep, std::string Bytes, int64_t FileStart,
                                            int64_t FileStop) {
  auto m = std::make_unique<TResultsMatch>();
  m->Source = this;
  m->SearchTerm = SearchTerm;
  m->Text = std::move(Text);
  m->Bytes = std::move(Bytes);
  m->MainStep = MainStep;
  m->SectionStep = SectionStep;
  m->FileStart = FileStart;
  m->FileStop = FileStop;
  TResultsMatch* raw = m.get();
  // Equal positions go behind those already listed, so matches found in file order are appended
  // without a binary search.
  const size_t at = rp::InsertIndex(Matches, FileStart, FileStop, MatchFileKey);
  // Counted once the strings are in place, since the usage depends on their capacity.
  recordsMemory_ += raw->MemoryUsage();
  Matches.insert(Matches.begin() + static_cast<ptrdiff_t>(at), std::move(m));
  HasDetails = true;
  ++MatchCountValue;
  // Makes the next UpdateUniqueMatches assign this match to an entry.
  GroupingStale = true;
  return raw;
}

// Counts a match without keeping a record of it. Only the count order goes stale, as there is no
// match left to group.
void TResultsFileSource::AddUniqueText(std::u16string_view Text, bool CaseSensitive) {
  CountOrderStale = true;
  ++MatchCountValue;
  bool created = false;
  TResultsUniqueFileMatch* e = FindOrInsertUnique(*this, false, Text, {}, CaseSensitive, created);
  ++e->MatchCount;
  if (created) ++UniqueMatchCount;
}

void TResultsFileSource::AddUniqueBytes(std::string_view Bytes, bool CaseSensitive) {
  CountOrderStale = true;
  ++MatchCountValue;
  bool created = false;
  TResultsUniqueFileMatch* e = FindOrInsertUnique(*this, true, {}, Bytes, CaseSensitive, created);
  ++e->MatchCount;
  if (created) ++UniqueMatchCount;
}

// Gives the index of an equal context, with Context set, or the index where a new one belongs,
// with Context null. The latter is meant to be passed on to InsertContext.
int32_t TResultsFileSource::FindContext(int32_t SectionStep, int32_t MainStep, int64_t FileStart, int64_t FileStop,
                                        TResultsContext*& Context) {
  Context = nullptr;
  if (Contexts.empty()) {
    HasDetails = true;
    return 0;
  }
  const auto key = [](const std::unique_ptr<TResultsContext>& c) { return std::make_pair(c->FileStart, c->FileStop); };
  // Contexts that arrive in file order skip the binary search. Either way the index is behind all
  // contexts that start at or before FileStart.
  size_t at = Contexts.back()->FileStart <= FileStart ? Contexts.size() : rp::UpperByStart(Contexts, FileStart, key);
  for (size_t i = at; i-- > 0 && Contexts[i]->FileStart == FileStart;) {
    TResultsContext* c = Contexts[i].get();
    // Different step pairs may cover the same range, so an equal range alone does not make it the
    // same context.
    if (c->FileStop == FileStop && c->SectionStep == SectionStep && c->MainStep == MainStep) {
      Context = c;
      return static_cast<int32_t>(i);
    }
  }
  return static_cast<int32_t>(at);
}

TResultsContext* TResultsFileSource::InsertContext(int32_t Index, int32_t ContextNumber, int32_t MainStep,
                                                   int32_t SectionStep, int64_t FileStart, int64_t FileStop,
                                                   std::string Bytes, std::u16string Text) {
  auto c = std::make_unique<TResultsContext>();
  c->Source = this;
  c->ContextNumber = ContextNumber;
  c->MainStep = MainStep;
  c->SectionStep = SectionStep;
  c->FileStart = FileStart;
  c->FileStop = FileStop;
  c->Bytes = std::move(Bytes);
  c->Text = std::move(Text);
  TResultsContext* raw = c.get();
  // The clamp only prevents an insert outside the list. The sorted order depends on the caller
  // passing an index from FindContext.
  Index = std::clamp<int32_t>(Index, 0, static_cast<int32_t>(Contexts.size()));
  recordsMemory_ += raw->MemoryUsage();
  Contexts.insert(Contexts.begin() + Index, std::move(c));
  HasDetails = true;
  return raw;
}

// Appends without sorting and leaves the match count, the stale flags and Source as they are, so
// the caller has to hand matches over in order and set those itself.
void TResultsFileSource::AdoptMatch(std::unique_ptr<TResultsMatch> Match) {
  recordsMemory_ += Match->MemoryUsage();
  Matches.push_back(std::move(Match));
}

void TResultsFileSource::AdoptContext(std::unique_ptr<TResultsContext> Context) {
  recordsMemory_ += Context->MemoryUsage();
  Contexts.push_back(std::move(Context));
}

int32_t TResultsFileSource::IndexOfContext(const TResultsContext* Context) const {
  if (!Context) return -1;
  const auto key = [](const std::unique_ptr<TResultsContext>& c) { return std::make_pair(c->FileStart, c->FileStop); };
  const size_t at = rp::LowerByStart(Contexts, Context->FileStart, key);
  for (size_t i = at; i < Contexts.size() && Contexts[i]->FileStart == Context->FileStart; ++i)
    if (Contexts[i].get() == Context) return static_cast<int32_t>(i);
  // Contexts moved by a correction may stand out of place: fall back to a walk.
  for (size_t i = 0; i < Contexts.size(); ++i)
    if (Contexts[i].get() == Context) return static_cast<int32_t>(i);
  return -1;
}

// Compares addresses, since several matches may share a range. The binary search only finds where
// equal starts begin.
int32_t TResultsFileSource::IndexOfMatch(const TResultsMatch* Match) const {
  if (!Match) return -1;
  const size_t at = rp::LowerByStart(Matches, Match->FileStart, MatchFileKey);
  for (size_t i = at; i < Matches.size() && Matches[i]->FileStart == Match->FileStart; ++i)
    if (Matches[i].get() == Match) return static_cast<int32_t>(i);
  // Covers lists whose order was disturbed, where the binary search may land in the wrong place.
  for (size_t i = 0; i < Matches.size(); ++i)
    if (Matches[i].get() == Match) return static_cast<int32_t>(i);
  return -1;
}

// Walks the list by address. A search by text would need the case rule and an intact order, which
// expanded counts can break.
int32_t TResultsFileSource::IndexOfUnique(const TResultsUniqueMatch* Unique) const {
  for (size_t i = 0; i < UniqueMatches.size(); ++i)
    if (UniqueMatches[i].get() == Unique) return static_cast<int32_t>(i);
  return -1;
}

// With matches at 10 to 15 and 20 to 25, position 15 still finds the first. If the second began at
// 15, it would be found instead. Empty matches are passed over.
TResultsMatch* TResultsFileSource::FindMatchAt(int64_t Position) const {
  const int64_t i = rp::FindAt(Matches, Position, MatchFileKey);
  return i < 0 ? nullptr : Matches[i].get();
}

TResultsMatch* TResultsFileSource::FindMatchAtOrAfter(int64_t Position) const {
  const int64_t i = rp::FindAtOrAfter(Matches, Position, MatchFileKey);
  return i < 0 ? nullptr : Matches[i].get();
}

// Excludes a match that starts exactly at Position, which FindMatchAtOrAfter includes, so the two
// do not return the same match for one position.
TResultsMatch* TResultsFileSource::FindMatchBefore(int64_t Position) const {
  const int64_t i = rp::FindBefore(Matches, Position, MatchFileKey);
  return i < 0 ? nullptr : Matches[i].get();
}

// For the range 10 to 30 and matches 12 to 18, 20 to 28 and 29 to 35, First is 0 and Last is 1.
// Unlike the single searches, this one counts empty matches too.
void TResultsFileSource::FindMatchesInRange(int64_t Start, int64_t Stop, int32_t& First, int32_t& Last) const {
  rp::FindInRange(Matches, Start, Stop, MatchFileKey, First, Last);
}

void TResultsFileSource::MarkMatched() {
  Matched = true;
  if (FileItem) FileItem->Matched = true;
  if (ArchiveItem) ArchiveItem->Matched = true;
}

void TResultsFileSource::MarkUnmatched() {
  Matched = false;
  if (FileItem) FileItem->Matched = false;
  if (ArchiveItem) ArchiveItem->Matched = false;
}

void TResultsFileSource::ClearResults() {
  // The by-count view holds plain pointers into UniqueMatches, and the entries hold pointers to
  // matches, so the lists are emptied from the referring side to the owning one. The counters keep
  // their values.
  UniqueMatchesByCount.clear();
  UniqueMatches.clear();
  DropMatchesAndContexts();
  HasDetails = false;
}

// Unique entries grouped from these matches would be left pointing at freed records, so they have
// to go first, as in ClearResults.
void TResultsFileSource::DropMatchesAndContexts() {
  Matches.clear();
  Contexts.clear();
  recordsMemory_ = 0;
}

void TResultsFileSource::DropLeading(size_t MatchCount, size_t ContextCount) {
  // Counts beyond the lists are cut to their sizes. MatchCountValue is not lowered: the dropped
  // matches still count as found.
  MatchCount = std::min(MatchCount, Matches.size());
  ContextCount = std::min(ContextCount, Contexts.size());
  // What stays is summed rather than what goes: a part leaves a few records behind, and its own are not read
  // again but to be freed.
  int64_t kept = 0;
  for (size_t i = MatchCount; i < Matches.size(); ++i) kept += Matches[i]->MemoryUsage();
  for (size_t i = ContextCount; i < Contexts.size(); ++i) kept += Contexts[i]->MemoryUsage();
  // Last to first: a thread that recycles the records then makes its next ones front to back again.
  for (size_t i = MatchCount; i-- > 0;) Matches[i].reset();
  for (size_t i = ContextCount; i-- > 0;) Contexts[i].reset();
  // The slots are already null at this point; erasing them only closes the gap.
  Matches.erase(Matches.begin(), Matches.begin() + static_cast<ptrdiff_t>(MatchCount));
  Contexts.erase(Contexts.begin(), Contexts.begin() + static_cast<ptrdiff_t>(ContextCount));
  recordsMemory_ = kept;
}

// The counts of deleted matches and entries are left alone.
void TResultsFileSource::ClearResultsAndCounts() {
  ClearResults();
  MatchCountValue = 0;
  UniqueMatchCount = 0;
}

void TResultsFileSource::RemoveMatches(std::vector<TResultsMatch*>& List) {
  MatchCountValue -= static_cast<int64_t>(List.size());
  // Going backwards through a list in file order, each erase shifts only matches that stay.
  for (size_t k = List.size(); k-- > 0;) {
    const int32_t i = IndexOfMatch(List[k]);
    if (i < 0) continue;
    // Read before the erase, which frees the record.
    recordsMemory_ -= Matches[size_t(i)]->MemoryUsage();
    Matches.erase(Matches.begin() + i);
  }
  // The pointers in the caller's list now refer to freed matches.
  List.clear();
}

// Two lazy steps: grouping the matches that have no entry yet, then rebuilding the by-count view.
// Grouping marks the view stale, so it has to come first. Both are skipped when nothing has
// changed.
void TResultsFileSource::UpdateUniqueMatches(bool CaseSensitive, bool UseReplacement) {
  if (GroupingStale) {
    GroupingStale = false;
    for (const auto& m : Matches) {
      // Matches grouped by an earlier call are skipped, or they would be counted twice.
      if (m->UniqueMatch) continue;
      bool created = false;
      TResultsUniqueFileMatch* e =
          Binary ? FindOrInsertUnique(*this, true, {}, UseReplacement ? m->ReplaceBytes.str() : m->Bytes.str(),
                                      CaseSensitive, created)
                 : FindOrInsertUnique(*this, false, UseReplacement ? m->Replacement.str() : m->Text, {}, CaseSensitive,
                                      created);
      e->AddMatch(m.get());
    }
    UniqueMatchCount = static_cast<int64_t>(UniqueMatches.size());
    CountOrderStale = true;
  }
  if (CountOrderStale) {
    CountOrderStale = false;
    rp::RebuildByCount(UniqueMatches, UniqueMatchesByCount, true);  // ties in the reverse of their text order
  }
}

// Needs a current by-count view, so UpdateUniqueMatches goes first. With counts 1, 1, 3 and a
// minimum of 2, two entries go, MatchCountValue falls by 2, and both deleted counters rise by 2.
void TResultsFileSource::PruneBelowMinimum(int64_t Minimum) {
  rp::PruneBelow<TResultsUniqueMatch>(UniqueMatches, UniqueMatchesByCount, Minimum, [&](TResultsUniqueFileMatch* e) {
    MatchCountValue -= e->MatchCount;
    DeletedMatchCount += e->MatchCount;
    ++DeletedUniqueMatchCount;
    --UniqueMatchCount;
    // The matches stay in the file's list although their entry is about to be freed, so their
    // pointers to it must be cleared.
    for (TResultsMatch* m : e->Matches)
      if (m->UniqueMatch == e) m->UniqueMatch = nullptr;
  });
}

// Writes the counts into the texts, which are also the sort keys. Entries should therefore be
// complete by then, since a later search would run over changed keys.
void TResultsFileSource::ExpandUniqueMatchCounts() {
  for (auto& e : UniqueMatches) e->ExpandMatchCount();
}

// Counts the columns before the match in its first context, from 0. Binary files and matches
// without a context give 0.
int32_t MatchDisplayColumn(const TResultsMatch& Match, bool Binary, int32_t TabSize) {
  if (Binary || !Match.FirstContext) return 0;
  const std::u16string& text = Match.FirstContext->Text;
  // ContextStart counts from 1, so a match at the very start has no characters before it. The
  // bound by the text's size guards against a start beyond the context.
  const int64_t end =
      std::min<int64_t>(static_cast<int64_t>(Match.ContextStart) - 1, static_cast<int64_t>(text.size()));
  int32_t column = 0;
  for (int64_t i = 0; i < end; ++i) {
    const char16_t c = text[i];
    if (c == u'\t') {
      // A tab moves to the next multiple of TabSize: with 4, column 5 becomes 4 * (5 / 4 + 1) = 8.
      // Without a positive size it takes one column.
      column = TabSize > 0 ? TabSize * (column / TabSize + 1) : column + 1;
    } else if (c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r' || c == 0x85 || c == 0x2028 || c == 0x2029) {
      break;
    } else {
      const TUnicodeCategory cat = UnicodeCategories[c];
      // Combining marks are drawn over the character before them and take no column.
      if (cat != ucMn && cat != ucMc && cat != ucMe) ++column;
    }
  }
  return column;
}

void TResultsFileSource::ComputeColumns(int32_t TabSize) {
  // Reset first, so that a smaller tab size can also lower the maximum.
  MaxColumn = 0;
  for (auto& m : Matches) {
    m->DisplayColumn = MatchDisplayColumn(*m, Binary, TabSize);
    MaxColumn = std::max(MaxColumn, m->DisplayColumn);
  }
}

void TResultsFileSource::RemoveOrphanContexts() {
  if (Contexts.empty()) return;
  // A context stays when it lies between the first (extra) context and the last (extra) context of a match of
  // its own step pair, counting only that pair's contexts.
  std::unordered_map<const TResultsContext*, size_t> index;
  index.reserve(Contexts.size());
  for (size_t i = 0; i < Contexts.size(); ++i) index.emplace(Contexts[i].get(), i);
  const auto pairOf = [](const TResultsContext* c) {
    // Both steps go through uint32_t so that a negative one does not spread its sign bits over the
    // other half of the key.
    return (static_cast<uint64_t>(static_cast<uint32_t>(c->SectionStep)) << 32) | static_cast<uint32_t>(c->MainStep);
  };
  // Position of each context among the contexts of its pair, and the difference array per pair.
  std::unordered_map<uint64_t, std::vector<int32_t>> cover;
  std::vector<int32_t> rank(Contexts.size());
  for (size_t i = 0; i < Contexts.size(); ++i) {
    auto& v = cover[pairOf(Contexts[i].get())];
    rank[i] = static_cast<int32_t>(v.size());
    v.push_back(0);
  }
  // One more slot per pair, so that the decrement behind the last context stays inside the array.
  for (auto& [key, v] : cover) v.push_back(0);
  for (const auto& m : Matches) {
    const TResultsContext* first = m->FirstContextExtra ? m->FirstContextExtra : m->FirstContext;
    const TResultsContext* last = m->LastContextExtra ? m->LastContextExtra : m->LastContext;
    if (!first) continue;
    // A match with only a first context covers just that one.
    if (!last) last = first;
    const auto fi = index.find(first), li = index.find(last);
    if (fi == index.end() || li == index.end()) continue;
    const uint64_t key = pairOf(first);
    // Ranks are comparable only within one pair. Ends from different pairs mark no range, but the
    // contexts themselves are kept further down.
    if (pairOf(last) != key) continue;
    auto& v = cover[key];
    const int32_t a = rank[fi->second], b = rank[li->second];
    if (a > b) continue;
    // A range is marked by its two ends only: ranks 1 to 3 of five contexts give +1 at 1 and -1 at
    // 4, and the running sum 0, 1, 1, 1, 0 keeps exactly those three. The work thus grows with
    // matches plus contexts, not with the length of the ranges.
    ++v[a];
    --v[b + 1];
  }
  std::unordered_map<uint64_t, int32_t> running;
  std::vector<bool> keep(Contexts.size());
  for (size_t i = 0; i < Contexts.size(); ++i) {
    const uint64_t key = pairOf(Contexts[i].get());
    int32_t& r = running[key];
    // Each pair has its own sum, as contexts of different pairs alternate in the list.
    r += cover[key][rank[i]];
    keep[i] = r > 0;
  }
  // A context a match names is never dropped, whatever pairs its ends lie in (documents may say anything).
  for (const auto& m : Matches)
    for (const TResultsContext* c : {m->FirstContextExtra, m->FirstContext, m->LastContext, m->LastContextExtra})
      if (c)
        if (const auto it = index.find(c); it != index.end()) keep[it->second] = true;
  // Kept contexts close up in their old order. A dropped one is still alive when its memory is
  // subtracted: it is freed only by a later move into its slot or by the resize.
  size_t out = 0;
  for (size_t i = 0; i < Contexts.size(); ++i)
    if (keep[i])
      Contexts[out++] = std::move(Contexts[i]);
    else
      recordsMemory_ -= Contexts[i]->MemoryUsage();
  Contexts.resize(out);
}

bool TResultsFileSource::HasTarget() const {
  if (TargetFile) return true;
  // Looks at the front element only, so the answer costs the same for any number of matches.
  if (!Matches.empty() && Matches.front()->Target) return true;
  return !UniqueMatches.empty() && UniqueMatches.front()->Target;
}

bool TResultsFileSource::TargetIsSource() const {
  // File names that differ in letter case name two files here.
  return TargetFile && TargetFile->FileName == FileName;
}

bool TResultsFileSource::HoldsResults() const {
  // Counts suffice without records: a file whose entries were all pruned still holds results
  // through its deleted counts.
  return Matched || Filtered || ErrorType != tveNone || MatchCountValue > 0 || UniqueMatchCount > 0 ||
         DeletedMatchCount > 0 || DeletedUniqueMatchCount > 0 || !Contexts.empty() || !Matches.empty() ||
         !UniqueMatches.empty() || TargetFile != nullptr;
}

// Matches and contexts come from the running sum, so the cost does not grow with their number;
// unique entries are walked.
int64_t TResultsFileSource::MemoryUsage() const {
  int64_t total = HeapBlock(sizeof(TResultsFileSource)) + StringHeap(FileName) + StringHeap(ErrorText);
  total += ListMemory(Contexts) + ListMemory(Matches) + ListMemory(UniqueMatches) + ListMemory(UniqueMatchesByCount);
  total += recordsMemory_;
  for (const auto& u : UniqueMatches) total += UniqueMemory(*u);
  return total;
}

int64_t TResultsFileSource::MemoryUsageWalked() const {
  int64_t records = 0;
  for (const auto& c : Contexts) records += c->MemoryUsage();
  for (const auto& m : Matches) records += m->MemoryUsage();
  // Swaps the running sum for a fresh one, so a difference from MemoryUsage shows that
  // recordsMemory_ has drifted.
  return MemoryUsage() - recordsMemory_ + records;
}

// Maps starts and stops to their corrected positions in ascending sweeps, then restores the order
// that the position searches rely on.
void TResultsFileSource::CorrectOffsets(const TOffsetCorrector& Corrector) {
  if (!Corrector.HasChanges()) return;
  // The sweeps need ascending positions; lists read from a document may stand out of order.
  const auto contextKey = [](const std::unique_ptr<TResultsContext>& c) {
    // The stop is left out of the key, so contexts with the same start keep their relative order.
    return std::make_pair(c->FileStart, int64_t{0});
  };
  rp::RestoreOrder(Matches, MatchFileKey);
  rp::RestoreOrder(Contexts, contextKey);
  TOffsetCorrectorMultiLinearToAfter mapper(Corrector);
  // One sweep per step pair: the contexts of one pair ascend, those of different pairs may overlap. Each stop
  // is peeked, since the next context of the pair may start before it.
  std::unordered_map<uint64_t, std::vector<TResultsContext*>> byPair;
  for (const auto& c : Contexts)
    byPair[(static_cast<uint64_t>(static_cast<uint32_t>(c->MainStep)) << 32) | static_cast<uint32_t>(c->SectionStep)]
        .push_back(c.get());
  for (auto& [key, list] : byPair) {
    // Each pair begins again at the front of the file, so the mapper has to as well.
    mapper.Reset();
    for (TResultsContext* c : list) {
      const int64_t start = mapper.Map(c->FileStart);
      // Still needs the old FileStart, which is why the mapped start is stored one line later. A
      // stop below its start is treated as equal to it.
      c->FileStop = mapper.Peek(std::max(c->FileStop, c->FileStart));
      c->FileStart = start;
    }
  }
  // The matches form a sweep of their own and start from the front again.
  mapper.Reset();
  for (auto& m : Matches) {
    const int64_t start = mapper.Map(m->FileStart);
    m->FileStop = mapper.Peek(std::max(m->FileStop, m->FileStart));
    m->FileStart = start;
  }
  // Mapping can bring different starts together, and then the stops decide the order, so the lists
  // are checked again.
  rp::RestoreOrder(Matches, MatchFileKey);
  rp::RestoreOrder(Contexts, contextKey);
}
