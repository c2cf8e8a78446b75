// The Mac OS single-byte code pages, formats 170 to 186.
//
// They decode through their tables (DecodeSingleByte, SingleByteDecodeTableOf), which follow Apple's
// published tables, or Mac OS Roman with the rows of the Celtic, Gaelic, Hebrew and Inuit variants, or
// ISO-8859-11 with Mac Thai's. The encoders are the inverse of the table. Where a table repeats a
// character, the lowest byte is written, so the Arabic, Farsi and Hebrew encoders write the ASCII byte
// for the punctuation and digits their upper halves repeat for right-to-left text; Mac Thai alone prefers
// the ISO-8859-11 positions of its tone marks over the positional variants at 0x83 to 0x9C. Mac Arabic
// and Mac Farsi also write the Arabic decimal and thousands separators as "." and ",".
#pragma once

#include <cstdint>

#include "text/UnmappableCharFound.h"

uint8_t EncodeMacArabic(char16_t codeUnit);
uint8_t EncodeMacCeltic(char16_t codeUnit);
uint8_t EncodeMacCE(char16_t codeUnit);
uint8_t EncodeMacCroatian(char16_t codeUnit);
uint8_t EncodeMacCyrillic(char16_t codeUnit);
uint8_t EncodeMacDingbats(char16_t codeUnit);
uint8_t EncodeMacFarsi(char16_t codeUnit);
uint8_t EncodeMacGaelic(char16_t codeUnit);
uint8_t EncodeMacGreek(char16_t codeUnit);
uint8_t EncodeMacHebrew(char16_t codeUnit);
uint8_t EncodeMacIcelandic(char16_t codeUnit);
uint8_t EncodeMacInuit(char16_t codeUnit);
uint8_t EncodeMacRoman(char16_t codeUnit);
uint8_t EncodeMacRomanian(char16_t codeUnit);
uint8_t EncodeMacSymbol(char16_t codeUnit);
uint8_t EncodeMacThai(char16_t codeUnit);
uint8_t EncodeMacTurkish(char16_t codeUnit);
