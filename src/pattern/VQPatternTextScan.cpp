// The matcher's fast searches over UTF-16 arrays: AVX2 comparisons of sixteen code units at a time where
// the processor has AVX2 (decided once, at run time), else SSE2 comparisons of eight, with a plain loop for
// the tail (and for processors without either).
#include "pattern/VQPatternTextScan.h"

#include <algorithm>
#include <atomic>

#include "pattern/VQCpuFeatures.h"
#include "text/VQUnicode.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

TTextScanLiteral TTextScanLiteral::Prepare(std::u16string_view text, bool ignoreCase) {
  TTextScanLiteral literal;
  literal.Text = text;
  literal.IgnoreCase = ignoreCase;
  if (text.empty()) return literal;
  // The second place: the last unit, or a rarer one (letters and spaces are everywhere, capitals and digits
  // less so, other characters seldom).
  auto rarity = [](char16_t c) {
    if (c >= 0x80) return 3;
    if ((c >= u'a' && c <= u'z') || c == u' ') return 0;
    return (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ? 1 : 2;
  };
  size_t second = text.size() - 1;
  for (size_t k = text.size() - 1; k-- > 1;)
    if (rarity(text[k]) > rarity(text[second])) second = k;
  literal.SecondOffset = second;
  // Every code unit whose lowercase mapping is a character of the text ("k": "k", "K" and the Kelvin sign).
  auto formsOf = [&](char16_t c, std::vector<char16_t>& units) {
    if (!ignoreCase) {
      units.push_back(c);
      return;
    }
    const std::span<const char16_t> forms = CaseFoldPreimage(c);
    units.assign(forms.begin(), forms.end());
  };
  formsOf(text[0], literal.FirstUnits);
  if (text.size() >= 2) {
    formsOf(text[second], literal.SecondUnits);
    if (literal.SecondUnits.size() > kMaxScanUnits) literal.SecondUnits.clear();
  }
  return literal;
}

namespace {

size_t FindUnitPlain(const char16_t* s, size_t i, size_t n, const char16_t* units, size_t unitCount) {
  for (; i < n; ++i)
    for (size_t k = 0; k < unitCount; ++k)
      if (s[i] == units[k]) return i;
  return n;
}

#if defined(__x86_64__) && defined(__GNUC__)
// Sixteen code units at a time, on processors that have AVX2 (chosen at run time).
__attribute__((target("avx2"))) size_t FindUnitAvx2(const char16_t* s, size_t n, const char16_t* units,
                                                    size_t unitCount) {
  __m256i wanted[kMaxScanUnits];
  for (size_t k = 0; k < unitCount; ++k) wanted[k] = _mm256_set1_epi16(static_cast<short>(units[k]));
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
    __m256i hit = _mm256_cmpeq_epi16(v, wanted[0]);
    for (size_t k = 1; k < unitCount; ++k) hit = _mm256_or_si256(hit, _mm256_cmpeq_epi16(v, wanted[k]));
    if (const unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(hit)))
      return i + (static_cast<unsigned>(__builtin_ctz(mask)) >> 1);
  }
  return FindUnitPlain(s, i, n, units, unitCount);
}

// The candidates among starts [0, starts) where the first unit and the unit at SecondOffset both may stand,
// sixteen starts at a time (the last unit of each load below n), each confirmed against the whole literal;
// the index of the first occurrence, or where the blocks ended (no occurrence before it).
__attribute__((target("avx2"))) size_t FindPairAvx2(const char16_t* s, size_t starts, size_t n,
                                                    const TTextScanLiteral& literal, bool& found) {
  const size_t m = literal.Text.size(), second = literal.SecondOffset;
  __m256i first[kMaxScanUnits], other[kMaxScanUnits];
  const size_t firstCount = literal.FirstUnits.size(), otherCount = literal.SecondUnits.size();
  for (size_t k = 0; k < firstCount; ++k) first[k] = _mm256_set1_epi16(static_cast<short>(literal.FirstUnits[k]));
  for (size_t k = 0; k < otherCount; ++k) other[k] = _mm256_set1_epi16(static_cast<short>(literal.SecondUnits[k]));
  const char16_t* text = literal.Text.data();
  size_t i = 0;
  found = false;
  for (; i + 16 <= starts && i + 16 + second <= n; i += 16) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i + second));
    __m256i hitA = _mm256_cmpeq_epi16(a, first[0]), hitB = _mm256_cmpeq_epi16(b, other[0]);
    for (size_t k = 1; k < firstCount; ++k) hitA = _mm256_or_si256(hitA, _mm256_cmpeq_epi16(a, first[k]));
    for (size_t k = 1; k < otherCount; ++k) hitB = _mm256_or_si256(hitB, _mm256_cmpeq_epi16(b, other[k]));
    // Two mask bits per unit: every second bit is enough.
    for (unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_and_si256(hitA, hitB))) & 0x55555555u;
         mask != 0; mask &= mask - 1) {
      const size_t at = i + (static_cast<unsigned>(__builtin_ctz(mask)) >> 1);
      if (at + m > n) continue;
      size_t k = 1;
      if (literal.IgnoreCase)
        while (k < m && UnicodeLowerMap[s[at + k]] == text[k]) ++k;
      else
        while (k < m && s[at + k] == text[k]) ++k;
      if (k == m) {
        found = true;
        return at;
      }
    }
  }
  return i;
}

