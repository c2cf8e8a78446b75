// Fewer and cheaper attempts: places skipped before an attempt begins because the attempt could not succeed
// there (the first and the last over UTF-16 text; the front check also over the bytes of a memory buffer).
//
// - A leading word-boundary test (\b, or the word-start test) fails between two word characters, so once it
//   failed inside a word the rest of that word holds no start either.
// - A pattern whose front runs without backtracking (AttemptSteps: "[A-Z][a-z]+ [A-Z]", "\b(\w+) \1\b") is
//   checked step by step at each place the start scan finds, without the interpreter's bookkeeping; an attempt
//   begins only where the check holds.
// - A pattern that captures one character and reads it back at once ("(\w)\1") matches only where a code
//   unit equals the one after it (or a surrogate begins a pair that may be read twice): those places are
//   found sixteen or eight units at a time.
//
// All are off with FastScans, so tests compare them with trying every place.
#include <algorithm>

#include "pattern/VQCpuFeatures.h"
#include "pattern/VQPatternMatcher.h"
#include "pattern/VQRegexProperties.h"
#include "text/VQUnicode.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

bool IsWordUnit(char16_t c) { return (kWordCategoryMask >> UnicodeCategories[c]) & 1; }
bool IsSurrogateUnit(char16_t c) { return (c & 0xF800) == 0xD800; }

size_t FindDoubledPlain(const char16_t* s, size_t i, size_t n) {
  for (; i < n; ++i)
    if (s[i] == s[i + 1] || IsSurrogateUnit(s[i])) return i;
  return n;
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) size_t FindDoubledAvx2(const char16_t* s, size_t n) {
  const __m256i high5 = _mm256_set1_epi16(static_cast<short>(0xF800));
  const __m256i surrogate = _mm256_set1_epi16(static_cast<short>(0xD800));
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i + 1));
    const __m256i hit =
        _mm256_or_si256(_mm256_cmpeq_epi16(a, b), _mm256_cmpeq_epi16(_mm256_and_si256(a, high5), surrogate));
    if (const unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(hit)))
      return i + (static_cast<unsigned>(__builtin_ctz(mask)) >> 1);
  }
  return FindDoubledPlain(s, i, n);
}

#endif

// The first i in [0, n) where s[i] equals s[i + 1] or is a surrogate, or n; s[n] must be readable.
size_t FindDoubled(const char16_t* s, size_t n) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (kHaveAvx2) return FindDoubledAvx2(s, n);
#endif
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i high5 = _mm_set1_epi16(static_cast<short>(0xF800));
  const __m128i surrogate = _mm_set1_epi16(static_cast<short>(0xD800));
  for (; i + 8 <= n; i += 8) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 1));
    const __m128i hit = _mm_or_si128(_mm_cmpeq_epi16(a, b), _mm_cmpeq_epi16(_mm_and_si128(a, high5), surrogate));
    if (const int mask = _mm_movemask_epi8(hit)) return i + (static_cast<unsigned>(__builtin_ctz(mask)) >> 1);
  }
#endif
  return FindDoubledPlain(s, i, n);
}

size_t FindDoubledBytePlain(const uint8_t* s, size_t i, size_t n) {
  for (; i < n; ++i)
    if (s[i] == s[i + 1] || s[i] >= 0x80) return i;
  return n;
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) size_t FindDoubledByteAvx2(const uint8_t* s, size_t n) {
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i + 1));
    // The sign bit of the comparison, or of a byte of 0x80 and above.
    if (const unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(a, b), a))))
      return i + static_cast<unsigned>(__builtin_ctz(mask));
  }
  return FindDoubledBytePlain(s, i, n);
}
#endif

// The first i in [0, n) where UTF-8 bytes s[i] and s[i + 1] are the same ASCII character or s[i] is not ASCII
// (where a doubled character of several bytes may begin), or n; s[n] must be readable.
size_t FindDoubledByte(const uint8_t* s, size_t n) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (kHaveAvx2) return FindDoubledByteAvx2(s, n);
#endif
  size_t i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= n; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 1));
    if (const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(a, b), a)))
      return i + static_cast<unsigned>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
#endif
  return FindDoubledBytePlain(s, i, n);
}

// The single-character token the pattern starts with when it captures exactly that character, else nullptr:
// the token itself with a capture of its own, or the only token of a capturing group that matches once.
const TPatternToken* CapturedFirstChar(const TPatternToken* root, const TPatternGroup*& group) {
  const TPatternToken* t = root;
  if (t->Alternative || t->ElseBranch || t->MinCount != 1 || t->MaxCount != 1 || t->Backward || t->ZeroWidth)
    return nullptr;
  if (t->Kind() == TTokenKind::Group) {
    if (!t->CaptureGroup || t->Negative || t->Lazy || t->Atomic) return nullptr;
    group = t->CaptureGroup;
    t = t->Child;
    if (t->Next || t->Alternative || t->Parent != root || t->MinCount != 1 || t->MaxCount != 1 || t->Backward ||
        t->ZeroWidth || t->CaptureGroup)
      return nullptr;
  } else {
    group = t->CaptureGroup;
  }
  return group && t->OneChar && !t->Child ? t : nullptr;
}

}  // namespace

