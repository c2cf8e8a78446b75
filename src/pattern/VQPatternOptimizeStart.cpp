// The passes about how a match starts: leading lookbehinds and boundaries moved to the start checks
// (pass 3), leading characters merged into a text (pass 4), anchoring (passes 5 and 6) and the set of
// characters a match can start with (pass 8).
//
// They serve the matcher's search loop, which finds the first token of an unanchored pattern by a fast
// forward scan (a literal search for a text) or skips the characters outside FirstChars, and tries an
// anchored pattern only at the start of the range. Each pass keeps the attempts whose outcome could differ:
// the start checks only test the position where a match starts, so they can run after the match instead
// of before it; anchoring drops only attempts that must fail.
#include <string>
#include <unordered_set>
#include <vector>

#include "pattern/VQPatternOptimizeInternal.h"
#include "pattern/VQPatternWalk.h"
#include "pattern/VQRegexProperties.h"
#include "text/VQUnicode.h"

using namespace optimize;

namespace {

// Every category below Zs: the non-space characters of the term boundaries.
constexpr uint32_t kNonSpaceCategoryMask = 0x3FFFFF;
// Mn, Mc and Me: the marks a grapheme cannot start with.
constexpr uint32_t kMarkCategoryMask = 0xE0;

bool PatternHasHooks(const TPattern& p) {
  const auto hooked = [](const TPatternToken& t) { return HasHooks(t); };
  return AnyToken(p.Root, hooked) || AnyToken(p.StartChecks, hooked);
}

// ---- Pass 3

// A leading lookbehind that may run after the match instead of before it: a lookbehind group, or the
// single-character test that a lookbehind of one token was folded into.
bool MovableLookbehind(const TPatternToken& l) {
  if (!l.ZeroWidth || !l.Backward || l.Anchor || l.Alternative || l.ElseBranch || l.SharedNext || !l.Next) return false;
  if (l.CaptureGroup && l.CaptureGroup->Used) return false;
  // A capture inside that the rest of the pattern refers to must be made before the rest runs.
  if (AnyToken(l.Child, [](const TPatternToken& t) { return t.CaptureGroup && t.CaptureGroup->Used; })) return false;
  if (HasHooks(l) || AnyToken(l.Child, [](const TPatternToken& t) { return HasHooks(t); })) return false;
  // Not in front of an unbounded any-character run (looked for in the token after it, its alternatives
  // and the first tokens of their bodies).
  using namespace patternwalk;
  const TPatternToken* next = l.Next;
  return !WalkReachable(next, {TLink::Child, TLink::Alternative},
                        [](const TPatternToken& t) { return t.AnyChar && t.MaxCount > 1 ? kStopWalk : kFollowAll; });
}

bool IsLiteralKind(const TPatternToken& t) {
  const TTokenKind k = t.Kind();
  return k == TTokenKind::Char || k == TTokenKind::Byte || k == TTokenKind::Text;
}

// ---- Pass 4

// A character token that may start or join a merged text.
bool MergeableChar(const TPatternToken& t) {
  return t.Kind() == TTokenKind::Char && !t.Negated && t.MinCount == t.MaxCount && t.MinCount >= 1 && !t.Alternative &&
         !t.ZeroWidth && !t.Backward && !t.Parent && !t.ElseBranch && !HasHooks(t) && !t.CaptureGroup;
}

// True when c compared case-insensitively matches only c itself (digits, most punctuation).
bool FoldsOnlyToItself(char16_t c) {
  const std::span<const char16_t> folds = CaseFoldPreimage(c);
  return folds.size() == 1 && folds[0] == c;
}

// ---- Pass 6

// \A or \G alone: a backward anchor without any other kind field.
bool PureStartAnchor(const TPatternToken& t) {
  const TTokenKind k = t.Kind();
  return (k == TTokenKind::SubjectStart || k == TTokenKind::SearchStart) && !t.ZeroWidth && t.MinCount >= 1 &&
         !t.ElseBranch && !HasHooks(t);
}

// ---- Pass 8

// A first token that the matcher finds by its own forward scan (the buffer's literal search for a text, a
// tight loop for one character), which beats skipping the characters outside FirstChars one by one.
bool FoundByTheMatcherScan(const TPatternToken& t) {
  const TTokenKind k = t.Kind();
  return !t.Alternative && t.MinCount >= 1 && !t.Backward && !t.ZeroWidth &&
         (k == TTokenKind::Char || k == TTokenKind::Class || k == TTokenKind::Text || k == TTokenKind::Categories ||
          k == TTokenKind::Script || k == TTokenKind::Block);
}

// The characters a match can start with, joined over every way into the pattern as (set, negated) pairs.
class TFirstCharsWalk {
 public:
  explicit TFirstCharsWalk(const TPattern& pattern) : pattern_(pattern) {}

