// The Mac OS single-byte encoders: each the inverse of its format's generated table (VQSingleByteTables),
// with the rules described in VQEditMappings8bitMac.h applied by the generator.
#include "text/VQEditMappings8bitMac.h"

#include "text/VQSingleByteTables.h"

// Gives each Mac format from 170 to 186 an ordinary function that forwards one code unit to the
// table encoder for that number. The functions share the signature of TSingleByteEncoder, which
// lets kEncoders hold their addresses and pick one by format. The template argument here and the
// index there must stay the same number, or saving would use another code page than reading.
uint8_t EncodeMacArabic(char16_t codeUnit) { return EncodeThroughTable<170>(codeUnit); }
uint8_t EncodeMacCeltic(char16_t codeUnit) { return EncodeThroughTable<171>(codeUnit); }
uint8_t EncodeMacCE(char16_t codeUnit) { return EncodeThroughTable<172>(codeUnit); }
uint8_t EncodeMacCroatian(char16_t codeUnit) { return EncodeThroughTable<173>(codeUnit); }
uint8_t EncodeMacCyrillic(char16_t codeUnit) { return EncodeThroughTable<174>(codeUnit); }
uint8_t EncodeMacDingbats(char16_t codeUnit) { return EncodeThroughTable<175>(codeUnit); }
uint8_t EncodeMacFarsi(char16_t codeUnit) { return EncodeThroughTable<176>(codeUnit); }
uint8_t EncodeMacGaelic(char16_t codeUnit) { return EncodeThroughTable<177>(codeUnit); }
uint8_t EncodeMacGreek(char16_t codeUnit) { return EncodeThroughTable<178>(codeUnit); }
uint8_t EncodeMacHebrew(char16_t codeUnit) { return EncodeThroughTable<179>(codeUnit); }
uint8_t EncodeMacIcelandic(char16_t codeUnit) { return EncodeThroughTable<180>(codeUnit); }
uint8_t EncodeMacInuit(char16_t codeUnit) { return EncodeThroughTable<181>(codeUnit); }
// For example, U+00E9 gives 0x8E here, where EncodeWin1252 gives 0xE9.
uint8_t EncodeMacRoman(char16_t codeUnit) { return EncodeThroughTable<182>(codeUnit); }
uint8_t EncodeMacRomanian(char16_t codeUnit) { return EncodeThroughTable<183>(codeUnit); }
uint8_t EncodeMacSymbol(char16_t codeUnit) { return EncodeThroughTable<184>(codeUnit); }
uint8_t EncodeMacThai(char16_t codeUnit) { return EncodeThroughTable<185>(codeUnit); }
uint8_t EncodeMacTurkish(char16_t codeUnit) { return EncodeThroughTable<186>(codeUnit); }
