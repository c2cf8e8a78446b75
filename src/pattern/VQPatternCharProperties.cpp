// Character sets built from Unicode properties (case maps, blocks, categories, scripts) and from the
// characters of single-byte code pages. The property tables are read directly, one lookup per code unit.
#include <algorithm>
#include <map>
#include <mutex>

#include "pattern/VQPatternChar.h"
#include "text/VQEditMappings8bit.h"
#include "text/VQUnicode.h"

namespace {

// A set of every code unit c with accepts(c), bounded by the first and last such code unit.
template <typename Accepts>
std::unique_ptr<TPatternChar> BuildFrom(Accepts accepts) {
  int first = 0, last = 0xFFFF;
  while (first <= 0xFFFF && !accepts(static_cast<char16_t>(first))) ++first;
  auto set = std::make_unique<TPatternChar>();
  if (first > 0xFFFF) return set;
  while (!accepts(static_cast<char16_t>(last))) --last;
  set->Low = static_cast<uint16_t>(first);
  set->High = static_cast<uint16_t>(last);
  set->Map.resize(static_cast<size_t>(last - first + 1));
  for (int c = first; c <= last; ++c) set->Map[c - first] = accepts(static_cast<char16_t>(c));
  return set;
}

// The character that byte b stands for in a single-byte format (the byte itself in other formats).
char16_t DecodeByte(uint8_t b, TVQEditDataFormat format) {
  return SingleByteDataFormats.Contains(format) ? DecodeSingleByte(b, format) : b;
}

}  // namespace

std::unique_ptr<TPatternChar> TPatternChar::CreateBothCases(char16_t c) {
  const char16_t lower = UnicodeLowerMap[c], upper = UnicodeUpperMap[c];
  if (lower == upper) return Create(c);
  auto set = CreateFromChars(std::u16string{std::min(lower, upper), std::max(lower, upper)});
  return set;
}

// The tables cover the BMP: a supplementary character takes the answer of its high half, as the matcher's
// property tokens give it.
std::unique_ptr<TPatternChar> TPatternChar::CreateBlock(uint8_t block, bool negated) {
  const TUnicodeBlock range = block < kUnicodeBlockCount ? UnicodeBlocks[block] : UnicodeBlocks[0];
  const auto accepts = [&](char16_t c) { return (c >= range.First && c <= range.Last) != negated; };
  auto set = BuildFrom(accepts);
  set->IncludePairsByHigh(accepts);
  return set;
}

// A category set is built by a test of every code unit; the few masks that patterns use (\w, \d, \s and their
// complements, the POSIX classes) are built once per process and copied from then on, since every compile of a
// class with \w asks for one.
std::unique_ptr<TPatternChar> TPatternChar::CreateCategories(uint32_t mask) {
  mask &= (uint32_t{1} << kUnicodeCategoryCount) - 1;
  static std::mutex lock;
  static std::map<uint32_t, std::unique_ptr<const TPatternChar>> built;
  {
    std::lock_guard<std::mutex> held(lock);
    if (const auto found = built.find(mask); found != built.end()) return found->second->Clone();
  }
  const auto accepts = [&](char16_t c) { return ((mask >> UnicodeCategories[c]) & 1) != 0; };
  auto set = BuildFrom(accepts);
  set->IncludePairsByHigh(accepts);
  std::lock_guard<std::mutex> held(lock);
  // A category mask is one of 2^30: a pattern made of many distinct masks keeps the cache bounded.
  if (built.size() < 256) built.emplace(mask, set->Clone());
  return set;
}

std::unique_ptr<TPatternChar> TPatternChar::CreateScript(uint8_t script, bool negated) {
  const auto accepts = [&](char16_t c) { return (UnicodeScripts[c] == script) != negated; };
  auto set = BuildFrom(accepts);
  set->IncludePairsByHigh(accepts);
  return set;
}

std::span<const char16_t> CaseFoldPreimage(char16_t c) {
  // Every code unit sorted by its lowercase mapping (a counting sort): the preimage of c is one run.
  struct Table {
    std::vector<uint32_t> start = std::vector<uint32_t>(kUnicodeTableSize + 1, 0);
    std::vector<char16_t> members = std::vector<char16_t>(kUnicodeTableSize);
    Table() {
      for (size_t x = 0; x < kUnicodeTableSize; ++x) ++start[UnicodeLowerMap[x] + 1];
      for (size_t i = 1; i <= kUnicodeTableSize; ++i) start[i] += start[i - 1];
      std::vector<uint32_t> fill(start.begin(), start.end() - 1);
      for (size_t x = 0; x < kUnicodeTableSize; ++x) members[fill[UnicodeLowerMap[x]]++] = static_cast<char16_t>(x);
    }
  };
  static const Table table;
  return {table.members.data() + table.start[c], table.start[c + 1] - table.start[c]};
}

std::unique_ptr<TPatternChar> TPatternChar::SameLowercase() const {
  auto set = std::make_unique<TPatternChar>();
  for (int i = 0; i < static_cast<int>(Map.size()); ++i)
    if (Map[i])
      for (char16_t x : CaseFoldPreimage(UnicodeLowerMap[Low + i])) set->Include(x);
  set->Pairs = Pairs;  // no case mappings beyond the BMP in the tables
  return set;
}

std::unique_ptr<TPatternChar> TPatternChar::CreateSameLowercase(char16_t c) { return Create(c)->SameLowercase(); }

std::unique_ptr<TPatternChar> TPatternChar::BothCases() const {
  auto set = std::make_unique<TPatternChar>();
  for (int i = 0; i < static_cast<int>(Map.size()); ++i)
    if (Map[i]) {
      const char16_t c = static_cast<char16_t>(Low + i);
      set->Include(UnicodeLowerMap[c]);
      set->Include(UnicodeUpperMap[c]);
    }
  set->Pairs = Pairs;
  return set;
}

bool TPatternChar::IntersectsCategories(uint32_t mask) const {
  for (int i = 0; i < static_cast<int>(Map.size()); ++i)
    if (Map[i] && ((mask >> UnicodeCategories[Low + i]) & 1)) return true;
  return PairsByHighIntersect([&](char16_t h) { return ((mask >> UnicodeCategories[h]) & 1) != 0; });
}

bool TPatternChar::IntersectsScript(uint8_t script) const {
  for (int i = 0; i < static_cast<int>(Map.size()); ++i)
    if (Map[i] && UnicodeScripts[Low + i] == script) return true;
  return PairsByHighIntersect([&](char16_t h) { return UnicodeScripts[h] == script; });
}

bool TPatternChar::IntersectsBlock(uint8_t block) const {
  if (block >= kUnicodeBlockCount) return false;
  const TUnicodeBlock range = UnicodeBlocks[block];
  for (int c = std::max<int>(Low, range.First); c <= std::min<int>(High, range.Last); ++c)
    if (Map[c - Low]) return true;
  return PairsByHighIntersect([&](char16_t h) { return h >= range.First && h <= range.Last; });
}

void TPatternChar::ExcludeBytes(const TPatternBytes& bytes, TVQEditDataFormat format) {
  for (int b = 0; b < 256; ++b)
    if (bytes.test(b)) Exclude(DecodeByte(static_cast<uint8_t>(b), format));
}

void TPatternChar::RemoveCoveredBytes(TPatternBytes& bytes, TVQEditDataFormat format) const {
  for (int b = 0; b < 256; ++b)
    if (bytes.test(b) && Contains(DecodeByte(static_cast<uint8_t>(b), format))) bytes.reset(b);
}