  // False when nothing useful is known: some way starts with any character, or reaches the end of the
  // pattern without reading one.
  bool Run() {
    Push(pattern_.Root);
    while (!work_.empty() && !gaveUp_) {
      const TPatternToken* t = work_.back();
      work_.pop_back();
      Visit(*t);
    }
    return !gaveUp_ && set_ != nullptr;
  }

  std::unique_ptr<TPatternChar> TakeSet() { return std::move(set_); }
  bool Negated() const { return negated_; }

 private:
  void Push(const TPatternToken* t) {
    if (t && seen_.insert(t).second) work_.push_back(t);
  }

  // The walk goes on after t (t matched nothing): its continuation, or after the group it ends.
  void PassThrough(const TPatternToken& t) {
    const TPatternToken* u = &t;
    while (u->Parent) {
      u = u->Parent;
      if (!climbed_.insert(u).second) return;  // the way on from that group is known already
    }
    if (u->Next)
      Push(u->Next);
    else
      gaveUp_ = true;  // the pattern may end here: a match can start anywhere
  }

  void Add(std::unique_ptr<TPatternChar> members, bool negated) {
    if (!set_) {
      set_ = std::move(members);
      negated_ = negated;
    } else if (!negated_ && !negated) {
      set_ = set_->Union(*members);
    } else if (negated_ && negated) {
      set_ = set_->Intersect(*members);
    } else if (negated_) {
      set_->Subtract(*members);  // (everything but set_) joined with members
    } else {
      members->Subtract(*set_);
      set_ = std::move(members);
      negated_ = true;
    }
    if (negated_ && set_->IsEmpty()) gaveUp_ = true;  // every character can start a match
  }

  void AddLineBreaks() { Add(TPatternChar::CreateFromChars(u"\n\x0B\x0C\r\x85\u2028\u2029"), false); }

  void Visit(const TPatternToken& t) {
    if (t.Alternative) {
      if (t.ElseBranch) return GiveUp();
      Push(t.Alternative);
    }
    if (t.Child) {
      if (t.Negative || t.ElseBranch) return GiveUp();
      if (t.ZeroWidth && t.Backward) return PassThrough(t);  // a lookbehind reads what lies before
      Push(t.Child);                                         // a body that ends without reading goes on after the group
      if (t.MinCount == 0) PassThrough(t);
      return;
    }
    if (t.Backward) return t.ZeroWidth || t.Anchor ? PassThrough(t) : GiveUp();  // \A, \G, ^, lookbehind tests
    switch (t.Kind()) {
      case TTokenKind::Fail: return;
      case TTokenKind::WordBoundary:
        if (t.WordBoundary == kWordStart || t.WordBoundary == kWordEnd)
          Add(TPatternChar::CreateCategories(kWordCategoryMask), t.WordBoundary == kWordEnd);
        else
          return PassThrough(t);
        break;
      case TTokenKind::TermBoundary:
        Add(TPatternChar::CreateCategories(kNonSpaceCategoryMask), t.TermBoundary == kWordEnd);
        break;
      case TTokenKind::LineEnd:
      case TTokenKind::FinalBreakEnd: AddLineBreaks(); break;
      case TTokenKind::LineBreak: Add(TPatternChar::CreateFromChars(u"\n\r"), false); break;
      case TTokenKind::Grapheme: Add(TPatternChar::CreateCategories(kMarkCategoryMask), true); break;
      case TTokenKind::Char:
      case TTokenKind::Text:
      case TTokenKind::Class:
      case TTokenKind::Categories:
      case TTokenKind::Script:
      case TTokenKind::Block: {
        const TCharConstraint c = FirstCharConstraint(t);
        Add(c.Members(), c.negated);
        break;
      }
      default: return GiveUp();  // any character, bytes, back-references, placeholders, conditions, \z
    }
    if (t.MinCount == 0) PassThrough(t);
  }

  void GiveUp() { gaveUp_ = true; }

  const TPattern& pattern_;
  std::vector<const TPatternToken*> work_;
  std::unordered_set<const TPatternToken*> seen_, climbed_;
  std::unique_ptr<TPatternChar> set_;
  bool negated_ = false;
  bool gaveUp_ = false;
};

}  // namespace

