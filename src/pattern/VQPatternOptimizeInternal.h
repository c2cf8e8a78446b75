// Helpers shared by the optimiser's source files: the character one token reads at a position, described
// exactly enough to decide disjointness and to build first-character sets; the case-fold preimage that
// makes case-insensitive characters exact; hook questions, the any-token question and moving
// what a token matches into another token.
//
// Not part of the pattern library's interface: only the VQPatternOptimize*.cpp files include it.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "pattern/VQPatternOptimize.h"
#include "pattern/VQPatternWalk.h"

namespace optimize {

// What one token demands of the one character it reads at a position (in its direction). Members are
// given either as a short sorted list (Chars), as a set, or as a Unicode property; Negated inverts them.
struct TCharConstraint {
  enum Kind : uint8_t { None, Chars, Set, Categories, Script, Block };
  Kind kind = None;  // None: not a single-character demand (anything may happen)
  bool negated = false;
  std::u16string chars;               // Chars: sorted, without repeats
  const TPatternChar* set = nullptr;  // Set: not owned
  uint32_t categories = 0;
  uint8_t script = 0;
  uint8_t block = 0;

  bool Accepts(char16_t c) const;
  // The members before negation, as a new set.
  std::unique_ptr<TPatternChar> Members() const;
};

// The demand of a literal character c (case-insensitive: everything that folds to c).
TCharConstraint LiteralConstraint(char16_t c, bool ignoreCase);
// The demand that token t makes on the character it reads first: characters, classes, categories,
// scripts and blocks (also when zero-width), and texts by their character at the position (the last one
// when read backward). Kind None for every other token.
TCharConstraint FirstCharConstraint(const TPatternToken& t);
// True when no character satisfies both.
bool ConstraintsDisjoint(const TCharConstraint& a, const TCharConstraint& b);

inline bool HasHooks(const TPatternToken& t) { return t.OnMatched || t.OnFailed; }

// Whether some token of the graph from head (bodies, continuations, alternatives) satisfies test.
template <typename Test>
bool AnyToken(const TPatternToken* head, Test test) {
  return patternwalk::WalkReachable(head, patternwalk::kAlternativeFirst, [&](const TPatternToken& t) {
    return test(t) ? patternwalk::kStopWalk : patternwalk::kFollowAll;
  });
}

// Moves what source matches into target: every kind field, the sets (source keeps none) and the body (its
// branch ends then name target as their group). Counts, modes, links, captures, hooks and Tag stay.
void MoveKindFields(TPatternToken& target, TPatternToken& source);

}  // namespace optimize
