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

// The most bytes of one character the scan reads through the buffer (a UTF-8 sequence).
constexpr int64_t kMaxShapeCharBytes = 4;
// Over a windowed buffer: the bytes held beyond the stretch where places are looked for, so that most chains that
// start there are measured without another window; and the window taken where a run reaches the end of the bytes
// held, to measure it on.
constexpr int64_t kShapeReach = 256;
constexpr int64_t kShapeRunWindow = 4096;

// The units the scan reads: s[k - Base] is unit k, for k below Avail; a character read through the buffer begins
// below ReadTo. Partial when the bytes end before the text searched does (a window of a windowed buffer): a run
// that reaches their end is not over. Places are looked for up to ChunkEnd.
struct TShapeBytes {
  int64_t Base = 0, Avail = 0, ReadTo = 0, ChunkEnd = 0;
  bool Partial = false;
};

struct TShapeTable {
  TVQEditDataFormat Format = dfBytes;
  // A table of UTF-16 code units: the ASCII ones by value, every other one (index 0x80) read through the buffer.
  bool Units = false;
  // For each byte: bit i set when it is a character that token i of the chain reads, or kShapeRead.
  std::array<uint8_t, 256> Bits{};
};
