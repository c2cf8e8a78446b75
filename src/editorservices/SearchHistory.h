// A stored search: the twelve search options, the search and replacement texts and their 8-bit copies, with
// its INI form, its menu caption and the sameness rule that keeps the search history free of duplicates; and the
// favourite search that carries one under an optional caption.
//
// INI form of a stored search in section S: the twelve options as Booleans ("1"/"0", missing = off) under their
// own names, in the order of TSearchOptions; "SearchText" and "ReplaceText" as typed; "SearchBytes" and
// "ReplaceBytes" the 8-bit copies as hexadecimal text (two upper-case digits per byte). A missing section reads
// as an empty search with every option off.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "editorservices/Favorites.h"
#include "editorservices/HistoryMenus.h"
#include "text/MemIniFile.h"

namespace edsvc {

// The twelve search options, in their stored order: a stored search copies exactly these, in this order.
struct TSearchOptions {
  static constexpr int kCount = 12;

  bool OptRegex = false;         // regular expression (and replacement syntax)
  bool OptDotAll = false;        // dot matches line breaks (regular expressions only)
  bool OptCase = false;          // case-sensitive
  bool OptCaseAdaptive = false;  // the replacement takes the letter case of the match (case-insensitive only)
  bool OptWords = false;         // whole words only
  bool OptAllFiles = false;      // all open files
  bool OptAllProjects = false;   // all projects
  bool OptClosed = false;        // closed files too, with one of the two above
  bool OptSelection = false;     // only the selection
  bool OptLoop = false;          // wrap around at the end of the scope
  bool OptLines = false;         // a match is the whole line holding a match
  bool OptInvert = false;        // with OptLines: a line holding no match

  bool& operator[](int I);
  bool operator[](int I) const;
  bool operator==(const TSearchOptions&) const = default;
};

// The option names, which are also their INI keys, in the order above.
extern const std::array<const char16_t*, TSearchOptions::kCount> kSearchOptionKeys;

// The caption part of a text in the history: at most 20 characters, a longer text cut to 20 and "...".
std::u16string ShortenSearchText(const std::u16string& Text);

class TSearchHistoryItem : public THistoryObject {
 public:
  TSearchOptions Options;
  std::u16string SearchText;
  std::u16string ReplacementText;
  std::string SearchAnsi;   // SearchText in the system's 8-bit code page
  std::string ReplaceAnsi;  // ReplacementText likewise

  TSearchHistoryItem() = default;
  static std::unique_ptr<TSearchHistoryItem> CreateFromIni(const TMemIniFile& Ini, const std::u16string& Section);
  void CopyFrom(const TSearchHistoryItem& Other) { *this = Other; }
  std::unique_ptr<TSearchHistoryItem> Clone() const { return std::make_unique<TSearchHistoryItem>(*this); }

  void LoadFromIni(const TMemIniFile& Ini, const std::u16string& Section);
  // Writes the keys in their order; an error ends the writing of this item and goes no further.
  void SaveToIni(TMemIniFile& Ini, const std::u16string& Section) const noexcept;

  // The search text shortened, then " -> " and the replacement text shortened when there is one.
  std::u16string DisplayText() const;
  // Both texts equal exactly when both items are case-sensitive, else equal ignoring case. Options do not count.
  bool SameAs(const TSearchHistoryItem& Other) const;
};

// A favourite search: its own caption (may be empty: the search's display text shows instead) and the search.
class TSearchFavoritesItem : public TFavoritesEntry {
 public:
  std::u16string Caption;
  std::unique_ptr<TSearchHistoryItem> Search;

  TSearchFavoritesItem() : Search(std::make_unique<TSearchHistoryItem>()) {}
  TSearchFavoritesItem(std::u16string caption, std::unique_ptr<TSearchHistoryItem> search);

  std::unique_ptr<TFavoritesData> Clone() const override;
  // The search texts compared case-insensitively in the user's locale, then the replacement texts likewise.
  int Compare(const TFavoritesData& Other) const override;
  std::u16string GetCaption() const override;
  bool UsesEscapedIni() const override { return true; }
  void LoadFromIni(TMemIniFile& Ini, const std::u16string& Section) override;
  void SaveToIni(TMemIniFile& Ini, const std::u16string& Section) const override;
  // A stored search never becomes invalid: Freshen keeps it (ExistencePath stays empty).
  bool CanRename() const override { return true; }
  void Rename(const std::u16string& caption) override { Caption = caption; }
};

// The section under which search favourites are exported and imported.
inline constexpr const char16_t* kFavoriteSearchSection = u"FavoriteSearch";

}  // namespace edsvc
