// The stateful writer: a buffer's text re-encoded in UTF-7, ISO-2022-JP/-JP-1/-JP-2/-KR/-CN, HZ or TSCII.
//
// Every encoder takes code points one at a time and keeps its shift state, designations and pending bits
// itself; each call of WriteStateful starts afresh (ASCII, unshifted, nothing designated). The double-byte
// codes come from the EUC reverse maps and are written in their 7-bit form (both bytes less 0x80). A character
// an encoder cannot represent leaves any double-byte or shifted state as that encoder says and becomes "?"
// with UnmappableCharFound set.
#include <optional>
#include <string>
#include <string_view>

#include "platform/exceptions.h"
#include "text/UnmappableCharFound.h"
#include "text/VQEditMappings8bit.h"
#include "text/VQEditMappingsComplex.h"
#include "text/VQEditMappingsEUC.h"
#include "textbuffer/VQEditDataStateful.h"

namespace {

constexpr char kESC = '\x1B', kSO = '\x0E', kSI = '\x0F';
constexpr char32_t kLineSeparator = 0x2028, kParagraphSeparator = 0x2029;

// The most bytes one character can add (ISO-2022-CN: SI is never needed before ESC $ ) A SO and a pair, 7).
constexpr size_t kMaxBytesPerChar = 16;

// Collects the output. With a stream it passes the bytes on whenever fewer than kMaxBytesPerChar bytes of the
// buffer are free, and counts what the stream took; without one it keeps everything.
class TSink {
 public:
  explicit TSink(TStream* stream) : stream_(stream) {
    if (stream_) bytes_.reserve(kStatefulWriteBufferSize);
  }
  void Put(char b) { bytes_.push_back(b); }
  void Put(std::string_view s) { bytes_.append(s); }
  void Unmappable() {
    UnmappableCharFound = true;
    bytes_.push_back(static_cast<char>(kUnmappableByte));
  }
  // Between two characters.
  void Check() {
    if (stream_ && bytes_.size() + kMaxBytesPerChar > kStatefulWriteBufferSize) Flush();
  }
  void Flush() {
    if (!stream_) return;
    size_t done = 0;
    while (done < bytes_.size()) {
      const int64_t n = stream_->Write(bytes_.data() + done, static_cast<int64_t>(bytes_.size() - done));
      if (n <= 0) throw EWriteError("Stream write error");
      done += static_cast<size_t>(n);
      written_ += n;
    }
    bytes_.clear();
  }
  int64_t Written() const { return written_; }
  std::string& Bytes() { return bytes_; }

 private:
  TStream* stream_;
  std::string bytes_;
  int64_t written_ = 0;
};

// A double-byte code of a reverse map (0xFFFF: none) in its 7-bit form.
void PutPair7(TSink& sink, uint32_t code) {
  sink.Put(static_cast<char>((code >> 8) - 0x80));
  sink.Put(static_cast<char>((code & 0xFF) - 0x80));
}

// True for a two-byte code whose lead byte is 0xA1..0xFE (single bytes and 0x8E-led half-width katakana are
// not double-byte characters of the 94 x 94 sets).
bool IsDoubleByteCode(uint32_t code) { return code <= 0xFFFF && IsEUCGraphic(static_cast<uint8_t>(code >> 8)); }

// UTF-7 (RFC 2152): characters outside the direct set go into base64 runs of their UTF-16 code units.
class TUTF7Encoder {
 public:
  TUTF7Encoder(TSink& sink, bool signature) : sink_(sink), signature_(signature) {}

  void Put(char32_t c) {
    if (signature_) {
      // "+/v" carries the top 12 bits of U+FEFF; its low four bits wait for the first character.
      sink_.Put("+/v");
      inRun_ = true, bits_ = 0xF, pendingBits_ = 4, signature_ = false;
    }
    const bool separator = c == kLineSeparator || c == kParagraphSeparator;
    if (inRun_) {
      if (c == '\\' || c == '~' || c >= 127) {
        if (!separator) return EncodeUnits(c);
      }
      CloseRun();
      if (c == '+') return sink_.Put("-+-");
      if (c == '-') return sink_.Put("--");
      if (separator) return sink_.Put("\r\n");
      if (IsBase64Letter(c)) sink_.Put('-');
      return sink_.Put(static_cast<char>(c));
    }
    if (c == '+') return sink_.Put("+-");
    if (separator) return sink_.Put("\r\n");
    if (c < 127 && c != '\\' && c != '~') return sink_.Put(static_cast<char>(c));
    sink_.Put('+');
    inRun_ = true;
    EncodeUnits(c);
  }

