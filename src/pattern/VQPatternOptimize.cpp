// The optimiser's entry points on TPattern: Finish runs the passes in their order, OptimizeUnusedGroups
// drops the captures nobody refers to and folds what that frees. The passes live in
// VQPatternOptimizeStructure.cpp (1, 2), VQPatternOptimizeStart.cpp (3 to 6, 8) and
// VQPatternOptimizeRepeat.cpp (7, 9); the token relations in VQPatternOptimizeRelations.cpp.
#include "pattern/VQPatternOptimize.h"

#include "pattern/VQPatternOptimizeInternal.h"

void TPattern::Finish() {
  OptimizeFactorAlternatives(*this);
  OptimizeDissolveGroups(Root);
  OptimizeMoveStartChecks(*this);
  OptimizeMergeLeadingChars(*this);
  OptimizeAnchorAnyRun(*this);
  OptimizeDetectAnchoring(*this);
  OptimizeMakePossessive(Root);
  OptimizeMakePossessive(StartChecks);
  OptimizeFirstChars(*this);
  OptimizeZeroWidthRepeats(Root);
  OptimizeZeroWidthRepeats(StartChecks);
  MatcherHints = {};
}

void TPattern::OptimizeUnusedGroups() {
  for (TPatternToken* head : {Root, StartChecks}) {
    patternwalk::WalkOwned(head, patternwalk::kChildFirst, [](TPatternToken& t) {
      if (t.CaptureGroup && !t.CaptureGroup->Used) t.CaptureGroup = nullptr;
    });
    OptimizeDissolveGroups(head);
    OptimizeZeroWidthRepeats(head);
  }
  MatcherHints = {};
}
