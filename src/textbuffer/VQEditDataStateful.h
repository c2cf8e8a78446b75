// The stateful data formats: UTF-7 (200), ISO-2022-JP (210), -JP-1 (211), -JP-2 (212), -KR (215), -CN (216),
// HZ (218) and TSCII (230) (StatefulDataFormats).
//
// No buffer holds text in these formats as readable characters: their escape sequences, shift bytes and
// base64 runs mean something only to a reader that has followed the bytes from the start. This unit holds
// that reader (TVQStatefulSourceReader: the format conversion drives it once over a whole content to turn it
// into a stateless format) and the writer that re-encodes a buffer's text into one of them when it is saved
// (TVQEditorData::WriteStateful).
//
// Both work on code points. The reader yields UTF-16 code units: a supplementary character comes as its
// surrogate pair in two calls, as ReadNextChar gives it from every stateless source.
// The writer takes a high surrogate followed by a low one as one character (UTF-7 writes both units in its
// base64 run; the other formats, which have no such characters, write one "?").
//
// "No character" (a shift sequence, a designation, a line continuation) is out of band: std::nullopt, never a
// code unit, so a real U+FFFF in UTF-7 text is kept.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "text/VQEditDataFormats.h"
#include "text/VQEditMappings8bit.h"
#include "text/VQEditMappingsComplex.h"
#include "text/VQEditMappingsEUC.h"
#include "textbuffer/VQEditData.h"
#include "textbuffer/VQEditDataDecode.h"
#include "textbuffer/VQEditDataFetch.h"

// The size of the writer's output buffer: the bytes go to the stream whenever it is nearly full and at the end.
constexpr size_t kStatefulWriteBufferSize = 65536;

// Reads the text of a content from its start, one UTF-16 code unit per call, keeping the shift state of a
// stateful source between calls. One reader serves one pass over one content: make a new one (or Reset) to
// read again.
//
// Drive it over a fetch cursor F (VQEditDataFetch.h) that starts at offset 0:
//
//   TVQStatefulSourceReader reader(SourceFormat, DataFormat);
//   while (reader.HasMore(f))
//     if (std::optional<char16_t> c = reader.ReadSourceChar(f)) ... use *c ...
//
// HasMore, not only Offset() < Size(): a TSCII byte stands for up to four code units, a reordered prefix vowel
// owes its sign, and a supplementary character owes its low surrogate after the last byte was read.
//
// Within one call the reader may step back over bytes it has just fetched (a byte is "unread"), but never
// before the offset at which the call began: between calls nothing before Offset() is read again, so a caller
// may drop storage that lies wholly before the cursor.
class TVQStatefulSourceReader {
 public:
  // SourceFormat: the format of the bytes. A stateful SourceFormat is decoded by its rules; any other (every
  // stateless format, and 130, 213, 214, 217 and the unnamed numbers) is read as ReadNextChar reads it in
  // BufferFormat (the buffer's DataFormat), except that a four-byte UTF-8 sequence or a UTF-32 value above
  // U+FFFF gives its surrogate pair.
  TVQStatefulSourceReader(TVQEditDataFormat SourceFormat, TVQEditDataFormat BufferFormat);

  // True while there are bytes left or code units owed.
  template <class F>
  bool HasMore(const F& f) const {
    return f.Offset() < f.Size() || HasPending();
  }
  // Code units owed without reading another byte.
  bool HasPending() const;

  // The next code unit of the source, or std::nullopt for "no character" (bytes that stand for nothing: the
  // caller skips it and reads on). Requires HasMore(f). Malformed input never raises: stray bytes come back
  // as characters. Never fetches beyond Size().
  template <class F>
  std::optional<char16_t> ReadSourceChar(F& f);

  // Back to the start state: ASCII, unshifted, no designation, nothing pending.
  void Reset();

  TVQEditDataFormat SourceFormat() const { return sourceFormat_; }

 private:
  // The character sets an ISO-2022-JP mode or a shift selects.
  enum class TCharSet : uint8_t { Ascii, JISRoman, JISX0208, JISX0212, GB2312, KSC5601, CNSPlane1 };
  enum class TG2Set : uint8_t { None, Latin1, Greek };

