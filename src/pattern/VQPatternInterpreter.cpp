// The backtracking interpreter: one attempt at MatchStart, run as a loop over the modes of its state
// record, with every backtracking point saved as a copy of that record on an explicit stack.
//
// The loop never recurses: a token that matched continues with its Next (or, at the end of a branch, with
// its group in mode GroupEnd); a token that failed continues with its Alternative or pops the stack, and
// the popped record becomes the state. Group iterations are bracketed by GroupEntry records, so the end
// of a body finds where its iteration began by looking down the stack; captures are pushed on the groups
// together with Capture records that undo them when backtracking passes.
#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdlib>

#include "pattern/VQPatternByteScan.h"
#include "pattern/VQPatternMatcher.h"
#include "pattern/VQPatternScanPlan.h"
#include "platform/exceptions.h"

namespace {

const std::vector<const TPatternToken*> kNoBoundaries;

}  // namespace

bool TPatternMatcher::Interpret(bool refuseEmpty) {
  state_.Pos = MatchStart;
  state_.Frame = -1;
  MatchEnd = MatchStart;
  success_ = state_.Token == nullptr;
  stackTop_ = 0;
  steps_ = 0;
  lastStepToken_ = nullptr;
  refuseEmpty_ = refuseEmpty;
  refuseOffset_ = MatchStart.Offset;
  if (success_ && refuseEmpty) success_ = false;  // an empty pattern can only match empty
  while (state_.Token && !TooComplex && !requiredMissing_) {
    // Read directly: the hook is for the scans and attempts, not for every step of one attempt.
    if (Aborted.load(std::memory_order_relaxed)) {
      success_ = false;
      break;
    }
    switch (state_.Kind) {
      case kbtTry: DoTry(); break;
      case kbtScan: DoScan(); break;
      case kbtAlternative:
        CountStep(state_.Token);
        state_.Kind = kbtTry;
        break;
      case kbtRepeat: DoRepeat(); break;
      case kbtGroupEntry: DoGroupEntry(); break;
      case kbtGroupEnd: DoGroupEnd(); break;
      case kbtDeferredGroup: DoDeferredGroup(); break;
      default: assert(false && "no such state kind"); state_.Token = nullptr;
    }
  }
  refuseEmpty_ = false;
  if (TooComplex || requiredMissing_) success_ = false;
  return success_ && !Aborted.load(std::memory_order_relaxed);
}

// ---- Budgets and the stack

bool TPatternMatcher::OverBudget(int64_t count) const {
  return count > StepLimit + kPatternBudgetPerByte * std::llabs(state_.Pos.Offset - MatchStart.Offset);
}

void TPatternMatcher::CountStep(const TPatternToken* t) {
  if (t == lastStepToken_) return;
  lastStepToken_ = t;
  if (++steps_ > StepLimit && OverBudget(steps_)) TooComplex = true;
  // An attempt that backtracks this much first makes sure that the text ahead can hold a match at all.
  if (steps_ == RequiredCheckSteps && !Pattern->MatcherHints.Required.empty() && !RequiredAhead())
    requiredMissing_ = true;
}

bool TPatternMatcher::Push(uint8_t kind, TPatternToken* token, const PosVQEdit& pos, int32_t count) {
  if (stackTop_ == stackCapacity_) {
    if (stackCapacity_ >= StackCap ||
        (stackCapacity_ > StackLimit &&
         stackCapacity_ > StackLimit + kPatternBudgetPerByte * std::llabs(state_.Pos.Offset - MatchStart.Offset))) {
      TooComplex = true;
      return false;
    }
    stackCapacity_ += kPatternStackGrowth;
  }
  // The memory grows apart from the allowance, from a few entries and doubling, so that a matcher that never
  // backtracks deeply (most searches of a file) never fills a whole allowance's worth of entries.
  if (static_cast<size_t>(stackTop_) == stack_.size())
    stack_.resize(std::min(std::max(kFirstStackEntries, 2 * stack_.size()), static_cast<size_t>(stackCapacity_)));
  TBackTrackInfo& e = stack_[stackTop_++];
  e.Kind = kind;
  e.Token = token;
  e.Pos = pos;
  e.Count = count;
  e.Frame = state_.Frame;
  e.First = -1;
  return true;
}

void TPatternMatcher::PushAlternative(TPatternToken* t) {
  if (t->Alternative && !t->ElseBranch) Push(kbtAlternative, t->Alternative, state_.Pos, 0);
}

