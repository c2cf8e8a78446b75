// Names of Unicode properties and POSIX classes in regular expressions: "\p{Lu}", "\p{IsGreek}",
// "\p{InBasicLatin}", "\p{Alpha}", "[[:digit:]]".
//
// The names are matched loosely, as users write them: letter case is ignored, a leading "is" (and "in" for
// blocks) is dropped, and spaces, "-" and "_" inside long names do not count. The tables are constant and
// the functions keep no state, so any thread may call them. The regex parser frame exposes the three
// lookups as overridable handlers; the POSIX classes are shared by the parser's "\p" and "[[:name:]]" forms.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "pattern/VQPatternChar.h"

// Category masks: bit n stands for general category n (Lu = 0 .. Cn = 29).
constexpr uint32_t kAllCategoryMask = 0x3FFFFFFF;
constexpr uint32_t kDigitCategoryMask = 1u << 8;  // Nd
constexpr uint32_t kWordCategoryMask = 0xF1F;     // L, Nd, Nl, No, Pc

// The category mask of a category name ("L", "Lu", "L&", "IsLu", "Uppercase Letter", "any", ...); 0 when
// the name is none. A leading "is" is dropped only from names of 3 characters or more.
uint32_t RegexCategoryByName(std::u16string_view name);
// The script number (1 Common .. 45 Yi, as in UnicodeScripts) of a name such as "Greek" or "IsGreek"; 0 when
// the name is none.
uint8_t RegexScriptByName(std::u16string_view name);
// The block number (1 Basic Latin .. 105 Specials, as in UnicodeBlocks) of a name such as "InBasicLatin"
// or "Basic Latin"; 0 when the name is none.
uint8_t RegexBlockByName(std::u16string_view name);

// A POSIX class: either a category mask or, when Mask is 0, a set of characters (a process-wide shared set
// that must not be changed).
struct TRegexPosixClass {
  uint32_t Mask = 0;
  const TPatternChar* Set = nullptr;
  explicit operator bool() const { return Mask != 0 || Set != nullptr; }
  // The members as a new set of their own, complemented when negated.
  std::unique_ptr<TPatternChar> CreateSet(bool negated) const;
};

// The POSIX class of a name ("alpha", "IsAlpha", "XDigit", ...); empty when the name is none. The name is
// compared without letter case and after dropping a leading "is".
TRegexPosixClass RegexPosixClassByName(std::u16string_view name);
