// Reading rules of the East Asian formats that mix one-byte and multi-byte characters: the Windows
// double-byte code pages (100 to 103) with Mac Japanese (195) and Mac Chinese Traditional (191), the EUC
// formats (104 to 108), Mac Chinese Simplified (190) and Mac Korean (196).
//
// Templates over a fetch cursor (VQEditDataFetch.h), called by the common readers after they fetched the
// first byte b0 (forward) or the last byte c (backward) of a character. Forward reading is the rule set of
// text/VQMultiByteReading.h, which the whole-string decoders share. Backward reading and alignment live here:
// without state between calls they decide a byte's role from the bytes before it, so the double-byte
// formats, Mac Chinese Simplified and Mac Korean count the run of lead bytes before the position and the
// EUC alignment counts the run of graphic bytes. The look-back is as long as that run and no longer; backward
// EUC reading looks at most three bytes back. Nothing here allocates.
#pragma once

#include <algorithm>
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

// Double-byte formats: the byte d before c leads c when the run of lead bytes that ends at d is odd (the
// lead bytes pair up from the start of the run), so 81 81 81 41 in 936 ends with the pair 81 41 while
// 81 81 41 ends with 0x41 alone. A pair with a trail below 0x40 reads as its lead's raw byte.
template <class F>
char16_t ReadPrevDoubleByteChar(F& fetch, const TDoubleByteFormatTables& tables, uint8_t c) {
  const std::array<uint8_t, 256>& leads = *tables.LeadByteMap;
  const int64_t at = fetch.Offset();
  if (at == 0) return (*tables.Single)[c];
  const uint8_t d = fetch.FetchPrevByte();
  if (leads[d] == kNoLeadByte) {
    fetch.FetchNextByte();
    return (*tables.Single)[c];
  }
  const TByteRun run = ByteRunBefore(fetch, at, [&leads](uint8_t b) { return leads[b] != kNoLeadByte; });
  if (run.Length % 2 == 1) {
    fetch.SetOffset(at - 1);
    return DoubleBytePair(tables, d, c);
  }
  fetch.SetOffset(at);
  return (*tables.Single)[c];
}

// EUC: c outside the graphic bytes, or at offset 0, is its raw byte; otherwise the byte d before c leads it
// whenever it qualifies (no run is counted). EUC-JP-212 takes 0x8F two bytes back as the start of a
// JIS X 0212 character; EUC-TW takes 0x8E three bytes back, with a graphic plane byte, as a four-byte code.
template <class F>
char16_t ReadPrevEUCChar(F& fetch, TVQEditDataFormat format, uint8_t c) {
  const int64_t at = fetch.Offset();
  if (at == 0 || !IsEUCGraphic(c)) return c;
  const uint8_t d = fetch.FetchPrevByte();
  switch (format) {
    case dfEucJp:
    case dfEucJp212:
      if (d == 0x8E) return c <= 0xDF ? static_cast<char16_t>(c + 0xFEC0) : EUCRawPair(d, c);
      if (!IsEUCGraphic(d)) break;
      if (format == dfEucJp212 && at >= 2) {
        if (fetch.FetchPrevByte() == 0x8F) return DecodeEUCJP212(d, c);
        fetch.FetchNextByte();
      }
      return DecodeEUCJPPair(d, c);
    case dfEucKr:
      if (IsEUCGraphic(d)) return DecodeEUCKRPair(d, c);
      break;
    case dfEucCn:
      if (IsEUCGraphic(d)) return DecodeEUCCNPair(d, c);
      break;
    case dfEucTw:
      if (!IsEUCGraphic(d)) break;
      if (at >= 3) {
        const uint8_t p = fetch.FetchPrevByte();
        if (IsEUCGraphic(p) && fetch.FetchPrevByte() == 0x8E) return DecodeEUCTWPlane(p, d, c);
        fetch.SetOffset(at - 1);
      }
      return DecodeEUCTWPair(d, c);
  }
  fetch.SetOffset(at);
  return c;
}

