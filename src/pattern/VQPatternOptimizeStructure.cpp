// The passes that reshape the graph: factoring equal leading tokens of alternatives (pass 1) and folding or
// dissolving groups (pass 2).
//
// Both rewrite links in place and reuse token objects wherever a token is referred to from outside the part
// they change (a group that takes over its body's first token keeps its own address, so the Next, Child or
// Alternative pointing at it stays valid). Each merge or fold is allowed only where it keeps the order in
// which the matcher tries things, not just the set of texts matched: "a?ab|a?" may not become
// "a?(?:ab|)", which on "ab" would find "a" (a? taking "a", then the empty branch) before "ab" (a? taking
// nothing); and "(?:a+)??" may not become a greedy "a*".
#include <unordered_set>
#include <vector>

#include "pattern/VQPatternOptimizeInternal.h"
#include "pattern/VQPatternWalk.h"

using namespace optimize;

namespace {

bool Once(const TPatternToken& t) { return t.MinCount == 1 && t.MaxCount == 1; }

// ---- Pass 1: factor alternatives

// True when the token can match in only one way at a position: one count, and a body without choices (or
// a body whose choices are cut: a lookaround, an atomic or possessive group).
bool SingleWay(const TPatternToken& token) {
  using namespace patternwalk;
  const bool stopped = WalkReachable(&token, kAlternativeFirst, [&](const TPatternToken& t) -> uint8_t {
    uint8_t follow = kFollowNone;
    if (&t != &token) {  // inside the body: a choice between branches is a second way
      if (t.Alternative && !t.ElseBranch) return kStopWalk;
      follow = kFollowNext | kFollowAlternative;  // an Alternative here is the other branch of a condition
    }
    if (!t.Child) return t.MinCount != t.MaxCount && !t.Possessive ? uint8_t{kStopWalk} : follow;
    if (t.ZeroWidth || (t.Possessive && !t.Lazy)) return follow;
    if (t.MinCount != t.MaxCount) return kStopWalk;
    return t.Atomic ? follow : follow | kFollowChild;
  });
  return !stopped;
}

class TFactorer {
 public:
  explicit TFactorer(TPattern& pattern) {
    // The continuations that several branches share: their alternative chains must never grow.
    for (TPatternToken* head : {pattern.Root, pattern.StartChecks})
      AnyToken(head, [&](const TPatternToken& t) {
        if (t.SharedNext) shared_.insert(t.Next);
        return false;
      });
  }

  // Factors the alternatives of the chain that starts at head.
  void FactorChain(TPatternToken* head) {
    for (TPatternToken* r = head; r && !r->ElseBranch; r = r->Alternative) {
      TPatternToken* before = r;  // the token whose Alternative is s
      int steps = 0;
      for (TPatternToken* s = r->Alternative; s && steps < kOptimizeFactorSteps; s = before->Alternative) {
        if (TokensEqual(r, s) && SingleWay(*r) && !r->SharedNext && !s->SharedNext) {
          before->Alternative = s->Alternative;
          Merge(*r, *s);
        } else if (r->MinCount > 0 && s->MinCount > 0 && !s->ElseBranch && !HasHooks(*s) &&
                   TokensDisjoint(r, s, false)) {
          before = s;  // r's equals may move past s: the two never both match at one position
          ++steps;
        } else {
          break;
        }
      }
    }
  }

 private:
  // s (already unlinked from the chain) is merged into r: its continuation becomes the last alternative
  // of r's continuation, and s itself is freed.
  void Merge(TPatternToken& r, TPatternToken& s) {
    TPatternToken* moved = s.Next;
    s.Next = nullptr;
    s.Alternative = nullptr;
    if (!moved && !r.Next) {
      TPatternToken::FreeGraph(&s);  // both branches end here: s only repeats r
      return;
    }
    if (!r.Next) {
      r.Next = TPatternToken::Create();
      r.Next->Parent = r.Parent;
      r.Parent = nullptr;
    }
    if (!moved) {
      moved = TPatternToken::Create();
      moved->Parent = s.Parent;
    }
    TPatternToken::FreeGraph(&s);
    AppendAlternative(r, moved);
  }

