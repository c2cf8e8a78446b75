// Numbered INI names ("Item3", "FavF0I2"), without Qt: the preferences that the windowless program reads use them.
#pragma once

#include <string>

namespace edsvc {

// Prefix followed by the decimal number n.
inline std::u16string Numbered(std::u16string prefix, int n) {
  for (char c : std::to_string(n)) prefix += static_cast<char16_t>(c);
  return prefix;
}

}  // namespace edsvc
