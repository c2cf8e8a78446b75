// The character reading rules of the byte buffers, written once over a fetch cursor (VQEditDataFetch.h).
//
// The memory buffer, the stream reader and the block buffer keep bytes in their stored data format and decode
// them here: UTF-8 with this system's rules for malformed sequences, UTF-16 and UTF-32 in both byte orders,
// the byte-per-character code pages through their decode tables, and raw bytes for every format without a
// rule of its own (0, CESU-8, the stateful formats, unnamed numbers). The double-byte/EUC formats and the
// escape/Indic/Vietnamese formats are handed to their own rule files, which use the same cursor.
//
// One read is always one UTF-16 code unit. A UTF-16 surrogate passes through as one unit. A character beyond
// U+FFFF stored as a well-formed four-byte UTF-8 sequence or as a UTF-32 value reads as its surrogate pair, high
// then low, exactly as a UTF-16 buffer holding it reads: the high surrogate spans the sequence's first two bytes,
// the low one its last two. The position between the halves is therefore the offset of the sequence's third byte
// (sequence start + 2, for UTF-8 and UTF-32 alike). The reading and alignment rules accept that offset as a
// boundary and no other offset inside the sequence: reading forward from it gives the low surrogate, reading
// backward to it gives the low surrogate and reading backward from it the high one. Edits and raw byte copies
// never cut a stored character there: they take the sequence's start instead (TVQEditorData::AlignToStoredChar).
// Malformed sequences keep their byte rules: an overlong UTF-8 form (C0 AF, E0 80 AF, F0 80 80 AF) reads as its
// lead byte's raw value with each following byte on its own, a truncated four-byte sequence or one above
// U+10FFFF as U+FFFD, and a UTF-32 value above U+10FFFF as U+FFFD. Reading backward gives the characters reading
// forward gives, over the same bytes, also where a sequence is cut short.
//
// Each rule keeps no state between calls: whatever it needs is read again from the bytes around the position.
// Nothing here allocates or locks; the cursor is the only thing that touches storage.
#pragma once

#include <algorithm>
#include <cstdint>

#include "text/VQEditDataFormats.h"
#include "text/VQEditMappings8bit.h"
#include "textbuffer/VQEditDataDecodeCJK.h"
#include "textbuffer/VQEditDataDecodeEscapeIndic.h"
#include "textbuffer/VQEditDataFetch.h"

// What the rules need to know of a buffer's format: the number and the widths that ApplyFormat derived.
struct TVQReadFormat {
  TVQEditDataFormat Format = dfBytes;
  int32_t FixedCharWidth = 1;  // 0 for the variable-width formats
  int32_t MaxCharWidth = 1;    // 1 marks the byte-per-character formats
  // Whether every code unit takes FixedCharWidth bytes, so that skips go by arithmetic. Not in UTF-32, whose
  // 4-byte unit holds one or two code units.
  bool SkipsByArithmetic() const { return FixedCharWidth == 1 || FixedCharWidth == 2; }
};

// How a buffer aligns an offset inside a UTF-8 sequence backward: the memory buffer walks back to the nearest
// byte that is not a continuation byte; the other two step back one character from the sequence's end. Both
// give the character's start on well-formed text and differ on stray continuation bytes.
enum class TUtf8BackAlign { ToLeadByte, OneCharBack };

namespace vqdecode {

constexpr char16_t kReplacement = 0xFFFD;

constexpr bool IsContinuation(uint8_t b) { return b >= 0x80 && b <= 0xBF; }

constexpr bool IsSupplementary(uint32_t cp) { return cp >= 0x10000 && cp <= 0x10FFFF; }
constexpr char16_t HighSurrogateOf(uint32_t cp) { return static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)); }
constexpr char16_t LowSurrogateOf(uint32_t cp) { return static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)); }

// The code point of the four bytes b0..b3 when they are a well-formed UTF-8 sequence of a character beyond
// U+FFFF (lead F0..F4, three continuation bytes, no overlong form, not above U+10FFFF); 0 otherwise.
constexpr uint32_t Utf8Supplementary(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
  if (b0 < 0xF0 || b0 > 0xF4 || !IsContinuation(b1) || !IsContinuation(b2) || !IsContinuation(b3)) return 0;
  const uint32_t cp = uint32_t(b0 & 0x07) << 18 | uint32_t(b1 & 0x3F) << 12 | uint32_t(b2 & 0x3F) << 6 | (b3 & 0x3F);
  return IsSupplementary(cp) ? cp : 0;
}