void TPatternMatcher::PopEntries() {
  while (stackTop_ > 0) {
    TBackTrackInfo& e = stack_[stackTop_ - 1];
    if (e.Kind == kbtCapture) {
      e.Token->CaptureGroup->PopCapture();
      --stackTop_;
      continue;
    }
    // One entry serves every repetition of a greedy single-character token: it stays with one
    // repetition less, one character nearer the token's start.
    const bool giveBack = e.Kind == kbtRepeat && e.Token->OneChar && !e.Token->Lazy;
    if (giveBack && SkipHopelessGiveBacks(e)) {
      --stackTop_;  // no repetition count left from which the continuation could start
      continue;
    }
    state_ = e;
    if (giveBack && e.Count > e.Token->MinCount) {
      --e.Count;
      StepOne(!e.Token->Backward, e.Pos);
    } else {
      --stackTop_;
    }
    return;
  }
  EndAttempt(false);
}

void TPatternMatcher::EndAttempt(bool success) {
  success_ = success;
  state_.Token = nullptr;
}

void TPatternMatcher::Succeed() {
  if ((refuseEmpty_ && MatchEnd.Offset == refuseOffset_) || MatchEnd.Offset > MatchEndLimit) {
    PopEntries();  // the match is refused: look for another one from the same start
    return;
  }
  EndAttempt(true);
}

// ---- Matched, failed, backtrack

bool TPatternMatcher::HandleHookCode(uint8_t code, TPatternToken* t, bool fromMatched) {
  switch (code) {
    case kHookContinue:
      if (!fromMatched) throw Exception("not yet implemented");
      return true;
    case kHookMatch: EndAttempt(true); return false;
    case kHookBacktrack:
      if (!fromMatched) return true;  // OnFailed: backtracking goes on anyway
      Backtrack(t);
      return false;
    case kHookNoMatch: EndAttempt(false); return false;
    case kHookStopSearch:
      Stopped = true;
      EndAttempt(false);
      return false;
    default: return true;
  }
}

bool TPatternMatcher::MatchedPrologue(TPatternToken* t) {
  if (t->ZeroWidth || t->Child) {
    MatchEnd = state_.Pos;
  } else if (t->Backward) {
    MatchEnd = state_.Pos;
    state_.Pos = tokenEnd_;
  } else {
    state_.Pos = tokenEnd_;
    MatchEnd = tokenEnd_;
  }
  if (t->CaptureGroup && state_.Count > 0) {
    t->CaptureGroup->PushCapture(t->CaptureGroup->CurrentStart, state_.Pos);
    Push(kbtCapture, t, state_.Pos, 0);
  }
  if (t->OnMatched) return HandleHookCode(t->OnMatched(state_), t, true);
  return true;
}

void TPatternMatcher::ContinueAfter(TPatternToken* t) {
  if (t->Parent) {
    state_.Token = t->Parent;
    state_.Kind = kbtGroupEnd;
  } else if (t->Next) {
    state_.Token = t->Next;
    state_.Kind = kbtTry;
  } else {
    Succeed();
  }
}

void TPatternMatcher::TokenMatched(TPatternToken* t) {
  if (MatchedPrologue(t)) ContinueAfter(t);
}

void TPatternMatcher::TokenFailed(TPatternToken* t) {
  if (t->OnFailed && !HandleHookCode(t->OnFailed(state_), t, false)) return;
  if (t->Alternative) {
    state_.Token = t->Alternative;
    state_.Kind = kbtTry;
  } else {
    PopEntries();
  }
}

void TPatternMatcher::Backtrack(TPatternToken* t) {
  if (t->OnFailed && !HandleHookCode(t->OnFailed(state_), t, false)) return;
  if (t->ElseBranch && t->Alternative) {
    state_.Token = t->Alternative;
    state_.Kind = kbtTry;
  } else {
    PopEntries();
  }
}

// ---- Modes

void TPatternMatcher::RepeatRest(TPatternToken* t, TTokenKind kind) {
  if (t->MinCount >= t->MaxCount) return;
  if (t->Lazy) {
    Push(kbtRepeat, t, tokenEnd_, state_.Count);
  } else if (Available(t, tokenEnd_)) {
    RepeatTokenOf(kind, t->MaxCount - t->MinCount, !(t->Possessive || t->ZeroWidth), false);
  }
  if (t == firstRunToken_) runEnd_ = tokenEnd_.Offset;
}

