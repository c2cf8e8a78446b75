// The single-byte code pages' encoders and the decoding entry points of every byte-per-character format.
//
// The tables live in VQSingleByteTables (generated); this unit gives them their public names. The encoder
// dispatch is a constant array over the format numbers, so choosing an encoder is one load as well.
#include "text/VQEditMappings8bit.h"

#include <array>

#include "text/VQEditMappings8bitMac.h"
#include "text/VQEditMappings8bitMore.h"
#include "text/VQSingleByteTables.h"

// Turns single bytes into UTF-16 code units and back for the byte-per-character formats, with the
// format number as the only key in both directions. Decoding goes from the format to a slot, from
// the slot to a 256-entry table and from there to the code unit; a format without a slot has no
// table, and DecodeSingleByte then widens the byte unchanged. Encoding goes from the format
// through kEncoders to a plain function, which wraps the template instance for that same number. A
// number must therefore agree between the slot table, the template argument and the index in
// kEncoders, or text would be read in one code page and written in another.
const char16_t* SingleByteDecodeTableOf(TVQEditDataFormat format) {
  // The range test has to come before the index, since kSingleByteSlots is read only for numbers
  // below kDataFormatCount; larger ones share the "no slot" result.
  const uint8_t slot = format < kDataFormatCount ? kSingleByteSlots[format] : kNoSingleByteSlot;
  return slot == kNoSingleByteSlot ? nullptr : SingleByteDecodeTables[slot];
}

// The table is looked up again for each byte, so a loop over many bytes of one format does less
// work by fetching the table once and handling nullptr itself. A uint8_t index cannot leave the
// 256 entries.
char16_t DecodeSingleByte(uint8_t value, TVQEditDataFormat format) {
  const char16_t* table = SingleByteDecodeTableOf(format);
  return table ? table[value] : char16_t(value);
}

// As the format comes from SingleByteDataFormat and not from the caller, a change to that variable
// between two calls changes how the next byte decodes.
char16_t DecodeDefaultByte(uint8_t value) { return DecodeSingleByte(value, SingleByteDataFormat); }

