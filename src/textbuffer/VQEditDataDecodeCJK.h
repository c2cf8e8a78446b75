// Reading rules of the East Asian formats that mix one-byte and multi-byte characters: the Windows
// double-byte code pages (100 to 103) with Mac Japanese (195) and Mac Chinese Traditional (191), the EUC
// formats (104 to 108), Mac Chinese Simplified (190) and Mac Korean (196).
//
// Templates over a fetch cursor (VQEditDataFetch.h), called by the common readers after they fetched the
// first byte b0 (forward) or the last byte c (backward) of a character.
//
// PLACEHOLDER: until these rules are written, every byte reads as its raw byte and every offset is a
// boundary.
#pragma once

#include <cstdint>

#include "text/VQEditDataFormats.h"
#include "textbuffer/VQEditDataFetch.h"

constexpr bool IsCJKReadingFormat(int format) {
  return (format >= 100 && format <= 108) || format == 190 || format == 191 || format == 195 || format == 196;
}

// The character starting with b0, which F has already fetched; F moves past the bytes the character uses.
template <class F>
char16_t ReadNextCharCJK(F& fetch, TVQEditDataFormat format, uint8_t b0) {
  (void)fetch, (void)format;
  return b0;
}

// The character ending with c, which F has already fetched (F now stands on c); F moves to its start.
template <class F>
char16_t ReadPrevCharCJK(F& fetch, TVQEditDataFormat format, uint8_t c) {
  (void)fetch, (void)format;
  return c;
}

// The boundary for an offset P with 0 < P < size: P itself when no character starts before P and
// contains the byte at P; otherwise the end of that character (forward) or its start. F may be moved.
template <class F>
int64_t AlignOffsetCJK(F& fetch, TVQEditDataFormat format, int64_t p, bool forward) {
  (void)fetch, (void)format, (void)forward;
  return p;
}
