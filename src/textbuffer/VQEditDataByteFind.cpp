// The SIMD byte-string search of the byte buffers (see the header): SSE2 everywhere on x86-64, AVX2 where the
// processor has it, a plain loop elsewhere and for the last few candidates.
#include "textbuffer/VQEditDataByteFind.h"

#include <array>
#include <atomic>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VQ_BYTEFIND_X86 1
#endif

namespace {

std::atomic<bool> gEnabled{true};

inline uint8_t Fold(uint8_t b) { return (b >= 'a' && b <= 'z') ? static_cast<uint8_t>(b - 32) : b; }

// Ranks by hand: letters by their frequency in English, the space and line breaks highest, the UTF-8 lead bytes
// of Cyrillic and Greek and the zero byte of UTF-16 high (every other byte of such text), continuation bytes and
// the letters of the single-byte code pages in the middle, control characters and bytes UTF-8 never holds lowest.
constexpr std::array<uint8_t, 256> MakeRanks() {
  std::array<uint8_t, 256> r{};
  for (int b = 0; b < 256; ++b) r[b] = 10;
  constexpr std::string_view kLower = "etaoinsrhldcumfpgwybvkxjqz";  // most common first
  for (size_t i = 0; i < kLower.size(); ++i) {
    r[static_cast<uint8_t>(kLower[i])] = static_cast<uint8_t>(230 - 8 * i);
    r[static_cast<uint8_t>(kLower[i] - 32)] = static_cast<uint8_t>(110 - 3 * i);
  }
  for (int b = '0'; b <= '9'; ++b) r[b] = 90;
  r['0'] = r['1'] = 110;
  constexpr std::string_view kPunct = ".,-_/()=;:\"'*{}<>[]+#&!?\\%$@|^~`";  // most common first
  for (size_t i = 0; i < kPunct.size(); ++i) r[static_cast<uint8_t>(kPunct[i])] = static_cast<uint8_t>(120 - 3 * i);
  r[' '] = 255;
  r['\n'] = 170;
  r['\r'] = 100;
  r['\t'] = 90;
  for (int b = 0x80; b <= 0xBF; ++b) r[b] = 70;
  // The continuation bytes of the most common Cyrillic letters (а е и н о р с т в л).
  for (const int b : {0xB0, 0xB5, 0xB8, 0xBD, 0xBE, 0x80, 0x81, 0x82, 0xB2, 0xBB}) r[b] = 110;
  for (int b = 0xC2; b <= 0xDF; ++b) r[b] = 40;
  r[0xC3] = 120;
  r[0xCE] = r[0xCF] = 160;
  r[0xD0] = r[0xD1] = 200;
  for (int b = 0xE0; b <= 0xFF; ++b) r[b] = 60;
  r[0xE2] = 100;
  for (int b = 0xE3; b <= 0xE9; ++b) r[b] = 90;
  r[0xFF] = 20;
  // The zero byte stands beside every Latin letter of UTF-16 and UTF-32 text (and fills binary files).
  r[0] = 200;
  return r;
}

constexpr std::array<uint8_t, 256> kRanks = MakeRanks();

// The two pattern positions whose bytes are looked for first, each with the two values it accepts (the same
// twice when it accepts one).
struct TProbes {
  size_t p, q;
  uint8_t p0, p1, q0, q1;
};

// Picks the rarest position and the rarest other one (the farther on a tie, as neighbouring bytes go together
// more often); Values(i, a, b) gives the values of position i, false when nothing matches it (nor the pattern).
// A pattern of one byte probes that byte twice.
template <class Values>
bool PickProbes(size_t m, Values values, TProbes& k) {
  int rank[2] = {1 << 20, 1 << 20};
  size_t at[2] = {0, 0};
  uint8_t a[2][2] = {};
  for (size_t i = 0; i < m; ++i) {
    uint8_t x = 0, y = 0;
    if (!values(i, x, y)) return false;
    const int r = x == y ? kRanks[x] : kRanks[x] + kRanks[y];
    if (r < rank[0]) {
      rank[1] = rank[0], at[1] = at[0], a[1][0] = a[0][0], a[1][1] = a[0][1];
      rank[0] = r, at[0] = i, a[0][0] = x, a[0][1] = y;
    } else if (r < rank[1] || (r == rank[1] && i - at[0] > (at[1] > at[0] ? at[1] - at[0] : at[0] - at[1]))) {
      rank[1] = r, at[1] = i, a[1][0] = x, a[1][1] = y;
    }
  }
  if (m == 1) at[1] = at[0], a[1][0] = a[0][0], a[1][1] = a[0][1];
  k = {at[0], at[1], a[0][0], a[0][1], a[1][0], a[1][1]};
  return true;
}

// Candidates from start i to the last start that fits, one at a time.
template <class Eq>
size_t FindPlainFrom(const uint8_t* s, size_t i, size_t n, size_t m, const TProbes& k, const Eq& eq) {
  for (; i + m <= n; ++i) {
    const uint8_t b = s[i + k.p], e = s[i + k.q];
    if ((b == k.p0 || b == k.p1) && (e == k.q0 || e == k.q1) && eq(s + i)) return i;
  }
  return n;
}

#ifdef VQ_BYTEFIND_X86
template <class Eq>
__attribute__((target("avx2"))) size_t FindAvx2(const uint8_t* s, size_t n, size_t m, const TProbes& k, const Eq& eq) {
  const __m256i p0 = _mm256_set1_epi8(static_cast<char>(k.p0)), p1 = _mm256_set1_epi8(static_cast<char>(k.p1));
  const __m256i q0 = _mm256_set1_epi8(static_cast<char>(k.q0)), q1 = _mm256_set1_epi8(static_cast<char>(k.q1));
  size_t i = 0;
  // Block i holds the starts i .. i + 31, whose last bytes end at i + 31 + m - 1 < n.
  for (; i + 32 + m - 1 <= n; i += 32) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i + k.p));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i + k.q));
    const __m256i hit = _mm256_and_si256(_mm256_or_si256(_mm256_cmpeq_epi8(a, p0), _mm256_cmpeq_epi8(a, p1)),
                                         _mm256_or_si256(_mm256_cmpeq_epi8(b, q0), _mm256_cmpeq_epi8(b, q1)));
    for (unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(hit)); mask != 0; mask &= mask - 1) {
      const size_t at = i + static_cast<size_t>(__builtin_ctz(mask));
      if (eq(s + at)) return at;
    }
  }
  return FindPlainFrom(s, i, n, m, k, eq);
}

