// The passes about repetitions: making greedy repetitions possessive where giving back can never help
// (pass 7), and normalising repeated zero-width tests (pass 9).
//
// A greedy token that has taken n repetitions gives them back one by one when what follows fails. At each
// give-back position its own next repetition starts, so when nothing that can come next is able to start
// with a character the token reads, every give-back fails as well and the token may as well keep what it
// took. The walk over "what can come next" follows continuations, alternatives, group bodies and group
// ends; where the token's give-backs are dropped anyway (at the end of an atomic group or a lookaround
// body) it stops. Tokens with hooks, and walks that meet hooks, are left alone: a hook sees every attempt.
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "pattern/VQPatternOptimizeInternal.h"
#include "pattern/VQPatternWalk.h"

using namespace optimize;

namespace {

class TPossessiveWalk {
 public:
  explicit TPossessiveWalk(TPatternToken* head) {
    // Tokens in an order where a group's body follows the group as one run: then the group encloses
    // exactly the tokens numbered from just after it up to the end of its run.
    using namespace patternwalk;
    WalkReachable(
        head, {TLink::Child, TLink::Alternative, TLink::Next},
        [&](TPatternToken& t) {
          order_.emplace(&t, static_cast<int>(tokens_.size()));
          tokens_.push_back(&t);
        },
        [&](TPatternToken& g) { bodyEnd_[&g] = static_cast<int>(tokens_.size()) - 1; });
  }

  void Run() {
    for (TPatternToken* t : tokens_)
      if (Candidate(*t) && NothingFollowingOverlaps(*t)) t->Possessive = true;
  }

 private:
  static bool Candidate(const TPatternToken& t) {
    return !t.Child && !t.Lazy && !t.Possessive && t.MinCount != t.MaxCount && !t.ElseBranch && !HasHooks(t);
  }

  // Whether t lies in the body of group g (at any depth).
  bool EnclosedBy(const TPatternToken& t, const TPatternToken* g) const {
    const auto end = bodyEnd_.find(g);
    if (end == bodyEnd_.end()) return false;
    const int at = order_.at(&t), from = order_.at(g);
    return from < at && at <= end->second;
  }

  // True when no token that can follow t (at one of its give-back positions) may read what t reads there.
  bool NothingFollowingOverlaps(const TPatternToken& t) const {
    std::vector<const TPatternToken*> tokens;  // to compare with t
    std::vector<const TPatternToken*> ended;   // matched: what comes after them is to be walked
    std::unordered_set<const TPatternToken*> seen, climbed;
    int steps = 0;
    ended.push_back(&t);
    while (!tokens.empty() || !ended.empty()) {
      if (!ended.empty()) {
        const TPatternToken* u = ended.back();
        ended.pop_back();
        if (!u->Parent) {
          if (u->Next) tokens.push_back(u->Next);
          continue;  // the end of the pattern: nothing follows
        }
        const TPatternToken* g = u->Parent;
        if (!climbed.insert(g).second) continue;
        if (++steps > kOptimizePossessiveWalk) return false;
        if (EnclosedBy(t, g)) {
          // The end of a group around t: an atomic group or a lookaround drops t's give-backs here.
          if (g->Atomic || g->ZeroWidth) continue;
          if (g->MaxCount > 1) tokens.push_back(g->Child);  // another iteration
        }
        ended.push_back(g);
        continue;
      }
      const TPatternToken* u = tokens.back();
      tokens.pop_back();
      if (u == &t) return false;
      if (!seen.insert(u).second) continue;
      if (++steps > kOptimizePossessiveWalk) return false;
      if (HasHooks(*u)) return false;
      // A conditional chooses its branch by a test at the position reached, so a give-back of t can turn a
      // failing branch into a succeeding one: b*(?(?=\n)x|) must keep the empty match before "b\n".
      if (u->ElseBranch || u->Condition) return false;
      if (u->Alternative) tokens.push_back(u->Alternative);
      if (u->Child) {
        if (u->Negative || u->Backward != t.Backward) return false;
        tokens.push_back(u->Child);  // its end goes on after the group
        if (u->MinCount == 0 || u->ZeroWidth) ended.push_back(u);
        continue;
      }
      const TTokenKind kind = u->Kind();
      if (kind == TTokenKind::Fail) continue;
      if (kind != TTokenKind::Empty && !TokensDisjoint(&t, u, true)) return false;
      if (kind == TTokenKind::Empty || u->MinCount == 0 || u->ZeroWidth) ended.push_back(u);
    }
    return true;
  }

  std::vector<TPatternToken*> tokens_;
  std::unordered_map<const TPatternToken*, int> order_;    // index in tokens_
  std::unordered_map<const TPatternToken*, int> bodyEnd_;  // of a group: index of the last token of its body
};

}  // namespace

void OptimizeMakePossessive(TPatternToken* head) { TPossessiveWalk(head).Run(); }

void OptimizeZeroWidthRepeats(TPatternToken* head) {
  const auto captures = [](const TPatternToken& t) { return t.CaptureGroup != nullptr; };
  patternwalk::WalkOwned(head, patternwalk::kChildFirst, [&](TPatternToken& t) {
    // A condition's Alternative is its else branch; captures and hooks see every repetition.
    // Anchors (\A, \z, \G) consume nothing either, though they are not marked zero-width.
    if (!(t.ZeroWidth || t.Anchor) || t.ElseBranch || t.CaptureGroup || HasHooks(t) || AnyToken(t.Child, captures))
      return;
    if (t.MinCount > 0) {
      t.SetRepeat(1, 1, false, false);  // every repetition tests the same position
      return;
    }
    // Zero repetitions are allowed: the test always holds, whatever its sign.
    TPatternToken::FreeGraph(t.Child);
    t.Child = nullptr;
    TPatternToken* empty = TPatternToken::Create();
    MoveKindFields(t, *empty);
    delete empty;
    t.ZeroWidth = t.Anchor = t.Atomic = false;
    t.SetRepeat(1, 1, false, false);
  });
}