void TPatternMatcher::DoTry() {
  TPatternToken* t = state_.Token;
  state_.Count = 0;
  tokenEnd_ = state_.Pos;
  if (t == fixedRunToken_ && !PlaceFixedRunAttempt()) {
    TokenFailed(t);
    return;
  }
  if (t->CaptureGroup) t->CaptureGroup->CurrentStart = state_.Pos;
  const TTokenKind kind = t->MatchKind();
  switch (kind) {
    case TTokenKind::Group:
      if (t->Lazy && t->MinCount == 0) {
        // Zero iterations first; one more iteration is deferred on the stack.
        saved_ = state_;
        if (!MatchedPrologue(t)) return;
        Push(kbtDeferredGroup, t, saved_.Pos, saved_.Count);
        ContinueAfter(t);
      } else {
        EnterIteration(t, 0, state_.Frame, -1);
      }
      return;
    case TTokenKind::Fail: TokenFailed(t); return;
    case TTokenKind::Empty:
      ++state_.Count;
      PushAlternative(t);
      TokenMatched(t);
      return;
    case TTokenKind::Condition: {
      TPatternToken* next = t->Condition && t->Condition->TookPart() ? t->Next : t->Alternative;
      if (next) {
        state_.Token = next;
        state_.Kind = kbtTry;
      } else if (t->Condition && t->Condition->TookPart()) {
        ContinueAfter(t);
      } else {
        PopEntries();
      }
      return;
    }
    default: break;
  }
  if (Available(t, state_.Pos)) {
    if (t->MinCount > 0 && !RepeatTokenOf(kind, t->MinCount, false, true)) {
      TokenFailed(t);
      return;
    }
    PushAlternative(t);
    RepeatRest(t, kind);
    TokenMatched(t);
  } else if (AtLimitSucceeds(t)) {
    state_.Count = t->MinCount;  // a test that holds at the limit counts as its required repetitions
    PushAlternative(t);
    TokenMatched(t);
  } else {
    TokenFailed(t);
  }
}

void TPatternMatcher::Rebase(bool withGroup) {
  for (int32_t i = 0; i < stackTop_; ++i) {
    TBackTrackInfo& e = stack_[i];
    e.Pos = MatchStart;
    if (e.Token && e.Token->CaptureGroup) e.Token->CaptureGroup->CurrentStart = MatchStart;
  }
  if (withGroup && state_.Token->CaptureGroup) state_.Token->CaptureGroup->CurrentStart = MatchStart;
  state_.Pos = MatchStart;
}

// Moves P forward (not beyond Stop) to the first place where a match can start: a character of First (or,
// Negated, one outside it; Units, when given, are First's code units for the direct text scan) at which every
// test of Boundaries holds. True when it stopped there with Boundaries not empty; false at Stop, after an abort
// or without boundary tests.
bool TPatternMatcher::SkipToFirstChar(PosVQEdit& p, int64_t stop, const TPatternChar& first, bool negated,
                                      const std::vector<char16_t>* units,
                                      const std::vector<const TPatternToken*>& boundaries) {
  while (p.Offset < stop && !AbortSeen()) {
    if (text16_) {
      const size_t n = static_cast<size_t>(std::min<int64_t>((stop - p.Offset) >> 1, kScanChunk));
      const char16_t* from = text16_ + (p.Offset >> 1);
      const size_t i =
          units ? FindTextUnit(from, n, units->data(), units->size()) : FindTextInSet(from, n, first, negated);
      p.Offset += static_cast<int64_t>(i) << 1;
      if (i == n) continue;
    } else {
      if (bytes_ && byteLayout_ == TRepeatBytes::Utf8 && !text16_) {
        // Each ASCII byte is a character of its own: those that start no match are passed over by a table, and
        // only a byte of a longer sequence is read as a character. The stream reader and the block buffer are
        // looked through piece by piece in place.
        const std::array<bool, 128>& starts = AsciiStarts(first, negated);
        int64_t end = std::min(stop, p.Offset + kScanChunk);
        if (windowed_) {
          LoadBytesFrom(p.Offset, end);
          end = std::min(end, std::max(winHi_, p.Offset));
        }
        const uint8_t* s = bytes_;  // s[i - winLo_] is the byte at offset i
        int64_t i = p.Offset;
        while (i < end && s[i - winLo_] < 0x80 && !starts[s[i - winLo_]]) ++i;
        if (i > p.Offset) {
          p.Offset = i;
          Data->SyncPos(p);
          if (i == end) continue;
        }
      }
      if (!text16_) {
        PosVQEdit q = p;
        if (first.Contains(NextChar(q)) == negated) {
          p = q;
          continue;
        }
      }
    }
    bool holds = true;
    for (const TPatternToken* b : boundaries) holds = holds && BoundaryHolds(b, p);
    if (holds) return !boundaries.empty();
    StepForward(p);
    if ((text16_ || Utf8MemoryBytes()) && FastScans &&
        std::any_of(boundaries.begin(), boundaries.end(), [](const TPatternToken* b) {
          return b->WordBoundary == kWordBoundary || b->WordBoundary == kWordStart;
        }))
      SkipWordInterior(p, stop);
  }
  return false;
}

void TPatternMatcher::DoScan() {
  TPatternToken* t = state_.Token;
  state_.Count = 0;
  tokenEnd_ = state_.Pos;
  if (t == Pattern->Root && ScanAtRoot()) return;
  // The pattern's own FirstChars, else (at the root) the set the matcher found (FindScanHints), as the code
  // units where such a character begins.
  const TPattern::TMatcherHints& hints = Pattern->MatcherHints;
  const bool own = !Pattern->FirstChars && t == Pattern->Root && hints.FirstChars;
  const TPatternChar* first = Pattern->FirstChars || own ? hints.ScanUnits.get() : nullptr;
  if (first)
    SkipToStartSet(*first, t == Pattern->Root);
  else
    ScanForFirstToken(t);
}

