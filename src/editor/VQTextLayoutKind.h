// The kinds of text layout an editor shows text in. The numbers are stored (the "TextLayout" key of a layout in
// the settings): never renumber.
#pragma once

#include <cstdint>

enum TTextLayoutKind : uint8_t {
  kLayoutLTR = 0,         // proportional text, left to right
  kLayoutMono = 1,        // monospaced cells
  kLayoutComplexLTR = 2,  // complex script shaped line by line, left to right
  kLayoutComplexRTL = 3,  // the same, right to left
};