void OptimizeMoveStartChecks(TPattern& pattern) {
  TPatternToken* tail = pattern.StartChecks;
  while (tail && tail->Next) tail = tail->Next;
  while (pattern.Root && MovableLookbehind(*pattern.Root)) {
    TPatternToken* l = pattern.Root;
    pattern.Root = l->Next;
    l->Next = nullptr;
    (tail ? tail->Next : pattern.StartChecks) = l;
    tail = l;
  }
  // A leading boundary in front of a literal goes first in the checks, so the literal leads the scan.
  TPatternToken* b = pattern.Root;
  if (b && (b->WordBoundary || b->TermBoundary) && !b->Alternative && !b->ElseBranch && !b->SharedNext &&
      !b->CaptureGroup && !HasHooks(*b) && b->Next && !b->Next->Alternative && IsLiteralKind(*b->Next)) {
    pattern.Root = b->Next;
    b->Next = pattern.StartChecks;
    pattern.StartChecks = b;
  }
}

void OptimizeMergeLeadingChars(TPattern& pattern) {
  TPatternToken* first = pattern.Root;
  if (!first || !MergeableChar(*first)) return;
  std::u16string text(static_cast<size_t>(first->MinCount), first->Char);
  bool ignoreCase = first->IgnoreCase;
  // While the text is case-sensitive: every character so far matches only itself either way, so the text
  // may still turn case-insensitive.
  bool foldsToItself = ignoreCase || FoldsOnlyToItself(first->Char);
  void* tag = first->Tag;
  TPatternToken* last = first;
  for (TPatternToken* n = first->Next; n && !last->SharedNext && MergeableChar(*n); n = n->Next) {
    if (n->Tag && tag && n->Tag != tag) break;
    if (n->IgnoreCase != ignoreCase) {
      if (ignoreCase ? !FoldsOnlyToItself(n->Char) : !foldsToItself) break;
      ignoreCase = true;
    }
    foldsToItself = foldsToItself && (n->IgnoreCase || FoldsOnlyToItself(n->Char));
    text.append(static_cast<size_t>(n->MinCount), n->Char);
    if (!tag) tag = n->Tag;
    last = n;
  }
  if (text.size() < 2) return;  // a lone character scans faster as a character
  TPatternToken* rest = last->Next;
  const bool restShared = last->SharedNext;
  for (TPatternToken* n = first->Next; n != rest;) {
    TPatternToken* following = n->Next;
    n->Next = nullptr;
    delete n;
    n = following;
  }
  first->Text = std::move(text);
  first->Char = 0;
  first->OneChar = false;
  first->IgnoreCase = ignoreCase;
  first->SetRepeat(1, 1, false, false);
  first->Tag = tag;
  first->Next = rest;
  first->SharedNext = restShared;
}

void OptimizeAnchorAnyRun(TPattern& pattern) {
  const TPatternToken* t = pattern.Root;
  // Whole words are checked before the match, at each start: a later start could pass where this fails.
  if (pattern.Anchored || pattern.StartChecks || pattern.WholeWords || !t) return;
  if (t->Kind() == TTokenKind::AnyChar && t->MaxCount == kUnboundedCount && !t->Alternative && !t->CaptureGroup &&
      !t->Backward && !t->ZeroWidth && !PatternHasHooks(pattern))
    pattern.Anchored = true;
}

void OptimizeDetectAnchoring(TPattern& pattern) {
  TPatternToken* root = pattern.Root;
  if (!root) return;
  if (!pattern.Anchored) {
    bool all = true;
    for (const TPatternToken* a = root; a && all; a = a->Alternative) all = PureStartAnchor(*a);
    if (all) pattern.Anchored = true;
  }
  // Every attempt of an anchored pattern starts where \G holds.
  if (pattern.Anchored && root->Kind() == TTokenKind::SearchStart && PureStartAnchor(*root) && root->Next &&
      !root->SharedNext && !root->Alternative && !root->CaptureGroup && !root->Tag) {
    pattern.Root = root->Next;
    root->Next = nullptr;
    delete root;
  }
}

void OptimizeFirstChars(TPattern& pattern) {
  pattern.FirstChars.reset();
  pattern.FirstCharsNegated = false;
  if (pattern.Anchored || !pattern.Root || FoundByTheMatcherScan(*pattern.Root) || PatternHasHooks(pattern)) return;
  TFirstCharsWalk walk(pattern);
  if (!walk.Run()) return;
  pattern.FirstChars = walk.TakeSet();
  pattern.FirstCharsNegated = walk.Negated();
}