// The code point of the well-formed four-byte sequence that starts at offset s, or 0. The cursor is left at
// s + 4 when there is one, anywhere otherwise.
template <class F>
uint32_t Utf8SupplementaryAt(F& f, int64_t s) {
  if (s < 0 || s + 4 > f.Size()) return 0;
  f.SetOffset(s);
  const uint8_t b0 = f.FetchNextByte();
  if (b0 < 0xF0 || b0 > 0xF4) return 0;
  const uint8_t b1 = f.FetchNextByte(), b2 = f.FetchNextByte(), b3 = f.FetchNextByte();
  return Utf8Supplementary(b0, b1, b2, b3);
}

// The start of the well-formed four-byte sequence that holds offset p strictly inside (start < p < start + 4),
// or -1. Only the bytes around p are read.
template <class F>
int64_t Utf8SupplementaryStartAround(F& f, int64_t p) {
  for (int64_t s = p - 1; s >= p - 3 && s >= 0; --s) {
    f.SetOffset(s);
    const uint8_t b = f.FetchNextByte();
    if (IsContinuation(b)) continue;
    return Utf8SupplementaryAt(f, s) ? s : -1;
  }
  return -1;
}

// Forward from a continuation byte b0 (the cursor just past it): at the position between the halves of a
// supplementary character the low surrogate, moving past the sequence; otherwise a stray byte, its raw value.
template <class F>
[[gnu::noinline]] char16_t Utf8ContinuationNext(F& f, uint8_t b0) {
  const int64_t at = f.Offset() - 1;
  if (const uint32_t cp = Utf8SupplementaryAt(f, at - 2); cp && at + 2 <= f.Size()) {
    f.SetOffset(at + 2);
    return LowSurrogateOf(cp);
  }
  f.SetOffset(at + 1);
  return b0;
}

// Forward from a lead byte F0..F7 with three more bytes in the content (the cursor just past it).
template <class F>
[[gnu::noinline]] char16_t Utf8FourByteNext(F& f, uint8_t b0) {
  const int64_t at = f.Offset();
  const uint8_t b1 = f.FetchContinuationByte(), b2 = f.FetchContinuationByte(), b3 = f.FetchContinuationByte();
  if (const uint32_t cp = Utf8Supplementary(b0, b1, b2, b3)) {
    f.SetOffset(at + 1);  // the position between the halves: the third byte
    return HighSurrogateOf(cp);
  }
  // Missing continuation bytes count as zeros, as for the shorter sequences.
  const uint32_t cp = uint32_t(b0 & 0x07) << 18 | uint32_t(b1 & 0x3F) << 12 | uint32_t(b2 & 0x3F) << 6 | (b3 & 0x3F);
  if (cp < 0x10000) {  // overlong: a malformed lead byte
    f.SetOffset(at);
    return b0;
  }
  return kReplacement;  // truncated inside the content, or above U+10FFFF
}

// UTF-8 forward from the lead byte b0. A lead byte whose continuation bytes are missing inside the content
// takes zeros in their place (C3 28 gives U+00C0, then "("); a lead byte too close to the end, a stray
// continuation byte, F8..FF and the lead byte of an overlong form read as their raw byte.
template <class F>
char16_t Utf8Next(F& f, uint8_t b0) {
  if (b0 < 0x80) return b0;
  const int64_t left = f.Size() - f.Offset();
  if (b0 >= 0xC2 && b0 <= 0xDF && left >= 1) {
    const uint8_t b1 = f.FetchContinuationByte();
    return static_cast<char16_t>((b0 & 0x1F) << 6 | (b1 & 0x3F));
  }
  if (b0 >= 0xE0 && b0 <= 0xEF && left >= 2) {
    const uint8_t b1 = f.FetchContinuationByte();
    if (b0 == 0xE0 && b1 < 0xA0) [[unlikely]] {  // overlong (or missing): the lead byte alone
      if (b1) f.FetchPrevByte();
      return b0;
    }
    const uint8_t b2 = f.FetchContinuationByte();
    return static_cast<char16_t>((b0 & 0x0F) << 12 | (b1 & 0x3F) << 6 | (b2 & 0x3F));
  }
  if (b0 >= 0xF0 && b0 <= 0xF7 && left >= 3) return Utf8FourByteNext(f, b0);
  if (IsContinuation(b0)) return Utf8ContinuationNext(f, b0);
  return b0;
}

