// The optimiser's entry points on TPattern: Finish runs the passes in their order, OptimizeUnusedGroups
// drops the captures nobody refers to and folds what that frees. The passes live in
// VQPatternOptimizeStructure.cpp (1, 2), VQPatternOptimizeStart.cpp (3 to 6, 8) and
// VQPatternOptimizeRepeat.cpp (7, 9); the token relations in VQPatternOptimizeRelations.cpp. Where checks
// are on, the graph is checked after every pass (VQPatternCheck.h).
#include "pattern/VQPatternOptimize.h"

#include "pattern/VQPatternCheck.h"
#include "pattern/VQPatternOptimizeInternal.h"
#include "pattern/VQPatternWalk.h"

void TPattern::Finish() {
  // Each pass is followed by the graph check (where checks are on), which names the pass that broke it.
  const auto pass = [this](const char* name, auto run) {
    run();
    CheckPatternGraph(*this, name);
  };
  pass("pass 1 (factor alternatives)", [&] { OptimizeFactorAlternatives(*this); });
  pass("pass 2 (dissolve groups)", [&] { OptimizeDissolveGroups(Root); });
  pass("pass 3 (move start checks)", [&] { OptimizeMoveStartChecks(*this); });
  pass("pass 4 (merge leading characters)", [&] { OptimizeMergeLeadingChars(*this); });
  pass("pass 5 (anchor an any-character run)", [&] { OptimizeAnchorAnyRun(*this); });
  pass("pass 6 (detect anchoring)", [&] { OptimizeDetectAnchoring(*this); });
  pass("pass 7 (make possessive)", [&] {
    OptimizeMakePossessive(Root);
    OptimizeMakePossessive(StartChecks);
  });
  pass("pass 8 (first characters)", [&] { OptimizeFirstChars(*this); });
  pass("pass 9 (zero-width repeats)", [&] {
    OptimizeZeroWidthRepeats(Root);
    OptimizeZeroWidthRepeats(StartChecks);
  });
  MatcherHints = {};
}

void TPattern::OptimizeUnusedGroups() {
  for (TPatternToken* head : {Root, StartChecks}) {
    patternwalk::WalkOwned(head, patternwalk::kChildFirst, [](TPatternToken& t) {
      if (t.CaptureGroup && !t.CaptureGroup->Used) t.CaptureGroup = nullptr;
    });
    OptimizeDissolveGroups(head);
    CheckPatternGraph(*this, "pass 2 (dissolve groups) after dropping unused captures");
    OptimizeZeroWidthRepeats(head);
    CheckPatternGraph(*this, "pass 9 (zero-width repeats) after dropping unused captures");
  }
  MatcherHints = {};
}