// Mac Chinese Simplified: 0xFD and 0xFE after a lead byte read alone when the run of leads before them is
// even (the last lead belongs to an earlier pair); a graphic c after a lead always pairs with it.
template <class F>
char16_t ReadPrevMacChineseSimplifiedChar(F& fetch, uint8_t c) {
  const int64_t at = fetch.Offset();
  if (!IsEUCGraphic(c) || at == 0) return MacChineseSimplifiedSingleByte(c);
  const uint8_t d = fetch.FetchPrevByte();
  if (!IsMacChineseSimplifiedLead(d)) {
    fetch.FetchNextByte();
    return MacChineseSimplifiedSingleByte(c);
  }
  if (c >= 0xFD && ByteRunBefore(fetch, at, IsMacChineseSimplifiedLead).Length % 2 == 0) {
    fetch.SetOffset(at);
    return MacChineseSimplifiedSingleByte(c);
  }
  fetch.SetOffset(at - 1);
  return DecodeEUCCNPair(d, c);
}

// Mac Korean: a second byte 0x41..0xA0 pairs with a symbol-row lead 0xA1..0xA9 before it only when the run of
// graphic bytes ending at that lead is odd; a graphic c pairs with any graphic byte before it.
template <class F>
char16_t ReadPrevMacKoreanChar(F& fetch, uint8_t c) {
  const int64_t at = fetch.Offset();
  if (c < 0x41 || c == 0xFF) return MacKoreanSingleByte(c);
  if (at == 0) return c < 0xA1 ? MacKoreanSingleByte(c) : c;
  const uint8_t d = fetch.FetchPrevByte();
  if (c < 0xA1) {
    if (d >= 0xA1 && d <= 0xA9 && ByteRunBefore(fetch, at, IsEUCGraphic).Length % 2 == 1) {
      fetch.SetOffset(at - 1);
      return MacKoreanSupplementCell(d, c);
    }
    fetch.SetOffset(at);
    return MacKoreanSingleByte(c);
  }
  if (IsEUCGraphic(d)) return DecodeMacKoreanPair(d, c);
  fetch.FetchNextByte();
  return c;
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
// The double-byte formats do not look at the byte at P: P is inside when the run of lead bytes ending at
// P - 1 is odd. The EUC formats look only at a graphic byte at P and count the graphic run before it; a run
// that starts right after 0x8F (105) or 0x8E (108) and is shorter than the rest of that three- or four-byte
// unit puts P inside the unit, whose end (at most the size) or start is the target.
template <class F>
int64_t AlignOffsetCJK(F& fetch, TVQEditDataFormat format, int64_t p, bool forward) {
  assert(MultiByteDataFormats.Contains(format) && "not a double-byte or EUC format");
  const int64_t adjusted = forward ? p + 1 : p - 1;
  if (IsDoubleByteDataFormat(format)) {
    const std::array<uint8_t, 256>& leads = *DoubleByteFormatTables(format).LeadByteMap;
    const TByteRun run = ByteRunBefore(fetch, p, [&leads](uint8_t b) { return leads[b] != kNoLeadByte; });
    return run.Length % 2 == 1 ? adjusted : p;
  }
  fetch.SetOffset(p);
  const uint8_t at = fetch.FetchNextByte();
  if (format == dfMacKorean && at >= 0x41 && at <= 0xA0) {
    // A second byte of the symbol rows: inside when the lead before it starts a pair.
    fetch.SetOffset(p);
    const uint8_t d = fetch.FetchPrevByte();
    if (d < 0xA1 || d > 0xA9) return p;
    return ByteRunBefore(fetch, p, IsEUCGraphic).Length % 2 == 1 ? adjusted : p;
  }
  if (!IsEUCGraphic(at)) return p;
  if (format == dfMacChineseSimp)
    return ByteRunBefore(fetch, p, IsMacChineseSimplifiedLead).Length % 2 == 1 ? adjusted : p;
  const TByteRun run = ByteRunBefore(fetch, p, IsEUCGraphic);
  bool inside = run.Length % 2 == 1;
  if (!run.AtStart && (format == dfEucJp || format == dfEucJp212 || format == dfEucTw) && run.Stop == 0x8E) {
    // After 0x8E the pairs start one byte later: 8E B1 is one character.
    const int64_t q = p - 1 - run.Length;
    if (format == dfEucTw && run.Length < 3) return forward ? std::min(q + 4, fetch.Size()) : q;
    inside = run.Length % 2 == 0;
  } else if (!run.AtStart && format == dfEucJp212 && run.Stop == 0x8F && run.Length < 2) {
    const int64_t q = p - 1 - run.Length;
    return forward ? std::min(q + 3, fetch.Size()) : q;
  }
  return inside ? adjusted : p;
}
