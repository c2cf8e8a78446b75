// The string list with objects. See XLSWideStrList4.h.
#include "converters/XLSWideStrList4.h"

#include <string>

// Keeps each text and its unowned object pointer as one record in a vector whose position is the
// index, so Delete moves later entries down by one and their old indexes go stale.
int TXLSUnicodeStringList::Add(std::u16string_view S) { return AddObject(S, nullptr); }

int TXLSUnicodeStringList::AddObject(std::u16string_view S, void* Obj) {
  FStrings.push_back({std::u16string(S), Obj});
  return Count() - 1;
}

void TXLSUnicodeStringList::CheckIndex(int Index) const {
  if (Index < 0 || Index >= Count())
    throw EXLSListError(plat::AsciiToUtf16("List index out of bounds (" + std::to_string(Index) + ")"));
}

// The reference points into the list's own storage, so copy the text before adding, deleting or
// clearing entries.
const std::u16string& TXLSUnicodeStringList::Get(int Index) const {
  CheckIndex(Index);
  return FStrings[static_cast<size_t>(Index)].WS;
}

void* TXLSUnicodeStringList::GetObject(int Index) const {
  CheckIndex(Index);
  return FStrings[static_cast<size_t>(Index)].Obj;
}

void TXLSUnicodeStringList::Put(int Index, std::u16string_view S) {
  // Unlike CheckIndex this lets Index equal Count: with 3 entries, 3 appends a record without an
  // object and 4 throws.
  if (Index < 0 || Index > Count()) throw EXLSError(std::u16string(kMsgIndexOutOfRange));
  if (Index == Count())
    Add(S);
  else
    FStrings[static_cast<size_t>(Index)].WS = std::u16string(S);
}

void TXLSUnicodeStringList::Delete(int Index) {
  if (Index < 0 || Index >= Count()) throw EXLSError(std::u16string(kMsgIndexOutOfRange));
  FStrings.erase(FStrings.begin() + Index);
}

std::u16string TXLSUnicodeStringList::GetStr() const {
  std::u16string s;
  for (const TWSRec& r : FStrings) s += r.WS;
  return s;
}
