// Lazy spans: a lazy repetition of one character followed by a literal ("/\*.*?\*/", "Watson.*?said").
//
// The interpreter takes one more repetition at a time and tries the literal after each, a dozen steps a
// character. Where the repetition reads every character but a few (a dot: every one but the line breaks), the
// repetitions that could end the span can only be at an occurrence of the literal or at one of those few
// characters: after taking one repetition the span jumps there, found by the literal search of the text or
// of the bytes. The places skipped are places where the literal does not begin, so the matches, their
// priority and their captures are those of the plain reading.
#include <algorithm>
#include <array>

#include "pattern/VQPatternByteScan.h"
#include "pattern/VQPatternMatcher.h"
#include "pattern/VQPatternWalk.h"

namespace {

// The longest literal a span looks for; the rest of a longer chain is left to the interpreter.
constexpr size_t kMaxSpanLiteral = 64;

bool IsSurrogateUnit(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }

bool HasHooks(const TPatternToken* t) { return t->OnMatched || t->OnFailed; }

// The literal that the chain from t must read first (its character and text tokens of fixed counts, in one case
// mode), or an empty text.
TTextScanLiteral ChainLiteral(const TPatternToken* t) {
  std::u16string text;
  bool ignoreCase = false;
  for (; t && text.size() < kMaxSpanLiteral; t = t->Next) {
    if (HasHooks(t) || t->Alternative || t->Backward || t->ZeroWidth || t->Child || t->MinCount != t->MaxCount ||
        t->MinCount < 1 || t->MinCount > static_cast<int32_t>(kMaxSpanLiteral))
      break;
    const TTokenKind kind = t->Kind();
    std::u16string piece;
    if (kind == TTokenKind::Text) {
      piece = t->Text;
    } else if (kind == TTokenKind::Char && !t->Negated) {
      piece = std::u16string(1, t->Char);
    } else {
      break;
    }
    if (text.empty()) ignoreCase = t->IgnoreCase;
    if (t->IgnoreCase != ignoreCase) break;
    for (int32_t i = 0; i < t->MinCount; ++i) text += piece;
    if (t->Parent) break;  // the chain goes on after the group, which may repeat or end the pattern
  }
  if (text.size() > kMaxSpanLiteral) text.resize(kMaxSpanLiteral);
  if (text.empty() || IsSurrogateUnit(text[0])) return {};
  return TTextScanLiteral::Prepare(text, ignoreCase);
}

}  // namespace

void TPatternMatcher::FindLazySpans(const TPattern& pattern, TPattern::TMatcherHints& hints) {
  patternwalk::WalkReachable(pattern.Root, patternwalk::kAlternativeFirst, [&](const TPatternToken& token) {
    const TPatternToken* t = &token;
    if (!t->OneChar || t->Child || !t->Lazy || t->Possessive || t->Backward || t->ZeroWidth || HasHooks(t) ||
        t->MaxCount != kUnboundedCount || !t->Next || t->Parent)
      return;
    const TTokenKind kind = t->Kind();
    // The span runs over surrogate pairs without looking at them: the token must read every pair, and every
    // lone half as a character of its own.
    const bool pairs = kind == TTokenKind::AnyChar ||
                       (kind == TTokenKind::Class && t->Negated && t->CharSet->Pairs.empty()) ||
                       (kind == TTokenKind::Char && t->Negated);
    if (!pairs) return;
    TPattern::TMatcherHints::TLazySpan span;
    span.Token = t;
    for (int c = 0; c <= 0xFFFF; ++c) {
      const auto u = static_cast<char16_t>(c);
      if (OneCharHolds(t, u)) continue;
      if (IsSurrogateUnit(u) || span.Stops.size() == kMaxScanUnits) return;
      span.Stops.push_back(u);
    }
    span.Literal = ChainLiteral(t->Next);
    if (span.Literal.Text.empty()) return;
    // A literal that begins with a character the token does not read is found by the stops alone.
    hints.LazySpans.push_back(std::move(span));
  });
}

