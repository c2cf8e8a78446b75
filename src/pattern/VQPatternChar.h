// Character classes of the pattern engine: sets of UTF-16 code units and of supplementary characters.
//
// A set is a Boolean map over the smallest range [Low, High] of code units that holds its members, so a
// membership test is one range comparison and one array read, and the typical class (a few ASCII ranges)
// costs a hundred bytes rather than 64 KB. Characters beyond U+FFFF, which the text holds as surrogate pairs,
// are kept apart as a sorted list of code-point ranges (Pairs): the map answers for a single code unit (a
// lone surrogate among them), the list for a pair read as one character. Class tokens of compiled patterns point to
// such sets, the optimiser builds and joins them (first characters, disjointness proofs), and the matcher tests them.
//
// A fixed list of shared sets is built once per process and referred to by every compiler; tokens that
// point to a shared set never copy or free it. Character properties (category, script, block, case maps)
// come from the Unicode tables of the text library.
#pragma once

#include <bitset>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "text/VQEditDataFormats.h"

// Membership map of a TPatternChar: entry i is non-zero when code unit Low + i is a member. One byte per
// entry (not a packed bit vector) so the hot membership test is a single load.
using TPatternCharMap = std::vector<uint8_t>;

// A byte class: bit n set = byte n is a member. Tokens own theirs through a PPatternBytes.
using TPatternBytes = std::bitset<256>;
using PPatternBytes = TPatternBytes*;

// One range of supplementary code points, First to Last inclusive (both from U+10000 to U+10FFFF).
struct TCodeRange {
  char32_t First = 0;
  char32_t Last = 0;
  bool operator==(const TCodeRange&) const = default;
};

constexpr char32_t kFirstSupplementary = 0x10000;
constexpr char32_t kLastCodePoint = 0x10FFFF;

// The code point of a surrogate pair.
constexpr char32_t PairCode(char16_t high, char16_t low) {
  return kFirstSupplementary + ((static_cast<char32_t>(high) - 0xD800) << 10) + (static_cast<char32_t>(low) - 0xDC00);
}

// A set of UTF-16 code units and supplementary characters.
//
// Invariant: Map.size() == High - Low + 1 when High >= Low, and Map is empty when High < Low (the empty
// set). A code unit is a member when it lies in [Low, High] and its entry is non-zero. A Shared set is one
// of the process-wide sets below and is never changed after start-up: the in-place operations assert it.
// Pairs is sorted, its ranges neither overlap nor touch.
//
// Where a set is built from code units (a range, a property), a supplementary character is a member when the
// code units of its pair say so, by the rule the matcher applies to properties: a range holds the pairs
// whose both halves it holds, a category, script or block set the pairs whose high half it holds. The set
// operations then treat the map and the list apart, so a complement or a difference is exact.
class TPatternChar {
 public:
  TPatternCharMap Map;
  uint16_t Low = 1;
  uint16_t High = 0;
  bool Shared = false;
  std::vector<TCodeRange> Pairs;  // the supplementary members

  // The empty set.
  TPatternChar() = default;

  // {c}.
  static std::unique_ptr<TPatternChar> Create(char16_t c);
  // {lowercase(c), uppercase(c)}, bounded by the smaller and the larger of the two; {c} when equal.
  static std::unique_ptr<TPatternChar> CreateBothCases(char16_t c);
  // The characters of s, which must be in ascending order (Low is its first, High its last character);
  // an empty s gives the empty set.
  static std::unique_ptr<TPatternChar> CreateFromChars(std::u16string_view s);
  // Every code unit from a to b inclusive; a and b in either order.
  static std::unique_ptr<TPatternChar> CreateRange(char16_t a, char16_t b);
  // The code units of a Unicode block (1..105); negated: every code unit outside it. Block 0 (no block)
  // is empty, or everything when negated.
  static std::unique_ptr<TPatternChar> CreateBlock(uint8_t block, bool negated);
  // Every code unit whose general category n has bit n set in mask; bits 30 and 31 select nothing.
  static std::unique_ptr<TPatternChar> CreateCategories(uint32_t mask);
  // Every code unit whose script equals (negated: differs from) script.
  static std::unique_ptr<TPatternChar> CreateScript(uint8_t script, bool negated);

  bool Contains(char16_t c) const { return c >= Low && c <= High && Map[c - Low] != 0; }
  // Whether the supplementary character of a surrogate pair is a member.
  bool ContainsPair(char16_t high, char16_t low) const { return !Pairs.empty() && ContainsCode(PairCode(high, low)); }
  // Any code point: the map below U+10000, the list above.
  bool ContainsCode(char32_t c) const;
  // In place: adds the supplementary characters first..last.
  void IncludePairs(char32_t first, char32_t last);
  // Whether the unit c can be a half of a member read as a pair (a high or low half of one of Pairs).
  bool HasPairWithHalf(char16_t c) const;
  // Whether every pair with the high half c is a member.
  bool HoldsEveryPairOf(char16_t high) const;
  // The code units at which a member can begin, as a set without Pairs (for the scans that test one unit
  // where a character may start): the map and the high halves of Pairs. With negated, for a scan that stops
  // at the units outside the result: the map without the high halves some of whose pairs are no members.
  std::unique_ptr<TPatternChar> StartUnits(bool negated) const;
  // True when the range is empty or no entry is set.
  bool IsEmpty() const;
  // In place: adds c, widening the map at either end.
  void Include(char16_t c);
  // In place: removes c when covered.
  void Exclude(char16_t c);

