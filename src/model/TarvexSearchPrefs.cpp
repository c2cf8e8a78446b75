// The process-wide reference to the preferences (see TarvexSearchPrefs.h). It is atomic so that a test that
// replaces it while a thread of an earlier test still ends never races; start-up sets it once.
#include "model/TarvexSearchPrefs.h"

#include <atomic>
#include <cassert>
#include <cstdlib>

namespace {
std::atomic<TTarvexSearchPrefs*> gSearchPrefs{nullptr};
}  // namespace

TTarvexSearchPrefs& SearchPrefs() {
  TTarvexSearchPrefs* prefs = gSearchPrefs.load(std::memory_order_acquire);
  assert(prefs && "the preferences are read before start-up set them");
  if (!prefs) std::abort();
  return *prefs;
}

bool HasSearchPrefs() { return gSearchPrefs.load(std::memory_order_acquire) != nullptr; }

TTarvexSearchPrefs* SetSearchPrefs(TTarvexSearchPrefs* Prefs) {
  return gSearchPrefs.exchange(Prefs, std::memory_order_acq_rel);
}
