// The national code pages 60 to 75 (Armenian, Georgian, Persian, Czech and Slovak, Kazakh, Polish,
// Bulgarian, Cyrillic Asian, Vietnamese, Serbian and Croatian) and the Vietnamese VNI format (160).
//
// The code pages decode through their tables (DecodeSingleByte, SingleByteDecodeTableOf); their encoders
// are the inverse of the table with a few fixed exceptions: some bytes whose ASCII character the table has
// replaced give their new character but that character has no way back ("no byte" for ")" in 10585), and
// Kamenický, Mazovia and MIK also accept the Greek look-alikes of their ß, µ, Ω, ε and Σ. The 7-bit formats
// (60, 61, 74, 75) never write a byte above 0x7F.
//
// VNI writes a Vietnamese letter with marks as a plain letter byte followed by one mark byte. A reader does
// not decode VNI through a table: it calls ComposeVNI going forward and ComposeVNIBackward going backward,
// each of which looks at two bytes and says whether they form one letter.
#pragma once

#include <cstdint>

#include "text/UnmappableCharFound.h"

uint8_t EncodeISO10585(char16_t codeUnit);
uint8_t EncodeArmSCII7(char16_t codeUnit);
uint8_t EncodeArmSCII8(char16_t codeUnit);
uint8_t EncodeArmSCII8A(char16_t codeUnit);
uint8_t EncodeGEOSTD8(char16_t codeUnit);
uint8_t EncodeISIRI3342(char16_t codeUnit);
uint8_t EncodeKamenicky(char16_t codeUnit);
uint8_t EncodeKZ1048(char16_t codeUnit);
uint8_t EncodeMazovia(char16_t codeUnit);
uint8_t EncodeMIK(char16_t codeUnit);
uint8_t EncodePTCP154(char16_t codeUnit);
uint8_t EncodeTCVN(char16_t codeUnit);
uint8_t EncodeVISCII(char16_t codeUnit);
uint8_t EncodeVPS(char16_t codeUnit);
uint8_t EncodeYUSCIICyrillic(char16_t codeUnit);
uint8_t EncodeYUSCIILatin(char16_t codeUnit);

// VNI, one byte alone: Latin-1 except fourteen bytes that are letters of their own (0xD1 is U+0110, ...).
char16_t DecodeVNIByte(uint8_t value);

// Reading forward: the character that starts with the byte Letter when the byte Mark follows it (pass 0
// as Mark at the end of the data). When the two form one letter, Combined is 1 and the result is that
// letter; otherwise Combined is 0 and the result is Letter decoded alone (DecodeVNIByte).
char16_t ComposeVNI(uint8_t letter, uint8_t mark, int& combined);

// Reading backward, having just read the byte Mark, with Letter the byte before it (pass 0 at the start of
// the data). The same pairs as ComposeVNI; when they do not pair, the result is Mark decoded alone.
char16_t ComposeVNIBackward(uint8_t letter, uint8_t mark, int& combined);

// The VNI form of one code unit: a value above 255 is two bytes, the letter (high byte) then the mark (low
// byte); a value up to 255 is one byte. A precomposed letter that a pair produces is always written as
// the pair, even when Latin-1 has it (U+00C0 gives 0x41D8). Code units without a VNI form, among them the
// Latin-1 characters whose bytes VNI gives to other letters (U+00C6, U+00D1, ...), give 63 and set
// UnmappableCharFound.
uint16_t EncodeVNI(char16_t codeUnit);