// Backward from the second byte c of a four-byte sequence whose lead byte d1 stands just before it (the cursor
// on d1): at the position between the halves, the high surrogate with the cursor on the lead byte; otherwise 0.
template <class F>
[[gnu::noinline]] char16_t Utf8HighHalfPrev(F& f) {
  const int64_t s = f.Offset();
  if (const uint32_t cp = Utf8SupplementaryAt(f, s)) {
    f.SetOffset(s);
    return HighSurrogateOf(cp);
  }
  return 0;
}

// Backward over a four-byte sequence d3 d2 d1 c (the cursor on d3): the low surrogate of a supplementary
// character with the cursor between the halves; U+FFFD for a value above U+10FFFF with the cursor on d3; 0 for an
// overlong form, which is no sequence.
template <class F>
[[gnu::noinline]] char16_t Utf8FourBytePrev(F& f, uint8_t d3, uint8_t d2, uint8_t d1, uint8_t c) {
  if (const uint32_t cp = Utf8Supplementary(d3, d2, d1, c)) {
    f.SetOffset(f.Offset() + 2);
    return LowSurrogateOf(cp);
  }
  const uint32_t cp = uint32_t(d3 & 0x07) << 18 | uint32_t(d2 & 0x3F) << 12;
  return cp < 0x10000 ? 0 : kReplacement;
}

// Backward from c (its offset atC) where no well-formed sequence ends at it: the bytes that reading forward takes
// as the character ending with c, and its value as reading forward gives it. A lead byte whose continuation bytes
// are cut short by another byte reads forward over the bytes it has (C3 28: U+00C0 over C3; E9 AF 40: U+9BC0 over
// E9 AF; F0 9F 41: U+FFFD over F0 9F), and backward over the same ones; a lead byte with none after it reads as
// forward reading reads it alone. Any other c is a character of its own, its raw value. The cursor ends on the
// character's first byte.
template <class F>
[[gnu::noinline]] char16_t Utf8CutPrev(F& f, int64_t atC, uint8_t c) {
  // Every byte that is no continuation byte starts a character: the nearest one at most three bytes back.
  int64_t lead = atC;
  if (IsContinuation(c)) {
    f.SetOffset(atC);
    for (int back = 0; back < 3 && f.Offset() > 0; ++back)
      if (!IsContinuation(f.FetchPrevByte())) {
        lead = f.Offset();
        break;
      }
  }
  f.SetOffset(lead);
  const char16_t value = Utf8Next(f, f.FetchNextByte());
  if (f.Offset() == atC + 1) {
    f.SetOffset(lead);
    return value;
  }
  f.SetOffset(atC);
  return c;
}

// UTF-8 backward from the last byte c (the cursor stands on c). A well-formed sequence is taken when its lead
// byte fits its length and it is no overlong form; otherwise the bytes and the value are those of reading forward
// (Utf8CutPrev), so both directions see the same characters.
template <class F>
char16_t Utf8Prev(F& f, uint8_t c) {
  if (c < 0x80) return c;
  if (!IsContinuation(c)) return Utf8CutPrev(f, f.Offset(), c);
  if (f.Offset() == 0) return c;
  const int64_t atC = f.Offset();
  const uint8_t d1 = f.FetchPrevByte();
  if (d1 >= 0xC2 && d1 <= 0xDF) return static_cast<char16_t>((d1 & 0x1F) << 6 | (c & 0x3F));
  if (IsContinuation(d1) && f.Offset() > 0) {
    const uint8_t d2 = f.FetchPrevByte();
    if (d2 >= 0xE0 && d2 <= 0xEF && (d2 != 0xE0 || d1 >= 0xA0))
      return static_cast<char16_t>((d2 & 0x0F) << 12 | (d1 & 0x3F) << 6 | (c & 0x3F));
    if (IsContinuation(d2) && f.Offset() > 0) {
      const uint8_t d3 = f.FetchPrevByte();
      if (d3 >= 0xF0 && d3 <= 0xF7)
        if (const char16_t r = Utf8FourBytePrev(f, d3, d2, d1, c)) return r;
    }
  } else if (d1 >= 0xF0 && d1 <= 0xF4) {
    if (const char16_t r = Utf8HighHalfPrev(f)) return r;
  }
  return Utf8CutPrev(f, atC, c);
}

