// TEMPORARY SHIM, to be removed when text/VQUnicode.h lands on main: the few Unicode table entries the text
// buffer reads (lowercase map and general category), filled for ASCII and Latin-1 only. Every other code
// unit maps to itself and counts as an other letter. Names and numbering are those of text/VQUnicode.h, so
// switching is a change of include.
#pragma once

#include <array>
#include <cstdint>

namespace unicode_shim {

using TUnicodeCategory = uint8_t;
constexpr TUnicodeCategory ucLu = 0, ucLl = 1, ucLt = 2, ucLm = 3, ucLo = 4, ucMn = 5, ucMc = 6, ucMe = 7,
                           ucNd = 8, ucNl = 9, ucNo = 10, ucPc = 11, ucPd = 12, ucPs = 13, ucPe = 14, ucPi = 15,
                           ucPf = 16, ucPo = 17, ucSm = 18, ucSc = 19, ucSk = 20, ucSo = 21, ucZs = 22, ucZl = 23,
                           ucZp = 24, ucCc = 25, ucCf = 26, ucCs = 27, ucCo = 28, ucCn = 29;

constexpr bool IsUpperLatin(unsigned c) { return (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7); }
constexpr bool IsLowerLatin(unsigned c) { return (c >= 'a' && c <= 'z') || (c >= 0xDF && c <= 0xFF && c != 0xF7); }

constexpr std::array<char16_t, 65536> MakeLowerMap() {
  std::array<char16_t, 65536> t{};
  for (unsigned c = 0; c < 65536; ++c) t[c] = static_cast<char16_t>(IsUpperLatin(c) ? c + 32 : c);
  return t;
}

constexpr std::array<TUnicodeCategory, 65536> MakeCategories() {
  std::array<TUnicodeCategory, 65536> t{};
  for (unsigned c = 0; c < 65536; ++c) {
    TUnicodeCategory k = ucLo;
    if (IsUpperLatin(c)) k = ucLu;
    else if (IsLowerLatin(c)) k = ucLl;
    else if (c >= '0' && c <= '9') k = ucNd;
    else if (c == ' ' || c == 0xA0) k = ucZs;
    else if (c < 0x20 || (c >= 0x7F && c < 0xA0)) k = ucCc;
    else if (c == '_') k = ucPc;
    else if (c < 0xC0) k = ucPo;
    else if (c == 0x2028) k = ucZl;
    else if (c == 0x2029) k = ucZp;
    else if (c == 0x2019) k = ucPf;
    t[c] = k;
  }
  return t;
}

inline constexpr std::array<char16_t, 65536> UnicodeLowerMap = MakeLowerMap();
inline constexpr std::array<TUnicodeCategory, 65536> UnicodeCategories = MakeCategories();

}  // namespace unicode_shim