  void Finish() {
    if (!inRun_) return;
    CloseRun();
    sink_.Put('-');
  }

 private:
  static constexpr std::string_view kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

  static bool IsBase64Letter(char32_t c) {
    return c == '/' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  }

  void EncodeUnits(char32_t c) {
    if (c > 0xFFFF) {
      EncodeUnit(0xD800 + ((c - 0x10000) >> 10));
      EncodeUnit(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      EncodeUnit(c);
    }
  }
  // 16 bits more; every full group of 6 goes out, high bits first (4, then 2, then 0 bits stay pending).
  void EncodeUnit(char32_t unit) {
    bits_ = (bits_ << 16 | unit) & 0x3FFFFF;
    pendingBits_ += 16;
    while (pendingBits_ >= 6) {
      pendingBits_ -= 6;
      sink_.Put(kDigits[(bits_ >> pendingBits_) & 63]);
    }
  }
  // Ends the run: pending bits, filled up with zeros, as one more digit.
  void CloseRun() {
    if (pendingBits_ > 0) sink_.Put(kDigits[(bits_ << (6 - pendingBits_)) & 63]);
    inRun_ = false, bits_ = 0, pendingBits_ = 0;
  }

  TSink& sink_;
  bool signature_;
  bool inRun_ = false;
  uint32_t bits_ = 0;
  int pendingBits_ = 0;
};

// ISO-2022-JP (RFC 1468), -JP-1 (RFC 2237: JIS X 0212 added) and -JP-2 (RFC 1554: no JIS-Roman, Latin-1 and
// Greek through G2 and the single shift ESC N).
class TISO2022JPEncoder {
 public:
  TISO2022JPEncoder(TSink& sink, TVQEditDataFormat format)
      : sink_(sink), format_(format), jis0208_(BuildEUCJPReverseMap()) {
    if (format_ != dfIso2022Jp) jis0212_ = &BuildEUCJPX0212ReverseMap();
  }

  void Put(char32_t c) {
    if (c == '\n' || c == '\r') {
      ToAscii();
      if (format_ == dfIso2022Jp2) g2_ = TG2::None;  // announced again on the next line
      return sink_.Put(static_cast<char>(c));
    }
    if (c < 128 && c != 14 && c != 15) {
      // "\" and "~" differ in JIS-Roman, so they always need ASCII; other ASCII is the same in JIS-Roman.
      if (c == '\\' || c == '~' || format_ == dfIso2022Jp2)
        ToAscii();
      else
        LeaveDoubleByte();
      return sink_.Put(static_cast<char>(c));
    }
    if (format_ == dfIso2022Jp2) return PutJP2(c);
    if (c == 0xA5 || c == 0xAF) {  // yen sign and overline: JIS-Roman 5C and 7E
      if (state_ != TState::Roman) sink_.Put("\x1B(J"), state_ = TState::Roman;
      return sink_.Put(c == 0xA5 ? '\x5C' : '\x7E');
    }
    const bool latin = c >= 0xA1 && c <= 0xFF;
    if (format_ == dfIso2022Jp) {
      if (((latin && IsJISLatin(c)) || (c >= 0x391 && c <= 0xFFE5)) && PutKanji(c)) return;
    } else if ((latin && c != 0xFF) || (c >= 0x100 && c <= 0xFFE5)) {
      if (PutKanji(c)) return;
    }
    Unmappable();
  }

  void Finish() { ToAscii(); }

 private:
  enum class TState { Ascii, Roman, X0208, X0212 };
  enum class TG2 { None, Latin1, Greek };
  // The Latin-1 characters that JIS X 0208 holds and plain ISO-2022-JP writes with it.
  static bool IsJISLatin(char32_t c) {
    switch (c) {
      case 0xA2:
      case 0xA3:
      case 0xA7:
      case 0xA8:
      case 0xAC:
      case 0xB0:
      case 0xB1:
      case 0xB4:
      case 0xB6:
      case 0xD7:
      case 0xF7: return true;
      default: return false;
    }
  }

  void ToAscii() {
    if (state_ != TState::Ascii) sink_.Put("\x1B(B"), state_ = TState::Ascii;
  }
  void LeaveDoubleByte() {
    if (state_ == TState::X0208 || state_ == TState::X0212) ToAscii();
  }
  void Unmappable() {
    LeaveDoubleByte();
    sink_.Unmappable();
  }

