// The search of a pattern that is one greedy repetition of a one-character test ("\w+", "[a-z]{3,}", "\d+"):
// its matches are the runs of the test's characters, each cut to the most repetitions, and a run shorter than
// the fewest holds no match at any of its places. Over UTF-16 text and the bytes of a memory buffer the runs are
// found by a table of the units, with no attempt, no backtracking stack and no start scan per match: counting
// the words of a large text makes tens of millions of searches, and each one costs a few table lookups per
// character instead of the interpreter's round.
//
// The table answers for the units that are whole characters of their own (ASCII bytes in UTF-8, every byte of a
// byte-per-character format, code units below 256 in UTF-16). Any other unit may begin a character of several
// units whose test the table does not know: the search then hands the place over to the general search, which
// reads it as it always does, and the next search starts with the table again.
//
// A count of the matches (CountInRange) goes further: it reads the units a block of 64 at a time, a vector test
// giving the block's units in the class as one bit mask, and counts the runs that begin in it, carrying the last unit
// across blocks and windows. It stops where the table cannot answer and where a run would reach past the range, the
// limits or the window, and one search decides the match there, so the count is the one the searches make.
#include <algorithm>
#include <bit>

#include "pattern/VQCpuFeatures.h"
#include "pattern/VQPatternMatcher.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace {

// The layouts of ClassRunTableFor.
constexpr int kRunUtf8 = 0, kRunSingleByte = 1, kRunUnits = 2;

// The table's answers.
constexpr uint8_t kRunOut = 0, kRunIn = 1, kRunAsk = 2;

bool ClassRunKind(TTokenKind kind) {
  return kind == TTokenKind::Char || kind == TTokenKind::Class || kind == TTokenKind::Categories ||
         kind == TTokenKind::Script || kind == TTokenKind::Block || kind == TTokenKind::AnyChar;
}

// The count of the runs of a stretch of units, fed a block of units at a time as a bit mask of those in the class.
struct TRunTally {
  int64_t Count = 0;
  int64_t RunStart = 0;  // where the run of the last unit fed began, when InRun
  bool InRun = false;
  int32_t MinCount = 1, MaxCount = kUnboundedCount;

  // The n units (1 to 64) from base: bit k of in (k < n; the bits above are not read) set when the unit base + k is
  // in the class. A run longer than the
  // most is cut into matches of the most each, and what is left counts when it is at least the fewest; a run is
  // counted when it ends (as a plain run of one or more, when it begins).
  void Add(uint64_t in, int64_t base, int n) {
    const uint64_t valid = n == 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1;
    in &= valid;
    const uint64_t before = (in << 1) | (InRun ? 1 : 0);
    const uint64_t starts = in & ~before;
    if (MinCount == 1 && MaxCount == kUnboundedCount) {
      Count += std::popcount(starts);
      if (starts) RunStart = base + 63 - std::countl_zero(starts);
    } else {
      for (uint64_t edges = starts | (~in & before & valid); edges; edges &= edges - 1) {
        const int k = std::countr_zero(edges);
        if (starts >> k & 1) {
          RunStart = base + k;
        } else {
          const int64_t length = base + k - RunStart;
          Count += MaxCount == kUnboundedCount ? length >= MinCount
                                               : length / MaxCount + (length % MaxCount >= MinCount ? 1 : 0);
        }
      }
    }
    InRun = in >> (n - 1) & 1;
  }
  // Where the fed units end at `at`: the place one search must take over, the run still open being uncounted.
  int64_t Stop(int64_t at) {
    if (!InRun) return at;
    if (MinCount == 1 && MaxCount == kUnboundedCount) --Count;
    InRun = false;
    return RunStart;
  }
};

// The masks of n units (at most 64) from s: those in the class, and those the table cannot answer for (UTF-8 bytes at
// or above 0x80, UTF-16 units at or above 256).
template <typename TUnit>
void RunMasks(const TUnit* s, int n, const uint8_t* table, uint64_t& in, uint64_t& ask) {
  in = ask = 0;
  for (int k = 0; k < n; ++k) {
    const auto u = static_cast<uint32_t>(s[k]);
    const uint8_t v = u < 256 ? table[u] : kRunAsk;
    in |= uint64_t{v == kRunIn} << k;
    ask |= uint64_t{v == kRunAsk} << k;
  }
}

