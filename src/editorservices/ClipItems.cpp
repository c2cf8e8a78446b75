// The clip model in memory: Ids, the folder lists, folder dates, captions, comparison and copies. The stored
// forms live in ClipXML.cpp and ClipBinary.cpp.
//
// Nothing here recurses over the folder tree: freeing, counting and copying walk it with explicit lists, and folder
// dates travel upwards in a loop that stops at the first folder whose dates did not change.
#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <utility>

#include "editorservices/Clip.h"
#include "editorservices/ClipInternal.h"
#include "platform/datetime.h"
#include "text/VQCollate.h"
#include "textbuffer/VQEditData.h"

namespace edsvc {

namespace {

// Ids are handed out from 256 upwards. The counter is atomic so that items created on several
// threads at once still get different numbers. An item constructed with an explicit Id does not
// advance it.
std::atomic<uint32_t> gNextClipId{256};

using clipdetail::kKindWords;
using clipdetail::kSortWords;
using clipdetail::TrimControls;

// Reduces a comparison result of any size to -1, 0 or 1, the values TClipItem::Compare promises.
int Sign(int V) { return V < 0 ? -1 : V > 0 ? 1 : 0; }

// Both texts are trimmed first, so captions that differ only in leading or trailing blanks or
// control characters are ordered as equal.
int CompareTexts(std::u16string_view A, std::u16string_view B) {
  return Sign(LocaleCompareText(TrimControls(A), TrimControls(B), false));
}

int CompareDates(TDateTime A, TDateTime B) { return A < B ? -1 : A > B ? 1 : 0; }

// What an item adds to its folder's dates: a clip dated after the first counted day, a folder with dates.
bool DateContribution(const TClipItem& Item, TDateTime& Lo, TDateTime& Hi) {
  // A folder stands for everything below it through its own range, so callers never have to look
  // deeper than the direct items. Oldest is 0 while nothing below is counted, and such a folder
  // adds nothing.
  if (Item.IsFolder()) {
    const auto& f = static_cast<const TClipFolder&>(Item);
    if (f.Oldest <= 0) return false;
    Lo = f.Oldest;
    Hi = f.Newest;
    return true;
  }
  const auto* c = dynamic_cast<const TClip*>(&Item);
  // The limit itself is excluded: a clip dated 365 adds nothing, one dated 365.5 does. An undated
  // clip (0) therefore cannot drag Oldest down.
  if (!c || c->Date() <= kClipFirstCountedDate) return false;
  Lo = Hi = c->Date();
  return true;
}

// Widens the dates of Folder and the folders above by Lo .. Hi, as long as something changes.
void ExtendDates(TClipFolder* Folder, TDateTime Lo, TDateTime Hi) {
  // Oldest 0 means "no dates yet" and must be tested apart, since no counted date is smaller than
  // it. Example: a folder at 45000 .. 45010 that gets 45020 becomes 45000 .. 45020, and that whole
  // range goes on to the folder above.
  for (TClipFolder* f = Folder; f; f = f->Folder()) {
    bool changed = false;
    if (f->Oldest == 0 || f->Oldest > Lo) {
      f->Oldest = Lo;
      changed = true;
    }
    if (Hi > f->Newest) {
      f->Newest = Hi;
      changed = true;
    }
    // The folders above already cover this folder's range, so an unchanged range cannot change
    // theirs.
    if (!changed) return;
    Lo = f->Oldest;
    Hi = f->Newest;
  }
}

// The date an item sorts by under "new-old" (Newest) or "old-new" (Oldest).
TDateTime SortDate(const TClipItem& Item, bool UseNewest) {
  // An item without dates yields 0 and so lands behind the dated ones under "new-old" and before
  // them under "old-new". Unlike DateContribution, a clip's date is used as it is, even below the
  // first counted day.
  if (Item.IsFolder()) {
    const auto& f = static_cast<const TClipFolder&>(Item);
    return UseNewest ? f.Newest : f.Oldest;
  }
  const auto* c = dynamic_cast<const TClip*>(&Item);
  return c ? c->Date() : 0;
}

}  // namespace

// A value outside the enumeration gives an empty word instead of reading past the table. The
// table's order must follow the enumeration's.
std::string_view ClipSortWord(TClipSort Sort) {
  const auto i = static_cast<size_t>(Sort);
  return i < std::size(kSortWords) ? kSortWords[i] : std::string_view();
}

std::string_view ClipKindWord(TClipKind Kind) {
  const auto i = static_cast<size_t>(Kind);
  return i < std::size(kKindWords) ? kKindWords[i] : std::string_view();
}

// ---- TClipItem

uint32_t TClipItem::NewId() { return gNextClipId.fetch_add(1, std::memory_order_relaxed); }

TClipItem::~TClipItem() {
  // Normally the folder has unlinked the item already; an item freed while linked leaves its list here (the
  // derived parts are gone, so the folder recomputes its dates instead of asking the item).
  if (TClipFolder* f = folder_) {
    (prev_ ? prev_->next_ : f->first_) = next_;
    (next_ ? next_->prev_ : f->last_) = prev_;
    folder_ = nullptr;
    // The links are repaired before this call because RecomputeDates walks the list and must not
    // meet the half-destroyed item. A dying folder skips the work.
    if (!f->dying_) f->RecomputeDates();
  }
}

TClipItem* TClipItem::CreateCopy(TClipItem* Prev, TClipFolder& Folder) const {
  return Folder.Insert(Clone(false), Prev);
}

TClipItem* TClipItem::CreateCopySameId(TClipItem* Prev, TClipFolder& Folder) const {
  return Folder.Insert(Clone(true), Prev);
}

int TClipItem::Compare(const TClipItem& Other, TClipSort Method) const {
  // Null marks a folder here, which is how the type-word methods below tell folders from clips.
  const auto* a = IsFolder() ? nullptr : dynamic_cast<const TClip*>(this);
  const auto* b = Other.IsFolder() ? nullptr : dynamic_cast<const TClip*>(&Other);
  switch (Method) {
    case TClipSort::AZ: return CompareTexts(GetCaption(), Other.GetCaption());
    // Descending order swaps the arguments, so equal captions still give 0 and a stable sort keeps
    // their order.
    case TClipSort::ZA: return CompareTexts(Other.GetCaption(), GetCaption());
    case TClipSort::AZOmbType:
    case TClipSort::ZAOmbType: {
      const bool az = Method == TClipSort::AZOmbType;
      if (a && b) {
        const bool typedA = !TrimControls(a->OmbType).empty();
        const bool typedB = !TrimControls(b->OmbType).empty();
        // A clip with a type comes first in both directions.
        if (typedA != typedB) return typedA ? -1 : 1;
        // Two clips without a type word compare equal here and fall through to their captions, as
        // do clips with the same word.
        const int byType = az ? CompareTexts(a->OmbType, b->OmbType) : CompareTexts(b->OmbType, a->OmbType);
        if (byType != 0) return byType;
      } else if (a || b) {
        // Folders before clips in "a-z", after them in "z-a".
        return (a ? 1 : -1) * (az ? 1 : -1);
      }
      return az ? CompareTexts(GetCaption(), Other.GetCaption()) : CompareTexts(Other.GetCaption(), GetCaption());
    }
    case TClipSort::NewOld: return CompareDates(SortDate(Other, true), SortDate(*this, true));
    case TClipSort::OldNew: return CompareDates(SortDate(*this, false), SortDate(Other, false));
    // None and an unresolved Parent treat all items as equal, so sorting by them leaves the order
    // alone. SortItems resolves Parent before it compares.
    default: return 0;
  }
}

// ---- TClip

std::unique_ptr<TClip> TClip::CreateFromText(std::u16string_view Text, TClipKind Kind) {
  auto clip = std::make_unique<TClip>();
  clip->Kind = Kind;
  clip->Text = Text;
  clip->SetDate(plat::Now());
  return clip;
}

std::unique_ptr<TClip> TClip::CreateFromData(const TVQEditorData& Data, TClipKind Kind) {
  std::u16string text;
  Data.GetText(text);
  return CreateFromText(text, Kind);
}

void TClip::SetDate(TDateTime D) {
  if (D == date_) return;
  // The old date is needed after the change to decide how the folder reacts. In a folder at 45000
  // .. 45010, moving a clip from 45005 to 45020 only widens the range, while moving the clip at
  // 45010 to 45002 may shrink it and needs a full pass over the items.
  const TDateTime old = date_;
  date_ = D;
  TClipFolder* f = Folder();
  if (!f || f->dying_) return;
  // A date that bounded the folder's range may have been the only one there: recompute. Otherwise the new date
  // can only widen the range.
  if (old > kClipFirstCountedDate && (old <= f->Oldest || old >= f->Newest))
    f->RecomputeDates();
  else if (D > kClipFirstCountedDate)
    ExtendDates(f, D, D);
}

void TClip::Touch(bool Flag) {
  if (Flag) SetDate(plat::Now());
}

// A source that is not a clip is ignored. Guid and Id are left alone, because they identify the
// clip and are not content; Clone decides about them.
void TClip::Assign(const TClipItem& Source) {
  const auto* s = dynamic_cast<const TClip*>(&Source);
  if (!s || s == this) return;
  Kind = s->Kind;
  // Goes through SetDate, not the field, so that a target already linked into a folder keeps the
  // dates above it current.
  SetDate(s->date_);
  Label = s->Label;
  OmbType = s->OmbType;
  Text = s->Text;
  Before = s->Before;
  After = s->After;
  URL = s->URL;
  Bytes = s->Bytes;
  Indent = s->Indent;
}

std::u16string TClip::Summary() const {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::u16string s;
  if (Kind == TClipKind::Binary) {
    // Each byte becomes two digits, high half first: 0xA5 gives "A5". With 21 bytes the result is
    // 40 digits and "...".
    const size_t n = std::min(Bytes.size(), kClipCaptionBytes);
    for (size_t i = 0; i < n; ++i) {
      const auto b = static_cast<uint8_t>(Bytes[i]);
      s += static_cast<char16_t>(kHex[b >> 4]);
      s += static_cast<char16_t>(kHex[b & 15]);
    }
    if (Bytes.size() > kClipCaptionBytes) s += u"...";
    return s;
  }
  s = Kind == TClipKind::BeforeAfter ? Before + After : Text;
  // A text of 41 characters becomes 37 and "...", 40 in all; one of exactly 40 stays whole.
  // Control characters are dropped only after the cut, so line breaks count towards the length and
  // the result can be shorter.
  if (s.size() > kClipCaptionLength) {
    s.resize(kClipCaptionLength - 3);
    s += u"...";
  }
  std::erase_if(s, [](char16_t c) { return c < 32; });
  return s;
}

std::u16string TClip::GetCaption() const {
  if (!Label.empty()) return Label;
  std::u16string s = Summary();
  return s.empty() ? std::u16string(u"New clip") : s;
}

std::unique_ptr<TClip> TClip::NewLike(bool SameId) const {
  return SameId ? std::make_unique<TClip>(Id()) : std::make_unique<TClip>();
}

// NewLike picks the class and the Id, and the virtual Assign fills in the content. Assign leaves
// the Guid out, so a copy with a new Id starts without one.
std::unique_ptr<TClipItem> TClip::Clone(bool SameId) const {
  std::unique_ptr<TClip> copy = NewLike(SameId);
  copy->Assign(*this);
  if (SameId) copy->Guid = Guid;
  return copy;
}

// ---- TRecycledClip

void TRecycledClip::Assign(const TClipItem& Source) {
  TClip::Assign(Source);
  if (const auto* s = dynamic_cast<const TRecycledClip*>(&Source)) RecycledDate = s->RecycledDate;
}

std::unique_ptr<TClip> TRecycledClip::NewLike(bool SameId) const {
  return SameId ? std::make_unique<TRecycledClip>(Id()) : std::make_unique<TRecycledClip>();
}

std::unique_ptr<TClipItem> TRecycledClip::Clone(bool SameId) const {
  std::unique_ptr<TClip> copy = NewLike(SameId);
  copy->Assign(*this);
  return copy;
}

// ---- TClipFolder

TClipFolder::TClipFolder(std::u16string_view Label) : Label(Label.empty() ? u"New folder" : Label) {}

TClipFolder::TClipFolder(uint32_t Id, std::u16string_view Label)
    : TClipItem(Id), Label(Label.empty() ? u"New folder" : Label) {}

// The items are freed when the vector goes out of scope. By then each sub-folder has been emptied
// into the same vector, so its own destructor finds nothing to descend into, and the stack stays
// flat at any depth.
TClipFolder::~TClipFolder() {
  dying_ = true;
  std::vector<std::unique_ptr<TClipItem>> items;
  TakeAllItems(items);
}

void TClipFolder::TakeAllItems(std::vector<std::unique_ptr<TClipItem>>& Out) {
  std::vector<TClipFolder*> pending{this};
  while (!pending.empty()) {
    TClipFolder* f = pending.back();
    pending.pop_back();
    f->dying_ = true;
    while (TClipItem* item = f->first_) {
      // The head moves on before the item's links are cleared. With its folder pointer null the
      // item's destructor leaves the lists alone, and Out owns it from here.
      f->first_ = item->next_;
      item->prev_ = item->next_ = nullptr;
      item->folder_ = nullptr;
      if (item->IsFolder()) pending.push_back(static_cast<TClipFolder*>(item));
      Out.emplace_back(item);
    }
    f->last_ = nullptr;
  }
}

TClipItem* TClipFolder::Insert(std::unique_ptr<TClipItem> Item, TClipItem* Prev) {
  // Both checks run before the release, so a refused item is still owned by the parameter and
  // freed with it.
  if (!Item || Item->folder_) throw std::invalid_argument("TClipFolder::Insert: no item, or an item already linked");
  if (Prev && Prev->folder_ != this) throw std::invalid_argument("TClipFolder::Insert: Prev is not in this folder");
  TClipItem* it = Item.release();
  it->folder_ = this;
  it->prev_ = Prev;
  // The new item takes its successor before the neighbours are redirected to it; afterwards Prev's
  // link would already point at the item itself.
  it->next_ = Prev ? Prev->next_ : first_;
  (it->next_ ? it->next_->prev_ : last_) = it;
  (Prev ? Prev->next_ : first_) = it;
  if (!dying_) ItemLinked(*it);
  return it;
}

std::unique_ptr<TClipItem> TClipFolder::Unlink(TClipItem* Item) {
  if (!Item || Item->folder_ != this) throw std::invalid_argument("TClipFolder::Unlink: the item is not here");
  (Item->prev_ ? Item->prev_->next_ : first_) = Item->next_;
  (Item->next_ ? Item->next_->prev_ : last_) = Item->prev_;
  Item->prev_ = Item->next_ = nullptr;
  Item->folder_ = nullptr;
  // Ownership is taken first, and the item is still whole when ItemUnlinked asks for its dates. It
  // is already out of the list, so a recomputation does not count it.
  std::unique_ptr<TClipItem> owned(Item);
  if (!dying_) ItemUnlinked(*Item);
  return owned;
}

void TClipFolder::Clear() {
  {
    // The flag holds until the items are freed at the end of the block; the dates are then settled
    // once, for the empty folder, and passed upwards.
    dying_ = true;
    std::vector<std::unique_ptr<TClipItem>> items;
    TakeAllItems(items);
  }
  dying_ = false;
  RecomputeDates();
}

int32_t TClipFolder::ItemCount() const {
  int32_t n = 0;
  for (const TClipItem* it = first_; it; it = it->Next()) ++n;
  return n;
}

int64_t TClipFolder::ClipCount() const {
  int64_t n = 0;
  std::vector<const TClipFolder*> pending{this};
  while (!pending.empty()) {
    const TClipFolder* f = pending.back();
    pending.pop_back();
    for (const TClipItem* it = f->first_; it; it = it->Next()) {
      if (it->IsFolder())
        pending.push_back(static_cast<const TClipFolder*>(it));
      else
        ++n;
    }
  }
  return n;
}

TClipSort TClipFolder::EffectiveSort() const {
  // The search starts with this folder, so its own method wins unless it is Parent.
  for (const TClipFolder* f = this; f; f = f->Folder())
    if (f->Sort != TClipSort::Parent) return f->Sort;
  return TClipSort::None;
}

void TClipFolder::SortItems(TClipSort Method) {
  if (Method == TClipSort::Parent) Method = EffectiveSort();
  std::vector<TClipItem*> items;
  for (TClipItem* it = first_; it; it = it->next_) items.push_back(it);
  // Sorts a list of pointers and relinks afterwards, so items are neither copied nor destroyed.
  // The folder's dates do not depend on the order and need no update.
  std::stable_sort(items.begin(), items.end(),
                   [Method](const TClipItem* a, const TClipItem* b) { return a->Compare(*b, Method) < 0; });
  TClipItem* prev = nullptr;
  for (TClipItem* it : items) {
    it->prev_ = prev;
    (prev ? prev->next_ : first_) = it;
    prev = it;
  }
  // The new last item may still point at its former successor, which would close the list into a
  // ring.
  if (prev) prev->next_ = nullptr;
  last_ = prev;
}

void TClipFolder::ItemLinked(const TClipItem& Item) {
  TDateTime lo = 0, hi = 0;
  if (DateContribution(Item, lo, hi)) ExtendDates(this, lo, hi);
}

void TClipFolder::ItemUnlinked(const TClipItem& Item) {
  TDateTime lo = 0, hi = 0;
  // An item strictly inside the range cannot have set a bound, so its going changes nothing. One
  // on a bound may share it with another item, which only a recomputation can tell.
  if (DateContribution(Item, lo, hi) && (lo <= Oldest || hi >= Newest)) RecomputeDates();
}

void TClipFolder::RecomputeDates() {
  // Each level looks at its direct items only, since sub-folders answer with their own range. The
  // climb ends at the first folder whose dates stay the same, or at one being emptied.
  for (TClipFolder* f = this; f && !f->dying_; f = f->Folder()) {
    TDateTime oldest = 0, newest = 0;
    for (const TClipItem* it = f->first_; it; it = it->Next()) {
      TDateTime lo = 0, hi = 0;
      if (!DateContribution(*it, lo, hi)) continue;
      if (oldest == 0 || oldest > lo) oldest = lo;
      if (hi > newest) newest = hi;
    }
    if (oldest == f->Oldest && newest == f->Newest) return;
    f->Oldest = oldest;
    f->Newest = newest;
  }
}

// Copies the folder's own properties only. Items and dates are Clone's business, which also calls
// this for every sub-folder.
void TClipFolder::Assign(const TClipItem& Source) {
  const auto* s = dynamic_cast<const TClipFolder*>(&Source);
  if (!s || s == this) return;
  Label = s->Label;
  Sort = s->Sort;
}

// The constructor turns the empty label into "New folder"; Clone overwrites it through Assign, so
// an empty source label also survives.
std::unique_ptr<TClipFolder> TClipFolder::CreateSameIdLike() const { return std::make_unique<TClipFolder>(Id(), u""); }

std::unique_ptr<TClipFolder> TClipFolder::CreateLike() const { return std::make_unique<TClipFolder>(Label); }

std::unique_ptr<TClipItem> TClipFolder::Clone(bool SameId) const {
  std::unique_ptr<TClipFolder> root = SameId ? CreateSameIdLike() : CreateLike();
  root->Assign(*this);
  // Sub-folders are copied level by level through an explicit list; every item below keeps its Id.
  std::vector<std::pair<const TClipFolder*, TClipFolder*>> pending{{this, root.get()}};
  while (!pending.empty()) {
    // The pair is copied out, because removing the entry and adding new ones would leave a
    // reference dangling.
    auto [from, to] = pending.back();
    pending.pop_back();
    for (const TClipItem* it = from->First(); it; it = it->Next()) {
      if (it->IsFolder()) {
        const auto* sub = static_cast<const TClipFolder*>(it);
        std::unique_ptr<TClipFolder> copy = sub->CreateSameIdLike();
        copy->Assign(*sub);
        // The sub-folder is linked while still empty and filled later. Clips appended to it then
        // extend its dates and those of the folders above it in the copy.
        pending.emplace_back(sub, static_cast<TClipFolder*>(to->Append(std::move(copy))));
      } else {
        // Only clips get here, so this Clone never descends into a folder.
        to->Append(it->Clone(true));
      }
    }
  }
  root->Oldest = Oldest;
  root->Newest = Newest;
  return root;
}

// ---- Feed folders

void TClipFeedReader::Assign(const TClipItem& Source) {
  // The base copies label and sort method from any folder; the feed settings follow only when the
  // source is a feed reader too.
  TClipFolder::Assign(Source);
  const auto* s = dynamic_cast<const TClipFeedReader*>(&Source);
  if (!s || s == this) return;
  AutoRefresh = s->AutoRefresh;
  PurgeClips = s->PurgeClips;
  PubDate = s->PubDate;
  RefreshDate = s->RefreshDate;
  UserTTL = s->UserTTL;
  URL = s->URL;
}

std::unique_ptr<TClipFolder> TClipFeedReader::CreateSameIdLike() const {
  return std::make_unique<TClipFeedReader>(Id(), u"");
}

std::unique_ptr<TClipFolder> TClipFeedReader::CreateLike() const { return std::make_unique<TClipFeedReader>(Label); }

void TClipFeedWriter::Assign(const TClipItem& Source) {
  TClipFolder::Assign(Source);
  const auto* s = dynamic_cast<const TClipFeedWriter*>(&Source);
  if (!s || s == this) return;
  Description = s->Description;
  URL = s->URL;
  Copyright = s->Copyright;
  WriteFile = s->WriteFile;
  FileName = s->FileName;
  WriteFTP = s->WriteFTP;
  FTPServer = s->FTPServer;
  FTPLogin = s->FTPLogin;
  FTPPassword = s->FTPPassword;
  FTPPath = s->FTPPath;
  FTPPort = s->FTPPort;
  PubDate = s->PubDate;
}

std::unique_ptr<TClipFolder> TClipFeedWriter::CreateSameIdLike() const {
  return std::make_unique<TClipFeedWriter>(Id(), u"");
}

std::unique_ptr<TClipFolder> TClipFeedWriter::CreateLike() const { return std::make_unique<TClipFeedWriter>(Label); }

// ---- TClipFile

bool TClipParameterLess::operator()(const std::u16string& A, const std::u16string& B) const {
  // The map treats names that compare equal under this collation as one key, so they share one
  // history. Names are not trimmed here.
  return LocaleCompareText(A, B, false) < 0;
}

// The dash is a placeholder, because the base constructor replaces an empty label with "New
// folder". A root has no enclosing folder to take a method from, so it starts with None rather
// than Parent.
TClipFile::TClipFile() : TClipFolder(u"-") {
  Label.clear();
  Sort = TClipSort::None;
}

TClipFile::TClipFile(uint32_t Id) : TClipFolder(Id, u"-") {
  Label.clear();
  Sort = TClipSort::None;
}

void TClipFile::Assign(const TClipItem& Source) {
  TClipFolder::Assign(Source);
  const auto* s = dynamic_cast<const TClipFile*>(&Source);
  if (!s || s == this) return;
  // FileName and MaxDepth are not copied; the target keeps its own.
  Parameters = s->Parameters;
}

std::u16string TClipFile::GetCaption() const {
  std::u16string_view name = FileName;
  // Both separators count, and only the last extension goes: "dir/a.b.omb" gives "a.b". A name
  // whose only dot comes first, such as ".omb", is kept whole, and a path ending in a separator
  // gives "Untitled".
  const size_t slash = name.find_last_of(u"/\\");
  if (slash != std::u16string_view::npos) name.remove_prefix(slash + 1);
  const size_t dot = name.rfind(u'.');
  if (dot != std::u16string_view::npos && dot > 0) name = name.substr(0, dot);
  return name.empty() ? std::u16string(u"Untitled") : std::u16string(name);
}

std::unique_ptr<TClipFolder> TClipFile::CreateSameIdLike() const { return std::make_unique<TClipFile>(Id()); }

std::unique_ptr<TClipFolder> TClipFile::CreateLike() const {
  auto copy = std::make_unique<TClipFile>();
  // Set directly and not through a constructor, so that a collection without a label stays without
  // one.
  copy->Label = Label;
  return copy;
}

}  // namespace edsvc
