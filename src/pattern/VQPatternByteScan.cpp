// The byte scans of the matcher's start search: building the plans of a literal or a set for a format, the
// SIMD searches for a few bytes, the UTF-8 well-formedness check and the confirmation of a literal.
#include "pattern/VQPatternByteScan.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "pattern/VQCpuFeatures.h"
#include "text/VQEditDataFormats.h"
#include "text/VQEditMappings8bit.h"
#include "text/VQUnicode.h"
#include "text/VQUnitBytes.h"
#include "textbuffer/VQEditDataDecodeCJK.h"
#include "textbuffer/VQEditDataDecodeEscapeIndic.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr char16_t kReplacementChar = 0xFFFD;
// Above this many printable ASCII bytes a start set is not scanned for.
constexpr int kDenseSetBytes = 40;
// What a zero byte adds to the cost of an anchor in the fixed-width Unicode formats (more than any few
// letters together).
constexpr int kWideZeroByteCost = 1000;

bool IsSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// How often a byte turns up in ordinary text and source code, roughly (higher: more often); the anchor of a
// literal is its byte with the lowest sum over its variants.
int ByteFrequency(uint8_t b) {
  static const std::array<uint8_t, 256> table = [] {
    std::array<uint8_t, 256> t{};
    t.fill(10);
    for (int b = 0x80; b <= 0xBF; ++b) t[b] = 60;  // continuation bytes of non-Latin text
    for (int b = 0xC2; b <= 0xEF; ++b) t[b] = 40;
    t[0] = 200;  // UTF-16 and UTF-32 of Latin text
    // Prose and source code together: a byte counts as rare only where it is rare in both ("_" and the tab
    // stand near the top in C sources).
    const char* common = " e_taoinsrhldcumfpgwybv\n\t,.()*;ETAOINSRHLDCUMFPGWYBV=\"'0123456789-/{}#<>:&kxjqzKXJQZ";
    int rank = 250;
    for (const char* p = common; *p; ++p, rank = std::max(rank - 2, 20))
      t[static_cast<uint8_t>(*p)] = static_cast<uint8_t>(rank);
    return t;
  }();
  return table[b];
}

// The byte strings that code unit c is stored as in a format other than a code page (empty: none), or
// false when a byte scan cannot follow the reading of c.
bool EncodeUnit(char16_t c, TVQEditDataFormat format, std::string& out) {
  out.clear();
  // Four-byte sequences (and in UTF-32 values above U+FFFF) read as one replacement character or a surrogate
  // pair; surrogates also come from encoded surrogates: neither is matched byte for byte.
  if ((format == dfUtf8 || format == dfUtf32LE || format == dfUtf32BE) && (c == kReplacementChar || IsSurrogate(c)))
    return false;
  return AppendUnitBytes(c, format, out);
}

int FixedWidthOf(TVQEditDataFormat format) {
  switch (format) {
    case 6:
    case 7: return 2;
    case 4:
    case 5: return 4;
    default: return 1;
  }
}

char16_t SingleByteReadChar(TVQEditDataFormat format, uint8_t b) {
  const char16_t* table = SingleByteDecodeTableOf(format);
  return table ? table[b] : char16_t(b);
}

}  // namespace

bool Utf8ReadExactly(char16_t c) {
  return c < 0x80 || (c > 0xFF && (c & 0x3F) != 0 && c != kReplacementChar && !IsSurrogate(c));
}

bool IsSingleByteReadFormat(TVQEditDataFormat format, int fixedCharWidth) {
  return fixedCharWidth == 1 && format != dfUtf8 && !MultiByteDataFormats.Contains(format) &&
         !IsEscapeIndicReadingFormat(format) && !StatefulDataFormats.Contains(format);
}

