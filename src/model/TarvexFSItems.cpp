// The file-system item tree: marks, inclusion, masks, scans, globs, path lookup, tree order and counts.
//
// Walks over the tree use explicit stacks: the depth of a folder tree comes from the disk or from a stored
// document, so it must not decide the depth of the call stack.
#include "model/TarvexFSItems.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "model/TarvexArchiveItems.h"
#include "model/TarvexResultsRecords.h"
#include "model/TarvexSearchPrefs.h"
#include "platform/dirlist.h"
#include "platform/strings.h"

namespace {

// Every folder below Root and Root itself, parents before their children.
std::vector<TFSFolder*> FoldersPreOrder(TFSFolder* Root) {
  // The result is a snapshot of raw pointers, valid while no folder in it is destroyed. Read
  // backwards it gives children before their parents, which UpdateIncludedLocked and CountMatched
  // rely on.
  std::vector<TFSFolder*> out, stack{Root};
  while (!stack.empty()) {
    TFSFolder* f = stack.back();
    stack.pop_back();
    out.push_back(f);
    // Pushed last to first, so that the first child is popped next and siblings come out in list
    // order.
    for (auto it = f->Folders.rbegin(); it != f->Folders.rend(); ++it) stack.push_back(it->get());
  }
  return out;
}

}  // namespace

// A format without a case of its own counts as a read-only archive, so a new writable format needs
// its own line here.
TArchiveKind ArchiveKindOf(TArchiveFormat Format) {
  switch (Format) {
    case afNone: return akNone;
    case afGZ:
    case afBZ2: return akCompressedFile;
    case afZipArchive:
    case af7z:
    case afTar:
    case afTarGZ:
    case afTarBZ2: return akArchive;
    case afZipDoc: return akZipDocument;
    case afCHM: return akHelpFile;
    default: return akReadOnlyArchive;
  }
}

// A listing holds one file item per file: their size is the bulk of a large tree's memory.
static_assert(sizeof(TFSName) == 16);
// The size limit is checked only where pointers have 8 bytes. A field added to TFSFile must fit in
// it; rarely needed values go into TFSFileInfo, which a file allocates on demand.
static_assert(sizeof(void*) != 8 || sizeof(TFSFile) <= 64);

// ---------------------------------------------------------------------------------------------------------
// TFSName

TFSName::TFSName(TFSName&& Other) noexcept : size_(Other.size_) {
  // local_ holds either the characters or the pointer to an outside block, and size_ tells which.
  // Copying its bytes therefore moves both forms, and the zero size keeps the other name from
  // freeing the block it gave away.
  std::memcpy(local_, Other.local_, sizeof local_);
  Other.size_ = 0;
}

TFSName& TFSName::operator=(TFSName&& Other) noexcept {
  if (this != &Other) {
    Drop();
    std::memcpy(local_, Other.local_, sizeof local_);
    size_ = std::exchange(Other.size_, 0);
  }
  return *this;
}

// Text may be a view of this very name, so the old block is released only after the new text has
// been copied out of it. A text over kLocal goes to an outside block, a shorter one into local_.
void TFSName::Assign(std::u16string_view Text) {
  if (Text.size() > UINT32_MAX) throw std::length_error("name too long");
  char16_t* outside = nullptr;
  if (Text.size() > kLocal) {
    // Made before the old text goes: Text may lie in it.
    const size_t bytes = Text.size() * sizeof(char16_t);
    // Drop makes the same choice between heap and pool from size_ alone, so the byte count must
    // follow exactly from the text's length, and both places must use the same limit.
    outside = static_cast<char16_t*>(bytes > plat::TBlockPool::kMaxBlock ? ::operator new(bytes)
                                                                         : plat::TBlockPool::Shared().Allocate(bytes));
    std::copy(Text.begin(), Text.end(), outside);
  } else if (size_ > kLocal) {
    // In place, from a text that may lie in the old outside block: copied before that block goes.
    char16_t copy[kLocal];
    std::copy(Text.begin(), Text.end(), copy);
    // Drop reads the outside pointer from local_, so it has to run before the characters overwrite
    // that space.
    Drop();
    std::copy(copy, copy + Text.size(), local_);
    size_ = static_cast<uint32_t>(Text.size());
    return;
  }
  Drop();
  if (outside)
    std::memcpy(local_, &outside, sizeof outside);
  else
    std::copy(Text.begin(), Text.end(), local_);  // neither old nor new text lies outside: a move within local_
  size_ = static_cast<uint32_t>(Text.size());
}

