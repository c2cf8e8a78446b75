// Whole texts in the complex-script formats: DecodeComplexString and EncodeComplexString.
//
// The text buffers read these formats at any position, forward and backward, over blocks; command-line
// tools and tests need only a forward pass over one contiguous string. Decoding makes that pass with the
// buffers' own forward rules (VQComplexReading.h) over the plain memory cursor, and encoding applies the
// format conversion's rules around the per-character routines, so that every mapping of the unit can be
// observed from outside: the ISCII two-byte signs and halant runs, the Gurmukhi tippi, RRA and addak,
// TSCII's reordered vowels, and the VIQR letters, marks and escapes.
#include <cassert>

#include "text/UnmappableCharFound.h"
#include "text/VQComplexReading.h"
#include "text/VQEditMappingsComplex.h"
#include "text/VQEditMappingsComplexMac.h"

namespace {

uint8_t EncodeIndicUnit(TVQEditDataFormat format, char16_t u) {
  return IsMacIndicDataFormat(format) ? EncodeMacIndic(u) : EncodeISCII(u);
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
  TBytesFetch fetch(bytes);
  if (format == 161)
    while (fetch.Offset() < fetch.Size()) out += ReadNextVIQRChar(fetch, fetch.FetchNextByte());
  else
    while (fetch.Offset() < fetch.Size()) out += ReadNextIndicChar(fetch, format, fetch.FetchNextByte());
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