std::shared_ptr<TByteScanPlan> MakeLiteralByteScan(std::u16string_view text, bool ignoreCase, TVQEditDataFormat format,
                                                   int fixedCharWidth) {
  auto plan = std::make_shared<TByteScanPlan>();
  plan->Format = format;
  const bool singleByte = IsSingleByteReadFormat(format, fixedCharWidth);
  if (!singleByte && format != dfUtf8 && format != dfUtf32LE && format != dfUtf32BE && format != dfUtf16LE &&
      format != dfUtf16BE)
    return plan;
  if (text.empty()) return plan;
  plan->Utf8 = format == dfUtf8;
  plan->Utf8Exact = plan->Utf8;
  plan->Width = FixedWidthOf(format);
  std::string bytes;
  for (const char16_t c : text) {
    std::vector<std::string>& variants = plan->Chars.emplace_back();
    if (singleByte) {
      for (int b = 0; b < 256; ++b) {
        const char16_t r = SingleByteReadChar(format, static_cast<uint8_t>(b));
        if ((ignoreCase ? UnicodeLowerMap[r] : r) == c) variants.emplace_back(1, static_cast<char>(b));
      }
      continue;
    }
    auto add = [&](char16_t unit) {
      if (!EncodeUnit(unit, format, bytes)) return false;
      plan->Utf8Exact = plan->Utf8Exact && Utf8ReadExactly(unit);
      variants.push_back(bytes);
      return true;
    };
    if (!ignoreCase) {
      if (!add(c)) return std::make_shared<TByteScanPlan>();
    } else {
      for (const char16_t x : CaseFoldPreimage(c))
        if (!add(x)) return std::make_shared<TByteScanPlan>();
    }
  }
  // The lengths, and the anchor: among the characters whose place in an occurrence is fixed (every character
  // before them has variants of one length), the byte offset whose variant bytes are fewest and rarest.
  int64_t before = 0;
  bool fixedPlace = true;
  int bestCost = -1, secondCost = -1;
  for (const std::vector<std::string>& variants : plan->Chars) {
    if (variants.empty()) {  // a character the format cannot hold: the literal never occurs
      plan->Kind = TByteScanPlan::TKind::Literal;
      plan->AnchorBytes.clear();
      return plan;
    }
    size_t shortest = variants[0].size(), longest = 0;
    for (const std::string& v : variants)
      shortest = std::min(shortest, v.size()), longest = std::max(longest, v.size());
    if (fixedPlace) {
      for (size_t j = 0; j < shortest; ++j) {
        std::string set;
        for (const std::string& v : variants)
          if (set.find(v[j]) == std::string::npos) set += v[j];
        if (set.size() > kMaxScanBytes) continue;
        int cost = 0;
        for (const char b : set) cost += ByteFrequency(static_cast<uint8_t>(b));
        // In UTF-16 and UTF-32 a zero byte stands beside most characters: rarer than none only where every
        // other place has many variants.
        if (plan->Width > 1 && set.find('\0') != std::string::npos) cost += kWideZeroByteCost;
        const int64_t offset = before + static_cast<int64_t>(j);
        if (bestCost < 0 || cost < bestCost) {
          secondCost = bestCost;
          plan->Anchor2Offset = plan->AnchorOffset;
          plan->Anchor2Bytes = plan->AnchorBytes;
          bestCost = cost;
          plan->AnchorOffset = offset;
          plan->AnchorBytes = set;
        } else if (secondCost < 0 || cost < secondCost) {
          secondCost = cost;
          plan->Anchor2Offset = offset;
          plan->Anchor2Bytes = set;
        }
      }
    }
    fixedPlace = fixedPlace && shortest == longest;
    before += static_cast<int64_t>(shortest);
    plan->MinBytes += static_cast<int64_t>(shortest);
    plan->MaxBytes += static_cast<int64_t>(longest);
  }
  if (bestCost < 0) return std::make_shared<TByteScanPlan>();
  // A second byte is looked at in the same pass even beside a single anchor byte: in source code the rarest
  // letter of a literal may still stand every few dozen bytes, and a candidate that only one byte confirms
  // costs a call and a comparison each.
  plan->Kind = TByteScanPlan::TKind::Literal;
  if (std::all_of(plan->Chars.begin(), plan->Chars.end(), [](const auto& variants) { return variants.size() == 1; }))
    for (const std::vector<std::string>& variants : plan->Chars) plan->Whole += variants[0];
  return plan;
}