// The template argument is the format number, not the code page number: Windows-1250 is format 8.
uint8_t EncodeWin1250(char16_t codeUnit) { return EncodeThroughTable<8>(codeUnit); }
uint8_t EncodeWin1251(char16_t codeUnit) { return EncodeThroughTable<9>(codeUnit); }
// For example, U+20AC gives 0x80 here, while EncodeISO8859_1 has no byte for it and returns 63
// with the flag set.
uint8_t EncodeWin1252(char16_t codeUnit) { return EncodeThroughTable<10>(codeUnit); }
uint8_t EncodeWin1253(char16_t codeUnit) { return EncodeThroughTable<11>(codeUnit); }
uint8_t EncodeWin1254(char16_t codeUnit) { return EncodeThroughTable<12>(codeUnit); }
uint8_t EncodeWin1255(char16_t codeUnit) { return EncodeThroughTable<13>(codeUnit); }
uint8_t EncodeWin1256(char16_t codeUnit) { return EncodeThroughTable<14>(codeUnit); }
uint8_t EncodeWin1257(char16_t codeUnit) { return EncodeThroughTable<15>(codeUnit); }
uint8_t EncodeWin1258(char16_t codeUnit) { return EncodeThroughTable<16>(codeUnit); }
uint8_t EncodeWin874(char16_t codeUnit) { return EncodeThroughTable<17>(codeUnit); }
uint8_t EncodeISO8859_1(char16_t codeUnit) { return EncodeThroughTable<18>(codeUnit); }
uint8_t EncodeISO8859_2(char16_t codeUnit) { return EncodeThroughTable<19>(codeUnit); }
uint8_t EncodeISO8859_3(char16_t codeUnit) { return EncodeThroughTable<20>(codeUnit); }
uint8_t EncodeISO8859_4(char16_t codeUnit) { return EncodeThroughTable<21>(codeUnit); }
uint8_t EncodeISO8859_5(char16_t codeUnit) { return EncodeThroughTable<22>(codeUnit); }
uint8_t EncodeISO8859_6(char16_t codeUnit) { return EncodeThroughTable<23>(codeUnit); }
uint8_t EncodeISO8859_7(char16_t codeUnit) { return EncodeThroughTable<24>(codeUnit); }
uint8_t EncodeISO8859_8(char16_t codeUnit) { return EncodeThroughTable<25>(codeUnit); }
uint8_t EncodeISO8859_9(char16_t codeUnit) { return EncodeThroughTable<26>(codeUnit); }
uint8_t EncodeISO8859_10(char16_t codeUnit) { return EncodeThroughTable<27>(codeUnit); }
uint8_t EncodeISO8859_11(char16_t codeUnit) { return EncodeThroughTable<28>(codeUnit); }
// Part 13 directly follows part 11 in the format numbers, as there is no part 12, so a format
// number cannot be computed from the part number by a fixed offset.
uint8_t EncodeISO8859_13(char16_t codeUnit) { return EncodeThroughTable<29>(codeUnit); }
uint8_t EncodeISO8859_14(char16_t codeUnit) { return EncodeThroughTable<30>(codeUnit); }
uint8_t EncodeISO8859_15(char16_t codeUnit) { return EncodeThroughTable<31>(codeUnit); }
uint8_t EncodeISO8859_16(char16_t codeUnit) { return EncodeThroughTable<32>(codeUnit); }
uint8_t EncodeDOS437(char16_t codeUnit) { return EncodeThroughTable<33>(codeUnit); }
uint8_t EncodeDOS737(char16_t codeUnit) { return EncodeThroughTable<34>(codeUnit); }
uint8_t EncodeDOS775(char16_t codeUnit) { return EncodeThroughTable<35>(codeUnit); }
uint8_t EncodeDOS850(char16_t codeUnit) { return EncodeThroughTable<36>(codeUnit); }
uint8_t EncodeDOS852(char16_t codeUnit) { return EncodeThroughTable<37>(codeUnit); }
uint8_t EncodeDOS855(char16_t codeUnit) { return EncodeThroughTable<38>(codeUnit); }
uint8_t EncodeDOS857(char16_t codeUnit) { return EncodeThroughTable<39>(codeUnit); }
uint8_t EncodeDOS860(char16_t codeUnit) { return EncodeThroughTable<40>(codeUnit); }
uint8_t EncodeDOS861(char16_t codeUnit) { return EncodeThroughTable<41>(codeUnit); }
uint8_t EncodeDOS862(char16_t codeUnit) { return EncodeThroughTable<42>(codeUnit); }
uint8_t EncodeDOS863(char16_t codeUnit) { return EncodeThroughTable<43>(codeUnit); }
uint8_t EncodeDOS864(char16_t codeUnit) { return EncodeThroughTable<44>(codeUnit); }
uint8_t EncodeDOS865(char16_t codeUnit) { return EncodeThroughTable<45>(codeUnit); }
uint8_t EncodeDOS866(char16_t codeUnit) { return EncodeThroughTable<46>(codeUnit); }
uint8_t EncodeDOS869(char16_t codeUnit) { return EncodeThroughTable<47>(codeUnit); }
uint8_t EncodeKOI8R(char16_t codeUnit) { return EncodeThroughTable<48>(codeUnit); }
uint8_t EncodeKOI8U(char16_t codeUnit) { return EncodeThroughTable<49>(codeUnit); }
// EBCDIC does not keep ASCII in its lower half: "A" is 0xC1. The replacement byte 63 is the
// control character U+001A here and not a question mark, so only UnmappableCharFound tells a
// failed character from a real U+001A.
uint8_t EncodeEBCDIC037(char16_t codeUnit) { return EncodeThroughTable<50>(codeUnit); }
uint8_t EncodeEBCDIC424(char16_t codeUnit) { return EncodeThroughTable<51>(codeUnit); }
uint8_t EncodeEBCDIC500(char16_t codeUnit) { return EncodeThroughTable<52>(codeUnit); }
uint8_t EncodeEBCDIC875(char16_t codeUnit) { return EncodeThroughTable<53>(codeUnit); }
// The argument steps from 53 to 55 because format 54 has no table to invert.
uint8_t EncodeEBCDIC1026(char16_t codeUnit) { return EncodeThroughTable<55>(codeUnit); }
// The upper half of this format's decode table repeats the lower one, so a round trip can change a
// byte: 0xC1 decodes to "A", which is written back as 0x41.
uint8_t EncodeASCII(char16_t codeUnit) { return EncodeThroughTable<99>(codeUnit); }

