// Detection of the data format from the bytes themselves: UTF-8, UTF-16 without a signature, ASCII with
// escapes, and the verdict that the content is not text.
//
// The bytes examined (at most kDetectFormatLimit) are fetched in one range read and looked at a block at a time:
// one pass counts the zero bytes by the parity of their offsets, notes whether any byte is above 0x7F and checks
// the UTF-8 structure 16 bytes at a time; the escape recogniser runs only over text that is all ASCII without a
// zero. The buffer is switched to format 0 for the scan as before, and every format change is a real SetFormat
// with its reset pair for the observer.
#include <algorithm>
#include <bit>
#include <cstring>

#include "textbuffer/VQEditDataBinary.h"
#include "textbuffer/VQEditDataByteFind.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <emmintrin.h>
#define VQ_DETECT_SSE2 1
#endif

namespace {

// What the detection needs to know of the bytes examined.
struct TDetectScan {
  int64_t Zeros = 0;
  bool ZeroEven = false, ZeroOdd = false;  // a zero byte at an even (odd) offset
  bool NonAscii = false;                   // a byte above 0x7F
  // The UTF-8 structure holds: every lead byte C0..F7 is followed by as many continuation bytes 80..BF as it
  // announces (a sequence cut off at the end counts as whole), no continuation byte stands elsewhere, and no byte
  // is F8..FF. Overlong forms and surrogates are accepted: this is a test of structure, not of code points.
  bool Utf8 = true;
};

// The structure rule at offset i of s: byte i must be a continuation byte exactly when one of the three bytes
// before it announces a sequence that reaches it.
inline bool Utf8BadAt(const uint8_t* s, size_t i) {
  const bool required = (i >= 1 && s[i - 1] >= 0xC0) || (i >= 2 && s[i - 2] >= 0xE0) || (i >= 3 && s[i - 3] >= 0xF0);
  const bool continuation = (s[i] & 0xC0) == 0x80;
  return required != continuation || s[i] >= 0xF8;
}

void ScanPlain(const uint8_t* s, size_t from, size_t to, TDetectScan& r) {
  for (size_t i = from; i < to; ++i) {
    if (s[i] == 0) {
      ++r.Zeros;
      (i % 2 == 0 ? r.ZeroEven : r.ZeroOdd) = true;
    }
    if (s[i] >= 0x80) r.NonAscii = true;
    if (r.Utf8 && Utf8BadAt(s, i)) r.Utf8 = false;
  }
}

#ifdef VQ_DETECT_SSE2
// Unsigned a >= c in each lane.
inline __m128i AtLeast(__m128i a, uint8_t c) { return _mm_cmpeq_epi8(_mm_max_epu8(a, _mm_set1_epi8(char(c))), a); }
#endif

TDetectScan ScanForDetection(const uint8_t* s, size_t n) {
  TDetectScan r;
  size_t i = 0;
#ifdef VQ_DETECT_SSE2
  // The first 16 bytes go through the plain rule (it looks up to three bytes back); then 16 at a time, the
  // sequences announced by the three bytes before each lane read from loads at offsets -1, -2 and -3.
  const size_t head = std::min<size_t>(n, 16);
  ScanPlain(s, 0, head, r);
  i = head;
  const __m128i zero = _mm_setzero_si128();
  __m128i bad = zero;
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const auto zeros = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)));
    if (zeros) {
      r.Zeros += std::popcount(zeros);
      r.ZeroEven |= (zeros & 0x5555u) != 0;  // i is even: lane k has the parity of k
      r.ZeroOdd |= (zeros & 0xAAAAu) != 0;
    }
    if (_mm_movemask_epi8(v)) r.NonAscii = true;
    const __m128i p1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i - 1));
    const __m128i p2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i - 2));
    const __m128i p3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i - 3));
    const __m128i required = _mm_or_si128(_mm_or_si128(AtLeast(p1, 0xC0), AtLeast(p2, 0xE0)), AtLeast(p3, 0xF0));
    const __m128i continuation = _mm_andnot_si128(AtLeast(v, 0xC0), AtLeast(v, 0x80));
    bad = _mm_or_si128(bad, _mm_or_si128(_mm_xor_si128(required, continuation), AtLeast(v, 0xF8)));
  }
  if (_mm_movemask_epi8(bad)) r.Utf8 = false;