// Leaves an empty name. The pointer bytes stay in local_, but with size_ at 0 nothing reads them
// as a pointer again.
void TFSName::Drop() {
  if (size_ > kLocal) {
    const size_t bytes = size_ * sizeof(char16_t);
    void* outside = const_cast<char16_t*>(Outside());
    if (bytes > plat::TBlockPool::kMaxBlock)
      ::operator delete(outside);
    else
      plat::TBlockPool::Free(outside, bytes);
  }
  size_ = 0;
}

// ---------------------------------------------------------------------------------------------------------
// TFSItem

TFSItem::TFSItem(TFSFolder* Parent) : Parent(Parent) {
  // Without a parent, Selection and Drive are not set here; TFSDriveBase, the root of its own
  // tree, fills them in itself.
  if (Parent) {
    Selection = Parent->Selection;
    Drive = Parent->Drive;
  }
}

// Items come from their selection's pool, or from the shared one if there is no selection.
void* TFSItem::Allocate(size_t Size, TFSSelectionBase* Selection) {
  if (Size > plat::TBlockPool::kMaxBlock) return ::operator new(Size);
  return (Selection ? *Selection->ItemPool : plat::TBlockPool::Shared()).Allocate(Size);
}

// Size must be the one given to Allocate: it decides whether the block goes back to the heap or to
// a pool.
void TFSItem::Deallocate(void* Item, size_t Size) {
  if (Size > plat::TBlockPool::kMaxBlock)
    ::operator delete(Item);
  else
    plat::TBlockPool::Free(Item, Size);
}

// Null means that no locking is needed. An item within a drive uses that drive's lock, which
// exists only if the selection was thread-safe when the drive was made; an item outside any drive
// falls back on the selection's lock.
plat::TtdReadWriteSync* TFSItem::DriveLock() const {
  if (Drive) return Drive->Lock.get();
  return Selection && Selection->ThreadSafe ? &Selection->Lock : nullptr;
}

std::u16string TFSItem::GetPath(bool WithSlash) const {
  // Measured up to the first item that names its own path, then filled from the end: one allocation a path,
  // whatever the depth (a run asks for the path of every file it hands out).
  size_t size = Name.size() + (WithSlash ? LevelEnd().size() : 0);
  const TFSItem* top = Parent;
  // The walk ends at the first ancestor that does not take its path from its parent, or at null.
  // That ancestor supplies the front of the path, with its closing slash, through its own GetPath.
  for (; top && top->PathFromParent(); top = top->Parent) size += top->Name.size() + top->LevelEnd().size();
  std::u16string path = top ? top->GetPath(true) : std::u16string();
  size_t at = path.size() + size;
  path.resize(at);
  // Writes Text so that it ends where the previous piece began. With a front of "/", a folder "ab"
  // ending in "/" and a file "c", at starts at 5: "c" goes to 4, "/" to 3 and "ab" to 1, where the
  // front ends.
  const auto put = [&](std::u16string_view Text) {
    at -= Text.size();
    std::copy(Text.begin(), Text.end(), path.begin() + static_cast<ptrdiff_t>(at));
  };
  if (WithSlash) put(LevelEnd());
  put(Name);
  for (const TFSItem* i = Parent; i != top; i = i->Parent) {
    put(i->LevelEnd());
    put(i->Name);
  }
  return path;
}

std::u16string TFSItem::GetRelativePath(const TFSItem* Base, bool WithSlash) const {
  // As GetPath: measured, then filled from the end into one allocation (a run asks it of every file it keeps).
  if (this == Base) return {};
  const bool slash = WithSlash && IsFolder();
  size_t size = Name.size() + (slash ? 1 : 0);
  // Each level between Base and this item adds its name and one slash, whatever its LevelEnd is.
  // If Base is null or not an ancestor, the walk runs up to the root and takes in its name too.
  for (const TFSItem* i = Parent; i && i != Base; i = i->Parent) size += i->Name.size() + 1;
  // Filled with slashes first, so only names need copying. For "b/c.txt" the size is 5 + 2 = 7:
  // "c.txt" goes to 2, at steps over the slash at 1, and "b" goes to 0.
  std::u16string path(size, u'/');
  size_t at = size - (slash ? 1 : 0);
  for (const TFSItem* i = this; i && i != Base; i = i->Parent) {
    at -= i->Name.size();
    std::copy(i->Name.begin(), i->Name.end(), path.begin() + static_cast<ptrdiff_t>(at));
    if (at > 0) --at;  // the "/" before the level, already in place
  }
  return path;
}

