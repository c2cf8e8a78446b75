// What the managers' fuzz targets share: the reader that takes messages apart from the fuzzer's bytes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace managerfuzz {

// Reads an input front to back; past its end every field is empty or 0.
struct TReader {
  const uint8_t* At;
  size_t Left;
  bool Byte(uint8_t& B) {
    if (Left == 0) return false;
    B = *At++;
    --Left;
    return true;
  }
  // A message parameter: a byte below 0xF8 read as a signed byte, else the 8 bytes after it.
  int64_t Param() {
    uint8_t b = 0;
    if (!Byte(b)) return 0;
    if (b < 0xF8) return static_cast<int8_t>(b);
    uint64_t v = 0;
    for (int i = 0; i < 8 && Left; ++i) v |= uint64_t(*At++) << (8 * i), --Left;
    return static_cast<int64_t>(v);
  }
  // Bytes after a 16-bit little-endian length, cut at the input's end.
  std::string_view Bytes() {
    uint8_t lo = 0, hi = 0;
    Byte(lo);
    Byte(hi);
    const size_t n = std::min<size_t>(Left, size_t(lo) | size_t(hi) << 8);
    std::string_view s(reinterpret_cast<const char*>(At), n);
    At += n;
    Left -= n;
    return s;
  }
};

}  // namespace managerfuzz