// DoScan's steps are always inlined: each has DoScan as its one caller, on the path every attempt takes. GCC keeps
// such steps out of line when merely asked, and with the calls (here, in ByteScan and in RepeatTokenOf) a search
// for words that match every hundred bytes or so ran about a tenth slower.

// The scan the rows choose for the facts of this search; false when none took the attempt.
[[gnu::always_inline]] inline bool TPatternMatcher::ScanAtRoot() {
  const TPattern::TMatcherHints& hints = Pattern->MatcherHints;
  const TScanFacts facts{.Bytes = bytes_ && !text16_,
                         .Utf16 = text16_ != nullptr,
                         .Utf8Memory = Utf8MemoryBytes(),
                         .FastScans = FastScans,
                         .ByteHintsOff = byteHintsOff_,
                         .Shape = !hints.Shape.empty(),
                         .Prefix = !hints.Prefix.Text.empty(),
                         .Inner = !hints.Inner.Literal.Text.empty(),
                         .Behind = !hints.Behind.Text.empty(),
                         .BranchPrefixes = !hints.BranchPrefixes.empty(),
                         .DoubledStart = hints.DoubledStart};
  return RunScanRows(facts, [&](TScanKind kind) {
    switch (kind) {
      case TScanKind::ByteShape:
      case TScanKind::Shape: return ShapeScan();
      case TScanKind::ByteInnerLiteral: return ScanForInnerLiteralBytes();
      case TScanKind::ByteBehind: return ScanForBehindBytes();
      case TScanKind::Bytes: return ByteScan();
      case TScanKind::Prefix: ScanForPrefix(hints.Prefix); return true;
      case TScanKind::InnerLiteral: ScanForInnerLiteral(); return true;
      case TScanKind::BranchPrefixes: return ScanForBranchPrefixes();
      case TScanKind::Behind: ScanForBehind(); return true;
      case TScanKind::DoubledStart: ScanForDoubled(); return true;
    }
    return false;
  });
}

// Skips the characters that cannot start a match, and (at the root) the places where the word-boundary tests the
// pattern starts with fail.
[[gnu::always_inline]] inline void TPatternMatcher::SkipToStartSet(const TPatternChar& first, bool root) {
  const TPattern::TMatcherHints& hints = Pattern->MatcherHints;
  const bool negated = Pattern->FirstChars && Pattern->FirstCharsNegated;
  const std::vector<char16_t>& units = hints.FirstUnits;
  const bool byUnits = !negated && !units.empty();
  const std::vector<const TPatternToken*>& boundaries = root ? hints.LeadingBoundaries : kNoBoundaries;
  PosVQEdit p = MatchStart;
  const int64_t stop = std::min(RangeEnd.Offset, LimitEnd);
  bool boundariesHold = SkipToFirstChar(p, stop, first, negated, byUnits ? &units : nullptr, boundaries);
  if (root && (text16_ || bytes_) && FastScans && !hints.AttemptSteps.empty())
    for (int64_t e = -1, next = -1; p.Offset < stop && !AbortSeen() && !AttemptMayMatch(p, e, next); e = -1) {
      // As after a failed attempt: every start up to the end of the first token's run fails as well.
      const bool pastRun = e > p.Offset;
      if (pastRun) p.Offset = e;
      if (next > p.Offset) {
        // Every start before next fails as well (the tail of the first token's run).
        p.Offset = next;
        Data->SyncPos(p);
      } else {
        if (pastRun) Data->SyncPos(p);
        StepToNextStart(p);
      }
      boundariesHold = SkipToFirstChar(p, stop, first, negated, byUnits ? &units : nullptr, boundaries);
    }
  StartAttemptAt(p, boundariesHold, root);
}

