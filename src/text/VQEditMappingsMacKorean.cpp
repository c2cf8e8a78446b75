// The Mac Korean supplement (generated data) and the Mac Korean reverse map.
//
// The map is built by the same rule as the EUC maps (highest row and cell first, a later write replacing an
// earlier one, cells below U+00A1 and U+FFFD left out), through ReverseMapBuiltOnce: once, seen only complete,
// never freed.
#include "text/VQEditMappingsMacKorean.h"

// The generated file defines MacKoreanSupplementTable.
#include "text/VQMacKoreanTable.inc"

namespace {

const TEUCReverseMap* MakeMacKoreanReverseMap() {
  auto* map = new TEUCReverseMap;
  map->fill(kNoEUCCode);
  for (int c = 0; c <= 0x9F; ++c) (*map)[c] = static_cast<uint16_t>(c);
  auto enter = [map](int row, int cell, uint16_t v) {
    if (v != 0xFFFD && v >= 0xA1) (*map)[v] = static_cast<uint16_t>(row << 8 | cell);
  };
  for (int row = 0xA9; row >= 0xA1; --row)
    for (int cell = 0xFE; cell >= 0xA1; --cell)
      enter(row, cell, MacKoreanSupplementCell(static_cast<uint8_t>(row), static_cast<uint8_t>(cell)));
  for (int row = 0xFD; row >= 0xAA; --row)
    for (int cell = 0xFE; cell >= 0xA1; --cell)
      enter(row, cell, KSX1001Cell(static_cast<uint8_t>(row), static_cast<uint8_t>(cell)));
  (*map)[0x00A0] = 0x80;
  (*map)[0x20A9] = 0x81;
  (*map)[0x00A9] = 0x83;
  return map;
}

}  // namespace

const TEUCReverseMap& BuildMacKoreanReverseMap() { return ReverseMapBuiltOnce<MakeMacKoreanReverseMap>(); }
