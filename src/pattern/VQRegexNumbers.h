// Numbers in the texts the pattern parsers read and the messages they write: the value of a run of digits
// (the syntax has already limited the run to digits of the base and to a length that cannot overflow), and
// a whole number as UTF-16 text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

inline int RegexDigitsValue(std::u16string_view digits, int base) {
  int v = 0;
  for (char16_t c : digits) v = v * base + (c <= u'9' ? c - u'0' : (c | 0x20) - u'a' + 10);
  return v;
}

inline std::u16string RegexDecimal(int64_t n) {
  const std::string a = std::to_string(n);
  return std::u16string(a.begin(), a.end());
}