// Without a start set: the attempt starts with the first token itself, scanning for it where it can be found.
[[gnu::always_inline]] inline void TPatternMatcher::ScanForFirstToken(TPatternToken* t) {
  const TTokenKind kind = t->MatchKind();
  if (t->Alternative || t->MinCount == 0 || (t->Backward && !t->LineStart && !t->Anchor)) {
    Rebase(false);
    state_.Kind = kbtTry;
    return;
  }
  if (kind == TTokenKind::Group) {
    EnterIteration(t, 0, state_.Frame, -1);
    if (t->Negative)
      Rebase(false);
    else
      state_.Kind = kbtScan;
    return;
  }
  if (kind == TTokenKind::Fail) {
    Backtrack(t);
    return;
  }
  if (kind == TTokenKind::Empty) {
    Rebase(true);
    state_.Count = 1;
    TokenMatched(t);
    return;
  }
  if (Available(t, tokenEnd_)) {
    if (!ScanForToken()) {
      if (MatchStart.Offset < RangeEnd.Offset) MatchStart = RangeEnd;  // nothing later can match either
      EndAttempt(false);
      return;
    }
    Rebase(true);
    state_.Count = 1;
    const bool atLimit = t->Backward ? tokenEnd_.Offset <= LimitStart : tokenEnd_.Offset >= LimitEnd;
    if (atLimit) {
      if (t->Anchor || t->MinCount == 1) {
        state_.Count = t->MinCount;
        TokenMatched(t);
      } else {
        Backtrack(t);
      }
    } else if (t->MinCount < 2 || RepeatTokenOf(kind, t->MinCount - 1, false, true)) {
      RepeatRest(t, kind);
      TokenMatched(t);
    } else {
      Backtrack(t);
    }
    return;
  }
  if (AtLimitSucceeds(t) && (t->Anchor || t->WordBoundary || t->TermBoundary)) {
    Rebase(true);
    state_.Count = t->MinCount;
    TokenMatched(t);
  } else {
    Backtrack(t);
  }
}

void TPatternMatcher::ScanForPrefix(const TTextScanLiteral& prefix) {
  // A match starts at p <= RangeEnd, and the prefix must fit before LimitEnd.
  const int64_t end = LimitEnd >> 1;
  const int64_t lastStart = std::min(RangeEnd.Offset >> 1, end - static_cast<int64_t>(prefix.Text.size()));
  for (int64_t from = MatchStart.Offset >> 1; from <= lastStart; from += kScanChunk) {
    if (AbortSeen()) break;
    const int64_t starts = std::min<int64_t>(lastStart - from + 1, kScanChunk);
    const size_t i =
        FindTextLiteral(text16_ + from, static_cast<size_t>(starts), static_cast<size_t>(end - from), prefix);
    if (i != std::u16string_view::npos) {
      MatchStart.Offset = (from + static_cast<int64_t>(i)) << 1;
      state_.Pos = MatchStart;
      state_.Kind = kbtTry;
      return;
    }
  }
  if (MatchStart.Offset < RangeEnd.Offset) MatchStart = RangeEnd;  // nothing later can match either
  EndAttempt(false);
}

void TPatternMatcher::ScanForInnerLiteral() {
  const TPattern::TMatcherHints::TInnerLiteral& inner = Pattern->MatcherHints.Inner;
  const auto length = static_cast<int64_t>(inner.Literal.Text.size());
  const int64_t end = LimitEnd >> 1;  // the literal lies before LimitEnd
  const int64_t lastStart = RangeEnd.Offset >> 1;
  // The last place an occurrence that a match starting by lastStart may hold can begin.
  int64_t lastAt = end - length;
  if (inner.MaxBefore >= 0) lastAt = std::min(lastAt, lastStart + inner.MaxBefore);
  int64_t p = MatchStart.Offset >> 1;
  for (;;) {
    if (p <= innerHi_) {
      // A match starting before innerLo_ would hold a unit that the tokens before the literal cannot read
      // (or too many of them) whichever occurrence it reached.
      p = std::max(p, innerLo_);
      MatchStart.Offset = p << 1;
      state_.Pos = MatchStart;
      state_.Kind = kbtTry;
      return;
    }
    // A match starting at p or later holds an occurrence at p + MinBefore or later, and none before
    // innerNext_ can serve it.
    int64_t at = -1;
    for (int64_t from = std::max(p + inner.MinBefore, innerNext_); from <= lastAt; from += kScanChunk) {
      if (AbortSeen()) break;
      const int64_t starts = std::min<int64_t>(lastAt - from + 1, kScanChunk);
      const size_t i =
          FindTextLiteral(text16_ + from, static_cast<size_t>(starts), static_cast<size_t>(end - from), inner.Literal);
      if (i != std::u16string_view::npos) {
        at = from + static_cast<int64_t>(i);
        break;
      }
    }
    if (at < 0) break;
    // The starts this occurrence allows: back over the units the tokens before it may read, as far as
    // MaxBefore reaches, never before p; up to MinBefore units before it.
    int64_t floor = std::max(p, LimitStart >> 1);
    if (inner.MaxBefore >= 0) floor = std::max(floor, at - inner.MaxBefore);
    int64_t q = at;
    while (q > floor && (*inner.Before)[text16_[q - 1]]) --q;
    innerLo_ = q;
    innerHi_ = std::min(at - inner.MinBefore, lastStart);
    innerNext_ = at + 1;
    if (innerLo_ > innerHi_) innerHi_ = -1;  // none: on to the next occurrence
  }
  if (MatchStart.Offset < RangeEnd.Offset) MatchStart = RangeEnd;  // nothing later can match either
  EndAttempt(false);
}

