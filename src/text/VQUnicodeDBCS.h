// The four Windows double-byte code pages converted by table: 932 (Shift-JIS), 936 (GBK), 949 (Unified
// Hangul Code) and 950 (Big5), and the per-format lookups over them for the data formats 100 to 103, 191
// (Mac Chinese Traditional, on the 950 tables) and 195 (Mac Japanese, on the 932 tables).
//
// Per code page N:
//   LeadByteMapN[b]                 the row of lead byte b (0 for the lowest lead, counting up), or
//                                   kNoLeadByte for a byte that leads no pair;
//   DoubleByteTableN[row][t - 0x40] the code unit of the pair (lead, t) for t = 0x40..0xFF; an undefined
//                                   pair holds its own trail byte (no defined pair does), the "undefined
//                                   mark" that the readers deliver as it stands;
//   the trail bytes                 the bytes that may follow a lead byte in a pair: 932 40..7E and 80..FC,
//                                   936 40..7E and 80..FE, 949 41..5A, 61..7A and 81..FE, 950 40..7E and
//                                   A1..FE (exactly the trail bytes of the defined pairs). A lead byte
//                                   followed by any other byte (a line feed, a digit, 7F) stands alone, and
//                                   the byte after it is read on its own. Every lead byte is also a trail
//                                   byte, which the backward readers' run counting relies on;
//   ReverseMapN[c]                  the code of code point c: kNoCode, a single byte (<= 0xFF) or
//                                   lead * 256 + trail.
// 932 also has two single-byte tables, SingleByteTable932 (format 100) and MacJapaneseSingleByteTable (195).
//
// Everything here is constant-initialized: the forward tables are generated (tools/gen_dbcs.py), and the
// reverse maps are computed from them at compile time. There is no start-up step and nothing to lock; every
// table may be read from any thread and from static initializers.
//
// A reverse map gives every code point the first code in this order: the fixed single bytes, then the pairs
// by ascending lead and trail byte. So the lowest of several pairs wins, and a fixed single byte beats a pair.
// DoubleByteReverseLookup adds the per-format exceptions that make every code written decode back to the
// same code point in that format.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "text/VQEditDataFormats.h"

template <std::size_t Rows>
using TDoubleByteTable = std::array<std::array<uint16_t, 192>, Rows>;
using TDoubleByteReverseMap = std::array<uint16_t, 65536>;

// LeadByteMapN value of a byte that is no lead byte.
constexpr uint8_t kNoLeadByte = 0xFF;
// Reverse-map value of a code point without a code.
constexpr uint16_t kNoCode = 0xFFFF;

extern const std::array<uint8_t, 256> LeadByteMap932;
extern const std::array<uint8_t, 256> LeadByteMap936;
extern const std::array<uint8_t, 256> LeadByteMap949;
extern const std::array<uint8_t, 256> LeadByteMap950;

extern const TDoubleByteTable<45> DoubleByteTable932;
extern const TDoubleByteTable<126> DoubleByteTable936;
extern const TDoubleByteTable<124> DoubleByteTable949;
extern const TDoubleByteTable<87> DoubleByteTable950;

// Format 100: bytes 01..7F are ASCII, 80 is U+20AC, A1..DF are U+FF61..U+FF9F (half-width katakana), every
// other byte stands for the code point of its own value (A0 gives U+00A0); 00 gives U+0000.
extern const std::array<uint16_t, 256> SingleByteTable932;
// Format 195: as above, but 80 gives U+005C, FD U+00A9, FE U+2122, FF U+2026, and the other bytes without a
// character (A0, the lead bytes alone) give 0.
extern const std::array<uint16_t, 256> MacJapaneseSingleByteTable;

extern const TDoubleByteReverseMap ReverseMap932;
extern const TDoubleByteReverseMap ReverseMap936;
extern const TDoubleByteReverseMap ReverseMap949;
extern const TDoubleByteReverseMap ReverseMap950;

// One double-byte format resolved to its tables, so that a decoding loop reads them without a dispatch:
// Single[b] is what a byte that stands alone decodes to (the reader's S(b)), a lead byte without a trail
// byte after it included; Trail[b] is true for the code page's trail bytes.
struct TDoubleByteFormatTables {
  const std::array<uint8_t, 256>* LeadByteMap;
  const std::array<uint16_t, 192>* Rows;
  const std::array<uint16_t, 256>* Single;
  const std::array<bool, 256>* Trail;
};

inline bool IsDoubleByteLead(const TDoubleByteFormatTables& tables, uint8_t b) {
  return (*tables.LeadByteMap)[b] != kNoLeadByte;
}
inline bool IsDoubleByteTrail(const TDoubleByteFormatTables& tables, uint8_t b) { return (*tables.Trail)[b]; }

// True for the formats on these tables: 100 to 103, 191 and 195.
constexpr bool IsDoubleByteDataFormat(int format) { return DoubleByteDataFormats.Contains(format); }

// The tables of a double-byte format. Requires IsDoubleByteDataFormat(format).
const TDoubleByteFormatTables& DoubleByteFormatTables(TVQEditDataFormat format);

// What byte b decodes to when it stands alone in the format: the 932 single-byte tables for 100 and 195;
// for 101 and 102 0x80 gives U+20AC; for 103 0x80 U+20AC, FD U+00A9, FE U+2122, FF U+2026; for 191 0x80
// U+005C, 81 U+F880, 82 U+F881, FD U+00A9, FE U+2122, FF U+2026; every other byte its own value.
// Requires IsDoubleByteDataFormat(format).
inline char16_t DoubleByteSingle(TVQEditDataFormat format, uint8_t b) {
  return (*DoubleByteFormatTables(format).Single)[b];
}

// The character of lead byte `lead` and the trail byte after it: the table entry (the undefined mark, trail
// itself, for an undefined pair). Requires a lead byte and a trail byte of the format.
inline char16_t DoubleBytePair(const TDoubleByteFormatTables& tables, uint8_t lead, uint8_t trail) {
  return tables.Rows[(*tables.LeadByteMap)[lead]][trail - 0x40];
}

// True when `value`, read from the pair (lead, trail), is the undefined mark.
constexpr bool IsUndefinedDoubleByteMark(uint16_t value, uint8_t trail) { return value == trail; }

// The code an encoder writes for code unit c in a double-byte format: kNoCode, a single byte (<= 0xFF) or
// lead * 256 + trail. The reverse map of the format's code page, with these exceptions: 100 has no code for
// U+00A9 and U+2122 and writes U+2026 as 81 63; 195 has no code for U+20AC; 103 none for U+F880 and U+F881;
// 191 writes U+20AC as A3 E1. Any other format gives kNoCode.
inline uint16_t DoubleByteReverseLookup(TVQEditDataFormat format, char16_t c) {
  switch (format) {
    case dfWin932:
      if (c == 0x00A9 || c == 0x2122) return kNoCode;
      return c == 0x2026 ? 0x8163 : ReverseMap932[c];
    case dfMacJapanese: return c == 0x20AC ? kNoCode : ReverseMap932[c];
    case dfWin949: return ReverseMap949[c];
    case dfWin936: return ReverseMap936[c];
    case dfWin950: return c == 0xF880 || c == 0xF881 ? kNoCode : ReverseMap950[c];
    case dfMacChineseTrad: return c == 0x20AC ? 0xA3E1 : ReverseMap950[c];
    default: return kNoCode;
  }
}
