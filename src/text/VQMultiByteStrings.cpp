// Forward decoding and encoding of the double-byte, EUC and Mac CJK formats, one character or a whole string.
//
// Each format family has one small character decoder (bytes -> code unit and length); the string decoder runs
// the family's decoder in a loop specialised at compile time, so a 100 MB text costs one dispatch, not one per
// character. Encoders resolve the format's reverse map once per string.
#include "text/VQMultiByteStrings.h"

#include <cassert>

#include "platform/exceptions.h"
#include "text/UnmappableCharFound.h"
#include "text/VQEditMappingsEUC.h"
#include "text/VQEditMappingsMacKorean.h"
#include "text/VQUnicodeDBCS.h"

namespace {

// ---- character decoders: data[0] exists; `size` bytes are available from data ----

struct DoubleByteDecoder {
  const TDoubleByteFormatTables& tables;
  char16_t operator()(const uint8_t* data, std::size_t size, std::size_t& used) const {
    const uint8_t b0 = data[0];
    if ((*tables.LeadByteMap)[b0] != kNoLeadByte && size >= 2) {
      used = 2;
      return DoubleBytePair(tables, b0, data[1]);
    }
    used = 1;
    return (*tables.Single)[b0];
  }
};

// EUC-JP (104) and EUC-JP-212 (105, with code set 3 after 0x8F).
struct EUCJPDecoder {
  bool with212;
  char16_t operator()(const uint8_t* data, std::size_t size, std::size_t& used) const {
    const uint8_t b0 = data[0];
    used = 1;
    if (b0 == 0x8E && size >= 2) {
      const uint8_t t = data[1];
      if (t >= 0xA1 && t <= 0xDF) {
        used = 2;
        return static_cast<char16_t>(t + 0xFEC0);  // half-width katakana
      }
      if (t >= 0xE0 && t <= 0xFE) {
        used = 2;
        return EUCRawPair(b0, t);
      }
      return b0;
    }
    if (b0 == 0x8F && with212 && size >= 3 && IsEUCGraphic(data[1]) && IsEUCGraphic(data[2])) {
      used = 3;
      return DecodeEUCJP212(data[1], data[2]);
    }
    if (IsEUCGraphic(b0) && size >= 2 && IsEUCGraphic(data[1])) {
      used = 2;
      return DecodeEUCJPPair(b0, data[1]);
    }
    return b0;
  }
};

// EUC-KR (106), EUC-CN (107) and the two-byte half of EUC-TW (108): a pair of graphic bytes.
template <char16_t (*Pair)(uint8_t, uint8_t)>
struct EUCPairDecoder {
  char16_t operator()(const uint8_t* data, std::size_t size, std::size_t& used) const {
    const uint8_t b0 = data[0];
    if (IsEUCGraphic(b0) && size >= 2 && IsEUCGraphic(data[1])) {
      used = 2;
      return Pair(b0, data[1]);
    }
    used = 1;
    return b0;
  }
};

struct EUCTWDecoder {
  char16_t operator()(const uint8_t* data, std::size_t size, std::size_t& used) const {
    if (data[0] == 0x8E && size >= 4 && IsEUCGraphic(data[1]) && IsEUCGraphic(data[2]) && IsEUCGraphic(data[3])) {
      used = 4;
      return DecodeEUCTWPlane(data[1], data[2], data[3]);
    }
    return EUCPairDecoder<DecodeEUCTWPair>()(data, size, used);
  }
};

// Mac Chinese Simplified (190): GB 2312 pairs led by 0xA1..0xFC; the other high bytes are single characters.
struct MacChineseSimplifiedDecoder {
  static char16_t Single(uint8_t b) {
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
  char16_t operator()(const uint8_t* data, std::size_t size, std::size_t& used) const {
    const uint8_t b0 = data[0];
    used = 1;
    if (b0 < 0xA1 || b0 >= 0xFD) return Single(b0);
    if (size >= 2 && IsEUCGraphic(data[1])) {
      used = 2;
      return DecodeEUCCNPair(b0, data[1]);
    }
    return b0;
  }
};

struct MacKoreanDecoder {
  char16_t operator()(const uint8_t* data, std::size_t size, std::size_t& used) const {
    const uint8_t b0 = data[0];
    used = 1;
    if (b0 < 0xA1 || b0 == 0xFF) return MacKoreanSingleByte(b0);
    if (size >= 2 && IsMacKoreanPair(b0, data[1])) {
      used = 2;
      return DecodeMacKoreanPair(b0, data[1]);
    }
    return b0;
  }
};

template <typename Decoder>
std::u16string DecodeAll(const Decoder& decode, std::string_view bytes) {
  std::u16string text(bytes.size(), u'\0');  // never more characters than bytes
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  const std::size_t size = bytes.size();
  std::size_t pos = 0, out = 0, used = 1;
  while (pos < size) {
    text[out++] = decode(data + pos, size - pos, used);
    pos += used;
  }
  text.resize(out);
  return text;
}

template <typename Result>
Result Dispatch(TVQEditDataFormat format, auto&& run) {
  switch (format) {
    case 100:
    case 101:
    case 102:
    case 103:
    case 191:
    case 195: return run(DoubleByteDecoder{DoubleByteFormatTables(format)});
    case 104: return run(EUCJPDecoder{false});
    case 105: return run(EUCJPDecoder{true});
    case 106: return run(EUCPairDecoder<DecodeEUCKRPair>());
    case 107: return run(EUCPairDecoder<DecodeEUCCNPair>());
    case 108: return run(EUCTWDecoder());
    case 190: return run(MacChineseSimplifiedDecoder());
    case 196: return run(MacKoreanDecoder());
  }
  assert(!"not a multi-byte format");
  return Result{};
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

// The encoder of one format, with its reverse maps resolved (built on first use) when it is created.
class TMultiByteEncoder {
 public:
  explicit TMultiByteEncoder(TVQEditDataFormat format) : format_(format) {
    switch (format) {
      case 104: map16_ = &BuildEUCJPReverseMap(); break;
      case 105:
        map16_ = &BuildEUCJPReverseMap();
        map212_ = &BuildEUCJPX0212ReverseMap();
        break;
      case 106: map16_ = &BuildEUCKRReverseMap(); break;
      case 107:
      case 190: map16_ = &BuildEUCCNReverseMap(); break;
      case 108: mapTW_ = &BuildEUCTWReverseMap(); break;
      case 196: map16_ = &BuildMacKoreanReverseMap(); break;
      default: assert(IsDoubleByteDataFormat(format) && "not a multi-byte format");
    }
  }

  int Encode(char16_t c, uint8_t* out) const {
    switch (format_) {
      case 105:
        if ((*map16_)[c] == kNoEUCCode && (*map212_)[c] != kNoEUCCode) {
          out[0] = 0x8F;
          return 1 + WriteEUCEntry((*map212_)[c], out + 1);
        }
        break;
      case 108: {
        const uint32_t e = (*mapTW_)[c];
        return e == kNoEUCTWCode ? Unmappable(out) : WriteEUCEntry(e, out);
      }
      case 190:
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

 private:
  TVQEditDataFormat format_;
  const TEUCReverseMap* map16_ = nullptr;
  const TEUCReverseMap* map212_ = nullptr;
  const TEUCTWReverseMap* mapTW_ = nullptr;
};

void RequireMultiByteFormat(TVQEditDataFormat format) {
  if (!IsMultiByteDataFormat(format))
    throw Exception("Data format " + std::to_string(format) + " is not a double-byte or EUC format");
}

}  // namespace

int MaxEncodedCharBytes(TVQEditDataFormat format) {
  assert(IsMultiByteDataFormat(format) && "not a multi-byte format");
  return format == 105 ? 3 : format == 108 ? 4 : 2;
}

char16_t DecodeMultiByteChar(TVQEditDataFormat format, const uint8_t* data, std::size_t size, std::size_t& used) {
  assert(size >= 1 && "DecodeMultiByteChar: no byte to decode");
  return Dispatch<char16_t>(format, [&](const auto& decode) { return decode(data, size, used); });
}

int EncodeMultiByteChar(TVQEditDataFormat format, char16_t c, uint8_t* out) {
  return TMultiByteEncoder(format).Encode(c, out);
}

std::u16string DecodeMultiByteString(TVQEditDataFormat format, std::string_view bytes) {
  RequireMultiByteFormat(format);
  return Dispatch<std::u16string>(format, [&](const auto& decode) { return DecodeAll(decode, bytes); });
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