  template <class F>
  std::optional<char16_t> ReadUTF7(F& f);
  template <class F>
  std::optional<int> ReadUTF7Digit(F& f);
  template <class F>
  std::optional<char16_t> ReadISO2022JP(F& f);
  template <class F>
  std::optional<char16_t> ReadISO2022KR(F& f);
  template <class F>
  std::optional<char16_t> ReadISO2022CN(F& f);
  template <class F>
  std::optional<char16_t> ReadHZ(F& f);
  template <class F>
  char16_t ReadTSCII(F& f);
  template <class F>
  char16_t ReadStateless(F& f);

  TVQEditDataFormat sourceFormat_;
  TVQEditDataFormat bufferFormat_;

  // UTF-7
  bool inBase64_ = false;
  int phase_ = 0;         // 0 at the start of a run, then 3, 6, 1, 3, 6 ... (bits already used of the leftover)
  uint8_t leftover_ = 0;  // the last digit, part of whose bits belong to the next unit
  // ISO-2022 and HZ
  TCharSet mode_ = TCharSet::Ascii;  // JP: the set in use; KR, CN: the set shifted to (Ascii when shifted in)
  TCharSet g1_ = TCharSet::Ascii;    // CN: the G1 designation (Ascii: none)
  TG2Set g2_ = TG2Set::None;         // JP-2: the single-shift set
  bool g2Plane2_ = false;            // CN: ESC $ * H seen
  bool hzGB_ = false;
  // TSCII: the expansion state and the vowel sign owed after a reordered consonant.
  TTSCIIReader tscii_;
};

// The character at Pos as ReadNextChar reads it, moving past it, but as a code point: a character beyond U+FFFF
// stored as one four-byte UTF-8 sequence or one UTF-32 value (which ReadNextChar gives as a surrogate pair) gives
// its value in one call; a value above U+10FFFF or a malformed sequence stays U+FFFD, and a UTF-16 buffer keeps
// its units. Requires Pos.Offset < Size.
char32_t ReadNextCodePoint(const TVQEditorData& Data, PosVQEdit& Pos);

// A whole content in a stateful format (or any format, as TVQStatefulSourceReader reads it) decoded to UTF-16.
std::u16string DecodeStatefulString(TVQEditDataFormat Format, std::string_view Bytes);

// Text re-encoded in a stateful format as WriteStateful writes it: a surrogate pair is one character, an
// unmappable character becomes "?" and sets UnmappableCharFound. Formats other than the eight give "". An
// empty text gives "" also WithSignature (which matters for UTF-7 only).
std::string EncodeStatefulString(TVQEditDataFormat Format, std::u16string_view Text, bool WithSignature);

// ---------------------------------------------------------------------------------------------------------
// The reading rules. Every rule reads a byte b as B = b & 0x7F unless it says otherwise; a "pair" [r, t] of
// 7-bit bytes addresses the 94 x 94 table cell (r | 0x80, t | 0x80). A step back (FetchPrevByte) gives a byte
// back to the content. Where a rule needs a further byte and none follows, it takes the fallback it gives for
// a byte out of range.

namespace vqstateful {

constexpr uint8_t kESC = 0x1B, kSO = 0x0E, kSI = 0x0F;

// True when t, with its top bit set, is a graphic byte 0xA1..0xFE.
constexpr bool IsGraphic7(uint8_t t) { return IsEUCGraphic(t | 0x80); }

// The base64 value of a UTF-7 digit, or -1.
constexpr int UTF7DigitValue(uint8_t b) {
  if (b >= 'A' && b <= 'Z') return b - 'A';
  if (b >= 'a' && b <= 'z') return b - 'a' + 26;
  if (b >= '0' && b <= '9') return b - '0' + 52;
  if (b == '+') return 62;
  if (b == '/') return 63;
  return -1;
}

// Fetches the byte after the cursor when there is one and, with its top bit set, it is a graphic byte.
template <class F>
bool TakeGraphic7(F& f, uint8_t& t) {
  return TakeNextByteIf(f, t, [](uint8_t x) { return IsGraphic7(x); });
}

}  // namespace vqstateful

