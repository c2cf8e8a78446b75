// The pattern optimiser.
//
// PLACEHOLDER: the passes are not written yet; Finish and OptimizeUnusedGroups leave the graph as the
// compiler built it, which is always correct, only slower.
#include "pattern/VQPattern.h"

void TPattern::Finish() {}

void TPattern::OptimizeUnusedGroups() {}