// Feeds tally the units s[i - base] for i in [from, to) until one the table cannot answer for; returns where it
// stopped.
template <typename TUnit>
int64_t TallyRunsScalar(const TUnit* s, int64_t base, int64_t from, int64_t to, const uint8_t* table,
                        TRunTally& tally) {
  for (int64_t i = from; i < to; i += 64) {
    const int n = static_cast<int>(std::min<int64_t>(64, to - i));
    uint64_t in, ask;
    RunMasks(s + (i - base), n, table, in, ask);
    if (ask) {
      const int k = std::countr_zero(ask);
      if (k > 0) tally.Add(in, i, k);
      return i + k;
    }
    tally.Add(in, i, n);
  }
  return to;
}

#if defined(__x86_64__) && defined(__GNUC__)

// The units of 32 bytes in the class by the nibble sets (TMatcherHints::ClassRunNibbles), as a bit mask.
__attribute__((target("avx2"))) inline uint32_t InMaskAvx2(__m256i v, __m256i lowSets, __m256i highSets) {
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  const __m256i lowBits = _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 4, 8, 16, 32, 64,
                                           -128, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m256i highBits = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 4, 8, 16, 32, 64, -128, 0, 0, 0, 0, 0, 0, 0,
                                            0, 1, 2, 4, 8, 16, 32, 64, -128);
  const __m256i lo = _mm256_and_si256(v, nibble);
  const __m256i hi = _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble);
  const __m256i below = _mm256_and_si256(_mm256_shuffle_epi8(lowSets, lo), _mm256_shuffle_epi8(lowBits, hi));
  const __m256i above = _mm256_and_si256(_mm256_shuffle_epi8(highSets, lo), _mm256_shuffle_epi8(highBits, hi));
  const __m256i out = _mm256_cmpeq_epi8(_mm256_or_si256(below, above), _mm256_setzero_si256());
  return ~static_cast<uint32_t>(_mm256_movemask_epi8(out));
}

// The bytes of 32 UTF-16 units (saturated: a unit above 0xFF reads as 0xFF) in order, and the mask of those above.
__attribute__((target("avx2"))) inline __m256i PackUnitsAvx2(const char16_t* s, uint32_t& above) {
  const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
  const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 16));
  const __m256i high = _mm256_set1_epi16(static_cast<short>(0xFF00));
  const __m256i zero = _mm256_setzero_si256();
  const __m256i byteA = _mm256_cmpeq_epi16(_mm256_and_si256(a, high), zero);
  const __m256i byteB = _mm256_cmpeq_epi16(_mm256_and_si256(b, high), zero);
  // The packs work lane by lane: the quarters come back in order 0, 2, 1, 3.
  const __m256i small = _mm256_permute4x64_epi64(_mm256_packs_epi16(byteA, byteB), 0xD8);
  above = ~static_cast<uint32_t>(_mm256_movemask_epi8(small));
  return _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8);
}

// TallyRunsScalar with the blocks of 64 units tested by vectors, the rest of a stretch as there.
template <typename TUnit>
__attribute__((target("avx2"))) int64_t TallyRunsAvx2(const TUnit* s, int64_t base, int64_t from, int64_t to,
                                                      const uint8_t* table, const uint8_t* nibbles, bool highAsks,
                                                      TRunTally& tally) {
  const __m256i lowSets = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(nibbles)));
  const __m256i highSets = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(nibbles + 16)));
  int64_t i = from;
  for (; i + 64 <= to; i += 64) {
    uint64_t in = 0, ask = 0;
    for (int half = 0; half < 2; ++half) {
      uint32_t above = 0;
      __m256i v;
      if constexpr (sizeof(TUnit) == 1) {
        v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + (i - base) + 32 * half));
        if (highAsks) above = static_cast<uint32_t>(_mm256_movemask_epi8(v));
      } else {
        v = PackUnitsAvx2(s + (i - base) + 32 * half, above);
      }
      in |= uint64_t{InMaskAvx2(v, lowSets, highSets)} << (32 * half);
      ask |= uint64_t{above} << (32 * half);
    }
    if (ask) {
      const int k = std::countr_zero(ask);
      if (k > 0) tally.Add(in, i, k);
      return i + k;
    }
    tally.Add(in, i, 64);
  }
  return TallyRunsScalar(s, base, i, to, table, tally);
}
#endif

// Feeds tally the units s[i - base] for i in [from, to) until one the table cannot answer for, by vectors where the
// processor has them; returns where it stopped.
template <typename TUnit>
int64_t TallyRuns(const TUnit* s, int64_t base, int64_t from, int64_t to, const uint8_t* table, const uint8_t* nibbles,
                  bool highAsks, TRunTally& tally) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (kHaveAvx2) return TallyRunsAvx2(s, base, from, to, table, nibbles, highAsks, tally);