bool TPatternMatcher::ScanForBranchPrefixes() {
  TPattern::TMatcherHints& hints = Pattern->MatcherHints;
  const int64_t end = LimitEnd >> 1;  // a literal lies before LimitEnd
  const int64_t p = MatchStart.Offset >> 1;
  const int64_t lastStart = RangeEnd.Offset >> 1;
  if (std::endian::native == std::endian::little && !hints.TextBranchScan) {
    auto plan = std::make_shared<TByteScanPlan>();
    for (const TTextScanLiteral& prefix : hints.BranchPrefixes) {
      plan->Literals.push_back(MakeLiteralByteScan(prefix.Text, prefix.IgnoreCase, dfUtf16LE, 2));
      if (plan->Literals.back()->Kind != TByteScanPlan::TKind::Literal) break;
    }
    if (plan->Literals.back()->Kind == TByteScanPlan::TKind::Literal)
      plan->Multi = MakeMultiLiteralScan(plan->Literals);
    hints.TextBranchScan = std::move(plan);
  }
  const TMultiLiteralScan* multi =
      hints.TextBranchScan && hints.TextBranchScan->Multi.Count > 0 ? &hints.TextBranchScan->Multi : nullptr;
  // As over bytes: anchors of code units that ASCII text lacks are found faster alone.
  if (multi && !hints.BranchUnits.empty() &&
      std::all_of(hints.BranchUnits.begin(), hints.BranchUnits.end(), [](char16_t u) { return u >= 0x80; }))
    multi = nullptr;
  if (multi) {
    // The literals begin where the prefilter's bytes fit, at even byte offsets; none fits after maxStart.
    const auto* bytes = reinterpret_cast<const uint8_t*>(text16_);
    const int64_t maxStart = std::min(lastStart, end - 1 - multi->Offsets[multi->Count - 1] / 2);
    for (int64_t j = p; j <= maxStart;) {
      if (AbortSeen()) break;
      const int64_t n = std::min<int64_t>(maxStart - j + 1, kScanChunk);
      unsigned buckets = 0;
      const auto i = static_cast<int64_t>(
          FindMultiLiteralCandidate(*multi, bytes + 2 * j, static_cast<size_t>(2 * n - 1), buckets));
      if (i == 2 * n - 1) {
        j += n;
        continue;
      }
      const int64_t s = j + i / 2;
      j = s + 1;
      if (i % 2 != 0) continue;
      for (; buckets != 0; buckets &= buckets - 1)
        for (const uint16_t k : multi->Buckets[static_cast<size_t>(__builtin_ctz(buckets))])
          if (TextLiteralAt(text16_ + s, static_cast<size_t>(end - s), hints.BranchPrefixes[k])) {
            StartBranchAttempt(s);
            return true;
          }
    }
    if (MatchStart.Offset < RangeEnd.Offset) MatchStart = RangeEnd;  // nothing later can match either
    EndAttempt(false);
    return true;
  }
  if (hints.BranchUnits.empty()) return false;
  int64_t minOffset = end, maxOffset = 0;
  for (const auto& anchor : hints.BranchAnchors) {
    minOffset = std::min(minOffset, anchor.Offset);
    maxOffset = std::max(maxOffset, anchor.Offset);
  }
  // The anchors lie at different offsets in their literals, so a later anchor may belong to an earlier start:
  // the scan goes on until no anchor can give a start before the best one found.
  int64_t best = -1;
  const int64_t lastAnchor = std::min(end - 1, lastStart + maxOffset);
  for (int64_t j = p + minOffset; j <= lastAnchor && (best < 0 || j <= best + maxOffset);) {
    if (AbortSeen()) break;
    const int64_t n = std::min<int64_t>(lastAnchor - j + 1, kScanChunk);
    const auto i = static_cast<int64_t>(
        FindTextUnit(text16_ + j, static_cast<size_t>(n), hints.BranchUnits.data(), hints.BranchUnits.size()));
    if (i == n) {
      j += n;
      continue;
    }
    j += i;
    const char16_t unit = text16_[j];
    for (size_t k = 0; k < hints.BranchAnchors.size(); ++k) {
      const auto& anchor = hints.BranchAnchors[k];
      const int64_t s = j - anchor.Offset;
      if (s < p || s > lastStart || (best >= 0 && s >= best) ||
          std::find(anchor.Units.begin(), anchor.Units.end(), unit) == anchor.Units.end())
        continue;
      if (TextLiteralAt(text16_ + s, static_cast<size_t>(end - s), hints.BranchPrefixes[k])) best = s;
    }
    ++j;
  }
  if (best >= 0) {
    StartBranchAttempt(best);
    return true;
  }
  if (MatchStart.Offset < RangeEnd.Offset) MatchStart = RangeEnd;  // nothing later can match either
  EndAttempt(false);
  return true;
}