// The test starts at Item's parent, so an item is not its own ancestor, and a null Item gives
// false.
bool TFSItem::IsAncestorOf(const TFSItem* Item) const {
  for (const TFSItem* i = Item ? Item->Parent : nullptr; i; i = i->Parent)
    if (i == this) return true;
  return false;
}

// ---------------------------------------------------------------------------------------------------------
// TFSFile

void TFSFile::ClearMarks(bool ClearMarked, bool ClearUnmarked, bool Locked) {
  {
    // The hold ends with this block, before UpdateIncluded takes the lock for itself when Locked
    // is false.
    TFSWriteHold hold(DriveLock(), Locked);
    if (ClearMarked) Marked = false;
    if (ClearUnmarked) Unmarked = false;
  }
  UpdateIncluded(true, false, Locked);
}

// Tells whether a file's date or size can change the outcome of PassesSelectionFilters; the two
// conditions must be kept in step.
bool SelectionFiltersNeedInfo(const TFSSelectionBase* s) {
  return s && (s->TimeSpan != tstNone || s->MinSize > 0 || s->MaxSize > 0);
}

bool PassesSelectionFilters(const TFSSelectionBase* s, TDateTime Date, int64_t Size) {
  if (!s) return true;
  bool in = true;
  switch (s->TimeSpan) {
    case tstNone: break;
    case tstBetween: in = Date >= s->TimeSpanStart && Date <= s->TimeSpanStop; break;
    case tstSince: in = Date >= s->TimeSpanStart; break;
    // The remaining time spans are all measured from RelativeStart, which must be up to date
    // before files are tested.
    default: in = Date >= s->RelativeStart; break;
  }
  // The negation turns round the time test alone; the size limits below apply as they stand.
  if (s->TimeSpan != tstNone && s->TimeSpanNegate) in = !in;
  if (!in) return false;
  if (Size < s->MinSize) return false;
  // Both size limits are inclusive, and a MaxSize of 0 means no upper limit. With MinSize 10 and
  // MaxSize 0, a file of 9 bytes fails and one of 10 passes.
  if (s->MaxSize > 0 && Size > s->MaxSize) return false;
  return true;
}

bool TFSFile::PassesFilters() const { return PassesSelectionFilters(Selection, FileDate(), FileSize()); }

bool ComputeFileInclusion(const TFSItem& Item, TDateTime Date, int64_t Size, TArchiveFormat Compressed, bool Matched) {
  const TFSSelectionBase* s = Item.Selection;
  // The restriction to files with results waits until results are available; before that, files
  // without a match are not left out by it.
  if (!Item.Exists || (s && s->OnlyFilesWithResults && s->ResultsAvailable && !Matched)) return false;
  if (Item.Unmarked) return false;
  // A file marked itself needs to pass only the date and size filters: neither folder masks nor
  // the rule on compressed files applies. Unmarked was tested first and so wins over Marked.
  if (Item.Marked) return PassesSelectionFilters(s, Date, Size);
  // The search starts with RecursiveOnly off, because a mark on the file's own folder covers the
  // file even if that mark does not recurse.
  TFSFolder* a = Item.Parent ? Item.Parent->MarkedAncestor(false) : nullptr;
  return a && IncludedBelowMark(s, *a, Item.GetRelativePath(a, false), Item.Name, Date, Size, Compressed);
}

bool IncludedBelowMark(const TFSSelectionBase* Selection, TFSFolder& MarkedFolder, std::u16string_view RelativePath,
                       std::u16string_view Name, TDateTime Date, int64_t Size, TArchiveFormat Compressed) {
  // Below a marked folder, a single compressed file such as a .gz counts only if archives are
  // searched; without a selection it is left out.
  if (ArchiveKindOf(Compressed) == akCompressedFile && !(Selection && Selection->SearchArchives)) return false;
  bool masked = false;
  // MatchesMasks returns whether the masks decided at all, and masked says which way. A file that
  // no include mask matches gives false, an excluded one gives true with masked false; both stay
  // out.
  return MarkedFolder.MatchesMasks(RelativePath, Name, masked) && masked &&
         PassesSelectionFilters(Selection, Date, Size);
}

void TFSFile::UpdateIncluded(bool NotifyParent, bool /*Recurse*/, bool Locked) {
  TFSWriteHold hold(DriveLock(), Locked);
  Included = ComputeFileInclusion(*this, FileDate(), FileSize(), Compressed, Matched);
  // The hold is still in force here, hence Locked is true for the parent. The parent tests its
  // files again with NotifyParent off, so the call does not come back up from them.
  if (NotifyParent && Parent) Parent->UpdateIncluded(true, false, true);
}

