// Reading rules of the escape, Indic and Vietnamese formats: ASCII with escapes (140 to 143),
// ISCII (150 to 158), Mac Indic (192 to 194), VNI (160) and VIQR (161): one character may be a sequence
// of bytes that each also stand for a character of their own.
//
// Templates over a fetch cursor (VQEditDataFetch.h), called by the common readers after they fetched the
// first byte b0 (forward) or the last byte c (backward) of a character. The escape forms are in
// VQEditDataDecodeEscape.h; the forward rules of ISCII, Mac Indic and VIQR are those of
// text/VQComplexReading.h, which the whole-text decoder shares, and VNI composes through the code page's own
// ComposeVNI and ComposeVNIBackward. Backward reading and alignment of those formats live here. Apart from
// the ISCII halant and Gurmukhi nukta runs, every rule looks at most two bytes around the current one.
// Nothing here allocates.
#pragma once

#include <cassert>
#include <cstdint>

#include "text/VQComplexReading.h"
#include "text/VQEditDataFormats.h"
#include "text/VQEditMappings8bitMore.h"
#include "textbuffer/VQEditDataDecodeEscape.h"
#include "textbuffer/VQEditDataFetch.h"

constexpr bool IsEscapeIndicReadingFormat(int format) {
  return EscapeDataFormats.Contains(format) || IndicDataFormats.Contains(format) || format == dfVni || format == dfViqr;
}

// ---- VNI: a letter byte and a mark byte compose one letter ----

template <class F>
char16_t ReadNextVNIChar(F& fetch, uint8_t b0) {
  const bool hasNext = fetch.Offset() < fetch.Size();
  int combined = 0;
  const char16_t c = ComposeVNI(b0, hasNext ? fetch.FetchNextByte() : 0, combined);
  if (hasNext && !combined) fetch.FetchPrevByte();
  return c;
}

template <class F>
char16_t ReadPrevVNIChar(F& fetch, uint8_t c) {
  const bool hasBefore = fetch.Offset() > 0;
  int combined = 0;
  const char16_t result = ComposeVNIBackward(hasBefore ? fetch.FetchPrevByte() : 0, c, combined);
  if (hasBefore && !combined) fetch.FetchNextByte();
  return result;
}

// ---- ISCII and Mac Indic backward ----

// The mirror of ReadNextIndicChar: E9 after A1 is OM and, in Gurmukhi, after BF the RRA; E8 and E9 after an
// odd run of E8 are the explicit and soft halants; in Gurmukhi an E8 between two equal consonants is the
// addak with the consonant before it, and the anusvara is tippi or bindi by the bytes before it.
template <class F>
char16_t ReadPrevIndicChar(F& fetch, TVQEditDataFormat format, uint8_t c) {
  const int64_t at = fetch.Offset();
  const bool gurmukhi = IsGurmukhiIndicFormat(format);
  if (at == 0) return DecodeIndicByte(format, c);
  char16_t result = DecodeIndicByte(format, c);
  if (c == kISCIIAnusvara && gurmukhi) {
    result = GurmukhiAnusvara(fetch, at);
  } else if (c == kISCIIHalant || c == kISCIINukta) {
    const uint8_t before = fetch.FetchPrevByte();
    if (c == kISCIINukta && before == kISCIICandrabindu) return IndicOM(format);
    if (c == kISCIINukta && before == 0xBF && gurmukhi) return kGurmukhiRRA;
    if (c == kISCIIHalant && gurmukhi && IsISCIIConsonant(before) && at + 1 < fetch.Size()) {
      fetch.SetOffset(at + 1);
      if (fetch.FetchNextByte() == before) {
        fetch.SetOffset(at - 1);
        return kGurmukhiAddak;
      }
    }
    if (before == kISCIIHalant && AfterOddHalantRun(fetch, at))
      result = c == kISCIIHalant ? kExplicitHalant : kSoftHalant;
  }
  fetch.SetOffset(at);
  return result;
}

// ---- VIQR backward ----

// The mirror of ReadNextVIQRChar: it gives exactly the characters that forward reading gives. Only marks
// and D or d ever continue a character, so a letter or a backslash before a mark starts a character, and
// the mark belongs to it exactly when forward reading from there takes it: a tone mark after a vowel mark
// only when that vowel mark takes one ("(", "+", "^"). Forward reading pairs a run of D (or d) from its
// start, so "DDD" is U+0110 and D; backward reading counts the run before c to find the same pairs. A byte
// that stands alone at the end of the content reads through Windows 1252, as forward.
template <class F>
char16_t ReadPrevVIQRChar(F& fetch, uint8_t c) {
  const int64_t at = fetch.Offset();
  const char16_t alone = at + 1 == fetch.Size() ? DecodeSingleByte(c, dfWin1252) : char16_t{c};
  if (at == 0) return alone;
  const uint8_t d = fetch.FetchPrevByte();
  if (VIQRFirstMark[c] >= 0) {
    if (VIQRLetterIndex[d] >= 0 && VIQRCompose(d, c) != 0xFFFD) return VIQRCompose(d, c);
    if (d == '\\') return c;
  }
  if (VIQRSecondMark[c] >= 0 && VIQRMarkTakesSecond.Contains(d) && at >= 2) {
    const uint8_t b = fetch.FetchPrevByte();
    if (VIQRLetterIndex[b] >= 0 && VIQRCompose(b, d, VIQRSecondMark[c]) != 0xFFFD)
      return VIQRCompose(b, d, VIQRSecondMark[c]);
    fetch.FetchNextByte();
  }
  if (IsVIQRDoubledD(c) && d == c && ByteRunBefore(fetch, at, [c](uint8_t b) { return b == c; }).Length % 2 == 1) {
    fetch.SetOffset(at - 1);
    return c == 'D' ? 0x0110 : 0x0111;
  }
  fetch.SetOffset(at);
  return alone;
}

