// The national code pages' encoders (formats 60 to 75) and VNI (160): its single bytes, the composition of a
// letter byte and a mark byte, and its encoder.
//
// The code-page encoders are the inverse of their generated tables (VQSingleByteTables), the exceptions
// applied by the generator. VNI's tables are generated as well (VQVNITables.inc): the 116 pairs come from
// composing each letter with its marks, so that the pairs and EncodeVNI cannot disagree.
#include "text/VQEditMappings8bitMore.h"

#include <array>

#include "text/VQSingleByteTables.h"

uint8_t EncodeISO10585(char16_t codeUnit) { return EncodeThroughTable<60>(codeUnit); }
uint8_t EncodeArmSCII7(char16_t codeUnit) { return EncodeThroughTable<61>(codeUnit); }
uint8_t EncodeArmSCII8(char16_t codeUnit) { return EncodeThroughTable<62>(codeUnit); }
uint8_t EncodeArmSCII8A(char16_t codeUnit) { return EncodeThroughTable<63>(codeUnit); }
uint8_t EncodeGEOSTD8(char16_t codeUnit) { return EncodeThroughTable<64>(codeUnit); }
uint8_t EncodeISIRI3342(char16_t codeUnit) { return EncodeThroughTable<65>(codeUnit); }
uint8_t EncodeKamenicky(char16_t codeUnit) { return EncodeThroughTable<66>(codeUnit); }
uint8_t EncodeKZ1048(char16_t codeUnit) { return EncodeThroughTable<67>(codeUnit); }
uint8_t EncodeMazovia(char16_t codeUnit) { return EncodeThroughTable<68>(codeUnit); }
uint8_t EncodeMIK(char16_t codeUnit) { return EncodeThroughTable<69>(codeUnit); }
uint8_t EncodePTCP154(char16_t codeUnit) { return EncodeThroughTable<70>(codeUnit); }
uint8_t EncodeTCVN(char16_t codeUnit) { return EncodeThroughTable<71>(codeUnit); }
uint8_t EncodeVISCII(char16_t codeUnit) { return EncodeThroughTable<72>(codeUnit); }
uint8_t EncodeVPS(char16_t codeUnit) { return EncodeThroughTable<73>(codeUnit); }
uint8_t EncodeYUSCIICyrillic(char16_t codeUnit) { return EncodeThroughTable<74>(codeUnit); }
uint8_t EncodeYUSCIILatin(char16_t codeUnit) { return EncodeThroughTable<75>(codeUnit); }

#include "text/VQVNITables.inc"

namespace {

template <size_t N>
constexpr std::array<int8_t, 256> SlotsOf(const uint8_t (&bytes)[N]) {
  std::array<int8_t, 256> a{};
  a.fill(-1);
  for (size_t i = 0; i < N; ++i) a[bytes[i]] = int8_t(i);
  return a;
}

// Byte -> letter slot or mark slot, -1 when the byte is no such thing.
constexpr std::array<int8_t, 256> kLetterSlot = SlotsOf(kVNILetterBytes);
constexpr std::array<int8_t, 256> kMarkSlot = SlotsOf(kVNIMarkBytes);
// High byte of a code unit -> its encode page, -1 when it has none.
constexpr std::array<int8_t, 256> kEncodePageOf = SlotsOf(kVNIEncodeHighs);

// The precomposed letter of the two bytes, or 0 when they do not pair (a capital letter takes only capital
// marks and a small one only small marks; the generated table holds 0 for the other combinations).
constexpr char16_t Pair(uint8_t letter, uint8_t mark) {
  const int l = kLetterSlot[letter], m = kMarkSlot[mark];
  return l < 0 || m < 0 ? 0 : kVNIComposition[l][m];
}

static_assert(Pair(0x4F, 0xC2) == 0x00D4 && Pair(0xD4, 0xD9) == 0x1EDA && Pair(0x61, 0xE4) == 0x1EAD);
static_assert(Pair(0x41, 0xE9) == 0 && Pair(0x41, 0) == 0);

}  // namespace

char16_t DecodeVNIByte(uint8_t value) { return kVNISingleByte[value]; }

char16_t ComposeVNI(uint8_t letter, uint8_t mark, int& combined) {
  const char16_t pair = Pair(letter, mark);
  combined = pair != 0;
  return pair ? pair : kVNISingleByte[letter];
}

char16_t ComposeVNIBackward(uint8_t letter, uint8_t mark, int& combined) {
  const char16_t pair = Pair(letter, mark);
  combined = pair != 0;
  return pair ? pair : kVNISingleByte[mark];
}

uint16_t EncodeVNI(char16_t codeUnit) {
  const int page = kEncodePageOf[codeUnit >> 8];
  const uint16_t v = page < 0 ? 0 : kVNIEncodePages[page][codeUnit & 0xFF];
  if (v == 0 && codeUnit != 0) [[unlikely]] {
    UnmappableCharFound = true;
    return kUnmappableByte;
  }
  return v;
}