TFSFile::~TFSFile() {
  if (!info_) return;
  // A results entry may by now point to another item for the same file, so its back pointer is
  // cleared only if it still names this one.
  if (TResultsFileSource* s = SourceResults(); s && s->FileItem == this) s->FileItem = nullptr;
  if (TResultsFileTarget* t = TargetResults(); t && t->FileItem == this) t->FileItem = nullptr;
  // The block came from Allocate with placement new, so it takes an explicit destructor call and
  // then Deallocate with the same size.
  info_->~TFSFileInfo();
  Deallocate(info_, sizeof(TFSFileInfo));
}

TFSFileInfo* TFSFile::Info() {
  if (!info_) info_ = new (Allocate(sizeof(TFSFileInfo), Selection)) TFSFileInfo;
  return info_;
}

// A file whose date, size and results are all unset carries no info block. A pointer obtained from
// Info() must not be used after this call.
void TFSFile::DropInfoIfEmpty() {
  if (!info_ || info_->FileDate != 0 || info_->FileSize != 0 || info_->SourceResults || info_->TargetResults) return;
  info_->~TFSFileInfo();
  Deallocate(std::exchange(info_, nullptr), sizeof(TFSFileInfo));
}

void TFSFile::SetFileInfo(TDateTime Date, int64_t Size) {
  // Zeros need no block if there is none yet. If one exists they are written over the old values,
  // and the block is then dropped unless results still hold it.
  if (Date == 0 && Size == 0 && !info_) return;
  TFSFileInfo* i = Info();
  i->FileDate = Date;
  i->FileSize = Size;
  DropInfoIfEmpty();
}

void TFSFile::SetSourceResults(TResultsFileSource* Entry) {
  // Info() would create a block just to store null in it.
  if (!Entry && !info_) return;
  Info()->SourceResults = Entry;
  DropInfoIfEmpty();
}

void TFSFile::SetTargetResults(TResultsFileTarget* Entry) {
  if (!Entry && !info_) return;
  Info()->TargetResults = Entry;
  DropInfoIfEmpty();
}

// Date and size stay, so the info block survives if either is set.
void TFSFile::ClearAll() {
  Marked = Unmarked = Included = Matched = false;
  SetSourceResults(nullptr);
  SetTargetResults(nullptr);
}

// ---------------------------------------------------------------------------------------------------------
// TFSFolder: children

TFSFolder::~TFSFolder() {
  // Tear the tree down without recursion: move grandchildren out before a child is destroyed.
  std::vector<std::unique_ptr<TFSFolder>> pending;
  for (auto& f : Folders)
    if (f) pending.push_back(std::move(f));
  while (!pending.empty()) {
    std::unique_ptr<TFSFolder> f = std::move(pending.back());
    pending.pop_back();
    for (auto& g : f->Folders)
      if (g) pending.push_back(std::move(g));
    // The list now holds only empty pointers. When f is destroyed at the end of this round, its
    // own destructor finds no children and goes no deeper.
    f->Folders.clear();
  }
}

// List must be sorted by CompareFileNames. Index is set in every case: to the match, or to the
// place where inserting Name keeps the order, as AddFolder and AddFile do.
template <class T>
T* TFSFolder::FindChild(const std::vector<std::unique_ptr<T>>& List, std::u16string_view Name, size_t& Index) {
  // A listing comes in name order, so the name asked for while a folder is filled mostly goes after the last.
  if (List.empty() || plat::CompareFileNames(List.back()->Name, Name) < 0) {
    Index = List.size();
    return nullptr;
  }
  auto it = std::lower_bound(List.begin(), List.end(), Name, [](const std::unique_ptr<T>& item, std::u16string_view n) {
    return plat::CompareFileNames(item->Name, n) < 0;
  });
  Index = static_cast<size_t>(it - List.begin());
  // lower_bound gives the first name not less than Name, so only that one item has to be compared
  // for equality.
  return it != List.end() && plat::SameFileName((*it)->Name, Name) ? it->get() : nullptr;
}
template TFSFolder* TFSFolder::FindChild(const std::vector<std::unique_ptr<TFSFolder>>&, std::u16string_view, size_t&);
template TFSFile* TFSFolder::FindChild(const std::vector<std::unique_ptr<TFSFile>>&, std::u16string_view, size_t&);

std::unique_ptr<TFSFolder> TFSFolder::MakeChildFolder() { return MakeFSItem<TFSFolder>(this); }

// Adding a name that exists returns the present folder unchanged. Inserting moves only the owning
// pointers, so addresses of other children stay valid, but iterators into Folders do not.
TFSFolder* TFSFolder::AddFolder(std::u16string_view Name) {
  size_t at = 0;
  if (TFSFolder* f = FindChild(Folders, Name, at)) return f;
  auto f = MakeChildFolder();
  f->Name = Name;
  return Folders.insert(Folders.begin() + static_cast<ptrdiff_t>(at), std::move(f))->get();
}

