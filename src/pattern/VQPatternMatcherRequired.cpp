// What every match must read, looked for ahead before an attempt backtracks far.
//
// A pattern like "(a|aa)+c" backtracks exponentially over a run of "a" that no "c" follows. Every match of it
// reads a "c", so once an attempt has run long the search looks for one in the rest of the text; where there is
// none, neither this attempt nor any later one can match, and the search ends with no match instead of giving up
// as too complex. The literals are found over the whole graph: inside groups that must match at least once and
// across alternatives, where one literal of each alternative makes a set of which every match reads one
// ("(foo|bar)\d+baz" reads "baz" and one of "foo" and "bar").
#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "pattern/VQPatternMatcher.h"

namespace {

using TLiteral = TPattern::TMatcherHints::TRequiredLiteral;
using TLiteralSet = std::vector<TLiteral>;
// What every match of a part of the graph reads: sets of literals, every match reading one literal of each set,
// in the order the part reads them. Leading: the first set is one literal that the part reads at its very start,
// so that a literal read just before the part runs on into it ("b" then "az" is "baz").
struct TRequirement {
  std::vector<TLiteralSet> Sets;
  bool Leading = false;
};

// The sets kept for one part of the graph (the last ones it reads: in a pattern that backtracks, what comes
// last is what the text most likely lacks) and the literals in one set.
constexpr size_t kMaxRequiredSets = 4;
constexpr size_t kMaxRequiredPerSet = 8;
// The longest literal kept for a repeated character or text ("a{3}" reads "aaa").
constexpr size_t kMaxRequiredText = 64;

// Every occurrence of big holds an occurrence of small, so a set holding both needs only small.
bool Holds(const TLiteral& big, const TLiteral& small) {
  return big.IgnoreCase == small.IgnoreCase && big.Text.find(small.Text) != std::u16string::npos;
}

// Drops the literals of a set that hold another literal of it (and repeated ones).
void Simplify(TLiteralSet& set) {
  TLiteralSet kept;
  for (size_t i = 0; i < set.size(); ++i) {
    bool redundant = false;
    for (size_t j = 0; j < set.size() && !redundant; ++j) {
      if (i == j || !Holds(set[i], set[j])) continue;
      // Of two equal literals the first stays.
      redundant = set[i].Text.size() > set[j].Text.size() || j < i;
    }
    if (!redundant) kept.push_back(set[i]);
  }
  set = std::move(kept);
}

// What a part reads followed by what the part after it reads.
TRequirement Then(TRequirement first, const TRequirement& second) {
  first.Sets.insert(first.Sets.end(), second.Sets.begin(), second.Sets.end());
  if (first.Sets.size() > kMaxRequiredSets) first.Sets.erase(first.Sets.begin(), first.Sets.end() - kMaxRequiredSets);
  return first;
}

// What a literal followed at once by the part after it reads.
TRequirement LiteralThen(TLiteral literal, const TRequirement& second) {
  TRequirement r;
  r.Leading = true;
  if (second.Leading && second.Sets.front().front().IgnoreCase == literal.IgnoreCase &&
      literal.Text.size() + second.Sets.front().front().Text.size() <= kMaxRequiredText) {
    literal.Text += second.Sets.front().front().Text;
    r.Sets.push_back({std::move(literal)});
    r.Sets.insert(r.Sets.end(), second.Sets.begin() + 1, second.Sets.end());
    return r;
  }
  r.Sets.push_back({std::move(literal)});
  r = Then(std::move(r), second);
  r.Leading = r.Sets.size() == 1 + second.Sets.size();  // the literal's set was not dropped
  return r;
}

// What every match of one of two alternatives reads: a set from each, joined.
TRequirement Either(const TRequirement& a, const TRequirement& b) {
  if (a.Sets.empty() || b.Sets.empty()) return {};
  TLiteralSet set = a.Sets.back();
  set.insert(set.end(), b.Sets.back().begin(), b.Sets.back().end());
  Simplify(set);
  if (set.size() > kMaxRequiredPerSet) return {};
  return {{std::move(set)}, false};
}

// A token after which the way on depends on more than backtracking (conditions, else branches): nothing is
// required from it on.
bool EndsAnalysis(const TPatternToken* t) { return t->Condition || t->ElseBranch; }

// Whether every match through t reads t's body or literal at least once, forward.
bool ReadsOwnPart(const TPatternToken* t) {
  return !t->ZeroWidth && !t->Backward && !t->Negative && t->MinCount >= 1 && !EndsAnalysis(t);
}

// The literal that t reads MinCount times (bounded), or an empty text.
TLiteral LiteralOf(const TPatternToken* t) {
  const TTokenKind kind = t->Kind();
  if (t->Negated || t->ByteLiteral || (kind != TTokenKind::Char && kind != TTokenKind::Text)) return {};
  const std::u16string one = kind == TTokenKind::Char ? std::u16string(1, t->Char) : t->Text;
  TLiteral literal;
  literal.IgnoreCase = t->IgnoreCase;
  for (int32_t i = 0; i < t->MinCount && literal.Text.size() + one.size() <= kMaxRequiredText; ++i) literal.Text += one;
  if (literal.Text.empty()) literal.Text = one.substr(0, kMaxRequiredText);
  return literal;
}

}  // namespace