bool TPatternMatcher::FindDoubledStart(const TPattern& pattern) {
  const TPatternToken* root = pattern.Root;
  if (!root || pattern.Anchored) return false;
  const TPatternGroup* group = nullptr;
  if (!CapturedFirstChar(root, group)) return false;
  // The back-reference right after it, reading forward with case kept: it reads the captured units again.
  const TPatternToken* n = root->Next;
  if (!n || n->Kind() != TTokenKind::BackRef || n->BackRef != group || n->IgnoreCase || n->Backward ||
      n->MinCount < 1 || n->Alternative || n->ElseBranch || n->Parent)
    return false;
  return !HasMatchHooks(root);
}

void TPatternMatcher::ScanForDoubled() {
  const TPattern::TMatcherHints& hints = Pattern->MatcherHints;
  // The units where a match may start, when known (a surrogate stands for the pair it begins).
  const TPatternChar* first = Pattern->FirstChars || hints.FirstChars ? hints.ScanUnits.get() : nullptr;
  const bool negated = Pattern->FirstChars && Pattern->FirstCharsNegated;
  // UTF-16 text in code units, or the UTF-8 bytes of a memory buffer, where an ASCII byte is always a character
  // of its own: the ASCII stretches are looked at for a doubled byte, and every other character is tried.
  const int shift = text16_ ? 1 : 0;
  // A match reads the unit after its first one: it starts at last at the second unit before LimitEnd.
  const int64_t last = std::min(RangeEnd.Offset >> shift, (LimitEnd >> shift) - 2);
  for (int64_t i = MatchStart.Offset >> shift; i <= last;) {
    if (AbortSeen()) break;
    const int64_t n = std::min<int64_t>(last - i + 1, kScanChunk);
    const auto k = static_cast<int64_t>(text16_ ? FindDoubled(text16_ + i, static_cast<size_t>(n))
                                                : FindDoubledByte(bytes_ + i, static_cast<size_t>(n)));
    i += k;
    if (k == n) continue;
    const char16_t unit = text16_ ? text16_[i] : bytes_[i];
    if (!first || (!text16_ && unit >= 0x80) || first->Contains(unit) != negated) {
      MatchStart.Offset = i << shift;
      if (!text16_) Data->SyncPos(MatchStart);
      state_.Pos = MatchStart;
      state_.Kind = kbtTry;
      return;
    }
    ++i;
  }
  if (MatchStart.Offset < RangeEnd.Offset) MatchStart = RangeEnd;  // nothing later can match either
  EndAttempt(false);
}

void TPatternMatcher::SkipWordInterior(PosVQEdit& p, int64_t stop) const {
  if (p.Offset <= LimitStart) return;  // the test looks at the first character alone there
  if (!text16_) {
    // The UTF-8 bytes of a memory buffer: ASCII word characters only (each byte a character of its own).
    const int64_t end = std::min(stop, LimitEnd);
    int64_t i = p.Offset;
    auto word = [](uint8_t b) { return b < 0x80 && IsWordUnit(b); };
    while (i < end && word(bytes_[i - 1]) && word(bytes_[i])) ++i;
    if (i > p.Offset) {
      p.Offset = i;
      Data->SyncPos(p);
    }
    return;
  }
  const int64_t from = p.Offset >> 1;
  const int64_t end = std::min(stop, LimitEnd) >> 1;
  int64_t i = from;
  while (i < end && IsWordUnit(text16_[i - 1]) && IsWordUnit(text16_[i])) ++i;
  if (i > from) p.Offset = i << 1;
}

[[gnu::always_inline]] inline bool TPatternMatcher::ReadInCheckRun(const PosVQEdit& pos, const PosVQEdit& p,
                                                                   bool inPlace, bool& inRun) {
  using TTail = TCheckRun::TTail;
  tokenEnd_ = pos;
  tokenEnd_.Offset = checkRun_.End;
  if (!text16_) Data->SyncPos(tokenEnd_);
  inRun = pos.Offset == p.Offset && inPlace;
  // The tail was read from an earlier start of the run: it holds for this one as it did there.
  if (inRun && checkRun_.Tail == TTail::Fails) return false;
  return !(inRun && checkRun_.Tail == TTail::Ref && UnitAt(p.Offset) != UnitAt(checkRun_.RefAt));
}

[[gnu::always_inline]] inline bool TPatternMatcher::ReadRepetitionStep(TPatternToken* t, const PosVQEdit& pos,
                                                                       const PosVQEdit& p, bool whole, bool firstRead,
                                                                       bool inPlace, bool& inRun) {
  // A repetition the next token may begin inside of ends the check: its fewest repetitions alone decide whether
  // it holds. Its whole run is read only where the run's end is wanted (the first token's); reading it from every
  // start would cost a search the square of its length where the run reaches far ("(?s)/\*.*?\*/" reads to the
  // end of the text).
  state_.Token = t;
  state_.Count = 0;
  tokenEnd_ = pos;
  RepeatTokenOf(t->MatchKind(), whole ? t->MaxCount : t->MinCount, false, false);
  const bool may = state_.Count >= t->MinCount;
  if (whole && firstRead && state_.Count < t->MaxCount &&
      tokenEnd_.Offset - pos.Offset == int64_t{state_.Count} * Data->MinCharWidth) {
    checkRun_ = {t, pos.Offset, tokenEnd_.Offset};
    inRun = pos.Offset == p.Offset && inPlace && tokenEnd_.Offset > p.Offset;
  }
  return may;
}

