// Whole-character and whole-string conversion for the formats that mix one-byte and multi-byte characters:
// the Windows double-byte code pages (100 to 103) with Mac Chinese Traditional (191) and Mac Japanese (195),
// the EUC formats (104 to 108), Mac Chinese Simplified (190) and Mac Korean (196).
//
// Decoding runs forward only and follows the readers' forward rules: a lead byte followed by a byte that
// fits takes both; a byte that fits nowhere, or a lead byte at the end, reads as its single-byte value or its
// raw byte; nothing raises an error. Every character is one UTF-16 code unit.
//
// Encoding writes each code unit on its own (no surrogate pairs are formed): its code in the format's reverse
// map, or the byte 63 ("?") with UnmappableCharFound set when it has none. The flag is never cleared here.
//
// Both directions take constant time per character and do not allocate, apart from the result string and
// the one-time build of an EUC or Mac Korean reverse map on its first use.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/VQEditDataFormats.h"

// The longest byte sequence one code unit can take in any of these formats (EUC-TW's four-byte codes).
constexpr int kMaxMultiByteCharBytes = 4;

// True for 100 to 108, 190, 191, 195 and 196.
constexpr bool IsMultiByteDataFormat(int format) { return MultiByteDataFormats.Contains(format); }

// The longest byte sequence one code unit takes when encoded in the format: 3 for 105 (0x8F and a pair),
// 4 for 108, 2 for the others. Requires IsMultiByteDataFormat(format).
int MaxEncodedCharBytes(TVQEditDataFormat format);

// Decodes the character that starts at data[0] (size >= 1 bytes available) and sets `used` to the number of
// bytes it takes (1 to 4). Requires IsMultiByteDataFormat(format).
char16_t DecodeMultiByteChar(TVQEditDataFormat format, const uint8_t* data, std::size_t size, std::size_t& used);

// Writes the bytes of code unit c in the format to out (room for kMaxMultiByteCharBytes) and returns their
// number. Without a code: writes "?" and sets UnmappableCharFound. Format 190 writes nothing for U+FFFF (the
// readers' "no character" value) and returns 0. Requires IsMultiByteDataFormat(format).
int EncodeMultiByteChar(TVQEditDataFormat format, char16_t c, uint8_t* out);

// The encoder of one format for a run of code units, with its reverse maps resolved (an EUC or Mac Korean map
// is built on first use) when it is made, so that each Encode costs one lookup. Encode is EncodeMultiByteChar:
// the bytes of c in out (room for kMaxMultiByteCharBytes), "?" with UnmappableCharFound without a code, nothing
// for U+FFFF in format 190. Requires IsMultiByteDataFormat(format).
class TMultiByteEncoder {
 public:
  explicit TMultiByteEncoder(TVQEditDataFormat format);
  int Encode(char16_t c, uint8_t* out) const;

 private:
  TVQEditDataFormat format_;
  const std::array<uint16_t, 65536>* map16_ = nullptr;   // the EUC or Mac Korean map, when the format has one
  const std::array<uint16_t, 65536>* map212_ = nullptr;  // JIS X 0212 for 105
  const std::array<uint32_t, 65536>* mapTW_ = nullptr;   // EUC-TW's 32-bit map for 108
};

// The text of `bytes` in the format. Raises Exception for a format outside IsMultiByteDataFormat.
std::u16string DecodeMultiByteString(TVQEditDataFormat format, std::string_view bytes);

// The bytes of `text` in the format; unmappable code units become "?" and set UnmappableCharFound. Raises
// Exception for a format outside IsMultiByteDataFormat.
std::string EncodeMultiByteString(TVQEditDataFormat format, std::u16string_view text);
