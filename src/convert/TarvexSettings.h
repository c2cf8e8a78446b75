// One declaration per stored setting: the key and section it has in the settings file, its kind, its default, the
// range of values that mean something, what a value read is turned into, and the field of the preference object
// that holds it. The reader, the writer, the defaults, the copy of one preference set into another and the
// preferences dialog's binding all walk the same declarations, so a setting added once is defaulted, read,
// written, copied and shown alike by the windowless run and the window.
//
// A preference class declares its settings as a table (TSettingTable<Owner>) in the order the settings file keeps
// them; the class of each layer keeps its own table (the search and conversion settings here, the window's in
// windowbase), and a derived class reads and writes its base's table first.
//
// Written back as read: Load remembers, for every key the file holds, the value the field took from it. Save
// leaves such a key alone while the field still holds that value, so a setting nobody changed keeps its text in
// the file byte for byte (a list the user emptied stays empty, a count the load had to limit stays as typed); a
// changed setting and a key the file lacks are written. A set that was never loaded writes every key.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "text/VQIniFiles.h"

// The kinds of stored values, as the settings file writes them: Booleans as "1"/"0", integers in decimal,
// text as it is.
enum class TSettingKind : uint8_t { Bool, Int, Text };
using TSettingValue = std::variant<bool, int32_t, std::u16string>;

// What a value read outside a setting's range becomes.
enum class TOutOfRange : uint8_t {
  Keep,   // the field keeps its current value (an ordinal that indexes a table)
  Clamp,  // the nearest end of the range
  Accept  // taken as it is (the range only bounds what the dialog offers)
};

template <class TOwner>
struct TSetting {
  std::u16string Section;
  std::u16string Key;
  TSettingKind Kind = TSettingKind::Bool;
  std::function<TSettingValue(const TOwner&)> Get;
  std::function<void(TOwner&, const TSettingValue&)> Set;
  // The value LoadDefaults gives; none: the field keeps what it has.
  std::function<TSettingValue(const TOwner&)> Default;
  // Integers: the meaningful range (Max may follow the machine) and what a value read outside it becomes.
  int32_t Min = std::numeric_limits<int32_t>::min();
  std::function<int32_t(const TOwner&)> Max;
  TOutOfRange OutOfRange = TOutOfRange::Accept;
  // What a value read becomes before the range test (the low bits a field keeps, a path moved to the program's
  // drive, a check against the file system); none: unchanged.
  std::function<TSettingValue(const TOwner&, TSettingValue)> OnRead;

  int32_t MaxOf(const TOwner& Owner) const { return Max ? Max(Owner) : std::numeric_limits<int32_t>::max(); }
  // Builders for the tables.
  TSetting&& Range(int32_t Lo, int32_t Hi, TOutOfRange Rule) && {
    Min = Lo;
    Max = [Hi](const TOwner&) { return Hi; };
    OutOfRange = Rule;
    return std::move(*this);
  }
  TSetting&& Range(int32_t Lo, std::function<int32_t(const TOwner&)> Hi, TOutOfRange Rule) && {
    Min = Lo;
    Max = std::move(Hi);
    OutOfRange = Rule;
    return std::move(*this);
  }
  TSetting&& Read(std::function<TSettingValue(const TOwner&, TSettingValue)> Rule) && {
    OnRead = std::move(Rule);
    return std::move(*this);
  }
  TSetting&& Defaults(std::function<TSettingValue(const TOwner&)> Rule) && {
    Default = std::move(Rule);
    return std::move(*this);
  }
};

template <class TOwner>
using TSettingTable = std::vector<TSetting<TOwner>>;

// The values a load found in the file, by section and key (the field's value after reading).
using TSettingsAsRead = std::map<std::pair<std::u16string, std::u16string>, TSettingValue>;

// ---- Declaring settings ----

// A Boolean field.
template <class TOwner, class TBase>
TSetting<TOwner> BoolSetting(std::u16string Section, std::u16string Key, bool TBase::*Field, bool Default) {
  TSetting<TOwner> s;
  s.Section = std::move(Section);
  s.Key = std::move(Key);
  s.Kind = TSettingKind::Bool;
  s.Get = [Field](const TOwner& O) { return TSettingValue(O.*Field); };
  s.Set = [Field](TOwner& O, const TSettingValue& V) { O.*Field = std::get<bool>(V); };
  s.Default = [Default](const TOwner&) { return TSettingValue(Default); };
  return s;
}

// An integer field of any integer or enumeration type; the value is stored in the field's own width.
template <class TOwner, class TBase, class TField>
TSetting<TOwner> IntSetting(std::u16string Section, std::u16string Key, TField TBase::*Field,
                            std::optional<int32_t> Default) {
  TSetting<TOwner> s;
  s.Section = std::move(Section);
  s.Key = std::move(Key);
  s.Kind = TSettingKind::Int;
  s.Get = [Field](const TOwner& O) { return TSettingValue(static_cast<int32_t>(O.*Field)); };
  s.Set = [Field](TOwner& O, const TSettingValue& V) { O.*Field = static_cast<TField>(std::get<int32_t>(V)); };
  if (Default) s.Default = [d = *Default](const TOwner&) { return TSettingValue(d); };
  return s;
}

// A text field.
template <class TOwner, class TBase>
TSetting<TOwner> TextSetting(std::u16string Section, std::u16string Key, std::u16string TBase::*Field,
                             std::optional<std::u16string> Default) {
  TSetting<TOwner> s;
  s.Section = std::move(Section);
  s.Key = std::move(Key);
  s.Kind = TSettingKind::Text;
  s.Get = [Field](const TOwner& O) { return TSettingValue(O.*Field); };
  s.Set = [Field](TOwner& O, const TSettingValue& V) { O.*Field = std::get<std::u16string>(V); };
  if (Default) s.Default = [d = *Default](const TOwner&) { return TSettingValue(d); };
  return s;
}

