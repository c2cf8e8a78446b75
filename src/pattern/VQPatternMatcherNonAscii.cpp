// The start scan of a one-character token that reads no ASCII character ("[^\x00-\x7F]+", a run of letters
// outside ASCII): the ASCII text between the candidates is skipped by a vector scan for the bytes at or above
// 0x80 (in UTF-8 an ASCII byte is always a character of its own; in a byte-per-character format the code page
// says which bytes read as ASCII) or the UTF-16 code units at or above 0x80, instead of a test at every place.
// The places the scan stops at are tried as before. Off with FastScans, so tests compare it with the plain
// reading.
#include <algorithm>

#include "pattern/VQCpuFeatures.h"
#include "pattern/VQPatternMatcher.h"
#include "text/VQEditMappings8bit.h"
#include "text/VQUnicode.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

#if defined(__x86_64__) && defined(__GNUC__)

__attribute__((target("avx2"))) size_t FindHighByteAvx2(const uint8_t* s, size_t n) {
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
    if (const auto mask = static_cast<unsigned>(_mm256_movemask_epi8(v))) return i + __builtin_ctz(mask);
  }
  for (; i < n; ++i)
    if (s[i] >= 0x80) return i;
  return n;
}

__attribute__((target("avx2"))) size_t FindHighUnitAvx2(const char16_t* s, size_t n) {
  const __m256i high = _mm256_set1_epi16(static_cast<short>(0xFF80));
  const __m256i zero = _mm256_setzero_si256();
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
    const __m256i ascii = _mm256_cmpeq_epi16(_mm256_and_si256(v, high), zero);
    if (const auto mask = ~static_cast<unsigned>(_mm256_movemask_epi8(ascii))) return i + (__builtin_ctz(mask) >> 1);
  }
  for (; i < n; ++i)
    if (s[i] >= 0x80) return i;
  return n;
}
#endif

}  // namespace

size_t FindNonAsciiByte(const uint8_t* s, size_t n) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (kHaveAvx2) return FindHighByteAvx2(s, n);
#endif
  size_t i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    if (const int mask = _mm_movemask_epi8(v)) return i + static_cast<size_t>(__builtin_ctz(mask));
  }
#endif
  for (; i < n; ++i)
    if (s[i] >= 0x80) return i;
  return n;
}

size_t FindNonAsciiUnit(const char16_t* s, size_t n) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (kHaveAvx2) return FindHighUnitAvx2(s, n);
#endif
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
  const __m128i zero = _mm_setzero_si128();
  for (; i + 8 <= n; i += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(v, high), zero);
    if (const int mask = ~_mm_movemask_epi8(ascii) & 0xFFFF) return i + (static_cast<size_t>(__builtin_ctz(mask)) >> 1);
  }
#endif
  for (; i < n; ++i)
    if (s[i] >= 0x80) return i;
  return n;
}

bool TPatternMatcher::ReadsNoAscii(const TPatternToken* t) {
  const TTokenKind kind = t->MatchKind();
  if (kind == TTokenKind::ClassWithBytes) {
    // Over bytes such a class reads one byte ("[^\x00-\x7F]"): its byte values first, then its characters as
    // the format reads that byte (MatchOneAt). UTF-16 text has its own scan for these classes.
    if (text16_) return false;
    const char16_t* table = repeatBytes_ == TRepeatBytes::SingleByte ? byteTable_ : nullptr;
    if (t == noAsciiToken_ && table == noAsciiTable_) return noAscii_;
    const bool singleByte = SingleByteDataFormats.Contains(Data->DataFormat);
    bool none = true;
    for (int b = 0; b < 0x80 && none; ++b) {
      uint8_t x = static_cast<uint8_t>(b);
      if (t->IgnoreCase && x >= 'a' && x <= 'z') x = static_cast<uint8_t>(x - 32);
      bool holds;
      if (t->ByteSet->test(x)) {
        holds = !t->Negated;
      } else if (!t->CharSet) {
        holds = t->Negated;
      } else {
        char16_t c = singleByte ? DecodeSingleByte(x, Data->DataFormat) : x;
        if (t->IgnoreCase) c = UnicodeLowerMap[c];
        holds = t->CharSet->Contains(c) != t->Negated;
      }
      none = !holds;
    }
    noAsciiToken_ = t;
    noAsciiTable_ = table;
    noAscii_ = none;
    return none;
  }
  if (kind != TTokenKind::Char && kind != TTokenKind::Class && kind != TTokenKind::Categories &&
      kind != TTokenKind::Script && kind != TTokenKind::Block)
    return false;
  // What the ASCII code units are read from: themselves in UTF-16 and UTF-8, the code page's table otherwise.
  const char16_t* table = !text16_ && byteLayout_ == TRepeatBytes::SingleByte ? byteTable_ : nullptr;
  if (t == noAsciiToken_ && table == noAsciiTable_) return noAscii_;
  bool none = true;
  for (char16_t b = 0; b < 0x80 && none; ++b) none = !OneCharHolds(t, table ? table[b] : b);
  noAsciiToken_ = t;
  noAsciiTable_ = table;
  noAscii_ = none;
  return none;
}

bool TPatternMatcher::SkipAsciiBytes(const TPatternToken* t, PosVQEdit& p, int64_t stop) {
  if (!FastScans || text16_ || t->Backward || t->ZeroWidth || t->Anchor) return false;
  // A memory buffer's bytes, or those of the char view (a block, the forward reader's window) that holds p.
  const uint8_t* bytes = nullptr;
  int64_t lo = 0, hi = 0;
  if (bytes_ && !windowed_ && repeatBytes_ != TRepeatBytes::None) {
    bytes = bytes_, lo = winLo_, hi = winHi_;
  } else if (charLayout_ != TRepeatBytes::None && (CharViewHolds(p.Offset) || ViewCharsAt(p.Offset))) {
    bytes = charBytes_, lo = charLo_, hi = charHi_;
  } else {
    return false;
  }
  if (!ReadsNoAscii(t)) return false;
  // A chunk at a time, so that the caller looks at the abort flag in between.
  stop = std::min({stop, hi, p.Offset + kScanChunk});
  if (p.Offset >= stop) return true;
  p.Offset += static_cast<int64_t>(FindNonAsciiByte(bytes + (p.Offset - lo), static_cast<size_t>(stop - p.Offset)));
  Data->SyncPos(p);
  return true;
}
