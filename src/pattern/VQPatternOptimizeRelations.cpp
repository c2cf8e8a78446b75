// The two relations between single tokens that the optimiser's passes rest on: equality (two alternatives
// may be merged) and disjointness (two tokens can never read the same character at the same position).
//
// Disjointness is decided on exact descriptions of what each token demands of the character it reads
// (TCharConstraint): a case-insensitive character is the full set of code units that fold to it, not just
// its two case mappings, and a text is compared with another text over every position they have in common,
// so a text is never called disjoint from its own prefix. A wrong "disjoint" would reorder alternatives or
// cut give-backs that lead to matches; a missed one only costs speed, so every doubt answers "may overlap".
#include <algorithm>
#include <cassert>
#include <unordered_map>
#include <utility>

#include "pattern/VQPatternOptimizeInternal.h"
#include "text/VQUnicode.h"

namespace optimize {

// ---- What a token demands of the character it reads

bool TCharConstraint::Accepts(char16_t c) const {
  bool member = false;
  switch (kind) {
    case Chars: member = std::binary_search(chars.begin(), chars.end(), c); break;
    case Set:
      // A unit that may be a half of a supplementary member: a plain set may accept the character it begins or
      // ends, a negated one may refuse it (every doubt answers "may overlap").
      if (c >= 0xD800 && c <= 0xDFFF && (negated || set->HasPairWithHalf(c))) return true;
      member = set->Contains(c);
      break;
    case Categories: member = (categories >> UnicodeCategories[c]) & 1; break;
    case Script: member = UnicodeScripts[c] == script; break;
    case Block: {
      const TUnicodeBlock& range = UnicodeBlocks[block < kUnicodeBlockCount ? block : 0];
      member = c >= range.First && c <= range.Last;
      break;
    }
    case None: return true;
  }
  return member != negated;
}

std::unique_ptr<TPatternChar> TCharConstraint::Members() const {
  switch (kind) {
    case Chars: return TPatternChar::CreateFromChars(chars);
    case Set: return set->Clone();
    case Categories: return TPatternChar::CreateCategories(categories);
    case Script: return TPatternChar::CreateScript(script, false);
    case Block: return TPatternChar::CreateBlock(block, false);
    case None: break;
  }
  assert(false && "a constraint of kind None has no member list");
  return std::make_unique<TPatternChar>();
}

TCharConstraint LiteralConstraint(char16_t c, bool ignoreCase) {
  TCharConstraint r;
  r.kind = TCharConstraint::Chars;
  if (ignoreCase) {
    const std::span<const char16_t> folds = CaseFoldPreimage(c);
    r.chars.assign(folds.begin(), folds.end());
  } else {
    r.chars.assign(1, c);
  }
  return r;
}

TCharConstraint FirstCharConstraint(const TPatternToken& t) {
  TCharConstraint r;
  switch (t.Kind()) {
    case TTokenKind::Char:
      r = LiteralConstraint(t.Char, t.IgnoreCase);
      r.negated = t.Negated;
      return r;
    case TTokenKind::Text: return LiteralConstraint(t.Backward ? t.Text.back() : t.Text.front(), t.IgnoreCase);
    case TTokenKind::Class:
      r.kind = TCharConstraint::Set;
      r.set = t.CharSet;
      break;
    case TTokenKind::Categories:
      r.kind = TCharConstraint::Categories;
      r.categories = t.Categories;
      return r;  // a categories token has no negated form
    case TTokenKind::Script:
      r.kind = TCharConstraint::Script;
      r.script = t.Script;
      break;
    case TTokenKind::Block:
      r.kind = TCharConstraint::Block;
      r.block = t.Block;
      break;
    default: return r;
  }
  r.negated = t.Negated;
  return r;
}

namespace {

// Calls visit(c) for every member of a constraint's list or set (not for properties); stops and returns
// false as soon as visit does.
template <typename Visit>
bool EveryListedMember(const TCharConstraint& a, Visit visit) {
  if (a.kind == TCharConstraint::Chars) {
    for (char16_t c : a.chars)
      if (!visit(c)) return false;
    return true;
  }
  const TPatternChar& s = *a.set;
  for (size_t i = 0; i < s.Map.size(); ++i)
    if (s.Map[i] && !visit(static_cast<char16_t>(s.Low + i))) return false;
  // A supplementary member is read as its pair: the unit it begins with (or, read backward, ends with).
  if (!s.Pairs.empty())
    for (int c = 0xD800; c <= 0xDFFF; ++c)
      if (s.HasPairWithHalf(static_cast<char16_t>(c)) && !visit(static_cast<char16_t>(c))) return false;
  return true;
}

bool Listed(const TCharConstraint& a) { return a.kind == TCharConstraint::Chars || a.kind == TCharConstraint::Set; }

}  // namespace

bool ConstraintsDisjoint(const TCharConstraint& a, const TCharConstraint& b) {
  if (a.kind == TCharConstraint::None || b.kind == TCharConstraint::None) return false;
  // A plain list or set: no member may be accepted by the other side.
  // (pair members, not structured bindings: clang 14 cannot capture those in a lambda)
  for (const auto& side : {std::pair{&a, &b}, std::pair{&b, &a}}) {
    const TCharConstraint* x = side.first;
    const TCharConstraint* y = side.second;
    if (Listed(*x) && !x->negated) return EveryListedMember(*x, [&](char16_t c) { return !y->Accepts(c); });
  }
  // Two negated lists or sets always share a character; a negated one against a property would need the
  // property's whole range scanned, which no pattern worth it has.
  if (Listed(a) || Listed(b)) return false;
  // Two properties.
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case TCharConstraint::Categories: return (a.categories & b.categories) == 0;
    case TCharConstraint::Script:
      if (a.negated && b.negated) return false;
      return (a.script == b.script) == (a.negated != b.negated);
    case TCharConstraint::Block: {
      if (a.negated && b.negated) return false;
      const auto range = [](uint8_t n) { return UnicodeBlocks[n < kUnicodeBlockCount ? n : 0]; };
      const TUnicodeBlock ra = range(a.block), rb = range(b.block);
      if (a.negated != b.negated) {  // the plain block must lie inside the negated one's block
        const TUnicodeBlock& plain = a.negated ? rb : ra;
        const TUnicodeBlock& excluded = a.negated ? ra : rb;
        return plain.First > plain.Last || (plain.First >= excluded.First && plain.Last <= excluded.Last);
      }
      return ra.Last < rb.First || rb.Last < ra.First || ra.First > ra.Last || rb.First > rb.Last;
    }
    default: return false;
  }
}

}  // namespace optimize

