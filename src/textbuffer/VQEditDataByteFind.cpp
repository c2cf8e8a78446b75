// The SIMD byte-string search of the byte buffers (see the header): SSE2 everywhere on x86-64, AVX2 where the
// processor has it, a plain loop elsewhere and for the last few candidates.
#include "textbuffer/VQEditDataByteFind.h"

#include <atomic>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VQ_BYTEFIND_X86 1
#endif

namespace {

std::atomic<bool> gEnabled{true};

inline uint8_t Fold(uint8_t b) { return (b >= 'a' && b <= 'z') ? static_cast<uint8_t>(b - 32) : b; }

// The two bytes of the buffer that pattern byte b matches (the same twice when there is one); false when no
// byte can match it (a lower-case letter while the case is ignored).
bool FormsOf(uint8_t b, bool ignoreCase, uint8_t& one, uint8_t& other) {
  one = other = b;
  if (!ignoreCase) return true;
  if (b >= 'a' && b <= 'z') return false;
  if (b >= 'A' && b <= 'Z') other = static_cast<uint8_t>(b + 32);
  return true;
}

// Whether the pattern stands at s; its first and last byte are known to agree already.
bool EqualAt(const uint8_t* s, std::string_view p, bool ignoreCase) {
  if (!ignoreCase) return std::memcmp(s, p.data(), p.size()) == 0;
  for (size_t j = 0; j < p.size(); ++j)
    if (Fold(s[j]) != static_cast<uint8_t>(p[j])) return false;
  return true;
}

struct TAnchors {
  uint8_t first, firstOther, last, lastOther;
};

// Candidates from start i to the last start that fits, one at a time.
size_t FindPlainFrom(const uint8_t* s, size_t i, size_t n, std::string_view p, bool ignoreCase, const TAnchors& a) {
  const size_t m = p.size();
  for (; i + m <= n; ++i) {
    const uint8_t b = s[i], e = s[i + m - 1];
    if ((b == a.first || b == a.firstOther) && (e == a.last || e == a.lastOther) && EqualAt(s + i, p, ignoreCase))
      return i;
  }
  return n;
}

#ifdef VQ_BYTEFIND_X86
__attribute__((target("avx2"))) size_t FindAvx2(const uint8_t* s, size_t n, std::string_view p, bool ignoreCase,
                                                const TAnchors& a) {
  const size_t m = p.size();
  const __m256i f0 = _mm256_set1_epi8(static_cast<char>(a.first)),
                f1 = _mm256_set1_epi8(static_cast<char>(a.firstOther));
  const __m256i l0 = _mm256_set1_epi8(static_cast<char>(a.last)), l1 = _mm256_set1_epi8(static_cast<char>(a.lastOther));
  size_t i = 0;
  // Block i holds the starts i .. i + 31, whose last bytes end at i + 31 + m - 1 < n.
  for (; i + 32 + m - 1 <= n; i += 32) {
    const __m256i head = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
    const __m256i tail = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i + m - 1));
    const __m256i hit = _mm256_and_si256(_mm256_or_si256(_mm256_cmpeq_epi8(head, f0), _mm256_cmpeq_epi8(head, f1)),
                                         _mm256_or_si256(_mm256_cmpeq_epi8(tail, l0), _mm256_cmpeq_epi8(tail, l1)));
    for (unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(hit)); mask != 0; mask &= mask - 1) {
      const size_t at = i + static_cast<size_t>(__builtin_ctz(mask));
      if (EqualAt(s + at, p, ignoreCase)) return at;
    }
  }
  return FindPlainFrom(s, i, n, p, ignoreCase, a);
}

size_t FindSse2(const uint8_t* s, size_t n, std::string_view p, bool ignoreCase, const TAnchors& a) {
  const size_t m = p.size();
  const __m128i f0 = _mm_set1_epi8(static_cast<char>(a.first)), f1 = _mm_set1_epi8(static_cast<char>(a.firstOther));
  const __m128i l0 = _mm_set1_epi8(static_cast<char>(a.last)), l1 = _mm_set1_epi8(static_cast<char>(a.lastOther));
  size_t i = 0;
  for (; i + 16 + m - 1 <= n; i += 16) {
    const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + m - 1));
    const __m128i hit = _mm_and_si128(_mm_or_si128(_mm_cmpeq_epi8(head, f0), _mm_cmpeq_epi8(head, f1)),
                                      _mm_or_si128(_mm_cmpeq_epi8(tail, l0), _mm_cmpeq_epi8(tail, l1)));
    for (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit)); mask != 0; mask &= mask - 1) {
      const size_t at = i + static_cast<size_t>(__builtin_ctz(mask));
      if (EqualAt(s + at, p, ignoreCase)) return at;
    }
  }
  return FindPlainFrom(s, i, n, p, ignoreCase, a);
}

const bool kHaveAvx2 = __builtin_cpu_supports("avx2");
#endif

}  // namespace

namespace vqbytefind {

size_t FindIn(const uint8_t* s, size_t n, std::string_view Pattern, bool IgnoreCase) {
  const size_t m = Pattern.size();
  if (m == 0 || m > n) return n;
  TAnchors a;
  if (!FormsOf(static_cast<uint8_t>(Pattern.front()), IgnoreCase, a.first, a.firstOther) ||
      !FormsOf(static_cast<uint8_t>(Pattern.back()), IgnoreCase, a.last, a.lastOther))
    return n;
  if (m == 1 && a.first == a.firstOther) {
    const void* hit = std::memchr(s, a.first, n);
    return hit ? static_cast<size_t>(static_cast<const uint8_t*>(hit) - s) : n;
  }
#ifdef VQ_BYTEFIND_X86
  if (kHaveAvx2) return FindAvx2(s, n, Pattern, IgnoreCase, a);
  return FindSse2(s, n, Pattern, IgnoreCase, a);
#else
  return FindPlainFrom(s, 0, n, Pattern, IgnoreCase, a);
#endif
}

bool Enabled() { return gEnabled.load(std::memory_order_relaxed); }

void SetEnabled(bool On) { gEnabled.store(On, std::memory_order_relaxed); }

}  // namespace vqbytefind
