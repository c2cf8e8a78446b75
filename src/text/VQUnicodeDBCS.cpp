// The double-byte code page tables: the generated forward tables, the 932 single-byte tables and the four
// reverse maps, all computed at compile time so that they are constant-initialized.
//
// The reverse maps follow one rule: every entry starts as "no code"; the fixed single bytes of the code page
// are entered; then every defined pair, by ascending lead byte and trail byte, takes each code point that has
// no code yet. The first code a code point gets is the one it keeps.
#include "text/VQUnicodeDBCS.h"

#include <cassert>
#include <initializer_list>
#include <utility>

// The generated files define LeadByteMapN and DoubleByteTableN (declared extern in the header, so these
// constexpr definitions are the program-wide objects).
#include "text/VQUnicodeWin932.inc"
#include "text/VQUnicodeWin936.inc"
#include "text/VQUnicodeWin949.inc"
#include "text/VQUnicodeWin950.inc"

namespace {

// The single bytes of code page 932 that have a character of their own: ASCII, the euro sign at 80 and the
// half-width katakana at A1..DF; 0 for every other byte (A0, FD..FF and the lead bytes).
constexpr std::array<uint16_t, 256> MakeStoredSingleBytes932() {
  std::array<uint16_t, 256> t{};
  for (int b = 0x01; b <= 0x7F; ++b) t[b] = static_cast<uint16_t>(b);
  t[0x80] = 0x20AC;
  for (int b = 0xA1; b <= 0xDF; ++b) t[b] = static_cast<uint16_t>(0xFF61 + (b - 0xA1));
  return t;
}
constexpr std::array<uint16_t, 256> kStoredSingleBytes932 = MakeStoredSingleBytes932();

// Enters the defined pairs of a code page, by ascending lead and trail byte, where the code point has no code.
template <std::size_t Rows>
constexpr void EnterPairs(TDoubleByteReverseMap& reverse, const std::array<uint8_t, 256>& leadByteMap,
                          const TDoubleByteTable<Rows>& table) {
  for (int lead = 0; lead < 256; ++lead) {
    const uint8_t row = leadByteMap[lead];
    if (row == kNoLeadByte) continue;
    for (int trail = 0x40; trail <= 0xFF; ++trail) {
      const uint16_t c = table[row][trail - 0x40];
      if (IsUndefinedDoubleByteMark(c, static_cast<uint8_t>(trail))) continue;
      if (reverse[c] == kNoCode) reverse[c] = static_cast<uint16_t>(lead << 8 | trail);
    }
  }
}

// The single bytes FD, FE and FF that the Mac relatives (195, 191) read as U+00A9, U+2122 and U+2026.
constexpr void EnterMacSymbolBytes(TDoubleByteReverseMap& reverse) {
  reverse[0x00A9] = 0xFD;
  reverse[0x2122] = 0xFE;
  reverse[0x2026] = 0xFF;
}

constexpr TDoubleByteReverseMap MakeReverseMap932() {
  TDoubleByteReverseMap reverse{};
  reverse.fill(kNoCode);
  for (int b = 0x01; b <= 0xFF; ++b) {
    const uint16_t c = kStoredSingleBytes932[b];
    if (c != 0 && reverse[c] == kNoCode) reverse[c] = static_cast<uint16_t>(b);
  }
  reverse[0x0000] = 0x00;
  reverse[0x20AC] = 0x80;
  EnterMacSymbolBytes(reverse);  // the Mac Japanese ones; format 100 drops them in DoubleByteReverseLookup
  EnterPairs(reverse, LeadByteMap932, DoubleByteTable932);
  return reverse;
}

// 936, 949 and 950: ASCII and the euro sign at 80 are fixed single bytes; 950 adds the single bytes that its
// Mac relative (format 191) reads, which format 103 partly drops again in DoubleByteReverseLookup.
template <std::size_t Rows>
constexpr TDoubleByteReverseMap MakeReverseMap(const std::array<uint8_t, 256>& leadByteMap,
                                               const TDoubleByteTable<Rows>& table, bool is950) {
  TDoubleByteReverseMap reverse{};
  reverse.fill(kNoCode);
  for (int c = 0; c <= 0x7F; ++c) reverse[c] = static_cast<uint16_t>(c);
  reverse[0x20AC] = 0x80;
  if (is950) {
    reverse[0x00A0] = 0xA0;
    reverse[0xF880] = 0x81;
    reverse[0xF881] = 0x82;
    EnterMacSymbolBytes(reverse);
  }
  EnterPairs(reverse, leadByteMap, table);
  return reverse;
}

constexpr std::array<uint16_t, 256> MakeSingleByteTable932() {
  std::array<uint16_t, 256> t = kStoredSingleBytes932;
  for (int b = 0x01; b <= 0xFF; ++b)
    if (t[b] == 0) t[b] = static_cast<uint16_t>(b);
  return t;
}

constexpr std::array<uint16_t, 256> MakeMacJapaneseSingleByteTable() {
  std::array<uint16_t, 256> t = kStoredSingleBytes932;
  t[0x80] = 0x005C;
  t[0xFD] = 0x00A9;
  t[0xFE] = 0x2122;
  t[0xFF] = 0x2026;
  return t;
}

// Lone bytes of the formats 101 to 103 and 191: their own value except for the listed bytes.
constexpr std::array<uint16_t, 256> MakeSingleBytes(std::initializer_list<std::pair<int, uint16_t>> special) {
  std::array<uint16_t, 256> t{};
  for (int b = 0; b < 256; ++b) t[b] = static_cast<uint16_t>(b);
  for (const auto& [b, c] : special) t[b] = c;
  return t;
}

constexpr std::array<uint16_t, 256> kSingleBytes936And949 = MakeSingleBytes({{0x80, 0x20AC}});
constexpr std::array<uint16_t, 256> kSingleBytes950 =
    MakeSingleBytes({{0x80, 0x20AC}, {0xFD, 0x00A9}, {0xFE, 0x2122}, {0xFF, 0x2026}});
constexpr std::array<uint16_t, 256> kSingleBytesMacChineseTraditional =
    MakeSingleBytes({{0x80, 0x005C}, {0x81, 0xF880}, {0x82, 0xF881}, {0xFD, 0x00A9}, {0xFE, 0x2122}, {0xFF, 0x2026}});

// The trail bytes of a code page, from inclusive ranges.
constexpr std::array<bool, 256> MakeTrailBytes(std::initializer_list<std::pair<int, int>> ranges) {
  std::array<bool, 256> t{};
  for (const auto& [first, last] : ranges)
    for (int b = first; b <= last; ++b) t[b] = true;
  return t;
}

constexpr std::array<bool, 256> kTrailBytes932 = MakeTrailBytes({{0x40, 0x7E}, {0x80, 0xFC}});
constexpr std::array<bool, 256> kTrailBytes936 = MakeTrailBytes({{0x40, 0x7E}, {0x80, 0xFE}});
constexpr std::array<bool, 256> kTrailBytes949 = MakeTrailBytes({{0x41, 0x5A}, {0x61, 0x7A}, {0x81, 0xFE}});
constexpr std::array<bool, 256> kTrailBytes950 = MakeTrailBytes({{0x40, 0x7E}, {0xA1, 0xFE}});

}  // namespace

