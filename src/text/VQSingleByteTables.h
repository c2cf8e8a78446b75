// The constant tables behind every byte-per-character code page (internal to the text library).
//
// Each format that decodes one byte through a table has a slot: its decode table of 256 code units, and a
// two-level encode map, the high byte of the code unit choosing one of the shared 256-byte pages and the low
// byte the entry in it. The tables are generated (tools/gen_singlebyte.py) and constant-initialized, so the
// encoders need no set-up and any thread may read them. A page entry 0 means "no byte", which is unambiguous
// because every format encodes U+0000 as 0x00 and nothing else as 0x00 (the generator checks it).
//
// The 7-bit formats (60, 61, 74, 75 and 99) keep 256-entry decode tables whose upper half repeats the lower
// one, so that a reader indexes every table by the whole byte. Formats 18 and 99 have tables here as well
// (the identity and the byte with its top bit cleared): the result is the same as decoding without a table,
// and readers get one path for all byte-per-character formats.
#pragma once

#include <array>
#include <cstdint>

#include "text/UnmappableCharFound.h"
#include "text/VQEditDataFormats.h"

// True for the formats that decode one byte to one code unit through a table.
constexpr bool HasSingleByteTable(int format) {
  return SingleByteDataFormats.Contains(format) || (format >= dfIso10585 && format <= dfYusciiLat) || format == dfAscii;
}

constexpr uint8_t kNoSingleByteSlot = 0xFF;

// Format number -> slot (ascending format numbers), kNoSingleByteSlot for formats without a table.
constexpr std::array<uint8_t, kDataFormatCount> kSingleByteSlots = [] {
  std::array<uint8_t, kDataFormatCount> a{};
  int next = 0;
  for (int f = 0; f < kDataFormatCount; ++f) a[f] = HasSingleByteTable(f) ? uint8_t(next++) : kNoSingleByteSlot;
  return a;
}();

constexpr int kSingleByteTableCount = [] {
  int n = 0;
  for (int f = 0; f < kDataFormatCount; ++f) n += HasSingleByteTable(f);
  return n;
}();

// One entry of the generated list that fills SingleByteEncodeIndex.
struct TSingleByteEncodePageRef {
  uint8_t slot;
  uint8_t high;
  uint16_t page;
};

extern const char16_t SingleByteDecodeTables[kSingleByteTableCount][256];
// [slot][code unit >> 8] -> index into SingleByteEncodePages; page 0 holds no bytes.
extern const std::array<std::array<uint16_t, 256>, kSingleByteTableCount> SingleByteEncodeIndex;
extern const uint8_t SingleByteEncodePages[][256];

// The byte of CodeUnit in the format of the slot; 63 with UnmappableCharFound set when there is none.
inline uint8_t EncodeThroughSlot(int slot, char16_t codeUnit) {
  const uint8_t b = SingleByteEncodePages[SingleByteEncodeIndex[slot][codeUnit >> 8]][codeUnit & 0xFF];
  if (b == 0 && codeUnit != 0) [[unlikely]] {
    UnmappableCharFound = true;
    return kUnmappableByte;
  }
  return b;
}

// The encoder of one format, with the slot resolved at compile time.
template <int Format>
inline uint8_t EncodeThroughTable(char16_t codeUnit) {
  static_assert(HasSingleByteTable(Format));
  return EncodeThroughSlot(kSingleByteSlots[Format], codeUnit);
}
