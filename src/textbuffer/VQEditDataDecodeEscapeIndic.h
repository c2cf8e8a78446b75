// Reading rules of the escape, Indic and Vietnamese formats: ASCII with escapes (140 to 143),
// ISCII (150 to 158), Mac Indic (192 to 194), VNI (160) and VIQR (161): one character may be a sequence
// of bytes that each also stand for a character of their own.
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

constexpr bool IsEscapeIndicReadingFormat(int format) {
  return (format >= 140 && format <= 143) || (format >= 150 && format <= 158) || format == 160 || format == 161 ||
         (format >= 192 && format <= 194);
}

// The character starting with b0, which F has already fetched; F moves past the bytes the character uses.
template <class F>
char16_t ReadNextCharEscapeIndic(F& fetch, TVQEditDataFormat format, uint8_t b0) {
  (void)fetch, (void)format;
  return b0;
}

// The character ending with c, which F has already fetched (F now stands on c); F moves to its start.
template <class F>
char16_t ReadPrevCharEscapeIndic(F& fetch, TVQEditDataFormat format, uint8_t c) {
  (void)fetch, (void)format;
  return c;
}

// The boundary for an offset P with 0 < P < size: P itself when no character starts before P and
// contains the byte at P; otherwise the end of that character (forward) or its start. F may be moved.
template <class F>
int64_t AlignOffsetEscapeIndic(F& fetch, TVQEditDataFormat format, int64_t p, bool forward) {
  (void)fetch, (void)format, (void)forward;
  return p;
}
