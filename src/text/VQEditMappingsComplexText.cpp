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

TComplexCharEncoder::TComplexCharEncoder(TVQEditDataFormat format) : format_(format) {
  assert(IsComplexDataFormat(format) && format != dfTscii && "TComplexCharEncoder serves ISCII, Mac Indic and VIQR");
}

int TComplexCharEncoder::Put(char16_t u, uint8_t* out) {
  if (format_ == dfViqr) {
    char second = 0, third = 0;
    const int n = EncodeVIQR(u, viqrFirst_, second, viqrState_, third);
    out[0] = static_cast<uint8_t>(viqrFirst_);
    out[1] = static_cast<uint8_t>(second);
    out[2] = static_cast<uint8_t>(third);
    return n;
  }
  if (addak_) {  // the consonant after an addak, doubled with a halant between
    addak_ = false;
    out[0] = out[2] = EncodeIndicUnit(format_, u);
    out[1] = kISCIIHalant;
    return 3;
  }
  switch (u) {
    case 0x0950:  // OM
    case 0x0AD0:
      out[0] = kISCIICandrabindu;
      out[1] = kISCIINukta;
      return 2;
    case 0x0A5C:  // Gurmukhi RRA
      out[0] = 0xBF;
      out[1] = kISCIINukta;
      return 2;
    case 0x0A71: addak_ = true; return 0;
    default: out[0] = EncodeIndicUnit(format_, u); return 1;
  }
}

int TComplexCharEncoder::Finish(uint8_t* out) {
  if (!addak_) return 0;
  addak_ = false;
  UnmappableCharFound = true;
  out[0] = kUnmappableByte;
  return 1;
}

std::u16string DecodeComplexString(TVQEditDataFormat format, std::string_view bytes) {
  assert(IsComplexDataFormat(format));
  std::u16string out;
  out.reserve(bytes.size());
  if (format == dfTscii) {
    TByteCursor cursor{bytes};
    TTSCIIReader reader;
    while (cursor.HasByte() || reader.HasPending()) out += reader.Next(cursor);
    return out;
  }
  TBytesFetch fetch(bytes);
  if (format == dfViqr)
    while (fetch.Offset() < fetch.Size()) out += ReadNextVIQRChar(fetch, fetch.FetchNextByte());
  else
    while (fetch.Offset() < fetch.Size()) out += ReadNextIndicChar(fetch, format, fetch.FetchNextByte());
  return out;
}

std::string EncodeComplexString(TVQEditDataFormat format, std::u16string_view text) {
  assert(IsComplexDataFormat(format));
  std::string out;
  out.reserve(text.size());
  if (format == dfTscii) {
    size_t i = 0;
    WriteTSCII([&]() -> std::optional<char16_t> { return i < text.size() ? std::optional(text[i++]) : std::nullopt; },
               [&](uint8_t b) { out += static_cast<char>(b); });
    return out;
  }
  TComplexCharEncoder encoder(format);
  uint8_t bytes[TComplexCharEncoder::kMaxBytes];
  for (char16_t u : text) out.append(reinterpret_cast<const char*>(bytes), encoder.Put(u, bytes));
  out.append(reinterpret_cast<const char*>(bytes), encoder.Finish(bytes));
  return out;
}