// ---- entry points ----

// The character starting with b0, which F has already fetched; F moves past the bytes the character uses.
template <class F>
char16_t ReadNextCharEscapeIndic(F& fetch, TVQEditDataFormat format, uint8_t b0) {
  assert(IsEscapeIndicReadingFormat(format) && "not an escape, Indic or Vietnamese format");
  if (format <= dfHtmlEntities) return ReadNextCharEscape(fetch, format, b0);
  if (format == dfVni) return ReadNextVNIChar(fetch, b0);
  if (format == dfViqr) return ReadNextVIQRChar(fetch, b0);
  return ReadNextIndicChar(fetch, format, b0);
}

// The character ending with c, which F has already fetched (F now stands on c); F moves to its start.
template <class F>
char16_t ReadPrevCharEscapeIndic(F& fetch, TVQEditDataFormat format, uint8_t c) {
  assert(IsEscapeIndicReadingFormat(format) && "not an escape, Indic or Vietnamese format");
  if (format <= dfHtmlEntities) return ReadPrevCharEscape(fetch, format, c);
  if (format == dfVni) return ReadPrevVNIChar(fetch, c);
  if (format == dfViqr) return ReadPrevVIQRChar(fetch, c);
  return ReadPrevIndicChar(fetch, format, c);
}

// VIQR: P on a mark that composes with the letter before it (forward past a tone mark that follows a vowel
// mark), on a tone mark after a letter and a vowel mark, or on a mark escaped by a backslash. Returns the
// target, or P.
template <class F>
int64_t AlignOffsetVIQR(F& fetch, int64_t p, bool forward) {
  fetch.SetOffset(p);
  const uint8_t m = fetch.FetchNextByte();
  if (VIQRFirstMark[m] < 0) return p;
  const bool hasAfter = p + 1 < fetch.Size();
  const uint8_t after = hasAfter ? fetch.FetchNextByte() : 0;
  fetch.SetOffset(p);
  const uint8_t b = fetch.FetchPrevByte();
  if (VIQRLetterIndex[b] >= 0 && VIQRCompose(b, m) != 0xFFFD) {
    if (!forward) return p - 1;
    const bool toneMark = VIQRMarkTakesSecond.Contains(m) && hasAfter && VIQRSecondMark[after] >= 0 &&
                          VIQRCompose(b, m, VIQRSecondMark[after]) != 0xFFFD;
    return toneMark ? p + 2 : p + 1;
  }
  if (VIQRMarkTakesSecond.Contains(b) && p >= 2 && VIQRSecondMark[m] >= 0) {
    const uint8_t letter = fetch.FetchPrevByte();
    if (VIQRLetterIndex[letter] >= 0 && VIQRCompose(letter, b, VIQRSecondMark[m]) != 0xFFFD)
      return forward ? p + 1 : p - 2;
  }
  if (b == '\\') return forward ? p + 1 : p - 1;
  return p;
}

// VIQR: P inside a doubled D or d, which a run of the letter before P decides as in ReadPrevVIQRChar.
template <class F>
bool InsideVIQRDoubledD(F& fetch, int64_t p) {
  fetch.SetOffset(p);
  const uint8_t at = fetch.FetchNextByte();
  return IsVIQRDoubledD(at) && ByteRunBefore(fetch, p, [at](uint8_t b) { return b == at; }).Length % 2 == 1;
}

// The boundary for an offset P with 0 < P < size: P itself when no character starts before P and
// contains the byte at P; otherwise the end of that character (forward) or its start. F may be moved.
//
// ISCII and Mac Indic are inside only the two-byte signs (A1 E9, and in Gurmukhi BF E9 and the addak's
// consonant and E8 before the same consonant); VNI inside a letter-and-mark pair; the escape forms and VIQR
// by their own helpers.
template <class F>
int64_t AlignOffsetEscapeIndic(F& fetch, TVQEditDataFormat format, int64_t p, bool forward) {
  assert(IsEscapeIndicReadingFormat(format) && "not an escape, Indic or Vietnamese format");
  if (format <= dfHtmlEntities) return AlignOffsetEscape(fetch, format, p, forward);
  const int64_t adjusted = forward ? p + 1 : p - 1;
  if (format == dfViqr) return InsideVIQRDoubledD(fetch, p) ? adjusted : AlignOffsetVIQR(fetch, p, forward);
  fetch.SetOffset(p - 1);
  const uint8_t before = fetch.FetchNextByte(), at = fetch.FetchNextByte();
  if (format == dfVni) {
    int combined = 0;
    ComposeVNI(before, at, combined);
    return combined ? adjusted : p;
  }
  if (before == kISCIICandrabindu && at == kISCIINukta) return adjusted;
  if (!IsGurmukhiIndicFormat(format)) return p;
  if (before == 0xBF && at == kISCIINukta) return adjusted;
  if (IsISCIIConsonant(before) && at == kISCIIHalant && p + 1 < fetch.Size() && fetch.FetchNextByte() == before)
    return adjusted;
  return p;
}
