// Lookups in the generated entity table: binary search by name and by code point.
//
// The table is generated (tools/gen_htmlentities.py) in two sorted copies, so both directions are a search
// over 248 constant entries without any start-up work. The static_asserts below check at compile time
// that the copies are sorted and one-to-one, which is what the searches rely on.
#include "text/HTMLentities.h"

#include <algorithm>
#include <cstring>

namespace {

struct HTMLEntity {
  std::string_view name;
  uint16_t codePoint;
};

#include "text/HTMLentitiesData.inc"

constexpr bool SortedByName() {
  for (int i = 1; i < kHTMLEntityCount; ++i)
    if (!(kHTMLEntitiesByName[i - 1].name < kHTMLEntitiesByName[i].name)) return false;
  return true;
}
constexpr bool SortedByCodePoint() {
  for (int i = 1; i < kHTMLEntityCount; ++i)
    if (!(kHTMLEntitiesByCodePoint[i - 1].codePoint < kHTMLEntitiesByCodePoint[i].codePoint)) return false;
  return true;
}
constexpr bool NamesFitTheReservedRoom() {
  for (const HTMLEntity& e : kHTMLEntitiesByName)
    if (e.name.empty() || e.name.size() > kMaxHTMLEntityNameLength || e.codePoint > 0x7FFF) return false;
  return true;
}
static_assert(kHTMLEntityCount == 248, "HTML 4.01 less quot, amp, lt and gt");
static_assert(SortedByName(), "names must be strictly ascending (unique) for the name search");
static_assert(SortedByCodePoint(), "code points must be strictly ascending (one-to-one) for the code point search");
static_assert(NamesFitTheReservedRoom(), "every reference must fit into kMaxHTMLEntityReferenceLength bytes");

// The entity name of a code point, empty when it has none.
std::string_view NameOf(uint16_t codePoint) {
  const HTMLEntity* end = kHTMLEntitiesByCodePoint + kHTMLEntityCount;
  const HTMLEntity* it = std::lower_bound(kHTMLEntitiesByCodePoint, end, codePoint,
                                          [](const HTMLEntity& e, uint16_t cp) { return e.codePoint < cp; });
  return it != end && it->codePoint == codePoint ? it->name : std::string_view();
}

}  // namespace

int16_t HTMLEntityToCodePoint(std::string_view name) {
  const HTMLEntity* end = kHTMLEntitiesByName + kHTMLEntityCount;
  const HTMLEntity* it = std::lower_bound(kHTMLEntitiesByName, end, name,
                                          [](const HTMLEntity& e, std::string_view n) { return e.name < n; });
  return it != end && it->name == name ? static_cast<int16_t>(it->codePoint) : int16_t{-1};
}

void CodePointToHTMLEntity(uint16_t codePoint, std::string& name) { name = NameOf(codePoint); }

bool WriteEntityReference(uint16_t codePoint, std::span<uint8_t> bytes, size_t& count) {
  std::string_view name = NameOf(codePoint);
  if (name.empty()) return false;
  const size_t needed = name.size() + 2;
  if (count > bytes.size() || bytes.size() - count < needed) return false;
  uint8_t* out = bytes.data() + count;
  out[0] = '&';
  std::memcpy(out + 1, name.data(), name.size());
  out[needed - 1] = ';';
  count += needed;
  return true;
}