template <class Eq>
size_t FindSse2(const uint8_t* s, size_t n, size_t m, const TProbes& k, const Eq& eq) {
  const __m128i p0 = _mm_set1_epi8(static_cast<char>(k.p0)), p1 = _mm_set1_epi8(static_cast<char>(k.p1));
  const __m128i q0 = _mm_set1_epi8(static_cast<char>(k.q0)), q1 = _mm_set1_epi8(static_cast<char>(k.q1));
  size_t i = 0;
  for (; i + 16 + m - 1 <= n; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + k.p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + k.q));
    const __m128i hit = _mm_and_si128(_mm_or_si128(_mm_cmpeq_epi8(a, p0), _mm_cmpeq_epi8(a, p1)),
                                      _mm_or_si128(_mm_cmpeq_epi8(b, q0), _mm_cmpeq_epi8(b, q1)));
    for (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit)); mask != 0; mask &= mask - 1) {
      const size_t at = i + static_cast<size_t>(__builtin_ctz(mask));
      if (eq(s + at)) return at;
    }
  }
  return FindPlainFrom(s, i, n, m, k, eq);
}

const bool kHaveAvx2 = __builtin_cpu_supports("avx2");
#endif

template <class Eq>
size_t Scan(const uint8_t* s, size_t n, size_t m, const TProbes& k, const Eq& eq) {
  if (m == 1 && k.p0 == k.p1) {
    const void* hit = std::memchr(s, k.p0, n);
    return hit ? static_cast<size_t>(static_cast<const uint8_t*>(hit) - s) : n;
  }
#ifdef VQ_BYTEFIND_X86
  if (kHaveAvx2) return FindAvx2(s, n, m, k, eq);
  return FindSse2(s, n, m, k, eq);
#else
  return FindPlainFrom(s, 0, n, m, k, eq);
#endif
}