void TPatternMatcher::FindRequiredLiterals(const TPattern& pattern, TPattern::TMatcherHints& hints) {
  // Attempts ended as hopeless would be missing to the hooks.
  if (!pattern.Root || HasMatchHooks(pattern.Root)) return;
  // What the chain from each token (through its alternatives, to the end of its body) requires, worked out
  // after what it depends on (its body, its continuation, its alternative) on an explicit stack: shared
  // continuations are worked out once, and nesting of any depth costs no native stack.
  std::unordered_map<const TPatternToken*, TRequirement> done;
  std::unordered_set<const TPatternToken*> open;
  std::vector<const TPatternToken*> work{pattern.Root};
  auto of = [&](const TPatternToken* t) {
    static const TRequirement kNothing;
    const auto it = t ? done.find(t) : done.end();
    return it == done.end() ? kNothing : it->second;
  };
  while (!work.empty()) {
    const TPatternToken* t = work.back();
    if (done.count(t)) {
      work.pop_back();
      continue;
    }
    if (open.insert(t).second && !EndsAnalysis(t)) {
      bool waits = false;
      for (const TPatternToken* d : {ReadsOwnPart(t) ? t->Child : nullptr, t->Next, t->Alternative}) {
        if (d && !done.count(d) && !open.count(d)) {  // a token already open would be a cycle: taken as nothing
          work.push_back(d);
          waits = true;
        }
      }
      if (waits) continue;
    }
    work.pop_back();
    TRequirement own;
    if (!EndsAnalysis(t)) {
      TLiteral literal = ReadsOwnPart(t) && !t->Child ? LiteralOf(t) : TLiteral{};
      if (!literal.Text.empty()) {
        // A literal of a fixed count runs on into the literal after it.
        own = t->MinCount == t->MaxCount ? LiteralThen(std::move(literal), of(t->Next))
                                         : Then({{{std::move(literal)}}, false}, of(t->Next));
      } else {
        if (ReadsOwnPart(t) && t->Child) own.Sets = of(t->Child).Sets;
        own = Then(std::move(own), of(t->Next));
        own.Leading = false;
      }
      if (t->Alternative) own = Either(own, of(t->Alternative));
    }
    done.emplace(t, std::move(own));
  }
  const std::vector<TLiteralSet>& required = of(pattern.Root).Sets;
  for (size_t i = 0; i < required.size(); ++i) {
    for (TLiteral literal : required[i]) {
      literal.Set = static_cast<int32_t>(i);
      hints.Required.push_back(std::move(literal));
    }
  }
}

void TPatternMatcher::ResetRequiredLooks() {
  const size_t count = Pattern->MatcherHints.Required.size();
  const bool same = TextStamp >= 0 && TextStamp == requiredStamp_ && Data == requiredData_ &&
                    Pattern.get() == requiredPattern_ && Data->Size == requiredSize_ && requiredSeen_.size() == count;
  // Whether the search before found a set missing is kept with the looks.
  if (!same) {
    requiredSeen_.assign(count, {});
    requiredMissing_ = false;
  }
  requiredData_ = Data;
  requiredPattern_ = Pattern.get();
  requiredSize_ = Data->Size;
  requiredStamp_ = TextStamp;
}

bool TPatternMatcher::RequiredLiteralAhead(size_t i, int64_t from, int64_t limit) {
  const TLiteral& literal = Pattern->MatcherHints.Required[i];
  TRequiredLook& look = requiredSeen_[i];
  auto find = [&](PosVQEdit& p, int64_t stop) {
    return literal.IgnoreCase ? Data->FindTextIgnoreCase(literal.Text, p, stop) : Data->FindText(literal.Text, p, stop);
  };
  if (look.From >= 0) {
    // Found from look.From at look.At: the first occurrence from any place up to look.At; one that ends past the
    // limit has no later one ending before it.
    if (look.At >= 0 && look.From <= from && from <= look.At) return look.AtEnd <= limit;
    if (look.At < 0 && limit <= look.Limit) {
      if (from >= look.From) return false;  // none ends by look.Limit from look.From on
      // Searching back (a find-previous walk): only an occurrence that begins before look.From is new, and it
      // ends within its length's widest bytes after that.
      const int64_t width = std::max<int64_t>(Data->MaxCharWidth, 4);
      const int64_t stop = std::min(limit, look.From + (static_cast<int64_t>(literal.Text.size()) + 1) * width);
      PosVQEdit p = MatchStart;
      const int64_t at = find(p, stop);
      if (at >= 0 && p.Offset <= stop) {
        look = {from, at, p.Offset, look.Limit};
        return true;
      }
      look.From = from;
      return false;
    }
  }
  PosVQEdit p = MatchStart;
  const int64_t at = find(p, limit);
  if (at >= 0 && p.Offset <= limit) {
    look = {from, at, p.Offset, limit};
    return true;
  }
  look = {from, -1, -1, limit};  // none, or one straddling the limit: so would any later one
  return false;
}

bool TPatternMatcher::RequiredAhead() {
  const std::vector<TLiteral>& required = Pattern->MatcherHints.Required;
  const int64_t from = MatchStart.Offset, limit = std::min(LimitEnd, MatchEndLimit);
  // The last set first: in a pattern that backtracks, what it reads last is what the text most likely lacks.
  size_t end = required.size();
  while (end > 0) {
    size_t begin = end;
    while (begin > 0 && required[begin - 1].Set == required[end - 1].Set) --begin;
    bool found = false;
    for (size_t i = begin; i < end && !found; ++i) found = RequiredLiteralAhead(i, from, limit);
    if (!found) return false;
    end = begin;
  }
  return true;
}
