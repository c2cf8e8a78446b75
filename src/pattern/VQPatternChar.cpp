// Set algebra of TPatternChar: construction from characters and ranges, membership edits, union,
// intersection, subtraction and complement. Sets built from Unicode properties and code pages live in
// VQPatternCharProperties.cpp; the process-wide shared sets in VQPatternSharedSets.cpp.
//
// Every operation walks the maps directly (no per-member calls), so joining the large sets that the
// optimiser and the category classes produce stays linear in the covered range.
#include "pattern/VQPatternChar.h"

#include <algorithm>
#include <cassert>

std::unique_ptr<TPatternChar> TPatternChar::Sized(int low, int high) {
  auto set = std::make_unique<TPatternChar>();
  if (high >= low) {
    set->Low = static_cast<uint16_t>(low);
    set->High = static_cast<uint16_t>(high);
    set->Map.assign(static_cast<size_t>(high - low + 1), 0);
  }
  return set;
}

void TPatternChar::Trim() {
  if (High < Low) return;
  int first = 0, last = static_cast<int>(Map.size()) - 1;
  while (first <= last && !Map[first]) ++first;
  if (first > last) {
    Map.clear();
    Low = 1;
    High = 0;
    return;
  }
  while (!Map[last]) --last;
  Map.erase(Map.begin() + last + 1, Map.end());
  Map.erase(Map.begin(), Map.begin() + first);
  Low = static_cast<uint16_t>(Low + first);
  High = static_cast<uint16_t>(Low + last - first);
}

std::unique_ptr<TPatternChar> TPatternChar::Create(char16_t c) {
  auto set = Sized(c, c);
  set->Map[0] = 1;
  return set;
}

std::unique_ptr<TPatternChar> TPatternChar::CreateFromChars(std::u16string_view s) {
  if (s.empty()) return std::make_unique<TPatternChar>();
  assert(std::is_sorted(s.begin(), s.end()) && "CreateFromChars needs its characters in ascending order");
  auto set = Sized(s.front(), s.back());
  for (char16_t c : s) set->Map[c - set->Low] = 1;
  return set;
}

std::unique_ptr<TPatternChar> TPatternChar::CreateRange(char16_t a, char16_t b) {
  if (a > b) std::swap(a, b);
  auto set = Sized(a, b);
  std::fill(set->Map.begin(), set->Map.end(), 1);
  return set;
}

bool TPatternChar::IsEmpty() const {
  return High < Low || std::none_of(Map.begin(), Map.end(), [](uint8_t e) { return e != 0; });
}

int TPatternChar::MemberCount() const {
  return static_cast<int>(std::count_if(Map.begin(), Map.end(), [](uint8_t e) { return e != 0; }));
}

void TPatternChar::Include(char16_t c) {
  assert(!Shared && "shared sets never change");
  if (High < Low) {
    Low = High = c;
    Map.assign(1, 1);
    return;
  }
  if (c < Low) {
    Map.insert(Map.begin(), static_cast<size_t>(Low - c), 0);
    Low = c;
  } else if (c > High) {
    Map.resize(Map.size() + (c - High), 0);
    High = c;
  }
  Map[c - Low] = 1;
}

void TPatternChar::Exclude(char16_t c) {
  assert(!Shared && "shared sets never change");
  if (c >= Low && c <= High) Map[c - Low] = 0;
}

std::unique_ptr<TPatternChar> TPatternChar::Clone() const {
  auto set = std::make_unique<TPatternChar>();
  set->Map = Map;
  set->Low = Low;
  set->High = High;
  return set;
}

std::unique_ptr<TPatternChar> TPatternChar::Union(const TPatternChar& other) const {
  if (other.IsEmpty()) return Clone();
  if (IsEmpty()) return other.Clone();
  auto set = Sized(std::min(Low, other.Low), std::max(High, other.High));
  for (const TPatternChar* part : {this, &other}) {
    uint8_t* out = set->Map.data() + (part->Low - set->Low);
    for (size_t i = 0; i < part->Map.size(); ++i) out[i] |= part->Map[i];
  }
  return set;
}

std::unique_ptr<TPatternChar> TPatternChar::Intersect(const TPatternChar& other) const {
  int low = std::max(Low, other.Low), high = std::min(High, other.High);
  if (High < Low || other.High < other.Low) high = low - 1;
  auto set = Sized(low, high);
  for (int c = low; c <= high; ++c) set->Map[c - low] = Map[c - Low] & other.Map[c - other.Low];
  return set;
}

void TPatternChar::Subtract(const TPatternChar& other) {
  assert(!Shared && "shared sets never change");
  if (High < Low) return;
  int low = std::max(Low, other.Low), high = std::min(High, other.High);
  if (other.High >= other.Low)
    for (int c = low; c <= high; ++c)
      if (other.Map[c - other.Low]) Map[c - Low] = 0;
  Trim();
}

std::unique_ptr<TPatternChar> TPatternChar::Complement() const {
  // The result reaches 0 and 65535 unless the receiver holds them; inside it is the opposite map.
  int low = 0, high = 0xFFFF;
  if (High >= Low) {
    if (Low == 0)
      while (low <= 0xFFFF && Contains(static_cast<char16_t>(low))) ++low;
    if (High == 0xFFFF)
      while (high >= low && Contains(static_cast<char16_t>(high))) --high;
  }
  auto set = Sized(low, high);
  for (int c = low; c <= high; ++c) set->Map[c - low] = !Contains(static_cast<char16_t>(c));
  return set;
}

bool TPatternChar::SameAs(const TPatternChar& other) const {
  int low = std::min<int>(Low, other.Low), high = std::max<int>(High, other.High);
  if (High < Low) return other.IsEmpty();
  if (other.High < other.Low) return IsEmpty();
  for (int c = low; c <= high; ++c)
    if (Contains(static_cast<char16_t>(c)) != other.Contains(static_cast<char16_t>(c))) return false;
  return true;
}

bool TPatternChar::IsDisjoint(const TPatternChar& other) const {
  if (High < Low || other.High < other.Low) return true;
  int low = std::max(Low, other.Low), high = std::min(High, other.High);
  for (int c = low; c <= high; ++c)
    if (Map[c - Low] && other.Map[c - other.Low]) return false;
  return true;
}