  // Appends branch x at the end of the alternatives of r's continuation. A chain that cannot grow (it
  // holds a shared continuation or a condition, whose Alternative is its else branch) is first put behind
  // a new empty token, and so is an x that may not take further alternatives itself.
  void AppendAlternative(TPatternToken& r, TPatternToken* x) {
    const auto growable = [&](const TPatternToken* t) { return !t->ElseBranch && !shared_.contains(t); };
    bool chainGrowable = true;
    for (const TPatternToken* t = r.Next; t; t = t->ElseBranch ? nullptr : t->Alternative)
      chainGrowable = chainGrowable && growable(t);
    if (!chainGrowable) r.Next = Behind(r.Next);
    bool xGrowable = true;
    for (const TPatternToken* t = x; t; t = t->ElseBranch ? nullptr : t->Alternative)
      xGrowable = xGrowable && growable(t);
    if (!xGrowable) x = Behind(x);
    TPatternToken* tail = r.Next;
    while (tail->Alternative) tail = tail->Alternative;
    tail->Alternative = x;
  }

  // A new empty token followed by t (which it owns).
  static TPatternToken* Behind(TPatternToken* t) {
    TPatternToken* e = TPatternToken::Create();
    e->Next = t;
    return e;
  }

  std::unordered_set<const TPatternToken*> shared_;
};

// ---- Pass 2: fold and dissolve groups

// The tokens of the body of group g that end a branch (their Parent is g), each once.
std::vector<TPatternToken*> BranchEndsOf(const TPatternToken& g) {
  std::vector<TPatternToken*> ends;
  patternwalk::WalkReachable(g.Child, {patternwalk::TLink::Alternative, patternwalk::TLink::Next},
                             [&](TPatternToken& t) {
                               if (t.Parent == &g) ends.push_back(&t);
                             });
  return ends;
}

// True when t, a token without body or a lookaround, may hold without reading a character: an anchor, a boundary,
// a back-reference or placeholder that may be empty, a lookaround.
bool MayMatchWithoutReading(const TPatternToken& t) {
  if (t.ZeroWidth) return true;
  if (t.Child) return false;
  switch (t.Kind()) {
    case TTokenKind::Fail:
    case TTokenKind::ClassWithBytes:
    case TTokenKind::Class:
    case TTokenKind::AnyChar:
    case TTokenKind::Grapheme:
    case TTokenKind::LineBreak:
    case TTokenKind::Text:
    case TTokenKind::Categories:
    case TTokenKind::Script:
    case TTokenKind::Block:
    case TTokenKind::Byte:
    case TTokenKind::Char: return false;
    default: return true;
  }
}

// Pass 2.1: group g whose body is the single token s takes s over, when the repetitions of the two combine
// into one count range tried in the same order. Returns whether it folded.
bool FoldSingleToken(TPatternToken& g) {
  TPatternToken* s = g.Child;
  if (s->Parent != &g || s->Next || s->Alternative || s->ElseBranch || g.Negative) return false;
  const bool gOnce = Once(g), sOnce = Once(*s);
  // Hooks see counts and positions: they survive only a fold that leaves both as they were.
  if (HasHooks(g) && (HasHooks(*s) || !gOnce || !sOnce || g.ZeroWidth)) return false;
  if (HasHooks(*s) && (!gOnce || g.ZeroWidth)) return false;
  if (g.Tag && s->Tag && g.Tag != s->Tag) return false;
  // A capture of the group is that of its last iteration, a capture of the token that of all repetitions.
  if (g.CaptureGroup && (s->CaptureGroup || g.MaxCount > 1 || s->MaxCount > 1 || s->MinCount == 0)) return false;
  if (s->CaptureGroup && !gOnce) return false;
  // An optional group captures when its body held, even without reading anything, and may still be left out
  // when what follows fails. A token repeated up to once holds a test that reads nothing once, with no way back
  // to zero repetitions, and counts no repetition at all at the edge of the text: "(\A)?" and "(\b)?" stay
  // groups.
  if (g.CaptureGroup && g.MinCount == 0 && MayMatchWithoutReading(*s)) return false;
  // A negative lookaround holds with no iteration done, so it would capture nothing.
  if (g.CaptureGroup && s->Negative) return false;
  // A lookaround tests its body once and captures nothing that lasts.
  if (g.ZeroWidth && (s->CaptureGroup || !sOnce)) return false;
  // The matcher tests a repeated lookaround once; the iterations of a group around it each test it, and
  // they may differ when the lookaround captures (a condition or back-reference inside sees the capture).
  if ((s->ZeroWidth || s->Anchor) && g.MinCount > 1 &&
      AnyToken(s->Child, [](const TPatternToken& t) { return t.CaptureGroup != nullptr; }))
    return false;
  if (g.Possessive && s->Lazy) return false;

  const bool gCut = g.Atomic || g.Possessive;  // a group of one iteration that is cut acts atomic
  int32_t min = 0, max = 0;
  bool lazy = false, possessive = false, atomic = g.Atomic || s->Atomic;
  if (gOnce) {
    min = s->MinCount;
    max = s->MaxCount;
    lazy = s->Lazy;
    possessive = s->Possessive;
    atomic = s->Atomic;  // the atomic flag of a repeated group cuts every iteration
    if (gCut) {
      // Cut once the repetitions are done: a possessive token or group. A lazy one is cut after the
      // fewest repetitions.
      if (s->Lazy && min != max) {
        if (min == 0 && s->Child) return false;  // the matcher enters a group body at least once
        max = min, lazy = false;
      }
      possessive = true;
    }
  } else if (sOnce) {
    min = g.MinCount;
    max = g.MaxCount;
    lazy = g.Lazy;
    possessive = g.Possessive;
    atomic = atomic || (s->Child && s->Possessive);
  } else {
    // Two ranges: "(?:a+)?" is a*, "(?:a?){2,3}" is a{0,3}. Only a plain token with a range starting or
    // ending at 1 gives a gapless range, and only equal modes (or a cut outer group) keep the order.
    if (s->Child || g.Atomic || g.ZeroWidth || s->Possessive || (s->MinCount != 1 && s->MaxCount != 1)) return false;
    const bool gGreedy = !g.Lazy && !g.Possessive, sGreedy = !s->Lazy;
    if (!(gGreedy && sGreedy) && !(g.Lazy && s->Lazy) && !(g.Possessive && sGreedy)) return false;
    min = g.MinCount * s->MinCount;
    const int64_t product = int64_t{g.MaxCount} * s->MaxCount;
    max = g.MaxCount == kUnboundedCount || s->MaxCount == kUnboundedCount || product >= kUnboundedCount
              ? kUnboundedCount
              : static_cast<int32_t>(product);
    lazy = g.Lazy;
    possessive = g.Possessive;
  }

  const bool zeroWidth = g.ZeroWidth || s->ZeroWidth, anchor = g.Anchor || s->Anchor;
  g.Child = nullptr;
  MoveKindFields(g, *s);
  g.ZeroWidth = zeroWidth;
  g.Anchor = anchor;
  g.SetRepeat(min, max, lazy, possessive);
  g.Atomic = atomic;
  if (!g.CaptureGroup) g.CaptureGroup = s->CaptureGroup;
  if (!g.OnMatched) g.OnMatched = s->OnMatched;
  if (!g.OnFailed) g.OnFailed = s->OnFailed;
  if (!g.Tag) g.Tag = s->Tag;
  delete s;
  return true;
}

// Pass 2.2: a plain group of one iteration is replaced by its body; the group's object takes over the
// body's first token, so everything that pointed at the group now points at that token. Returns whether it
// dissolved.
bool DissolveGroup(TPatternToken& g) {
  if (!Once(g) || g.Atomic || g.Possessive || g.ZeroWidth || g.Anchor || g.Negative || g.ElseBranch || HasHooks(g) ||
      g.CaptureGroup || g.Tag || g.SharedNext)
    return false;
  TPatternToken* first = g.Child;
  if (g.Alternative) {
    if (first->SharedNext) return false;
    // The group's alternatives join the body's, which must all be real alternatives, not else branches.
    for (const TPatternToken* t = first; t; t = t->Alternative)
      if (t->ElseBranch) return false;
  }
  // The body's branch ends continue where the group did.
  const std::vector<TPatternToken*> ends = BranchEndsOf(g);
  if (ends.empty()) return false;  // nothing could take over the group's continuation
  for (size_t i = 0; i < ends.size(); ++i) {
    TPatternToken* end = ends[i];
    end->Parent = g.Parent;
    if (!g.Parent) {
      end->Next = g.Next;
      end->SharedNext = g.Next && i > 0;
    }
  }
  TPatternToken* groupAlternative = g.Alternative;
  g.Child = nullptr;
  MoveKindFields(g, *first);
  g.ZeroWidth = first->ZeroWidth;
  g.Anchor = first->Anchor;
  g.SetRepeat(first->MinCount, first->MaxCount, first->Lazy, first->Possessive);
  g.Atomic = first->Atomic;
  g.Parent = first->Parent;
  g.Next = first->Next;
  g.SharedNext = first->SharedNext;
  g.Alternative = first->Alternative;
  g.ElseBranch = first->ElseBranch;
  g.CaptureGroup = first->CaptureGroup;
  g.OnMatched = first->OnMatched;
  g.OnFailed = first->OnFailed;
  g.Tag = first->Tag;
  delete first;
  if (groupAlternative) {
    TPatternToken* tail = &g;
    while (tail->Alternative) tail = tail->Alternative;
    tail->Alternative = groupAlternative;
  }
  return true;
}

}  // namespace