// UTF-32: the value of the unit that starts at offset u (LE for format 4, BE for 5); the cursor ends at u + 4.
template <class F>
uint32_t Utf32ValueAt(F& f, TVQEditDataFormat format, int64_t u) {
  f.SetOffset(u);
  const uint32_t b0 = f.FetchNextByte(), b1 = f.FetchNextByte(), b2 = f.FetchNextByte(), b3 = f.FetchNextByte();
  return format == dfUtf32LE ? b3 << 24 | b2 << 16 | b1 << 8 | b0 : b0 << 24 | b1 << 16 | b2 << 8 | b3;
}

// A UTF-32 value as one code unit: U+FFFD above U+10FFFF; a surrogate value passes through.
constexpr char16_t Utf32Unit(uint32_t v) { return v > 0xFFFF ? kReplacement : static_cast<char16_t>(v); }

// A UTF-32 read that does not start on a unit boundary (the position between the halves of a supplementary
// character, or an offset outside the contract): the unit that holds the position is read whole. From the
// position between the halves that is the low surrogate; elsewhere in a supplementary unit the half the offset
// lies in; otherwise the unit's character. Forward ends after the unit or between the halves, backward at its
// start or between the halves.
template <class F>
[[gnu::noinline]] char16_t Utf32Inside(F& f, TVQEditDataFormat format, int64_t at, bool forward) {
  const int64_t u = at & ~int64_t{3};
  const uint32_t v = Utf32ValueAt(f, format, u);
  if (!IsSupplementary(v)) {
    f.SetOffset(forward ? u + 4 : u);
    return Utf32Unit(v);
  }
  const bool low = forward ? at >= u + 2 : at > u + 2;
  f.SetOffset(forward ? (low ? u + 4 : u + 2) : (low ? u + 2 : u));
  return low ? LowSurrogateOf(v) : HighSurrogateOf(v);
}

// A value above U+FFFF read whole from a unit boundary: forward the high surrogate, stopping between the halves;
// backward the low one; U+FFFD above U+10FFFF. Out of line, so that the common reads stay small.
template <class F>
[[gnu::noinline]] char16_t Utf32AboveNext(F& f, uint32_t v) {
  if (!IsSupplementary(v)) return kReplacement;
  f.SetOffset(f.Offset() - 2);
  return HighSurrogateOf(v);
}
template <class F>
[[gnu::noinline]] char16_t Utf32AbovePrev(F& f, uint32_t v) {
  if (!IsSupplementary(v)) return kReplacement;
  f.SetOffset(f.Offset() + 2);
  return LowSurrogateOf(v);
}

template <class F>
[[gnu::always_inline]] inline char16_t Utf32Next(F& f, TVQEditDataFormat format, uint8_t b0) {
  if ((f.Offset() & 3) != 1) [[unlikely]]
    return Utf32Inside(f, format, f.Offset() - 1, true);
  const uint32_t b1 = f.FetchNextByte(), b2 = f.FetchNextByte(), b3 = f.FetchNextByte();
  const uint32_t v =
      format == dfUtf32LE ? b3 << 24 | b2 << 16 | b1 << 8 | b0 : uint32_t{b0} << 24 | b1 << 16 | b2 << 8 | b3;
  if (v <= 0xFFFF) [[likely]]
    return static_cast<char16_t>(v);
  return Utf32AboveNext(f, v);
}

template <class F>
[[gnu::always_inline]] inline char16_t Utf32Prev(F& f, TVQEditDataFormat format, uint8_t c) {
  if ((f.Offset() & 3) != 3) [[unlikely]]
    return Utf32Inside(f, format, f.Offset() + 1, false);
  const uint32_t d2 = f.FetchPrevByte(), d1 = f.FetchPrevByte(), d0 = f.FetchPrevByte();
  const uint32_t v =
      format == dfUtf32LE ? uint32_t{c} << 24 | d2 << 16 | d1 << 8 | d0 : d0 << 24 | d1 << 16 | d2 << 8 | c;
  if (v <= 0xFFFF) [[likely]]
    return static_cast<char16_t>(v);
  return Utf32AbovePrev(f, v);
}

// The character of one byte in a format without a multi-byte rule: its code page entry, else the raw byte.
inline char16_t SingleByteChar(TVQEditDataFormat format, uint8_t b) {
  const char16_t* table = SingleByteDecodeTableOf(format);
  return table ? table[b] : char16_t(b);
}

}  // namespace vqdecode