#endif
  ScanPlain(s, i, n, r);
  return r;
}

bool IsHexDigit(uint8_t b) { return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'F') || (b >= 'a' && b <= 'f'); }
bool IsDecimalDigit(uint8_t b) { return b >= '0' && b <= '9'; }

// The escape recogniser: backslash-u escapes "\uXXXX", hexadecimal references "&#x...;" and decimal references
// "&#...;". A byte the current state does not expect returns it to the start and is not looked at again.
class TEscapeScanner {
 public:
  void Feed(uint8_t b) {
    switch (state_) {
      case 0: state_ = b == '&' ? 10 : b == '\\' ? 1 : 0; break;
      case 1: state_ = (b == 'U' || b == 'u') ? 2 : 0; break;
      case 2:
      case 3:
      case 4: state_ = IsHexDigit(b) ? state_ + 1 : 0; break;
      case 5:
        if (IsHexDigit(b)) BackslashU = true;
        state_ = 0;
        break;
      case 10: state_ = b == '#' ? 11 : 0; break;
      case 11: state_ = IsDecimalDigit(b) ? 30 : (b == 'X' || b == 'x') ? 20 : 0; break;
      case 20:
        if (IsHexDigit(b)) break;
        if (b == ';') ++HexReferences;
        state_ = 0;
        break;
      case 30:
        if (IsDecimalDigit(b)) break;
        if (b == ';') ++DecimalReferences;
        state_ = 0;
        break;
    }
  }

  int64_t HexReferences = 0, DecimalReferences = 0;
  bool BackslashU = false;

 private:
  int state_ = 0;
};

}  // namespace

bool TVQEditorDataBinary::DetectFormat(bool ReportBinary, bool DetectEncoding, bool DetectEscapes) {
  if (DataFormat >= dfUtf32LE && DataFormat <= dfUtf16BE) {
    if (!DetectEncoding && !DetectEscapes) return false;
    ReportBinary = false;
  }
  const TVQEditDataFormat saved = DataFormat;
  SetFormat(dfBytes);
  const int64_t limit = std::min(Size, kDetectFormatLimit);
  // Kept per thread: a worker detects file after file, and a fresh block each time costs an allocation and
  // new pages per file.
  thread_local ByteString bytes;
  GetBytesBetween(bytes, 0, limit);
  const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
  const size_t n = bytes.size();

  if (!DetectEncoding) {
    if (n > 0 && vqbytefind::FindIn(s, n, std::string_view("\0", 1), false) < n) return true;
    SetFormat(saved);
    return false;
  }

  const TDetectScan scan = ScanForDetection(s, n);
  if (scan.ZeroEven && scan.ZeroOdd) {
    if (ReportBinary) return true;
    SetFormat(saved);
    return false;
  }
  if (scan.NonAscii && scan.Utf8) {
    SetFormat(dfUtf8);
    return false;
  }
  // Escapes count only in text that is all ASCII without a zero byte.
  if (DetectEscapes && scan.Zeros == 0 && !scan.NonAscii) {
    TEscapeScanner escapes;
    for (size_t i = 0; i < n; ++i) escapes.Feed(s[i]);
    const bool references = escapes.HexReferences + escapes.DecimalReferences > 0;
    if (references != escapes.BackslashU) {
      SetFormat(escapes.BackslashU ? dfUffff : escapes.HexReferences > escapes.DecimalReferences ? dfNcrHex : dfNcrDec);
      return false;
    }
  }
  if (scan.Zeros > std::max<int64_t>(limit / 4, 1) && Size % 2 == 0) {
    SetFormat(scan.ZeroOdd ? dfUtf16LE : dfUtf16BE);
    return false;
  }
  if (scan.Zeros > 0 && ReportBinary) return true;
  SetFormat(saved);
  return false;
}