void optimize::MoveKindFields(TPatternToken& target, TPatternToken& source) {
  target.OneChar = source.OneChar;
  target.AnyChar = source.AnyChar;
  target.Char = source.Char;
  target.ByteValue = source.ByteValue;
  target.ByteLiteral = source.ByteLiteral;
  target.Text = std::move(source.Text);
  target.Placeholder = source.Placeholder;
  if (target.CharSet && !target.CharSet->Shared) delete target.CharSet;
  delete target.ByteSet;
  target.CharSet = source.CharSet;
  target.ByteSet = source.ByteSet;
  source.CharSet = nullptr;
  source.ByteSet = nullptr;
  target.Negated = source.Negated;
  target.LineStart = source.LineStart;
  target.LineEnd = source.LineEnd;
  target.FinalBreakEnd = source.FinalBreakEnd;
  target.LineBreak = source.LineBreak;
  target.SearchStart = source.SearchStart;
  target.WordBoundary = source.WordBoundary;
  target.TermBoundary = source.TermBoundary;
  target.Categories = source.Categories;
  target.Script = source.Script;
  target.Block = source.Block;
  target.Grapheme = source.Grapheme;
  target.WholeWordsTest = source.WholeWordsTest;
  target.BackRef = source.BackRef;
  target.Condition = source.Condition;
  target.IgnoreCase = source.IgnoreCase;
  target.Negative = source.Negative;
  target.Backward = source.Backward;
  target.Empty = source.Empty;
  target.Fail = source.Fail;
  for (TPatternToken* end : BranchEndsOf(source)) end->Parent = &target;
  target.Child = source.Child;
  source.Child = nullptr;
}

void OptimizeFactorAlternatives(TPattern& pattern) {
  TFactorer factorer(pattern);
  // Chain heads are the tokens reached through Root, StartChecks, Child, Next or an else branch; a token
  // reached as an alternative belongs to the chain of the head before it.
  using namespace patternwalk;
  WalkReachable({pattern.StartChecks, pattern.Root}, kAlternativeFirst,
                [&](TPatternToken& t, const TReached<TPatternToken>& reached) {
                  const bool head = reached.via != TLink::Alternative || reached.from->ElseBranch;
                  if (head && t.Alternative && !t.ElseBranch) factorer.FactorChain(&t);
                });
}

void OptimizeDissolveGroups(TPatternToken* head) {
  patternwalk::WalkOwned(head, patternwalk::kChildFirst, [](TPatternToken& t) {
    while (t.Child && (FoldSingleToken(t) || DissolveGroup(t))) {
    }
  });
}