// The backward scans: the last candidate first. Starts [0, n - m] are looked at from the highest down.
template <class Eq>
size_t FindPlainBack(const uint8_t* s, size_t starts, size_t n, const TProbes& k, const Eq& eq) {
  for (size_t i = starts; i-- > 0;) {
    const uint8_t b = s[i + k.p], e = s[i + k.q];
    if ((b == k.p0 || b == k.p1) && (e == k.q0 || e == k.q1) && eq(s + i)) return i;
  }
  return n;
}

#ifdef VQ_BYTEFIND_X86
template <class Eq>
__attribute__((target("avx2"))) size_t FindBackAvx2(const uint8_t* s, size_t n, size_t m, const TProbes& k,
                                                    const Eq& eq) {
  const __m256i p0 = _mm256_set1_epi8(static_cast<char>(k.p0)), p1 = _mm256_set1_epi8(static_cast<char>(k.p1));
  const __m256i q0 = _mm256_set1_epi8(static_cast<char>(k.q0)), q1 = _mm256_set1_epi8(static_cast<char>(k.q1));
  // Block i holds the starts i .. i + 31, all below starts (so their last bytes lie before n).
  size_t i = n - m + 1;
  while (i >= 32) {
    i -= 32;
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i + k.p));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i + k.q));
    const __m256i hit = _mm256_and_si256(_mm256_or_si256(_mm256_cmpeq_epi8(a, p0), _mm256_cmpeq_epi8(a, p1)),
                                         _mm256_or_si256(_mm256_cmpeq_epi8(b, q0), _mm256_cmpeq_epi8(b, q1)));
    for (unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(hit)); mask != 0;) {
      const unsigned bit = 31u - static_cast<unsigned>(__builtin_clz(mask));
      if (eq(s + i + bit)) return i + bit;
      mask &= ~(1u << bit);
    }
  }
  return FindPlainBack(s, i, n, k, eq);
}

template <class Eq>
size_t FindBackSse2(const uint8_t* s, size_t n, size_t m, const TProbes& k, const Eq& eq) {
  const __m128i p0 = _mm_set1_epi8(static_cast<char>(k.p0)), p1 = _mm_set1_epi8(static_cast<char>(k.p1));
  const __m128i q0 = _mm_set1_epi8(static_cast<char>(k.q0)), q1 = _mm_set1_epi8(static_cast<char>(k.q1));
  size_t i = n - m + 1;
  while (i >= 16) {
    i -= 16;
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + k.p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + k.q));
    const __m128i hit = _mm_and_si128(_mm_or_si128(_mm_cmpeq_epi8(a, p0), _mm_cmpeq_epi8(a, p1)),
                                      _mm_or_si128(_mm_cmpeq_epi8(b, q0), _mm_cmpeq_epi8(b, q1)));
    for (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit)); mask != 0;) {
      const unsigned bit = 31u - static_cast<unsigned>(__builtin_clz(mask));
      if (eq(s + i + bit)) return i + bit;
      mask &= ~(1u << bit);
    }
  }
  return FindPlainBack(s, i, n, k, eq);
}
#endif

template <class Eq>
size_t ScanBack(const uint8_t* s, size_t n, size_t m, const TProbes& k, const Eq& eq) {
  if (m == 1 && k.p0 == k.p1) {
    const void* hit = memrchr(s, k.p0, n);
    return hit ? static_cast<size_t>(static_cast<const uint8_t*>(hit) - s) : n;
  }
#ifdef VQ_BYTEFIND_X86
  if (kHaveAvx2) return FindBackAvx2(s, n, m, k, eq);
  return FindBackSse2(s, n, m, k, eq);
#else
  return FindPlainBack(s, n - m + 1, n, k, eq);
#endif
}

