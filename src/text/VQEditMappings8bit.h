// The single-byte code pages: Windows (8 to 17), ISO-8859 (18 to 32), DOS (33 to 47), KOI8 (48, 49),
// EBCDIC (50 to 53, 55) and US-ASCII (99), and the decoding entry points that serve every byte-per-character
// format (also the national and Mac code pages of VQEditMappings8bitMore.h and VQEditMappings8bitMac.h).
//
// Both directions handle one character at a time and keep no state, because the text buffers run them in
// their inner loops: a reader looks bytes up in the decode table itself, conversions and saving call an
// encoder per code unit. Decoding is one indexed load from constant data; encoding is two (a page table over
// the code unit), with no table built at run time, no allocation and no lock.
//
// A byte that a published code page leaves undefined decodes to the code unit of its own value, and that
// code unit does not encode back to it. An encoder that meets a code unit without a byte returns 63 and sets
// UnmappableCharFound (per thread, see UnmappableCharFound.h); it never clears the flag. Only the 16-bit
// code unit is looked at: a surrogate pair gives two replacement bytes.
#pragma once

#include <cstdint>

#include "text/UnmappableCharFound.h"
#include "text/VQEditDataFormats.h"

// The format's 256-entry decode table, indexed by the byte, or nullptr for a format without one. Every
// byte-per-character format has a table: 8 to 53, 55, 60 to 75, 99 and 170 to 186. The 7-bit formats (60,
// 61, 74, 75, 99) repeat their lower half in the upper one, so indexing by the whole byte decodes through the
// low seven bits; format 18 has the identity. Formats 54 and 160 (VNI, which composes byte pairs) have none.
const char16_t* SingleByteDecodeTableOf(TVQEditDataFormat format);

// The code unit that Value stands for in Format: the table entry for the formats above; for every other
// format number (raw bytes, Unicode, double-byte, stateful, VNI, unassigned) the byte's own value.
char16_t DecodeSingleByte(uint8_t value, TVQEditDataFormat format);

// DecodeSingleByte in SingleByteDataFormat, read afresh at every call.
char16_t DecodeDefaultByte(uint8_t value);

// An encoder: the byte of one code unit, or 63 with UnmappableCharFound set.
using TSingleByteEncoder = uint8_t (*)(char16_t codeUnit);

// The encoder of a byte-per-character format (the formats with a decode table, see above, including 60 to
// 75 and 170 to 186), or nullptr for every other format (VNI's EncodeVNI gives two bytes and is not one).
TSingleByteEncoder SingleByteEncoderOf(TVQEditDataFormat format);

uint8_t EncodeWin1250(char16_t codeUnit);  // also U+0218..U+021B as S and T with cedilla
uint8_t EncodeWin1251(char16_t codeUnit);
uint8_t EncodeWin1252(char16_t codeUnit);
uint8_t EncodeWin1253(char16_t codeUnit);
uint8_t EncodeWin1254(char16_t codeUnit);
uint8_t EncodeWin1255(char16_t codeUnit);
uint8_t EncodeWin1256(char16_t codeUnit);
uint8_t EncodeWin1257(char16_t codeUnit);
uint8_t EncodeWin1258(char16_t codeUnit);
uint8_t EncodeWin874(char16_t codeUnit);
uint8_t EncodeISO8859_1(char16_t codeUnit);  // U+0000..U+00FF as themselves
uint8_t EncodeISO8859_2(char16_t codeUnit);  // also U+0218..U+021B as S and T with cedilla
uint8_t EncodeISO8859_3(char16_t codeUnit);
uint8_t EncodeISO8859_4(char16_t codeUnit);
uint8_t EncodeISO8859_5(char16_t codeUnit);
uint8_t EncodeISO8859_6(char16_t codeUnit);  // also U+00A1..U+00A3, U+00A5..U+00AB as themselves
uint8_t EncodeISO8859_7(char16_t codeUnit);
uint8_t EncodeISO8859_8(char16_t codeUnit);  // also U+00A1 as itself
uint8_t EncodeISO8859_9(char16_t codeUnit);
uint8_t EncodeISO8859_10(char16_t codeUnit);
uint8_t EncodeISO8859_11(char16_t codeUnit);
uint8_t EncodeISO8859_13(char16_t codeUnit);
uint8_t EncodeISO8859_14(char16_t codeUnit);
uint8_t EncodeISO8859_15(char16_t codeUnit);
uint8_t EncodeISO8859_16(char16_t codeUnit);  // also U+015E, U+015F, U+0162, U+0163 as S and T with comma
uint8_t EncodeDOS437(char16_t codeUnit);
uint8_t EncodeDOS737(char16_t codeUnit);
uint8_t EncodeDOS775(char16_t codeUnit);
uint8_t EncodeDOS850(char16_t codeUnit);
uint8_t EncodeDOS852(char16_t codeUnit);
uint8_t EncodeDOS855(char16_t codeUnit);
uint8_t EncodeDOS857(char16_t codeUnit);
uint8_t EncodeDOS860(char16_t codeUnit);
uint8_t EncodeDOS861(char16_t codeUnit);
uint8_t EncodeDOS862(char16_t codeUnit);
uint8_t EncodeDOS863(char16_t codeUnit);
uint8_t EncodeDOS864(char16_t codeUnit);  // "%" has no byte: 0x25 is U+066A
uint8_t EncodeDOS865(char16_t codeUnit);
uint8_t EncodeDOS866(char16_t codeUnit);
uint8_t EncodeDOS869(char16_t codeUnit);  // also U+0080..U+0085 as themselves
uint8_t EncodeKOI8R(char16_t codeUnit);   // 0x95 is U+2022; U+2219 has no byte
uint8_t EncodeKOI8U(char16_t codeUnit);   // likewise
uint8_t EncodeEBCDIC037(char16_t codeUnit);
uint8_t EncodeEBCDIC424(char16_t codeUnit);
uint8_t EncodeEBCDIC500(char16_t codeUnit);
uint8_t EncodeEBCDIC875(char16_t codeUnit);  // U+001A as 0x3F, the lowest of its seven bytes
uint8_t EncodeEBCDIC1026(char16_t codeUnit);
uint8_t EncodeASCII(char16_t codeUnit);  // U+0000..U+007F as themselves
