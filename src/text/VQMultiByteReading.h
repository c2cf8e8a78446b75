// Forward reading rules of the formats that mix one-byte and multi-byte characters: the Windows double-byte
// code pages (100 to 103) with Mac Chinese Traditional (191) and Mac Japanese (195), the EUC formats (104 to
// 108), Mac Chinese Simplified (190) and Mac Korean (196).
//
// Each rule is a template over a fetch cursor (VQByteFetch.h) that has already fetched b0, the first byte of
// the character; it fetches the bytes the character takes and leaves the cursor after them. A following
// byte that does not belong to the character is stepped back over, so the cursor ends right after b0. The
// whole-string decoders (VQMultiByteStrings.h) and the text buffers' readers both run these rules, one
// family at a time; ReadNextMultiByteChar dispatches on the format for callers that read one character.
//
// A rule looks at a following byte only after checking that it exists; a lead byte too close to the end
// reads alone. No rule allocates or keeps state.
#pragma once

#include <cstdint>

#include "text/VQByteFetch.h"
#include "text/VQEditDataFormats.h"
#include "text/VQEditMappingsEUC.h"
#include "text/VQEditMappingsMacKorean.h"
#include "text/VQUnicodeDBCS.h"

// What a Mac Chinese Simplified (190) byte decodes to alone: 0x80 U+00FC, 0x81 U+F880, 0x82 U+F881, 0xFD
// U+00A9, 0xFE U+2122, 0xFF U+2026; every other byte (the pair leads 0xA1..0xFC included) its own value.
constexpr char16_t MacChineseSimplifiedSingleByte(uint8_t b) {
  switch (b) {
    case 0x80: return 0x00FC;
    case 0x81: return 0xF880;
    case 0x82: return 0xF881;
    case 0xFD: return 0x00A9;
    case 0xFE: return 0x2122;
    case 0xFF: return 0x2026;
    default: return b;
  }
}

// The first byte of a Mac Chinese Simplified pair: 0xA1..0xFC (0xFD..0xFF are single symbols).
constexpr bool IsMacChineseSimplifiedLead(uint8_t b) { return b >= 0xA1 && b <= 0xFC; }

// Windows double-byte code pages and their Mac relatives: a lead byte followed by one of the code page's
// trail bytes reads as the pair; any other byte, a lead byte at the end, and a lead byte followed by a byte
// that cannot trail (82 0A: the line feed stays a character of its own) read alone.
template <class F>
inline char16_t ReadNextDoubleByteChar(F& fetch, const TDoubleByteFormatTables& tables, uint8_t b0) {
  uint8_t t;
  if (IsDoubleByteLead(tables, b0) &&
      TakeNextByteIf(fetch, t, [&tables](uint8_t b) { return IsDoubleByteTrail(tables, b); }))
    return DoubleBytePair(tables, b0, t);
  return (*tables.Single)[b0];
}

// EUC-JP (104) and, With212, EUC-JP-212 (105). 0x8E takes a byte 0xA1..0xDF as half-width katakana and a
// byte 0xE0..0xFE as a raw pair; 0x8F (105 only) takes two graphic bytes, giving U+FFFD for a row outside JIS
// X 0212; a graphic byte takes a graphic byte as a JIS X 0208 pair. Anything else reads as its raw byte.
template <bool With212, class F>
[[gnu::always_inline]] inline char16_t ReadNextEUCJPChar(F& fetch, uint8_t b0) {
  uint8_t t;
  if (IsEUCGraphic(b0)) return TakeNextByteIf(fetch, t, IsEUCGraphic) ? DecodeEUCJPPair(b0, t) : b0;
  if (b0 == 0x8E) {
    if (!TakeNextByteIf(fetch, t, IsEUCGraphic)) return b0;
    return t <= 0xDF ? static_cast<char16_t>(t + 0xFEC0) : EUCRawPair(b0, t);
  }
  if (With212 && b0 == 0x8F && HasBytesAhead(fetch, 2)) {
    const uint8_t t1 = fetch.FetchNextByte(), t2 = fetch.FetchNextByte();
    if (IsEUCGraphic(t1) && IsEUCGraphic(t2)) return DecodeEUCJP212(t1, t2);
    fetch.SetOffset(fetch.Offset() - 2);
  }
  return b0;
}

// EUC-KR (106), EUC-CN (107) and the two-byte codes of EUC-TW (108): two graphic bytes form a pair, decoded by
// Pair; anything else reads as its raw byte.
template <char16_t (*Pair)(uint8_t, uint8_t), class F>
inline char16_t ReadNextEUCPairChar(F& fetch, uint8_t b0) {
  uint8_t t;
  if (IsEUCGraphic(b0) && TakeNextByteIf(fetch, t, IsEUCGraphic)) return Pair(b0, t);
  return b0;
}