TFSFile* TFSFolder::AddFile(std::u16string_view Name) {
  size_t at = 0;
  if (TFSFile* f = FindChild(Files, Name, at)) return f;
  auto f = MakeFSItem<TFSFile>(this);
  f->Name = Name;
  return Files.insert(Files.begin() + static_cast<ptrdiff_t>(at), std::move(f))->get();
}

// ---------------------------------------------------------------------------------------------------------
// TFSFolder: marks, masks and inclusion

TFSFolder::TMarkStep TFSFolder::MarkStep(bool RecursiveOnly, bool& NextRecursiveOnly) const {
  // Whatever the caller asked for at the first folder, a mark further up reaches down here only if
  // it recurses.
  NextRecursiveOnly = true;
  if (Unmarked) return TMarkStep::Stop;
  // A marked folder that does not recurse ends the search instead of passing it on. If a recurses
  // and a/b is marked without Recurse, a file in a/b/c is not covered by a either, while one
  // directly in a/b is covered by b.
  if (Marked) return (RecursiveOnly && !Recurse) ? TMarkStep::Stop : TMarkStep::Found;
  return TMarkStep::Up;
}

TFSFolder* TFSFolder::MarkedAncestor(bool RecursiveOnly) {
  for (TFSFolder* f = this; f; f = f->Parent) {
    bool next = true;
    switch (f->MarkStep(RecursiveOnly, next)) {
      case TMarkStep::Stop: return nullptr;
      case TMarkStep::Found: return f;
      case TMarkStep::Up: break;
    }
    RecursiveOnly = next;
  }
  return nullptr;
}

// Exclude masks come first and win. Without an include set, whatever is not excluded is taken.
// When the result is false, Included has not been written, so the caller must test the result
// first.
bool TFSFolder::MatchesMasks(std::u16string_view RelativePath, std::u16string_view FileName, bool& Included) {
  if (ExcludeFileMasks && ExcludeFileMasks->Matches(RelativePath, FileName)) {
    Included = false;
    return true;
  }
  if (!IncludeFileMasks || IncludeFileMasks->Matches(RelativePath, FileName)) {
    Included = true;
    return true;
  }
  return false;
}

namespace {
// Errs on the side of false: with regular expressions on, only empty texts count as taking all,
// and any exclude text counts as leaving something out.
bool MasksTakeAll(const std::u16string& Include, const std::u16string& Exclude, bool Regex) {
  if (Regex || !Exclude.empty()) return Include.empty() && Exclude.empty();
  return Include.empty() || Include == u"*" || Include == u"*.*";
}
}  // namespace

bool TFSFolder::MasksTakeEveryFile() const { return MasksTakeAll(IncludeMasks, ExcludeMasks, RegexMasks); }

bool MasksMayLeaveFilesOut(const TFSSelectionBase* Selection, const TFSFolder& Root) {
  if (Selection && Selection->GlobalMasks &&
      !MasksTakeAll(Selection->GlobalIncludeMasks, Selection->GlobalExcludeMasks, Selection->GlobalRegexMasks))
    return true;
  std::vector<const TFSFolder*> stack{&Root};
  while (!stack.empty()) {
    const TFSFolder* f = stack.back();
    stack.pop_back();
    if (f->Marked && !f->MasksTakeEveryFile()) return true;
    // HasMarks covers the whole subtree of c, so branches without marks are skipped. This relies
    // on SumTotals having run since the marks last changed.
    for (const auto& c : f->Folders)
      if (c->HasMarks || c->Marked) stack.push_back(c.get());
  }
  return false;
}

namespace {
// Compiles Text into Set; drops the set when the text is empty or (with DropInvalid) invalid or maskless.
void CompileMasks(const std::u16string& Text, bool Regex, bool DropInvalid, std::unique_ptr<TFileMasks>& Set) {
  // An empty text leaves the set null, which MatchesMasks takes as no restriction. Without
  // DropInvalid a faulty set is kept, so that CheckMasks can read its error.
  Set.reset();
  if (Text.empty()) return;
  Set = std::make_unique<TFileMasks>();
  Set->SetMasks(Text, Regex);
  if (DropInvalid && (!Set->Valid || !Set->HasMasks())) Set.reset();
}
}  // namespace