void TPatternMatcher::SkipLazySpan(TPattern::TMatcherHints::TLazySpan& span) {
  const int64_t e = tokenEnd_.Offset;
  const int64_t end = LimitEnd;
  if (e >= end) return;
  if (lazySpan_ != &span) {
    lazySpan_ = &span;
    lazyFrom_ = lazyAt_ = -1;
    lazyStopBytesMade_ = false;
  }
  // The next occurrence of the literal at or after e: kept from the last search while e has not passed it, so
  // that the attempts of a text with many starts and few ends do not look through the same stretch again.
  int64_t target = -1;
  if (text16_) {
    const int64_t i = e >> 1, n = end >> 1;
    if (lazyFrom_ < 0 || e < lazyFrom_ || (lazyAt_ >= 0 && e > lazyAt_)) {
      const auto length = static_cast<int64_t>(span.Literal.Text.size());
      const size_t k = n - i >= length ? FindTextLiteral(text16_ + i, static_cast<size_t>(n - i - length + 1),
                                                         static_cast<size_t>(n - i), span.Literal)
                                       : std::u16string_view::npos;
      lazyFrom_ = e;
      lazyAt_ = k == std::u16string_view::npos ? -1 : (i + static_cast<int64_t>(k)) << 1;
    }
    target = lazyAt_ < 0 ? end & ~int64_t{1} : lazyAt_;
    if (!span.Stops.empty() && target > e) {
      const size_t r =
          FindTextUnit(text16_ + i, static_cast<size_t>((target - e) >> 1), span.Stops.data(), span.Stops.size());
      target = std::min(target, (i + static_cast<int64_t>(r)) << 1);
    }
  } else if (bytes_ && !lazyOff_) {
    // The stops over the bytes: each ASCII stop as its own byte in UTF-8, every byte through the code page of a
    // byte-per-character format; any other layout only where the token reads every character. A stop beyond
    // ASCII in UTF-8 ("[^\x{2028}]*?") ends the jump at every byte of a longer sequence: the span reads on from
    // there a character at a time, as far as the next repetition's jump. The stream reader and the block buffer
    // are read piece by piece in place (their window, their blocks); the literal's occurrences across the pieces'
    // ends are found in the few bytes copied out around them.
    const bool utf8 = byteLayout_ == TRepeatBytes::Utf8;
    const bool single = byteLayout_ == TRepeatBytes::SingleByte;
    if (!span.Stops.empty() && !utf8 && !single) return;
    const bool asciiStops = std::all_of(span.Stops.begin(), span.Stops.end(), [](char16_t c) { return c < 0x80; });
    if (lazyFrom_ < 0 || e < lazyFrom_ || (lazyAt_ >= 0 && e > lazyAt_)) {
      bool unsure = false;
      const TByteScanPlan& plan = LiteralByteScanPlan(span.ByteScans, span.Literal);
      if (plan.Kind != TByteScanPlan::TKind::Literal) {
        lazyOff_ = true;
        return;
      }
      const int64_t at = FindLiteralBytes(plan, e, end, end, unsure, nullptr);
      if (unsure || AbortSeen()) {
        lazyOff_ = !AbortSeen();  // malformed bytes ahead: the plain reading for the rest of this search
        return;
      }
      lazyFrom_ = e;
      lazyAt_ = at;
    }
    target = lazyAt_ < 0 ? std::min(end, Data->Size) : lazyAt_;
    if (!span.Stops.empty() && target > e) {
      if (!lazyStopBytesMade_) {
        // Made again by every search that reaches a span (each match is one): the ASCII stops set directly, the
        // code page's other characters looked up among the stops only when there are such stops.
        std::array<bool, 128> ascii{};
        for (const char16_t c : span.Stops)
          if (c < 0x80) ascii[c] = true;
        for (int b = 0; b < 256; ++b) {
          const char16_t c = single && byteTable_ ? byteTable_[b] : static_cast<char16_t>(b);
          lazyStopBytes_[static_cast<size_t>(b)] =
              c < 0x80
                  ? ascii[c]
                  : !asciiStops && (!single || std::find(span.Stops.begin(), span.Stops.end(), c) != span.Stops.end());
        }
        lazyStopBytesMade_ = true;
      }
      target = FindStopByte(e, target);
    }
  } else {
    return;
  }
  if (target <= e) return;
  // Every unit between is read by the token and begins no occurrence: the repetitions up to target are taken at
  // once. Their number only has to stay at or above MinCount, which one repetition already reached.
  const int64_t added = text16_ ? (target - e) >> 1 : target - e;
  state_.Count = static_cast<int32_t>(std::min<int64_t>(kUnboundedCount - 1, state_.Count + added));
  tokenEnd_.Offset = target;
  if (!text16_) Data->SyncPos(tokenEnd_);
}

int64_t TPatternMatcher::FindStopByte(int64_t from, int64_t to) {
  if (!windowed_)
    return from + static_cast<int64_t>(
                      FindByteInTable(bytes_ + (from - winLo_), static_cast<size_t>(to - from), lazyStopBytes_));
  // A stop is one byte: each piece is looked through on its own.
  while (from < to && !AbortSeen()) {
    LoadBytesFrom(from, to);
    const int64_t n = std::min(to, winHi_) - from;
    const size_t i = FindByteInTable(bytes_ + (from - winLo_), static_cast<size_t>(n), lazyStopBytes_);
    if (static_cast<int64_t>(i) < n) return from + static_cast<int64_t>(i);
    from += n;
  }
  return from;  // to, or as far as the bytes were looked through before an abort
}
