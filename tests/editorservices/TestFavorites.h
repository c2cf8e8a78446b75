// Helpers of the favourites tests: a renamable stored-search entry, and a tree printed as one line.
#pragma once

#include <string>

#include "editorservices/Favorites.h"

namespace favtest {

// A stand-in for a stored search: a caption, compared as text, never invalid, renamable.
class TTestSearch : public edsvc::TFavoritesEntry {
 public:
  std::u16string Caption;
  TTestSearch() = default;
  explicit TTestSearch(std::u16string c) : Caption(std::move(c)) {}
  std::unique_ptr<edsvc::TFavoritesData> Clone() const override { return std::make_unique<TTestSearch>(Caption); }
  int Compare(const edsvc::TFavoritesData& Other) const override { return Caption.compare(Other.GetCaption()); }
  std::u16string GetCaption() const override { return Caption; }
  bool UsesEscapedIni() const override { return true; }
  void LoadFromIni(TMemIniFile& Ini, const std::u16string& Section) override {
    Caption = Ini.ReadString(Section, u"Caption", u"");
  }
  void SaveToIni(TMemIniFile& Ini, const std::u16string& Section) const override {
    Ini.WriteString(Section, u"Caption", Caption);
  }
  bool CanRename() const override { return true; }
  void Rename(const std::u16string& c) override { Caption = c; }
};

// "name[sub[...],entry,...]" in stored order, for compact assertions.
inline std::string Dump(const edsvc::TFavoritesFolder& f) {
  std::string s;
  auto add = [&](const std::u16string& t) {
    for (char16_t c : t) s += c < 128 ? static_cast<char>(c) : '?';
  };
  add(f.Name);
  s += '[';
  bool first = true;
  for (int i = 0; i < f.FolderCount(); ++i, first = false) {
    if (!first) s += ',';
    s += Dump(f.Folder(i));
  }
  for (int i = 0; i < f.ItemCount(); ++i, first = false) {
    if (!first) s += ',';
    add(f.Item(i).GetCaption());
  }
  s += ']';
  return s;
}

}  // namespace favtest