void TFSFolder::SetMasks(const std::u16string& Include, const std::u16string& Exclude, bool Locked, bool DropInvalid,
                         bool Regex) {
  TFSWriteHold hold(DriveLock(), Locked);
  IncludeMasks = Include;
  ExcludeMasks = Exclude;
  RegexMasks = Regex;
  // Only the compiled set may be dropped; the text as entered stays in the folder.
  CompileMasks(IncludeMasks, Regex, DropInvalid, IncludeFileMasks);
  CompileMasks(ExcludeMasks, Regex, DropInvalid, ExcludeFileMasks);
}

// Compiles both texts afresh and reports the first invalid one, include before exclude. The output
// arguments are written only when the result is false.
bool TFSFolder::CheckMasks(bool& InInclude, std::u16string& ErrorText, bool Locked, int& ErrorPos, int& ErrorLen) {
  TFSWriteHold hold(DriveLock(), Locked);
  CompileMasks(IncludeMasks, RegexMasks, false, IncludeFileMasks);
  CompileMasks(ExcludeMasks, RegexMasks, false, ExcludeFileMasks);
  for (int pass = 0; pass < 2; ++pass) {
    std::unique_ptr<TFileMasks>& set = pass == 0 ? IncludeFileMasks : ExcludeFileMasks;
    if (set && !set->Valid) {
      InInclude = pass == 0;
      ErrorText = set->ErrorMessage;
      ErrorPos = set->ErrorStart;
      ErrorLen = set->ErrorEnd - set->ErrorStart;
      return false;
    }
  }
  // A valid text can still contain no mask. Such sets are removed only now, after both have
  // passed, so that the folder is left as SetMasks with DropInvalid would leave it.
  if (IncludeFileMasks && !IncludeFileMasks->HasMasks()) IncludeFileMasks.reset();
  if (ExcludeFileMasks && !ExcludeFileMasks->HasMasks()) ExcludeFileMasks.reset();
  return true;
}

// Replaces the masks of marked folders with the selection's global ones. SetMasks is told that the
// lock is held, so the caller must hold it; inclusion is not recomputed here.
void TFSFolder::UpdateMasks(bool Recursive) {
  std::vector<TFSFolder*> folders = Recursive ? FoldersPreOrder(this) : std::vector<TFSFolder*>{this};
  for (TFSFolder* f : folders)
    if (f->Marked && f->Selection)
      f->SetMasks(Selection->GlobalIncludeMasks, Selection->GlobalExcludeMasks, true, true,
                  Selection->GlobalRegexMasks);
}

// The caller must hold the lock and recompute inclusion and totals afterwards, as these still
// reflect the old marks. A folder's masks go with its mark.
void TFSFolder::ClearMarksLocked(bool ClearMarked, bool ClearUnmarked) {
  for (TFSFolder* f : FoldersPreOrder(this)) {
    if (ClearMarked && f->Marked) {
      f->Marked = false;
      f->IncludeMasks.clear();
      f->ExcludeMasks.clear();
      f->IncludeFileMasks.reset();
      f->ExcludeFileMasks.reset();
    }
    if (ClearUnmarked) f->Unmarked = false;
    for (auto& file : f->Files) {
      if (ClearMarked) file->Marked = false;
      if (ClearUnmarked) file->Unmarked = false;
    }
  }
}

void TFSFolder::ClearMarks(bool ClearMarked, bool ClearUnmarked, bool Locked) {
  TFSWriteHold hold(DriveLock(), Locked);
  ClearMarksLocked(ClearMarked, ClearUnmarked);
  UpdateIncluded(true, true, true);
}

// Adds up direct children only, so the subfolders' totals must be current. Two subfolders with 2
// and 3 included files and one included file here give 6. HasMarks also counts Unmarked items.
void TFSFolder::SumTotals() {
  HasMarks = Marked || Unmarked;
  HasIncluded = HasResults = false;
  IncludedFiles = 0;
  IncludedSize = 0;
  for (auto& sub : Folders) {
    HasMarks |= sub->HasMarks;
    HasIncluded |= sub->HasIncluded;
    HasResults |= sub->HasResults;
    IncludedFiles += sub->IncludedFiles;
    IncludedSize += sub->IncludedSize;
  }
  for (auto& file : Files) {
    if (file->Included) {
      HasIncluded = true;
      ++IncludedFiles;
      IncludedSize += file->FileSize();
    }
    HasResults |= file->HasResults();
    HasMarks |= file->Marked || file->Unmarked;
  }
}