std::shared_ptr<TByteScanPlan> MakeSetByteScan(const TPatternChar& set, TVQEditDataFormat format, int fixedCharWidth) {
  auto plan = std::make_shared<TByteScanPlan>();
  plan->Format = format;
  if (IsSingleByteReadFormat(format, fixedCharWidth)) {
    for (int b = 0; b < 256; ++b)
      plan->StartBytes[b] = set.Contains(SingleByteReadChar(format, static_cast<uint8_t>(b)));
  } else if (format == dfUtf8) {
    plan->Utf8 = true;
    if (set.Contains(kReplacementChar)) return plan;
    for (int c = 0xD800; c <= 0xDFFF; ++c)
      if (set.Contains(static_cast<char16_t>(c))) return plan;
    plan->Utf8Exact = set.Pairs.empty();
    for (int c = std::max(0x80, static_cast<int>(set.Low)); c <= set.High && plan->Utf8Exact; ++c)
      if (set.Contains(static_cast<char16_t>(c)) && !Utf8ReadExactly(static_cast<char16_t>(c))) plan->Utf8Exact = false;
    for (int b = 0; b < 0x80; ++b) plan->StartBytes[b] = set.Contains(static_cast<char16_t>(b));
    // A lead byte, when the set holds a character of the range it begins.
    auto anyIn = [&](int low, int high) {
      for (int c = std::max(low, static_cast<int>(set.Low)); c <= std::min(high, static_cast<int>(set.High)); ++c)
        if (set.Contains(static_cast<char16_t>(c))) return true;
      return false;
    };
    for (int b = 0xC2; b <= 0xDF; ++b) plan->StartBytes[b] = anyIn((b & 0x1F) << 6, ((b & 0x1F) << 6) | 0x3F);
    for (int b = 0xE0; b <= 0xEF; ++b) plan->StartBytes[b] = anyIn((b & 0x0F) << 12, ((b & 0x0F) << 12) | 0xFFF);
    // A supplementary member begins with the lead byte of its four-byte form.
    for (int b = 0xF0; b <= 0xF4; ++b) {
      const TCodeRange lead{static_cast<char32_t>((b & 0x07) << 18),
                            static_cast<char32_t>(((b & 0x07) << 18) | 0x3FFFF)};
      plan->StartBytes[b] = !PairsIntersect(set.Pairs, {lead}).empty();
    }
  } else {
    return plan;
  }
  // A set that holds most of the letters (\w, [^,]) has a candidate at nearly every byte: the scan would only
  // add its own cost to each attempt.
  int printable = 0;
  for (int b = 0x20; b < 0x7F; ++b) printable += plan->StartBytes[b];
  if (printable > kDenseSetBytes) return plan;
  plan->Kind = TByteScanPlan::TKind::Set;
  for (int b = 0; b < 256; ++b)
    if (plan->StartBytes[b]) plan->StartList += static_cast<char>(b);
  if (plan->StartList.size() > kMaxScanBytes) plan->StartList.clear();
  return plan;
}

namespace {

size_t FindAnyPlain(const uint8_t* s, size_t i, size_t n, std::string_view list) {
  for (; i < n; ++i)
    if (list.find(static_cast<char>(s[i])) != std::string_view::npos) return i;
  return n;
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) size_t FindAnyAvx2(const uint8_t* s, size_t n, std::string_view list) {
  __m256i wanted[kMaxScanBytes];
  for (size_t k = 0; k < list.size(); ++k) wanted[k] = _mm256_set1_epi8(list[k]);
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
    __m256i hit = _mm256_cmpeq_epi8(v, wanted[0]);
    for (size_t k = 1; k < list.size(); ++k) hit = _mm256_or_si256(hit, _mm256_cmpeq_epi8(v, wanted[k]));
    if (const unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(hit))) return i + __builtin_ctz(mask);
  }
  return FindAnyPlain(s, i, n, list);
}

#endif

bool IsContinuation(uint8_t b) { return (b & 0xC0) == 0x80; }

}  // namespace

size_t FindAnyByte(const uint8_t* s, size_t n, std::string_view list) {
  if (list.size() == 1) {
    const void* p = std::memchr(s, static_cast<unsigned char>(list[0]), n);
    return p ? static_cast<size_t>(static_cast<const uint8_t*>(p) - s) : n;
  }
#if defined(__x86_64__) && defined(__GNUC__)
  if (kHaveAvx2) return FindAnyAvx2(s, n, list);
#endif
  size_t i = 0;
#if defined(__SSE2__)
  __m128i wanted[kMaxScanBytes];
  for (size_t k = 0; k < list.size(); ++k) wanted[k] = _mm_set1_epi8(list[k]);
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    __m128i hit = _mm_cmpeq_epi8(v, wanted[0]);
    for (size_t k = 1; k < list.size(); ++k) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, wanted[k]));
    if (const int mask = _mm_movemask_epi8(hit)) return i + static_cast<unsigned>(__builtin_ctz(mask));
  }
