// Forward decoding and encoding of the double-byte, EUC and Mac CJK formats, one character or a whole string.
//
// Decoding runs the forward reading rules that the text buffers read with (VQMultiByteReading.h), over the
// plain memory cursor; the string decoder runs the format's rule in a loop specialised at compile time, so a
// 100 MB text costs one dispatch, not one per character. Encoders resolve the format's reverse map once per
// string.
#include "text/VQMultiByteStrings.h"

#include <cassert>

#include "platform/exceptions.h"
#include "text/UnmappableCharFound.h"
#include "text/VQEditMappingsEUC.h"
#include "text/VQEditMappingsMacKorean.h"
#include "text/VQMultiByteReading.h"
#include "text/VQUnicodeDBCS.h"

namespace {

// Reads the whole text with one rule of VQMultiByteReading.h.
template <typename Read>
std::u16string DecodeAll(Read read, std::string_view bytes) {
  std::u16string text(bytes.size(), u'\0');  // never more characters than bytes
  TBytesFetch fetch(bytes);
  std::size_t out = 0;
  while (fetch.Offset() < fetch.Size()) text[out++] = read(fetch, fetch.FetchNextByte());
  text.resize(out);
  return text;
}

// ---- encoders ----

inline int Unmappable(uint8_t* out) {
  UnmappableCharFound = true;
  out[0] = kUnmappableByte;
  return 1;
}

inline int WriteDoubleByteCode(uint16_t code, uint8_t* out) {
  if (code == kNoCode) return Unmappable(out);
  return WriteEUCEntry(code, out);
}

void RequireMultiByteFormat(TVQEditDataFormat format) {
  if (!IsMultiByteDataFormat(format))
    throw Exception("Data format " + std::to_string(format) + " is not a double-byte or EUC format");
}

}  // namespace

TMultiByteEncoder::TMultiByteEncoder(TVQEditDataFormat format) : format_(format) {
  switch (format) {
    case dfEucJp: map16_ = &BuildEUCJPReverseMap(); break;
    case dfEucJp212:
      map16_ = &BuildEUCJPReverseMap();
      map212_ = &BuildEUCJPX0212ReverseMap();
      break;
    case dfEucKr: map16_ = &BuildEUCKRReverseMap(); break;
    case dfEucCn:
    case dfMacChineseSimp: map16_ = &BuildEUCCNReverseMap(); break;
    case dfEucTw: mapTW_ = &BuildEUCTWReverseMap(); break;
    case dfMacKorean: map16_ = &BuildMacKoreanReverseMap(); break;
    default: assert(IsDoubleByteDataFormat(format) && "not a multi-byte format");
  }
}

int TMultiByteEncoder::Encode(char16_t c, uint8_t* out) const {
  switch (format_) {
    case dfEucJp212:
      if ((*map16_)[c] == kNoEUCCode && (*map212_)[c] != kNoEUCCode) {
        out[0] = 0x8F;
        return 1 + WriteEUCEntry((*map212_)[c], out + 1);
      }
      break;
    case dfEucTw: {
      const uint32_t e = (*mapTW_)[c];
      return e == kNoEUCTWCode ? Unmappable(out) : WriteEUCEntry(e, out);
    }
    case dfMacChineseSimp:
      switch (c) {
        case 0x00A9: out[0] = 0xFD; return 1;
        case 0x00FC: out[0] = 0x80; return 1;
        case 0x2026: out[0] = 0xFF; return 1;
        case 0x2122: out[0] = 0xFE; return 1;
        case 0xF880: out[0] = 0x81; return 1;
        case 0xF881: out[0] = 0x82; return 1;
        case 0xFFFF: return 0;
      }
      break;
  }
  if (map16_ == nullptr) return WriteDoubleByteCode(DoubleByteReverseLookup(format_, c), out);
  const uint16_t e = (*map16_)[c];
  return e == kNoEUCCode ? Unmappable(out) : WriteEUCEntry(e, out);
}

int MaxEncodedCharBytes(TVQEditDataFormat format) {
  assert(IsMultiByteDataFormat(format) && "not a multi-byte format");
  return format == dfEucJp212 ? 3 : format == dfEucTw ? 4 : 2;
}

char16_t DecodeMultiByteChar(TVQEditDataFormat format, const uint8_t* data, std::size_t size, std::size_t& used) {
  assert(size >= 1 && "DecodeMultiByteChar: no byte to decode");
  assert(IsMultiByteDataFormat(format) && "not a multi-byte format");
  TBytesFetch fetch(data, static_cast<int64_t>(size));
  const char16_t c = ReadNextMultiByteChar(fetch, format, fetch.FetchNextByte());
  used = static_cast<std::size_t>(fetch.Offset());
  return c;
}

int EncodeMultiByteChar(TVQEditDataFormat format, char16_t c, uint8_t* out) {
  return TMultiByteEncoder(format).Encode(c, out);
}

std::u16string DecodeMultiByteString(TVQEditDataFormat format, std::string_view bytes) {
  RequireMultiByteFormat(format);
  return WithMultiByteReadingRule<TBytesFetch>(format, [&](auto read) { return DecodeAll(read, bytes); });
}

std::string EncodeMultiByteString(TVQEditDataFormat format, std::u16string_view text) {
  RequireMultiByteFormat(format);
  const TMultiByteEncoder encoder(format);
  // Room for two bytes a character to start with; grown when a character might not fit.
  std::string bytes(text.size() * 2 + kMaxMultiByteCharBytes, '\0');
  std::size_t length = 0;
  for (char16_t c : text) {
    if (bytes.size() - length < kMaxMultiByteCharBytes) bytes.resize(bytes.size() * 2);
    length += encoder.Encode(c, reinterpret_cast<uint8_t*>(bytes.data()) + length);
  }
  bytes.resize(length);
  return bytes;
}
