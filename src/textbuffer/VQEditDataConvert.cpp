// The encoder of the conversions between data formats: one code unit at a time into any target format.
#include "textbuffer/VQEditDataConvert.h"

#include <span>
#include <string>

#include "text/HTMLentities.h"
#include "text/UnmappableCharFound.h"
#include "text/VQEditMappings8bitMore.h"

namespace {

constexpr bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
constexpr bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Raises a flag and substitutes one byte instead of failing, so the conversion runs on. Nothing in
// this encoder clears the flag, so it covers everything written since it was last reset.
int32_t Unmappable(uint8_t* out) {
  UnmappableCharFound = true;
  out[0] = kUnmappableByte;
  return 1;
}

// Digits of v in Base, most significant first, upper-case; returns their count.
int32_t WriteDigits(uint32_t v, uint32_t base, uint8_t* out) {
  // Eight digits are enough because the callers pass 16-bit values: at most five decimal or four
  // hexadecimal digits.
  uint8_t digits[8];
  int32_t n = 0;
  // Testing after the first digit makes 0 come out as "0" rather than as nothing.
  do {
    const uint32_t d = v % base;
    digits[n++] = static_cast<uint8_t>(d < 10 ? '0' + d : 'A' + d - 10);
    v /= base;
  } while (v > 0);
  for (int32_t i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
  return n;
}

// "&#", the decimal digits, ";".
int32_t WriteDecimalReference(char16_t u, uint8_t* out) {
  out[0] = '&', out[1] = '#';
  // U+20AC is 8364 and gives "&#8364;", 7 bytes; the longest, "&#65535;", takes the 8 that
  // EncodedUnitWidth reports.
  int32_t n = 2 + WriteDigits(u, 10, out + 2);
  out[n++] = ';';
  return n;
}

}  // namespace

// Widths count per UTF-16 code unit, not per character. UTF-8 therefore says 3: a four-byte
// character uses up two units.
int32_t EncodedUnitWidth(int Format) {
  switch (Format) {
    case dfUtf8: return 3;
    case dfUtf32LE:
    case dfUtf32BE: return 4;
    case dfUtf16LE:
    case dfUtf16BE: return 2;
    case dfUffff: return 6;
    case dfNcrHex:
    case dfNcrDec: return 8;
    case dfHtmlEntities: return 10;
    case dfVni: return 2;
    case dfViqr: return 3;
    default: break;
  }
  // Format may be any integer, so the range is checked before the cast and the lookups that
  // follow.
  if (Format < 0 || Format >= kDataFormatCount) return 0;
  const auto f = static_cast<TVQEditDataFormat>(Format);
  if (IndicDataFormats.Contains(f)) return 3;
  if (IsMultiByteDataFormat(f)) return MaxEncodedCharBytes(f);
  if (SingleByteEncoderOf(f)) return 1;
  return 0;
}

void RequireEncodingRule(int Format) {
  if (HasEncodingRule(Format)) return;
  std::u16string name;
  // The range test must come first: it guards the index into DataFormatNames.
  if (Format >= 0 && Format < kDataFormatCount && !DataFormatNames[Format].empty())
    name = u" (" + std::u16string(DataFormatNames[Format]) + u")";
  throw EConversionError(u"Text cannot be converted into data format " + plat::AsciiToUtf16(std::to_string(Format)) +
                         name + u": there is no encoder for it");
}

TVQFormatEncoder::TVQFormatEncoder(TVQEditDataFormat Target) : target_(Target) {
  // Must precede the switch: its last branch takes whatever is left as single-byte, and only this
  // check ensures that single_ is not null there.
  RequireEncodingRule(Target);
  switch (Target) {
    case dfUtf8: kind_ = TKind::Utf8; break;
    case dfUtf32LE: kind_ = TKind::Utf32LE; break;
    case dfUtf32BE: kind_ = TKind::Utf32BE; break;
    case dfUtf16LE: kind_ = TKind::Utf16LE; break;
    case dfUtf16BE: kind_ = TKind::Utf16BE; break;
    case dfUffff:
    case dfNcrHex:
    case dfNcrDec:
    case dfHtmlEntities: kind_ = TKind::Escape; break;
    case dfVni: kind_ = TKind::VNI; break;
    default:
      if (Target == dfViqr || IndicDataFormats.Contains(Target)) {
        kind_ = TKind::Complex;
        complex_.emplace(Target);
      } else if (IsMultiByteDataFormat(Target)) {
        kind_ = TKind::MultiByte;
        multi_.emplace(Target);
      } else {
        kind_ = TKind::SingleByte;
        single_ = SingleByteEncoderOf(Target);
      }
  }
  pairs_ = kind_ != TKind::Utf16LE && kind_ != TKind::Utf16BE && kind_ != TKind::Escape;
  // Doubled because one Put may write a held surrogate and the unit after it: in UTF-8, a lone
  // high surrogate and then U+20AC take 3 + 3 bytes.
  maxStep_ = EncodedUnitWidth(Target) * (pairs_ ? 2 : 1);
}

// Joins surrogates before encoding. D83D is held and returns 0; DE00 then gives 0x10000 + (0x3D <<
// 10) + 0x200 = 0x1F600, encoded as one character. A low surrogate with none held is encoded
// alone.
int32_t TVQFormatEncoder::Put(char16_t U, uint8_t* Out) {
  if (!pairs_) return EncodeChar(U, Out);
  int32_t n = 0;
  if (high_ != 0) {
    if (IsLowSurrogate(U)) {
      const char32_t c = 0x10000 + ((char32_t{high_} - 0xD800) << 10) + (U - 0xDC00);
      high_ = 0;
      return EncodeChar(c, Out);
    }
    // The held surrogate stays unpaired, so it is written first to keep the text's order. U is
    // then handled afresh and may itself be a high surrogate to hold.
    n = EncodeChar(high_, Out);
    high_ = 0;
  }
  if (IsHighSurrogate(U)) {
    high_ = U;
    // n is not 0 here when two high surrogates follow each other: the first has just been written
    // and the second is now held.
    return n;
  }
  return n + EncodeChar(U, Out + n);
}

int32_t TVQFormatEncoder::Finish(uint8_t* Out) {
  int32_t n = 0;
  if (high_ != 0) {
    // Goes before complex_->Finish because, for the complex formats, this passes through
    // complex_->Put and may change the state that Finish closes. Clearing high_ keeps a second
    // call from writing it again.
    n = EncodeChar(high_, Out);
    high_ = 0;
  }
  if (complex_) n += complex_->Finish(Out + n);
  return n;
}

// The first switch serves the kinds that deal with code points above U+FFFF themselves or never
// receive one; the rest pass the range check below it.
int32_t TVQFormatEncoder::EncodeChar(char32_t C, uint8_t* Out) {
  switch (kind_) {
    case TKind::Utf8:
      if (C < 0x80) {
        Out[0] = static_cast<uint8_t>(C);
        return 1;
      }
      if (C < 0x800) {
        Out[0] = static_cast<uint8_t>(0xC0 | C >> 6);
        Out[1] = static_cast<uint8_t>(0x80 | (C & 0x3F));
        return 2;
      }
      // Lone surrogates fall in this range too: D83D becomes ED A0 BD.
      if (C < 0x10000) {
        Out[0] = static_cast<uint8_t>(0xE0 | C >> 12);
        Out[1] = static_cast<uint8_t>(0x80 | (C >> 6 & 0x3F));
        Out[2] = static_cast<uint8_t>(0x80 | (C & 0x3F));
        return 3;
      }
      // U+1F600 becomes F0 9F 98 80.
      Out[0] = static_cast<uint8_t>(0xF0 | C >> 18);
      Out[1] = static_cast<uint8_t>(0x80 | (C >> 12 & 0x3F));
      Out[2] = static_cast<uint8_t>(0x80 | (C >> 6 & 0x3F));
      Out[3] = static_cast<uint8_t>(0x80 | (C & 0x3F));
      return 4;
    case TKind::Utf32LE:
      Out[0] = static_cast<uint8_t>(C), Out[1] = static_cast<uint8_t>(C >> 8);
      // The top byte is constant because a joined pair reaches 0x10FFFF at most.
      Out[2] = static_cast<uint8_t>(C >> 16), Out[3] = 0;
      return 4;
    case TKind::Utf32BE:
      Out[0] = 0, Out[1] = static_cast<uint8_t>(C >> 16);
      Out[2] = static_cast<uint8_t>(C >> 8), Out[3] = static_cast<uint8_t>(C);
      return 4;
    case TKind::Utf16LE: Out[0] = static_cast<uint8_t>(C), Out[1] = static_cast<uint8_t>(C >> 8); return 2;
    case TKind::Utf16BE: Out[0] = static_cast<uint8_t>(C >> 8), Out[1] = static_cast<uint8_t>(C); return 2;
    case TKind::Escape: return EncodeEscape(static_cast<char16_t>(C), Out);
    case TKind::Complex:
      // A character beyond the Basic Multilingual Plane has no form here; U+FFFD keeps the text's state right.
      return complex_->Put(C > 0xFFFF ? char16_t{0xFFFD} : static_cast<char16_t>(C), Out);
    default: break;
  }
  // Without this the cast would cut U+1F600 down to U+F600 and encode an unrelated character.
  if (C > 0xFFFF) return Unmappable(Out);
  const auto u = static_cast<char16_t>(C);
  switch (kind_) {
    case TKind::SingleByte: Out[0] = single_(u); return 1;
    case TKind::MultiByte: return multi_->Encode(u, Out);
    default: {  // VNI: a letter and its mark, or one byte
      const uint16_t v = EncodeVNI(u);
      if (v <= 0xFF) {
        Out[0] = static_cast<uint8_t>(v);
        return 1;
      }
      // The high byte goes first: a value of 0x61F9 is written as 61 F9.
      Out[0] = static_cast<uint8_t>(v >> 8), Out[1] = static_cast<uint8_t>(v);
      return 2;
    }
  }
}

int32_t TVQFormatEncoder::EncodeEscape(char16_t U, uint8_t* Out) const {
  if (U <= 127) {
    Out[0] = static_cast<uint8_t>(U);
    return 1;
  }
  switch (target_) {
    case dfUffff: {
      Out[0] = '\\', Out[1] = 'u';
      static constexpr char kHex[] = "0123456789ABCDEF";
      for (int i = 0; i < 4; ++i) Out[2 + i] = static_cast<uint8_t>(kHex[U >> (12 - 4 * i) & 15]);
      return 6;
    }
    case dfNcrHex: {
      Out[0] = '&', Out[1] = '#', Out[2] = 'x';
      int32_t n = 3 + WriteDigits(U, 16, Out + 3);
      Out[n++] = ';';
      return n;
    }
    case dfHtmlEntities: {
      size_t count = 0;
      // The span assumes room for kMaxHTMLEntityReferenceLength bytes at Out. When no entity is
      // written, the decimal form starts again at Out[0].
      if (WriteEntityReference(U, std::span<uint8_t>(Out, kMaxHTMLEntityReferenceLength), count))
        return static_cast<int32_t>(count);
      return WriteDecimalReference(U, Out);
    }
    // Only dfNcrDec gets here, as the constructor gives the Escape kind to no other format than
    // the four.
    default: return WriteDecimalReference(U, Out);
  }
}