void TFSFolder::UpdateIncludedLocked(bool RecurseBelow) {
  std::vector<TFSFolder*> folders = RecurseBelow ? FoldersPreOrder(this) : std::vector<TFSFolder*>{this};
  // Backwards through the parents-first list, so that each folder is summed after its subfolders.
  for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
    // NotifyParent is off because the totals are summed once after the loop, not once per file.
    for (auto& file : (*it)->Files) file->UpdateIncluded(false, false, true);
    (*it)->SumTotals();
  }
}

void TFSFolder::UpdateIncluded(bool NotifyParent, bool RecurseBelow, bool Locked) {
  {
    TFSWriteHold hold(DriveLock(), Locked);
    UpdateIncludedLocked(RecurseBelow);
  }
  // The parents recompute their totals without recursion; within the drive the lock is held already.
  if (!NotifyParent) return;
  // If Locked is false, the hold above has already ended. Each parent in this drive then takes the
  // lock for its own update, unless there is no lock at all.
  const bool lockedHere = Locked || DriveLock() == nullptr;
  for (TFSFolder* p = Parent; p; p = p->Parent) {
    const bool sameDrive = p->Drive == Drive;
    // A parent in another drive has a lock of its own, about which the caller's Locked says
    // nothing, so it is always taken for that step.
    TFSWriteHold hold(p->DriveLock(), sameDrive ? Locked || lockedHere : false);
    p->UpdateIncludedLocked(false);
  }
}

// Takes no lock. Marks are kept, so UpdateIncluded can work the inclusion out again.
void TFSFolder::ClearIncluded() {
  for (TFSFolder* f : FoldersPreOrder(this)) {
    f->HasIncluded = false;
    f->IncludedFiles = 0;
    f->IncludedSize = 0;
    for (auto& file : f->Files) file->Included = false;
  }
}

void TFSFolder::ClearScanned() {
  // The lock is taken only when called on the drive itself; for any folder below it, the caller
  // must already hold the lock.
  TFSWriteHold hold(DriveLock(), this != Drive);
  for (TFSFolder* f : FoldersPreOrder(this)) f->Scanned = false;
}

// Resets marks, masks, counts and results but keeps the items, with their Exists and Scanned
// states. It takes no lock.
void TFSFolder::Clear() {
  for (TFSFolder* f : FoldersPreOrder(this)) {
    f->Marked = f->Unmarked = f->Recurse = f->RegexMasks = false;
    f->HasMarks = f->HasIncluded = f->HasResults = false;
    f->IncludedFiles = f->MatchedFiles = f->MatchCount = 0;
    f->IncludedSize = 0;
    f->IncludeMasks.clear();
    f->ExcludeMasks.clear();
    f->IncludeFileMasks.reset();
    f->ExcludeFileMasks.reset();
    if (f->IsArchive()) static_cast<TFSArchive*>(f)->Matched = false;
    for (auto& file : f->Files) file->ClearAll();
  }
}

// Removes the links to results and the match state; marks, masks and inclusion stay as they are.
// Files may lose their info block through this.
void TFSFolder::DetachResults() {
  for (TFSFolder* f : FoldersPreOrder(this)) {
    f->HasResults = false;
    f->MatchedFiles = f->MatchCount = 0;
    if (f->IsArchive()) {
      auto* a = static_cast<TFSArchive*>(f);
      a->SourceResults = nullptr;
      a->TargetResults = nullptr;
      a->Matched = false;
    }
    for (auto& file : f->Files) {
      file->SetSourceResults(nullptr);
      file->SetTargetResults(nullptr);
      file->Matched = false;
    }
  }
}

void TFSFolder::MarkMatched() {
  TFSWriteHold hold(DriveLock(), false);
  // The old marks go first, so that afterwards only matched items are marked. ClearMarks would not
  // do here: it would also run an update that the last line makes needless.
  ClearMarksLocked(true, true);
  for (TFSFolder* f : FoldersPreOrder(this)) {
    // An archive that matched as a whole is marked as one, with what lies inside it.
    if (f->IsArchive() && static_cast<TFSArchive*>(f)->Matched) f->Marked = f->Recurse = true;
    for (auto& file : f->Files)
      if (file->Matched) file->Marked = true;
  }
  // Covers this folder and what lies below; the totals of its parents are not refreshed.
  UpdateIncludedLocked(true);
}

// Unlike MarkMatched, this keeps the other marks and only takes the matched items out. An unmarked
// archive also stops MarkedAncestor, so files inside it no longer profit from a mark above it.
void TFSFolder::UnmarkMatched() {
  TFSWriteHold hold(DriveLock(), false);
  for (TFSFolder* f : FoldersPreOrder(this)) {
    if (f->IsArchive() && static_cast<TFSArchive*>(f)->Matched) {
      f->Unmarked = true;
      f->Marked = false;
    }
    for (auto& file : f->Files)
      if (file->Matched) {
        file->Unmarked = true;
        file->Marked = false;
      }
  }
  UpdateIncludedLocked(true);
}