template <class F>
std::optional<char16_t> TVQStatefulSourceReader::ReadSourceChar(F& f) {
  switch (sourceFormat_) {
    case dfUtf7: return ReadUTF7(f);
    case dfIso2022Jp:
    case dfIso2022Jp1:
    case dfIso2022Jp2: return ReadISO2022JP(f);
    case dfIso2022Kr: return ReadISO2022KR(f);
    case dfIso2022Cn: return ReadISO2022CN(f);
    case dfHz: return ReadHZ(f);
    case dfTscii: return ReadTSCII(f);
    default: return ReadStateless(f);
  }
}

// UTF-7: outside a run every byte is its own character; "+" opens a base64 run whose digits carry UTF-16 code
// units, 16 bits in 2 2/3 digits. phase_ says how many bits of leftover_ the last unit used (0: a fresh run).
template <class F>
std::optional<char16_t> TVQStatefulSourceReader::ReadUTF7(F& f) {
  using vqstateful::UTF7DigitValue;
  for (;;) {
    const uint8_t b = f.FetchNextByte();
    if (!inBase64_) {
      if (b != '+' || f.Offset() >= f.Size()) return b;
      inBase64_ = true;
      phase_ = 0;
      continue;  // the run's first character
    }
    const int d1 = UTF7DigitValue(b);
    if (d1 < 0) {
      inBase64_ = false;
      if (b != '-') return b;
      if (phase_ == 0) return u'+';  // "+-"
      if (f.Offset() >= f.Size()) return std::nullopt;
      continue;  // the "-" only ended the run
    }
    // A unit takes the unused bits of the leftover digit, then two or three digits; a missing digit returns
    // the unit built so far (its other bits 0) and leaves the phase as it was.
    std::optional<int> d2, d3;
    switch (phase_) {
      case 3: {
        uint32_t unit = (leftover_ & 3u) << 14 | uint32_t(d1) << 8;
        if (!(d2 = ReadUTF7Digit(f))) return static_cast<char16_t>(unit);
        unit |= uint32_t(*d2) << 2;
        if (!(d3 = ReadUTF7Digit(f))) return static_cast<char16_t>(unit);
        leftover_ = static_cast<uint8_t>(*d3), phase_ = 6;
        return static_cast<char16_t>(unit | uint32_t(*d3) >> 4);
      }
      case 6: {
        uint32_t unit = (leftover_ & 15u) << 12 | uint32_t(d1) << 6;
        if (!(d2 = ReadUTF7Digit(f))) return static_cast<char16_t>(unit);
        phase_ = 1;
        return static_cast<char16_t>(unit | uint32_t(*d2));
      }
      default: {
        uint32_t unit = uint32_t(d1) << 10;
        if (!(d2 = ReadUTF7Digit(f))) return static_cast<char16_t>(unit);
        unit |= uint32_t(*d2) << 4;
        if (!(d3 = ReadUTF7Digit(f))) return static_cast<char16_t>(unit);
        leftover_ = static_cast<uint8_t>(*d3), phase_ = 3;
        return static_cast<char16_t>(unit | uint32_t(*d3) >> 2);
      }
    }
  }
}

// A base64 digit inside a run. At the end of the content: no digit, the run goes on. "-" is taken and ends
// the run; any other byte is given back and ends the run.
template <class F>
std::optional<int> TVQStatefulSourceReader::ReadUTF7Digit(F& f) {
  if (f.Offset() >= f.Size()) return std::nullopt;
  const uint8_t b = f.FetchNextByte();
  const int d = vqstateful::UTF7DigitValue(b);
  if (d >= 0) return d;
  if (b != '-') f.FetchPrevByte();
  inBase64_ = false;
  return std::nullopt;
}

