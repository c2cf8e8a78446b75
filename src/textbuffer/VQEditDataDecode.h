// The character reading rules of the byte buffers, written once over a fetch cursor (VQEditDataFetch.h).
//
// The memory buffer, the stream reader and the block buffer keep bytes in their stored data format and decode
// them here: UTF-8 with this system's rules for malformed sequences, UTF-16 and UTF-32 in both byte orders,
// the byte-per-character code pages through their decode tables, and raw bytes for every format without a
// rule of its own (0, CESU-8, the stateful formats, unnamed numbers). The double-byte/EUC formats and the
// escape/Indic/Vietnamese formats are handed to their own rule files, which use the same cursor.
//
// One character is always one UTF-16 code unit. A UTF-16 surrogate passes through as one unit; a code point
// above U+FFFF in UTF-32 or in a four-byte UTF-8 sequence reads as U+FFFD, so that it never matches the
// unrelated character its low bits would name.
//
// Each rule keeps no state between calls: whatever it needs is read again from the bytes around the position.
// Nothing here allocates or locks; the cursor is the only thing that touches storage.
#pragma once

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
};

// How a buffer aligns an offset inside a UTF-8 sequence backward: the memory buffer walks back to the nearest
// byte that is not a continuation byte; the other two step back one character from the sequence's end. Both
// give the character's start on well-formed text and differ on stray continuation bytes.
enum class TUtf8BackAlign { ToLeadByte, OneCharBack };

namespace vqdecode {

constexpr char16_t kReplacement = 0xFFFD;

constexpr bool IsContinuation(uint8_t b) { return b >= 0x80 && b <= 0xBF; }

// UTF-8 forward from the lead byte b0. A lead byte whose continuation bytes are missing inside the content
// takes zeros in their place (C3 28 gives U+00C0, then "("); a lead byte too close to the end, a stray
// continuation byte and F8..FF read as their raw byte.
template <class F>
char16_t Utf8Next(F& f, uint8_t b0) {
  if (b0 < 0x80) return b0;
  const int64_t left = f.Size() - f.Offset();
  if (b0 >= 0xC0 && b0 <= 0xDF && left >= 1) {
    const uint8_t b1 = f.FetchContinuationByte();
    return static_cast<char16_t>((b0 & 0x1F) << 6 | (b1 & 0x3F));
  }
  if (b0 >= 0xE0 && b0 <= 0xEF && left >= 2) {
    const uint8_t b1 = f.FetchContinuationByte();
    const uint8_t b2 = f.FetchContinuationByte();
    return static_cast<char16_t>((b0 & 0x0F) << 12 | (b1 & 0x3F) << 6 | (b2 & 0x3F));
  }
  if (b0 >= 0xF0 && b0 <= 0xF7 && left >= 3) {
    f.FetchContinuationByte(), f.FetchContinuationByte(), f.FetchContinuationByte();
    return kReplacement;  // always above U+FFFF
  }
  return b0;
}

// UTF-8 backward from the last byte c (the cursor stands on c). A sequence is taken only when its lead byte
// fits its length; otherwise c alone is the character, with its raw value.
template <class F>
char16_t Utf8Prev(F& f, uint8_t c) {
  if (!IsContinuation(c) || f.Offset() == 0) return c;
  const int64_t atC = f.Offset();
  const uint8_t d1 = f.FetchPrevByte();
  if (d1 >= 0xC0 && d1 <= 0xDF) return static_cast<char16_t>((d1 & 0x1F) << 6 | (c & 0x3F));
  if (IsContinuation(d1) && f.Offset() > 0) {
    const uint8_t d2 = f.FetchPrevByte();
    if (d2 >= 0xE0 && d2 <= 0xEF) return static_cast<char16_t>((d2 & 0x0F) << 12 | (d1 & 0x3F) << 6 | (c & 0x3F));
    if (IsContinuation(d2) && f.Offset() > 0) {
      const uint8_t d3 = f.FetchPrevByte();
      if (d3 >= 0xF0 && d3 <= 0xF7) return kReplacement;
    }
  }
  f.SetOffset(atC);
  return c;
}

// A UTF-32 value as one code unit.
constexpr char16_t Utf32Unit(uint32_t v) { return v > 0xFFFF ? kReplacement : static_cast<char16_t>(v); }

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

}  // namespace vqdecode