[[gnu::always_inline]] inline bool TPatternMatcher::BackRefStep(int64_t from, int64_t length, PosVQEdit& pos) {
  const bool same = pos.Offset + length <= LimitEnd && SameTextAt(from, pos.Offset, length);
  pos.Offset += length;
  Data->SyncPos(pos);
  return same;
}

bool TPatternMatcher::AttemptMayMatch(const PosVQEdit& p, int64_t& runEnd, int64_t& skipTo) {
  using TStepKind = TPattern::TMatcherHints::TAttemptStep::TKind;
  using TTail = TCheckRun::TTail;
  int64_t starts[8] = {}, ends[8] = {};
  // The captures opened before the first repetition: with nothing read before it, each begins at p.
  bool openedAtStart[8] = {};
  const TBackTrackInfo keep = state_;
  const PosVQEdit keepEnd = tokenEnd_;
  PosVQEdit pos = p;
  if (!text16_) Data->SyncPos(pos);
  bool may = true;
  bool firstRead = true;
  // The first repetition read the cached run from p: what follows it is the run's tail (see TCheckRun).
  bool inRun = false;
  // The steps since that repetition are the tail, not yet recorded in checkRun_.
  bool tracking = false;
  // The check reads text in place, where a start inside a run can be compared with the tail's unit.
  const bool inPlace = text16_ || (bytes_ && !windowed_);
  skipTo = -1;
  for (const auto& step : Pattern->MatcherHints.AttemptSteps) {
    TPatternToken* t = const_cast<TPatternToken*>(step.Token);
    switch (step.Kind) {
      case TStepKind::Open:
        starts[step.Slot] = pos.Offset;
        openedAtStart[step.Slot] = firstRead;
        break;
      case TStepKind::Close: ends[step.Slot] = pos.Offset; break;
      case TStepKind::Boundary:
        if (pos.Offset <= LimitStart || pos.Offset >= LimitEnd) goto done;  // the limits: left to the attempt
        may = BoundaryHolds(t, pos);
        break;
      case TStepKind::Read:
        // The repetition as the interpreter reads it, the whole run up to its most. A start inside the run
        // that the first of these read last ends where that run ended: a word is read once, not once per
        // start inside it (the run ended before its most, and all its characters were of the narrowest
        // width, so each of its places starts a character and reads the rest of the same run).
        if (firstRead && t == checkRun_.Token && pos.Offset > checkRun_.From && pos.Offset < checkRun_.End &&
            t->MinCount <= 1) {
          may = ReadInCheckRun(pos, p, inPlace, inRun);
          if (!may) goto done;
        } else {
          may = ReadRepetitionStep(t, pos, p, !step.Last || t == firstRunToken_, firstRead, inPlace, inRun);
        }
        if (firstRead) tracking = inRun && may && checkRun_.Tail == TTail::Unknown;
        firstRead = false;
        if (t == firstRunToken_ && runEnd < 0) runEnd = tokenEnd_.Offset;
        if (step.Last) goto done;
        pos = tokenEnd_;
        break;
      case TStepKind::Text:
        for (int32_t k = 0; k < t->MinCount && may; ++k) may = MatchLiteral(t->Text, t->IgnoreCase, false, pos);
        break;
      case TStepKind::BackRef: {
        const int64_t from = starts[step.Slot], length = ends[step.Slot] - from;
        if (length == 0) break;
        if (tracking && openedAtStart[step.Slot]) {
          // The first step that depends on where in the run the start lies: a capture begun at the start
          // compared here, whose first unit is the start's own.
          checkRun_.Tail = pos.Offset < LimitEnd ? TTail::Ref : TTail::Fails;
          checkRun_.RefAt = pos.Offset;
          tracking = false;
        }
        may = BackRefStep(from, length, pos);
        break;
      }
    }
    if (!may) break;
  }
done:
  if (tracking) checkRun_.Tail = may ? TTail::Holds : TTail::Fails;
  if (!may && inRun) skipTo = NextRunCandidate(p.Offset);
  state_ = keep;
  tokenEnd_ = keepEnd;
  return may;
}

int64_t TPatternMatcher::NextRunCandidate(int64_t p) const {
  using TTail = TCheckRun::TTail;
  if (checkRun_.Tail == TTail::Fails) return checkRun_.End;
  if (checkRun_.Tail != TTail::Ref) return -1;
  // Every character of the run is of the narrowest width, so each of its places starts one.
  const int64_t width = text16_ ? 2 : Data->MinCharWidth;
  const char16_t unit = UnitAt(checkRun_.RefAt);
  for (int64_t q = p + width; q < checkRun_.End; q += width)
    if (UnitAt(q) == unit) return q;
  return checkRun_.End;
}