// ISO-2022-JP, -JP-1 and -JP-2: escape sequences choose the set that the bytes 0x21..0x7E stand for.
template <class F>
std::optional<char16_t> TVQStatefulSourceReader::ReadISO2022JP(F& f) {
  using namespace vqstateful;
  const uint8_t B = f.FetchNextByte() & 0x7F;
  if (B == kESC) {
    if (!HasBytesAhead(f, 2)) return B;
    const uint8_t x = f.FetchNextByte() & 0x7F;
    if (x == '$') {
      const uint8_t y = f.FetchNextByte() & 0x7F;
      const bool z = y == '(' && f.Offset() < f.Size();  // a final byte after "$("
      const uint8_t final = z ? f.FetchNextByte() & 0x7F : 0;
      mode_ = TCharSet::JISX0208;
      if (sourceFormat_ == dfIso2022Jp1) {
        if (final == 'D') mode_ = TCharSet::JISX0212;
      } else if (sourceFormat_ == dfIso2022Jp2) {
        const uint8_t set = z ? final : y;  // "$(A" and "$A" both name GB 2312
        if (set == 'A') mode_ = TCharSet::GB2312;
        if (z && final == 'C') mode_ = TCharSet::KSC5601;
        if (z && final == 'D') mode_ = TCharSet::JISX0212;
      }
    } else if (x == '(') {
      mode_ = (f.FetchNextByte() & 0x7F) == 'J' ? TCharSet::JISRoman : TCharSet::Ascii;
    } else if (sourceFormat_ == dfIso2022Jp2 && x == '.') {
      g2_ = (f.FetchNextByte() & 0x7F) == 'F' ? TG2Set::Greek : TG2Set::Latin1;
    } else if (sourceFormat_ == dfIso2022Jp2 && x == 'N') {
      const uint8_t y = f.FetchNextByte() | 0x80;
      return g2_ == TG2Set::Greek ? DecodeSingleByte(y, dfIso8859_7) : char16_t(y);
    }
    return std::nullopt;
  }
  if (B < 0x21 || B > 0x7E) return B;
  uint8_t t = 0;
  switch (mode_) {
    case TCharSet::JISRoman:
      if (B == 0x5C) return u'\u00A5';
      if (B == 0x7E) return u'\u00AF';
      return B;
    case TCharSet::JISX0208:
      if (TakeGraphic7(f, t)) return JISX0208Cell(B | 0x80, t | 0x80);
      return static_cast<char16_t>(B + 0x80);
    case TCharSet::JISX0212:
      if ((B | 0x80) >= 0xA2 && (B | 0x80) <= 0xED && TakeGraphic7(f, t)) return JISX0212Cell(B | 0x80, t | 0x80);
      return static_cast<char16_t>(B + 0x80);
    case TCharSet::GB2312:
      if (((B >= 0x21 && B <= 0x29) || (B >= 0x30 && B <= 0x77)) && TakeGraphic7(f, t))
        return DecodeEUCCNPair(B | 0x80, t | 0x80);
      return static_cast<char16_t>(B + 0x80);
    case TCharSet::KSC5601:  // as ISO-2022-KR reads its shifted bytes
      if (B <= 0x7D && TakeGraphic7(f, t)) return KSX1001Cell(B | 0x80, t | 0x80);
      return static_cast<char16_t>(B + 0x80);
    default: return B;
  }
}

// ISO-2022-KR: ESC $ ) C designates KS C 5601, SO shifts to it and SI back.
template <class F>
std::optional<char16_t> TVQStatefulSourceReader::ReadISO2022KR(F& f) {
  using namespace vqstateful;
  const uint8_t B = f.FetchNextByte() & 0x7F;
  switch (B) {
    case kSO: mode_ = TCharSet::KSC5601; return std::nullopt;
    case kSI: mode_ = TCharSet::Ascii; return std::nullopt;
    case kESC:
      if (HasBytesAhead(f, 3)) {
        const uint8_t x = f.FetchNextByte() & 0x7F;
        const uint8_t y = f.FetchNextByte() & 0x7F;
        if (x == '$' && y == ')') {
          f.FetchNextByte();
          return std::nullopt;
        }
        f.FetchPrevByte(), f.FetchPrevByte();
      }
      return B;
    default: break;
  }
  uint8_t t = 0;
  if (B >= 0x21 && B <= 0x7E && mode_ == TCharSet::KSC5601) {
    if (B <= 0x7D && TakeGraphic7(f, t)) return KSX1001Cell(B | 0x80, t | 0x80);
    return static_cast<char16_t>(B + 0x80);
  }
  return B;
}

