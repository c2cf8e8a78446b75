// Encoding text into the bytes of a data format, as the conversions between data formats write it.
//
// The block buffer's conversions (ConvertFormat, CreateConvertedRange and what builds on them: text and data of
// another format inserted into a buffer, GetRangeEncoded) read a source one UTF-16 code unit at a time and hand
// each unit to one TVQFormatEncoder, which writes the unit's bytes in the target format. The encoder owns every
// rule that spans more than one unit: it keeps a high surrogate until it sees what follows, so that a surrogate
// pair becomes one character (four UTF-8 bytes, one UTF-32 unit, a single "?" in a format without it); it keeps
// the ISCII addak until its consonant arrives, and the VIQR state of the text.
//
// The UTF-16 targets and the ASCII escape forms (140 to 143) take every code unit on its own, surrogates
// included, so "\uD83D\uDE00" and "&#xD83D;&#xDE00;" come out of a pair: the buffers read numeric references
// as 16-bit values, and these forms give the character back when read. A lone surrogate is written like any
// other code unit of its value (three UTF-8 bytes), so that nothing is lost on the way through UTF-8.
//
// Formats without an encoding rule (0, CESU-8, the stateful formats, the unnamed numbers ...) are refused with
// EConversionError before anything is written: a conversion into them could not write a byte.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/exceptions.h"
#include "platform/strings.h"
#include "text/VQEditDataFormats.h"
#include "text/VQEditMappings8bit.h"
#include "text/VQEditMappingsComplex.h"
#include "text/VQMultiByteStrings.h"

// A conversion was asked for a target format that text cannot be encoded in.
class EConversionError : public Exception {
 public:
  using Exception::Exception;
};

// The longest byte sequence one code unit produces in Format (1 to 10), or 0 when Format has no encoding rule:
// 1 (UTF-8) 3; 4, 5 (UTF-32) 4; 6, 7 (UTF-16) 2; the byte-per-character code pages 1; the double-byte, EUC
// and Mac CJK formats 2 (105: 3, 108: 4); 140: 6; 141, 142: 8; 143: 10; ISCII and Mac Indic 3; VNI 2; VIQR 3.
int32_t EncodedUnitWidth(int Format);
inline bool HasEncodingRule(int Format) { return EncodedUnitWidth(Format) > 0; }
// Raises EConversionError naming Format when it has no encoding rule.
void RequireEncodingRule(int Format);

// Encodes one text into one target format, code unit by code unit. Not copyable: it holds the text's state.
class TVQFormatEncoder {
 public:
  // Raises EConversionError for a Target without an encoding rule.
  explicit TVQFormatEncoder(TVQEditDataFormat Target);
  TVQFormatEncoder(const TVQFormatEncoder&) = delete;
  TVQFormatEncoder& operator=(const TVQFormatEncoder&) = delete;

  TVQEditDataFormat Target() const { return target_; }
  // The most bytes one Put or Finish writes: the unit width, twice over where a held surrogate or addak may be
  // written together with the unit that follows it.
  int32_t MaxStepBytes() const { return maxStep_; }
  // Writes the bytes that code unit U completes into Out (room for MaxStepBytes) and returns their count; 0
  // while U is held (a high surrogate, an addak) or writes nothing (U+FFFF in format 190).
  int32_t Put(char16_t U, uint8_t* Out);
  // The end of the text: writes what is still held (a lone high surrogate; "?" with UnmappableCharFound for an
  // addak without its consonant). Out needs room for MaxStepBytes.
  int32_t Finish(uint8_t* Out);

 private:
  enum class TKind : uint8_t { Utf8, Utf32LE, Utf32BE, Utf16LE, Utf16BE, SingleByte, MultiByte, Escape, Complex, VNI };

  // One character: a code point (above U+FFFF only where pairs are formed) or a lone surrogate.
  int32_t EncodeChar(char32_t C, uint8_t* Out);
  int32_t EncodeEscape(char16_t U, uint8_t* Out) const;

  TVQEditDataFormat target_;
  TKind kind_;
  bool pairs_;  // surrogate pairs are joined into one character
  int32_t maxStep_;
  char16_t high_ = 0;  // a high surrogate waiting for its low one; 0 when none
  TSingleByteEncoder single_ = nullptr;
  std::optional<TMultiByteEncoder> multi_;
  std::optional<TComplexCharEncoder> complex_;
};
