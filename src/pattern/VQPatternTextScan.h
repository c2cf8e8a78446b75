// Fast forward searches over UTF-16 text in memory, for the matcher's scans for the start of a match: one
// of a few code units, a literal (exact or through the lowercase map), and the first code unit that a
// character set holds.
//
// These are the inner loops of an unanchored search over a UTF-16 string buffer, so they read the array
// directly, and the unit searches compare sixteen (AVX2) or eight (SSE2, which every x86-64 has) code units
// at a time; elsewhere a plain loop gives the same answers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "pattern/VQPatternChar.h"

// The most code units FindTextUnit looks for at once.
constexpr size_t kMaxScanUnits = 8;
// FindTextInSet first looks for any unit between a set's first and last member when they lie fewer than this
// many units apart.
constexpr int kNarrowSetSpan = 256;

// A literal prepared for searching: its text (lowercased when case is ignored) and the code units its first
// character may be written as; for a literal of two or more units also a second place to look at, its last
// unit or a rarer one before it, with the units that may stand there.
struct TTextScanLiteral {
  std::u16string Text;
  bool IgnoreCase = false;
  std::vector<char16_t> FirstUnits;  // more than kMaxScanUnits means "read through the lowercase map"
  size_t SecondOffset = 0;
  std::vector<char16_t> SecondUnits;  // empty: no second place (one unit, or too many forms)

  // text is given lowercased when ignoreCase is set.
  static TTextScanLiteral Prepare(std::u16string_view text, bool ignoreCase);
};

// The index of the first code unit of s[0, n) that is one of units (1 to kMaxScanUnits of them), or n.
size_t FindTextUnit(const char16_t* s, size_t n, const char16_t* units, size_t unitCount);
// The index of the first occurrence of the literal starting in s[0, starts) and lying within s[0, n), or
// npos (starts <= n).
size_t FindTextLiteral(const char16_t* s, size_t starts, size_t n, const TTextScanLiteral& literal);
// Whether the literal stands at s[0] within s[0, n): FindTextLiteral with one start, without its scan's set-up,
// for the confirmation of a candidate.
bool TextLiteralAt(const char16_t* s, size_t n, const TTextScanLiteral& literal);
// Whether FindTextLiteral looks at the first and the second place of a literal together (on unless a test
// turned it off to compare with the scan for the first unit alone).
void SetTextPairScan(bool On);
// The index of the first code unit of s[0, n) that set holds (negated: does not hold), or n.
size_t FindTextInSet(const char16_t* s, size_t n, const TPatternChar& set, bool negated);
