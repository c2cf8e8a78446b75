// Whole texts in the complex-script formats: DecodeComplexString and EncodeComplexString.
//
// The text buffers read these formats at any position, forward and backward, over blocks; command-line
// tools and tests need only a forward pass over one contiguous string. These helpers make that pass with
// the same rules the readers and the format conversion apply around the per-character routines, so that
// every mapping of the unit can be observed from outside: the ISCII two-byte signs and halant runs, the
// Gurmukhi tippi, RRA and addak, TSCII's reordered vowels, and the VIQR letters, marks and escapes.
#include <cassert>

#include "text/VQEditMappings8bit.h"
#include "text/UnmappableCharFound.h"
#include "text/VQEditMappingsComplex.h"
#include "text/VQEditMappingsComplexMac.h"

namespace {

bool IsMacIndic(TVQEditDataFormat format) { return format >= 192 && format <= 194; }

char16_t DecodeIndicByte(TVQEditDataFormat format, uint8_t b) {
  uint16_t offset = IndicScriptOffset(format);
  return IsMacIndic(format) ? DecodeMacIndic(b, offset) : DecodeISCII(b, offset);
}

uint8_t EncodeIndicUnit(TVQEditDataFormat format, char16_t u) {
  return IsMacIndic(format) ? EncodeMacIndic(u) : EncodeISCII(u);
}

// True when the bytes right before Pos are an odd run of halants.
bool AfterOddHalantRun(std::string_view s, size_t pos) {
  size_t run = 0;
  while (run < pos && static_cast<uint8_t>(s[pos - 1 - run]) == kISCIIHalant) ++run;
  return run % 2 == 1;
}

// The Gurmukhi anusvara at Pos: tippi after a short vowel sign, an independent A or I, or a consonant
// (nukta bytes in between skipped); bindi otherwise and at the start of the data.
char16_t GurmukhiAnusvara(std::string_view s, size_t pos) {
  if (pos == 0) return 0x0A02;
  uint8_t before = static_cast<uint8_t>(s[pos - 1]);
  if (before == 0xA4 || before == 0xA6 || IsISCIIConsonant(before) || before == 0xDB || before == 0xDD ||
      before == 0xDE)
    return 0x0A70;
  size_t i = pos;
  while (i > 0 && static_cast<uint8_t>(s[i - 1]) == kISCIINukta) --i;
  if (i < pos && i > 0 && IsISCIIConsonant(static_cast<uint8_t>(s[i - 1]))) return 0x0A70;
  return 0x0A02;
}

// One character of ISCII or Mac Indic text from Pos, which moves past the bytes it used.
char16_t ReadIndicForward(TVQEditDataFormat format, std::string_view s, size_t& pos) {
  size_t i = pos++;
  uint8_t b0 = static_cast<uint8_t>(s[i]);
  bool hasNext = i + 1 < s.size();
  uint8_t next = hasNext ? static_cast<uint8_t>(s[i + 1]) : 0;
  bool gurmukhi = IsGurmukhiIndicFormat(format);
  if (b0 == kISCIICandrabindu && hasNext && next == kISCIINukta) {
    ++pos;
    return format == 153 || format == 193 ? 0x0AD0 : 0x0950;  // OM
  }
  if (b0 == kISCIIAnusvara && gurmukhi) return GurmukhiAnusvara(s, i);
  if (gurmukhi && IsISCIIConsonant(b0) && hasNext) {
    if (b0 == 0xBF && next == kISCIINukta) {
      ++pos;
      return 0x0A5C;  // RRA
    }
    if (next == kISCIIHalant && i + 2 < s.size() && static_cast<uint8_t>(s[i + 2]) == b0) {
      ++pos;          // the halant only: the repeated consonant is a character of its own
      return 0x0A71;  // addak
    }
  }
  if (b0 == kISCIIHalant && AfterOddHalantRun(s, i)) return 0x200C;  // explicit halant
  if (b0 == kISCIINukta && AfterOddHalantRun(s, i)) return 0x200D;   // soft halant
  return DecodeIndicByte(format, b0);
}

char16_t DecodeWin1252(uint8_t b) { return DecodeSingleByte(b, 10); }

// One character of VIQR text from Pos, which moves past the bytes it used.
char16_t ReadVIQRForward(std::string_view s, size_t& pos) {
  size_t i = pos++;
  uint8_t b0 = static_cast<uint8_t>(s[i]);
  if (i + 1 >= s.size()) return DecodeWin1252(b0);
  uint8_t m1 = static_cast<uint8_t>(s[i + 1]);
  int32_t letter = VIQRLetterIndex[b0];
  if (letter >= 0 && VIQRFirstMark[m1] >= 0) {
    int32_t column = VIQRFirstMark[m1];
    if (VIQRMarkTakesSecond.Contains(m1) && i + 2 < s.size()) {
      int32_t second = VIQRSecondMark[static_cast<uint8_t>(s[i + 2])];
      if (second >= 0 && VIQRComposition[letter + column + second] != 0xFFFD) {
        pos += 2;
        return VIQRComposition[letter + column + second];
      }
    }
    if (VIQRComposition[letter + column] != 0xFFFD) {
      ++pos;
      return VIQRComposition[letter + column];
    }
    return b0;
  }
  if ((b0 == 'D' || b0 == 'd') && m1 == b0) {
    ++pos;
    return b0 == 'D' ? 0x0110 : 0x0111;
  }
  if (b0 == '\\' && VIQRFirstMark[m1] >= 0) {
    ++pos;
    return m1;
  }
  return b0;
}

// A byte string read from its start, for TTSCIIReader.
struct TByteCursor {
  std::string_view s;
  size_t pos = 0;
  bool HasByte() const { return pos < s.size(); }
  uint8_t Fetch() { return static_cast<uint8_t>(s[pos++]); }
  void Unread() { --pos; }
};

}  // namespace

