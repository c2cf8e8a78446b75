// A list of named configurations that owns them, and its INI form, shared by the caret and the text layout lists.
//
// Each item is a name and a configuration object; deleting or clearing items frees their configurations, and
// copying a list clones every configuration, so two lists never share one. The INI form is a count key in the
// caller's section and one section per item, named Prefix + Kind + i (i from 0), holding "Name" and the item's
// own keys. A stored count of 0 or less, or a missing one, leaves the list as it is, so a settings file without
// the list keeps the built-in items; saving a shorter list leaves the sections of a former, longer one in place.
//
// TConfig needs Clone() (a deep copy), static CreateFromIni(Ini, Section) and SaveToIni(Ini, Section).
#pragma once

#include <algorithm>
#include <cassert>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "editorservices/NumberedName.h"
#include "text/MemIniFile.h"

namespace edsvc {

// Most items read from a stored list: a damaged count must not make the program build millions of them.
inline constexpr int kMaxConfigLoadCount = 1000;

template <class TConfig>
class TNamedConfigList {
 public:
  struct TItem {
    std::u16string Name;
    std::unique_ptr<TConfig> Config;
  };

  TNamedConfigList() = default;
  TNamedConfigList(const TNamedConfigList& Source) { CopyFrom(Source); }
  TNamedConfigList& operator=(const TNamedConfigList& Source) {
    if (this != &Source) CopyFrom(Source);
    return *this;
  }
  TNamedConfigList(TNamedConfigList&&) noexcept = default;
  TNamedConfigList& operator=(TNamedConfigList&&) noexcept = default;
  virtual ~TNamedConfigList() = default;

  int Count() const { return static_cast<int>(items_.size()); }
  bool Empty() const { return items_.empty(); }
  const std::u16string& Name(int Index) const { return items_.at(static_cast<size_t>(Index)).Name; }
  void SetName(int Index, const std::u16string& Name) { items_.at(static_cast<size_t>(Index)).Name = Name; }
  TConfig& Config(int Index) const { return *items_.at(static_cast<size_t>(Index)).Config; }
  // Index limited to the list: the last item for an index past it, the first for a negative one. The list must
  // not be empty.
  int Limit(int Index) const {
    assert(!items_.empty() && "a configuration list is never empty where an index is limited to it");
    return std::max(0, std::min(Index, Count() - 1));
  }
  // The index of the first item of that name (exact), -1 when none.
  int IndexOf(const std::u16string& Name) const {
    for (size_t i = 0; i < items_.size(); ++i)
      if (items_[i].Name == Name) return static_cast<int>(i);
    return -1;
  }

  // Appends and returns the new item's index.
  int Add(const std::u16string& Name, std::unique_ptr<TConfig> Config) {
    assert(Config && "a list item always holds a configuration");
    items_.push_back({Name, std::move(Config)});
    return Count() - 1;
  }
  void Insert(int Index, const std::u16string& Name, std::unique_ptr<TConfig> Config) {
    assert(Config && "a list item always holds a configuration");
    items_.insert(items_.begin() + std::clamp(Index, 0, Count()), TItem{Name, std::move(Config)});
  }
  void Delete(int Index) { items_.erase(items_.begin() + Index); }
  // Moves item From to position To (both valid indices).
  void Move(int From, int To) {
    TItem item = std::move(items_.at(static_cast<size_t>(From)));
    items_.erase(items_.begin() + From);
    items_.insert(items_.begin() + To, std::move(item));
  }
  // Hands the configuration of an item to the caller and puts Config in its place.
  std::unique_ptr<TConfig> Replace(int Index, std::unique_ptr<TConfig> Config) {
    assert(Config && "a list item always holds a configuration");
    std::swap(items_.at(static_cast<size_t>(Index)).Config, Config);
    return Config;
  }
  void Clear() { items_.clear(); }

  // Clears the list, then appends every name of Source with a clone of its configuration.
  void CopyFrom(const TNamedConfigList& Source) {
    if (this == &Source) return;
    std::vector<TItem> copy;
    copy.reserve(Source.items_.size());
    for (const TItem& i : Source.items_) copy.push_back({i.Name, i.Config->Clone()});
    items_ = std::move(copy);
  }

 protected:
  // The INI form (see the file comment). CountKey and Kind name the list ("CaretCount", "Caret"); an item without
  // a name (or with an empty one) is called DefaultName + its number from 1.
  void LoadItemsFromIni(const TMemIniFile& Ini, const std::u16string& Section, const std::u16string& Prefix,
                        const std::u16string& CountKey, const std::u16string& Kind, const std::u16string& DefaultName) {
    const int count = std::min(Ini.ReadInteger(Section, Prefix + CountKey, 0), kMaxConfigLoadCount);
    if (count <= 0) return;
    std::vector<TItem> loaded;
    loaded.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
      const std::u16string section = Numbered(Prefix + Kind, i);
      std::u16string name = Ini.ReadString(section, u"Name", u"");
      if (name.empty()) name = Numbered(DefaultName, i + 1);
      loaded.push_back({std::move(name), TConfig::CreateFromIni(Ini, section)});
    }
    items_ = std::move(loaded);
  }
  void SaveItemsToIni(TMemIniFile& Ini, const std::u16string& Section, const std::u16string& Prefix,
                      const std::u16string& CountKey, const std::u16string& Kind) const {
    Ini.WriteInteger(Section, Prefix + CountKey, Count());
    for (int i = 0; i < Count(); ++i) {
      const std::u16string section = Numbered(Prefix + Kind, i);
      Ini.WriteString(section, u"Name", items_[static_cast<size_t>(i)].Name);
      items_[static_cast<size_t>(i)].Config->SaveToIni(Ini, section);
    }
  }

 private:
  std::vector<TItem> items_;
};

}  // namespace edsvc