  void PutJP2(char32_t c) {
    if (c >= 0xA0 && c <= 0xFF) return PutG2(TG2::Latin1, "\x1B.A", static_cast<uint8_t>(c));
    if (c >= 0x100 && c <= 0xFFE5) {
      const bool flag = UnmappableCharFound;
      const uint8_t greek = EncodeISO8859_7(static_cast<char16_t>(c));
      UnmappableCharFound = flag;
      if (greek >= 0xA0) return PutG2(TG2::Greek, "\x1B.F", greek);
      if (PutKanji(c)) return;
    }
    Unmappable();
  }
  void PutG2(TG2 set, std::string_view designation, uint8_t byte) {
    if (g2_ != set) sink_.Put(designation), g2_ = set;
    sink_.Put("\x1BN");
    sink_.Put(static_cast<char>(byte - 0x80));
  }

  // The JIS X 0208 code of c, else (JP-1, JP-2) its JIS X 0212 code; false when it has neither.
  bool PutKanji(char32_t c) {
    const uint32_t code = jis0208_[c];
    if (IsDoubleByteCode(code)) {
      if (state_ != TState::X0208) sink_.Put("\x1B$B"), state_ = TState::X0208;
      PutPair7(sink_, code);
      return true;
    }
    if (!jis0212_) return false;
    const uint32_t code212 = (*jis0212_)[c];
    if (!IsDoubleByteCode(code212)) return false;
    if (state_ != TState::X0212) sink_.Put("\x1B$(D"), state_ = TState::X0212;
    PutPair7(sink_, code212);
    return true;
  }

  TSink& sink_;
  TVQEditDataFormat format_;
  const TEUCReverseMap& jis0208_;
  const TEUCReverseMap* jis0212_ = nullptr;
  TState state_ = TState::Ascii;
  TG2 g2_ = TG2::None;
};

// ISO-2022-KR (RFC 1557) and ISO-2022-CN (RFC 1922): SO shifts to the G1 set and SI back. KR: KS C 5601 as G1
// (ESC $ ) C). CN: GB 2312 (ESC $ ) A) or CNS 11643 plane 1 (ESC $ ) G) as G1, and CNS 11643 plane 2 as G2
// (ESC $ * H), whose characters follow the single shift ESC N one by one. Designations hold until the end of
// the line: each line announces what it uses, before its first use.
class TISO2022ShiftEncoder {
 public:
  TISO2022ShiftEncoder(TSink& sink, TVQEditDataFormat format)
      : sink_(sink),
        korean_(format == dfIso2022Kr),
        g1Map_(korean_ ? BuildEUCKRReverseMap() : BuildEUCCNReverseMap()),
        cns_(korean_ ? nullptr : &BuildEUCTWReverseMap()) {}

  void Put(char32_t c) {
    if (c < 128 && c != 14 && c != 15) {
      ShiftIn();
      if (c == '\n' || c == '\r') g1_ = TG1::None, g2_ = false;
      return sink_.Put(static_cast<char>(c));
    }
    if (c >= 0xA1 && c <= 0xFFFF && c != 0xFF) {
      const uint32_t code = g1Map_[c];
      if (IsDoubleByteCode(code))
        return korean_ ? PutG1(TG1::KSC5601, "\x1B$)C", code) : PutG1(TG1::GB2312, "\x1B$)A", code);
      const uint32_t cns = cns_ ? (*cns_)[c] : kNoEUCTWCode;
      if ((cns >> 16) == 0x8EA2) {
        if (!g2_) sink_.Put("\x1B$*H"), g2_ = true;
        sink_.Put("\x1BN");
        return PutPair7(sink_, cns & 0xFFFF);
      }
      if (IsDoubleByteCode(cns)) return PutG1(TG1::CNSPlane1, "\x1B$)G", cns);
    }
    ShiftIn();
    sink_.Unmappable();
  }

  void Finish() { ShiftIn(); }

 private:
  enum class TG1 { None, KSC5601, GB2312, CNSPlane1 };

  void ShiftIn() {
    if (shifted_) sink_.Put(kSI), shifted_ = false;
  }
  void PutG1(TG1 set, std::string_view designation, uint32_t code) {
    if (g1_ != set) sink_.Put(designation), g1_ = set;
    if (!shifted_) sink_.Put(kSO), shifted_ = true;
    PutPair7(sink_, code);
  }

  TSink& sink_;
  bool korean_;
  const TEUCReverseMap& g1Map_;  // KR: KS C 5601; CN: GB 2312 (preferred)
  const TEUCTWReverseMap* cns_;  // CN: CNS 11643 planes 1 and 2
  TG1 g1_ = TG1::None;           // the set SO shifts to, designated on this line
  bool g2_ = false;              // ESC $ * H written on this line
  bool shifted_ = false;
};

// HZ (RFC 1843): "~{" ... "~}" around GB 2312 pairs, "~~" for a tilde.
class THZEncoder {
 public:
  explicit THZEncoder(TSink& sink) : sink_(sink), map_(BuildEUCCNReverseMap()) {}