std::u16string DecodeComplexString(TVQEditDataFormat format, std::string_view bytes) {
  assert(IsComplexDataFormat(format));
  std::u16string out;
  out.reserve(bytes.size());
  if (format == 230) {
    TByteCursor cursor{bytes};
    TTSCIIReader reader;
    while (cursor.HasByte() || reader.HasPending()) out += reader.Next(cursor);
    return out;
  }
  for (size_t pos = 0; pos < bytes.size();)
    out += format == 161 ? ReadVIQRForward(bytes, pos) : ReadIndicForward(format, bytes, pos);
  return out;
}

std::string EncodeComplexString(TVQEditDataFormat format, std::u16string_view text) {
  assert(IsComplexDataFormat(format));
  std::string out;
  out.reserve(text.size());
  if (format == 230) {
    size_t i = 0;
    WriteTSCII([&]() -> std::optional<char16_t> { return i < text.size() ? std::optional(text[i++]) : std::nullopt; },
               [&](uint8_t b) { out += static_cast<char>(b); });
    return out;
  }
  if (format == 161) {
    char first = 0, second = 0, third = 0;
    int32_t state = 0;
    for (char16_t u : text) {
      int n = EncodeVIQR(u, first, second, state, third);
      out += first;
      if (n >= 2) out += second;
      if (n == 3) out += third;
    }
    return out;
  }
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t u = text[i];
    if (u == 0x0950 || u == 0x0AD0) {  // OM
      out += '\xA1';
      out += '\xE9';
    } else if (u == 0x0A5C) {  // Gurmukhi RRA
      out += '\xBF';
      out += '\xE9';
    } else if (u == 0x0A71) {  // addak: the next character doubled, a halant between
      if (i + 1 == text.size()) {
        UnmappableCharFound = true;
        out += static_cast<char>(kUnmappableByte);
        continue;
      }
      char x = static_cast<char>(EncodeIndicUnit(format, text[++i]));
      out += x;
      out += static_cast<char>(kISCIIHalant);
      out += x;
    } else {
      out += static_cast<char>(EncodeIndicUnit(format, u));
    }
  }
  return out;
}
