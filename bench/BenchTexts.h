// Texts for the benchmarks of the multi-byte formats: every character a format writes in two bytes or more,
// drawn at random with one character in five ASCII, so that both the single-byte and the multi-byte paths
// are exercised. A 1 MB block is repeated to the size asked for, which keeps building 100 MB quick.
#pragma once

#include <random>
#include <string>
#include <vector>

#include "text/UnmappableCharFound.h"
#include "text/VQMultiByteStrings.h"

inline std::string RepeatToSize(const std::string& block, size_t size) {
  std::string text;
  text.reserve(size + block.size());
  while (text.size() < size) text += block;
  return text;
}

// The codes of two bytes or more that the format writes for the code units from..to.
inline std::vector<std::string> MultiByteCodes(TVQEditDataFormat format, char16_t from, char16_t to) {
  std::vector<std::string> codes;
  for (char32_t c = from; c <= to; ++c) {
    uint8_t bytes[kMaxMultiByteCharBytes];
    UnmappableCharFound = false;
    const int n = EncodeMultiByteChar(format, static_cast<char16_t>(c), bytes);
    if (!UnmappableCharFound && n > 1) codes.emplace_back(reinterpret_cast<char*>(bytes), n);
  }
  UnmappableCharFound = false;
  return codes;
}

// `size` bytes (and up to 1 MB more) of the format's characters from U+00A0 up, one in five printable ASCII.
inline std::string RandomMultiByteText(TVQEditDataFormat format, size_t size) {
  const std::vector<std::string> codes = MultiByteCodes(format, 0xA0, 0xFFFF);
  std::mt19937 random(format);
  std::string block;
  while (block.size() < (1u << 20)) {
    if (random() % 5 == 0)
      block += static_cast<char>(0x20 + random() % 0x5F);
    else
      block += codes[random() % codes.size()];
  }
  return RepeatToSize(block, size);
}