  void Put(char32_t c) {
    if (c < 128) {
      LeaveGB();
      if (c == '~') return sink_.Put("~~");
      return sink_.Put(static_cast<char>(c));
    }
    const uint32_t code = c <= 0xFFFF ? map_[c] : kNoEUCCode;
    if (code >= 0xA1A1 && code <= 0xF7FE) {
      if (!gb_) sink_.Put("~{"), gb_ = true;
      return PutPair7(sink_, code);
    }
    LeaveGB();
    sink_.Unmappable();
  }

  void Finish() { LeaveGB(); }

 private:
  void LeaveGB() {
    if (gb_) sink_.Put("~}"), gb_ = false;
  }

  TSink& sink_;
  const TEUCReverseMap& map_;
  bool gb_ = false;
};

// Code points from a source of code units (or code points): a high surrogate followed by a low one is one
// character; a lone surrogate stays a character of its own value.
template <class NextUnit>
class TCodePoints {
 public:
  explicit TCodePoints(NextUnit& next) : next_(next) {}
  std::optional<char32_t> operator()() {
    std::optional<char32_t> c = held_ ? held_ : next_();
    held_.reset();
    if (!c || *c < 0xD800 || *c > 0xDBFF) return c;
    std::optional<char32_t> low = next_();
    if (low && *low >= 0xDC00 && *low <= 0xDFFF) return 0x10000 + ((*c - 0xD800) << 10) + (*low - 0xDC00);
    held_ = low;
    return c;
  }

 private:
  NextUnit& next_;
  std::optional<char32_t> held_;
};

template <class Encoder, class Next>
void EncodeAll(Encoder&& encoder, Next& next, TSink& sink) {
  while (std::optional<char32_t> c = next()) {
    encoder.Put(*c);
    sink.Check();
  }
  encoder.Finish();
}

// Encodes what NextUnit yields (code units or code points, std::nullopt at the end) in Format, one of the
// eight stateful formats.
template <class NextUnit>
void EncodeStateful(TVQEditDataFormat format, bool withSignature, NextUnit& nextUnit, TSink& sink) {
  TCodePoints<NextUnit> next(nextUnit);
  switch (format) {
    case dfUtf7: return EncodeAll(TUTF7Encoder(sink, withSignature), next, sink);
    case dfIso2022Jp:
    case dfIso2022Jp1:
    case dfIso2022Jp2: return EncodeAll(TISO2022JPEncoder(sink, format), next, sink);
    case dfIso2022Kr:
    case dfIso2022Cn: return EncodeAll(TISO2022ShiftEncoder(sink, format), next, sink);
    case dfHz: return EncodeAll(THZEncoder(sink), next, sink);
    case dfTscii: {
      // TSCII works on code units; a supplementary character, which has no TSCII byte, enters the window as
      // one unit without a byte, so that it gives one "?".
      auto unit = [&next]() -> std::optional<char16_t> {
        std::optional<char32_t> c = next();
        if (!c) return std::nullopt;
        return *c > 0xFFFF ? char16_t{0xFFFD} : static_cast<char16_t>(*c);
      };
      auto put = [&sink](uint8_t b) {
        sink.Put(static_cast<char>(b));
        sink.Check();
      };
      return WriteTSCII(unit, put);
    }
    default: return;
  }
}

}  // namespace

int64_t TVQEditorData::WriteStateful(TStream& Stream, TVQEditDataFormat Format, bool WithSignature) const {
  if (!StatefulDataFormats.Contains(Format) || Size <= 0) return 0;
  TSink sink(&Stream);
  PosVQEdit pos;
  InitPos(pos);
  auto next = [this, &pos]() -> std::optional<char32_t> {
    if (pos.Offset >= Size) return std::nullopt;
    return ReadNextCodePoint(*this, pos);
  };
  EncodeStateful(Format, WithSignature, next, sink);
  sink.Flush();
  return sink.Written();
}

std::string EncodeStatefulString(TVQEditDataFormat Format, std::u16string_view Text, bool WithSignature) {
  if (!StatefulDataFormats.Contains(Format) || Text.empty()) return {};
  TSink sink(nullptr);
  size_t i = 0;
  auto next = [&]() -> std::optional<char32_t> {
    if (i >= Text.size()) return std::nullopt;
    return Text[i++];
  };
  EncodeStateful(Format, WithSignature, next, sink);
  return std::move(sink.Bytes());
}
