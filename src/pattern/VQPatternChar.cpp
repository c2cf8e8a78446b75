// Set algebra of TPatternChar: construction from characters and ranges, membership edits, union,
// intersection, subtraction and complement. Sets built from Unicode properties and code pages live in
// VQPatternCharProperties.cpp; the process-wide shared sets in VQPatternSharedSets.cpp.
//
// Every operation walks the maps directly (no per-member calls), so joining the large sets that the
// optimiser and the category classes produce stays linear in the covered range. The supplementary members
// (Pairs) are joined as sorted range lists beside the maps.
#include "pattern/VQPatternChar.h"

#include <algorithm>
#include <cassert>

namespace {

bool IsHighHalf(int c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowHalf(int c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Appends [first, last] to a sorted list whose ranges end before first, joining a touching range.
void AppendRange(std::vector<TCodeRange>& list, char32_t first, char32_t last) {
  // Ranges that overlap are joined as well as touching ones, because PairsUnion only ensures that
  // first is not below the First of the last range. The max keeps the longer end when the new
  // range lies inside the old one. Last + 1 cannot wrap, as code points end at U+10FFFF.
  if (!list.empty() && list.back().Last + 1 >= first) {
    list.back().Last = std::max(list.back().Last, last);
    return;
  }
  list.push_back({first, last});
}

}  // namespace

std::vector<TCodeRange> PairsUnion(const std::vector<TCodeRange>& a, const std::vector<TCodeRange>& b) {
  std::vector<TCodeRange> out;
  size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    // Takes whichever range starts first, so AppendRange sees ascending starts. When b is used up,
    // the loop condition ensures that a still has a range; otherwise i is checked before a[i] is
    // read.
    const TCodeRange& r = j == b.size() || (i < a.size() && a[i].First <= b[j].First) ? a[i++] : b[j++];
    AppendRange(out, r.First, r.Last);
  }
  return out;
}

std::vector<TCodeRange> PairsIntersect(const std::vector<TCodeRange>& a, const std::vector<TCodeRange>& b) {
  std::vector<TCodeRange> out;
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const char32_t first = std::max(a[i].First, b[j].First), last = std::min(a[i].Last, b[j].Last);
    if (first <= last) out.push_back({first, last});
    // The range that ends first cannot meet anything further in the other list, while the longer
    // one may still overlap the next range, so only the shorter is passed.
    if (a[i].Last < b[j].Last)
      ++i;
    else
      ++j;
  }
  return out;
}

std::vector<TCodeRange> PairsSubtract(const std::vector<TCodeRange>& a, const std::vector<TCodeRange>& b) {
  std::vector<TCodeRange> out;
  size_t j = 0;
  for (const TCodeRange& r : a) {
    char32_t first = r.First;
    while (j < b.size() && b[j].Last < first) ++j;
    // The inner loop moves k rather than j, because one range of b may reach into several ranges
    // of a and must be seen again for the next r.
    size_t k = j;
    while (k < b.size() && b[k].First <= r.Last && first <= r.Last) {
      // Keeps the part of r before the hole. With r = 10000..100FF and a hole 10010..1001F (hex),
      // this stores 10000..1000F, first becomes 10020, and the rest, 10020..100FF, is stored after
      // the loop.
      if (b[k].First > first) out.push_back({first, b[k].First - 1});
      if (b[k].Last >= r.Last) {
        // Puts first beyond r, so that the check after the loop adds no remainder.
        first = r.Last + 1;
        break;
      }
      first = b[k].Last + 1;
      ++k;
    }
    if (first <= r.Last) out.push_back({first, r.Last});
  }
  return out;
}

bool TPatternChar::ContainsCode(char32_t c) const {
  if (c < kFirstSupplementary) return Contains(static_cast<char16_t>(c));
  // Finds the first range that starts after c. As the ranges are sorted and do not overlap, only
  // the one before it can hold c.
  const auto it =
      std::upper_bound(Pairs.begin(), Pairs.end(), c, [](char32_t x, const TCodeRange& r) { return x < r.First; });
  return it != Pairs.begin() && std::prev(it)->Last >= c;
}