void TPatternMatcher::StartBranchAttempt(int64_t unit) {
  PosVQEdit p = MatchStart;
  p.Offset = unit << 1;
  StartAttemptAt(p, false);
}

void TPatternMatcher::ScanForBehind() {
  const TTextScanLiteral& behind = Pattern->MatcherHints.Behind;
  const auto length = static_cast<int64_t>(behind.Text.size());
  // The character lies inside the limits and ends where a match starts, in [MatchStart, RangeEnd].
  const int64_t end = LimitEnd >> 1;
  const int64_t from0 = std::max(LimitStart >> 1, (MatchStart.Offset >> 1) - length);
  const int64_t last = std::min((RangeEnd.Offset >> 1) - length, end - length);
  for (int64_t from = from0; from <= last; from += kScanChunk) {
    if (AbortSeen()) break;
    const int64_t starts = std::min<int64_t>(last - from + 1, kScanChunk);
    const size_t i =
        FindTextLiteral(text16_ + from, static_cast<size_t>(starts), static_cast<size_t>(end - from), behind);
    if (i != std::u16string_view::npos) {
      MatchStart.Offset = (from + static_cast<int64_t>(i) + length) << 1;
      state_.Pos = MatchStart;
      state_.Kind = kbtTry;
      return;
    }
  }
  if (MatchStart.Offset < RangeEnd.Offset) MatchStart = RangeEnd;  // nothing later can match either
  EndAttempt(false);
}

void TPatternMatcher::DoRepeat() {
  TPatternToken* t = state_.Token;
  CountStep(t);
  tokenEnd_ = state_.Pos;
  // A point with no repetition taken lies where the token began. A later pass over the same token (another
  // iteration of an enclosing repetition) may have moved its capture start since: the capture this repetition
  // makes starts here again.
  if (t->CaptureGroup && state_.Count == 0) t->CaptureGroup->CurrentStart = state_.Pos;
  if (t->Lazy) {
    const int64_t from = tokenEnd_.Offset;
    if (state_.Count < t->MaxCount && Available(t, tokenEnd_) && RepeatToken(1, false, false)) {
      // A repetition that matched nothing ends the loop (as an empty group iteration does): another would
      // match nothing again, up to MaxCount times.
      if (tokenEnd_.Offset != from) {
        if (FastScans && !Pattern->MatcherHints.LazySpans.empty())
          for (auto& span : Pattern->MatcherHints.LazySpans)
            if (span.Token == t) SkipLazySpan(span);
        Push(kbtRepeat, t, tokenEnd_, state_.Count);
      }
      TokenMatched(t);
    } else {
      Backtrack(t);
    }
  } else if (state_.Count >= t->MinCount) {
    TokenMatched(t);
  } else {
    Backtrack(t);
  }
}

void TPatternMatcher::GroupCompleted(TPatternToken* t) {
  MatchEnd = state_.Pos;
  ContinueAfter(t);
}

void TPatternMatcher::DoGroupEntry() {
  // Every way of continuing the iteration that began here has failed.
  TPatternToken* t = state_.Token;
  CountStep(t);
  if (t->Negative) {
    PushAlternative(t);
    TokenMatched(t);
  } else if (t->Lazy || state_.Count < t->MinCount) {
    if (state_.Count == 0)
      TokenFailed(t);
    else
      Backtrack(t);
  } else if (state_.Count > 0) {
    if (t->Possessive) CutGroup(t, state_.First);
    GroupCompleted(t);
  } else {
    PushAlternative(t);
    TokenMatched(t);
  }
}

int32_t TPatternMatcher::FindGroupEntry(const TPatternToken* t) const {
  const int32_t f = state_.Frame;
  if (f >= 0 && f < stackTop_ && stack_[f].Kind == kbtGroupEntry && stack_[f].Token == t) return f;
  for (int32_t i = stackTop_ - 1; i >= 0; --i)
    if (stack_[i].Kind == kbtGroupEntry && stack_[i].Token == t) return i;
  return -1;
}

void TPatternMatcher::DropAboveKeepingCaptures(int32_t i) {
  int32_t w = i + 1;
  for (int32_t j = i + 1; j < stackTop_; ++j)
    if (stack_[j].Kind == kbtCapture) stack_[w++] = stack_[j];
  stackTop_ = w;
}

void TPatternMatcher::CutTo(int32_t i) {
  TBackTrackInfo& record = stack_[i];
  const TPatternToken* t = record.Token;
  DropAboveKeepingCaptures(i);
  if (t->Alternative && !t->ElseBranch) {
    // The group's own alternative must survive the cut: the record becomes the point that tries it.
    record.Kind = kbtTry;
    record.Token = t->Alternative;
  } else {
    for (int32_t j = i + 1; j < stackTop_; ++j) stack_[j - 1] = stack_[j];
    --stackTop_;
  }
}