// ISO-2022-CN: ESC $ ) A or G designates GB 2312 or CNS 11643 plane 1 as G1 (SO shifts to it, SI back);
// ESC $ * H designates plane 2 as G2, whose characters come one at a time after ESC N.
template <class F>
std::optional<char16_t> TVQStatefulSourceReader::ReadISO2022CN(F& f) {
  using namespace vqstateful;
  const uint8_t B = f.FetchNextByte() & 0x7F;
  if (B == kSI) {
    mode_ = TCharSet::Ascii;
    return std::nullopt;
  }
  if (B == kSO) {
    mode_ = g1_;
    return std::nullopt;
  }
  if (B == kESC) {
    if (!HasBytesAhead(f, 3)) return B;
    const uint8_t x = f.FetchNextByte() & 0x7F;
    if (x == '$') {
      const uint8_t y = f.FetchNextByte() & 0x7F;
      if (y == ')') {
        g1_ = (f.FetchNextByte() & 0x7F) == 'A' ? TCharSet::GB2312 : TCharSet::CNSPlane1;
        if (mode_ != TCharSet::Ascii) mode_ = g1_;
        return std::nullopt;
      }
      if (y == '*') {
        f.FetchNextByte();
        g2Plane2_ = true;
        return std::nullopt;
      }
      f.FetchPrevByte();
    } else if (x == 'N') {
      const uint8_t t1 = f.FetchNextByte() | 0x80, t2 = f.FetchNextByte() | 0x80;
      if (IsEUCGraphic(t2) && t1 >= 0xA1 && t1 <= 0xF2) return CNS11643Plane2Cell(t1, t2);
      f.FetchPrevByte(), f.FetchPrevByte();
      return B;  // the "N" stays taken
    }
    f.FetchPrevByte();
    return B;
  }
  if (B < 0x21 || B > 0x7E || mode_ == TCharSet::Ascii) return B;
  const uint8_t r = B | 0x80;
  const bool rowOk =
      mode_ == TCharSet::GB2312 ? (r <= 0xA9 || (r >= 0xB0 && r <= 0xF7)) : (r <= 0xA6 || (r >= 0xC2 && r <= 0xFD));
  uint8_t t = 0;
  if (rowOk && TakeGraphic7(f, t))
    return mode_ == TCharSet::GB2312 ? DecodeEUCCNPair(r, t | 0x80) : DecodeEUCTWPair(r, t | 0x80);
  return static_cast<char16_t>(B + 0x80);
}

// HZ: "~{" enters GB mode, where byte pairs are GB 2312 cells, and "~}" leaves it; "~~" is a tilde and "~"
// before a line break continues the line.
template <class F>
std::optional<char16_t> TVQStatefulSourceReader::ReadHZ(F& f) {
  if (!hzGB_) {
    const uint8_t b = f.FetchNextByte();
    if (b != '~' || f.Offset() >= f.Size()) return b;
    const uint8_t c = f.FetchNextByte();
    switch (c) {
      case '\n': return std::nullopt;
      case '\r': {
        uint8_t lf = 0;
        TakeNextByteIf(f, lf, [](uint8_t x) { return x == '\n'; });
        return std::nullopt;
      }
      case '{': hzGB_ = true; return std::nullopt;
      case '~': return u'~';
      default: f.FetchPrevByte(); return u'~';
    }
  }
  const uint8_t a = f.FetchNextByte();
  if (f.Offset() >= f.Size()) return std::nullopt;
  const uint8_t d = f.FetchNextByte();
  if (a == '~' && d == '}') {
    hzGB_ = false;
    return std::nullopt;
  }
  const uint8_t A = a | 0x80, D = d | 0x80;
  if (!IsEUCGraphic(D) || !((A >= 0xA1 && A <= 0xA9) || (A >= 0xB0 && A <= 0xF7))) return u'?';
  return DecodeEUCCNPair(A, D);
}

// TSCII through the reader of its code page, over this cursor.
template <class F>
char16_t TVQStatefulSourceReader::ReadTSCII(F& f) {
  struct TSource {
    F& f;
    bool HasByte() const { return f.Offset() < f.Size(); }
    uint8_t Fetch() { return f.FetchNextByte(); }
    void Unread() { f.FetchPrevByte(); }
  } source{f};
  return tscii_.Next(source);
}

// Every other format as ReadNextChar reads it, supplementary characters as surrogate pairs.
template <class F>
char16_t TVQStatefulSourceReader::ReadStateless(F& f) {
  return ReadNextCharOf(f, bufferFormat_);
}
