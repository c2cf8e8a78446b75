// The system's own string toolbox: case conversion and case-insensitive comparison through the Unicode 4.0
// tables (never the operating system's), the letter-case operations of search-and-replace, their twins for
// 8-bit byte strings (ASCII letters only), full-width folding, line-break scanning and conversion in strings,
// hexadecimal text and the short text of a byte size.
//
// Two kinds of string occur: UTF-16 strings, to whose code units the Unicode tables apply one by one (a
// surrogate stays unchanged), and byte strings (ByteString), whose code page tag is the caller's business.
// Positions given to and returned by these functions are 1-based, as the callers count them; "Pos" 1 is the
// first code unit. No function raises for any input, keeps state, or reads outside its arguments, so all
// may be called from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/locale.h"
#include "platform/strings.h"
#include "text/VQUnicode.h"

// A case conversion; 0 and other values mean none.
using CaseKind = uint8_t;
constexpr CaseKind ckNone = 0, ckUpper = 1, ckLower = 2, ckTitle = 3, ckSentence = 4, ckInvert = 5;

// A line break found in a string; the same numbering serves the text buffers and the editor's line records.
using TLineBreakKind = uint8_t;
constexpr TLineBreakKind lbNone = 0, lbCRLF = 1, lbLF = 2, lbCR = 3, lbFF = 4, lbNEL = 5, lbLS = 6, lbPS = 7;

// The text of each line-break kind, indexed by TLineBreakKind ("" for lbNone).
inline constexpr std::array<std::u16string_view, 8> LineBreakTexts = {u"",   u"\r\n",   u"\n",     u"\r",
                                                                      u"\f", u"\u0085", u"\u2028", u"\u2029"};

// --- UTF-16 case conversion and comparison -------------------------------------------------------------------

// Each code unit through UnicodeUpperMap / UnicodeLowerMap; same length.
std::u16string UnicodeUpperCase(std::u16string_view S);
std::u16string UnicodeLowerCase(std::u16string_view S);

// Compares A and B code unit by code unit after mapping both through UnicodeLowerMap: at the first
// difference, lowered A unit minus lowered B unit (unsigned 16-bit values); when one is a prefix of the other,
// length of A minus length of B (clamped to the int range); 0 when equal. U+212A equals "k", but U+017F does
// not equal "s" and U+03C2 does not equal U+03C3.
int UnicodeCompareText(std::u16string_view A, std::u16string_view B);
bool UnicodeSameText(std::u16string_view A, std::u16string_view B);

// Lower case, then the first code unit of category Lu, Ll or Lt through UnicodeUpperMap.
std::u16string UnicodeSentenceCase(std::u16string_view S);
// Lower case, then the first character of every word through UnicodeUpperMap. Separators are U+0000 to
// U+0026, U+0028, U+002A to U+002E, U+003C, U+005B, U+007B and U+00B7; an apostrophe neither separates nor
// starts a word, so "o'neil" gives "O'neil"; any other character after a separator starts a word, so "2nd"
// stays "2nd" and "a)b?c" gives "A)b?c".
std::u16string UnicodeTitleCase(std::u16string_view S);
// Each code unit c: UnicodeLowerMap[c] when that differs from c, else UnicodeUpperMap[c].
std::u16string UnicodeInvertCase(std::u16string_view S);
// Kind ckUpper, ckLower, ckTitle or ckSentence as above; any other Kind (ckInvert included) gives S unchanged.
std::u16string UnicodeConvertCase(std::u16string_view S, CaseKind Kind);
// Replacement in the letter case of Found, the first test that holds deciding: an empty Replacement stays
// empty; Found equal to its lower case (also when it has no letters or is empty) gives lower case; equal to
// its upper case, upper case; to its sentence case, sentence case; to its title case, title case; else the
// Replacement unchanged. So a Found of "A" gives upper case, not sentence case.
std::u16string UnicodeAdaptCase(std::u16string_view Found, std::u16string_view Replacement);

// --- Byte strings: only the ASCII letters change ------------------------------------------------------------

ByteString ByteUpperCase(std::string_view S);
ByteString ByteLowerCase(std::string_view S);
// Bytewise (unsigned): first differing byte of A minus that of B, else length of A minus length of B
// (clamped to the int range).
int ByteCompareStr(std::string_view A, std::string_view B);
// As ByteCompareStr with a-z read as A-Z on both sides.
int ByteCompareText(std::string_view A, std::string_view B);
// The 1-based position of the first occurrence of Sub in S that starts at or after Offset (1-based); 0 when
// Sub or S is empty, Offset is below 1 or past the end, or there is none.
ptrdiff_t BytePosEx(std::string_view Sub, std::string_view S, ptrdiff_t Offset = 1);
// Lower case, then the first byte a to z uppercased.
ByteString ByteSentenceCase(std::string_view S);
// As UnicodeTitleCase with the byte separators 00 to 26, 28 to 2E, 3C, 3F, 5B, 7B and B7 (so "a)b?c" gives
// "A)B?C"); only a to z are uppercased.
ByteString ByteTitleCase(std::string_view S);
// a-z and A-Z swap case; every other byte stays.
ByteString ByteInvertCase(std::string_view S);
ByteString ByteConvertCase(std::string_view S, CaseKind Kind);
ByteString ByteAdaptCase(std::string_view Found, std::string_view Replacement);