namespace vqdecode {

// The rule files' formats, kept out of line so that the common formats' reads inline into the buffers' loops.
template <class F>
[[gnu::noinline]] char16_t NextCJKOrEscape(F& f, TVQEditDataFormat format, uint8_t b0) {
  if (MultiByteDataFormats.Contains(format)) return ReadNextCharCJK(f, format, b0);
  return ReadNextCharEscapeIndic(f, format, b0);
}

template <class F>
[[gnu::noinline]] char16_t PrevCJKOrEscape(F& f, TVQEditDataFormat format, uint8_t c) {
  if (MultiByteDataFormats.Contains(format)) return ReadPrevCharCJK(f, format, c);
  return ReadPrevCharEscapeIndic(f, format, c);
}

// A unit of UTF-16 or UTF-32 cut short by the end of the content (a block buffer edited byte by byte; the
// constructors of every buffer drop such a unit) reads as one U+FFFD over its bytes, both ways, so that no read
// fetches past the end.
constexpr char16_t kCutUnitChar = 0xFFFD;

// Forward, after the first byte read: whether the unit of width bytes it lies in is cut short (the cursor then
// stands at the end). The byte may lie inside its unit: the position between the halves of a UTF-32 pair.
template <class F>
[[gnu::always_inline]] inline bool CutUnitAhead(F& f, int64_t width) {
  const int64_t at = f.Offset() - 1;
  if (at - at % width + width <= f.Size()) return false;
  f.SetOffset(f.Size());
  return true;
}

// Backward, at the end of the content: whether the last unit is cut short (the cursor then stands at its start).
template <class F>
[[gnu::always_inline]] inline bool CutUnitBehind(F& f, int64_t width) {
  const int64_t cut = f.Size() % width;
  if (cut == 0 || f.Offset() != f.Size()) return false;
  f.SetOffset(f.Size() - cut);
  return true;
}

}  // namespace vqdecode

// Decodes the character that starts at the cursor and moves past it. Requires Offset() < Size().
template <class F>
[[gnu::always_inline]] inline char16_t ReadNextCharOf(F& f, TVQEditDataFormat format) {
  const uint8_t b0 = f.FetchNextByte();
  switch (format) {
    case dfUtf8: return vqdecode::Utf8Next(f, b0);
    case dfUtf16LE:
      if (vqdecode::CutUnitAhead(f, 2)) return vqdecode::kCutUnitChar;
      return static_cast<char16_t>(f.FetchNextByte() << 8 | b0);
    case dfUtf16BE:
      if (vqdecode::CutUnitAhead(f, 2)) return vqdecode::kCutUnitChar;
      return static_cast<char16_t>(b0 << 8 | f.FetchNextByte());
    case dfUtf32LE:
    case dfUtf32BE:
      if (vqdecode::CutUnitAhead(f, 4)) return vqdecode::kCutUnitChar;
      return vqdecode::Utf32Next(f, format, b0);
    default: break;
  }
  if (MultiByteDataFormats.Contains(format) || IsEscapeIndicReadingFormat(format))
    return vqdecode::NextCJKOrEscape(f, format, b0);
  return vqdecode::SingleByteChar(format, b0);
}

// Decodes the character that ends at the cursor and moves to its start. Requires Offset() > 0.
template <class F>
[[gnu::always_inline]] inline char16_t ReadPrevCharOf(F& f, TVQEditDataFormat format) {
  if ((format == dfUtf16LE || format == dfUtf16BE   ? vqdecode::CutUnitBehind(f, 2)
       : format == dfUtf32LE || format == dfUtf32BE ? vqdecode::CutUnitBehind(f, 4)
                                                    : false))
    return vqdecode::kCutUnitChar;
  const uint8_t c = f.FetchPrevByte();
  switch (format) {
    case dfUtf8: return vqdecode::Utf8Prev(f, c);
    case dfUtf16LE: return static_cast<char16_t>(c << 8 | f.FetchPrevByte());
    case dfUtf16BE: return static_cast<char16_t>(f.FetchPrevByte() << 8 | c);
    case dfUtf32LE: return vqdecode::Utf32Prev(f, dfUtf32LE, c);
    case dfUtf32BE: return vqdecode::Utf32Prev(f, dfUtf32BE, c);
    default: break;
  }
  if (MultiByteDataFormats.Contains(format) || IsEscapeIndicReadingFormat(format))
    return vqdecode::PrevCJKOrEscape(f, format, c);
  return vqdecode::SingleByteChar(format, c);
}

