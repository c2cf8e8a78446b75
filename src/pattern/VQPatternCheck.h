// The pattern graph's well-formedness check, run after every optimiser pass in builds with assertions (and
// in the fuzz targets), and by the tests on the graphs they build.
//
// A well-formed graph is a tree along its owning links (Child, Next unless SharedNext, Alternative); a
// shared Next points at a token of the same graph; a token with a Parent ends a branch of the body of that
// group (the group whose Child leads to it) and has no Next.
#pragma once

#include <string>

#include "pattern/VQPattern.h"

// What is wrong with the graph of p (Root and StartChecks), or an empty text when it is well formed.
std::string PatternGraphFault(const TPattern& p);

// Where checks are on (builds with assertions, the fuzz builds): ends the program with a message naming
// step and the fault when the graph of p is not well formed. Elsewhere it does nothing.
void CheckPatternGraph(const TPattern& p, const char* step);
