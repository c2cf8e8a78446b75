// Little-endian numbers and one-byte texts read from the bytes of old document and spreadsheet files.
#pragma once

#include <cstdint>
#include <string>

inline uint16_t LeU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t LeU32(const uint8_t* p) { return LeU16(p) | static_cast<uint32_t>(LeU16(p + 2)) << 16; }

// Bytes from .. to - 1, each the character of the same code (0 to 255).
inline std::u16string ByteText(const uint8_t* d, int64_t from, int64_t to) {
  std::u16string s;
  if (to > from) s.reserve(static_cast<size_t>(to - from));
  for (int64_t i = from; i < to; ++i) s.push_back(d[i]);
  return s;
}