void TFSFolder::CountMatched(bool Recursive) {
  std::vector<TFSFolder*> folders = Recursive ? FoldersPreOrder(this) : std::vector<TFSFolder*>{this};
  // Children first, since each folder adds the counts of its subfolders. Without Recursive, the
  // counts already stored in the subfolders are used as they are.
  for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
    TFSFolder* f = *it;
    f->MatchedFiles = 0;
    f->MatchCount = 0;
    for (auto& file : f->Files)
      if (file->Matched) ++f->MatchedFiles;  // the match counts come with the results entries
    for (auto& sub : f->Folders) {
      // An archive that matched as a whole counts as one matched file.
      if (sub->IsArchive() && static_cast<TFSArchive*>(sub.get())->Matched) ++f->MatchedFiles;
      // Comes on top of the 1 for a matched archive: one that matched as a whole and holds 2
      // matched files adds 3.
      f->MatchedFiles += sub->MatchedFiles;
      f->MatchCount += sub->MatchCount;
    }
  }
}

void TFSFolder::PruneMissing() {
  for (TFSFolder* f : FoldersPreOrder(this)) {
    std::erase_if(f->Folders, [](const std::unique_ptr<TFSFolder>& c) { return !c->HasMarks; });
    std::erase_if(f->Files, [](const std::unique_ptr<TFSFile>& c) { return !c->Marked && !c->Unmarked; });
    for (auto& c : f->Folders) c->Exists = false;
    for (auto& c : f->Files) c->Exists = false;
  }
}

// Works on this folder's direct children only. A missing item survives while it is marked or
// unmarked, a missing folder also while anything below it is.
void TFSFolder::Prune() {
  std::erase_if(Folders, [](const std::unique_ptr<TFSFolder>& c) { return !c->Exists && !c->HasMarks; });
  std::erase_if(Files, [](const std::unique_ptr<TFSFile>& c) { return !c->Exists && !c->Marked && !c->Unmarked; });
}

TFSItem* TFSFolder::FirstMarkedItem() {
  std::vector<TFSFolder*> stack{this};
  while (!stack.empty()) {
    TFSFolder* f = stack.back();
    stack.pop_back();
    if (f->Marked) return f;
    // Skips whole branches, so HasMarks must be current. It is also set by Unmarked items, so a
    // branch can be searched and still yield nothing.
    if (!f->HasMarks) continue;
    for (auto& file : f->Files)
      if (file->Marked) return file.get();
    // Pushed in reverse for list order. A folder comes before its contents, and its files before
    // its subfolders.
    for (auto it = f->Folders.rbegin(); it != f->Folders.rend(); ++it) stack.push_back(it->get());
  }
  return nullptr;
}

bool TFSFolder::HasMarkedFile() const {
  return std::any_of(Files.begin(), Files.end(), [](const std::unique_ptr<TFSFile>& f) { return f->Marked; });
}

// ---------------------------------------------------------------------------------------------------------
// TFSDriveBase

TFSDriveBase::TFSDriveBase(TFSSelectionBase* Sel, std::u16string RootName) : TFSFolder(nullptr) {
  Selection = Sel;
  // A drive is its own Drive, and MakeFSItem children built with it as Parent inherit this pointer
  // and its Selection.
  Drive = this;
  Name = std::move(RootName);
  Exists = true;
  // Without a thread-safe selection Lock stays null, and DriveLock then returns null for every
  // item of the drive.
  if (Sel && Sel->ThreadSafe) Lock = std::make_unique<plat::TtdReadWriteSync>();
}

std::u16string TFSDriveBase::GetPath(bool WithSlash) const {
  // The root's name already ends in a slash, so none is added.
  if (Name == u"/") return WithSlash ? u"/" : u"/";
  return WithSlash ? Name + u"/" : Name.Str();
}

// ---------------------------------------------------------------------------------------------------------
// Free functions

int FindArchiveSeparator(std::u16string_view Path) {
  // The pair needs three characters before it, so that neither "C::" nor a short name counts.
  for (size_t i = Path.size(); i-- > 4;) {
    // Searching from the end finds the last pair. For "abc::d", i = 4 matches the colons at
    // indexes 3 and 4 and returns 4, the first colon's place counted from 1.
    if (Path[i - 1] == u':' && Path[i] == u':') return static_cast<int>(i);  // 1-based of the first colon
  }
  // No match can return 0, as the smallest position found is 4.
  return 0;
}