#endif
  return FindAnyPlain(s, i, n, list);
}

namespace {

bool AnchorsAt(const TByteScanPlan& plan, const uint8_t* s, size_t i) {
  return plan.AnchorBytes.find(static_cast<char>(s[i + plan.AnchorOffset])) != std::string::npos &&
         plan.Anchor2Bytes.find(static_cast<char>(s[i + plan.Anchor2Offset])) != std::string::npos;
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) size_t FindAnchorPairAvx2(const TByteScanPlan& plan, const uint8_t* s, size_t n) {
  __m256i first[kMaxScanBytes], second[kMaxScanBytes];
  const size_t n1 = plan.AnchorBytes.size(), n2 = plan.Anchor2Bytes.size();
  for (size_t k = 0; k < n1; ++k) first[k] = _mm256_set1_epi8(plan.AnchorBytes[k]);
  for (size_t k = 0; k < n2; ++k) second[k] = _mm256_set1_epi8(plan.Anchor2Bytes[k]);
  const uint8_t* a = s + plan.AnchorOffset;
  const uint8_t* b = s + plan.Anchor2Offset;
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
    const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
    __m256i hitA = _mm256_cmpeq_epi8(va, first[0]);
    for (size_t k = 1; k < n1; ++k) hitA = _mm256_or_si256(hitA, _mm256_cmpeq_epi8(va, first[k]));
    __m256i hitB = _mm256_cmpeq_epi8(vb, second[0]);
    for (size_t k = 1; k < n2; ++k) hitB = _mm256_or_si256(hitB, _mm256_cmpeq_epi8(vb, second[k]));
    if (const unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_and_si256(hitA, hitB))))
      return i + static_cast<unsigned>(__builtin_ctz(mask));
  }
  for (; i < n; ++i)
    if (AnchorsAt(plan, s, i)) return i;
  return n;
}
#endif

}  // namespace

size_t FindLiteralCandidate(const TByteScanPlan& plan, const uint8_t* s, size_t n) {
  if (plan.Anchor2Bytes.empty()) return FindAnyByte(s + plan.AnchorOffset, n, plan.AnchorBytes);
#if defined(__x86_64__) && defined(__GNUC__)
  if (kHaveAvx2) return FindAnchorPairAvx2(plan, s, n);
#endif
  // Without AVX2: the first anchor found as usual, the second checked at each hit.
  for (size_t i = 0; i < n; ++i) {
    i += FindAnyByte(s + plan.AnchorOffset + i, n - i, plan.AnchorBytes);
    if (i < n && AnchorsAt(plan, s, i)) return i;
  }
  return n;
}

size_t FindByteInTable(const uint8_t* s, size_t n, const std::array<bool, 256>& table) {
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    if (table[s[i]]) return i;
    if (table[s[i + 1]]) return i + 1;
    if (table[s[i + 2]]) return i + 2;
    if (table[s[i + 3]]) return i + 3;
  }
  for (; i < n; ++i)
    if (table[s[i]]) return i;
  return n;
}

size_t FirstMalformedUtf8(const uint8_t* s, size_t from, size_t to, size_t size) {
  size_t i = from;
  while (i < to) {
#if defined(__SSE2__)
    // ASCII sixteen bytes at a time.
    while (i + 16 <= to && _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i))) == 0) i += 16;
    if (i >= to) break;
#endif
    const uint8_t b = s[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    size_t n;
    uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
      n = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      n = 3;
      if (b == 0xE0) low = 0xA0;
    } else if (b >= 0xF0 && b <= 0xF4) {
      n = 4;
      if (b == 0xF0) low = 0x90;
      if (b == 0xF4) high = 0x8F;
    } else {
      return i;  // a stray continuation byte, an overlong lead (C0, C1) or F5..FF
    }
    if (i + n > size || s[i + 1] < low || s[i + 1] > high) return i;
    for (size_t k = 2; k < n; ++k)
      if (!IsContinuation(s[i + k])) return i;
    i += n;
  }
  return i;
}

