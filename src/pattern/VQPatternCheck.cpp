// The pattern graph's well-formedness check (see VQPatternCheck.h).
#include "pattern/VQPatternCheck.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <memory_resource>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "pattern/VQPatternWalk.h"

std::string PatternGraphFault(const TPattern& p) {
  using namespace patternwalk;
  // The check runs after every optimiser pass where checks are on: its sets take their nodes from one arena
  // (a stack block first) instead of two heap allocations per token per pass.
  std::byte arena[8192];
  std::pmr::monotonic_buffer_resource memory(arena, sizeof arena);
  std::pmr::unordered_set<const TPatternToken*> owned(&memory);
  // For each token: the group whose body holds it (nullptr at the top level).
  std::pmr::unordered_map<const TPatternToken*, const TPatternToken*> enclosing(&memory);
  std::pmr::vector<const TPatternToken*> shared(&memory);
  std::string fault;
  WalkOwned({p.Root, p.StartChecks}, kChildFirst,
            [&](const TPatternToken& t, const TReached<TPatternToken>& r) -> uint8_t {
              if (!owned.insert(&t).second) {
                fault = "a token owned twice";
                return kStopWalk;  // the owning links run in a circle or join: the walk would not end
              }
              const TPatternToken* group = r.via == TLink::Head    ? nullptr
                                           : r.via == TLink::Child ? r.from
                                                                   : enclosing.at(r.from);
              enclosing.emplace(&t, group);
              if (t.Parent && fault.empty()) {
                if (t.Parent != group)
                  fault = "a branch end names a group that does not hold it";
                else if (t.Next)
                  fault = "a branch end with a continuation";
              }
              if (t.Next && t.SharedNext) shared.push_back(t.Next);
              return kFollowAll;
            });
  if (!fault.empty()) return fault;
  for (const TPatternToken* t : shared)
    if (!owned.contains(t)) return "a shared continuation outside the graph";
  return {};
}

void CheckPatternGraph([[maybe_unused]] const TPattern& p, [[maybe_unused]] const char* step) {
#if !defined(NDEBUG) || defined(TARVEX_PATTERN_GRAPH_CHECKS)
  const std::string fault = PatternGraphFault(p);
  if (fault.empty()) return;
  std::fprintf(stderr, "pattern graph not well formed after %s: %s\n", step, fault.c_str());
  std::abort();
#endif
}
