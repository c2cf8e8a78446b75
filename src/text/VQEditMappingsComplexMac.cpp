// The Mac Indic code pages: ISCII plus sixteen fixed symbols. A switch keeps the few extra mappings
// readable; everything else is delegated to the ISCII routines.
#include "text/VQEditMappingsComplexMac.h"

#include "text/VQEditMappingsComplex.h"

namespace {

// The symbols of bytes 0x80 to 0x94, 0 where the byte decodes as in ISCII.
constexpr char16_t kMacIndicSymbols[0x15] = {
    0x00D7, 0x2212, 0x2013, 0x2014, 0x2018, 0x2019, 0x2026, 0x2022, 0x00A9, 0x00AE, 0x2122,  // 0x80-0x8A
    0,      0,      0,      0,      0,                                                       // 0x8B-0x8F
    0x0965, 0x0970, 0x0A73, 0x0A72, 0x0A74,                                                  // 0x90-0x94
};

}  // namespace

char16_t DecodeMacIndic(uint8_t b, uint16_t offset) {
  if (b >= 0x80 && b <= 0x94 && kMacIndicSymbols[b - 0x80] != 0) return kMacIndicSymbols[b - 0x80];
  return DecodeISCII(b, offset);
}

uint8_t EncodeMacIndic(char16_t u) {
  for (int i = 0; i < 0x15; ++i)
    if (kMacIndicSymbols[i] != 0 && kMacIndicSymbols[i] == u) return static_cast<uint8_t>(0x80 + i);
  switch (u) {
    case 0x200E: return 0xD9;
    case 0x0A5C: return 0x91;
    case 0x0A71: return 0x90;
    default: break;
  }
  // The double danda and the abbreviation sign from the other Indic blocks; tippi (U+0A70) excepted.
  if (u >= 0x0980 && u <= 0x0D7F && u != 0x0A70) {
    char16_t folded = static_cast<char16_t>(0x0900 + ((u - 0x0900) & 0x7F));
    if (folded == 0x0965) return 0x90;
    if (folded == 0x0970) return 0x91;
  }
  return EncodeISCII(u);
}