// Decodes the character that starts at the cursor and moves past it. Requires Offset() < Size().
template <class F>
[[gnu::always_inline]] inline char16_t ReadNextCharOf(F& f, TVQEditDataFormat format) {
  const uint8_t b0 = f.FetchNextByte();
  switch (format) {
    case dfUtf8: return vqdecode::Utf8Next(f, b0);
    case dfUtf16LE: return static_cast<char16_t>(f.FetchNextByte() << 8 | b0);
    case dfUtf16BE: return static_cast<char16_t>(b0 << 8 | f.FetchNextByte());
    case dfUtf32LE: {
      const uint32_t b1 = f.FetchNextByte(), b2 = f.FetchNextByte(), b3 = f.FetchNextByte();
      return vqdecode::Utf32Unit(b3 << 24 | b2 << 16 | b1 << 8 | b0);
    }
    case dfUtf32BE: {
      const uint32_t b1 = f.FetchNextByte(), b2 = f.FetchNextByte(), b3 = f.FetchNextByte();
      return vqdecode::Utf32Unit(uint32_t{b0} << 24 | b1 << 16 | b2 << 8 | b3);
    }
    default: break;
  }
  if (MultiByteDataFormats.Contains(format) || IsEscapeIndicReadingFormat(format))
    return vqdecode::NextCJKOrEscape(f, format, b0);
  return vqdecode::SingleByteChar(format, b0);
}

// Decodes the character that ends at the cursor and moves to its start. Requires Offset() > 0.
template <class F>
[[gnu::always_inline]] inline char16_t ReadPrevCharOf(F& f, TVQEditDataFormat format) {
  const uint8_t c = f.FetchPrevByte();
  switch (format) {
    case dfUtf8: return vqdecode::Utf8Prev(f, c);
    case dfUtf16LE: return static_cast<char16_t>(c << 8 | f.FetchPrevByte());
    case dfUtf16BE: return static_cast<char16_t>(f.FetchPrevByte() << 8 | c);
    case dfUtf32LE: {
      const uint32_t b2 = f.FetchPrevByte(), b1 = f.FetchPrevByte(), b0 = f.FetchPrevByte();
      return vqdecode::Utf32Unit(uint32_t{c} << 24 | b2 << 16 | b1 << 8 | b0);
    }
    case dfUtf32BE: {
      const uint32_t b2 = f.FetchPrevByte(), b1 = f.FetchPrevByte(), b0 = f.FetchPrevByte();
      return vqdecode::Utf32Unit(b0 << 24 | b1 << 16 | b2 << 8 | c);
    }
    default: break;
  }
  if (MultiByteDataFormats.Contains(format) || IsEscapeIndicReadingFormat(format))
    return vqdecode::PrevCJKOrEscape(f, format, c);
  return vqdecode::SingleByteChar(format, c);
}

// Moves forward by Count characters, never past the size; a Count of 0 or less moves nothing. Fixed widths
// move by arithmetic without reading a byte.
template <class F>
void SkipForwardOf(F& f, const TVQReadFormat& rf, int64_t count) {
  if (count <= 0) return;
  if (rf.FixedCharWidth > 0) {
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
  if (rf.FixedCharWidth > 0) {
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
// character, its end (forward) or its start. The cursor may be moved; the result is what counts.
template <class F>
int64_t AlignOffsetOf(F& f, const TVQReadFormat& rf, int64_t p, bool forward, TUtf8BackAlign utf8Back) {
  const int64_t size = f.Size();
  if (p <= 0 || size <= 0) return 0;
  if (p >= size) return size;
  const TVQEditDataFormat format = rf.Format;
  if (format == dfUtf8) {
    f.SetOffset(p);
    // Only the byte at P decides; no fetch is needed when it starts a character.
    const uint8_t atP = f.FetchNextByte();
    if (!vqdecode::IsContinuation(atP)) return p;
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
  return forward ? p - inside + w : p - inside;
}