constexpr std::array<uint16_t, 256> SingleByteTable932 = MakeSingleByteTable932();
constexpr std::array<uint16_t, 256> MacJapaneseSingleByteTable = MakeMacJapaneseSingleByteTable();

constexpr TDoubleByteReverseMap ReverseMap932 = MakeReverseMap932();
constexpr TDoubleByteReverseMap ReverseMap936 = MakeReverseMap(LeadByteMap936, DoubleByteTable936, false);
constexpr TDoubleByteReverseMap ReverseMap949 = MakeReverseMap(LeadByteMap949, DoubleByteTable949, false);
constexpr TDoubleByteReverseMap ReverseMap950 = MakeReverseMap(LeadByteMap950, DoubleByteTable950, true);

namespace {

constexpr TDoubleByteFormatTables kTables932{&LeadByteMap932, DoubleByteTable932.data(), &SingleByteTable932,
                                             &kTrailBytes932};
constexpr TDoubleByteFormatTables kTablesMacJapanese{&LeadByteMap932, DoubleByteTable932.data(),
                                                     &MacJapaneseSingleByteTable, &kTrailBytes932};
constexpr TDoubleByteFormatTables kTables936{&LeadByteMap936, DoubleByteTable936.data(), &kSingleBytes936And949,
                                             &kTrailBytes936};
constexpr TDoubleByteFormatTables kTables949{&LeadByteMap949, DoubleByteTable949.data(), &kSingleBytes936And949,
                                             &kTrailBytes949};
constexpr TDoubleByteFormatTables kTables950{&LeadByteMap950, DoubleByteTable950.data(), &kSingleBytes950,
                                             &kTrailBytes950};
constexpr TDoubleByteFormatTables kTablesMacChineseTraditional{&LeadByteMap950, DoubleByteTable950.data(),
                                                               &kSingleBytesMacChineseTraditional, &kTrailBytes950};

}  // namespace

const TDoubleByteFormatTables& DoubleByteFormatTables(TVQEditDataFormat format) {
  switch (format) {
    case dfWin932: return kTables932;
    case dfWin949: return kTables949;
    case dfWin936: return kTables936;
    case dfWin950: return kTables950;
    case dfMacChineseTrad: return kTablesMacChineseTraditional;
    case dfMacJapanese: return kTablesMacJapanese;
  }
  assert(!"DoubleByteFormatTables: not a double-byte format");
  return kTables932;
}