void TPatternChar::IncludePairs(char32_t first, char32_t last) {
  assert(!Shared && "shared sets never change");
  if (first > last) return;
  // Ranges that arrive in ascending order, as from IncludePairsByHigh, are appended or extend the
  // last range without a merge. Only a range starting before the last one needs the full
  // PairsUnion.
  if (Pairs.empty() || Pairs.back().Last + 1 < first) {
    Pairs.push_back({first, last});
  } else if (first >= Pairs.back().First) {
    Pairs.back().Last = std::max(Pairs.back().Last, last);
  } else {
    Pairs = PairsUnion(Pairs, {{first, last}});
  }
}

bool TPatternChar::HasPairWithHalf(char16_t c) const {
  if (Pairs.empty()) return false;
  if (IsHighHalf(c)) {
    // The pairs of one high half are 1024 consecutive code points (D800 gives 10000..103FF), so
    // any overlap with that block is enough.
    const char32_t from = PairCode(c, 0xDC00), to = PairCode(c, 0xDFFF);
    for (const TCodeRange& r : Pairs)
      if (r.First <= to && r.Last >= from) return true;
    return false;
  }
  if (!IsLowHalf(c)) return false;
  const char32_t offset = static_cast<char32_t>(c - 0xDC00);
  for (const TCodeRange& r : Pairs) {
    // Low halves repeat every 0x400 code points, so a range of at least that many holds each of
    // them.
    if (r.Last - r.First >= 0x3FF) return true;
    const char32_t a = (r.First - kFirstSupplementary) & 0x3FF, b = (r.Last - kFirstSupplementary) & 0x3FF;
    // A shorter range may cross a block boundary, and its low halves then wrap. 103F0..1040F gives
    // a = 3F0 and b = 00F, so the offsets from 3F0 up and those up to 00F match.
    if (a <= b ? offset >= a && offset <= b : offset >= a || offset <= b) return true;
  }
  return false;
}

bool TPatternChar::HoldsEveryPairOf(char16_t high) const {
  const char32_t from = PairCode(high, 0xDC00), to = PairCode(high, 0xDFFF);
  // Testing one range at a time is enough: ranges in Pairs never touch, so a full block cannot be
  // split between two of them.
  for (const TCodeRange& r : Pairs)
    if (r.First <= from && r.Last >= to) return true;
  return false;
}

std::unique_ptr<TPatternChar> TPatternChar::StartUnits(bool negated) const {
  auto set = Clone();
  set->Pairs.clear();
  for (int h = 0xD800; h <= 0xDBFF; ++h) {
    const char16_t c = static_cast<char16_t>(h);
    // The tests read this set, whose Pairs are intact, while the changes go to the clone, which is
    // not Shared even when this set is.
    if (negated ? Contains(c) && !HoldsEveryPairOf(c) : !Contains(c) && HasPairWithHalf(c))
      negated ? set->Exclude(c) : set->Include(c);
  }
  return set;
}

// The bounds are int because callers pass values outside 16 bits for an empty result, such as low
// = 0x10000 from Complement. The default bounds 1 and 0 then stay.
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
  // The tail goes first, while last still indexes the untouched map. With Low = 65 and entries 0 1
  // 1 0, first is 1 and last is 2, giving Low = 66 and High = 67.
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
  // The order of s is what keeps this index inside the map; repeated characters merely set the
  // same entry again.
  for (char16_t c : s) set->Map[c - set->Low] = 1;
  return set;
}

std::unique_ptr<TPatternChar> TPatternChar::CreateRange(char16_t a, char16_t b) {
  if (a > b) std::swap(a, b);
  auto set = Sized(a, b);
  std::fill(set->Map.begin(), set->Map.end(), 1);
  // The pairs whose both halves lie in the range: the range must hold every low half.
  const int firstHigh = std::max<int>(a, 0xD800), lastHigh = std::min<int>(b, 0xDBFF);
  // A range D900..FFFF holds every low half, so it adds the pairs from 50000 to 10FFFF. A range
  // that starts above DBFF has firstHigh > lastHigh and adds none.
  if (a <= 0xDC00 && b >= 0xDFFF && firstHigh <= lastHigh)
    set->IncludePairs(PairCode(static_cast<char16_t>(firstHigh), 0xDC00),
                      PairCode(static_cast<char16_t>(lastHigh), 0xDFFF));
  return set;
}

