// Forward reading rules of ISCII (150 to 158), Mac Indic (192 to 194) and VIQR (161), where one character
// may be a sequence of bytes that each also stand for a character of their own, and the look-back helpers
// that both reading directions share.
//
// Each rule is a template over a fetch cursor (VQByteFetch.h) that has already fetched b0; it leaves the
// cursor after the bytes of the character. Reading keeps no state between characters, so the rules that
// depend on what came before (the ISCII halant run, the Gurmukhi anusvara) look back from b0 over the run
// that decides them. The whole-text decoder (DecodeComplexString) and the text buffers' readers both run
// these rules. Nothing here allocates.
#pragma once

#include <cstdint>

#include "text/VQByteFetch.h"
#include "text/VQEditDataFormats.h"
#include "text/VQEditMappings8bit.h"
#include "text/VQEditMappingsComplex.h"
#include "text/VQEditMappingsComplexMac.h"

constexpr bool IsMacIndicDataFormat(TVQEditDataFormat format) { return MacIndicDataFormats.Contains(format); }

// T(b): one ISCII or Mac Indic byte on its own, at the format's script offset.
inline char16_t DecodeIndicByte(TVQEditDataFormat format, uint8_t b) {
  const uint16_t offset = IndicScriptOffset(format);
  return IsMacIndicDataFormat(format) ? DecodeMacIndic(b, offset) : DecodeISCII(b, offset);
}

// The sign A1 E9 reads as: OM of Gujarati in ISCII Gujarati (153) and Mac Gujarati (193), Devanagari OM
// everywhere else (Gurmukhi has none of its own).
constexpr char16_t IndicOM(TVQEditDataFormat format) {
  return format == dfIsciiGjr || format == dfMacGujarati ? 0x0AD0 : 0x0950;
}

constexpr char16_t kExplicitHalant = 0x200C;  // E8 after an odd run of E8
constexpr char16_t kSoftHalant = 0x200D;      // E9 after an odd run of E8
constexpr char16_t kGurmukhiTippi = 0x0A70;
constexpr char16_t kGurmukhiBindi = 0x0A02;
constexpr char16_t kGurmukhiRRA = 0x0A5C;    // BF E9
constexpr char16_t kGurmukhiAddak = 0x0A71;  // C E8 before the same consonant C

// True when the bytes just before offset `at` are an odd run of halants (E8). F is left anywhere.
template <class F>
bool AfterOddHalantRun(F& fetch, int64_t at) {
  return ByteRunBefore(fetch, at, [](uint8_t b) { return b == kISCIIHalant; }).Length % 2 == 1;
}

// The Gurmukhi anusvara at offset `at`: tippi after a short vowel (0xA4, 0xA6, 0xDB, 0xDD, 0xDE) or a
// consonant, also when nukta bytes stand between the consonant and the anusvara; bindi otherwise and at
// offset 0. F is left anywhere.
template <class F>
char16_t GurmukhiAnusvara(F& fetch, int64_t at) {
  const TByteRun nuktas = ByteRunBefore(fetch, at, [](uint8_t b) { return b == kISCIINukta; });
  if (nuktas.AtStart) return kGurmukhiBindi;
  const uint8_t b = nuktas.Stop;
  const bool tippi =
      IsISCIIConsonant(b) || (nuktas.Length == 0 && (b == 0xA4 || b == 0xA6 || b == 0xDB || b == 0xDD || b == 0xDE));
  return tippi ? kGurmukhiTippi : kGurmukhiBindi;
}

// ISCII and Mac Indic forward: A1 E9 is OM; E8 and E9 after an odd run of E8 are the explicit and soft
// halants; in Gurmukhi (152, 194) the anusvara is tippi or bindi by the byte before, BF E9 is RRA, and a
// consonant C followed by E8 and C again reads C E8 as the addak (the second C stays a character of its
// own). Every other byte is T(b0).
template <class F>
[[gnu::always_inline]] inline char16_t ReadNextIndicChar(F& fetch, TVQEditDataFormat format, uint8_t b0) {
  const int64_t after = fetch.Offset();
  const bool gurmukhi = IsGurmukhiIndicFormat(format);
  uint8_t t;
  switch (b0) {
    case kISCIICandrabindu:
      if (TakeNextByteIf(fetch, t, [](uint8_t b) { return b == kISCIINukta; })) return IndicOM(format);
      break;
    case kISCIIAnusvara:
      if (gurmukhi) {
        const char16_t c = GurmukhiAnusvara(fetch, after - 1);
        fetch.SetOffset(after);
        return c;
      }
      break;
    case kISCIIHalant:
    case kISCIINukta: {
      const bool explicitForm = AfterOddHalantRun(fetch, after - 1);
      fetch.SetOffset(after);
      if (explicitForm) return b0 == kISCIIHalant ? kExplicitHalant : kSoftHalant;
      break;
    }
    default:
      if (gurmukhi && IsISCIIConsonant(b0) && after < fetch.Size()) {
        const uint8_t next = fetch.FetchNextByte();
        if (b0 == 0xBF && next == kISCIINukta) return kGurmukhiRRA;
        if (next == kISCIIHalant && after + 1 < fetch.Size()) {
          const uint8_t again = fetch.FetchNextByte();
          fetch.FetchPrevByte();  // the repeated consonant is read on its own
          if (again == b0) return kGurmukhiAddak;
        }
        fetch.SetOffset(after);
      }
  }
  return DecodeIndicByte(format, b0);
}

// The VIQR letter L with first mark M1 and, when SecondMark >= 0, the second mark of that table value:
// its code unit, or U+FFFD where Vietnamese has no such letter.
inline char16_t VIQRCompose(uint8_t letter, uint8_t mark1, int32_t secondMark = 0) {
  return VIQRComposition[VIQRLetterIndex[letter] + VIQRFirstMark[mark1] + secondMark];
}

// The letters that VIQR doubles: DD is U+0110 and dd U+0111.
constexpr bool IsVIQRDoubledD(uint8_t b) { return b == 'D' || b == 'd'; }

// VIQR forward: a vowel followed by a vowel mark and a tone mark, or by one mark, is one letter where
// Vietnamese has it; DD and dd are U+0110 and U+0111; a backslash before a mark escapes the mark. The last
// byte of the content reads through Windows 1252; any other byte that starts nothing reads as its raw byte.
template <class F>
[[gnu::always_inline]] inline char16_t ReadNextVIQRChar(F& fetch, uint8_t b0) {
  if (fetch.Offset() >= fetch.Size()) return DecodeSingleByte(b0, dfWin1252);
  const uint8_t m1 = fetch.FetchNextByte();
  if (VIQRLetterIndex[b0] >= 0 && VIQRFirstMark[m1] >= 0) {
    if (VIQRMarkTakesSecond.Contains(m1) && fetch.Offset() < fetch.Size()) {
      const int32_t second = VIQRSecondMark[fetch.FetchNextByte()];
      const char16_t letter = second >= 0 ? VIQRCompose(b0, m1, second) : char16_t{0xFFFD};
      if (letter != 0xFFFD) return letter;
      fetch.FetchPrevByte();
    }
    const char16_t letter = VIQRCompose(b0, m1);
    if (letter != 0xFFFD) return letter;
  } else if (IsVIQRDoubledD(b0) && m1 == b0) {
    return b0 == 'D' ? 0x0110 : 0x0111;
  } else if (b0 == '\\' && VIQRFirstMark[m1] >= 0) {
    return m1;
  }
  fetch.FetchPrevByte();
  return b0;
}