// The probes of Pattern for FindIn and FindLastIn; false when nothing can match it.
bool ProbesOf(std::string_view Pattern, bool IgnoreCase, TProbes& k) {
  return PickProbes(
      Pattern.size(),
      [&](size_t i, uint8_t& x, uint8_t& y) {
        x = y = static_cast<uint8_t>(Pattern[i]);
        if (!IgnoreCase) return true;
        if (x >= 'a' && x <= 'z') return false;  // a folded byte is never a lower-case letter
        if (x >= 'A' && x <= 'Z') y = static_cast<uint8_t>(x + 32);
        return true;
      },
      k);
}

void EitherProbesOf(std::string_view One, std::string_view Other, TProbes& k) {
  PickProbes(
      One.size(),
      [&](size_t i, uint8_t& x, uint8_t& y) {
        x = static_cast<uint8_t>(One[i]);
        y = static_cast<uint8_t>(Other[i]);
        return true;
      },
      k);
}

// Whole comparisons of a candidate.
struct TFoldedEq {
  std::string_view Pattern;
  bool operator()(const uint8_t* at) const {
    for (size_t j = 0; j < Pattern.size(); ++j)
      if (Fold(at[j]) != static_cast<uint8_t>(Pattern[j])) return false;
    return true;
  }
};
struct TEitherEq {
  std::string_view One, Other;
  bool operator()(const uint8_t* at) const {
    for (size_t j = 0; j < One.size(); ++j)
      if (at[j] != static_cast<uint8_t>(One[j]) && at[j] != static_cast<uint8_t>(Other[j])) return false;
    return true;
  }
};

}  // namespace

namespace vqbytefind {

size_t FindLastIn(const uint8_t* s, size_t n, std::string_view Pattern, bool IgnoreCase) {
  const size_t m = Pattern.size();
  TProbes k;
  if (m == 0 || m > n || !ProbesOf(Pattern, IgnoreCase, k)) return n;
  if (!IgnoreCase)
    return ScanBack(s, n, m, k, [&](const uint8_t* at) { return std::memcmp(at, Pattern.data(), m) == 0; });
  return ScanBack(s, n, m, k, TFoldedEq{Pattern});
}

size_t FindEitherLastIn(const uint8_t* s, size_t n, std::string_view One, std::string_view Other) {
  const size_t m = One.size();
  if (m == 0 || m > n || Other.size() != m) return n;
  TProbes k;
  EitherProbesOf(One, Other, k);
  return ScanBack(s, n, m, k, TEitherEq{One, Other});
}

size_t FindIn(const uint8_t* s, size_t n, std::string_view Pattern, bool IgnoreCase) {
  const size_t m = Pattern.size();
  TProbes k;
  if (m == 0 || m > n || !ProbesOf(Pattern, IgnoreCase, k)) return n;
  if (!IgnoreCase) return Scan(s, n, m, k, [&](const uint8_t* at) { return std::memcmp(at, Pattern.data(), m) == 0; });
  return Scan(s, n, m, k, TFoldedEq{Pattern});
}

size_t FindEitherIn(const uint8_t* s, size_t n, std::string_view One, std::string_view Other) {
  const size_t m = One.size();
  if (m == 0 || m > n || Other.size() != m) return n;
  TProbes k;
  EitherProbesOf(One, Other, k);
  return Scan(s, n, m, k, TEitherEq{One, Other});
}

uint8_t ByteRank(uint8_t b) { return kRanks[b]; }

bool Enabled() { return gEnabled.load(std::memory_order_relaxed); }

void SetEnabled(bool On) { gEnabled.store(On, std::memory_order_relaxed); }

}  // namespace vqbytefind