bool LiteralAt(const TByteScanPlan& plan, const uint8_t* s, size_t at, size_t limit, size_t* end) {
  if (!plan.Whole.empty()) {
    const size_t n = plan.Whole.size();
    if (at + n > limit || std::memcmp(s + at, plan.Whole.data(), n) != 0) return false;
    if (end) *end = at + n;
    return true;
  }
  size_t q = at;
  for (const std::vector<std::string>& variants : plan.Chars) {
    bool matched = false;
    for (const std::string& v : variants)
      if (q + v.size() <= limit && std::memcmp(s + q, v.data(), v.size()) == 0) {
        q += v.size();
        matched = true;
        break;
      }
    if (!matched) return false;
  }
  if (end) *end = q;
  return true;
}

TMultiLiteralScan MakeMultiLiteralScan(const std::vector<std::shared_ptr<const TByteScanPlan>>& literals) {
  TMultiLiteralScan scan;
  if (literals.empty() || literals.size() > 0xFFFF) return scan;
  // The bytes looked at: the first three of a literal, or in UTF-16 and UTF-32 the low bytes of its first three
  // characters (their other bytes are mostly zero in any text).
  const TByteScanPlan& front = *literals[0];
  const int64_t width = front.Width;
  const bool bigEndian = front.Format == dfUtf16BE || front.Format == dfUtf32BE;
  int64_t shortest = INT64_MAX;
  for (const auto& one : literals) {
    if (one->Kind != TByteScanPlan::TKind::Literal || one->Width != width) return scan;
    if (!one->AnchorBytes.empty()) shortest = std::min(shortest, one->MinBytes);
  }
  int count = 0;
  for (int j = 0; j < kMultiScanBytes; ++j) {
    const int64_t offset = j * width + (bigEndian ? width - 1 : 0);
    if (offset >= shortest) break;
    scan.Offsets[j] = offset;
    count = j + 1;
  }
  // One byte is no better than the start bytes' own scan.
  if (count < 2) return scan;
  const int64_t last = scan.Offsets[count - 1];
  for (size_t k = 0; k < literals.size(); ++k) {
    if (literals[k]->AnchorBytes.empty()) continue;  // a literal the format cannot hold never occurs
    // Every way the literal's first bytes may be stored, as far as the last byte looked at; the characters
    // after it make no difference.
    std::vector<std::string> forms{std::string()}, next;
    for (const std::vector<std::string>& variants : literals[k]->Chars) {
      if (std::all_of(forms.begin(), forms.end(), [&](const std::string& f) { return int64_t(f.size()) > last; }))
        break;
      next.clear();
      for (const std::string& f : forms) {
        if (int64_t(f.size()) > last) {
          next.push_back(f);
          continue;
        }
        for (const std::string& v : variants) next.push_back(f + v);
      }
      if (next.size() > kMaxMultiScanForms) return TMultiLiteralScan();
      forms.swap(next);
    }
    const int bucket = static_cast<int>(k % kMultiScanBuckets);
    const auto bit = static_cast<uint8_t>(1u << bucket);
    scan.Buckets[bucket].push_back(static_cast<uint16_t>(k));
    for (const std::string& f : forms)
      for (int j = 0; j < count; ++j) {
        const auto b = static_cast<uint8_t>(f[static_cast<size_t>(scan.Offsets[j])]);
        scan.Low[j][b & 0x0F] |= bit;
        scan.High[j][b >> 4] |= bit;
      }
  }
  for (int j = 0; j < count; ++j)
    for (int b = 0; b < 256; ++b) scan.Table[j][b] = scan.Low[j][b & 0x0F] & scan.High[j][b >> 4];
  scan.Count = count;
  return scan;
}

