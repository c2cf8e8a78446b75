// The lists of 8-bit strings: the abstract list's shared operations and the array-backed list with sorting.
#include "core/AnsiStrings2.h"

#include <algorithm>

#include "model/PathExtract.h"
#include "platform/SafeFileWriter.h"
#include "platform/filelock.h"
#include "text/VQStringTools.h"

// ---- TAnsiStrings

void TAnsiStrings::IndexError(int32_t Index) {
  std::u16string Message(kListIndexError);
  const std::string Digits = std::to_string(Index);
  // The message must contain "%d", because replace with the npos of a failed find throws
  // std::out_of_range. Index -1 gives "(-1)"; Digits is plain ASCII, so widening it char by char
  // is exact.
  Message.replace(Message.find(u"%d"), 2, std::u16string(Digits.begin(), Digits.end()));
  throw EStringListError(std::move(Message));
}

int32_t TAnsiStrings::AddObject(std::string_view S, TListObject* Object) {
  // The count before the insertion is the index the appended item gets.
  const int32_t Index = Count();
  InsertObject(Index, S, Object);
  return Index;
}

void TAnsiStrings::AddStrings(const std::vector<std::u16string>& Strings) {
  BeginUpdate();
  try {
    for (const std::u16string& S : Strings) Add(TextToAnsi(S));
  } catch (...) {
    // Without this the update count would stay raised after an exception and the change events
    // would stay silent. Assign and SetText close their updates the same way.
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TAnsiStrings::Assign(const TAnsiStrings& Source) {
  // Clear() below would empty the source before it is read.
  if (&Source == this) return;
  BeginUpdate();
  try {
    Clear();
    delimiter_ = Source.delimiter_;
    lineBreak_ = Source.lineBreak_;
    quoteChar_ = Source.quoteChar_;
    nameValueSeparator_ = Source.nameValueSeparator_;
    StrictDelimiter = Source.StrictDelimiter;
    // Going through the virtual AddObject lets a sorted destination place each item by its own
    // order and duplicate rule.
    for (int32_t i = 0; i < Source.Count(); ++i) AddObject(Source.Get(i), Source.GetObject(i));
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TAnsiStrings::Exchange(int32_t I, int32_t J) {
  BeginUpdate();
  const std::string S = Get(I);
  TListObject* O = GetObject(I);
  Put(I, Get(J));
  PutObject(I, GetObject(J));
  Put(J, S);
  PutObject(J, O);
  EndUpdate();
}

void TAnsiStrings::Move(int32_t From, int32_t To) {
  if (From == To) return;
  BeginUpdate();
  const std::string S = Get(From);
  TListObject* O = GetObject(From);
  // Taking the object out first keeps an owning list from deleting it in Delete. To counts
  // positions after the removal: moving 0 to 2 in a, b, c, d gives b, c, a, d.
  PutObject(From, nullptr);
  Delete(From);
  InsertObject(To, S, O);
  EndUpdate();
}

int32_t TAnsiStrings::IndexOf(std::string_view S) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (CompareStrings(Get(i), S) == 0) return i;
  return -1;
}

int32_t TAnsiStrings::IndexOfName(std::string_view Name) const {
  for (int32_t i = 0; i < Count(); ++i) {
    const std::string& S = Get(i);
    // The name ends at the first separator, so "a=b=c" has the name "a"; an item without a
    // separator cannot match.
    const size_t p = S.find(nameValueSeparator_);
    if (p != std::string::npos && CompareStrings(std::string_view(S).substr(0, p), Name) == 0) return i;
  }
  return -1;
}

int32_t TAnsiStrings::IndexOfObject(const TListObject* Object) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (GetObject(i) == Object) return i;
  return -1;
}

std::string TAnsiStrings::GetText() const {
  size_t Size = 0;
  // The first pass sums the final length so that the second appends without reallocating. The last
  // string gets a line break too: "a" and "b" give "a\r\nb\r\n".
  for (int32_t i = 0; i < Count(); ++i) Size += Get(i).size() + lineBreak_.size();
  std::string Text;
  Text.reserve(Size);
  for (int32_t i = 0; i < Count(); ++i) {
    Text += Get(i);
    Text += lineBreak_;
  }
  return Text;
}

// Lines go in through Add, so a sorted list orders them and applies its duplicate rule. A break at
// the very end adds no empty item: "a\r\n\r\nb\r\n" gives "a", "" and "b", the reverse of GetText.
void TAnsiStrings::SetText(std::string_view Text) {
  BeginUpdate();
  try {
    Clear();
    size_t p = 0;
    const size_t n = Text.size();
    if (lineBreak_ == "\r\n") {
      // The default line break: a line ends at CR, LF, CR LF or a zero byte.
      while (p < n) {
        size_t e = p;
        while (e < n && Text[e] != '\r' && Text[e] != '\n' && Text[e] != '\0') ++e;
        Add(Text.substr(p, e - p));
        if (e < n && Text[e] == '\r' && e + 1 < n && Text[e + 1] == '\n')
          p = e + 2;
        else
          p = e + 1;
      }
    } else if (lineBreak_.empty()) {
      // With nothing to split at, the whole text is one item; a search for an empty break would
      // match at p and never advance.
      if (n > 0) Add(Text);
    } else {
      while (p < n) {
        size_t e = Text.find(lineBreak_, p);
        if (e == std::string_view::npos) e = n;
        Add(Text.substr(p, e - p));
        p = e + lineBreak_.size();
      }
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TAnsiStrings::LoadFromStream(TStream& Stream) {
  // Reading starts at the current position, not at the beginning. A position beyond the end makes
  // Size negative, which the next line turns into an empty text.
  const int64_t Size = Stream.Size() - Stream.Position();
  std::string Bytes(static_cast<size_t>(std::max<int64_t>(Size, 0)), '\0');
  if (!Bytes.empty()) Stream.ReadBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
  SetText(Bytes);
}

void TAnsiStrings::SaveToStream(TStream& Stream) const {
  const std::string Text = GetText();
  if (!Text.empty()) Stream.WriteBuffer(Text.data(), static_cast<int64_t>(Text.size()));
}

void TAnsiStrings::LoadFromFile(const std::u16string& FileName) {
  // Others may read the file meanwhile, but not write it.
  plat::TSharedFileStream Stream(FileName, TFileStream::fmOpenRead, plat::TFileShare::DenyWrite);
  LoadFromStream(Stream);
}

void TAnsiStrings::SaveToFile(const std::u16string& FileName) const {
  plat::SafeFileWriter Writer(FileName);
  SaveToStream(Writer);
  // Reached only when SaveToStream did not throw, so a partly written text is not committed.
  Writer.Commit();
}

void TAnsiStrings::BeginUpdate() {
  // The hook runs while the count is still 0, because Changing() is silent at any other count;
  // EndUpdate decrements first for the same reason. Two nested pairs thus raise one OnChanging and
  // one OnChange.
  if (updateCount_ == 0) SetUpdateState(true);
  ++updateCount_;
}

void TAnsiStrings::EndUpdate() {
  if (updateCount_ > 0 && --updateCount_ == 0) SetUpdateState(false);
}

// ---- TAnsiStringList

TAnsiStringList::~TAnsiStringList() {
  // Dropped first, so that an object's destructor that reaches this list cannot set off a handler.
  OnChange = nullptr;
  OnChanging = nullptr;
  if (ownsObjects_)
    for (TAnsiStringItem& Item : items_) delete Item.Object;
}

const std::string& TAnsiStringList::Get(int32_t Index) const {
  CheckIndex(Index, Count() - 1);
  return items_[Index].String;
}

TListObject* TAnsiStringList::GetObject(int32_t Index) const {
  CheckIndex(Index, Count() - 1);
  return items_[Index].Object;
}

void TAnsiStringList::Put(int32_t Index, std::string_view S) {
  // A replaced string could break the order Find relies on. PutObject needs no such check, as the
  // order depends on the strings alone.
  if (sorted_) throw EStringListError(std::u16string(kSortedListError));
  CheckIndex(Index, Count() - 1);
  Changing();
  items_[Index].String = S;
  Changed();
}

void TAnsiStringList::PutObject(int32_t Index, TListObject* Object) {
  CheckIndex(Index, Count() - 1);
  Changing();
  items_[Index].Object = Object;
  Changed();
}

void TAnsiStringList::SetCapacity(int32_t NewCapacity) {
  // This refuses negative values too. A value below the vector's real capacity changes only
  // capacity_, since reserve never shrinks.
  if (NewCapacity < Count()) IndexError(NewCapacity);
  capacity_ = NewCapacity;
  items_.reserve(static_cast<size_t>(NewCapacity));
}

void TAnsiStringList::Grow() {
  // From 0 the capacity goes 4, 8, 12, 28, 44, 60, 76 and then up by a quarter, to 95.
  const int32_t Delta = capacity_ > 64 ? capacity_ / 4 : capacity_ > 8 ? 16 : 4;
  SetCapacity(capacity_ + Delta);
}

int32_t TAnsiStringList::AddObject(std::string_view S, TListObject* Object) {
  int32_t Index;
  if (!sorted_) {
    Index = Count();
  } else if (Find(S, Index)) {
    // dupIgnore returns the index of the item already there and stores nothing; dupAccept inserts
    // in front of the equal items, where Find left Index.
    switch (Duplicates) {
      case TDuplicates::dupIgnore: return Index;
      case TDuplicates::dupError: throw EStringListError(std::u16string(kDuplicateString));
      case TDuplicates::dupAccept: break;
    }
  }
  // InsertObject would refuse a sorted list; here Index already keeps the order.
  InsertItem(Index, S, Object);
  return Index;
}

void TAnsiStringList::Assign(const TAnsiStrings& Source) {
  if (const auto* List = dynamic_cast<const TAnsiStringList*>(&Source)) {
    if (List == this) return;
    BeginUpdate();
    try {
      Clear();
      // With the flag off the base Assign appends in source order and drops no duplicate. A sorted
      // source is already in order under the case rule copied next, so the flag is set afterwards
      // without sorting.
      sorted_ = false;
      caseSensitive_ = List->caseSensitive_;
      Duplicates = List->Duplicates;
      TAnsiStrings::Assign(Source);
      sorted_ = List->sorted_;
    } catch (...) {
      EndUpdate();
      throw;
    }
    EndUpdate();
    return;
  }
  TAnsiStrings::Assign(Source);
}

void TAnsiStringList::Clear() {
  // An empty list with reserved capacity still goes on, to release it.
  if (items_.empty() && capacity_ == 0) return;
  Changing();
  if (ownsObjects_)
    for (TAnsiStringItem& Item : items_) delete Item.Object;
  items_.clear();
  items_.shrink_to_fit();
  capacity_ = 0;
  Changed();
}

void TAnsiStringList::Delete(int32_t Index) {
  CheckIndex(Index, Count() - 1);
  Changing();
  TListObject* Object = items_[Index].Object;
  // The item leaves the list before its object is deleted, so the list never holds a dangling
  // pointer.
  items_.erase(items_.begin() + Index);
  if (ownsObjects_) delete Object;
  Changed();
}

void TAnsiStringList::Exchange(int32_t I, int32_t J) {
  CheckIndex(I, Count() - 1);
  CheckIndex(J, Count() - 1);
  Changing();
  ExchangeItems(I, J);
  Changed();
}

void TAnsiStringList::InsertObject(int32_t Index, std::string_view S, TListObject* Object) {
  if (sorted_) throw EStringListError(std::u16string(kSortedListError));
  CheckIndex(Index, Count());
  InsertItem(Index, S, Object);
}

// Shared end of AddObject and InsertObject, which supply a valid Index; Count() is valid and
// appends.
void TAnsiStringList::InsertItem(int32_t Index, std::string_view S, TListObject* Object) {
  Changing();
  if (Count() == capacity_) Grow();
  items_.insert(items_.begin() + Index, TAnsiStringItem{std::string(S), Object});
  Changed();
}

void TAnsiStringList::Move(int32_t From, int32_t To) {
  CheckIndex(From, Count() - 1);
  CheckIndex(To, Count() - 1);
  if (From == To) return;
  Changing();
  TAnsiStringItem Item = std::move(items_[From]);
  items_.erase(items_.begin() + From);
  items_.insert(items_.begin() + To, std::move(Item));
  Changed();
}

int32_t TAnsiStringList::IndexOf(std::string_view S) const {
  if (!sorted_) return TAnsiStrings::IndexOf(S);
  int32_t Index;
  return Find(S, Index) ? Index : -1;
}

int TAnsiStringList::CompareStrings(std::string_view S1, std::string_view S2) const {
  return caseSensitive_ ? ByteCompareStr(S1, S2) : ByteCompareText(S1, S2);
}

void TAnsiStringList::SetText(std::string_view Text) { TAnsiStrings::SetText(Text); }

bool TAnsiStringList::Find(std::string_view S, int32_t& Index) const {
  bool Found = false;
  int32_t L = 0, H = Count() - 1;
  while (L <= H) {
    const int32_t I = L + (H - L) / 2;
    const int C = CompareStrings(items_[I].String, S);
    if (C < 0) {
      L = I + 1;
    } else {
      H = I - 1;
      if (C == 0) {
        Found = true;
        if (Duplicates != TDuplicates::dupAccept) L = I;
      }
    }
  }
  Index = L;
  return Found;
}

void TAnsiStringList::QuickSort(int32_t L, int32_t R, const TCompare& Compare) {
  while (L < R) {
    int32_t I = L, J = R;
    const int32_t Mid = L + (R - L) / 2;
    // The pivot moves with the exchanges; follow it by index.
    int32_t P = Mid;
    while (I <= J) {
      while (Compare(*this, I, P) < 0) ++I;
      while (Compare(*this, J, P) > 0) --J;
      if (I <= J) {
        if (I != J) {
          ExchangeItems(I, J);
          if (P == I)
            P = J;
          else if (P == J)
            P = I;
        }
        ++I;
        --J;
      }
    }
    // Recurse into the smaller side, loop over the larger one.
    if (J - L < R - I) {
      if (L < J) QuickSort(L, J, Compare);
      L = I;
    } else {
      if (I < R) QuickSort(I, R, Compare);
      R = J;
    }
  }
}

void TAnsiStringList::Sort() {
  CustomSort([](TAnsiStringList& List, int32_t I, int32_t J) {
    return List.CompareStrings(List.items_[I].String, List.items_[J].String);
  });
}

void TAnsiStringList::CustomSort(const TCompare& Compare) {
  // Another order would break Find, so a sorted list is left as it is; SetSorted and
  // SetCaseSensitive therefore sort while the flag is off.
  if (sorted_ || Count() < 2) return;
  Changing();
  QuickSort(0, Count() - 1, Compare);
  Changed();
}

void TAnsiStringList::SetSorted(bool Value) {
  if (sorted_ == Value) return;
  if (Value) Sort();
  sorted_ = Value;
}

void TAnsiStringList::SetCaseSensitive(bool Value) {
  if (caseSensitive_ == Value) return;
  caseSensitive_ = Value;
  if (sorted_) {
    // CustomSort returns at once on a sorted list, so the flag is lowered for the new sort.
    sorted_ = false;
    Sort();
    sorted_ = true;
  }
}

void TAnsiStringList::SetUpdateState(bool Updating) {
  if (Updating)
    Changing();
  else
    Changed();
}

void TAnsiStringList::Changed() {
  if (UpdateCount() == 0 && OnChange) OnChange(*this);
}

void TAnsiStringList::Changing() {
  if (UpdateCount() == 0 && OnChanging) OnChanging(*this);
}
