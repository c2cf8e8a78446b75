// The Mac Indic code pages: Mac Devanagari (192), Mac Gujarati (193) and Mac Gurmukhi (194).
//
// They are ISCII with sixteen symbols added in 0x80 to 0x94 (multiplication sign, dashes, quotation marks,
// the Devanagari double danda and abbreviation sign, three Gurmukhi signs ...). Those symbols keep their
// code points in every script; all other bytes decode as in ISCII at the format's script offset
// (IndicScriptOffset). The readers and the conversion treat the two-byte signs exactly as for ISCII.
#pragma once

#include <cstdint>

// One Mac Indic byte as a code unit of the script at Offset: 0x80 to 0x8A and 0x90 to 0x94 give their
// fixed symbols (0x90 is U+0965 and 0x91 U+0970 even in Mac Gurmukhi), every other byte DecodeISCII.
char16_t DecodeMacIndic(uint8_t b, uint16_t offset);

// The Mac Indic byte of a code unit: EncodeISCII plus the inverses of the sixteen symbols (U+0965 and
// U+0970 also from the other Indic blocks, U+09E5 -> 0x90), U+200E -> 0xD9, and the Gurmukhi U+0A5C -> 0x91,
// U+0A71 -> 0x90, U+0A72 -> 0x93, U+0A73 -> 0x92, U+0A74 -> 0x94. Tippi U+0A70 stays 0xA2 as in ISCII (the
// Gurmukhi reader gives it back from 0xA2), although it lies where U+0970 folds to. Anything else without
// a byte gives 63 with the flag.
uint8_t EncodeMacIndic(char16_t u);