namespace {

std::atomic<int> gMultiScanLevel{2};

template <int K>
size_t FindMultiPlain(const TMultiLiteralScan& scan, const uint8_t* s, size_t i, size_t n, unsigned& buckets) {
  const uint8_t* a = s + scan.Offsets[0];
  const uint8_t* b = s + scan.Offsets[1];
  const uint8_t* c = s + scan.Offsets[K - 1];
  for (; i < n; ++i) {
    unsigned m = scan.Table[0][a[i]] & scan.Table[1][b[i]];
    if constexpr (K == 3) m &= scan.Table[2][c[i]];
    if (m) {
      buckets = m;
      return i;
    }
  }
  return n;
}

#if defined(__x86_64__) && defined(__GNUC__)
template <int K>
__attribute__((target("avx2"))) size_t FindMultiAvx2(const TMultiLiteralScan& scan, const uint8_t* s, size_t n,
                                                     unsigned& buckets) {
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  __m256i low[K], high[K];
  for (int j = 0; j < K; ++j) {
    low[j] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(scan.Low[j].data())));
    high[j] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(scan.High[j].data())));
  }
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    __m256i fit = _mm256_set1_epi8(-1);
    for (int j = 0; j < K; ++j) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + scan.Offsets[j] + i));
      const __m256i byLow = _mm256_shuffle_epi8(low[j], _mm256_and_si256(v, nibble));
      const __m256i byHigh = _mm256_shuffle_epi8(high[j], _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble));
      fit = _mm256_and_si256(fit, _mm256_and_si256(byLow, byHigh));
    }
    const unsigned none = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(fit, _mm256_setzero_si256())));
    if (none != 0xFFFFFFFFu) {
      const unsigned k = static_cast<unsigned>(__builtin_ctz(~none));
      alignas(32) uint8_t bytes[32];
      _mm256_store_si256(reinterpret_cast<__m256i*>(bytes), fit);
      buckets = bytes[k];
      return i + k;
    }
  }
  return FindMultiPlain<K>(scan, s, i, n, buckets);
}

template <int K>
__attribute__((target("ssse3"))) size_t FindMultiSsse3(const TMultiLiteralScan& scan, const uint8_t* s, size_t n,
                                                       unsigned& buckets) {
  const __m128i nibble = _mm_set1_epi8(0x0F);
  __m128i low[K], high[K];
  for (int j = 0; j < K; ++j) {
    low[j] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(scan.Low[j].data()));
    high[j] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(scan.High[j].data()));
  }
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    __m128i fit = _mm_set1_epi8(-1);
    for (int j = 0; j < K; ++j) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + scan.Offsets[j] + i));
      const __m128i byLow = _mm_shuffle_epi8(low[j], _mm_and_si128(v, nibble));
      const __m128i byHigh = _mm_shuffle_epi8(high[j], _mm_and_si128(_mm_srli_epi16(v, 4), nibble));
      fit = _mm_and_si128(fit, _mm_and_si128(byLow, byHigh));
    }
    const unsigned none = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(fit, _mm_setzero_si128())));
    if (none != 0xFFFFu) {
      const unsigned k = static_cast<unsigned>(__builtin_ctz(~none));
      alignas(16) uint8_t bytes[16];
      _mm_store_si128(reinterpret_cast<__m128i*>(bytes), fit);
      buckets = bytes[k];
      return i + k;
    }
  }
  return FindMultiPlain<K>(scan, s, i, n, buckets);
}

const int kMultiScanCpuLevel = __builtin_cpu_supports("avx2") ? 2 : __builtin_cpu_supports("ssse3") ? 1 : 0;
#endif

template <int K>
size_t FindMulti(const TMultiLiteralScan& scan, const uint8_t* s, size_t n, unsigned& buckets) {
#if defined(__x86_64__) && defined(__GNUC__)
  const int level = std::min(gMultiScanLevel.load(std::memory_order_relaxed), kMultiScanCpuLevel);
  if (level == 2) return FindMultiAvx2<K>(scan, s, n, buckets);
  if (level == 1) return FindMultiSsse3<K>(scan, s, n, buckets);
#endif
  return FindMultiPlain<K>(scan, s, 0, n, buckets);
}

}  // namespace

void SetMultiLiteralScanLevel(int level) { gMultiScanLevel.store(level, std::memory_order_relaxed); }

size_t FindMultiLiteralCandidate(const TMultiLiteralScan& scan, const uint8_t* s, size_t n, unsigned& buckets) {
  buckets = 0;
  return scan.Count == 3 ? FindMulti<3>(scan, s, n, buckets) : FindMulti<2>(scan, s, n, buckets);
}

bool AnyLiteralAt(const std::vector<std::shared_ptr<const TByteScanPlan>>& literals, const TMultiLiteralScan* scan,
                  unsigned buckets, const uint8_t* s, size_t at, size_t limit) {
  if (!scan || scan->Count == 0)
    return std::any_of(literals.begin(), literals.end(),
                       [&](const auto& one) { return LiteralAt(*one, s, at, limit); });
  for (; buckets != 0; buckets &= buckets - 1)
    for (const uint16_t k : scan->Buckets[static_cast<size_t>(__builtin_ctz(buckets))])
      if (LiteralAt(*literals[k], s, at, limit)) return true;
  return false;
}
