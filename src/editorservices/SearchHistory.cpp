// The stored search and the favourite search (see SearchHistory.h).
#include "editorservices/SearchHistory.h"

#include <cstddef>

#include "text/VQCollate.h"
#include "text/VQStringTools.h"

namespace edsvc {

namespace {

using TOptionMember = bool TSearchOptions::*;
// Turns a stored search into INI keys and back, builds its menu caption and decides when two
// searches count as the same. The options are handled by number: this table maps an index to a
// field, and the key table below maps the same index to an INI name, so both must keep one order.
// A favourite wraps one search, stores its own caption in the same section, and falls back on the
// search's display text while that caption is empty.
constexpr std::array<TOptionMember, TSearchOptions::kCount> kOptionMembers = {
    &TSearchOptions::OptRegex,        &TSearchOptions::OptDotAll, &TSearchOptions::OptCase,
    &TSearchOptions::OptCaseAdaptive, &TSearchOptions::OptWords,  &TSearchOptions::OptAllFiles,
    &TSearchOptions::OptAllProjects,  &TSearchOptions::OptClosed, &TSearchOptions::OptSelection,
    &TSearchOptions::OptLoop,         &TSearchOptions::OptLines,  &TSearchOptions::OptInvert,
};

constexpr size_t kShownChars = 20;

}  // namespace

// Entry i must name the field at entry i of kOptionMembers. Swapping two entries in one table
// alone would load one option's stored value into another.
const std::array<const char16_t*, TSearchOptions::kCount> kSearchOptionKeys = {
    u"OptRegex",       u"OptDotAll", u"OptCase",      u"OptCaseAdaptive", u"OptWords", u"OptAllFiles",
    u"OptAllProjects", u"OptClosed", u"OptSelection", u"OptLoop",         u"OptLines", u"OptInvert",
};

bool& TSearchOptions::operator[](int I) { return this->*kOptionMembers.at(static_cast<size_t>(I)); }
bool TSearchOptions::operator[](int I) const { return this->*kOptionMembers.at(static_cast<size_t>(I)); }

// Lengths are counted in UTF-16 units, and the dots come on top of the limit: 20 units pass
// unchanged, while 21 become 20 plus "...", 23 in all.
std::u16string ShortenSearchText(const std::u16string& Text) {
  if (Text.size() <= kShownChars) return Text;
  size_t cut = kShownChars;
  // Never leave half of a surrogate pair at the end of the caption.
  if (Text[cut - 1] >= 0xD800 && Text[cut - 1] <= 0xDBFF) --cut;
  return Text.substr(0, cut) + u"...";
}

std::unique_ptr<TSearchHistoryItem> TSearchHistoryItem::CreateFromIni(const TMemIniFile& Ini,
                                                                      const std::u16string& Section) {
  auto item = std::make_unique<TSearchHistoryItem>();
  item->LoadFromIni(Ini, Section);
  return item;
}

void TSearchHistoryItem::LoadFromIni(const TMemIniFile& Ini, const std::u16string& Section) {
  // Every field is assigned, with a default for a missing key, so nothing of an item's earlier
  // search survives a reload.
  for (int i = 0; i < TSearchOptions::kCount; ++i) Options[i] = Ini.ReadBool(Section, kSearchOptionKeys[i], false);
  SearchText = Ini.ReadString(Section, u"SearchText", u"");
  ReplacementText = Ini.ReadString(Section, u"ReplaceText", u"");
  // The 8-bit copies are read from their own keys, not derived from the texts loaded above.
  SearchAnsi = HexToBytes(Ini.ReadString(Section, u"SearchBytes", u""));
  ReplaceAnsi = HexToBytes(Ini.ReadString(Section, u"ReplaceBytes", u""));
}

// Keys written before an error stay in Ini. The hex conversions run inside the try block too, so
// their exceptions are also held back from this noexcept method.
void TSearchHistoryItem::SaveToIni(TMemIniFile& Ini, const std::u16string& Section) const noexcept {
  // A failing write must not take the whole settings save with it: the rest of this item is skipped.
  try {
    for (int i = 0; i < TSearchOptions::kCount; ++i) Ini.WriteBool(Section, kSearchOptionKeys[i], Options[i]);
    Ini.WriteString(Section, u"SearchText", SearchText);
    Ini.WriteString(Section, u"ReplaceText", ReplacementText);
    Ini.WriteString(Section, u"SearchBytes", BytesToHex(SearchAnsi));
    Ini.WriteString(Section, u"ReplaceBytes", BytesToHex(ReplaceAnsi));
  } catch (...) {
    // Skipped, as said above.
  }
}

std::u16string TSearchHistoryItem::DisplayText() const {
  std::u16string text = ShortenSearchText(SearchText);
  if (!ReplacementText.empty()) text += u" -> " + ShortenSearchText(ReplacementText);
  return text;
}

bool TSearchHistoryItem::SameAs(const TSearchHistoryItem& Other) const {
  // One item without OptCase is enough for the loose comparison: "Foo" and "foo" differ only when
  // both items have the option set.
  if (Options.OptCase && Other.Options.OptCase)
    return SearchText == Other.SearchText && ReplacementText == Other.ReplacementText;
  return UnicodeSameText(SearchText, Other.SearchText) && UnicodeSameText(ReplacementText, Other.ReplacementText);
}

// A null search is replaced by an empty one, because the other methods dereference Search without
// a check.
TSearchFavoritesItem::TSearchFavoritesItem(std::u16string caption, std::unique_ptr<TSearchHistoryItem> search)
    : Caption(std::move(caption)), Search(search ? std::move(search) : std::make_unique<TSearchHistoryItem>()) {}

std::unique_ptr<TFavoritesData> TSearchFavoritesItem::Clone() const {
  // The search is cloned, so the copy can be edited without touching this favourite. The image
  // callback is not a constructor argument and has to be carried over separately.
  auto copy = std::make_unique<TSearchFavoritesItem>(Caption, Search->Clone());
  copy->OnGetImageIndex = OnGetImageIndex;
  return copy;
}

int TSearchFavoritesItem::Compare(const TFavoritesData& Other) const {
  const auto* other = dynamic_cast<const TSearchFavoritesItem*>(&Other);
  // An entry of another type has no search texts, so the captions decide.
  if (!other) return LocaleCompareText(GetCaption(), Other.GetCaption(), false);
  const int bySearch = LocaleCompareText(Search->SearchText, other->Search->SearchText, false);
  if (bySearch != 0) return bySearch;
  return LocaleCompareText(Search->ReplacementText, other->Search->ReplacementText, false);
}

std::u16string TSearchFavoritesItem::GetCaption() const { return Caption.empty() ? Search->DisplayText() : Caption; }

void TSearchFavoritesItem::LoadFromIni(TMemIniFile& Ini, const std::u16string& Section) {
  Caption = Ini.ReadString(Section, u"Caption", u"");
  // Installs a new search object; pointers to the former one are no longer valid after a load.
  Search = TSearchHistoryItem::CreateFromIni(Ini, Section);
}

void TSearchFavoritesItem::SaveToIni(TMemIniFile& Ini, const std::u16string& Section) const {
  Ini.WriteString(Section, u"Caption", Caption);
  Search->SaveToIni(Ini, Section);
}

}  // namespace edsvc