  // A copy with the same bounds and map; never shared.
  std::unique_ptr<TPatternChar> Clone() const;
  // Members of either; an empty operand yields a copy of the other.
  std::unique_ptr<TPatternChar> Union(const TPatternChar& other) const;
  // Members of both, bounded by the overlap of the two ranges.
  std::unique_ptr<TPatternChar> Intersect(const TPatternChar& other) const;
  // In place: removes every member of other, then trims Low and High to the first and last member left
  // (the empty set when none is left).
  void Subtract(const TPatternChar& other);
  // Every code unit 0..65535 that is not a member.
  std::unique_ptr<TPatternChar> Complement() const;
  // The lowercase and the uppercase mapping of every member.
  std::unique_ptr<TPatternChar> BothCases() const;
  // Every code unit whose lowercase mapping is the lowercase mapping of a member: what a case-insensitive class
  // of these members matches, by the rule a case-insensitive character follows (its lowercase form is compared).
  // Unlike BothCases it keeps a titlecase member (U+01C5) and adds the Kelvin sign to "k", and it does not add
  // "S" to the long s, whose lowercase form is itself.
  std::unique_ptr<TPatternChar> SameLowercase() const;
  // SameLowercase of {c}.
  static std::unique_ptr<TPatternChar> CreateSameLowercase(char16_t c);

  // Same members (entries outside the common range must be unset).
  bool SameAs(const TPatternChar& other) const;
  bool IsDisjoint(const TPatternChar& other) const;
  bool IntersectsCategories(uint32_t mask) const;
  bool IntersectsScript(uint8_t script) const;
  bool IntersectsBlock(uint8_t block) const;

  // In place: removes the character that each byte of bytes decodes to in the single-byte format.
  void ExcludeBytes(const TPatternBytes& bytes, TVQEditDataFormat format);
  // Removes from bytes every byte whose decoded character (single-byte format) is a member.
  void RemoveCoveredBytes(TPatternBytes& bytes, TVQEditDataFormat format) const;

  // Number of code units in the map (tests and the optimiser's heuristics); Pairs not counted.
  int MemberCount() const;

 private:
  // A set over [low, high] with every entry unset; high < low gives the empty set.
  static std::unique_ptr<TPatternChar> Sized(int low, int high);
  // Shrinks [Low, High] to the first and last set entries (the empty set when there is none).
  void Trim();
  // The pairs whose high half passes highPasses, added (the property sets' rule).
  template <typename HighPasses>
  void IncludePairsByHigh(HighPasses highPasses);
  // Whether a member of Pairs has a high half that passes highPasses.
  template <typename HighPasses>
  bool PairsByHighIntersect(HighPasses highPasses) const {
    for (const TCodeRange& r : Pairs)
      for (char32_t h = 0xD800 + ((r.First - kFirstSupplementary) >> 10);
           h <= 0xD800 + ((r.Last - kFirstSupplementary) >> 10); ++h)
        if (highPasses(static_cast<char16_t>(h))) return true;
    return false;
  }
};

template <typename HighPasses>
void TPatternChar::IncludePairsByHigh(HighPasses highPasses) {
  for (int h = 0xD800; h <= 0xDBFF; ++h)
    if (highPasses(static_cast<char16_t>(h)))
      IncludePairs(PairCode(static_cast<char16_t>(h), 0xDC00), PairCode(static_cast<char16_t>(h), 0xDFFF));
}

// Operations on sorted lists of supplementary ranges.
std::vector<TCodeRange> PairsUnion(const std::vector<TCodeRange>& a, const std::vector<TCodeRange>& b);
std::vector<TCodeRange> PairsIntersect(const std::vector<TCodeRange>& a, const std::vector<TCodeRange>& b);
std::vector<TCodeRange> PairsSubtract(const std::vector<TCodeRange>& a, const std::vector<TCodeRange>& b);

// Every code unit x whose lowercase mapping is c, in ascending order: what a case-insensitive character token
// stored as c matches ("k" matches k, K and the Kelvin sign). Empty when nothing maps to c.
std::span<const char16_t> CaseFoldPreimage(char16_t c);

// The shared sets, by role, in the order they are built.
enum class TSharedCharSet : uint8_t {
  Digits,         // 0-9
  SignedDigits,   // +-0123456789
  HexUpper,       // 0-9 A-F
  HexLower,       // 0-9 a-f
  HexDigits,      // 0-9 A-F a-f
  Upper,          // A-Z
  Lower,          // a-z
  Letters,        // A-Z a-z
  LowerDigits,    // a-z 0-9
  UpperDigits,    // A-Z 0-9
  LettersDigits,  // A-Z a-z 0-9
  AsciiWord,      // A-Z a-z 0-9 _
  LineBreaks,     // LF VT FF CR
  SpaceControls,  // TAB LF VT FF CR space
  Whitespace,     // categories Zs Zl Zp, TAB LF VT FF CR space
  Ascii,          // 0..127
  Blank,          // TAB space
  Controls,       // 0..31, 127
  Graphic,        // 33..126
  Printable,      // 32..126
  Punctuation,    // 33..47, 58..64, 91..96, 123..126
  XmlNameStart,   // A-Z a-z : _
  XmlNameChars,   // A-Z a-z 0-9 _ - . :
  Count
};

constexpr int kSharedCharSetCount = static_cast<int>(TSharedCharSet::Count);

// One of the shared sets (Shared is set; built on first use, thread-safe, never freed). Callers must not
// change it; tokens that point to it neither copy nor free it.
TPatternChar* SharedCharSet(TSharedCharSet which);
