// The phases of a run as its progress reports them: the listing while the workers search, then the steps that
// follow once the last file is searched. The results panel words its caption by phase.
#pragma once

#include <cstdint>

enum TRunPhase : uint8_t {
  kPhaseListing = 0,
  kPhaseArchives = 1,
  kPhaseAddingFiles = 2,
  kPhasePruning = 3,
  kPhaseSavingTargets = 4,
  kPhaseUpdatingSelector = 5,
};