bool TPatternChar::IsEmpty() const {
  // The entries must be scanned, since Exclude clears them without shrinking the bounds.
  return Pairs.empty() && (High < Low || std::none_of(Map.begin(), Map.end(), [](uint8_t e) { return e != 0; }));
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
    // Low must change after the insertion, which needs the old value: adding 65 to a set with Low
    // = 70 puts five unset entries in front.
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
  set->Pairs = Pairs;
  return set;
}

std::unique_ptr<TPatternChar> TPatternChar::Union(const TPatternChar& other) const {
  if (other.IsEmpty()) return Clone();
  if (IsEmpty()) return other.Clone();
  const bool noMap = High < Low, otherNoMap = other.High < other.Low;
  // An empty map must not take part in the min and max, as its bounds (1 and 0 by default) would
  // widen the result. The Pairs copied by Clone are replaced below.
  auto set = noMap ? other.Clone() : otherNoMap ? Clone() : Sized(std::min(Low, other.Low), std::max(High, other.High));
  if (!noMap && !otherNoMap)
    for (const TPatternChar* part : {this, &other}) {
      uint8_t* out = set->Map.data() + (part->Low - set->Low);
      for (size_t i = 0; i < part->Map.size(); ++i) out[i] |= part->Map[i];
    }
  set->Pairs = PairsUnion(Pairs, other.Pairs);
  return set;
}

std::unique_ptr<TPatternChar> TPatternChar::Intersect(const TPatternChar& other) const {
  int low = std::max(Low, other.Low), high = std::min(High, other.High);
  // An empty map has no entries to read, so the overlap is forced empty; the Pairs are still
  // intersected.
  if (High < Low || other.High < other.Low) high = low - 1;
  auto set = Sized(low, high);
  // The bitwise and relies on members being stored as the same value, 1 in both maps.
  for (int c = low; c <= high; ++c) set->Map[c - low] = Map[c - Low] & other.Map[c - other.Low];
  set->Pairs = PairsIntersect(Pairs, other.Pairs);
  return set;
}

void TPatternChar::Subtract(const TPatternChar& other) {
  assert(!Shared && "shared sets never change");
  // Comes before the return for an empty map, because a set may consist of Pairs alone.
  if (!Pairs.empty() && !other.Pairs.empty()) Pairs = PairsSubtract(Pairs, other.Pairs);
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
  set->Pairs = PairsSubtract({{kFirstSupplementary, kLastCodePoint}}, Pairs);
  return set;
}

bool TPatternChar::SameAs(const TPatternChar& other) const {
  if (Pairs != other.Pairs) return false;
  const auto noUnits = [](const TPatternChar& x) {
    return std::none_of(x.Map.begin(), x.Map.end(), [](uint8_t e) { return e != 0; });
  };
  int low = std::min<int>(Low, other.Low), high = std::max<int>(High, other.High);
  if (High < Low) return noUnits(other);
  if (other.High < other.Low) return noUnits(*this);
  // Contains answers false outside a set's own bounds, so sets with the same members but different
  // bounds compare equal.
  for (int c = low; c <= high; ++c)
    if (Contains(static_cast<char16_t>(c)) != other.Contains(static_cast<char16_t>(c))) return false;
  return true;
}

bool TPatternChar::IsDisjoint(const TPatternChar& other) const {
  // Pairs are compared first, since two sets with empty maps can still share supplementary
  // characters.
  if (!PairsIntersect(Pairs, other.Pairs).empty()) return false;
  if (High < Low || other.High < other.Low) return true;
  int low = std::max(Low, other.Low), high = std::min(High, other.High);
  for (int c = low; c <= high; ++c)
    if (Map[c - Low] && other.Map[c - other.Low]) return false;
  return true;
}