using namespace optimize;

// ---- Equality

namespace {

// Every field of what a token matches and how, without its links.
bool SameOwnFields(const TPatternToken& a, const TPatternToken& b) {
  const auto sameSet = [](const TPatternChar* x, const TPatternChar* y) { return x == y || (x && y && x->SameAs(*y)); };
  const auto sameBytes = [](const TPatternBytes* x, const TPatternBytes* y) { return x == y || (x && y && *x == *y); };
  return a.OneChar == b.OneChar && a.ZeroWidth == b.ZeroWidth && a.Anchor == b.Anchor && a.Negative == b.Negative &&
         a.AnyChar == b.AnyChar && a.Char == b.Char && a.ByteValue == b.ByteValue && a.ByteLiteral == b.ByteLiteral &&
         a.Text == b.Text && a.Placeholder == b.Placeholder && sameSet(a.CharSet, b.CharSet) &&
         sameBytes(a.ByteSet, b.ByteSet) && a.Negated == b.Negated && a.LineStart == b.LineStart &&
         a.LineEnd == b.LineEnd && a.FinalBreakEnd == b.FinalBreakEnd && a.LineBreak == b.LineBreak &&
         a.SearchStart == b.SearchStart && a.WordBoundary == b.WordBoundary && a.TermBoundary == b.TermBoundary &&
         a.Categories == b.Categories && a.Script == b.Script && a.Block == b.Block && a.Grapheme == b.Grapheme &&
         a.WholeWordsTest == b.WholeWordsTest && a.BackRef == b.BackRef && a.Condition == b.Condition &&
         a.IgnoreCase == b.IgnoreCase && a.Backward == b.Backward && a.MinCount == b.MinCount &&
         a.MaxCount == b.MaxCount && a.Lazy == b.Lazy && a.Possessive == b.Possessive && a.Atomic == b.Atomic &&
         a.ElseBranch == b.ElseBranch && a.CaptureGroup == b.CaptureGroup && a.Empty == b.Empty && a.Fail == b.Fail &&
         a.OnMatched.Code == b.OnMatched.Code && a.OnMatched.Object == b.OnMatched.Object &&
         a.OnFailed.Code == b.OnFailed.Code && a.OnFailed.Object == b.OnFailed.Object && a.Tag == b.Tag &&
         (a.Child == nullptr) == (b.Child == nullptr);
}

}  // namespace

bool TokensEqual(const TPatternToken* a, const TPatternToken* b) {
  if (!a || !b) return a == b;
  if (!SameOwnFields(*a, *b)) return false;
  if (!a->Child) return true;
  // The bodies are walked in step; each token of a's body corresponds to exactly one of b's, which also
  // checks that shared continuations and group-end links have the same shape on both sides.
  std::unordered_map<const TPatternToken*, const TPatternToken*> match{{a, b}};
  std::vector<std::pair<const TPatternToken*, const TPatternToken*>> work{{a->Child, b->Child}};
  const auto pair = [&](const TPatternToken* x, const TPatternToken* y) {
    if (!x || !y) return x == y;
    const auto [it, fresh] = match.emplace(x, y);
    if (fresh) work.emplace_back(x, y);
    return it->second == y;
  };
  match.emplace(a->Child, b->Child);
  while (!work.empty()) {
    const auto [x, y] = work.back();
    work.pop_back();
    if (!SameOwnFields(*x, *y)) return false;
    if ((x->Parent == nullptr) != (y->Parent == nullptr)) return false;
    if (x->Parent) {
      const auto it = match.find(x->Parent);
      if (it == match.end() || it->second != y->Parent) return false;
    }
    if (!pair(x->Child, y->Child) || !pair(x->Next, y->Next) || !pair(x->Alternative, y->Alternative)) return false;
  }
  return true;
}

// ---- Disjointness

bool TokensDisjoint(const TPatternToken* a, const TPatternToken* b, bool skipTexts) {
  if (!a || !b || a->Backward != b->Backward) return false;
  const TTokenKind ka = a->Kind(), kb = b->Kind();
  const bool textA = ka == TTokenKind::Text, textB = kb == TTokenKind::Text;
  if (skipTexts && (textA || textB)) return false;
  if (textA && textB) {
    // Disjoint when some position both texts cover demands different characters.
    const size_t na = a->Text.size(), nb = b->Text.size(), common = std::min(na, nb);
    for (size_t i = 0; i < common; ++i) {
      const char16_t ca = a->Backward ? a->Text[na - 1 - i] : a->Text[i];
      const char16_t cb = b->Backward ? b->Text[nb - 1 - i] : b->Text[i];
      if (ConstraintsDisjoint(LiteralConstraint(ca, a->IgnoreCase), LiteralConstraint(cb, b->IgnoreCase))) return true;
    }
    return false;
  }
  return ConstraintsDisjoint(FirstCharConstraint(*a), FirstCharConstraint(*b));
}