#else
  (void)nibbles;
  (void)highAsks;
#endif
  return TallyRunsScalar(s, base, from, to, table, tally);
}

}  // namespace

const TPatternToken* TPatternMatcher::FindClassRun(const TPattern& pattern) {
  const TPatternToken* t = pattern.Root;
  if (!t || pattern.Anchored || pattern.StartChecks || pattern.WholeWords) return nullptr;
  if (t->Next || t->Alternative || t->Child || t->Parent || t->CaptureGroup || t->OnMatched || t->OnFailed ||
      t->Backward || t->ZeroWidth || t->Anchor || !t->OneChar || t->Lazy || t->MinCount < 1 ||
      t->MaxCount < t->MinCount)
    return nullptr;
  return ClassRunKind(t->Kind()) ? t : nullptr;
}

const uint8_t* TPatternMatcher::ClassRunTableFor(int layout) {
  TPattern::TMatcherHints& hints = Pattern->MatcherHints;
  const char16_t* codePage = layout == kRunSingleByte ? byteTable_ : nullptr;
  if (hints.ClassRunLayout != layout || hints.ClassRunCodePage != codePage) {
    hints.ClassRunNibbles.fill(0);
    for (int b = 0; b < 256; ++b) {
      uint8_t v = kRunAsk;
      if (layout == kRunSingleByte || b < 0x80 || layout == kRunUnits) {
        const char16_t c = codePage ? codePage[b] : static_cast<char16_t>(b);
        v = OneCharHolds(hints.ClassRun, c) ? kRunIn : kRunOut;
      }
      hints.ClassRunTable[static_cast<size_t>(b)] = v;
      if (v == kRunIn) hints.ClassRunNibbles[static_cast<size_t>((b & 15) | (b & 0x80) >> 3)] |= 1 << (b >> 4 & 7);
    }
    hints.ClassRunLayout = layout;
    hints.ClassRunCodePage = codePage;
  }
  return hints.ClassRunTable.data();
}

TPatternMatcher::TRunSource TPatternMatcher::ClassRunSourceOf(int& layout) const {
  if (!FastScans) return TRunSource::None;
  layout = kRunUnits;
  if (text16_) return TRunSource::Units;
  const auto byBytes = [&layout](TRepeatBytes bytes) {
    layout = bytes == TRepeatBytes::Utf8 ? kRunUtf8 : kRunSingleByte;
    return bytes == TRepeatBytes::Utf8 || bytes == TRepeatBytes::SingleByte;
  };
  if (windowed_ && bytes_ && byBytes(byteLayout_)) return TRunSource::Windows;
  if (!bytes_ || windowed_ || winLo_ != 0) return TRunSource::None;
  return byBytes(repeatBytes_) ? TRunSource::Bytes : TRunSource::None;
}

bool TPatternMatcher::ClassRunSearch(bool& found) {
  found = false;
  int layout = kRunUnits;
  switch (ClassRunSourceOf(layout)) {
    case TRunSource::Units: return ClassRunUnits(text16_, 1, ClassRunTableFor(layout), found);
    case TRunSource::Windows: return ClassRunWindows(ClassRunTableFor(layout), found);
    case TRunSource::Bytes: return ClassRunUnits(bytes_, 0, ClassRunTableFor(layout), found);
    case TRunSource::None: break;
  }
  return false;
}

template <typename TUnit>
bool TPatternMatcher::ClassRunUnits(const TUnit* s, int shift, const uint8_t* table, bool& found) {
  return ClassRunLoop(
      [s, table](int64_t i) -> uint8_t {
        const auto u = static_cast<uint32_t>(s[i]);
        return u < 256 ? table[u] : kRunAsk;
      },
      shift, found);
}

bool TPatternMatcher::ClassRunWindows(const uint8_t* table, bool& found) {
  const int64_t end = LimitEnd;
  // The byte at k through the window, moved (in place where the buffer allows) when it does not hold k.
  return ClassRunLoop(
      [&](int64_t k) -> uint8_t {
        if (k < winLo_ || k >= winHi_) LoadBytesFrom(k, end);
        return table[bytes_[k - winLo_]];
      },
      0, found);
}