void TPatternMatcher::CutGroup(const TPatternToken* t, int32_t first) {
  auto isFirst = [&](int32_t i) {
    return i >= 0 && i < stackTop_ && stack_[i].Kind == kbtGroupEntry && stack_[i].Token == t && stack_[i].Count <= 0;
  };
  if (!isFirst(first)) {
    first = -1;
    for (int32_t i = stackTop_ - 1; i >= 0 && first < 0; --i)
      if (isFirst(i)) first = i;
  }
  if (first >= 0) CutTo(first);
}

void TPatternMatcher::EnterIteration(TPatternToken* t, int32_t count, int32_t enclosing, int32_t first) {
  if (!Push(kbtGroupEntry, t, state_.Pos, count)) return;
  const int32_t index = stackTop_ - 1;
  stack_[index].Frame = enclosing;
  stack_[index].First = first < 0 ? index : first;
  state_.Frame = index;
  state_.Token = t->Child;
  state_.Kind = kbtTry;
}

void TPatternMatcher::NextIteration(TPatternToken* t, const TBackTrackInfo& record) {
  MatchEnd = state_.Pos;
  if (t->CaptureGroup) {
    t->CaptureGroup->PushCapture(t->CaptureGroup->CurrentStart, state_.Pos);
    Push(kbtCapture, t, state_.Pos, 0);
    t->CaptureGroup->CurrentStart = state_.Pos;
  }
  if (t->OnMatched && !HandleHookCode(t->OnMatched(state_), t, true)) return;
  EnterIteration(t, state_.Count, record.Frame, record.First);
}

void TPatternMatcher::DoGroupEnd() {
  TPatternToken* t = state_.Token;
  const int32_t i = FindGroupEntry(t);
  assert(i >= 0 && "a body's end finds the record of its iteration");
  if (i < 0) {
    PopEntries();
    return;
  }
  const TBackTrackInfo record = stack_[i];
  state_.Frame = record.Frame;  // whatever follows happens at the group's own level
  // The iteration that ends here began at the record's position. Backtracking may have come back into it after
  // a later pass over the same group (another iteration of an enclosing repetition, a deferred lazy iteration)
  // moved the capture start, so the capture is taken from the record, not from what the group last saw.
  if (t->CaptureGroup) t->CaptureGroup->CurrentStart = record.Pos;
  if (t->Negative) {
    // The body of a negative lookaround matched: the lookaround fails.
    state_.Count = record.Count;
    state_.Pos = record.Pos;
    while (stackTop_ > i) {
      const TBackTrackInfo& e = stack_[--stackTop_];
      if (e.Kind == kbtCapture) e.Token->CaptureGroup->PopCapture();
    }
    if (t->MinCount == 0) {
      // An optional lookaround holds with zero repetitions, whatever its body does.
      PushAlternative(t);
      TokenMatched(t);
    } else {
      TokenFailed(t);
    }
    return;
  }
  state_.Count = record.Count + 1;
  if (t->ZeroWidth) {
    state_.Pos = record.Pos;
    CutTo(i);
    TokenMatched(t);
    return;
  }
  if (t->Atomic) DropAboveKeepingCaptures(i);
  if (state_.Count < t->MinCount) {
    NextIteration(t, record);
  } else if (state_.Count >= t->MaxCount || record.Pos.Offset == state_.Pos.Offset) {
    // All iterations done, or this one matched nothing (another would loop without progress).
    if (t->Possessive) CutGroup(t, record.First);
    TokenMatched(t);
  } else if (t->Lazy) {
    saved_ = state_;
    if (!MatchedPrologue(t)) return;
    if (t->MaxCount > saved_.Count) {
      if (t->CaptureGroup) t->CaptureGroup->CurrentStart = saved_.Pos;
      if (Push(kbtDeferredGroup, t, saved_.Pos, saved_.Count)) stack_[stackTop_ - 1].First = record.First;
    }
    ContinueAfter(t);
  } else {
    NextIteration(t, record);
  }
}

void TPatternMatcher::DoDeferredGroup() {
  TPatternToken* t = state_.Token;
  EnterIteration(t, state_.Count, state_.Frame, state_.Count == 0 ? -1 : state_.First);
}

const std::array<bool, 128>& TPatternMatcher::AsciiStarts(const TPatternChar& first, bool negated) {
  if (asciiStartsOf_ != &first || asciiStartsNegated_ != negated) {
    for (char16_t c = 0; c < 128; ++c) asciiStarts_[c] = first.Contains(c) != negated;
    asciiStartsOf_ = &first;
    asciiStartsNegated_ = negated;
  }
  return asciiStarts_;
}
