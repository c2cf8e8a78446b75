// Reading rules of the East Asian formats that mix one-byte and multi-byte characters: the Windows
// double-byte code pages (100 to 103) with Mac Japanese (195) and Mac Chinese Traditional (191), the EUC
// formats (104 to 108), Mac Chinese Simplified (190) and Mac Korean (196).
//
// Templates over a fetch cursor (VQEditDataFetch.h), called by the common readers after they fetched the
// first byte b0 (forward) or the last byte c (backward) of a character. Forward reading is the rule set of
// text/VQMultiByteReading.h, which the whole-string decoders share. Backward reading and alignment live here:
// without state between calls they decide a byte's role from the bytes before it, so the double-byte
// formats and Mac Chinese Simplified count the run of lead bytes before the position, EUC and Mac Korean the
// run of graphic bytes. The look-back is as long as that run and no longer. Nothing here allocates.
#pragma once

#include <array>
#include <cassert>
#include <cstdint>

#include "text/VQEditDataFormats.h"
#include "text/VQMultiByteReading.h"
#include "textbuffer/VQEditDataFetch.h"

// The character starting with b0, which F has already fetched; F moves past the bytes the character uses.
template <class F>
char16_t ReadNextCharCJK(F& fetch, TVQEditDataFormat format, uint8_t b0) {
  assert(MultiByteDataFormats.Contains(format) && "not a double-byte or EUC format");
  return ReadNextMultiByteChar(fetch, format, b0);
}

// ---- backward, one rule per family; F stands on c and moves to the start of the character ----
//
// Backward reading gives exactly the characters that forward reading gives, read in the other order: each
// rule finds the nearest byte before c that must start a character and pairs the bytes from there on as
// forward reading would. It takes the offset after c to be the end of a character, as it is when reading
// goes back from the end or from an aligned offset. A byte fetched again is tested before it is decoded: a
// cursor that missed (the block window) gives 0 for it, and the caller discards that read.

// The byte at `offset`; F is left after it.
template <class F>
uint8_t ByteAt(F& fetch, int64_t offset) {
  fetch.SetOffset(offset);
  return fetch.FetchNextByte();
}

// Double-byte formats: c that is no trail byte reads alone. Otherwise the byte d before c leads c when the
// run of lead bytes that ends at d is odd: the byte before the run is no lead byte, so it ends a character,
// and every lead byte is also a trail byte, so the run pairs up from its start. 81 81 81 41 in 936 ends with
// the pair 81 41 while 81 81 41 ends with 0x41 alone.
template <class F>
char16_t ReadPrevDoubleByteChar(F& fetch, const TDoubleByteFormatTables& tables, uint8_t c) {
  const int64_t at = fetch.Offset();
  if (at == 0 || !IsDoubleByteTrail(tables, c)) return (*tables.Single)[c];
  const TByteRun run = ByteRunBefore(fetch, at, [&tables](uint8_t b) { return IsDoubleByteLead(tables, b); });
  if (run.Length % 2 == 0) {
    fetch.SetOffset(at);
    return (*tables.Single)[c];
  }
  const uint8_t d = ByteAt(fetch, at - 1);
  fetch.SetOffset(at - 1);
  return IsDoubleByteLead(tables, d) ? DoubleBytePair(tables, d, c) : c;
}

// EUC: only graphic bytes trail, so every other byte starts a character, and a graphic run pairs up from its
// start unless the byte before it opens a longer unit: 0x8E in EUC-JP takes one graphic byte, 0x8F in
// EUC-JP-212 two, 0x8E in EUC-TW three (each only when that many follow). The number of graphic bytes the
// byte `stop` takes, 0 when it opens no unit.
constexpr int64_t EUCUnitTail(TVQEditDataFormat format, uint8_t stop) {
  if (stop == 0x8E && (format == dfEucJp || format == dfEucJp212)) return 1;
  if (stop == 0x8F && format == dfEucJp212) return 2;
  if (stop == 0x8E && format == dfEucTw) return 3;
  return 0;
}

