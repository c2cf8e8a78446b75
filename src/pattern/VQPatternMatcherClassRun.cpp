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
#include <algorithm>

#include "pattern/VQPatternMatcher.h"

namespace {

// The layouts of ClassRunTableFor.
constexpr int kRunUtf8 = 0, kRunSingleByte = 1, kRunUnits = 2;

// The table's answers.
constexpr uint8_t kRunOut = 0, kRunIn = 1, kRunAsk = 2;

bool ClassRunKind(TTokenKind kind) {
  return kind == TTokenKind::Char || kind == TTokenKind::Class || kind == TTokenKind::Categories ||
         kind == TTokenKind::Script || kind == TTokenKind::Block || kind == TTokenKind::AnyChar;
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
    for (int b = 0; b < 256; ++b) {
      uint8_t v = kRunAsk;
      if (layout == kRunSingleByte || b < 0x80 || layout == kRunUnits) {
        const char16_t c = codePage ? codePage[b] : static_cast<char16_t>(b);
        v = OneCharHolds(hints.ClassRun, c) ? kRunIn : kRunOut;
      }
      hints.ClassRunTable[static_cast<size_t>(b)] = v;
    }
    hints.ClassRunLayout = layout;
    hints.ClassRunCodePage = codePage;
  }
  return hints.ClassRunTable.data();
}

bool TPatternMatcher::ClassRunSearch(bool& found) {
  found = false;
  if (!FastScans) return false;
  if (text16_) return ClassRunUnits(text16_, 1, ClassRunTableFor(kRunUnits), found);
  if (windowed_ && bytes_ && (byteLayout_ == TRepeatBytes::Utf8 || byteLayout_ == TRepeatBytes::SingleByte))
    return ClassRunWindows(ClassRunTableFor(byteLayout_ == TRepeatBytes::Utf8 ? kRunUtf8 : kRunSingleByte), found);
  if (!bytes_ || windowed_ || winLo_ != 0) return false;
  if (repeatBytes_ == TRepeatBytes::Utf8) return ClassRunUnits(bytes_, 0, ClassRunTableFor(kRunUtf8), found);
  if (repeatBytes_ == TRepeatBytes::SingleByte)
    return ClassRunUnits(bytes_, 0, ClassRunTableFor(kRunSingleByte), found);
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