// One element of an array field (a setting per format); the element's type as for IntSetting.
template <class TOwner, class TBase, class TArray>
TSetting<TOwner> ElementSetting(std::u16string Section, std::u16string Key, TSettingKind Kind, TArray TBase::*Field,
                                size_t Index) {
  using TElement = typename TArray::value_type;
  TSetting<TOwner> s;
  s.Section = std::move(Section);
  s.Key = std::move(Key);
  s.Kind = Kind;
  s.Get = [Field, Index](const TOwner& O) {
    if constexpr (std::is_same_v<TElement, std::u16string> || std::is_same_v<TElement, bool>)
      return TSettingValue((O.*Field)[Index]);
    else
      return TSettingValue(static_cast<int32_t>((O.*Field)[Index]));
  };
  s.Set = [Field, Index](TOwner& O, const TSettingValue& V) {
    if constexpr (std::is_same_v<TElement, std::u16string>)
      (O.*Field)[Index] = std::get<std::u16string>(V);
    else if constexpr (std::is_same_v<TElement, bool>)
      (O.*Field)[Index] = std::get<bool>(V);
    else
      (O.*Field)[Index] = static_cast<TElement>(std::get<int32_t>(V));
  };
  return s;
}

// ---- Using the tables ----

// The value a read integer becomes under the setting's range rule; nullopt: keep the current value.
template <class TOwner>
std::optional<int32_t> LimitSettingValue(const TSetting<TOwner>& S, const TOwner& Owner, int32_t Value) {
  const int32_t hi = S.MaxOf(Owner);
  if (Value >= S.Min && Value <= hi) return Value;
  switch (S.OutOfRange) {
    case TOutOfRange::Keep: return std::nullopt;
    case TOutOfRange::Clamp: return Value < S.Min ? S.Min : hi;
    case TOutOfRange::Accept: break;
  }
  return Value;
}

// Reads one setting over the field's current value (an absent key keeps it).
template <class TOwner>
void ReadSetting(const TMemIniFile& Ini, TOwner& Owner, const TSetting<TOwner>& S, TSettingsAsRead* AsRead) {
  const TSettingValue current = S.Get(Owner);
  TSettingValue value;
  switch (S.Kind) {
    case TSettingKind::Bool: value = Ini.ReadBool(S.Section, S.Key, std::get<bool>(current)); break;
    case TSettingKind::Int: value = Ini.ReadInteger(S.Section, S.Key, std::get<int32_t>(current)); break;
    case TSettingKind::Text: value = Ini.ReadString(S.Section, S.Key, std::get<std::u16string>(current)); break;
  }
  if (S.OnRead) value = S.OnRead(Owner, std::move(value));
  std::optional<int32_t> limited;
  if (S.Kind == TSettingKind::Int) limited = LimitSettingValue(S, Owner, std::get<int32_t>(value));
  if (S.Kind != TSettingKind::Int || limited) S.Set(Owner, limited ? TSettingValue(*limited) : value);
  if (AsRead && Ini.ValueExists(S.Section, S.Key)) (*AsRead)[{S.Section, S.Key}] = S.Get(Owner);
}

// Writes one setting, unless the file holds it and the field still has the value read from it.
template <class TOwner>
void WriteSetting(TMemIniFile& Ini, const TOwner& Owner, const TSetting<TOwner>& S, const TSettingsAsRead* AsRead) {
  const TSettingValue value = S.Get(Owner);
  if (AsRead) {
    const auto read = AsRead->find({S.Section, S.Key});
    if (read != AsRead->end() && read->second == value && Ini.ValueExists(S.Section, S.Key)) return;
  }
  switch (S.Kind) {
    case TSettingKind::Bool: Ini.WriteBool(S.Section, S.Key, std::get<bool>(value)); break;
    case TSettingKind::Int: Ini.WriteInteger(S.Section, S.Key, std::get<int32_t>(value)); break;
    case TSettingKind::Text: Ini.WriteString(S.Section, S.Key, std::get<std::u16string>(value)); break;
  }
}

template <class TOwner>
void ReadSettings(const TMemIniFile& Ini, TOwner& Owner, std::span<const TSetting<TOwner>> Table,
                  TSettingsAsRead* AsRead) {
  for (const TSetting<TOwner>& s : Table) ReadSetting(Ini, Owner, s, AsRead);
}

template <class TOwner>
void WriteSettings(TMemIniFile& Ini, const TOwner& Owner, std::span<const TSetting<TOwner>> Table,
                   const TSettingsAsRead* AsRead) {
  for (const TSetting<TOwner>& s : Table) WriteSetting(Ini, Owner, s, AsRead);
}

// Gives every setting with a default its default, in table order (a computed default may use the ones before it).
template <class TOwner>
void DefaultSettings(TOwner& Owner, std::span<const TSetting<TOwner>> Table) {
  for (const TSetting<TOwner>& s : Table)
    if (s.Default) s.Set(Owner, s.Default(Owner));
}

template <class TOwner>
void CopySettings(TOwner& To, const TOwner& From, std::span<const TSetting<TOwner>> Table) {
  for (const TSetting<TOwner>& s : Table) s.Set(To, s.Get(From));
}

// The setting of a key; null when the table has none.
template <class TOwner>
const TSetting<TOwner>* FindSetting(std::span<const TSetting<TOwner>> Table, std::u16string_view Section,
                                    std::u16string_view Key) {
  for (const TSetting<TOwner>& s : Table)
    if (s.Section == Section && s.Key == Key) return &s;
  return nullptr;
}