#endif

// Whether the pair scan may be used (tests turn it off to compare with the single-unit scan).
std::atomic<bool> gPairScan{true};

}  // namespace

void SetTextPairScan(bool On) { gPairScan.store(On, std::memory_order_relaxed); }

size_t FindTextUnit(const char16_t* s, size_t n, const char16_t* units, size_t unitCount) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (kHaveAvx2) return FindUnitAvx2(s, n, units, unitCount);
#endif
  size_t i = 0;
#if defined(__SSE2__)
  __m128i wanted[kMaxScanUnits];
  for (size_t k = 0; k < unitCount; ++k) wanted[k] = _mm_set1_epi16(static_cast<short>(units[k]));
  for (; i + 8 <= n; i += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    __m128i hit = _mm_cmpeq_epi16(v, wanted[0]);
    for (size_t k = 1; k < unitCount; ++k) hit = _mm_or_si128(hit, _mm_cmpeq_epi16(v, wanted[k]));
    if (const int mask = _mm_movemask_epi8(hit)) return i + (static_cast<unsigned>(__builtin_ctz(mask)) >> 1);
  }
#endif
  return FindUnitPlain(s, i, n, units, unitCount);
}

bool TextLiteralAt(const char16_t* s, size_t n, const TTextScanLiteral& literal) {
  const size_t m = literal.Text.size();
  if (m == 0) return true;
  if (m > n) return false;
  const char16_t* text = literal.Text.data();
  const std::vector<char16_t>& units = literal.FirstUnits;
  if (units.size() <= kMaxScanUnits ? std::find(units.begin(), units.end(), s[0]) == units.end()
                                    : UnicodeLowerMap[s[0]] != text[0])
    return false;
  size_t k = 1;
  if (literal.IgnoreCase)
    while (k < m && UnicodeLowerMap[s[k]] == text[k]) ++k;
  else
    while (k < m && s[k] == text[k]) ++k;
  return k == m;
}

size_t FindTextLiteral(const char16_t* s, size_t starts, size_t n, const TTextScanLiteral& literal) {
  const size_t m = literal.Text.size();
  if (m == 0) return starts > 0 || n == 0 ? 0 : std::u16string_view::npos;
  if (m > n) return std::u16string_view::npos;
  starts = std::min(starts, n - m + 1);
  const bool byUnits = literal.FirstUnits.size() <= kMaxScanUnits;
  const char16_t* text = literal.Text.data();
  size_t i = 0;
#if defined(__x86_64__) && defined(__GNUC__)
  if (kHaveAvx2 && byUnits && !literal.SecondUnits.empty() && gPairScan.load(std::memory_order_relaxed)) {
    bool found = false;
    i = FindPairAvx2(s, starts, n, literal, found);
    if (found) return i;
  }
#endif
  for (; i < starts; ++i) {
    if (byUnits) {
      i += FindTextUnit(s + i, starts - i, literal.FirstUnits.data(), literal.FirstUnits.size());
      if (i >= starts) break;
    } else if (UnicodeLowerMap[s[i]] != text[0]) {
      continue;
    }
    size_t k = 1;
    if (literal.IgnoreCase)
      while (k < m && UnicodeLowerMap[s[i + k]] == text[k]) ++k;
    else
      while (k < m && s[i + k] == text[k]) ++k;
    if (k == m) return i;
  }
  return std::u16string_view::npos;
}

size_t FindTextInSet(const char16_t* s, size_t n, const TPatternChar& set, bool negated) {
  size_t i = 0;
#if defined(__SSE2__)
  // A set whose members lie in a narrow range of units ("[A-Z]"): eight units at a time are looked at for
  // one inside that range, which most stretches of text lack; only such units are tested one by one.
  if (!negated && set.Low <= set.High && set.High - set.Low < kNarrowSetSpan) {
    const __m128i low = _mm_set1_epi16(static_cast<short>(set.Low));
    const __m128i span = _mm_set1_epi16(static_cast<short>(set.High - set.Low));
    const __m128i zero = _mm_setzero_si128();
    for (; i + 8 <= n; i += 8) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
      // Zero where v - Low (wrapping below Low) is at most the span.
      const __m128i over = _mm_subs_epu16(_mm_sub_epi16(v, low), span);
      if (const int mask = _mm_movemask_epi8(_mm_cmpeq_epi16(over, zero)))
        for (size_t k = i + (static_cast<unsigned>(__builtin_ctz(static_cast<unsigned>(mask))) >> 1); k < i + 8; ++k)
          if (set.Contains(s[k])) return k;
    }
  }
#endif
  while (i < n && set.Contains(s[i]) == negated) ++i;
  return i;
}