template <typename TAt>
bool TPatternMatcher::ClassRunLoop(TAt at, int shift, bool& found) {
  const TPatternToken* t = Pattern->MatcherHints.ClassRun;
  // A match starts at a unit i <= last (inside the range, with a character before LimitEnd) and reads the units
  // before end.
  const int64_t end = LimitEnd >> shift;
  const int64_t last = std::min(RangeEnd.Offset >> shift, end - 1);
  const auto handOver = [&](int64_t i) {
    MatchStart.Offset = i << shift;
    Data->SyncPos(MatchStart);
    return false;
  };
  int64_t i = MatchStart.Offset >> shift;
  while (i <= last) {
    // The next unit that may begin a match, a chunk at a time so that an abort is seen.
    const int64_t stop = std::min(last + 1, i + kScanChunk);
    while (i < stop && at(i) == kRunOut) ++i;
    if (i == stop) {
      if (i > last || AbortSeen()) return true;
      continue;
    }
    if (at(i) == kRunAsk) return handOver(i);
    int64_t j = i;
    const int64_t most = t->MaxCount == kUnboundedCount ? end : std::min(end, i + t->MaxCount);
    while (j < most && at(j) == kRunIn) ++j;
    // A unit the table cannot answer for may continue the run.
    if (j < most && at(j) == kRunAsk) return handOver(i);
    if (j - i >= t->MinCount) {
      // A run that ends past MatchEndLimit would give back characters: the general search knows how.
      if ((j << shift) > MatchEndLimit) return handOver(i);
      MatchStart.Offset = i << shift;
      MatchEnd.Offset = j << shift;
      Data->SyncPos(MatchStart);
      Data->SyncPos(MatchEnd);
      found = true;
      return true;
    }
    // Too short: every place inside the run starts a shorter one still.
    i = j;
  }
  return true;
}

int64_t TPatternMatcher::ClassRunCount(PosVQEdit& at) {
  int layout = kRunUnits;
  switch (Pattern->MatcherHints.ClassRun ? ClassRunSourceOf(layout) : TRunSource::None) {
    case TRunSource::Units: return ClassRunCountUnits(text16_, 1, layout, at);
    case TRunSource::Windows: return ClassRunCountWindows(layout, at);
    case TRunSource::Bytes: return ClassRunCountUnits(bytes_, 0, layout, at);
    case TRunSource::None: break;
  }
  return 0;
}

template <typename TUnit>
int64_t TPatternMatcher::ClassRunCountUnits(const TUnit* s, int shift, int layout, PosVQEdit& at) {
  const uint8_t* table = ClassRunTableFor(layout);
  const TPattern::TMatcherHints& hints = Pattern->MatcherHints;
  TRunTally tally{.MinCount = hints.ClassRun->MinCount, .MaxCount = hints.ClassRun->MaxCount};
  // Every run counted ends before stop, so it starts inside the range and ends inside the limits, by MatchEndLimit.
  const int64_t end = LimitEnd >> shift;
  const int64_t stop = std::min({end, (RangeEnd.Offset >> shift) + 1, MatchEndLimit >> shift});
  int64_t i = at.Offset >> shift;
  while (i < stop) {
    const int64_t chunkEnd = std::min(stop, i + kScanChunk);
    i = TallyRuns(s, 0, i, chunkEnd, table, hints.ClassRunNibbles.data(), layout == kRunUtf8, tally);
    if (i < chunkEnd || AbortSeen()) break;
  }
  at.Offset = tally.Stop(std::min(i, stop)) << shift;
  Data->SyncPos(at);
  return tally.Count;
}

int64_t TPatternMatcher::ClassRunCountWindows(int layout, PosVQEdit& at) {
  const uint8_t* table = ClassRunTableFor(layout);
  const TPattern::TMatcherHints& hints = Pattern->MatcherHints;
  TRunTally tally{.MinCount = hints.ClassRun->MinCount, .MaxCount = hints.ClassRun->MaxCount};
  const int64_t stop = std::min({LimitEnd, RangeEnd.Offset + 1, MatchEndLimit});
  int64_t i = at.Offset;
  while (i < stop) {
    // The window holds i; the runs go on across its end with the tally.
    LoadBytesFrom(i, LimitEnd);
    const int64_t chunkEnd = std::min({stop, i + kScanChunk, winHi_});
    const int64_t k =
        TallyRuns(bytes_, winLo_, i, chunkEnd, table, hints.ClassRunNibbles.data(), layout == kRunUtf8, tally);
    i = k;
    if (k < chunkEnd || AbortSeen()) break;
  }
  at.Offset = tally.Stop(std::min(i, stop));
  Data->SyncPos(at);
  return tally.Count;
}