// The character of an EUC unit that starts with `open` at `q` and ends with c; F is left anywhere.
template <class F>
char16_t DecodeEUCUnit(F& fetch, TVQEditDataFormat format, int64_t q, uint8_t c) {
  if (format == dfEucTw) {
    const uint8_t p = ByteAt(fetch, q + 1), r1 = ByteAt(fetch, q + 2);
    return IsEUCGraphic(p) && IsEUCGraphic(r1) ? DecodeEUCTWPlane(p, r1, c) : c;
  }
  if (ByteAt(fetch, q) == 0x8F) {
    const uint8_t t1 = ByteAt(fetch, q + 1);
    return IsEUCGraphic(t1) ? DecodeEUCJP212(t1, c) : c;
  }
  return c <= 0xDF ? static_cast<char16_t>(c + 0xFEC0) : EUCRawPair(0x8E, c);
}

// The pair (d, c) of two graphic bytes.
inline char16_t DecodeEUCPair(TVQEditDataFormat format, uint8_t d, uint8_t c) {
  switch (format) {
    case 104:
    case 105: return DecodeEUCJPPair(d, c);
    case 106: return DecodeEUCKRPair(d, c);
    case 107: return DecodeEUCCNPair(d, c);
    default: return DecodeEUCTWPair(d, c);
  }
}

// EUC: c outside the graphic bytes, or at offset 0, is its raw byte. Otherwise the graphic run before c
// decides: a unit opened just before the run ends at c when c is its last byte; after a complete unit, or
// from the run's start, the graphic bytes pair up, and c pairs with the byte before it when an odd number of
// them stands before c.
template <class F>
char16_t ReadPrevEUCChar(F& fetch, TVQEditDataFormat format, uint8_t c) {
  const int64_t at = fetch.Offset();
  if (at == 0 || !IsEUCGraphic(c)) return c;
  const TByteRun run = ByteRunBefore(fetch, at, IsEUCGraphic);
  int64_t paired = run.Length;
  if (!run.AtStart) {
    const int64_t q = at - 1 - run.Length, tail = EUCUnitTail(format, run.Stop);
    if (tail > 0 && run.Length + 1 == tail) {
      const char16_t unit = DecodeEUCUnit(fetch, format, q, c);
      fetch.SetOffset(q);
      return unit;
    }
    if (tail > 0 && run.Length + 1 > tail) paired = run.Length - tail;
  }
  if (paired % 2 == 0) {
    fetch.SetOffset(at);
    return c;
  }
  const uint8_t d = ByteAt(fetch, at - 1);
  fetch.SetOffset(at - 1);
  return IsEUCGraphic(d) ? DecodeEUCPair(format, d, c) : c;
}

// Mac Chinese Simplified: a graphic c pairs with the byte before it when the run of leads (0xA1..0xFC) that
// ends there is odd; the byte before the run is no lead, so it ends a character. Otherwise c reads alone.
template <class F>
char16_t ReadPrevMacChineseSimplifiedChar(F& fetch, uint8_t c) {
  const int64_t at = fetch.Offset();
  if (!IsEUCGraphic(c) || at == 0) return MacChineseSimplifiedSingleByte(c);
  if (ByteRunBefore(fetch, at, IsMacChineseSimplifiedLead).Length % 2 == 0) {
    fetch.SetOffset(at);
    return MacChineseSimplifiedSingleByte(c);
  }
  const uint8_t d = ByteAt(fetch, at - 1);
  fetch.SetOffset(at - 1);
  return IsMacChineseSimplifiedLead(d) ? DecodeEUCCNPair(d, c) : c;
}

