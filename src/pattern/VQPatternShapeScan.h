// The byte tables of the start scan over a chain of repeated one-character tokens (TPatternMatcher::ShapeScan,
// VQPatternShapeScan.cpp), one per data format searched, kept in the pattern's MatcherHints.ShapeTables.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "text/VQEditDataFormats.h"

// The most tokens of a chain the scan measures; a longer chain is measured by its first ones.
constexpr size_t kMaxShapeSteps = 7;
// A byte that is not a character of its own (in UTF-8 any byte beyond ASCII; in a code page a byte that does not
// decode to one code unit): the character there is read through the buffer and tested by the token itself.
constexpr uint8_t kShapeRead = 0x80;

struct TShapeTable {
  TVQEditDataFormat Format = dfBytes;
  // A table of UTF-16 code units: the ASCII ones by value, every other one (index 0x80) read through the buffer.
  bool Units = false;
  // For each byte: bit i set when it is a character that token i of the chain reads, or kShapeRead.
  std::array<uint8_t, 256> Bits{};
};