// EUC-TW (108): 0x8E followed by three graphic bytes (plane, row, cell) is one character, U+FFFD for a plane
// or row without a table; otherwise as ReadNextEUCPairChar.
template <class F>
inline char16_t ReadNextEUCTWChar(F& fetch, uint8_t b0) {
  if (b0 == 0x8E && HasBytesAhead(fetch, 3)) {
    const uint8_t p = fetch.FetchNextByte(), r1 = fetch.FetchNextByte(), r2 = fetch.FetchNextByte();
    if (IsEUCGraphic(p) && IsEUCGraphic(r1) && IsEUCGraphic(r2)) return DecodeEUCTWPlane(p, r1, r2);
    fetch.SetOffset(fetch.Offset() - 3);
    return b0;
  }
  return ReadNextEUCPairChar<DecodeEUCTWPair>(fetch, b0);
}

// Mac Chinese Simplified (190): 0xA1..0xFC followed by a graphic byte is a GB 2312 pair (other rows give the
// raw pair); the symbols read alone; a lead without a graphic byte after it reads as its raw byte.
template <class F>
inline char16_t ReadNextMacChineseSimplifiedChar(F& fetch, uint8_t b0) {
  uint8_t t;
  if (!IsMacChineseSimplifiedLead(b0)) return MacChineseSimplifiedSingleByte(b0);
  if (TakeNextByteIf(fetch, t, IsEUCGraphic)) return DecodeEUCCNPair(b0, t);
  return b0;
}

// Mac Korean (196): the symbol rows 0xA1..0xA9 take a second byte from 0x41, the other leads a graphic byte.
template <class F>
inline char16_t ReadNextMacKoreanChar(F& fetch, uint8_t b0) {
  uint8_t t;
  if (b0 < 0xA1 || b0 == 0xFF) return MacKoreanSingleByte(b0);
  if (TakeNextByteIf(fetch, t, [b0](uint8_t x) { return IsMacKoreanPair(b0, x); })) return DecodeMacKoreanPair(b0, t);
  return b0;
}

// Calls run(read) with the reading rule of the format as a callable read(F&, b0) -> char16_t, chosen once,
// so that a loop inside run reads a whole text without a dispatch per character. A format outside
// IsMultiByteDataFormat gets the rule that reads b0 as its raw byte.
template <class F, class Run>
[[gnu::always_inline]] inline decltype(auto) WithMultiByteReadingRule(TVQEditDataFormat format, Run&& run) {
  switch (format) {
    case dfWin932:
    case dfWin949:
    case dfWin936:
    case dfWin950:
    case dfMacChineseTrad:
    case dfMacJapanese: {
      const TDoubleByteFormatTables& tables = DoubleByteFormatTables(format);
      return run([&tables](F& fetch, uint8_t b0) { return ReadNextDoubleByteChar(fetch, tables, b0); });
    }
    case dfEucJp: return run([](F& fetch, uint8_t b0) { return ReadNextEUCJPChar<false>(fetch, b0); });
    case dfEucJp212: return run([](F& fetch, uint8_t b0) { return ReadNextEUCJPChar<true>(fetch, b0); });
    case dfEucKr: return run([](F& fetch, uint8_t b0) { return ReadNextEUCPairChar<DecodeEUCKRPair>(fetch, b0); });
    case dfEucCn: return run([](F& fetch, uint8_t b0) { return ReadNextEUCPairChar<DecodeEUCCNPair>(fetch, b0); });
    case dfEucTw: return run([](F& fetch, uint8_t b0) { return ReadNextEUCTWChar(fetch, b0); });
    case dfMacChineseSimp: return run([](F& fetch, uint8_t b0) { return ReadNextMacChineseSimplifiedChar(fetch, b0); });
    case dfMacKorean: return run([](F& fetch, uint8_t b0) { return ReadNextMacKoreanChar(fetch, b0); });
    default: return run([](F&, uint8_t b0) { return static_cast<char16_t>(b0); });
  }
}

// The character that starts with b0 in any of these formats; any other format reads b0 as its raw byte.
template <class F>
[[gnu::always_inline]] inline char16_t ReadNextMultiByteChar(F& fetch, TVQEditDataFormat format, uint8_t b0) {
  return WithMultiByteReadingRule<F>(format, [&](auto read) { return read(fetch, b0); });
}