// Moves forward by Count characters, never past the size; a Count of 0 or less moves nothing. Fixed widths
// of one code unit move by arithmetic without reading a byte.
template <class F>
void SkipForwardOf(F& f, const TVQReadFormat& rf, int64_t count) {
  if (count <= 0) return;
  if (rf.SkipsByArithmetic()) {
    const int64_t room = f.Size() - f.Offset();
    f.SetOffset(count >= room / rf.FixedCharWidth + 1 ? f.Size() : f.Offset() + count * rf.FixedCharWidth);
    return;
  }
  for (; count > 0 && f.Offset() < f.Size(); --count) ReadNextCharOf(f, rf.Format);
}

// Moves back by Count characters, never before 0.
template <class F>
void SkipBackwardOf(F& f, const TVQReadFormat& rf, int64_t count) {
  if (count <= 0) return;
  if (rf.SkipsByArithmetic()) {
    // A unit cut short at the end is one character of its own (as ReadPrevCharOf reads it).
    if (vqdecode::CutUnitBehind(f, rf.FixedCharWidth) && --count == 0) return;
    f.SetOffset(count >= f.Offset() / rf.FixedCharWidth + 1 ? 0 : f.Offset() - count * rf.FixedCharWidth);
    return;
  }
  for (; count > 0 && f.Offset() > 0; --count) ReadPrevCharOf(f, rf.Format);
}

// The next character as a byte. Byte-per-character formats give the raw byte undecoded (Windows 1252 0x80
// gives 0x80, not the euro sign) and true; the others decode, give the low 8 bits and true below 256.
template <class F>
bool ReadNextByteOf(F& f, const TVQReadFormat& rf, uint8_t& b) {
  if (rf.MaxCharWidth == 1) {
    b = f.FetchNextByte();
    return true;
  }
  const char16_t c = ReadNextCharOf(f, rf.Format);
  b = static_cast<uint8_t>(c);
  return c < 256;
}

template <class F>
bool ReadPrevByteOf(F& f, const TVQReadFormat& rf, uint8_t& b) {
  if (rf.MaxCharWidth == 1) {
    b = f.FetchPrevByte();
    return true;
  }
  const char16_t c = ReadPrevCharOf(f, rf.Format);
  b = static_cast<uint8_t>(c);
  return c < 256;
}

// The character boundary for an offset: clamped to 0 .. size first (an empty content gives 0); inside a
// character, its end (forward) or its start. The position between the halves of a supplementary character is a
// boundary; elsewhere inside its sequence, the half the offset lies in decides.
template <class F>
int64_t AlignOffsetOf(F& f, const TVQReadFormat& rf, int64_t p, bool forward, TUtf8BackAlign utf8Back) {
  const int64_t size = f.Size();
  if (p <= 0 || size <= 0) return 0;
  if (p >= size) return size;
  const TVQEditDataFormat format = rf.Format;
  // A supplementary sequence that starts at s and holds p: s, s + 2 (between the halves) and s + 4 are its
  // boundaries.
  auto inSupplementary = [p, forward](int64_t s) {
    if (p == s + 2) return p;
    if (p < s + 2) return forward ? s + 2 : s;
    return forward ? s + 4 : s + 2;
  };
  if (format == dfUtf8) {
    f.SetOffset(p);
    // Only the byte at P decides; no fetch is needed when it starts a character.
    const uint8_t atP = f.FetchNextByte();
    if (!vqdecode::IsContinuation(atP)) return p;
    if (const int64_t s = vqdecode::Utf8SupplementaryStartAround(f, p); s >= 0) return inSupplementary(s);
    f.SetOffset(p + 1);
    if (forward || utf8Back == TUtf8BackAlign::OneCharBack) {
      while (f.FetchContinuationByte() != 0) {
      }
      if (forward) return f.Offset();
      ReadPrevCharOf(f, format);
      return f.Offset();
    }
    f.SetOffset(p);
    while (f.Offset() > 0 && vqdecode::IsContinuation(f.FetchPrevByte())) {
    }
    return f.Offset();
  }
  if (MultiByteDataFormats.Contains(format)) {
    f.SetOffset(p);
    return AlignOffsetCJK(f, format, p, forward);
  }
  if (IsEscapeIndicReadingFormat(format)) {
    f.SetOffset(p);
    return AlignOffsetEscapeIndic(f, format, p, forward);
  }
  const int64_t w = rf.FixedCharWidth > 0 ? rf.FixedCharWidth : 1;
  const int64_t inside = p % w;
  if (inside == 0) return p;
  if ((format == dfUtf32LE || format == dfUtf32BE) &&
      vqdecode::IsSupplementary(vqdecode::Utf32ValueAt(f, format, p - inside)))
    return inSupplementary(p - inside);
  return forward ? std::min(size, p - inside + w) : p - inside;
}