// Without any code page: the low byte of each code unit, and each byte as a code unit 0 to 255.
ByteString UnicodeToByteString(std::u16string_view S);
std::u16string ByteToUnicodeString(std::string_view S);

// --- Character tests and counts -----------------------------------------------------------------------------

// LF, VT, FF, CR, NEL (U+0085), U+2028 and U+2029.
constexpr bool IsLineBreakChar(char16_t C) {
  return (C >= 0x000A && C <= 0x000D) || C == 0x0085 || C == 0x2028 || C == 0x2029;
}
// True when every code unit is below 127 (DEL is not plain); true for "".
bool IsPlainASCII(std::u16string_view S);
// The number of code units of S[First..Last] (1-based, both included, clamped to S) whose category is not
// Mn, Mc or Me; 0 when Last is below First.
ptrdiff_t CountNonMarkChars(std::u16string_view S, ptrdiff_t First, ptrdiff_t Last);
// The text before the first code unit for which IsLineBreakChar holds; all of S when there is none.
std::u16string FirstLine(std::u16string_view S);

// --- Width folding ------------------------------------------------------------------------------------------

// The full-width form of C (the inverse of the <wide> decompositions, and the <narrow> decompositions of the
// half-width forms): space to U+3000, U+0021..U+007E to U+FF01..U+FF5E, half-width katakana and Hangul to
// their normal forms, a few Latin-1 signs to U+FFE0..U+FFE6; any other code unit unchanged.
char16_t CharToFullWidth(char16_t C);
std::u16string StringToFullWidth(std::u16string_view S);

// --- Line breaks in strings ---------------------------------------------------------------------------------
// A line break is CR LF (one break), LF, CR, FF, NEL, U+2028 or U+2029; VT is none here. Pos is 1-based; a
// Pos below 1 is read as 1.

// Moves Pos to the first line break at or after it: onto an LF, FF, NEL, U+2028 or U+2029, onto a lone CR,
// or onto the LF of a CR LF. Without a break Pos ends at length of S + 1.
void SkipToLineBreak(std::u16string_view S, ptrdiff_t& Pos);
// The same scan, also giving the kind: lbCRLF with Pos on the LF, lbCR for a lone CR, lbLF, lbFF, lbNEL, lbLS,
// lbPS; lbNone (and Pos = length + 1) when none is left.
void NextLineBreak(std::u16string_view S, ptrdiff_t& Pos, TLineBreakKind& Kind);
// The same scan limited to Pos <= Last: Length 2 for CR LF (Pos on the LF, which counts only when it lies at
// or before Last), 1 for any other break, 0 when there is none (Pos = Last + 1). A Last beyond S scans to the
// end of S only.
void FindLineBreakIn(std::u16string_view S, ptrdiff_t& Pos, ptrdiff_t Last, ptrdiff_t& Length);

// Copies of S with every line break written as CR LF, LF or CR; FF is kept as it is in all three.
std::u16string LineBreaksToCRLF(std::u16string_view S);
std::u16string LineBreaksToLF(std::u16string_view S);
std::u16string LineBreaksToCR(std::u16string_view S);

// --- Other tools --------------------------------------------------------------------------------------------

// S without leading and trailing code units below U+0021 or equal to '"'; "" when nothing else is left.
std::u16string TrimSpacesAndQuotes(std::u16string_view S);
// The value of a hexadecimal digit (0-9, A-F, a-f), or -1 for any other character.
int HexDigitValue(char16_t C);
// Two upper-case hexadecimal digits per byte, no separators.
std::u16string BytesToHex(std::string_view B);
// Hexadecimal digits (0-9, A-F, a-f) taken in pairs, high digit first; every other character is skipped and
// a digit left over at the end is dropped. "4a 6B7" gives the bytes 4A 6B.
ByteString HexToBytes(std::u16string_view S);
// The short text of a byte count: "N B" below 1,024 (negative values included), then kB, MB and GB with
// 2 decimals below 10 units, 1 decimal below 100 units and none from 100 units on (integer part truncated);
// decimals are rounded half away from zero and written after DecimalSeparator. No unit above GB.
std::u16string FormatByteSize(int64_t N, char16_t DecimalSeparator = plat::DecimalSeparator());