namespace {

// The lambda runs at compile time, so the array is ready before any code can call
// SingleByteEncoderOf, and an index past 255 would fail to compile.
constexpr std::array<TSingleByteEncoder, 256> kEncoders = [] {
  // The empty braces set every entry to nullptr; formats not assigned below, such as 54 and 160,
  // keep that value, and it is what marks them as having no encoder.
  std::array<TSingleByteEncoder, 256> a{};
  a[8] = EncodeWin1250;
  a[9] = EncodeWin1251;
  a[10] = EncodeWin1252;
  a[11] = EncodeWin1253;
  a[12] = EncodeWin1254;
  a[13] = EncodeWin1255;
  a[14] = EncodeWin1256;
  a[15] = EncodeWin1257;
  a[16] = EncodeWin1258;
  a[17] = EncodeWin874;
  a[18] = EncodeISO8859_1;
  a[19] = EncodeISO8859_2;
  a[20] = EncodeISO8859_3;
  a[21] = EncodeISO8859_4;
  a[22] = EncodeISO8859_5;
  a[23] = EncodeISO8859_6;
  a[24] = EncodeISO8859_7;
  a[25] = EncodeISO8859_8;
  a[26] = EncodeISO8859_9;
  a[27] = EncodeISO8859_10;
  a[28] = EncodeISO8859_11;
  a[29] = EncodeISO8859_13;
  a[30] = EncodeISO8859_14;
  a[31] = EncodeISO8859_15;
  a[32] = EncodeISO8859_16;
  a[33] = EncodeDOS437;
  a[34] = EncodeDOS737;
  a[35] = EncodeDOS775;
  a[36] = EncodeDOS850;
  a[37] = EncodeDOS852;
  a[38] = EncodeDOS855;
  a[39] = EncodeDOS857;
  a[40] = EncodeDOS860;
  a[41] = EncodeDOS861;
  a[42] = EncodeDOS862;
  a[43] = EncodeDOS863;
  a[44] = EncodeDOS864;
  a[45] = EncodeDOS865;
  a[46] = EncodeDOS866;
  a[47] = EncodeDOS869;
  a[48] = EncodeKOI8R;
  a[49] = EncodeKOI8U;
  a[50] = EncodeEBCDIC037;
  a[51] = EncodeEBCDIC424;
  a[52] = EncodeEBCDIC500;
  a[53] = EncodeEBCDIC875;
  a[55] = EncodeEBCDIC1026;
  // Entries may stand in any order, because each index is assigned once; a second assignment to
  // the same index would silently replace the first.
  a[99] = EncodeASCII;
  // The encoders for 60 to 75 and for 170 to 186 are defined in other source files, so only their
  // addresses are taken here.
  a[60] = EncodeISO10585;
  a[61] = EncodeArmSCII7;
  a[62] = EncodeArmSCII8;
  a[63] = EncodeArmSCII8A;
  a[64] = EncodeGEOSTD8;
  a[65] = EncodeISIRI3342;
  a[66] = EncodeKamenicky;
  a[67] = EncodeKZ1048;
  a[68] = EncodeMazovia;
  a[69] = EncodeMIK;
  a[70] = EncodePTCP154;
  a[71] = EncodeTCVN;
  a[72] = EncodeVISCII;
  a[73] = EncodeVPS;
  a[74] = EncodeYUSCIICyrillic;
  a[75] = EncodeYUSCIILatin;
  a[170] = EncodeMacArabic;
  a[171] = EncodeMacCeltic;
  a[172] = EncodeMacCE;
  a[173] = EncodeMacCroatian;
  a[174] = EncodeMacCyrillic;
  a[175] = EncodeMacDingbats;
  a[176] = EncodeMacFarsi;
  a[177] = EncodeMacGaelic;
  a[178] = EncodeMacGreek;
  a[179] = EncodeMacHebrew;
  a[180] = EncodeMacIcelandic;
  a[181] = EncodeMacInuit;
  a[182] = EncodeMacRoman;
  a[183] = EncodeMacRomanian;
  a[184] = EncodeMacSymbol;
  a[185] = EncodeMacThai;
  a[186] = EncodeMacTurkish;
  return a;
}();

}  // namespace

// The index is not checked, so the format must lie within 0 to 255. Format 8 gives EncodeWin1250
// and format 54 gives nullptr, which a caller has to test for before calling through the result.
TSingleByteEncoder SingleByteEncoderOf(TVQEditDataFormat format) { return kEncoders[format]; }