// Mac Korean: every lead (0xA1..0xFE) takes every graphic byte, so a graphic run pairs up from its start
// (the byte before it ends a character). c pairs with the byte d before it when the run ending at d is odd,
// a second byte 0x41..0xA0 only when d is a symbol-row lead 0xA1..0xA9.
template <class F>
char16_t ReadPrevMacKoreanChar(F& fetch, uint8_t c) {
  const int64_t at = fetch.Offset();
  if (c < 0x41 || c == 0xFF) return MacKoreanSingleByte(c);
  const char16_t alone = c < 0xA1 ? MacKoreanSingleByte(c) : char16_t{c};
  if (at == 0) return alone;
  if (ByteRunBefore(fetch, at, IsEUCGraphic).Length % 2 == 1) {
    const uint8_t d = ByteAt(fetch, at - 1);
    if (IsMacKoreanPair(d, c)) {
      fetch.SetOffset(at - 1);
      return DecodeMacKoreanPair(d, c);
    }
  }
  fetch.SetOffset(at);
  return alone;
}

// The character ending with c, which F has already fetched (F now stands on c); F moves to its start.
template <class F>
char16_t ReadPrevCharCJK(F& fetch, TVQEditDataFormat format, uint8_t c) {
  assert(MultiByteDataFormats.Contains(format) && "not a double-byte or EUC format");
  if (IsDoubleByteDataFormat(format)) return ReadPrevDoubleByteChar(fetch, DoubleByteFormatTables(format), c);
  switch (format) {
    case dfEucJp:
    case dfEucJp212:
    case dfEucKr:
    case dfEucCn:
    case dfEucTw: return ReadPrevEUCChar(fetch, format, c);
    case dfMacChineseSimp: return ReadPrevMacChineseSimplifiedChar(fetch, c);
    case dfMacKorean: return ReadPrevMacKoreanChar(fetch, c);
  }
  return c;
}

// The boundary for an offset P with 0 < P < size: P itself when no character starts before P and
// contains the byte at P; otherwise the end of that character (forward) or its start. F may be moved.
//
// The same runs decide as in backward reading. Double-byte formats: P is inside when the byte at P is a
// trail byte and the run of lead bytes ending at P - 1 is odd. EUC formats look only at a graphic byte at P:
// inside a unit opened just before the graphic run when the unit is complete (its end, at most the size, or
// its start is the target), otherwise inside a pair when an odd number of paired graphic bytes precedes P.
template <class F>
int64_t AlignOffsetCJK(F& fetch, TVQEditDataFormat format, int64_t p, bool forward) {
  assert(MultiByteDataFormats.Contains(format) && "not a double-byte or EUC format");
  const int64_t adjusted = forward ? p + 1 : p - 1;
  const uint8_t at = ByteAt(fetch, p);
  if (IsDoubleByteDataFormat(format)) {
    const TDoubleByteFormatTables& tables = DoubleByteFormatTables(format);
    if (!IsDoubleByteTrail(tables, at)) return p;
    const TByteRun run = ByteRunBefore(fetch, p, [&tables](uint8_t b) { return IsDoubleByteLead(tables, b); });
    return run.Length % 2 == 1 ? adjusted : p;
  }
  if (format == dfMacKorean && at >= 0x41 && at <= 0xA0) {
    // A second byte of the symbol rows: inside when the lead before it starts a pair.
    const uint8_t d = ByteAt(fetch, p - 1);
    if (d < 0xA1 || d > 0xA9) return p;
    return ByteRunBefore(fetch, p, IsEUCGraphic).Length % 2 == 1 ? adjusted : p;
  }
  if (!IsEUCGraphic(at)) return p;
  if (format == dfMacChineseSimp)
    return ByteRunBefore(fetch, p, IsMacChineseSimplifiedLead).Length % 2 == 1 ? adjusted : p;
  const TByteRun run = ByteRunBefore(fetch, p, IsEUCGraphic);
  int64_t paired = run.Length;
  if (!run.AtStart) {
    const int64_t q = p - 1 - run.Length, tail = EUCUnitTail(format, run.Stop);
    bool complete = tail > 0 && q + tail < fetch.Size();
    for (int64_t o = p + 1; complete && o <= q + tail; ++o) complete = IsEUCGraphic(ByteAt(fetch, o));
    if (complete && p <= q + tail) return forward ? q + tail + 1 : q;
    if (complete) paired = run.Length - tail;
  }
  return paired % 2 == 1 ? adjusted : p;
}
